// `file://` URIs and file-system paths, as editors write them: percent-escapes decoded
// byte for byte (whatever bytes they name) and every byte outside A-Z a-z 0-9 - . _ ~ /
// escaped with upper-case hex. Other schemes name no file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zymc::lsp {

// The absolute path that a `file:` URI names: scheme letters in any case, an empty or
// "localhost" authority, the path decoded byte for byte and cut before "?" or "#";
// trailing "/" dropped (the root "/" kept). Absent for any other scheme or authority, a
// path that is not absolute, a malformed escape or a decoded NUL byte.
std::optional<std::filesystem::path> file_uri_to_path(std::string_view uri);

// The `file://` URI of an absolute path, without a trailing "/"; absent for a relative
// path.
std::optional<std::string> path_to_file_uri(const std::filesystem::path& path);

// The path component of a URI as written, escapes kept: what follows "scheme:" and, after
// "//", the authority; cut before "?" or "#". A text without a scheme is all path.
std::string_view uri_path_text(std::string_view uri);

// True when the text opens with a URI scheme: a letter, then letters, digits, "+", "-" or
// ".", then ":".
bool has_uri_scheme(std::string_view uri);

// One form per file: `path_to_file_uri` of what the URI names, or absent when it names no
// file. Two spellings of one file URI give the same text.
std::optional<std::string> canonical_file_uri(std::string_view uri);

}  // namespace zymc::lsp
