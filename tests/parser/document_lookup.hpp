// Parsing a document in a test and picking objects out of the result by id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::parser::test {

inline Json parse_as(std::string_view text, OutputFormat format = OutputFormat::Standard) {
  ParseOptions options;
  options.format = format;
  return parse_document(text, options);
}

// The object of the result whose "__id" is `id`, as compact JSON; "absent" when none.
inline std::string object_text(const Json& doc, std::string_view id) {
  for (const Json& o : doc)
    if (o.is_object() && o.contains("__id") && o["__id"] == id) return json::dump(o, false);
  return "absent";
}

// Every "__ParsingError" of the result, as compact JSON, in output order.
inline std::vector<std::string> error_texts(const Json& doc) {
  std::vector<std::string> out;
  for (const Json& o : doc)
    if (o.is_object() && o.contains("__kind") && o["__kind"] == "__ParsingError")
      out.push_back(json::dump(o, false));
  return out;
}

}  // namespace zymc::parser::test
