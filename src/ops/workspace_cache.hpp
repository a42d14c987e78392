// Workspaces kept between the requests of a server: each loaded workspace (or --with
// composition) and its index, keyed by what the request resolved to, at most a fixed
// number of them, the least recently used dropped first. Every request first compares the
// workspace's listing on disk with the one kept: when they match the kept workspace
// answers; when files changed, appeared or went away only those are read and parsed
// again (a workspace root; a composition, or a change of a readme or an ignore file, is
// loaded again whole). The answers are those of a fresh load. Requests on one workspace
// read it side by side; an update waits for them and is made once, by the first request
// that finds it needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "json/json.hpp"
#include "ops/index_context.hpp"
#include "workspace/listing.hpp"
#include "workspace/listing_state.hpp"
#include "workspace/load_options.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

// How many workspaces a server keeps unless told otherwise.
inline constexpr std::size_t kDefaultKeptWorkspaces = 4;

class WorkspaceCache {
 public:
  // What one request asks for.
  struct Request {
    std::string key;             // the canonical root, or the --with composition
    std::filesystem::path root;  // the context's root (empty for a composition)
    workspace::ListingState state;  // the listing as it stands now
    // Loads the whole workspace with the given options: the loaded workspace or the error
    // that stopped it.
    std::function<std::variant<workspace::LoadedWorkspace, Error>(const workspace::LoadOptions&)> load;
    // Set when the load is of one listed root: it is then kept live and takes the changes
    // of single files.
    const workspace::RootListing* live_root = nullptr;
    // Runs the parallel steps of the loads and updates of a kept live workspace (it must
    // outlive the cache); null: the calling thread.
    const refs::ParallelFor* parallel = nullptr;
  };

  // What the cache has done so far.
  struct Counts {
    std::uint64_t kept = 0;          // requests answered from a kept workspace unchanged
    std::uint64_t whole_loads = 0;   // workspaces loaded whole
    std::uint64_t file_updates = 0;  // updates made file by file
  };

  // Keeps at most `capacity` workspaces; 0 keeps none (every request loads afresh). Files
  // changed less than `slack_ns` before a listing was taken are compared by their texts
  // too (0: by their stamps alone, for tests).
  explicit WorkspaceCache(std::size_t capacity = kDefaultKeptWorkspaces,
                          std::int64_t slack_ns = workspace::kStampSlackNs);
  ~WorkspaceCache();
  WorkspaceCache(const WorkspaceCache&) = delete;
  WorkspaceCache& operator=(const WorkspaceCache&) = delete;

  // The context of the request: from the kept workspace, brought up to date first when
  // the disk changed, or the error of a failed load.
  ContextOutcome context(Request request);

  std::size_t size() const;
  Counts counts() const;

 private:
  struct Entry;
  std::shared_ptr<Entry> entry_for(const std::string& key);
  ContextOutcome load_afresh(Request& request);

  const std::size_t capacity_;
  const std::int64_t slack_ns_;
  mutable std::mutex mutex_;
  std::list<std::string> recency_;  // most recent first
  std::unordered_map<std::string, std::pair<std::shared_ptr<Entry>, std::list<std::string>::iterator>> entries_;
  Counts counts_;
};

}  // namespace zymc::ops
