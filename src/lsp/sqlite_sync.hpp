// The in-memory SQLite copy of every loaded object. A copy brings the database up to the
// index as it stands: after a new index (a discovery) every row is written; otherwise only
// the rows of the files changed since the last copy are written again, in place, and the
// rest stay as they are. Either way the database then holds what a copy of the whole index
// would give, row order included.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

inline constexpr std::uint64_t kSyncIntervalMs = 5000;

// Milliseconds since 1970-01-01 00:00 UTC by the wall clock (0 before that instant).
std::uint64_t wall_clock_ms();

// Every object of every loaded workspace, in root and id order, each with `__workspace`
// (its workspace's id when it has none); of workspaces that declare one id, only the
// first found. The caller holds the index lock.
std::vector<Json> index_objects(const LspWorkspaceIndex& index);

// Whether a copy waits for the database while another copy or a query holds it, or leaves
// the copy to the next command that reads the database (the copy stays marked stale).
// Commands wait; the document notifications and the watch, which must not stall behind a
// query, do not.
enum class SyncWait { ForDatabase, IfBusySkip };

// Brings `db` up to the index. It runs when the index has changed since the last copy
// (files changed, or a new index), when it is marked dirty, or when the last copy began
// more than five seconds before `now_ms`; a copy with no file changed writes nothing. The
// dirty flag is cleared before the changes are taken, so a change made meanwhile marks the
// copy stale again; a failed copy ("Failed to sync SQLite: ...") marks it stale too and
// keeps the changes for the next one. One copy runs at a time. The index is held only
// while the copy takes what it writes (the objects, in O(objects) steps of a pointer each,
// and the blocks that keep them: see `StoredBlock`); it writes them as they were then, while
// changes of the index go on. `taken`, when given, runs once they are taken, before they are
// written.
void sync_sqlite(LspServer& server, std::uint64_t now_ms, SyncWait wait = SyncWait::IfBusySkip,
                 const std::function<void()>& taken = {});
void sync_sqlite(LspServer& server, SyncWait wait = SyncWait::IfBusySkip);

}  // namespace zymc::lsp
