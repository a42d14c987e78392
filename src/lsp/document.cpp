/*
 * Turns a document's text into parsed objects plus two derived tables, the reference spans and the
 * id index, and answers lookups over them. Both builders share one path: the parser hands out
 * batches, which are gathered first, and a single pass over the finished list then fills the
 * tables. The lookups read the built document without changing it, and the pointers they return
 * lead into its vectors, so the document must outlive them.
 */
#include "lsp/document.hpp"

#include <limits>

#include "parser/parser.hpp"
#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace {

bool read_u32(const Json* value, std::uint32_t& out) {
  std::uint64_t v = 0;
  if (!refs::read_unsigned(value, v)) return false;
  // A wider value keeps its low 32 bits, so 4294967297 reads as 1.
  out = static_cast<std::uint32_t>(v & std::numeric_limits<std::uint32_t>::max());
  return true;
}

}  // namespace

std::string_view bare_target(std::string_view target) {
  while (target.starts_with('#')) target.remove_prefix(1);
  return target;
}

std::string recorded_target(const ReferenceSpan& span) { return "#" + span.target; }

std::optional<ReferenceSpan> reference_span_of(const Json& record) {
  const Json* target = refs::find_key(record, "target");
  const Json* type = refs::find_key(record, "type");
  if (target == nullptr || !target->is_string() || type == nullptr || !type->is_string()) return std::nullopt;
  ReferenceSpan span;
  if (!read_u32(refs::find_key(record, "line"), span.line) ||
      !read_u32(refs::find_key(record, "start_col"), span.start_col) ||
      !read_u32(refs::find_key(record, "end_col"), span.end_col)) {
    return std::nullopt;
  }
  span.target = std::string(span_target(target->get_ref<const std::string&>()));
  span.type = type->get<std::string>();
  return span;
}

OpenDocument build_open_document(std::string text, std::optional<std::string> workspace_id) {
  // The dereference holds because a callback that always answers true leaves both ways to an
  // absent result unreachable.
  return *build_open_document_while(std::move(text), std::move(workspace_id), [] { return true; });
}

std::optional<OpenDocument> build_open_document_while(std::string text, std::optional<std::string> workspace_id,
                                                      const std::function<bool()>& go_on) {
  // Thrown to get out of the parser's callback; being local to this function, it lets the catch
  // below tell giving up from an exception of the parser, which passes on to the caller.
  struct GivenUp {};
  OpenDocument doc;
  parser::ParseOptions options;
  options.seed = 666;
  options.format = parser::OutputFormat::Full;
  if (!go_on()) return std::nullopt;
  try {
    parser::parse_document_to(text, options, [&](std::vector<Json>& batch) {
      doc.parsed_objects.insert(doc.parsed_objects.end(), std::make_move_iterator(batch.begin()),
                                std::make_move_iterator(batch.end()));
      if (!go_on()) throw GivenUp{};
    });
  } catch (const GivenUp&) {
    return std::nullopt;
  }
  // Moved only now, since the parser reads `text` until it returns.
  doc.text = std::move(text);
  doc.workspace_id = std::move(workspace_id);
  for (std::size_t i = 0; i < doc.parsed_objects.size(); ++i) {
    const Json& object = doc.parsed_objects[i];
    const Json* id = refs::find_key(object, "__id");
    // Assignment lets a later duplicate win: with the same id at positions 2 and 5, the index
    // holds 5.
    if (id != nullptr && id->is_string()) doc.id_index[id->get<std::string>()] = i;
    const Json* references = refs::find_key(object, "__references");
    if (references == nullptr || !references->is_array()) continue;
    for (const Json& record : *references) {
      if (auto span = reference_span_of(record)) doc.reference_spans.push_back(std::move(*span));
    }
  }
  return doc;
}

IdSet collect_object_ids(std::span<const Json> objects) {
  IdSet ids;
  for (const Json& object : objects) {
    const Json* id = refs::find_key(object, "__id");
    if (id != nullptr && id->is_string()) ids.insert(id->get<std::string>());
  }
  return ids;
}

std::string_view span_target(std::string_view recorded) { return syntax::without_hash(recorded); }

const ReferenceSpan* reference_at(const OpenDocument& document, std::uint32_t line, std::uint32_t character) {
  for (const ReferenceSpan& span : document.reference_spans) {
    if (span.line == static_cast<std::uint64_t>(line) + 1 && span.start_col <= character && character <= span.end_col) {
      return &span;
    }
  }
  return nullptr;
}

std::vector<const Json*> objects_on_line(const OpenDocument& document, std::uint32_t line) {
  std::vector<const Json*> out;
  for (const Json& object : document.parsed_objects) {
    const Json* id = refs::find_key(object, "__id");
    std::uint32_t stored = 0;
    if (id == nullptr || !id->is_string() || !read_u32(refs::find_key(object, "__line"), stored)) continue;
    if (stored - 1u == line) out.push_back(&object);
  }
  return out;
}

const Json* find_object_by_id(const OpenDocument& document, std::string_view id) {
  if (document.id_index.empty()) return nullptr;
  if (auto it = document.id_index.find(std::string(id)); it != document.id_index.end()) {
    return &document.parsed_objects[it->second];
  }
  for (const Json& object : document.parsed_objects) {
    const std::string_view own = refs::text_of(refs::find_key(object, "__id"));
    // For id "b", "a.b" matches because the character at 3 - 1 - 1 = 1 is a dot, while "ab" has
    // "a" at 0 and does not.
    if (own.size() > id.size() && own.ends_with(id) && own[own.size() - id.size() - 1] == '.') {
      // Goes through the index, so of several objects with this id the last is returned, as for an
      // exact match.
      return &document.parsed_objects[document.id_index.at(std::string(own))];
    }
  }
  return nullptr;
}

bool is_child_for_field(const Json& object, std::string_view parent_id, std::string_view field) {
  if (syntax::reference_target(refs::text_field(object, "__parent")) != parent_id) return false;
  return refs::text_field(object, "__parent_field") == field || refs::text_field(object, "__id") == field;
}

bool is_readme_file(std::string_view name) {
  return unicode::to_lower(unicode::sanitize_utf8(name)) == "readme.zym.md";
}

}  // namespace zymc::lsp
