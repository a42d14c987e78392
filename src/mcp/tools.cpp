#include "mcp/tools.hpp"

#include "mcp/params.hpp"
#include "mcp/tool_bodies.hpp"

namespace zymc::mcp {
namespace {

template <typename Convert, typename Body>
ToolHandler decoding_handler(const RecordSpec& spec, Convert convert, Body body) {
  return [&spec, convert, body](const Json& arguments) -> ToolOutcome {
    auto decoded = decode_arguments(spec, &arguments);
    if (auto* message = std::get_if<std::string>(&decoded)) {
      return rpc::RpcError{rpc::kInvalidParams, "failed to deserialize parameters: " + *message};
    }
    return body(convert(std::get<DecodedArguments>(decoded)));
  };
}

Json descriptor(std::string_view name, std::string_view description, Json schema) {
  Json d = Json::object();
  d["name"] = name;
  d["description"] = description;
  d["inputSchema"] = std::move(schema);
  return d;
}

template <typename Convert, typename Body>
void add_tool(ToolTable& table, std::string_view name, std::string_view description, const RecordSpec& spec,
              Convert convert, Body body) {
  table.add({descriptor(name, description, input_schema(spec)), decoding_handler(spec, convert, body)});
}

}  // namespace

void ToolTable::add(ToolEntry entry) {
  const std::string name = entry.descriptor["name"].get<std::string>();
  if (const auto it = by_name_.find(name); it != by_name_.end()) {
    entries_[it->second] = std::move(entry);
    return;
  }
  by_name_.emplace(name, entries_.size());
  entries_.push_back(std::move(entry));
}

const ToolEntry* ToolTable::find(std::string_view name) const {
  const auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

McpServer build_tool_table() {
  McpServer server;
  ToolTable& t = server.tools;
  add_tool(t, "zymc_locate_object",
           "Locate WHERE a ZYM.md object is defined: returns its file, line, id, kind, and namespace. To read an "
           "object's fields/content instead, use zymc_describe_object.",
           locate_object_spec(), to_locate_object, locate_object_tool);
  add_tool(t, "zymc_find_references",
           "Find every place that references a ZYM.md object (reverse lookup). Returns each referring object's "
           "file, line, id, and kind. Resolves namespaced and hierarchical references by identity, not naive text "
           "matching.",
           find_references_spec(), to_find_references, find_references_tool);
  add_tool(t, "zymc_rename_object",
           "Preview a workspace-wide rename of a ZYM.md object as a diff \u2014 NO files are written. Returns the "
           "exact text edits (file, line, old_text, new_text) for the definition and every reference, cascading to "
           "descendant ids. Apply the returned edits yourself.",
           rename_object_spec(), to_rename_object, rename_object_tool);
  add_tool(t, "zymc_describe_object",
           "Describe WHAT a ZYM.md object is: returns its full card (label, id, kind, namespace, file, and all "
           "fields), or a single field's value and type when 'ref' is a dot-path like 'users.email'. For just the "
           "location, use zymc_locate_object.",
           describe_object_spec(), to_describe_object, describe_object_tool);
  add_tool(t, "zymc_outline_file",
           "Outline a single ZYM.md file as a nested tree of its objects (id, kind, name, line, children), ordered "
           "like the workspace tree. For the whole workspace use zymc_get_tree.",
           outline_file_spec(), to_outline_file, outline_file_tool);
  add_tool(t, "zymc_search_objects",
           "Find objects whose id or name contains the query (case-insensitive substring). Returns matching "
           "objects with id, name, kind, file, line, and namespace. Use for fuzzy lookup when you don't know the "
           "exact id.",
           search_objects_spec(), to_search_objects, search_objects_tool);
  add_tool(t, "zymc_validate_references",
           "Check the workspace (or one file) for broken or ambiguous references. Returns diagnostics, each with "
           "file, line, code (ZYMC001 = not-found, ZYMC002 = ambiguous, ZYMC009 = ambiguous between object and "
           "field), and a message.",
           validate_references_spec(), to_validate_references, validate_references_tool);
  add_tool(t, "zymc_get_tree",
           "Get the workspace structure as a keyset-paginated pre-order node stream. Each node carries level + "
           "parent so the client rebuilds the hierarchy incrementally (load N nodes, scroll indefinitely). "
           "Optional 'namespace' filter; page with 'limit' + the opaque 'cursor' from the previous response.",
           get_tree_spec(), to_get_tree, get_tree_tool);
  add_tool(t, "zymc_query_sql",
           "Run a read-only SQL SELECT over the workspace's in-memory index. Tables: objects(__id, __kind, "
           "__label, __namespace, __file, __line, __parent, __level, data) and edges(source_id, target_id, "
           "edge_type, source_field). Pass '#query_id' to run a stored Query object's SQL. Use 'limit'/'offset' to "
           "page large results.",
           query_sql_spec(), to_query_sql, query_sql_tool);
  add_tool(t, "zymc_dump_index",
           "Dump the parsed index (objects and files) as JSON. Supports pagination and filtering by namespace/kind "
           "to avoid overwhelming the context window.",
           dump_index_spec(), to_dump_index, dump_index_tool);
  add_tool(t, "zymc_traverse_graph",
           "Walk the reference graph from a start object and return the connected objects and typed edges within "
           "'depth' hops. For the link between two specific objects, use zymc_find_path instead.",
           traverse_graph_spec(), to_traverse_graph, traverse_graph_tool);
  add_tool(t, "zymc_find_path",
           "Find a connecting path between two ZYM.md objects through their references. Returns the ordered chain "
           "of objects and edges, or a clearly-marked no-path result.",
           find_path_spec(), to_find_path, find_path_tool);
  add_tool(t, "zymc_describe_metamodel",
           "Discover the workspace's vocabulary: which object kinds exist, the count per kind, the fields seen on "
           "each kind, and edge-type counts. Call this first to learn the schema before writing zymc_query_sql or "
           "zymc_traverse_graph.",
           describe_metamodel_spec(), to_describe_metamodel, describe_metamodel_tool);
  t.add({descriptor("zymc_get_guide",
                    "Return the ZYM.md format guide for agents (the syntax of objects, references, fields, and "
                    "namespaces). Read this first if you are unfamiliar with ZYMC.",
                    empty_input_schema()),
         [](const Json&) -> ToolOutcome { return get_guide_tool(); }});
  return server;
}

}  // namespace zymc::mcp
