// Text, inline code, inline HTML, breaks, task markers and the ends of inline containers:
// each lands in the buffer of the innermost open construct.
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
  if (st.in_code_block) {
    st.code_text.append(e.text);
  } else if (st.in_heading) {
    st.heading_text.append(e.text);
  } else if (st.in_cell) {
    st.cell_text.append(e.text);
  } else if (st.in_link) {
    st.link_text.append(e.text);
  } else if (st.in_item) {
    if (st.nested_block_seen) return;
    std::size_t s = e.start;
    // An escaped character keeps its backslash, unless the text before took it already.
    if (s > 0 && st.source[s - 1] == '\\' && st.item_text_source_end < s) s -= 1;
    st.item_text.append(st.slice(s, e.end));
    st.item_text_source_end = e.end;
    if (ends_with_block_scalar(st.item_text)) st.item_block_scalar = true;
  } else if (st.in_paragraph) {
    st.paragraph_text.append(e.text);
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
      if (st.in_heading)
        st.heading_text.append(span);
      else if (st.in_cell)
        st.cell_text.append(span);
      else if (st.in_link)
        st.link_text.append(span);
      else if (st.in_item)
        append_on_one_line(st.item_text, span);
      else if (st.in_paragraph)
        st.paragraph_text.append(span);
      return;
    }
    case EventKind::InlineHtml:
      if (st.in_item) append_on_one_line(st.item_text, st.slice(e.start, e.end));
      return;
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
      if (st.in_item) {
        st.item_text.push_back(' ');
        if (!st.item_has_break) {
          st.item_break_line = st.offset_line(e.end);
          st.item_has_break = true;
        }
      } else if (st.in_paragraph) {
        st.paragraph_text.push_back('\n');
      }
      return;
    case EventKind::TaskListMarker:
      if (st.in_item) st.item_text.insert(0, e.checked ? "[x] " : "[ ] ");
      return;
    default:
      return;
  }
}

void handle_inline_end(ParseState& st, const md::Event& e) {
  switch (e.tag) {
    case Tag::Emphasis:
      if (st.in_paragraph) st.paragraph_text += "*";
      return;
    case Tag::Strong:
      if (st.in_paragraph) st.paragraph_text += "**";
      return;
    case Tag::Strikethrough:
      if (st.in_paragraph) st.paragraph_text += "~~";
      return;
    case Tag::Link: {
      std::string link = "[" + st.link_text + "](" + st.link_url + ")";
      if (st.in_paragraph) st.paragraph_text += link;
      st.link_text.clear();
      st.link_url.clear();
      st.in_link = false;
      return;
    }
    default:
      return;
  }
}

}  // namespace zymc::parser
