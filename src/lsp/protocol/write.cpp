#include "lsp/protocol/write.hpp"

namespace zymc::lsp::protocol {

namespace {

// `"key":` after the separator the key needs.
void key(TextOut& out, std::string_view name, bool first = false) {
  if (!first) out.push_back(',');
  json::write_string(out, name);
  out.push_back(':');
}

void write_text(TextOut& out, std::string_view text) { json::write_string(out, text); }

}  // namespace

void write(TextOut& out, const Position& position) {
  out += "{\"line\":";
  json::write_unsigned(out, position.line);
  out += ",\"character\":";
  json::write_unsigned(out, position.character);
  out.push_back('}');
}

void write(TextOut& out, const Range& range) {
  out += "{\"start\":";
  write(out, range.start);
  out += ",\"end\":";
  write(out, range.end);
  out.push_back('}');
}

void write(TextOut& out, const Location& location) {
  out += "{\"uri\":";
  write_text(out, location.uri);
  out += ",\"range\":";
  write(out, location.range);
  out.push_back('}');
}

void write(TextOut& out, const Hover& hover) {
  out += "{\"contents\":{\"kind\":\"markdown\",\"value\":";
  write_text(out, hover.markdown);
  out += "}}";
}

void write(TextOut& out, const CompletionItem& item) {
  out += "{\"label\":";
  write_text(out, item.label);
  out += ",\"kind\":";
  json::write_integer(out, item.kind);
  if (item.detail) {
    key(out, "detail");
    write_text(out, *item.detail);
  }
  if (item.documentation) {
    key(out, "documentation");
    write_text(out, *item.documentation);
  }
  out.push_back('}');
}

void write(TextOut& out, const SymbolInformation& symbol) {
  out += "{\"name\":";
  write_text(out, symbol.name);
  out += ",\"kind\":";
  json::write_integer(out, symbol.kind);
  out += ",\"location\":";
  write(out, symbol.location);
  if (symbol.container_name) {
    key(out, "containerName");
    write_text(out, *symbol.container_name);
  }
  out.push_back('}');
}

void write(TextOut& out, const DocumentSymbol& symbol) {
  out += "{\"name\":";
  write_text(out, symbol.name);
  if (symbol.detail) {
    key(out, "detail");
    write_text(out, *symbol.detail);
  }
  out += ",\"kind\":";
  json::write_integer(out, symbol.kind);
  out += ",\"range\":";
  write(out, symbol.range);
  out += ",\"selectionRange\":";
  write(out, symbol.selection_range);
  if (!symbol.children.empty()) {
    key(out, "children");
    write(out, symbol.children);
  }
  out.push_back('}');
}

void write(TextOut& out, const TextEdit& edit) {
  out += "{\"range\":";
  write(out, edit.range);
  out += ",\"newText\":";
  write_text(out, edit.new_text);
  out.push_back('}');
}

void write(TextOut& out, const WorkspaceEdit& edit) {
  out += "{\"changes\":{";
  bool first = true;
  for (const auto& [uri, edits] : edit.changes) {
    key(out, uri, first);
    first = false;
    write(out, edits);
  }
  out += "}}";
}

void write(TextOut& out, const PrepareRename& answer) {
  out += "{\"range\":";
  write(out, answer.range);
  out += ",\"placeholder\":";
  write_text(out, answer.placeholder);
  out.push_back('}');
}

void write(TextOut& out, const Diagnostic& diagnostic) {
  out += "{\"range\":";
  write(out, diagnostic.range);
  out += ",\"severity\":1,\"code\":";
  write_text(out, diagnostic.code);
  out += ",\"source\":\"zymc\",\"message\":";
  write_text(out, diagnostic.message);
  out.push_back('}');
}

void write(TextOut& out, const QuickFix& fix) {
  out += "{\"title\":";
  write_text(out, fix.title);
  out += ",\"kind\":\"quickfix\",\"diagnostics\":[";
  json::write_compact(out, fix.diagnostic);
  out += "],\"edit\":{\"changes\":{";
  write_text(out, fix.uri);
  out += ":[{\"range\":";
  json::write_compact(out, fix.range);
  out += ",\"newText\":";
  write_text(out, fix.new_text);
  out += "}]}}}";
}

void write(TextOut& out, const SqlQueryAnswer& answer) {
  using Outcome = SqlQueryAnswer::Outcome;
  if (answer.outcome == Outcome::NoQuery) {
    out += "{\"error\":\"No SQL query provided\"}";
    return;
  }
  if (answer.outcome == Outcome::Failed) {
    out += "{\"success\":false,\"error\":";
    write_text(out, answer.error);
    out.push_back('}');
    return;
  }
  out += "{\"success\":true,\"columns\":[";
  for (std::size_t i = 0; i < answer.columns.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_text(out, answer.columns[i]);
  }
  out += "],\"rows\":[";
  for (std::size_t r = 0; r < answer.rows.size(); ++r) {
    if (r > 0) out.push_back(',');
    write(out, answer.rows[r]);
  }
  out += "],\"row_count\":";
  json::write_unsigned(out, answer.rows.size());
  out += ",\"table\":";
  write_text(out, answer.table);
  out += ",\"stats\":{\"objects\":";
  json::write_integer(out, answer.objects);
  out += ",\"edges\":";
  json::write_integer(out, answer.edges);
  out += "}}";
}

void write(TextOut& out, const CommandAnswer& answer) {
  if (const auto* tree = std::get_if<Json>(&answer)) {
    json::write_compact(out, *tree);
  } else if (const auto* sql = std::get_if<SqlQueryAnswer>(&answer)) {
    write(out, *sql);
  } else {
    out += "null";
  }
}

void write(TextOut& out, const Json& value) { json::write_compact(out, value); }

std::string publish_diagnostics_params(std::string_view uri, std::optional<std::int64_t> version,
                                       const std::vector<Diagnostic>& diagnostics) {
  std::string text;
  TextOut out(text);
  out += "{\"uri\":";
  write_text(out, uri);
  if (version) {
    out += ",\"version\":";
    json::write_integer(out, *version);
  }
  out += ",\"diagnostics\":";
  write(out, diagnostics);
  out.push_back('}');
  out.finish();
  return text;
}

}  // namespace zymc::lsp::protocol
