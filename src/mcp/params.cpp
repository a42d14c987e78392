/*
 * Declares the arguments each tool accepts and turns incoming JSON into typed parameters. One
 * RecordSpec per tool drives both directions: input_schema publishes it to the client, and
 * decode_arguments checks a call against it, so the two stay in step when a member is added.
 * Decoding yields either an error text or a DecodedArguments, whose accessors the to_... functions
 * then read by key to fill the ops structs. Those keys are plain strings repeated in the spec and
 * in the converter, so a renamed key has to change in both places.
 */
#include "mcp/params.hpp"

#include <cstdio>

namespace zymc::mcp {
namespace {

constexpr std::string_view kPathDescription =
    "Any file or directory inside the target ZYMC workspace (locates the workspace root).";
constexpr std::string_view kPageCursor =
    "Opaque pagination cursor from a previous response's next_cursor; results resume strictly after it.";
constexpr std::string_view kResultLimit = "Maximum number of results to return (1-1000, default 200).";
constexpr std::string_view kEdgeTypeFilter = "Optional: only follow references whose field name equals this.";

// Short names keep the spec tables below readable; T marks a required member, O and N optional
// ones.
constexpr MemberType T = MemberType::Text;
constexpr MemberType O = MemberType::OptionalText;
constexpr MemberType N = MemberType::OptionalU32;

// Puts "path" in front of the given members, so every spec built here requires it and the tables
// below leave it out. Being first, it is also the first member reported when several are missing.
RecordSpec make_spec(std::string_view name, std::vector<MemberSpec> members) {
  members.insert(members.begin(), MemberSpec{"path", T, kPathDescription});
  return RecordSpec{name, std::move(members)};
}

// Mirrors the rules of decode_arguments for one member: the types marked nullable are those for
// which the decoder accepts null. A new MemberType needs a case in both switches.
Json member_schema(const MemberSpec& m) {
  Json s = Json::object();
  s["description"] = m.description;
  switch (m.type) {
    case MemberType::Text:
      s["type"] = "string";
      break;
    case MemberType::OptionalText:
      s["type"] = "string";
      s["nullable"] = true;
      break;
    case MemberType::OptionalU32:
      s["type"] = "integer";
      s["format"] = "uint32";
      // Only the lower bound is published; values above the 32-bit range are refused when the call
      // is decoded.
      s["minimum"] = 0;
      s["nullable"] = true;
      break;
  }
  return s;
}

// A text as a string literal: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20" test
    // below. The unsigned copy keeps them out of it, so multi-byte UTF-8 text goes through
    // unescaped.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(u));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

// For the number 5 where text is needed this gives: invalid type: integer `5`, expected a string.
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

}  // namespace

// Like the other spec functions, this builds its table on the first call and returns the same
// object afterwards, so callers may keep the reference for the life of the program.
const RecordSpec& locate_object_spec() {
  static const RecordSpec spec = make_spec(
      "LocateObjectParams",
      {{"ref", T,
        "Object reference: a bare id ('users'), namespaced ('storage:users'), kind-qualified, or a field "
        "dot-path ('users.email'). A leading '#' is optional."}});
  return spec;
}

const RecordSpec& find_references_spec() {
  static const RecordSpec spec = make_spec(
      "FindReferencesParams", {{"id", T, "Object id to find references to (e.g. 'users'). Leading '#' is optional."},
                               {"limit", N, kResultLimit},
                               {"cursor", O, kPageCursor}});
  return spec;
}

const RecordSpec& rename_object_spec() {
  static const RecordSpec spec =
      make_spec("RenameObjectParams",
                {{"old_id", T, "Current object id to rename (e.g. 'team'). Descendants cascade."},
                 {"new_id", T, "New id. Allowed characters: alphanumeric, dash, underscore, dot."}});
  return spec;
}

const RecordSpec& describe_object_spec() {
  static const RecordSpec spec = make_spec(
      "DescribeObjectParams",
      {{"ref", T,
        "Object reference: a bare id, namespaced, kind-qualified, or a field dot-path ('users.email'). Leading "
        "'#' optional."}});
  return spec;
}

const RecordSpec& outline_file_spec() {
  static const RecordSpec spec = make_spec(
      "OutlineFileParams",
      {{"file", T, "Relative path of the file to outline within the workspace (e.g. 'schema.zym.md')."}});
  return spec;
}

// The limits quoted in these descriptions inform the client only. Decoding accepts any unsigned
// 32-bit number, including 0, and leaves an absent limit unset instead of filling in the default.
const RecordSpec& search_objects_spec() {
  static const RecordSpec spec =
      make_spec("SearchObjectsParams", {{"query", T, "Case-insensitive substring matched against each object's id and name."},
                                        {"namespace", O, "Optional: limit results to this namespace."},
                                        {"limit", N, kResultLimit},
                                        {"cursor", O, kPageCursor}});
  return spec;
}

const RecordSpec& validate_references_spec() {
  static const RecordSpec spec = make_spec(
      "ValidateReferencesParams",
      {{"file", O, "Optional: limit the check to this relative file path within the workspace."}});
  return spec;
}

const RecordSpec& get_tree_spec() {
  static const RecordSpec spec = make_spec(
      "GetTreeParams",
      {{"namespace", O, "Optional: limit the node stream to this namespace."},
       {"limit", N, "Maximum number of nodes to return per page (1-1000, default 200)."},
       {"cursor", O,
        "Opaque pagination cursor from a previous response's next_cursor; the pre-order node stream resumes "
        "strictly after it."}});
  return spec;
}

// This spec pages by a numeric offset, where the other paged tools take an opaque text cursor.
const RecordSpec& query_sql_spec() {
  static const RecordSpec spec = make_spec(
      "QuerySqlParams",
      {{"sql", T,
        "A read-only SELECT over the 'objects' and 'edges' tables, or '#query_id' to run a stored Query "
        "object's SQL."},
       {"limit", N, "Maximum number of rows to return (1-1000, default 200)."},
       {"offset", N, "Number of rows to skip for pagination (default 0)."}});
  return spec;
}

const RecordSpec& dump_index_spec() {
  static const RecordSpec spec =
      make_spec("DumpIndexParams", {{"namespace", O, "Optional: filter objects to this namespace."},
                                    {"kind", O, "Optional: filter objects to this __kind."},
                                    {"limit", N, "Maximum number of objects to return (1-1000, default 200)."},
                                    {"cursor", O, kPageCursor}});
  return spec;
}

const RecordSpec& traverse_graph_spec() {
  static const RecordSpec spec = make_spec(
      "TraverseGraphParams",
      {{"start_id", T, "Object id to start the walk from (e.g. 'users')."},
       {"direction", O, "Which references to follow: 'outgoing' (default), 'incoming', or 'both'."},
       {"depth", N, "Maximum hops from the start object (1-50, default 3)."},
       {"edge_type", O, kEdgeTypeFilter}});
  return spec;
}

const RecordSpec& find_path_spec() {
  static const RecordSpec spec = make_spec(
      "FindPathParams",
      {{"from_id", T, "Source object id."}, {"to_id", T, "Target object id."}, {"edge_type", O, kEdgeTypeFilter}});
  return spec;
}

const RecordSpec& describe_metamodel_spec() {
  static const RecordSpec spec =
      make_spec("DescribeMetamodelParams", {{"namespace", O, "Optional: limit the summary to this namespace."}});
  return spec;
}

// Builds the schema object from the spec alone. Every member appears under "properties", while
// "required" holds just the Text ones; for locate_object_spec that is "path" and "ref". Extra
// properties are not forbidden, which matches the decoder skipping unknown keys.
Json input_schema(const RecordSpec& spec) {
  Json schema = Json::object();
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["title"] = spec.name;
  schema["type"] = "object";
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& m : spec.members) {
    properties[std::string(m.key)] = member_schema(m);
    if (m.type == MemberType::Text) required.push_back(m.key);
  }
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);
  return schema;
}

// The schema for a call that takes no arguments: an object with no properties, and no "required"
// list.
Json empty_input_schema() {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = Json::object();
  return schema;
}

// Words a value for an error message. Scalars are quoted with their content, such as boolean
// `true`, but arrays and objects are named by type only, which keeps a large argument out of the
// message.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Unsigned numbers have their own case because those above the signed 64-bit maximum would
    // come out wrong if read as int64_t.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + json::format_double(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + string_literal(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Returns the decoded members, or the text of the first error met. The arguments are walked before
// the required members are checked, so a wrong type is reported ahead of a missing field. A
// present but empty string counts as given.
std::variant<DecodedArguments, std::string> decode_arguments(const RecordSpec& spec, const Json* arguments) {
  DecodedArguments out;
  static const Json kEmpty = Json::object();
  // A null pointer or a value that is not an object is treated as an empty object, so such a call
  // fails with "missing field `path`" and not with a type error. Both branches are const lvalues,
  // so nothing is copied.
  const Json& args = arguments && arguments->is_object() ? *arguments : kEmpty;
  for (auto it = args.begin(); it != args.end(); ++it) {
    const MemberSpec* member = nullptr;
    for (const auto& m : spec.members) {
      if (m.key == it.key()) {
        member = &m;
        break;
      }
    }
    // Unknown keys are ignored, whatever their value.
    if (!member) continue;
    const Json& v = it.value();
    const std::string key(member->key);
    switch (member->type) {
      case MemberType::Text:
      case MemberType::OptionalText:
        if (v.is_string()) {
          // For an optional member, null leaves no entry and so reads the same as an absent key.
          // For a required one, null falls through to the type error.
          out.texts[key] = v.get<std::string>();
        } else if (v.is_null() && member->type == MemberType::OptionalText) {
          out.texts.erase(key);
        } else {
          return invalid_type(v, "a string");
        }
        break;
      case MemberType::OptionalU32:
        if (v.is_null()) {
          out.numbers.erase(key);
        } else if (v.is_number_unsigned()) {
          const auto n = v.get<std::uint64_t>();
          // 4294967295 is the largest value accepted; 4294967296 is refused here, before the cast
          // could wrap it to 0.
          if (n > 0xFFFFFFFFull) return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
          out.numbers[key] = static_cast<std::uint32_t>(n);
        } else if (v.is_number_integer()) {
          // Reached by integers stored as signed, so -1 is reported as an invalid value. A float
          // such as 3.0 is not converted and ends in the type error below.
          const auto n = v.get<std::int64_t>();
          if (n < 0 || n > 0xFFFFFFFFll) return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
          out.numbers[key] = static_cast<std::uint32_t>(n);
        } else {
          return invalid_type(v, "u32");
        }
        break;
    }
  }
  // Reports the first missing member in spec order.
  for (const auto& m : spec.members) {
    if (m.type == MemberType::Text && !out.texts.contains(m.key)) {
      return "missing field `" + std::string(m.key) + "`";
    }
  }
  return out;
}

// An absent key gives an empty string. That cannot happen for a required member after a successful
// decode, but a mistyped key would go unnoticed, and optional members need optional_text to tell
// absent from empty.
std::string DecodedArguments::text(std::string_view key) const {
  const auto it = texts.find(key);
  return it == texts.end() ? std::string() : it->second;
}

std::optional<std::string> DecodedArguments::optional_text(std::string_view key) const {
  const auto it = texts.find(key);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> DecodedArguments::number(std::string_view key) const {
  const auto it = numbers.find(key);
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}

// The converters fill their structs by position, so the order of the values must follow the order
// of the struct's fields. Swapping two of the same type, such as old_id and new_id, would still
// compile.
ops::LocateObjectParams to_locate_object(const DecodedArguments& a) { return {a.text("path"), a.text("ref")}; }
ops::FindReferencesParams to_find_references(const DecodedArguments& a) {
  return {a.text("path"), a.text("id"), a.number("limit"), a.optional_text("cursor")};
}
ops::RenameObjectParams to_rename_object(const DecodedArguments& a) {
  return {a.text("path"), a.text("old_id"), a.text("new_id")};
}
ops::DescribeObjectParams to_describe_object(const DecodedArguments& a) { return {a.text("path"), a.text("ref")}; }
ops::OutlineFileParams to_outline_file(const DecodedArguments& a) { return {a.text("path"), a.text("file")}; }
ops::SearchObjectsParams to_search_objects(const DecodedArguments& a) {
  return {a.text("path"), a.text("query"), a.optional_text("namespace"), a.number("limit"), a.optional_text("cursor")};
}
ops::ValidateReferencesParams to_validate_references(const DecodedArguments& a) {
  return {a.text("path"), a.optional_text("file")};
}
ops::GetTreeParams to_get_tree(const DecodedArguments& a) {
  return {a.text("path"), a.optional_text("namespace"), a.number("limit"), a.optional_text("cursor")};
}
// Both numbers have the same optional type, so only their order tells limit from offset.
ops::QuerySqlParams to_query_sql(const DecodedArguments& a) {
  return {a.text("path"), a.text("sql"), a.number("limit"), a.number("offset")};
}
ops::DumpIndexParams to_dump_index(const DecodedArguments& a) {
  return {a.text("path"), a.optional_text("namespace"), a.optional_text("kind"), a.number("limit"),
          a.optional_text("cursor")};
}
ops::TraverseGraphParams to_traverse_graph(const DecodedArguments& a) {
  return {a.text("path"), a.text("start_id"), a.optional_text("direction"), a.number("depth"),
          a.optional_text("edge_type")};
}
// The source comes before the target; exchanging them would ask for the path in the opposite
// direction.
ops::FindPathParams to_find_path(const DecodedArguments& a) {
  return {a.text("path"), a.text("from_id"), a.text("to_id"), a.optional_text("edge_type")};
}
ops::DescribeMetamodelParams to_describe_metamodel(const DecodedArguments& a) {
  return {a.text("path"), a.optional_text("namespace")};
}

}  // namespace zymc::mcp
