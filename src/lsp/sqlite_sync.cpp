#include "lsp/sqlite_sync.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "db/sync.hpp"
#include "json/packed.hpp"
#include "lsp/release_memory.hpp"
#include "lsp/workspace_clash.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::lsp {

namespace {

// An object of the workspace `workspace_id` as the copy holds it.
Json copied_object(std::string_view workspace_id, Json object) {
  if (object.is_object() && refs::find_key(object, "__workspace") == nullptr) {
    object["__workspace"] = std::string(workspace_id);
  }
  return object;
}

// Whether the copy leaves the workspace out: rows of two workspaces with one id could not
// be told apart (nor could both keep a row of one global id), so the first found keeps the
// id and the later ones stay out.
bool left_out(const LspWorkspaceIndex& index, const LspWorkspace& ws) {
  return earlier_with_same_id(index, ws) != nullptr;
}

// Calls `visit(ws, object, row)` for every object the copy holds, in the copy's order,
// and `start(ws)` before the objects of each workspace.
template <class Visit, class Start>
void for_each_copied(const LspWorkspaceIndex& index, Visit&& visit, Start&& start) {
  for (const auto& [root, ws] : index.by_root) {
    if (left_out(index, ws)) continue;
    start(ws);
    for (const auto& [id, list] : ws.id_map) {
      for (std::size_t k = 0; k < list.size(); ++k) visit(ws, list.view(k), list.rows()[k]);
    }
  }
}

// Every object the copy holds, in the copy's order, read where the index stored it when
// the copy began and decoded only as the copy reaches it. The list holds the blocks of the
// objects (see `StoredBlock`), so that it reads them as they were while the index changes.
class CopiedObjects final : public db::StoredObjects {
 public:
  std::size_t size() const override { return stored_.size(); }
  Json object(std::size_t i) const override {
    return copied_object(workspace_ids_[stored_[i].workspace], stored_[i].object.json());
  }
  std::optional<std::string_view> text(std::size_t i, std::string_view key) const override {
    const auto& [workspace, object] = stored_[i];
    auto found = json::packed_text(object.bytes(), key, &stored_words());
    if (!found && key == keys::kWorkspace && refs::find_key(object.json(), key) == nullptr) {
      return std::string_view(workspace_ids_[workspace]);
    }
    return found;
  }

  // Holds the blocks of `ws`, whose objects are added next.
  void hold(const LspWorkspace& ws) {
    workspace_ids_.push_back(ws.workspace_id);
    for (const auto* blocks : {&ws.file_blocks, &ws.unfiled_blocks}) {
      for (const StoredBlock& block : *blocks) {
        if (block != nullptr) blocks_.push_back(block);
      }
    }
  }
  // Adds an object of the workspace held last.
  void add(PackedView object) {
    stored_.push_back({static_cast<std::uint32_t>(workspace_ids_.size() - 1), object});
  }

 private:
  struct Stored {
    std::uint32_t workspace;  // in `workspace_ids_`
    PackedView object;
  };
  std::vector<std::string> workspace_ids_;
  std::vector<StoredBlock> blocks_;
  std::vector<Stored> stored_;
};

using FileChanges = std::map<std::string, std::vector<Json>>;  // `__file` -> objects it held

// What one copy writes, taken from the index under its lock and written without it: the
// copy's list holds the objects as they were when it was taken.
struct CopyWork {
  bool whole = false;              // a new index: every row is written
  CopiedObjects objects;           // the objects of the index, as the copy holds them
  std::vector<Json> removed;       // the changed files' objects as the last copy took them
  std::vector<std::size_t> added;  // where the changed files' objects stand in `objects`
  // The changes taken, by root, handed back when the copy is not written.
  std::vector<std::pair<std::string, FileChanges>> taken;

  bool empty() const { return !whole && taken.empty(); }
};

bool has_changes(const LspWorkspaceIndex& index) {
  if (!index.copied) return true;
  for (const auto& [root, ws] : index.by_root) {
    if (!ws.uncopied_files.empty()) return true;
  }
  return false;
}

// Whether the objects of each file of a workspace belong to a changed file, found once
// per file.
class ChangedFiles {
 public:
  ChangedFiles(const LspWorkspace& ws, const FileChanges& files) : ws_(ws), files_(files) {}

  bool contains(const ObjectRow& row) {
    if (!row.file()) return files_.contains(std::string());
    const std::uint32_t number = *row.file();
    if (number >= known_.size()) known_.resize(number + 1, kUnknown);
    if (known_[number] == kUnknown) known_[number] = files_.contains(ws_.object_files.file(number).name) ? kYes : kNo;
    return known_[number] == kYes;
  }

 private:
  static constexpr char kUnknown = 0, kYes = 1, kNo = 2;
  const LspWorkspace& ws_;
  const FileChanges& files_;
  std::vector<char> known_;
};

// Takes the index's changes and lists what the copy writes. The caller holds the index's
// lock and the copy's own (see `uncopied_files`).
CopyWork take_changes(const LspWorkspaceIndex& index) {
  CopyWork work;
  work.whole = !index.copied;
  index.copied = true;
  for (const auto& [root, ws] : index.by_root) {
    if (!ws.uncopied_files.empty()) work.taken.emplace_back(root, std::exchange(ws.uncopied_files, {}));
  }
  if (work.empty()) return work;
  std::map<const LspWorkspace*, ChangedFiles> changed;
  if (!work.whole) {
    for (const auto& [root, files] : work.taken) {
      const LspWorkspace& ws = index.by_root.at(root);
      changed.emplace(&ws, ChangedFiles(ws, files));
    }
  }
  const LspWorkspace* last = nullptr;
  ChangedFiles* files = nullptr;
  const auto changed_row = [&](const LspWorkspace& ws, const ObjectRow& row) {
    if (&ws != last) {
      last = &ws;
      const auto found = changed.find(&ws);
      files = found == changed.end() ? nullptr : &found->second;
    }
    return files != nullptr && files->contains(row);
  };
  for_each_copied(
      index,
      [&](const LspWorkspace& ws, PackedView object, const ObjectRow& row) {
        if (!work.whole && changed_row(ws, row)) work.added.push_back(work.objects.size());
        work.objects.add(object);
      },
      [&](const LspWorkspace& ws) { work.objects.hold(ws); });
  for (const auto& [root, files] : work.taken) {
    const LspWorkspace& ws = index.by_root.at(root);
    if (work.whole || left_out(index, ws)) continue;
    for (const auto& [file, objects] : files) {
      for (const Json& object : objects) work.removed.push_back(copied_object(ws.workspace_id, object));
    }
  }
  return work;
}

// Hands the changes of a copy that was not written back to the index, as the ones that
// went before any recorded since. The caller holds the index's lock and the copy's own.
void hand_back(const LspWorkspaceIndex& index, CopyWork& work) {
  if (work.whole) index.copied = false;
  for (auto& [root, files] : work.taken) {
    auto found = index.by_root.find(root);
    if (found == index.by_root.end()) continue;  // a new index, copied whole next
    for (auto& [file, objects] : files) found->second.uncopied_files[file] = std::move(objects);
  }
}

// Locks the database, waiting for it or not.
bool lock_db(std::unique_lock<std::mutex>& db_lock, SyncWait wait) {
  if (wait == SyncWait::ForDatabase) {
    db_lock.lock();
    return true;
  }
  return db_lock.try_lock();
}

// The index's read lock for a holder of the database, never waited for while the database
// is held: while a change of the index is being made, the database is let go until it is
// done. Not taken (and the database not held) when the database cannot be had again
// without waiting for it and `wait` says not to.
std::shared_lock<std::shared_mutex> read_index_holding_db(LspServer& server, std::unique_lock<std::mutex>& db_lock,
                                                          SyncWait wait) {
  std::shared_lock index_lock(server.workspace_index.mutex, std::try_to_lock);
  while (!index_lock.owns_lock()) {
    db_lock.unlock();
    { std::shared_lock done(server.workspace_index.mutex); }
    if (!lock_db(db_lock, wait)) return index_lock;
    index_lock = std::shared_lock(server.workspace_index.mutex, std::try_to_lock);
  }
  return index_lock;
}

// Brings the database up to the index: the changed files' rows written in place, or every
// row when the index is new or the database cannot take the change in place. The database
// is held while the rows are written, the index only while what they are written from is
// taken: a change of the index made meanwhile waits for no more than that, and is left to
// the next copy. When the copy fails, its changes are handed back.
bool copy(LspServer& server, SyncWait wait, const std::function<void()>& taken) {
  std::unique_lock db_lock(server.db.mutex, std::defer_lock);
  if (!lock_db(db_lock, wait)) {
    server.index_dirty = true;  // a query runs: the copy is left to the next command
    return false;
  }
  CopyWork work;
  {
    auto index_lock = read_index_holding_db(server, db_lock, wait);
    if (!index_lock.owns_lock()) {
      server.index_dirty = true;
      return false;
    }
    server.index_dirty = false;
    work = take_changes(server.workspace_index.value);
  }
  if (work.empty()) return true;
  if (taken) taken();
  db::IndexDb& db = server.db.value;
  const bool in_place = !work.whole && db::object_changes_fit_in_place(db, work.objects, work.removed, work.added);
  const db::Status written = in_place ? db::sync_object_changes(db, work.objects, work.removed, work.added)
                                      : db::sync_objects(db, work.objects, server.parallel);
  if (written) return true;
  db_lock.unlock();
  {
    std::shared_lock index_lock(server.workspace_index.mutex);
    hand_back(server.workspace_index.value, work);
  }
  server.index_dirty = true;
  log_line("Failed to sync SQLite: " + written.error().message);
  return false;
}

}  // namespace

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::vector<Json> index_objects(const LspWorkspaceIndex& index) {
  std::vector<Json> objects;
  for_each_copied(
      index,
      [&](const LspWorkspace& ws, PackedView object, const ObjectRow&) {
        objects.push_back(copied_object(ws.workspace_id, object.json()));
      },
      [](const LspWorkspace&) {});
  return objects;
}

void sync_sqlite(LspServer& server, std::uint64_t now_ms, SyncWait wait, const std::function<void()>& taken) {
  std::unique_lock one_at_a_time(server.sync_mutex, std::defer_lock);
  if (wait == SyncWait::ForDatabase) {
    one_at_a_time.lock();
  } else if (!one_at_a_time.try_lock()) {
    return;  // a copy is under way, or waits for the database
  }
  const std::uint64_t last = server.last_sync_ms.load();
  const std::uint64_t elapsed = now_ms > last ? now_ms - last : 0;
  const bool due = server.index_dirty.load() || elapsed > kSyncIntervalMs;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    if (!due && !has_changes(server.workspace_index.value)) return;
  }
  // The dirty flag is cleared as the changes are taken: a change that lands after that
  // sets it again, and its file is taken by the next copy.
  if (copy(server, wait, taken)) server.last_sync_ms = now_ms;
  // The objects decoded for the copy went through the threads' heaps: their pages go back.
  release_free_memory(server.parallel);
}

void sync_sqlite(LspServer& server, SyncWait wait) { sync_sqlite(server, wall_clock_ms(), wait); }

}  // namespace zymc::lsp
