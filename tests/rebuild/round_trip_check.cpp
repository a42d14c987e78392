// Helpers of the round-trip tests: formatting and the characters it lost or added.
#include "rebuild/round_trip_check.hpp"

#include "parser/parser.hpp"
#include "rebuild/kept_text.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::rebuild::testing {

Json parse_full(std::string_view text) {
  parser::ParseOptions options;
  options.seed = 666;
  options.format = parser::OutputFormat::Full;
  return parser::parse_document(text, options);
}

std::string format(std::string_view text) { return rebuild_document(parse_full(text)); }

bool keeps_all_text(const Json& parsed) {
  for (const Json& object : parsed) {
    if (!object.is_object() || object.value("__kind", Json()) != Json("__ParsingError")) continue;
    if (object.value("type", Json()) != Json("duplicate_id")) return false;
  }
  return true;
}

TextChange text_change(std::string_view input, std::string_view formatted) {
  return {lost_characters(input, formatted), added_characters(input, formatted)};
}

}  // namespace zymc::rebuild::testing
