#include "workspace/text_source.hpp"

#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

class DiskTextSource final : public TextSource {
 public:
  // Read through one descriptor: a file that is not inside `within` as it is opened (a
  // link swapped in after the listing) is not read.
  std::optional<std::string> read(const fs::path& file, const fs::path& within) const override {
    return read_utf8_file(file, within);
  }
};

fs::path overlay_key(const fs::path& file) { return absolute_path(file).lexically_normal(); }

}  // namespace

const TextSource& disk_text_source() {
  static const DiskTextSource source;
  return source;
}

void OverlayTextSource::set(const fs::path& file, std::string text) { texts_[overlay_key(file)] = std::move(text); }

void OverlayTextSource::erase(const fs::path& file) { texts_.erase(overlay_key(file)); }

std::optional<std::string> OverlayTextSource::read(const fs::path& file, const fs::path& within) const {
  if (!texts_.empty()) {
    if (auto it = texts_.find(overlay_key(file)); it != texts_.end()) return it->second;
  }
  return below_.read(file, within);
}

}  // namespace zymc::workspace
