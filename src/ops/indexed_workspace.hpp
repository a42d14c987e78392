// A live workspace together with the index of its objects: both follow the changes of
// single files and stay what a full load of the root and a sync of its objects would give
// (see `LiveWorkspace` and `sync_object_changes` for what one change costs).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "db/index_db.hpp"
#include "db/result.hpp"
#include "workspace/live_workspace.hpp"

namespace zymc::ops {

class IndexedWorkspace {
 public:
  // Loads the root and fills a new index with its objects.
  static db::Result<IndexedWorkspace, db::DbError> load(const std::filesystem::path& root,
                                                       const workspace::LoadOptions& options);

  const workspace::LiveWorkspace& workspace() const { return workspace_; }
  const workspace::LoadedWorkspace& loaded() const { return workspace_.loaded(); }
  db::IndexDb& index() { return index_; }

  // The changes of one file, as `LiveWorkspace` takes them, carried into the index. An
  // index that cannot take the change is written whole; the error is returned only when
  // that fails too, and the next change then writes it whole again.
  using Outcome = db::Result<workspace::FileChangeOutcome, db::DbError>;
  Outcome update_file(const std::filesystem::path& file);
  Outcome update_file(const std::filesystem::path& file, std::optional<std::string> text);
  Outcome remove_file(const std::filesystem::path& file);

 private:
  IndexedWorkspace(workspace::LiveWorkspace workspace, db::IndexDb index)
      : workspace_(std::move(workspace)), index_(std::move(index)) {}

  Outcome follow(workspace::ObjectChanges changes);

  workspace::LiveWorkspace workspace_;
  db::IndexDb index_;
  bool stale_ = false;  // the last change could not be written
};

}  // namespace zymc::ops
