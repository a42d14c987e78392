// Reading files through one descriptor: the file that is checked is the file that is
// read, even when its path is changed (a file swapped for a link, a folder for a link to
// another) between the check and the read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zymc::workspace {

// Reads an open descriptor to its end into `text`, retrying interrupted reads. False on a
// failure, with errno set.
bool read_to_end(int fd, std::string& text);

// The whole content of a regular file inside `canonical_within` (a directory in canonical
// form), as UTF-8 text. The file is opened once and every check is made on the opened
// descriptor: it must be a regular file (a directory, a device or a pipe is never read,
// nor waited on), and the file it holds must lie inside `canonical_within`, wherever the
// path led when it was opened. A link as the last component is followed only under that
// check. Absent when the file cannot be opened or read, fails a check, or is not valid
// UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path,
                                          const std::filesystem::path& canonical_within);

// Why `read_utf8_file` gives nothing for a file that a load lists, when the user should
// hear of it: its content is not valid UTF-8 ("not_utf8"), or it is a regular file that
// cannot be opened or read (the system's reason). Absent when the file can be read, is
// gone, is no regular file (a directory, a pipe or a device of that name) or leads out of
// `canonical_within` (a link, warned about where it is listed): such files are passed over.
struct UnreadFile {
  bool not_utf8 = false;
  std::string reason;  // the system's reason when `not_utf8` is false
};
std::optional<UnreadFile> why_unread(const std::filesystem::path& path,
                                     const std::filesystem::path& canonical_within);

}  // namespace zymc::workspace
