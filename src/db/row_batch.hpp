// Writing many rows into one table through INSERT statements of many VALUES rows each.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/result.hpp"
#include "db/statement.hpp"

namespace zymc::db {

// Collects rows for one INSERT and writes them `kRows` at a time with one statement, so that
// the engine sets the statement up (opening a cursor on the table and on each of its
// indexes) once a batch instead of once a row. The rows are written in the order they were
// added, exactly as separate statements would write them; rows left over when flush() is
// called are written one at a time. Texts are not copied: each must stay alive until the
// rows holding it are written (by the end_row() that fills a batch, or by flush()).
class RowBatch {
 public:
  static constexpr std::size_t kRows = 64;

  // `head` is the statement up to its VALUES, such as "INSERT INTO t (a, b)"; each row holds
  // `columns` values.
  RowBatch(sqlite3* conn, std::string head, int columns);

  void add_text(std::string_view text);
  void add_integer(std::int64_t value);
  void add_null();
  // Ends the row being added; writes the batch once it is full.
  Status end_row();
  // Writes every row added and not yet written.
  Status flush();

 private:
  struct Value {
    enum class Kind : std::uint8_t { Null, Text, Integer } kind;
    const char* text;
    std::int64_t number;  // the text's length, or the integer
  };
  Status write(Statement& stmt, std::size_t first_row, std::size_t rows);
  Result<Statement*, DbError> statement(Statement& stmt, std::size_t rows);

  sqlite3* conn_;
  std::string head_;
  std::size_t columns_;
  std::vector<Value> values_;
  Statement batch_;
  Statement single_;
};

}  // namespace zymc::db
