// Element objects of an object-array field filled by a Markdown table: one object per data
// row, its fields named by the header row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "parser/state.hpp"

namespace zymc::parser {

struct ElementObject {
  std::string id;  // the element's full id (hierarchical under an ordinary parent)
  // __id, __label, the columns, __kind, __local_id, __parent, __parent_field, __types
  Json map;
};

// Whether `cell` (trimmed) is a delimiter cell: dashes, with a colon at either end or both.
bool delimiter_cell(std::string_view cell);

// Builds the element objects of the data rows (row 0 is the header row, whose cells name
// the fields). The n-th data row gets the local id "{field}_{n}". Only the columns that both
// the header and the row have become fields; cell texts are read as scalar values. Reads
// `objects` for the parent's id and kind; changes nothing and draws no generated id.
// `sources`, beside `rows`, holds the cells as written where the texts read do not give
// them back: an element keeps those of its fields in "__cell_sources", and every element
// those of the header row in "__column_sources". `cells_beyond`, beside `rows`, holds the
// cells of each row beyond the header's as written (empty for none): an element keeps them
// in "__cells_beyond".
using CellSources = std::vector<std::vector<std::optional<std::string>>>;
std::vector<ElementObject> build_element_object(const std::vector<std::vector<std::string>>& rows,
                                                const std::string& parent_key,
                                                const std::string& field, const std::string& kind,
                                                const ObjectTable& objects, const CellSources* sources = nullptr,
                                                const std::vector<std::string>* cells_beyond = nullptr);

}  // namespace zymc::parser
