// The argument records of the MCP tools. Each member is one key of the tool's `arguments`
// object, spelled as the key (a trailing "_" stands for a key that is a C++ word). Required
// texts are plain strings; optional members are std::optional. Ranges and defaults named
// in the tool descriptions are applied by the operations, not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zymc::mcp {

struct LocateObjectParams {
  std::string path;
  std::string ref;
};

struct FindReferencesParams {
  std::string path;
  std::string id;
  std::optional<std::uint32_t> limit;
  std::optional<std::string> cursor;
};

struct RenameObjectParams {
  std::string path;
  std::string old_id;
  std::string new_id;
};

struct DescribeObjectParams {
  std::string path;
  std::string ref;
};

struct OutlineFileParams {
  std::string path;
  std::string file;
};

struct SearchObjectsParams {
  std::string path;
  std::string query;
  std::optional<std::string> namespace_;  // JSON key "namespace"
  std::optional<std::uint32_t> limit;
  std::optional<std::string> cursor;
};

struct ValidateReferencesParams {
  std::string path;
  std::optional<std::string> file;
};

struct GetTreeParams {
  std::string path;
  std::optional<std::string> namespace_;  // JSON key "namespace"
  std::optional<std::uint32_t> limit;
  std::optional<std::string> cursor;
};

struct QuerySqlParams {
  std::string path;
  std::string sql;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct DumpIndexParams {
  std::string path;
  std::optional<std::string> namespace_;  // JSON key "namespace"
  std::optional<std::string> kind;
  std::optional<std::uint32_t> limit;
  std::optional<std::string> cursor;
};

struct TraverseGraphParams {
  std::string path;
  std::string start_id;
  std::optional<std::string> direction;
  std::optional<std::uint32_t> depth;
  std::optional<std::string> edge_type;
};

struct FindPathParams {
  std::string path;
  std::string from_id;
  std::string to_id;
  std::optional<std::string> edge_type;
};

struct DescribeMetamodelParams {
  std::string path;
  std::optional<std::string> namespace_;  // JSON key "namespace"
};

}  // namespace zymc::mcp
