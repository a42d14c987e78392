// Heading levels: the level of each object, the bounds on the levels of roots, field
// headings and children that keep each heading out of a section it does not belong to, and
// the dropped headings written again to end such a section.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "parser/utils.hpp"
#include "rebuild/field_order.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/heading_levels.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/run.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::rebuild {

namespace {

std::int64_t cap_level(std::int64_t level) { return std::clamp<std::int64_t>(level, 0, kMaxHeadingLevel); }

}  // namespace

bool ends_own_section(std::string_view word, const Json& value) {
  if (word == "table") return value.is_array() && !value.empty();
  return (word == "yaml_object" || word == "json_object") && !value.is_string();
}

std::int64_t object_level(const Json& object, std::optional<std::int64_t> parent_level) {
  if (const Json* level = member(object, keys::kLevel)) {
    if (level->is_number_unsigned()) {
      return cap_level(static_cast<std::int64_t>(
          std::min<std::uint64_t>(level->get<std::uint64_t>(), kMaxHeadingLevel)));
    }
    if (level->is_number_integer() && level->get<std::int64_t>() >= 0) {
      return cap_level(level->get<std::int64_t>());
    }
  }
  if (parent_level) return cap_level(std::min<std::int64_t>(*parent_level, kMaxHeadingLevel) + 2);
  return 2;
}

namespace {

// Where a field stands among the fields of its object: whether a field written as a
// heading or a child object comes before it, and whether a field line comes right after it.
// Whether a field before it bounds the field headings after it (SectionLevels::field_cap):
// a field written as a heading other than one whose block ends its section, or the elements
// of the array on the object's own heading. Whether the field right before it is an object
// array without elements under a heading of its own, below which a field heading goes down
// by itself (SectionLevels::empty_array_heading_fits).
struct FieldPlace {
  bool heading_before = false;
  bool child_before = false;
  bool field_line_after = false;
  bool bounded_before = false;
  bool empty_array_before = false;
};

// The places of the fields of `object`, in one pass over them.
std::unordered_map<std::string, FieldPlace> field_places(const Run& run, const Json& object, const std::string& id) {
  std::unordered_map<std::string, FieldPlace> places;
  FieldPlace seen;
  FieldPlace* last = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (keys::is_system_key(it.key())) continue;
    const std::string* word = syntax_word(object, it.key());
    // The elements of an object array follow its heading (or the object's own) and move
    // down with the field headings: they are no child object before the fields after it.
    const bool object_array = word != nullptr && (*word == "headers" || *word == "table");
    const bool child = !object_array && names_children(run, object, id, it.key());
    const bool heading = child || (word != nullptr && is_heading_syntax(*word));
    if (last != nullptr) last->field_line_after = !heading;
    FieldPlace& place = places[it.key()];
    place = seen;
    place.field_line_after = false;
    last = &place;
    const bool own_heading = it.key() == id && field_on_object_heading(object, it.key());
    const bool empty = it.value().is_array() && it.value().empty();
    seen.heading_before = seen.heading_before || (word != nullptr && is_heading_syntax(*word));
    seen.child_before = seen.child_before || child;
    seen.bounded_before = seen.bounded_before || child ||
                          (word != nullptr && is_heading_syntax(*word) && !ends_own_section(*word, it.value()) &&
                           !(own_heading && empty));
    seen.empty_array_before = word != nullptr && *word == "headers" && empty && !own_heading;
  }
  return places;
}

// The level of a heading kept as a comment after a list field or an object array that
// stood at the field heading's level; 0 when there is none. Such a heading reads back so
// only with the field's heading at its level (see down_to_comment_heading and
// write_headers). After a list, that is a plain heading with a section of its own (one
// alone was a heading the list's section dropped) or one naming a field again; after an
// object array without elements, any heading, which would read back as its element; after
// the elements of the array `elements_of`, a heading that ended them. `list` is the list
// field's key, when the comments follow one.
std::int64_t heading_closing_field(const Frame& frame, const std::vector<std::string>& comments,
                                   const std::string* list, std::string_view elements_of = {}) {
  std::int64_t level = 0;
  const std::size_t from = elements_of.empty() ? 0 : comments_before_elements(comments, frame.levels.field);
  for (std::size_t i = from; i < comments.size(); ++i) {
    const std::string& comment = comments[i];
    const std::string_view line = parser::first_line(comment);
    const std::int64_t at =
        elements_of.empty() ? opening_heading_level(line) : heading_ending_elements(comment, elements_of);
    if (at <= frame.levels.field || (frame.levels.heading_cap && at > *frame.levels.heading_cap)) continue;
    if (list != nullptr && !heading_kept_at_list_level(comment, at, *frame.object, *list)) continue;
    level = std::min(at, kMaxHeadingLevel);
  }
  return level;
}

}  // namespace

std::size_t comments_among_maps(const Frame& frame, const std::vector<const Json*>& maps,
                                std::optional<std::int64_t> cap, const std::vector<std::string>& comments) {
  if (maps.size() < 2 || comments.empty()) return maps.size();
  const std::int64_t opening = opening_block_heading_level(comments.front());
  auto level_of = [&](const Json* map) {
    const std::int64_t level = object_level(*map, frame.level);
    return cap ? std::min(level, *cap) : level;
  };
  if (opening == 0 || level_of(maps.back()) >= opening) return maps.size();
  for (std::size_t at = maps.size() - 1; at-- > 0;)
    if (level_of(maps[at]) >= opening) return at + 1;
  return maps.size();
}

std::int64_t deepest_heading_after_sections(const Run& run, const Frame& frame) {
  std::int64_t deepest = 0;
  std::optional<std::unordered_map<std::string, FieldPlace>> places;
  // The shallowest heading of a comment deeper than the object's own; 0 when none.
  auto heading_in = [&](const std::string& comment) {
    const std::int64_t level = shallowest_heading(comment);
    return level > frame.level ? level : 0;
  };
  // The shallowest heading (0 when none) in the comments written before those of each
  // field: those of the object's own heading and of the fields before it. Found once.
  std::optional<std::unordered_map<std::string, std::int64_t>> shallowest_before_field;
  auto shallowest_before = [&](const std::string& anchor) {
    if (!shallowest_before_field) {
      shallowest_before_field.emplace();
      std::int64_t running = 0;
      auto take = [&](const std::string& key) {
        if (auto it = frame.comments_by_field.find(key); it != frame.comments_by_field.end())
          for (const std::string& comment : it->second) running = shallower_heading(running, heading_in(comment));
      };
      take(keys::kSelf);
      for (auto it = frame.object->begin(); it != frame.object->end(); ++it) {
        if (keys::is_system_key(it.key())) continue;
        shallowest_before_field->emplace(it.key(), running);
        take(it.key());
      }
    }
    auto it = shallowest_before_field->find(anchor);
    return it == shallowest_before_field->end() ? std::int64_t{0} : it->second;
  };
  // The shallowest heading (0 when none) in the comments of the fields after each field
  // that a field written as a heading follows: that field's heading would stand in its
  // section, below it. Found once.
  std::optional<std::unordered_map<std::string, std::int64_t>> shallowest_later_field;
  auto shallowest_after_field = [&](const std::string& anchor) {
    if (!shallowest_later_field) {
      shallowest_later_field.emplace();
      std::vector<const std::string*> fields;
      for (auto it = frame.object->begin(); it != frame.object->end(); ++it)
        if (!keys::is_system_key(it.key())) fields.push_back(&it.key());
      std::int64_t running = 0;
      bool heading_field_after = false;
      for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        shallowest_later_field->emplace(**it, running);
        if (auto comments = frame.comments_by_field.find(**it);
            heading_field_after && comments != frame.comments_by_field.end())
          for (const std::string& comment : comments->second) running = shallower_heading(running, heading_in(comment));
        heading_field_after = heading_field_after || written_as_heading(run, *frame.object, frame.id, **it);
      }
    }
    auto it = shallowest_later_field->find(anchor);
    return it == shallowest_later_field->end() ? std::int64_t{0} : it->second;
  };
  // An object array under a heading of its own, without elements (or with them).
  auto object_array = [&](const std::string& key, const std::string* word, const Json* value, bool elements) {
    return word != nullptr && *word == "headers" && value != nullptr && value->is_array() &&
           value->empty() != elements && !(key == frame.id && field_on_object_heading(*frame.object, key));
  };
  auto empty_object_array = [&](const std::string& key, const std::string* word, const Json* value) {
    return object_array(key, word, value, false);
  };
  // The shallowest heading (0 when none) that the field headings of the object, moved down
  // to `level` for a heading closing the field `key`, would stand in the section of: one
  // in the comments before that heading. Those after it end the object's section there and
  // take nothing from it, unless a field follows `key`: then those written before the last
  // field (the comments after that one follow every field heading).
  auto shallowest_around = [&](const std::string& key, std::int64_t level) {
    const std::string* last_field = nullptr;
    for (auto it = frame.object->find(key); it != frame.object->end(); ++it)
      if (it.key() != key && !keys::is_system_key(it.key())) last_field = &it.key();
    if (last_field != nullptr) return shallowest_before(*last_field);
    std::int64_t shallowest = shallowest_before(key);
    if (auto it = frame.comments_by_field.find(key); it != frame.comments_by_field.end()) {
      std::size_t closing = 0;
      for (std::size_t i = 0; i < it->second.size(); ++i)
        if (opening_heading_level(parser::first_line(it->second[i])) == level) closing = i;
      for (std::size_t i = 0; i <= closing && i < it->second.size(); ++i)
        shallowest = shallower_heading(shallowest, heading_in(it->second[i]));
    }
    return shallowest;
  };
  // Whether the field headings go down to `level`, that of a heading closing the field
  // `key`: a field written as a heading comes before it and no child does (nor, unless
  // `field_line_after` allows it, a field line right after it), and no shallower heading
  // stands in the comments before the headings moved.
  auto place_of = [&](const std::string& key) -> const FieldPlace* {
    if (!places) places = field_places(run, *frame.object, frame.id);
    auto place = places->find(key);
    return place == places->end() ? nullptr : &place->second;
  };
  auto all_go_down = [&](const std::string& key, std::int64_t level, bool field_line_after) {
    const FieldPlace* place = place_of(key);
    if (place == nullptr || !place->heading_before || place->child_before ||
        (!field_line_after && place->field_line_after))
      return false;
    const std::int64_t shallowest = shallowest_around(key, level);
    return shallowest == 0 || shallowest >= level;
  };
  // Whether the comments kept after the field `key` are written among the maps of the
  // repeated child it names.
  auto among_maps = [&](const std::string& key, const std::vector<std::string>& comments) {
    const Json* value = member(*frame.object, key);
    const std::optional<std::string> target = value != nullptr ? ref_target_id(*value) : std::nullopt;
    if (!target) return false;
    const std::vector<const Json*> maps = maps_at_field(run, frame, *target);
    return comments_among_maps(frame, maps, child_cap(run, frame, *target), comments) < maps.size();
  };
  for (const auto& [anchor, comments] : frame.comments_by_field) {
    if (anchor == keys::kSelf) continue;
    const std::string* word = syntax_word(*frame.object, anchor);
    // A heading that closed a list field, a text field or an object array without elements
    // at its heading's level, when a field written as a heading comes before it (and no
    // child object, and no field line right after it): down_to_comment_heading does not move
    // that field's heading down then, and the field headings before it would take it in
    // their sections, so all of them go down to the heading's level. So does one that ended
    // the elements of an object array whose heading a field before it bounds (write_headers
    // moves it down by itself otherwise).
    const bool list = word != nullptr && *word == "markdown_list";
    const bool text = word != nullptr && *word == "multiline_text";
    const FieldPlace* place = place_of(anchor);
    const bool elements = object_array(anchor, word, member(*frame.object, anchor), true) && place != nullptr &&
                          place->bounded_before && !place->empty_array_before;
    if (list || text || elements || empty_object_array(anchor, word, member(*frame.object, anchor))) {
      if (const std::int64_t level =
              heading_closing_field(frame, comments, list ? &anchor : nullptr, elements ? anchor : std::string_view());
          level > deepest && all_go_down(anchor, level, false))
        deepest = level;
      if (list) continue;
    }
    // The elements of an object array are deeper than its heading, and what follows them
    // is read as they are, within the array's section.
    const bool object_array = word != nullptr && (*word == "headers" || *word == "table");
    const bool child = !object_array && names_children(run, *frame.object, frame.id, anchor);
    if (!(word != nullptr && *word == "multiline_text") && !child) continue;
    // Comments written among the maps of a repeated child: the shallower map after them
    // ends their section.
    if (child && among_maps(anchor, comments)) continue;
    std::int64_t earlier = shallowest_before(anchor);
    // The shallowest heading of the comments after each one (0 when none).
    std::vector<std::int64_t> shallowest_after(comments.size(), 0);
    for (std::size_t i = comments.size(); i-- > 1;)
      shallowest_after[i - 1] = shallower_heading(shallowest_after[i], heading_in(comments[i]));
    std::optional<bool> heading_field_after;
    for (std::size_t i = 0; i < comments.size(); ++i) {
      const std::string& comment = comments[i];
      const std::string_view line = parser::first_line(comment);
      const std::int64_t level = opening_heading_level(line);
      const std::int64_t before = earlier;
      earlier = shallower_heading(earlier, heading_in(comment));
      if (level <= deepest) continue;
      // Field headings moved below a shallower heading written before the comment would
      // read back in its section; so would those of the fields after a shallower heading
      // written after it (after this field or a later one).
      if (before != 0 && before < level) continue;
      if (const std::int64_t later = shallowest_after_field(anchor); later != 0 && later < level) continue;
      if (shallowest_after[i] != 0 && shallowest_after[i] < level) {
        if (!heading_field_after) {
          heading_field_after = false;
          auto it = frame.object->find(anchor);
          for (it = it == frame.object->end() ? it : std::next(it); it != frame.object->end() && !*heading_field_after; ++it)
            heading_field_after = !keys::is_system_key(it.key()) && written_as_heading(run, *frame.object, frame.id, it.key());
        }
        if (*heading_field_after) continue;
      }
      // An annotation as the heading reads it ("[[#a]]" names a field there); after a
      // child, a plain heading too, which the child's section would take as well.
      if (child || heading_line_info(line, level).annotated)
        deepest = std::min(level, kMaxHeadingLevel);
    }
  }
  // A list's section keeps a deeper annotated heading as a comment; at the list heading's
  // level or above, that heading would open what it names (one naming a field again opens
  // nothing there). So it keeps a deeper plain heading while the object array on the
  // object's own heading is open: at the list heading's level, that heading would read back
  // as the array's element. The field headings stay above the shallowest such heading.
  std::int64_t kept_in_list = 0;
  for (const auto& [anchor, comments] : frame.comments_by_field) {
    const std::string* word = syntax_word(*frame.object, anchor);
    if (word == nullptr || *word != "markdown_list") continue;
    const bool array_open = own_array_open_at(*frame.object, frame.id, frame.object->find(anchor));
    for (const std::string& comment : comments) {
      const std::int64_t level = opening_heading_level(comment);
      const std::string_view line = parser::first_line(comment);
      if (level <= frame.level) continue;
      if (annotated_heading(line, level) ? !names_field_again(line, level, *frame.object, anchor)
                                         : array_open)
        kept_in_list = shallower_heading(kept_in_list, level);
    }
  }
  auto below_list_headings = [&](std::int64_t level) { return kept_in_list == 0 || level < kept_in_list; };
  if (!below_list_headings(deepest)) deepest = 0;
  // So does a heading kept after the field lines under an object array without elements
  // (they stand in its section) when a field written as a heading comes before the array:
  // that field's heading would bound the array's, which could not go down to it.
  for (auto it = frame.object->begin(); it != frame.object->end(); ++it) {
    if (keys::is_system_key(it.key()) || !empty_object_array(it.key(), syntax_word(*frame.object, it.key()), &it.value()))
      continue;
    std::vector<std::string> under;
    for (auto later = std::next(it); later != frame.object->end(); ++later) {
      if (keys::is_system_key(later.key())) continue;
      if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
      if (auto comments = frame.comments_by_field.find(later.key()); comments != frame.comments_by_field.end())
        under.insert(under.end(), comments->second.begin(), comments->second.end());
    }
    if (const std::int64_t level = under.empty() ? 0 : heading_closing_field(frame, under, nullptr);
        level > deepest && below_list_headings(level) && all_go_down(it.key(), level, true))
      deepest = level;
  }
  return deepest;
}

void cap_field_headings(Frame& frame, std::string_view text, std::string_view open_array) {
  const std::int64_t level = shallowest_heading(text, open_array);
  frame.levels.cap_field_headings_at(level);
  frame.levels.heading_after_child_at(level);
}

std::optional<std::string> root_section_end_before(const Run& run, const Json& object) {
  const std::optional<std::uint64_t> line = line_of(object);
  if (!line || !run.last_root_line) return std::nullopt;
  // The last one before it.
  auto skipped = std::lower_bound(run.skipped_headings.begin(), run.skipped_headings.end(), *line,
                                  [](const auto& entry, std::uint64_t at) { return entry.first < at; });
  if (skipped == run.skipped_headings.begin() || (--skipped)->first <= *run.last_root_line) return std::nullopt;
  // Written as reported, it has to read back as such a heading again.
  std::string heading = "# " + skipped->second;
  const Json& doc = run.parsed(heading + "\n");
  if (doc.size() != 1) return std::nullopt;
  const std::string* type = text_member(doc.front(), "type");
  const std::string* reference = text_member(doc.front(), "reference");
  if (type == nullptr || *type != "explicit_system_type" || reference == nullptr || *reference != skipped->second)
    return std::nullopt;
  return heading;
}

void end_root_section(Run& run, const std::string& heading) {
  std::string& out = run.output;
  if (!out.empty() && out.back() != '\n') out += "\n";
  if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
  out += heading + "\n\n";
  run.roots.end_all();
}

void end_own_section_before(Run& run, const Frame& frame, const std::string& key, const std::string& word) {
  if (word != "markdown_list" && word != "multiline_text") return;
  if (key == frame.id || !field_on_object_heading(*frame.object, frame.id)) return;
  const std::optional<std::uint64_t> from = line_of(*frame.object);
  const std::optional<std::uint64_t> to = field_line(*frame.object, key);
  if (!from || !to) return;
  auto skipped = std::lower_bound(run.skipped_headings.begin(), run.skipped_headings.end(), *to,
                                  [](const auto& entry, std::uint64_t line) { return entry.first < line; });
  if (skipped == run.skipped_headings.begin() || (--skipped)->first <= *from) return;
  const std::string heading = std::string(static_cast<std::size_t>(frame.levels.field), '#') + " " + skipped->second;
  std::string& out = run.output;
  if (!out.empty() && !ends_with_blank_line(out)) out += out.back() == '\n' ? "\n" : "\n\n";
  out += heading + "\n\n";
}

std::optional<std::int64_t> child_cap(const Run& run, const Frame& frame, const std::string& id) {
  if (!frame.levels.heading_after_child) return frame.levels.child_cap;
  auto it = run.object_by_id.find(id);
  if (it != run.object_by_id.end() && it->second->is_object()) {
    const std::string* kind = text_member(*it->second, keys::kKind);
    if (kind != nullptr && *kind != kinds::kObject) return std::nullopt;
  }
  return std::min(frame.levels.child_cap.value_or(kMaxHeadingLevel), *frame.levels.heading_after_child);
}

std::optional<std::int64_t> cap_children_after(const Run& run, Frame& frame, const std::string& id) {
  auto it = run.object_by_id.find(id);
  if (it == run.object_by_id.end() || !it->second->is_object()) return std::nullopt;
  std::int64_t level = object_level(*it->second, frame.level);
  if (const std::optional<std::int64_t> cap = child_cap(run, frame, id)) level = std::min(level, *cap);
  frame.levels.heading_after_child.reset();
  if (level > frame.level) frame.levels.child_written_at(level);
  return level;
}

void note_heading_after_child(Frame& frame, std::string_view written) {
  const std::int64_t level = shallowest_heading(written);
  frame.levels.heading_after_child_at(level);
  if (level > frame.level && frame.levels.child_cap && level <= *frame.levels.child_cap)
    frame.levels.heading_after_child = level;
}

std::string dropped_heading_after_child(const Run& run, const Frame& frame, const std::string& child_id,
                                        std::optional<std::int64_t> cap, const std::vector<std::string>& comments) {
  const std::int64_t level = frame.level + 1;
  if (comments.empty() || run.dropped_headings.empty() || frame.level < 1 || level > kMaxHeadingLevel ||
      run.maps_of_repeated_id.contains(child_id))
    return {};
  auto found = run.object_by_id.find(child_id);
  if (found == run.object_by_id.end() || !found->second->is_object()) return {};
  const Json& child = *found->second;
  std::int64_t child_level = object_level(child, frame.level);
  if (cap && *cap >= 1) child_level = std::min(child_level, *cap);
  const std::int64_t opening = opening_block_heading_level(comments.front());
  const std::optional<std::uint64_t> from = line_of(child);
  if (opening <= child_level || !from) return {};
  const std::optional<std::uint64_t> to = next_line_in_object(run, frame, *from, nullptr);
  // The last one before that line.
  auto dropped = to ? std::lower_bound(run.dropped_headings.begin(), run.dropped_headings.end(), *to,
                                       [](const auto& entry, std::uint64_t at) { return entry.first < at; })
                    : run.dropped_headings.end();
  if (dropped == run.dropped_headings.begin() || (--dropped)->first <= *from) return {};
  // Written under an object, it has to read back as a heading that opens nothing again.
  const std::string heading = std::string(static_cast<std::size_t>(level), '#') + " " + dropped->second;
  const Json& doc = run.parsed(std::string(static_cast<std::size_t>(frame.level), '#') + " [[o]]\n" + heading + "\n");
  const bool reads_back = std::any_of(doc.begin(), doc.end(), [](const Json& object) {
    const std::string* type = text_member(object, "type");
    const Json* line = member(object, "line");
    return type != nullptr && (*type == "explicit_system_type" || *type == "invalid_id_character") &&
           line != nullptr && *line == 2;
  });
  return reads_back ? "\n" + heading + "\n" : std::string();
}

}  // namespace zymc::rebuild
