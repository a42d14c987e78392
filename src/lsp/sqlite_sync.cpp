#include "lsp/sqlite_sync.hpp"

#include <chrono>

#include "db/sync.hpp"
#include "lsp/workspace_clash.hpp"
#include "refs/object_keys.hpp"

namespace zymc::lsp {

std::uint64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::vector<Json> index_objects(const LspWorkspaceIndex& index) {
  std::vector<Json> objects;
  for (const auto& [root, ws] : index.by_root) {
    // Rows of two workspaces with one id could not be told apart (nor could both keep a
    // row of one global id): the first found keeps the id, the later ones stay out.
    if (earlier_with_same_id(index, ws) != nullptr) continue;
    for (const auto& [id, list] : ws.id_map) {
      for (const Json& object : list) {
        Json& copy = objects.emplace_back(object);
        if (copy.is_object() && refs::find_key(copy, "__workspace") == nullptr) copy["__workspace"] = ws.workspace_id;
      }
    }
  }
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
  if (!server.index_dirty.load() && elapsed <= kSyncIntervalMs) return;

  // Cleared before the copy is taken: a change that lands after this point sets it again
  // and so is copied by the next sync.
  server.index_dirty = false;
  std::vector<Json> objects;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    objects = index_objects(server.workspace_index.value);
  }
  if (wait == SyncWait::ForDatabase) {
    db_lock.lock();
  } else if (!db_lock.try_lock()) {
    server.index_dirty = true;  // a query runs: the copy is left to the next command
    return;
  }
  if (auto synced = db::sync_objects(server.db.value, objects); !synced) {
    server.index_dirty = true;
    log_line("Failed to sync SQLite: " + synced.error().message);
    return;
  }
  server.last_sync_ms = now_ms;
}

void sync_sqlite(LspServer& server, SyncWait wait) { sync_sqlite(server, wall_clock_ms(), wait); }

}  // namespace zymc::lsp
