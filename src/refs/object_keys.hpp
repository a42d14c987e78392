// Small readers of the keys of an object map, shared by the scans and the graph.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "refs/parallel.hpp"

namespace zymc::refs {

// The text stored under `key`, or the empty text when the value is not a map, the key is
// absent or its value is not a text. The view points into `object`.
std::string_view text_field(const Json& object, std::string_view key);


// `value` as a signed 64-bit integer, or `fallback` when it is absent, not an integer, or
// beyond the signed range.
std::int64_t signed_int_value(const Json* value, std::int64_t fallback);

// The value under `key` as a signed 64-bit integer, or `fallback` when it is absent, not
// an integer, or beyond the signed range.
std::int64_t signed_int_key(const Json& object, std::string_view key, std::int64_t fallback);

// `__line` read as a signed 64-bit integer: its value when it is an integer within the
// signed range (negative values kept), otherwise 0.
std::int64_t signed_line(const Json& object);

// Reads `value` as a non-negative integer; false for anything else (negative numbers,
// fractions, texts, absent values).
bool read_unsigned(const Json* value, std::uint64_t& out);

// Finds `key` in a map without allocating; nullptr when `object` is not a map or lacks it.
const Json* find_key(const Json& object, std::string_view key);

// The system keys that the workspace scans read, found in one pass over an object's
// entries instead of one search per key. A member is nullptr when the key is absent (or
// `object` is not a map).
struct SystemKeys {
  const Json* id = nullptr;
  const Json* kind = nullptr;
  const Json* local_id = nullptr;
  const Json* file = nullptr;
  const Json* line = nullptr;
  const Json* namespace_ = nullptr;
  const Json* workspace = nullptr;
  const Json* parent = nullptr;
  const Json* references = nullptr;
};

SystemKeys read_system_keys(const Json& object);

// `read_system_keys` of every object, index for index, read in ranges through `parallel`
// (on this thread when it is null). The pointers stay valid while no object gains or
// loses an entry.
std::vector<SystemKeys> read_system_keys_all(std::span<const Json> objects, const ParallelFor* parallel);

// The text of a value found by `read_system_keys`: empty when it is absent or not a text.
inline std::string_view text_of(const Json* value) {
  if (value == nullptr || !value->is_string()) return {};
  return value->get_ref<const std::string&>();
}

}  // namespace zymc::refs
