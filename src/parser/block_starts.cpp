// Start events of blocks and inline containers, the nested-block test and the settling of
// a list item's text when a nested list begins inside it.
#include <algorithm>

#include "parser/heading_fields.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

using md::EventKind;
using md::Tag;
using md::is_inline_container;

}  // namespace

namespace {

std::size_t leading_blanks(std::string_view line) {
  return std::min(line.find_first_not_of(' '), line.size());
}

// Whether `line` is the marker line of an item with no text of its own ("-", "   2."), or
// of items nested on one line, none with text of its own ("- - 1.").
bool bare_marker_line(std::string_view line) {
  line.remove_prefix(leading_blanks(line));
  if (line.empty()) return false;
  while (!line.empty()) {
    const std::string_view marker = line.substr(0, std::min(line.find(' '), line.size()));
    const bool bullet = marker == "-";
    const bool number = marker.size() >= 2 && marker.back() == '.' &&
                        marker.find_first_not_of("0123456789") == marker.size() - 1;
    if (!bullet && !number) return false;
    line.remove_prefix(marker.size());
    if (!line.empty()) {
      if (line.size() == 1) return false;
      line.remove_prefix(1);
    }
  }
  return true;
}

}  // namespace

void flush_item_lines(ParseState& st) {
  if (st.list.item_lines.empty() || !st.current) return;
  const char* sep = st.current->fields.empty() ? "\n" : "\n\n";
  std::string joined;
  // Item lines that hold nested items are kept as the source has them, as the end of the
  // list keeps them: rebuilt, three blanks a level, they read back otherwise ("- - y"
  // becomes a marker line and its sub-item, which the next formatting keeps as such).
  const bool nested = std::any_of(st.list.item_lines.begin() + 1, st.list.item_lines.end(),
                                  [](const std::string& line) { return leading_blanks(line) > 0; });
  const bool from_source =
      nested && st.list.item_lines_started && st.list.item_lines_ended && st.list.item_lines_end > st.list.item_lines_offset;
  if (from_source) {
    joined = list_text(st, st.list.item_lines_offset, st.list.item_lines_end);
    // The blocks that source holds (a paragraph after a nested list, say) are kept with it.
    std::erase_if(st.list.blocks, [&](const ListRead::Block& block) {
      return st.list.item_lines_offset <= block.start && block.end <= st.list.item_lines_end;
    });
  }
  for (std::size_t i = 0; !from_source && i < st.list.item_lines.size(); ++i) {
    // The lines of an item's nested list follow its bare marker line directly: after a
    // blank line they would stand outside the (then empty) item.
    const bool nested_in_previous =
        i > 0 && bare_marker_line(st.list.item_lines[i - 1]) &&
        leading_blanks(st.list.item_lines[i]) > leading_blanks(st.list.item_lines[i - 1]);
    // An empty item nested under an item's text follows it after a blank line: right under
    // that text, "-" would underline it as a heading, and "1." would run on as its text.
    const bool empty_under_text =
        i > 0 && !nested_in_previous && bare_marker_line(st.list.item_lines[i]) &&
        leading_blanks(st.list.item_lines[i]) > leading_blanks(st.list.item_lines[i - 1]);
    if (i > 0) joined += nested_in_previous ? "\n" : empty_under_text ? "\n\n" : sep;
    joined += st.list.item_lines[i];
  }
  add_comment(*st.current, st.current->comment_anchor, joined);
  st.list.item_lines.clear();
  st.list.item_lines_started = false;
  st.list.item_lines_ended = false;
}

namespace {

// The enclosing item's text as a Markdown list line. A top-level item's text that runs
// over several lines keeps them as the source has them up to `nested_start`, where its
// nested list begins: joined on one line, a lazy line could read back as its key or value.
void item_text_to_list_line(ParseState& st, std::string_view text, std::size_t nested_start) {
  if (!st.list.item_lines_started) {
    st.list.item_lines_started = st.item.open;
    st.list.item_lines_offset = st.item.offset;
  }
  if (st.quote.depth == 0) {
    if (st.item.has_break && st.item.open && st.list.depth == 1 && nested_start > st.item.offset)
      st.list.item_lines.emplace_back(unicode::trim_end(list_text(st, st.item.offset, nested_start)));
    else
      st.list.item_lines.push_back(item_line(st, text, true));
  }
  ++st.list.start_number;
  st.item.text.clear();
}

// A nested list starts inside an item at `nested_start`: settle what the item's own text is.
void settle_enclosing_item(ParseState& st, std::size_t nested_start) {
  std::string s = trimmed(st.item.text);
  if (!st.item.inside || !st.current) return;
  // A top-level item's own sub-list belongs to that item: a "key:" of an earlier item
  // must not claim it (it would lose its field to a nested_subitems error, or the item
  // its marker line). Only a "key:" item sets it again below.
  if (st.list.depth == 1) st.item.key.reset();
  if (s.empty()) {
    // An item whose own text is only the nested list: its marker line is part of the
    // list's kept source, and comes before the nested items' lines.
    record_marker_line(st);
    if (!st.list.item_lines_started && st.item.open && !st.item.yaml_key) {
      st.list.item_lines_started = true;
      st.list.item_lines_offset = st.item.offset;
    }
    if (st.list.depth == 1 && st.item.open && !st.item.yaml_key) st.item.enclosing_offset = st.item.offset;
    return;
  }
  std::string_view first = first_line(s);

  bool outer_ordered = false;
  if (st.list.depth >= 2)
    for (std::size_t i = 0; i + 1 < st.list.depth && i < st.list.stack.size(); ++i)
      if (st.list.stack[i].has_value()) outer_ordered = true;
  // The items of a block value's nested list are lines of the value.
  if (st.item.yaml_key) {
    st.item.text.clear();
    return;
  }
  if (outer_ordered || st.list.ordered) {
    item_text_to_list_line(st, s, nested_start);
    return;
  }
  std::optional<FieldLine> field = match_field_line(first);
  if (!field) {
    item_text_to_list_line(st, s, nested_start);
    return;
  }
  std::string key(field->key);
  std::string value = trimmed(field->value);
  ObjectRecord& cur = *st.current;
  if (value.empty()) {
    st.item.key = key;
    flush_item_lines(st);
    // Under a list, YAML or JSON heading the item is the field's content, no field of
    // the object: blocks after it stay after that field.
    if (pending_owner_is_current(st)) {
      st.item.text.clear();
      return;
    }
    cur.comment_anchor = key;
    if (st.item.open) {
      std::uint32_t line = st.offset_line(st.item.offset);
      cur.set_position(key, {line, st.key_column(line, key)});
    }
    st.item.text.clear();
    return;
  }
  // A block value under a key the object already has repeats it: like any repeated key,
  // it makes the list a comment, kept whole.
  const bool block_value = value == "|" || value.rfind("| ", 0) == 0;
  if (block_value && (cur.fields.contains(key) || st.list.demoted)) st.list.demoted = true;
  // Under a list, YAML or JSON heading the item is the field's content, no field of the
  // object: its block is no value of its own.
  if (block_value && st.item.open && !st.list.demoted && !st.pending_field) {
    std::string_view rest = st.slice(st.item.offset, st.source.size());
    if (const std::optional<std::size_t> bar_end = own_block_bar_end(rest, key)) {
      std::string_view after = rest.substr(*bar_end);
      if (after.rfind("\n", 0) == 0 || after.rfind("\r\n", 0) == 0) {
        st.item.yaml_key = key;
        st.item.yaml_capture = true;
        flush_item_lines(st);
        cur.comment_anchor = key;
        std::uint32_t line = st.offset_line(st.item.offset);
        cur.set_position(key, {line, st.key_column(line, key)});
        st.item.yaml_capture_offset = st.item.offset;
        st.item.text.clear();
        return;
      }
    }
  }
  // A field line with a value cannot hold a nested list: the item is kept as a list line
  // of the comment that the list becomes, so that neither its text nor the list is lost.
  // Sub-items of a "key:" item are reported as nested_subitems instead.
  if (st.list.depth >= 2 && st.item.key) {
    st.item.text.clear();
    return;
  }
  item_text_to_list_line(st, s, nested_start);
}

// The line of the first item of the list whose Start event is event `index` that holds
// more than its text: a nested list, a block quote, an HTML block, a table or a heading, or
// a second block (a further paragraph, code after text); none when every item holds one.
std::optional<std::uint32_t> item_holding_blocks(ParseState& st, std::size_t index) {
  using md::EventKind;
  using md::Tag;
  md::EventStream& events = st.ev();
  std::size_t depth = 0;  // 1 directly inside an item, more inside its parts
  std::size_t parts = 0;
  bool in_inline_run = false;
  std::size_t item_start = 0;
  for (std::size_t i = index + 1; events.has(i); ++i) {
    const md::Event& e = events[i];
    if (depth == 0) {
      if (e.kind == EventKind::End && e.tag == Tag::List) break;
      if (e.kind == EventKind::Start && e.tag == Tag::Item) {
        depth = 1;
        parts = 0;
        in_inline_run = false;
        item_start = e.start;
      }
      continue;
    }
    if (depth > 1) {
      if (e.kind == EventKind::Start) ++depth;
      if (e.kind == EventKind::End) --depth;
      continue;
    }
    if (e.kind == EventKind::End) {
      depth = 0;  // the item's own end
      continue;
    }
    const bool block = e.kind == EventKind::Start && !md::is_inline_container(e.tag);
    if (block) {
      if (e.tag != Tag::Paragraph && e.tag != Tag::CodeBlock) return st.offset_line(item_start);
      in_inline_run = false;
    }
    if (block || !in_inline_run) {
      if (++parts > 1) return st.offset_line(item_start);
      in_inline_run = !block;
    }
    if (e.kind == EventKind::Start) ++depth;
  }
  return std::nullopt;
}

void start_list(ParseState& st, const md::Event& e) {
  if (st.text_block && !st.current && st.list.depth == 0) {
    st.list.in_text_block = true;
    st.list.text_block_offset = e.start;
    st.list.capture = true;
    st.list.offset = e.start;
  } else if (st.list.depth == 0) {
    st.list.capture = true;
    st.list.offset = e.start;
    start_field_list(st);
    if (st.current) {
      st.list.saved_anchor = st.current->comment_anchor;
      st.list.comments_count = st.current->comments.size();
      st.list.last_comment_size = st.current->comments.empty() ? 0 : st.current->comments.back().content.size();
    }
  }

  settle_enclosing_item(st, e.start);

  const bool top_level = st.list.stack.empty();
  if (top_level) st.list.top_item_starts.clear();
  // An ordered list keeps its running number while a nested list counts its own.
  if (!top_level && st.list.stack.back().has_value()) st.list.stack.back() = st.list.start_number;
  st.list.stack.push_back(e.ordered ? std::optional<std::uint64_t>(e.list_start()) : std::nullopt);
  st.list.depth = st.list.stack.size();
  st.list.ordered = e.ordered;
  st.list.start_number = e.ordered ? e.list_start() : 1;

  if (top_level) {
    st.list.depth = 1;
    if (st.pending_field && st.pending_field->field_type == "array") {
      // An ordered list, or one whose items hold more than a line of text each, fills no
      // array of strings: the list's end keeps it whole as a comment after the field, and
      // reports it when the array is still empty.
      std::optional<std::uint32_t> holding_blocks;
      if (!e.ordered) holding_blocks = item_holding_blocks(st, st.event_index);
      if (e.ordered || holding_blocks) {
        const PendingField& p = *st.pending_field;
        const Json* value = current_field(st, p.field);
        bool filled = (value != nullptr && value->is_array() && !value->empty()) ||
                      !owner_field_is_unfilled(st, p.owner, p.field);
        st.list.in_array = true;
        st.list.ordered_in_array = !filled && e.ordered;
        if (st.list.ordered_in_array) st.list.ordered_in_array_line = st.offset_line(e.start);
        if (!filled && holding_blocks) st.list.blocks_in_array_line = holding_blocks;
      }
    }
  }
}

}  // namespace

bool nested_block_test(ParseState& st, const md::Event& e) {
  if (st.list.depth != 1 || !st.item.inside || st.item.block_scalar) return false;
  // Once a block has been found inside the item, every later block of the item joins it:
  // the whole stretch is kept as one comment and reported once.
  const bool further = st.item.nested_block_seen;
  if (!further) {
    std::string_view text = unicode::trim(st.item.text);
    if (text.empty()) return false;
    // A "key:" item goes on with its sub-items (a nested list) or its value (a paragraph);
    // any other block there is no part of the field, and is kept after it as in an item
    // with a value: read as the item's text, the field would lose it or take it for its value.
    const bool opens_list_or_paragraph =
        e.kind == EventKind::Start && (e.tag == Tag::List || e.tag == Tag::Paragraph);
    if (text.back() == ':' && opens_list_or_paragraph) return false;
    if (e.kind == EventKind::Start && e.tag == Tag::Paragraph && !st.item.para_closed) return false;
  }

  md::EventStream& events = st.ev();
  std::size_t block_end = e.end;
  if (e.kind == EventKind::Start) {
    long depth = 0;
    std::size_t i = st.event_index;
    bool matched = false;
    for (; events.has(i); ++i) {
      if (events[i].kind == EventKind::Start) ++depth;
      if (events[i].kind == EventKind::End) --depth;
      if (depth == 0) {
        matched = true;
        break;
      }
    }
    if (matched) {
      block_end = events[i].end;
      st.event_index = i;
    } else {
      st.event_index = i - 1;
    }
  }
  st.item.nested_block_end = block_end;
  if (!further) {
    st.item.nested_block_start = e.start;
    st.item.nested_block_line = st.offset_line(e.start);
    st.item.nested_block_starts.clear();
  }
  st.item.nested_block_starts.push_back(e.start);
  st.item.nested_block_seen = true;
  return true;
}

void handle_block_start(ParseState& st, const md::Event& e) {
  switch (e.tag) {
    case Tag::Paragraph:
      if (nested_block_test(st, e)) return;
      st.paragraph.start(e.start);
      // The rebuilt text is about as long as the source: a long paragraph is not copied
      // into ever larger buffers as it grows.
      st.paragraph.text.reserve(e.end - e.start);
      return;
    case Tag::Heading: {
      // A heading inside a valued field item would otherwise close the object before the
      // item ends, and the item's field would be lost with it.
      if (nested_block_test(st, e)) return;
      // A heading inside a list item or a block quote is text of its container, whose
      // source is kept; it opens no object (which would keep that text a second time).
      if (st.list.depth > 0 || st.quote.open) {
        note_item_opening_block(st);
        md::EventStream& events = st.ev();
        std::size_t end = st.event_index + 1;
        while (events.has(end) && !(events[end].kind == EventKind::End && events[end].tag == Tag::Heading))
          ++end;
        st.event_index = events.has(end) ? end : end - 1;
        return;
      }
      st.heading.start(e.start, st.offset_line(e.start));
      if (!st.seen_heading) {
        // The full format is what formatting reads: a licence header or linter switch
        // written as an HTML comment is kept there as text.
        TextBeforeLine before =
            text_before_line(st.lines, st.heading.line, st.format == OutputFormat::Full);
        if (before.has_text) {
          if (!st.text_block) {
            st.text_block = std::vector<std::string>{};
            st.text_block_level = 0;
          }
          st.text_block_line = before.first_line;
        }
      }
      st.seen_heading = true;
      st.heading.level = e.heading_level;
      return;
    }
    case Tag::BlockQuote:
      if (nested_block_test(st, e)) return;
      if (st.quote.depth == 0) {
        st.quote.parts.clear();
        st.quote.offset = e.start;
      }
      ++st.quote.depth;
      st.quote.open = true;
      return;
    case Tag::CodeBlock:
      if (nested_block_test(st, e)) return;
      st.code.start(e.start, st.offset_line(e.start), e.fenced, e.fenced ? std::string(e.text) : std::string());
      return;
    case Tag::List:
      if (nested_block_test(st, e)) return;
      start_list(st, e);
      return;
    case Tag::Table:
      if (nested_block_test(st, e)) return;
      start_table(st, e);
      return;
    case Tag::TableRow:
      st.table.start_row();
      return;
    case Tag::TableCell:
      st.table.cell_text.clear();
      st.table.in_cell = true;
      return;
    case Tag::Item:
      if (st.list.depth == 1) st.list.top_item_starts.push_back(e.start);
      st.item.start(e.start);
      return;
    default:
      break;
  }
  if (!is_inline_container(e.tag)) return;
  if (st.item.inside) {
    append_on_one_line(st.item.text, st.slice(e.start, e.end));
    st.inline_skip_depth = 1;
    return;
  }
  switch (e.tag) {
    case Tag::Emphasis:
      if (st.paragraph.open) st.paragraph.text += "*";
      break;
    case Tag::Strong:
      if (st.paragraph.open) st.paragraph.text += "**";
      break;
    case Tag::Strikethrough:
      if (st.paragraph.open) st.paragraph.text += "~~";
      break;
    case Tag::Link:
      st.link.start(std::string(e.text));
      break;
    default:
      break;
  }
}

}  // namespace zymc::parser
