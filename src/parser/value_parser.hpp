// The value grammar of ZYM.md: the text of one inline field value, table cell or inline
// array item becomes a JSON value and its type word. Pure functions; every text has a
// value (the fallback is a string).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::parser {

// Type words as stored in "__types". A comma list of references is "ref_array"; the
// inline-field code stores it as "array".
inline constexpr std::string_view kTypeString = "string";
inline constexpr std::string_view kTypeNumber = "number";
inline constexpr std::string_view kTypeBoolean = "boolean";
inline constexpr std::string_view kTypeNull = "null";
inline constexpr std::string_view kTypeArray = "array";
inline constexpr std::string_view kTypeRefArray = "ref_array";

// The two hint texts of an "unsupported_number_format" error.
inline constexpr std::string_view kMagnitudeHint =
    "magnitude outside 0.0001..9007199254740991 (quote the value to keep it as text)";
inline constexpr std::string_view kPlainHint =
    "write a plain integer or decimal such as 42 or -1.5 (or quote the value to keep it as text)";

// Nesting of inline arrays ("[ [ [ ...") read as arrays; a bracketed text deeper than
// this stays a string.
inline constexpr int kMaxInlineArrayDepth = 64;

struct ScalarValue {
  Json value;        // null, boolean, number (int64 or double), string or array; never a map
  std::string type;  // one of the type words above
  // The hint of an "unsupported_number_format" error for this text (number_format_hint of
  // the same text); empty when the text raises none. Inline field values turn a present
  // hint into that error (fields "field", "object", "line", "hint"); table cells ignore it.
  std::optional<std::string> hint;
};

// The value and type word of one value text (trimmed first): null, true/false/null,
// comma list of references, bracketed text (single reference string or inline array),
// number, quoted string (quotes removed, no unescaping), else the trimmed text.
ScalarValue parse_scalar_value(std::string_view text);

// The JSON value of one inline-array item: a trimmed "[[...]]" item stays the string as
// written, anything else is the value parse_scalar_value gives for it.
Json parse_array_item(std::string_view item);

// The scan of an inline array's text between its outer brackets. Quotes (' or ") hide
// everything up to the same quote character, brackets nest, and a comma outside both ends
// an item.
struct InlineArraySplit {
  std::vector<std::string_view> items;  // the slices between item commas, untrimmed; never empty
  long open_brackets = 0;               // "[" minus "]" counted outside quotes at the end
  char open_quote = 0;                  // the quote still open at the end, or 0
};
InlineArraySplit split_inline_array(std::string_view inner);

// Whether `value`, read from `text`, holds a number written otherwise than its printed
// form ("09", "1.50", "-0"), alone or as an item of an inline array: formatting writes
// values, so the full format keeps such a text as written.
bool respells_number(std::string_view text, const Json& value);

// True for an optional "-", one or more ASCII digits, optionally "." and one or more
// ASCII digits; nothing else (no "+", exponent, "_", blanks).
bool is_decimal_text(std::string_view text);

// The number a decimal text stands for: an int64 within +-(2^53-1) when it has no ".",
// else a finite double within +-(2^53-1) that is 0 or at least 0.0001 in magnitude.
// Empty for anything else.
std::optional<Json> parse_number_text(std::string_view text);

// For a value text that looks like a number in a refused form (out of range, "+5", ".5",
// "1_000", "0x1F", "1e5" ...): kMagnitudeHint for decimal text out of range, kPlainHint
// for the other forms. Empty when the text raises no error.
std::optional<std::string> number_format_hint(std::string_view text);

}  // namespace zymc::parser
