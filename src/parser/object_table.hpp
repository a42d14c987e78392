// The table of the objects the walk has finished, by id in filing order: each kept as its
// JSON map, as its record until the map is first read, or packed once nothing fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/packed.hpp"
#include "parser/object_record.hpp"
#include "text/string_index.hpp"

namespace zymc::parser {

// An object that the walk has finished but whose map is not made yet: the map is made
// from the record when the entry is first read, or while it is packed, off the walk.
struct DeferredObject {
  ObjectRecord record;
  bool with_references = false;
  bool with_positions = false;
};

// What the table keeps of an object set aside in packed form: the packed map, and what
// the assembly reads of every object to place it.
struct PackedObject {
  std::string bytes;                   // json::pack of the map
  std::optional<std::string> parent;   // its "__parent" text
  std::optional<std::int64_t> line;    // its "__line" as an integer
  bool has_line = false;               // whether it has a "__line" at all
  bool workspace = false;              // whether its "__kind" is "Workspace"
};

// The keys and words that nearly every object map holds, which its packed form writes as
// numbers.
const json::PackedWords& object_words();

// The table of finished objects: id to JSON map, in the order ids were first filed.
// An object finished by the walk may be filed as its record (defer), its map made when
// it is first looked up or packed. Objects that nothing is filling any more are packed
// (set_aside) to hold far less memory; any look-up of a packed object unpacks it first,
// exactly as it was, and it then stays unpacked: a packed object is only ever read by the
// assembly.
class ObjectTable {
 public:
  ObjectTable() = default;
  // The index views the ids inside the entries: a copy would view the original's.
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;
  ObjectTable(ObjectTable&&) = default;
  ObjectTable& operator=(ObjectTable&&) = default;

  Json* find(std::string_view id);
  const Json* find(std::string_view id) const;
  bool contains(std::string_view id) const { return position(id).has_value(); }
  // Replaces the map in place, or appends a new entry.
  void put(const std::string& id, Json map);
  // The map under `id`, and whether it was just added (as null) because there was none.
  std::pair<Json*, bool> slot(const std::string& id);
  // Files `object` under `id` in place of the map there (or as a new entry), to be made
  // into its map when the entry is next read.
  void defer(const std::string& id, DeferredObject object);
  // Makes the maps of the entries still filed as records, side by side through `parallel`
  // when given: entries() then shows every map that is not packed.
  void make_deferred(const json::ParallelRun* parallel);
  // Where `id` stands in entries(), if anywhere.
  std::optional<std::size_t> position(std::string_view id) const;
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }
  using Entries = std::deque<std::pair<std::string, Json>>;
  // The entries; the map of a packed entry is null (see packed()).
  const Entries& entries() const { return order_; }
  Entries& entries() { return order_; }

  // Packs the object maps at `positions` (each once), except those unpacked before (they
  // are still being read) and those that are no object. Distinct entries are packed side
  // by side through `parallel` when given.
  void set_aside(std::span<const std::size_t> positions, const json::ParallelRun* parallel = nullptr);
  // The packed form at `at`, null when the entry is not packed. An entry still filed as
  // its record is neither packed nor has its map (see make_deferred).
  const PackedObject* packed(std::size_t at) const {
    return at < packed_.size() ? packed_[at].get() : nullptr;
  }
  // The map at `at`, unpacked or moved out; the entry is left empty.
  Json take(std::size_t at);

 private:
  // Makes the map of the entry at `at` when it is filed as its record, and unpacks it when
  // it is packed, for good.
  void unpack(std::size_t at) const;
  // Makes the map of the entry at `at` from its record, when it has one.
  void make_map(std::size_t at) const;
  // Packs the entry at `at`, writing through `scratch` first so that the packed form is
  // allocated once at its size.
  void pack_entry(std::size_t at, std::string& scratch);

  // Entries never move once added, so the index numbers their ids by viewing them; an
  // id's number is its position.
  mutable Entries order_;
  text::StringIndex index_;
  // Per entry: its packed form while packed, and whether it was ever unpacked.
  mutable std::vector<std::unique_ptr<PackedObject>> packed_;
  mutable std::vector<char> unpacked_;
  // Per entry: its record while its map is not made.
  mutable std::vector<std::unique_ptr<DeferredObject>> deferred_;
};

}  // namespace zymc::parser
