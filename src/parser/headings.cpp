// Heading ends: the heading stack, and what a heading that is no field of an earlier
// heading becomes (text field, object, text block or error).
#include <algorithm>

#include "markdown/block_scan.hpp"
#include "parser/heading_fields.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/blanks.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

using md::EventKind;
using md::Tag;

bool is_heading_start(const md::Event& e) {
  return e.kind == EventKind::Start && e.tag == Tag::Heading;
}

// Whether the first list item of the section is written like a field ("- key:").
bool first_item_is_field(const ParseState& st, std::size_t from) {
  md::EventStream& events = st.ev();
  bool list_open = false;
  std::size_t item_start = 0;
  for (std::size_t i = from; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (is_heading_start(e)) return false;
    if (e.kind == EventKind::Start && e.tag == Tag::List) list_open = true;
    if (e.kind == EventKind::End && e.tag == Tag::List) list_open = false;
    if (e.kind == EventKind::Start && e.tag == Tag::Item) item_start = e.start;
    if (e.kind == EventKind::End && e.tag == Tag::Item && list_open)
      return matches_field_prefix(st.slice(item_start, e.end));
  }
  return false;
}

// Whether a deeper heading of the section carries an annotation outside inline code.
bool scan_anchor_lines(const ParseState& st, std::size_t from, std::uint8_t level) {
  md::EventStream& events = st.ev();
  for (std::size_t i = from; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (!is_heading_start(e)) continue;
    if (e.heading_level <= level) return false;
    if (contains_anchor(remove_code_spans(st.slice(e.start, e.end)))) return true;
  }
  return false;
}

// The text of the heading whose Start event is at `start`: Text as delivered, inline code
// wrapped in one backtick. `end` receives the index of its End event.
std::string gather_heading_text(const ParseState& st, std::size_t start, std::size_t& end) {
  md::EventStream& events = st.ev();
  std::string text;
  std::size_t i = start + 1;
  for (; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (e.kind == EventKind::End && e.tag == Tag::Heading) break;
    if (e.kind == EventKind::Text) text.append(e.text);
    if (e.kind == EventKind::Code) {
      text.push_back('`');
      text.append(e.text);
      text.push_back('`');
    }
  }
  end = events.has(i) ? i : i - 1;
  return text;
}

std::size_t section_end_offset(const ParseState& st, std::size_t index) {
  return st.ev().has(index) ? st.ev()[index].start : st.source.size();
}

std::string parent_text(const ParseState& st, const std::string& parent_id) {
  const Json* map = st.objects.find(parent_id);
  if (map != nullptr && map->is_object()) {
    auto it = map->find(keys::kId);
    if (it != map->end() && it->is_string()) return it->get<std::string>();
  }
  return parent_id;
}

// Sets a key of a JSON map in place, or appends it.
void ensure_map_entry(Json& map, const char* key, const std::string& field, Json value) {
  if (!map.contains(key)) map[key] = Json::object();
  Json& inner = map[key];
  if (inner.is_object()) inner[field] = std::move(value);
}

// The section of a "text" heading (or one that reads as text) becomes one string field.
std::size_t capture_text_field(ParseState& st, const HeadingInfo& info,
                               const std::optional<std::string>& parent_id,
                               std::size_t end_index) {
  md::EventStream& events = st.ev();
  std::size_t section_end = next_heading_index(st, end_index + 1, st.heading.level);
  const std::size_t value_end = section_end_offset(st, section_end);
  // A section opening with indented code keeps that code's indentation: trimmed, its first
  // line would read as a paragraph, or as a fence taking in all that follows.
  const md::Event* first = end_index + 1 < section_end ? &events[end_index + 1] : nullptr;
  std::string value = first != nullptr && first->kind == md::EventKind::Start &&
                              first->tag == md::Tag::CodeBlock && !first->fenced
                          ? code_block_source(st, first->start, value_end, false)
                          : source_trimmed(st.slice(events[end_index].end, value_end));
  // The link reference definitions of the section are part of its text.
  skip_definitions(st, value_end);
  const std::string& id = info.id;
  FieldPosition pos{st.heading.line, heading_field_column(st, id)};
  if (st.current) {
    ObjectRecord& cur = *st.current;
    cur.fields.set(id, value);
    cur.types.set(id, "string");
    cur.syntax.set(id, "multiline_text");
    cur.comment_anchor = id;
    st.last_stored_field.reset();
    cur.set_position(id, pos);
    st.label_field(cur.id, id, info.label);
  } else if (parent_id && st.objects.contains(*parent_id)) {
    Json& map = *st.objects.find(*parent_id);
    map[id] = value;
    st.last_stored_field = std::make_pair(*parent_id, id);
    ensure_map_entry(map, keys::kTypes, id, "string");
    ensure_map_entry(map, keys::kSyntax, id, "multiline_text");
    if (st.with_positions) ensure_map_entry(map, keys::kPositions, id, position_json(pos));
    if (!st.heading_stack.empty() && st.heading_stack.back().id == *parent_id)
      st.heading_stack.back().set_field_position(id, pos);
    st.label_field(*parent_id, id, info.label);
  }
  return section_end;
}

// The value of the field `name` in the stored map of `parent_id`; null when it has none.
const Json* stored_field(const ParseState& st, const std::string& parent_id, const std::string& name) {
  const Json* map = st.objects.find(parent_id);
  if (map == nullptr || !map->is_object()) return nullptr;
  auto it = map->find(name);
  return it == map->end() ? nullptr : &*it;
}

// Whether the stored object `parent_id` is a field heading without an object of its own,
// named `name` (it records the syntax of its own field).
bool stands_for_own_field(const ParseState& st, const std::string& parent_id, const std::string& name) {
  if (name != parent_id) return false;
  const Json* map = st.objects.find(parent_id);
  if (map == nullptr || !map->is_object()) return false;
  auto syntax = map->find(keys::kSyntax);
  return syntax != map->end() && syntax->is_object() && syntax->contains(name);
}

// Whether the heading just read names the open object array of `parent_id` from deeper
// in that array's own section.
bool names_open_array(const ParseState& st, const std::string& parent_id, const std::string& name) {
  return st.array_context && st.array_context->parent == parent_id && st.array_context->field == name &&
         st.array_context->level < st.heading.level;
}

// Whether an element of the open object array has been read: its owner's field lists it.
bool open_array_has_elements(const ParseState& st) {
  const Json* owner = st.objects.find(st.array_context->parent);
  if (owner == nullptr || !owner->is_object()) return false;
  auto list = owner->find(st.array_context->field);
  return list != owner->end() && list->is_array() && !list->empty();
}

// Whether the parent already has the field `name`. The object array that a deeper heading
// of its own section declares again is not a new field (that heading is kept apart). A
// field heading that had no object to belong to stands for its own field.
bool parent_has_field(const ParseState& st, const std::string& parent_id, const std::string& name) {
  if (names_open_array(st, parent_id, name)) return false;
  if (st.current && st.current->id == parent_id) return st.current->fields.contains(name);
  return stored_field(st, parent_id, name) != nullptr || stands_for_own_field(st, parent_id, name);
}

// Whether the stored object `parent_id` has the object array `name` (filled by element
// headings or a table, or without elements yet).
bool stored_object_array(const ParseState& st, const std::string& parent_id, const std::string& name) {
  const Json* map = st.objects.find(parent_id);
  if (map == nullptr || !map->is_object()) return false;
  auto syntax = map->find(keys::kSyntax);
  if (syntax == map->end() || !syntax->is_object()) return false;
  auto word = syntax->find(name);
  return word != syntax->end() && (*word == "headers" || *word == "table");
}

// A field heading that cannot give its parent the field it names: a name beginning with
// "__" (the object's system keys; a field line cannot write them either), or a field the
// parent already has (a field line, a field heading or a child object of that name:
// the later one would take the earlier one's place, and a child object whose field a
// later heading took would, written back, take that heading's place in turn). As with a
// repeated key in a list of fields, such a heading is kept as text: it and its section
// become one comment of the parent, after the field of that name when nothing came after
// it, else after what the parent received last, as a plain heading's section is.
bool field_name_refused(const ParseState& st, const std::string& parent_id, const std::string& name) {
  return keys::is_system_key(name) || parent_has_field(st, parent_id, name);
}

// Whether `name` is the parent's last field: a comment after it comes after everything
// the parent holds.
bool last_field_is(const ParseState& st, const std::string& parent_id, const std::string& name) {
  if (st.current && st.current->id == parent_id) {
    const auto& entries = st.current->fields.entries();
    return !entries.empty() && entries.back().first == name;
  }
  const Json* map = st.objects.find(parent_id);
  if (map == nullptr || !map->is_object()) return false;
  const std::string* last = nullptr;
  for (auto it = map->begin(); it != map->end(); ++it)
    if (!keys::is_system_key(it.key())) last = &it.key();
  return last != nullptr && *last == name;
}

// Keeps a heading refused by `field_name_refused` as a comment. Returns where the walk
// resumes (the end of the heading's section).
std::size_t keep_field_heading_as_comment(ParseState& st, const std::string& parent_id,
                                          const std::string& name, std::size_t end_index) {
  const std::size_t section_end = next_heading_index(st, end_index + 1, st.heading.level);
  std::string content = source_trimmed(st.slice(st.heading.offset, section_end_offset(st, section_end)));
  skip_definitions(st, section_end_offset(st, section_end));
  const std::string anchor = last_field_is(st, parent_id, name) ? name : section_comment_anchor(st, parent_id);
  if (st.current && st.current->id == parent_id)
    append_comment(*st.current, anchor, content);
  else if (Json* map = st.objects.find(parent_id))
    append_stored_comment(*map, anchor, content);
  return section_end;
}

const Json* member_of(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

bool is_blank_line(std::string_view line) { return unicode::trim(line).empty(); }

// Where the field `name` of the finished parent on top of the heading stack stands (its
// line, 1-based, within the source); nothing when it is not known.
const FieldPosition* stacked_field_position(const ParseState& st, const std::string& name) {
  if (st.heading_stack.empty()) return nullptr;
  const FieldPosition* pos = st.heading_stack.back().field_positions.find(name);
  if (pos == nullptr || pos->line < 1 || pos->line > st.lines.size()) return nullptr;
  return pos;
}

// The column where the text of the list item opening `line` starts; 0 when it opens none.
std::size_t item_content_column(std::string_view line) {
  const std::size_t indent = line.find_first_not_of(' ');
  md::scan::ListMarker marker;
  if (indent == std::string_view::npos || indent > 3 || !md::scan::list_marker(line, indent, line.size(), marker))
    return 0;
  const std::size_t after = indent + marker.length;
  const std::size_t text = std::min(line.find_first_not_of(' ', after), line.size());
  return text - after >= 1 && text - after <= 4 ? text : after + 1;
}

namespace {

// Whether `line`, a line of a field line's item whose text starts at `column`, opens a block
// that ends the field's text (a fence, quote, rule, heading or HTML block): the item keeps
// that block apart from the field, as a comment of its own.
bool opens_block_after_field_text(std::string_view line, std::size_t column) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  if (indent >= column + 4 || indent == line.size()) return false;
  md::scan::FenceOpen fence;
  return line[indent] == '>' || opening_heading_level(line.substr(std::min(indent, column))) > 0 ||
         md::scan::fence_open(line, indent, line.size(), fence) ||
         md::scan::thematic_break(line, indent, line.size()) ||
         md::scan::html_block_start(line, indent, line.size(), false) > 0;
}

// The columns that the blanks opening `line` take, a tab reaching to the next multiple of 4.
std::size_t indent_columns(std::string_view line) {
  std::size_t columns = 0;
  for (char c : line) {
    if (c == ' ')
      ++columns;
    else if (c == '\t')
      columns += 4 - columns % 4;
    else
      break;
  }
  return columns;
}

// Whether `line`, indented less than the text of the item above it, goes on with that
// text (a lazy continuation line): it opens no block and no list item of its own. Indented
// four columns or more, it opens none (no code block interrupts a paragraph).
bool continues_lazily(std::string_view line) {
  if (indent_columns(line) >= 4) return true;
  // Under four columns, the line is indented with blanks alone.
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  md::scan::ListMarker marker;
  return !opens_block_after_field_text(line, 0) && !md::scan::list_marker(line, indent, line.size(), marker);
}

}  // namespace

// The source of the field `name` of the finished parent on top of the heading stack: a
// text field's heading (with its underline, when it has one) and value, or a field
// line's item (its first line and the lines that go on with it, indented into its text or
// lazy, up to `end_line`, the heading that replaces it, a heading not indented into the
// item, or a block opening in the item, unless the field is a `block_value` whose lines
// those are).
// The blocks that the reading found nested in the item (a sub-list, say) are kept apart,
// after the field: its source ends where they start. Nothing when the field's line is not
// known.
std::optional<std::string> field_source(const ParseState& st, const std::string& name, const Json& value,
                                        bool text_field, bool block_value, std::size_t end_line) {
  const FieldPosition* position = stacked_field_position(st, name);
  if (position == nullptr) return std::nullopt;
  if (position->blocks_line > position->line) end_line = std::min<std::size_t>(end_line, position->blocks_line);
  std::size_t at = position->line - 1;
  std::string out(unicode::trim(st.lines[at]));
  if (out.empty()) return std::nullopt;
  if (text_field) {
    if (out.front() != '#' && at + 1 < st.lines.size()) out += "\n" + std::string(unicode::trim(st.lines[at + 1]));
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
      out += "\n\n" + value.get<std::string>();
    return out;
  }
  const std::size_t column = item_content_column(st.lines[at]);
  for (++at; at < st.lines.size() && at + 1 < end_line; ++at) {
    const std::string_view line = st.lines[at];
    if (is_blank_line(line)) break;
    // A line indented less than the item's text stands outside the item (a list of its
    // own, say) unless it goes on with that text lazily.
    const std::size_t indent = indent_columns(line);
    if ((indent == 0 || indent < column) && !continues_lazily(line)) break;
    if (opening_heading_level(line) > 0 && line.find_first_not_of(' ') < column) break;
    if (!block_value && opens_block_after_field_text(line, column)) break;
    out += "\n";
    out.append(unicode::trim_end(line));
  }
  return out;
}

// The source of the field `name` of the finished parent on top of the heading stack,
// written as a heading of its own (a map, list or embedded block): its heading line and
// the section after it, up to the next heading of its level or a higher one outside code
// fences, or up to `end_line` (the heading that replaces it); nothing when the field's
// line is not known or is no heading.
std::optional<std::string> heading_field_source(const ParseState& st, const std::string& name,
                                                std::size_t end_line) {
  const FieldPosition* found = stacked_field_position(st, name);
  if (found == nullptr) return std::nullopt;
  const std::size_t line = found->line;
  const std::size_t level = opening_heading_level(st.lines[line - 1]);
  if (level == 0) return std::nullopt;
  // A field line of the parent read from the section (after a list it ended) stays the
  // parent's: the kept source ends before it, and before the heading of a child object.
  if (const std::uint32_t next = st.heading_stack.back().field_line_after(static_cast<std::uint32_t>(line));
      next > line && next < end_line)
    end_line = next;
  const std::vector<std::uint64_t>& children = st.heading_stack.back().child_lines;
  if (auto child = std::upper_bound(children.begin(), children.end(), line); child != children.end())
    end_line = std::min<std::size_t>(end_line, *child);
  std::size_t end = line;
  md::scan::LineFences fences;
  for (; end < st.lines.size() && end + 1 < end_line; ++end) {
    std::string_view text = st.lines[end];
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (fences.step(text) || fences.open()) continue;
    if (const std::size_t at = opening_heading_level(text); at > 0 && at <= level) break;
  }
  return source_trimmed(text_between_lines(st.lines, line, end + 1));
}

// Where `text` ends in `source` found from `from` on as whole lines (its first line may
// stand indented there: a comment has it trimmed); npos when it is not there.
std::size_t whole_lines_after(std::string_view source, std::string_view text, std::size_t from) {
  for (std::size_t found = source.find(text, from); found != std::string_view::npos;
       found = source.find(text, found + 1)) {
    const std::size_t after = found + text.size();
    const std::size_t from_line = found == 0 ? 0 : source.find_last_of('\n', found - 1) + 1;
    if (source.substr(from_line, found - from_line).find_first_not_of(" \t") == std::string_view::npos &&
        (after == source.size() || source[after] == '\n' || source[after] == '\r'))
      return after;
  }
  return std::string_view::npos;
}

// Where the blocks of `comment` (its stretches between blank lines, which the comment joins
// with one blank line whatever stood between them) end in `source`, each found after the
// one before from `from` on, as whole lines; npos when one of them is not there.
std::size_t blocks_in_order(std::string_view source, std::string_view comment, std::size_t from) {
  std::size_t at = from;
  std::size_t start = 0;
  while (start <= comment.size()) {
    std::size_t end = comment.find("\n\n", start);
    if (end == std::string_view::npos) end = comment.size();
    const std::string_view block = comment.substr(start, end - start);
    start = end + 2;
    if (block.empty()) continue;
    at = whole_lines_after(source, block, at);
    if (at == std::string_view::npos) return at;
  }
  return at;
}

// A child object heading takes the place of a field of its name that its parent has
// already (a field line or a text field). The field's text is kept as a comment of the
// parent where the field stood, after the field before it: written back there, it reads
// as that field again, which the child heading replaces again.
void keep_replaced_field(ParseState& st, Json& parent_map, const std::string& parent_id, const std::string& name,
                         const std::string& reference) {
  auto existing = parent_map.find(name);
  if (existing == parent_map.end() || keys::is_system_key(name)) return;
  if (existing->is_string() && existing->get_ref<const std::string&>() == reference) return;
  const Json* syntax = member_of(parent_map, keys::kSyntax);
  const Json* word = syntax != nullptr ? member_of(*syntax, name) : nullptr;
  const std::string* written = word != nullptr && word->is_string() ? &word->get_ref<const std::string&>() : nullptr;
  const bool text_field = written != nullptr && *written == "multiline_text";
  // Other fields written as headings (maps, lists, embedded blocks) keep their heading and
  // section.
  const bool own_section = written != nullptr && (*written == "map" || *written == "yaml_object" ||
                                                  *written == "json_object" || *written == "markdown_list");
  const std::optional<std::string> source = own_section ? heading_field_source(st, name, st.heading.line)
                                                        : field_source(st, name, *existing, text_field,
                                                                       written != nullptr && *written == "yaml_multiline",
                                                                       st.heading.line);
  std::string anchor = keys::kSelf;
  for (auto it = parent_map.begin(); it != parent_map.end() && it.key() != name; ++it)
    if (!keys::is_system_key(it.key())) anchor = it.key();
  for (const char* key : {keys::kTypes, keys::kSyntax, keys::kPositions}) {
    auto inner = parent_map.find(key);
    if (inner == parent_map.end() || !inner->is_object()) continue;
    json::erase_key_ordered(*inner, name);
    if (inner->empty()) json::erase_key_ordered(parent_map, key);
  }
  st.unlabel_field(parent_id, name);
  // The comments after the field: the blocks of a heading field's section are inside its
  // kept source. Others (blocks kept after a field line or text field, a plain heading's
  // section after a heading field) followed its text and follow it as kept here: left
  // after the field, they would be written after the child, in its section.
  Json moved = Json::array();
  if (!own_section || source) {
    if (auto comments = parent_map.find(keys::kComments); comments != parent_map.end() && comments->is_array()) {
      Json kept = Json::array();
      // The comments after the field come in the order of the text, and the kept source is
      // one stretch of it from the field on: each is looked for after the one before, and
      // once one is not in it, none after it is.
      // A comment is never the field's own heading line (one that repeats it, kept after
      // the field, reads the same): the search starts after that line.
      std::size_t searched = std::string::npos;
      if (own_section) searched = std::min(source->find('\n'), source->size());
      for (Json& entry : *comments) {
        if (!(entry.is_object() && entry.value("after", Json()) == Json(name))) {
          kept.push_back(std::move(entry));
          continue;
        }
        const Json* content = member_of(entry, "content");
        if (searched != std::string::npos && content != nullptr && content->is_string()) {
          // The kept source has its lines joined with "\n"; a comment keeps the line ends
          // it was written with ("\r" alone, say).
          const std::vector<std::string_view> lines = split_lines(content->get_ref<const std::string&>());
          std::string text;
          for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text.push_back('\n');
            text.append(lines[i]);
          }
          // A comment "## A" is no part of a kept "## AB": it is found as whole lines only.
          const std::size_t after = whole_lines_after(*source, text, searched);
          searched = after == std::string::npos ? blocks_in_order(*source, text, searched) : after;
          if (searched != std::string::npos) continue;
        }
        entry["after"] = anchor;
        moved.push_back(std::move(entry));
      }
      *comments = std::move(kept);
    }
  }
  if (source) append_stored_comment(parent_map, anchor, *source);
  if (!moved.empty()) {
    Json& comments = parent_map[keys::kComments];
    for (Json& entry : moved) comments.push_back(std::move(entry));
  }
}

void open_heading_object(ParseState& st, const HeadingInfo& info,
                         const std::optional<std::string>& parent_id) {
  ObjectRecord rec;
  if (parent_id) {
    auto [id, local] = child_dot_path_id(st.objects, *parent_id, info.id, std::nullopt);
    rec.id = std::move(id);
    rec.local_id = std::move(local);
    rec.parent = syntax::reference_text(parent_text(st, *parent_id));
    rec.parent_field = info.id;
    if (!st.heading_stack.empty() && st.heading_stack.back().id == *parent_id) {
      st.heading_stack.back().child_lines.push_back(st.heading.line);
      st.heading_stack.back().last_child_field = info.id;
    }
    if (Json* parent_map = st.objects.find(*parent_id); parent_map && parent_map->is_object()) {
      std::string reference = syntax::reference_text(rec.id);
      // A child that takes the place of an earlier field (not a child of its id) still comes
      // after the field the parent stored last: what follows its section follows the child.
      if (auto earlier = parent_map->find(info.id);
          earlier != parent_map->end() && *earlier != Json(reference) && st.last_stored_field &&
          st.last_stored_field->first == *parent_id && st.last_stored_field->second != info.id)
        st.last_stored_field.reset();
      keep_replaced_field(st, *parent_map, *parent_id, info.id, reference);
      (*parent_map)[info.id] = std::move(reference);
    }
  } else {
    rec.id = info.id;
    if (info.annotated && info.id.find('.') != std::string::npos) rec.local_id = info.id;
    st.object_order.push_back(rec.id);
  }
  st.heading_stack.push_back({rec.id, st.heading.level, {}, {}, {}, {}});
  rec.label = info.label;
  rec.heading_source = std::move(st.heading.source);
  rec.heading_underline = std::move(st.heading.underline);
  rec.kind = info.kind;
  rec.line = st.heading.line;
  rec.has_explicit_id = info.annotated;
  rec.level = st.heading.level;
  st.set_labels_aside(rec.id);
  st.current = std::move(rec);
}

const char* dangling_syntax_word(const std::string& field_type) {
  if (field_type == "map") return "map";
  if (field_type == "text") return "multiline_text";
  if (field_type == "yaml") return "yaml_object";
  if (field_type == "json") return "json_object";
  if (field_type == "array") return "markdown_list";
  return nullptr;
}

// A field heading without an enclosing object: an object of its own holding its section
// as a "__self" comment, and an error. Returns where the walk resumes.
std::size_t handle_dangling_field(ParseState& st, const HeadingInfo& info, const char* word,
                                  std::size_t end_index) {
  md::EventStream& events = st.ev();
  Json& err = st.push_error("dangling_field");
  err["field"] = info.id;
  err["field_type"] = *info.field_type;
  err["object"] = syntax::reference_text(st.current->id);
  err["line"] = st.heading.line;
  st.current->syntax.set(st.current->id, word);

  // Ends at the heading that closes the section, or after the last event. A heading that
  // declares nothing keeps its own section, as it does inside an object, up to a heading
  // with a kind.
  std::size_t i = end_index + 1;
  std::size_t depth = 0;
  std::optional<std::int64_t> prose_level;
  for (; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (!outside_containers(e, depth) || !is_heading_start(e)) continue;
    if (e.heading_level <= st.heading.level) break;
    std::size_t sub_end = i;
    HeadingInfo sub = parse_heading(gather_heading_text(st, i, sub_end), st.id_rng_state);
    if (prose_level && e.heading_level > *prose_level) {
      if (sub.kind) break;
      i = sub_end;
      continue;
    }
    prose_level.reset();
    if (sub.annotated && (!sub.field_type || (*sub.field_type != "array" && *sub.field_type != "text"))) break;
    if (!sub.annotated) prose_level = e.heading_level;
    i = sub_end;
  }
  const std::size_t stop = i;
  std::string content = trimmed_keeping_indent(st.slice(events[end_index].end, section_end_offset(st, stop)));
  skip_definitions(st, section_end_offset(st, stop));
  if (!content.empty()) st.current->comments.push_back({keys::kSelf, content});
  finish_current(st);
  return stop;
}

bool is_reserved_kind(const std::string& kind) {
  return kind == kinds::kObject || kind == kinds::kDocument || kind == kinds::kTextBlock;
}

// Decides what a heading that no earlier step consumed becomes. Returns where the walk
// resumes.
std::size_t classify_heading(ParseState& st, const HeadingInfo& info,
                             const std::optional<std::string>& parent_id, std::size_t end_index) {
  const bool has_kind = info.kind.has_value();
  const bool has_parent = parent_id.has_value();
  const bool annotated = info.annotated;
  const std::size_t after = end_index + 1;

  const bool first_field = first_item_is_field(st, after);
  if (has_parent && info.field_type == "map") {
    if (field_name_refused(st, *parent_id, info.id))
      return keep_field_heading_as_comment(st, *parent_id, info.id, end_index);
    return capture_map_field(st, info, *parent_id, end_index);
  }
  const bool anchors = scan_anchor_lines(st, after, st.heading.level);

  if (has_parent && annotated &&
      (info.field_type == "text" || (!has_kind && !first_field && !anchors))) {
    if (field_name_refused(st, *parent_id, info.id))
      return keep_field_heading_as_comment(st, *parent_id, info.id, end_index);
    return capture_text_field(st, info, parent_id, end_index);
  }

  if (has_kind && is_reserved_kind(*info.kind)) {
    // The heading and its section are passed over; an open text block ends before them, as
    // it would before any heading that opens something, so that it never holds them.
    if (st.text_block) close_text_block(st, true);
    Json& err = st.push_error("explicit_system_type");
    err[keys::kId] = info.id;
    err["reference"] = syntax::annotation_text(info.id, *info.kind);
    err["line"] = st.heading.line;
    return next_heading_index(st, after, 0);
  }

  if (!has_kind && absorb_into_text_block(st, info)) return after;

  bool opens_object = st.heading.level == 1 ? (has_kind || first_field || annotated)
                                            : (annotated || first_field || anchors || has_kind);
  if (!opens_object) {
    start_text_block(st, info);
    return after;
  }

  if (st.text_block) close_text_block(st, true);
  finish_current(st);

  if (has_parent && annotated && info.id.find('.') != std::string::npos) {
    Json& err = st.push_error("invalid_id_character");
    err[keys::kId] = info.id;
    err["reference"] = syntax::bracketed(info.id);
    err["line"] = st.heading.line;
    return next_heading_index(st, after, 0);
  }

  // A field heading without an object stands for its own field: a child of that name
  // would take the field's place. A child named like a system key would take that key's
  // place in its parent (its id, kind or label); one named like an object array would
  // leave the array's elements without the field that lists them.
  if (has_parent && (keys::is_system_key(info.id) || stands_for_own_field(st, *parent_id, info.id) ||
                     stored_object_array(st, *parent_id, info.id)))
    return keep_field_heading_as_comment(st, *parent_id, info.id, end_index);

  open_heading_object(st, info, parent_id);

  if (info.field_type && !has_parent) {
    if (const char* word = dangling_syntax_word(*info.field_type))
      return handle_dangling_field(st, info, word, end_index);
  }
  return after;
}

}  // namespace

void remember_field_heading(ParseState& st, const std::string& parent_id, const std::string& name,
                            std::uint64_t line) {
  if (!st.heading_stack.empty() && st.heading_stack.back().id == parent_id)
    st.heading_stack.back().set_field_position(name, FieldPosition{static_cast<std::uint32_t>(line), 0});
}

std::pair<std::string, std::optional<std::string>> child_dot_path_id(
    const ObjectTable& objects, const std::string& parent_key, const std::string& local_id,
    const std::optional<std::string>& field) {
  const Json* map = objects.find(parent_key);
  std::string p = parent_key;
  if (map != nullptr && map->is_object()) {
    auto kind = map->find(keys::kKind);
    if (kind != map->end() && kind->is_string() &&
        (kind->get_ref<const std::string&>() == kinds::kWorkspace ||
         kind->get_ref<const std::string&>() == kinds::kNamespace))
      return {local_id, std::nullopt};
    auto id = map->find(keys::kId);
    if (id != map->end() && id->is_string()) p = id->get<std::string>();
  }
  std::string id;
  if (field) {
    if (field->find('.') != std::string::npos)
      id = *field + "." + local_id;
    else if (*field == p)
      id = p + "." + local_id;
    else
      id = p + "." + *field + "." + local_id;
  } else {
    id = p + "." + local_id;
  }
  return {id, local_id};
}

std::uint32_t heading_field_column(const ParseState& st, std::string_view id) {
  std::string_view line;
  if (st.heading.line >= 1 && st.heading.line <= st.lines.size()) line = st.lines[st.heading.line - 1];
  std::string needle = "[[" + std::string(id);
  std::size_t at = line.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<std::uint32_t>(at);
}

std::string heading_line_text(std::uint8_t level, std::string_view label) {
  std::string line(level, '#');
  line.push_back(' ');
  line.append(label);
  return line;
}

std::string_view heading_source(const ParseState& st) {
  std::size_t end = st.heading.source_end;
  std::size_t at = st.heading.offset;
  if (at >= st.source.size() || end > st.source.size()) return {};
  // A heading whose text is all attributes ("# {.x}") has no inline source: its source is
  // the rest of its line (kept below unless that is only a closing sequence).
  if (end <= at) end = at;
  std::size_t hashes = 0;
  const std::size_t first_line_end = std::min(st.source.find_first_of("\r\n", at), st.source.size());
  while (at + hashes < first_line_end && st.source[at + hashes] == '#') ++hashes;
  // Seven hashes or hashes with text right after them open no "#" heading: such a line
  // is an underlined heading's.
  if (hashes >= 1 && hashes <= 6 && at + hashes < first_line_end &&
      (st.source[at + hashes] == ' ' || st.source[at + hashes] == '\t'))
    at += hashes;
  end = std::max(end, at);
  const std::size_t line_end = std::min(st.source.find_first_of("\r\n", end), st.source.size());
  const std::string_view rest = unicode::trim(st.slice(end, line_end));
  if (rest.find_first_not_of('#') != std::string_view::npos) end = line_end;
  return st.slice(at, end);
}

namespace {

// The underline of an underlined heading of level 1 as written (its run of "=" and the
// blanks around it): the last line of the heading `end` ends. Empty for any other heading.
std::string_view heading_underline(const ParseState& st, const md::Event& end) {
  if (st.heading.level != 1 || end.end > st.source.size() || end.end <= st.heading.offset) return {};
  const std::string_view heading = unicode::trim_end(st.slice(st.heading.offset, end.end));
  const std::size_t break_at = heading.find_last_of("\r\n");
  if (break_at == std::string_view::npos) return {};
  const std::string_view underline = unicode::trim(heading.substr(break_at + 1));
  return underline.starts_with('=') ? underline : std::string_view();
}

// Whether the label and annotation of an annotated heading leave out text of it: its
// non-blank bytes outnumber those of its label and annotations (an annotation that
// removing another one joins, say), or its field type word is not written in the lower
// case it is read in.
bool label_drops_text(std::string_view text, const HeadingInfo& info) {
  if (!info.annotated) return false;
  using zymc::text::count_non_blank;  // `text` names the heading's text here
  const std::string_view trimmed = unicode::trim(text);
  const std::vector<PatternMatch> annotations = find_annotations(blank_code_spans(trimmed));
  std::size_t kept = count_non_blank(info.label);
  for (const PatternMatch& match : annotations) kept += count_non_blank(trimmed.substr(match.start, match.end - match.start));
  if (count_non_blank(trimmed) > kept) return true;
  if (annotations.empty() || !info.field_type || *info.field_type == "object_array") return false;
  const PatternMatch& first = annotations.front();
  const std::string_view inside = trimmed.substr(first.group_start, first.group_end - first.group_start);
  const std::size_t colon = inside.find(':');
  return colon != std::string_view::npos && unicode::trim(inside.substr(colon + 1)) != *info.field_type;
}

}  // namespace

bool outside_containers(const md::Event& e, std::size_t& depth) {
  if (e.tag == Tag::List || e.tag == Tag::BlockQuote) {
    if (e.kind == EventKind::Start) ++depth;
    if (e.kind == EventKind::End && depth > 0) --depth;
    return false;
  }
  return depth == 0;
}

// Headings inside a list item or a block quote are text of their container: they end no
// section, and the walk never resumes inside a container.
std::size_t next_heading_index(const ParseState& st, std::size_t from, std::uint8_t level) {
  md::EventStream& events = st.ev();
  std::size_t i = from;
  std::size_t depth = 0;
  for (; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (outside_containers(e, depth) && is_heading_start(e) && (level == 0 || e.heading_level <= level))
      return i;
  }
  return i;
}

namespace {

// Whether the heading just read opens an element of the open object array: it is deeper
// than the array's heading and no field of an object (a text field, a field heading with
// an object above it, or another object array).
bool opens_element(const ParseState& st, const HeadingInfo& info) {
  if (!st.array_context || st.heading.level <= st.array_context->level) return false;
  const std::string field_type = info.field_type.value_or(std::string());
  if (field_type == "text" || field_type == "object_array") return false;
  const bool has_parent = std::any_of(st.heading_stack.begin(), st.heading_stack.end(),
                                      [&](const StackEntry& entry) { return entry.level < st.heading.level; });
  return !(has_parent && (field_type == "array" || field_type == "json" || field_type == "yaml"));
}

}  // namespace

void handle_heading_end(ParseState& st) {
  const std::size_t end_index = st.event_index;
  if (advance_pending_field(st)) {
    st.heading.open = false;
    return;
  }
  const std::uint64_t draws_before = st.id_rng_state;
  HeadingInfo info = parse_heading(st.heading.text, st.id_rng_state);
  // The object this heading opens keeps it as written when formatting would lose marks,
  // and so does an element of an object array whose annotation says more than its id:
  // the element takes the array's kind, and its heading is written without the rest.
  // An underlined heading of level 1 keeps its underline as well: its "=" would be lost to
  // a "#" heading. So does a heading whose label drops text of it.
  st.heading.source.clear();
  st.heading.underline.clear();
  if (st.format == OutputFormat::Full) {
    const std::string_view source = unicode::trim(heading_source(st));
    st.heading.underline.assign(heading_underline(st, st.ev()[end_index]));
    const bool element_says_more = opens_element(st, info) && (info.kind || info.field_type);
    if (source != unicode::trim(st.heading.text) || element_says_more || !st.heading.underline.empty() ||
        label_drops_text(st.heading.text, info))
      st.heading.source.assign(source);
  }
  const bool drawn_id = st.id_rng_state != draws_before;
  check_table_array(st, info);

  // The heading stack: finish the objects whose sections end here and find the parent.
  while (!st.heading_stack.empty() && st.heading_stack.back().level >= st.heading.level) {
    StackEntry top = std::move(st.heading_stack.back());
    st.heading_stack.pop_back();
    if (st.current && st.current->id == top.id) finish_current(st);
  }
  std::optional<std::string> parent_id;
  if (!st.heading_stack.empty()) parent_id = st.heading_stack.back().id;

  // A drawn id never takes the id of an object read before (one written out in full, say):
  // the heading would read as a repetition of that object.
  if (drawn_id) {
    auto taken = [&](const std::string& id) {
      const std::string full = parent_id ? child_dot_path_id(st.objects, *parent_id, id, std::nullopt).first : id;
      return st.objects.contains(full) || (st.current && st.current->id == full);
    };
    while (taken(info.id)) info.id = random_object_id(st.id_rng_state);
  }

  if (info.definitions) {
    Json& err = st.push_error("multiple_definitions");
    Json defs = Json::array();
    for (const std::string& d : *info.definitions) defs.push_back(d);
    err["definitions"] = std::move(defs);
    err["object"] = syntax::reference_text(info.id);
    err["line"] = st.heading.line;
  }

  std::size_t resume = end_index + 1;
  const std::string field_type = info.field_type.value_or(std::string());
  const bool list_heading = field_type == "array" || field_type == "json" || field_type == "yaml";
  const bool names_field = list_heading || field_type == "object_array";
  // A list, yaml or json field heading no deeper than an open object array's heading ends
  // that array, as any such heading does: a table in its section is no table of the array.
  if (st.array_context && st.heading.level <= st.array_context->level && list_heading)
    st.array_context.reset();
  // One deeper in the open array's own section that names the array is refused once an
  // element was read, as any repeated field is: taking the array's place, it would leave
  // the elements without the field that lists them. Before the first element it takes
  // that place, and the array ends there: a later heading is no element of a list.
  const bool names_array = parent_id && list_heading && names_open_array(st, *parent_id, info.id);
  const bool refused_over_elements = names_array && open_array_has_elements(st);
  if (refused_over_elements || (parent_id && names_field && field_name_refused(st, *parent_id, info.id))) {
    resume = keep_field_heading_as_comment(st, *parent_id, info.id, end_index);
  } else if (parent_id && list_heading) {
    if (names_array) st.array_context.reset();
    open_heading_field(st, info, *parent_id);
  } else if (field_type == "object_array") {
    declare_object_array(st, info, parent_id);
  } else if (check_array_context(st, info)) {
    // The heading opened an element of the open object array.
  } else if (parent_id && !info.annotated) {
    resume = capture_prose_section(st, info, *parent_id, end_index);
  } else {
    resume = classify_heading(st, info, parent_id, end_index);
  }
  st.heading.open = false;
  st.heading.source.clear();
  st.heading.underline.clear();
  // The walk moves on to the event after event_index.
  st.event_index = resume == 0 ? 0 : resume - 1;
}

}  // namespace zymc::parser
