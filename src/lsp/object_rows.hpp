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
// no JSON string is absent. The row views the packed object it was read from (each text as
// its place there, or as its number in `stored_words`): it lives no longer than those bytes,
// and follows a byte-for-byte copy of them with `view_in`.
class ObjectRow {
 public:
  using Text = std::optional<std::string_view>;
  ObjectRow() = default;
  ObjectRow(const ObjectRow& other);
  ObjectRow& operator=(const ObjectRow& other);
  ObjectRow(ObjectRow&&) noexcept = default;
  ObjectRow& operator=(ObjectRow&&) noexcept = default;

  Text id() const { return text(kIdText); }                 // `__id`
  Text kind() const { return text(kKindText); }             // `__kind`
  Text label() const { return text(kLabelText); }           // `__label`
  Text local_id() const { return text(kLocalIdText); }      // `__local_id`
  Text user_kind() const { return text(kUserKindText); }    // the user field "kind"
  // `__file`, as its number in the workspace's files.
  std::optional<std::uint32_t> file() const {
    return file_ == kNoFile ? std::nullopt : std::optional<std::uint32_t>(file_);
  }
  void set_file(std::uint32_t number) { file_ = number; }

  std::string_view kind_text() const;      // `__kind`, else "__Object"
  std::string_view display_label() const;  // `__label`, else `__id`, else ""
  std::string_view lower_id() const;       // `__id` lower-cased (empty without one)
  std::string_view lower_label() const;    // `__label` lower-cased (empty without one)

  // The packed object the row views.
  PackedView object() const;
  // Views the same texts in `object`, a byte-for-byte copy of the object the row was read
  // from.
  void view_in(PackedView object);

 private:
  friend ObjectRow object_row(const Json& object, PackedView packed);
  friend class IdObjects;
  enum : std::uint8_t { kIdText, kKindText, kLabelText, kLocalIdText, kUserKindText, kTexts };
  static constexpr std::uint32_t kNoFile = UINT32_MAX;
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  static constexpr std::uint32_t kWord = 0x80000000U;  // `at` names a word of `stored_words`
  // A text: its place and size in the packed bytes, a word's number (with `kWord`), or
  // absent.
  struct Place {
    std::uint32_t at = kAbsent;
    std::uint32_t size = 0;
  };
  Text text(std::uint8_t which) const;

 public:
  std::uint32_t line = 0;  // the protocol line of `__line` (0 without one)

 private:
  std::uint32_t size_ = 0;       // of the packed object
  const char* bytes_ = nullptr;  // the packed object
  std::uint32_t file_ = kNoFile;
  // Left to the list that stores the row (`IdObjects`): the size of the packed field
  // details that follow the object's bytes.
  std::uint32_t details_size_ = 0;
  Place texts_[kTexts];
  // The lower-cased id and label, each only where lower-casing changes the text (most ids
  // are written in lower case already): their two sizes, then their bytes; null when
  // neither changes.
  std::unique_ptr<char[]> changed_lower_;
};

// The row of a packed object (`packed`, what `json::pack` gives for `object` with
// `stored_words`): its texts are read from `packed`, its line from `object`. Its `__file`
// is left absent: the caller numbers it.
ObjectRow object_row(const Json& object, PackedView packed);
// The same with its `__file` numbered in `files`.
ObjectRow object_row(const Json& object, PackedView packed, ObjectFiles& files, const std::filesystem::path* folder);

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
  const_iterator end() const { return const_iterator(this, rows_.size()); }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  Json front() const { return view(0).json(); }
  Json operator[](std::size_t i) const { return view(i).json(); }
  PackedView view(std::size_t i) const { return rows_[i].object(); }
  // The packed field details of the object at `i`.
  std::string_view details(std::size_t i) const {
    return std::string_view(rows_[i].bytes_ + rows_[i].size_, rows_[i].details_size_);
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
    std::erase_if(rows_, [&](const ObjectRow& row) { return drop(row.object()); });
  }

 private:
  // Each row views its object's packed bytes, which its packed field details follow in
  // its file's block.
  std::vector<ObjectRow> rows_;
};

void to_json(Json& out, const IdObjects& objects);

}  // namespace zymc::lsp
