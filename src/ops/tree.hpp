// The tree page: one flat node per object (documents and text blocks left out), with its
// level and parent reference, in global-id order and paged with a keyset cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

struct TreeNode {
  std::string id;
  std::string global_id;
  std::string kind;
  std::string label;
  std::string namespace_;
  std::string file;
  std::int64_t line = 0;
  std::int64_t level = 0;
  std::string parent;  // "" when the object has none
};

struct TreePage {
  refs::CursorPage<TreeNode> nodes;
};

// `limit` as the caller gave it: 200 when absent, 1 to 1000.
TreePage get_tree(const std::vector<Json>& objects, const std::optional<std::string>& ns,
                  std::optional<std::uint32_t> limit,
                  const std::optional<std::string>& cursor);

}  // namespace zymc::ops
