// Internals of the rebuild writer shared by the driver, the object writer and the
// heading-syntax field writers; the headers it includes hold the writer's parts.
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
#include "rebuild/field_order.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/heading_levels.hpp"
#include "rebuild/heading_text.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/probes.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// Ids of the maps with a text "__id" and no "__parent" key at all, in list order.
std::vector<std::string> top_level_ids(const Json& objects);

// Writes the object `id` and its subtree. `parent_level` is the heading level of the
// object that writes it (absent for roots; may be -1 for the elements of an object
// array named after a level-0 object). Works with an explicit stack, so the depth of
// the object tree does not grow the call stack. Roots are written no deeper than
// the bounds kept in `run`, and a child that follows a field written as a heading no deeper
// than that heading, so that it does not read back as part of the field's section.
void write_object_tree(Run& run, const std::string& id, std::optional<std::int64_t> parent_level);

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

// The kind of the object that the reference text `text` names, unless it has none. Of an
// id that several maps bear, the map that `parent` (the map of the object `parent_id`)
// writes next as its child.
std::optional<std::string> element_kind(const Run& run, const Json& text, const Json& parent,
                                        const std::string& parent_id);

// What a heading-syntax field writer needs: the field, its object and where output goes.
struct FieldContext {
  Run& run;
  const Json& object;
  std::string_view object_id;
  std::int64_t level;
  // The object's bounds on heading levels as the field is written: the level of its field
  // headings, the deepest level that the object's children may be written at from here
  // on, and the level of the shallowest heading written in its section before the field
  // (a field heading moved deeper than it would read back as part of its section).
  SectionLevels levels;
  std::string_view key;
  const Json& value;
  const std::vector<std::string>& comments;
  // Output that has to follow nested objects goes through this queue; it is drained
  // before the next field. Text is appended directly while the queue is empty.
  ActionQueue& actions;
  // Set once a child object of the object was written: a field heading after it stays at
  // most at the child's level, or the child's section would take it.
  bool after_child = false;
  // Set when a field written as a field line comes right after the field: a heading kept
  // after a list field was then none that took the text after it as its section.
  bool field_line_follows = false;
  // Field lines of the object that go between an object array's heading (and the comments
  // after it) and its elements.
  std::string lines_before_elements{};
  // The comments of the field lines written under the heading of an object array without
  // elements (a heading among them reads back there as it would after the array's own).
  std::vector<std::string> comments_under{};
  // Where the elements of an object array on the object's own heading wait for the fields
  // that stood before them (none: they are written at once).
  HeldElements* held = nullptr;

  void text(std::string s);
  void call(std::string id, std::optional<std::int64_t> parent_level);
};

// The heading-syntax words: fields written as headings of their own.
bool is_heading_syntax(std::string_view word);

// How many of the comments kept after an object array with elements, whose heading stands
// at `field_level`, stood under its heading before the first element: those up to the
// first that opens with a heading, other than one deeper than the elements that names a
// field written as a heading (it opens no element and leaves the array open). From that
// one on, they stood after the elements, since after the first one every block up to a
// heading belongs to an element.
std::size_t comments_before_elements(const std::vector<std::string>& comments, std::int64_t field_level);

// The level of the heading opening `comment`, kept after the elements of the object array
// `key`, when it ended them (0 when not): under the array's heading it would read back as
// an element or inside the last one, so that heading stands no higher than it. Not a heading
// alone that declares the array again, nor one at level 6 (no level below it is left).
std::int64_t heading_ending_elements(const std::string& comment, std::string_view key);

// Writes one heading-syntax field (its heading and block).
void write_heading_field(FieldContext& ctx, std::string_view word);

// The texts of the items of a list field with the entries `entries`, as written after their
// markers.
std::vector<std::string> list_item_texts(const Json& entries);

// The marks that the items `lines` of the list field `key` (with the entries `entries`) are
// written with: as the source marked them, where the reading kept their marks and none of
// them makes its line a thematic break; else all with one marker.
std::vector<ItemMark> written_item_marks(const Json& object, const std::string& key, const Json& entries,
                                         const std::vector<std::string>& lines);

}  // namespace zymc::rebuild
