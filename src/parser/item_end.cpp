// List-item ends: an item becomes an entry of a heading-syntax field, an inline field of
// the object being filled, an item line for a comment, or a line of the text block.
#include <algorithm>

#include "markdown/block_scan.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "parser/value_parser.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/blanks.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

// The lines of `text` split at every line end; a final line end leaves an empty last line.
std::vector<std::string_view> split_at_line_ends(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    std::size_t end = find_line_end(text, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + line_end_size(text, end);
  }
  return out;
}

// Bytes of leading white space of a line.
std::size_t leading_blank_bytes(std::string_view line) {
  return line.size() - unicode::trim_start(line).size();
}

// Lines without their common indent, joined with line feeds and trimmed. The indent is
// counted in bytes; a cut that would split a character moves back to its start. A line
// indented less than `text_column` (a lazy continuation) counts for nothing in the common
// indent and loses all its blanks.
std::string dedent_lines(const std::vector<std::string_view>& lines, std::size_t text_column) {
  std::size_t indent = std::string_view::npos;
  for (std::string_view line : lines)
    if (!unicode::is_blank(line) && leading_blank_bytes(line) >= text_column)
      indent = std::min(indent, leading_blank_bytes(line));
  if (indent == std::string_view::npos) indent = 0;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const std::size_t blanks = leading_blank_bytes(line);
    const std::size_t cut = !unicode::is_blank(line) && blanks < text_column ? blanks : indent;
    if (line.size() >= cut) line.remove_prefix(unicode::floor_char_boundary(line, cut));
    if (i > 0) out.push_back('\n');
    out.append(line);
  }
  return trimmed(out);
}

// Blocks taken out of a list item, in the form that reads back as the same text once
// written as a comment after their field: `lines` are the blocks' source lines without the
// item's indent, each with whether a block starts on it. Lines of blanks are emptied, runs
// of empty lines become one, a block that followed another directly gets a blank line
// before it (as it reads back as a block of its own), and the one to three blanks that may
// stand before a block are dropped (a reader drops them too). Lines inside fenced code or
// inside an HTML block that runs to a closing mark stay as they are; a fence or such an HTML
// block left open by the item's end is closed: open, it would run on over whatever is
// written after it.
std::string as_comment_blocks(const std::vector<std::pair<std::string_view, bool>>& lines) {
  std::string out;
  md::scan::LineFences fences;
  md::scan::LineHtml html;
  bool block_start = true;
  for (auto [line, starts_block] : lines) {
    const bool in_fence = fences.open();
    const bool in_html = html.open();
    if (!in_fence && !in_html && unicode::trim(line).empty()) {
      block_start = true;
      continue;
    }
    if (!in_fence && !in_html && starts_block) block_start = true;
    if (!out.empty()) out += block_start && !in_fence && !in_html ? "\n\n" : "\n";
    if (!in_fence && !in_html && block_start) {
      std::size_t blanks = line.find_first_not_of(' ');
      if (blanks != std::string_view::npos && blanks < 4) line.remove_prefix(blanks);
    }
    out.append(line);
    block_start = false;
    if (in_html)
      html.step(line);
    else if (!fences.step(line) && !in_fence)
      html.step(line);
  }
  out = trimmed(out);
  if (fences.open()) out += "\n" + std::string(fences.length, fences.ch);
  if (html.open()) out += "\n" + html.close;
  return out;
}

// The open item's marker as the source has it: the blanks before it (an item nested in
// another may start at its parent's text column, before its own marker), its size in
// bytes, the blanks after it, and whether text follows them on the marker's line.
struct MarkerGap {
  std::size_t lead = 0;
  std::size_t marker = 0;
  std::size_t blanks = 0;
  bool text_follows = false;
};

MarkerGap source_marker_gap(const ParseState& st, std::size_t item_offset) {
  std::string_view src = st.slice(item_offset, st.source.size());
  MarkerGap g;
  g.lead = std::min(src.find_first_not_of(' '), src.size());
  src.remove_prefix(g.lead);
  g.marker = std::min(src.find_first_not_of("0123456789"), src.size());
  if (g.marker < src.size()) ++g.marker;
  const std::size_t text_at = std::min(src.find_first_not_of(' ', g.marker), src.size());
  g.blanks = text_at - g.marker;
  g.text_follows =
      text_at < src.size() && src[text_at] != '\n' && src[text_at] != '\r' && src[text_at] != '\t';
  return g;
}

MarkerGap source_marker_gap(const ParseState& st) { return source_marker_gap(st, st.item.offset); }

// The column where the text of the item starting at `item_offset` stands (its marker's
// indent, the marker and the blanks after it); 0 when anything else stands before the
// marker on its line.
std::size_t item_text_column(const ParseState& st, std::size_t item_offset) {
  const std::size_t item_line = st.lines.start(st.offset_line(item_offset) - 1);
  const std::string_view before = st.slice(item_line, item_offset);
  if (before.find_first_not_of(' ') != std::string_view::npos) return 0;
  const MarkerGap g = source_marker_gap(st, item_offset);
  return before.size() + g.lead + g.marker + (g.blanks >= 1 && g.blanks <= 4 ? g.blanks : 1);
}

// The source lines of the blocks nested in the open item, from the line of the first to
// the end of the last, without their common indent, each with whether a block starts on
// it. A line indented less than the item's text (a lazy continuation) counts for nothing
// in the common indent and loses all its blanks.
std::vector<std::pair<std::string_view, bool>> nested_block_lines(const ParseState& st) {
  const std::size_t from = st.lines.start(st.offset_line(st.item.nested_block_start) - 1);
  const std::string_view text = st.slice(from, st.item.nested_block_end);
  const std::size_t text_column = item_text_column(st, st.item.offset);
  std::vector<std::pair<std::string_view, bool>> out;
  std::size_t next_start = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = find_line_end(text, at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    const std::size_t line_end = from + (end == std::string_view::npos ? text.size() : end);
    bool starts_block = false;
    while (next_start < st.item.nested_block_starts.size() && st.item.nested_block_starts[next_start] < line_end) {
      starts_block = true;
      ++next_start;
    }
    out.emplace_back(line, starts_block);
    if (end == std::string_view::npos) break;
    at = end + line_end_size(text, end);
  }
  std::size_t indent = std::string_view::npos;
  for (const auto& [line, starts] : out)
    if (!unicode::is_blank(line) && leading_blank_bytes(line) >= text_column)
      indent = std::min(indent, leading_blank_bytes(line));
  if (indent == std::string_view::npos) indent = text_column;
  for (auto& [line, starts] : out) line.remove_prefix(std::min({indent, line.size(), leading_blank_bytes(line)}));
  return out;
}

// The lines after "key: |" and its line break, without their common indent (lazy lines,
// left of `text_column`, aside); empty when the item's source, from its marker on, holds no
// such block (see own_block_bar_end).
std::optional<std::string> block_scalar_value(std::string_view source, const std::string& key,
                                              std::size_t text_column) {
  const std::optional<std::size_t> bar_end = own_block_bar_end(source, key);
  if (!bar_end) return std::nullopt;
  std::string_view rest = source.substr(*bar_end);
  if (!(rest.rfind("\n", 0) == 0 || rest.rfind("\r\n", 0) == 0)) return std::nullopt;
  while (!rest.empty() && (rest[0] == '\r' || rest[0] == '\n')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  return dedent_lines(split_at_line_ends(rest), text_column);
}

// The value text of a field item spanning lines as its source has it (from after the key's
// colon to the end of its paragraph, each line without its indent), when the value read from the item's text lost
// more than blanks of it: the backslash of a line broken with one, say. Nothing otherwise.
// With `whole_item`, the column of the item's text, the value runs to the item's end, over
// blank lines: the blocks of an item whose text ends like a block value's bar ("o:: |")
// are its lines, kept nowhere else.
std::optional<std::string> value_lines_losing_text(std::string_view item_source, std::string_view value_text,
                                                   std::optional<std::size_t> whole_item) {
  const std::size_t colon = item_source.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The value ends with the item's first paragraph, at its first blank line: what follows
  // (link reference definitions, say) is kept on its own.
  const std::vector<std::string_view> source_lines = split_at_line_ends(unicode::trim(item_source.substr(colon + 1)));
  std::string lines;
  for (std::size_t i = 0; i < source_lines.size(); ++i) {
    const std::string_view line = source_lines[i];
    if (unicode::trim(line).empty() && !whole_item) break;
    if (i > 0) lines.push_back('\n');
    // The blocks of the whole item keep their indent beyond the item's text (an indented
    // code block stays one); a paragraph's lines need none.
    if (whole_item && i > 0 && !unicode::trim(line).empty())
      lines.append(unicode::trim_end(line.substr(std::min(line.find_first_not_of(' '), *whole_item))));
    else
      lines.append(unicode::trim(line));
  }
  if (lines.find('\n') == std::string::npos || text::non_blank_bytes(lines) == text::non_blank_bytes(value_text))
    return std::nullopt;
  return lines;
}

// Whether a link reference definition starts in the source from `from` to `to`: one inside
// an item is kept on its own.
bool holds_definition(const ParseState& st, std::size_t from, std::size_t to) {
  const std::vector<md::SourceRange>& ranges = st.ev().list().definitions;
  auto first = std::lower_bound(ranges.begin(), ranges.end(), from,
                                [](const md::SourceRange& range, std::size_t at) { return range.start < at; });
  return first != ranges.end() && first->start < to;
}

// The bullet the item starting at `item_offset` is written with: "-", "+" or "*".
char source_bullet(const ParseState& st, std::size_t item_offset) {
  const std::string_view src = st.slice(item_offset, st.source.size());
  const std::size_t at = src.find_first_not_of(' ');
  return at != std::string_view::npos && (src[at] == '+' || src[at] == '*') ? src[at] : '-';
}

// The open item's marker: its number in an ordered list, else its bullet as written (a
// bullet list's items all have one, and another starts another list).
std::string list_marker(const ParseState& st) {
  if (st.list.ordered) return std::to_string(st.list.start_number) + ".";
  return std::string(1, st.item.open ? source_bullet(st, st.item.offset) : '-');
}

// The open item's text with its ticked box as written: the text holds it as "[x]".
std::string box_as_written(const ParseState& st, std::string_view text) {
  std::string out(text);
  if (st.item.box_upper && out.starts_with("[x]")) out[1] = 'X';
  return out;
}

// The marks of a list field's items (see keys::kItemMarks) once the item at `index` with
// `mark` is added to `marks`, the marks so far if any: none while every item is a plain
// "-", then every earlier item without a mark is one.
std::optional<std::string> item_marks_with(const std::string* marks, std::size_t index, const std::string& mark) {
  if (marks == nullptr && mark == "-") return std::nullopt;
  std::string out = marks != nullptr ? *marks : std::string();
  const std::size_t items = static_cast<std::size_t>(std::count_if(out.begin(), out.end(), [](char c) { return c != 'X'; }));
  if (items < index) out.append(index - items, '-');
  return out + mark;
}

// The open item's mark as a list field's item: its bullet, and "X" for a box written "[X]".
std::string item_mark(const ParseState& st) {
  return std::string(1, source_bullet(st, st.item.offset)) + (st.item.box_upper ? "X" : "");
}

// References of every line of the item's source, each with its own line number.
std::vector<Json> item_source_references(const ParseState& st, std::size_t item_end) {
  std::vector<Json> out;
  std::string_view src = st.slice(st.item.offset, item_end);
  std::uint32_t line = st.offset_line(st.item.offset);
  for (std::string_view piece : split_at_line_ends(src)) {
    for (Json& ref : references_in_line(piece, line)) out.push_back(std::move(ref));
    ++line;
  }
  return out;
}

Json& field_error(ParseState& st, const char* type, const std::string& field,
                  const std::string& owner) {
  Json& err = st.push_error(type);
  err["field"] = field;
  err["object"] = syntax::reference_text(owner);
  return err;
}

// What joins a further list line to the text of a field: nothing before the first, one
// line feed after list lines, a blank line after prose.
std::string list_item_separator(const std::string& existing) {
  if (existing.empty()) return "";
  if (existing.find("\n- ") != std::string::npos || existing.rfind("- ", 0) == 0) return "\n";
  std::size_t last_nl = existing.rfind('\n');
  std::string_view last =
      std::string_view(existing).substr(last_nl == std::string::npos ? 0 : last_nl + 1);
  return (!last.empty() && last[0] >= '0' && last[0] <= '9') ? "\n" : "\n\n";
}

// The value of the open heading-syntax field, in the open object or in its stored owner;
// null when the owner is gone.
Json* pending_field_value(ParseState& st) {
  const PendingField& p = *st.pending_field;
  if (st.current && st.current->id == p.owner) {
    if (Json* value = st.current->fields.find(p.field)) return value;
    st.current->fields.set(p.field, Json());
    return st.current->fields.find(p.field);
  }
  Json* owner = st.objects.find(p.owner);
  if (owner == nullptr || !owner->is_object()) return nullptr;
  return &(*owner)[p.field];
}

// The item belongs to an open heading-syntax field.
void item_into_pending_field(ParseState& st, const std::string& text, std::size_t item_end) {
  if (in_field_list(st)) return;
  const PendingField p = *st.pending_field;
  if (st.current && st.current->id == p.owner && st.current->syntax.find(p.field) &&
      *st.current->syntax.find(p.field) == "markdown_list") {
    if (st.list.in_array) return;
    std::string value = text;
    if (st.item.has_break && (text.empty() || text[0] != '[')) {
      Json& err = field_error(st, "wrapped_field_value", p.field, p.owner);
      err["line"] = st.item.break_line;
      std::string_view src = st.slice(st.item.offset, item_end);
      if (st.item.open && !src.empty()) {
        std::string_view first = unicode::trim_start(first_line(src));
        // The item's marker ("-", "+" or "*") and those of items nested on its line.
        auto is_marker = [](char c) { return c == '-' || c == '+' || c == '*'; };
        while (first.size() >= 2 && is_marker(first[0]) && (first[1] == ' ' || first[1] == '\t'))
          first = unicode::trim_start(first.substr(2));
        // A marker alone on its line holds no text: the item's text is on the lines after
        // it, and the marker taken for the entry would read back as a nested list.
        if (!(first.size() == 1 && is_marker(first[0]))) value = trimmed(first);
      }
    }
    Json* field = st.current->fields.find(p.field);
    if (field != nullptr && field->is_array()) {
      if (st.format == OutputFormat::Full && st.item.open)
        if (auto marks = item_marks_with(st.current->item_marks.find(p.field), field->size(), item_mark(st)))
          st.current->item_marks.set(p.field, std::move(*marks));
      field->push_back(value);
      if (st.item.open && st.with_references())
        for (Json& ref : item_source_references(st, item_end))
          st.current->references.push_back(std::move(ref));
    }
    return;
  }
  // A text field of the open object is written into the object itself: its stand-in map
  // in `objects` is replaced when the object is finished.
  const bool into_current = st.current && st.current->id == p.owner;
  Json* owner = into_current ? nullptr : st.objects.find(p.owner);
  if (!into_current && (owner == nullptr || !owner->is_object())) return;
  if (into_current) {
    const Json* old = st.current->fields.find(p.field);
    std::string existing = old != nullptr && old->is_string() ? old->get<std::string>() : "";
    st.current->fields.set(p.field, existing + list_item_separator(existing) + list_marker(st) + " " +
                                        box_as_written(st, text));
    ++st.list.start_number;
    return;
  }
  auto syntax = owner->find(keys::kSyntax);
  bool markdown_list = syntax != owner->end() && syntax->is_object() &&
                       syntax->contains(p.field) && (*syntax)[p.field] == "markdown_list";
  if (markdown_list) {
    // A list whose items hold more than a line each fills nothing: its end keeps it whole.
    if (st.list.in_array) return;
    auto it = owner->find(p.field);
    if (it != owner->end() && it->is_array()) {
      if (st.format == OutputFormat::Full && st.item.open) {
        auto kept = owner->find(keys::kItemMarks);
        auto own = kept != owner->end() && kept->is_object() ? kept->find(p.field) : kept;
        const std::string* marks =
            kept != owner->end() && own != kept->end() && own->is_string() ? &own->get_ref<const std::string&>() : nullptr;
        if (auto more = item_marks_with(marks, it->size(), item_mark(st))) {
          // Adding the key may move the owner's entries: find the field again.
          (*owner)[keys::kItemMarks][p.field] = *more;
          it = owner->find(p.field);
        }
      }
      it->push_back(text);
      // Reference maps are output by the full format only.
      if (st.item.open && st.with_references()) {
        std::vector<Json> refs = item_source_references(st, item_end);
        if (!refs.empty()) {
          if (!owner->contains(keys::kReferences)) (*owner)[keys::kReferences] = Json::array();
          Json& list = (*owner)[keys::kReferences];
          if (list.is_array())
            for (Json& r : refs) list.push_back(std::move(r));
        }
      }
    }
    return;
  }
  std::string existing;
  auto it = owner->find(p.field);
  if (it != owner->end() && it->is_string()) existing = it->get<std::string>();
  (*owner)[p.field] = existing + list_item_separator(existing) + list_marker(st) + " " + box_as_written(st, text);
  ++st.list.start_number;
}

// Notes the bullet a field line of `key` is written with, where it is not "-".
void note_field_marker(ObjectRecord& cur, const std::string& key, char bullet) {
  if (bullet == '-')
    cur.item_marks.erase(key);
  else
    cur.item_marks.set(key, std::string(1, bullet));
}

// The item is a "key: value" field of the object being filled.
void item_as_field(ParseState& st, const std::string& text, std::string key,
                   std::string value_text, std::size_t item_end, std::size_t event_start) {
  ObjectRecord& cur = *st.current;
  std::string_view src = st.slice(st.item.offset, item_end);

  const bool wrapped = st.item.has_break && (value_text.empty() || (value_text[0] != '[' && value_text[0] != '|'));
  if (wrapped) {
    Json& err = field_error(st, "wrapped_field_value", key, cur.id);
    err["line"] = st.item.break_line;
    if (st.item.open && !src.empty()) {
      std::string_view first = first_line(src);
      std::size_t colon = first.find(':');
      if (colon != std::string_view::npos) value_text = trimmed(first.substr(colon + 1));
    }
  }

  if (cur.fields.contains(key) || st.list.demoted) {
    st.list.item_lines.push_back(item_line(st, text, false));
    st.list.item_lines_ended = true;
    st.list.item_lines_end = item_end;
    if (!st.list.item_lines_started) {
      st.list.item_lines_offset = st.item.offset;
      st.list.item_lines_started = st.item.open;
    }
    st.list.demoted = true;
    return;
  }

  Json value;
  std::string type;
  bool from_scalar = false;
  std::optional<std::string> block;
  if (st.item.open) block = block_scalar_value(src, key, item_text_column(st, st.item.offset));
  if (block) {
    value = *block;
    type = "string";
    cur.syntax.set(key, "yaml_multiline");
  } else {
    ScalarValue sv = parse_scalar_value(value_text);
    if (st.format == OutputFormat::Full && respells_number(value_text, sv.value))
      cur.value_sources.set(key, std::string(unicode::trim(value_text)));
    if (st.format == OutputFormat::Full && st.item.open && !wrapped && !st.item.nested_block_seen)
      if (std::optional<std::string> lines = value_lines_losing_text(
              src, value_text,
              st.item.block_scalar && !holds_definition(st, st.item.offset, item_end)
                  ? std::optional<std::size_t>(item_text_column(st, st.item.offset))
                  : std::nullopt))
        cur.value_sources.set(key, std::move(*lines));
    value = std::move(sv.value);
    type = std::move(sv.type);
    from_scalar = true;
    if (sv.hint) {
      Json& err = field_error(st, "unsupported_number_format", key, cur.id);
      err["line"] = st.offset_line(st.item.open ? st.item.offset : event_start);
      err["hint"] = std::move(*sv.hint);
    }
  }

  std::string_view t = unicode::trim(value_text);
  bool array_syntax = false;
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
    bool single_ref = syntax::is_reference_text(t) && t.find(',') == std::string_view::npos;
    if (!single_ref) {
      array_syntax = true;
      bool multiline = false;
      if (st.item.open) {
        std::size_t colon = src.find(':');
        if (colon != std::string_view::npos) {
          std::string_view after = unicode::trim(src.substr(colon + 1));
          multiline = !after.empty() && after[0] == '[' && after.find('\n') != std::string_view::npos;
        }
      }
      cur.syntax.set(key, multiline ? "yaml_multiline_array" : "yaml_array");
    }
  }
  if (type == "ref_array") cur.syntax.set(key, "comma_refs");

  // Reference maps are output by the full format only.
  if (st.item.open && st.with_references()) {
    std::size_t colon = src.find(':');
    if (colon != std::string_view::npos) {
      std::size_t value_start = st.item.offset + colon + 1;
      while (value_start < item_end) {
        std::size_t len = 0;
        char32_t cp = unicode::decode(st.source, value_start, len);
        if (!unicode::is_white_space(cp)) break;
        value_start += len;
      }
      std::uint32_t line = st.offset_line(st.item.offset);
      // UTF-16 column of `offset`, counted from the start of the item's first line.
      const std::size_t line_start = st.lines.start(line - 1);
      auto units_to = [&st, line_start](std::size_t offset) { return st.units_between(line_start, offset); };
      if (!array_syntax) {
        std::size_t shift = units_to(value_start);
        for (Json& ref : references_in_line(value_text, line)) {
          shift_reference(ref, shift);
          cur.references.push_back(std::move(ref));
        }
      } else if (value.is_array()) {
        std::size_t cursor = 0;
        std::string_view scope = st.slice(value_start, item_end);
        for (const Json& element : value) {
          if (!element.is_string()) continue;
          const auto& s = element.get_ref<const std::string&>();
          if (cursor > scope.size()) break;
          std::size_t p = scope.find(s, cursor);
          if (p == std::string_view::npos) continue;
          std::size_t shift = units_to(value_start + p);
          for (Json& ref : references_in_line(s, line)) {
            shift_reference(ref, shift);
            cur.references.push_back(std::move(ref));
          }
          cursor = p + s.size();
        }
      }
    }
  }

  flush_item_lines(st);

  if (st.format == OutputFormat::Full && st.item.open) note_field_marker(cur, key, source_bullet(st, st.item.offset));
  const bool is_null = value.is_null();
  cur.fields.set(key, std::move(value));
  if (st.list.depth == 1) st.list.keys.push_back(key);
  cur.types.set(key, type == "ref_array" ? std::string("array") : type);
  cur.comment_anchor = key;
  if (is_null && from_scalar)
    st.item.key = key;
  else
    st.item.key.reset();

  if (st.item.open) {
    std::uint32_t line = st.offset_line(st.item.offset);
    cur.set_position(key, {line, st.key_column(line, key)});
  }

  if (st.item.nested_block_seen) {
    std::string content = as_comment_blocks(nested_block_lines(st));
    if (!content.empty()) append_comment(cur, key, content);
    if (FieldPosition* pos = cur.positions.find(key); pos != nullptr && st.item.open)
      pos->blocks_line = st.item.nested_block_line;
    Json& err = field_error(st, "block_in_inline_field", key, cur.id);
    err["line"] = st.item.nested_block_line;
    st.item.nested_block_seen = false;
  }
}

// The open item as a line of the list's source kept from the first such item.
void start_item_lines(ParseState& st) {
  if (!st.list.item_lines_started) {
    st.list.item_lines_offset = st.item.offset;
    st.list.item_lines_started = st.item.open;
  }
}

}  // namespace

std::string item_line(const ParseState& st, std::string_view text, bool sub_items_follow) {
  std::string line;
  for (std::uint64_t i = 1; i < st.list.depth; ++i) line += "   ";
  line += list_marker(st);
  if (text.empty()) return line;
  const std::string written = box_as_written(st, text);
  // The blanks after the marker as the source has them ("-  s"), so that the line reads
  // as the item's kept source does; one blank when the source is not the item's, when
  // more would make the text code, or would set it past the sub-items' indent.
  std::string gap = " ";
  if (st.item.open) {
    const MarkerGap g = source_marker_gap(st);
    if (g.text_follows && g.blanks > 1 && g.blanks <= 4 && (!sub_items_follow || g.marker + g.blanks <= 3))
      gap.assign(g.blanks, ' ');
  }
  return line + gap + written;
}

namespace {

// Whether something other than blanks stands before the open item's marker on its line
// (the marker of an enclosing item, say). Only the blanks right before it are read.
bool marker_follows_on_its_line(const ParseState& st) {
  std::size_t at = st.item.offset;
  while (at > 0 && (st.source[at - 1] == ' ' || st.source[at - 1] == '\t')) --at;
  return at > 0 && st.source[at - 1] != '\n' && st.source[at - 1] != '\r';
}

// The item's line as it stands in `item_lines`: indent, marker and text.
void push_item_line(ParseState& st, const std::string& text) {
  if (st.quote.depth != 0) return;
  st.list.item_lines.push_back(item_line(st, text, false));
  ++st.list.start_number;
}

// Notes the item as one of the list's lines: the list's source is then kept from the
// first such item, and the lines themselves stand in when that source is not known.
void record_item_line(ParseState& st, const std::string& text, std::size_t item_end) {
  start_item_lines(st);
  st.list.item_lines_ended = true;
  st.list.item_lines_end = item_end;
  if ((st.item.nested_block_seen || (st.item.has_break && st.list.depth == 1) || st.item.opens_with_code ||
       st.item.opens_with_block || (st.item.block_scalar && st.list.depth == 1)) &&
      st.item.open && st.quote.depth == 0) {
    // The blocks nested in the item (a sub-list of a text item, say) were passed over as
    // a whole, and the text of an item that runs over several lines has them joined (so has
    // that of a block value's bar and its lines, a quote among them): the
    // item's line is its source, blocks and line ends included (a top-level item's lines
    // without the blanks before its marker, which its first line loses too).
    st.list.item_lines.push_back(st.list.depth == 1 ? list_text(st, st.item.offset, item_end)
                                               : trimmed(st.slice(st.item.offset, item_end)));
    ++st.list.start_number;
    return;
  }
  push_item_line(st, text);
}

// Whether the open item, with no text of its own, is kept as an item line when it ends.
bool empty_item_is_line(const ParseState& st) {
  if (!st.current || st.pending_field || st.quote.open) return false;
  return !st.item.yaml_key && st.item.open && !(st.list.depth >= 2 && st.item.key);
}

// The item is not a field: an item line for a later comment, or a sub-item.
void item_as_line(ParseState& st, const std::string& text, std::size_t item_end) {
  ObjectRecord& cur = *st.current;
  if (text.empty()) {
    // An item with no text of its own (empty, or holding only a nested list or a block):
    // its source is kept with the list's, marker line included.
    if (st.item.yaml_key || !st.item.open || (st.list.depth >= 2 && st.item.key)) return;
    record_item_line(st, text, item_end);
    return;
  }
  if (st.list.depth >= 2 && st.item.key) {
    st.item.nested_texts.push_back(text);
    return;
  }
  if (st.item.yaml_key) return;

  std::string cleaned = strip_emphasis_marks(remove_code_spans(first_line(text)));
  if (cleaned.find(':') != std::string::npos && !cur.fields.empty() && !st.list.ordered &&
      st.list.depth == 1) {
    std::size_t sep = cleaned.find(": ");
    if (sep != std::string::npos) {
      std::string before = trimmed(std::string_view(cleaned).substr(0, sep));
      // A "__" key is well formed: the item stays a line, as every item that cannot write
      // its key does, but the list is not mixing valid and invalid keys.
      if (!before.empty() && !match_field_form(before + ": x") &&
          !self_comment_mentions(cur, text)) {
        st.list.invalid_key_seen = true;
        if (!st.list.invalid_key_line && st.item.open)
          st.list.invalid_key_line = st.offset_line(st.item.offset);
      }
    }
  }
  record_item_line(st, text, item_end);
}

// An item outside every object joins the open text block.
void item_into_text_block(ParseState& st, const std::string& text) {
  if (!st.text_block || st.list.in_text_block) return;
  // (The block's text is its source: only the count of parts matters here.)
  std::string line = (st.list.ordered ? list_marker(st) : "-") + " " + text;
  TextBlockParts& parts = *st.text_block;
  bool last_is_list = false;
  if (!parts.empty()) {
    const std::string& last = parts.back();
    last_is_list = last.rfind("- ", 0) == 0 || last.find("\n- ") != std::string::npos ||
                   (!last.empty() && last[0] >= '0' && last[0] <= '9');
  }
  if (last_is_list)
    parts.back() += "\n" + line;
  else
    parts.push_back(line);
  ++st.list.start_number;
}

}  // namespace

bool in_block_value(const ParseState& st) {
  return (st.item.yaml_key && st.item.yaml_capture) || (st.list.depth == 1 && st.item.inside && st.item.block_scalar);
}

void start_field_list(ParseState& st) {
  // A list inside a block quote is part of the quote, which keeps its source.
  if (!st.pending_field || st.list.depth != 0 || st.quote.open) return;
  const std::string& type = st.pending_field->field_type;
  if (type != "yaml" && type != "json") return;
  const PendingField& p = *st.pending_field;
  const Json* value = nullptr;
  if (st.current && st.current->id == p.owner) {
    value = st.current->fields.find(p.field);
  } else if (const Json* owner = st.objects.find(p.owner); owner != nullptr && owner->is_object()) {
    auto it = owner->find(p.field);
    if (it != owner->end()) value = &*it;
  }
  st.list.field_base = value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

void end_field_list(ParseState& st, const std::string& text) {
  const std::string base = std::move(*st.list.field_base);
  st.list.field_base.reset();
  if (!st.pending_field || text.empty()) return;
  Json* value = pending_field_value(st);
  if (value == nullptr) return;
  *value = base + list_item_separator(base) + text;
}

void record_marker_line(ParseState& st) {
  if (!empty_item_is_line(st)) return;
  // An item with several nested lists has its marker line once, before the first.
  if (!st.list.marker_line_depths.empty() && st.list.marker_line_depths.back() == st.list.depth) return;
  start_item_lines(st);
  // An item nested on the line of its enclosing item's marker ("- - - x") joins that
  // item's marker line, as the source has it: a line of its own would be indented by its
  // depth, and a line of N such markers would hold lines of N * N blanks.
  if (st.quote.depth == 0 && !st.list.marker_line_depths.empty() &&
      st.list.marker_line_depths.back() + 1 == st.list.depth && !st.list.marker_line_starts.empty() &&
      st.list.marker_line_starts.back() + 1 == st.list.item_lines.size() && marker_follows_on_its_line(st)) {
    st.list.marker_line_starts.push_back(st.list.item_lines.size() - 1);
    st.list.item_lines.back() += " " + list_marker(st);
    ++st.list.start_number;
    st.list.marker_line_depths.push_back(st.list.depth);
    return;
  }
  st.list.marker_line_starts.push_back(st.list.item_lines.size());
  push_item_line(st, "");
  st.list.marker_line_depths.push_back(st.list.depth);
}

void note_item_opening_block(ParseState& st) {
  if (st.item.inside && st.item.open && st.list.depth == 1 && unicode::trim(st.item.text).empty())
    st.item.opens_with_block = true;
}

void handle_item_end(ParseState& st, const md::Event& e) {
  const std::size_t item_end = e.end;


  if (st.list.depth == 1 && st.item.yaml_key) {
    if (st.current && st.item.yaml_capture) {
      std::string_view src = st.slice(st.item.yaml_capture_offset, item_end);
      if (std::optional<std::string> block =
              block_scalar_value(src, *st.item.yaml_key, item_text_column(st, st.item.yaml_capture_offset))) {
        st.current->fields.set(*st.item.yaml_key, *block);
        st.current->types.set(*st.item.yaml_key, "string");
        st.current->syntax.set(*st.item.yaml_key, "yaml_multiline");
        if (st.format == OutputFormat::Full)
          note_field_marker(*st.current, *st.item.yaml_key, source_bullet(st, st.item.yaml_capture_offset));
        // A key repeated later in the list takes the list back, this field with it.
        st.list.keys.push_back(*st.item.yaml_key);
      }
    }
    st.item.yaml_key.reset();
    st.item.yaml_capture = false;
  }

  const std::string text = trimmed(st.item.text);

  // A top-level item whose text went into the list's lines over its nested list: the
  // lines end inside it, and the blocks after that list (a heading, a paragraph) are its
  // own too, so the kept source runs to its end.
  if (st.list.depth == 1 && st.list.item_lines_started && st.list.item_lines_ended &&
      st.list.item_lines_offset <= e.start && e.start < st.list.item_lines_end && st.list.item_lines_end < item_end)
    st.list.item_lines_end = item_end;

  if (!st.list.marker_line_depths.empty() && st.list.marker_line_depths.back() == st.list.depth) {
    // The item's marker line went in when its nested list began: its end closes the
    // lines, and only text after the nested list is left to file.
    st.list.marker_line_depths.pop_back();
    const std::size_t marker_line = st.list.marker_line_starts.back();
    st.list.marker_line_starts.pop_back();
    st.list.item_lines_ended = true;
    st.list.item_lines_end = item_end;
    // Blocks after the nested list of a top-level item: its lines so far (marker line and
    // nested list) give way to its source, which holds them all; kept beside it, they were
    // written twice once a field line followed the list. Text after the list that reads as
    // a field line is no field either: the item's own line is its marker's.
    const bool blocks_after_list = !text.empty() && st.current && !st.pending_field && !st.quote.open &&
                                   st.list.depth == 1 && st.item.open && st.quote.depth == 0 &&
                                   marker_line <= st.list.item_lines.size();
    if (text.empty() || blocks_after_list) {
      if (blocks_after_list) {
        st.list.item_lines.resize(marker_line);
        st.list.item_lines.push_back(list_text(st, st.item.offset, item_end));
        ++st.list.start_number;
      }
      st.item.open = false;
      st.item.inside = false;
      return;
    }
  }

  if (st.quote.open && (st.pending_field || st.current)) {
    // An item of a list inside a block quote is part of the quote, whose end keeps its
    // source: it is no field or list item of the object.
  } else if (st.pending_field) {
    item_into_pending_field(st, text, item_end);
  } else if (st.current) {
    std::string_view first = first_line(text);
    std::optional<FieldLine> field;
    if (st.list.depth == 1 && !st.list.ordered && !st.item.yaml_key && !st.item.opens_with_block)
      field = match_field_line(first);
    if (field) {
      item_as_field(st, text, std::string(field->key), std::string(unicode::trim_start(field->value)),
                    item_end, e.start);
    } else {
      item_as_line(st, text, item_end);
    }
  } else {
    item_into_text_block(st, text);
  }

  st.item.text.clear();
  st.item.open = false;
  st.item.inside = false;
}

}  // namespace zymc::parser
