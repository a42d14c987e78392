#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/sync.hpp"
#include "json/packed.hpp"
#include "db_test_util.hpp"

namespace zymc::db {
namespace {

using testing::open_db;
using testing::parse_json;
using testing::query;
using testing::rows_json;
using testing::sync_ok;

const char* const kAllColumns =
    "SELECT __workspace, __namespace, __id, __global_id, __kind, __label, __local_id, __file, "
    "__parent, __line, __level, data FROM objects ORDER BY __global_id";

// Every stored row as a query without ORDER BY reads it, rowid first.
const char* const kStoredObjects = "SELECT rowid, * FROM objects";
const char* const kStoredEdges = "SELECT rowid, * FROM edges";

TEST(DbSyncObjects, ColumnsFromObjectKeys) {
  IndexDb db = open_db();
  sync_ok(db, parse_json(R"([
    {"__id": "x", "__workspace": "[[#main]]", "__kind": "Task", "__label": "X", "__local_id": "x",
     "__file": "a.zym.md", "__parent": "[[#p]]", "__line": 12, "__level": 2, "b": 1, "a": "x"},
    {"__id": "main", "__kind": "__Workspace", "__file": ""},
    {"__id": "t", "__workspace": "main", "__namespace": "[[#ops]]", "__line": 12.0, "__level": "3"},
    "not a map",
    {"__id": "u", "__workspace": "main", "__line": 9223372036854775808, "__level": -1,
     "__parent": "[[#]]", "__kind": 5, "_": true, "": "e", "__": "system", "nested": {"__k": [1]}},
    {"__id": "v", "__workspace": "[[#]", "__namespace": "n", "__parent": "p"}
  ])"));
  EXPECT_EQ(rows_json(db, kAllColumns), parse_json(R"([
    ["", "", "", "::", null, null, null, null, null, null, null, "{}"],
    ["", "", "main", "::main", "__Workspace", null, null, "", null, null, null, "{}"],
    ["[[#]", "n", "v", "[[#]:n:v", null, null, null, null, "p", null, null, "{}"],
    ["main", "", "u", "main::u", null, null, null, null, "", null, -1, "{\"_\":true,\"\":\"e\",\"nested\":{\"__k\":[1]}}"],
    ["main", "", "x", "main::x", "Task", "X", "x", "a.zym.md", "p", 12, 2, "{\"b\":1,\"a\":\"x\"}"],
    ["main", "ops", "t", "main:ops:t", null, null, null, null, null, null, null, "{}"]
  ])"));
}

TEST(DbSyncObjects, UserFieldsKeepTheirValuesAndOrder) {
  Json object = parse_json(R"({"z": "[[#a]]", "__id": "o", "m": [1.0, 1e20, "é\n"], "a": null})");
  EXPECT_EQ(user_fields_json(object), R"({"z":"[[#a]]","m":[1.0,1e20,"é\n"],"a":null})");
  EXPECT_EQ(user_fields_json(parse_json(R"({"__id": "o"})")), "{}");

  // Keys and texts come out exactly as the program's JSON printer writes them.
  Json tricky = Json::object();
  const std::string texts[] = {"plain", "quote \"", "back\\slash", "tab\tnew\nline", "\x01",
                               "\x7f", "caf\xC3\xA9", "bad \xC3", "bad \xFF end", ""};
  Json expected = Json::object();
  int n = 0;
  for (const std::string& text : texts) {
    tricky[text] = text;
    tricky["k" + std::to_string(n++)] = Json::array({text, 1.5, nullptr});
  }
  tricky["__system"] = "dropped";
  for (const auto& [key, value] : tricky.items()) {
    if (!key.starts_with("__")) expected[key] = value;
  }
  EXPECT_EQ(user_fields_json(tricky), json::dump(expected, false));
}

TEST(DbSyncObjects, LaterObjectReplacesEarlierRowAndKeepsBothEdges) {
  IndexDb db = open_db();
  sync_ok(db, parse_json(R"([
    {"__id": "t1", "__workspace": "w"},
    {"__id": "t2", "__workspace": "w"},
    {"__id": "x", "__workspace": "w", "__kind": "First", "f": "[[#t1]]", "r": "[[#t2.a]]"},
    {"__id": "x", "__workspace": "w", "__kind": "Second", "g": "[[#t2]]", "r": "[[#t2.b]]", "f": "[[#t1]]"},
    {"__id": "c", "__workspace": "a:n", "__kind": "Early"},
    {"__id": ":c", "__workspace": "a", "__namespace": "n", "__kind": "Late", "h": "[[#w::t1]]"}
  ])"));
  EXPECT_EQ(rows_json(db, "SELECT __global_id, __kind, data FROM objects ORDER BY __global_id"),
            parse_json(R"([
              ["a:n::c", "Late", "{\"h\":\"[[#w::t1]]\"}"],
              ["w::t1", null, "{}"], ["w::t2", null, "{}"],
              ["w::x", "Second", "{\"g\":\"[[#t2]]\",\"r\":\"[[#t2.b]]\",\"f\":\"[[#t1]]\"}"]
            ])"));
  // The same edge from both objects is stored once, with the first target field.
  EXPECT_EQ(rows_json(db, "SELECT source_id, source_field, target_id, target_field, __workspace "
                          "FROM edges ORDER BY rowid"),
            parse_json(R"([
              ["w::x", "f", "w::t1", "", "w"], ["w::x", "r", "w::t2", "a", "w"],
              ["w::x", "g", "w::t2", "", "w"], ["a:n::c", "h", "w::t1", "", "a"]
            ])"));
}

TEST(DbSyncObjects, ReplacesAllEarlierContentAndRepeatsExactly) {
  IndexDb db = open_db();
  Json first = parse_json(R"([{"__id": "a", "__workspace": "w", "r": "[[#b]]"},
                             {"__id": "b", "__workspace": "w"}])");
  sync_ok(db, first);
  Json objects_once = rows_json(db, kAllColumns);
  Json edges_once = rows_json(db, "SELECT * FROM edges");
  ASSERT_EQ(edges_once.size(), 1u);
  sync_ok(db, first);
  EXPECT_EQ(rows_json(db, kAllColumns), objects_once);
  EXPECT_EQ(rows_json(db, "SELECT * FROM edges"), edges_once);

  sync_ok(db, parse_json(R"([{"__id": "c", "__workspace": "w"}])"));
  EXPECT_EQ(rows_json(db, "SELECT __global_id FROM objects"), parse_json(R"([["w::c"]])"));
  EXPECT_EQ(rows_json(db, "SELECT count(*) FROM edges"), parse_json("[[0]]"));

  sync_ok(db, Json::array());
  EXPECT_EQ(rows_json(db, "SELECT (SELECT count(*) FROM objects), (SELECT count(*) FROM edges)"),
            parse_json("[[0, 0]]"));
}

// A failure part-way through leaves the index exactly as it was before the call.
TEST(DbSyncObjects, FailedSyncKeepsThePreviousContent) {
  struct FailCase {
    const char* name;
    const char* trigger;
  };
  const FailCase cases[] = {
      {"objects pass",
       "CREATE TRIGGER fail_objects BEFORE INSERT ON objects WHEN NEW.__id = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END"},
      {"edges pass",
       "CREATE TRIGGER fail_edges BEFORE INSERT ON edges WHEN NEW.target_id = 'w::boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END"},
  };
  for (const auto& c : cases) {
    IndexDb db = open_db();
    sync_ok(db, parse_json(R"([{"__id": "a", "__workspace": "w", "r": "[[#b]]"},
                               {"__id": "b", "__workspace": "w"}])"));
    Json objects_before = rows_json(db, kAllColumns);
    Json edges_before = rows_json(db, "SELECT * FROM edges");
    query(db, c.trigger);

    Json failing = parse_json(R"([{"__id": "n1", "__workspace": "w", "r": "[[#n2]]"},
                                  {"__id": "n2", "__workspace": "w"},
                                  {"__id": "boom", "__workspace": "w"},
                                  {"__id": "n3", "__workspace": "w", "r": "[[#boom]]"}])");
    auto st = sync_objects(db, failing.get_ref<const Json::array_t&>());
    ASSERT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(st.error().message, "boom refused") << c.name;
    EXPECT_EQ(rows_json(db, kAllColumns), objects_before) << c.name;
    EXPECT_EQ(rows_json(db, "SELECT * FROM edges"), edges_before) << c.name;

    // The index is still usable, and a later sync succeeds.
    sync_ok(db, parse_json(R"([{"__id": "c", "__workspace": "w"}])"));
    EXPECT_EQ(rows_json(db, "SELECT __global_id FROM objects"), parse_json(R"([["w::c"]])"));
  }
}

TEST(DbSyncObjects, WorksInsideAnOpenTransaction) {
  IndexDb db = open_db();
  query(db, "BEGIN");
  sync_ok(db, parse_json(R"([{"__id": "a", "__workspace": "w"}])"));
  query(db, "COMMIT");
  EXPECT_EQ(rows_json(db, "SELECT __global_id FROM objects"), parse_json(R"([["w::a"]])"));
}

// Long lists are written many rows at a time: the rows, their rowids and the edges are
// those that writing each row on its own gives, also where a repeated global id makes a
// row replace an earlier one, and whatever order the rows are read in.
TEST(DbSyncObjects, LongListsGiveEveryRowInOrder) {
  // Object i is "o<i>" but where it repeats the id of the object before it; it refers to
  // "o<i + 1>" (missing where that object repeats) and to "o0".
  constexpr int kCount = 300;
  const std::vector<int> repeats = {63, 64, 65, 130, 299};
  auto repeated = [&](int i) { return std::find(repeats.begin(), repeats.end(), i) != repeats.end(); };
  std::vector<std::string> ids;
  Json objects = Json::array();
  for (int i = 0; i < kCount; ++i) {
    ids.push_back(repeated(i) ? ids.back() : "o" + std::to_string(i));
    const std::string refs = "[[#o" + std::to_string((i + 1) % kCount) + "]], [[#o0]]";
    objects.push_back(Json{{"__id", ids[i]}, {"__workspace", "w"}, {"__file", "f.zym.md"}, {"n", i}, {"r", refs}});
  }

  // A row replaces the earlier row of its id; an object whose id repeats skips the edges
  // that another object of its id wrote, though each takes its rowid.
  Json expected_objects = Json::array();
  Json expected_edges = Json::array();
  for (int i = 0; i < kCount; ++i) {
    if (repeated(i)) expected_objects.erase(expected_objects.size() - 1);
    expected_objects.push_back(Json::array({i + 1, ids[i], i}));
    std::int64_t rowid = (std::int64_t{i} << 20) + 1;
    for (int t : {(i + 1) % kCount, 0}) {
      if (repeated(t) || (t == 0 && i == kCount - 1)) continue;  // missing, or named twice
      const bool written_before = repeated(i) && t == 0;
      if (!written_before) expected_edges.push_back(Json::array({rowid, "w::" + ids[i], "w::o" + std::to_string(t)}));
      ++rowid;
    }
  }
  for (bool backwards : {false, true}) {
    const json::ParallelRun run_backwards = [](std::size_t count, const std::function<void(std::size_t)>& job) {
      for (std::size_t j = count; j-- > 0;) job(j);
    };
    IndexDb db = open_db();
    auto st = sync_objects(db, objects.get_ref<const Json::array_t&>(), backwards ? &run_backwards : nullptr);
    ASSERT_TRUE(st.ok()) << st.error().message;
    EXPECT_EQ(rows_json(db, "SELECT rowid, __id, json_extract(data, '$.n') FROM objects ORDER BY rowid"), expected_objects);
    EXPECT_EQ(rows_json(db, "SELECT rowid, source_id, target_id FROM edges ORDER BY rowid"), expected_edges);
  }
}

// Runs each job on a thread of its own, the last first.
const json::ParallelRun kThreads = [](std::size_t count, const std::function<void(std::size_t)>& job) {
  std::vector<std::thread> started;
  for (std::size_t j = count; j-- > 0;) started.emplace_back(job, j);
  for (std::thread& t : started) t.join();
};

// Lists of several slices are made on the runner's threads while the slice before is
// written: rows and edges are those of a sync on one thread, with the writing itself on any
// of the threads.
TEST(DbSyncObjects, SlicesMadeBesideTheWritingGiveWhatOneThreadGives) {
  constexpr int kCount = 2 * 4096 + 9;
  Json objects = Json::array();
  for (int i = 0; i < kCount; ++i) {
    const std::string refs = "[[#o" + std::to_string((i * 7 + 3) % kCount) + "]], [[#o" + std::to_string(i / 2) + "]]";
    objects.push_back(Json{{"__id", "o" + std::to_string(i % 5000)}, {"__workspace", "w"},
                           {"__file", "f" + std::to_string(i / 100) + ".zym.md"}, {"n", i}, {"r", refs}});
  }
  Json expected;
  for (const json::ParallelRun* run : {static_cast<const json::ParallelRun*>(nullptr), &kThreads}) {
    IndexDb db = open_db();
    auto st = sync_objects(db, objects.get_ref<const Json::array_t&>(), run);
    ASSERT_TRUE(st.ok()) << st.error().message;
    Json stored = Json::array({rows_json(db, kStoredObjects), rows_json(db, kStoredEdges)});
    if (run == nullptr) {
      EXPECT_EQ(stored[0].size(), 5000u);
      expected = std::move(stored);
    } else {
      EXPECT_TRUE(stored == expected);
    }
  }
}

// A list kept packed, read as the language server reads its stored objects: the texts in
// place, each element decoded when it is read.
class PackedList final : public StoredObjects {
 public:
  explicit PackedList(const Json& objects) {
    for (const Json& object : objects) json::pack(object, packed_.emplace_back());
  }
  std::size_t size() const override { return packed_.size(); }
  Json object(std::size_t i) const override { return json::unpack(packed_[i]); }
  std::optional<std::string_view> text(std::size_t i, std::string_view key) const override {
    return json::packed_text(packed_[i], key);
  }

 private:
  std::vector<std::string> packed_;
};

TEST(DbSyncObjects, ListsReadAnElementAtATimeGiveWhatHeldListsGive) {
  constexpr int kCount = 2 * 4096 + 9;
  Json objects = Json::array();
  for (int i = 0; i < kCount; ++i) {
    const std::string refs = "[[#o" + std::to_string((i * 7 + 3) % kCount) + "]], [[#o" + std::to_string(i / 2) + "]]";
    objects.push_back(Json{{"__id", "o" + std::to_string(i % 5000)}, {"__workspace", "w"},
                           {"__namespace", i % 3 == 0 ? "n" : ""}, {"__label", "O " + std::to_string(i)},
                           {"__line", i}, {"__file", "f" + std::to_string(i / 100) + ".zym.md"}, {"n", i},
                           {"r", refs}, {"list", Json::array({"[[#o1]]", 2})}});
  }
  IndexDb held = open_db();
  ASSERT_TRUE(sync_objects(held, objects.get_ref<const Json::array_t&>()).ok());
  const Json expected = Json::array({rows_json(held, kStoredObjects), rows_json(held, kStoredEdges)});
  for (const json::ParallelRun* run : {static_cast<const json::ParallelRun*>(nullptr), &kThreads}) {
    IndexDb db = open_db();
    auto st = sync_objects(db, PackedList(objects), run);
    ASSERT_TRUE(st.ok()) << st.error().message;
    EXPECT_TRUE(Json::array({rows_json(db, kStoredObjects), rows_json(db, kStoredEdges)}) == expected);
  }

  // A file's objects replaced, written in place from the packed list.
  Json after = objects;
  std::vector<Json> removed;
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i]["__file"] != "f7.zym.md") continue;
    removed.push_back(after[i]);
    after[i]["r"] = "[[#o" + std::to_string(i % 11) + "]]";
    after[i]["__id"] = "p" + std::to_string(i);
    added.push_back(i);
  }
  const PackedList packed_after(after);
  ASSERT_TRUE(object_changes_fit_in_place(held, packed_after, removed, added));
  auto st = sync_object_changes(held, packed_after, removed, added);
  ASSERT_TRUE(st.ok()) << st.error().message;
  IndexDb full = open_db();
  ASSERT_TRUE(sync_objects(full, after.get_ref<const Json::array_t&>()).ok());
  EXPECT_TRUE(rows_json(held, kStoredObjects) == rows_json(full, kStoredObjects));
  EXPECT_TRUE(rows_json(held, kStoredEdges) == rows_json(full, kStoredEdges));
}

// The engine's foreign-key setting is what it was before a sync, and stays in force.
TEST(DbSyncObjects, ForeignKeysStayAsTheyWere) {
  for (const char* setting : {"ON", "OFF"}) {
    IndexDb db = open_db();
    query(db, std::string("PRAGMA foreign_keys = ") + setting);
    sync_ok(db, parse_json(R"([{"__id": "a", "__workspace": "w", "r": "[[#b]]"},
                               {"__id": "b", "__workspace": "w"}])"));
    const bool on = std::string_view(setting) == "ON";
    EXPECT_EQ(rows_json(db, "PRAGMA foreign_keys"), parse_json(on ? "[[1]]" : "[[0]]")) << setting;
    auto missing = run_query(db, "INSERT INTO edges (source_id, source_field, target_id, edge_type) "
                                 "VALUES ('w::a', 'r', 'w::nothing', 'r')");
    EXPECT_EQ(missing.ok(), !on) << setting;
  }
}

// A change written over the index of the list before it gives the rows and edges of a
// full sync of the list after it. What left and what entered is found by value.
TEST(DbSyncObjectChanges, GiveTheRowsAndEdgesOfAFullSync) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"a target appears", R"([{"__id": "a", "__workspace": "w", "to": ["[[#b]]", "[[#b.f]]"]}])",
       R"([{"__id": "a", "__workspace": "w", "to": ["[[#b]]", "[[#b.f]]"]}, {"__id": "b", "__workspace": "w"}])"},
      {"a target becomes ambiguous by local id",
       R"([{"__id": "a", "__workspace": "w", "to": "- t: [[#x]]\n\nsee [[#x]]"},
           {"__id": "p.x", "__local_id": "x", "__workspace": "w"}])",
       R"([{"__id": "a", "__workspace": "w", "to": "- t: [[#x]]\n\nsee [[#x]]"},
           {"__id": "p.x", "__local_id": "x", "__workspace": "w"}, {"__id": "q.x", "__local_id": "x", "__workspace": "w"}])"},
      {"the later of two equal ids goes", R"([{"__id": "s", "__workspace": "w", "__kind": "A", "to": "[[#t]]"},
           {"__id": "t", "__workspace": "w"}, {"__id": "s", "__workspace": "w", "__kind": "B", "to": "[[#t]]"}])",
       R"([{"__id": "s", "__workspace": "w", "__kind": "A", "to": "[[#t]]"}, {"__id": "t", "__workspace": "w"}])"},
      {"an id moves to another namespace",
       R"([{"__id": "a", "__workspace": "w", "__namespace": "n", "to": "[[#n:b]]"},
           {"__id": "b", "__workspace": "w", "__namespace": "n"}])",
       R"([{"__id": "a", "__workspace": "w", "__namespace": "n", "to": "[[#n:b]]"},
           {"__id": "b", "__workspace": "w", "__namespace": "m"}])"},
      {"elements that are no maps or have no id", R"(["text", {"__workspace": "w", "to": "[[#a]]"}, {"__id": "a"}])",
       R"([{"__workspace": "w", "to": "[[#a]]"}, 7, {"__id": "a", "__workspace": "w"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = parse_json(c.before);
    const Json after = parse_json(c.after);
    std::vector<Json> left(before.begin(), before.end());
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < after.size(); ++i) {
      auto same = std::find(left.begin(), left.end(), after[i]);
      if (same == left.end()) {
        added.push_back(i);
      } else {
        left.erase(same);
      }
    }
    IndexDb changed = open_db();
    sync_ok(changed, before);
    auto st = sync_object_changes(changed, after.get_ref<const Json::array_t&>(), left, added);
    ASSERT_TRUE(st.ok()) << st.error().message;
    IndexDb full = open_db();
    sync_ok(full, after);
    EXPECT_EQ(rows_json(changed, kStoredObjects), rows_json(full, kStoredObjects));
    EXPECT_EQ(rows_json(changed, kStoredEdges), rows_json(full, kStoredEdges));
  }
}

// The objects of a workspace as the loader gives them: file by file, each object naming
// its file. A change replaces the objects of whole files, as a per-file update does.
struct Files {
  std::vector<std::pair<std::string, Json>> files;  // file, its objects

  Json list() const {
    Json out = Json::array();
    for (const auto& [file, objects] : files) {
      for (Json o : objects) {
        o["__file"] = file;
        out.push_back(std::move(o));
      }
    }
    return out;
  }
  const Json* find(const std::string& file) const {
    for (const auto& [f, objects] : files) {
      if (f == file) return &objects;
    }
    return nullptr;
  }
};

// A change of some files, written over the index of the workspace before it, gives what a
// full sync of the workspace after it gives, byte for byte: the same rows and edges, read
// in the same order, with the same rowids. A change that keeps the other files where they
// are is written in place (few rows touched); one that adds or removes a file rewrites all.
TEST(DbSyncObjectChanges, FileChangesGiveAFullSyncsRowsInItsOrder) {
  // A large file that no case touches: its rows stay where they are when a change is
  // written in place.
  Json kept = Json::array();
  for (int k = 0; k < 30; ++k) {
    kept.push_back({{"__id", "k" + std::to_string(k)}, {"__workspace", "w"}, {"to", "[[#k0]], [[#nowhere]]"}});
  }
  const Files before{{{"a.zym.md", parse_json(R"([{"__id": "a1", "__workspace": "w", "to": "[[#b1]]"}])")},
                      {"b.zym.md", parse_json(R"([{"__id": "b1", "__workspace": "w", "n": 1, "to": "[[#a1]]"},
                                                 {"__id": "b2", "__workspace": "w", "to": ["[[#x]]", "[[#b1.n]]"]}])")},
                      {"c.zym.md", parse_json(R"([{"__id": "c0", "__workspace": "w"},
                                                 {"__id": "c.q", "__workspace": "w", "__local_id": "q"}])")},
                      {"e.zym.md", parse_json(R"([{"__id": "e1", "__workspace": "w", "to": "[[#q]], [[#c.q.n]]"},
                                                 {"__id": "z", "__workspace": "w", "__namespace": "x:y",
                                                  "to": "[[#e1]]"}])")},
                      {"k.zym.md", kept}}};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, const char*>> set;  // file -> new objects (null: removed)
    bool in_place;
  };
  const Case cases[] = {
      {"a field edited", {{"b.zym.md", R"([{"__id": "b1", "__workspace": "w", "n": 2, "to": "[[#a1]]"},
                                           {"__id": "b2", "__workspace": "w", "to": ["[[#x]]", "[[#b1.n]]"]}])"}}, true},
      {"an object added", {{"b.zym.md", R"([{"__id": "b1", "__workspace": "w", "n": 1, "to": "[[#a1]]"},
                                            {"__id": "x", "__workspace": "w"},
                                            {"__id": "b2", "__workspace": "w", "to": ["[[#x]]", "[[#b1.n]]"]}])"}}, true},
      {"an object removed", {{"b.zym.md", R"([{"__id": "b2", "__workspace": "w", "to": ["[[#x]]", "[[#b1.n]]"]}])"}},
       true},
      {"an id moves to another file", {{"b.zym.md", R"([{"__id": "b2", "__workspace": "w", "to": "[[#b1]]"}])"},
                                       {"c.zym.md", R"([{"__id": "c0", "__workspace": "w"},
                                                       {"__id": "b1", "__workspace": "w", "to": "[[#k3]]"}])"}}, true},
      {"a duplicate id appears", {{"c.zym.md", R"([{"__id": "c0", "__workspace": "w"},
                                                  {"__id": "k2", "__workspace": "w", "to": "[[#b1]]"}])"}}, true},
      {"a target appears", {{"a.zym.md", R"([{"__id": "a1", "__workspace": "w", "to": "[[#b1]]"},
                                            {"__id": "c1", "__workspace": "w"}])"}}, true},
      {"a target found by its local id goes", {{"c.zym.md", R"([{"__id": "c0", "__workspace": "w"}])"}}, true},
      {"a target found by its local id repeats",
       {{"a.zym.md", R"([{"__id": "a1", "__workspace": "w", "to": "[[#b1]]"},
                        {"__id": "a.q", "__workspace": "w", "__local_id": "q"}])"}}, true},
      {"a local id takes a reference", {{"a.zym.md", R"([{"__id": "a1", "__workspace": "w", "to": "[[#b1]]"},
                                                        {"__id": "a.x", "__workspace": "w", "__local_id": "x"}])"}},
       true},
      {"global ids of two ids meet", {{"a.zym.md", R"([{"__id": "a1", "__workspace": "w", "to": "[[#b1]]"},
                                                      {"__id": "y:z", "__workspace": "w", "__namespace": "x",
                                                       "to": "[[#k1]]"}])"}}, true},
      {"a file goes", {{"c.zym.md", nullptr}}, false},
      {"a file appears", {{"bb.zym.md", R"([{"__id": "c1", "__workspace": "w", "to": "[[#a1]]"}])"}}, false},
  };
  {
    // Rows are read in the list's order.
    IndexDb db = open_db();
    sync_ok(db, before.list());
    Json ids = Json::array();
    for (const Json& o : before.list()) ids.push_back(o["__id"]);
    Json read = Json::array();
    for (const Json& row : rows_json(db, "SELECT * FROM objects")) read.push_back(row[2]);
    EXPECT_EQ(read, ids);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files after = before;
    for (const auto& [file, objects] : c.set) {
      auto at = std::find_if(after.files.begin(), after.files.end(), [&](const auto& f) { return f.first >= file; });
      if (objects == nullptr) {
        after.files.erase(at);
      } else if (at != after.files.end() && at->first == file) {
        at->second = parse_json(objects);
      } else {
        after.files.insert(at, {file, parse_json(objects)});
      }
    }
    // The changed files' objects leave and enter whole.
    std::vector<Json> removed;
    std::vector<std::size_t> added;
    const Json list = after.list();
    for (const auto& [file, objects] : before.files) {
      if (after.find(file) == nullptr || *after.find(file) != objects) {
        for (Json o : objects) {
          o["__file"] = file;
          removed.push_back(std::move(o));
        }
      }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& file = list[i]["__file"].get_ref<const std::string&>();
      if (before.find(file) == nullptr || *before.find(file) != *after.find(file)) added.push_back(i);
    }

    IndexDb changed = open_db();
    sync_ok(changed, before.list());
    const sqlite3_int64 writes = sqlite3_total_changes64(changed.handle());
    auto st = sync_object_changes(changed, list.get_ref<const Json::array_t&>(), removed, added);
    ASSERT_TRUE(st.ok()) << st.error().message;
    IndexDb full = open_db();
    sync_ok(full, list);
    EXPECT_EQ(rows_json(changed, kStoredObjects), rows_json(full, kStoredObjects));
    EXPECT_EQ(rows_json(changed, kStoredEdges), rows_json(full, kStoredEdges));
    // In place, the large file's 30 rows and their edges are not written again.
    EXPECT_EQ(sqlite3_total_changes64(changed.handle()) - writes < 30, c.in_place);
  }
}

// In a list ordered by id, a file's objects lie in several runs among those of other
// files. A change that keeps every run where it was, each run of a changed file entered
// whole, is written in place; one that makes a new run rewrites all. Either way the index
// holds what a full sync of the list after it holds.
TEST(DbSyncObjectChanges, FilesInSeveralRunsChangeInPlace) {
  const auto object = [](const std::string& id, const std::string& file, const std::string& to) {
    return Json{{"__id", id}, {"__workspace", "w"}, {"__file", file}, {"to", "[[#" + to + "]]"}};
  };
  Json kept = Json::array();
  for (int k = 0; k < 30; ++k) kept.push_back(object("k" + std::to_string(k), "k.zym.md", "k0"));
  // a.zym.md: a1, a3 and z; b.zym.md: b2 between them.
  const auto list = [&](const std::vector<Json>& a_first, const std::vector<Json>& a_second) {
    Json out = Json::array();
    for (const Json& o : a_first) out.push_back(o);
    out.push_back(object("b2", "b.zym.md", "a1"));
    for (const Json& o : a_second) out.push_back(o);
    for (const Json& o : kept) out.push_back(o);
    out.push_back(object("z", "a.zym.md", "b2"));
    return out;
  };
  const Json before = list({object("a1", "a.zym.md", "b2")}, {object("a3", "a.zym.md", "a1")});
  struct Case {
    const char* name;
    Json after;
    bool in_place;
  };
  const std::vector<Case> cases = {
      {"a value changed", list({object("a1", "a.zym.md", "a3")}, {object("a3", "a.zym.md", "nowhere")}), true},
      {"an id renamed within its run", list({object("a0", "a.zym.md", "b2")}, {object("a3", "a.zym.md", "a0")}), true},
      {"an object added to a run", list({object("a0", "a.zym.md", "b2"), object("a1", "a.zym.md", "b2")},
                                        {object("a3", "a.zym.md", "a1")}),
       true},
      {"a run gone", list({}, {object("a3", "a.zym.md", "b2")}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json> removed;
    std::vector<std::size_t> added;
    for (const Json& o : before) {
      if (o["__file"] == "a.zym.md") removed.push_back(o);
    }
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      if (c.after[i]["__file"] == "a.zym.md") added.push_back(i);
    }
    IndexDb changed = open_db();
    sync_ok(changed, before);
    const sqlite3_int64 writes = sqlite3_total_changes64(changed.handle());
    auto st = sync_object_changes(changed, c.after.get_ref<const Json::array_t&>(), removed, added);
    ASSERT_TRUE(st.ok()) << st.error().message;
    IndexDb full = open_db();
    sync_ok(full, c.after);
    EXPECT_EQ(rows_json(changed, kStoredObjects), rows_json(full, kStoredObjects));
    EXPECT_EQ(rows_json(changed, kStoredEdges), rows_json(full, kStoredEdges));
    EXPECT_EQ(sqlite3_total_changes64(changed.handle()) - writes < 30, c.in_place);
  }
}

}  // namespace
}  // namespace zymc::db
