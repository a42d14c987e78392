// Small owning wrappers over the SQLite C API: prepared statements and batch execution.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/result.hpp"

namespace zymc::db {

// The connection's current error as a value, for a call that returned `rc`.
DbError engine_error(sqlite3* db, int rc);

// Runs every statement of `sql` in text order; the first failure ends the batch.
Status exec_batch(sqlite3* db, const std::string& sql);

// One prepared statement, finalised when the wrapper goes away.
class Statement {
 public:
  Statement() = default;

  // Compiles the first statement of `sql`; the text after it is not looked at. A text that
  // holds no statement yields an empty wrapper (see empty()).
  static Result<Statement, DbError> prepare(sqlite3* db, std::string_view sql);

  bool empty() const { return stmt_ == nullptr; }
  sqlite3_stmt* get() const { return stmt_.get(); }

  // The text is not copied: it must stay alive until the statement is stepped or reset.
  Status bind_text(int index, std::string_view text);
  Status bind_int64(int index, std::int64_t value);
  Status bind_null(int index);

  // Advances the statement: true with a row to read, false when done.
  Result<bool, DbError> step();

  // Makes the statement ready to run again. Bindings stay: every run binds them anew.
  void reset();

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
  };
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// Resets a statement when the scope ends, so that an early return never leaves it active.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& stmt) : stmt_(stmt) {}
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  ~ResetOnExit() { stmt_.reset(); }

 private:
  Statement& stmt_;
};

}  // namespace zymc::db
