// printf() and format() that refuse a "%c" repeat past the length bound before the
// engine's own formatting runs it (see bounded_printf.hpp).
#include "db/bounded_printf.hpp"

#include <memory>
#include <string>
#include <vector>

#include "db/statement.hpp"

namespace zymc::db {

namespace {

// The engine's formatting, run on a connection of its own that nothing else touches: one
// statement "SELECT printf(?1, ..., ?n)" for each number of arguments asked for, and one
// that writes "x" before the format's output to tell an empty output (null from the
// engine when nothing was appended) from a failed one (null as well).
class Formatter {
 public:
  Formatter() = default;
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;
  ~Formatter() {
    for (sqlite3_stmt* stmt : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(conn_);
  }

  Status open() {
    const int rc = sqlite3_open_v2(":memory:", &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) return fail(engine_error(conn_, rc));
    return {};
  }

  void call(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // No format, or a null one: null, as the engine answers.
    if (argc < 1) return;
    const auto* format = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (format == nullptr) return;
    const int bound = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    if (char_repeats(format, argc - 1, argv + 1, bound) > bound) {
      sqlite3_result_error_toobig(context);
      return;
    }
    sqlite3_limit(conn_, SQLITE_LIMIT_LENGTH, bound);
    // The engine's formatting gives null for a text it could not hold, and for an empty
    // output to which nothing was appended ("", or a format that starts with an unknown
    // conversion): "x" written first tells them apart.
    if (!format_into(context, argc, argv, false)) format_into(context, argc, argv, true);
  }

 private:
  // Sets the function's result from the engine's formatting, or returns false for a null
  // output without setting it. With `probe`, a null is a text too long and a non-null
  // output means the real one was empty: null.
  bool format_into(sqlite3_context* context, int argc, sqlite3_value** argv, bool probe) {
    sqlite3_stmt* stmt = statement(argc, probe);
    if (stmt == nullptr) {
      sqlite3_result_error(context, sqlite3_errmsg(conn_), -1);
      return true;
    }
    bool set = true;
    int rc = SQLITE_OK;
    for (int i = 0; i < argc && rc == SQLITE_OK; ++i) rc = sqlite3_bind_value(stmt, i + 1, argv[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      sqlite3_value* text = sqlite3_column_value(stmt, 0);
      if (sqlite3_value_type(text) == SQLITE_NULL) {
        if (probe) sqlite3_result_error_toobig(context);
        else set = false;
      } else if (probe) {
        sqlite3_result_null(context);
      } else {
        sqlite3_result_value(context, text);
      }
    } else if (rc == SQLITE_TOOBIG) {
      sqlite3_result_error_toobig(context);
    } else if (rc == SQLITE_NOMEM) {
      sqlite3_result_error_nomem(context);
    } else {
      sqlite3_result_error(context, sqlite3_errmsg(conn_), -1);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return set;
  }

  sqlite3_stmt* statement(int argc, bool probe) {
    const auto at = 2 * static_cast<std::size_t>(argc) + (probe ? 1 : 0);
    if (at < statements_.size() && statements_[at] != nullptr) return statements_[at];
    std::string sql = probe ? "SELECT printf('x' || ?1" : "SELECT printf(?1";
    for (int i = 2; i <= argc; ++i) sql += ", ?" + std::to_string(i);
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(conn_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    if (statements_.size() <= at) statements_.resize(at + 1, nullptr);
    statements_[at] = stmt;
    return stmt;
  }

  sqlite3* conn_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

using Shared = std::shared_ptr<Formatter>;

void call(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (*static_cast<Shared*>(sqlite3_user_data(context)))->call(context, argc, argv);
}

void destroy(void* data) { delete static_cast<Shared*>(data); }

}  // namespace

// Reads the format as the engine's formatting does (its flags, width and precision, "l"
// and "ll", the conversion letter), taking an argument for each "*" and each conversion
// that uses one; an unknown conversion ends the formatting there, as it ends the
// engine's.
std::int64_t char_repeats(const char* format, int argc, sqlite3_value** argv, std::int64_t bound) {
  int used = 0;
  const auto next_int = [&]() -> std::int64_t { return used < argc ? sqlite3_value_int64(argv[used++]) : 0; };
  const auto skip_arg = [&]() {
    if (used < argc) ++used;
  };
  std::int64_t total = 0;
  for (const char* f = format; *f != 0; ++f) {
    if (*f != '%') continue;
    char c = *++f;
    if (c == 0) break;
    int precision = -1;
    bool done = false;
    do {
      switch (c) {
        case '-':
        case '+':
        case ' ':
        case '#':
        case '!':
        case '0':
        case ',': break;
        case 'l':
          c = *++f;
          if (c == 'l') c = *++f;
          done = true;
          break;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          while ((c = *++f) >= '0' && c <= '9') {
          }
          if (c != '.' && c != 'l') done = true;
          else --f;
          break;
        case '*':
          next_int();
          if ((c = f[1]) != '.' && c != 'l') {
            c = *++f;
            done = true;
          }
          break;
        case '.':
          c = *++f;
          if (c == '*') {
            // The engine takes the argument as a C int and a negative one by its size.
            const int p = static_cast<int>(next_int());
            precision = p >= 0 ? p : (p >= -2147483647 ? -p : -1);
            c = *++f;
          } else {
            unsigned px = 0;
            while (c >= '0' && c <= '9') {
              px = px * 10 + static_cast<unsigned>(c - '0');
              c = *++f;
            }
            precision = static_cast<int>(px & 0x7fffffffu);
          }
          if (c == 'l') --f;
          else done = true;
          break;
        default: done = true; break;
      }
    } while (!done && (c = *++f) != 0);
    switch (c) {
      case 'c':
        skip_arg();
        total += precision > 1 ? precision : 1;
        if (total > bound) return total;
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p':
      case 'r':
      case 'f':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 's':
      case 'z':
      case 'q':
      case 'Q':
      case 'w': skip_arg(); break;
      case 'n':
      case '%': break;
      default: return total;  // the engine stops formatting here
    }
  }
  return total;
}

Status install_bounded_printf(sqlite3* conn) {
  auto formatter = std::make_shared<Formatter>();
  if (auto opened = formatter->open(); !opened) return opened;
  for (const char* name : {"printf", "format"}) {
    // The engine calls `destroy` when the function goes, also when it is not installed.
    const int rc = sqlite3_create_function_v2(conn, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              new Shared(formatter), &call, nullptr, nullptr, &destroy);
    if (rc != SQLITE_OK) return fail(engine_error(conn, rc));
  }
  return {};
}

}  // namespace zymc::db
