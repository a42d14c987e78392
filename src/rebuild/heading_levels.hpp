// Heading levels: the level of each object, the bounds on the levels of roots, field
// headings and children that keep each heading out of a section it does not belong to, and
// the dropped headings written again to end such a section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// Markdown has six heading levels; deeper levels are written as level 6.
inline constexpr std::int64_t kMaxHeadingLevel = 6;

// The heading level: a non-negative integer "__level", else two below the parent
// (level 2 for a root).
std::int64_t object_level(const Json& object, std::optional<std::int64_t> parent_level);

// The level of the deepest annotated heading that opens a comment kept after a text field
// or a child object (a heading that named a field again), or of any heading after a child;
// 0 when there is none. Written deeper than the object's field headings, such a comment
// would read back as part of the text field's section, making it an object, or as the
// child's, so the field headings go down to its level. (In a list field's section such a
// heading is kept as a comment.)
std::int64_t deepest_heading_after_sections(const Run& run, const Frame& frame);

// Lowers the frame's cap on field heading levels to the shallowest heading of `text`, written
// in the object's section before its next fields: a field heading deeper than it would read
// back as part of that heading's section.
void cap_field_headings(Frame& frame, std::string_view text);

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

// A child written bounds the level of the children written after it: deeper than it, they
// would read back as its own. (A child read before a shallower sibling, one whose heading
// replaced a field named before it, is written after that sibling.)
std::optional<std::int64_t> cap_children_after(const Run& run, Frame& frame, const std::string& id);

// Notes a heading that the comments `written` after a child open, when it ends the child's
// section (see child_cap).
void note_heading_after_child(Frame& frame, std::string_view written);

// A heading kept after a child that is deeper than the child reads back as part of the
// child's section. In the document a heading that opened nothing (see
// Run::dropped_headings) ended that section before it, between the child and the object's
// next field or child: that heading is written again there, one level below the object,
// before the comments. The text to write before them; empty when none is needed.
std::string dropped_heading_after_child(const Run& run, const Frame& frame, const std::string& child_id,
                                        std::optional<std::int64_t> cap, const std::vector<std::string>& comments);

}  // namespace zymc::rebuild
