/*
 * Reads one value text into a JSON value with its type word, and judges separately whether the
 * text is a number in a refused form. The shape tests run in a fixed order, the first match wins,
 * and plain text is the fallback. Arrays recurse: the text between the outer brackets is split at
 * item commas, each non-empty item is read as a value of its own, and a depth count bounds the
 * nesting. Value and hint rest on the same decimal test, so a text that becomes a number carries
 * no hint.
 */
#include "parser/value_parser.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "unicode/unicode.hpp"

namespace zymc::parser {
namespace {

// Up to this magnitude each integer has a double of its own; from 2^53 on, neighbours such as 2^53
// and 2^53 + 1 collapse into one.
constexpr std::int64_t kMaxSafeInteger = 9007199254740991;  // 2^53 - 1
constexpr double kMinDecimalMagnitude = 0.0001;

// ASCII only and independent of the locale; the bytes of a multi-byte UTF-8 character fail, even
// where char is signed.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// substr shortens the slice when `s` is the shorter one, so the comparison fails without a size
// check.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The size test must come first: the subtraction would wrap around for a text shorter than the
// suffix.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// At most one ".", at least one digit, nothing but digits and ".".
bool is_loose_decimal(std::string_view s) {
  int dots = 0;
  bool digit = false;
  for (char c : s) {
    if (c == '.') {
      ++dots;
    } else if (is_digit(c)) {
      digit = true;
    } else {
      return false;
    }
  }
  // "5." and ".5" pass; "." has no digit and "1.2.3" has two points, so both fail.
  return dots <= 1 && digit;
}

// "[[#a]], [[#b]]": more than two bytes, "[[" but not "[[[" at the start, and the exact
// separator "]], [[" somewhere.
constexpr std::string_view kRefSeparator = "]], [[";

bool is_ref_array(std::string_view t) {
  return t.size() > 2 && starts_with(t, "[[") && !starts_with(t, "[[[") &&
         t.find(kRefSeparator) != std::string_view::npos;
}

// Needs at least one separator in `t`, as is_ref_array ensures, because the first piece gets "]]"
// appended unconditionally. "[[#a]], [[#b]], [[#c]]" is cut into "[[#a", "#b" and "#c]]", and each
// piece gets back the brackets that the separators took.
Json split_ref_array(std::string_view t) {
  Json out = Json::array();
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    std::size_t next = t.find(kRefSeparator, pos);
    std::string_view piece =
        unicode::trim(t.substr(pos, next == std::string_view::npos ? t.size() - pos : next - pos));
    std::string item;
    // A piece before a separator lost its closing brackets to it, whatever it ends with;
    // only the last one may still hold its own.
    if (first) {
      item.append(piece).append("]]");
    } else if (next == std::string_view::npos && ends_with(piece, "]]")) {
      item.append("[[").append(piece);
    } else {
      // Also reached by a last piece without closing brackets: "[[#a]], [[#b" still yields
      // "[[#b]]".
      item.append("[[").append(piece).append("]]");
    }
    out.push_back(std::move(item));
    first = false;
    if (next == std::string_view::npos) break;
    pos = next + kRefSeparator.size();
  }
  return out;
}

// Declared ahead because the calls form a cycle: scalar, scan_inline_array, array_item, then
// scalar again one level deeper.
Json array_item(std::string_view item, int depth);

// The items of an inline array, read from the text between its outer brackets; empty
// items are dropped.
Json scan_inline_array(std::string_view inner, int depth) {
  Json out = Json::array();
  for (std::string_view slice : split_inline_array(inner).items) {
    std::string_view item = unicode::trim(slice);
    if (!item.empty()) out.push_back(array_item(item, depth + 1));
  }
  return out;
}

// Leaves the hint empty on all paths; parse_scalar_value sets it for the whole text, so array
// items contribute none.
ScalarValue scalar(std::string_view text, int depth) {
  std::string_view t = unicode::trim(text);
  if (t.empty()) return {nullptr, std::string(kTypeNull), std::nullopt};
  if (t == "false") return {false, std::string(kTypeBoolean), std::nullopt};
  if (t == "true") return {true, std::string(kTypeBoolean), std::nullopt};
  if (t == "null") return {nullptr, std::string(kTypeNull), std::nullopt};
  // Must precede the bracket test: "[[#a]], [[#b]]" also starts with "[" and ends with "]", and
  // would come out there as one string.
  if (is_ref_array(t)) return {split_ref_array(t), std::string(kTypeRefArray), std::nullopt};
  if (t.front() == '[' && t.back() == ']') {
    // A single reference, or a bracketed text written as one; and past the nesting
    // bound the text stays as written.
    if ((starts_with(t, "[[") && !starts_with(t, "[[[")) || depth >= kMaxInlineArrayDepth) {
      return {std::string(t), std::string(kTypeString), std::nullopt};
    }
    // Front and back are different characters, so `t` has at least two bytes and the subtraction
    // cannot wrap. "[]" gives one empty slice, which is dropped, hence an empty array. "[ [1, 2],
    // [3] ]" nests, while "[[1, 2], [3]]" was returned above as a string.
    return {scan_inline_array(t.substr(1, t.size() - 2), depth), std::string(kTypeArray),
            std::nullopt};
  }
  if (auto number = parse_number_text(t)) {
    return {std::move(*number), std::string(kTypeNumber), std::nullopt};
  }
  // A lone quote character is both front and back, so the size test keeps it out. The inside is
  // not parsed again: "42" in quotes stays text.
  if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
    return {std::string(t.substr(1, t.size() - 2)), std::string(kTypeString), std::nullopt};
  }
  return {std::string(t), std::string(kTypeString), std::nullopt};
}

Json array_item(std::string_view item, int depth) {
  std::string_view t = unicode::trim(item);
  // Tested before scalar, which would read an item such as "[[[1]]]" as a nested array.
  if (t.size() >= 2 && starts_with(t, "[[") && ends_with(t, "]]")) return std::string(t);
  return scalar(t, depth).value;
}

}  // namespace

// "1, [2, 3], 'a,b'" gives "1", " [2, 3]" and " 'a,b'". The slices are views into `inner`, whose
// text must outlive them.
InlineArraySplit split_inline_array(std::string_view inner) {
  InlineArraySplit split;
  std::size_t item_start = 0;
  char quote = 0;
  // The buffer of the scan is always the contiguous slice since the last item break, so
  // slices stand in for it.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      ++split.open_brackets;
    } else if (c == ']') {
      // May drop below zero: in "a], b" the count is -1 at the comma, so the text stays one item.
      --split.open_brackets;
    } else if (c == ',' && split.open_brackets == 0) {
      split.items.push_back(inner.substr(item_start, i - item_start));
      item_start = i + 1;
    }
  }
  // Runs unconditionally, so an empty text gives one empty slice and a trailing comma gives an
  // empty last one.
  split.items.push_back(inner.substr(item_start));
  split.open_quote = quote;
  return split;
}

ScalarValue parse_scalar_value(std::string_view text) {
  ScalarValue result = scalar(text, 0);
  // Independent of the value: "+5" becomes the string "+5" together with kPlainHint.
  result.hint = number_format_hint(text);
  return result;
}

// Starts at depth 1 because the item already sits inside one array, the same depth
// scan_inline_array gives to outermost items.
Json parse_array_item(std::string_view item) { return array_item(item, 1); }

// For "[1, 09]" with the value [1, 9], the slice " 09" is trimmed and differs from the printed
// "9", so the result is true. A quoted '09' was read as a string and does not count.
bool respells_number(std::string_view text, const Json& value) {
  const std::string_view t = unicode::trim(text);
  if (value.is_number()) return t != json::dump(value, false);
  if (!value.is_array() || value.empty() || t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  const InlineArraySplit split = split_inline_array(t.substr(1, t.size() - 2));
  // Items and values are paired by index, which needs equal counts; empty slices have no value in
  // the array.
  if (split.items.size() != value.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (respells_number(split.items[i], value[i])) return true;
  return false;
}

bool is_decimal_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  // Refuses an empty text, a lone "-" and a leading point.
  if (i == digits) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  ++i;
  std::size_t fraction = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  return i > fraction && i == text.size();
}

std::optional<Json> parse_number_text(std::string_view text) {
  if (!is_decimal_text(text)) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.find('.') == std::string_view::npos) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // Digits too many for an int64 end here with a range error, before the tighter limit below is
    // tested.
    if (ec != std::errc() || end != last) return std::nullopt;
    if (value > kMaxSafeInteger || value < -kMaxSafeInteger) return std::nullopt;
    return Json(value);
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  double magnitude = std::fabs(value);
  // Compared after rounding to a double: "9007199254740991.5" rounds up to 2^53 and is refused.
  if (magnitude > static_cast<double>(kMaxSafeInteger)) return std::nullopt;
  // Zero is exempt, so "0.0" is a number while "0.00001" is refused.
  if (value != 0.0 && magnitude < kMinDecimalMagnitude) return std::nullopt;
  return Json(value);
}

std::optional<std::string> number_format_hint(std::string_view text) {
  std::string_view t = unicode::trim(text);
  if (t.empty()) return std::nullopt;
  if (is_decimal_text(t)) {
    // The form is already known to be plain decimal, so a failed parse can only mean the
    // magnitude.
    if (parse_number_text(t)) return std::nullopt;
    return std::string(kMagnitudeHint);
  }
  std::string_view body = t;
  if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
  // Every form below starts with a digit or a point: most texts stop here.
  if (body.empty() || !(is_digit(body.front()) || body.front() == '.')) return std::nullopt;

  // Digit separators: "1_000", "1_000.5".
  if (body.find('_') != std::string_view::npos && is_digit(body.front())) {
    bool only = true;
    int dots = 0;
    for (char c : body) {
      if (c == '.') {
        ++dots;
      } else if (!is_digit(c) && c != '_') {
        only = false;
        break;
      }
    }
    if (only && dots <= 1) return std::string(kPlainHint);
  }

  // Radix prefixes: "0x1F", "0o17", "0b101" (every digit tested as hexadecimal).
  if (body.size() > 1 && body[0] == '0') {
    char p = body[1];
    if (p == 'x' || p == 'X' || p == 'o' || p == 'O' || p == 'b' || p == 'B') {
      if (body.size() == 2) return std::nullopt;
      for (char c : body.substr(2)) {
        if (!is_hex_digit(c)) return std::nullopt;
      }
      return std::string(kPlainHint);
    }
  }

  // Exponent forms: "1e5", "1.5E+10", ".5e3".
  std::size_t e = body.find_first_of("eE");
  if (e == 0) return std::nullopt;
  if (e != std::string_view::npos) {
    std::string_view mantissa = body.substr(0, e);
    std::string_view exponent = body.substr(e + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
      exponent.remove_prefix(1);
    }
    bool exponent_digits = !exponent.empty();
    for (char c : exponent) exponent_digits = exponent_digits && is_digit(c);
    // "1.5E+10" splits into "1.5" and "10" and is hinted; "3em" has no digits after the "e" and
    // stays ordinary text.
    if (is_loose_decimal(mantissa) && exponent_digits) return std::string(kPlainHint);
    return std::nullopt;
  }

  // Bare points and an explicit plus: ".5", "5.", "+5".
  if (is_loose_decimal(body) &&
      (body.front() == '.' || body.back() == '.' || t.front() == '+')) {
    return std::string(kPlainHint);
  }
  return std::nullopt;
}

}  // namespace zymc::parser
