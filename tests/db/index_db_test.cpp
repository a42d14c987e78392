/*
 * Checks the database underneath the index: its exact schema, the constraints that guard its rows,
 * its storage choices and its authorizer. Most tests open a fresh index, prepare rows through
 * query, which reports any failure, and use run_query directly where a refusal is the expected
 * result. The storage test runs one list of statements on an index in memory and one in a
 * temporary file and compares the answers. The authorizer tests follow the lifetime of
 * AuthorizerLayer objects, whose callbacks can add refusals while they are installed but cannot
 * lift the built-in ones.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>


#include <filesystem>
#include <string>

#include "db/index_db.hpp"
#include "db/query.hpp"
#include "db_test_util.hpp"
#include "support/temp_dir.hpp"

namespace zymc::db {
namespace {

using testing::open_db;
using testing::query;
using testing::rows_json;

// SQLite keeps the text of a CREATE statement in its catalogue, so spaces and line breaks count
// here. The generated column puts an extra ":" where the namespace is empty: workspace a and id x
// give "a::x", and with namespace n "a:n:x".
const char* const kObjectsSql =
    "CREATE TABLE objects (\n"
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
    "            )";

// target_field is not part of the UNIQUE key. Two references from one field to the same target
// with the same type are therefore one edge, even if they name different target fields.
const char* const kEdgesSql =
    "CREATE TABLE edges (\n"
    "                source_id TEXT NOT NULL,\n"
    "                source_field TEXT NOT NULL,\n"
    "                target_id TEXT NOT NULL,\n"
    "                edge_type TEXT NOT NULL,\n"
    "                target_field TEXT NOT NULL DEFAULT '',\n"
    "                __workspace TEXT,\n"
    "                UNIQUE(source_id, source_field, target_id, edge_type),\n"
    "                FOREIGN KEY (source_id) REFERENCES objects(__global_id),\n"
    "                FOREIGN KEY (target_id) REFERENCES objects(__global_id)\n"
    "            )";

TEST(IndexDbSchema, CatalogueHoldsTheExactCreateTexts) {
  IndexDb db = open_db();
  // The length covers the whole script, so a change outside the statements compared below is
  // noticed as well.
  EXPECT_EQ(kSchemaScript.size(), 1735u);
  EXPECT_EQ(rows_json(db, "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name"),
            Json::array({Json::array({"edges", kEdgesSql}), Json::array({"objects", kObjectsSql})}));
  // The indexes SQLite makes by itself for UNIQUE and PRIMARY KEY have a NULL sql and are left
  // out.
  EXPECT_EQ(rows_json(db, "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT "
                          "NULL ORDER BY name"),
            testing::parse_json(R"json([
              ["idx_edges_source", "CREATE INDEX idx_edges_source ON edges(source_id)"],
              ["idx_edges_target", "CREATE INDEX idx_edges_target ON edges(target_id)"],
              ["idx_objects_kind", "CREATE INDEX idx_objects_kind ON objects(__kind)"],
              ["idx_objects_namespace", "CREATE INDEX idx_objects_namespace ON objects(__namespace)"],
              ["idx_objects_parent", "CREATE INDEX idx_objects_parent ON objects(__parent)"],
              ["idx_objects_workspace", "CREATE INDEX idx_objects_workspace ON objects(__workspace)"]
            ])json"));
}

TEST(IndexDbSchema, GlobalIdIsGeneratedFromTheKey) {
  IndexDb db = open_db();
  query(db, "INSERT INTO objects (__workspace, __namespace, __id) VALUES "
            "('a', '', 'x'), ('a', 'n', 'x'), ('', '', 'w')");
  // The order is by bytes: ":" sorts before "a" and also before "n", hence "::w", "a::x", "a:n:x".
  EXPECT_EQ(rows_json(db, "SELECT __global_id FROM objects ORDER BY __global_id"),
            testing::parse_json(R"([["::w"], ["a::x"], ["a:n:x"]])"));
  // Different keys that spell the same global id cannot both be stored.
  auto clash = run_query(db, "INSERT INTO objects (__workspace, __namespace, __id) "
                             "VALUES ('a', 'n', ':x'), ('a:n', '', 'x')");
  // Both keys spell "a:n::x": the first as "a:" + "n:" + ":x", the second as "a:n" + "::" + "x".
  // The primary key would accept the pair, so it is the UNIQUE global id that refuses it.
  ASSERT_FALSE(clash.ok());
  EXPECT_NE(clash.error().find("UNIQUE"), std::string::npos) << clash.error();
}

TEST(IndexDbSchema, ForeignKeysAreEnforced) {
  IndexDb db = open_db();
  // SQLite holds this setting per connection, so it is read back from the very connection that the
  // inserts use.
  EXPECT_EQ(rows_json(db, "PRAGMA foreign_keys"), Json::array({Json::array({1})}));
  query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')");
  auto dangling = run_query(db, "INSERT INTO edges (source_id, source_field, target_id, edge_type) "
                                "VALUES ('a::x', 'f', 'a::missing', 'f')");
  ASSERT_FALSE(dangling.ok());
  EXPECT_NE(dangling.error().find("FOREIGN KEY"), std::string::npos) << dangling.error();

  // The edge points from the object to itself, so one row serves as both source and target, and
  // deleting it would leave both ends dangling.
  query(db, "INSERT INTO edges (source_id, source_field, target_id, edge_type) "
            "VALUES ('a::x', 'f', 'a::x', 'f')");
  auto orphaning = run_query(db, "DELETE FROM objects");
  ASSERT_FALSE(orphaning.ok());
  EXPECT_NE(orphaning.error().find("FOREIGN KEY"), std::string::npos) << orphaning.error();
}

// Both indexes are open at once. The second must not see the first one's row, and opening it must
// not have emptied the first.
TEST(IndexDbSchema, EveryIndexIsItsOwnDatabase) {
  IndexDb first = open_db();
  query(first, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')");
  IndexDb second = open_db();
  EXPECT_EQ(rows_json(second, "SELECT count(*) FROM objects"), Json::array({Json::array({0})}));
  EXPECT_EQ(rows_json(first, "SELECT count(*) FROM objects"), Json::array({Json::array({1})}));
}

class IndexDbFiles : public zymc::testing::TempDirTest {
 protected:
  // The call is qualified because this method hides the base's path; unqualified, it would call
  // itself.
  std::string path(const char* name) const { return TempDirTest::path(name).string(); }
  bool dir_is_empty() const { return std::filesystem::is_empty(dir()); }
};

TEST_F(IndexDbFiles, SqlCannotCreateOrWriteFiles) {
  // Both storages must refuse alike, since an index in a temporary file also works with files of
  // its own.
  for (const IndexStorage storage : {IndexStorage::Memory, IndexStorage::TemporaryFile}) {
    auto opened = open_index_db(storage);
    ASSERT_TRUE(opened.ok());
    IndexDb db = std::move(opened).value();
    query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')");
    const std::string file = path("out.db");
    // The attempts cover a plain path and a URI for ATTACH, the export form of VACUUM, and loading
    // code from a file.
    const std::string attempts[] = {
        "ATTACH DATABASE '" + file + "' AS other",
        "ATTACH DATABASE 'file:" + file + "?mode=rwc' AS other",
        "VACUUM INTO '" + file + "'",
        "VACUUM",
        "DETACH DATABASE main",
        "SELECT load_extension('" + path("ext.so") + "')",
    };
    for (const std::string& sql : attempts) {
      // run_query is used here because the query helper would report the expected refusal as a
      // test failure.
      auto result = run_query(db, sql);
      EXPECT_FALSE(result.ok()) << sql;
    }
    // A statement might fail and still leave a file behind, so the directory is checked as well as
    // the errors.
    EXPECT_TRUE(dir_is_empty());
    // The index must still be usable after the refusals, with its row in place.
    EXPECT_EQ(rows_json(db, "SELECT __global_id FROM objects"), Json::array({Json::array({"a::x"})}));
  }
}

// An index in a temporary file answers as one in memory, also once its rows fill many
// times the pages its cache keeps, and after rows are changed and removed.
TEST(IndexDbStorage, TemporaryFileAnswersAsMemory) {
  auto memory = open_index_db(IndexStorage::Memory);
  auto file = open_index_db(IndexStorage::TemporaryFile);
  ASSERT_TRUE(memory.ok() && file.ok());
  // About 3 KB a row: the rows fill half again the pages the cache keeps.
  const std::string rows = std::to_string(kTemporaryFileCacheKiB / 2);
  // The steps build on each other and must run in this order. Adding 3 to a line number keeps its
  // remainder by 3, so the join pairs rows of one namespace: row 1 with 4, row 3 with 6. The
  // update then shrinks every seventh row, and the delete removes edges whose source id ends in 5,
  // before the reads compare what is left.
  const std::string steps[] = {
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + rows +
          ") INSERT INTO objects (__workspace, __namespace, __id, __line, data) "
          "SELECT 'w', CASE WHEN i % 3 = 0 THEN 'ns' ELSE '' END, printf('o%06d', i), i, "
          "i || hex(zeroblob(1500)) FROM n",
      "INSERT INTO edges (source_id, source_field, target_id, edge_type) "
          "SELECT a.__global_id, 'next', b.__global_id, 'next' FROM objects a JOIN objects b "
          "ON b.__workspace = a.__workspace AND b.__namespace = a.__namespace "
          "AND b.__id = printf('o%06d', a.__line + 3)",
      "UPDATE objects SET data = 'short' WHERE __line % 7 = 0",
      "DELETE FROM edges WHERE source_id LIKE '%5'",
      "SELECT count(*), sum(length(data)), min(__global_id), max(__global_id) FROM objects",
      "SELECT count(*), min(target_id), max(source_id) FROM edges",
      "SELECT __global_id, __line, length(data) FROM objects WHERE __id > 'o00400' ORDER BY __global_id LIMIT 50",
      "SELECT source_id, target_id FROM edges ORDER BY target_id DESC LIMIT 50",
      "PRAGMA integrity_check",
  };
  for (const std::string& sql : steps) {
    SCOPED_TRACE(sql);
    // Statements that write give an empty array on both sides. One that failed on both would
    // compare equal too, but the query helper reports that failure itself.
    EXPECT_EQ(rows_json(file.value(), sql), rows_json(memory.value(), sql));
  }
}

TEST(IndexDbAuthorizer, ExtraLayersAddRefusalsWhileInstalled) {
  IndexDb db = open_db();
  {
    // The layer is in force for as long as this object lives, so it has to be held in a named
    // variable; the end of the block removes it.
    AuthorizerLayer read_only = db.add_authorizer(
        [](int action, const char*, const char*, const char*, const char*) {
          return action == SQLITE_INSERT || action == SQLITE_DELETE ? SQLITE_DENY : SQLITE_OK;
        });
    auto insert = run_query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')");
    ASSERT_FALSE(insert.ok());
    // SQLite asks the authorizer while it compiles a statement, so the insert is refused before
    // any row is touched.
    EXPECT_EQ(insert.error(), "not authorized");
    EXPECT_TRUE(run_query(db, "SELECT count(*) FROM objects").ok());
    // The built-in refusals stay in force under any layer, also one that allows all.
    AuthorizerLayer permissive = db.add_authorizer(
        [](int, const char*, const char*, const char*, const char*) { return SQLITE_OK; });
    EXPECT_FALSE(run_query(db, "ATTACH DATABASE ':memory:' AS other").ok());
  }
  // Both layers ended with the block, so the same insert that was refused above now goes through.
  EXPECT_TRUE(run_query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')").ok());
}

TEST(IndexDbAuthorizer, LayersBelongToTheirDatabaseAcrossMoves) {
  IndexDb target = open_db();
  // This layer stays alive to the end of the test, past the move below, so the later insert shows
  // that it does not follow the variable target to another database.
  AuthorizerLayer deny_inserts = target.add_authorizer(
      [](int action, const char*, const char*, const char*, const char*) {
        return action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
      });
  IndexDb other = open_db();
  query(other, "INSERT INTO objects (__workspace, __id) VALUES ('o', 'x')");
  target = std::move(other);
  // `target` now holds the other database: its rows, none of the old layers, and the
  // built-in refusals.
  EXPECT_EQ(rows_json(target, "SELECT __global_id FROM objects"), Json::array({Json::array({"o::x"})}));
  // The old layer would have denied this insert, had it been carried over.
  EXPECT_TRUE(run_query(target, "INSERT INTO objects (__workspace, __id) VALUES ('o', 'y')").ok());
  EXPECT_FALSE(run_query(target, "ATTACH DATABASE ':memory:' AS other").ok());
}

TEST(IndexDbAuthorizer, LayerMayOutliveItsIndex) {
  // Declared outside the block so that it is still there when the index is destroyed.
  AuthorizerLayer layer;
  {
    IndexDb db = open_db();
    layer = db.add_authorizer(
        [](int, const char*, const char*, const char*, const char*) { return SQLITE_OK; });
  }
  // Dropping the layer after the index is gone must be harmless.
  layer = AuthorizerLayer();
  // There is no value to compare: the test passes by getting here without a crash.
  SUCCEED();
}

}  // namespace
}  // namespace zymc::db
