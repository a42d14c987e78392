// Internals of the rebuild writer shared by the driver, the object writer and the
// heading-syntax field writers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json/json.hpp"
#include "parser/header.hpp"

namespace zymc::rebuild {

// Markdown has six heading levels; deeper levels are written as level 6.
inline constexpr std::int64_t kMaxHeadingLevel = 6;

// The state of one run over a document: lookup structures built once, the set of ids
// already handled and the growing output.
//
// An id borne by several maps (a document with repeated ids) does not hide the earlier
// maps: each call for the id writes the next of its maps not written yet, so that every
// map comes out at its own place. The children of such a map are those it names in a
// field (the nearest naming map before the child, else the first after it), or, when
// none names them, those that follow it in the list before the next map of the same id.
// A child of an object: its id, and the map that bears it (of several maps of one id,
// the one listed at the child's place).
struct ChildRef {
  std::string id;
  const Json* map = nullptr;
};

// The link reference definitions of a document, each as written, in document order, with
// its normalised label; a run of them that cannot be taken apart (one inside a quote, say)
// has no label and goes before every text.
struct LinkDefinitionTexts {
  struct Entry {
    std::optional<std::string> label;
    std::string text;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> by_label;  // the first entry of each label
  std::vector<std::size_t> unlabeled;

  bool empty() const { return entries.empty(); }
  // The definitions that `text` may use: those whose label some bracketed text of `text`
  // names, and every run without a label, in document order. Costs the length of `text`
  // and of what it returns, not that of every definition.
  std::string used_by(std::string_view text) const;
};

struct Run {
  std::unordered_map<std::string, const Json*> object_by_id;  // the last map of each id
  std::unordered_map<std::string, std::vector<ChildRef>> child_ids_by_parent;
  std::unordered_set<std::string> written_ids;
  std::string output;
  // Every map of each repeated id, in list order, and those of them written.
  std::unordered_map<std::string, std::vector<const Json*>> maps_of_repeated_id;
  std::unordered_set<const Json*> written_maps;
  // Children of the maps of repeated ids, by map, and the map each of them belongs to.
  std::unordered_map<const Json*, std::vector<ChildRef>> child_ids_by_map;
  std::unordered_map<const Json*, const Json*> owner_of_map;
  // What bounds the level of the next root: a root deeper than the root before it would
  // read back as part of that one's section, and an annotated root deeper than a prose
  // heading of level 2 or more whose section is still open (the headings that open text
  // blocks since, each closing the deeper ones) would make that heading an object. An
  // unannotated root is written at level 2 at least, where its section's annotations
  // still open it.
  std::optional<std::int64_t> last_root_level;
  std::vector<std::int64_t> open_prose_levels;  // rising
  // The headings of a system kind that the document holds (by line, with their annotation
  // as reported), which formatting drops, and the line of the last root or text block
  // written: such a heading is written again where nothing else would end the section of
  // the root before what follows it.
  std::vector<std::pair<std::uint64_t, std::string>> skipped_headings;
  std::optional<std::uint64_t> last_root_line;
  // Every heading that opens nothing and that formatting drops, by line, with the
  // annotation that reads back as it: those of a system kind, and those under an object
  // whose id holds a dot. One that ended a child's section is written again where a
  // heading kept after the child would otherwise read back as part of it.
  std::vector<std::pair<std::uint64_t, std::string>> dropped_headings;
  // The fields whose item held blocks of its own (reported as "block_in_inline_field"),
  // by object id: those blocks are kept as a comment after the field.
  std::unordered_map<std::string, std::unordered_set<std::string>> fields_with_blocks;
  // The link reference definitions of the document being written, put before every text
  // whose reading is checked: a heading or cell kept as written may use them. And whether
  // such a text holding a link was written otherwise, which they could have changed.
  LinkDefinitionTexts link_definitions;
  bool link_text_refused = false;

  // What `document` reads as, with the document's link reference definitions before it.
  // Each text is read once per run: many cells or headings of a document are checked with
  // the same text (every empty cell of a long table, say).
  std::optional<Json> reading(const std::string& document) const;
  mutable std::unordered_map<std::string, std::optional<Json>> readings;

  // The next map to write for `id`, now counted as written; nothing when the id was
  // written before or names no map. The id counts as written even then. Of several maps
  // of a repeated id, the first not written yet whose "__parent" names `parent_id` (no
  // "__parent" at all for a root, when `parent_id` is null) is taken, else the first not
  // written yet; a map that belongs to another map of `parent_id` than `parent_map` is
  // left for that one to write. With `wanted` (a map of a repeated id), that map is
  // taken, unless it was written before.
  const Json* take(const std::string& id, const std::string* parent_id, const Json* parent_map = nullptr,
                   const Json* wanted = nullptr);
  // The children of `object`, whose id is `id`, in list order; nothing when it has none.
  const std::vector<ChildRef>* children_of(const Json& object, const std::string& id) const;
};

// The text of `v`; nothing when it is not a string.
inline const std::string* text_of(const Json& v) {
  return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

// The value under `key` of a map; nothing when `object` is not a map or lacks the key.
inline const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The text under `key` of a map; nothing when it is missing or not a string.
inline const std::string* text_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v == nullptr ? nullptr : text_of(*v);
}

// Ids of the maps with a text "__id" and no "__parent" key at all, in list order.
std::vector<std::string> top_level_ids(const Json& objects);

// Writes the object `id` and its subtree. `parent_level` is the heading level of the
// object that writes it (absent for roots; may be -1 for the elements of an object
// array named after a level-0 object). Works with an explicit stack, so the depth of
// the object tree does not grow the call stack. Roots are written no deeper than
// the bounds kept in `run`, and a child that follows a field written as a heading no deeper
// than that heading, so that it does not read back as part of the field's section.
void write_object_tree(Run& run, const std::string& id, std::optional<std::int64_t> parent_level);

// A heading's label as written: escaped where its marks would otherwise read back as
// markup.
std::string written_label(const std::string& label);

// The label and the id of an annotated heading as written: as they are when
// "# <label> [[<id>]]" reads back with both, else with the inline marks of the label, the
// id or both escaped (marks of the two together can make markup, a code span say).
std::pair<std::string, std::string> written_label_and_id(const std::string& label, const std::string& id);

// The same, or nothing when no escaping makes both read back (a label and an id that hold
// one backtick each read back as one code span, whatever is escaped). `kind_word` is what
// the annotation holds after the id (": Kind"), which takes part in the markup too.
std::optional<std::pair<std::string, std::string>> label_and_id_reading_back(const std::string& label,
                                                                            const std::string& id,
                                                                            std::string_view kind_word = {});

// What `document` reads as (standard format), or nothing when it reads with an error.
std::optional<Json> reading_without_errors(const std::string& document);

inline std::optional<Json> Run::reading(const std::string& document) const {
  auto found = readings.find(document);
  if (found == readings.end())
    found = readings
                .emplace(document, reading_without_errors(link_definitions.empty()
                                                              ? document
                                                              : link_definitions.used_by(document) + document))
                .first;
  return found->second;
}

// Whether every non-blank character of `source` is in `written`, in order.
bool keeps_characters(std::string_view source, std::string_view written);

// The heading `heading` (hashes or underline included, no line end) of level `level`, or
// the heading written with the text `source` its reader kept (inline marks, escapes and
// entities as written) when `heading` would lose some of it and the source reads back as
// `heading` does: what `reading` makes of it (nothing when it reads with an error) is the
// same. An edited label, id or kind so still wins. A source holding a link that is not
// written is noted in `run` (the document's link definitions may make it read back).
// Where `heading` itself reads back with a label other than `label` (one ending in braces
// reads as heading attributes, say), the source serves when it reads back with `label`
// and the same kind. With `own_id` (the id the heading names), a source that names it wins
// over a `heading` that names another (an id holding brackets may read back from its
// source only).
std::string heading_as_written(Run& run, const std::string& heading, const std::string& source,
                               std::int64_t level, bool underlined,
                               const std::function<std::optional<Json>(const std::string&)>& reading,
                               const std::string* label = nullptr, std::string_view own_id = {});

// The label as written in "# [[<id><kind_word>]] <label>", the annotation written first, when
// that reads back with both (the label as it is, or with its closing hashes or inline marks
// escaped); nothing otherwise. The form for a label that would take the annotation after it
// for its own text.
std::optional<std::string> label_after_annotation(const std::string& label, const std::string& id,
                                                  std::string_view kind_word);

// The annotation word that a heading-syntax field shows after its key ("map", "yaml",
// "json", "array", "text", or "[" + element kind + "]" for object arrays declared outside
// every object).
std::optional<std::string> field_annotation(const Json& syntax, std::string_view word);

// True when the object stands for its field `key` (its own id): an object array declared
// outside every object (it has "__array_kind"; its elements follow the object's heading),
// or a field heading that had no object to belong to (no value; its section is kept as a
// comment). Such a heading carries the field's annotation, and the field writes no
// heading of its own. An object that merely has a field named like itself writes that
// field as any other.
bool field_on_object_heading(const Json& object, std::string_view key);

// True when the object is an element of a table or heading object array of its parent.
bool array_element_children(const Json& object, const Run& run, std::string_view parent_field);

// The kind of the object that the reference text `text` names, unless it has none.
std::optional<std::string> element_kind(const Run& run, const Json& text);

// The level of the ATX heading that opens `text`; 0 when it opens with none.
std::int64_t opening_heading_level(std::string_view text);

// What the ATX heading line `line` of level `level` reads as (its annotation, label, ...).
parser::HeadingInfo heading_line_info(std::string_view line, std::int64_t level);

// Whether `text` holds an annotation as the test for annotations in a section finds one
// (code spans aside).
bool holds_annotation(std::string_view text);

// Whether the heading line `line` of `level` carries an annotation, an empty one too.
bool annotated_heading(std::string_view line, std::int64_t level);

// Whether the heading line `line` of `level` declares the field `key` ("[[key: type]]").
bool declares_field(std::string_view line, std::int64_t level, std::string_view key);

// Whether the yaml or json field `key` of `object` kept its section as text (typed
// "string"): what it held did not read as data, and written back as it was, it reads as
// the same text again.
bool kept_as_text(const Json& object, std::string_view key);

// Whether `comment` opens with a heading of `level` that has a section of its own (more
// than its line) and carries no annotation, not even an empty one that gives it an id: a
// plain heading that closed a list field at the list heading's level.
bool plain_heading_over_section(std::string_view comment, std::int64_t level);

// The "__line" of `object`; nothing when it has none.
std::optional<std::uint64_t> line_of(const Json& object);

// The level of the shallowest heading that a line of `text` outside fenced code opens, or
// that underlines a paragraph; 0 when none does.
std::int64_t shallowest_heading(std::string_view text);

// The shallower of two heading levels, where 0 stands for no heading.
inline std::int64_t shallower_heading(std::int64_t a, std::int64_t b) { return a == 0 || (b != 0 && b < a) ? b : a; }

// The level of the heading that opens `text`: a "#" heading, or paragraph lines underlined
// with "=" or "-"; 0 when it opens with something else.
std::int64_t opening_block_heading_level(std::string_view text);

// True when `target_id` names a map whose parent is `parent_id` through `field_key`.
bool find_child_object(const Run& run, std::string_view parent_id, std::string_view target_id,
                       std::string_view field_key);

// The ids of the array elements that name children of `parent_id` through `field_key`.
std::vector<std::string> resolve_child_ref(const Json& elements, const Run& run,
                                           std::string_view parent_id, std::string_view field_key);

// Pending work of one object being written: output text, or a nested object to write.
struct WriteAction {
  enum class Type { Text, Call } type;
  std::string payload;                      // the text, or the id to write
  std::optional<std::int64_t> parent_level;  // for Call
  std::optional<std::int64_t> max_level;     // for Call: the deepest level to write at
  const Json* map = nullptr;                 // for Call: the map to write, of a repeated id
};

// The pending work of one open object, worked off in order.
struct ActionQueue {
  std::vector<WriteAction> items;
  std::size_t head = 0;

  bool empty() const { return head == items.size(); }
  void push_back(WriteAction action) { items.push_back(std::move(action)); }
  WriteAction pop_front() {
    WriteAction action = std::move(items[head++]);
    if (head == items.size()) {
      items.clear();
      head = 0;
    }
    return action;
  }
};

// What a heading-syntax field writer needs: the field, its object and where output goes.
struct FieldContext {
  Run& run;
  const Json& object;
  std::string_view object_id;
  std::int64_t level;
  std::int64_t field_level;
  std::string_view key;
  const Json& value;
  const std::vector<std::string>& comments;
  // Output that has to follow nested objects goes through this queue; it is drained
  // before the next field. Text is appended directly while the queue is empty.
  ActionQueue& actions;
  // The deepest level that the object's children may be written at from here on.
  std::optional<std::int64_t> child_level_cap;
  // Set once a child object of the object was written: a field heading after it stays at
  // most at the child's level, or the child's section would take it.
  bool after_child = false;
  // The level of the shallowest heading written in the object's section before the field:
  // a field heading moved deeper than it would read back as part of its section.
  std::optional<std::int64_t> heading_cap;
  // Set when a field written as a field line comes right after the field: a heading kept
  // after a list field was then none that took the text after it as its section.
  bool field_line_follows = false;
  // Field lines of the object that go between an object array's heading (and the comments
  // after it) and its elements.
  std::string lines_before_elements{};
  // The comments of the field lines written under the heading of an object array without
  // elements (a heading among them reads back there as it would after the array's own).
  std::vector<std::string> comments_under{};

  void text(std::string s);
  void call(std::string id, std::optional<std::int64_t> parent_level);
};

// The heading-syntax words: fields written as headings of their own.
bool is_heading_syntax(std::string_view word);

// Writes one heading-syntax field (its heading and block).
void write_heading_field(FieldContext& ctx, std::string_view word);

}  // namespace zymc::rebuild
