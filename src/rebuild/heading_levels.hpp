// Heading levels: the level of each object, the bounds on the levels of roots, field
// headings and children that keep each heading out of a section it does not belong to, and
// the dropped headings written again to end such a section.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::rebuild {

struct Frame;
struct Run;

// Markdown has six heading levels; deeper levels are written as level 6.
inline constexpr std::int64_t kMaxHeadingLevel = 6;

// The bounds on the heading levels in the section of one object being written
// (Frame::levels), and the rules that move them.
struct SectionLevels {
  // The level of the object's field headings.
  std::int64_t field = 3;
  // Set once a field is written as a heading: the deepest level of the children after it.
  std::optional<std::int64_t> child_cap;
  // The deepest level of the field headings after the children and field headings written
  // so far: deeper, a field heading would read back in the section of one of them. Below
  // a field whose block ends its own section it still reads back as the object's field.
  std::optional<std::int64_t> field_cap;
  // The level of the shallowest heading kept after the child written last, when it ended
  // that child's section: a child with a kind after it is bounded no more.
  std::optional<std::int64_t> heading_after_child;
  // The level of the shallowest heading written in the object's section so far (in its
  // comments): field headings are not moved deeper than it.
  std::optional<std::int64_t> heading_cap;
  // The level of the child written last while no heading written after it ended its section.
  std::optional<std::int64_t> open_child;
  // The level of the field written last when it is an object array without elements under
  // a heading no deeper than those kept before it: that heading ended their sections.
  std::optional<std::int64_t> empty_array;

  // Whether a field heading may move down to `level`: no deeper than a heading written in
  // the section before it, nor than the children and field headings whose sections would
  // take it.
  bool field_heading_fits(std::int64_t level) const {
    return (!heading_cap || level <= *heading_cap) && (!field_cap || level <= *field_cap);
  }
  // Whether the heading of an object array without elements may move down to `level`:
  // below one written right before it (which ended the sections of the headings kept
  // before it) it still reads back as the object's field, where an object would read back
  // as that array's element.
  bool empty_array_heading_fits(std::int64_t level) const {
    return (empty_array && level > *empty_array) || field_heading_fits(level);
  }
  // A field is written as a heading at `level`, an object array without elements with
  // `empty_array_field`.
  void field_heading_written(std::int64_t level, bool empty_array_field) {
    if (empty_array_field && (!heading_cap || level <= *heading_cap))
      empty_array = level;
    else
      empty_array.reset();
  }
  // The children and field headings written from here on stand no deeper than `level`.
  void cap_children_at(std::int64_t level) {
    child_cap = std::min(child_cap.value_or(level), level);
    field_cap = std::min(field_cap.value_or(level), level);
  }
  // A field whose block ends its own section (a table's rows, a yaml or json block) is
  // written as a heading at `level`, with the field headings at `field_level`: a child
  // deeper than them would read back in that section, a deeper field heading still as the
  // object's field. Its heading ended the sections of the headings written before it at its
  // level or deeper, the kept ones too.
  void closed_field_written_at(std::int64_t field_level, std::int64_t level) {
    child_cap = std::min(child_cap.value_or(field_level), field_level);
    if (field_cap && *field_cap >= level) field_cap.reset();
    if (heading_cap && *heading_cap >= level) heading_cap.reset();
  }
  // A child is written at `level`, below the object: the children and field headings after
  // it stand no deeper.
  void child_written_at(std::int64_t level) {
    child_cap = level;
    field_cap = level;
    empty_array.reset();
    open_child = level;
  }
  // A heading at `level` (0: none) is written after the child written last: no deeper than
  // the child, it ends the child's section.
  void heading_after_child_at(std::int64_t level) {
    if (level > 0 && open_child && level <= *open_child) open_child.reset();
  }
  // A field is written as a heading: the child before it may stand above the field headings
  // (its own level, a child with a kind after a heading that ended the section of the one
  // before it): deeper than that child, its section would take them, so from here on the
  // field headings stand no deeper than it.
  void field_heading_after_child() {
    if (open_child) field = std::min(field, *open_child);
    open_child.reset();
  }
  // A heading at `level` (0: none) is written in the section: field headings stay above it.
  void cap_field_headings_at(std::int64_t level) {
    if (level > 0 && (!heading_cap || level < *heading_cap)) heading_cap = level;
    if (level > 0) empty_array.reset();
  }
};

// What bounds the level of the next root (Run::roots): a root deeper than the root before
// it would read back as part of that one's section, and an annotated root deeper than a
// prose heading of level 2 or more whose section is still open (the headings that open
// text blocks since, each closing the deeper ones) would make that heading an object. An
// unannotated root is written at level 2 at least, where its section's annotations still
// open it.
struct RootLevels {
  std::optional<std::int64_t> last;     // the level of the root written last
  std::vector<std::int64_t> open_prose;  // rising

  // Whether a heading at `level` (0: none) stands deeper than the root before it.
  bool deeper_than_last(std::int64_t level) const { return level > 0 && last && level > *last; }
  // Whether a heading at `level` stands under a prose heading whose section is still open.
  bool under_open_prose(std::int64_t level) const { return !open_prose.empty() && level > open_prose.back(); }
  // The deepest level of the next root, given a last root: that root's level when the next
  // one keeps its annotation or opens with a field line (`opens_itself`), else level 2 at
  // least.
  std::int64_t deepest_root(bool opens_itself) const { return opens_itself ? *last : std::max<std::int64_t>(*last, 2); }
  // A root is written at `level`: it closes the prose sections at its level and deeper.
  void root_written(std::int64_t level) {
    last = level;
    close_prose_from(level);
  }
  // A text block opening with a heading at `level` (0: none) is written: unless it stays
  // in the section of the root before it, it ends that section and opens its own.
  void prose_written(std::int64_t level) {
    if (level <= 0 || (last && level > *last)) return;
    last.reset();
    close_prose_from(level);
    if (level >= 2) open_prose.push_back(level);
  }
  // A heading of level 1 is written: it ends every section before it.
  void end_all() {
    last.reset();
    open_prose.clear();
  }

 private:
  void close_prose_from(std::int64_t level) {
    while (!open_prose.empty() && open_prose.back() >= level) open_prose.pop_back();
  }
};

// Whether the block written under the heading of a field `word` with `value` ends the
// field's section: the rows of a table, the fenced block of a yaml or json value (one kept
// as text holds the headings of its section). A deeper field heading after it reads back
// as the object's field, not as part of the field.
bool ends_own_section(std::string_view word, const Json& value);

// The heading level: a non-negative integer "__level", else two below the parent
// (level 2 for a root).
std::int64_t object_level(const Json& object, std::optional<std::int64_t> parent_level);

// Where the comments kept after a field (`comments`) go among the maps of a repeated id
// written at its place (`maps`, each at its own level, at most `cap`): before the first
// map after the last one that their opening heading is no deeper than. After a shallower
// map, that heading would read back in its section; the shallower maps after it end the
// comments' section. `maps.size()` (after them all) where nothing moves them.
std::size_t comments_among_maps(const Frame& frame, const std::vector<const Json*>& maps,
                                std::optional<std::int64_t> cap, const std::vector<std::string>& comments);

// The level of the deepest annotated heading that opens a comment kept after a text field
// or a child object (a heading that named a field again), or of any heading after a child;
// 0 when there is none. Written deeper than the object's field headings, such a comment
// would read back as part of the text field's section, making it an object, or as the
// child's, so the field headings go down to its level. (In a list field's section such a
// heading is kept as a comment; at the list heading's level it would open what it names,
// so a level not above the shallowest of them is 0.)
std::int64_t deepest_heading_after_sections(const Run& run, const Frame& frame);

// Lowers the frame's cap on field heading levels to the shallowest heading of `text`, written
// in the object's section before its next fields: a field heading deeper than it would read
// back as part of that heading's section. A heading declaring `open_array` again (the
// object array open where `text` stands) ends no section and bounds nothing.
void cap_field_headings(Frame& frame, std::string_view text, std::string_view open_array = {});

// A root or text block whose heading is deeper than the root before it reads back as part
// of that root's section (deeper than a prose heading still open, as part of its section,
// where an annotation makes that heading an object). In the document a heading of a
// system kind ended that section before it (the heading opens nothing, and formatting
// drops it): that heading is written again at level 1, where it ends every section, when
// one stands between the two. This is that heading; nothing when none ends the section.
std::optional<std::string> root_section_end_before(const Run& run, const Json& object);

// Writes `heading` (see root_section_end_before), which ends the section of every root and
// prose heading before it.
void end_root_section(Run& run, const std::string& heading);

// A list or text field heading right under the heading of a field that had no object to
// belong to reads back as part of that heading's section, which a heading of a system kind
// ended in the document: that heading is written again before the field, at the field's
// level, where it ends the section and leaves the field to the object.
void end_own_section_before(Run& run, const Frame& frame, const std::string& key, const std::string& word);

// A heading kept after a child that ends the child's section (no deeper than the level the
// children are bounded to) lifts that bound for a child with a kind: its heading reads back
// as the object's child after that heading's section too. A child without kind would read
// back as part of that section, and stays no deeper than the heading.
std::optional<std::int64_t> child_cap(const Run& run, const Frame& frame, const std::string& id);

// A child written bounds the level of the children written after it, and of the field
// headings until a heading ends its section: deeper than it, they would read back as its
// own. (A child read before a shallower sibling, one whose heading
// replaced a field named before it, is written after that sibling.)
std::optional<std::int64_t> cap_children_after(const Run& run, Frame& frame, const std::string& id);

// Notes a heading that the comments `written` after a child open, when it ends the child's
// section (see child_cap and SectionLevels::field_heading_after_child).
void note_heading_after_child(Frame& frame, std::string_view written);

// A heading kept after a child that is deeper than the child reads back as part of the
// child's section. In the document a heading that opened nothing (see
// Run::dropped_headings) ended that section before it, between the child and the object's
// next field or child: that heading is written again there, one level below the object,
// before the comments. The text to write before them; empty when none is needed.
std::string dropped_heading_after_child(const Run& run, const Frame& frame, const std::string& child_id,
                                        std::optional<std::int64_t> cap, const std::vector<std::string>& comments);

}  // namespace zymc::rebuild
