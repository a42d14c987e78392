// Object and field description: an object card for a reference, or a field card for a
// dot-path that ends in a field name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "json/json.hpp"
#include "ops/error.hpp"

namespace zymc::ops {

// An object with its place and its user fields (system keys left out), in key order.
struct ObjectCard {
  std::string id;
  std::string kind;
  std::string file;
  std::int64_t line = 0;
  std::string namespace_;
  std::string workspace;
  std::string parent;
  Json fields;  // a map
};

// One user field of an object, named by the object part of the dot-path as given.
struct FieldCard {
  std::string object_id;
  std::string field;
  Json value;
  std::string type;  // "null", "boolean", "number", "string", "reference", "array" or "object"
};

using Description = std::variant<ObjectCard, FieldCard>;

// `ref` is trimmed and one leading "#" dropped.
Outcome<Description> describe_object(std::span<const Json> objects, std::string_view ref);

}  // namespace zymc::ops
