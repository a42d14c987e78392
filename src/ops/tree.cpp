/*
 * Turns the objects into flat tree nodes in one pass, keyed by global id, and leaves order and
 * paging to refs::cursor_page. Nesting is not built here: a node carries only its level and parent
 * text.
 */
#include "ops/tree.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::ops {

namespace {

TreeNode tree_node(const Json& o, std::string global_id) {
  // The values are matched to TreeNode's fields by position, so this order must follow the
  // declaration.
  return {std::string(refs::text_field(o, keys::kId)),
          std::move(global_id),
          std::string(refs::text_field(o, keys::kKind)),
          std::string(refs::text_field(o, keys::kLabel)),
          std::string(object_namespace(o)),
          std::string(refs::text_field(o, keys::kFile)),
          refs::signed_int_key(o, keys::kLine, 0),
          refs::signed_int_key(o, keys::kLevel, 0),
          std::string(refs::text_field(o, keys::kParent))};
}

}  // namespace

TreePage get_tree(const std::vector<Json>& objects, const std::optional<std::string>& ns,
                  std::optional<std::uint32_t> limit,
                  const std::optional<std::string>& cursor) {
  std::vector<std::pair<std::string, TreeNode>> pairs;
  for (const Json& o : objects) {
    const Json* kind = refs::find_key(o, keys::kKind);
    // An object whose kind is absent or not a text is kept.
    if (kind != nullptr && kind->is_string()) {
      const std::string& k = kind->get_ref<const std::string&>();
      if (k == kinds::kDocument || k == kinds::kTextBlock) continue;
    }
    if (ns && !ascii_case_equal(object_namespace(o), *ns)) continue;
    std::string global_id = refs::object_global_id(o);
    // The node takes a copy of the id first, because the next line moves the original out as the
    // page key.
    TreeNode node = tree_node(o, global_id);
    pairs.emplace_back(std::move(global_id), std::move(node));
  }
  return TreePage{refs::cursor_page(std::move(pairs), effective_limit(limit), cursor)};
}

}  // namespace zymc::ops
