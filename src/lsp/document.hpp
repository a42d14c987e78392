// One document as the language server keeps it (its text, parsed objects, reference spans
// and id index), built once from a text and never changed, and the lookups on it that the
// server and the handlers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"

namespace zymc::lsp {

// One reference of a document. `target` is the text after "[[#" (the parser records it
// with its "#"); `line` is 1-based, the columns are UTF-16 code units on that line.
struct ReferenceSpan {
  std::string target;
  std::string type;
  std::uint32_t line = 0;
  std::uint32_t start_col = 0;
  std::uint32_t end_col = 0;

  bool operator==(const ReferenceSpan&) const = default;
};

struct OpenDocument {
  std::string text;
  std::vector<Json> parsed_objects;  // the document JSON in the full format, seed 666
  std::vector<ReferenceSpan> reference_spans;
  std::optional<std::string> workspace_id;
  std::unordered_map<std::string, std::size_t> id_index;  // __id -> last position bearing it
};

// The text `__id`s of a list of objects.
using IdSet = std::set<std::string>;
IdSet collect_object_ids(std::span<const Json> objects);

// A target with every leading "#" removed.
std::string_view bare_target(std::string_view target);

// A span's target as the parser recorded it, with its leading "#".
std::string recorded_target(const ReferenceSpan& span);

// The span of one `__references` record of an object; absent for a record without a text
// target and type or without integer line and columns.
std::optional<ReferenceSpan> reference_span_of(const Json& record);

// Parses `text` and collects its spans and id index; never fails.
OpenDocument build_open_document(std::string text, std::optional<std::string> workspace_id);

// The same, given up (absent) as soon as `go_on` answers false: it is asked before the
// parse and after each batch of objects the parser hands out, so that a large document's
// build stops soon after it is no longer wanted.
std::optional<OpenDocument> build_open_document_while(std::string text, std::optional<std::string> workspace_id,
                                                      const std::function<bool()>& go_on);

// A reference target as the span keeps it: the parser's `target` text with one leading
// "#" removed.
std::string_view span_target(std::string_view recorded);

// The reference under the cursor: the first span, in stored order, on the protocol line
// `line` whose columns hold `character` (both ends included). Null when there is none.
const ReferenceSpan* reference_at(const OpenDocument& document, std::uint32_t line, std::uint32_t character);

// The objects with a text `__id` whose `__line` is a non-negative integer naming the
// protocol line `line`, in document order.
std::vector<const Json*> objects_on_line(const OpenDocument& document, std::uint32_t line);

// The object with `__id` equal to `id`; else, in document order, the first whose id ends
// with "." and `id` (a child found by its local id). Null when there is none.
const Json* find_object_by_id(const OpenDocument& document, std::string_view id);

// True when `object`'s `__parent` is "[[#" + parent_id + "]]" and its `__parent_field` or
// its `__id` equals `field`.
bool is_child_for_field(const Json& object, std::string_view parent_id, std::string_view field);

// True when the name, lower-cased with the full Unicode mapping, is "readme.zym.md".
bool is_readme_file(std::string_view name);

}  // namespace zymc::lsp
