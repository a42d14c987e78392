#include "db/index_db.hpp"

#include <string>
#include <utility>
#include <vector>

#include "db/bounded_printf.hpp"
#include "db/statement.hpp"

namespace zymc::db {

// Line breaks and leading blanks are kept exactly: sqlite_master stores each CREATE text
// from the table or index name on, and ".schema" prints it.
const std::string_view kSchemaScript =
    "\n"
    "            CREATE TABLE IF NOT EXISTS objects (\n"
    "                __workspace TEXT NOT NULL,\n"
    "                __namespace TEXT NOT NULL DEFAULT '',\n"
    "                __id TEXT NOT NULL,\n"
    "                __global_id TEXT GENERATED ALWAYS AS (\n"
    "                    __workspace || ':' || CASE WHEN __namespace = '' THEN ':' ELSE "
    "__namespace || ':' END || __id\n"
    "                ) STORED UNIQUE,\n"
    "                __kind TEXT,\n"
    "                __label TEXT,\n"
    "                __local_id TEXT,\n"
    "                __file TEXT,\n"
    "                __parent TEXT,\n"
    "                __line INTEGER,\n"
    "                __level INTEGER,\n"
    "                data TEXT,\n"
    "                PRIMARY KEY (__workspace, __namespace, __id)\n"
    "            );\n"
    "\n"
    "            CREATE TABLE IF NOT EXISTS edges (\n"
    "                source_id TEXT NOT NULL,\n"
    "                source_field TEXT NOT NULL,\n"
    "                target_id TEXT NOT NULL,\n"
    "                edge_type TEXT NOT NULL,\n"
    "                target_field TEXT NOT NULL DEFAULT '',\n"
    "                __workspace TEXT,\n"
    "                UNIQUE(source_id, source_field, target_id, edge_type),\n"
    "                FOREIGN KEY (source_id) REFERENCES objects(__global_id),\n"
    "                FOREIGN KEY (target_id) REFERENCES objects(__global_id)\n"
    "            );\n"
    "\n"
    "            CREATE INDEX IF NOT EXISTS idx_objects_kind ON objects(__kind);\n"
    "            CREATE INDEX IF NOT EXISTS idx_objects_namespace ON objects(__namespace);\n"
    "            CREATE INDEX IF NOT EXISTS idx_objects_parent ON objects(__parent);\n"
    "            CREATE INDEX IF NOT EXISTS idx_objects_workspace ON objects(__workspace);\n"
    "            CREATE INDEX IF NOT EXISTS idx_edges_source ON edges(source_id);\n"
    "            CREATE INDEX IF NOT EXISTS idx_edges_target ON edges(target_id);\n"
    "            ";

namespace detail {

struct AuthorizerStack {
  struct Entry {
    std::uint64_t id;
    Authorizer authorizer;
  };
  std::vector<Entry> layers;
  std::uint64_t next_id = 1;

  int decide(int action, const char* arg1, const char* arg2, const char* database,
             const char* trigger) const {
    // No SQL run through an index may open another database file: ATTACH would, and so
    // would VACUUM INTO, which attaches its output file before writing it.
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
    int decision = SQLITE_OK;
    for (const Entry& entry : layers) {
      int d = entry.authorizer(action, arg1, arg2, database, trigger);
      if (d == SQLITE_DENY) return SQLITE_DENY;
      if (d == SQLITE_IGNORE) decision = SQLITE_IGNORE;
    }
    return decision;
  }
};

}  // namespace detail

namespace {

int authorize(void* user, int action, const char* arg1, const char* arg2, const char* database,
              const char* trigger) {
  const auto* stack = static_cast<const detail::AuthorizerStack*>(user);
  return stack->decide(action, arg1, arg2, database, trigger);
}

}  // namespace

AuthorizerLayer::AuthorizerLayer(AuthorizerLayer&& other) noexcept
    : stack_(std::move(other.stack_)), id_(std::exchange(other.id_, 0)) {}

AuthorizerLayer& AuthorizerLayer::operator=(AuthorizerLayer&& other) noexcept {
  if (this != &other) {
    release();
    stack_ = std::move(other.stack_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

AuthorizerLayer::~AuthorizerLayer() { release(); }

void AuthorizerLayer::release() {
  if (id_ == 0) return;
  if (auto stack = stack_.lock()) {
    std::erase_if(stack->layers, [this](const auto& entry) { return entry.id == id_; });
  }
  stack_.reset();
  id_ = 0;
}

IndexDb& IndexDb::operator=(IndexDb&& other) noexcept {
  if (this != &other) {
    conn_.reset();  // close the old connection before the authorizer it points to goes
    conn_ = std::move(other.conn_);
    auth_ = std::move(other.auth_);
    layout_ = std::move(other.layout_);
    longest_row_ = other.longest_row_;
  }
  return *this;
}

AuthorizerLayer IndexDb::add_authorizer(Authorizer authorizer) {
  std::uint64_t id = auth_->next_id++;
  auth_->layers.push_back({id, std::move(authorizer)});
  return AuthorizerLayer(auth_, id);
}

Result<IndexDb, DbError> open_index_db(IndexStorage storage) {
  IndexDb db;
  db.auth_ = std::make_shared<detail::AuthorizerStack>();

  sqlite3* raw = nullptr;
  // An empty name opens a private temporary file, deleted as soon as it is open.
  const char* name = storage == IndexStorage::TemporaryFile ? "" : ":memory:";
  int rc = sqlite3_open_v2(name, &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                               SQLITE_OPEN_NOMUTEX,
                           nullptr);
  db.conn_.reset(raw);  // closed on every failure below, also when the open itself failed
  if (rc != SQLITE_OK) return fail(engine_error(raw, rc));

  sqlite3_extended_result_codes(raw, 1);
  rc = sqlite3_busy_timeout(raw, 5000);
  if (rc != SQLITE_OK) return fail(engine_error(raw, rc));

  // Keep SQL away from files: no attached databases, no extension loading, temporary
  // tables and sort spills in memory (or, for an index kept in a temporary file, in
  // temporary files of the engine's own), and the authorizer above.
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  rc = sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  if (rc != SQLITE_OK) return fail(engine_error(raw, rc));
  rc = sqlite3_set_authorizer(raw, authorize, db.auth_.get());
  if (rc != SQLITE_OK) return fail(engine_error(raw, rc));
  // No format can keep the engine busy past the time limit.
  if (auto st = install_bounded_printf(raw); !st) return fail(st.error());

  // The engine build may leave foreign keys off by default; the edges rely on them.
  if (auto st = exec_batch(raw, "PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY;"); !st) {
    return fail(st.error());
  }
  if (storage == IndexStorage::TemporaryFile) {
    // The journals of a change (a whole rewrite keeps every page it replaces) go to
    // temporary files as well, rather than into memory.
    const std::string settings =
        "PRAGMA cache_size = -" + std::to_string(kTemporaryFileCacheKiB) + "; PRAGMA temp_store = FILE;";
    if (auto st = exec_batch(raw, settings); !st) return fail(st.error());
  }
  if (auto st = exec_batch(raw, std::string(kSchemaScript)); !st) return fail(st.error());
  return db;
}

}  // namespace zymc::db
