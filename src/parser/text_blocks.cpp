// Text blocks: prose outside every object, kept as Markdown source.
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"

namespace zymc::parser {

// Counts text, not line ends: two parts are enough, while a single part needs something after its
// first newline, so "a\nb" passes and "a\n" does not.
bool spans_several_lines(const TextBlockParts& parts) {
  if (parts.empty()) return false;
  if (parts.size() > 1) return true;
  const std::string& only = parts.back();
  std::size_t nl = only.find('\n');
  return nl != std::string::npos && nl + 1 < only.size();
}

void file_text_block(ParseState& st, std::size_t end_line) {
  TextBlockRecord rec;
  rec.line = static_cast<std::uint32_t>(st.text_block_line);
  rec.end_line = static_cast<std::uint32_t>(end_line);
  rec.order = static_cast<std::uint32_t>(st.object_order.size());
  // Taken before the loop below appends, so it is the index of this block's first fence.
  rec.fence_first = static_cast<std::uint32_t>(st.filed_fences.size());
  rec.fence_count = static_cast<std::uint32_t>(st.text_block_fences.size());
  for (CodeFenceRecord& fence : st.text_block_fences) st.filed_fences.push_back(std::move(fence));
  st.text_block_fences.clear();
  st.text_blocks.push_back(rec);
  st.text_block.reset();
}

std::string text_block_id(std::size_t index) { return "text_" + std::to_string(index); }

std::string text_block_content(const ParseState& st, const TextBlockRecord& rec) {
  return text_between_lines(st.lines, rec.line, rec.end_line);
}

// The block ends just before the current heading's line. Its level outlives it unless an object
// opens.
void close_text_block(ParseState& st, bool opens_object) {
  if (!st.text_block) return;
  file_text_block(st, st.heading.line);
  if (opens_object) st.text_block_level = 0;
}

void start_text_block(ParseState& st, const HeadingInfo& info) {
  // Must come before text_block_line is overwritten, as filing the earlier block reads its start
  // from there.
  close_text_block(st, false);
  st.text_block = std::vector<std::string>{heading_line_text(st.heading.level, info.label)};
  finish_current(st);
  st.text_block_line = st.heading.line;
  st.text_block_level = st.heading.level;
}

// With a block of level 2 holding more than its heading, an annotated level 3 heading is reported
// and absorbed; a level 2 one is not. On false nothing has changed.
bool absorb_into_text_block(ParseState& st, const HeadingInfo& info) {
  if (!st.text_block || !spans_several_lines(*st.text_block) || !info.annotated ||
      st.text_block_level < 2 || st.heading.level <= st.text_block_level)
    return false;
  Json& err = st.push_error("structured_in_textblock");
  err["reference"] =
      info.field_type ? syntax::annotation_text(info.id, *info.field_type) : syntax::bracketed(info.id);
  err["line"] = st.heading.line;
  st.text_block->push_back("");
  st.text_block->push_back(heading_line_text(st.heading.level, info.label));
  return true;
}

}  // namespace zymc::parser
