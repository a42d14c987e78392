#include "db/text_table.hpp"

#include <algorithm>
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

std::string format_table_cell(std::string_view text, std::size_t width) {
  std::string out;
  out.reserve(std::max(text.size(), width));
  std::size_t chars = 0;
  bool pending_blank = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    if (unicode::is_white_space(cp)) {
      pending_blank = !out.empty();
    } else {
      if (pending_blank) {
        out.push_back(' ');
        ++chars;
        pending_blank = false;
      }
      out.append(text.substr(pos, len));
      ++chars;
    }
    pos += len;
  }
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string render_table(const QueryResult& result) {
  if (result.rows.empty()) return "(empty result)\n";

  const std::size_t columns = result.columns.size();
  std::vector<std::vector<std::string>> cells;
  cells.reserve(result.rows.size());
  std::vector<std::size_t> widths(columns, 0);
  for (std::size_t c = 0; c < columns; ++c) widths[c] = result.columns[c].size();
  for (const auto& row : result.rows) {
    std::vector<std::string> texts;
    texts.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      texts.push_back(c < row.size() ? cell_text(row[c]) : std::string("NULL"));
      widths[c] = std::max(widths[c], texts.back().size());
    }
    cells.push_back(std::move(texts));
  }

  std::string out;
  auto append_line = [&](const std::vector<std::string>& texts) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) out += " | ";
      out += format_table_cell(texts[c], widths[c]);
    }
    out.push_back('\n');
  };
  append_line(result.columns);
  for (std::size_t c = 0; c < columns; ++c) {
    if (c > 0) out += "-+-";
    out.append(widths[c], '-');
  }
  out.push_back('\n');
  for (const auto& texts : cells) append_line(texts);
  return out;
}

}  // namespace zymc::db
