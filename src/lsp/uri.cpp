/*
 * Turns file URIs into absolute paths and back, and picks the scheme or the path text out of a URI
 * without decoding it. Parsing answers bad input with an absent result rather than a partial path.
 * The two conversions are meant to be chained: decoding accepts many spellings and encoding writes
 * just one, which is how a canonical URI comes about.
 */
#include "lsp/uri.hpp"

#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unescaped(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<fs::path> file_uri_to_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !unicode::ascii_case_equal(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  // Cut before decoding, so an escaped "%3F" or "%23" stays part of the path; with neither mark
  // present, npos keeps the whole text.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash == std::string_view::npos ? rest.size() : slash);
    if (!authority.empty() && !unicode::ascii_case_equal(authority, "localhost")) return std::nullopt;
    rest.remove_prefix(authority.size());
  }
  if (!rest.starts_with('/')) return std::nullopt;

  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c != '%') {
      path.push_back(c);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2 and stops here at i = 0, while "%41"
    // passes and gives 4 * 16 + 1 = 65, an "A".
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char byte = static_cast<char>(hi * 16 + lo);
    if (byte == '\0') return std::nullopt;
    path.push_back(byte);
    i += 2;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return fs::path(std::move(path));
}

std::optional<std::string> path_to_file_uri(const fs::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.front() != '/') return std::nullopt;
  std::string_view view = text;
  while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + view.size());
  for (const char ch : view) {
    // Where char is signed, a byte such as 0xC3 is negative, and the shift below would index
    // before the start of kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unescaped(c)) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0xF]);
    }
  }
  return uri;
}

bool has_uri_scheme(std::string_view uri) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (uri.empty() || !is_letter(uri.front())) return false;
  for (std::size_t i = 1; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == ':') return true;
    if (!is_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::string_view uri_path_text(std::string_view uri) {
  // has_uri_scheme stops at the first ":", so this find meets that same one and cannot give npos.
  if (has_uri_scheme(uri)) uri.remove_prefix(uri.find(':') + 1);
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.starts_with("//")) {
    uri.remove_prefix(2);
    const std::size_t slash = uri.find('/');
    uri.remove_prefix(slash == std::string_view::npos ? uri.size() : slash);
  }
  return uri;
}

std::optional<std::string> canonical_file_uri(std::string_view uri) {
  auto path = file_uri_to_path(uri);
  if (!path) return std::nullopt;
  return path_to_file_uri(*path);
}

}  // namespace zymc::lsp
