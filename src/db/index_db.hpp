// The object index: a private in-memory SQLite database holding the tables `objects` and
// `edges`, opened with a fixed schema and a guard that keeps SQL from reaching any file.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/result.hpp"

namespace zymc::db {

// The schema script run when an index is opened. The engine keeps each CREATE text in
// sqlite_master, where ".schema" shows it, so its exact spacing is part of the output.
extern const std::string_view kSchemaScript;

// One authorizer decision for one action the engine is about to compile: SQLITE_OK,
// SQLITE_IGNORE or SQLITE_DENY. The arguments are those of sqlite3_set_authorizer.
using Authorizer = std::function<int(int action, const char* arg1, const char* arg2,
                                     const char* database, const char* trigger)>;

namespace detail {
struct AuthorizerStack;
}

// An extra authorizer installed on an index; it is removed when this value goes away.
class AuthorizerLayer {
 public:
  AuthorizerLayer() = default;
  AuthorizerLayer(AuthorizerLayer&& other) noexcept;
  AuthorizerLayer& operator=(AuthorizerLayer&& other) noexcept;
  AuthorizerLayer(const AuthorizerLayer&) = delete;
  AuthorizerLayer& operator=(const AuthorizerLayer&) = delete;
  ~AuthorizerLayer();

 private:
  friend class IndexDb;
  AuthorizerLayer(std::weak_ptr<detail::AuthorizerStack> stack, std::uint64_t id)
      : stack_(std::move(stack)), id_(id) {}
  void release();

  std::weak_ptr<detail::AuthorizerStack> stack_;
  std::uint64_t id_ = 0;
};

// Where the last sync of an index put its rows (see sync.hpp): the runs of consecutive
// objects that name one file, in order, and how many objects each holds. A later change
// can rewrite the rows of some runs in place only while the others stay where they are.
struct RowLayout {
  bool known = false;   // set by a sync that succeeded
  bool sparse = false;  // rowids follow (run, position); otherwise they are sequential
  std::vector<std::string> files;  // each run's file text
  std::vector<std::size_t> counts;  // each run's number of objects
};

// Where an index keeps its pages. `Memory` holds every page in the process. `TemporaryFile`
// writes them to a private file that the engine deletes at once (no name is left on disk,
// and SQL still reaches no file), keeping only a page cache of `kTemporaryFileCacheKiB` in
// the process: for an index kept for a long time beside other large data, at the cost of
// reading pages back from the system's file cache.
enum class IndexStorage { Memory, TemporaryFile };
inline constexpr int kTemporaryFileCacheKiB = 16 * 1024;

// Exactly one connection to its own database (see `IndexStorage`); one owner, never copied. It takes
// no lock of its own: use it from one thread at a time.
class IndexDb {
 public:
  IndexDb(IndexDb&&) noexcept = default;
  IndexDb& operator=(IndexDb&& other) noexcept;
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;
  ~IndexDb() = default;

  sqlite3* handle() const { return conn_.get(); }

  // Adds an authorizer consulted after the built-in one (which refuses ATTACH and DETACH,
  // and so VACUUM INTO, which attaches its output file). Any layer's SQLITE_DENY refuses
  // the statement; otherwise any SQLITE_IGNORE wins over SQLITE_OK. Layers only take part
  // in statements compiled while they are installed.
  AuthorizerLayer add_authorizer(Authorizer authorizer);

  // Kept by the sync functions: where they put the rows.
  RowLayout& row_layout() { return layout_; }

  // Kept by the sync functions: the most bytes of text one `objects` row holds (its global
  // id included), or more. Every `edges` row holds at most twice that.
  std::size_t& longest_row() { return longest_row_; }
  std::size_t longest_row() const { return longest_row_; }

 private:
  friend Result<IndexDb, DbError> open_index_db(IndexStorage storage);
  struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
  };
  IndexDb() = default;

  // Declared before the connection so that the connection, whose authorizer points into
  // the stack, is closed first.
  std::shared_ptr<detail::AuthorizerStack> auth_;
  std::unique_ptr<sqlite3, Closer> conn_;
  RowLayout layout_;
  std::size_t longest_row_ = 0;
};

// Opens a new empty index with both tables and their six indexes, or returns the engine's
// error. Nothing is logged; what to do with an error is the caller's business.
Result<IndexDb, DbError> open_index_db(IndexStorage storage = IndexStorage::Memory);

}  // namespace zymc::db
