/*
 * Checks both faces of a tool's parameters: the input schema it publishes and what its decoder
 * does with the arguments of a call. Most tests go through the tool table, where schema_of reads
 * the descriptor and decode_message runs the handler and reduces the outcome to a short text. A
 * handler does not show the record it decoded, so the last test builds ArgumentRecord objects
 * itself and looks at the fields. The schemas and the decoder are expected to agree on which
 * members are required.
 */
#include <gtest/gtest.h>

#include "mcp/arguments.hpp"
#include "mcp/tool_params.hpp"
#include "mcp/tools.hpp"

namespace zymc::mcp {
namespace {

// The published input schema of a tool.
Json schema_of(std::string_view tool) {
  // Built once and kept for later calls, as the table is the same for every lookup.
  static const McpServer server = build_tool_table();
  // The result of find is dereferenced directly, so the name must be that of a registered tool.
  return server.tools.find(tool)->descriptor["inputSchema"];
}

// What a call's arguments decode to: the decoder's message, or "ok" when the tool ran.
std::string decode_message(std::string_view tool, const std::string& arguments_json) {
  static const McpServer server = build_tool_table();
  const Json args = json::parse(arguments_json).value.value();
  // When decoding succeeds the tool really runs, with paths such as "p" or an empty one. "ok"
  // therefore means only that no protocol error came back, not that the tool found a workspace.
  const ToolOutcome outcome = server.tools.find(tool)->handler(args);
  if (const auto* error = std::get_if<rpc::RpcError>(&outcome)) {
    EXPECT_EQ(error->code, rpc::kInvalidParams);
    const std::string prefix = "failed to deserialize parameters: ";
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(error->message.rfind(prefix, 0), 0u) << error->message;
    // Cutting the common prefix lets the cases below list just the part that differs.
    return error->message.substr(prefix.size());
  }
  return "ok";
}

// An optional member is marked by "nullable" and by its absence from "required"; edge_type shows
// both. The text is compared whole, so a changed description or a moved key fails here.
TEST(McpParams, SchemaOfFindPathIsExact) {
  EXPECT_EQ(json::dump(schema_of("zymc_find_path"), false),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"FindPathParams","type":"object",)"
            R"("properties":{"path":{"description":"Any file or directory inside the target ZYMC workspace (locates the workspace root).","type":"string"},)"
            R"("from_id":{"description":"Source object id.","type":"string"},)"
            R"("to_id":{"description":"Target object id.","type":"string"},)"
            R"("edge_type":{"description":"Optional: only follow references whose field name equals this.","type":"string","nullable":true}},)"
            R"("required":["path","from_id","to_id"]})");
}

// The range 1-1000 is stated only in the description. The schema itself allows 0 and names no
// upper bound, so a client that validates against it will not stop a larger limit.
TEST(McpParams, UnsignedMemberSchemaHasFormatMinimumAndNoMaximum) {
  const Json schema = schema_of("zymc_query_sql");
  EXPECT_EQ(json::dump(schema["properties"]["limit"], false),
            R"({"description":"Maximum number of rows to return (1-1000, default 200).","type":"integer","format":"uint32","minimum":0,"nullable":true})");
}

// The order in "required" follows the order of the members, starting with path, and it is also the
// order in which missing fields are reported.
TEST(McpParams, RequiredListsNameTheTextMembersInOrder) {
  struct Case {
    std::string tool;
    std::string title;
    std::vector<std::string> required;
  };
  const std::vector<Case> cases = {
      {"zymc_locate_object", "LocateObjectParams", {"path", "ref"}},
      {"zymc_find_references", "FindReferencesParams", {"path", "id"}},
      {"zymc_rename_object", "RenameObjectParams", {"path", "old_id", "new_id"}},
      {"zymc_describe_object", "DescribeObjectParams", {"path", "ref"}},
      {"zymc_outline_file", "OutlineFileParams", {"path", "file"}},
      {"zymc_search_objects", "SearchObjectsParams", {"path", "query"}},
      {"zymc_validate_references", "ValidateReferencesParams", {"path"}},
      {"zymc_get_tree", "GetTreeParams", {"path"}},
      {"zymc_query_sql", "QuerySqlParams", {"path", "sql"}},
      {"zymc_dump_index", "DumpIndexParams", {"path"}},
      {"zymc_traverse_graph", "TraverseGraphParams", {"path", "start_id"}},
      {"zymc_find_path", "FindPathParams", {"path", "from_id", "to_id"}},
      {"zymc_describe_metamodel", "DescribeMetamodelParams", {"path"}},
  };
  for (const auto& c : cases) {
    const Json schema = schema_of(c.tool);
    SCOPED_TRACE(c.tool);
    EXPECT_EQ(schema["title"], c.title);
    EXPECT_EQ(schema["required"].get<std::vector<std::string>>(), c.required);
    std::vector<std::string> keys;
    for (auto it = schema.begin(); it != schema.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"$schema", "title", "type", "properties", "required"}));
    for (const auto& [key, member] : schema["properties"].items()) {
      EXPECT_FALSE(member.contains("maximum")) << key;
      // The type is one name and not a list of names such as string and null; "nullable" alone
      // tells that null is accepted.
      EXPECT_TRUE(member["type"].is_string()) << key;
    }
    // Leaves unknown members permitted, which matches the decoder: the case with "extra" further
    // down decodes without complaint.
    EXPECT_FALSE(schema.contains("additionalProperties"));
  }
}

TEST(McpParams, GuideSchemaIsAnEmptyObjectSchema) {
  EXPECT_EQ(json::dump(empty_input_schema(), false), R"({"type":"object","properties":{}})");
}

// Members are checked in the order the call wrote them, and missing ones are reported only
// afterwards. With limit -1 before path 5 the limit is named, and with the two swapped the path
// is, although sql is missing in both.
TEST(McpParams, DecodingFailuresNameTheFirstProblem) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::string message;
  };
  // Keys must match exactly, so "Path" and "path " count as unknown and path is missing. Null is a
  // type error for a required text but means absent for an optional member. The limit 4294967296
  // is 2^32, one more than a u32 holds, and a number written as 2.0 or 1e3 is floating point even
  // though its value is whole. Values such as direction "sideways" or depth 500 are not the
  // decoder's concern.
  const std::vector<Case> cases = {
      {"zymc_query_sql", "{}", "missing field `path`"},
      {"zymc_query_sql", "null", "missing field `path`"},
      {"zymc_query_sql", R"({"path":null,"sql":"x"})", "invalid type: null, expected a string"},
      {"zymc_query_sql", R"({"Path":"x","sql":"x"})", "missing field `path`"},
      {"zymc_query_sql", R"({"path ":"x","sql":"x"})", "missing field `path`"},
      {"zymc_query_sql", R"({"path":"x"})", "missing field `sql`"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":-1})", "invalid value: integer `-1`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":"10"})", "invalid type: string \"10\", expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":true})", "invalid type: boolean `true`, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":[1]})", "invalid type: sequence, expected u32"},
      {"zymc_query_sql", R"({"path":"","sql":"","limit":{}})", "invalid type: map, expected u32"},
      {"zymc_query_sql", R"({"limit":-1,"path":5})", "invalid value: integer `-1`, expected u32"},
      {"zymc_query_sql", R"({"path":5,"limit":-1})", "invalid type: integer `5`, expected a string"},
      {"zymc_query_sql", R"({"path":"a\"b\\c\n","sql":7})", "invalid type: integer `7`, expected a string"},
      {"zymc_query_sql", R"({"path":"p","sql":"a\"b\\c\n\u0001"})", "ok"},
      {"zymc_query_sql", R"({"path":["p"],"sql":"s"})", "invalid type: sequence, expected a string"},
      {"zymc_get_tree", R"({"path":"p","cursor":{"x":1}})", "invalid type: map, expected a string"},
      {"zymc_get_tree", R"({"path":"p","cursor":"q\"\\"})", "ok"},
      {"zymc_find_path", R"({"path":"p"})", "missing field `from_id`"},
      {"zymc_find_path", R"({})", "missing field `path`"},
      {"zymc_rename_object", R"({"path":"p"})", "missing field `old_id`"},
      {"zymc_traverse_graph", R"({"path":"p","start_id":"a","direction":"sideways","depth":500})", "ok"},
      {"zymc_query_sql", R"({"path":"p","sql":"s","extra":[1,{"a":2}],"limit":null})", "ok"},
  };
  for (const auto& c : cases) {
    // The arguments are added to the failure text, since many cases share the same tool and
    // message.
    EXPECT_EQ(decode_message(c.tool, c.arguments), c.message) << c.arguments;
  }
}

TEST(McpParams, StringDescriptionsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(describe_json_value(Json("a\"b\\c\n\t\x01")), "string \"a\\\"b\\\\c\\n\\t\\u{1}\"");
  EXPECT_EQ(describe_json_value(Json(-3)), "integer `-3`");
}

// The decoder writes straight into the record's fields.
TEST(McpParams, DecodedValuesReachTheRecords) {
  // Path is not listed, yet it is decoded below and reported when missing, so ArgumentRecord
  // supplies it for every record. The JSON key "namespace" maps to namespace_ because the plain
  // word is reserved in C++.
  const ArgumentRecord<SearchObjectsParams> search("SearchObjectsParams",
                                                   {{"query", &SearchObjectsParams::query, ""},
                                                    {"namespace", &SearchObjectsParams::namespace_, ""},
                                                    {"limit", &SearchObjectsParams::limit, ""},
                                                    {"cursor", &SearchObjectsParams::cursor, ""}});
  // The key "limit" appears twice and the last one wins during parsing. The decoder sees 5 and
  // never the "x", which would have been a type error.
  const Json args = json::parse(R"({"limit":"x","path":" p ","query":"","namespace":null,"cursor":"","limit":5})")
                        .value.value();
  auto r = search.decode(&args);
  // The message after << is evaluated only when the assertion fails, and then the variant does
  // hold the string.
  ASSERT_TRUE(std::holds_alternative<SearchObjectsParams>(r)) << std::get<std::string>(r);
  const auto& p = std::get<SearchObjectsParams>(r);
  // Text arrives unchanged, including the blanks around it. Below, null leaves the optional
  // namespace unset, while an empty cursor is set and empty; the two must stay distinguishable.
  EXPECT_EQ(p.path, " p ");
  EXPECT_EQ(p.query, "");
  EXPECT_FALSE(p.namespace_.has_value());
  ASSERT_TRUE(p.cursor.has_value());
  EXPECT_EQ(*p.cursor, "");
  EXPECT_EQ(p.limit, std::optional<std::uint32_t>(5));

  const ArgumentRecord<QuerySqlParams> query("QuerySqlParams", {{"sql", &QuerySqlParams::sql, ""},
                                                                {"limit", &QuerySqlParams::limit, ""},
                                                                {"offset", &QuerySqlParams::offset, ""}});
  // 4294967295 is 2^32 - 1, the largest value a u32 holds, and 0 the smallest. A given 0 must
  // arrive as a set value and not as an absent one.
  const Json bounds = json::parse(R"({"path":"p","sql":"s","limit":4294967295,"offset":0})").value.value();
  const auto q = std::get<QuerySqlParams>(query.decode(&bounds));
  EXPECT_EQ(q.limit, std::optional<std::uint32_t>(4294967295u));
  EXPECT_EQ(q.offset, std::optional<std::uint32_t>(0));
  // A null pointer stands for a call without arguments and gives the same message as an empty
  // object.
  EXPECT_EQ(std::get<std::string>(query.decode(nullptr)), "missing field `path`");
}

}  // namespace
}  // namespace zymc::mcp
