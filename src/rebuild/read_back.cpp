#include "rebuild/read_back.hpp"

#include "parser/value_parser.hpp"

namespace zymc::rebuild {

// Values read back through the parser's own value grammar, so that the writer's quoting
// decisions follow exactly what parsing the output will give.

Json read_scalar(std::string_view text) { return parser::parse_scalar_value(text).value; }

Json read_array_item(std::string_view item) { return parser::parse_array_item(item); }

bool looks_like_unsupported_number(std::string_view text) {
  return parser::number_format_hint(text).has_value();
}

bool scans_as_one_item(std::string_view text) {
  // The inline array scan: quotes hide everything up to the same quote character,
  // brackets nest, and a comma outside both ends an item.
  long depth = 0;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == ',' && depth == 0) {
      return false;
    }
  }
  return depth == 0 && quote == 0;
}

}  // namespace zymc::rebuild
