// The few texts of a stored object that searches over every object of a workspace read
// (completion, workspace symbols), taken from the object once when its file is loaded or
// changed, with the lower-cased forms the case-blind tests compare; the list of one id's
// objects that keeps them beside the objects; and the lists that point at objects stored
// there.
#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <memory>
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
  // The number of `name`; absent when it has none.
  std::optional<std::uint32_t> find(std::string_view name) const;

 private:
  std::vector<File> files_;
  std::map<std::string, std::uint32_t, std::less<>> numbers_;
  std::uint32_t last_ = 0;  // the number given last: objects come file by file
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

// An iterator over a list of pointers to objects (plain or owning) that reads as the
// objects themselves.
template <class Pointer>
class PointedObjects {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Json;
  using difference_type = std::ptrdiff_t;
  using pointer = const Json*;
  using reference = const Json&;

  PointedObjects() = default;
  explicit PointedObjects(const Pointer* at) : at_(at) {}
  const Json& operator*() const { return **at_; }
  const Json* operator->() const { return &**at_; }
  PointedObjects& operator++() {
    ++at_;
    return *this;
  }
  PointedObjects operator++(int) {
    PointedObjects before = *this;
    ++at_;
    return before;
  }
  bool operator==(const PointedObjects& other) const = default;

 private:
  const Pointer* at_ = nullptr;
};

// A list of pointers to objects (plain or owning), read like a list of the objects.
template <class Pointer>
class PointedList {
 public:
  using const_iterator = PointedObjects<Pointer>;
  const_iterator begin() const { return const_iterator(objects_.data()); }
  const_iterator end() const { return const_iterator(objects_.data() + objects_.size()); }
  std::size_t size() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }
  const Json& front() const { return *objects_.front(); }
  const Json& operator[](std::size_t i) const { return *objects_[i]; }

 protected:
  std::vector<Pointer> objects_;
};

// Objects held elsewhere (by an `IdObjects`).
class ObjectRefs : public PointedList<const Json*> {
 public:
  void add(const Json& object) { objects_.push_back(&object); }
  // Forgets the objects for which `drop` holds.
  template <class Drop>
  void erase_if(const Drop& drop) {
    std::erase_if(objects_, [&](const Json* o) { return drop(*o); });
  }
};

// The objects stored under one id, in the order they were added, each with its row. An
// object keeps its address while it is stored, so that other tables can point at it.
class IdObjects : public PointedList<std::unique_ptr<Json>> {
 public:
  const std::vector<ObjectRow>& rows() const { return rows_; }

  // Stores the object with its row and its packed field details (`take_field_details`);
  // returns it where it stays.
  const Json& add(Json object, ObjectRow row, std::string details);
  // The packed field details of the stored object at `object`; empty for one not stored
  // here.
  std::string_view details_of(const Json& object) const;
  // Removes the objects (and their rows) for which `drop` holds.
  template <class Drop>
  void erase_if(const Drop& drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (drop(*objects_[i])) continue;
      if (kept != i) {
        objects_[kept] = std::move(objects_[i]);
        rows_[kept] = std::move(rows_[i]);
        details_[kept] = std::move(details_[i]);
      }
      ++kept;
    }
    objects_.resize(kept);
    rows_.resize(kept);
    details_.resize(kept);
  }

 private:
  std::vector<ObjectRow> rows_;
  std::vector<std::string> details_;
};

void to_json(Json& out, const IdObjects& objects);

}  // namespace zymc::lsp
