/*
 * Splits paths into component lists and does the prefix, equality, order and relative-path work on
 * those lists, so "/ab" never counts as lying under "/a". The comparisons are purely textual:
 * links and ".." are resolved only by the functions that go through `canonical_path`, which asks
 * the file system. Text handed out for display or storage passes through UTF-8 sanitizing, while
 * comparisons use the raw bytes.
 */
#include "workspace/paths.hpp"

#include <algorithm>
#include <system_error>

#include "unicode/unicode.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

std::vector<std::string> path_components(const fs::path& path) {
  std::vector<std::string> out;
  const std::string& text = path.native();
  std::size_t i = 0;
  if (!text.empty() && text[0] == '/') {
    out.emplace_back("/");
    while (i < text.size() && text[i] == '/') ++i;
  }
  while (i < text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(i, end - i);
    // A "." survives only as the first component: "./a/./b/" gives ".", "a", "b", and "/./a" gives
    // "/", "a". A ".." is kept as it stands.
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(std::move(part));
    i = end;
    while (i < text.size() && text[i] == '/') ++i;
  }
  return out;
}

bool path_starts_with(const fs::path& path, const fs::path& prefix) {
  auto a = path_components(path);
  auto b = path_components(prefix);
  // The length test must come first, since `std::equal` is given no end for `a` and would read
  // past it.
  if (b.size() > a.size()) return false;
  return std::equal(b.begin(), b.end(), a.begin());
}

bool same_path(const fs::path& a, const fs::path& b) { return path_components(a) == path_components(b); }

bool path_component_less(const fs::path& a, const fs::path& b) {
  return path_components(a) < path_components(b);
}

std::string path_to_slash_string(const fs::path& path) { return unicode::sanitize_utf8(path.native()); }

std::optional<std::string> relative_slash_text(const fs::path& path, const fs::path& root) {
  auto a = path_components(path);
  auto b = path_components(root);
  // A root of "." adds nothing to the paths walked from it.
  if (b.size() == 1 && b[0] == ".") b.clear();
  // Once a "." root is cleared, the path's own leading "." goes too, so "./a/b" under "." gives
  // "a/b".
  if (!a.empty() && a[0] == "." && b.empty()) a.erase(a.begin());
  if (b.size() > a.size() || !std::equal(b.begin(), b.end(), a.begin())) return std::nullopt;
  std::string out;
  for (std::size_t i = b.size(); i < a.size(); ++i) {
    if (!out.empty()) out += '/';
    out += unicode::sanitize_utf8(a[i]);
  }
  return out;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  // The error code overload reports a missing file or a link loop as absent instead of throwing.
  if (ec) return std::nullopt;
  return c;
}

fs::path absolute_path(const fs::path& path) {
  if (auto c = canonical_path(path)) return *c;
  if (path.is_absolute()) return path;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return path;
  return cwd / path;
}

fs::path canonical_or_same(const fs::path& path) {
  if (auto c = canonical_path(path)) return *c;
  return path;
}

std::string normalize_root_path(const fs::path& path) { return path_to_slash_string(absolute_path(path)); }

std::optional<std::string> last_name(const fs::path& path) {
  auto parts = path_components(path);
  // Trailing separators and dots are already gone here, so "a/b/." yields "b".
  if (parts.empty()) return std::nullopt;
  const std::string& last = parts.back();
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return unicode::sanitize_utf8(last);
}

}  // namespace zymc::workspace
