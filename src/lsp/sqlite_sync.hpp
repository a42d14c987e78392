// The in-memory SQLite copy of every loaded object: rewritten whenever the workspace index
// has changed since the last copy, and otherwise at most once every five seconds.
#pragma once

#include <cstdint>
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

// Copies the index into `db` unless it is clean and the last copy began at most five
// seconds before `now_ms`. The dirty flag is cleared before the copy is taken, so a change
// made meanwhile marks the copy stale again; a failed copy ("Failed to sync SQLite: ...")
// marks it stale too. One copy runs at a time.
void sync_sqlite(LspServer& server, std::uint64_t now_ms, SyncWait wait = SyncWait::IfBusySkip);
void sync_sqlite(LspServer& server, SyncWait wait = SyncWait::IfBusySkip);

}  // namespace zymc::lsp
