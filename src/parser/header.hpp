// Heading annotations: what the text of one heading says about the object or field it
// opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zymc::parser {

struct HeadingInfo {
  std::string id;                       // never empty
  std::string label;                    // title without annotations
  std::optional<std::string> kind;      // may be present and empty
  std::optional<std::string> field_type;  // map, yaml, json, text, array or object_array
  std::optional<std::string> array_kind;  // element kind of an object array
  std::optional<std::vector<std::string>> definitions;  // every annotation, when two or more
  bool annotated = false;
};

// Reads one heading's inline text. Draws a generated id from `id_state` (six steps) when
// the heading leaves the id to be generated, directly or through an empty slug.
HeadingInfo parse_heading(std::string_view heading_text, std::uint64_t& id_state);

// Splits at runs of white space and joins the non-empty pieces with one blank: the label
// of an annotated heading.
std::string normalise_blanks(std::string_view text);

}  // namespace zymc::parser
