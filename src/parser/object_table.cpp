// The table of finished objects: filing, deferred maps, packing and unpacking.
#include "parser/object_table.hpp"

#include <algorithm>

#include "json/packed.hpp"
#include "json/run_each.hpp"
#include "parser/output.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

// Entries of the object table taken a piece at a time: `work` gets the positions of each
// piece, the pieces side by side through `parallel` when there are several.
constexpr std::size_t kEntriesPerPiece = 32;
// `work` may run for several pieces at once, so whatever it changes has to belong to the entries
// it was given.
template <class Work>
void in_pieces(std::span<const std::size_t> positions, const json::ParallelRun* parallel, Work&& work) {
  // Rounded up: 33 positions make two pieces, of 32 and 1, and an empty span makes none.
  const std::size_t pieces = (positions.size() + kEntriesPerPiece - 1) / kEntriesPerPiece;
  json::run_each(pieces > 1 ? parallel : nullptr, pieces, [&](std::size_t piece) {
    const std::size_t from = piece * kEntriesPerPiece;
    work(positions.subspan(from, std::min(kEntriesPerPiece, positions.size() - from)));
  });
}

}  // namespace

const json::PackedWords& object_words() {
  // Built on first use, which the language guards when several pieces get here together. Packing
  // and unpacking have to be given the same list, since the packed form holds numbers in place of
  // these words.
  static const json::PackedWords words{
      keys::kId, keys::kLocalId, keys::kKind, keys::kLabel, keys::kLevel, keys::kLine, keys::kParent,
      keys::kParentField, keys::kHasExplicitId, keys::kIsArrayElement, keys::kReferences, keys::kComments,
      keys::kSyntax, keys::kTypes, keys::kLabels, keys::kPositions, keys::kCodeFences, keys::kArrayKind, keys::kSelf,
      kinds::kObject, "after", "content", "line", "col", "target", "type", "raw", "start_col", "end_col",
      // type and syntax words
      "string", "number", "integer", "boolean", "null", "array", "object", "map", "table", "headers",
      "multiline_text", "markdown_list", "yaml_object", "yaml_array", "yaml_multiline", "yaml_multiline_array",
      "json_object", "comma_refs", "ref_array"};
  return words;
}

Json* ObjectTable::find(std::string_view id) {
  const std::optional<std::size_t> at = position(id);
  if (!at) return nullptr;
  // Done before the address is given out, so the caller does not see the null that stands in for a
  // deferred or packed map. The address survives later additions, but a later set_aside may still
  // empty the map behind it.
  unpack(*at);
  return &order_[*at].second;
}

const Json* ObjectTable::find(std::string_view id) const {
  const std::optional<std::size_t> at = position(id);
  if (!at) return nullptr;
  unpack(*at);
  return &order_[*at].second;
}

// Going through slot() first uses up any record or packed form of the old map; left in place, it
// would overwrite the new map at the next look-up.
void ObjectTable::put(const std::string& id, Json map) { *slot(id).first = std::move(map); }

std::optional<std::size_t> ObjectTable::position(std::string_view id) const { return index_.find(id); }

std::pair<Json*, bool> ObjectTable::slot(const std::string& id) {
  // Hashed once for both the search and the addition below.
  const std::size_t hash = text::StringIndex::hash_of(id);
  if (const std::optional<std::uint32_t> at = index_.find(id, hash)) {
    unpack(*at);
    return {&order_[*at].second, false};
  }
  order_.emplace_back(id, Json());
  // The index gets the id stored in the entry, not the caller's string, which may be gone by the
  // next look-up.
  index_.add(order_.back().first, hash);
  return {&order_.back().second, true};
}

void ObjectTable::make_map(std::size_t at) const {
  if (at >= deferred_.size() || !deferred_[at]) return;
  // Moving the record out leaves its place null, so the map is made once and later calls return
  // early.
  const std::unique_ptr<DeferredObject> object = std::move(deferred_[at]);
  order_[at].second = object_record_map(std::move(object->record), object->with_references, object->with_positions);
}

void ObjectTable::defer(const std::string& id, DeferredObject object) {
  auto [map, added] = slot(id);
  *map = Json();
  // A new entry is the last one. An id filed before keeps its position, and if it was packed,
  // slot() has just unpacked and marked it, so set_aside will not pack it again.
  const std::size_t at = added ? order_.size() - 1 : *position(id);
  if (deferred_.size() < order_.size()) deferred_.resize(order_.size());
  deferred_[at] = std::make_unique<DeferredObject>(std::move(object));
}

void ObjectTable::make_deferred(const json::ParallelRun* parallel) {
  std::vector<std::size_t> waiting;
  for (std::size_t at = 0; at < deferred_.size(); ++at)
    if (deferred_[at]) waiting.push_back(at);
  in_pieces(waiting, parallel, [&](std::span<const std::size_t> piece) {
    for (std::size_t at : piece) make_map(at);
  });
}

void ObjectTable::unpack(std::size_t at) const {
  make_map(at);
  if (at >= packed_.size() || !packed_[at]) return;
  // Sized together with packed_ in set_aside, so the mark exists wherever a packed form does.
  unpacked_[at] = 1;
  order_[at].second = json::unpack(packed_[at]->bytes, &object_words());
  packed_[at].reset();
}

void ObjectTable::set_aside(std::span<const std::size_t> positions, const json::ParallelRun* parallel) {
  // Grown before the pieces start: they write into these vectors side by side, and a resize among
  // them would move the elements.
  if (packed_.size() < order_.size()) {
    packed_.resize(order_.size());
    unpacked_.resize(order_.size(), 0);
  }
  in_pieces(positions, parallel, [&](std::span<const std::size_t> piece) {
    std::string scratch;
    for (std::size_t at : piece) pack_entry(at, scratch);
  });
}

void ObjectTable::pack_entry(std::size_t at, std::string& scratch) {
  if (at >= order_.size()) return;
  make_map(at);
  Json& map = order_[at].second;
  if (packed_[at] || unpacked_[at] != 0 || !map.is_object()) return;
  auto packed = std::make_unique<PackedObject>();
  if (auto parent = map.find(keys::kParent); parent != map.end() && parent->is_string())
    packed->parent = parent->get<std::string>();
  if (auto line = map.find(keys::kLine); line != map.end()) {
    // Set even when the value is no 64-bit integer: a "__line" holding text gives has_line true
    // and an empty `line`.
    packed->has_line = true;
    packed->line = as_int64(*line);
  }
  if (auto kind = map.find(keys::kKind); kind != map.end() && kind->is_string())
    packed->workspace = kind->get_ref<const std::string&>() == kinds::kWorkspace;
  scratch.clear();
  json::pack(map, scratch, &object_words());
  packed->bytes.assign(scratch);
  map = Json();
  packed_[at] = std::move(packed);
}

// `at` must be below size(), as order_ is indexed unchecked. Unlike unpack, this does not mark the
// entry as unpacked, because the map leaves the table.
Json ObjectTable::take(std::size_t at) {
  make_map(at);
  if (at < packed_.size() && packed_[at]) {
    Json map = json::unpack(packed_[at]->bytes, &object_words());
    packed_[at].reset();
    return map;
  }
  return std::move(order_[at].second);
}

}  // namespace zymc::parser
