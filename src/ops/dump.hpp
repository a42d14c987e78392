// The index dump: the header of a context's workspace, its file list (capped) and its
// loaded objects, optionally narrowed to a namespace and a kind, as a keyset page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

// The objects that pass both filters (each compared with ASCII case folding), in load
// order, each paired with its global id.
std::vector<std::pair<std::string, Json>> filter_objects_by_namespace_kind(const std::vector<Json>& objects,
                                                                           const std::optional<std::string>& ns,
                                                                           const std::optional<std::string>& kind);

struct DumpResult {
  std::optional<std::string> root;  // the canonical root; none for a composition
  std::string workspace_id;         // "" when the workspace declares none
  std::uint64_t file_count = 0;
  std::uint64_t object_count = 0;  // objects that pass the filters
  refs::CappedList<std::string> files;
  refs::CursorPage<Json> objects;  // the loaded objects themselves
};

DumpResult dump_index(const IndexContext& ctx, const std::optional<std::string>& ns,
                      const std::optional<std::string>& kind, std::optional<std::uint32_t> limit,
                      const std::optional<std::string>& cursor);

}  // namespace zymc::ops
