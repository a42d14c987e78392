// Text, inline code, inline HTML, breaks, task markers and the ends of inline containers:
// each lands in the buffer of the innermost open construct.
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

using md::EventKind;
using md::Tag;

// Whether the item's text ends in a YAML block-scalar introducer ("|", ">", "|2", ">-"),
// standing alone or after the last ": ". Scans back from the end only, so that calling it
// after every text event of a long item stays linear.
bool ends_with_block_scalar(std::string_view item_text) {
  std::string_view t = unicode::trim_end(item_text);
  std::size_t i = t.size();
  while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') --i;
  while (i > 0 && (t[i - 1] == '+' || t[i - 1] == '-')) --i;
  if (i == 0 || (t[i - 1] != '|' && t[i - 1] != '>')) return false;
  std::size_t indicator = i - 1;
  return indicator == 0 || (indicator >= 2 && t.substr(indicator - 2, 2) == ": ");
}

void text_event(ParseState& st, const md::Event& e) {
  if (st.code.open) {
    st.code.text.append(e.text);
  } else if (st.heading.open) {
    st.heading.text.append(e.text);
  } else if (st.table.in_cell) {
    st.table.cell_text.append(e.text);
  } else if (st.link.open) {
    st.link.text.append(e.text);
  } else if (st.item.inside) {
    if (st.item.nested_block_seen) return;
    std::size_t s = e.start;
    // An escaped character keeps its backslash, unless the text before took it already.
    if (s > 0 && st.source[s - 1] == '\\' && st.item.text_source_end < s) s -= 1;
    st.item.text.append(st.slice(s, e.end));
    st.item.text_source_end = e.end;
    if (ends_with_block_scalar(st.item.text)) st.item.block_scalar = true;
  } else if (st.paragraph.open) {
    st.paragraph.text.append(e.text);
  } else if (st.text_block && !st.text_block->empty()) {
    std::string& last = st.text_block->back();
    if (!last.empty() && last.back() == '\n')
      st.text_block->emplace_back(e.text);
    else
      last.append(e.text);
  }
}

}  // namespace

void handle_inline_event(ParseState& st, const md::Event& e) {
  switch (e.kind) {
    case EventKind::Text:
      text_event(st, e);
      return;
    case EventKind::Code: {
      std::string_view span = st.slice(e.start, e.end);
      if (st.heading.open)
        st.heading.text.append(span);
      else if (st.table.in_cell)
        st.table.cell_text.append(span);
      else if (st.link.open)
        st.link.text.append(span);
      else if (st.item.inside)
        append_on_one_line(st.item.text, span);
      else if (st.paragraph.open)
        st.paragraph.text.append(span);
      return;
    }
    case EventKind::InlineHtml:
      if (st.item.inside) append_on_one_line(st.item.text, st.slice(e.start, e.end));
      return;
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
      if (st.item.inside) {
        st.item.text.push_back(' ');
        if (!st.item.has_break) {
          st.item.break_line = st.offset_line(e.end);
          st.item.has_break = true;
        }
      } else if (st.paragraph.open) {
        st.paragraph.text.push_back('\n');
      }
      return;
    case EventKind::TaskListMarker:
      if (st.item.inside) {
        st.item.text.insert(0, e.checked ? "[x] " : "[ ] ");
        st.item.box_upper = e.checked && st.source.compare(e.start, 3, "[X]") == 0;
      }
      return;
    default:
      return;
  }
}

void handle_inline_end(ParseState& st, const md::Event& e) {
  switch (e.tag) {
    case Tag::Emphasis:
      if (st.paragraph.open) st.paragraph.text += "*";
      return;
    case Tag::Strong:
      if (st.paragraph.open) st.paragraph.text += "**";
      return;
    case Tag::Strikethrough:
      if (st.paragraph.open) st.paragraph.text += "~~";
      return;
    case Tag::Link: {
      std::string link = "[" + st.link.text + "](" + st.link.url + ")";
      if (st.paragraph.open) st.paragraph.text += link;
      st.link.close();
      return;
    }
    default:
      return;
  }
}

}  // namespace zymc::parser
