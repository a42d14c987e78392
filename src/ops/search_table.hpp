// What an object search reads of each object of a workspace, read once: the namespace and
// the id and label in lower case, one row per object in list order. A kept workspace keeps
// its table and brings it up to date with each change of its objects, so that a search
// compares texts instead of looking keys up in every object.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "refs/parallel.hpp"

namespace zymc::ops {

class SearchTable {
 public:
  struct Row {
    const void* identity = nullptr;  // the object's map, which stays put while the object does
    std::string ns;                  // `__namespace`, unwrapped
    std::string id_lower;
    std::string label_lower;
  };

  SearchTable() = default;
  // The rows of `objects`, read in ranges through `parallel` (on this thread when null).
  SearchTable(std::span<const Json> objects, const refs::ParallelFor* parallel);

  // Follows a change of the list to `objects`: `removed` are the objects that left (still
  // the same maps as in the list before) and `added` the positions in `objects` of those
  // that entered; every other object stayed, in the same order. Rows of objects that stayed
  // are kept; the table is read again whole when the change does not fit that description.
  void follow(std::span<const Json> objects, std::span<const Json> removed, std::span<const std::size_t> added);

  // Row i describes object i of the list the table was last made or brought up to date for.
  const std::vector<Row>& rows() const { return rows_; }

 private:
  // False when the change is not one the rows can follow (they must then be read again).
  bool try_follow(std::span<const Json> objects, std::span<const Json> removed, std::span<const std::size_t> added);

  std::vector<Row> rows_;
  const refs::ParallelFor* parallel_ = nullptr;
};

}  // namespace zymc::ops
