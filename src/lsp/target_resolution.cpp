/*
 * Turns an id taken from a document into a copy of the object it names, with the URI of the file
 * that holds it. The requesting document's own objects are searched first and win over the index;
 * only a miss there goes on to the one workspace that holds the document. The index lock is held
 * for the whole of that second search, because the stored objects are views into the index, and
 * the answer is decoded before the lock goes. The line width lookup stands apart and reads only
 * the cached text.
 */
#include "lsp/target_resolution.hpp"

#include <set>
#include <vector>

#include "lsp/positions.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"

namespace zymc::lsp {

namespace {

// Bounds the log line of a miss: for a workspace with 12 ids, the first 10 in `id_map` order are
// written.
constexpr std::size_t kListedIds = 10;
constexpr std::uint32_t kUnknownLineLength = 100;

// A missing key, a value that is not a string and an empty string all count as lacking.
bool has_usable_text(const Json& object, std::string_view key) {
  const Json* value = refs::find_key(object, key);
  return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// Fills the workspace and namespace that an object of the document lacks from the first
// object of the document's file, in the index, that has either.
void complete_local_object(const LspServer& server, const std::string& uri, Json& object) {
  const bool lacks_workspace = !has_usable_text(object, "__workspace");
  const bool lacks_namespace = !has_usable_text(object, "__namespace");
  if (!lacks_workspace && !lacks_namespace) return;
  // The lock is taken here, so a caller must not hold it already: one thread may not lock a
  // `std::shared_mutex` twice.
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
  if (ws == nullptr) return;
  // This id serves when no indexed object of the file has either field; the namespace has no such
  // fallback and then stays as it was.
  std::string workspace_text = ws->workspace_id;
  std::string namespace_text;
  for (const PackedView stored : file_objects(*ws, uri)) {
    if (stored.text("__workspace").empty() && stored.text("__namespace").empty()) continue;
    workspace_text = std::string(stored.text("__workspace"));
    namespace_text = std::string(stored.text("__namespace"));
    break;
  }
  // Setting a key on a JSON array, string or number throws, so such a value is left as it is.
  if (!object.is_object()) return;
  if (lacks_workspace && !workspace_text.empty()) object["__workspace"] = workspace_text;
  if (lacks_namespace && !namespace_text.empty()) object["__namespace"] = namespace_text;
}

std::string listed_ids(const LspWorkspace& ws) {
  std::string out = "[";
  std::size_t count = 0;
  for (const auto& [id, objects] : ws.id_map) {
    if (count == kListedIds) break;
    if (count++ > 0) out += ", ";
    out += log_quoted(id);
  }
  return out + "]";
}

}  // namespace

std::optional<ResolvedTarget> resolve_reference_target(const LspServer& server, const std::string& uri,
                                                        std::string_view id, std::optional<std::string_view> ns) {
  const auto cached = server.documents.find(uri);
  if (cached) {
    // `cached` keeps the document alive while `local` points into it. The target is a copy, so
    // completing it leaves the shared document unchanged.
    if (const Json* local = find_object_by_id(*cached->document, id)) {
      ResolvedTarget target{*local, uri};
      complete_local_object(server, uri, target.object);
      return target;
    }
  }

  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
  if (ws == nullptr) {
    log_line("[zymc] No workspace found for file: " + uri);
    return std::nullopt;
  }
  // Declared out here because `used_ns` views this string until `find_object` has run.
  std::optional<std::string> document_ns;
  if (const auto current = server.documents.find(uri)) {
    for (const Json& o : current->document->parsed_objects) {
      const Json* value = refs::find_key(o, "__namespace");
      if (value != nullptr && value->is_string()) {
        document_ns = value->get<std::string>();
        break;
      }
    }
  }
  const std::optional<std::string_view> used_ns = ns ? ns : std::optional<std::string_view>(document_ns);

  // The objects bearing the id as their id or local id, in the workspace's id order.
  std::set<std::string_view> ids;
  // A set, so that an id reached both ways is gathered once. With "a" as one object's id and as
  // the local id of "m.a", it holds "a" and "m.a", and `find_object` chooses between them.
  if (auto found = ws->id_map.find(std::string(id)); found != ws->id_map.end()) ids.insert(found->first);
  if (auto found = ws->local_id_map.find(std::string(id)); found != ws->local_id_map.end()) {
    for (const PackedView o : found->second.views()) ids.insert(o.text("__id"));
  }
  std::vector<PackedView> stored;
  for (const std::string_view bearing : ids) {
    auto found = ws->id_map.find(std::string(bearing));
    if (found == ws->id_map.end()) continue;
    for (const PackedView o : found->second.views()) stored.push_back(o);
  }
  // Runs parallel to `stored`, and must not grow once the pointers below are taken.
  std::vector<Json> decoded;
  decoded.reserve(stored.size());
  for (const PackedView o : stored) decoded.push_back(o.json());
  std::vector<const Json*> objects;
  for (const Json& o : decoded) objects.push_back(&o);
  const refs::ResolverIndex index = refs::build_resolver_index(std::span<const Json* const>(objects));
  const Json* found = refs::find_object(index, id, used_ns);
  if (found == nullptr) {
    log_line("[zymc] Object '" + std::string(id) + "' not found in workspace '" + ws->workspace_id +
             "', available: " + listed_ids(*ws));
    return std::nullopt;
  }
  // `found` points into `decoded`, so its offset is also the position in `stored`: a hit on the
  // third decoded object gives `stored[2]`.
  const PackedView target = stored[static_cast<std::size_t>(found - decoded.data())];
  return ResolvedTarget{ws->whole_object(target), object_file_uri(*ws, target)};
}

std::uint32_t cached_line_length(const LspServer& server, const std::string& uri, std::uint32_t line) {
  const auto cached = server.documents.find(uri);
  if (!cached) return kUnknownLineLength;
  const auto text = text_line(cached->document->text, line);
  return text ? utf16_width(*text) : kUnknownLineLength;
}

}  // namespace zymc::lsp
