// The `lsp` road: the language server on standard input and output until the editor
// sends exit or the input ends; status 1 when exit came before shutdown, else 0.
#include <csignal>
#include <cstdio>
#include <memory>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "db/index_db.hpp"
#include "lsp/release_memory.hpp"
#include "lsp/server.hpp"
#include "lsp/session/feature_methods.hpp"
#include "lsp/session/methods.hpp"
#include "lsp/session/session.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::cli {

int run_lsp_command(const Lsp& /*args*/, rpc::ThreadPool& pool) {
  // An editor that goes away must not end the process with a signal; the failed write is
  // noticed instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::fputs("[zymc] LSP server starting...\n", stderr);
  // What the server's index and requests hold for a while must be able to go back to the
  // system; its loads take large pages of their own.
  lsp::take_returnable_pages();
  // The SQLite copy of a large workspace is as large as the index itself: its pages are
  // kept in a temporary file, not in the server's memory.
  auto database = db::open_index_db(db::IndexStorage::TemporaryFile);
  if (!database) return report_fatal("Failed to create SQLite database", database.error().message);

  lsp::MethodTable methods = lsp::server_methods();
  lsp::add_feature_methods(methods);
  int status = 0;
  {
    lsp::Connection connection(0, 1);
    auto server = std::make_shared<lsp::LspServer>(connection.client(), std::move(database).value());
    server->parallel = &pool.runner();
    std::fputs("[zymc] LSP server ready, waiting for messages...\n", stderr);
    status = connection.serve(*server, methods, pool);
  }
  pool.finish();
  std::fputs("[zymc] LSP server shutting down\n", stderr);
  return status;
}

}  // namespace zymc::cli
