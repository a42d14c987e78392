/*
 * Pairs each tool's descriptor with the handler that answers its calls, and keeps the pairs in a
 * table searched by name. A call to a workspace tool has its arguments decoded into a record, a
 * context opened for the record's path, and the body's envelope turned into the tool result.
 * Arguments that do not decode leave as an RPC error, while a failed load or operation is reported
 * inside the tool result. Handlers carry their own copy of the server settings, so those must be
 * in place before the first tool is added.
 */
#include "mcp/tools.hpp"

#include "mcp/arguments.hpp"
#include "mcp/core_calls.hpp"
#include "mcp/guide.hpp"
#include "mcp/results.hpp"
#include "mcp/tool_params.hpp"
#include "mcp/tool_result.hpp"
#include "ops/dump.hpp"
#include "ops/graph_walk.hpp"
#include "ops/locate.hpp"
#include "ops/outline.hpp"
#include "ops/query.hpp"
#include "ops/references.hpp"
#include "ops/rename_plan.hpp"
#include "ops/search.hpp"
#include "refs/metamodel.hpp"

namespace zymc::mcp {
namespace {

using ops::IndexContext;

// Shared by the tools that page with a cursor, so their schemas describe it in the same words; the
// tree tool has its own text because it resumes in a node stream.
constexpr std::string_view kPageCursor =
    "Opaque pagination cursor from a previous response's next_cursor; results resume strictly after it.";
// The range and the default are only told to the client here; the bodies below pass the optional
// limit on without clamping it or filling it in.
constexpr std::string_view kResultLimit = "Maximum number of results to return (1-1000, default 200).";
constexpr std::string_view kEdgeTypeFilter = "Optional: only follow references whose field name equals this.";

Json descriptor(std::string_view name, std::string_view description, Json schema) {
  Json d = Json::object();
  d["name"] = name;
  d["description"] = description;
  d["inputSchema"] = std::move(schema);
  return d;
}

// An absent text stays absent, and an empty one becomes a present, empty view. The view borrows
// the string's characters, so the record that owns them must outlive every use of the result.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Adds one workspace tool: its arguments decoded straight into the record P, then the body
// run over the index context of the record's path; arguments that do not decode are the
// call's invalid-params error.
template <class P, class Body>
void add_tool(McpServer& server, std::string_view name, std::string_view description, ArgumentRecord<P> record,
              Body body) {
  // Taken before the record is moved into the handler below; a record already moved from could no
  // longer be relied on to describe its fields.
  Json schema = record.schema();
  // The handler owns its record, body and settings and holds no reference to the server, so it
  // stays valid when the server is moved. Later changes to server.settings do not reach a handler
  // that is already registered. The cache and runner set at start-up are pointers, so every copy
  // still shares the same ones.
  server.tools.add({descriptor(name, description, std::move(schema)),
                    [record = std::move(record), body, settings = server.settings](const Json& arguments) -> ToolOutcome {
                      auto decoded = record.decode(&arguments);
                      // Decoding yields either the record or a message. This test runs before any
                      // workspace is opened, so a malformed call costs no load.
                      if (auto* message = std::get_if<std::string>(&decoded)) {
                        return rpc::RpcError{rpc::kInvalidParams, "failed to deserialize parameters: " + *message};
                      }
                      // Refers into the local variant rather than copying the record, which is
                      // sound because the body has finished before the handler returns.
                      const P& p = std::get<P>(decoded);
                      // Each call opens its own context, and the body runs inside the frame's try
                      // block, so an exception it throws becomes an internal-error envelope.
                      // Decoding happens outside that block and is not covered by it.
                      return with_tool_context(p.path, settings, [&](IndexContext& c) { return body(c, p); });
                    }});
}

}  // namespace

// Keeps one entry for each name: by_name_ maps a name to its index in entries_, and the vector
// alone fixes the order. Both must change together, because find indexes the vector without a
// further check.
void ToolTable::add(ToolEntry entry) {
  // Copied out before the entry is moved, since the name is still needed as the map key
  // afterwards. The descriptor must hold a string under "name".
  const std::string name = entry.descriptor["name"].get<std::string>();
  if (const auto it = by_name_.find(name); it != by_name_.end()) {
    // A repeated name replaces the entry in place. If the name was registered third, index 2 gets
    // the new descriptor and handler, while the order, the size and the map stay as they were.
    entries_[it->second] = std::move(entry);
    return;
  }
  // The size before the push is the index the new entry will get: with two entries present, the
  // name maps to 2 and the push then fills slot 2. Pushing first would record 3, one past the end.
  by_name_.emplace(name, entries_.size());
  entries_.push_back(std::move(entry));
}

// The result is null for an unknown name. Otherwise it points into the vector, so a later add may
// leave it dangling when the storage grows; lookups belong after the table is complete.
const ToolEntry* ToolTable::find(std::string_view name) const {
  // The map is keyed by std::string without a transparent hash, so the view has to be copied into
  // a string for the lookup.
  const auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

McpServer build_tool_table(ops::ServeSettings settings) {
  McpServer server;
  // Must come before the first add_tool, which copies the settings into its handler, and before
  // the rename tool reads force_root; otherwise they would keep default settings.
  server.settings = std::move(settings);
  // The order of registration from here on is the order in which entries() lists the tools. Each
  // row binds JSON keys to members of the record its body receives.
  add_tool(server, "zymc_locate_object",
           "Locate WHERE a ZYM.md object is defined: returns its file, line, id, kind, and namespace. To read an "
           "object's fields/content instead, use zymc_describe_object.",
           ArgumentRecord<LocateObjectParams>(
               "LocateObjectParams",
               {{"ref", &LocateObjectParams::ref,
                 "Object reference: a bare id ('users'), namespaced ('storage:users'), kind-qualified, or a field "
                 "dot-path ('users.email'). A leading '#' is optional."}}),
           [](IndexContext& c, const LocateObjectParams& p) {
             // The operation's outcome is not yet an envelope; envelope_of makes it one, which
             // with_tool_context then turns into the tool result.
             return envelope_of(ops::locate_object(c.workspace.objects, p.ref));
           });
  add_tool(server, "zymc_find_references",
           "Find every place that references a ZYM.md object (reverse lookup). Returns each referring object's "
           "file, line, id, and kind. Resolves namespaced and hierarchical references by identity, not naive text "
           "matching.",
           ArgumentRecord<FindReferencesParams>(
               "FindReferencesParams",
               {{"id", &FindReferencesParams::id, "Object id to find references to (e.g. 'users'). Leading '#' is optional."},
                {"limit", &FindReferencesParams::limit, kResultLimit},
                {"cursor", &FindReferencesParams::cursor, kPageCursor}}),
           [](IndexContext& c, const FindReferencesParams& p) {
             // The limit and cursor stay optional all the way, so the operation can tell a first
             // page, with no cursor, from a continued one.
             return envelope_of(ops::find_references(c.workspace.objects, p.id, p.limit, p.cursor));
           });
  add_tool(server, "zymc_rename_object",
           "Preview a workspace-wide rename of a ZYM.md object as a diff \u2014 NO files are written. Returns the "
           "exact text edits (file, line, old_text, new_text) for the definition and every reference, cascading to "
           "descendant ids. Apply the returned edits yourself.",
           ArgumentRecord<RenameObjectParams>(
               "RenameObjectParams",
               {{"old_id", &RenameObjectParams::old_id, "Current object id to rename (e.g. 'team'). Descendants cascade."},
                {"new_id", &RenameObjectParams::new_id,
                 "New id. Allowed characters: alphanumeric, dash, underscore, dot."}}),
           [force_root = server.settings.force_root](IndexContext& c, const RenameObjectParams& p) {
             // A body receives only the context and the record, not the settings, so the force
             // root is captured separately when the tool is registered. The planner also takes the
             // whole context, not just the object list as the lookup tools do.
             return envelope_of(ops::plan_rename(c, p.old_id, p.new_id, force_root));
           });
  // The result of describe_in_context is passed on as a finished envelope, so this body does not
  // call envelope_of; wrapping it again would nest or break the answer.
  add_tool(server, "zymc_describe_object",
           "Describe WHAT a ZYM.md object is: returns its full card (label, id, kind, namespace, file, and all "
           "fields), or a single field's value and type when 'ref' is a dot-path like 'users.email'. For just the "
           "location, use zymc_locate_object.",
           ArgumentRecord<DescribeObjectParams>(
               "DescribeObjectParams",
               {{"ref", &DescribeObjectParams::ref,
                 "Object reference: a bare id, namespaced, kind-qualified, or a field dot-path ('users.email'). "
                 "Leading '#' optional."}}),
           [](IndexContext& c, const DescribeObjectParams& p) { return describe_in_context(c, p.ref); });
  add_tool(server, "zymc_outline_file",
           "Outline a single ZYM.md file as a nested tree of its objects (id, kind, name, line, children), ordered "
           "like the workspace tree. For the whole workspace use zymc_get_tree.",
           ArgumentRecord<OutlineFileParams>(
               "OutlineFileParams",
               {{"file", &OutlineFileParams::file,
                 "Relative path of the file to outline within the workspace (e.g. 'schema.zym.md')."}}),
           [](IndexContext& c, const OutlineFileParams& p) { return envelope_of(ops::outline_file(c, p.file)); });
  // The JSON key is "namespace" while the member is namespace_, because the bare word is reserved
  // in C++. The client sees the key, so the two spellings must be kept apart.
  add_tool(server, "zymc_search_objects",
           "Find objects whose id or name contains the query (case-insensitive substring). Returns matching "
           "objects with id, name, kind, file, line, and namespace. Use for fuzzy lookup when you don't know the "
           "exact id.",
           ArgumentRecord<SearchObjectsParams>(
               "SearchObjectsParams",
               {{"query", &SearchObjectsParams::query,
                 "Case-insensitive substring matched against each object's id and name."},
                {"namespace", &SearchObjectsParams::namespace_, "Optional: limit results to this namespace."},
                {"limit", &SearchObjectsParams::limit, kResultLimit},
                {"cursor", &SearchObjectsParams::cursor, kPageCursor}}),
           [](IndexContext& c, const SearchObjectsParams& p) {
             return envelope_of(ops::search_objects(c, p.query, p.namespace_, p.limit, p.cursor));
           });
  // The file is optional here, unlike in the outline tool, and its absence is passed on unchanged
  // to mean the whole workspace.
  add_tool(server, "zymc_validate_references",
           "Check the workspace (or one file) for broken or ambiguous references. Returns diagnostics, each with "
           "file, line, code (ZYMC001 = not-found, ZYMC002 = ambiguous, ZYMC009 = ambiguous between object and "
           "field), and a message.",
           ArgumentRecord<ValidateReferencesParams>(
               "ValidateReferencesParams",
               {{"file", &ValidateReferencesParams::file,
                 "Optional: limit the check to this relative file path within the workspace."}}),
           [](IndexContext& c, const ValidateReferencesParams& p) { return validate_in_context(c, p.file); });
  add_tool(server, "zymc_get_tree",
           "Get the workspace structure as a keyset-paginated pre-order node stream. Each node carries level + "
           "parent so the client rebuilds the hierarchy incrementally (load N nodes, scroll indefinitely). "
           "Optional 'namespace' filter; page with 'limit' + the opaque 'cursor' from the previous response.",
           ArgumentRecord<GetTreeParams>(
               "GetTreeParams",
               {{"namespace", &GetTreeParams::namespace_, "Optional: limit the node stream to this namespace."},
                {"limit", &GetTreeParams::limit, "Maximum number of nodes to return per page (1-1000, default 200)."},
                {"cursor", &GetTreeParams::cursor,
                 "Opaque pagination cursor from a previous response's next_cursor; the pre-order node stream "
                 "resumes strictly after it."}}),
           [](IndexContext& c, const GetTreeParams& p) {
             // As with describe_in_context, what tree_page returns already serves as the envelope.
             return tree_page(c, p.namespace_, p.limit, p.cursor);
           });
  add_tool(server, "zymc_query_sql",
           "Run a read-only SQL SELECT over the workspace's in-memory index. Tables: objects(__id, __kind, "
           "__label, __namespace, __file, __line, __parent, __level, data) and edges(source_id, target_id, "
           "edge_type, source_field). Pass '#query_id' to run a stored Query object's SQL. Use 'limit'/'offset' to "
           "page large results.",
           ArgumentRecord<QuerySqlParams>(
               "QuerySqlParams",
               {{"sql", &QuerySqlParams::sql,
                 "A read-only SELECT over the 'objects' and 'edges' tables, or '#query_id' to run a stored Query "
                 "object's SQL."},
                {"limit", &QuerySqlParams::limit, "Maximum number of rows to return (1-1000, default 200)."},
                {"offset", &QuerySqlParams::offset, "Number of rows to skip for pagination (default 0)."}}),
           [](IndexContext& c, const QuerySqlParams& p) {
             // Rows are paged by offset instead of a cursor: with a limit of 200, the second page
             // has offset 200 and the third 400.
             return envelope_of(ops::query_sql(c, p.sql, p.limit, p.offset));
           });
  add_tool(server, "zymc_dump_index",
           "Dump the parsed index (objects and files) as JSON. Supports pagination and filtering by namespace/kind "
           "to avoid overwhelming the context window.",
           ArgumentRecord<DumpIndexParams>(
               "DumpIndexParams",
               {{"namespace", &DumpIndexParams::namespace_, "Optional: filter objects to this namespace."},
                {"kind", &DumpIndexParams::kind, "Optional: filter objects to this __kind."},
                {"limit", &DumpIndexParams::limit, "Maximum number of objects to return (1-1000, default 200)."},
                {"cursor", &DumpIndexParams::cursor, kPageCursor}}),
           [](IndexContext& c, const DumpIndexParams& p) {
             // The namespace and kind filters are independent optionals, so a call may give
             // either, both or neither.
             return envelope_of(ops::dump_index(c, p.namespace_, p.kind, p.limit, p.cursor));
           });
  add_tool(server, "zymc_traverse_graph",
           "Walk the reference graph from a start object and return the connected objects and typed edges within "
           "'depth' hops. For the link between two specific objects, use zymc_find_path instead.",
           ArgumentRecord<TraverseGraphParams>(
               "TraverseGraphParams",
               {{"start_id", &TraverseGraphParams::start_id, "Object id to start the walk from (e.g. 'users')."},
                {"direction", &TraverseGraphParams::direction,
                 "Which references to follow: 'outgoing' (default), 'incoming', or 'both'."},
                {"depth", &TraverseGraphParams::depth, "Maximum hops from the start object (1-50, default 3)."},
                {"edge_type", &TraverseGraphParams::edge_type, kEdgeTypeFilter}}),
           [](IndexContext& c, const TraverseGraphParams& p) {
             // The direction is held as plain optional text, and this body neither compares it
             // with the three listed words nor fills in the default depth.
             return envelope_of(
                 ops::traverse_graph(c.workspace.objects, p.start_id, p.direction, p.depth, p.edge_type));
           });
  add_tool(server, "zymc_find_path",
           "Find a connecting path between two ZYM.md objects through their references. Returns the ordered chain "
           "of objects and edges, or a clearly-marked no-path result.",
           ArgumentRecord<FindPathParams>("FindPathParams", {{"from_id", &FindPathParams::from_id, "Source object id."},
                                                             {"to_id", &FindPathParams::to_id, "Target object id."},
                                                             {"edge_type", &FindPathParams::edge_type, kEdgeTypeFilter}}),
           [](IndexContext& c, const FindPathParams& p) {
             // Both ids are plain strings, so swapping them would still compile but would ask for
             // the path the other way round.
             return envelope_of(ops::find_path(c.workspace.objects, p.from_id, p.to_id, p.edge_type));
           });
  add_tool(server, "zymc_describe_metamodel",
           "Discover the workspace's vocabulary: which object kinds exist, the count per kind, the fields seen on "
           "each kind, and edge-type counts. Call this first to learn the schema before writing zymc_query_sql or "
           "zymc_traverse_graph.",
           ArgumentRecord<DescribeMetamodelParams>(
               "DescribeMetamodelParams",
               {{"namespace", &DescribeMetamodelParams::namespace_, "Optional: limit the summary to this namespace."}}),
           [](IndexContext& c, const DescribeMetamodelParams& p) {
             // The metamodel call takes an optional view, not an optional string, hence view_of;
             // the record p outlives the call, so the borrowed text stays valid.
             return envelope_of(refs::describe_metamodel(c.workspace.objects, view_of(p.namespace_)));
           });
  // Added directly because it has no record and no path: add_tool would decode arguments and open
  // a workspace first. The handler ignores its arguments, so the guide can be read even when no
  // workspace loads.
  server.tools.add({descriptor("zymc_get_guide",
                               "Return the ZYM.md format guide for agents (the syntax of objects, references, fields, "
                               "and namespaces). Read this first if you are unfamiliar with ZYMC.",
                               empty_input_schema()),
                    [](const Json&) -> ToolOutcome { return text_tool_result(std::string(agent_guide()), false); }});
  return server;
}

}  // namespace zymc::mcp
