// Reading the document JSON array that `zymc rebuild` takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::cli {

struct DocumentArray {
  std::optional<Json> value;  // the array, when the text is one
  std::string error;          // the reader's description otherwise
};

// Accepts exactly one JSON array, optionally surrounded by JSON white space; its elements
// may be any JSON values. Anything else (a syntax error, another top-level value, text
// after the array) is refused with a description.
DocumentArray read_document_array(std::string_view text);

}  // namespace zymc::cli
