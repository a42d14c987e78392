/*
 * Turns the operations' result structs into the JSON objects that go inside a success envelope.
 * The overloads of to_json are chosen by result type, which is how envelope_of reaches them. Those
 * that take their argument by value mostly move strings and values out of it, while those that
 * take a const reference copy. Cursor pages and capped lists share small helpers for their
 * truncation keys, and both graph results are built from the same node cards and edge maps.
 */
#include "mcp/results.hpp"

#include <utility>
#include <vector>

namespace zymc::mcp {

namespace {

// Applied to nodes and to edges separately, so one walk can list up to 200 of each.
constexpr std::uint64_t kWalkCap = 200;

// "total", "truncated" and, when more values follow, "next_cursor".
template <typename T>
void put_cursor_page_state(Json& out, const refs::CursorPage<T>& page) {
  out["total"] = page.total;
  out["truncated"] = page.has_more;
  // A page can report "truncated" without a cursor; the key is then left out rather than written
  // as null.
  if (page.has_more && page.next_cursor) out["next_cursor"] = *page.next_cursor;
}

// "truncated" and, when cut, "remaining".
template <typename T>
void put_cap_state(Json& out, const refs::CappedList<T>& capped) {
  out["truncated"] = capped.truncated;
  // A complete list has no "remaining" key at all, so readers must test "truncated" instead of
  // expecting 0.
  if (capped.truncated) out["remaining"] = capped.remaining;
}

// Takes the items by mutable reference so that a callback can move strings out of each one.
// Afterwards the elements may be hollow, but the vector keeps its size, which callers may still
// read.
template <typename T, typename F>
Json array_of(std::vector<T>& items, F&& item_json) {
  Json list = Json::array();
  for (T& item : items) list.push_back(item_json(item));
  return list;
}

// Keeps the key in the output with an explicit null when there is no text, unlike the optional
// keys that are omitted.
Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json paginated_to_json(refs::Paginated<Json> page) {
  Json out = Json::object();
  out["items"] = Json(std::move(page.items));
  out["limit"] = page.limit;
  out["offset"] = page.offset;
  out["truncated"] = page.truncated;
  if (page.truncated) out["remaining"] = page.remaining;
  return out;
}

Json to_json(ops::QueryPage page) {
  // The values are matched by position: limit, offset, remaining, truncated. Reordering the fields
  // of Paginated would silently swap numbers here.
  refs::Paginated<Json> maps{{}, page.rows.limit, page.rows.offset, page.rows.remaining, page.rows.truncated};
  maps.items.reserve(page.rows.items.size());
  for (std::vector<Json>& row : page.rows.items) {
    Json map = Json::object();
    // Stops at the shorter of the two, so a row and a column list of different lengths never cause
    // a read past either end.
    const std::size_t n = std::min(row.size(), page.columns.size());
    // Columns that share a name collapse into one key and the later value wins: columns "id", "id"
    // with the row 1, 2 give {"id": 2}.
    for (std::size_t i = 0; i < n; ++i) map[page.columns[i]] = std::move(row[i]);
    maps.items.push_back(std::move(map));
  }
  Json out = paginated_to_json(std::move(maps));
  Json columns = Json::array();
  // Lists the names in result order with duplicates kept, which the row maps cannot show, and is
  // present even when there are no rows.
  for (const std::string& c : page.columns) columns.push_back(c);
  out["columns"] = std::move(columns);
  return out;
}

Json to_json(ops::DumpResult dump) {
  Json out = Json::object();
  out["root"] = optional_json(dump.root);
  out["workspace_id"] = std::move(dump.workspace_id);
  out["file_count"] = dump.file_count;
  out["object_count"] = dump.object_count;
  out["files"] = array_of(dump.files.items, [](std::string& f) { return Json(std::move(f)); });
  out["objects"] = Json(std::move(dump.objects.items));
  // The plain keys "total", "truncated" and "next_cursor" speak of the objects; the file list is
  // cut independently and reports through the "files_" keys.
  out["total"] = dump.objects.total;
  out["truncated"] = dump.objects.has_more;
  out["files_truncated"] = dump.files.truncated;
  if (dump.objects.has_more && dump.objects.next_cursor) out["next_cursor"] = *dump.objects.next_cursor;
  if (dump.files.truncated) out["files_remaining"] = dump.files.remaining;
  return out;
}

Json to_json(ops::TreePage page) {
  Json out = Json::object();
  out["nodes"] = array_of(page.nodes.items, [](ops::TreeNode& n) {
    Json node = Json::object();
    node["id"] = std::move(n.id);
    node["global_id"] = std::move(n.global_id);
    node["kind"] = std::move(n.kind);
    node["label"] = std::move(n.label);
    node["namespace"] = std::move(n.namespace_);
    node["file"] = std::move(n.file);
    node["line"] = n.line;
    node["level"] = n.level;
    // A node with an empty parent gets no "parent" key, rather than an empty string.
    if (!n.parent.empty()) node["parent"] = std::move(n.parent);
    return node;
  });
  put_cursor_page_state(out, page.nodes);
  return out;
}

Json to_json(ops::SearchPage page) {
  Json out = Json::object();
  out["items"] = array_of(page.hits.items, [](ops::SearchHit& h) {
    Json card = Json::object();
    card["id"] = std::move(h.id);
    card["name"] = std::move(h.name);
    card["kind"] = std::move(h.kind);
    card["file"] = std::move(h.file);
    card["line"] = h.line;
    card["namespace"] = std::move(h.namespace_);
    return card;
  });
  put_cursor_page_state(out, page.hits);
  return out;
}

Json to_json(const ops::OutlineResult& outline) {
  // A symbol's children come after it in the list, so building from the end finds every
  // child's JSON done: no recursion, however deep the nesting.
  std::vector<Json> built(outline.symbols.size());
  // The test compares before it decrements, so the unsigned index ends cleanly at 0: three symbols
  // are visited as 2, 1, 0, and an empty list not at all.
  for (std::size_t i = outline.symbols.size(); i-- > 0;) {
    const ops::OutlineSymbol& s = outline.symbols[i];
    Json symbol = Json::object();
    symbol["id"] = s.id;
    symbol["kind"] = s.kind;
    symbol["name"] = s.name;
    symbol["line"] = s.line;
    symbol["level"] = s.level;
    Json children = Json::array();
    // Moves the finished child out of its slot, so an index may appear only once among all the
    // children and top lists; a second use would find an emptied value.
    for (const std::size_t c : s.children) children.push_back(std::move(built[c]));
    symbol["children"] = std::move(children);
    built[i] = std::move(symbol);
  }
  Json out = Json::object();
  out["file"] = outline.file;
  Json symbols = Json::array();
  // The top list holds indices into the symbols, and only it is capped: a listed symbol keeps its
  // whole subtree, and "remaining" speaks of top-level symbols alone.
  for (const std::size_t t : outline.top.items) symbols.push_back(std::move(built[t]));
  out["symbols"] = std::move(symbols);
  put_cap_state(out, outline.top);
  return out;
}

Json to_json(ops::Description description) {
  Json card = Json::object();
  // The two cards have different keys: a field card names its owner in "object_id", an object card
  // its own id in "id". Clients can tell them apart by that.
  if (auto* field = std::get_if<ops::FieldCard>(&description)) {
    card["object_id"] = std::move(field->object_id);
    card["field"] = std::move(field->field);
    card["value"] = std::move(field->value);
    card["type"] = std::move(field->type);
    return card;
  }
  auto& object = std::get<ops::ObjectCard>(description);
  card["id"] = std::move(object.id);
  card["kind"] = std::move(object.kind);
  card["file"] = std::move(object.file);
  card["line"] = object.line;
  card["namespace"] = std::move(object.namespace_);
  card["workspace"] = std::move(object.workspace);
  card["parent"] = std::move(object.parent);
  card["fields"] = std::move(object.fields);
  return card;
}

Json to_json(ops::ReferencePage page) {
  Json out = Json::object();
  out["references"] = array_of(page.referrers.items, [](ops::Referrer& r) {
    Json entry = Json::object();
    entry["file"] = std::move(r.file);
    entry["line"] = r.line;
    entry["id"] = std::move(r.id);
    entry["kind"] = std::move(r.kind);
    return entry;
  });
  // Taken from the operation as given, not from the length of the list above, unlike the counts of
  // rename plans and validation reports.
  out["count"] = page.count;
  put_cursor_page_state(out, page.referrers);
  return out;
}

Json rename_edit_json(const ops::RenameEdit& edit) {
  Json j = Json::object();
  j["file"] = edit.file;
  j["line"] = edit.line;
  j["old_text"] = edit.old_text;
  j["new_text"] = edit.new_text;
  j["kind"] = edit.kind;
  return j;
}

Json to_json(ops::RenamePlan plan) {
  Json out = Json::object();
  out["old_id"] = std::move(plan.old_id);
  out["new_id"] = std::move(plan.new_id);
  out["edits"] = array_of(plan.edits.items, [](const ops::RenameEdit& e) { return rename_edit_json(e); });
  // Counts the edits listed in this answer; when the plan was cut, that is not all of them.
  out["edit_count"] = plan.edits.items.size();
  put_cap_state(out, plan.edits);
  return out;
}

Json to_json(ops::ValidationReport report) {
  Json out = Json::object();
  // The number of diagnostics listed, after any cut. Moving strings out of the entries below does
  // not change it.
  const std::size_t count = report.diagnostics.items.size();
  out["diagnostics"] = array_of(report.diagnostics.items, [](ops::Diagnostic& d) {
    Json j = Json::object();
    j["file"] = optional_json(d.file);
    // A diagnostic without a line gets null, so it cannot be mistaken for a line number.
    j["line"] = d.line ? Json(*d.line) : Json(nullptr);
    j["code"] = std::move(d.code);
    j["message"] = std::move(d.message);
    j["severity"] = std::move(d.severity);
    return j;
  });
  out["count"] = count;
  put_cap_state(out, report.diagnostics);
  return out;
}

Json to_json(const refs::Metamodel& model) {
  Json kinds = Json::array();
  for (const refs::KindSummary& k : model.kinds) {
    Json fields = Json::array();
    for (const std::string& f : k.fields) fields.push_back(f);
    Json entry = Json::object();
    entry["kind"] = k.kind;
    entry["count"] = k.count;
    entry["fields"] = std::move(fields);
    kinds.push_back(std::move(entry));
  }
  Json edge_types = Json::array();
  for (const refs::EdgeTypeCount& e : model.edge_types) {
    Json entry = Json::object();
    entry["edge_type"] = e.edge_type;
    entry["count"] = e.count;
    edge_types.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["kinds"] = std::move(kinds);
  out["edge_types"] = std::move(edge_types);
  out["total_objects"] = model.total_objects;
  out["total_edges"] = model.total_edges;
  return out;
}

Json to_json(const ops::Location& location) {
  Json answer = Json::object();
  answer["file"] = location.file;
  answer["line"] = location.line;
  answer["id"] = location.id;
  answer["kind"] = location.kind;
  answer["namespace"] = location.namespace_;
  return answer;
}

Json to_json(const ops::GraphWalk& walk) { return traverse_result_json(walk.reached); }

Json to_json(const ops::GraphPath& path) { return path_result_json(path.path); }

Json node_card_json(const refs::GraphNode& node) {
  Json card = Json::object();
  card["id"] = node.id;
  card["kind"] = node.kind;
  card["namespace"] = node.ns;
  card["label"] = node.name;
  card["file"] = node.file;
  card["line"] = node.line;
  return card;
}

Json edge_json(const refs::GraphEdge& edge) {
  Json out = Json::object();
  out["source"] = edge.source;
  out["target"] = edge.target;
  out["edge_type"] = edge.edge_type;
  out["source_field"] = edge.source_field;
  return out;
}

Json path_result_json(const refs::Subgraph& path) {
  Json nodes = Json::array();
  for (const refs::GraphNode& node : path.nodes) nodes.push_back(node_card_json(node));
  Json edges = Json::array();
  for (const refs::GraphEdge& edge : path.edges) edges.push_back(edge_json(edge));
  Json out = Json::object();
  out["nodes"] = std::move(nodes);
  out["edges"] = std::move(edges);
  // Length is counted in edges, not nodes: a path over three nodes joined by two edges has length
  // 2, and one without edges has length 0.
  out["length"] = static_cast<std::uint64_t>(path.edges.size());
  return out;
}

Json traverse_result_json(const refs::Subgraph& walk) {
  std::vector<Json> cards;
  cards.reserve(walk.nodes.size());
  for (const refs::GraphNode& node : walk.nodes) cards.push_back(node_card_json(node));
  std::vector<Json> edge_maps;
  edge_maps.reserve(walk.edges.size());
  for (const refs::GraphEdge& edge : walk.edges) edge_maps.push_back(edge_json(edge));

  // With 250 nodes this lists the first 200 and marks the page truncated. The offset is fixed at
  // 0, so the answer itself offers no way to page further.
  Json out = paginated_to_json(refs::paginate(std::move(cards), kWalkCap, 0));
  // Edges are cut without regard to which nodes were kept, so a listed edge can name a source or
  // target that is not among "items".
  refs::CappedList edges = refs::cap_items(std::move(edge_maps), kWalkCap);
  out["edges"] = Json(std::move(edges.items));
  out["edges_truncated"] = edges.truncated;
  if (edges.truncated) out["edges_remaining"] = edges.remaining;
  return out;
}

}  // namespace zymc::mcp
