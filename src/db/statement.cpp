/*
 * Turns the engine's result codes into values and ties each compiled statement to its connection,
 * where the details of an error are read. A statement is prepared, bound, stepped until it gives
 * false, and reset before it is bound again.
 */
#include "db/statement.hpp"

#include <climits>

namespace zymc::db {

DbError engine_error(sqlite3* db, int rc) {
  // Without a connection only the code's general text is available.
  if (db == nullptr) return DbError{rc, sqlite3_errstr(rc)};
  return DbError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

Status exec_batch(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The message is copied before it is freed; it may be null, and freeing null does nothing.
  DbError error{sqlite3_extended_errcode(db), message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return fail(std::move(error));
}

Result<Statement, DbError> Statement::prepare(sqlite3* db, std::string_view sql) {
  // The engine takes the length as an int, and a negative one would mean "read up to the first
  // NUL".
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return fail(DbError{SQLITE_TOOBIG, "string or blob too big"});
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) {
    // Read the error first, before another call on the connection can replace it.
    DbError error = engine_error(db, rc);
    sqlite3_finalize(raw);
    return fail(std::move(error));
  }
  Statement stmt;
  stmt.db_ = db;
  stmt.stmt_.reset(raw);
  return stmt;
}

Status Statement::bind_text(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text must stay an empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  int rc = sqlite3_bind_text64(stmt_.get(), index, data, text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) return fail(engine_error(db_, rc));
  return {};
}

Status Statement::bind_int64(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return fail(engine_error(db_, rc));
  return {};
}

Status Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_.get(), index);
  if (rc != SQLITE_OK) return fail(engine_error(db_, rc));
  return {};
}

Result<bool, DbError> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(engine_error(db_, rc));
}

void Statement::reset() {
  // The code returned here only repeats a failure that step() has already reported, so it is
  // dropped.
  if (stmt_) sqlite3_reset(stmt_.get());
}

}  // namespace zymc::db
