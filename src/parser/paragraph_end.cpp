// Paragraph ends: a paragraph becomes part of a block quote, of a heading-syntax field,
// of the text block, or a comment of the object being filled.
#include <algorithm>

#include "parser/heading_fields.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

// References of the paragraph's source lines, columns counted from each source line.
void record_paragraph_references(ParseState& st, const md::Event& e) {
  if (!st.with_references()) return;
  std::string_view text = st.slice(st.paragraph.offset, e.end);
  if (text.find("[[") == std::string_view::npos) return;
  const std::uint32_t first = st.offset_line(st.paragraph.offset);
  const std::uint32_t last = st.offset_line(std::max(e.end, st.paragraph.offset + 1) - 1);
  for (std::uint32_t line = first; line <= last && line <= st.lines.size(); ++line) {
    const std::size_t line_start = st.lines.start(line - 1);
    const std::size_t from = std::max(line_start, st.paragraph.offset);
    const std::size_t to = std::min(line_start + st.lines[line - 1].size(), e.end);
    if (to <= from) continue;
    std::string_view piece = st.slice(from, to);
    if (piece.find("[[") == std::string_view::npos) continue;
    const std::size_t shift = st.units_between(line_start, from);
    for (Json& ref : references_in_line(piece, line)) {
      shift_reference(ref, shift);
      st.current->references.push_back(std::move(ref));
    }
  }
}

}  // namespace

namespace {

// Whether a paragraph's end reads its rebuilt text, rather than only whether it is empty:
// elsewhere the paragraph is kept as written (or dropped).
bool rebuilt_text_read(const ParseState& st) {
  if (in_block_value(st) || in_field_list(st)) return false;
  return st.quote.open || st.pending_field.has_value() || st.text_block.has_value();
}

// A paragraph's end once its texts are known: `p` rebuilt from its events (where
// rebuilt_text_read says so; `has_text` tells whether it holds anything), `r` its source.
// `r` runs up to `source_end`, the start of the next event: where it is kept, the link
// reference definitions it holds are kept with it.
// Each way out uses `r` last, so it is moved there: a long paragraph is not copied again.
void paragraph_texts_end(ParseState& st, const md::Event& e, bool has_text, std::string p, std::string r,
                         std::size_t source_end) {
  auto finish = [&] { st.paragraph.close(); };
  auto source_kept = [&] { skip_definitions(st, source_end); };
  if (!has_text || in_block_value(st) || in_field_list(st)) return finish();
  if (st.quote.open) {
    st.quote.parts.push_back(p);
    return finish();
  }
  if (st.pending_field) {
    const std::string owner = st.pending_field->owner;
    const std::string field = st.pending_field->field;
    // Prose in a "yaml" or "json" field's section makes the field a text that keeps the
    // section as written (its code block follows as written too): the paragraph's source,
    // not its rendered text, which may read back as other blocks.
    const std::string& type = st.pending_field->field_type;
    if (type == "yaml" || type == "json") {
      p = r;
      source_kept();
    }
    if (owner_field_is_array(st, owner, field)) {
      // A paragraph after a nested list, inside a list whose source is kept from an earlier
      // item: the list's end keeps it unless that source holds it already (a list whose
      // items hold more than a line each is kept whole, this paragraph with it).
      if (st.list.depth > 0 && st.list.item_lines_started) {
        st.list.blocks.push_back({st.paragraph.offset, e.end, std::move(r), field});
        source_kept();
        return finish();
      }
      append_comment(*st.current, field, r);
      source_kept();
      st.current->comment_anchor = field;
      st.pending_field.reset();
      return finish();
    }
    if (pending_owner_is_current(st)) {
      // Text of a field of the open object goes into the object itself: its stand-in map
      // in `objects` is replaced when the object is finished.
      ObjectRecord& cur = *st.current;
      const Json* old = cur.fields.find(field);
      if (old == nullptr || !old->is_string() || old->get_ref<const std::string&>().empty())
        cur.fields.set(field, p);
      else
        cur.fields.set(field, old->get<std::string>() + "\n\n" + p);
      return finish();
    }
    Json* map = st.objects.find(owner);
    if (map == nullptr || !map->is_object()) return finish();
    auto it = map->find(field);
    if (it != map->end() && it->is_array()) {
      // Inside a list that its end keeps whole (its items hold more than a line each), the
      // paragraph is kept with the list.
      if (st.list.depth > 0 && st.list.in_array) {
        source_kept();
        return finish();
      }
      append_stored_comment(*map, field, r);
      source_kept();
      st.pending_field.reset();
      return finish();
    }
    if (it == map->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      (*map)[field] = p;
    } else {
      (*map)[field] = it->get<std::string>() + "\n\n" + p;
    }
    return finish();
  }
  if (st.text_block) {
    st.text_block->push_back(p);
    return finish();
  }
  if (st.current && st.list.depth > 0 && st.list.item_lines_started) {
    // A paragraph after a nested list, inside a list whose source is kept from an earlier
    // item: the list's end keeps it unless that source holds it already.
    st.list.blocks.push_back({st.paragraph.offset, e.end, r, st.current->comment_anchor});
    record_paragraph_references(st, e);
    source_kept();
    return finish();
  }
  if (st.current) {
    ObjectRecord& cur = *st.current;
    if (st.comment_open && last_comment_has_anchor(st, cur.comment_anchor)) {
      // A paragraph that continued the paragraph of the link reference definitions the
      // comment ends with stays on the line under them, as in the source: after a blank
      // line its first line could open another block (a list item, say).
      const bool under_definitions =
          st.kept_definitions_end && st.paragraph.offset > *st.kept_definitions_end &&
          st.offset_line(st.paragraph.offset) == st.offset_line(*st.kept_definitions_end - 1) + 1;
      cur.comments.back().content += (under_definitions ? "\n" : "\n\n") + r;
    } else {
      cur.comments.push_back({cur.comment_anchor, std::move(r)});
      st.comment_open = false;
    }
    record_paragraph_references(st, e);
    source_kept();
    return finish();
  }
  if (st.objects.empty() && st.heading_stack.empty()) {
    std::vector<std::string> parts;
    parts.push_back(std::move(r));
    st.text_block = std::move(parts);
    source_kept();
    st.text_block_line = st.offset_line(st.paragraph.offset);
    st.text_block_level = 0;
    return finish();
  }
  // Nothing is open, but a heading still encloses the paragraph (an array wrapper before
  // its first element): the enclosing object keeps it as a comment of its own.
  if (!st.heading_stack.empty()) {
    Json* map = st.objects.find(st.heading_stack.back().id);
    if (map != nullptr && map->is_object()) {
      append_stored_comment(*map, unplaced_comment_anchor(st, st.heading_stack.back().id, *map), r);
      source_kept();
    }
  }
  finish();
}

}  // namespace

void handle_paragraph_end(ParseState& st, const md::Event& e) {
  st.item.para_closed = st.item.para_closed || st.item.inside;
  // The rebuilt text is trimmed in its own buffer: it is not read again.
  std::string p = std::move(st.paragraph.text);
  st.paragraph.text.clear();
  const std::string_view kept = unicode::trim(p);
  const auto from = static_cast<std::size_t>(kept.data() - p.data());
  p.erase(from + kept.size());
  p.erase(0, from);
  bool has_text = !p.empty();
  // Where only its emptiness counts, the rebuilt text goes before the source is copied: a
  // long paragraph is not held twice.
  const bool read = rebuilt_text_read(st);
  if (!read) std::string().swap(p);

  md::EventStream& events = st.ev();
  std::size_t end = events.has(st.event_index + 1) ? events[st.event_index + 1].start
                                                   : st.source.size();
  if (e.end > end) end = e.end;
  std::string r = source_trimmed(st.slice(st.paragraph.offset, end));
  // A paragraph whose rebuilt text is empty though it has source (only inline HTML, or an
  // image without alt text) is kept as written rather than dropped.
  if (!has_text && !st.item.inside) {
    has_text = !r.empty();
    if (read) p = r;
  }
  paragraph_texts_end(st, e, has_text, std::move(p), std::move(r), end);
}

void skip_definitions(ParseState& st, std::size_t before) {
  const std::vector<md::SourceRange>& ranges = st.ev().list().definitions;
  while (st.next_definition < ranges.size() && ranges[st.next_definition].start < before) ++st.next_definition;
}

void keep_definitions(ParseState& st, std::size_t before) {
  const std::vector<md::SourceRange>& ranges = st.ev().list().definitions;
  if (st.next_definition >= ranges.size() || ranges[st.next_definition].start >= before) return;
  const std::size_t start = ranges[st.next_definition].start;
  std::size_t end = start;
  while (st.next_definition < ranges.size() && ranges[st.next_definition].start < before)
    end = std::max(end, ranges[st.next_definition++].end);
  // Only an object's body needs them (an array's wrapper before its first element too):
  // text outside objects is kept from its source lines, and definitions inside quotes and
  // tables stay with their container's rules.
  if ((!st.current && (st.heading_stack.empty() || st.text_block)) || st.quote.open || st.table.open ||
      st.heading.open || st.code.open || st.paragraph.open)
    return;
  std::string text = trimmed(st.slice(start, end));
  if (text.empty()) return;
  // Inside a list they are kept as its other blocks are: with the list's source when that
  // is kept whole, else as a comment of their own once the list ends.
  if (st.item.inside || st.list.depth > 0) {
    if (st.current) st.list.blocks.push_back({start, end, std::move(text), st.current->comment_anchor});
    return;
  }
  // Read as a paragraph made of exactly this source.
  md::Event block;
  block.kind = md::EventKind::End;
  block.tag = md::Tag::Paragraph;
  block.start = start;
  block.end = end;
  st.paragraph.open = true;
  st.paragraph.offset = start;
  st.paragraph.text = text;
  paragraph_texts_end(st, block, true, text, text, end);
  st.kept_definitions_end = end;
}

}  // namespace zymc::parser
