// The tools answered by the server itself (location, graph, metamodel, validation, the
// guide); the others hand their record to an operation (core_tools.cpp).
#include "mcp/tool_bodies.hpp"

#include "mcp/core_calls.hpp"
#include "mcp/graph_walk.hpp"
#include "mcp/guide.hpp"
#include "mcp/locate.hpp"
#include "mcp/tool_result.hpp"
#include "refs/metamodel.hpp"

namespace zymc::mcp {

using ops::IndexContext;

// Only the context's object list and the reference text go on to the lookup; the text is neither
// trimmed nor stripped of a leading '#' here.
Json locate_object_tool(const ops::LocateObjectParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) { return locate_object(c.workspace.objects, p.ref); });
}

Json traverse_graph_tool(const ops::TraverseGraphParams& p) {
  // The optional direction, depth and edge type are handed on unset when the call left them out,
  // so no default is chosen here.
  return with_tool_context(p.path, [&](IndexContext& c) {
    return traverse_graph(c.workspace.objects, p.start_id, p.direction, p.depth, p.edge_type);
  });
}

Json find_path_tool(const ops::FindPathParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    return find_path(c.workspace.objects, p.from_id, p.to_id, p.edge_type);
  });
}

Json describe_metamodel_tool(const ops::DescribeMetamodelParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
    // The view borrows the text inside p, so p must stay alive until describe_metamodel has
    // returned.
    return refs::describe_metamodel(c.workspace.objects,
                                    p.namespace_ ? std::optional<std::string_view>(*p.namespace_) : std::nullopt);
  });
}

Json validate_references_tool(const ops::ValidateReferencesParams& p) {
  return with_tool_context(p.path, [&](IndexContext& c) {
return validate_in_context(c, p.file);
  });
}

// Needs no path and opens no context; the guide goes out as plain text rather than as an envelope.
Json get_guide_tool() { return text_tool_result(std::string(agent_guide()), false); }

}  // namespace zymc::mcp
