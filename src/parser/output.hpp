// Output form of objects: the key set and key order of each format, and the final order
// of the document array.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::parser {

// The map with the keys the format keeps, in the format's order, built from the values of
// `object`, which is consumed.
Json order_output_object(Json&& object, OutputFormat format);

// A key that the parser adds for its own use while it orders the objects: a copy of
// "__line", removed before the objects are handed out.
inline constexpr char kSortLineKey[] = "__sort_line";

// The output form with `kSortLineKey` appended when the object has a line.
Json emit_object(Json&& object, OutputFormat format);

// The integer value when `v` is an integer in the signed 64-bit range.
std::optional<std::int64_t> as_int64(const Json& v);

struct SortTables {
  std::map<std::pair<std::string, std::string>, std::int64_t> line_by_id_label;
  std::map<std::string, std::int64_t> line_by_id;
};

std::pair<std::int64_t, std::int64_t> output_sort_key(const Json& value, const SortTables& tables);

// Stable sort of the whole list by output_sort_key.
void sort_output_objects(std::vector<Json>& list, const SortTables& tables);

}  // namespace zymc::parser
