/*
 * Reads keys out of JSON objects without copying their values: lookups give pointers or views into
 * the object, so they last only as long as the entry they point at. Scans that need several system
 * keys take them in one pass, object by object or in parallel ranges. Values of the wrong type
 * read as absent, as empty or as the caller's fallback, and raise no error.
 */
#include "refs/object_keys.hpp"

#include <limits>

#include "json/fresh_memory.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {

const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  // Objects keep their entries in one vector, searched with the view itself: no temporary
  // std::string is built for the lookup.
  const Json::object_t& entries = object.get_ref<const Json::object_t&>();
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

SystemKeys read_system_keys(const Json& object) {
  SystemKeys keys;
  if (!object.is_object()) return keys;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    // The shortest key of interest is "__id" with four characters; the length check also makes
    // name[0] below readable.
    if (key.size() < 4 || key[0] != '_' || key[1] != '_') continue;
    const std::string_view name = std::string_view(key).substr(2);
    const Json** slot = nullptr;
    // The first letter leaves at most two names to compare, so most keys are settled by one or two
    // comparisons.
    switch (name[0]) {
      case 'i':
        slot = name == "id" ? &keys.id : nullptr;
        break;
      case 'k':
        slot = name == "kind" ? &keys.kind : nullptr;
        break;
      case 'l':
        slot = name == "line" ? &keys.line : name == "local_id" ? &keys.local_id : nullptr;
        break;
      case 'f':
        slot = name == "file" ? &keys.file : nullptr;
        break;
      case 'n':
        slot = name == "namespace" ? &keys.namespace_ : nullptr;
        break;
      case 'w':
        slot = name == "workspace" ? &keys.workspace : nullptr;
        break;
      case 'p':
        slot = name == "parent" ? &keys.parent : nullptr;
        break;
      case 'r':
        slot = name == "references" ? &keys.references : nullptr;
        break;
      default:
        break;
    }
    // The first entry of a key wins, as with `find_key`.
    if (slot != nullptr && *slot == nullptr) *slot = &value;
  }
  return keys;
}

std::vector<SystemKeys> read_system_keys_all(std::span<const Json> objects, const ParallelFor* parallel) {
  std::vector<SystemKeys> keys;
  // The memory must be reserved but not yet filled here: its pages are touched first, and the
  // resize below then constructs the elements in the same block.
  keys.reserve(objects.size());
  // Megabytes of fresh memory: its pages are cleared on every core, not all on this thread.
  json::touch_pages(keys.data(), objects.size() * sizeof(SystemKeys), parallel);
  keys.resize(objects.size());
  // Each range writes only its own entries of `keys`, so the ranges need no lock.
  for_each_range(parallel, objects.size(), 2048, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) keys[i] = read_system_keys(objects[i]);
  });
  return keys;
}

std::string_view text_field(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  if (value == nullptr || !value->is_string()) return {};
  return value->get_ref<const std::string&>();
}


std::int64_t signed_int_value(const Json* v, std::int64_t fallback) {
  if (v == nullptr) return fallback;
  // Unsigned values are kept out here because they may exceed the signed range; the next branch
  // checks that, so 9223372036854775808 gives the fallback.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return fallback;
}

std::int64_t signed_int_key(const Json& object, std::string_view key, std::int64_t fallback) {
  return signed_int_value(find_key(object, key), fallback);
}

std::int64_t signed_line(const Json& object) { return signed_int_key(object, keys::kLine, 0); }

// On false `out` keeps its old value, so a caller can set a default beforehand.
bool read_unsigned(const Json* value, std::uint64_t& out) {
  if (value == nullptr) return false;
  if (value->is_number_unsigned()) {
    out = value->get<std::uint64_t>();
    return true;
  }
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    if (v < 0) return false;
    out = static_cast<std::uint64_t>(v);
    return true;
  }
  return false;
}

}  // namespace zymc::refs
