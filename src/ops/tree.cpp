#include "ops/tree.hpp"

#include <algorithm>

#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::ops {

namespace {

Json tree_node(const Json& o) {
  Json node = Json::object();
  node["id"] = std::string(refs::text_field(o, keys::kId));
  node["global_id"] = refs::object_global_id(o);
  node["kind"] = std::string(refs::text_field(o, keys::kKind));
  node["label"] = std::string(refs::text_field(o, keys::kLabel));
  node["namespace"] = std::string(object_namespace(o));
  node["file"] = std::string(refs::text_field(o, keys::kFile));
  node["line"] = refs::signed_int_key(o, keys::kLine, 0);
  node["level"] = refs::signed_int_key(o, keys::kLevel, 0);
  const std::string_view parent = refs::text_field(o, keys::kParent);
  if (!parent.empty()) node["parent"] = std::string(parent);
  return node;
}

}  // namespace

Json get_tree(const std::vector<Json>& objects, const std::optional<std::string>& ns, std::uint64_t limit,
              const std::optional<std::string>& cursor) {
  std::vector<std::pair<std::string, Json>> pairs;
  for (const Json& o : objects) {
    const Json* kind = refs::find_key(o, keys::kKind);
    if (kind != nullptr && kind->is_string()) {
      const std::string& k = kind->get_ref<const std::string&>();
      if (k == kinds::kDocument || k == kinds::kTextBlock) continue;
    }
    if (ns && !ascii_case_equal(object_namespace(o), *ns)) continue;
    pairs.emplace_back(refs::object_global_id(o), tree_node(o));
  }
  refs::CursorPage page = refs::cursor_page(std::move(pairs), std::max<std::uint64_t>(limit, 1), cursor);
  Json out = Json::object();
  out["nodes"] = Json(std::move(page.items));
  refs::put_cursor_page_state(out, page);
  return refs::success_envelope(std::move(out));
}

}  // namespace zymc::ops
