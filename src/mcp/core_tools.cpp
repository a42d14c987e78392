// The tools that hand their record to an operation over the call's index context.
#include "mcp/core_calls.hpp"
#include "mcp/tool_bodies.hpp"
#include "mcp/tool_result.hpp"
#include "ops/describe.hpp"
#include "ops/dump.hpp"
#include "ops/limits.hpp"
#include "ops/outline.hpp"
#include "ops/query.hpp"
#include "ops/references.hpp"
#include "ops/rename_plan.hpp"
#include "ops/search.hpp"
#include "ops/tree.hpp"
#include "ops/validate.hpp"

namespace zymc::mcp {

using ops::IndexContext;

// This overload takes a page size that is already settled, not the caller's optional limit:
// get_tree_tool runs p.limit through ops::effective_limit before it calls here.
Json tree_page(const IndexContext& context, const std::optional<std::string>& ns, std::uint64_t page_size,
               const std::optional<std::string>& cursor) {
  return ops::get_tree(context.workspace.objects, ns, page_size, cursor);
}

// Takes the open context instead of a path, so that code which already holds one can ask for a
// card without going through with_tool_context again.
Json describe_in_context(const IndexContext& context, const std::string& ref) {
  return ops::describe_object(context.workspace.objects, ref);
}

// Validation needs the root and the whole workspace, not just the objects. Of what the operation
// returns only the envelope is passed on; the rest is dropped here.
Json validate_in_context(const IndexContext& context, const std::optional<std::string>& file) {
  return ops::validate_workspace(context.root, context.workspace,
                                 file ? std::optional<std::string_view>(*file) : std::nullopt)
      .envelope;
}

// The tools below share this pattern: p.path goes to with_tool_context, and the lambda does the
// work on the context it is given. The lambda captures `p` by reference, so it must have run by
// the time the tool returns and must not be stored for later.
Json find_references_tool(const ops::FindReferencesParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    // The optional limit is turned into a definite page size here, because the operation is given
    // a number and not the caller's optional value.
    return ops::find_references(c.workspace.objects, p.id, ops::effective_limit(p.limit), p.cursor);
  });
}

// The old id goes first and the new one second; a swap would ask for the opposite rename. This
// operation gets the whole context, not just the object list that find_references works on.
Json rename_object_tool(const ops::RenameObjectParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return ops::plan_rename(c, p.old_id, p.new_id); });
}

// Goes through describe_in_context instead of calling the operation itself, which keeps the choice
// of what is read from the context in one place.
Json describe_object_tool(const ops::DescribeObjectParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return describe_in_context(c, p.ref); });
}

// p.path and p.file play different parts: the first selects the context, the second names the file
// to outline within it and is passed on as given.
Json outline_file_tool(const ops::OutlineFileParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return ops::outline_file(c, p.file); });
}

// The limit is passed on as the caller gave it, unlike in find_references_tool and get_tree_tool,
// so any default or cap for a search has to come from the operation.
Json search_objects_tool(const ops::SearchObjectsParams& p) {
  return with_tool_context(
      p.path, [&](IndexContext& c) { return ops::search_objects(c, p.query, p.namespace_, p.limit, p.cursor); });
}

// The namespace filter and the cursor are forwarded unchanged; only the limit is settled first,
// which selects the tree_page overload with a plain page size.
Json get_tree_tool(const ops::GetTreeParams& p) {
  return with_tool_context(
      p.path, [&](IndexContext& c) { return tree_page(c, p.namespace_, ops::effective_limit(p.limit), p.cursor); });
}

// Paging works by row offset here, not by cursor as in the other paged tools of this file. A
// caller moves on by raising p.offset, and rows keep their places between calls only if the
// statement itself orders them.
Json query_sql_tool(const ops::QuerySqlParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return ops::query_sql(c, p.sql, p.limit, p.offset); });
}

// The namespace and the kind are both handed to the operation as received, as are the limit and
// the cursor, so combining the filters and bounding the page is the operation's work.
Json dump_index_tool(const ops::DumpIndexParams& p) {
  return with_tool_context(
      p.path, [&](IndexContext& c) { return ops::dump_index(c, p.namespace_, p.kind, p.limit, p.cursor); });
}

}  // namespace zymc::mcp
