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

// Copies the index into `db` unless it is clean and the last copy began at most five
// seconds before `now_ms`. The dirty flag is cleared before the copy is taken, so a change
// made meanwhile marks the copy stale again; a failed copy ("Failed to sync SQLite: ...")
// marks it stale too. One copy runs at a time.
void sync_sqlite(LspServer& server, std::uint64_t now_ms);
void sync_sqlite(LspServer& server);

}  // namespace zymc::lsp
