// UTF-8 and Unicode helpers: decoding, character classes, trimming, full case mapping
// and UTF-16 columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zymc::unicode {

// Decodes the code point starting at byte `pos`; sets `len` to its byte length. Invalid
// or truncated sequences decode as U+FFFD with length 1.
char32_t decode(std::string_view s, std::size_t pos, std::size_t& len);

// Appends the UTF-8 form of `cp` (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// True when `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Replaces every ill-formed sequence by U+FFFD.
std::string sanitize_utf8(std::string_view s);

bool is_white_space(char32_t cp);  // Unicode White_Space property
bool is_alphabetic(char32_t cp);   // Unicode Alphabetic property
// The regular-expression word class: Alphabetic, Mark, Decimal_Number,
// Connector_Punctuation and Join_Control.
bool is_word(char32_t cp);
bool is_punctuation(char32_t cp);  // general category P* or S* (CommonMark's punctuation)
// False for controls, formats, surrogates, private-use and unassigned code points and the
// line and paragraph separators; true for every other character, the blank included.
bool is_printable(char32_t cp);

// Removes White_Space characters at both ends (views into `s`).
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// True when `s` holds only White_Space characters (or nothing).
bool is_blank(std::string_view s);

// Equal length and equal bytes once the ASCII letters are folded to lower case; every
// other byte must be identical.
bool ascii_case_equal(std::string_view a, std::string_view b);

// Full Unicode case mapping (language-neutral), final sigma included.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// Full Unicode case folding.
std::string case_fold(std::string_view s);

// Number of UTF-16 code units in the UTF-8 text `s`.
std::size_t utf16_length(std::string_view s);
// UTF-16 column of byte offset `byte_offset` within `line` (clamped to the line).
std::size_t utf16_column(std::string_view line, std::size_t byte_offset);
// The byte offset of UTF-16 column `column` within `line`: the start of the first
// character that begins at or after that column (so a column inside a surrogate pair
// moves to the next character), or the line's length when there is none.
std::size_t utf16_to_byte_offset(std::string_view line, std::size_t column);

// Largest offset <= `pos` that starts a character (never splits a UTF-8 sequence).
std::size_t floor_char_boundary(std::string_view s, std::size_t pos);

}  // namespace zymc::unicode
