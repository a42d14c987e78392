#include "db/query.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "db/interrupt_timer.hpp"
#include "db/statement.hpp"
#include "unicode/unicode.hpp"

namespace zymc::db {

namespace {

// Splits at runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    if (unicode::is_white_space(cp)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, pos - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos += len;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return Json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(stmt, column);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      std::string_view text(bytes != nullptr ? bytes : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
      if (!unicode::is_valid_utf8(text)) return Json(nullptr);
      return Json(std::string(text));
    }
    default:
      return Json(nullptr);
  }
}

// The length of a text written as a JSON string: its bytes, the quotes, and what the
// characters that must be escaped add.
std::size_t json_string_bytes(std::string_view text) {
  std::size_t bytes = text.size() + 2;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      bytes += 1;
    } else if (u < 0x20) {
      bytes += 5;  // at most "\u001f"
    }
  }
  return bytes;
}

// What a value adds to a result: the value as held (with the bytes of a text), and its
// JSON text with the comma after it.
std::size_t value_cost(const Json& value) {
  constexpr std::size_t kNumberText = 24;  // the longest integer or float as JSON text
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return sizeof(Json) + text.size() + json_string_bytes(text) + 1;
  }
  return sizeof(Json) + (value.is_null() ? 4 : kNumberText) + 1;
}

// What a row adds beyond its values: the list holding them, and its brackets and comma.
constexpr std::size_t kRowCost = sizeof(std::vector<Json>) + 3;

// "5" for 5000 ms, "0.25" for 250 ms.
std::string seconds_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

// Interrupts the engine once the time limit has passed, from the statement's compilation
// to its last step: between the engine's steps through the connection's progress handler
// (removed again at the end), and within one long step by a timer. It must go away before
// the statement is finalised.
class Deadline {
 public:
  Deadline(sqlite3* conn, std::chrono::milliseconds limit)
      : conn_(conn), end_(std::chrono::steady_clock::now() + limit), timer_(conn, end_) {
    sqlite3_progress_handler(conn_, kCheckEvery, &Deadline::check, this);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() { sqlite3_progress_handler(conn_, 0, nullptr, nullptr); }

  bool passed() const { return passed_ || timer_.fired(); }

 private:
  // Virtual machine instructions between two looks at the clock.
  static constexpr int kCheckEvery = 1000;

  static int check(void* self) {
    auto* deadline = static_cast<Deadline*>(self);
    if (std::chrono::steady_clock::now() >= deadline->end_) deadline->passed_ = true;
    return deadline->passed_ ? 1 : 0;
  }

  sqlite3* conn_;
  std::chrono::steady_clock::time_point end_;
  InterruptAt timer_;
  bool passed_ = false;
};

// Bounds the length of every text or blob while it lives, and restores the connection's
// bound after.
class ValueBound {
 public:
  ValueBound(sqlite3* conn, std::size_t bytes) : conn_(conn) {
    const std::size_t clamped = std::min<std::size_t>(bytes, std::numeric_limits<int>::max());
    before_ = sqlite3_limit(conn_, SQLITE_LIMIT_LENGTH, static_cast<int>(clamped));
  }
  ValueBound(const ValueBound&) = delete;
  ValueBound& operator=(const ValueBound&) = delete;
  ~ValueBound() { sqlite3_limit(conn_, SQLITE_LIMIT_LENGTH, before_); }

 private:
  sqlite3* conn_;
  int before_;
};

Result<QueryResult, std::string> run_sql(IndexDb& db, std::string_view sql,
                                         const std::vector<std::string>& parameters, const QueryLimits& limits) {
  sqlite3* conn = db.handle();
  const ValueBound values(conn, std::max(limits.max_value_bytes, 2 * db.longest_row()));
  // Declared before the deadline: the statement is finalised after its timer is gone.
  Statement stmt;
  Deadline deadline(conn, limits.time_limit);
  const auto failure = [&](const DbError& error) {
    if (deadline.passed() && (error.code & 0xff) == SQLITE_INTERRUPT) {
      return "query interrupted: time limit of " + seconds_text(limits.time_limit) + " s exceeded";
    }
    return error.message;
  };
  auto prepared = Statement::prepare(conn, sql);
  if (!prepared) return fail(failure(prepared.error()));
  stmt = std::move(prepared).value();
  if (stmt.empty()) {
    // Only white space or comments: there is nothing to run.
    return fail(std::string("Query text holds no SQL statement"));
  }

  QueryResult result;
  int column_count = sqlite3_column_count(stmt.get());
  for (int i = 0; i < column_count; ++i) {
    const char* name = sqlite3_column_name(stmt.get(), i);
    result.columns.emplace_back(name != nullptr ? name : "");
  }

  auto needed = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt.get()));
  if (parameters.size() != needed) {
    std::size_t got = parameters.size() < needed ? parameters.size() : needed + 1;
    return fail("Wrong number of parameters passed to query. Got " + std::to_string(got) +
                ", needed " + std::to_string(needed));
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (auto st = stmt.bind_text(static_cast<int>(i + 1), parameters[i]); !st) {
      return fail(st.error().message);
    }
  }

  while (true) {
    auto stepped = stmt.step();
    if (!stepped) return fail(failure(stepped.error()));
    if (!*stepped) break;
    if (result.rows.size() == limits.max_rows) {
      return fail("result larger than " + std::to_string(limits.max_rows) + " rows");
    }
    std::vector<Json> row;
    row.reserve(result.columns.size());
    result.bytes += kRowCost;
    for (int i = 0; i < column_count; ++i) {
      row.push_back(column_value(stmt.get(), i));
      result.bytes += value_cost(row.back());
      if (result.bytes > limits.max_bytes) return fail(larger_than_bytes(limits.max_bytes));
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

QueryResult help_result() {
  QueryResult result;
  result.columns = {"command", "description"};
  result.rows = {
      {Json(".tables"), Json("List all tables")},
      {Json(".schema [table]"), Json("Show table schema")},
      {Json(".help"), Json("Show this help")},
  };
  return result;
}

}  // namespace

std::string larger_than_bytes(std::size_t max_bytes) {
  return "result larger than " + std::to_string(max_bytes) + " bytes";
}

Result<QueryResult, std::string> run_query(IndexDb& db, std::string_view text,
                                           const std::vector<std::string>& parameters, const QueryLimits& limits) {
  std::string_view query = unicode::trim(text);
  if (!query.starts_with(".")) return run_sql(db, query, parameters, limits);

  std::vector<std::string_view> words = split_words(query);
  std::string_view command = words.front();
  if (command == ".tables") {
    return run_sql(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", {}, limits);
  }
  if (command == ".schema") {
    if (words.size() < 2) {
      return run_sql(db, "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name", {}, limits);
    }
    return run_sql(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1", {std::string(words[1])},
                   limits);
  }
  if (command == ".help") return help_result();
  return fail("Unknown command: " + std::string(command) + ". Try .help");
}

}  // namespace zymc::db
