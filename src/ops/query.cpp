#include "ops/query.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "db/query.hpp"
#include "db/statement.hpp"
#include "ops/limits.hpp"
#include "ops/log.hpp"
#include "ops/stored_query.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace {

constexpr std::string_view kParserName = "sqlite";
constexpr std::size_t kPreviewChars = 120;

// The statement kind named by the first action that reading does not need.
std::string_view action_kind(int action) {
  switch (action) {
    case SQLITE_INSERT:
      return "Insert";
    case SQLITE_DELETE:
      return "Delete";
    case SQLITE_UPDATE:
      return "Update";
    case SQLITE_PRAGMA:
      return "Pragma";
    case SQLITE_ATTACH:
      return "Attach";
    case SQLITE_DETACH:
      return "Detach";
    case SQLITE_TRANSACTION:
      return "Transaction";
    case SQLITE_SAVEPOINT:
      return "Savepoint";
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
      return "CreateTable";
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
      return "CreateIndex";
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
      return "CreateView";
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
      return "CreateTrigger";
    case SQLITE_CREATE_VTABLE:
      return "CreateVirtualTable";
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_VTABLE:
      return "Drop";
    case SQLITE_ALTER_TABLE:
      return "AlterTable";
    case SQLITE_REINDEX:
      return "Reindex";
    case SQLITE_ANALYZE:
      return "Analyze";
    default:
      return "";
  }
}

bool reading_action(int action) {
  return action == SQLITE_SELECT || action == SQLITE_READ || action == SQLITE_FUNCTION || action == SQLITE_RECURSIVE;
}

// Pragmas that only report, which a query may read through their table functions
// ("SELECT name FROM pragma_table_info('objects')"); the argument names what to look at.
// Pragmas that set a value, or change or reorganise the database, are not among them.
constexpr std::array<std::string_view, 16> kReportingPragmas = {
    "collation_list", "compile_options",   "database_list",   "foreign_key_check",
    "foreign_key_list", "function_list",   "index_info",      "index_list",
    "index_xinfo",    "integrity_check",   "module_list",     "pragma_list",
    "quick_check",    "table_info",        "table_list",      "table_xinfo",
};

bool reporting_pragma(const char* name) {
  return name != nullptr &&
         std::find(kReportingPragmas.begin(), kReportingPragmas.end(), std::string_view(name)) != kReportingPragmas.end();
}

bool is_schema_table(std::string_view name) {
  return name == "sqlite_master" || name == "sqlite_schema" || name == "sqlite_temp_master" ||
         name == "sqlite_temp_schema";
}

// The leading keyword of a statement text, upper-cased (ASCII letters only).
std::string leading_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    const char32_t cp = unicode::decode(text, i, len);
    if (!unicode::is_white_space(cp) && cp != U'(') break;
    i += len;
  }
  std::string word;
  while (i < text.size()) {
    std::size_t len = 1;
    const char32_t cp = unicode::decode(text, i, len);
    if (!unicode::is_alphabetic(cp)) break;
    for (std::size_t k = 0; k < len; ++k) {
      const char c = text[i + k];
      word += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    i += len;
  }
  return word;
}

// True for the first keyword of a statement that is not a query.
bool is_writing_word(std::string_view word) {
  static constexpr std::array<std::string_view, 19> kWords = {
      "ALTER",  "ANALYZE", "ATTACH",  "BEGIN",   "COMMIT",  "CREATE", "DELETE",
      "DETACH", "DROP",    "END",     "INSERT",  "PRAGMA",  "REINDEX", "RELEASE",
      "REPLACE", "ROLLBACK", "SAVEPOINT", "UPDATE", "VACUUM",
  };
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

std::string preview(std::string_view sql) {
  std::size_t i = 0;
  std::size_t chars = 0;
  while (i < sql.size() && chars < kPreviewChars) {
    std::size_t len = 1;
    unicode::decode(sql, i, len);
    i += len == 0 ? 1 : len;
    ++chars;
  }
  if (i >= sql.size()) return std::string(sql);
  return std::string(sql.substr(0, i)) + "...";
}

Error refuse(std::string message) {
  core_log("SECURITY", "security-rejection", "INV-2 read-only denied: " + message);
  return Error{ErrorCode::NotReadOnly, std::move(message)};
}

bool mentions_read_only(std::string_view message) {
  const std::string lower = unicode::to_lower(message);
  return lower.find("readonly") != std::string::npos || lower.find("read-only") != std::string::npos ||
         lower.find("read only") != std::string::npos;
}

}  // namespace

ReadOnlyCheck check_read_only(db::IndexDb& db, std::string_view sql) {
  // The engine asks about a statement's changes to the schema table before the
  // statement's own action (CREATE TABLE first asks to insert into sqlite_master). Those
  // are let through while compiling, so that the statement-level action that follows names
  // the kind, but they are remembered: a statement that asked to insert or delete schema
  // rows never passes. Updates of schema rows are also asked about when a table-valued
  // function (json_each, pragma_table_info) is first used on a connection, as the engine
  // sets up the function's table; only a statement that then fails to compile is named by
  // them, and a compiled one must still be read-only by the engine's own verdict.
  int denied_action = 0;
  bool denied = false;
  int schema_action = 0;  // the first insert or delete of schema rows
  bool schema_update = false;
  db::AuthorizerLayer layer = db.add_authorizer([&](int action, const char* arg1, const char*, const char*,
                                                    const char*) {
    if (reading_action(action)) return SQLITE_OK;
    const bool row_level = action == SQLITE_INSERT || action == SQLITE_DELETE || action == SQLITE_UPDATE;
    if (row_level && arg1 != nullptr && is_schema_table(arg1)) {
      if (action == SQLITE_UPDATE) {
        schema_update = true;
      } else if (schema_action == 0) {
        schema_action = action;
      }
      return SQLITE_OK;
    }
    if (!denied) denied_action = action;
    denied = true;
    return SQLITE_DENY;
  });

  sqlite3* conn = db.handle();
  const char* const begin = sql.data();
  const char* const end = begin + sql.size();
  const char* cursor = begin;
  std::size_t statements = 0;
  // The engine takes the text's length as an int.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {ReadOnlyCheck::Outcome::Refuse, "statement is not a read-only query"};
  }
  while (cursor < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    denied = false;
    denied_action = 0;
    schema_action = 0;
    schema_update = false;
    const int rc = sqlite3_prepare_v2(conn, cursor, static_cast<int>(end - cursor), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    const char* const statement_end = tail != nullptr && tail > cursor && tail <= end ? tail : end;
    const std::string_view statement_text(cursor, static_cast<std::size_t>(statement_end - cursor));
    if (rc != SQLITE_OK) {
      if (denied) {
        const std::string_view kind = action_kind(denied_action);
        return {ReadOnlyCheck::Outcome::Refuse,
                "statement is not read-only: " + std::string(kind.empty() ? "non-select" : kind)};
      }
      if (schema_action != 0 || schema_update) {
        const int action = schema_action != 0 ? schema_action : SQLITE_UPDATE;
        return {ReadOnlyCheck::Outcome::Refuse, "statement is not read-only: " + std::string(action_kind(action))};
      }
      if (rc == SQLITE_AUTH) {
        // Refused by the index's own guard, which allows no attaching or detaching.
        const std::string word = leading_word(statement_text);
        const std::string_view kind = word == "ATTACH" ? "Attach" : word == "DETACH" ? "Detach" : "non-select";
        return {ReadOnlyCheck::Outcome::Refuse, "statement is not read-only: " + std::string(kind)};
      }
      const std::string word = leading_word(sql);
      if (word == "WITH" || word == "SELECT" || word == "VALUES" || word == "EXPLAIN") {
        return {ReadOnlyCheck::Outcome::Defer, sqlite3_errmsg(conn)};
      }
      // A statement that only fails to compile (a misspelt keyword, a stray word) gets
      // the engine's own error; nothing of it can run. Writes and texts that are no
      // statement at all (a dot-command) are refused as before.
      if (word.empty() || is_writing_word(word)) {
        return {ReadOnlyCheck::Outcome::Refuse, "statement is not a read-only query"};
      }
      return {ReadOnlyCheck::Outcome::Invalid, sqlite3_errmsg(conn)};
    }
    if (schema_action != 0) {
      return {ReadOnlyCheck::Outcome::Refuse, "statement is not read-only: " + std::string(action_kind(schema_action))};
    }
    if (stmt) {
      ++statements;
      if (sqlite3_stmt_isexplain(stmt.get()) != 0) {
        return {ReadOnlyCheck::Outcome::Refuse, "statement is not read-only: Explain"};
      }
      // A few writers compile without asking the authorizer (VACUUM, for one); the
      // engine's own verdict catches them.
      if (sqlite3_stmt_readonly(stmt.get()) == 0) {
        const std::string_view kind = leading_word(statement_text) == "VACUUM" ? "Vacuum" : "non-select";
        return {ReadOnlyCheck::Outcome::Refuse, "statement is not read-only: " + std::string(kind)};
      }
    }
    if (tail == nullptr || tail <= cursor) break;
    cursor = tail;
  }
  if (statements == 0) return {ReadOnlyCheck::Outcome::Refuse, "empty SQL statement"};
  return {ReadOnlyCheck::Outcome::Pass, {}};
}

db::Result<db::QueryResult, ReadOnlyFailure> run_read_only(db::IndexDb& db, std::string_view text) {
  const ReadOnlyCheck check = check_read_only(db, text);
  if (check.outcome == ReadOnlyCheck::Outcome::Refuse) {
    return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::Refused, check.message});
  }
  if (check.outcome == ReadOnlyCheck::Outcome::Invalid) {
    return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::Failed, check.message});
  }
  if (check.outcome == ReadOnlyCheck::Outcome::Defer) {
    core_log("info", "query",
             "read-only pre-check deferred to engine query_only (unparseable by " + std::string(kParserName) +
                 "): " + check.message);
  }

  core_log("info", "query", "executing query: " + preview(text));

  if (auto on = db::exec_batch(db.handle(), "PRAGMA query_only = ON;"); !on) {
    return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::Failed, on.error().message});
  }
  std::optional<db::Result<db::QueryResult, std::string>> ran;
  bool pragma_refused = false;
  {
    // Off again on every way out, after the pragma layer below has gone.
    struct QueryOnlyOff {
      sqlite3* conn;
      ~QueryOnlyOff() { (void)db::exec_batch(conn, "PRAGMA query_only = OFF;"); }
    } off{db.handle()};
    // A pragma table function runs its pragma only while the query runs; only the
    // reporting ones may.
    db::AuthorizerLayer pragmas =
        db.add_authorizer([&](int action, const char* name, const char*, const char*, const char*) {
          if (action != SQLITE_PRAGMA || reporting_pragma(name)) return SQLITE_OK;
          pragma_refused = true;
          return SQLITE_DENY;
        });
    ran.emplace(db::run_query(db, text));
  }
  if (pragma_refused) {
    return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::Refused, "statement is not read-only: Pragma"});
  }
  if (*ran) return std::move(*ran).value();
  if (mentions_read_only(ran->error())) {
    return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::RefusedByEngine,
                                    "statement is not read-only (rejected by the database engine)"});
  }
  return db::fail(ReadOnlyFailure{ReadOnlyFailure::Kind::Failed, std::move(*ran).error()});
}

Outcome<QueryPage> query_sql(IndexContext& ctx, std::string_view sql, std::optional<std::uint32_t> limit,
                             std::optional<std::uint32_t> offset) {
  const std::uint64_t page_limit = effective_limit(limit);
  const std::uint64_t page_offset = offset.value_or(0);

  // A "#id" text names a stored Query object whose sql field is run instead.
  std::string text(sql);
  const std::string_view trimmed = unicode::trim(sql);
  if (!trimmed.empty() && trimmed.front() == '#') {
    const std::string_view id = trimmed.substr(1);
    const std::string* stored = find_stored_query(ctx.workspace.objects, id).any_sql;
    if (stored == nullptr) {
      return Error{ErrorCode::NotFound, "Query object '" + std::string(id) + "' not found or has no 'sql' field"};
    }
    text = *stored;
  }

  auto ran = run_read_only(ctx.db, text);
  if (!ran) {
    const ReadOnlyFailure& failure = ran.error();
    switch (failure.kind) {
      case ReadOnlyFailure::Kind::Refused:
        return refuse(failure.message);
      case ReadOnlyFailure::Kind::RefusedByEngine:
        return Error{ErrorCode::NotReadOnly, failure.message};
      case ReadOnlyFailure::Kind::Failed:
        break;
    }
    return Error{ErrorCode::InternalError, "query execution error: " + failure.message};
  }
  db::QueryResult& result = ran.value();
  return QueryPage{std::move(result.columns), refs::paginate(std::move(result.rows), page_limit, page_offset)};
}

}  // namespace zymc::ops
