/*
 * Turns each typed result into protocol JSON by appending to one TextOut, with no value tree in
 * between. ObjectText drives the layout: its constructor writes the opening brace, key() writes
 * the separator and name and hands back the same output for the value, and its destructor writes
 * the closing brace. C++ scopes therefore decide where objects end, and nested ObjectText locals
 * close innermost first because they are destroyed in reverse order. The overloads call one
 * another through member() and the vector template in the header, so keys appear in exactly the
 * order of the statements.
 */
#include "lsp/protocol/write.hpp"

#include <exception>

namespace zymc::lsp::protocol {

namespace {

void write_text(TextOut& out, std::string_view text) { json::write_string(out, text); }

// Separators go before every element but the first, so an empty list comes out as [].
void write_texts(TextOut& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_text(out, texts[i]);
  }
  out.push_back(']');
}

// An object written member by member, in the order of the calls; closed when it goes.
class ObjectText {
 public:
  // The brace is written at construction, so a nested object has to be built right after its key()
  // call, with nothing written in between.
  explicit ObjectText(TextOut& out) : out_(out) { out_.push_back('{'); }
  // A copy would write a second closing brace when it is destroyed.
  ObjectText(const ObjectText&) = delete;
  ObjectText& operator=(const ObjectText&) = delete;
  // May throw (running out of memory) like any write, unless an exception is already on its way.
  ~ObjectText() noexcept(false) { if (std::uncaught_exceptions() == 0) out_.push_back('}'); }

  // The key, after the separator it needs; the caller writes the value.
  TextOut& key(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    // Names go through the string printer too, because some keys are data: the edits of a document
    // are keyed by its URI.
    json::write_string(out_, name);
    out_.push_back(':');
    return out_;
  }
  template <class T>
  void member(std::string_view name, const T& value) {
    // Overload resolution on T picks the writer, so a vector goes through the header's template
    // and becomes an array. An empty optional passed here would be written as null, which is why
    // optional members are tested by the callers instead.
    write(key(name), value);
  }
  void text(std::string_view name, std::string_view value) { write_text(key(name), value); }
  void number(std::string_view name, std::int64_t value) { json::write_integer(key(name), value); }
  void value(std::string_view name, const Json& value) { json::write_compact(key(name), value); }

 private:
  TextOut& out_;
  bool first_ = true;
};

}  // namespace

void write(TextOut& out, const Position& position) {
  ObjectText o(out);
  o.number("line", position.line);
  o.number("character", position.character);
}

void write(TextOut& out, const Range& range) {
  ObjectText o(out);
  o.member("start", range.start);
  o.member("end", range.end);
}

void write(TextOut& out, const Location& location) {
  ObjectText o(out);
  o.text("uri", location.uri);
  o.member("range", location.range);
}

void write(TextOut& out, const Hover& hover) {
  ObjectText o(out);
  ObjectText contents(o.key("contents"));
  contents.text("kind", "markdown");
  contents.text("value", hover.markdown);
}

// Spelled out with its keys as fixed pieces rather than member by member: a list of every
// id of a workspace writes hundreds of thousands of them.
void write(TextOut& out, const CompletionItem& item) {
  // The label and kind are unconditional, so every later piece can carry its own leading comma
  // without tracking whether it is first.
  out += R"({"label":)";
  write_text(out, item.label);
  out += R"(,"kind":)";
  json::write_integer(out, item.kind);
  if (item.detail) {
    out += R"(,"detail":)";
    write_text(out, *item.detail);
  }
  if (item.documentation) {
    out += R"(,"documentation":)";
    write_text(out, *item.documentation);
  }
  out.push_back('}');
}

void write(TextOut& out, const CompletionList& list) {
  out.push_back('[');
  bool first = true;
  // Each item is written out before the callback returns, since its text views are valid only
  // during the call. A list whose `each` is unset throws std::bad_function_call here, after the
  // bracket has been written.
  list.each([&out, &first](const CompletionItem& item) {
    if (!first) out.push_back(',');
    first = false;
    write(out, item);
  });
  out.push_back(']');
}

void write(TextOut& out, const SymbolInformation& symbol) {
  ObjectText o(out);
  o.text("name", symbol.name);
  o.number("kind", symbol.kind);
  o.member("location", symbol.location);
  if (symbol.container_name) o.text("containerName", *symbol.container_name);
}

void write(TextOut& out, const DocumentSymbol& symbol) {
  ObjectText o(out);
  o.text("name", symbol.name);
  if (symbol.detail) o.text("detail", *symbol.detail);
  o.number("kind", symbol.kind);
  o.member("range", symbol.range);
  o.member("selectionRange", symbol.selection_range);
  // Recurses through the vector template back into this overload, one level of calls per level of
  // nesting.
  if (!symbol.children.empty()) o.member("children", symbol.children);
}

void write(TextOut& out, const TextEdit& edit) {
  ObjectText o(out);
  o.member("range", edit.range);
  o.text("newText", edit.new_text);
}

void write(TextOut& out, const WorkspaceEdit& edit) {
  ObjectText o(out);
  ObjectText changes(o.key("changes"));
  // Entries are not merged: a URI listed twice gives two members with the same key.
  for (const auto& [uri, edits] : edit.changes) changes.member(uri, edits);
}

void write(TextOut& out, const PrepareRename& answer) {
  ObjectText o(out);
  o.member("range", answer.range);
  o.text("placeholder", answer.placeholder);
}

void write(TextOut& out, const Diagnostic& diagnostic) {
  ObjectText o(out);
  o.member("range", diagnostic.range);
  o.number("severity", 1);
  o.text("code", diagnostic.code);
  o.text("source", "zymc");
  o.text("message", diagnostic.message);
}

void write(TextOut& out, const QuickFix& fix) {
  ObjectText o(out);
  o.text("title", fix.title);
  o.text("kind", "quickfix");
  // key() returns the same output as `out`, so the array can be continued through either name.
  o.key("diagnostics").push_back('[');
  json::write_compact(out, fix.diagnostic);
  out.push_back(']');
  ObjectText edit(o.key("edit"));
  ObjectText changes(edit.key("changes"));
  changes.key(fix.uri).push_back('[');
  {
    // The block ends the edit object before the array's bracket is written. The three objects
    // still open then close by themselves, so the text ends with }]}}}.
    ObjectText text_edit(out);
    text_edit.value("range", fix.range);
    text_edit.text("newText", fix.new_text);
  }
  out.push_back(']');
}

// The three outcomes have different shapes: no query gives only "error", a failure gives "success"
// false and "error", and a run gives "success" true with the data. The early returns still close
// the object through its destructor.
void write(TextOut& out, const SqlQueryAnswer& answer) {
  using Outcome = SqlQueryAnswer::Outcome;
  ObjectText o(out);
  if (answer.outcome == Outcome::NoQuery) {
    o.text("error", "No SQL query provided");
    return;
  }
  if (answer.outcome == Outcome::Failed) {
    o.key("success") += "false";
    o.text("error", answer.error);
    return;
  }
  o.key("success") += "true";
  write_texts(o.key("columns"), answer.columns);
  // Rows are written as arrays of values, not as objects, so a reader matches each cell to
  // "columns" by its place.
  o.member("rows", answer.rows);
  json::write_unsigned(o.key("row_count"), answer.rows.size());
  o.text("table", answer.table);
  ObjectText stats(o.key("stats"));
  stats.number("objects", answer.objects);
  stats.number("edges", answer.edges);
}

void write(TextOut& out, const CommandAnswer& answer) {
  if (const auto* tree = std::get_if<Json>(&answer)) {
    json::write_compact(out, *tree);
  } else if (const auto* sql = std::get_if<SqlQueryAnswer>(&answer)) {
    write(out, *sql);
  } else {
    // Reached for std::monostate, the answer that holds nothing.
    out += "null";
  }
}

void write(TextOut& out, const InitializeResult& result) {
  const ServerCapabilities& c = result.capabilities;
  ObjectText o(out);
  ObjectText capabilities(o.key("capabilities"));
  {
    // The block closes "save" and then "textDocumentSync" before the next capability's key;
    // without it, "hoverProvider" would land inside "save".
    ObjectText sync(capabilities.key("textDocumentSync"));
    sync.key("openClose") += "true";
    // In the protocol, 1 means that each change carries the full text of the document.
    sync.number("change", 1);
    ObjectText save(sync.key("save"));
    save.key("includeText") += "true";
  }
  if (c.hover) capabilities.key("hoverProvider") += "true";
  // Tests whether the list is set, not whether it has entries: a set but empty list still
  // announces the provider, with [].
  if (c.completion_triggers) {
    ObjectText completion(capabilities.key("completionProvider"));
    write_texts(completion.key("triggerCharacters"), *c.completion_triggers);
  }
  if (c.definition) capabilities.key("definitionProvider") += "true";
  if (c.references) capabilities.key("referencesProvider") += "true";
  if (c.document_symbol) capabilities.key("documentSymbolProvider") += "true";
  if (c.workspace_symbol) capabilities.key("workspaceSymbolProvider") += "true";
  if (c.code_action) capabilities.key("codeActionProvider") += "true";
  if (c.rename) {
    ObjectText rename(capabilities.key("renameProvider"));
    rename.key("prepareProvider") += "true";
  }
  if (c.commands) {
    ObjectText commands(capabilities.key("executeCommandProvider"));
    write_texts(commands.key("commands"), *c.commands);
  }
}

void write(TextOut& out, const WindowMessage& message) {
  ObjectText o(out);
  o.number("type", static_cast<int>(message.type));
  o.text("message", message.message);
}

void write(TextOut& out, const Json& value) { json::write_compact(out, value); }

std::string publish_diagnostics_params(std::string_view uri, std::optional<std::int64_t> version,
                                       const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  TextOut out(text);
  {
    // The object must be destroyed before finish(), or its closing brace would be written after
    // the output was finished.
    ObjectText o(out);
    o.text("uri", uri);
    // Without a version the key is left out rather than written as null.
    if (version) o.number("version", *version);
    o.member("diagnostics", diagnostics);
  }
  out.finish();
  return text;
}

}  // namespace zymc::lsp::protocol
