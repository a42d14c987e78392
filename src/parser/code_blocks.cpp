// Code block ends: a code block inside a list item joins the item's text, outside every
// object it joins the text block, inside an object it becomes a comment.
#include <vector>

#include "markdown/block_scan.hpp"
#include "parser/heading_fields.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

std::string code_block_source(const ParseState& st, std::size_t start, std::size_t end, bool fenced) {
  std::size_t from = start;
  if (!fenced) {
    // An indented block is code only through its indentation: the first line's blanks
    // stay, or the text would read back as a paragraph.
    const std::string_view before = st.slice(0, from);
    std::size_t line_start = before.find_last_of("\r\n");
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    if (before.substr(line_start).find_first_not_of(" \t") == std::string_view::npos) from = line_start;
  }
  std::string text = std::string(unicode::trim_end(st.slice(from, end)));
  if (fenced || unicode::trim(text).empty()) return trimmed(text);
  // Leading blank lines go; the indentation of the first code line stays.
  std::size_t nl = find_line_end(text);
  while (nl != std::string::npos && unicode::trim(std::string_view(text).substr(0, nl)).empty()) {
    text.erase(0, nl + line_end_size(text, nl));
    nl = find_line_end(text);
  }
  return text;
}

namespace {

// The fence that opens the fenced code block being closed, as the source writes it
// ("```", "~~~~"), and whether the source closes it (a block that runs to the end of its
// list item has no closing fence); an empty run for an indented block.
struct SourceFence {
  std::string run;
  bool closed = false;
};

SourceFence source_fence(const ParseState& st, std::size_t end) {
  SourceFence out;
  if (!st.code.fenced) return out;
  const std::string_view text = unicode::trim_end(st.slice(st.code.offset, end));
  const std::string_view first = text.substr(0, std::min(find_line_end(text), text.size()));
  md::scan::FenceOpen open;
  const std::size_t indent = std::min(first.find_first_not_of(' '), first.size());
  if (!md::scan::fence_open(first, indent, first.size(), open)) return out;
  out.run.assign(open.length, open.ch);
  const std::size_t last_start = text.find_last_of('\n');
  if (last_start == std::string_view::npos || last_start < first.size()) return out;
  const std::string_view last = text.substr(last_start + 1);
  const std::size_t last_indent = std::min(last.find_first_not_of(' '), last.size());
  out.closed = last_indent < 4 && md::scan::fence_close(last, last_indent, last.size(), open.ch, open.length);
  return out;
}

// The reader takes each NUL of a code block for U+FFFD: `text`, built from the lines the
// reader gave for the block whose source is `source`, gets back the NULs the source wrote,
// in order. Unless it holds one U+FFFD for each NUL or U+FFFD of the source (an entity in the
// info text may make one), it stays as it is.
void keep_source_nuls(std::string& text, std::string_view source) {
  if (source.find('\0') == std::string_view::npos) return;
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::vector<bool> nuls;
  for (std::size_t at = source.find_first_of(std::string_view("\0\xEF", 2)); at != std::string_view::npos;
       at = source.find_first_of(std::string_view("\0\xEF", 2), at + 1)) {
    if (source[at] == '\0') nuls.push_back(true);
    else if (source.substr(at).starts_with(kReplacement)) nuls.push_back(false);
  }
  std::vector<std::size_t> replaced;
  for (std::size_t at = text.find(kReplacement); at != std::string::npos; at = text.find(kReplacement, at + 1))
    replaced.push_back(at);
  if (replaced.size() != nuls.size()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    if (!nuls[i]) continue;
    out.append(text, from, replaced[i] - from);
    out.push_back('\0');
    from = replaced[i] + kReplacement.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace

void handle_code_block_end(ParseState& st, const md::Event& e) {
  std::string fenced = "```" + st.code.info + "\n" +
                       std::string(unicode::trim_end(st.code.text)) + "\n```";
  std::uint64_t line_count = 1;
  for (char c : fenced)
    if (c == '\n') ++line_count;

  auto done = [&] { st.code.close(); };

  if (in_block_value(st)) return done();
  if (st.item.inside) {
    // A fenced block keeps its fence as written ("~~~", "````"), and no closing fence
    // where the item's end closed it: the text of the item is written back as it stands,
    // and another fence would read back otherwise, or not close, or add a line.
    if (const SourceFence fence = source_fence(st, e.end); !fence.run.empty())
      fenced = fence.run + st.code.info + "\n" + std::string(unicode::trim_end(st.code.text)) +
               (fence.closed ? "\n" + fence.run : std::string());
    // The item's text is written back as it stands: its NULs stay NULs.
    keep_source_nuls(fenced, st.slice(st.code.offset, e.end));
    // A block that opens the item has its fence on the marker's line: the lines after it
    // stand at the item's content column (the item line's indent, marker and the blanks
    // after it as the item line is written), where further blanks would be code. Lines
    // of a later block stand no further left than that column either: left of it they
    // would no longer be the item's (after "10." or a marker with several blanks).
    const bool opens_item = st.item.text.empty();
    const std::size_t content_column = item_line(st, "x", false).size() - 1;
    // Indented code that opens the item is kept as written when the item becomes a
    // line of a comment: written fenced it would gain fence characters.
    if (opens_item && !st.code.fenced && st.item.open && st.list.depth == 1) st.item.opens_with_code = true;
    if (!opens_item) st.item.text += "\n";
    std::string indent;
    for (std::uint64_t i = 0; i < std::max<std::uint64_t>(st.list.depth, 1); ++i) indent += "   ";
    if (opens_item || indent.size() < content_column) indent.assign(content_column, ' ');
    std::size_t at = 0;
    bool first = true;
    while (true) {
      std::size_t nl = fenced.find('\n', at);
      if (!first) st.item.text += "\n";
      first = false;
      st.item.text += indent;
      st.item.text.append(fenced, at, nl == std::string::npos ? std::string::npos : nl - at);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    // Text after the block goes on a line of its own, inside the item.
    st.item.text += "\n" + indent;
    return done();
  }

  if (!st.pending_field) {
    if (!st.current) {
      if (!st.text_block) {
        st.text_block = std::vector<std::string>{};
        st.text_block_level = 0;
        st.text_block_line = st.code.line;
      }
      if (st.code.fenced) st.text_block_fences.push_back({st.code.info, st.code.line, line_count});
      st.text_block->push_back(fenced);
      return done();
    }
    // Every block under an object is kept as a comment, also one that comes before the
    // first field of an object without kind or annotation. A block inside a block quote
    // is part of the quote's text, which the end of the quote keeps.
    if (st.quote.open) return done();
    ObjectRecord& cur = *st.current;
    std::string text = code_block_source(st, st.code.offset, e.end, st.code.fenced);
    if (text.empty()) text = fenced;
    // Inside a list (after an item's nested list, say) the block may be part of list source
    // that the end of the list keeps as a comment; the list's end decides, so that the
    // block is kept exactly once.
    if (st.list.depth > 0) {
      st.list.blocks.push_back({st.code.offset, e.end, std::move(text), cur.comment_anchor});
      return done();
    }
    if (last_comment_has_anchor(st, cur.comment_anchor)) {
      cur.comments.back().content += "\n\n" + text;
    } else {
      cur.comments.push_back({cur.comment_anchor, text});
      st.comment_open = true;
    }
    return done();
  }
  // Inside a block quote the block is part of the quote, kept whole by the quote's end:
  // it is neither a field's data nor a comment of its own.
  if (st.quote.open) return done();
  code_block_into_pending_field(st, fenced, e.end);
  done();
}

namespace {

// A block in the section of a heading field whose owner is finished already stays after
// that field, as a paragraph there does.
bool keep_after_stored_field(ParseState& st, const std::string& text) {
  if (st.current || !st.pending_field) return false;
  Json* owner = st.objects.find(st.pending_field->owner);
  if (owner == nullptr || !owner->is_object()) return false;
  append_stored_comment(*owner, st.pending_field->field, text);
  return true;
}

// A block in the section of a "yaml" or "json" field of the open object that holds text
// already: that text keeps the section as written, so the block joins it where it stands.
// Kept apart as a comment it would be written after the whole text, and could join the
// text's last block there (a list taking the indented code that followed the block).
bool joins_embedded_text(ParseState& st, const std::string& text) {
  if (!st.pending_field) return false;
  const PendingField& p = *st.pending_field;
  if (p.field_type != "yaml" && p.field_type != "json") return false;
  Json* value = nullptr;
  if (pending_owner_is_current(st)) {
    value = st.current->fields.find(p.field);
  } else if (Json* owner = st.objects.find(p.owner); owner != nullptr && owner->is_object()) {
    auto it = owner->find(p.field);
    if (it != owner->end()) value = &*it;
  }
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return false;
  *value = value->get<std::string>() + "\n\n" + text;
  return true;
}

}  // namespace

void handle_quote_end(ParseState& st, const md::Event& e) {
  if (st.quote.depth >= 2) {
    --st.quote.depth;
    return;
  }
  std::string text = trimmed(st.slice(st.quote.offset, e.end));
  // The quote's source holds the link reference definitions written inside it.
  skip_definitions(st, e.end);
  if (in_block_value(st) || in_field_list(st)) {
    // Lines of a block value, or of a list that a field's text keeps.
  } else if (!text.empty() && st.current && st.list.depth > 0) {
    // Inside a list the quote may be part of list source that the end of the list keeps
    // as a comment; the list's end decides, so that the quote is kept exactly once.
    st.list.blocks.push_back({st.quote.offset, e.end, text, st.current->comment_anchor});
  } else if (!text.empty() && joins_embedded_text(st, text)) {
    // Part of the text of the open "yaml" or "json" field.
  } else if (!text.empty() && st.current) {
    ObjectRecord& cur = *st.current;
    if (last_comment_has_anchor(st, cur.comment_anchor))
      cur.comments.back().content += "\n\n" + text;
    else
      cur.comments.push_back({cur.comment_anchor, text});
    st.comment_open = true;
  } else if (!text.empty() && st.list.depth == 0) {
    keep_after_stored_field(st, text);
  }
  st.quote.close();
}

namespace {

// A block kept as its source text (from `start` to `end`): a comment of the object being
// filled (joined to the comment before it under the same anchor), or a part of the open
// text block.
void keep_block_text(ParseState& st, std::string text, std::size_t start, std::size_t end) {
  // A block inside a block quote is part of the quote's text, which the quote's end keeps;
  // one inside a block value is lines of the value.
  if ((st.quote.open && st.current) || in_block_value(st) || in_field_list(st)) return;
  // One inside a list that an array field keeps whole as a comment is kept with it.
  if (st.current && st.list.in_array && st.list.depth > 0 && st.pending_field &&
      st.pending_field->field_type == "array")
    return;
  // A block that is the first content of a list item (outside array fields) is kept with
  // the list's source, which then holds the item's marker line too.
  if (st.current && st.item.inside && st.list.depth > 0 && st.quote.depth == 0 &&
      !st.pending_field && !st.list.in_array && unicode::trim(st.item.text).empty()) {
    note_item_opening_block(st);
    return;
  }
  if (!st.quote.open && st.list.depth == 0 && joins_embedded_text(st, text)) return;
  // Inside a list the block may be part of list source that the end of the list keeps as a
  // comment (a break or HTML block inside a nested item); the list's end decides, so that
  // the block is kept exactly once.
  if (st.current && st.list.depth > 0) {
    st.list.blocks.push_back({start, end, std::move(text), st.current->comment_anchor});
    return;
  }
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
  // Inside a block quote the quote's end keeps the block.
  if (st.pending_field && (st.quote.open || st.list.depth > 0)) return;
  if (keep_after_stored_field(st, text)) return;
  if (st.text_block) st.text_block->push_back(text);
}

}  // namespace

void handle_rule(ParseState& st, const md::Event& e) {
  std::string_view range = st.slice(e.start, e.end);
  std::string text = range.empty() && e.end != e.start ? std::string("---") : trimmed(range);
  if (text.empty()) text = "---";
  keep_block_text(st, std::move(text), e.start, e.end);
}

void handle_html_block_end(ParseState& st, const md::Event& e) {
  std::string text = trimmed(st.slice(e.start, e.end));
  if (!text.empty()) keep_block_text(st, std::move(text), e.start, e.end);
}

}  // namespace zymc::parser
