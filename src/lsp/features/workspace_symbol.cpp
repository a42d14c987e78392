/*
 * Answers a symbol search under one shared lock on the workspace index: it collects the matching
 * rows of every workspace, sorts them by shown name, cuts the list, and turns only what is left
 * into protocol values. The items in between hold pointers into the index, so the lock has to last
 * until the last one is converted. The search texts only narrow down the ids; each row is still
 * tested, since one id can have several objects with different labels.
 */
#include "lsp/features/workspace_symbol.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/workspace_index.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::features {

namespace {

// The numbers are the protocol's SymbolKind: 11 is Interface, 10 Enum, 5 Class, 8 Field, 20 Key,
// 12 Function, 3 Namespace, and 19 Object for every other kind.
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

// A match, kept as its name and row until the list is sorted and cut.
struct Item {
  std::string name;
  const LspWorkspace* ws;
  const ObjectRow* row;
};

// Reads the row's file and that file's URI without a check, because add_matches keeps only rows
// that have both. The name is moved out, so an item can be converted only once.
protocol::SymbolInformation symbol(Item& item) {
  const ObjectRow& row = *item.row;
  const std::string_view kind = row.kind_text();
  protocol::SymbolInformation out;
  out.name = std::move(item.name);
  out.kind = symbol_kind(kind);
  out.location = protocol::location(*item.ws->object_files.file(*row.file()).uri, row.line, 0, 100);
  if (kind != "__Object") out.container_name = std::string(kind);
  return out;
}

}  // namespace

std::vector<protocol::SymbolInformation> workspace_symbols(const LspServer& server,
                                                           const protocol::WorkspaceSymbolParams& params) {
  const std::string query = unicode::to_lower(params.query);
  // The workspaces' search texts name the ids whose objects may match; a query they cannot
  // hold (empty, or with a NUL) goes through every object.
  const bool every = query.empty() || query.find('\0') != std::string::npos;
  std::vector<Item> items;
  std::shared_lock lock(server.workspace_index.mutex);
  for (const auto& [root, ws] : server.workspace_index.value.by_root) {
    const auto add_matches = [&](const std::string& id, const IdObjects& objects) {
      for (const ObjectRow& row : objects.rows()) {
        const std::string_view label = row.label() ? std::string_view(*row.label()) : std::string_view(id);
        const std::string_view lower_label = row.label() ? row.lower_label() : row.lower_id();
        if (!query.empty() && row.lower_id().find(query) == std::string_view::npos &&
            lower_label.find(query) == std::string_view::npos) {
          continue;
        }
        if (!row.file()) continue;
        const auto& uri = ws.object_files.file(*row.file()).uri;
        if (!uri) continue;
        // A label "Customer" with the local id "cust" is shown as "Customer (cust)"; an object
        // with neither is shown by its id twice, as "cust (cust)".
        items.push_back(
            Item{std::string(label).append(" (").append(row.local_id().value_or(id)).append(")"), &ws, &row});
      }
    };
    if (every) {
      for (const auto& [id, objects] : ws.id_map) add_matches(id, objects);
      continue;
    }
    for (const std::string_view id : ws.search_texts.find(query, true)) {
      if (auto found = ws.id_map.find(std::string(id)); found != ws.id_map.end()) add_matches(found->first, found->second);
    }
  }
  // The items point into the index: they are made into answers before the lock goes.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  // Cutting after the sort keeps the first names over all the workspaces, not the first ones
  // found. The sort compares bytes, so "Zeta" comes before "alpha".
  if (items.size() > kMaxWorkspaceSymbols) items.resize(kMaxWorkspaceSymbols);
  std::vector<protocol::SymbolInformation> out;
  out.reserve(items.size());
  for (Item& item : items) out.push_back(symbol(item));
  return out;
}

}  // namespace zymc::lsp::features
