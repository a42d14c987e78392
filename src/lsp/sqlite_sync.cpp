#include "lsp/sqlite_sync.hpp"

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "db/sync.hpp"
#include "lsp/workspace_clash.hpp"
#include "refs/object_keys.hpp"

namespace zymc::lsp {

namespace {

// An object of `ws` as the copy holds it.
Json copied_object(const LspWorkspace& ws, const Json& object) {
  Json copy = object;
  if (copy.is_object() && refs::find_key(copy, "__workspace") == nullptr) copy["__workspace"] = ws.workspace_id;
  return copy;
}

// Whether the copy leaves the workspace out: rows of two workspaces with one id could not
// be told apart (nor could both keep a row of one global id), so the first found keeps the
// id and the later ones stay out.
bool left_out(const LspWorkspaceIndex& index, const LspWorkspace& ws) {
  return earlier_with_same_id(index, ws) != nullptr;
}

// Calls `visit(ws, object)` for every object the copy holds, in the copy's order.
template <class Visit>
void for_each_copied(const LspWorkspaceIndex& index, Visit&& visit) {
  for (const auto& [root, ws] : index.by_root) {
    if (left_out(index, ws)) continue;
    for (const auto& [id, list] : ws.id_map) {
      for (const Json& object : list) visit(ws, object);
    }
  }
}

using FileChanges = std::map<std::string, std::vector<Json>>;  // `__file` -> objects it held

// What one copy writes, taken from the index under its lock.
struct CopyWork {
  bool whole = false;               // a new index: every row is written
  std::vector<Json> objects;        // the copy's list of the index as it stands
  std::vector<Json> removed;        // the changed files' objects as the last copy took them
  std::vector<std::size_t> added;   // where the changed files' objects stand in `objects`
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
  std::map<const LspWorkspace*, const FileChanges*> changed;
  if (!work.whole) {
    for (const auto& [root, files] : work.taken) changed.emplace(&index.by_root.at(root), &files);
  }
  for_each_copied(index, [&](const LspWorkspace& ws, const Json& object) {
    if (auto files = changed.find(&ws); files != changed.end()) {
      if (files->second->contains(std::string(refs::text_field(object, "__file")))) {
        work.added.push_back(work.objects.size());
      }
    }
    work.objects.push_back(copied_object(ws, object));
  });
  for (const auto& [ws, files] : changed) {
    if (left_out(index, *ws)) continue;
    for (const auto& [file, objects] : *files) {
      for (const Json& object : objects) work.removed.push_back(copied_object(*ws, object));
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

}  // namespace

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::vector<Json> index_objects(const LspWorkspaceIndex& index) {
  std::vector<Json> objects;
  for_each_copied(index, [&](const LspWorkspace& ws, const Json& object) { objects.push_back(copied_object(ws, object)); });
  return objects;
}

void sync_sqlite(LspServer& server, std::uint64_t now_ms, SyncWait wait) {
  std::unique_lock one_at_a_time(server.sync_mutex, std::defer_lock);
  std::unique_lock db_lock(server.db.mutex, std::defer_lock);
  if (wait == SyncWait::ForDatabase) {
    one_at_a_time.lock();
  } else if (!one_at_a_time.try_lock()) {
    return;  // a copy is under way, or waits for the database
  }
  const std::uint64_t last = server.last_sync_ms.load();
  const std::uint64_t elapsed = now_ms > last ? now_ms - last : 0;
  const bool due = server.index_dirty.load() || elapsed > kSyncIntervalMs;

  CopyWork work;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const LspWorkspaceIndex& index = server.workspace_index.value;
    if (!due && !has_changes(index)) return;
    // Cleared before the changes are taken: a change that lands after this point sets it
    // again, and its file is taken by the next copy.
    server.index_dirty = false;
    work = take_changes(index);
  }
  const auto not_written = [&] {
    if (db_lock.owns_lock()) db_lock.unlock();
    std::shared_lock lock(server.workspace_index.mutex);
    hand_back(server.workspace_index.value, work);
    server.index_dirty = true;
  };
  if (wait == SyncWait::ForDatabase) {
    db_lock.lock();
  } else if (!db_lock.try_lock()) {
    not_written();  // a query runs: the copy is left to the next command
    return;
  }
  if (!work.empty()) {
    db::IndexDb& db = server.db.value;
    const db::Status written = work.whole ? db::sync_objects(db, work.objects)
                                          : db::sync_object_changes(db, work.objects, work.removed, work.added);
    if (!written) {
      not_written();
      log_line("Failed to sync SQLite: " + written.error().message);
      return;
    }
  }
  server.last_sync_ms = now_ms;
}

void sync_sqlite(LspServer& server, SyncWait wait) { sync_sqlite(server, wall_clock_ms(), wait); }

}  // namespace zymc::lsp
