/*
 * Builds the outline in three steps: the parsed objects become a flat list of symbols in their
 * parsed order, each symbol is then linked to a parent by comparing levels, and the tree is
 * finally copied out from the roots down. The links are indices into that flat list, so it has to
 * be complete before linking starts and must not be reordered afterwards. Text fields are gathered
 * while the flat list is made and join the child objects only when the tree is built.
 */
#include "lsp/features/document_symbol.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lsp/document_loading.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "refs/object_keys.hpp"
#include "unicode/unicode.hpp"
#include "workspace/root_loader.hpp"

namespace zymc::lsp::features {

namespace {

// Symbol kind numbers as the Language Server Protocol defines them; the editor picks its icon by
// them.
constexpr int kNamespace = 3;
constexpr int kClass = 5;
constexpr int kEnum = 10;
constexpr int kString = 15;
constexpr int kStruct = 23;

using protocol::DocumentSymbol;

// An outline entry before nesting. `children` holds indices rather than pointers, so they do not
// depend on where the vector keeps its elements.
struct Symbol {
  DocumentSymbol symbol;  // without its children
  std::uint32_t line = 0;
  std::uint32_t level = 0;
  std::vector<std::size_t> children;  // object symbols attached below this one
  std::vector<DocumentSymbol> fields;  // its multi-line text fields
};

// Plain "__Object" entries and any kind not named here show as a class.
int symbol_kind(std::string_view kind) {
  if (kind == "__Workspace" || kind == "__Namespace") return kNamespace;
  if (kind == "Enum") return kEnum;
  if (kind == "Table") return kStruct;
  return kClass;
}

bool is_heading(std::string_view line) { return unicode::trim_start(line).starts_with('#'); }

// The same range serves as full and selection range, which meets the protocol's rule that the
// selection lies inside the full range. It covers one line only, not the section below a heading.
DocumentSymbol make_symbol(std::string name, std::optional<std::string> detail, int kind, std::uint32_t line,
                           std::uint32_t start, std::uint32_t end) {
  const protocol::Range range = protocol::line_range(line, start, end);
  return DocumentSymbol{std::move(name), std::move(detail), kind, range, range, {}};
}

// Stable, so symbols that start on the same line keep the order in which they were added.
void sort_by_start_line(std::vector<DocumentSymbol>& symbols) {
  std::stable_sort(symbols.begin(), symbols.end(), [](const DocumentSymbol& a, const DocumentSymbol& b) {
    return a.range.start.line < b.range.start.line;
  });
}

// Picks the fields that "__syntax" marks as "multiline_text" and places each by its entry in
// "__positions". A field without a readable line there falls back to the line of the object
// itself.
std::vector<DocumentSymbol> field_children(const Json& object, std::uint32_t object_line_index,
                                           const std::vector<std::string>& lines) {
  std::vector<DocumentSymbol> out;
  const Json* syntax = refs::find_key(object, "__syntax");
  if (syntax == nullptr || !syntax->is_object()) return out;
  const Json* positions = refs::find_key(object, "__positions");
  if (positions != nullptr && !positions->is_object()) positions = nullptr;
  for (const auto& [field, marker] : syntax->items()) {
    if (!marker.is_string() || marker.get_ref<const std::string&>() != "multiline_text" || field.starts_with("__")) {
      continue;
    }
    const Json* position = positions != nullptr ? refs::find_key(*positions, field) : nullptr;
    std::uint64_t stored = 0;
    const std::uint32_t line = position != nullptr && refs::read_unsigned(refs::find_key(*position, "line"), stored)
                                   ? protocol_line(stored)
                                   : object_line_index;
    const bool exists = line < lines.size();
    const std::string_view text = exists ? std::string_view(lines[line]) : std::string_view();
    std::uint32_t start = 0;
    // A field under its own heading starts at column 0. For other fields the stored column is a
    // byte offset, cut to the line's length before it is converted to UTF-16.
    if (exists && !is_heading(text)) {
      std::uint64_t col = 0;
      if (position == nullptr || !refs::read_unsigned(refs::find_key(*position, "col"), col)) col = 0;
      start = utf16_column_at(text, static_cast<std::size_t>(std::min<std::uint64_t>(col, text.size())));
    }
    std::string name = field;
    // "## Notes [[notes]]" gives "Notes": the hashes go first, then everything from the first "[["
    // on. A heading with nothing else, such as "## [[notes]]", leaves the field's key as the name.
    if (exists && is_heading(text)) {
      std::string_view title = text;
      while (title.starts_with('#')) title.remove_prefix(1);
      title = unicode::trim(title);
      title = unicode::trim(title.substr(0, title.find("[[")));
      if (!title.empty()) name = std::string(title);
    }
    const std::uint32_t end = exists ? std::min(start + 20, utf16_width(text)) : 0;
    out.push_back(make_symbol(std::move(name), std::string("text"), kString, line, start, end));
  }
  sort_by_start_line(out);
  return out;
}

// The recursion ends because a child's index is greater than its parent's. Fields are put in
// before child objects, so they come first when both start on one line.
DocumentSymbol build(const std::vector<Symbol>& symbols, std::size_t i) {
  const Symbol& s = symbols[i];
  DocumentSymbol out = s.symbol;
  out.children = s.fields;
  for (std::size_t child : s.children) out.children.push_back(build(symbols, child));
  sort_by_start_line(out.children);
  return out;
}

}  // namespace

std::optional<std::vector<DocumentSymbol>> document_symbols(LspServer& server, const protocol::DocumentParams& params) {
  const auto document = get_document(server, params.uri);
  if (!document) return std::nullopt;
  const std::vector<std::string> lines = workspace::split_lines(document->text);

  std::vector<Symbol> symbols;
  for (const Json& object : document->parsed_objects) {
    if (!object.is_object()) continue;
    const Json* kind_value = refs::find_key(object, "__kind");
    const std::string kind = kind_value != nullptr && kind_value->is_string() ? kind_value->get<std::string>()
                                                                               : std::string("__Object");
    if (kind == "__Document" || kind == "__TextBlock") continue;
    std::uint64_t level = 0;
    // Without a readable level an object cannot be nested, so it is left out.
    if (!refs::read_unsigned(refs::find_key(object, "__level"), level)) continue;
    std::string name = "?";
    if (const Json* label = refs::find_key(object, "__label"); label != nullptr && label->is_string()) {
      name = label->get<std::string>();
    } else if (const Json* id = refs::find_key(object, "__id"); id != nullptr && id->is_string()) {
      name = id->get<std::string>();
    }
    const std::uint32_t line = object_line(object);
    const std::uint32_t width = line < lines.size() ? utf16_width(lines[line]) : 0;
    Symbol s;
    s.line = line;
    s.level = static_cast<std::uint32_t>(level);
    // The detail stays empty for "__Object", which is also the kind assumed when none is stored.
    s.symbol = make_symbol(std::move(name), kind == "__Object" ? std::nullopt : std::optional<std::string>(kind),
                         symbol_kind(kind), line, 0, width);
    s.fields = field_children(object, line, lines);
    symbols.push_back(std::move(s));
  }

  // Each symbol hangs below the nearest earlier one of a smaller level; attached from the
  // last to the first.
  std::vector<std::size_t> roots;
  std::vector<std::optional<std::size_t>> parent(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    // Searches backwards and stops at the first smaller level; equal levels do not match, so they
    // become siblings. Levels 1, 2, 3, 2 give the parents none, 0, 1, 0.
    for (std::size_t j = i; j-- > 0;) {
      if (symbols[j].level < symbols[i].level) {
        parent[i] = j;
        break;
      }
    }
  }
  // Leaves each child list in descending index order, [3, 1] for the first symbol of that example;
  // the sort in build() puts it back in line order.
  for (std::size_t i = symbols.size(); i-- > 0;) {
    if (parent[i]) symbols[*parent[i]].children.push_back(i);
  }
  std::vector<DocumentSymbol> out;
  // Roots are not sorted by line; they keep the order of the parsed objects.
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (!parent[i]) out.push_back(build(symbols, i));
  }
  return out;
}

}  // namespace zymc::lsp::features
