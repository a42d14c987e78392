// Code block ends: a code block inside a list item joins the item's text, outside every
// object it joins the text block, inside an object it becomes a comment.
#include "parser/heading_fields.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

void handle_code_block_end(ParseState& st, const md::Event& e) {
  std::string fenced = "```" + st.code_info + "\n" +
                       std::string(unicode::trim_end(st.code_text)) + "\n```";
  std::uint64_t line_count = 1;
  for (char c : fenced)
    if (c == '\n') ++line_count;

  auto done = [&] {
    st.code_text.clear();
    st.code_info.clear();
    st.in_code_block = false;
  };

  if (st.in_item) {
    if (!st.item_text.empty()) st.item_text += "\n";
    std::string indent;
    for (std::uint64_t i = 0; i < std::max<std::uint64_t>(st.list_depth, 1); ++i) indent += "   ";
    std::size_t at = 0;
    bool first = true;
    while (true) {
      std::size_t nl = fenced.find('\n', at);
      if (!first) st.item_text += "\n";
      first = false;
      st.item_text += indent;
      st.item_text.append(fenced, at, nl == std::string::npos ? std::string::npos : nl - at);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return done();
  }

  if (!st.pending_field) {
    if (!st.current) {
      if (!st.text_block) {
        st.text_block = std::vector<std::string>{};
        st.text_block_level = 0;
        st.text_block_line = st.code_line;
      }
      if (st.code_fenced) st.text_block_fences.push_back({st.code_info, st.code_line, line_count});
      st.text_block->push_back(fenced);
      return done();
    }
    // Every block under an object is kept as a comment, also one that comes before the
    // first field of an object without kind or annotation.
    ObjectRecord& cur = *st.current;
    std::string text = trimmed(st.slice(st.code_offset, e.end));
    if (text.empty()) text = fenced;
    if (last_comment_has_anchor(st, cur.comment_anchor)) {
      cur.comments.back().content += "\n\n" + text;
    } else {
      cur.comments.push_back({cur.comment_anchor, text});
      st.comment_open = true;
    }
    return done();
  }
  code_block_into_pending_field(st, fenced, e.end);
  done();
}

void handle_quote_end(ParseState& st, const md::Event& e) {
  if (st.quote_depth >= 2) {
    --st.quote_depth;
    return;
  }
  std::string text = trimmed(st.slice(st.quote_offset, e.end));
  if (!text.empty() && st.current) {
    ObjectRecord& cur = *st.current;
    if (last_comment_has_anchor(st, cur.comment_anchor))
      cur.comments.back().content += "\n\n" + text;
    else
      cur.comments.push_back({cur.comment_anchor, text});
    st.comment_open = true;
  }
  st.quote_parts.clear();
  st.quote_depth = 0;
  st.in_quote = false;
}

void handle_rule(ParseState& st, const md::Event& e) {
  std::string_view range = st.slice(e.start, e.end);
  std::string text = range.empty() && e.end != e.start ? std::string("---") : trimmed(range);
  if (text.empty()) text = "---";
  if (st.current) {
    ObjectRecord& cur = *st.current;
    if (last_comment_has_anchor(st, cur.comment_anchor)) {
      cur.comments.back().content += "\n\n" + text;
    } else {
      cur.comments.push_back({cur.comment_anchor, text});
      st.comment_open = true;
    }
    return;
  }
  if (st.text_block) st.text_block->push_back(text);
}

void handle_table_end(ParseState& st, const md::Event& e) {
  switch (e.tag) {
    case md::Tag::TableCell:
      st.table_row.push_back(trimmed(st.cell_text));
      st.cell_text.clear();
      st.in_cell = false;
      return;
    case md::Tag::TableHead:
    case md::Tag::TableRow:
      st.table_rows.push_back(std::move(st.table_row));
      st.table_row.clear();
      return;
    case md::Tag::Table:
      st.table_rows.clear();
      st.in_table = false;
      return;
    default:
      return;
  }
}

}  // namespace zymc::parser
