// The language server's shared state. Request handlers and background work hold it through
// a shared pointer; it lives until the last holder lets go.
//
// Locks: `documents` guards itself (see DocumentStore). Most paths hold one of
// `workspace_index`, the document store and `db` at a time, and none while they build a
// document, publish or wait for the editor. A path that needs two takes `workspace_index`
// first; nothing waits for `workspace_index` or the documents while holding `db`.
// `sync_mutex` (one copy into `db` at a time) is taken before any of them, and
// `rescan_mutex` (one rescan at a time) before that.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/index_db.hpp"
#include "lsp/client.hpp"
#include "lsp/diagnosis_marks.hpp"
#include "lsp/document_builds.hpp"
#include "lsp/document_store.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/parallel.hpp"

namespace zymc::lsp {

// A value behind a read-write lock.
template <class T>
struct SharedValue {
  mutable std::shared_mutex mutex;
  T value;
};

// A value behind a plain mutex.
template <class T>
struct LockedValue {
  std::mutex mutex;
  T value;
};

// One of the client's workspace folders, as it sent it.
struct WorkspaceFolder {
  std::string uri;
  std::string name;
};

// Absent until initialize stores the client's list (which may be absent too).
using WorkspaceFolders = std::optional<std::vector<WorkspaceFolder>>;

// The server's own watch of the workspace folders (lsp/session/watch_loop).
struct FileWatching;

struct LspServer {
  LspServer(std::shared_ptr<Client> client, db::IndexDb database)
      : client(std::move(client)), db{{}, std::move(database)} {}

  std::shared_ptr<Client> client;
  DocumentStore documents;
  SharedValue<LspWorkspaceIndex> workspace_index;
  LockedValue<db::IndexDb> db;
  std::atomic<bool> index_dirty{true};         // the SQLite copy lags behind the index
  std::atomic<std::uint64_t> last_sync_ms{0};  // wall-clock start of the last good copy
  // The documents whose diagnostics changes of the index may have put out of date.
  DiagnosisMarks diagnosis_marks;
  SharedValue<WorkspaceFolders> workspace_folders;
  // Runs the parallel steps of workspace loads (the process's worker pool); null: the
  // calling thread. Set before serving starts.
  const refs::ParallelFor* parallel = nullptr;
  std::mutex sync_mutex;
  std::mutex rescan_mutex;
  // The builds of large documents the editor changed (see text_sync); they stop before the
  // rest of the server goes.
  DocumentBuilds builds;
  // Last, so that it goes first: its threads, which use the rest, stop before the rest goes.
  LockedValue<std::shared_ptr<FileWatching>> file_watcher;
};

// The server's standard-error log: one line, with a line break, written whole.
void log_line(const std::string& line);

// A text as a log line shows it: in double quotes, with double quotes and backslashes
// escaped by a backslash, and "\n", "\r", "\t" and "\u{hex}" for characters that do not
// print (a byte that is not UTF-8 shows as U+FFFD).
std::string log_quoted(std::string_view text);

}  // namespace zymc::lsp
