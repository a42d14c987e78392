/*
 * Gathers values in one flat list and binds them to INSERT statements that are compiled on first
 * use and then reused. Rows exist only as strides of the column count, so a caller must add
 * exactly that many values before ending a row. A full list goes out through the wide statement,
 * and what is left at a flush goes through the one-row statement. After a write, failed or not,
 * the list is emptied.
 */
#include "db/row_batch.hpp"

#include <utility>

namespace zymc::db {

RowBatch::RowBatch(sqlite3* conn, std::string head, int columns)
    : conn_(conn), head_(std::move(head)), columns_(static_cast<std::size_t>(columns)) {
  values_.reserve(kRows * columns_);
}

void RowBatch::add_text(std::string_view text) {
  // A null pointer would bind NULL; an empty text must stay an empty text.
  values_.push_back({Value::Kind::Text, text.data() != nullptr ? text.data() : "",
                     static_cast<std::int64_t>(text.size())});
}

void RowBatch::add_integer(std::int64_t value) { values_.push_back({Value::Kind::Integer, nullptr, value}); }

void RowBatch::add_null() { values_.push_back({Value::Kind::Null, nullptr, 0}); }

Status RowBatch::end_row() {
  // With 12 columns a batch is full at 64 * 12 = 768 values.
  if (values_.size() < kRows * columns_) return {};
  auto stmt = statement(batch_, kRows);
  if (!stmt) return fail(stmt.error());
  Status st = write(**stmt, 0, kRows);
  values_.clear();
  return st;
}

Status RowBatch::flush() {
  const std::size_t rows = values_.size() / columns_;
  Status st;
  if (rows != 0) {
    auto stmt = statement(single_, 1);
    if (!stmt) return fail(stmt.error());
    // A failure ends the loop, so later rows are not tried.
    for (std::size_t row = 0; row < rows && st; ++row) st = write(**stmt, row, 1);
  }
  values_.clear();
  return st;
}

Result<Statement*, DbError> RowBatch::statement(Statement& stmt, std::size_t rows) {
  if (!stmt.empty()) return &stmt;
  std::string sql = head_;
  sql += " VALUES ";
  for (std::size_t row = 0; row < rows; ++row) {
    // Two rows of three columns give "(?,?,?),(?,?,?)"; the engine numbers bare "?" from 1, left
    // to right, which matches the list's order.
    sql += row == 0 ? "(" : ",(";
    for (std::size_t column = 0; column < columns_; ++column) sql += column == 0 ? "?" : ",?";
    sql += ')';
  }
  auto prepared = Statement::prepare(conn_, sql);
  if (!prepared) return fail(prepared.error());
  stmt = std::move(prepared).value();
  return &stmt;
}

Status RowBatch::write(Statement& stmt, std::size_t first_row, std::size_t rows) {
  // The engine refuses to bind a statement that was stepped and not reset, so the reset must also
  // follow a failure.
  ResetOnExit reset(stmt);
  const Value* values = values_.data() + first_row * columns_;
  const std::size_t count = rows * columns_;
  for (std::size_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i + 1);
    const Value& value = values[i];
    Status st;
    switch (value.kind) {
      case Value::Kind::Null: st = stmt.bind_null(index); break;
      case Value::Kind::Integer: st = stmt.bind_int64(index, value.number); break;
      case Value::Kind::Text:
        st = stmt.bind_text(index, std::string_view(value.text, static_cast<std::size_t>(value.number)));
        break;
    }
    if (!st) return st;
  }
  if (auto stepped = stmt.step(); !stepped) return fail(stepped.error());
  return {};
}

}  // namespace zymc::db
