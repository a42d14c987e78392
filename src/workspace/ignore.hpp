// The ".zymcignore" rules of a loaded directory: gitignore-style lines matched byte-wise
// and case-sensitively against paths relative to that directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zymc::workspace {

// One effective line of an ignore file.
struct IgnoreRule {
  std::string pattern;  // without "!", one trailing "/" and trailing unescaped blanks
  std::size_t literal_prefix_len = 0;  // bytes before the first "*", "?", "[" or "\"
  bool negated = false;
  bool dir_only = false;
  bool basename_only = false;  // the pattern holds no "/"
};

using IgnoreRules = std::optional<std::vector<IgnoreRule>>;

enum class GlobResult { Match, NoMatch, AbortAll, AbortToStarStar };

// The rules of an ignore file's text, in file order.
std::vector<IgnoreRule> parse_ignore_rules(std::string_view text);

// The rules of root/".zymcignore"; absent when the file is missing, unreadable or not
// valid UTF-8 as a whole.
IgnoreRules load_ignore_rules(const std::filesystem::path& root);

// True when `path` (the root joined with the entry's components) is ignored: an ancestor
// directory is ignored, or the last matching rule for the path itself ignores it. The
// root itself and paths outside the root are never ignored.
bool is_ignored(const std::filesystem::path& path, const std::filesystem::path& root,
                const IgnoreRules& rules, bool is_dir);

// The decision of the last matching rule for `rel` ("/"-separated, not empty).
bool match_ignore_rules(const std::vector<IgnoreRule>& rules, std::string_view rel, bool is_dir);

// Matches a glob pattern against a text, byte by byte. In path mode "*" and "?" never
// match "/" and "**" spans directories.
GlobResult glob_match(std::string_view pattern, std::string_view text, bool path_mode);

}  // namespace zymc::workspace
