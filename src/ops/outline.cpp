/*
 * Builds the outline of one file: its objects are picked, sorted by line and reduced to small flat
 * nodes, which the hierarchy builder nests into a forest. The forest is then flattened into one
 * symbol list where children are indices, so deep nesting needs no recursion here.
 */
#include "ops/outline.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "tree/hierarchy.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace {

// Null keeps a missing or non-string value distinct from a text that is present but empty.
Json text_or_null(const Json& o, std::string_view key) {
  const Json* v = refs::find_key(o, key);
  return v != nullptr && v->is_string() ? *v : Json(nullptr);
}

Json flat_node(const Json& o) {
  Json node = Json::object();
  node["id"] = std::string(refs::text_field(o, keys::kId));
  node["kind"] = std::string(refs::text_field(o, keys::kKind));
  const Json* label = refs::find_key(o, keys::kLabel);
  // Only a missing or non-string label falls back to the id here; an empty one passes through and
  // is replaced in symbol_of.
  node["label"] =
      label != nullptr && label->is_string() ? label->get<std::string>() : std::string(refs::text_field(o, keys::kId));
  node["level"] = refs::signed_int_key(o, keys::kLevel, 1);
  node["file"] = std::string(refs::text_field(o, keys::kFile));
  node["line"] = refs::signed_int_key(o, keys::kLine, 0);
  node["parent"] = text_or_null(o, keys::kParent);
  node["namespace"] = text_or_null(o, keys::kNamespace);
  return node;
}

// One symbol of a forest node; its children are filled in by the caller.
OutlineSymbol symbol_of(const Json& node) {
  const std::string_view id = refs::text_field(node, "id");
  const std::string_view label = refs::text_field(node, "label");
  return {std::string(id),
          std::string(refs::text_field(node, "kind")),
          std::string(label.empty() ? id : label),
          refs::signed_int_key(node, "line", 0),
          refs::signed_int_key(node, "level", 1),
          {}};
}

const Json* children_of(const Json& node) {
  const Json* c = refs::find_key(node, "children");
  return c != nullptr && c->is_array() ? c : nullptr;
}

// The symbols of forest nodes, children included, and the indices of the top ones.
// Built with an explicit stack: nesting depth follows the document, not the call stack.
std::vector<std::size_t> add_outline_symbols(const std::vector<Json>& nodes, std::vector<OutlineSymbol>& symbols) {
  std::vector<std::size_t> top;
  top.reserve(nodes.size());
  // The stack holds pointers into the forest, which stays unchanged during the walk, each paired
  // with the index of its symbol.
  std::vector<std::pair<const Json*, std::size_t>> stack;
  for (const Json& n : nodes) {
    top.push_back(symbols.size());
    symbols.push_back(symbol_of(n));
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) stack.emplace_back(&nodes[i], top[i]);
  while (!stack.empty()) {
    const auto [node, at] = stack.back();
    stack.pop_back();
    const Json* kids = children_of(*node);
    if (kids == nullptr) continue;
    for (const Json& k : *kids) {
      // The index is noted before the push that fills it, and the parent is reached by index
      // because that push may move the vector's storage. With roots A and B at 0 and 1, B is
      // popped first: its two children take 2 and 3, and A's first child takes 4. Siblings still
      // keep their document order.
      symbols[at].children.push_back(symbols.size());
      stack.emplace_back(&k, symbols.size());
      symbols.push_back(symbol_of(k));
    }
  }
  return top;
}

}  // namespace

void sort_objects_by_line(std::vector<const Json*>& objects) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const Json* a, const Json* b) { return refs::signed_line(*a) < refs::signed_line(*b); });
}

Outcome<OutlineResult> outline_file(const IndexContext& ctx, std::string_view file) {
  const std::string trimmed(unicode::trim(file));
  if (trimmed.empty()) return Error{ErrorCode::InvalidArgument, "file must not be empty"};
  const auto& files = ctx.workspace.files;
  // The match is exact, and a listed file without objects passes this check, so it is not reported
  // as missing.
  if (std::find(files.begin(), files.end(), trimmed) == files.end()) {
    return Error{ErrorCode::NotFound, "file '" + trimmed + "' not found in workspace"};
  }

  std::vector<const Json*> selected;
  for (const Json& o : ctx.workspace.objects) {
    const Json* f = refs::find_key(o, keys::kFile);
    if (f != nullptr && f->is_string() && f->get_ref<const std::string&>() == trimmed) selected.push_back(&o);
  }
  sort_objects_by_line(selected);
  std::vector<Json> flat;
  flat.reserve(selected.size());
  for (const Json* o : selected) flat.push_back(flat_node(*o));

  const std::vector<Json> forest = tree::build_hierarchy(flat);
  OutlineResult out;
  out.file = trimmed;
  // The cap cuts only the top indices: with 250 top-level symbols, 200 indices are kept while all
  // 250 stay in out.symbols.
  out.top = refs::cap_items(add_outline_symbols(forest, out.symbols), DEFAULT_PAGE_LIMIT);
  return out;
}

}  // namespace zymc::ops
