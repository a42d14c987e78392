/*
 * Keeps a workspace and a database index of its objects in step. Each change goes to the workspace
 * first and then through follow, which brings the index up to date. When that write fails, the
 * workspace is already ahead of the index, and stale_ carries this fact to the next change.
 */
#include "ops/indexed_workspace.hpp"

#include <utility>

#include "db/sync.hpp"

namespace zymc::ops {

db::Result<IndexedWorkspace, db::DbError> IndexedWorkspace::load(const std::filesystem::path& root,
                                                                const workspace::LoadOptions& options) {
  workspace::LiveWorkspace live = workspace::LiveWorkspace::load(root, options);
  auto index = db::open_index_db();
  if (!index) return db::fail(index.error());
  if (auto st = db::sync_objects(*index, live.loaded().objects); !st) return db::fail(st.error());
  return IndexedWorkspace(std::move(live), std::move(index).value());
}

IndexedWorkspace::Outcome IndexedWorkspace::update_file(const std::filesystem::path& file) {
  return follow(workspace_.update_file(file));
}

IndexedWorkspace::Outcome IndexedWorkspace::update_file(const std::filesystem::path& file,
                                                        std::optional<std::string> text) {
  return follow(workspace_.update_file(file, std::move(text)));
}

IndexedWorkspace::Outcome IndexedWorkspace::remove_file(const std::filesystem::path& file) {
  return follow(workspace_.remove_file(file));
}

IndexedWorkspace::Outcome IndexedWorkspace::follow(workspace::ObjectChanges changes) {
  // A change that was not applied returns before stale_ is touched, so a pending full write waits
  // for the next applied one.
  if (changes.outcome != workspace::FileChangeOutcome::Applied) return changes.outcome;
  const auto& objects = workspace_.loaded().objects;
  db::Status st;
  if (!stale_) st = db::sync_object_changes(index_, objects, changes.removed, changes.added);
  // The lists in changes describe only this change, not one the index missed earlier, so a stale
  // index needs the full object list.
  if (stale_ || !st) st = db::sync_objects(index_, objects);
  stale_ = !st.ok();
  if (!st) return db::fail(st.error());
  return changes.outcome;
}

}  // namespace zymc::ops
