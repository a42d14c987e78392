// The tools that hand their record to a core operation over the call's index context.
#include "core/ops/describe.hpp"
#include "core/ops/dump.hpp"
#include "core/ops/limits.hpp"
#include "core/ops/outline.hpp"
#include "core/ops/query.hpp"
#include "core/ops/references.hpp"
#include "core/ops/rename_plan.hpp"
#include "core/ops/search.hpp"
#include "core/ops/tree.hpp"
#include "core/ops/validate.hpp"
#include "mcp/core_calls.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tool_result.hpp"

namespace zymc::mcp {

using core::ops::IndexContext;

Json tree_page(const IndexContext& context, const std::optional<std::string>& ns, std::uint64_t page_size,
               const std::optional<std::string>& cursor) {
  return core::ops::get_tree(context.workspace.objects, ns, page_size, cursor);
}

Json describe_in_context(const IndexContext& context, const std::string& ref) {
  return core::ops::describe_object(context.workspace.objects, ref);
}

Json validate_in_context(const IndexContext& context, const std::optional<std::string>& file) {
  return core::ops::validate_workspace(context.root, context.workspace,
                                       file ? std::optional<std::string_view>(*file) : std::nullopt)
      .envelope;
}

Json find_references_tool(const core::ops::FindReferencesParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    return core::ops::find_references(c.workspace.objects, p.id, core::ops::effective_limit(p.limit), p.cursor);
  });
}

Json rename_object_tool(const core::ops::RenameObjectParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return core::ops::plan_rename(c, p.old_id, p.new_id); });
}

Json describe_object_tool(const core::ops::DescribeObjectParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return describe_in_context(c, p.ref); });
}

Json outline_file_tool(const core::ops::OutlineFileParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return core::ops::outline_file(c, p.file); });
}

Json search_objects_tool(const core::ops::SearchObjectsParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    return core::ops::search_objects(c, p.query, p.namespace_, p.limit, p.cursor);
  });
}

Json get_tree_tool(const core::ops::GetTreeParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    return tree_page(c, p.namespace_, core::ops::effective_limit(p.limit), p.cursor);
  });
}

Json query_sql_tool(const core::ops::QuerySqlParams& p) {
  return with_tool_context(p.path,
                           [&](IndexContext& c) { return core::ops::query_sql(c, p.sql, p.limit, p.offset); });
}

Json dump_index_tool(const core::ops::DumpIndexParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    return core::ops::dump_index(c, p.namespace_, p.kind, p.limit, p.cursor);
  });
}

}  // namespace zymc::mcp
