// The argument records of the MCP tools as the server sees them: the members of each
// record (key, type, description), the input schema published for it, and the decoding
// of a call's `arguments` object into the record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "ops/params.hpp"

namespace zymc::mcp {

enum class MemberType : std::uint8_t { Text, OptionalText, OptionalU32 };

struct MemberSpec {
  std::string_view key;
  MemberType type;
  std::string_view description;
};

struct RecordSpec {
  std::string_view name;  // the schema title
  std::vector<MemberSpec> members;
};

// The thirteen records, in registration order.
const RecordSpec& locate_object_spec();
const RecordSpec& find_references_spec();
const RecordSpec& rename_object_spec();
const RecordSpec& describe_object_spec();
const RecordSpec& outline_file_spec();
const RecordSpec& search_objects_spec();
const RecordSpec& validate_references_spec();
const RecordSpec& get_tree_spec();
const RecordSpec& query_sql_spec();
const RecordSpec& dump_index_spec();
const RecordSpec& traverse_graph_spec();
const RecordSpec& find_path_spec();
const RecordSpec& describe_metamodel_spec();

// The JSON Schema (2020-12) of a record: "$schema", "title", "type", "properties" with one
// member schema per member in declaration order, "required" with the text members.
Json input_schema(const RecordSpec& spec);
// The fixed schema of the tool that takes no arguments: {"type": "object", "properties": {}}.
Json empty_input_schema();

// The decoded members of one call: texts and numbers by key; optional members that were
// absent or null are missing.
struct DecodedArguments {
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::uint32_t, std::less<>> numbers;

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint32_t> number(std::string_view key) const;
};

// Decodes `arguments` (null or absent: an empty object) against the record. Entries are
// taken in order; a key that names no member is skipped unseen; the first value of the
// wrong type ends the decoding; then the first text member that was not supplied is
// reported missing. Failure: the decoder's message, such as "missing field `path`".
std::variant<DecodedArguments, std::string> decode_arguments(const RecordSpec& spec, const Json* arguments);

// The description of a JSON value inside "invalid type: {}, expected {}".
std::string describe_json_value(const Json& value);

// The decoded members as the operations' records.
ops::LocateObjectParams to_locate_object(const DecodedArguments& a);
ops::FindReferencesParams to_find_references(const DecodedArguments& a);
ops::RenameObjectParams to_rename_object(const DecodedArguments& a);
ops::DescribeObjectParams to_describe_object(const DecodedArguments& a);
ops::OutlineFileParams to_outline_file(const DecodedArguments& a);
ops::SearchObjectsParams to_search_objects(const DecodedArguments& a);
ops::ValidateReferencesParams to_validate_references(const DecodedArguments& a);
ops::GetTreeParams to_get_tree(const DecodedArguments& a);
ops::QuerySqlParams to_query_sql(const DecodedArguments& a);
ops::DumpIndexParams to_dump_index(const DecodedArguments& a);
ops::TraverseGraphParams to_traverse_graph(const DecodedArguments& a);
ops::FindPathParams to_find_path(const DecodedArguments& a);
ops::DescribeMetamodelParams to_describe_metamodel(const DecodedArguments& a);

}  // namespace zymc::mcp
