// The bodies of the MCP tools. Each takes its decoded argument record and returns the
// tool result; failures travel inside the result, never as protocol errors.
#pragma once

#include "core/ops/params.hpp"
#include "json/json.hpp"

namespace zymc::mcp {

Json locate_object_tool(const core::ops::LocateObjectParams& p);
Json find_references_tool(const core::ops::FindReferencesParams& p);
Json rename_object_tool(const core::ops::RenameObjectParams& p);
Json describe_object_tool(const core::ops::DescribeObjectParams& p);
Json outline_file_tool(const core::ops::OutlineFileParams& p);
Json search_objects_tool(const core::ops::SearchObjectsParams& p);
Json validate_references_tool(const core::ops::ValidateReferencesParams& p);
Json get_tree_tool(const core::ops::GetTreeParams& p);
Json query_sql_tool(const core::ops::QuerySqlParams& p);
Json dump_index_tool(const core::ops::DumpIndexParams& p);
Json traverse_graph_tool(const core::ops::TraverseGraphParams& p);
Json find_path_tool(const core::ops::FindPathParams& p);
Json describe_metamodel_tool(const core::ops::DescribeMetamodelParams& p);
Json get_guide_tool();

}  // namespace zymc::mcp
