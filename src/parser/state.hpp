// The record of one parse: prepared data, output accumulators, the object being filled and
// one part for each kind of open Markdown construct (block_reads.hpp), with the lookups and
// operations the handlers of the event walk share.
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
#include "parser/block_reads.hpp"
#include "parser/header.hpp"
#include "parser/key_columns.hpp"
#include "parser/object_table.hpp"
#include "parser/parser.hpp"
#include "syntax/system_keys.hpp"
#include "text/line_table.hpp"
#include "text/string_index.hpp"
#include "text/text_hash.hpp"

namespace zymc::parser {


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
  // The field of the child object opened last. A child that took the name of an earlier
  // field keeps that field's place among the fields, before children opened ahead of it:
  // the sections after it follow it all the same.
  std::string last_child_field;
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
  // A state with no source, for handlers tried on their own.
  ParseState() = default;
  // The state of a parse of `text` with `options`: the source and its lines prepared, the
  // output settings taken from the options. The events are handed in by the walk.
  explicit ParseState(std::string_view text, const ParseOptions& options = {});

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
  // The labels and field headings of the finished map of an id that a later heading opens
  // again, by id, until that map moves aside for the repeated id (see file_object).
  std::unordered_map<std::string, std::pair<TextMap, TextMap>> earlier_labels;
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

  // The Markdown constructs being read, each with its own part.
  HeadingRead heading;
  bool seen_heading = false;
  ParagraphRead paragraph;
  ItemRead item;
  ListRead list;
  CodeRead code;
  QuoteRead quote;
  TableRead table;
  LinkRead link;
  // Whether the last event handled closed a block.
  bool after_block_end = false;

  // Text outside objects.
  std::optional<TextBlockParts> text_block;
  std::uint64_t text_block_line = 0;
  std::uint8_t text_block_level = 0;
  std::vector<CodeFenceRecord> text_block_fences;

  // Embedded blocks read before the walk, by source offset (see read_embedded_ahead).
  std::vector<EmbeddedAhead> embedded_ahead;

  // Comments.
  bool comment_open = false;
  // Where the link reference definitions read last as a paragraph of their own end (see
  // keep_definitions): a paragraph on the line right under them continued theirs.
  std::optional<std::size_t> kept_definitions_end;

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
  // Sets the labels and field headings gathered for `owner` aside for its finished map,
  // when a later heading opens `owner` again: the new map gathers its own.
  void set_labels_aside(const std::string& owner);
};

// ---- shared operations ----

// The labels map (or field headings map) of an object, from the labels its children and
// field headings gave it.
Json labels_map(const TextMap& fields);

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
// Finishes `current` when it is open.
void finish_current(ParseState& st);

// Reference maps of one line (target, type, line, start_col, end_col, raw).
std::vector<Json> references_in_line(std::string_view line, std::uint32_t line_number);
// Adds `units` to both columns of a reference map.
void shift_reference(Json& ref, std::size_t units);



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

// The inline source of the heading being read: after the hashes of a "#" heading (an
// underlined heading's lines, without the underline), up to the end of its last inline, or
// up to the end of that line where more than a closing sequence follows the inline (heading
// attributes, which the text read leaves out).
std::string_view heading_source(const ParseState& st);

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
inline bool in_field_list(const ParseState& st) { return st.list.field_base.has_value(); }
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
