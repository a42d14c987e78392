// The workspaces a server keeps between requests, revalidated against the disk on every
// request.
#include "ops/workspace_cache.hpp"

#include <algorithm>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/sync.hpp"
#include "ops/log.hpp"
#include "ops/search_table.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/file_read.hpp"
#include "workspace/live_workspace.hpp"
#include "workspace/paths.hpp"

namespace zymc::ops {

namespace fs = std::filesystem;

namespace {

// The text of a file as loaded, kept when its stamp is too recent to be trusted (absent
// text: the file could not be read). A recent file whose loaded text is not known counts
// as changed until its stamp is old enough.
struct RecentText {
  bool kept = false;
  bool known = true;
  std::optional<std::string> text;
};

// Reads from the disk for a load, and keeps the texts of the files it was asked to
// remember (those whose stamps are too recent), so that they are read only once.
class RecordingSource final : public workspace::TextSource {
 public:
  explicit RecordingSource(const workspace::ListingState& state, std::int64_t slack_ns) {
    for (std::size_t i = 0; i < state.files.size(); ++i) {
      if (state.recent(i, slack_ns)) wanted_.emplace(state.files[i].native(), i);
    }
  }

  std::optional<std::string> read(const fs::path& file, const fs::path& within) const override {
    std::optional<std::string> text = workspace::disk_text_source().read(file, within);
    if (const auto it = wanted_.find(file.native()); it != wanted_.end()) {
      std::lock_guard lock(mutex_);
      got_.emplace(it->second, text);
    }
    return text;
  }

  // The texts recorded for the recent files of the state; a recent file the load did not
  // read here is marked unknown.
  std::vector<RecentText> texts(std::size_t count) const {
    std::vector<RecentText> out(count);
    for (const auto& [path, i] : wanted_) out[i] = {true, false, std::nullopt};
    std::lock_guard lock(mutex_);
    for (auto& [i, text] : got_) out[i] = {true, true, text};
    return out;
  }

 private:
  std::unordered_map<std::string, std::size_t> wanted_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::size_t, std::optional<std::string>> got_;
};

}  // namespace

struct WorkspaceCache::Entry {
  std::shared_mutex mutex;  // shared while a context reads the workspace, exclusive to update it
  bool ready = false;
  workspace::ListingState state;  // the listing the workspace was loaded from
  // The text loaded from each file of `state` whose stamp is too recent to be trusted.
  std::vector<RecentText> recent_texts;
  std::unique_ptr<RecordingSource> source;  // what `live` reads through; outlives it
  std::optional<workspace::LiveWorkspace> live;
  std::optional<workspace::LoadedWorkspace> whole;
  std::optional<SearchTable> search;  // of the loaded objects, kept in step with them

  std::mutex index_mutex;  // held by the context that uses `index` (and `pending`)
  std::optional<db::IndexDb> index;  // absent until asked for after a failed update
  // The per-file changes the index has not taken yet: it takes them when next asked for,
  // so that calls that do not ask for SQL do not pay for them.
  struct Pending {
    std::unordered_set<std::string> files;  // the files whose objects left or entered
    std::vector<Json> removed;               // the objects of the index's list that left
  } pending;

  // Notes a change of the live workspace's objects: the search table follows it now, the
  // index when next asked for.
  void note(workspace::ObjectChanges& changes) {
    if (search) search->follow(loaded().objects, changes.removed, changes.added);
    if (!index) return;  // built whole when asked for
    // Objects of a file that an earlier pending change touched are not in the index.
    std::vector<std::string> touched;
    for (Json& o : changes.removed) {
      std::string file(refs::text_field(o, keys::kFile));
      if (!pending.files.contains(file)) pending.removed.push_back(std::move(o));
      touched.push_back(std::move(file));
    }
    for (std::string& file : touched) pending.files.insert(std::move(file));
    const std::vector<Json>& objects = loaded().objects;
    for (std::size_t i : changes.added) pending.files.emplace(refs::text_field(objects[i], keys::kFile));
  }

  // Brings the index up to the objects: the pending changes replace the objects of whole
  // files, which the index takes in place; it is dropped when it cannot.
  void catch_up() {
    if (!index || (pending.files.empty() && pending.removed.empty())) return;
    const std::vector<Json>& objects = loaded().objects;
    std::vector<std::size_t> added;
    // The live workspace knows where each file's objects are; anything else is looked for.
    bool found = live.has_value();
    for (auto it = pending.files.begin(); found && it != pending.files.end(); ++it) {
      const auto range = live->objects_of_file(*it);
      found = range.has_value();
      for (std::size_t i = found ? range->first : 0; found && i < range->second; ++i) added.push_back(i);
    }
    if (found) {
      std::sort(added.begin(), added.end());
    } else {
      added.clear();
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (pending.files.contains(std::string(refs::text_field(objects[i], keys::kFile)))) added.push_back(i);
      }
    }
    if (!db::sync_object_changes(*index, objects, pending.removed, added)) index.reset();
    pending = Pending();
  }

  const workspace::LoadedWorkspace& loaded() const { return live ? live->loaded() : *whole; }
};

namespace {

constexpr std::string_view kResolution = "resolution";
constexpr int kAttempts = 3;

// What changed between the kept listing and the one on disk now.
struct Difference {
  bool reload = false;
  std::vector<std::size_t> updated;  // indices into the new state: changed or new files
  std::vector<fs::path> removed;
  bool none() const { return !reload && updated.empty() && removed.empty(); }
};

Difference compare(const WorkspaceCache::Request& request, const workspace::ListingState& kept,
                   const std::vector<RecentText>& recent_texts, const fs::path& read_within) {
  Difference d;
  const workspace::ListingState& now = request.state;
  if (kept.structure != now.structure || kept.guards != now.guards) {
    d.reload = true;
    return d;
  }
  // Kept file `k` is now file `i`: is it the same?
  auto same = [&](std::size_t k, std::size_t i) {
    if (kept.stamps[k] != now.stamps[i]) return false;
    return !recent_texts[k].kept ||
           (recent_texts[k].known && workspace::read_utf8_file(now.files[i], read_within) == recent_texts[k].text);
  };
  // Listings come in one order: the same files are compared in place.
  bool same_files = kept.files.size() == now.files.size();
  for (std::size_t i = 0; same_files && i < now.files.size(); ++i) {
    same_files = kept.files[i].native() == now.files[i].native();
  }
  if (same_files) {
    for (std::size_t i = 0; i < now.files.size(); ++i) {
      if (!same(i, i)) d.updated.push_back(i);
    }
  } else {
    std::unordered_map<std::string_view, std::size_t> before;
    before.reserve(kept.files.size());
    for (std::size_t i = 0; i < kept.files.size(); ++i) before.emplace(kept.files[i].native(), i);
    for (std::size_t i = 0; i < now.files.size(); ++i) {
      const auto it = before.find(now.files[i].native());
      if (it == before.end()) {
        d.updated.push_back(i);
        continue;
      }
      const std::size_t k = it->second;
      before.erase(it);
      if (!same(k, i)) d.updated.push_back(i);
    }
    for (const auto& [path, k] : before) d.removed.emplace_back(kept.files[k]);
  }
  for (std::size_t i : d.updated) d.reload = d.reload || workspace::is_readme_path(now.files[i]);
  for (const fs::path& p : d.removed) d.reload = d.reload || workspace::is_readme_path(p);
  return d;
}

fs::path read_within(const WorkspaceCache::Request& request) {
  return request.live_root ? workspace::canonical_or_same(request.live_root->root) : fs::path("/");
}

std::string shown_counts(const workspace::LoadedWorkspace& ws, const fs::path& root) {
  return std::to_string(ws.files.size()) + " files, " + std::to_string(ws.objects.size()) + " objects at '" +
         root.string() + "'";
}

}  // namespace

WorkspaceCache::WorkspaceCache(std::size_t capacity, std::int64_t slack_ns)
    : capacity_(capacity), slack_ns_(slack_ns) {}
WorkspaceCache::~WorkspaceCache() = default;

std::size_t WorkspaceCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

WorkspaceCache::Counts WorkspaceCache::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::shared_ptr<WorkspaceCache::Entry> WorkspaceCache::entry_for(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) {
    recency_.splice(recency_.begin(), recency_, it->second.second);
    return it->second.first;
  }
  while (entries_.size() >= capacity_ && !recency_.empty()) {
    // Contexts still reading a dropped entry keep it alive until they end.
    entries_.erase(recency_.back());
    recency_.pop_back();
  }
  recency_.push_front(key);
  auto entry = std::make_shared<Entry>();
  entries_.emplace(key, std::make_pair(entry, recency_.begin()));
  return entry;
}

ContextOutcome WorkspaceCache::load_afresh(Request& request) {
  auto loaded = request.load(parser::OutputFormat::Full);
  if (auto* failed = std::get_if<Error>(&loaded)) return std::move(*failed);
  return build_index_context(request.root, std::get<workspace::LoadedWorkspace>(std::move(loaded)));
}

ContextOutcome WorkspaceCache::context(Request request) {
  if (capacity_ == 0) return load_afresh(request);
  const std::shared_ptr<Entry> entry = entry_for(request.key);
  const fs::path within = read_within(request);

  bool updated_here = false;  // this request brought the entry up to date
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    {
      std::shared_lock reading(entry->mutex);
      if (entry->ready && compare(request, entry->state, entry->recent_texts, within).none()) {
        const workspace::LoadedWorkspace& ws = entry->loaded();
        if (!updated_here) {
          std::lock_guard lock(mutex_);
          ++counts_.kept;
          core_log("info", kResolution, "index kept: " + shown_counts(ws, request.root));
        }
        Entry* e = entry.get();
        // The context holds the entry, read-locked for its life.
        using Hold = std::pair<std::shared_ptr<Entry>, std::shared_lock<std::shared_mutex>>;
        auto hold = std::make_shared<Hold>(entry, std::move(reading));
        ContextIndex index([e]() -> ContextIndex::Lease {
          std::unique_lock<std::mutex> own(e->index_mutex, std::try_to_lock);
          if (!own.owns_lock()) {
            // Another request is using the kept index: this one gets a copy of its own.
            auto copy = build_index(e->loaded().objects);
            if (auto* failed = std::get_if<Error>(&copy)) {
              throw std::runtime_error(failed->message);
            }
            auto db = std::make_shared<db::IndexDb>(std::get<db::IndexDb>(std::move(copy)));
            return {db.get(), db};
          }
          e->catch_up();
          if (!e->index) {
            auto built = build_index(e->loaded().objects);
            if (auto* failed = std::get_if<Error>(&built)) {
              throw std::runtime_error(failed->message);
            }
            e->index = std::get<db::IndexDb>(std::move(built));
          }
          return {&*e->index, std::make_shared<std::unique_lock<std::mutex>>(std::move(own))};
        });
        const std::uint64_t files = ws.files.size();
        return IndexContext{std::move(hold), request.root, ws, std::move(index), files,
                            e->search ? &*e->search : nullptr};
      }
    }
    std::unique_lock writing(entry->mutex);
    Difference d;
    if (entry->ready) d = compare(request, entry->state, entry->recent_texts, within);
    if (entry->ready && d.none()) continue;  // another request made the update meanwhile

    // Not ready while it changes: an update cut short by a failure loads whole next time.
    const bool was_ready = std::exchange(entry->ready, false);
    bool updated = false;
    if (was_ready && !d.reload && entry->live) {
      // The changed files alone, read now and handed to the live workspace.
      std::vector<RecentText>& texts = entry->recent_texts;
      std::unordered_map<std::string_view, std::size_t> before;
      for (std::size_t i = 0; i < entry->state.files.size(); ++i) before.emplace(entry->state.files[i].native(), i);
      std::vector<RecentText> next(request.state.files.size());
      for (std::size_t i = 0; i < request.state.files.size(); ++i) {
        const auto it = before.find(request.state.files[i].native());
        if (it != before.end() && request.state.recent(i, slack_ns_)) next[i] = std::move(texts[it->second]);
      }
      // The kept index takes each change when next asked for.
      auto follow = [&](workspace::ObjectChanges changes) {
        if (changes.outcome != workspace::FileChangeOutcome::Applied) return false;
        entry->note(changes);
        return true;
      };
      updated = true;
      for (const fs::path& gone : d.removed) {
        updated = updated && follow(entry->live->remove_file(gone));
      }
      for (std::size_t i : d.updated) {
        if (!updated) break;
        std::optional<std::string> text = workspace::read_utf8_file(request.state.files[i], within);
        if (request.state.recent(i, slack_ns_)) next[i] = {true, true, text};
        updated = follow(entry->live->update_file(request.state.files[i], std::move(text)));
      }
      if (updated) {
        entry->recent_texts = std::move(next);
        std::lock_guard lock(mutex_);
        ++counts_.file_updates;
      }
    }
    if (!updated) {
      entry->index.reset();
      entry->pending = Entry::Pending();
      entry->search.reset();
      entry->live.reset();
      entry->whole.reset();
      entry->source = std::make_unique<RecordingSource>(request.state, slack_ns_);
      workspace::LoadOptions options(parser::OutputFormat::Full);
      options.source = entry->source.get();
      options.parallel = request.parallel;
      if (request.live_root) {
        entry->live = workspace::LiveWorkspace::load_listed(*request.live_root, options);
      } else {
        auto loaded = request.load(options);
        if (auto* failed = std::get_if<Error>(&loaded)) return std::move(*failed);
        entry->whole = std::get<workspace::LoadedWorkspace>(std::move(loaded));
      }
      entry->recent_texts = entry->source->texts(request.state.files.size());
      auto built = build_index(entry->loaded().objects);
      if (auto* failed = std::get_if<Error>(&built)) {
        entry->live.reset();
        entry->whole.reset();
        return std::move(*failed);
      }
      entry->index = std::get<db::IndexDb>(std::move(built));
      entry->search.emplace(entry->loaded().objects, request.parallel);
      core_log("info", kResolution, "index built: " + shown_counts(entry->loaded(), request.root));
      std::lock_guard lock(mutex_);
      ++counts_.whole_loads;
    } else {
      core_log("info", kResolution,
               "index updated: " + std::to_string(d.updated.size() + d.removed.size()) + " changed files re-read; " +
                   shown_counts(entry->loaded(), request.root));
    }
    entry->state = std::move(request.state);
    entry->ready = true;
    updated_here = true;
    // The state is now the entry's; the next round compares against itself and reads.
    request.state = entry->state;
  }
  // The disk kept changing under the kept workspace: this request loads afresh.
  return load_afresh(request);
}

}  // namespace zymc::ops
