/*
 * Walks UTF-8 text by bytes and answers questions about its characters, leaving properties and
 * case mapping outside ASCII to ICU. Nearly everything rests on decode, which reports a bad byte
 * as U+FFFD with length 1, so the loops here move forward on any input. ASCII bytes mostly take a
 * shortcut that skips decoding or ICU. The functions share no mutable state, and the trimming ones
 * return views that depend on the caller's buffer.
 */
#include "unicode/unicode.hpp"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

namespace zymc::unicode {

// The lead byte gives the number of continuation bytes and the top bits, and each continuation
// byte adds six bits. For E2 82 AC, cp goes 2, 130, 8364 (U+20AC) and len becomes 3.
char32_t decode(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  len = 1;
  if (pos >= n) return 0xFFFD;
  unsigned char c = p[pos];
  if (c < 0x80) return c;
  std::size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only spell values below 0x80, and F5 upwards because
  // they would exceed U+10FFFF. min is the smallest value that needs this length, so E0 80 80 is
  // rejected later as overlong.
  if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; min = 0x10000; }
  else return 0xFFFD;
  // pos + need is the index of the last byte of the sequence, so it must be below n.
  if (pos + need >= n) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char cc = p[pos + i];
    if ((cc & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  // len stays 1 until every check has passed, which makes callers resume at the byte right after a
  // bad lead byte.
  len = need + 1;
  return cp;
}

// For U+00E9 the two-byte branch writes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {
// True when the sequence at pos is a well-formed character (ASCII fast path by callers).
bool valid_at(std::string_view s, std::size_t pos, std::size_t& len) {
  // decode gives U+FFFD both for an error and for the real character, so only len tells them
  // apart.
  char32_t cp = decode(s, pos, len);
  if (cp != 0xFFFD) return true;
  // U+FFFD itself is valid when spelled out as EF BF BD.
  return len == 3;
}
}  // namespace

namespace {
// The ASCII members of White_Space: tab, line feed, vertical tab, form feed, carriage
// return and space.
constexpr bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
}  // namespace

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time: no byte has its top bit set.
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      // memcpy reads the word at any alignment, and the mask is the same in every byte, so byte
      // order does not matter.
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) { i += 8; continue; }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    std::size_t len;
    if (!valid_at(s, i, len)) return false;
    i += len;
  }
  return true;
}

// Replacement goes byte by byte: E2 82 41 becomes two U+FFFD and "A", because E2 fails with length
// 1 and 82 then fails by itself. The output can therefore be longer than the input.
std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) { out.push_back(s[i]); ++i; continue; }
    std::size_t len;
    if (valid_at(s, i, len)) out.append(s.substr(i, len));
    else append_utf8(out, 0xFFFD);
    i += len;
  }
  return out;
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_word(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
  }
  auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL)) return true;
  // The macro gives a mask with the single bit of the character's general category, so one AND
  // tests several categories.
  int32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool is_printable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp != 0x7F;
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  return (mask & (U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) == 0;
}

// ASCII goes through the category lookup too, so symbols such as "+" and "$" count.
bool is_punctuation(char32_t cp) {
  auto c = static_cast<UChar32>(cp);
  int32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

// A malformed byte decodes as U+FFFD, which is not white space, so trimming stops there and keeps
// it.
std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII bytes are told apart without decoding.
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp = decode(s, i, len);
    if (!is_white_space(cp)) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(s[end - 1]);
    if (last < 0x80) {
      if (!is_ascii_white_space(last)) break;
      --end;
      continue;
    }
    // Steps back over continuation bytes to the likely lead byte, at most four bytes from the end,
    // the longest UTF-8 form.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t len;
    char32_t cp = decode(s, start, len);
    // The decoded character must end exactly at end. For a space followed by a stray A0, the walk
    // back lands on the space, whose length 1 does not reach the end; without this test the stray
    // byte would be cut off as white space.
    if (start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

namespace {
// Ill-formed bytes become U+FFFD in this conversion, so the case functions do not preserve them.
icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}
bool is_ascii(std::string_view s) {
  for (char c : s) if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::string to_lower(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = to_icu(s);
  // The root locale keeps the result independent of the machine's language settings; "I" becomes
  // "i" even on a Turkish system.
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
}

// The result can differ in length from the input, since full mapping turns "ß" into "SS"; byte
// offsets do not carry over.
std::string to_upper(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = to_icu(s);
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::string case_fold(std::string_view s) {
  // For ASCII text, folding and lower-casing give the same result.
  if (is_ascii(s)) return to_lower(s);
  icu::UnicodeString u = to_icu(s);
  u.foldCase(U_FOLD_CASE_DEFAULT);
  return from_icu(u);
}

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++units; ++i; continue; }
    std::size_t len;
    char32_t cp = decode(s, i, len);
    // Characters from U+10000 upwards need a surrogate pair; a malformed byte counts as one unit.
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

std::size_t utf16_column(std::string_view line, std::size_t byte_offset) {
  if (byte_offset > line.size()) byte_offset = line.size();
  return utf16_length(line.substr(0, byte_offset));
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// In "a😀b" the characters start at bytes 0, 1 and 5 and at columns 0, 1 and 3, so column 2 gives
// byte 5.
std::size_t utf16_to_byte_offset(std::string_view line, std::size_t column) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (units >= column) return i;
    std::size_t len;
    const char32_t cp = decode(line, i, len);
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return line.size();
}

// For "é" (two bytes) offset 1 steps back to 0, while offset 2 is the end and stays.
std::size_t floor_char_boundary(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace zymc::unicode
