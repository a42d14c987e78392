// The program's JSON value type and its one printer.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/object_map.hpp"

namespace zymc {

// Objects keep insertion order everywhere.
using Json = nlohmann::basic_json<json::ObjectMap>;

namespace json {

// Writes `value` as JSON: compact, or pretty with two-blank indentation. Floats are the
// shortest text that reads back the same, ".0" kept on integral values, exponent form
// ("1e20", "1.5e-7") outside [1e-5, 1e16). Invalid UTF-8 in strings becomes U+FFFD.
std::string dump(const Json& value, bool pretty);
void dump_to(std::string& out, const Json& value, bool pretty);
// The same text handed to `sink` in consecutive pieces of about a megabyte, for output too
// large to hold whole.
using ChunkSink = std::function<void(std::string_view)>;
void dump_in_chunks(const Json& value, bool pretty, const ChunkSink& sink);
// Runs job(0) .. job(count - 1), possibly on several threads at once, and returns when all
// have finished.
using ParallelRun = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;
// The same pieces, with the items of long arrays (the value itself, or entries of an
// object value) printed side by side through `run`.
void dump_in_chunks(const Json& value, bool pretty, const ChunkSink& sink, const ParallelRun& run);

// An array printed a run of items at a time, as `dump` prints it whole: "[", then the
// items appended to `out` by this function (`first` when the run begins the array), then
// "]" ("\n]" in the pretty form when there was an item).
void dump_array_items(std::string& out, std::span<const Json> items, bool pretty, bool first);

// An item of an array printed as dump_array_items prints it, when the item is an object
// whose last value is an array too long to hold as values: its items come a run at a
// time. `head` is the object with that array empty.
class ItemWithLongArray {
 public:
  ItemWithLongArray(const Json& head, bool pretty, bool first);
  // The item up to the array's items; then each run of them; then the rest.
  void open(std::string& out) const { out += before_; }
  void items(std::string& out, std::span<const Json> run);
  void close(std::string& out) const;

 private:
  bool pretty_;
  bool any_ = false;
  std::string before_;
  std::string after_;
};

// The text of one double as the printer writes it.
std::string format_double(double d);

// Appends a key known to be absent from an object, without the search of an insertion.
inline void append_new_key(Json& object, std::string key, Json&& value) {
  object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}
inline void append_new_key(Json& object, std::string key, const Json& value) {
  object.get_ref<Json::object_t&>().emplace_back(std::move(key), value);
}

// Removes `key` from an object keeping the order of the other entries. Returns whether
// the key was present.
bool erase_key_ordered(Json& object, std::string_view key);
// Removes `key` from an object by moving its last entry into the freed slot.
bool erase_key_swap_last(Json& object, std::string_view key);

// Largest nesting of arrays and objects that parse() accepts.
inline constexpr int kMaxDepth = 512;

struct ParseResult {
  std::optional<Json> value;
  std::string error;  // set when value is empty
};

// Parses one JSON value, optionally surrounded by white space; anything else after it,
// a NUL byte included, is an error. Never throws. Nesting deeper than kMaxDepth is refused.
ParseResult parse(std::string_view text);

}  // namespace json
}  // namespace zymc
