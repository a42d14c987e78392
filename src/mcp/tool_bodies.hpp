// The bodies of the MCP tools. Each takes its decoded argument record and returns the
// tool result; failures travel inside the result, never as protocol errors.
#pragma once

#include "json/json.hpp"
#include "ops/params.hpp"

namespace zymc::mcp {

Json locate_object_tool(const ops::LocateObjectParams& p);
Json find_references_tool(const ops::FindReferencesParams& p);
Json rename_object_tool(const ops::RenameObjectParams& p);
Json describe_object_tool(const ops::DescribeObjectParams& p);
Json outline_file_tool(const ops::OutlineFileParams& p);
Json search_objects_tool(const ops::SearchObjectsParams& p);
Json validate_references_tool(const ops::ValidateReferencesParams& p);
Json get_tree_tool(const ops::GetTreeParams& p);
Json query_sql_tool(const ops::QuerySqlParams& p);
Json dump_index_tool(const ops::DumpIndexParams& p);
Json traverse_graph_tool(const ops::TraverseGraphParams& p);
Json find_path_tool(const ops::FindPathParams& p);
Json describe_metamodel_tool(const ops::DescribeMetamodelParams& p);
Json get_guide_tool();

}  // namespace zymc::mcp
