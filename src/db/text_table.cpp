#include "db/text_table.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "unicode/unicode.hpp"

namespace zymc::db {

std::string cell_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "NULL";
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::string:
      return std::string(unicode::trim(value.get_ref<const std::string&>()));
    default:
      return json::dump(value, false);
  }
}

namespace {

// Walks `text` with its runs of white space collapsed to single blanks, none at either
// end: blank() for each blank kept, piece(bytes) for each other character.
template <class Blank, class Piece>
void walk_collapsed(std::string_view text, Blank&& blank, Piece&& piece) {
  bool any = false;
  bool pending_blank = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    if (unicode::is_white_space(cp)) {
      pending_blank = any;
    } else {
      if (pending_blank) {
        blank();
        pending_blank = false;
      }
      piece(text.substr(pos, len));
      any = true;
    }
    pos += len;
  }
}

}  // namespace

std::string format_table_cell(std::string_view text, std::size_t width) {
  std::string out;
  out.reserve(std::max(text.size(), width));
  std::size_t chars = 0;
  walk_collapsed(
      text,
      [&] {
        out.push_back(' ');
        ++chars;
      },
      [&](std::string_view piece) {
        out.append(piece);
        ++chars;
      });
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

namespace {

// The bytes and the characters of a text once its runs of white space are collapsed as
// format_table_cell collapses them.
struct CellMeasure {
  std::size_t bytes = 0;
  std::size_t chars = 0;
};

CellMeasure measure_cell(std::string_view text) {
  CellMeasure m;
  walk_collapsed(
      text,
      [&] {
        ++m.bytes;
        ++m.chars;
      },
      [&](std::string_view piece) {
        m.bytes += piece.size();
        ++m.chars;
      });
  return m;
}

std::string_view row_cell(const std::vector<Json>& row, std::size_t c, std::string& scratch) {
  scratch = c < row.size() ? cell_text(row[c]) : std::string("NULL");
  return scratch;
}

}  // namespace

Result<std::string, std::string> render_table_within(const QueryResult& result, std::size_t max_bytes) {
  if (result.rows.empty()) return std::string("(empty result)\n");

  // First the widths and the table's exact length, without keeping any cell: a cell is
  // its collapsed text padded to its column's width, and that width is never less than
  // the characters of the collapsed text.
  const std::size_t columns = result.columns.size();
  std::vector<std::size_t> widths(columns, 0);
  for (std::size_t c = 0; c < columns; ++c) widths[c] = result.columns[c].size();
  const std::size_t separators = columns == 0 ? 0 : 3 * (columns - 1);
  std::size_t beyond_widths = 0;  // what the cells' texts add to their widths
  std::string scratch;
  const auto count_line = [&](auto&& text_of) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string_view text = text_of(c);
      widths[c] = std::max(widths[c], text.size());
      const CellMeasure m = measure_cell(text);
      beyond_widths += m.bytes - m.chars;
    }
  };
  count_line([&](std::size_t c) -> std::string_view { return result.columns[c]; });
  for (const auto& row : result.rows) {
    count_line([&](std::size_t c) { return row_cell(row, c, scratch); });
  }
  std::size_t width_sum = 0;
  for (std::size_t w : widths) width_sum += w;
  // The header, the rule and the rows: each line its cells, their separators and "\n".
  const std::size_t lines = result.rows.size() + 2;
  const long double length = static_cast<long double>(lines) * static_cast<long double>(width_sum + separators + 1) +
                             static_cast<long double>(beyond_widths);
  if (static_cast<long double>(result.bytes) + length > static_cast<long double>(max_bytes)) {
    return fail(larger_than_bytes(max_bytes));
  }

  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  auto append_line = [&](auto&& text_of) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) out += " | ";
      out += format_table_cell(text_of(c), widths[c]);
    }
    out.push_back('\n');
  };
  append_line([&](std::size_t c) -> std::string_view { return result.columns[c]; });
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) out += "-+-";
    out.append(widths[c], '-');
  }
  out.push_back('\n');
  for (const auto& row : result.rows) {
    append_line([&](std::size_t c) { return row_cell(row, c, scratch); });
  }
  return out;
}

std::string render_table(const QueryResult& result) {
  return std::move(render_table_within(result, std::numeric_limits<std::size_t>::max())).value();
}

}  // namespace zymc::db
