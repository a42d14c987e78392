// List ends: what can only be judged over a whole list (sub-items under "key:", ordered
// lists under array fields, repeated keys, item lines, invalid keys, text-block lists).
#include <algorithm>

#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

// The blanks that open the line of an item starting at `offset` (at its marker or at the
// line's start); 0 when anything else stands before the marker.
std::size_t marker_blanks(const ParseState& st, std::size_t offset) {
  const std::uint32_t line = st.offset_line(offset);
  const std::string_view text = st.lines[line - 1];
  const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
  return offset <= st.lines.start(line - 1) + blanks ? blanks : 0;
}

}  // namespace

// The list's source from its first marker. The blanks before that marker (up to three)
// are dropped from every line, not from the first alone, so that the items keep their
// places against each other: " - a" over "  - b" are two items of one list, "- a" over
// "  - b" an item and its sub-item. A later item whose marker stands further left loses
// only its own marker's blanks on each of its lines, so that its continuation lines stay
// inside it.
std::string list_text(const ParseState& st, std::size_t from, std::size_t to) {
  const std::string_view raw = st.slice(from, to);
  const std::size_t lead = raw.size() - unicode::trim_start(raw).size();
  std::string text = trimmed(raw);
  const std::string_view before = st.slice(st.lines.start(st.offset_line(from) - 1), from);
  const std::size_t indent =
      before.find_first_not_of(' ') == std::string_view::npos
          ? before.size() + std::min(raw.find_first_not_of(' '), raw.size())
          : 0;
  if (indent == 0 || indent > 3) return text;
  const std::vector<std::size_t>& items = st.list.top_item_starts;
  std::string out;
  std::size_t at = 0;
  std::size_t item = 0;
  std::size_t cut = indent;
  while (true) {
    const std::size_t end = find_line_end(text, at);
    if (at > 0) {
      const std::size_t line_end = from + lead + (end == std::string::npos ? text.size() : end);
      bool starts_item = false;
      while (item < items.size() && items[item] <= line_end) {
        if (items[item] > from) cut = std::min(indent, marker_blanks(st, items[item]));
        starts_item = starts_item || items[item] >= from + lead + at;
        ++item;
      }
      std::size_t blanks = 0;
      while (blanks < cut && at + blanks < text.size() && text[at + blanks] == ' ') ++blanks;
      // Any other line of four blanks or more keeps four at least: with fewer it could
      // stand apart as a block of its own ("    <!--" under a text line continues it,
      // "   <!--" opens an HTML block).
      std::size_t line_blanks = blanks;
      while (at + line_blanks < text.size() && text[at + line_blanks] == ' ') ++line_blanks;
      if (!starts_item && line_blanks >= 4 && line_blanks - blanks < 4) blanks = line_blanks - 4;
      at += blanks;
    }
    if (end == std::string::npos) {
      out.append(text, at, std::string::npos);
      break;
    }
    out.append(text, at, end + line_end_size(text, end) - at);
    at = end + line_end_size(text, end);
  }
  return out;
}

namespace {

void remove_fields(ObjectRecord& obj, const std::vector<std::string>& keys, bool with_syntax) {
  obj.fields.erase_keys(keys);
  obj.types.erase_keys(keys);
  if (with_syntax) obj.syntax.erase_keys(keys);
  obj.positions.erase_keys(keys);
  obj.item_marks.erase_keys(keys);
}

void reset_anchor_after_removal(ObjectRecord& obj) {
  obj.comment_anchor = obj.fields.empty() ? std::string(keys::kSelf) : obj.fields.entries().back().first;
}

}  // namespace

void handle_list_end(ParseState& st, const md::Event& e) {
  if (!st.list.stack.empty()) {
    st.list.stack.pop_back();
    st.list.depth = st.list.stack.size();
    if (!st.list.stack.empty()) {
      st.list.ordered = st.list.stack.back().has_value();
      if (st.list.ordered) st.list.start_number = *st.list.stack.back();
    }
    // Back in the item of a nested list that holds the list that ended: blocks after it are
    // that item's, as they are a top-level item's below.
    if (st.list.stack.size() > 1) {
      st.item.inside = true;
      return;
    }
    if (st.list.stack.size() == 1) {
      // Back in the top-level item that holds only the list: what follows belongs to it,
      // and its end extends the list's kept source over it.
      if (st.item.enclosing_offset) {
        st.item.inside = true;
        st.item.open = true;
        st.item.offset = *st.item.enclosing_offset;
        st.item.enclosing_offset.reset();
      }
      if (!st.item.nested_texts.empty()) {
        if (st.item.key && st.current) {
          ObjectRecord& cur = *st.current;
          const std::string key = *st.item.key;
          std::uint32_t line = 0;
          if (const FieldPosition* pos = cur.position(key)) line = pos->line;
          remove_fields(cur, {key}, false);
          Json& err = st.push_error("nested_subitems");
          err["field"] = key;
          err["object"] = syntax::reference_text(cur.id);
          err["line"] = line;
          if (cur.comment_anchor == key) reset_anchor_after_removal(cur);
          // What was kept after the field follows what stands before it now, or it
          // would follow nothing and never be written.
          const std::string anchor =
              cur.fields.empty() ? std::string(keys::kSelf) : cur.fields.entries().back().first;
          // (They were kept since the field was written, so they stand last.)
          for (auto c = cur.comments.rbegin(); c != cur.comments.rend() && c->after == key; ++c) c->after = anchor;
          for (auto q = st.list.blocks.rbegin(); q != st.list.blocks.rend() && q->anchor == key; ++q) q->anchor = anchor;
        }
        st.item.nested_texts.clear();
        st.item.key.reset();
      }
      return;
    }
  }

  // The top-level list has closed. Source ranges of it kept whole as comments are noted,
  // so that the block quotes inside them are not kept a second time.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  auto clear_list_lines = [&] {
    st.list.item_lines.clear();
    st.list.saved_anchor.reset();
    st.list.keys.clear();
  };
  if (st.text_block && !st.current && st.list.in_text_block) {
    std::string text = list_text(st, st.list.text_block_offset, e.end);
    if (!text.empty()) st.text_block->push_back(text);
    clear_list_lines();
    st.list.item_lines_started = false;
    st.list.item_lines_ended = false;
    st.list.capture = false;
    st.list.in_text_block = false;
    st.list.demoted = false;
  }

  if (in_field_list(st)) {
    end_field_list(st, list_text(st, st.list.offset, e.end));
    kept.emplace_back(st.list.offset, e.end);
    // The field's text holds the whole list: lines noted from its items (an item whose
    // text is no field line, over a nested list) are kept nowhere else.
    if (!st.list.demoted) {
      clear_list_lines();
      st.list.item_lines_started = false;
      st.list.item_lines_ended = false;
    }
  }

  if ((!st.list.item_lines.empty() || st.list.in_array) && st.pending_field &&
      st.pending_field->field_type == "array") {
    if (st.current) {
      std::string text = list_text(st, st.list.offset, e.end);
      if (!text.empty()) append_comment(*st.current, st.pending_field->field, text);
      kept.emplace_back(st.list.offset, e.end);
    } else if (Json* owner = st.objects.find(st.pending_field->owner); owner != nullptr && owner->is_object()) {
      // The field of an object already finished (a list heading after a child's section):
      // the list is kept after the field in the stored object.
      std::string text = list_text(st, st.list.offset, e.end);
      if (!text.empty()) append_stored_comment(*owner, st.pending_field->field, text);
      kept.emplace_back(st.list.offset, e.end);
    }
    clear_list_lines();
    st.list.item_lines_started = false;
    st.list.item_lines_ended = false;
    st.list.capture = false;
    st.list.demoted = false;
  }

  if (st.list.in_array) {
    if (st.pending_field && st.list.ordered_in_array) {
      Json& err = st.push_error("ordered_list_in_array");
      err["field"] = st.pending_field->field;
      err["object"] = syntax::reference_text(st.pending_field->owner);
      err["line"] = st.list.ordered_in_array_line;
    }
    st.list.ordered_in_array = false;
    if (st.pending_field && st.list.blocks_in_array_line) {
      Json& err = st.push_error("nested_subitems");
      err["field"] = st.pending_field->field;
      err["object"] = syntax::reference_text(st.pending_field->owner);
      err["line"] = *st.list.blocks_in_array_line;
    }
    st.list.blocks_in_array_line.reset();
  }

  const bool had_list_keys = !st.list.keys.empty();
  if (!st.list.keys.empty() && st.list.demoted) {
    if (st.current) {
      ObjectRecord& cur = *st.current;
      remove_fields(cur, st.list.keys, true);
      if (st.list.saved_anchor) cur.comment_anchor = *st.list.saved_anchor;
      // The whole list's source is kept: item lines kept from it meanwhile would be kept
      // twice.
      if (cur.comments.size() >= st.list.comments_count) {
        cur.comments.resize(st.list.comments_count);
        if (!cur.comments.empty() && cur.comments.back().content.size() > st.list.last_comment_size)
          cur.comments.back().content.resize(st.list.last_comment_size);
      }
      std::string text = list_text(st, st.list.offset, e.end);
      if (!text.empty()) append_comment(cur, cur.comment_anchor, text);
      kept.emplace_back(st.list.offset, e.end);
    }
    clear_list_lines();
  } else if (!st.list.item_lines.empty()) {
    if (st.current) {
      ObjectRecord& cur = *st.current;
      std::string text;
      if (st.list.item_lines_started) {
        const std::size_t to = st.list.item_lines_ended ? st.list.item_lines_end : e.end;
        text = list_text(st, st.list.item_lines_offset, to);
        kept.emplace_back(st.list.item_lines_offset, to);
      } else {
        for (std::size_t i = 0; i < st.list.item_lines.size(); ++i) {
          if (i > 0) text += "\n";
          text += st.list.item_lines[i];
        }
      }
      std::string anchor =
          cur.fields.empty() && st.list.saved_anchor ? *st.list.saved_anchor : cur.comment_anchor;
      if (st.list.demoted)
        append_comment(cur, anchor, text);
      else
        add_comment(cur, anchor, text);
    }
    clear_list_lines();
  }
  st.list.item_lines_started = false;
  st.list.item_lines_ended = false;
  st.list.demoted = false;

  // The list's kept source holds the link reference definitions written inside it.
  if (!kept.empty()) skip_definitions(st, e.end);

  // Blocks of the list (quotes, tables, breaks, HTML) that no kept range holds become
  // comments of their own.
  for (const ListRead::Block& q : st.list.blocks) {
    bool inside = false;
    for (const auto& [from, to] : kept) inside = inside || (from <= q.start && q.end <= to);
    if (inside || !st.current) continue;
    add_comment(*st.current, q.anchor, q.text);
    st.comment_open = true;
  }
  st.list.blocks.clear();

  if (st.list.invalid_key_seen) {
    if (st.current && (had_list_keys || !st.current->fields.empty())) {
      Json& err = st.push_error("mixed_field_keys");
      err["object"] = syntax::reference_text(st.current->id);
      err["line"] = st.list.invalid_key_line.value_or(0);
    }
    st.list.invalid_key_line.reset();
  }

  st.list.keys.clear();
  st.list.ordered = false;
  st.list.capture = false;
  st.list.invalid_key_seen = false;
  st.list.in_array = false;
  st.list.depth = 0;
}

}  // namespace zymc::parser
