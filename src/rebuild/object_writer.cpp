// Writes one object and its subtree: heading with annotation, comments, fields in map
// order, the children its fields name and then every remaining child.
//
// Objects nest as deep as the input chains them, so the writer keeps one frame per open
// object on an explicit stack instead of calling itself. Each frame walks its fields;
// a field that writes nested objects queues them (with any text that must follow them)
// and the queue is worked off, one nested object at a time, before the next field.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "markdown/block_scan.hpp"
#include "parser/header.hpp"
#include "parser/utils.hpp"
#include "rebuild/field_order.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/heading_levels.hpp"
#include "rebuild/heading_text.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/probes.hpp"
#include "rebuild/run.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::rebuild {

namespace {

// A comment as written after its anchor (see with_block_starts_escaped).
std::string written_comment(const Run& run, const std::string& object_id, const std::string* anchor,
                            const std::string& content) {
  if (anchor != nullptr)
    if (auto fields = run.fields_with_blocks.find(object_id);
        fields != run.fields_with_blocks.end() && fields->second.contains(*anchor))
      return with_block_starts_escaped(content);
  return with_lone_returns_as_feeds(content);
}

// Writes a text block (prose kept between objects) after a blank line. A root's block that
// opens with a heading closes the prose headings at its level or deeper and lifts the bound
// on the next root, unless it stays in the section of the root before it.
void write_text_block(Run& run, const Json& object, const std::string& content, bool root) {
  std::string& out = run.output;
  // An empty line before the block, so that prose does not run on as a lazy
  // continuation of a preceding field line.
  const std::int64_t level = root ? opening_block_heading_level(content) : 0;
  // Under a prose heading whose section is still open it would read back in that
  // section, whose heading an annotation in the block would make an object.
  const bool deeper_than_root = run.roots.deeper_than_last(level);
  // Whether the block reads back in the section of the root before it (a comment of it).
  bool in_root_section = false;
  if (level > 0 && (deeper_than_root || (run.roots.under_open_prose(level) && holds_annotation(content)))) {
    const std::optional<std::string> section_end = root_section_end_before(run, object);
    if (section_end) end_root_section(run, *section_end);
    in_root_section = !section_end && deeper_than_root;
  }
  if (!out.empty() && out.back() != '\n') out += "\n";
  if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
  // A block that opens with a heading reads the same without the one to three blanks
  // before its first line; after a list they would set that line inside its last item,
  // and read back as a root's comment they are dropped.
  std::string_view text = content;
  const std::string_view before = last_block(out);
  if (opening_block_heading_level(text) > 0 &&
      (in_root_section || (!before.empty() && (opens_with_item_marker(before) || before.front() == ' ')))) {
    const std::size_t blanks = text.find_first_not_of(' ');
    if (blanks != std::string_view::npos && blanks < 4) text.remove_prefix(blanks);
  }
  // A block after another opens with a heading. When the heading's first line stands
  // four columns in or more (it continued a paragraph that a link definition opened),
  // it would read back as code after the blank line: that line loses those blanks.
  if (!out.empty()) {
    std::size_t columns = 0;
    std::size_t at = 0;
    for (; at < text.size() && (text[at] == ' ' || text[at] == '\t'); ++at)
      columns = text[at] == ' ' ? columns + 1 : columns + 4 - columns % 4;
    if (columns >= 4 && opening_block_heading_level(text.substr(at)) > 0) text.remove_prefix(at);
  }
  // A block that continued the paragraph of the link reference definitions written last
  // (an underlined heading whose first line alone would open a list, say) stays under them.
  if (text == content && ends_with_blank_line(out) && continues_definitions(run, last_block(out), content))
    out.pop_back();
  out += text;
  out += "\n\n";
  if (root) {
    run.last_root_line = line_of(object);
    // A heading deeper than the root before it stays in that root's section, so the
    // bound on the next root holds.
    run.roots.prose_written(level);
  }
}

// Writes the heading of a system kind that ended the section before the root `object`,
// when there is one (see root_section_end_before); returns whether it was written.
bool write_root_section_end(Run& run, const Json& object) {
  const std::optional<std::string> section_end = root_section_end_before(run, object);
  if (section_end) end_root_section(run, *section_end);
  return section_end.has_value();
}

// Bounds the heading of the root of `frame`: whether it is written with its annotation, and
// the deepest level it may stand at (see RootLevels). A heading of level 1 opens
// an object only with an annotation or a field line, so an unannotated root is raised to
// level 1 only when a field line comes first under it (or lines kept as the source had
// them that open the object as one does: `kept_lines_open`).
void bound_root(Run& run, const Frame& frame, const std::vector<ChildRef>* children, bool& annotated,
                bool kept_lines_open, std::optional<std::int64_t>& max_level) {
  const Json& object = *frame.object;
  auto opens_with_lines = [&] { return kept_lines_open || opens_with_field_line(run, object, frame.id); };
  // A root deeper than the root before it is raised to that root's level, where headings
  // in its section or in the text after it would read back deeper than it: when a heading
  // of a system kind ended the section before, that heading is written again instead, and
  // the root keeps its level. So does one written without annotation under a prose
  // heading whose section is still open: an annotated heading of its section would make
  // that heading an object.
  if (!annotated && run.roots.under_open_prose(frame.level) && section_names_annotation(run, object, frame.id, children))
    write_root_section_end(run, object);
  if (run.roots.last &&
      frame.level > run.roots.deepest_root(annotated || opens_with_lines()))
    write_root_section_end(run, object);
  // Unannotated, it is written at level 2 at least: under a root of level 1 it would read
  // back as a heading of that root's section, unless a heading of a system kind ends that
  // section again; without one, it is written with its id, at the level of that root.
  if (run.roots.last && *run.roots.last < 2 && !annotated && !opens_with_lines() && frame.level > *run.roots.last) {
    const bool section_ended = write_root_section_end(run, object);
    if (!section_ended) annotated = true;
  }
  if (run.roots.last) max_level = run.roots.deepest_root(annotated || opens_with_lines());
  // (An annotation that reads as a reference makes no heading an object.)
  const std::string* local_id = text_member(object, keys::kLocalId);
  if (annotated && !run.roots.open_prose.empty() &&
      annotation_is_no_reference(local_id != nullptr ? *local_id : frame.id))
    max_level = std::min(max_level.value_or(kMaxHeadingLevel), run.roots.open_prose.front());
}

// What the heading of an annotated object may hold after its id, its kind part `part` (see
// kind_part), the form to write first. That form has each backslash escaped (before the
// closing brackets it would escape one of them) and each "&" that would read back as a
// character reference. A kind whose other inline marks would read back as markup
// (emphasis, say) has its marks escaped, the kind of an object array inside its brackets
// alike. The kind is read back after the object's own id `display_id`, as it is or
// escaped: a bracket of the id may pair with one of the kind, and a backtick of it open a
// code span that takes in part of the kind (where the id reads back in neither form, after
// a stand-in id). The other forms follow, for a label that reads back with none of its
// ways of writing it but the first form's kind otherwise: a backtick of the label may close
// a code span of the kind, where a backslash is no escape.
std::vector<std::string> written_kind_words(const Run& run, const std::string& part, const std::string& display_id) {
  const std::string doubled = with_backslashes_where(part, [](std::string_view t, std::size_t at) { return t[at] == '\\'; });
  const std::string kind_word = with_references_escaped(doubled);
  std::string_view named = part;
  if (!named.starts_with(": ")) return {kind_word};
  named.remove_prefix(2);
  const bool bracketed = named.size() >= 2 && named.front() == '[' && named.back() == ']';
  if (bracketed) named = named.substr(1, named.size() - 2);
  if (named.find_first_of(kInlineMarks) == std::string_view::npos) return {kind_word};
  const std::string marks_escaped = with_marks_escaped(std::string(named));
  const std::string escaped = bracketed ? ": [" + marks_escaped + "]" : ": " + marks_escaped;
  const std::string escaped_id = with_marks_escaped(display_id);
  auto reads_back = [&](const std::string& written) {
    return reads_back_as(run, "", display_id, "", display_id, written, false, part) ||
           reads_back_as(run, "", escaped_id, "", display_id, written, false, part) ||
           reads_back_as(run, "", "x", "", "x", written, false, part);
  };
  std::vector<std::string> words;
  auto add = [&words](std::string word) {
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
  };
  const bool escaped_first = !reads_back(kind_word) && reads_back(escaped);
  add(escaped_first ? escaped : kind_word);
  add(escaped_first ? kind_word : escaped);
  add(with_references_escaped(part));
  return words;
}

// Writes the heading of the object of `frame`: annotated or not, its label and id escaped
// where they would read back otherwise, or the heading as the source had it where the
// written one would lose characters of it.
void write_object_heading(Run& run, const Frame& frame, bool annotated, bool array_element,
                          const std::string& display_id, const std::vector<std::string>& kind_words,
                          std::string_view part) {
  const Json& object = *frame.object;
  std::string& out = run.output;
  const Json* explicit_id = member(object, keys::kHasExplicitId);
  const std::string* label_text = text_member(object, keys::kLabel);
  // An unannotated heading written with its id reads back with its label's blanks
  // normalised, as every annotated heading's.
  const bool id_added = annotated && explicit_id != nullptr && explicit_id->is_boolean() && !explicit_id->get<bool>();
  const std::string raw_label = label_text == nullptr ? std::string()
                                : id_added           ? parser::normalise_blanks(*label_text)
                                                     : *label_text;
  // The kind as written: its first form (see written_kind_words), or, where the heading
  // written with that form reads the kind back otherwise, the first later form that the
  // heading reads back with its label and id.
  std::string kind_word = kind_words.empty() ? std::string() : kind_words.front();
  std::optional<std::pair<std::string, std::string>> reading_back;
  // A label that takes the annotation after it for part of its own text ("[[" and the
  // like) reads back with the annotation written first.
  std::optional<std::string> label_after;
  auto write_with = [&](const std::string& word) {
    kind_word = word;
    reading_back = label_and_id_reading_back(run, raw_label, display_id, word, part);
    label_after = reading_back ? std::nullopt : label_after_annotation(run, raw_label, display_id, word);
  };
  auto kind_reads_back = [&] {
    if (reading_back)
      return reads_back_as(run, reading_back->first, reading_back->second, raw_label, display_id, kind_word, false,
                           part);
    return label_after && reads_back_as(run, *label_after, display_id, raw_label, display_id, kind_word, true, part);
  };
  if (annotated) {
    write_with(kind_word);
    if (kind_words.size() > 1 && !kind_reads_back()) {
      auto word = std::next(kind_words.begin());
      for (; word != kind_words.end(); ++word) {
        write_with(*word);
        if (kind_reads_back()) break;
      }
      if (word == kind_words.end()) write_with(kind_words.front());
    }
  }
  const bool annotation_first = label_after.has_value();
  auto [label, written_display_id] = annotated ? reading_back.value_or(std::pair{raw_label, display_id})
                                               : std::pair{written_label(run, raw_label), display_id};

  if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
  const std::string hashes(static_cast<std::size_t>(frame.level), '#');
  std::string heading;
  bool underlined = false;
  if (annotation_first) {
    heading = hashes + " [[" + display_id + kind_word + "]] " + *label_after;
  } else if (!annotated && label.find('\n') != std::string::npos && frame.level <= 2) {
    // A label over several lines (an underlined heading's) is written underlined again: a
    // "#" heading ends at its line.
    underlined = true;
    heading = label + "\n" + std::string(3, frame.level == 1 ? '=' : '-');
  } else if (!annotated) {
    heading = hashes + " " + with_closing_hashes_escaped(label);
    // Braces ending the line would be read as the heading's attributes and dropped: a
    // closing sequence after them keeps them text.
    std::size_t text_end = 0;
    std::string_view attribute_id;
    if (md::scan::heading_attributes(label, 0, label.size(), text_end, attribute_id)) heading += " #";
  } else {
    heading = hashes + " " + label + " [[" + written_display_id + kind_word + "]]";
  }
  // An annotated heading whose text runs over lines is underlined again (see
  // underlined_over_lines).
  if (std::optional<std::string> over_lines = annotated ? underlined_over_lines(heading, frame.level) : std::nullopt) {
    underlined = true;
    heading = std::move(*over_lines);
  }
  // An object that stands for its own field keeps its heading with the field's: what its
  // heading reads as is the whole document it makes alone.
  const Json* field_sources = field_on_object_heading(object, display_id) ? member(object, keys::kHeadingSources) : nullptr;
  const std::string* underline = text_member(object, keys::kHeadingUnderline);
  const std::string_view source_underline = underline != nullptr ? std::string_view(*underline) : std::string_view();
  // A source whose annotation leaves the id to be drawn is written with the id the heading
  // names: drawn again, it may be another. The heading of an object standing for its own
  // field is annotated for the field's sake, not for its id, and is read back as the whole
  // document it makes: a source that draws the same id there is kept as it is.
  const std::string_view own_id = annotated ? std::string_view(display_id) : std::string_view();
  if (const std::string* source = field_sources != nullptr ? text_member(*field_sources, display_id) : nullptr)
    heading = heading_as_written(
        run, heading, *source, source_underline, frame.level, underlined,
        [&](const std::string& written) { return run.reading(written + "\n"); }, nullptr, own_id, {}, nullptr, true);
  else if (const std::string* source = text_member(object, keys::kHeadingSource)) {
    heading = heading_as_written(
        run, heading, *source, source_underline, frame.level,
        underlined,
        [&](const std::string& written) {
          return array_element ? element_heading_reading(run, written, frame.level) : heading_reading(run, written);
        },
        label_text, own_id,
        id_added && !annotation_first ? " [[" + written_display_id + kind_word + "]]" : std::string(),
        text_member(object, keys::kKind));
  }
  out += heading;
  out += "\n";
}

// Where the comments of an object go: its own comments follow its heading, led by those
// that cannot stand after their field; the others follow their field, or the field or
// child they have to stand after.
struct CommentPlaces {
  const Run& run;
  const Frame& frame;
  // A heading without annotation, or a child's with one that names no kind, opens an
  // object only when its section starts with a field (or holds an annotated heading): an
  // own comment that is a list of item lines would join the field lines' list, or stand
  // before it, and the section would read back as text. Such comments follow the first
  // field instead, when it is written as a field line (this one; none otherwise).
  const std::string* first_key = nullptr;
  // A comment joins its field only while nothing that stands on its own was written after
  // that field before it: a paragraph ends the field's list or item.
  std::vector<bool> joining;
  // The child each comment follows instead of its anchor (see declares_child_after); none
  // for most.
  std::vector<const std::string*> follows_child;

  // Whether an own comment moves after the first field (see first_key).
  bool moved_after_first_field(const std::string* after, const std::string& content) const {
    return first_key != nullptr && after != nullptr && *after == keys::kSelf && opens_with_item_line(content);
  }

  // Whether a comment is the object's own. A comment kept after a field the object does not
  // have (one taken out again) is written with the object's own comments: after that field
  // it would never be written.
  bool own_comment(const std::string* after) const {
    return after != nullptr &&
           (*after == keys::kSelf || keys::is_system_key(*after) || !frame.object->contains(*after));
  }

  // A heading kept for declaring a field that a child object then took stood right before
  // that child. Written with the object's own comments, or after a field before the one
  // before it, it would stand before the child of that one too, and read back as its
  // comment: it follows that child instead (both written at their fields' places). The
  // field whose child it follows; nothing for any other comment.
  const std::string* declares_child_after(const std::string* after, const std::string& content) const {
    const Json& object = *frame.object;
    if (after == nullptr) return nullptr;
    const std::string_view line = parser::first_line(content);
    const std::int64_t level = opening_heading_level(line);
    if (level == 0) return nullptr;
    const parser::HeadingInfo info = heading_line_info(line, level);
    if (!info.annotated || !info.field_type) return nullptr;
    const auto field = object.find(info.id);
    if (field == object.end() || keys::is_system_key(field.key())) return nullptr;
    auto before = object.end();
    bool after_earlier = *after == keys::kSelf;
    for (auto it = object.begin(); it != field; ++it) {
      if (keys::is_system_key(it.key())) continue;
      if (before != object.end() && before.key() == *after) after_earlier = true;
      before = it;
    }
    if (!after_earlier) return nullptr;
    auto child_at_place = [&](Json::const_iterator it) {
      const auto target = ref_target_id(it.value());
      return target && find_child_object(run, frame.id, *target, it.key()) &&
             !child_after_heading_fields(run, object, frame.id, it, frame.levels.field);
    };
    if (before == object.end() || !child_at_place(field) || !child_at_place(before)) return nullptr;
    return &before.key();
  }
};

// The places of the comments of the object of `frame` (see CommentPlaces).
CommentPlaces comment_places(const Run& run, const Frame& frame, bool annotated, bool array_element, bool child,
                             const std::string& kind_word) {
  const Json& object = *frame.object;
  CommentPlaces places{run, frame, nullptr, {}, {}};
  places.first_key = array_element || (annotated && (!kind_word.empty() || !child)) ? nullptr : first_field(object);
  if (places.first_key != nullptr && written_as_heading(run, object, frame.id, *places.first_key))
    places.first_key = nullptr;
  const Json* comments = member(object, keys::kComments);
  if (comments != nullptr && comments->is_array()) {
    std::unordered_set<std::string> closed_anchors;
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      const bool joins = content != nullptr && (after == nullptr || !closed_anchors.contains(*after)) &&
                         joins_field_lines(run, object, after, *content);
      if (!joins && content != nullptr && after != nullptr && *after != keys::kSelf) closed_anchors.insert(*after);
      places.joining.push_back(joins);
      places.follows_child.push_back(content != nullptr ? places.declares_child_after(after, *content) : nullptr);
    }
  }
  return places;
}

// Writes the object's own comments under its heading, led by those that join the field
// lines of the field they follow (they cannot stand after it). Those of a table declared
// outside every object (`own_after_table`) follow the table instead.
void write_own_comments(Run& run, const Frame& frame, const CommentPlaces& places, bool own_after_table,
                        const std::string& display_id) {
  const Json& object = *frame.object;
  std::string& out = run.output;
  const Json* comments = member(object, keys::kComments);
  // Under the heading of an object that stands for its own field, the section is that
  // field's.
  const bool stands_for_field = field_on_object_heading(object, display_id);
  if (comments != nullptr && comments->is_array()) {
    for (bool leading : {true, false}) {
      std::size_t index = 0;
      for (const Json& entry : *comments) {
        const std::string* child_before = places.follows_child[index];
        const bool joins = places.joining[index++];
        const std::string* after = text_member(entry, "after");
        const std::string* content = text_member(entry, "content");
        if (content == nullptr) continue;
        const bool own = places.own_comment(after);
        if (leading ? own || !joins : !own || own_after_table) continue;
        if (places.moved_after_first_field(after, *content)) continue;
        if (own && field_named_by_comment(run, object, frame.id, *content) != nullptr) continue;
        if (own && child_before != nullptr) continue;
        if (!ends_with_blank_line(out)) out += "\n";
        const std::string written = written_comment(run, frame.id, after, *content);
        // A comment that continued the paragraph of the link reference definitions kept
        // right before it stays under them.
        if (comment_continues_definitions(run, last_block(out), written)) out.pop_back();
        out += !stands_for_field ? with_new_field_items_escaped(written, object) : written;
        out += "\n";
      }
    }
  }
  if (!ends_with_blank_line(out)) out += "\n";
}

// Puts each comment that follows a field into the frame's comments by field, under the
// field it is written after.
void place_field_comments(const Run& run, Frame& frame, const CommentPlaces& places, bool own_after_table,
                          const std::string& display_id) {
  const Json& object = *frame.object;
  const Json* comments = member(object, keys::kComments);
  if (comments == nullptr || !comments->is_array()) return;
  std::size_t index = 0;
  for (const Json& entry : *comments) {
    const std::string* child_before = places.follows_child[index];
    const bool joins = places.joining[index++];
    const std::string* after = text_member(entry, "after");
    std::string anchor = places.own_comment(after) ? std::string(keys::kSelf) : after != nullptr ? *after : std::string();
    const std::string* content = text_member(entry, "content");
    if (content == nullptr) continue;
    const std::string* named = field_named_by_comment(run, object, frame.id, *content);
    if (places.moved_after_first_field(after, *content)) {
      anchor = *places.first_key;
    } else if (anchor == keys::kSelf && named != nullptr) {
      anchor = *named;
    } else if (child_before != nullptr) {
      anchor = *child_before;
    } else if (anchor == keys::kSelf) {
      if (!own_after_table) continue;
      anchor = display_id;
    } else if (joins) {
      continue;
    }
    // A heading naming a field again is written after that field: before it, it would
    // read back as the field, and the field as the repetition.
    // So is one after a field line written ahead of the field it names (ahead of that list
    // field, or of the list that field's heading leads up to).
    // Not when the anchor's child, which the comment follows, is written after that field,
    // nor when the comment stood before the field it names (a heading kept right under a
    // list field's heading, which opens nothing there): it repeats nothing, and after the
    // field it would read back in that field's section.
    if (named != nullptr && (field_after(object, anchor, *named) || written_ahead_of(run, frame, anchor, *named)) &&
        !child_after_field(run, object, frame.id, anchor, *named, frame.levels.field) &&
        !stood_before_field(object, anchor, *named))
      anchor = *named;
    // Field lines kept after a field line (a key given again under the heading of an
    // object array without elements) would join its list, which then reads back as text
    // whole: they stay under that heading. After a block kept there that ends that list
    // they open a list of their own, and stay.
    else if (const std::string* array = empty_object_array_after(run, frame, anchor, *content);
             array != nullptr && !after_paragraph(frame, anchor))
      anchor = *array;
    std::vector<std::string>& placed = frame.comments_by_field[anchor];
    std::string written = written_comment(run, frame.id, after, *content);
    // A comment that continued the paragraph of the link reference definitions ending the
    // comment before it stays under them, as one text: comments are written apart.
    if (!placed.empty() && comment_continues_definitions(run, placed.back(), written))
      placed.back() += "\n" + written;
    else
      placed.push_back(std::move(written));
  }
}

// Field lines written ahead of a list field with no field line before it go before the
// object's own comments (written from `after_heading` on) when those open a heading (the
// comments then follow them as comments of the last of them), and after them when a field
// written as a heading comes before the list.
void write_lines_ahead_of_first_list(Run& run, Frame& frame, std::size_t after_heading) {
  std::string& out = run.output;
  FieldsAhead ahead = fields_ahead_of_next(run, frame, frame.field);
  if (ahead.fields.empty()) return;
  if (holds_heading(std::string_view(out).substr(after_heading))) {
    const std::string lines = written_ahead(run, frame, ahead.fields);
    // Right above a list kept whole for naming a key twice, a field line would join it:
    // it follows that list instead, with another marker (the list's first item still
    // opens the object).
    if (const std::optional<std::size_t> list_end =
            kept_list_taking_in(run, lines, std::string_view(out).substr(after_heading), ahead.fields.back().key()))
      out.insert(after_heading + *list_end, "\n\n*" + lines.substr(1, lines.size() - 2));
    else
      out.insert(after_heading, "\n" + lines);
    if (ends_with_blank_line(out)) out.pop_back();
  } else if (ahead.behind_heading_field) {
    out += written_ahead(run, frame, ahead.fields);
  }
}

// Writes what comes before the fields of `id` and returns its frame; nothing when the
// id was handled before, names no map, or is a kind that writes no fields.
std::optional<Frame> open_object(Run& run, const std::string& id,
                                 std::optional<std::int64_t> parent_level,
                                 const std::string* parent_id, const Json* parent_map,
                                 std::optional<std::int64_t> max_level, const Json* wanted = nullptr) {
  const Json* found = run.take(id, parent_id, parent_map, wanted);
  if (found == nullptr || !found->is_object()) return std::nullopt;
  const Json& object = *found;

  const std::string* kind_text = text_member(object, keys::kKind);
  std::string kind = kind_text != nullptr ? *kind_text : kinds::kObject;
  if (kind == kinds::kParsingError || kind == kinds::kDocument) return std::nullopt;
  if (kind == kinds::kTextBlock) {
    if (const std::string* content = text_member(object, "content"))
      write_text_block(run, object, *content, parent_id == nullptr);
    return std::nullopt;
  }

  Frame frame;
  frame.object = &object;
  frame.fields_end = object.end();
  const std::string* own_id = text_member(object, keys::kId);
  frame.id = own_id != nullptr ? *own_id : std::string();
  frame.level = object_level(object, parent_level);
  const Json* explicit_id = member(object, keys::kHasExplicitId);
  // A heading without annotation opens an object only when a field line or an annotated
  // heading follows in its section (or it is an element of an object array): an object with
  // neither is written with its id.
  const std::vector<ChildRef>* children = run.children_of(object, frame.id);
  const std::string* parent_field = text_member(object, keys::kParentField);
  const bool array_element = parent_field != nullptr && array_element_children(object, run, *parent_field);
  // An underlined heading keeps its underline only without annotation: its id stays
  // implicit, as in the source, where the lines kept under it as the source had them (a
  // list naming a field twice, say) open the object as a field line does.
  const bool kept_lines_open = !array_element && text_member(object, keys::kHeadingUnderline) != nullptr &&
                               comments_open_object(run, object);
  bool annotated = explicit_id == nullptr || !explicit_id->is_boolean() || explicit_id->get<bool>() ||
                   (first_field(object) == nullptr && (children == nullptr || children->empty()) && !array_element &&
                    !kept_lines_open);
  // Nor when no heading written in its section carries an annotation that is no reference
  // (a field heading or a child's named "#x" carries none) and no field line comes first.
  if (!annotated && !array_element && !kept_lines_open && !section_names_annotation(run, object, frame.id, children) &&
      !opens_with_field_line(run, object, frame.id))
    annotated = true;
  if (parent_id == nullptr) bound_root(run, frame, children, annotated, kept_lines_open, max_level);
  if (max_level && *max_level >= 1) {
    // Elements of an object array belong under the array's own heading.
    if (!array_element) frame.level = std::min(frame.level, *max_level);
  }
  frame.levels.field = std::min<std::int64_t>(frame.level + 1, kMaxHeadingLevel);
  const std::string* local_id = text_member(object, keys::kLocalId);
  const std::string display_id = local_id != nullptr ? *local_id : frame.id;
  const std::string part =
      annotated ? kind_part(run, object, kind, frame.id, display_id, parent_id != nullptr) : std::string();
  const std::vector<std::string> kind_words =
      annotated ? written_kind_words(run, part, display_id) : std::vector<std::string>();
  write_object_heading(run, frame, annotated, array_element, display_id, kind_words, part);
  const std::size_t after_heading = run.output.size();

  // The object's own comments follow its heading, led by those that cannot stand after
  // their field; those of a table declared outside every object follow the table.
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* own_word = syntax != nullptr ? text_member(*syntax, display_id) : nullptr;
  const bool own_after_table =
      own_word != nullptr && *own_word == "table" && field_on_object_heading(object, display_id);
  const CommentPlaces places = comment_places(run, frame, annotated, array_element, parent_id != nullptr,
                                              kind_words.empty() ? std::string() : kind_words.front());
  write_own_comments(run, frame, places, own_after_table, display_id);
  // An object array on the object's own heading is open under it.
  const bool own_array = own_word != nullptr && *own_word == "headers" && field_on_object_heading(object, display_id);
  cap_field_headings(frame, std::string_view(run.output).substr(after_heading), own_array ? display_id : std::string_view());
  place_field_comments(run, frame, places, own_after_table, display_id);
  frame.field = object.begin();
  frame.fields_end = object.end();
  frame.last_field_line = last_field_line(run, frame);
  follow_elements_from_heading(run, frame);
  frame.levels.field = std::max(frame.levels.field, deepest_heading_after_sections(run, frame));
  write_lines_ahead_of_first_list(run, frame, after_heading);
  return frame;
}

// Holds the maps of the repeated id `target` that its field does not write at its place
// (`maps`, see maps_at_field) as children waiting for the later fields (see
// Frame::waiting_children): each is written before the first later field written as a
// heading that stood after it. Left to the children written after the fields, it would
// come after that field, whose heading would then end the section of the maps before.
void wait_with_later_maps(const Run& run, Frame& frame, const std::string& target,
                          const std::vector<const Json*>& maps) {
  if (maps.empty()) return;
  const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id);
  if (children == nullptr) return;
  for (const ChildRef& child : *children) {
    if (child.id != target || child.map == nullptr || run.written_maps.contains(child.map) ||
        std::find(maps.begin(), maps.end(), child.map) != maps.end())
      continue;
    if (const std::optional<std::uint64_t> line = line_of(*child.map))
      frame.waiting_children.emplace(*line, PendingChild{target, std::string(), child.map});
  }
}

void queue_deferred(const Run& run, Frame& frame) {
  for (PendingChild& child : frame.deferred) {
    frame.actions.push_back({WriteAction::Type::Call, child.id, frame.level, child_cap(run, frame, child.id), child.map});
    cap_children_after(run, frame, child.id);
    if (!child.comments.empty()) {
      note_heading_after_child(frame, child.comments);
      frame.actions.push_back({WriteAction::Type::Text, std::move(child.comments), std::nullopt, std::nullopt});
    }
  }
  frame.deferred.clear();
}

// Handles the field under the frame's cursor. Returns false when the field has to be
// looked at again, after the queued deferred children have been written.
bool write_field(Run& run, Frame& frame) {
  const std::string& key = frame.field.key();
  const Json& value = frame.field.value();
  if (keys::is_system_key(key) || frame.written_ahead.contains(key)) return true;

  const Json* syntax = member(*frame.object, keys::kSyntax);
  auto word_of = [&](const std::string& k) {
    return syntax != nullptr && syntax->is_object() ? text_member(*syntax, k) : nullptr;
  };
  const std::string* word = word_of(key);
  const std::vector<std::string>& comments = comments_of(frame, key);
  if (word != nullptr && is_heading_syntax(*word)) frame.levels.field_heading_after_child();

  FieldContext ctx{run,   *frame.object, frame.id,      frame.level,        frame.levels, key,
                   value, comments,      frame.actions, frame.child_written};
  ctx.held = &frame.held;

  if (word != nullptr && is_heading_syntax(*word)) {
    // Field lines that follow a list field (its section ended at a heading the list
    // dropped) or an object array with elements are written before it.
    std::vector<Json::const_iterator> ahead = fields_ahead_of(run, frame, frame.field);
    // Children waiting for the field lines after them follow those written ahead, and those
    // under an object array without elements, which read back as the object's only while
    // it is open.
    if (!frame.deferred.empty() && !ahead.empty()) {
      ctx.text(written_ahead(run, frame, ahead));
      ahead.clear();
    }
    if (!frame.deferred.empty() && !(ahead.empty() && empty_object_array_over_field_lines(run, frame))) {
      queue_deferred(run, frame);
      return false;
    }
    if (!ahead.empty())
      ctx.text(written_ahead(run, frame, ahead, frame.actions.empty() ? std::optional<std::string_view>(run.output)
                                                                 : std::nullopt));
    // A text holding headings no deeper than the field's own would end the field's section
    // at the first of them (a yaml or json field kept as text holds the deeper headings of
    // its section): the field's heading goes up above them, and the field headings after it
    // go no deeper, or its section would take them.
    if ((*word == "multiline_text" || *word == "yaml_object" || *word == "json_object") && value.is_string()) {
      const std::int64_t shallowest = shallowest_heading(value.get_ref<const std::string&>());
      if (shallowest > 0 && shallowest <= ctx.levels.field && shallowest - 1 > frame.level) {
        ctx.levels.field = shallowest - 1;
        frame.levels.field = std::min(frame.levels.field, ctx.levels.field);
      }
    }
    if (ahead.empty() && frame.deferred.empty())
      ctx.lines_before_elements = written_ahead(run, frame, fields_before_elements(run, frame, frame.field));
    if (ahead.empty() && *word == "headers" && value.is_array() && value.empty()) {
      for (auto later = std::next(frame.field); later != frame.fields_end; ++later) {
        if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
        if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
        const std::vector<std::string>& under = comments_of(frame, later.key());
        ctx.comments_under.insert(ctx.comments_under.end(), under.begin(), under.end());
      }
    }
    ctx.field_line_follows = field_line_after(run, frame);
    end_own_section_before(run, frame, key, *word);
    if (*word == "headers" && value.is_array())
      for (ChildRef& element : elements_before_field(run, frame, key))
        frame.actions.push_back(
            {WriteAction::Type::Call, std::move(element.id), frame.level - 1, ctx.levels.child_cap, element.map});
    write_heading_field(ctx, *word);
    // An object array without elements on the object's own heading writes nothing after it.
    const bool nothing_written = key == frame.id && field_on_object_heading(*frame.object, key) &&
                                 value.is_array() && value.empty();
    if (!nothing_written) {
      // A list's heading ends the section of a shallower heading kept before it, and those
      // of the children and field headings written before it no shallower than it (a later
      // child or field heading no longer stands in them). Its own section takes a deeper
      // annotated heading in as a comment (an error) until a paragraph or a heading kept in
      // it ends the list: only then may a later field's heading or child stand deeper than
      // the list's.
      if (*word == "markdown_list") {
        if (frame.levels.heading_cap && ctx.levels.field <= *frame.levels.heading_cap) frame.levels.heading_cap.reset();
        if (frame.levels.child_cap && ctx.levels.field <= *frame.levels.child_cap) {
          frame.levels.child_cap.reset();
          frame.child_written = false;
        }
        if (frame.levels.field_cap && ctx.levels.field <= *frame.levels.field_cap) frame.levels.field_cap.reset();
        if (!std::any_of(comments.begin(), comments.end(), ends_list_reading))
          frame.levels.cap_children_at(frame.levels.field);
      } else if (*word == "multiline_text" && ctx.levels.field > frame.levels.field) {
        // A text's heading moved down (to end its section at a heading kept after it) ends
        // it for children at its own level too.
        frame.levels.cap_children_at(ctx.levels.field);
      } else if (ends_own_section(*word, value)) {
        frame.levels.closed_field_written_at(frame.levels.field, ctx.levels.field);
      } else {
        frame.levels.cap_children_at(frame.levels.field);
      }
      frame.levels.heading_after_child.reset();
      // A heading kept after a text, which ended its section, lifts the bound for a child
      // with a kind as one kept after a child does: the text's comments follow its heading.
      if (*word == "multiline_text") note_heading_after_child(frame, inline_comments(comments));
      frame.levels.field_heading_written(ctx.levels.field, *word == "headers" && value.is_array() && value.empty());
    }
    return true;
  }

  if (auto target = ref_target_id(value); target && find_child_object(run, frame.id, *target, key)) {
    const Json* types = member(*frame.object, keys::kTypes);
    if (types != nullptr && types->is_object() && types->contains(key)) {
      ctx.text(std::string{field_marker(*frame.object, key), ' '} + key + ": " + format_scalar(value, false) + "\n" +
               inline_comments(comments));
      frame.deferred.emplace_back(*target, std::string());
      return true;
    }
    std::optional<std::uint64_t> until;
    if (child_after_heading_fields(run, *frame.object, frame.id, frame.field, frame.levels.field, &until)) {
      if (until)
        frame.waiting_children.emplace(*until, PendingChild{*target, inline_comments(comments)});
      else
        frame.after_fields.emplace_back(*target, inline_comments(comments));
      return true;
    }
    // Field lines after the child (its heading took the place of a field of its name)
    // would read back as the child's: the child follows them, and its comments follow it.
    if (inline_field_follows(run, frame)) {
      frame.deferred.emplace_back(*target, inline_comments(comments));
      return true;
    }
    if (!frame.deferred.empty()) {
      queue_deferred(run, frame);
      return false;
    }
    ctx.levels.child_cap = child_cap(run, frame, *target);
    const std::vector<const Json*> maps = maps_at_field(run, frame, *target);
    const std::size_t comments_at = comments_among_maps(frame, maps, ctx.levels.child_cap, comments);
    if (maps.empty()) ctx.call(*target, frame.level);
    for (std::size_t at = 0; at < maps.size(); ++at) {
      if (at == comments_at) ctx.text(inline_comments(comments));
      frame.actions.push_back({WriteAction::Type::Call, *target, frame.level, ctx.levels.child_cap, maps[at]});
    }
    wait_with_later_maps(run, frame, *target, maps);
    const std::string dropped = dropped_heading_after_child(run, frame, *target, ctx.levels.child_cap, comments);
    const std::optional<std::int64_t> child_level = cap_children_after(run, frame, *target);
    std::string written_comments = comments_at < maps.size() ? std::string() : inline_comments(comments);
    note_heading_after_child(frame, written_comments);
    // Comments that open with a heading deeper than the child's read back as the child's
    // own, which end at a blank line: so do they here, unless a heading among them at the
    // child's level or above ends the child's section first.
    if (dropped.empty() && !comments.empty() && child_level && !ends_with_blank_line(written_comments) &&
        opening_block_heading_level(comments.front()) > *child_level &&
        shallowest_heading(written_comments) > *child_level)
      written_comments += "\n";
    frame.levels.heading_after_child_at(shallowest_heading(dropped));
    ctx.text(dropped + written_comments);
    frame.child_written = true;
    return true;
  }

  if (value.is_array()) {
    std::vector<std::string> children = resolve_child_ref(value, run, frame.id, key);
    if (!children.empty() && children.size() == value.size()) {
      if (inline_field_follows(run, frame)) {
        for (std::string& id : children) frame.deferred.emplace_back(std::move(id), std::string());
        return true;
      }
      if (!frame.deferred.empty()) {
        queue_deferred(run, frame);
        return false;
      }
      for (std::string& id : children) {
        ctx.levels.child_cap = child_cap(run, frame, id);
        ctx.call(id, frame.level);
        cap_children_after(run, frame, id);
        ctx.levels.child_cap = frame.levels.child_cap;
      }
      frame.child_written = true;
      return true;
    }
  }

  std::string line = field_line(run, *frame.object, key, value);
  // Field lines written ahead of a list field after this one go right after this field
  // when its comments open a heading or a field written as a heading comes between.
  if (FieldsAhead ahead = fields_ahead_of_next(run, frame, std::next(frame.field));
      !ahead.fields.empty() && (ahead.behind_heading_field || holds_heading(inline_comments(comments))))
    line += written_ahead(run, frame, ahead.fields);
  const std::string written_comments = inline_comments(comments);
  cap_field_headings(frame, written_comments);
  if (ctx.actions.empty()) keep_apart_from_kept_list(run, run.output, line, key, *frame.object);
  // So does one right before a list kept whole for naming a field twice.
  if (ctx.actions.empty() && line.starts_with("- ") && line.find('\n') + 1 == line.size() &&
      kept_with_field_list_after(run, frame, line, key, written_comments))
    line[0] = '*';
  ctx.text(line + written_comments);
  return true;
}

// A table declared outside every object under a name that is a system key ("__", say)
// fills no field of the object: its rows are children of the object only. They are
// written as the table they came from, right under the object's heading; as headings of
// their own, a row's label or a cell of an empty column name would read back otherwise.
void write_rows_of_unnamed_table(Run& run, Frame& frame) {
  const Json& object = *frame.object;
  if (!keys::is_system_key(frame.id) || object.contains(frame.id)) return;
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, frame.id) : nullptr;
  if (word == nullptr || *word != "table" || !field_on_object_heading(object, frame.id)) return;
  const std::vector<ChildRef>* children = run.children_of(object, frame.id);
  if (children == nullptr) return;
  Json rows = Json::array();
  for (const ChildRef& child : *children) {
    const std::string* parent_field = child.map != nullptr ? text_member(*child.map, keys::kParentField) : nullptr;
    if (parent_field != nullptr && *parent_field == frame.id && !child.map->contains(keys::kLine) &&
        !run.written_ids.contains(child.id))
      rows.push_back("[[#" + child.id + "]]");
  }
  if (rows.empty()) return;
  FieldContext ctx{run,
                   object,
                   frame.id,
                   frame.level,
                   frame.levels,
                   frame.id,
                   rows,
                   comments_of(frame, frame.id),
                   frame.actions,
                   frame.child_written};
  write_heading_field(ctx, *word);
}

// The line of the field under the frame's cursor, which the elements held back (see
// HeldElements) that stood before it precede; nothing when it has none or the fields are
// done (every one of them goes first).
std::optional<std::uint64_t> held_elements_due_at(const Frame& frame) {
  if (frame.field == frame.fields_end) return std::nullopt;
  return field_line(*frame.object, frame.field.key());
}

// Whether the field under the frame's cursor is one that stood before every element held
// back: a field with a line before theirs, or a system key.
bool stands_before_held_elements(const Frame& frame) {
  if (frame.field == frame.fields_end) return false;
  if (keys::is_system_key(frame.field.key())) return true;
  const std::optional<std::uint64_t> line = held_elements_due_at(frame);
  return line && frame.held.stands_before(*line);
}

// Moves the children waiting for a later field (see Frame::waiting_children) that stood
// before the field under the frame's cursor, a field written as a heading, to be written
// before it, in the order they stood; at the fields' end, those still waiting join the
// children written after the fields. Returns whether any was queued to be written now.
bool release_waiting_children(const Run& run, Frame& frame) {
  auto& waiting = frame.waiting_children;
  if (waiting.empty()) return false;
  if (frame.field == frame.fields_end) {
    // A map of a repeated id is written at its place among the children left.
    for (auto& entry : waiting)
      if (entry.second.map == nullptr) frame.after_fields.push_back(std::move(entry.second));
    waiting.clear();
    return false;
  }
  const std::string& key = frame.field.key();
  if (keys::is_system_key(key) || frame.written_ahead.contains(key) ||
      !written_as_heading(run, *frame.object, frame.id, key))
    return false;
  const std::optional<std::uint64_t> line = field_stood_at(run, *frame.object, frame.id, frame.field);
  if (!line || waiting.begin()->first >= *line) return false;
  const auto due_end = waiting.lower_bound(*line);
  for (auto entry = waiting.begin(); entry != due_end; ++entry) frame.deferred.push_back(std::move(entry->second));
  waiting.erase(waiting.begin(), due_end);
  queue_deferred(run, frame);
  return true;
}

}  // namespace

void write_object_tree(Run& run, const std::string& id, std::optional<std::int64_t> parent_level) {
  std::vector<Frame> stack;
  if (auto root = open_object(run, id, parent_level, nullptr, nullptr, std::nullopt)) {
    run.roots.root_written(root->level);
    run.last_root_line = line_of(*root->object);
    stack.push_back(std::move(*root));
    write_rows_of_unnamed_table(run, stack.back());
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.actions.empty()) {
      WriteAction action = frame.actions.pop_front();
      if (action.type == WriteAction::Type::Text) {
        // Text that follows a nested object starts after one blank line, as it reads back.
        const bool blank_before = action.payload.starts_with("\n") && ends_with_blank_line(run.output);
        run.output.append(action.payload, blank_before ? 1 : 0);
      } else if (auto child = open_object(run, action.payload, action.parent_level, &frame.id, frame.object,
                                          action.max_level, action.map)) {
        stack.push_back(std::move(*child));  // `frame` is not used after this
        write_rows_of_unnamed_table(run, stack.back());
      }
      continue;
    }
    if (!frame.held.empty() && !stands_before_held_elements(frame)) {
      frame.held.release(frame.actions, held_elements_due_at(frame));
      continue;
    }
    if (frame.field == frame.fields_end && frame.held.release_last(frame.actions)) continue;
    if (release_waiting_children(run, frame)) continue;
    if (frame.field != frame.fields_end) {
      if (write_field(run, frame)) {
        ++frame.field;
        ++frame.field_index;
      }
      continue;
    }
    if (!frame.tail_queued) {
      frame.tail_queued = true;
      queue_deferred(run, frame);
      // The children held back past the fields take their places among the maps of
      // repeated ids still to write, in the order the document had them.
      std::vector<PendingChild> held = std::move(frame.after_fields);
      frame.after_fields.clear();
      if (const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id)) {
        // Of a repeated id, each child writes its own map, so that the children keep their
        // order when some of them were written at their fields' places.
        for (const ChildRef& child : *children) {
          auto waiting = std::find_if(held.begin(), held.end(), [&](const auto& entry) { return entry.id == child.id; });
          if (waiting != held.end()) {
            frame.deferred.push_back(std::move(*waiting));
            held.erase(waiting);
            queue_deferred(run, frame);
            continue;
          }
          const Json* map = run.maps_of_repeated_id.contains(child.id) ? child.map : nullptr;
          const std::optional<std::int64_t> cap = child_cap(run, frame, child.id);
          frame.actions.push_back({WriteAction::Type::Call, child.id, frame.level, cap, map});
          if (!run.written_ids.contains(child.id)) cap_children_after(run, frame, child.id);
        }
      }
      std::move(held.begin(), held.end(), std::back_inserter(frame.deferred));
      queue_deferred(run, frame);
      if (!frame.left_open_comments.empty())
        frame.actions.push_back(
            {WriteAction::Type::Text, inline_comments(frame.left_open_comments), std::nullopt, std::nullopt});
      continue;
    }
    stack.pop_back();
  }
}

}  // namespace zymc::rebuild
