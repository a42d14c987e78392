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
#include <type_traits>
#include <vector>

#include "json/json.hpp"
#include "json/packed.hpp"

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

class PackedView;

// What completion and symbol search read of an object. A text key that is missing or holds
// no JSON string is absent. The texts view the object they were read from: the row lives
// no longer than it.
struct ObjectRow {
  using Text = std::optional<std::string_view>;
  Text id;                            // `__id`
  Text kind;                          // `__kind`
  Text label;                         // `__label`
  Text local_id;                      // `__local_id`
  Text user_kind;                     // the user field "kind"
  std::optional<std::uint32_t> file;  // `__file`, as its number in the workspace's files
  std::uint32_t line = 0;             // the protocol line of `__line` (0 without one)

  std::string_view kind_text() const;      // `__kind`, else "__Object"
  std::string_view display_label() const;  // `__label`, else `__id`, else ""
  std::string_view lower_id() const;       // `__id` lower-cased (empty without one)
  std::string_view lower_label() const;    // `__label` lower-cased (empty without one)

  // Views the same texts in `object`, a copy of the object the row was read from.
  void view_in(PackedView object);

 private:
  friend ObjectRow object_row(const Json& object, ObjectFiles& files, const std::filesystem::path* folder);
  friend ObjectRow object_row(const Json& object);
  // The lower-cased id and label, each only where lower-casing changes the text (most ids
  // are written in lower case already).
  std::string changed_lower_id_;
  std::string changed_lower_label_;
};

// The row of an object; its `__file` is numbered in `files`.
ObjectRow object_row(const Json& object, ObjectFiles& files, const std::filesystem::path* folder);
// The same but for the file, left absent: reads no shared table.
ObjectRow object_row(const Json& object);

// A stored object in its packed form (`json::pack` with the words of `stored_words`): read
// a key at a time in place, or decoded whole. A view: the bytes lie in the `StoredBlock` of
// the object's file, and stay where they are while the block is held.
class PackedView {
 public:
  PackedView() = default;
  explicit PackedView(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes() const { return bytes_; }
  // The text under `key`, read as `refs::text_field` reads it from the object (empty when
  // absent or no text); a view into the bytes or the words.
  std::string_view text(std::string_view key) const;
  // The object itself.
  Json json() const;

 private:
  std::string_view bytes_;
};

// The memory that holds stored objects, packed: the objects of one file in one piece,
// shared by the index and the readers that must go on reading them after the index has let
// them go. A file's objects are replaced as a whole, with their block: a holder of the old
// block reads the file as it was.
using StoredBlock = std::shared_ptr<const char[]>;

// The texts that the packed objects write as numbers.
const json::PackedWords& stored_words();

// An iterator over a list of packed objects that reads each as a view, or (`Decoded`) as
// the object itself, decoded as it is reached.
template <class List, bool Decoded>
class StoredObjects {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::conditional_t<Decoded, Json, PackedView>;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = value_type;

  StoredObjects() = default;
  StoredObjects(const List* list, std::size_t at) : list_(list), at_(at) {}
  value_type operator*() const {
    if constexpr (Decoded) {
      return list_->view(at_).json();
    } else {
      return list_->view(at_);
    }
  }
  StoredObjects& operator++() {
    ++at_;
    return *this;
  }
  StoredObjects operator++(int) {
    StoredObjects before = *this;
    ++at_;
    return before;
  }
  bool operator==(const StoredObjects& other) const { return at_ == other.at_; }

 private:
  const List* list_ = nullptr;
  std::size_t at_ = 0;
};

// The packed objects of a list, as views.
template <class List>
class PackedViews {
 public:
  using const_iterator = StoredObjects<List, false>;
  explicit PackedViews(const List& list) : list_(&list) {}
  const_iterator begin() const { return const_iterator(list_, 0); }
  const_iterator end() const { return const_iterator(list_, list_->size()); }

 private:
  const List* list_;
};

// Objects held elsewhere (by an `IdObjects`), read like a list of the objects.
class ObjectRefs {
 public:
  using const_iterator = StoredObjects<ObjectRefs, true>;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, objects_.size()); }
  std::size_t size() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }
  Json front() const { return objects_.front().json(); }
  Json operator[](std::size_t i) const { return objects_[i].json(); }
  PackedView view(std::size_t i) const { return objects_[i]; }
  const std::vector<PackedView>& views() const { return objects_; }

  void add(PackedView object) { objects_.push_back(object); }
  // Forgets the objects for which `drop` holds.
  template <class Drop>
  void erase_if(const Drop& drop) {
    std::erase_if(objects_, [&](PackedView o) { return drop(o); });
  }

 private:
  std::vector<PackedView> objects_;
};

// The objects stored under one id, in the order they were added, each packed, with its row
// and its packed field details; read like a list of the objects. An object's bytes lie in a
// block held elsewhere (see `StoredBlock`) and keep their place while it is stored, so that
// other tables can point at them.
class IdObjects {
 public:
  using const_iterator = StoredObjects<IdObjects, true>;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, objects_.size()); }
  std::size_t size() const { return objects_.size(); }
  bool empty() const { return objects_.empty(); }
  Json front() const { return view(0).json(); }
  Json operator[](std::size_t i) const { return view(i).json(); }
  PackedView view(std::size_t i) const { return PackedView(std::string_view(objects_[i].bytes, objects_[i].size)); }
  // The packed field details of the object at `i`.
  std::string_view details(std::size_t i) const {
    return std::string_view(objects_[i].bytes + objects_[i].size, objects_[i].details_size);
  }
  PackedViews<IdObjects> views() const { return PackedViews<IdObjects>(*this); }
  const std::vector<ObjectRow>& rows() const { return rows_; }

  // Stores the object whose packed bytes (what `json::pack` gave for it with
  // `stored_words`) are the `size` bytes at `bytes`, followed there by its `details_size`
  // bytes of packed field details (`take_field_details`), with its row (read from the
  // object; it then views the stored bytes); returns it where it stays. The bytes belong to
  // a block that the caller keeps as long as the object is stored.
  PackedView add(const char* bytes, std::uint32_t size, std::uint32_t details_size, ObjectRow row);
  // The packed field details of the stored object whose bytes `object` views; empty for
  // one not stored here.
  std::string_view details_of(PackedView object) const;
  // Removes the objects (and their rows) for which `drop` holds.
  template <class Drop>
  void erase_if(const Drop& drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (drop(view(i))) continue;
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
  // An object's packed bytes, then its packed field details, in its file's block.
  struct Packed {
    const char* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t details_size = 0;
  };
  std::vector<Packed> objects_;
  std::vector<ObjectRow> rows_;
};

void to_json(Json& out, const IdObjects& objects);

}  // namespace zymc::lsp
