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
  const parser::InlineArraySplit split = parser::split_inline_array(text);
  return split.items.size() == 1 && split.open_brackets == 0 && split.open_quote == 0;
}

bool scans_as_last_item(std::string_view text) {
  const parser::InlineArraySplit split = parser::split_inline_array(text);
  return split.items.size() == 1 && split.open_brackets == 0;
}

}  // namespace zymc::rebuild
