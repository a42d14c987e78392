/*
 * Reads the document URI and the cursor out of a request's JSON params. `cursor_of` asks for the
 * URI first and gives nothing when there is none; only then does it look at the position, where a
 * missing or malformed part throws `InvalidParams`. A call therefore ends in an absent result, an
 * exception or a complete cursor, and nothing is kept between calls.
 */
#include "lsp/params.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "refs/object_keys.hpp"

namespace zymc::lsp {

const Json* member(const Json& value, std::string_view key) { return refs::find_key(value, key); }

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// A result of 0 can mean a stored 0, a missing member or one that does not read as unsigned; the
// caller cannot tell these apart.
std::uint64_t unsigned_member(const Json& value, std::string_view key) {
  std::uint64_t out = 0;
  return refs::read_unsigned(member(value, key), out) ? out : 0;
}

std::optional<std::string> text_document_uri(const Json& params) {
  const Json* document = member(params, "textDocument");
  return document != nullptr ? text_member(*document, "uri") : std::nullopt;
}

namespace {

// A member of a position: a whole number from 0 to kMaxPositionNumber (a number written
// with a fraction of zero counts).
std::uint32_t position_number(const Json& position, std::string_view key) {
  const Json* value = member(position, key);
  const std::string what = "position." + std::string(key);
  if (value == nullptr) throw InvalidParams("Invalid params: " + what + " is missing");
  if (value->is_number_unsigned() || value->is_number_integer()) {
    // Only a value held as signed is tested for its sign: a large unsigned one read as
    // `std::int64_t` could look negative.
    if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() < 0) {
      throw InvalidParams("Invalid params: " + what + " is negative");
    }
    const std::uint64_t n = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                        : static_cast<std::uint64_t>(value->get<std::int64_t>());
    if (n > kMaxPositionNumber) throw InvalidParams("Invalid params: " + what + " is too large");
    return static_cast<std::uint32_t>(n);
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // 3.0 passes and gives 3, while 3.5, NaN and the infinities stop here; -1.5 is therefore
    // reported as not whole, not as negative.
    if (!std::isfinite(d) || d != std::floor(d)) throw InvalidParams("Invalid params: " + what + " is not a whole number");
    if (d < 0) throw InvalidParams("Invalid params: " + what + " is negative");
    if (d > kMaxPositionNumber) throw InvalidParams("Invalid params: " + what + " is too large");
    return static_cast<std::uint32_t>(d);
  }
  throw InvalidParams("Invalid params: " + what + " is not a number");
}

}  // namespace

std::optional<Cursor> cursor_of(const Json& params) {
  auto uri = text_document_uri(params);
  if (!uri) return std::nullopt;
  const Json* position = member(params, "position");
  if (position == nullptr || !position->is_object()) throw InvalidParams("Invalid params: position is missing");
  Cursor cursor;
  cursor.uri = std::move(*uri);
  cursor.line = position_number(*position, "line");
  cursor.character = position_number(*position, "character");
  return cursor;
}

}  // namespace zymc::lsp
