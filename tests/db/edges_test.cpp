/*
 * Checks how references such as "[[#a]]" in an object's fields become rows of the edges table. The
 * first tests call the two text parsers directly. The next ones sync whole objects into a fresh
 * index and read the edges back in insertion order, so both the set of rows and their order count.
 * The last test leaves edges aside and compares TargetIndex, which finds a reference's target in
 * memory, with SqlTargets, which asks the same question of the synced objects table.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/edges.hpp"
#include "db/statement.hpp"
#include "db/target_index.hpp"
#include "db_test_util.hpp"

namespace zymc::db {
namespace {

using testing::open_db;
using testing::parse_json;
using testing::rows_json;
using testing::sync_ok;

// The loose scan takes an id with or without "#", trims blanks around it and drops one with a
// blank inside, so "[[# spaced\t]]" gives "spaced" and "[[#x y]]" gives nothing. A missing close
// is tolerated, as in "see [[#a". Repeats are kept, so removing duplicates is left to whoever
// turns the ids into edges.
TEST(DbScanReferenceIds, FindsBodyReferences) {
  const std::pair<const char*, std::vector<std::string_view>> cases[] = {
      {"[[#a]] and [[b]]", {"a", "b"}},
      {R"(["a", "b"])", {"a"}},
      {"[[a: Kind]] [[#a, #b]] [[#]] [[]]", {}},
      {"see [[#a", {"a"}},
      {"[[# spaced\t]] [[#x y]]", {"spaced"}},
      {"[[#a]] [[#a]]", {"a", "a"}},
      {"[[#é.ü]]", {"é.ü"}},
      {"[[[#a]]", {"[#a"}},
      {"[", {}},
      {"", {}},
  };
  for (const auto& [text, ids] : cases) EXPECT_EQ(scan_loose_reference_ids(text), ids) << text;
}

// One malformed line rejects the preamble as a whole: "- a: [[#x]]\nplain line" gives nullopt, not
// the pair for x. A blank line, also one of spaces alone, ends a line's entry. What follows it may
// be prose or may continue the list, as the cases for "not a ref" and for y show.
TEST(DbParsePreamble, AllOrNothing) {
  using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
  // A key with several references repeats in the result, one pair for each, in text order. The
  // separating comma is required and may not trail: "[[#a]] [[#b]]" and "[[#a]]," both void the
  // preamble.
  const std::pair<const char*, std::optional<Pairs>> cases[] = {
      {"- depends_on: [[#a]], [[#b]]\n- owner: [[#c]]\n\nSee [[#d]]",
       Pairs{{"depends_on", "a"}, {"depends_on", "b"}, {"owner", "c"}}},
      {"- owner: [[# c ]]\r\n-   _k9 :[[#ops:x]] ,[[#w::y.f]]\r\n", Pairs{{"owner", "c"}, {"_k9", "ops:x"}, {"_k9", "w::y.f"}}},
      {"- a: [[#x]]\n\n- b: not a ref", Pairs{{"a", "x"}}},
      {"- a: [[#x]]\r\n\r\nSee [[#d]] later", Pairs{{"a", "x"}}},  // CRLF blank line ends it too
      {"- a: [[#x]]\n   \n- b: [[#y]]", Pairs{{"a", "x"}, {"b", "y"}}},
      {"- 1st: [[#a]]", std::nullopt},
      {"- key: [[#a]] [[#b]]", std::nullopt},
      {"- key: [[#a]],", std::nullopt},
      {"- key: [[#a]] trailing", std::nullopt},
      {"- key: see [[#a]]", std::nullopt},
      {"- : [[#a]]", std::nullopt},
      {"- key [[#a]]", std::nullopt},
      {"- a: [[#x]]\nplain line", std::nullopt},
      {"- key: [[#]]", std::nullopt},
      {"- key: [[# ]]", std::nullopt},
      {" - key: [[#a]]", std::nullopt},
      {"-key: [[#a]]", std::nullopt},
      {"- ke-y: [[#a]]", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_preamble(text), expected) << text;
}

// Each call of edges_of opens its own index, so the cases in a table cannot see one another's
// edges.
class DbFieldEdges : public ::testing::Test {
 protected:
  // Syncs the targets and one source object "s" of workspace main, then lists its edges.
  Json edges_of(const char* fields_json) {
    // Both "x" and "x.y" exist, so a reference "x.y.z" that was cut back too far would wrongly
    // find "x" and be noticed. No object is called "nope" or "a.b", which lets cases show that an
    // unresolved reference leaves no row.
    Json objects = parse_json(R"([
      {"__id": "main", "__kind": "__Workspace"},
      {"__id": "a", "__workspace": "main", "__local_id": "a"},
      {"__id": "b", "__workspace": "main", "__local_id": "b"},
      {"__id": "c", "__workspace": "main", "__local_id": "c"},
      {"__id": "d", "__workspace": "main", "__local_id": "d"},
      {"__id": "e", "__workspace": "main", "__local_id": "e"},
      {"__id": "x", "__workspace": "main", "__local_id": "x"},
      {"__id": "x.y", "__workspace": "main", "__local_id": "y"}
    ])");
    // The text must be a JSON object, because the two keys below are added to it.
    Json source = parse_json(fields_json);
    source["__id"] = "s";
    // The workspace is itself written as a reference, yet the source is stored as main::s. No
    // expected list holds an edge for it, since fields starting with "__" are not searched for
    // references.
    source["__workspace"] = "[[#main]]";
    objects.push_back(source);
    IndexDb db = open_db();
    sync_ok(db, objects);
    // Insertion order is compared as well: preamble edges come before those of the body, each
    // group in text order.
    return rows_json(db, "SELECT source_field, target_id, edge_type, target_field, __workspace "
                         "FROM edges WHERE source_id = 'main::s' ORDER BY rowid");
  }
};

// A body reference has the field's own name as its edge type, a preamble reference has its key. In
// the first case the body's second mention of a adds nothing, because depends_on already covers
// it, while d becomes an edge of type f. Nested lists are searched to any depth shown, but objects
// inside a field, such as {"k": "[[#a]]"}, are not.
TEST_F(DbFieldEdges, TypedAndBodyReferences) {
  const std::pair<const char*, const char*> cases[] = {
      // A preamble types its references; the body adds what the preamble did not name.
      {R"({"f": "- depends_on: [[#a]], [[#b]]\n- owner: [[#c]]\n\nSee [[#d]] and [[#a]]."})",
       R"([["f", "main::a", "depends_on", "", "main"], ["f", "main::b", "depends_on", "", "main"],
           ["f", "main::c", "owner", "", "main"], ["f", "main::d", "f", "", "main"]])"},
      // One bad preamble line voids the whole preamble: every reference is a body reference.
      {R"({"f": "- depends_on: [[#a]], [[#b]]\n- owner: [[#c]]\n- note: see [[#e]]\n\nSee [[#d]] and [[#a]]."})",
       R"([["f", "main::a", "f", "", "main"], ["f", "main::b", "f", "", "main"],
           ["f", "main::c", "f", "", "main"], ["f", "main::e", "f", "", "main"],
           ["f", "main::d", "f", "", "main"]])"},
      {R"({"f": "- 1st: [[#a]]"})", R"([["f", "main::a", "f", "", "main"]])"},
      {R"({"f": "- key: [[#a]] [[#b]]"})",
       R"([["f", "main::a", "f", "", "main"], ["f", "main::b", "f", "", "main"]])"},
      {R"({"f": " - key: [[#a]]"})", R"([["f", "main::a", "f", "", "main"]])"},
      {R"({"f": "- owner: [[#c]]\r\n- depends_on: [[#d]]"})",
       R"([["f", "main::c", "owner", "", "main"], ["f", "main::d", "depends_on", "", "main"]])"},
      // Typed and untyped edges to one target are distinct rows.
      {R"({"f": "- owner: [[#c]]", "g": "[[#c]]"})",
       R"([["f", "main::c", "owner", "", "main"], ["g", "main::c", "g", "", "main"]])"},
      {R"({"f": "[\"d\", \"e\"] [[a: Kind]] [[#a, #b]] [[#nope]]"})",
       R"([["f", "main::d", "f", "", "main"]])"},
      {R"({"n": 5, "t": true, "z": null, "m": {"k": "[[#a]]"}, "l": [{"k": "[[#a]]"}]})", "[]"},
      {R"({"l": [["[[#b]]", [["[[#c]]"]]], 1, "[[#d]]"]})",
       R"([["l", "main::b", "l", "", "main"], ["l", "main::c", "l", "", "main"],
           ["l", "main::d", "l", "", "main"]])"},
      {R"({"__hidden": "[[#a]]", "_": "[[#b]]"})", R"([["_", "main::b", "_", "", "main"]])"},
  };
  for (const auto& [fields, expected] : cases) EXPECT_EQ(edges_of(fields), parse_json(expected)) << fields;
}

// The full id is tried first, and only on a miss is it cut at its last dot. "a.title" becomes a
// with field title, and "a." becomes a with an empty field. There is one cut at most: "a.b.c" is
// tried as a.b, which does not exist, so no edge is written although a does.
TEST_F(DbFieldEdges, LastDotRetryGivesTheTargetField) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"f": "[[#a.title]]"})", R"([["f", "main::a", "f", "title", "main"]])"},
      {R"({"f": "[[#a.]]"})", R"([["f", "main::a", "f", "", "main"]])"},
      // Tried as x.y.z, then as x.y with field z; never as x.
      {R"({"f": "[[#x.y.z]]"})", R"([["f", "main::x.y", "f", "z", "main"]])"},
      {R"({"f": "[[#a.b.c]]"})", "[]"},
      // An existing object wins over the retry.
      {R"({"f": "[[#x.y]]"})", R"([["f", "main::x.y", "f", "", "main"]])"},
      // The first target field of a repeated edge stays.
      {R"({"f": ["[[#a.x]]", "[[#a.y]]"]})", R"([["f", "main::a", "f", "x", "main"]])"},
      {R"({"f": "- owner: [[#a.name]]\n\n[[#a.name]]"})",
       R"([["f", "main::a", "owner", "name", "main"]])"},
  };
  for (const auto& [fields, expected] : cases) EXPECT_EQ(edges_of(fields), parse_json(expected)) << fields;
}

// A long preamble and a field with many edges: the body's "[[#tN]]" repeat typed targets and
// add nothing, its "[[#tN.x]]" are new body edges; each list target is written once.
TEST(DbEdgeTargets, ManyReferencesInOneFieldAreWrittenOnce) {
  Json objects = Json::array();
  std::string preamble = "- k: ";
  std::string body;
  Json list = Json::array();
  // Each round adds one typed reference, two body references and two list entries for the same
  // target, so every target is named both with and without a field.
  for (int i = 0; i < 20; ++i) {
    std::string id = "t" + std::to_string(i);
    objects.push_back(Json{{"__id", id}, {"__workspace", "w"}});
    preamble += (i > 0 ? ", [[#" : "[[#") + id + "]]";
    body += " [[#" + id + "]] [[#" + id + ".x]]";
    list.push_back("[[#" + id + "]]");
    list.push_back("[[#" + id + ".f]]");
  }
  objects.push_back(Json{{"__id", "s"}, {"__workspace", "w"}, {"typed", preamble + "\n\n" + body},
                         {"listed", list}});
  IndexDb db = open_db();
  sync_ok(db, objects);
  // Grouping shows which repeats were dropped. "listed" has 20 rows and an empty maximum field, so
  // the plain entry that came first won over the later ".f" one. The 20 rows of type "typed" carry
  // "x", so they come from the ".x" references and not from the plain ones.
  EXPECT_EQ(rows_json(db, "SELECT source_field, edge_type, count(*), count(DISTINCT target_id), "
                          "max(target_field) FROM edges GROUP BY source_field, edge_type "
                          "ORDER BY source_field"),
            parse_json(R"([["listed", "listed", 20, 20, ""], ["typed", "k", 20, 20, ""],
                           ["typed", "typed", 20, 20, "x"]])"));
}

// The missing rows matter as much as those listed. From root, r01 and r03 find two objects with id
// task in main, one in ops and one in dev, and an ambiguous reference gives no edge. r05 finds
// p.child by its local id because "main::" searches the whole workspace, while r10 looks for that
// local id in root's own empty namespace and finds nothing. r08 and r11 name places that hold no
// such object.
TEST(DbEdgeTargets, NamespacesWorkspacesAndLocalIds) {
  IndexDb db = open_db();
  sync_ok(db, parse_json(R"([
    {"__id": "main", "__kind": "__Workspace"},
    {"__id": "task", "__workspace": "main", "__namespace": "ops", "__local_id": "task"},
    {"__id": "task", "__workspace": "main", "__namespace": "dev", "__local_id": "task"},
    {"__id": "p.child", "__workspace": "main", "__namespace": "ops", "__local_id": "child"},
    {"__id": "solo", "__workspace": "main", "__local_id": "solo"},
    {"__id": "task", "__workspace": "other", "__local_id": "task"},
    {"__id": "in_ops", "__workspace": "main", "__namespace": "[[#ops]]",
     "own": "[[#task]]", "child": "[[#child]]"},
    {"__id": "root", "__workspace": "main",
     "r01": "[[#task]]", "r02": "[[#ops:task]]", "r03": "[[#main::task]]",
     "r04": "[[#main::solo]]", "r05": "[[#main::child]]", "r06": "[[#main]]",
     "r07": "[[#other::task]]", "r08": "[[#dev:child]]", "r09": "[[#ops:child]]",
     "r10": "[[#child]]", "r11": "[[#other:ops:task]]", "r12": "[[#main:dev:task.f]]"}
  ])"));
  EXPECT_EQ(rows_json(db, "SELECT source_id, source_field, target_id, target_field FROM edges "
                          "ORDER BY rowid"),
            parse_json(R"([
              ["main:ops:in_ops", "own", "main:ops:task", ""],
              ["main:ops:in_ops", "child", "main:ops:p.child", ""],
              ["main::root", "r02", "main:ops:task", ""],
              ["main::root", "r04", "main::solo", ""],
              ["main::root", "r05", "main:ops:p.child", ""],
              ["main::root", "r06", "::main", ""],
              ["main::root", "r07", "other::task", ""],
              ["main::root", "r09", "main:ops:p.child", ""],
              ["main::root", "r12", "main:dev:task", "f"]
            ])"));
}

// The hash lookups must answer exactly as the SQL lookups over the same rows would.
class SqlTargets {
 public:
  explicit SqlTargets(sqlite3* db) {
    // A global id is unique, so one row settles this lookup. The other three read up to two rows,
    // which is enough to tell no match, one match and an ambiguous one apart.
    q1_ = Statement::prepare(db, "SELECT 1 FROM objects WHERE __global_id = ?1 LIMIT 1").value();
    // The second alternative lets a workspace's own object, stored with an empty workspace, be
    // found from inside it: with ?1 and ?2 both "main" it yields "::main".
    q2_ = Statement::prepare(db, "SELECT __global_id FROM objects WHERE __id = ?2 AND "
                                 "(__workspace = ?1 OR (__workspace = '' AND __id = ?1)) LIMIT 2")
              .value();
    q3_ = Statement::prepare(db, "SELECT __global_id FROM objects WHERE __local_id = ?1 AND "
                                 "__workspace = ?2 AND __namespace = ?3 LIMIT 2")
              .value();
    q4_ = Statement::prepare(db, "SELECT __global_id FROM objects WHERE __local_id = ?1 AND "
                                 "__workspace = ?2 LIMIT 2")
              .value();
  }

  // w and n are the parts written in the reference, ws and ns those of the object holding it. An
  // absent part falls back to the source's, whereas a present but empty n means the whole
  // workspace, so nullopt and "" must not be merged.
  std::optional<std::string> resolve(const std::string& id, const std::optional<std::string>& w,
                                     const std::optional<std::string>& n, const std::string& ws,
                                     const std::string& ns) {
    std::string x = w ? *w : ws;
    if (n && n->empty()) {
      // Values are listed by parameter number, not by their place in the SQL: here ?1 is the
      // workspace and ?2 the id.
      auto rows = run(q2_, {x, id});
      if (rows.size() == 1) return rows[0];
      // Two matches end the search. Going on to the local ids could turn an ambiguous reference
      // into a seemingly exact one.
      if (rows.size() == 2) return std::nullopt;
      return single(run(q4_, {id, x}));
    }
    if (n) {
      std::string candidate = x + ":" + *n + ":" + id;
      if (!run(q1_, {candidate}).empty()) return candidate;
      // With a named namespace the search stays inside it: an object of that id elsewhere in the
      // workspace is not considered.
      return single(run(q3_, {id, x, *n}));
    }
    std::string candidate = ns.empty() ? x + "::" + id : x + ":" + ns + ":" + id;
    if (!run(q1_, {candidate}).empty()) return candidate;
    auto rows = run(q2_, {x, id});
    if (rows.size() == 1) return rows[0];
    if (rows.size() == 2) return std::nullopt;
    // Unlike the empty-namespace form above, this last step accepts a local id only from the
    // source's own namespace.
    return single(run(q3_, {id, x, ns}));
  }

 private:
  static std::optional<std::string> single(const std::vector<std::string>& rows) {
    if (rows.size() == 1) return rows[0];
    return std::nullopt;
  }
  static std::vector<std::string> run(Statement& stmt, const std::vector<std::string>& params) {
    // The statements are reused for thousands of lookups, and SQLite refuses new bindings on one
    // that is still part way through its rows.
    ResetOnExit reset(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1.
      EXPECT_TRUE(stmt.bind_text(static_cast<int>(i + 1), params[i]).ok());
    }
    std::vector<std::string> rows;
    while (true) {
      auto stepped = stmt.step();
      EXPECT_TRUE(stepped.ok());
      // A failed step must leave the loop too, or the test could spin on the same error.
      if (!stepped.ok() || !*stepped) break;
      // SQLite's text pointer is valid only until the next step or reset, so the text is copied
      // into rows at once.
      const auto* text = sqlite3_column_text(stmt.get(), 0);
      rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    return rows;
  }
  Statement q1_, q2_, q3_, q4_;
};

TEST(DbEdgeTargets, HashLookupsAgreeWithSqlLookups) {
  // Small alphabets make clashes, ambiguities, replaced rows and workspace objects common.
  const std::vector<std::string> words = {"", "a", "b", "a.b", "a:b", "w"};
  // A fixed seed gives the same objects on every run, so a round number in a failure message is
  // enough to reproduce it.
  std::uint32_t state = 666;
  auto pick = [&](std::size_t n) {
    // The unsigned product wraps modulo 2^32 as intended. The upper half is used because the low
    // bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::size_t>(state >> 16) % n;
  };
  for (int round = 0; round < 12; ++round) {
    IndexDb db = open_db();
    Json objects = Json::array();
    for (int i = 0; i < 25; ++i) {
      Json o = Json::object();
      // Different keys can even spell one global id: workspace "a:b", namespace "a", id "b" and
      // workspace "a", namespace "b", id "a:b" both give "a:b:a:b".
      o["__id"] = words[pick(words.size())];
      if (pick(4) != 0) o["__workspace"] = words[pick(words.size())];
      if (pick(2) != 0) o["__namespace"] = words[pick(words.size())];
      if (pick(3) != 0) o["__local_id"] = words[pick(words.size())];
      objects.push_back(o);
    }
    sync_ok(db, objects);

    // The index views its texts: keep them in storage that does not move.
    std::vector<std::array<std::string, 4>> texts;
    // Without the reserve, growth would move the strings, and short ones keep their characters
    // inside the object, so earlier views would dangle.
    texts.reserve(objects.size());
    TargetIndex index;
    for (const Json& o : objects) {
      auto& t = texts.emplace_back(std::array<std::string, 4>{
          o.value("__workspace", ""), o.value("__namespace", ""), o.value("__id", ""), ""});
      // The id is stored in its final place before add_row takes a view of it.
      t[3] = make_global_id(t[0], t[1], t[2]);
      // A missing local id stays distinct from an empty one, which a reference with an empty id
      // could match.
      std::optional<std::string_view> local;
      if (o.contains("__local_id")) local = o["__local_id"].get_ref<const std::string&>();
      // Rows go in as generated, repeated keys included, so the index has to deal with replacement
      // itself.
      index.add_row(t[3], t[0], t[1], t[2], local);
    }

    SqlTargets sql(db.handle());
    // With the absent part there are 7 choices for w and for n, so a round compares 6 * 7 * 7 * 6
    // * 6 = 10584 lookups.
    std::vector<std::optional<std::string>> parts = {std::nullopt};
    for (const auto& word : words) parts.emplace_back(word);
    for (const auto& id : words) {
      for (const auto& w : parts) {
        for (const auto& n : parts) {
          for (const auto& ws : words) {
            for (const auto& ns : words) {
              EXPECT_EQ(index.resolve(id, w, n, ws, ns), sql.resolve(id, w, n, ws, ns))
                  << "round " << round << " id '" << id << "' W " << w.value_or("<none>")
                  << " N " << n.value_or("<none>") << " ws '" << ws << "' ns '" << ns << "'";
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zymc::db
