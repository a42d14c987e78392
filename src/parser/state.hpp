// The record of one parse: prepared data, output accumulators, the object being filled and
// a buffer or flag for every open Markdown construct. Every handler of the event walk
// reads and writes this one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/packed.hpp"
#include "markdown/event.hpp"
#include "parser/header.hpp"
#include "parser/key_columns.hpp"
#include "parser/parser.hpp"
#include "syntax/system_keys.hpp"
#include "text/line_table.hpp"
#include "text/string_index.hpp"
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
};

// A position as the output writes it: {"line": .., "col": ..}.
Json position_json(const FieldPosition& pos);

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

struct CodeFenceRecord {
  std::string lang;
  std::uint64_t line = 0;
  std::uint64_t length = 0;
};

// A text block as the walk files it: where its text lies in the source, where it stands
// among the top-level objects, and its fences in ParseState::filed_fences. Its id and
// content are made when it is handed out (text_block_id, text_block_content).
// 20 bytes, as a document of many short headings has one per heading: line numbers hold
// in 32 bits as everywhere in the walk (offset_line), and so does the count of top-level
// objects before it (each has a line of its own).
struct TextBlockRecord {
  std::uint32_t line = 0;      // its first line
  std::uint32_t end_line = 0;  // the line after its last
  // How many entries of ParseState::object_order come before it.
  std::uint32_t order = 0;
  std::uint32_t fence_first = 0;
  std::uint32_t fence_count = 0;
};

// The parts of the open text block (paragraphs, lists, code, tables, headings) as far as
// the walk reads them: how many there are and the last one, which later text may extend.
// The block's text itself is taken from the source when it is filed, so the earlier parts
// are not kept.
class TextBlockParts {
 public:
  TextBlockParts() = default;
  // The block as it starts, with these parts (implicit: `st.text_block = {parts}`).
  TextBlockParts(std::vector<std::string> parts) : count_(parts.size()) {
    if (!parts.empty()) last_ = std::move(parts.back());
  }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  void push_back(std::string part) {
    last_ = std::move(part);
    ++count_;
  }
  void emplace_back(std::string_view part) { push_back(std::string(part)); }
  std::string& back() { return last_; }
  const std::string& back() const { return last_; }

 private:
  std::size_t count_ = 0;
  std::string last_;
};

struct PendingField {
  std::string owner;
  std::string field;
  std::uint8_t level = 0;
  std::string field_type;
};

struct ArrayContext {
  std::string parent;
  std::string field;
  std::optional<std::string> kind;
  std::uint8_t level = 0;
};

// The object array that a table has filled, with the level of its declaring heading.
struct TableArrayContext {
  std::string owner;
  std::string field;
  std::uint8_t level = 0;
};

struct StackEntry {
  std::string id;
  std::uint8_t level = 0;
  // Where the object's fields were written, kept once the object is finished while it
  // can still be a parent: a child heading named like one of them keeps its source.
  OrderedMap<FieldPosition> field_positions;
  // The lines of `field_positions`, in order, so that the field after a line is found
  // without walking them all.
  std::multiset<std::uint32_t> field_lines;

  void set_field_position(std::string_view name, FieldPosition pos) {
    if (const FieldPosition* old = field_positions.find(name))
      if (auto at = field_lines.find(old->line); at != field_lines.end()) field_lines.erase(at);
    field_lines.insert(pos.line);
    field_positions.set(name, pos);
  }
  // The first line after `line` where a field was written; 0 when none was.
  std::uint32_t field_line_after(std::uint32_t line) const {
    auto at = field_lines.upper_bound(line);
    return at == field_lines.end() ? 0 : *at;
  }
  // The lines of the headings that opened its child objects, rising: the source kept for a
  // field that a later child replaces ends before them.
  std::vector<std::uint64_t> child_lines;
};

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

// A fenced block read as embedded data before the walk, on the chance that a "yaml" or
// "json" field takes it.
struct EmbeddedAhead {
  std::size_t start = 0;  // where the block starts in the source
  std::string type;       // "yaml" or "json"
  std::string text;
  std::optional<Json> value;
};

struct ParseState {
  // Prepared data.
  std::string_view source;
  zymc::text::LineTable lines;
  // The document's events, made as the walk reaches them and freed once it has passed
  // them: handlers look forward from the walk's event, never back.
  md::EventStream* events = nullptr;

  // Output accumulators.
  ObjectTable objects;
  std::vector<Json> displaced_objects;
  std::vector<Json> errors;
  std::unordered_map<std::string, std::uint64_t> first_lines;
  // The ids of the top-level objects in document order; the text blocks among them are
  // in `text_blocks` (each knows its place), see for_each_top_level. A document of many
  // text blocks grows that list in pieces, never copying it whole into a larger one.
  std::vector<std::string> object_order;
  std::deque<TextBlockRecord> text_blocks;
  std::vector<CodeFenceRecord> filed_fences;
  std::vector<std::pair<std::string, TextMap>> labels;
  TextIndex label_index;  // position of each owner in `labels`
  // The headings of the owners' fields as written, where their labels drop some of it
  // (full format only).
  std::vector<std::pair<std::string, TextMap>> heading_sources;
  TextIndex heading_source_index;  // position of each owner in `heading_sources`
  std::uint64_t id_rng_state = 666;
  OutputFormat format = OutputFormat::Standard;
  // Packing of settled objects (pack_settled): every `pack_every` filed objects, 0 never.
  std::size_t pack_every = 0;
  std::size_t pack_seen = 0;                // entries of `objects` looked at so far
  std::vector<std::size_t> pack_waiting;    // of those, the ones still being filled then
  // For the assembly: the work handed to `parallel`, when given.
  const json::ParallelRun* parallel = nullptr;
  // Whether position maps are built: the full format, unless left out.
  bool with_positions = false;
  // Reference maps are built for the full format, unless left out.
  bool references_wanted = true;
  bool with_references() const { return format == OutputFormat::Full && references_wanted; }

  // Objects and fields being filled.
  std::optional<ObjectRecord> current;
  std::vector<StackEntry> heading_stack;
  std::optional<PendingField> pending_field;
  std::optional<ArrayContext> array_context;
  std::optional<TableArrayContext> table_array_context;
  // Line of every element object a table has filed, so that a later element with the same
  // id is reported as a repeated id instead of silently replacing it.
  std::unordered_map<std::string, std::uint32_t> table_element_lines;
  std::optional<std::pair<std::string, std::string>> last_stored_field;

  // Heading being read.
  bool in_heading = false;
  std::size_t heading_offset = 0;
  std::string heading_text;
  // End of the heading's inline source read so far, and that source when it says more
  // than the text read (inline marks, escapes, entities): the full format keeps it.
  std::size_t heading_source_end = 0;
  std::string heading_source;
  std::uint8_t heading_level = 0;
  std::uint32_t heading_line = 0;
  bool seen_heading = false;

  // Text outside objects.
  std::optional<TextBlockParts> text_block;
  std::uint64_t text_block_line = 0;
  std::uint8_t text_block_level = 0;
  std::vector<CodeFenceRecord> text_block_fences;

  // Paragraph.
  bool in_paragraph = false;
  std::size_t paragraph_offset = 0;
  std::string paragraph_text;

  // List items.
  bool in_item = false;
  bool item_open = false;
  std::size_t item_offset = 0;
  std::string item_text;
  // Where the source slice last appended to `item_text` ends.
  std::size_t item_text_source_end = 0;
  // Where the top-level item starts whose own text is only the nested list being read:
  // the item is open again when that list ends, for the blocks that follow it.
  std::optional<std::size_t> enclosing_item_offset;
  // Whether the open item begins with indented code: as a line of a comment it is its source.
  bool item_opens_with_code = false;
  // A heading stands inside the open top-level item: the item's text does not hold it.
  bool item_holds_heading = false;
  // List depths of the open items whose marker line went into `item_lines` when their
  // nested list began (record_marker_line), innermost last, and where in `item_lines`
  // each marker line stands.
  std::vector<std::uint64_t> marker_line_depths;
  std::vector<std::size_t> marker_line_starts;
  // One entry per open list: unordered, or the running number of an ordered one (kept up
  // to date when a nested list begins).
  std::vector<std::optional<std::uint64_t>> list_stack;
  // Where each item of the open top-level list starts (its marker), in order.
  std::vector<std::size_t> top_item_starts;
  std::uint64_t list_depth = 0;
  bool list_ordered = false;
  std::uint64_t list_start_number = 1;
  std::vector<std::string> item_lines;
  bool item_lines_started = false;
  std::size_t item_lines_offset = 0;
  bool item_lines_ended = false;
  std::size_t item_lines_end = 0;
  std::optional<std::string> item_key;
  std::optional<std::string> yaml_key;
  bool yaml_capture = false;
  std::size_t yaml_capture_offset = 0;
  bool list_capture = false;
  std::size_t list_offset = 0;
  bool text_block_list = false;
  std::size_t text_block_list_offset = 0;
  std::optional<std::string> saved_anchor;
  // The current object's comments as they were when the top-level list began: their
  // number and the length of the last one.
  std::size_t list_comments_count = 0;
  std::size_t list_last_comment_size = 0;
  bool array_list = false;
  bool ordered_in_array = false;
  std::uint32_t ordered_in_array_line = 0;
  // The line of an item holding more than its text in a list that an empty array field
  // keeps as a comment (reported when the list ends).
  std::optional<std::uint32_t> blocks_in_array_line;
  std::vector<std::string> list_keys;
  bool list_demoted = false;
  // The text a "yaml" or "json" field held when a list of its section began: the list's
  // source follows it once the list ends, nested items and blocks included.
  std::optional<std::string> field_list_base;
  std::vector<std::string> nested_item_texts;
  bool invalid_key_seen = false;
  std::optional<std::uint32_t> invalid_key_line;
  bool item_para_closed = false;
  bool item_block_scalar = false;
  bool item_has_break = false;
  std::uint32_t item_break_line = 1;
  bool nested_block_seen = false;
  std::uint32_t nested_block_line = 0;
  std::size_t nested_block_start = 0;
  std::size_t nested_block_end = 0;
  // Where each of those blocks starts (text of a tight item after one of them included).
  std::vector<std::size_t> nested_block_starts;
  // Whether the last event handled closed a block.
  bool after_block_end = false;

  // Code block.
  bool in_code_block = false;
  std::size_t code_offset = 0;
  std::uint32_t code_line = 0;
  std::string code_text;
  bool code_fenced = false;
  std::string code_info;
  // Embedded blocks read before the walk, by source offset (see read_embedded_ahead).
  std::vector<EmbeddedAhead> embedded_ahead;

  // Block quote, table, link.
  std::uint32_t quote_depth = 0;
  bool in_quote = false;
  std::size_t quote_offset = 0;
  std::vector<std::string> quote_parts;
  // Block quotes and tables that ended inside a list whose source may yet be kept whole
  // as a comment: [start, end) of the block, its text and the comment anchor when it
  // ended, settled when the list ends.
  struct ListBlock {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    std::string anchor;
  };
  std::vector<ListBlock> list_blocks;
  bool in_table = false;
  std::size_t table_offset = 0;
  // The cell texts of the rows, kept only for a table that will fill an object array
  // (table_keeps_rows): any other table's end reads its source and whether it has rows.
  bool table_keeps_rows = false;
  std::vector<std::vector<std::string>> table_rows;
  std::vector<std::string> table_row;
  // The cells as written, beside table_rows (full format only): nothing where the text
  // read gives the cell back, else its source with inline marks, escapes and entities.
  std::vector<std::vector<std::optional<std::string>>> table_cell_sources;
  std::vector<std::optional<std::string>> table_row_sources;
  std::vector<std::uint32_t> table_row_lines;  // 1-based line of each row in table_rows
  std::size_t table_row_count = 0;             // rows so far, kept or not
  std::size_t table_row_cells = 0;             // cells of the row being read
  bool in_cell = false;
  std::string cell_text;
  bool in_link = false;
  std::string link_url;
  std::string link_text;

  // Comments.
  bool comment_open = false;

  // Column lookups: long lines indexed, and the last UTF-16 count.
  KeyColumns key_columns;
  std::size_t units_from = 0;
  std::size_t units_offset = 0;
  std::size_t units_counted = 0;

  // Walk cursor.
  std::size_t event_index = 0;
  std::size_t next_definition = 0;  // first link reference definition range not yet read
  std::size_t inline_skip_depth = 0;

  // ---- shared lookups ----
  md::EventStream& ev() const { return *events; }
  std::uint32_t line_of(std::size_t offset) const { return offset_line(offset); }
  std::uint32_t offset_line(std::size_t offset) const;
  std::string_view slice(std::size_t start, std::size_t end) const;
  // Byte offset of the first occurrence of `key` in line `line` (1-based), 0 when it does
  // not occur: the column of a field position. Only position maps show it, so without
  // them it is 0 unsearched.
  std::uint32_t key_column(std::uint32_t line, std::string_view key);
  // UTF-16 units from `from` (a line start) to `offset`. The count goes on from the
  // previous call when that one had the same start and an offset not after this one, so a
  // long line read from left to right is counted once.
  std::size_t units_between(std::size_t from, std::size_t offset);
  // Appends a __ParsingError numbered "error_{n}" with the given own keys after `type`.
  Json& push_error(std::string_view type);
  std::string next_error_id() const { return "error_" + std::to_string(errors.size()); }
  TextMap& labels_for(const std::string& owner);
  // Gives the field `field` of `owner` the label of the heading just read, and keeps that
  // heading as written beside it when the label drops some of it.
  void label_field(const std::string& owner, const std::string& field, const std::string& label);
  // Forgets the label and the heading of the field `field` of `owner`.
  void unlabel_field(const std::string& owner, const std::string& field);
};

// ---- shared operations ----

using json::append_new_key;

const Json* current_field(const ParseState& st, std::string_view field);
bool owner_field_is_array(const ParseState& st, std::string_view owner, std::string_view field);
bool owner_field_is_unfilled(const ParseState& st, std::string_view owner,
                             std::string_view field);
bool last_comment_has_anchor(const ParseState& st, std::string_view anchor);

// Comments of the object being filled.
void add_comment(ObjectRecord& obj, const std::string& anchor, const std::string& content);
void append_comment(ObjectRecord& obj, const std::string& anchor, const std::string& content);
// A comment added to a finished object's map (no joining).
void append_stored_comment(Json& map, const std::string& anchor, const std::string& content);
// Notes the line of a field of `parent_id` written as a heading, when that object is on top
// of the heading stack: a child heading of the field's name keeps the field's source.
void remember_field_heading(ParseState& st, const std::string& parent_id, const std::string& name,
                            std::uint64_t line);
// The last field of the finished object `map` when its last comment was kept after that
// field; nothing otherwise. What follows that comment in the source follows it there too.
std::optional<std::string> field_of_last_comment(const Json& map);
// Where a block that no open object takes goes in the finished object `owner_id` that
// encloses it: after the object array that object declared last while the array has no
// element yet (written back, the block stands right under the array's heading, where it
// is read the same way), after the object's last field when the comment before the block
// was kept there, else with the object's own comments.
std::string unplaced_comment_anchor(const ParseState& st, const std::string& owner_id, const Json& map);
// The gathered item lines become one comment of the object being filled (joined with a
// blank line when it already has fields, one line feed otherwise).
void flush_item_lines(ParseState& st);
bool self_comment_mentions(const ObjectRecord& obj, std::string_view text);

// Object finalisation: files the record's map under its id, settling repeated ids.
void finalize_object(ParseState& st, ObjectRecord record);
// Files `map` under `id` (found once in the table). When `objects` already holds a
// finished object (one with "__line", or an element filed from a table row) under `id`,
// that object is set aside in `displaced_objects` and the repeated id reported at `line`.
void file_object(ParseState& st, const std::string& id, std::uint64_t line, Json map);
// The record's JSON map; the reference map only `with_references`, the position map only
// `with_positions` (the formats other than the full one drop both).
Json object_record_map(ObjectRecord&& record, bool with_references = true, bool with_positions = true);
// Finishes `current` when it is open.
void finish_current(ParseState& st);

// Reference maps of one line (target, type, line, start_col, end_col, raw).
std::vector<Json> references_in_line(std::string_view line, std::uint32_t line_number);
// Adds `units` to both columns of a reference map.
void shift_reference(Json& ref, std::size_t units);


// ---- event handlers ----

void handle_block_start(ParseState& st, const md::Event& e);
bool nested_block_test(ParseState& st, const md::Event& e);
void handle_inline_event(ParseState& st, const md::Event& e);
void handle_inline_end(ParseState& st, const md::Event& e);
void handle_paragraph_end(ParseState& st, const md::Event& e);
// Link reference definitions (which make no events) that start before `before` and stand
// in an object's body or in text outside objects are read as a paragraph of their source.
void keep_definitions(ParseState& st, std::size_t before);
// Passes over the definitions that start before `before` (kept with a stretch of source).
void skip_definitions(ParseState& st, std::size_t before);
void handle_heading_end(ParseState& st);
void handle_item_end(ParseState& st, const md::Event& e);
// The open item as a Markdown list line at its list's depth: indent, marker and `text`,
// with the blanks after the marker as the source has them where they keep its meaning
// (`sub_items_follow`: the lines of a nested list, indented three blanks a level, follow).
std::string item_line(const ParseState& st, std::string_view text, bool sub_items_follow);
// A nested list begins in an item with no text of its own: when the item is to be kept
// as an item line, its marker line goes in now, before the lines of its sub-items.
void record_marker_line(ParseState& st);
void handle_list_end(ParseState& st, const md::Event& e);
void handle_code_block_end(ParseState& st, const md::Event& e);
// The source of a code block that runs from `start` to `end`, as it reads back as the same
// block: a fenced block trimmed, an indented one from the start of its first code line
// (its indentation is what makes it code) without blank lines before it.
std::string code_block_source(const ParseState& st, std::size_t start, std::size_t end, bool fenced);
void handle_quote_end(ParseState& st, const md::Event& e);
void handle_rule(ParseState& st, const md::Event& e);
// An HTML block is kept as written, like a rule: a comment of the object being filled.
void handle_html_block_end(ParseState& st, const md::Event& e);
// The start of a table, and the ends of table cells, rows, the header and the table itself.
void start_table(ParseState& st, const md::Event& e);
void handle_table_part_end(ParseState& st, const md::Event& e);

// Text blocks.
void start_text_block(ParseState& st, const HeadingInfo& info);
void close_text_block(ParseState& st, bool opens_object);
// Files the open text block: its source lines from its first line up to `end_line`
// (exclusive, 1-based), with the code fences it holds.
void file_text_block(ParseState& st, std::size_t end_line);
// The id and the content of the text block filed `index`-th.
std::string text_block_id(std::size_t index);
std::string text_block_content(const ParseState& st, const TextBlockRecord& rec);
// Calls f(id) for every top-level entry in document order, objects and text blocks.
template <class F>
void for_each_top_level(const ParseState& st, F&& f) {
  std::size_t block = 0;
  for (std::size_t k = 0; k <= st.object_order.size(); ++k) {
    for (; block < st.text_blocks.size() && st.text_blocks[block].order == k; ++block)
      f(static_cast<const std::string&>(text_block_id(block)));
    if (k < st.object_order.size()) f(st.object_order[k]);
  }
}
bool absorb_into_text_block(ParseState& st, const HeadingInfo& info);
bool spans_several_lines(const TextBlockParts& parts);

// Packs the objects filed since the last call, and those left waiting then, that nothing
// fills any more: no open object, heading, field, array or table context names them.
void pack_settled(ParseState& st);

// The whole parse, and the assembly after the walk, which hands the objects to `sink`.
void run_parse(std::string_view text, const ParseOptions& options, const ObjectSink& sink,
               const ContainerSink* container = nullptr);
// Reads the fenced blocks labelled yaml, yml or json through `parallel` before the walk.
void read_embedded_ahead(ParseState& st, const json::ParallelRun& parallel);
// The code block being closed read as `type` ("yaml" or "json"): the value read ahead
// when there is one for this block, otherwise read now. Empty when it does not read.
std::optional<Json> read_code_block_as(ParseState& st, std::string_view type);
void walk_events(ParseState& st);
void assemble_document(ParseState& st, const ObjectSink& sink, const ContainerSink* container_sink);

}  // namespace zymc::parser

namespace zymc::parser {

// Hierarchical id of a child: plain under a workspace or namespace, otherwise the parent's
// id, the field (when given) and the local id joined by dots. The second value is the
// local id, absent under a workspace or namespace.
std::pair<std::string, std::optional<std::string>> child_dot_path_id(
    const ObjectTable& objects, const std::string& parent_key, const std::string& local_id,
    const std::optional<std::string>& field);

// Column of "[[" followed by `id` in the heading's source line, 0 when absent.
std::uint32_t heading_field_column(const ParseState& st, std::string_view id);

// The "#"-prefixed line of a heading as a text block holds it.
std::string heading_line_text(std::uint8_t level, std::string_view label);

// For a forward scan over events from outside every container: whether `e` stands outside
// every list and block quote (their own Start and End events do not). `depth` carries the
// nesting from one event to the next.
bool outside_containers(const md::Event& e, std::size_t& depth);

// Whether the walk is inside a list item whose field takes a block value ("key: |"): the
// blocks met there are lines of the value, which the item's end reads from its source.
bool in_block_value(const ParseState& st);

// The source of a list (or of its items) from `from` to `to`, trimmed, its lines without
// the blanks before the first marker (see list_end.cpp).
std::string list_text(const ParseState& st, std::size_t from, std::size_t to);

// Whether the walk is inside a list in the section of a "yaml" or "json" field: the list's
// end keeps its source as the field's text, so the blocks met there are kept by nothing else.
inline bool in_field_list(const ParseState& st) { return st.field_list_base.has_value(); }
// A list in the section of a "yaml" or "json" field begins: notes the field's text so far.
void start_field_list(ParseState& st);
// The list noted by `start_field_list` ends: its source `text` follows the field's text.
void end_field_list(ParseState& st, const std::string& text);

// Index of the first Start(Heading) outside every list and block quote after `from` whose
// level is at most `level` (any level when `level` is 0), or the number of events when
// there is none.
std::size_t next_heading_index(const ParseState& st, std::size_t from, std::uint8_t level);

// The anchor of a comment that the parent `parent_id` receives from a heading's section:
// the open object's comment anchor, else the field written last into the stored parent
// (its last child reference, else its last field), else "__self".
std::string section_comment_anchor(const ParseState& st, const std::string& parent_id);

// Headings inside objects that declare nothing: the heading and its section become one
// comment of the enclosing object. Returns the event index at which the walk resumes.
std::size_t capture_prose_section(ParseState& st, const HeadingInfo& info,
                                  const std::string& parent_id, std::size_t end_index);

}  // namespace zymc::parser
