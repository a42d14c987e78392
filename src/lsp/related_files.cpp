/*
 * Answers which files and ids are related to given ids by looking them up in every workspace of
 * the index. Exact ids use direct lookups, descendants use a range scan over the ordered keys, and
 * suffixes use the dotted-id lookup. Results are only added to the caller's sets, never cleared,
 * so several calls can build up one set and duplicates collapse.
 */
#include "lsp/related_files.hpp"

#include "refs/object_keys.hpp"

namespace zymc::lsp {

namespace {

// An object for which no file URI is found is skipped.
void add_object_file(const LspWorkspace& ws, PackedView object, FileSet& out) {
  if (auto uri = object_file_uri(ws, object)) out.insert(std::move(*uri));
}

void add_numbered(const LspWorkspace& ws, const FileNumbers& numbers, FileSet& out) {
  // The numbers index this workspace's own list, so they must not be looked up in another one's.
  for (std::uint32_t number : numbers) out.insert(ws.numbered_files[number]);
}

void add_local_id(PackedView object, std::set<std::string>& local_ids) {
  const std::string_view local = object.text("__local_id");
  if (!local.empty()) local_ids.emplace(local);
}

}  // namespace

void add_files_defining(const LspWorkspaceIndex& index, const std::set<std::string>& ids, FileSet& out) {
  for (const auto& [root, ws] : index.by_root) {
    for (const std::string& id : ids) {
      if (auto found = ws.id_map.find(id); found != ws.id_map.end()) {
        for (const PackedView o : found->second.views()) add_object_file(ws, o, out);
      }
      // Checked even when the first lookup succeeded, since one text may be an `__id` in one
      // object and a `__local_id` in another.
      if (auto found = ws.local_id_map.find(id); found != ws.local_id_map.end()) {
        for (const PackedView o : found->second.views()) add_object_file(ws, o, out);
      }
    }
  }
}

void add_files_referring(const LspWorkspaceIndex& index, const std::set<std::string>& ids,
                         std::optional<std::string_view> below, FileSet& out) {
  for (const auto& [root, ws] : index.by_root) {
    for (const std::string& id : ids) {
      if (auto found = ws.referring_files.find(id); found != ws.referring_files.end()) {
        add_numbered(ws, found->second, out);
      }
    }
    if (!below) continue;
    // The dot keeps siblings out: for "app" the scan starts at "app." and takes "app.users", but
    // neither "app" nor "apple.x". Keys sharing a prefix are adjacent, so the first mismatch ends
    // it.
    const std::string prefix = std::string(*below) + ".";
    for (auto it = ws.referring_files.lower_bound(prefix); it != ws.referring_files.end() && it->first.starts_with(prefix);
         ++it) {
      add_numbered(ws, it->second, out);
    }
  }
}

void add_ids_below(const LspWorkspaceIndex& index, std::string_view id, std::set<std::string>& ids,
                   std::set<std::string>& local_ids) {
  const std::string prefix = std::string(id) + ".";
  for (const auto& [root, ws] : index.by_root) {
    for (auto it = ws.id_map.lower_bound(prefix); it != ws.id_map.end() && it->first.starts_with(prefix); ++it) {
      ids.insert(it->first);
      for (const PackedView o : it->second.views()) add_local_id(o, local_ids);
    }
  }
  // The scan does not match `id` itself, so its local ids are added here; `id` is not put into
  // `ids`.
  add_local_ids_of(index, id, local_ids);
}

void add_local_ids_of(const LspWorkspaceIndex& index, std::string_view id, std::set<std::string>& local_ids) {
  for (const auto& [root, ws] : index.by_root) {
    if (auto found = ws.id_map.find(std::string(id)); found != ws.id_map.end()) {
      for (const PackedView o : found->second.views()) add_local_id(o, local_ids);
    }
  }
}

void add_files_with_id_suffix(const LspWorkspaceIndex& index, std::string_view id, FileSet& out) {
  for (const auto& [root, ws] : index.by_root) {
    for (const std::string_view own : ws.dotted_ids.ending_with(id)) {
      auto objects = ws.id_map.find(std::string(own));
      if (objects == ws.id_map.end()) continue;
      for (const PackedView o : objects->second.views()) add_object_file(ws, o, out);
    }
  }
}

}  // namespace zymc::lsp
