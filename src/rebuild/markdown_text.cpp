// Pure predicates over Markdown text and the escapes the writer applies to kept text:
// where headings, fences, list items and paragraphs open, and how a comment or a field
// line is written so that it reads back as itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "markdown/block_scan.hpp"
#include "markdown/event.hpp"
#include "markdown/inlines.hpp"
#include "parser/header.hpp"
#include "parser/utils.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/values.hpp"
#include "syntax/system_keys.hpp"
#include "text/blanks.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

bool ends_with_blank_line(const std::string& s) {
  return s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n';
}

std::string with_marks_escaped(const std::string& text) {
  return with_backslashes_where(text, [](std::string_view t, std::size_t i) {
    return kInlineMarks.find(t[i]) != std::string_view::npos;
  });
}

std::string with_references_escaped(std::string_view text) {
  return with_backslashes_where(
      text, [](std::string_view t, std::size_t i) { return md::character_reference_length(t, i) > 0; });
}

std::optional<std::string> underlined_over_lines(std::string_view heading, std::int64_t level) {
  if (level < 1 || level > 2 || heading.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
  const std::string_view text = unicode::trim(heading.substr(std::min(heading.find_first_not_of('#'), heading.size())));
  return std::string(text) + "\n" + std::string(3, level == 1 ? '=' : '-');
}

std::string with_closing_hashes_escaped(std::string text) {
  std::size_t run = text.find_last_not_of('#');
  run = run == std::string::npos ? 0 : run + 1;
  if (run < text.size() && (run == 0 || text[run - 1] == ' ' || text[run - 1] == '\t')) text.insert(run, "\\");
  return text;
}

bool keeps_characters(std::string_view source, std::string_view written) {
  std::size_t at = 0;
  for (char c : source) {
    if (text::is_blank(c)) continue;
    at = written.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

namespace {

// True when `line` opens an ordered list item that may interrupt a paragraph: number 1
// and text after the marker.
bool opens_first_ordered_item(std::string_view line) {
  return (line.starts_with("1.") || line.starts_with("1)")) && line.size() > 3 && (line[2] == ' ' || line[2] == '\t') &&
         !unicode::trim(line.substr(3)).empty();
}

// True when `line` starts with the marker of an ordered list item ("1.", "2)").
bool opens_ordered_item(std::string_view line) {
  const std::size_t digits = line.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && (line[digits] == '.' || line[digits] == ')');
}

using Fences = md::scan::LineFences;

// Whether a line of `text` opens, after at most three blanks, with one of `marks`: no
// block that such a mark opens (a list, an HTML block) stands at its top level otherwise.
bool some_line_opens_with(std::string_view text, std::string_view marks) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t first = text.find_first_not_of(' ', at);
    if (first == std::string_view::npos) return false;
    if (first - at < 4 && marks.find(text[first]) != std::string_view::npos) return true;
    const std::size_t nl = text.find_first_of("\r\n", first);
    if (nl == std::string_view::npos) return false;
    at = nl + 1;
  }
  return false;
}

// Whether blocks of `tag` hold other blocks: a quote, a list, a list item.
bool holds_blocks(md::Tag tag) { return tag == md::Tag::BlockQuote || tag == md::Tag::List || tag == md::Tag::Item; }

// The starts of the lines right under a run of link reference definitions that stands
// outside every list and quote of `content`: a reader takes such definitions apart from
// the text under them, as a block of their own.
std::vector<std::size_t> lines_under_definitions(std::string_view content) {
  std::vector<std::size_t> out;
  if (content.find("]:") == std::string_view::npos) return out;
  const md::EventList list = md::parse_events(content);
  if (list.definitions.empty()) return out;
  std::vector<md::SourceRange> containers;
  std::size_t depth = 0;
  std::size_t opened = 0;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    if (e.kind != md::EventKind::Start && e.kind != md::EventKind::End) continue;
    if (!holds_blocks(e.tag)) continue;
    if (e.kind == md::EventKind::Start) {
      if (depth++ == 0) opened = e.start;
    } else if (depth > 0 && --depth == 0) {
      containers.push_back(md::SourceRange{opened, e.end});
    }
  }
  for (const md::SourceRange& run : list.definitions) {
    const bool nested = std::any_of(containers.begin(), containers.end(), [&](const md::SourceRange& c) {
      return c.start <= run.start && run.start < c.end;
    });
    const std::size_t nl = content.find_first_of("\r\n", run.end);
    if (nested || nl == std::string_view::npos) continue;
    out.push_back(nl + (content.compare(nl, 2, "\r\n") == 0 ? 2 : 1));
  }
  return out;
}

}  // namespace

std::string with_block_starts_escaped(std::string_view content) {
  std::string out;
  Fences fences;
  md::scan::LineHtml html;
  bool after_text = false;
  bool after_blank = true;
  // The content column of the last ordered item: lines after it indented that deep may be
  // its own, which their indent keeps them; 0 when there is none.
  std::size_t ordered_item_column = 0;
  // Whether the line before is an ordered item with nothing on its marker's line.
  bool after_empty_ordered_item = false;
  bool after_code = false;
  // Whether the line before closed a fence or was indented code.
  bool after_code_block = false;
  // The content column of an ordered item with nothing on its marker's line, while the line
  // before is that marker's: a line less deep than it is no text of the item.
  std::size_t empty_item_column = 0;
  const std::vector<std::size_t> under_definitions = lines_under_definitions(content);
  std::size_t next_under_definition = 0;
  std::size_t at = 0;
  while (at <= content.size()) {
    // A line ends at a line feed, a carriage return, or both: each is written as a line feed.
    std::size_t nl = content.find_first_of("\r\n", at);
    if (nl == std::string_view::npos) nl = content.size();
    const std::size_t next = nl + (content.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    const std::string_view line = content.substr(at, nl - at);
    // The blanks before the line's text, and the column they reach: a tab goes on to the
    // next multiple of four, so that a line opening with one is code as a reader has it.
    const std::size_t lead = std::min(line.find_first_not_of(" \t"), line.size());
    std::size_t indent = 0;
    for (std::size_t i = 0; i < lead; ++i) indent = line[i] == '\t' ? indent + 4 - indent % 4 : indent + 1;
    const std::string_view rest = line.substr(lead);
    const bool in_fence = fences.open();
    if (html.open()) {
      // A line of an HTML block that runs to a closing mark is no Markdown: it stays as it is.
      out += "\n";
      out.append(line);
      html.step(line);
      after_text = after_blank = after_code = after_code_block = after_empty_ordered_item = false;
      empty_item_column = ordered_item_column = 0;
      at = next;
      continue;
    }
    // A run of empty lines reads back as one, outside code.
    if (at > 0 && after_blank && !in_fence && !after_code && unicode::trim(rest).empty()) {
      at = next;
      continue;
    }
    auto blank_at = [&](std::size_t i) { return i >= rest.size() || rest[i] == ' ' || rest[i] == '\t'; };
    bool escape = false;
    if (!in_fence && indent < 4 && !rest.empty()) {
      if ((rest[0] == '-' || rest[0] == '+' || rest[0] == '*') && blank_at(1)) escape = true;
      if (opening_heading_level(rest) > 0) escape = true;
      if (after_text && (rest[0] == '-' || rest[0] == '=') &&
          unicode::trim_end(rest).find_first_not_of(rest[0]) == std::string_view::npos)
        escape = true;
    }
    // Indented four blanks or more, a fence line is code or text, never a fence.
    const bool fence = fences.step(line);
    if (!in_fence && !fence) html.step(line);
    // A fence, quote or HTML block opened under a text line (the line of an escaped item
    // marker, say) interrupts it: the blank line that a reader puts between the two blocks
    // is written out.
    const bool interrupts =
        fence || (indent < 4 && !rest.empty() &&
                  (rest[0] == '>' || opens_first_ordered_item(rest) ||
                   md::scan::html_block_start(rest, 0, rest.size(), false) > 0));
    while (next_under_definition < under_definitions.size() && under_definitions[next_under_definition] < at)
      ++next_under_definition;
    // Text right under link reference definitions is a block of its own to a reader, which
    // keeps it apart: the blank line between them is written out.
    const bool under_definition =
        next_under_definition < under_definitions.size() && under_definitions[next_under_definition] == at;
    // Text right under a code block starts a block of its own.
    const bool fence_after_text =
        !in_fence && ((interrupts && after_text) ||
                      ((after_code_block || empty_item_column > indent || under_definition) && indent < 4 &&
                       !unicode::trim(rest).empty()));
    // The text line before a blank line or an interrupting block ends a paragraph, whose
    // trailing blanks a reader drops; so does the last line of code with a blank line
    // written after it, which may end the comment there.
    if ((after_text || after_code_block) && (fence_after_text || (after_text && unicode::trim(rest).empty())))
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    if (at > 0) out += fence_after_text ? "\n\n" : "\n";
    // A line of blanks is emptied, as a reader empties it (one of four blanks or more too,
    // unless it follows indented code, which keeps it).
    const bool loose_blanks =
        !in_fence && ((rest.empty() && !after_code) ||
                      (indent < 4 && (rest.empty() || ((after_blank || fence_after_text) &&
                                                        (ordered_item_column == 0 || indent < ordered_item_column)))));
    const bool ordered_item = !in_fence && indent < 4 && opens_ordered_item(rest);
    const std::size_t marker_end = rest.find_first_of(".)") + 1;
    // Under a text line only an item "1." with text opens a list; any other marker line
    // runs on as that text. An empty item ends at a blank line: what follows is not its own.
    const bool opens_item = ordered_item && (!after_text || opens_first_ordered_item(rest));
    const bool empty_item = opens_item && unicode::trim(rest.substr(marker_end)).empty();
    if (opens_item) {
      const std::size_t blanks = std::min(rest.find_first_not_of(' ', marker_end), rest.size()) - marker_end;
      ordered_item_column = indent + marker_end + (empty_item || blanks > 4 ? 1 : blanks);
    }
    if (after_empty_ordered_item && unicode::trim(rest).empty()) ordered_item_column = 0;
    after_empty_ordered_item = empty_item;
    // An empty item cannot interrupt a paragraph: under a text line the marker is text too.
    empty_item_column = ordered_item && !escape && !after_text && unicode::trim(rest.substr(marker_end)).empty()
                            ? indent + marker_end + 1
                            : 0;
    if (!loose_blanks) out.append(line.substr(0, lead));
    if (escape) out += '\\';
    // An escaped line is paragraph text now, whose trailing blanks a reader drops.
    out.append(escape ? unicode::trim_end(rest) : rest);
    const bool in_fence_now = fences.open();
    // A deeper line under a text line continues that text: it is no code.
    const bool continues_text = after_text && !fence;
    after_code_block = (fence && !in_fence_now) ||
                       (!in_fence_now && indent >= 4 && !continues_text && !unicode::trim(rest).empty());
    after_text = !in_fence_now && (indent < 4 || continues_text) && !unicode::trim(rest).empty();
    after_blank = unicode::trim(rest).empty();
    if (!after_blank) after_code = !in_fence_now && indent >= 4 && !continues_text;
    at = next;
  }
  // A fence or an HTML block left open (one that an item's end closed, now that the item's
  // marker is escaped) is closed: open, it would run on over whatever is written after it.
  if (fences.open()) out += "\n" + std::string(fences.length, fences.ch);
  if (html.open()) out += "\n" + html.close;
  return out;
}

bool opens_with_item_line(std::string_view content) {
  std::size_t at = content.find_first_not_of(' ');
  if (at == std::string_view::npos || at > 3) return false;
  if (content[at] == '-' || content[at] == '+' || content[at] == '*') {
    ++at;
  } else {
    const std::size_t digits = content.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string_view::npos || digits - at > 9) return false;
    if (content[digits] != '.' && content[digits] != ')') return false;
    at = digits + 1;
  }
  if (at < content.size() && content[at] != ' ' && content[at] != '\t' && content[at] != '\n' &&
      content[at] != '\r')
    return false;
  const std::string_view first = parser::first_line(content.substr(at));
  return !parser::match_field_line(unicode::trim(first)).has_value();
}

std::string with_lone_returns_as_feeds(const std::string& content) {
  if (content.find('\r') == std::string::npos) return content;
  std::string out = content;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  return out;
}

namespace {

// The text of the one-line list item whose start is `events[item]`, as a reader of fields
// has it: what follows its marker, or the text of the block quotes that open it ("- > a: 1"
// reads as "a: 1", the field line of a quote's item). An item that opens with another
// block (code, a heading, a nested list) has none: no field line reads in it.
std::string_view item_text(std::string_view content, const md::EventChunks& events, std::size_t item) {
  const md::Event& start = events[item];
  std::size_t at = item + 1;
  bool quoted = false;
  for (; at < events.size() && events[at].kind == md::EventKind::Start && events[at].tag == md::Tag::BlockQuote; ++at)
    quoted = true;
  const bool opens_block = at < events.size() && events[at].kind == md::EventKind::Start &&
                           !md::is_inline_container(events[at].tag);
  if (quoted || opens_block)
    return opens_block && events[at].tag == md::Tag::Paragraph
               ? unicode::trim(content.substr(events[at].start, events[at].end - events[at].start))
               : std::string_view();
  const std::string_view whole = unicode::trim(content.substr(start.start, start.end - start.start));
  return whole.empty() ? whole : unicode::trim(whole.substr(1));
}

}  // namespace

std::string with_new_field_items_escaped(const std::string& content, const Json& object) {
  if (!some_line_opens_with(content, "-*+")) return content;
  const md::EventList list = md::parse_events(content);
  struct Item {
    std::size_t marker;
    bool field;
  };
  std::vector<std::pair<std::size_t, std::string_view>> inserts;  // in order
  std::size_t depth = 0;
  bool after_heading = false;
  std::vector<Item> items;
  std::unordered_set<std::string_view> keys;
  bool escapable = false;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    if (e.kind == md::EventKind::Start) {
      if (depth == 0) {
        escapable = e.tag == md::Tag::List && !e.ordered && !after_heading;
        items.clear();
        keys.clear();
      } else if (depth == 1 && e.tag == md::Tag::Item && escapable) {
        // The item from its marker on: a field line of one line, after the marker, or
        // another line (an item of several lines may read as a field too).
        const std::string_view item = unicode::trim(std::string_view(content).substr(e.start, e.end - e.start));
        const auto field = item.empty() ? std::nullopt : parser::match_field_line(item_text(content, list.events, i));
        if (item.find_first_of("\r\n") != std::string_view::npos ||
            (field && (object.contains(std::string(field->key)) || !keys.insert(field->key).second)))
          escapable = false;
        else if (!item.empty())
          items.push_back({static_cast<std::size_t>(item.data() - content.data()), field.has_value()});
      }
      ++depth;
    } else if (e.kind == md::EventKind::End && depth > 0) {
      if (--depth == 0) {
        if (e.tag == md::Tag::List && escapable && !keys.empty()) {
          for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t line_start = content.find_last_of("\r\n", items[i].marker) + 1;
            // The line above, without its line ending: blank, or none.
            std::string_view above = std::string_view(content).substr(0, line_start);
            above.remove_suffix(above.ends_with("\r\n") ? 2 : above.empty() ? 0 : 1);
            above = above.substr(std::min(above.find_last_of("\r\n") + 1, above.size()));
            const bool blank_before = above.find_first_not_of(" \t") == std::string_view::npos;
            if (i > 0 && items[i].field != items[i - 1].field && !blank_before) inserts.emplace_back(line_start, "\n");
            if (items[i].field) inserts.emplace_back(items[i].marker, "\\");
          }
        }
        after_heading = after_heading || e.tag == md::Tag::Heading;
      }
    }
  }
  if (inserts.empty()) return content;
  std::string out = content;
  for (auto at = inserts.rbegin(); at != inserts.rend(); ++at) out.insert(at->first, at->second);
  return out;
}

bool ends_list_reading(const std::string& comment) {
  if (opening_heading_level(comment) > 0) return true;
  const md::EventList list = md::parse_events(comment);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    if (e.kind != md::EventKind::Start && e.kind != md::EventKind::End) continue;
    if (holds_blocks(e.tag)) {
      depth = e.kind == md::EventKind::Start ? depth + 1 : depth - 1;
    } else if (depth == 0 && e.kind == md::EventKind::Start &&
               (e.tag == md::Tag::Paragraph || e.tag == md::Tag::Heading)) {
      return true;
    }
  }
  return false;
}

bool holds_heading(std::string_view text) {
  OpenBlocks blocks;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    const bool in_block = blocks.open();
    if (!blocks.step(line) && !in_block && opening_heading_level(line) > 0) return true;
    at = nl + 1;
  }
  return false;
}

std::string_view last_block(std::string_view text) {
  text = unicode::trim_end(text);
  const std::size_t blank = text.rfind("\n\n");
  if (blank != std::string_view::npos) return text.substr(blank + 2);
  const std::size_t start = text.find_first_not_of('\n');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool opens_with_item_marker(std::string_view block) {
  const std::size_t at = block.find_first_not_of(' ');
  if (at == std::string_view::npos || at > 3) return false;
  md::scan::ListMarker marker;
  return md::scan::list_marker(block, at, std::min(block.find('\n', at), block.size()), marker);
}

bool plain_paragraph(std::string_view block) {
  if (block.empty() || block.find("\n\n") != std::string_view::npos) return false;
  for (std::size_t at = 0; at < block.size();) {
    std::size_t nl = block.find('\n', at);
    if (nl == std::string_view::npos) nl = block.size();
    const std::string_view line = at == 0 ? block.substr(at, nl - at) : unicode::trim_start(block.substr(at, nl - at));
    // A "#" that opens no heading ("#tag") is text.
    if (line.empty() || std::string_view(">|`~< \t").find(line.front()) != std::string_view::npos ||
        opening_heading_level(line) > 0 ||
        opens_with_item_marker(line) || line.find_first_not_of("-=*_ \t") == std::string_view::npos)
      return false;
    at = nl + 1;
  }
  return true;
}

bool dash_item_line(std::string_view line) {
  if (!line.starts_with("-") || (line.size() > 1 && line[1] != ' ' && line[1] != '\t')) return false;
  return !md::scan::thematic_break(line, 0, line.size());
}

namespace {

// Whether `line` is a list item of the marker "-" on one line that is no field line.
bool plain_item_line(std::string_view line) {
  return dash_item_line(line) && !parser::match_field_line(unicode::trim(line.substr(1))).has_value();
}

}  // namespace

bool kept_items_read_otherwise(std::string_view written, bool fields_before) {
  std::vector<std::string_view> lines;  // from the last up
  std::string_view rest = unicode::trim_end(written);
  std::string_view above;
  while (!rest.empty()) {
    const std::size_t nl = rest.rfind('\n');
    const std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(0, nl);
    if (!unicode::trim(line).empty() && !plain_item_line(line)) {
      above = line;
      break;
    }
    lines.push_back(line);
  }
  // An empty item whose line of text stands indented on the next line, above the field
  // line (a blank line between keeps them in one list), is rebuilt with that text on its
  // marker's line (unless the item underlines a text line as a heading, or its text is a
  // heading, kept as written).
  if (lines.empty() && (above.starts_with(' ') || above.starts_with('\t')) &&
      opening_heading_level(unicode::trim(above)) == 0) {
    const std::size_t nl = rest.rfind('\n');
    const std::string_view marker = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
    const std::string_view before = nl == std::string_view::npos ? std::string_view() : rest.substr(0, nl);
    const std::size_t over_at = before.rfind('\n');
    const std::string_view over = over_at == std::string_view::npos ? before : before.substr(over_at + 1);
    return unicode::trim_end(marker) == "-" &&
           (unicode::trim(over).empty() || plain_item_line(over) ||
            (over.starts_with("- ") && parser::match_field_line(unicode::trim(over.substr(2))).has_value()));
  }
  bool blank_above = false;
  while (!lines.empty() && unicode::trim(lines.back()).empty()) {
    lines.pop_back();
    blank_above = true;
  }
  if (lines.empty()) return false;
  // Right under a text line an empty item would underline it: such lines are not judged.
  const bool field_above = above.starts_with("- ") && parser::match_field_line(unicode::trim(above.substr(2))).has_value();
  if (!above.empty() && !blank_above && !field_above) return false;
  std::size_t blanks_between = 0;
  bool first = true;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = *it;
    if (unicode::trim(line).empty()) {
      ++blanks_between;
      continue;
    }
    if (!first && blanks_between != (fields_before ? 1u : 0u)) return true;
    first = false;
    blanks_between = 0;
    const std::size_t text_at = std::min(line.find_first_not_of(" \t", 1), line.size());
    const std::string_view gap = line.substr(1, text_at - 1);
    const std::string_view text = unicode::trim_end(line.substr(text_at));
    if (text.empty()) {
      if (line.size() > 1) return true;
      continue;
    }
    if (gap.size() > 4) return false;
    if (gap.find('\t') != std::string_view::npos || text.size() != line.size() - text_at) return true;
    // A task item is rebuilt with its box and one blank after it.
    if (text.size() > 4 && text[0] == '[' && text[2] == ']' && (text[1] == 'X' || text[1] == 'x' || text[1] == ' ') &&
        (text[3] == ' ' || text[3] == '\t') && (text[3] == '\t' || text[4] == ' ' || text[4] == '\t'))
      return true;
  }
  return false;
}

namespace {

// Whether a field line right under `comment` would read back inside its last block: an
// HTML block that only a blank line ends takes it in.
bool takes_in_next_line(std::string_view comment) {
  if (!some_line_opens_with(comment, "<")) return false;
  std::string probe(comment);
  probe += "\n- x\n";
  const md::EventList list = md::parse_events(probe);
  std::size_t depth = 0;
  for (const md::Event& e : list.events) {
    if (e.kind == md::EventKind::Start) {
      if (depth == 0 && e.start <= comment.size() + 1 && comment.size() + 1 < e.end) return e.tag == md::Tag::HtmlBlock;
      ++depth;
    } else if (e.kind == md::EventKind::End && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string inline_comments(const std::vector<std::string>& comments) {
  std::string out;
  for (const std::string& c : comments) out += "\n" + c + "\n";
  if (!comments.empty() && takes_in_next_line(comments.back())) out += "\n";
  return out;
}

namespace {

// The blanks before each line of a block value. Four blanks set a line two columns into
// the item's text, where a line of "-" or "=" would underline the text above it and make
// the item a heading, and a first line such as "-|" would make a table of it; six set
// every line deep enough to stay text of the item.
std::string_view block_indent(std::string_view s) {
  std::vector<md::Alignment> aligns;
  for (std::size_t start = 0; start < s.size();) {
    const std::size_t nl = std::min(s.find_first_of("\r\n", start), s.size());
    const std::size_t blanks = std::min(s.find_first_not_of(' ', start), nl);
    if (blanks - start < 2 && md::scan::setext_underline(s, blanks, nl) > 0) return "      ";
    if (start == 0 && blanks < 2 && md::scan::delimiter_row(s, blanks, nl, aligns)) return "      ";
    start = nl + 1;
  }
  return "    ";
}

}  // namespace

std::string inline_field(std::string_view key, const Json& value, const std::string* word,
                         const std::string* source, char marker) {
  std::string out = {marker, ' '};
  out.append(key);
  std::string w = word != nullptr ? *word : std::string();
  // A text that spans lines cannot stand on the field line: its later lines would run
  // on as part of the item. It is written as a block whatever its syntax word says.
  bool multi_line_text =
      value.is_string() && value.get_ref<const std::string&>().find('\n') != std::string::npos;
  const bool block_text = w == "yaml_multiline" && value.is_string();
  if (value.is_string() && (block_text || multi_line_text)) {
    out += ": |\n";
    const std::string& s = value.get_ref<const std::string&>();
    const std::string_view indent = block_indent(s);
    // A bar with no line after it in the item reads back as the text "|": the empty
    // block is a line of blanks, which reads back as the empty text.
    if (s.empty()) return out.append(indent) + "\n";
    std::size_t start = 0;
    while (start < s.size()) {
      std::size_t nl = s.find('\n', start);
      std::size_t end = nl == std::string::npos ? s.size() : nl;
      std::size_t stop = end;
      if (nl != std::string::npos && stop > start && s[stop - 1] == '\r') --stop;
      out += indent;
      out.append(s, start, stop - start);
      out += "\n";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }
  if (w == "comma_refs") return out + ": " + join_comma(value) + "\n";
  if (w == "yaml_multiline_array" && value.is_array()) {
    out += ": [\n";
    const std::vector<std::string> spelled = element_spellings(value, source);
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += "    " + (!spelled.empty() && !spelled[i].empty() ? spelled[i]
                                                              : format_array_line_element(value[i], i + 1 == value.size()));
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    return out + "  ]\n";
  }
  return out + ": " + field_value_text(value, source) + "\n";
}

std::string with_open_fence_closed(const std::string& comment) {
  if (comment.find_first_of("`~") == std::string::npos) return comment;
  const md::EventList list = md::parse_events(comment);
  std::size_t depth = 0;
  std::optional<md::SourceRange> last;
  std::optional<std::size_t> fence_start;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    const bool start = e.kind == md::EventKind::Start;
    if (!start && e.kind != md::EventKind::End) continue;
    if (holds_blocks(e.tag)) {
      depth = start ? depth + 1 : depth - 1;
    } else if (e.tag == md::Tag::CodeBlock && depth == 0) {
      if (start && e.fenced) fence_start = e.start;
      if (!start && fence_start) last = md::SourceRange{*fence_start, e.end};
      if (!start) fence_start.reset();
    }
  }
  const std::size_t size = unicode::trim_end(comment).size();
  if (!last || last->end < size) return comment;
  const std::size_t open_end = std::min(comment.find_first_of("\r\n", last->start), comment.size());
  const std::size_t open_at = std::min(comment.find_first_not_of(' ', last->start), open_end);
  md::scan::FenceOpen fence;
  if (!md::scan::fence_open(comment, open_at, open_end, fence)) return comment;
  if (open_end < size) {
    std::size_t line_start = comment.find_last_of("\r\n", size - 1) + 1;
    line_start = std::min(comment.find_first_not_of(' ', line_start), size);
    if (md::scan::fence_close(comment, line_start, size, fence.ch, fence.length)) return comment;
  }
  return comment + "\n" + std::string(fence.length, fence.ch);
}

namespace {

// Whether the heading `line` at `level` declares the object array `array` again.
bool declares_array_again(std::string_view line, std::int64_t level, std::string_view array) {
  if (array.empty() || level <= 0) return false;
  const parser::HeadingInfo info = heading_line_info(line, level);
  return info.array_kind && info.id == array;
}

// The level of the shallowest heading of `text` that stands in no list item or quote, as
// the Markdown reader finds them, other than one declaring `array` again; 0 when there is
// none.
std::int64_t shallowest_outer_heading(std::string_view text, std::string_view array) {
  const md::EventList list = md::parse_events(text);
  std::int64_t shallowest = 0;
  std::size_t depth = 0;
  for (const md::Event& e : list.events) {
    if (e.kind != md::EventKind::Start && e.kind != md::EventKind::End) continue;
    if (holds_blocks(e.tag)) {
      depth = e.kind == md::EventKind::Start ? depth + 1 : depth - 1;
    } else if (depth == 0 && e.kind == md::EventKind::Start && e.tag == md::Tag::Heading) {
      const std::string_view line = parser::first_line(text.substr(e.start));
      if (!declares_array_again(line, opening_heading_level(line), array))
        shallowest = shallower_heading(shallowest, e.heading_level);
    }
  }
  return shallowest;
}

}  // namespace

std::int64_t shallowest_heading(std::string_view text, std::string_view array) {
  std::int64_t shallowest = 0;
  Fences fences;
  bool block_start = true;
  // Whether a heading line found stands indented: under a list item's marker, it is the
  // item's own (no heading of the section), which the Markdown reader tells apart.
  bool indented = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    const std::string_view rest = unicode::trim(line);
    std::int64_t level = 0;
    const bool in_fence = fences.open();
    if (!fences.step(line) && !in_fence) {
      level = opening_heading_level(line);
      if (level > 0 && md::scan::is_space_or_tab(line.front())) indented = true;
      // A paragraph opening here may be underlined as a heading.
      if (level == 0 && block_start && !rest.empty()) level = opening_block_heading_level(text.substr(at));
      else if (declares_array_again(line, level, array)) level = 0;
      if (level > 0 && (shallowest == 0 || level < shallowest)) shallowest = level;
    }
    block_start = rest.empty() || opening_heading_level(line) > 0;
    at = nl + 1;
  }
  return indented ? shallowest_outer_heading(text, array) : shallowest;
}

std::int64_t opening_heading_level(std::string_view text) {
  return static_cast<std::int64_t>(parser::opening_heading_level(text));
}

bool opens_with_table(std::string_view text) {
  const md::EventList list = md::parse_events(text);
  for (const md::Event& e : list.events)
    if (e.kind == md::EventKind::Start) return e.tag == md::Tag::Table;
  return false;
}

parser::HeadingInfo heading_line_info(std::string_view line, std::int64_t level) {
  std::uint64_t id_state = 0;
  return parser::parse_heading(line.substr(line.find('#') + static_cast<std::size_t>(level)), id_state);
}

bool holds_annotation(std::string_view text) { return parser::contains_anchor(parser::remove_code_spans(text)); }

bool plain_heading_over_section(std::string_view comment, std::int64_t level) {
  const std::string_view line = parser::first_line(comment);
  return line.size() != unicode::trim_end(comment).size() && !annotated_heading(line, level);
}

bool names_field_again(std::string_view line, std::int64_t level, const Json& object, std::string_view anchor) {
  const parser::HeadingInfo info = heading_line_info(line, level);
  if (!info.annotated || (info.kind && !info.field_type)) return false;
  if (keys::is_system_key(info.id)) return true;
  return object.is_object() && object.contains(info.id) && !stood_before_field(object, anchor, info.id);
}

bool heading_kept_at_list_level(std::string_view comment, std::int64_t level, const Json& object,
                                std::string_view list) {
  return plain_heading_over_section(comment, level) ||
         names_field_again(parser::first_line(comment), level, object, list);
}

bool annotated_heading(std::string_view line, std::int64_t level) {
  return heading_line_info(line, level).annotated;
}

bool declares_field(std::string_view line, std::int64_t level, std::string_view key) {
  const parser::HeadingInfo info = heading_line_info(line, level);
  return info.field_type && info.id == key;
}

std::int64_t opening_block_heading_level(std::string_view content) {
  if (const std::int64_t level = opening_heading_level(content); level > 0) return level;
  // Link reference definitions that open the paragraph are taken off it before its
  // underline is looked at: a line that would underline nothing but them is the first line
  // of the paragraph's text instead, which the next underline then underlines. Only a
  // paragraph opening with a bracket may hold one, and only the first underline may stand
  // under nothing else (the reader is asked once).
  const std::size_t first = content.find_first_not_of(' ');
  bool may_open_with_definitions = first != std::string_view::npos && content[first] == '[';
  auto underlines_text = [&](std::size_t end) {
    if (!may_open_with_definitions) return true;
    may_open_with_definitions = false;
    const md::EventList read = md::parse_events(content.substr(0, end));
    return !read.events.empty() && read.events.front().kind == md::EventKind::Start &&
           read.events.front().tag == md::Tag::Heading;
  };
  std::size_t at = 0;
  for (std::size_t line = 0; at < content.size(); ++line) {
    const std::size_t end = std::min(content.find('\n', at), content.size());
    const std::string_view text = content.substr(at, end - at);
    if (md::scan::rest_is_blank(content, at, end)) return 0;
    const std::size_t indent = text.find_first_not_of(' ');
    if (line > 0 && indent < 4) {
      if (const int level = md::scan::setext_underline(content, at + indent, end); level > 0) {
        if (underlines_text(end)) return level;
        at = end + 1;
        continue;
      }
    }
    // Only paragraph lines go on to an underline.
    md::scan::ListMarker marker;
    md::scan::FenceOpen fence;
    if ((line == 0 && indent >= 4) || text.substr(std::min(indent, text.size())).starts_with(">") ||
        md::scan::thematic_break(content, at, end) || md::scan::fence_open(content, at, end, fence) ||
        md::scan::list_marker(content, at, end, marker) || opening_heading_level(text) > 0)
      return 0;
    at = end + 1;
  }
  return 0;
}


bool OpenBlocks::step(std::string_view line) {
  if (in_comment) {
    in_comment = line.find("-->") == std::string_view::npos;
    return false;
  }
  const bool was_open = fences.open();
  if (fences.step(line)) return !was_open;
  if (was_open) return false;
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  in_comment = indent < 4 && line.substr(indent).starts_with("<!--") &&
               line.find("-->", indent + 2) == std::string_view::npos;
  return in_comment;
}

std::optional<std::size_t> block_left_open_at(const std::string& text) {
  if (text.find_first_of("`~<") == std::string::npos) return std::nullopt;
  OpenBlocks blocks;
  std::size_t opened = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (blocks.step(std::string_view(text).substr(at, end - at))) opened = at;
    at = end + 1;
  }
  if (!blocks.open()) return std::nullopt;
  // A fence the Markdown reader takes for one left open (not one inside a list item).
  if (blocks.fences.open() && with_open_fence_closed(text) == text) return std::nullopt;
  return opened;
}

}  // namespace zymc::rebuild
