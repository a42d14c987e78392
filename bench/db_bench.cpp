// Index sync speed: 100,000 objects with 200,000 reference edges, against the bare cost of
// the engine writing the same rows into the same schema (prepared statements, one
// transaction, no reference scanning and no target resolution).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "db/index_db.hpp"
#include "db/sync.hpp"
#include "json/json.hpp"

namespace {

using zymc::Json;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 100'000;
constexpr int kNamespaces = 10;

std::string id_of(int i) { return "obj_" + std::to_string(i); }
std::string ns_of(int i) { return "ns" + std::to_string(i % kNamespaces); }

// Every object has two references that resolve, written in the forms people use: a typed
// preamble, body references in prose, namespace-qualified targets, field references and
// list elements. Objects 0..kObjects-1 are spread over the namespaces of one workspace.
std::vector<Json> make_objects() {
  std::vector<Json> objects;
  objects.reserve(kObjects + 1);
  objects.push_back(Json{{"__id", "bench"},
                         {"__kind", "__Workspace"},
                         {"__file", "readme.zym.md"},
                         {"start", "- contains: [[#bench:ns1:obj_1]], [[#bench:ns2:obj_2]]"}});
  for (int i = 1; i < kObjects; ++i) {
    // Same namespace as i: the targets i-10 and i+10 (mod kObjects, skipping 0).
    auto near = [&](int delta) {
      int t = ((i + delta) % kObjects + kObjects) % kObjects;
      return t == 0 ? kNamespaces : t;
    };
    int a = near(-kNamespaces);
    int b = near(kNamespaces);
    int other = near(1);  // another namespace
    Json o;
    o["__id"] = id_of(i);
    o["__kind"] = "Task";
    o["__label"] = "Task " + std::to_string(i);
    o["__local_id"] = id_of(i);
    o["__file"] = ns_of(i) + "/tasks.zym.md";
    o["__line"] = 10 + i % 500;
    o["__level"] = 2;
    o["__workspace"] = "bench";
    o["__namespace"] = ns_of(i);
    o["__container"] = "[[#doc_" + ns_of(i) + "]]";
    o["title"] = "Task number " + std::to_string(i);
    o["status"] = i % 3 == 0 ? "open" : "done";
    o["estimate"] = i % 13;
    switch (i % 4) {
      case 0:
        o["links"] = "- depends_on: [[#" + id_of(a) + "]], [[#" + id_of(b) + "]]\n\nSee the notes.";
        break;
      case 1:
        o["description"] = "Follows [[#" + id_of(a) + "]] and blocks [[#" + ns_of(other) + ":" +
                           id_of(other) + "]] for now.";
        break;
      case 2:
        o["related"] = Json::array({"[[#" + id_of(a) + ".title]]", "[[#" + id_of(b) + "]]"});
        break;
      default:
        o["owner"] = "- owner: [[#bench:" + ns_of(other) + ":" + id_of(other) + "]]";
        o["notes"] = "Check [[#" + id_of(b) + "]] first.";
        break;
    }
    objects.push_back(std::move(o));
  }
  return objects;
}

zymc::db::IndexDb open_or_die() {
  auto db = zymc::db::open_index_db();
  if (!db) {
    std::fprintf(stderr, "open failed: %s\n", db.error().message.c_str());
    std::exit(1);
  }
  return std::move(db).value();
}

void exec_or_die(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err != nullptr ? err : "?");
    std::exit(1);
  }
}

// One stored row as its column values: texts, integers or NULL.
struct Cell {
  int type = SQLITE_NULL;
  std::string text;
  sqlite3_int64 integer = 0;
};
using Row = std::vector<Cell>;

std::vector<Row> read_rows(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  std::vector<Row> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      Cell cell;
      cell.type = sqlite3_column_type(stmt, c);
      if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(stmt, c);
      if (cell.type == SQLITE_TEXT) {
        cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      }
      row.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

void insert_rows(sqlite3* db, const char* sql, const std::vector<Row>& rows) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      int index = static_cast<int>(c + 1);
      if (row[c].type == SQLITE_INTEGER) {
        sqlite3_bind_int64(stmt, index, row[c].integer);
      } else if (row[c].type == SQLITE_TEXT) {
        sqlite3_bind_text(stmt, index, row[c].text.data(), static_cast<int>(row[c].text.size()),
                          SQLITE_STATIC);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

// Processor time of this thread: less disturbed than wall time when the machine is busy.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wall and processor time of one timed step.
struct Timing {
  double wall = 0, cpu = 0;
};

class Stopwatch {
 public:
  Stopwatch() : wall_(Clock::now()), cpu_(cpu_seconds()) {}
  Timing elapsed() const {
    return {std::chrono::duration<double>(Clock::now() - wall_).count(), cpu_seconds() - cpu_};
  }

 private:
  Clock::time_point wall_;
  double cpu_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<Json> objects = make_objects();

  // The rows a sync writes, read back so that the bare run inserts exactly the same ones.
  std::vector<Row> object_rows, edge_rows;
  {
    zymc::db::IndexDb db = open_or_die();
    auto st = zymc::db::sync_objects(db, objects);
    if (!st) {
      std::fprintf(stderr, "sync failed: %s\n", st.error().message.c_str());
      return 1;
    }
    object_rows = read_rows(db.handle(),
                            "SELECT __workspace, __namespace, __id, __kind, __label, __local_id, "
                            "__file, __parent, __line, __level, data FROM objects ORDER BY rowid");
    edge_rows = read_rows(db.handle(),
                          "SELECT source_id, source_field, target_id, edge_type, target_field, "
                          "__workspace FROM edges ORDER BY rowid");
  }
  std::printf("objects: %zu rows, edges: %zu rows\n", object_rows.size(), edge_rows.size());

  std::vector<Timing> bare, sync, resync;
  for (int r = 0; r < rounds; ++r) {
    {
      zymc::db::IndexDb db = open_or_die();
      Stopwatch watch;
      exec_or_die(db.handle(), "BEGIN");
      insert_rows(db.handle(),
                  "INSERT INTO objects (__workspace, __namespace, __id, __kind, __label, "
                  "__local_id, __file, __parent, __line, __level, data) VALUES "
                  "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                  object_rows);
      insert_rows(db.handle(),
                  "INSERT INTO edges (source_id, source_field, target_id, edge_type, "
                  "target_field, __workspace) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  edge_rows);
      exec_or_die(db.handle(), "COMMIT");
      bare.push_back(watch.elapsed());
    }
    {
      zymc::db::IndexDb db = open_or_die();
      Stopwatch watch;
      auto st = zymc::db::sync_objects(db, objects);
      sync.push_back(watch.elapsed());
      if (!st) return 1;
      // A second sync into the filled index also empties it first.
      Stopwatch again;
      st = zymc::db::sync_objects(db, objects);
      resync.push_back(again.elapsed());
      if (!st) return 1;
    }
  }

  // Each round times the bare inserts and the syncs back to back; the medians of the
  // per-round ratios are reported, for wall time and for processor time.
  auto report = [&](const char* name, const std::vector<Timing>& timings) {
    std::vector<double> wall, cpu, wall_ratio, cpu_ratio;
    for (std::size_t r = 0; r < timings.size(); ++r) {
      wall.push_back(timings[r].wall);
      cpu.push_back(timings[r].cpu);
      wall_ratio.push_back(timings[r].wall / bare[r].wall);
      cpu_ratio.push_back(timings[r].cpu / bare[r].cpu);
    }
    std::printf("%-22s wall %8.1f ms  cpu %8.1f ms  ratio wall %.2f  cpu %.2f\n", name,
                median(wall) * 1000, median(cpu) * 1000, median(wall_ratio), median(cpu_ratio));
  };
  std::printf("medians of %d rounds; ratios against the bare engine inserts\n", rounds);
  report("bare engine inserts", bare);
  report("sync_objects", sync);
  report("sync into full index", resync);
  return 0;
}
