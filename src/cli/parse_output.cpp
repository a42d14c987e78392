/*
 * Finds parsing errors and drops comments in document JSON, looking only at an object's own keys.
 * The list functions ignore a value that is not an array: nothing is removed and the count is 0.
 */
#include "cli/parse_output.hpp"

#include "syntax/system_keys.hpp"

namespace zymc::cli {

void drop_object_comments(Json& object) { json::erase_key_swap_last(object, keys::kComments); }

bool is_parsing_error(const Json& element) {
  if (!element.is_object()) return false;
  auto kind = element.find(keys::kKind);
  // The string test must come before get_ref, which throws on a value of another type.
  return kind != element.end() && kind->is_string() && kind->get_ref<const std::string&>() == kinds::kParsingError;
}

void drop_comments(Json& list) {
  if (!list.is_array()) return;
  for (Json& element : list) drop_object_comments(element);
}

std::size_t count_parsing_errors(const Json& list) {
  std::size_t count = 0;
  if (!list.is_array()) return count;
  for (const Json& element : list)
    if (is_parsing_error(element)) ++count;
  return count;
}

std::string parsing_errors_message(std::size_t count) {
  return "error: document has " + std::to_string(count) +
         " parsing error(s); see the __ParsingError objects in the output";
}

}  // namespace zymc::cli
