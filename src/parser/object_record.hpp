// The object being filled by the walk, as a record: its id, label, kind and parent, its
// fields, types, syntax, comments, references and positions in insertion order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "syntax/system_keys.hpp"
#include "text/text_hash.hpp"

namespace zymc::parser {

// Position of each key in an ordered list of entries, searched by view.
using TextIndex = text::StringMap<std::size_t>;

// An insertion-ordered map from text keys, with an index so that lookups and
// insertions stay cheap on objects with many fields.
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  const V* find(std::string_view key) const {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  V* find(std::string_view key) {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value in place, or appends a new entry.
  void set(std::string_view key, V value) {
    if (V* existing = find(key)) {
      *existing = std::move(value);
      return;
    }
    if (!index_.empty()) index_.emplace(std::string(key), entries_.size());
    entries_.emplace_back(std::string(key), std::move(value));
    if (index_.empty() && entries_.size() > kLinearLimit) build_index();
  }
  // Removes entries keeping the order of the others.
  bool erase(std::string_view key) { return erase_keys({std::string(key)}) > 0; }
  std::size_t erase_keys(const std::vector<std::string>& keys) {
    std::unordered_set<std::string> drop;
    for (const std::string& k : keys)
      if (contains(k)) drop.insert(k);
    if (drop.empty()) return 0;
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& e : entries_)
      if (drop.count(e.first) == 0) kept.push_back(std::move(e));
    entries_ = std::move(kept);
    index_.clear();
    if (entries_.size() > kLinearLimit) build_index();
    return drop.size();
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Hands the entries over and leaves the map empty.
  std::vector<Entry> take_entries() {
    index_.clear();
    return std::move(entries_);
  }

 private:
  // Small maps (nearly every object) are searched directly; an index is built for the
  // rest so that objects with many fields stay linear to fill.
  static constexpr std::size_t kLinearLimit = 16;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t position(std::string_view key) const {
    if (index_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key) return i;
      return npos;
    }
    auto it = index_.find(key);
    return it == index_.end() ? npos : it->second;
  }
  void build_index() {
    index_.reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
  }

  std::vector<Entry> entries_;
  TextIndex index_;
};

using TextMap = OrderedMap<std::string>;

struct FieldPosition {
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  // The line where the blocks nested in the field's item start (a sub-list, say), which
  // ends the field's own text: they are kept apart from it, as a comment. 0 when none do.
  std::uint32_t blocks_line = 0;
};

// A position as the output writes it: {"line": .., "col": ..}.
inline Json position_json(const FieldPosition& pos) {
  Json p = Json::object();
  p["line"] = pos.line;
  p["col"] = pos.col;
  return p;
}

struct CommentEntry {
  std::string after;
  std::string content;
};

// The object being filled, turned into its JSON map by finalize_object.
struct ObjectRecord {
  std::string id;
  std::optional<std::string> local_id;
  std::string label;
  std::string heading_source;  // empty when the label gives the heading back
  std::string heading_underline;  // empty but for an underlined heading of level 1
  std::optional<std::string> kind;
  std::optional<std::string> parent;
  std::optional<std::string> parent_field;
  OrderedMap<Json> fields;
  TextMap types;
  TextMap syntax;
  // Element kind of each object-array field declared by a heading.
  TextMap array_kinds;
  // Field type named by the heading of each "yaml" or "json" field that became a text.
  TextMap annotated_types;
  // Info text of the fence of each "yaml" or "json" field read as data, where it is not
  // the field's type word.
  TextMap fence_infos;
  // Marker of that fence, where it is not three backticks.
  TextMap fence_marks;
  // Value text of each inline field whose number it spells otherwise than printed, and the
  // lines of the block of each "yaml" or "json" field read as data.
  TextMap value_sources;
  // Marker of each field line written with "*" or "+", and the marks of the items of each
  // list field where one is not a plain "-" (see keys::kItemMarks).
  TextMap item_marks;
  std::vector<CommentEntry> comments;
  std::string comment_anchor = keys::kSelf;
  std::vector<Json> references;  // reference maps, keys target/type/line/start_col/end_col/raw
  OrderedMap<FieldPosition> positions;
  std::uint32_t line = 0;
  std::uint8_t level = 0;
  bool has_explicit_id = true;
  bool is_array_element = false;

  const FieldPosition* position(std::string_view key) const { return positions.find(key); }
  void set_position(std::string_view key, FieldPosition pos) { positions.set(key, pos); }
};

// The record's JSON map; the reference map only `with_references`, the position map only
// `with_positions` (the formats other than the full one drop both).
Json object_record_map(ObjectRecord&& record, bool with_references = true, bool with_positions = true);

}  // namespace zymc::parser
