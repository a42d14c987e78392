// Tool calls and resource reads over a small fixture workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mcp/guide.hpp"
#include "mcp/resources.hpp"
#include "mcp/server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::mcp {
namespace {

// The table is built on the first call and kept for the whole run, so the tests share one const
// server.
const McpServer& server() {
  static const McpServer s = build_tool_table();
  return s;
}

std::string ws() { return testing::fixture_path("mcp/ws"); }

// The tool result of a call, checked for its shape; returns the decoded envelope.
Json call(const std::string& name, Json arguments, bool expect_error = false) {
  // A refusal by a tool still has to arrive as a Json result. The other alternative of the variant
  // fails the check, and the early return keeps std::get from throwing on it.
  const auto outcome = dispatch_mcp_request(server(), "tools/call", Json{{"name", name}, {"arguments", arguments}});
  EXPECT_TRUE(std::holds_alternative<Json>(outcome)) << name;
  if (!std::holds_alternative<Json>(outcome)) return Json();
  const Json& r = std::get<Json>(outcome);
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"content", "isError"}));
  EXPECT_EQ(r["content"].size(), 1u);
  EXPECT_EQ(r["content"][0]["type"], "text");
  EXPECT_EQ(r["isError"], expect_error) << name << " " << r["content"][0]["text"];
  const std::string text = r["content"][0]["text"].get<std::string>();
  // Tool text must be compact JSON on one line, unlike the resource texts below, which are
  // indented.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Text that is not valid JSON gives a default Json with no failure here, so the caller's own
  // expectations have to catch it.
  return json::parse(text).value.value_or(Json());
}

TEST(WorkspaceTools, BlankPathGivesTheFixedErrorBeforeAnythingElse) {
  // Beside the blank path these calls carry other poor arguments, an empty ref or the direction
  // "up". Getting the path message shows that the path is judged first.
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"zymc_describe_object", Json{{"path", "   "}, {"ref", ""}}},
           {"zymc_locate_object", Json{{"path", ""}, {"ref", ""}}},
           {"zymc_traverse_graph", Json{{"path", "\t"}, {"start_id", ""}, {"direction", "up"}}},
       }) {
    const auto outcome = dispatch_mcp_request(server(), "tools/call", Json{{"name", name}, {"arguments", args}});
    const Json& r = std::get<Json>(outcome);
    const std::string text = r["content"][0]["text"].get<std::string>();
    EXPECT_EQ(text, R"({"success":false,"error":{"code":"invalid-argument","message":"path must not be empty"}})");
    EXPECT_EQ(text.size(), 88u);
    EXPECT_EQ(r["isError"], true);
  }
}

TEST(WorkspaceTools, EveryWorkspaceToolAnswersOverTheFixture) {
  // Spaces around the path must be trimmed by the tools, since the padded name is no directory of
  // the fixture.
  const std::string p = "  " + ws() + " ";
  EXPECT_EQ(call("zymc_locate_object", {{"path", p}, {"ref", "#db"}})["namespace"], "storage");
  EXPECT_EQ(call("zymc_find_references", {{"path", p}, {"id", "ana"}})["success"], true);
  // The describe call on the next line still looks up ana, so this rename must leave the fixture
  // on disk as it was.
  EXPECT_EQ(call("zymc_rename_object", {{"path", p}, {"old_id", "ana"}, {"new_id", "anna"}})["success"], true);
  EXPECT_EQ(call("zymc_describe_object", {{"path", p}, {"ref", "ana"}})["success"], true);
  EXPECT_EQ(call("zymc_outline_file", {{"path", p}, {"file", "services.zym.md"}})["success"], true);
  EXPECT_EQ(call("zymc_search_objects", {{"path", p}, {"query", "WEB"}})["success"], true);
  EXPECT_EQ(call("zymc_validate_references", {{"path", p}})["success"], true);
  EXPECT_EQ(call("zymc_get_tree", {{"path", p}})["success"], true);
  const Json q = call("zymc_query_sql", {{"path", p}, {"sql", "SELECT __id FROM objects WHERE __kind = 'Service' ORDER BY __id"}});
  EXPECT_EQ(q["success"], true) << json::dump(q, false);
  EXPECT_EQ(call("zymc_dump_index", {{"path", p}, {"kind", "Service"}})["success"], true);
  const Json walk = call("zymc_traverse_graph", {{"path", p}, {"start_id", "web"}});
  EXPECT_EQ(walk["items"].size(), 4u) << json::dump(walk, false);
  const Json path = call("zymc_find_path", {{"path", p}, {"from_id", "web"}, {"to_id", "db"}});
  EXPECT_EQ(path["length"], 2);
  EXPECT_EQ(call("zymc_describe_metamodel", {{"path", p}, {"namespace", "storage"}})["total_objects"], 1);
}

TEST(WorkspaceTools, OperationFailuresAreErrorResults) {
  const std::string p = ws();
  EXPECT_EQ(call("zymc_locate_object", {{"path", p}, {"ref", "nobody"}}, true)["error"]["code"], "not-found");
  EXPECT_EQ(call("zymc_query_sql", {{"path", p}, {"sql", "DELETE FROM objects"}}, true)["error"]["code"],
            "not-read-only");
  // Both ids must exist, or the code would be not-found. It is the filter on calls edges that
  // leaves no route between them.
  EXPECT_EQ(call("zymc_find_path", {{"path", p}, {"from_id", "worker"}, {"to_id", "db"}, {"edge_type", "calls"}}, true)["error"]["code"],
            "no-path");
  EXPECT_EQ(call("zymc_get_tree", {{"path", p + "/does-not-exist"}}, true)["success"], false);
}

TEST(WorkspaceTools, TreePageSizeFollowsTheLimit) {
  struct Case {
    Json limit;
    std::size_t most;
  };
  // A limit of 0 is raised to 1, 5000 is lowered to 1000, and null falls back to 200.
  for (const auto& c : std::vector<Case>{{0, 1}, {2, 2}, {5000, 1000}, {nullptr, 200}}) {
    const Json r = call("zymc_get_tree", {{"path", ws()}, {"limit", c.limit}});
    EXPECT_LE(r["nodes"].size(), c.most) << c.limit;
    // The lower bound is the smaller of the cap and 2. Limits 0 and 2 must therefore fill their
    // page exactly, while the larger ones just need two nodes, so the fixture may grow.
    EXPECT_GE(r["nodes"].size(), std::min<std::size_t>(c.most, 2)) << c.limit;
  }
}

TEST(WorkspaceTools, ASecondCallSeesAnEditMadeInBetween) {
  testing::TempDir temp;
  const auto dir = temp.path("ws");
  std::filesystem::copy(ws(), dir, std::filesystem::copy_options::recursive);
  const Json args = {{"path", dir.string()}, {"ref", "fresh"}};
  EXPECT_EQ(call("zymc_locate_object", args, true)["error"]["code"], "not-found");
  // The unnamed stream closes at the end of this statement, which puts the text on disk before the
  // next call looks for it.
  std::ofstream(dir / "fresh.zym.md") << "# Fresh [[fresh: Thing]]\n\n- name: Fresh\n";
  EXPECT_EQ(call("zymc_locate_object", args)["file"], "fresh.zym.md");
}

Json read(const std::string& uri) {
  // std::get throws if the request is answered with a protocol error, so refusals too must come
  // back as contents.
  const Json r = std::get<Json>(dispatch_mcp_request(server(), "resources/read", Json{{"uri", uri}}));
  EXPECT_EQ(r["contents"].size(), 1u);
  EXPECT_EQ(r["contents"][0]["uri"], uri);
  return r["contents"][0];
}

TEST(McpResources, ListHasTheFourDescriptorsInOrder) {
  const Json r = std::get<Json>(dispatch_mcp_request(server(), "resources/list", Json{{"cursor", "x"}}));
  std::vector<std::string> uris;
  for (const auto& d : r["resources"]) uris.push_back(d["uri"].get<std::string>());
  EXPECT_EQ(uris, (std::vector<std::string>{"zymc://guide", "zymc://tree", "zymc://object/{id}", "zymc://diagnostics"}));
  EXPECT_FALSE(r.contains("nextCursor"));
}

TEST(McpResources, GuideIsServedUnchangedWhateverTheQuery) {
  for (const std::string uri : {"zymc://guide", "zymc://guide?path=/nowhere&x=1"}) {
    const Json c = read(uri);
    EXPECT_EQ(c["mimeType"], "text/markdown");
    EXPECT_EQ(c["text"], std::string(agent_guide()));
  }
}

TEST(McpResources, RefusalsArePrettyErrorEnvelopes) {
  const std::string missing = "missing 'path' (append ?path=<dir> to the resource URI)";
  const std::string bad_id = "object id must be a non-empty id of at most 4096 characters";
  struct Case {
    std::string uri;
    std::string message;
  };
  // The query key is case-sensitive and an empty value counts as missing. The id is judged before
  // the path: %20%09 decodes to blanks and gets the id message though no path is given, while
  // users passes and then lacks its path. An id of 4097 characters is one over the limit. An
  // unknown resource is named without its query.
  const std::vector<Case> cases = {
      {"zymc://tree", missing},
      {"zymc://tree?path=", missing},
      {"zymc://tree?PATH=" + ws(), missing},
      {"zymc://diagnostics?x=1", missing},
      {"zymc://object/users", missing},
      {"zymc://tree/?path=" + ws(), "unknown resource: zymc://tree/"},
      {"zymc://Tree", "unknown resource: zymc://Tree"},
      {"zymc://object/?path=" + ws(), bad_id},
      {"zymc://object/%20%09", bad_id},
      {"zymc://object/" + std::string(4097, 'a') + "?path=" + ws(), bad_id},
  };
  for (const auto& c : cases) {
    const Json content = read(c.uri);
    EXPECT_EQ(content["mimeType"], "application/json");
    const std::string text = content["text"].get<std::string>();
    EXPECT_NE(text.find("\n  \"error\": {\n"), std::string::npos) << text;
    EXPECT_EQ(json::parse(text).value.value()["error"]["message"], c.message) << c.uri;
  }
}

TEST(McpResources, WorkspaceResourcesReadTheFirstPathPiece) {
  // For a path ending in mcp/ws this gives mcp%2Fws, so the read works if the value is
  // percent-decoded.
  const std::string encoded = ws().replace(ws().rfind('/'), 1, "%2F");
  EXPECT_EQ(json::parse(read("zymc://tree?x=1&path=" + encoded + "&path=/nowhere")["text"].get<std::string>())
                .value.value()["success"],
            true);
  const Json diag = json::parse(read("zymc://diagnostics?path=" + ws())["text"].get<std::string>()).value.value();
  EXPECT_EQ(diag["success"], true);
  // %23 is an encoded #, which unescaped would start the URI's fragment. The lookup drops it and
  // finds db.
  const Json card = json::parse(read("zymc://object/%23db?path=" + ws())["text"].get<std::string>()).value.value();
  EXPECT_EQ(card["success"], true) << json::dump(card, false);
  EXPECT_EQ(card["id"], "db");
  const Json listed = json::parse(read("zymc://object/{id}?path=" + ws())["text"].get<std::string>()).value.value();
  EXPECT_EQ(listed["error"]["code"], "not-found");
  // Exactly 4096 characters pass the length check, so the answer comes from the lookup.
  const Json id_4096 =
      json::parse(read("zymc://object/" + std::string(4096, 'a') + "?path=" + ws())["text"].get<std::string>())
          .value.value();
  EXPECT_EQ(id_4096["error"]["code"], "not-found");
  std::string wide;
  // The euro sign takes three bytes in UTF-8, so this id has 6000 bytes but 2000 characters. It
  // passes because the limit counts characters.
  for (int i = 0; i < 2000; ++i) wide += "\u20ac";
  const Json wide_id =
      json::parse(read("zymc://object/" + wide + "?path=" + ws())["text"].get<std::string>()).value.value();
  EXPECT_EQ(wide_id["error"]["code"], "not-found");
  // A decoded leading space stays part of a resource path, whereas the tools trim theirs.
  const Json blank = json::parse(read("zymc://tree?path=%20" + ws())["text"].get<std::string>()).value.value();
  EXPECT_EQ(blank["success"], false);
}

TEST(McpResources, PercentDecoding) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Broken escapes such as %zz or a cut-off %4 stay as written, and + does not turn into a space.
  // A byte that is not valid UTF-8, as from %FF, becomes the replacement character.
  const std::vector<Case> cases = {
      {"a%2Eb", "a.b"}, {"%2f%2F", "//"}, {"100%", "100%"}, {"%zz", "%zz"}, {"%4", "%4"},
      {"a+b", "a+b"},   {"%E2%82%AC", "\u20ac"}, {"%FF", "\ufffd"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zymc::mcp
