// Plain-text tables of query results for people.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/query.hpp"
#include "db/result.hpp"
#include "json/json.hpp"

namespace zymc::db {

// The text of one value in a table cell: "NULL", "true"/"false", a number's JSON text, a
// string trimmed of white space, or an array or map as compact JSON.
std::string cell_text(const Json& value);

// Collapses runs of white space to single blanks (dropping them at both ends), then pads
// with blanks to `width` characters; longer texts are never cut.
std::string format_table_cell(std::string_view text, std::size_t width);

// A header line, a separator of dashes joined by "-+-", and one line per row, cells joined
// by " | "; "(empty result)" when there are no rows. Every line ends with "\n". A column is
// as wide, in bytes, as its longest name or cell text; cells are padded in characters.
std::string render_table(const QueryResult& result);

// The same table, or "result larger than {max_bytes} bytes" when the rows (what they cost,
// `result.bytes`) and the table together would take more than `max_bytes`; nothing of the
// table is built then.
Result<std::string, std::string> render_table_within(const QueryResult& result, std::size_t max_bytes);

}  // namespace zymc::db
