// Stamps of a listing's files, taken to tell later whether a kept load still matches the
// disk.
#include "workspace/listing_state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "unicode/unicode.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIgnoreName = ".zymcignore";

void add_line(std::string& structure, char tag, const fs::path& p) {
  structure += tag;
  structure += p.native();
  structure += '\n';
}

// The stamps the listings were taken with, when every listing was stamped as it was made.
struct WalkStamps {
  bool complete = true;
  std::int64_t since = std::numeric_limits<std::int64_t>::max();  // the earliest listing's clock
};

void add_files(ListingState& state, const FileListing& files, WalkStamps& walked) {
  if (files.paths.empty()) return;
  state.files.insert(state.files.end(), files.paths.begin(), files.paths.end());
  if (files.stamped_ns == 0 || files.stamps.size() != files.paths.size()) {
    walked.complete = false;
    return;
  }
  state.stamps.insert(state.stamps.end(), files.stamps.begin(), files.stamps.end());
  walked.since = std::min(walked.since, files.stamped_ns);
}

void add_root(ListingState& state, const RootListing& root, WalkStamps& walked) {
  add_line(state.structure, 'r', root.root);
  state.guards.emplace_back(root.root / kIgnoreName, FileStamp{});
  for (const fs::path& n : root.nested) {
    add_line(state.structure, 'n', n);
    state.guards.emplace_back(n / kReadmeName, FileStamp{});
  }
  for (const fs::path& l : root.files.links_outside) add_line(state.structure, 'l', l);
  for (const fs::path& b : root.files.bad_names) add_line(state.structure, 'b', b);
  add_files(state, root.files, walked);
}

void take_stamps(ListingState& state, const WalkStamps& walked, const refs::ParallelFor* parallel) {
  // Files stamped while they were listed: the state dates from before the listing.
  state.taken_ns = std::min(walked.since, wall_clock_ns());
  for (auto& [path, stamp] : state.guards) stamp = stamp_file(path);
  if (walked.complete) return;
  // A stat() costs a path look-up in the kernel: large listings are stamped in chunks
  // through `parallel`.
  constexpr std::size_t kChunk = 512;
  state.stamps.assign(state.files.size(), FileStamp{});
  parallel_for(parallel, (state.files.size() + kChunk - 1) / kChunk, [&](std::size_t c) {
    const std::size_t end = std::min(state.files.size(), (c + 1) * kChunk);
    for (std::size_t i = c * kChunk; i < end; ++i) state.stamps[i] = stamp_file(state.files[i]);
  });
}

}  // namespace

bool ListingState::recent(std::size_t i, std::int64_t slack_ns) const {
  const FileStamp& s = stamps[i];
  return slack_ns > 0 && std::max(s.modified_ns, s.changed_ns) >= taken_ns - slack_ns;
}

ListingState listing_state(const DirListing& listing, const refs::ParallelFor* parallel) {
  ListingState state;
  state.structure = std::to_string(static_cast<int>(listing.shape));
  add_line(state.structure, 'd', listing.dir);
  state.guards.emplace_back(listing.dir / kIgnoreName, FileStamp{});
  WalkStamps walked;
  for (const RootListing& r : listing.roots) add_root(state, r, walked);
  for (const fs::path& l : listing.loose.links_outside) add_line(state.structure, 'l', l);
  for (const fs::path& b : listing.loose.bad_names) add_line(state.structure, 'b', b);
  add_files(state, listing.loose, walked);
  take_stamps(state, walked, parallel);
  return state;
}

ListingState listing_state(const std::vector<RootListing>& roots, const refs::ParallelFor* parallel) {
  ListingState state;
  WalkStamps walked;
  for (const RootListing& r : roots) add_root(state, r, walked);
  take_stamps(state, walked, parallel);
  return state;
}

bool is_readme_path(const fs::path& path) {
  return unicode::ascii_case_equal(path.filename().native(), kReadmeName);
}

}  // namespace zymc::workspace
