// The event walk: one pass over the CommonMark events, each handed to its handler.
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

using md::EventKind;
using md::Tag;
using md::is_inline_container;

// A block that starts where nothing takes it: no object is open, no field, no text block,
// yet a heading encloses it (the object whose child section ended before a field heading
// of its own, or an array wrapper before its first element). The enclosing object keeps
// its source as a comment of its own, as it keeps a paragraph there, instead of the block
// being dropped. Returns true when the block was taken whole.
bool keep_unplaced_block(ParseState& st, const md::Event& e) {
  if (st.current || st.text_block || st.pending_field || st.heading_stack.empty() ||
      st.list.depth > 0 || st.item.inside || st.quote.open || st.table.open || st.heading.open ||
      st.paragraph.open || st.code.open)
    return false;
  const bool block = e.kind == EventKind::Rule ||
                     (e.kind == EventKind::Start &&
                      (e.tag == Tag::List || e.tag == Tag::BlockQuote || e.tag == Tag::HtmlBlock ||
                       e.tag == Tag::CodeBlock));
  if (!block) return false;
  Json* map = st.objects.find(st.heading_stack.back().id);
  if (map == nullptr || !map->is_object()) return false;
  md::EventStream& events = st.ev();
  std::size_t last = st.event_index;
  if (e.kind == EventKind::Start) {
    while (events.has(last + 1) && events[last + 1].start < e.end) ++last;
  }
  std::string text = e.kind == EventKind::Start && e.tag == Tag::CodeBlock
                         ? code_block_source(st, e.start, e.end, e.fenced)
                         : trimmed(st.slice(e.start, e.end));
  if (!text.empty()) append_stored_comment(*map, unplaced_comment_anchor(st, st.heading_stack.back().id, *map), text);
  st.event_index = last;
  return true;
}

void dispatch(ParseState& st, const md::Event& e) {
  if (keep_unplaced_block(st, e)) return;
  switch (e.kind) {
    case EventKind::Start:
      switch (e.tag) {
        case Tag::HtmlBlock:
          // Inside an item with an inline value the block is reported and skipped whole.
          (void)nested_block_test(st, e);
          return;
        case Tag::FootnoteDefinition:
        case Tag::TableHead:
        case Tag::MetadataBlock:
          return;
        default:
          handle_block_start(st, e);
          return;
      }
    case EventKind::End:
      switch (e.tag) {
        case Tag::Paragraph:
          handle_paragraph_end(st, e);
          return;
        case Tag::Heading:
          handle_heading_end(st);
          return;
        case Tag::CodeBlock:
          handle_code_block_end(st, e);
          return;
        case Tag::HtmlBlock:
          handle_html_block_end(st, e);
          return;
        case Tag::List:
          handle_list_end(st, e);
          return;
        case Tag::BlockQuote:
          handle_quote_end(st, e);
          return;
        case Tag::Item:
          handle_item_end(st, e);
          return;
        case Tag::Table:
        case Tag::TableHead:
        case Tag::TableRow:
        case Tag::TableCell:
          handle_table_part_end(st, e);
          return;
        case Tag::Emphasis:
        case Tag::Strong:
        case Tag::Strikethrough:
        case Tag::Link:
          handle_inline_end(st, e);
          return;
        default:
          return;
      }
    case EventKind::Text:
    case EventKind::Code:
    case EventKind::InlineHtml:
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
    case EventKind::TaskListMarker:
      handle_inline_event(st, e);
      return;
    case EventKind::Rule:
      if (!nested_block_test(st, e)) handle_rule(st, e);
      return;
    case EventKind::Html:
    case EventKind::FootnoteReference:
      return;
  }
}

// Whether `e` may be the first event of a paragraph's text.
bool opens_inline_text(const md::Event& e) {
  switch (e.kind) {
    case EventKind::Text:
    case EventKind::Code:
    case EventKind::InlineHtml:
      return true;
    case EventKind::Start:
      return md::is_inline_container(e.tag);
    default:
      return false;
  }
}

}  // namespace

void walk_events(ParseState& st) {
  md::EventStream& events = st.ev();
  const std::vector<md::SourceRange>& definitions = events.list().definitions;
  for (st.event_index = 0; events.has(st.event_index); ++st.event_index) {
    // No handler reads an event before the one it is given.
    events.release_before(st.event_index);
    const md::Event& e = events[st.event_index];
    if (st.heading.open && e.tag != Tag::Heading && e.end > st.heading.source_end) st.heading.source_end = e.end;
    if (st.inline_skip_depth > 0) {
      if (e.kind == EventKind::Start && is_inline_container(e.tag)) ++st.inline_skip_depth;
      if (e.kind == EventKind::End && is_inline_container(e.tag)) --st.inline_skip_depth;
      continue;
    }
    if (st.next_definition < definitions.size() && definitions[st.next_definition].start < e.start)
      keep_definitions(st, e.start);
    // Text of a tight item that follows a block taken out of the item opens a paragraph
    // of its own, which the kept blocks set apart.
    if (st.item.nested_block_seen && st.item.inside && st.list.depth == 1 && st.after_block_end && opens_inline_text(e))
      st.item.nested_block_starts.push_back(e.start);
    const std::size_t at = st.event_index;
    dispatch(st, e);
    const md::Event& last = events[st.event_index];
    st.after_block_end = last.kind == EventKind::End && !md::is_inline_container(last.tag);
    if (st.pack_every != 0 && st.objects.size() >= st.pack_seen + st.pack_every) pack_settled(st);
    // A handler that took a whole stretch of events kept its source, definitions included.
    if (st.event_index != at) skip_definitions(st, events[st.event_index].end);
  }
  keep_definitions(st, st.source.size() + 1);
}

void pack_settled(ParseState& st) {
  auto in_use = [&](const std::string& id) {
    if (st.current && st.current->id == id) return true;
    for (const StackEntry& entry : st.heading_stack)
      if (entry.id == id) return true;
    return (st.pending_field && st.pending_field->owner == id) ||
           (st.array_context && st.array_context->parent == id) ||
           (st.table_array_context && st.table_array_context->owner == id) ||
           (st.last_stored_field && st.last_stored_field->first == id);
  };
  for (std::size_t at = st.pack_seen; at < st.objects.size(); ++at) st.pack_waiting.push_back(at);
  st.pack_seen = st.objects.size();
  std::size_t kept = 0;
  std::vector<std::size_t> settled;
  for (std::size_t at : st.pack_waiting) {
    if (in_use(st.objects.entries()[at].first)) {
      st.pack_waiting[kept++] = at;
      continue;
    }
    settled.push_back(at);
  }
  st.pack_waiting.resize(kept);
  st.objects.set_aside(settled, st.parallel);
}

void run_parse(std::string_view text, const ParseOptions& options, const ObjectSink& sink,
               const ContainerSink* container) {
  ParseState st(text, options);
  {
    md::EventStream events(text);
    st.events = &events;
    if (options.parallel != nullptr) read_embedded_ahead(st, *options.parallel);
    walk_events(st);
    // The events and the block structure are not read after the walk: they are freed
    // before the output is built.
    st.events = nullptr;
  }
  assemble_document(st, sink, container);
}

}  // namespace zymc::parser
