// Path texts and component-wise path comparisons used by every loader. Paths are Linux
// paths: "/" is the only separator and every other byte, "\" included, belongs to a name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zymc::workspace {

// The components of a path: empty components (from repeated or trailing "/") and "."
// components after the first are dropped; the leading "/" of an absolute path is one
// component.
std::vector<std::string> path_components(const std::filesystem::path& path);

// True when every component of `prefix` is the matching leading component of `path`
// (equal paths included).
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// Equal component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Strict component order, each component compared as bytes; a path that is a leading part
// of another comes first.
bool path_component_less(const std::filesystem::path& a, const std::filesystem::path& b);

// The path's text with invalid UTF-8 replaced by U+FFFD.
std::string path_to_slash_string(const std::filesystem::path& path);

// `path` relative to `root` as a "/"-joined text (empty for the root itself), or absent
// when `path` does not lie under `root`.
std::optional<std::string> relative_slash_text(const std::filesystem::path& path,
                                               const std::filesystem::path& root);

// The canonical form of a path (links resolved; it must exist), or absent.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The canonical form; when that fails an absolute path unchanged, a relative one joined to
// the current directory (or unchanged when that cannot be found either).
std::filesystem::path absolute_path(const std::filesystem::path& path);

// The canonical form, or the path unchanged when it cannot be canonicalised.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

// The text stored as the root of a loaded workspace: `absolute_path` in slash form.
std::string normalize_root_path(const std::filesystem::path& path);

// The last component of a path as text, or absent for "/", "." or "..".
std::optional<std::string> last_name(const std::filesystem::path& path);

}  // namespace zymc::workspace
