// The reference records of one line, and moving them along a line.
#include "parser/references.hpp"
#include "parser/state.hpp"

namespace zymc::parser {

std::vector<Json> references_in_line(std::string_view line, std::uint32_t line_number) {
  std::vector<Json> out;
  if (line.find("[[") == std::string_view::npos) return out;
  for (const ReferenceRecord& r : extract_references(line, line_number))
    out.push_back(serialize_reference(r));
  return out;
}

void shift_reference(Json& ref, std::size_t units) {
  for (const char* key : {"start_col", "end_col"}) {
    auto it = ref.find(key);
    if (it != ref.end() && it->is_number_integer())
      *it = it->get<std::uint64_t>() + units;
  }
}

}  // namespace zymc::parser
