#include "ops/outline.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "tree/hierarchy.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace {

Json text_or_null(const Json& o, std::string_view key) {
  const Json* v = refs::find_key(o, key);
  return v != nullptr && v->is_string() ? *v : Json(nullptr);
}

Json flat_node(const Json& o) {
  Json node = Json::object();
  node["id"] = std::string(refs::text_field(o, keys::kId));
  node["kind"] = std::string(refs::text_field(o, keys::kKind));
  const Json* label = refs::find_key(o, keys::kLabel);
  node["label"] =
      label != nullptr && label->is_string() ? label->get<std::string>() : std::string(refs::text_field(o, keys::kId));
  node["level"] = refs::signed_int_key(o, keys::kLevel, 1);
  node["file"] = std::string(refs::text_field(o, keys::kFile));
  node["line"] = refs::signed_int_key(o, keys::kLine, 0);
  node["parent"] = text_or_null(o, keys::kParent);
  node["namespace"] = text_or_null(o, keys::kNamespace);
  return node;
}

// One symbol; its children are filled in by the caller.
Json symbol_of(const Json& node) {
  Json s = Json::object();
  const std::string_view id = refs::text_field(node, "id");
  const std::string_view label = refs::text_field(node, "label");
  s["id"] = std::string(id);
  s["kind"] = std::string(refs::text_field(node, "kind"));
  s["name"] = std::string(label.empty() ? id : label);
  s["line"] = refs::signed_int_key(node, "line", 0);
  s["level"] = refs::signed_int_key(node, "level", 1);
  s["children"] = Json::array();
  return s;
}

const Json* children_of(const Json& node) {
  const Json* c = refs::find_key(node, "children");
  return c != nullptr && c->is_array() ? c : nullptr;
}

}  // namespace

void sort_objects_by_line(std::vector<const Json*>& objects) {
  std::stable_sort(objects.begin(), objects.end(),
                   [](const Json* a, const Json* b) { return refs::signed_line(*a) < refs::signed_line(*b); });
}

std::vector<Json> build_outline_nodes(const std::vector<Json>& nodes) {
  // Built with an explicit stack: nesting depth follows the document, not the call stack.
  std::vector<Json> result;
  result.reserve(nodes.size());
  struct Frame {
    const Json* node;
    Json* symbol;
  };
  std::vector<Frame> stack;
  for (const Json& n : nodes) {
    result.push_back(symbol_of(n));
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) stack.push_back({&nodes[i], &result[i]});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const Json* kids = children_of(*f.node);
    if (kids == nullptr) continue;
    Json& out = (*f.symbol)["children"];
    for (const Json& k : *kids) out.push_back(symbol_of(k));
    // Pointers into `out` stay valid: it is not resized again.
    for (std::size_t i = 0; i < kids->size(); ++i) stack.push_back({&(*kids)[i], &out[i]});
  }
  return result;
}

Json outline_file(const IndexContext& ctx, std::string_view file) {
  const std::string trimmed(unicode::trim(file));
  if (trimmed.empty()) return refs::static_error_envelope(refs::ErrorCode::InvalidArgument, "file must not be empty");
  const auto& files = ctx.workspace.files;
  if (std::find(files.begin(), files.end(), trimmed) == files.end()) {
    return refs::error_envelope(refs::ErrorCode::NotFound, "file '" + trimmed + "' not found in workspace");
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
  refs::CappedList top = refs::cap_items(build_outline_nodes(forest), DEFAULT_PAGE_LIMIT);

  Json out = Json::object();
  out["file"] = trimmed;
  out["symbols"] = Json(std::move(top.items));
  out["truncated"] = top.truncated;
  if (top.truncated) out["remaining"] = top.remaining;
  return refs::success_envelope(std::move(out));
}

}  // namespace zymc::ops
