// The objects of one workspace that lie in no namespace, for the namespace view: the
// top-level ones with their subtrees, grouped by kind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/index_db.hpp"
#include "json/json.hpp"

namespace zymc::tree {

struct TopLevelGroups {
  std::vector<Json> kind_groups;  // kinds ordered case-insensitively
  std::size_t object_count = 0;   // object rows read; 0 when they could not be read
};

// Never fails: a failed query writes its lines to standard error and leaves its data empty.
TopLevelGroups build_toplevel_kind_groups(db::IndexDb& db, const std::string& workspace_id,
                                          const std::vector<std::string>& namespace_ids);

// The query text that lists the ids of the top-level objects of a workspace with
// `namespace_count` namespaces: ?1 is the workspace id, ?2.. the namespace ids.
std::string top_level_ids_sql(std::size_t namespace_count);

// Stable sort by the full Unicode lower case, compared by bytes.
void sort_kinds_case_insensitive(std::vector<std::string>& kinds);

}  // namespace zymc::tree
