/*
 * Parses the text handed to rebuild and lets only a top-level array through; a caller tells
 * success from failure by whether `value` is set.
 */
#include "cli/rebuild_input.hpp"

namespace zymc::cli {

namespace {

const char* type_word(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "an object";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::null: return "null";
    // The only caller has already ruled arrays out, so what remains here is a number.
    default: return "a number";
  }
}

}  // namespace

DocumentArray read_document_array(std::string_view text) {
  DocumentArray result;
  json::ParseResult parsed = json::parse(text);
  if (!parsed.value) {
    result.error = parsed.error;
    return result;
  }
  if (!parsed.value->is_array()) {
    result.error = std::string("expected a JSON array at the top level, found ") + type_word(*parsed.value);
    return result;
  }
  result.value = std::move(parsed.value);
  return result;
}

}  // namespace zymc::cli
