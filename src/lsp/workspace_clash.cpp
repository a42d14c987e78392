/*
 * Detects workspaces under different roots that share an id, by walking the index's list for that
 * id in discovery order, and words the message that reports the later one.
 */
#include "lsp/workspace_clash.hpp"

#include "workspace/paths.hpp"

namespace zymc::lsp {

const LspWorkspace* earlier_with_same_id(const LspWorkspaceIndex& index, const LspWorkspace& ws) {
  auto listed = index.by_id.find(ws.workspace_id);
  if (listed == index.by_id.end()) return nullptr;
  for (const LspWorkspace* each : listed->second) {
    // Compared by address, so `ws` must be the record the index holds; reaching it before another
    // root means nothing earlier declares the id.
    if (each == &ws) return nullptr;
    if (each->root_uri != ws.root_uri) return each;
  }
  return nullptr;
}

bool id_declared_twice(const LspWorkspaceIndex& index, const LspWorkspace& ws) {
  auto listed = index.by_id.find(ws.workspace_id);
  if (listed == index.by_id.end()) return false;
  for (const LspWorkspace* each : listed->second) {
    if (each != &ws && each->root_uri != ws.root_uri) return true;
  }
  return false;
}

std::string id_clash_message(const LspWorkspace& ws, const LspWorkspace& first) {
  return "Duplicate workspace ID '" + ws.workspace_id + "': the workspace at " +
         workspace::path_to_slash_string(first.root_path) +
         " declares it too and was found first; give this workspace an id of its own (until then SQL queries leave "
         "it out)";
}

}  // namespace zymc::lsp
