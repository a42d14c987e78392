#include <gtest/gtest.h>

#include "mcp/params.hpp"

namespace zymc::mcp {
namespace {

TEST(McpParams, SchemaOfFindPathIsExact) {
  EXPECT_EQ(json::dump(input_schema(find_path_spec()), false),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"FindPathParams","type":"object",)"
            R"("properties":{"path":{"description":"Any file or directory inside the target ZYMC workspace (locates the workspace root).","type":"string"},)"
            R"("from_id":{"description":"Source object id.","type":"string"},)"
            R"("to_id":{"description":"Target object id.","type":"string"},)"
            R"("edge_type":{"description":"Optional: only follow references whose field name equals this.","type":"string","nullable":true}},)"
            R"("required":["path","from_id","to_id"]})");
}

TEST(McpParams, UnsignedMemberSchemaHasFormatMinimumAndNoMaximum) {
  const Json schema = input_schema(query_sql_spec());
  EXPECT_EQ(json::dump(schema["properties"]["limit"], false),
            R"({"description":"Maximum number of rows to return (1-1000, default 200).","type":"integer","format":"uint32","minimum":0,"nullable":true})");
}

TEST(McpParams, RequiredListsNameTheTextMembersInOrder) {
  struct Case {
    const RecordSpec& spec;
    std::vector<std::string> required;
  };
  const std::vector<Case> cases = {
      {locate_object_spec(), {"path", "ref"}},
      {find_references_spec(), {"path", "id"}},
      {rename_object_spec(), {"path", "old_id", "new_id"}},
      {describe_object_spec(), {"path", "ref"}},
      {outline_file_spec(), {"path", "file"}},
      {search_objects_spec(), {"path", "query"}},
      {validate_references_spec(), {"path"}},
      {get_tree_spec(), {"path"}},
      {query_sql_spec(), {"path", "sql"}},
      {dump_index_spec(), {"path"}},
      {traverse_graph_spec(), {"path", "start_id"}},
      {find_path_spec(), {"path", "from_id", "to_id"}},
      {describe_metamodel_spec(), {"path"}},
  };
  for (const auto& c : cases) {
    const Json schema = input_schema(c.spec);
    SCOPED_TRACE(std::string(c.spec.name));
    EXPECT_EQ(schema["required"].get<std::vector<std::string>>(), c.required);
    std::vector<std::string> keys;
    for (auto it = schema.begin(); it != schema.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"$schema", "title", "type", "properties", "required"}));
    for (const auto& [key, member] : schema["properties"].items()) {
      EXPECT_FALSE(member.contains("maximum")) << key;
      EXPECT_TRUE(member["type"].is_string()) << key;
    }
    EXPECT_FALSE(schema.contains("additionalProperties"));
  }
}

TEST(McpParams, GuideSchemaIsAnEmptyObjectSchema) {
  EXPECT_EQ(json::dump(empty_input_schema(), false), R"({"type":"object","properties":{}})");
}

std::string decode_message(const RecordSpec& spec, const std::string& arguments_json) {
  const Json args = json::parse(arguments_json).value.value();
  auto r = decode_arguments(spec, &args);
  if (auto* m = std::get_if<std::string>(&r)) return *m;
  return "ok";
}

TEST(McpParams, DecodingFailuresNameTheFirstProblem) {
  struct Case {
    const RecordSpec& spec;
    std::string arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {query_sql_spec(), "{}", "missing field `path`"},
      {query_sql_spec(), "null", "missing field `path`"},
      {query_sql_spec(), R"({"path":null,"sql":"x"})", "invalid type: null, expected a string"},
      {query_sql_spec(), R"({"Path":"x","sql":"x"})", "missing field `path`"},
      {query_sql_spec(), R"({"path ":"x","sql":"x"})", "missing field `path`"},
      {query_sql_spec(), R"({"path":"x"})", "missing field `sql`"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":-1})", "invalid value: integer `-1`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":"10"})", "invalid type: string \"10\", expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":true})", "invalid type: boolean `true`, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":[1]})", "invalid type: sequence, expected u32"},
      {query_sql_spec(), R"({"path":"","sql":"","limit":{}})", "invalid type: map, expected u32"},
      {query_sql_spec(), R"({"limit":-1,"path":5})", "invalid value: integer `-1`, expected u32"},
      {query_sql_spec(), R"({"path":5,"limit":-1})", "invalid type: integer `5`, expected a string"},
      {query_sql_spec(), R"({"path":"a\"b\\c\n","sql":7})", "invalid type: integer `7`, expected a string"},
      {query_sql_spec(), R"({"path":"p","sql":"a\"b\\c\n\u0001"})", "ok"},
      {query_sql_spec(), R"({"path":["p"],"sql":"s"})", "invalid type: sequence, expected a string"},
      {get_tree_spec(), R"({"path":"p","cursor":{"x":1}})", "invalid type: map, expected a string"},
      {get_tree_spec(), R"({"path":"p","cursor":"q\"\\"})", "ok"},
      {find_path_spec(), R"({"path":"p"})", "missing field `from_id`"},
      {find_path_spec(), R"({})", "missing field `path`"},
      {rename_object_spec(), R"({"path":"p"})", "missing field `old_id`"},
      {traverse_graph_spec(), R"({"path":"p","start_id":"a","direction":"sideways","depth":500})", "ok"},
      {query_sql_spec(), R"({"path":"p","sql":"s","extra":[1,{"a":2}],"limit":null})", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_message(c.spec, c.arguments), c.message) << c.arguments;
  }
}

TEST(McpParams, StringDescriptionsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(describe_json_value(Json("a\"b\\c\n\t\x01")), "string \"a\\\"b\\\\c\\n\\t\\u{1}\"");
  EXPECT_EQ(describe_json_value(Json(-3)), "integer `-3`");
}

TEST(McpParams, DecodedValuesReachTheRecords) {
  const Json args = json::parse(R"({"limit":"x","path":" p ","query":"","namespace":null,"cursor":"","limit":5})")
                        .value.value();
  auto r = decode_arguments(search_objects_spec(), &args);
  ASSERT_TRUE(std::holds_alternative<DecodedArguments>(r)) << std::get<std::string>(r);
  const auto p = to_search_objects(std::get<DecodedArguments>(r));
  EXPECT_EQ(p.path, " p ");
  EXPECT_EQ(p.query, "");
  EXPECT_FALSE(p.namespace_.has_value());
  ASSERT_TRUE(p.cursor.has_value());
  EXPECT_EQ(*p.cursor, "");
  EXPECT_EQ(p.limit, std::optional<std::uint32_t>(5));

  const Json bounds = json::parse(R"({"path":"p","sql":"s","limit":4294967295,"offset":0})").value.value();
  const auto q = to_query_sql(std::get<DecodedArguments>(decode_arguments(query_sql_spec(), &bounds)));
  EXPECT_EQ(q.limit, std::optional<std::uint32_t>(4294967295u));
  EXPECT_EQ(q.offset, std::optional<std::uint32_t>(0));
}

}  // namespace
}  // namespace zymc::mcp
