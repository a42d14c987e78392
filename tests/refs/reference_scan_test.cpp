/*
 * Checks the scan that turns a reference record into either nothing or an issue: a broken link, an
 * ambiguous object, or a clash between an object and a field. A chained builder makes the objects,
 * and tables of cases compare messages and candidates word for word. The last two tests generate
 * thousands of objects for a second scan, which takes keys read beforehand and an optional runner
 * for its ranges. Its result must match the plain scan, or a list worked out in the test, whatever
 * order the ranges run in.
 */
#include "refs/reference_scan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace refs = zymc::refs;
using zymc::Json;

namespace {

// A reference record as the parser writes it: the target keeps its "#".
Json ref(const std::string& target, unsigned line = 1, unsigned start = 0, unsigned end = 0) {
  // The raw text is what the inline-code check looks for on the source line, so it has to be
  // spelled as the test lines spell it, "#" included.
  return Json{{"target", "#" + target}, {"type", "hash_local"}, {"line", line},
              {"start_col", start},     {"end_col", end},       {"raw", "[[#" + target + "]]"}};
}

// Builds one object. Setters return the builder so calls can be chained, and the implicit
// conversion to Json lets a chain stand directly in a list of objects.
struct Obj {
  Json value = Json::object();
  Obj(const std::string& id, const std::string& kind = "Task") {
    value["__id"] = id;
    // The local id is what follows the last dot: "p.items.c" gives "c", and an id without a dot is
    // its own local id. Tests that need another one override it with local().
    value["__local_id"] = id.substr(id.rfind('.') == std::string::npos ? 0 : id.rfind('.') + 1);
    // An empty kind leaves the key out altogether; the scan then shows the object as "__Object" in
    // its candidates.
    if (!kind.empty()) value["__kind"] = kind;
  }
  Obj& file(const std::string& f) {
    value["__file"] = f;
    return *this;
  }
  Obj& line(int l) {
    value["__line"] = l;
    return *this;
  }
  Obj& ns(const std::string& n) {
    value["__namespace"] = n;
    return *this;
  }
  Obj& ws(const std::string& w) {
    value["__workspace"] = w;
    return *this;
  }
  Obj& local(const std::string& l) {
    value["__local_id"] = l;
    return *this;
  }
  Obj& field(const std::string& k, Json v) {
    value[k] = std::move(v);
    return *this;
  }
  // Starts a new list, so a second call drops the records of the first one instead of adding to
  // them.
  Obj& refs(std::initializer_list<Json> records) {
    value["__references"] = Json::array();
    for (const Json& r : records) value["__references"].push_back(r);
    return *this;
  }
  operator Json() const { return value; }
};

// Uses one list both as the objects to resolve against and as the objects whose references are
// checked.
std::vector<refs::ReferenceIssue> scan(const std::vector<Json>& objects, const refs::FileLines* lines = nullptr) {
  return refs::scan_references(objects, objects, lines);
}

}  // namespace

TEST(ReferenceScan, ResolvedAndBroken) {
  const std::vector<Json> objects = {
      Obj("x").file("a.zym.md").refs({ref("y", 4, 10, 17)}),
      Obj("y").file("a.zym.md").refs({ref("zzz", 6, 2, 11)}),
  };
  const auto issues = scan(objects);
  // A wrong count ends the test here, because reading issues[0] from an empty list would be
  // undefined.
  ASSERT_EQ(issues.size(), 1u);
  const auto& issue = issues[0];
  EXPECT_EQ(issue.kind, refs::ReferenceIssueKind::BrokenLink);
  EXPECT_EQ(issue.message, "Object 'zzz' not found");
  EXPECT_EQ(issue.reference, "[[zzz]]");  // the "#" is not part of the reported reference
  EXPECT_EQ(issue.target, "zzz");
  EXPECT_EQ(issue.file, "a.zym.md");
  EXPECT_EQ(issue.object_id, "y");
  EXPECT_EQ(issue.line, 6u);
  EXPECT_EQ(issue.start_col, 2u);
  EXPECT_EQ(issue.end_col, 11u);
  EXPECT_TRUE(issue.candidates.empty());
  EXPECT_EQ(refs::reference_issue_kind_text(issue.kind), "broken_link");
  EXPECT_EQ(refs::reference_issue_code(refs::ReferenceIssueKind::BrokenLink), "ZYMC001");
  EXPECT_EQ(refs::reference_issue_code(refs::ReferenceIssueKind::AmbiguousReference), "ZYMC002");
  EXPECT_EQ(refs::reference_issue_code(refs::ReferenceIssueKind::AmbiguousFieldReference), "ZYMC009");
}

TEST(ReferenceScan, AmbiguityByIdAndNamespacePreference) {
  const Json ops_task = Obj("t1").ns("ops").file("ops/a.zym.md").line(3);
  const Json dev_task = Obj("t1").ns("dev").file("dev/b.zym.md").line(7);
  struct Case {
    const char* name;
    Json source;
    std::vector<Json> targets;
    std::string message;  // empty: no issue
    std::vector<std::string> candidates;
  };
  // Sharing an id is ambiguous when the matches differ in namespace or kind and the source's
  // namespace does not settle it; two of the same kind without a namespace pass as duplicates. A
  // candidate reads namespace:file:kind:line, as in "ops:ops/a.zym.md:Task:3", and the namespace
  // part is dropped when the object has none.
  const Case cases[] = {
      {"no namespace context",
       Obj("s", "Note").file("s.zym.md").refs({ref("t1")}),
       {ops_task, dev_task},
       "Ambiguous reference 't1' - multiple objects match",
       {"ops:ops/a.zym.md:Task:3", "dev:dev/b.zym.md:Task:7"}},
      {"source in ops prefers ops",
       Obj("s", "Note").ns("ops").file("s.zym.md").refs({ref("t1")}),
       {ops_task, dev_task},
       "",
       {}},
      {"wrapped source namespace",
       Obj("s", "Note").ns("[[#ops]]").file("s.zym.md").refs({ref("t1")}),
       {ops_task, dev_task},
       "",
       {}},
      {"same kind, no namespace: a duplicate, not ambiguous",
       Obj("s", "Note").file("s.zym.md").refs({ref("t1")}),
       {Obj("t1").file("a.zym.md").line(1), Obj("t1").file("b.zym.md").line(2)},
       "",
       {}},
      {"same namespace, different kinds",
       Obj("s", "Note").file("s.zym.md").refs({ref("t1")}),
       {Obj("t1", "Task").file("a.zym.md").line(1), Obj("t1", "").file("a.zym.md").line(2)},
       "Ambiguous reference 't1' - multiple objects match",
       {"a.zym.md:Task:1", "a.zym.md:__Object:2"}},
      {"qualified reference picks one",
       Obj("s", "Note").file("s.zym.md").refs({ref("dev:t1")}),
       {ops_task, dev_task},
       "",
       {}},
  };
  for (const auto& c : cases) {
    // The source can be resolved against like the targets, but it is alone in the scanned list, so
    // any issue stems from its one reference.
    std::vector<Json> all = c.targets;
    all.push_back(c.source);
    const auto issues = refs::scan_references(all, std::vector<Json>{c.source}, nullptr);
    if (c.message.empty()) {
      EXPECT_TRUE(issues.empty()) << c.name << ": " << (issues.empty() ? "" : issues[0].message);
      continue;
    }
    ASSERT_EQ(issues.size(), 1u) << c.name;
    EXPECT_EQ(issues[0].kind, refs::ReferenceIssueKind::AmbiguousReference) << c.name;
    EXPECT_EQ(issues[0].message, c.message) << c.name;
    EXPECT_EQ(issues[0].candidates, c.candidates) << c.name;
  }
}

TEST(ReferenceScan, BrokenLinkSuggestions) {
  const Json ops_task = Obj("t1").ns("ops").file("ops/a.zym.md");
  const Json dev_child = Obj("p.items.c", "").ns("dev").file("dev/p.zym.md");
  const Json plain_task = Obj("task1").file("t.zym.md");
  struct Case {
    const char* name;
    Json source;
    std::string message;  // empty: no issue
  };
  // A suggestion comes from an object that has the id but not the wanted namespace: "dev:t1" finds
  // t1 in ops, so "ops:t1" is offered. None is made when that object shares the source's own
  // namespace. A child matched by its local id is offered under its full id, and an object without
  // a namespace gets a leading colon, as in ":task1", which asks for the empty namespace.
  const Case cases[] = {
      {"qualified with the wrong namespace", Obj("s").file("s.zym.md").refs({ref("dev:t1")}),
       "Object 't1' not found. Did you mean [[#ops:t1]]?"},
      {"only candidate shares the source namespace", Obj("s").ns("ops").file("s.zym.md").refs({ref("dev:t1")}),
       "Object 't1' not found"},
      {"child by local id in its namespace", Obj("s").ns("dev").file("s.zym.md").refs({ref("c")}), ""},
      {"child by local id from another namespace", Obj("s").ns("ops").file("s.zym.md").refs({ref("c")}),
       "Object 'c' not found. Did you mean [[#dev:p.items.c]]?"},
      {"candidate without namespace from a namespaced source",
       Obj("s").ns("ops").file("s.zym.md").refs({ref("x:task1")}),
       "Object 'task1' not found. Did you mean [[#:task1]]?"},
      {"nothing similar", Obj("s").file("s.zym.md").refs({ref("nothing")}), "Object 'nothing' not found"},
      {"empty id", Obj("s").file("s.zym.md").refs({ref("")}), "Object '' not found"},
  };
  for (const auto& c : cases) {
    std::vector<Json> all = {ops_task, dev_child, plain_task, c.source};
    const auto issues = refs::scan_references(all, std::vector<Json>{c.source}, nullptr);
    if (c.message.empty()) {
      EXPECT_TRUE(issues.empty()) << c.name << ": " << (issues.empty() ? "" : issues[0].message);
      continue;
    }
    ASSERT_EQ(issues.size(), 1u) << c.name;
    EXPECT_EQ(issues[0].kind, refs::ReferenceIssueKind::BrokenLink) << c.name;
    EXPECT_EQ(issues[0].message, c.message) << c.name;
  }
}

TEST(ReferenceScan, AmbiguousByLocalId) {
  // No object has the id "c", so the lookup falls through to local ids, where two children match.
  // Their candidates read kind:id rather than naming file and line, and the message says that
  // __local_id was used.
  const std::vector<Json> objects = {
      Obj("p.items.c", "").file("p.zym.md"),
      Obj("q.items.c", "").file("q.zym.md"),
      Obj("s").file("s.zym.md").refs({ref("c")}),
  };
  const auto issues = scan(objects);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].kind, refs::ReferenceIssueKind::AmbiguousReference);
  EXPECT_EQ(issues[0].message, "Ambiguous reference 'c' - multiple objects match by __local_id");
  EXPECT_EQ(issues[0].candidates, (std::vector<std::string>{"__Object:p.items.c", "__Object:q.items.c"}));

  // With namespaces the candidates name them; a qualified empty namespace takes any.
  const std::vector<Json> spaced = {
      Obj("p.items.c", "Item").ns("dev").file("p.zym.md"),
      Obj("q.items.c", "Item").ns("ops").file("q.zym.md"),
      Obj("s").file("s.zym.md").refs({ref(":c")}),
  };
  const auto spaced_issues = scan(spaced);
  ASSERT_EQ(spaced_issues.size(), 1u);
  EXPECT_EQ(spaced_issues[0].candidates, (std::vector<std::string>{"dev:Item:p.items.c", "ops:Item:q.items.c"}));
}

TEST(ReferenceScan, FieldReferences) {
  struct Case {
    const char* name;
    std::vector<Json> objects;
    // Compared only when a message is expected; rows without an issue carry BrokenLink merely to
    // fill the field.
    refs::ReferenceIssueKind kind;
    std::string message;  // empty: no issue
    std::vector<std::string> candidates;
  };
  // Sized around the cut at 40 characters, quotes included. With "b" in front the quoted value has
  // 39 and is shown whole. With "bb" it has 40 and is cut to its first 37, the opening quote, "bb"
  // and 34 letters, then three dots, so the closing quote is lost.
  const std::string long_text(36, 'a');  // 38 characters once quoted
  // "node.role" can mean an object with that id or the field "role" of the object "node". Either
  // reading alone resolves it, and both together are an issue of their own kind. The exception is
  // a field whose value refers to that very object, since both readings then lead to the same
  // place.
  const Case cases[] = {
      {"resolved as a field",
       {Obj("node").field("role", "admin"), Obj("s").refs({ref("node.role")})},
       refs::ReferenceIssueKind::BrokenLink,
       "",
       {}},
      {"no such field",
       {Obj("node"), Obj("s").refs({ref("node.role")})},
       refs::ReferenceIssueKind::BrokenLink,
       "Object 'node.role' not found",
       {}},
      {"system key is no field",
       {Obj("node").field("__label", "x"), Obj("s").refs({ref("node.__label")})},
       refs::ReferenceIssueKind::BrokenLink,
       "Object 'node.__label' not found",
       {}},
      {"object and field both",
       {Obj("node.role"), Obj("node").field("role", "admin"), Obj("s").refs({ref("node.role")})},
       refs::ReferenceIssueKind::AmbiguousFieldReference,
       "Reference 'node.role' cannot be unequivocally resolved to an object or a field: object with __id "
       "'node.role'; field 'role' on object 'node' (value: \"admin\")",
       {"object with __id 'node.role'", "field 'role' on object 'node' (value: \"admin\")"}},
      {"field pointing at the object itself",
       {Obj("node.role"), Obj("node").field("role", "[[#node.role]]"), Obj("s").refs({ref("node.role")})},
       refs::ReferenceIssueKind::BrokenLink,
       "",
       {}},
      {"value of 39 characters shown whole",
       {Obj("n.f"), Obj("n").field("f", "b" + long_text), Obj("s").refs({ref("n.f")})},
       refs::ReferenceIssueKind::AmbiguousFieldReference,
       "Reference 'n.f' cannot be unequivocally resolved to an object or a field: object with __id 'n.f'; "
       "field 'f' on object 'n' (value: \"b" +
           long_text + "\")",
       {"object with __id 'n.f'", "field 'f' on object 'n' (value: \"b" + long_text + "\")"}},
      {"value of 40 characters cut",
       {Obj("n.f"), Obj("n").field("f", "bb" + long_text), Obj("s").refs({ref("n.f")})},
       refs::ReferenceIssueKind::AmbiguousFieldReference,
       "Reference 'n.f' cannot be unequivocally resolved to an object or a field: object with __id 'n.f'; "
       "field 'f' on object 'n' (value: \"bb" +
           long_text.substr(0, 34) + "...)",
       {"object with __id 'n.f'", "field 'f' on object 'n' (value: \"bb" + long_text.substr(0, 34) + "...)"}},
  };
  for (const auto& c : cases) {
    const auto issues = scan(c.objects);
    if (c.message.empty()) {
      EXPECT_TRUE(issues.empty()) << c.name << ": " << (issues.empty() ? "" : issues[0].message);
      continue;
    }
    ASSERT_EQ(issues.size(), 1u) << c.name;
    EXPECT_EQ(issues[0].kind, c.kind) << c.name;
    EXPECT_EQ(issues[0].message, c.message) << c.name;
    EXPECT_EQ(issues[0].candidates, c.candidates) << c.name;
    EXPECT_EQ(issues[0].reference, "[[" + issues[0].target + "]]") << c.name;
  }
}

TEST(ReferenceScan, CutCountsCharactersNotBytes) {
  std::string value;
  // The quoted value has 47 characters, so it is cut to 37: the opening quote and 36 letters.
  // Cutting at 37 bytes instead would leave just 18 letters, because each takes two.
  for (int i = 0; i < 45; ++i) value += "\xC3\xA9";  // é, two bytes each
  const std::vector<Json> objects = {Obj("n.f"), Obj("n").field("f", value), Obj("s").refs({ref("n.f")})};
  const auto issues = scan(objects);
  ASSERT_EQ(issues.size(), 1u);
  std::string shown = "\"";
  for (int i = 0; i < 36; ++i) shown += "\xC3\xA9";
  EXPECT_EQ(issues[0].candidates[1], "field 'f' on object 'n' (value: " + shown + "...)");
}

TEST(ReferenceScan, InlineCodeNeedsLineContext) {
  struct Case {
    std::string line;
    bool reported;
  };
  // A run of backticks left open before the reference silences it, and no closing run is needed:
  // the lone triple in the second case is enough. Spans closed before the reference, such as `one`
  // and `two`, leave it reported.
  const Case cases[] = {
      {"see `[[#gone]]` here", false},     {"x ``` y [[#gone]]", false},
      {"a ``code`` then [[#gone]]", true},  // the double backticks pair up before it
      {"``a [[#gone]] b``", false},         // inside a double-backtick span
      {"plain [[#gone]]", true},           {"`one` and `two` [[#gone]]", true},
      {"reference elsewhere", true},  // the raw text is not on the line
  };
  for (const auto& c : cases) {
    const std::vector<Json> objects = {Obj("s").file("a.zym.md").refs({ref("gone", 2)})};
    const refs::FileLines lines{{"a.zym.md", {"# S", c.line}}};
    EXPECT_EQ(scan(objects, &lines).size(), c.reported ? 1u : 0u) << c.line;
    // Without line context the test is never made.
    EXPECT_EQ(scan(objects).size(), 1u) << c.line;
  }
  // A line number outside the file, or a file without lines, only skips the test.
  const std::vector<Json> objects = {Obj("s").file("a.zym.md").refs({ref("gone", 5)})};
  const refs::FileLines lines{{"a.zym.md", {"`[[#gone]]`"}}};
  EXPECT_EQ(scan(objects, &lines).size(), 1u);
  const refs::FileLines other{{"b.zym.md", {"`[[#gone]]`"}}};
  EXPECT_EQ(scan(objects, &other).size(), 1u);
}

TEST(ReferenceScan, MalformedRecordsAreSkipped) {
  Json bad_line = ref("gone");
  bad_line["line"] = -1;
  Json text_line = ref("gone");
  text_line["line"] = "3";
  Json no_target = ref("gone");
  no_target.erase("target");
  Json no_cols = ref("gone", 9);
  no_cols.erase("start_col");
  no_cols["end_col"] = 2.5;
  // Of the five records on "b" just the last is reported. A record is dropped when it is not a
  // map, has no target, or has a line that is negative or text. Bad columns are milder: a missing
  // start and a fractional end both read as 0, and the issue stays.
  const std::vector<Json> objects = {
      Json("not a map"),
      Obj("a").field("__references", "not a list"),
      Obj("b").refs({Json(5), bad_line, text_line, no_target, no_cols}),
  };
  const auto issues = scan(objects);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].line, 9u);
  EXPECT_EQ(issues[0].start_col, 0u);
  EXPECT_EQ(issues[0].end_col, 0u);
}

TEST(ReferenceScan, WorkspacesAndNamespaceObjects) {
  // An unqualified reference stays within the source's workspace, so from "main" the object t is
  // found and u is not. Naming the workspace reaches u, but the namespace must fit too:
  // "other:ops:u" fails, while "other::u" leaves the namespace empty and resolves. The reference
  // to c resolves through the context taken from the id "ops", so it adds no issue.
  const std::vector<Json> objects = {
      Obj("t", "Task").ws("main").file("t.zym.md"),
      Obj("u", "Task").ws("other").file("u.zym.md"),
      Obj("p.items.c", "Item").ns("ops").file("ops/c.zym.md"),
      // A namespace declaration without __namespace uses its own id as context.
      Obj("ops", "__Namespace").file("ops/readme.zym.md").refs({ref("c")}),
      Obj("s1").ws("main").file("s.zym.md").refs({ref("t"), ref("u"), ref("other:ops:u"), ref("other::u")}),
  };
  const auto issues = scan(objects);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].message, "Object 'u' not found");  // another workspace, not named
  EXPECT_EQ(issues[1].message, "Object 'u' not found");  // named, but u has no namespace ops
  EXPECT_EQ(issues[1].reference, "[[other:ops:u]]");
}

TEST(ReferenceScan, IssuesFollowObjectsAndRecords) {
  const std::vector<Json> all = {
      Obj("a").file("a.zym.md").refs({ref("x1"), ref("a"), ref("x2")}),
      Obj("b").file("b.zym.md").refs({ref("x3")}),
  };
  // The scanned list is the reverse of the full one, which shows that issues follow the scanned
  // list first and then the order of records within each object. The reference from a to itself
  // resolves and so adds nothing between x1 and x2.
  const auto issues = refs::scan_references(all, std::vector<Json>{all[1], all[0]}, nullptr);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].target, "x3");
  EXPECT_EQ(issues[1].target, "x1");
  EXPECT_EQ(issues[2].target, "x2");
}

namespace {

// Runs the ranges last to first, so a result that depended on the order of the ranges
// (rather than on object order) would show.
const refs::ParallelFor kBackwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
  // The comparison comes before the decrement takes effect, so work sees count - 1 down to 0, and
  // a count of 0 runs nothing even though the index is unsigned.
  for (std::size_t i = count; i-- > 0;) work(i);
};

// Line context from a FileLines table, for comparing the two scans.
class TableLines final : public refs::LineSource {
 public:
  explicit TableLines(const refs::FileLines& lines) : lines_(lines) {}
  std::optional<std::string_view> line(std::string_view file, std::uint32_t number) const override {
    auto it = lines_.find(std::string(file));
    // Lines count from 1, so 0 is turned away before the subtraction below could wrap. An unknown
    // file or a number past the end gives no value, which means no line context rather than an
    // error.
    if (it == lines_.end() || number < 1 || number > it->second.size()) return std::nullopt;
    return it->second[number - 1];
  }

 private:
  // Held by reference, and line() returns views into its strings, so the table must outlive this
  // object and stay unchanged while views are in use.
  const refs::FileLines& lines_;
};

// Joins the issue's fields and candidates into one text, so the two scans can be compared in a
// single assertion and a mismatch prints both issues in full.
std::string describe(const refs::ReferenceIssue& i) {
  std::string out = std::string(refs::reference_issue_kind_text(i.kind)) + "|" + i.file + "|" + i.object_id + "|" +
                    i.reference + "|" + i.target + "|" + i.message + "|" + std::to_string(i.line) + ":" +
                    std::to_string(i.start_col) + "-" + std::to_string(i.end_col);
  for (const auto& c : i.candidates) out += "|" + c;
  return out;
}

}  // namespace

// The scan over pre-read keys, split in ranges, finds exactly what the plain scan finds,
// in the same order: resolved, broken, ambiguous, local-id, field and inline-code cases
// spread over more objects than one range holds.
TEST(ReferenceScan, RangedScanMatchesThePlainScan) {
  std::vector<Json> objects;
  refs::FileLines lines;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    const std::string file = "f" + std::to_string(i / 50) + ".zym.md";
    // Namespaces cycle through none, ns1 and ns2, written in wrapped form so that both scans have
    // to unwrap them.
    const std::string ns = i % 3 == 0 ? "" : "[[#ns" + std::to_string(i % 3) + "]]";
    auto& file_lines = lines[file];
    file_lines.resize(20, "plain text");
    file_lines[4] = "`[[#gone" + n + "]]` and [[#t" + n + "]]";
    Obj o("t" + n);
    o.file(file).line(i % 20 + 1).field("note", "[[#t" + n + ".note]]");
    if (!ns.empty()) o.ns(ns);
    // The leading :: turns off argument-dependent lookup. Several arguments are std::string
    // temporaries, and a plain ref would also find std::ref, whose deleted overload for rvalues is
    // the better match.
    o.refs({::ref("t" + std::to_string(i + 1)),           // resolves except for the last
            ::ref("gone" + n, 5),                         // inside inline code on line 5
            ::ref("missing" + std::to_string(i % 7), 6),  // broken
            ::ref("dup" + std::to_string(i % 5)),         // ambiguous between two kinds
            ::ref("t" + n + ".note"),                     // names a field of its own object
            ::ref("loc" + std::to_string(i % 11))});      // found by local id
    objects.push_back(o);
    // The kinds alternate between A and B because two objects of one kind without a namespace
    // would count as duplicates, not as ambiguous. These extra entries also mean that a position
    // in the list no longer equals i.
    if (i % 100 == 0) {
      objects.push_back(Obj("dup" + std::to_string(i % 5), i % 200 == 0 ? "A" : "B").file(file).line(3));
      objects.push_back(Obj("ns1:x" + std::to_string(i)).local("loc" + std::to_string(i % 11)).file(file));
    }
    // An entry that is not a map has to be passed over by both scans without shifting the results
    // of its neighbours.
    if (i % 250 == 0) objects.push_back(Json("not an object"));
  }
  // The plain scan supplies the expected answer, and the lower bound on its size keeps the
  // comparison from passing on two nearly empty lists.
  const auto expected = refs::scan_references(objects, objects, &lines);
  ASSERT_GT(expected.size(), 3000u);
  const std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, &kBackwards);
  const TableLines source(lines);
  // Runs once without a runner and once with the backwards one. The cast gives both elements the
  // same type; a bare nullptr next to a pointer would leave the braced list with no type to
  // deduce.
  for (const refs::ParallelFor* parallel : {static_cast<const refs::ParallelFor*>(nullptr), &kBackwards}) {
    const auto got = refs::scan_all_references(objects, keys, &source, parallel);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(describe(got[i]), describe(expected[i])) << i;
  }
}

// Ids and local ids numbered side by side (over more objects than one range of the
// numbering holds, so every part of it is filled) are found as when numbered in turn: each
// reference to a present id or local id resolves, a missing one is broken, and an id held
// by two kinds is ambiguous, with its candidates in object order.
TEST(ReferenceScan, ManyIdsAreFoundWhereverTheyAreNumbered) {
  constexpr int kObjects = 20000;
  std::vector<Json> objects;
  objects.reserve(kObjects + 2);
  for (int i = 0; i < kObjects; ++i) {
    const std::string n = std::to_string(i);
    // Object 12 gets the id "p12.t12", from which the builder derives the local id "t12", so each
    // object can be reached by either.
    Obj o("p" + n + ".t" + n);
    o.file("f" + std::to_string(i / 100) + ".zym.md").line(i % 100 + 1);
    // The first record uses a full id seven places on and wraps at the end, so object 19999 refers
    // to p6.t6. The second uses a local id picked by i * 13, which stays below 260000 and so fits
    // an int. Both targets exist, so neither record gives an issue.
    std::initializer_list<Json> records = {::ref("p" + std::to_string((i + 7) % kObjects) + ".t" +
                                                 std::to_string((i + 7) % kObjects)),
                                           ::ref("t" + std::to_string((i * 13) % kObjects))};
    o.refs(records);
    // Replaces the two records just set. These five objects, 0 to 16000 in steps of 4000, are
    // therefore the sole sources of issues.
    if (i % 4000 == 0) o.refs({::ref("absent" + n), ::ref("twice")});
    objects.push_back(o);
  }
  // Two kinds under one id make the reference ambiguous. The differing file names let the checks
  // below tell which candidate came first.
  objects.push_back(Obj("twice", "A").file("a.zym.md").line(1));
  objects.push_back(Obj("twice", "B").file("b.zym.md").line(2));
  const std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, &kBackwards);
  for (const refs::ParallelFor* parallel : {static_cast<const refs::ParallelFor*>(nullptr), &kBackwards}) {
    const auto issues = refs::scan_all_references(objects, keys, nullptr, parallel);
    std::vector<std::string> got;
    for (const auto& issue : issues) got.push_back(std::string(refs::reference_issue_kind_text(issue.kind)) + " " + issue.target);
    std::vector<std::string> want;
    // Repeats the step and the record order used above: one broken and one ambiguous issue per
    // source, ten in all.
    for (int i = 0; i < kObjects; i += 4000) {
      want.push_back("broken_link absent" + std::to_string(i));
      want.push_back("ambiguous_reference twice");
    }
    EXPECT_EQ(got, want);
    for (const auto& issue : issues) {
      if (issue.kind != refs::ReferenceIssueKind::AmbiguousReference) continue;
      ASSERT_EQ(issue.candidates.size(), 2u);
      EXPECT_NE(issue.candidates[0].find("a.zym.md"), std::string::npos);
      EXPECT_NE(issue.candidates[1].find("b.zym.md"), std::string::npos);
    }
  }
}
