// The JSON that the MCP tools and resources write for the operations' results, and the
// envelope of an operation's outcome.
#pragma once

#include "json/json.hpp"
#include "mcp/envelope.hpp"
#include "ops/describe.hpp"
#include "ops/dump.hpp"
#include "ops/graph_walk.hpp"
#include "ops/error.hpp"
#include "ops/locate.hpp"
#include "ops/outline.hpp"
#include "ops/query.hpp"
#include "ops/references.hpp"
#include "ops/rename_plan.hpp"
#include "ops/search.hpp"
#include "ops/tree.hpp"
#include "ops/validate.hpp"
#include "refs/graph.hpp"
#include "refs/metamodel.hpp"
#include "refs/pages.hpp"

namespace zymc::mcp {

// {"items", "limit", "offset", "truncated"} and "remaining" only when truncated.
Json paginated_to_json(refs::Paginated<Json> page);

// {"columns"...} after the rows as maps of column to value, paged as above.
Json to_json(ops::QueryPage page);
Json to_json(ops::DumpResult dump);
Json to_json(ops::TreePage page);
Json to_json(ops::SearchPage page);
Json to_json(const ops::OutlineResult& outline);
Json to_json(ops::Description description);
Json to_json(ops::ReferencePage page);
Json to_json(ops::RenamePlan plan);
Json to_json(ops::ValidationReport report);
Json to_json(const refs::Metamodel& model);
Json to_json(const ops::Location& location);
Json to_json(const ops::GraphWalk& walk);  // traverse_result_json
Json to_json(const ops::GraphPath& path);  // path_result_json

// {"file", "line", "old_text", "new_text", "kind"}.
Json rename_edit_json(const ops::RenameEdit& edit);

// {"id", "kind", "namespace", "label", "file", "line"}.
Json node_card_json(const refs::GraphNode& node);
// {"source", "target", "edge_type", "source_field"}.
Json edge_json(const refs::GraphEdge& edge);
// {"nodes": cards, "edges": edge maps, "length": number of edges}.
Json path_result_json(const refs::Subgraph& path);
// The node cards paged at 200 from offset 0, then "edges" capped at 200 with
// "edges_truncated" and, when cut, "edges_remaining".
Json traverse_result_json(const refs::Subgraph& walk);

// The success envelope of an operation's result, or the error envelope of its error.
template <typename T>
Json envelope_of(ops::Outcome<T> outcome) {
  if (!outcome) return error_envelope(outcome.error());
  return success_envelope(to_json(std::move(outcome).value()));
}

// The success envelope of the result of an operation that cannot fail.
template <typename T>
Json envelope_of(T result) {
  return success_envelope(to_json(std::move(result)));
}

}  // namespace zymc::mcp
