// Where an object is defined: the answer of the object location tool.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "json/json.hpp"
#include "ops/error.hpp"

namespace zymc::ops {

struct Location {
  std::string file;
  std::int64_t line = 0;
  std::string id;
  std::string kind;
  std::string namespace_;
};

// Where the object that `ref` names among `objects` is defined, or an error ("ref must
// not be empty", not found).
Outcome<Location> locate_object(std::span<const Json> objects, const std::string& ref);

}  // namespace zymc::ops
