// Finding objects that share an id within one namespace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "refs/object_keys.hpp"

namespace zymc::refs {

// One extra occurrence of a duplicated id.
struct DuplicateIdIssue {
  std::string file;
  std::string id;
  std::string message;
  std::vector<std::string> locations;  // every occurrence of the group, in load order
  std::int64_t line = 0;
};

// Groups the objects by (unwrapped namespace, id) and reports ids spread over several
// files, or repeated in one file under different kinds. Groups come out ordered by
// namespace, then id (byte order); each group's first occurrence gets no issue.
std::vector<DuplicateIdIssue> find_duplicate_ids(std::span<const Json> objects);

// The same with the keys of every object read beforehand (`read_system_keys_all`), the
// objects read in ranges through `parallel` (on this thread when it is null).
std::vector<DuplicateIdIssue> find_duplicate_ids(std::span<const Json> objects, std::span<const SystemKeys> keys,
                                                 const ParallelFor* parallel);

// The issues of one (namespace, id) group.
struct DuplicateGroup {
  std::string ns;
  std::string id;
  std::vector<DuplicateIdIssue> issues;  // never empty
};

// The groups with issues, in the order of `find_duplicate_ids`, from the keys of the objects
// alone (`read_system_keys` of each, in load order). The issues of a group depend only on
// the objects with its id: a list that holds all of those gives that group's issues.
std::vector<DuplicateGroup> find_duplicate_groups(std::span<const SystemKeys> keys, const ParallelFor* parallel);

}  // namespace zymc::refs
