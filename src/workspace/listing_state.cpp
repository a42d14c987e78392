// Stamps of a listing's files, taken to tell later whether a kept load still matches the
// disk.
#include "workspace/listing_state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "unicode/unicode.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIgnoreName = ".zymcignore";

std::int64_t ns_of(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void add_line(std::string& structure, char tag, const fs::path& p) {
  structure += tag;
  structure += p.native();
  structure += '\n';
}

void add_root(ListingState& state, const RootListing& root) {
  add_line(state.structure, 'r', root.root);
  state.guards.emplace_back(root.root / kIgnoreName, FileStamp{});
  for (const fs::path& n : root.nested) {
    add_line(state.structure, 'n', n);
    state.guards.emplace_back(n / kReadmeName, FileStamp{});
  }
  for (const fs::path& l : root.files.links_outside) add_line(state.structure, 'l', l);
  state.files.insert(state.files.end(), root.files.paths.begin(), root.files.paths.end());
}

void take_stamps(ListingState& state, const refs::ParallelFor* parallel) {
  state.taken_ns = now_ns();
  for (auto& [path, stamp] : state.guards) stamp = stamp_file(path);
  // A stat() costs a path look-up in the kernel: large listings are stamped in chunks
  // through `parallel`.
  constexpr std::size_t kChunk = 512;
  state.stamps.resize(state.files.size());
  parallel_for(parallel, (state.files.size() + kChunk - 1) / kChunk, [&](std::size_t c) {
    const std::size_t end = std::min(state.files.size(), (c + 1) * kChunk);
    for (std::size_t i = c * kChunk; i < end; ++i) state.stamps[i] = stamp_file(state.files[i]);
  });
}

}  // namespace

FileStamp stamp_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim), true};
}

bool ListingState::recent(std::size_t i, std::int64_t slack_ns) const {
  const FileStamp& s = stamps[i];
  return slack_ns > 0 && std::max(s.modified_ns, s.changed_ns) >= taken_ns - slack_ns;
}

ListingState listing_state(const DirListing& listing, const refs::ParallelFor* parallel) {
  ListingState state;
  state.structure = std::to_string(static_cast<int>(listing.shape));
  add_line(state.structure, 'd', listing.dir);
  state.guards.emplace_back(listing.dir / kIgnoreName, FileStamp{});
  for (const RootListing& r : listing.roots) add_root(state, r);
  for (const fs::path& l : listing.loose.links_outside) add_line(state.structure, 'l', l);
  state.files.insert(state.files.end(), listing.loose.paths.begin(), listing.loose.paths.end());
  take_stamps(state, parallel);
  return state;
}

ListingState listing_state(const std::vector<RootListing>& roots, const refs::ParallelFor* parallel) {
  ListingState state;
  for (const RootListing& r : roots) add_root(state, r);
  take_stamps(state, parallel);
  return state;
}

bool is_readme_path(const fs::path& path) {
  return unicode::ascii_case_equal(path.filename().native(), kReadmeName);
}

}  // namespace zymc::workspace
