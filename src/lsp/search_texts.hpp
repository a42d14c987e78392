// The lower-cased ids and labels of a workspace's objects, kept file by file beside the
// objects, that completion and symbol search look through for a text: a search reads one
// packed text per file instead of every object, and a change of one file rewrites only
// that file's part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/object_rows.hpp"

namespace zymc::lsp {

class SearchTexts {
 public:
  // Adds the texts of a stored object (its row), under its `__file`.
  void add(const ObjectRow& row);
  // Forgets the texts of every object whose `__file` has the number `file`.
  void clear_file(std::uint32_t file);
  // Gives back the room left over after the texts of the objects under `file` (absent: the
  // objects without one), once they are all added.
  void fit_file(std::optional<std::uint32_t> file);

  // The ids of the objects whose lower-cased id holds `query` (a lower-cased text without a
  // NUL character), and with `labels` also those whose lower-cased label holds it; sorted,
  // each once. Never misses such an object; the caller checks the objects of each id
  // (an id may also have objects that do not match). The views live as long as the table
  // is unchanged.
  std::vector<std::string_view> find(std::string_view query, bool labels) const;

  // One text per stored object, "lower id|lower label|id", with the number of its `__file`
  // (absent without one), for comparing two tables.
  std::vector<std::pair<std::optional<std::uint32_t>, std::string>> entries() const;

 private:
  // The texts of one file's objects.
  struct Part {
    // Per object its lower-cased id and lower-cased label, each closed by a NUL.
    std::string lower;
    // Per object the places of the two NULs in `lower`.
    std::vector<std::uint32_t> marks;
    // Per object its id, one after the other, and where each ends.
    std::string ids;
    std::vector<std::uint32_t> id_ends;
  };
  // Part 0 holds the objects without a `__file`; part n + 1 those of file number n.
  std::vector<Part> parts_;
};

}  // namespace zymc::lsp
