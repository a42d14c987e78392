/*
 * Decides which directories are workspaces by looking for the anchor annotation in their readme.
 * The same text test serves both searches: the upward one stops at the first directory that
 * passes, the downward one walks the tree and collects those that pass. Each read is confined to
 * the directory being tested or searched, so a readme that links out of it does not count. The
 * downward result is sorted so that the filter for outermost directories needs a single pass.
 */
#include "workspace/roots.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"
#include "workspace/ignore.hpp"
#include "workspace/paths.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAnchorTail = "__Workspace]]";

// Start of the UTF-8 character that ends right before `end`.
std::size_t previous_char_start(std::string_view s, std::size_t end) {
  // `end` must be at least 1. At most three continuation bytes are stepped over, the most a UTF-8
  // character can have.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}

}  // namespace

bool has_workspace_anchor(std::string_view text) {
  // Every match ends in "__Workspace]]"; from each such tail, step back over white space
  // to the ":", then over characters other than "]" to an opening "[[".
  for (std::size_t w = text.find(kAnchorTail); w != std::string_view::npos;
       w = text.find(kAnchorTail, w + 1)) {
    std::size_t c = w;
    while (c > 0) {
      std::size_t start = previous_char_start(text, c);
      std::size_t len = 0;
      char32_t cp = unicode::decode(text, start, len);
      // A decoded length that does not end exactly at `c` means the bytes before it are not one
      // whole character, so the white space stops there.
      if (start + len != c || !unicode::is_white_space(cp)) break;
      c = start;
    }
    if (c == 0 || text[c - 1] != ':') continue;
    c -= 1;  // position of ":"
    // In "[[id: __Workspace]]" the colon is at 4 and `k` runs from 3 down to 1, where both
    // brackets match. Ending at 1 keeps `k - 1` in range, and `k + 2 <= c` demands a character
    // before the colon, so "[[: __Workspace]]" fails.
    for (std::size_t k = c; k-- > 1;) {
      if (text[k] == ']') break;
      if (k + 2 <= c && text[k] == '[' && text[k - 1] == '[') return true;
    }
  }
  return false;
}

bool is_workspace_root(const fs::path& dir) {
  auto text = read_utf8_file(dir / kReadmeName, canonical_or_same(dir));
  return text && has_workspace_anchor(*text);
}

std::optional<fs::path> find_workspace_root(const fs::path& start) {
  fs::path path = absolute_path(start);
  std::error_code ec;
  fs::path dir = path;
  if (fs::is_regular_file(path, ec)) {
    if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
    dir = path.parent_path();
  }
  while (true) {
    if (is_workspace_root(dir)) return dir;
    fs::path parent = dir.parent_path();
    // The parent of the file system's root is that root itself, which ends the climb.
    if (parent.empty() || parent == dir) return std::nullopt;
    dir = parent;
  }
}

std::vector<fs::path> find_nested_workspaces(const fs::path& root, std::size_t max_depth) {
  IgnoreRules rules = load_ignore_rules(root);
  const fs::path canonical_root = canonical_or_same(root);
  std::vector<fs::path> found;
  walk_tree(root, max_depth, [&](const WalkEntry& e) {
    if (e.depth > 0 && is_ignored(e.path, root, rules, e.is_dir)) return WalkAction::SkipDirectory;
    if (e.depth == 0) return WalkAction::Continue;
    if (e.is_dir || e.path.filename().native() != kReadmeName) return WalkAction::Continue;
    if (e.depth == 1) return WalkAction::Continue;  // the root's own readme
    // A readme that leads out of the searched tree is not read.
    if (link_leaves_root(e, canonical_root)) return WalkAction::Continue;
    auto text = read_utf8_file(e.path, canonical_root);
    if (text && has_workspace_anchor(*text)) found.push_back(e.path.parent_path());
    return WalkAction::Continue;
  });
  // The walk goes by name, so a/b is entered before a/readme.zym.md is read and is found ahead of
  // a. Sorting puts a first, as outermost() needs.
  std::stable_sort(found.begin(), found.end(), path_component_less);
  return found;
}

// Compares only with directories already kept, so parents must come first: a, a/b, c gives a, c,
// while a/b, a would keep both.
std::vector<fs::path> outermost(const std::vector<fs::path>& found) {
  std::vector<fs::path> kept;
  for (const fs::path& f : found) {
    bool inside = false;
    for (const fs::path& k : kept) inside = inside || path_starts_with(f, k);
    if (!inside) kept.push_back(f);
  }
  return kept;
}

bool is_zym_file_path(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name == "..") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "md") != 0) return false;
  return path_to_slash_string(path).find(".zym.") != std::string::npos;
}

bool link_leaves_root(const WalkEntry& entry, const fs::path& canonical_root) {
  if (!entry.is_symlink) return false;
  auto target = canonical_path(entry.path);
  // A link that cannot be resolved counts as leaving the root.
  if (!target) return true;
  return !path_starts_with(*target, canonical_root);
}

void warn_link_outside_root(const fs::path& path) {
  std::string line = "warning: skipping '" + path_to_slash_string(path) +
                     "': symbolic link to a file outside the workspace root\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace zymc::workspace
