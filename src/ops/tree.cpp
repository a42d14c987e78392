#include "ops/tree.hpp"

#include <algorithm>

#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

namespace {

Json tree_node(const Json& o) {
  Json node = Json::object();
  node["id"] = std::string(refs::text_field(o, "__id"));
  node["global_id"] = refs::object_global_id(o);
  node["kind"] = std::string(refs::text_field(o, "__kind"));
  node["label"] = std::string(refs::text_field(o, "__label"));
  node["namespace"] = std::string(object_namespace(o));
  node["file"] = std::string(refs::text_field(o, "__file"));
  node["line"] = refs::signed_int_key(o, "__line", 0);
  node["level"] = refs::signed_int_key(o, "__level", 0);
  const std::string_view parent = refs::text_field(o, "__parent");
  if (!parent.empty()) node["parent"] = std::string(parent);
  return node;
}

}  // namespace

Json get_tree(const std::vector<Json>& objects, const std::optional<std::string>& ns, std::uint64_t limit,
              const std::optional<std::string>& cursor) {
  std::vector<std::pair<std::string, Json>> pairs;
  for (const Json& o : objects) {
    const Json* kind = refs::find_key(o, "__kind");
    if (kind != nullptr && kind->is_string()) {
      const std::string& k = kind->get_ref<const std::string&>();
      if (k == "__Document" || k == "__TextBlock") continue;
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
