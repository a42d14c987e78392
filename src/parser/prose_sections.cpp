// Headings inside objects that declare nothing: the heading and its section are kept
// verbatim as one comment of the enclosing object.
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

using md::EventKind;
using md::Tag;

namespace {

// Whether the reference text `value` of the field `key` names a child filed under that
// field: its id is the key, or ends in "." and the key.
bool names_child(std::string_view value, std::string_view key) {
  const std::string_view target = syntax::reference_target(value).value_or(std::string_view());
  return target == key ||
         (target.size() > key.size() && target.ends_with(key) && target[target.size() - key.size() - 1] == '.');
}

}  // namespace

std::string section_comment_anchor(const ParseState& st, const std::string& parent_id) {
  if (st.current) return st.current->comment_anchor;
  const Json* map = st.objects.find(parent_id);
  if (map != nullptr) {
    if (auto field = field_of_last_comment(*map)) return *field;
  }
  if (map != nullptr && map->is_object() && !map->empty()) {
    std::vector<std::pair<std::string, const Json*>> user;
    for (auto it = map->begin(); it != map->end(); ++it)
      if (!keys::is_system_key(it.key())) user.emplace_back(it.key(), &it.value());
    // The text field stored last, while no field (a child's) came after it.
    if (st.last_stored_field && st.last_stored_field->first == parent_id && !user.empty() &&
        user.back().first == st.last_stored_field->second)
      return st.last_stored_field->second;
    // The field that names a child object (its value refers to the child by an id that ends
    // in the field's name): the section followed that child, the one opened last. A field
    // holding a reference to any other object stands where it was written, maybe long before.
    if (!st.heading_stack.empty() && st.heading_stack.back().id == parent_id) {
      const std::string& last_child = st.heading_stack.back().last_child_field;
      auto field = map->find(last_child);
      if (!last_child.empty() && field != map->end() && field->is_string() &&
          names_child(field->get_ref<const std::string&>(), last_child))
        return last_child;
    }
    for (auto it = user.rbegin(); it != user.rend(); ++it) {
      const Json& v = *it->second;
      if (!v.is_string()) continue;
      const auto& s = v.get_ref<const std::string&>();
      if (names_child(s, it->first)) return it->first;
    }
    if (!user.empty()) return user.back().first;
  }
  return keys::kSelf;
}

std::size_t capture_prose_section(ParseState& st, const HeadingInfo& /*info*/,
                                  const std::string& parent_id, std::size_t end_index) {
  md::EventStream& events = st.ev();
  std::size_t end_offset = st.source.size();
  std::optional<std::size_t> resume;
  std::size_t depth = 0;
  for (std::size_t i = end_index + 1; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (!outside_containers(e, depth) || !(e.kind == EventKind::Start && e.tag == Tag::Heading)) continue;
    if (e.heading_level <= st.heading.level) {
      end_offset = e.start;
      resume = i;
      break;
    }
    // A sub-heading: its text decides whether it ends the section.
    std::string text;
    std::size_t j = i + 1;
    for (; events.has(j); ++j) {
      const md::Event& t = events[j];
      if (t.kind == EventKind::End && t.tag == Tag::Heading) break;
      if (t.kind == EventKind::Text) text.append(t.text);
      if (t.kind == EventKind::Code) {
        text.push_back('`');
        text.append(t.text);
        text.push_back('`');
      }
    }
    HeadingInfo sub = parse_heading(text, st.id_rng_state);
    if (sub.kind) {
      end_offset = e.start;
      resume = i;
      break;
    }
    if (sub.annotated) {
      std::vector<PatternMatch> found = find_annotations(text);
      if (!found.empty() && found.front().group_end > found.front().group_start) {
        Json& err = st.push_error("structured_in_textblock");
        err["reference"] = text.substr(found.front().group_start,
                                       found.front().group_end - found.front().group_start);
        err["line"] = st.offset_line(e.start);
      }
    }
    if (!events.has(j)) break;
    i = j;
  }
  // No heading ends the section: it runs to the end, and so does the walk.
  if (!resume) resume = events.count();
  std::string content = source_trimmed(st.slice(st.heading.offset, end_offset));
  // The link reference definitions of the section are part of its text.
  skip_definitions(st, end_offset);
  std::string anchor = section_comment_anchor(st, parent_id);
  if (st.current) {
    st.current->comments.push_back({anchor, content});
  } else if (Json* map = st.objects.find(parent_id)) {
    append_stored_comment(*map, anchor, content);
  }
  return *resume;
}

}  // namespace zymc::parser
