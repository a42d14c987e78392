// Reference rescan of multi-line texts in the full format.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "text/line_table.hpp"

namespace zymc::parser {

// Calls `yield` with the 0-based index and content of every line of `text` that is
// neither a fence line nor inside a fence whose info string holds "example".
void scannable_lines(std::string_view text,
                     const std::function<void(std::size_t, std::string_view)>& yield);

// Adds to the map `m` the references of its multi-line text fields, located on the
// document's own lines, without repeating a (line, start_col) already listed.
void rescan_references(Json& m, const zymc::text::LineTable& lines);

}  // namespace zymc::parser
