/*
 * Collects matching objects from the loaded workspaces under the index's shared lock, then sorts
 * and cuts the list after the lock is released. The items own their JSON and texts, so nothing in
 * them points into the index by then.
 */
#include "lsp/handlers/workspace_symbol.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/handlers/lowered_text.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/uri.hpp"
#include "refs/object_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::handlers {

namespace {

// The numbers are SymbolKind values of the language server protocol. Kind names match with their
// case, so "table" falls through to 19 like an unknown kind.
int symbol_kind(std::string_view kind) {
  if (kind == "View" || kind == "Query") return 11;
  if (kind == "Enum") return 10;
  if (kind == "Table" || kind == "Model" || kind == "Entity") return 5;
  if (kind == "Field" || kind == "Column" || kind == "Property") return 8;
  if (kind == "Index" || kind == "Constraint") return 20;
  if (kind == "Function" || kind == "Procedure") return 12;
  if (kind == "__Workspace") return 3;
  return 19;
}

// The name is kept beside the JSON so that sorting need not look it up there.
struct Item {
  std::string name;
  Json json;
};

}  // namespace

Json handle_workspace_symbol(const LspServer& server, const Json& params) {
  // A missing query counts as empty, and an empty query turns the text filter below off.
  const std::string query = unicode::to_lower(text_member(params, "query").value_or(""));
  std::vector<Item> items;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    for (const auto& [root, ws] : server.workspace_index.value.by_root) {
      for (const auto& [id, objects] : ws.id_map) {
        for (const Json& object : objects) {
          if (!object.is_object()) continue;
          const Json* label_value = refs::find_key(object, "__label");
          const std::string_view label = label_value != nullptr && label_value->is_string()
                                             ? std::string_view(label_value->get_ref<const std::string&>())
                                             : std::string_view(id);
          if (!query.empty() && !lowered_contains(id, query) && !lowered_contains(label, query)) continue;
          const Json* file = refs::find_key(object, "__file");
          // A symbol needs a location, so objects without a file or a URI are left out.
          if (file == nullptr || !file->is_string()) continue;
          const auto uri = path_to_file_uri(ws.folder_path / file->get<std::string>());
          if (!uri) continue;
          const Json* local_value = refs::find_key(object, "__local_id");
          const std::string local =
              local_value != nullptr && local_value->is_string() ? local_value->get<std::string>() : id;
          const Json* kind_value = refs::find_key(object, "__kind");
          const std::string kind =
              kind_value != nullptr && kind_value->is_string() ? kind_value->get<std::string>() : "__Object";

          Item item;
          // An object with id "shop.users", local id "users" and label "Users" is named "Users
          // (users)"; without label and local id it is "shop.users (shop.users)".
          item.name = std::string(label) + " (" + local + ")";
          Json location = Json::object();
          location["uri"] = *uri;
          location["range"] = line_range(object_line(object), 0, 100);
          item.json = Json::object();
          item.json["name"] = item.name;
          item.json["kind"] = symbol_kind(kind);
          item.json["location"] = std::move(location);
          if (kind != "__Object") item.json["containerName"] = kind;
          items.push_back(std::move(item));
        }
      }
    }
  }
  // Sorting comes before the cut so that the first names stay, not the first found. Names compare
  // by bytes; equal ones keep the order of the scan.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  if (items.size() > kMaxWorkspaceSymbols) items.resize(kMaxWorkspaceSymbols);
  Json out = Json::array();
  for (Item& item : items) out.push_back(std::move(item.json));
  return out;
}

}  // namespace zymc::lsp::handlers
