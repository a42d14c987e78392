// The parts of the parse state that follow one open Markdown construct each: the heading,
// paragraph, list item, list, code block, block quote, table and link being read, each
// with the resets its handlers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zymc::parser {

// The heading being read.
struct HeadingRead {
  bool open = false;
  std::size_t offset = 0;
  std::string text;
  // End of the heading's inline source read so far, and that source when it says more
  // than the text read (inline marks, escapes, entities): the full format keeps it.
  std::size_t source_end = 0;
  std::string source;
  // The underline of an underlined heading of level 1 as written, kept with that source.
  std::string underline;
  std::uint8_t level = 0;
  std::uint32_t line = 0;

  // A heading starts at `at`, on line `at_line`: its text is read from here.
  void start(std::size_t at, std::uint32_t at_line) {
    text.clear();
    source_end = 0;
    offset = at;
    line = at_line;
    open = true;
  }
};

// The paragraph being read.
struct ParagraphRead {
  bool open = false;
  std::size_t offset = 0;
  std::string text;

  void start(std::size_t at) {
    text.clear();
    offset = at;
    open = true;
  }
  void close() {
    text.clear();
    open = false;
  }
};

// The list item being read, and the blocks nested in it.
struct ItemRead {
  bool inside = false;
  bool open = false;
  std::size_t offset = 0;
  std::string text;
  // Where the source slice last appended to `text` ends.
  std::size_t text_source_end = 0;
  // Where the top-level item starts whose own text is only the nested list being read:
  // the item is open again when that list ends, for the blocks that follow it.
  std::optional<std::size_t> enclosing_offset;
  // Whether the open item begins with indented code: as a line of a comment it is its source.
  bool opens_with_code = false;
  // The open top-level item opens with a block its text does not hold (a heading, a rule,
  // an HTML block): the item is its source, and no field whatever text follows the block.
  bool opens_with_block = false;
  std::optional<std::string> key;
  std::optional<std::string> yaml_key;
  bool yaml_capture = false;
  std::size_t yaml_capture_offset = 0;
  std::vector<std::string> nested_texts;
  bool para_closed = false;
  bool block_scalar = false;
  bool has_break = false;
  // Whether the item's ticked box is written "[X]" (its text holds it as "[x]").
  bool box_upper = false;
  std::uint32_t break_line = 1;
  bool nested_block_seen = false;
  std::uint32_t nested_block_line = 0;
  std::size_t nested_block_start = 0;
  std::size_t nested_block_end = 0;
  // Where each of those blocks starts (text of a tight item after one of them included).
  std::vector<std::size_t> nested_block_starts;

  // An item starts at `at`: its text is read afresh, and what was noted of the item before
  // it is forgotten.
  void start(std::size_t at) {
    text.clear();
    offset = at;
    open = true;
    inside = true;
    has_break = false;
    box_upper = false;
    opens_with_code = false;
    opens_with_block = false;
    break_line = 1;
    nested_block_seen = false;
    block_scalar = false;
    para_closed = false;
  }
};

// The lists being read: the stack of open lists, the lines gathered from their items and
// what the top-level list will do once it ends.
struct ListRead {
  // List depths of the open items whose marker line went into `item_lines` when their
  // nested list began (record_marker_line), innermost last, and where in `item_lines`
  // each marker line stands.
  std::vector<std::uint64_t> marker_line_depths;
  std::vector<std::size_t> marker_line_starts;
  // One entry per open list: unordered, or the running number of an ordered one (kept up
  // to date when a nested list begins).
  std::vector<std::optional<std::uint64_t>> stack;
  // Where each item of the open top-level list starts (its marker), in order.
  std::vector<std::size_t> top_item_starts;
  std::uint64_t depth = 0;
  bool ordered = false;
  std::uint64_t start_number = 1;
  std::vector<std::string> item_lines;
  bool item_lines_started = false;
  std::size_t item_lines_offset = 0;
  bool item_lines_ended = false;
  std::size_t item_lines_end = 0;
  bool capture = false;
  std::size_t offset = 0;
  bool in_text_block = false;
  std::size_t text_block_offset = 0;
  std::optional<std::string> saved_anchor;
  // The current object's comments as they were when the top-level list began: their
  // number and the length of the last one.
  std::size_t comments_count = 0;
  std::size_t last_comment_size = 0;
  bool in_array = false;
  bool ordered_in_array = false;
  std::uint32_t ordered_in_array_line = 0;
  // The line of an item holding more than its text in a list that an empty array field
  // keeps as a comment (reported when the list ends).
  std::optional<std::uint32_t> blocks_in_array_line;
  std::vector<std::string> keys;
  bool demoted = false;
  // The text a "yaml" or "json" field held when a list of its section began: the list's
  // source follows it once the list ends, nested items and blocks included.
  std::optional<std::string> field_base;
  bool invalid_key_seen = false;
  std::optional<std::uint32_t> invalid_key_line;
  // Block quotes, tables, thematic breaks, HTML blocks and link reference definitions that
  // ended inside a list whose source may yet be kept whole as a comment: [start, end) of
  // the block, its text and the comment anchor when it ended, settled when the list ends.
  struct Block {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    std::string anchor;
  };
  std::vector<Block> blocks;
};

// The code block being read.
struct CodeRead {
  bool open = false;
  std::size_t offset = 0;
  std::uint32_t line = 0;
  std::string text;
  bool fenced = false;
  std::string info;

  // A code block starts at `at`, on line `at_line`, fenced with the info string `info_text`
  // or indented.
  void start(std::size_t at, std::uint32_t at_line, bool is_fenced, std::string info_text) {
    text.clear();
    offset = at;
    line = at_line;
    fenced = is_fenced;
    info = std::move(info_text);
    open = true;
  }
  void close() {
    text.clear();
    info.clear();
    open = false;
  }
};

// The block quotes being read.
struct QuoteRead {
  std::uint32_t depth = 0;
  bool open = false;
  std::size_t offset = 0;
  std::vector<std::string> parts;

  // The outermost quote ends.
  void close() {
    parts.clear();
    depth = 0;
    open = false;
  }
};

// The table being read. The cell texts of the rows are kept only for a table that will
// fill an object array (`keeps_rows`): any other table's end reads its source and whether
// it has rows.
struct TableRead {
  bool open = false;
  std::size_t offset = 0;
  bool keeps_rows = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  // The cells as written, beside `rows` (full format only): nothing where the text read
  // gives the cell back, else its source with inline marks, escapes and entities.
  std::vector<std::vector<std::optional<std::string>>> cell_sources;
  std::vector<std::optional<std::string>> row_sources;
  // The cells of each row in `rows` beyond the table's columns, as written, empty for a row
  // without any (full format only), and where the last cell read ends.
  std::vector<std::string> cells_beyond;
  std::size_t cell_end = 0;
  std::vector<std::uint32_t> row_lines;  // 1-based line of each row in `rows`
  std::size_t row_count = 0;             // rows so far, kept or not
  std::size_t row_cells = 0;             // cells of the row being read
  bool in_cell = false;
  std::string cell_text;

  // No table is open: nothing of the last one is kept.
  void reset() {
    open = false;
    offset = 0;
    keeps_rows = false;
    rows.clear();
    row.clear();
    cell_sources.clear();
    row_sources.clear();
    cells_beyond.clear();
    cell_end = 0;
    row_lines.clear();
    row_count = 0;
    row_cells = 0;
    in_cell = false;
    cell_text.clear();
  }
  // A row starts, or the one read ends: its cells are read afresh.
  void start_row() {
    row.clear();
    row_sources.clear();
    row_cells = 0;
  }
};

// The link being read.
struct LinkRead {
  bool open = false;
  std::string url;
  std::string text;

  void start(std::string target) {
    url = std::move(target);
    text.clear();
    open = true;
  }
  void close() {
    text.clear();
    url.clear();
    open = false;
  }
};

}  // namespace zymc::parser
