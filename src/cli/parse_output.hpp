// Shaping the document JSON that `zymc parse` writes.
#pragma once

#include <cstddef>
#include <string>

#include "json/json.hpp"

namespace zymc::cli {

// Removes "__comments" from one object of the list (see drop_comments).
void drop_object_comments(Json& object);
// Whether one element of the list is an object whose "__kind" is "__ParsingError".
bool is_parsing_error(const Json& element);

// Removes "__comments" from every object of the list itself (nested values are left
// alone). The object's last key moves into the freed place; the other keys stay put.
void drop_comments(Json& list);

// Number of list elements that are objects whose "__kind" is "__ParsingError".
std::size_t count_parsing_errors(const Json& list);

// "error: document has N parsing error(s); see the __ParsingError objects in the output"
std::string parsing_errors_message(std::size_t count);

}  // namespace zymc::cli
