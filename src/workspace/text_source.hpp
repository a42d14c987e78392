// Where the loader gets the text of a workspace file: the disk, or the disk overlaid with
// texts that a caller holds in memory (an editor's unsaved buffers).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zymc::workspace {

class TextSource {
 public:
  virtual ~TextSource() = default;

  // The UTF-8 text of `file`, a path that lies below `within` (the loaded directory in
  // canonical form), or absent when it cannot be read. Loads call it from several threads
  // at once.
  virtual std::optional<std::string> read(const std::filesystem::path& file,
                                          const std::filesystem::path& within) const = 0;
};

// Reads the files on disk.
const TextSource& disk_text_source();

// Texts held in memory in front of another source; every other file is read from that
// source. Files are matched by their absolute path (links resolved where the file exists).
// The texts must not change while a load reads through the overlay.
class OverlayTextSource final : public TextSource {
 public:
  explicit OverlayTextSource(const TextSource& below = disk_text_source()) : below_(below) {}

  void set(const std::filesystem::path& file, std::string text);
  void erase(const std::filesystem::path& file);

  std::optional<std::string> read(const std::filesystem::path& file,
                                  const std::filesystem::path& within) const override;

 private:
  const TextSource& below_;
  std::map<std::filesystem::path, std::string> texts_;
};

}  // namespace zymc::workspace
