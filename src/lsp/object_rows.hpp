// The few texts of a stored object that searches over every object of a workspace read
// (completion, workspace symbols), taken from the object once when its file is loaded or
// changed, with the lower-cased forms the case-blind tests compare; and the list of one
// id's objects that keeps them beside the objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::lsp {

// The `__file` texts of a workspace's objects, each held once and numbered, with the file
// URI that the text names below the workspace's folder.
class ObjectFiles {
 public:
  struct File {
    std::string name;                // the `__file` text
    std::optional<std::string> uri;  // the folder joined with it as a file URI
  };

  // The number of `name`, given it on first use (its URI made below `folder` when given).
  std::uint32_t number(std::string_view name, const std::filesystem::path* folder);
  const File& file(std::uint32_t number) const { return files_[number]; }

 private:
  std::vector<File> files_;
  std::map<std::string, std::uint32_t, std::less<>> numbers_;
};

// What completion and symbol search read of an object. A text key that is missing or holds
// no JSON string is absent.
struct ObjectRow {
  std::optional<std::string> id;         // `__id`
  std::string lower_id;                  // `__id` lower-cased (empty without one)
  std::optional<std::string> kind;       // `__kind`
  std::optional<std::string> label;      // `__label`
  std::string lower_label;               // `__label` lower-cased (empty without one)
  std::optional<std::string> local_id;   // `__local_id`
  std::optional<std::string> user_kind;  // the user field "kind"
  std::optional<std::uint32_t> file;     // `__file`, as its number in the workspace's files
  std::uint32_t line = 0;                // the protocol line of `__line` (0 without one)

  std::string_view kind_text() const;      // `__kind`, else "__Object"
  std::string_view display_label() const;  // `__label`, else `__id`, else ""
};

// The row of an object; its `__file` is numbered in `files`.
ObjectRow object_row(const Json& object, ObjectFiles& files, const std::filesystem::path* folder);

// The objects stored under one id, in the order they were added, each with its row. Read
// like a list of the objects.
class IdObjects {
 public:
  using const_iterator = std::vector<Json>::const_iterator;
  const_iterator begin() const { return objects_.begin(); }
  const_iterator end() const { return objects_.end(); }
  std::size_t size() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }
  const Json& front() const { return objects_.front(); }
  const Json& operator[](std::size_t i) const { return objects_[i]; }
  const std::vector<Json>& objects() const { return objects_; }
  const std::vector<ObjectRow>& rows() const { return rows_; }

  void add(Json object, ObjectRow row);
  // Removes the objects (and their rows) for which `drop` holds.
  template <class Drop>
  void erase_if(const Drop& drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (drop(objects_[i])) continue;
      if (kept != i) {
        objects_[kept] = std::move(objects_[i]);
        rows_[kept] = std::move(rows_[i]);
      }
      ++kept;
    }
    objects_.resize(kept);
    rows_.resize(kept);
  }

 private:
  std::vector<Json> objects_;
  std::vector<ObjectRow> rows_;
};

void to_json(Json& out, const IdObjects& objects);

}  // namespace zymc::lsp
