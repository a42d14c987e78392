// The ids of a workspace that hold a ".", filed by their last segment, so that the ids ending
// with "." and a given id (the objects declared below another) are found without going
// through every id.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zymc::lsp {

class DottedIds {
 public:
  // Files an id of the workspace (nothing for one without a ".").
  void add(const std::string& id);
  // Forgets an id that the workspace no longer holds.
  void remove(const std::string& id);
  // The ids filed that end with "." followed by `id`, in byte order.
  std::vector<std::string_view> ending_with(std::string_view id) const;
  // Every id filed, in byte order, for comparing two tables.
  std::vector<std::string> all() const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> by_last_;  // each list sorted
};

}  // namespace zymc::lsp
