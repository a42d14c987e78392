// The order fields and comments are written in: the field lines written ahead of a list
// field or an object array, the children held back past later fields, and which field
// each comment follows.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "json/json.hpp"
#include "parser/header.hpp"
#include "parser/utils.hpp"
#include "rebuild/field_order.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/probes.hpp"
#include "rebuild/run.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

bool joins_field_lines(const Run& run, const Json& object, const std::string* anchor, std::string_view content) {
  if (content.empty()) return false;
  // A table ends at its blank line, and a data block at its closing fence (unless the field
  // kept its section as text): an indented block after either is code of its own.
  if (anchor != nullptr) {
    const Json* syntax = member(object, keys::kSyntax);
    const std::string* word = syntax != nullptr ? text_member(*syntax, *anchor) : nullptr;
    if (word != nullptr &&
        (*word == "table" || ((*word == "yaml_object" || *word == "json_object") && !kept_as_text(object, *anchor))))
      return false;
  }
  if (content.front() == ' ' || content.front() == '\t') return true;
  if (anchor == nullptr || content.front() != '-') return false;
  if (content.size() > 1 && content[1] != ' ' && content[1] != '\t' && content[1] != '\n' && content[1] != '\r')
    return false;
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, *anchor) : nullptr;
  if (word == nullptr || *word != "markdown_list") return false;
  const Json* value = member(object, *anchor);
  // After an item written with another marker, a "-" item opens a list of its own.
  if (value != nullptr && value->is_array() && !value->empty() &&
      written_item_marks(object, *anchor, *value, list_item_texts(*value)).back().marker != '-')
    return false;
  return !(value != nullptr && value->is_array() && value->empty() && list_fills_no_array(run, *anchor, content));
}

bool child_after_field(const Run& run, const Json& object, const std::string& id, const std::string& anchor,
                       const std::string& later, std::int64_t field_level) {
  auto field = object.find(anchor);
  if (field == object.end() || keys::is_system_key(anchor)) return false;
  auto next = std::next(field);
  while (next != object.end() && keys::is_system_key(next.key())) ++next;
  if (next == object.end() || next.key() != later) return false;
  if (child_after_heading_fields(run, object, id, field, field_level)) return true;
  auto target = ref_target_id(field.value());
  if (!target || !find_child_object(run, id, *target, anchor)) return false;
  if (const Json* types = member(object, keys::kTypes); types != nullptr && types->is_object() && types->contains(anchor))
    return false;
  const std::string* word = syntax_word(object, later);
  if (word == nullptr || *word != "headers" || !next.value().is_array() || !next.value().empty()) return false;
  for (auto after = std::next(next); after != object.end(); ++after) {
    if (keys::is_system_key(after.key())) continue;
    return !written_as_heading(run, object, id, after.key());
  }
  return false;
}

namespace {

// Whether the object of `id` declares an object array on its own heading.
bool own_heading_array(const Json& object, const std::string& id) {
  const std::string* own = syntax_word(object, id);
  return own != nullptr && *own == "headers" && field_on_object_heading(object, id);
}

// Whether the field `it` is an object array other than the one on the object's own heading:
// its heading ends that one.
bool other_object_array(const Json& object, const std::string& id, const Json::const_iterator& it) {
  if (keys::is_system_key(it.key()) || it.key() == id) return false;
  const std::string* word = syntax_word(object, it.key());
  return word != nullptr && (*word == "headers" || *word == "table");
}

}  // namespace

bool own_array_open_at(const Json& object, const std::string& id, Json::const_iterator field) {
  if (!own_heading_array(object, id)) return false;
  for (auto earlier = object.begin(); earlier != field && earlier != object.end(); ++earlier)
    if (other_object_array(object, id, earlier)) return false;
  return true;
}

namespace {

// Whether a child heading written at the place of `field` would read back as an element of
// the object array declared on the object's own heading, which stays open under it until
// the heading of another object array of the object: one comes after `field`. When one
// before `field` ended that array already, the child goes past a later array only where
// its heading (at `child_line`) stood after that array's. `past_line` is set to the line
// of the heading of the array the child goes past (the first later one, or that one), where
// that is known.
bool element_until_later_array(const Json& object, const std::string& id, Json::const_iterator field,
                               std::optional<std::uint64_t> child_line, std::optional<std::uint64_t>& past_line) {
  if (!own_heading_array(object, id)) return false;
  const bool ended = !own_array_open_at(object, id, field);
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (!other_object_array(object, id, later)) continue;
    const std::optional<std::uint64_t> line = field_line(object, later.key());
    if (!ended || !child_line || !line || *line < *child_line) {
      past_line = line;
      return true;
    }
  }
  return false;
}

// The line of the heading written at its field's place for the child `target`: its own,
// or of a repeated id, that of its first map not written yet (the later ones may stand
// after later fields).
std::optional<std::uint64_t> line_written_at_field(const Run& run, const std::string& target) {
  if (auto repeated = run.maps_of_repeated_id.find(target); repeated != run.maps_of_repeated_id.end()) {
    for (const Json* map : repeated->second)
      if (!run.written_maps.contains(map)) return line_of(*map);
    return std::nullopt;
  }
  auto child = run.object_by_id.find(target);
  return child != run.object_by_id.end() ? line_of(*child->second) : std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> field_stood_at(const Run& run, const Json& object, const std::string& id,
                                            Json::const_iterator field) {
  std::optional<std::uint64_t> line = field_line(object, field.key());
  if (auto named = ref_target_id(field.value()); named && find_child_object(run, id, *named, field.key()))
    if (auto child = run.object_by_id.find(*named); child != run.object_by_id.end()) line = line_of(*child->second);
  return line;
}

namespace {

// The fields of `object` whose child stood after the child of a later field: it took the
// place of an earlier field of its name (a text or a field line, kept as a comment), which
// kept its place among the fields. Later fields count with the children they name that
// have no field line of their own. Worked out once per object, from the last field back.
const std::unordered_set<std::string>& fields_after_later_children(const Run& run, const Json& object,
                                                                   const std::string& id) {
  auto [known, added] = run.fields_after_later_children.try_emplace(&object);
  if (!added) return known->second;
  const Json* types = member(object, keys::kTypes);
  std::vector<Json::const_iterator> fields;
  for (auto field = object.begin(); field != object.end(); ++field)
    if (!keys::is_system_key(field.key())) fields.push_back(field);
  std::optional<std::uint64_t> earliest_later_child;
  for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
    const std::string& key = field->key();
    auto target = ref_target_id(field->value());
    const bool child = target && find_child_object(run, id, *target, key);
    const std::optional<std::uint64_t> line = field_stood_at(run, object, id, *field);
    if (child && line && earliest_later_child && *earliest_later_child < *line &&
        !run.maps_of_repeated_id.contains(*target) && !(types != nullptr && types->is_object() && types->contains(key)))
      known->second.insert(key);
    if (line && !field_line(object, key) && (!earliest_later_child || *line < *earliest_later_child))
      earliest_later_child = line;
  }
  return known->second;
}

}  // namespace

bool child_after_heading_fields(const Run& run, const Json& object, const std::string& id,
                                Json::const_iterator field, std::int64_t field_level,
                                std::optional<std::uint64_t>* until) {
  // Held back past later fields only for what their children's lines tell (see
  // fields_after_later_children): until the first of them that stood after it.
  auto until_later_field = [&] {
    if (!fields_after_later_children(run, object, id).contains(field.key())) return false;
    if (until != nullptr) *until = field_stood_at(run, object, id, field);
    return true;
  };
  auto target = ref_target_id(field.value());
  if (!target || !find_child_object(run, id, *target, field.key())) return false;
  const Json* types = member(object, keys::kTypes);
  if (types != nullptr && types->is_object() && types->contains(field.key())) return false;
  auto child = run.object_by_id.find(*target);
  const std::optional<std::uint64_t> child_line = child != run.object_by_id.end() ? line_of(*child->second) : std::nullopt;
  // Held back past a later array: when that array's heading stood before the child's, the
  // child waits only for the later fields that stood before it (written after all of them,
  // it would come after fields and comments that followed it).
  if (std::optional<std::uint64_t> past_line;
      element_until_later_array(object, id, field, line_written_at_field(run, *target), past_line)) {
    if (until != nullptr && past_line && child_line && *past_line < *child_line &&
        !run.maps_of_repeated_id.contains(*target))
      *until = child_line;
    return true;
  }
  if (run.maps_of_repeated_id.contains(*target)) return false;
  // A child that leaves a fence or an HTML comment open takes in whatever is written after
  // it: when every later field stood before its heading, it goes after them.
  if (child_line && comment_left_open(*child->second)) {
    bool later_before = false;
    for (auto later = std::next(field); later != object.end(); ++later) {
      if (keys::is_system_key(later.key())) continue;
      const std::optional<std::uint64_t> line = field_line(object, later.key());
      if (!line || *line > *child_line) return false;
      later_before = true;
    }
    if (later_before) return true;
  }
  const std::optional<std::size_t> kept_line = kept_field_line(object, field.key());
  if (!child_line || !kept_line) return until_later_field();
  // So is it when its heading stood after those of the later fields' children, and after
  // everything else they hold: written at its field's place, it would come first. (A comment
  // of theirs that leaves a fence open ran on to the end of the document: read after its
  // heading, it stood after it.)
  const Json* comments = member(object, keys::kComments);
  std::unordered_set<std::string_view> open_to_the_end;  // the fields such comments follow
  for (std::size_t i = *kept_line + 1; i < comments->size(); ++i) {
    const std::string* after = text_member((*comments)[i], "after");
    const std::string* content = text_member((*comments)[i], "content");
    if (after != nullptr && content != nullptr && with_open_fence_closed(*content) != *content)
      open_to_the_end.insert(*after);
  }
  bool later_child_before = false;
  bool later_after = false;
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (keys::is_system_key(later.key())) continue;
    if (open_to_the_end.contains(later.key())) later_after = true;
    const std::optional<std::uint64_t> line = field_stood_at(run, object, id, later);
    if (line && *line < *child_line && !field_line(object, later.key())) later_child_before = true;
    if (!line || *line > *child_line) later_after = true;
  }
  if (later_child_before && !later_after) return true;
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (keys::is_system_key(later.key())) continue;
    const std::string* word = syntax_word(object, later.key());
    if (word == nullptr || !is_heading_syntax(*word)) continue;
    const std::optional<std::uint64_t> line = field_line(object, later.key());
    if (!line || *line > *child_line) continue;
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      if (after != nullptr && *after == later.key() && content != nullptr &&
          opening_heading_level(*content) > field_level)
        return true;
    }
  }
  return until_later_field();
}

const std::string* field_named_by_comment(const Run& run, const Json& object, const std::string& id,
                                          std::string_view comment) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t level = opening_heading_level(line);
  if (level == 0) return nullptr;
  std::string_view text = line.substr(line.find('#') + static_cast<std::size_t>(level));
  // An annotation as the heading reads it ("[[a [b] c]]" holds brackets).
  std::uint64_t id_state = 0;
  const parser::HeadingInfo info = parser::parse_heading(text, id_state);
  if (!info.annotated) return nullptr;
  auto field = object.find(info.id);
  if (field == object.end() || keys::is_system_key(field.key())) return nullptr;
  // An object array keeps its place against a heading that names it again (one declared
  // on the object's own heading keeps such a heading under it).
  const std::string* word = syntax_word(object, field.key());
  const bool object_array = word != nullptr && (*word == "headers" || *word == "table") &&
                            !(field.key() == id && field_on_object_heading(object, field.key()));
  // One on the object's own heading without elements has no place after that heading: the
  // heading naming it stays among the object's own comments.
  if (!object_array && word != nullptr && field.key() == id && field_on_object_heading(object, field.key()) &&
      field->is_array() && field->empty())
    return nullptr;
  if (!object_array && names_children(run, object, id, field.key())) return nullptr;
  return &field.key();
}

namespace {

// Whether `comment` opens with an annotated heading that names a field of `object` that a
// child object took (see field_named_by_comment).
bool names_child_field(const Run& run, const Json& object, const std::string& id, std::string_view comment) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t level = opening_heading_level(line);
  if (level == 0) return false;
  std::uint64_t id_state = 0;
  const parser::HeadingInfo info =
      parser::parse_heading(line.substr(line.find('#') + static_cast<std::size_t>(level)), id_state);
  if (!info.annotated) return false;
  auto field = object.find(info.id);
  return field != object.end() && !keys::is_system_key(field.key()) && names_children(run, object, id, field.key());
}

}  // namespace

bool field_after(const Json& object, const std::string& anchor, const std::string& later) {
  if (anchor == keys::kSelf) return true;
  bool anchor_seen = false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == anchor) anchor_seen = true;
    if (it.key() == later) return anchor_seen && anchor != later;
  }
  return false;
}

std::vector<Json::const_iterator> fields_ahead_of(const Run& run, const Frame& frame, Json::const_iterator list) {
  std::vector<Json::const_iterator> ahead;
  const std::string* word = syntax_word(*frame.object, list.key());
  const bool empty_array = word != nullptr && *word == "headers" && list.value().is_array() && list.value().empty();
  if (word == nullptr || !(*word == "markdown_list" || *word == "headers")) return ahead;
  // After a paragraph kept after the list field they read back as fields, as they did
  // in the source: they stay there.
  if (frame.lines_under_heading.contains(list.key())) return ahead;
  if (auto comments = frame.comments_by_field.find(list.key());
      comments != frame.comments_by_field.end() && !comments->second.empty() &&
      plain_paragraph(last_block(comments->second.back())))
    return ahead;
  for (auto later = std::next(list); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    if (written_as_heading(run, *frame.object, frame.id, later.key())) {
      // Under the heading of an object array without elements, the field lines written
      // ahead of the list field or object array after it stand there too.
      if (empty_array) {
        const std::vector<Json::const_iterator> next = fields_ahead_of(run, frame, later);
        ahead.insert(ahead.end(), next.begin(), next.end());
      }
      break;
    }
    ahead.push_back(later);
  }
  // Under the heading of an object array without elements field lines read back as the
  // object's, but a heading among their comments would open an element there. (A heading
  // naming a field again must stay after the array it may name; so must one naming a field
  // that a child object took, whose key it would otherwise bring before the array's.)
  if (empty_array) {
    bool heading = false;
    bool naming = false;
    for (const Json::const_iterator& field : ahead) {
      auto comments = frame.comments_by_field.find(field.key());
      if (comments == frame.comments_by_field.end()) continue;
      for (const std::string& comment : comments->second) {
        heading = heading || holds_heading(comment);
        naming = naming || field_named_by_comment(run, *frame.object, frame.id, comment) != nullptr ||
                 names_child_field(run, *frame.object, frame.id, comment);
      }
    }
    if (!heading || naming) ahead.clear();
  }
  return ahead;
}

namespace {

// The field lines after an object array with elements that a paragraph kept after the
// array keeps under its heading, whatever their comments hold.
std::vector<Json::const_iterator> lines_under_array_heading(const Run& run, const Frame& frame,
                                                            Json::const_iterator array) {
  std::vector<Json::const_iterator> fields;
  const std::string* word = syntax_word(*frame.object, array.key());
  if (word == nullptr || *word != "headers" || !array.value().is_array() || array.value().empty() ||
      (array.key() == frame.id && field_on_object_heading(*frame.object, array.key())))
    return fields;
  auto comments = frame.comments_by_field.find(array.key());
  if (!frame.lines_under_heading.contains(array.key()) &&
      (comments == frame.comments_by_field.end() || comments->second.empty() ||
       !plain_paragraph(last_block(comments->second.back()))))
    return fields;
  for (auto later = std::next(array); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
    fields.push_back(later);
  }
  return fields;
}

}  // namespace

std::vector<Json::const_iterator> fields_before_elements(const Run& run, const Frame& frame,
                                                         Json::const_iterator array) {
  std::vector<Json::const_iterator> fields = lines_under_array_heading(run, frame, array);
  for (const Json::const_iterator& field : fields) {
    if (auto own = frame.comments_by_field.find(field.key()); own != frame.comments_by_field.end()) {
      for (const std::string& comment : own->second)
        if (holds_heading(comment)) return {};
    }
  }
  return fields;
}

bool written_ahead_of(const Run& run, const Frame& frame, const std::string& field, const std::string& named) {
  const auto it = frame.object->find(named);
  if (it == frame.object->end()) return false;
  const std::string* word = syntax_word(*frame.object, named);
  if (word == nullptr || *word == "headers" || *word == "table") return false;
  // The lines written ahead of a list field or object array go before the fields written
  // as headings that lead up to it, the field named among them.
  std::vector<Json::const_iterator> ahead;
  if (*word == "markdown_list")
    ahead = fields_ahead_of(run, frame, it);
  else if (written_as_heading(run, *frame.object, frame.id, named))
    ahead = fields_ahead_of_next(run, frame, std::next(it)).fields;
  return std::any_of(ahead.begin(), ahead.end(), [&](const Json::const_iterator& line) { return line.key() == field; });
}

std::string written_ahead(const Run& run, Frame& frame, const std::vector<Json::const_iterator>& fields,
                          std::optional<std::string_view> written) {
  std::string out;
  for (const Json::const_iterator& field : fields) {
    auto comments = frame.comments_by_field.find(field.key());
    std::string line = field_line(run, *frame.object, field.key(), field.value());
    // Each line after the first follows a field line of its own, where reading back stops.
    if (written) keep_apart_from_kept_list(run, out.empty() ? *written : std::string_view(out), line, field.key(), *frame.object);
    out += line;
    if (comments != frame.comments_by_field.end()) {
      std::vector<std::string> closed;
      for (const std::string& comment : comments->second) {
        std::string written = with_open_fence_closed(comment);
        (block_left_open_at(written) ? frame.left_open_comments : closed).push_back(std::move(written));
      }
      out += inline_comments(closed);
    }
    frame.written_ahead.insert(field.key());
  }
  return out;
}

void follow_elements_from_heading(const Run& run, Frame& frame) {
  for (auto array = frame.field; array != frame.fields_end; ++array) {
    const std::string* word = syntax_word(*frame.object, array.key());
    if (keys::is_system_key(array.key()) || word == nullptr || *word != "headers" || !array.value().is_array() ||
        array.value().empty() || (array.key() == frame.id && field_on_object_heading(*frame.object, array.key())))
      continue;
    std::vector<std::string> moved;
    std::vector<Json::const_iterator> fields = fields_ahead_of(run, frame, array);
    const bool under_heading = fields.empty();
    if (under_heading) fields = lines_under_array_heading(run, frame, array);
    for (const Json::const_iterator& field : fields) {
      auto comments = frame.comments_by_field.find(field.key());
      if (comments == frame.comments_by_field.end()) continue;
      std::vector<std::string>& own = comments->second;
      auto first = own.begin();
      if (moved.empty())
        first = std::find_if(own.begin(), own.end(),
                             [](const std::string& comment) { return opening_block_heading_level(comment) > 0; });
      std::move(first, own.end(), std::back_inserter(moved));
      own.erase(first, own.end());
    }
    if (moved.empty()) continue;
    // Past the comments moved there, the field lines still stand under the array's heading.
    if (under_heading) frame.lines_under_heading.insert(array.key());
    // One comment, led by its heading, so that all of it follows the elements.
    std::string joined = std::move(moved.front());
    for (auto it = std::next(moved.begin()); it != moved.end(); ++it) joined += "\n\n" + *it;
    frame.comments_by_field[array.key()].push_back(std::move(joined));
  }
}

FieldsAhead fields_ahead_of_next(const Run& run, const Frame& frame, Json::const_iterator from) {
  FieldsAhead ahead;
  for (auto it = from; it != frame.fields_end; ++it) {
    if (keys::is_system_key(it.key()) || frame.written_ahead.contains(it.key())) continue;
    if (!written_as_heading(run, *frame.object, frame.id, it.key())) break;
    ahead.fields = fields_ahead_of(run, frame, it);
    if (!ahead.fields.empty()) return ahead;
    ahead.behind_heading_field = true;
  }
  return {};
}

bool after_paragraph(const Frame& frame, const std::string& anchor) {
  auto placed = frame.comments_by_field.find(anchor);
  if (placed == frame.comments_by_field.end() || placed->second.empty()) return false;
  const std::string_view block = last_block(placed->second.back());
  return !block.empty() && block.front() != ' ' && block.front() != '\t' && !opens_with_item_marker(block);
}

const std::string* empty_object_array_after(const Run& run, const Frame& frame, const std::string& anchor,
                                            std::string_view comment) {
  const std::string_view first = unicode::trim(parser::first_line(comment));
  if (!first.starts_with("- ") || !parser::match_field_line(unicode::trim(first.substr(2))).has_value())
    return nullptr;
  auto field = frame.object->find(anchor);
  if (field == frame.object->end() || keys::is_system_key(anchor) ||
      written_as_heading(run, *frame.object, frame.id, anchor))
    return nullptr;
  for (auto it = std::next(field); it != frame.object->end(); ++it) {
    if (keys::is_system_key(it.key())) continue;
    const std::string* word = syntax_word(*frame.object, it.key());
    if (word != nullptr && *word == "headers" && it.value().is_array() && it.value().empty()) return &it.key();
    return nullptr;
  }
  return nullptr;
}

std::optional<std::uint64_t> next_line_in_object(const Run& run, const Frame& frame, std::uint64_t from,
                                                 const std::string* skipped, bool unwritten) {
  std::optional<std::uint64_t> to;
  auto bound = [&](std::optional<std::uint64_t> line) {
    if (line && *line > from && (!to || *line < *to)) to = line;
  };
  if (const Json* positions = member(*frame.object, keys::kPositions); positions != nullptr && positions->is_object())
    for (const Json& position : *positions) bound(position_line(position));
  if (const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id))
    for (const ChildRef& other : *children)
      if (other.map != nullptr && (skipped == nullptr || other.id != *skipped) &&
          !(unwritten && (run.written_maps.contains(other.map) ||
                          (!run.maps_of_repeated_id.contains(other.id) && run.written_ids.contains(other.id)))))
        bound(line_of(*other.map));
  return to;
}

std::vector<const Json*> maps_at_field(const Run& run, const Frame& frame, const std::string& target) {
  std::vector<const Json*> maps;
  if (!run.maps_of_repeated_id.contains(target)) return maps;
  const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id);
  if (children == nullptr) return maps;
  auto first = std::find_if(children->begin(), children->end(), [&](const ChildRef& child) {
    return child.id == target && child.map != nullptr && !run.written_maps.contains(child.map);
  });
  if (first == children->end()) return maps;
  const std::optional<std::uint64_t> from = line_of(*first->map);
  if (!from) return maps;
  const std::optional<std::uint64_t> to = next_line_in_object(run, frame, *from, &target, true);
  maps.push_back(first->map);
  for (auto it = std::next(first); it != children->end(); ++it) {
    if (it->id != target || it->map == nullptr || run.written_maps.contains(it->map)) continue;
    const std::optional<std::uint64_t> line = line_of(*it->map);
    if (!line || *line < *from || (to && *line >= *to)) break;
    maps.push_back(it->map);
  }
  return maps;
}

std::optional<std::size_t> last_field_line(const Run& run, const Frame& frame) {
  const Json* syntax = member(*frame.object, keys::kSyntax);
  std::optional<std::size_t> last;
  std::size_t position = 0;
  for (auto field = frame.field; field != frame.fields_end; ++field, ++position) {
    const std::string& key = field.key();
    if (keys::is_system_key(key)) continue;
    const std::string* word = syntax != nullptr ? text_member(*syntax, key) : nullptr;
    if (word != nullptr && is_heading_syntax(*word)) continue;
    auto target = ref_target_id(field.value());
    if ((target && find_child_object(run, frame.id, *target, key)) ||
        !resolve_child_ref(field.value(), run, frame.id, key).empty())
      continue;
    last = position;
  }
  return last;
}

bool inline_field_follows(const Run&, const Frame& frame) {
  return frame.last_field_line && *frame.last_field_line > frame.field_index;
}

bool field_line_after(const Run& run, const Frame& frame, Json::const_iterator field) {
  for (auto later = std::next(field); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    return !written_as_heading(run, *frame.object, frame.id, later.key());
  }
  return false;
}

bool field_line_after(const Run& run, const Frame& frame) { return field_line_after(run, frame, frame.field); }

bool empty_object_array_over_field_lines(const Run& run, const Frame& frame) {
  for (auto field = frame.field; field != frame.fields_end; ++field) {
    if (keys::is_system_key(field.key()) || frame.written_ahead.contains(field.key())) continue;
    const std::string* word = syntax_word(*frame.object, field.key());
    if (word == nullptr || !is_heading_syntax(*word)) return false;
    if (*word == "headers" && field.value().is_array() && field.value().empty()) return field_line_after(run, frame, field);
  }
  return false;
}

const std::vector<std::string>& comments_of(const Frame& frame, const std::string& key) {
  static const std::vector<std::string> kNoComments;
  auto it = frame.comments_by_field.find(key);
  return it != frame.comments_by_field.end() ? it->second : kNoComments;
}

std::vector<ChildRef> elements_before_field(const Run& run, const Frame& frame, const std::string& key) {
  std::vector<ChildRef> out;
  const std::optional<std::uint64_t> field_at = field_line(*frame.object, key);
  const std::string* parent_field = text_member(*frame.object, keys::kParentField);
  const Json* parent = member(*frame.object, keys::kParent);
  if (!field_at || parent_field == nullptr || parent == nullptr) return out;
  const std::optional<std::string> parent_id = ref_target_id(*parent);
  if (!parent_id || run.maps_of_repeated_id.contains(*parent_id) || run.maps_of_repeated_id.contains(frame.id))
    return out;
  auto owner = run.object_by_id.find(*parent_id);
  if (owner == run.object_by_id.end()) return out;
  const std::string* word = syntax_word(*owner->second, *parent_field);
  const Json* elements = member(*owner->second, *parent_field);
  if (word == nullptr || *word != "headers" || elements == nullptr || !elements->is_array()) return out;
  // Of a repeated id, the maps not written yet, in list order, and how many of them the
  // elements taken so far stand for: each place of the id writes the next of them.
  struct Maps {
    std::vector<const Json*> unwritten;
    std::size_t taken = 0;
  };
  std::unordered_map<std::string, Maps> repeated;
  // How many repeated ids taken leave maps of theirs behind.
  std::size_t incomplete = 0;
  bool after_object = false;
  for (const Json& element : *elements) {
    const std::optional<std::string> id = ref_target_id(element);
    if (!id) continue;
    if (!after_object) {
      after_object = *id == frame.id;
      continue;
    }
    if (run.written_ids.contains(*id)) break;
    const Json* map = nullptr;
    if (auto maps = run.maps_of_repeated_id.find(*id); maps != run.maps_of_repeated_id.end()) {
      auto [entry, added] = repeated.try_emplace(*id);
      if (added)
        for (const Json* m : maps->second)
          if (!run.written_maps.contains(m)) entry->second.unwritten.push_back(m);
      if (entry->second.taken == entry->second.unwritten.size()) break;
      map = entry->second.unwritten[entry->second.taken];
    } else if (auto it = run.object_by_id.find(*id); it != run.object_by_id.end()) {
      map = it->second;
    }
    const std::optional<std::uint64_t> line = map != nullptr ? line_of(*map) : std::nullopt;
    if (!line || *line >= *field_at) break;
    if (auto entry = repeated.find(*id); entry != repeated.end()) {
      const std::size_t taken = ++entry->second.taken;
      if (taken == 1) ++incomplete;
      if (taken == entry->second.unwritten.size()) --incomplete;
    }
    out.push_back({*id, map});
  }
  // A repeated id goes ahead only with every map of it left: a later place of it would
  // write the next map not written yet, which one written ahead would shift. The elements
  // from the last such id on stay at their places.
  while (incomplete > 0) {
    auto entry = repeated.find(out.back().id);
    if (entry != repeated.end()) {
      const std::size_t taken = entry->second.taken--;
      if (taken == entry->second.unwritten.size()) ++incomplete;
      if (taken == 1) --incomplete;
    }
    out.pop_back();
  }
  return out;
}

}  // namespace zymc::rebuild
