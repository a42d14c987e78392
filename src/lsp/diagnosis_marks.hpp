// Which documents' published diagnostics a change of the index may have put out of date.
// The diagnostics of a document read, of the index, the objects its own file holds there,
// the objects whose id or local id one of its references looks up, and the objects that
// share an id with its own. A change of a file touches the ids and local ids of the
// objects it took away or put in their place (objects it left as they were touch nothing),
// so the documents concerned are the file's own, those whose references look up a touched
// id (`referring_files`) and those that define one (`id_map`). They are marked when the
// index changes, and a mark is cleared when the document is published.
#pragma once

#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "lsp/workspace_index.hpp"

namespace zymc::lsp {

// Copies of the objects that the workspaces which load the file named by `uri` hold for
// it, workspace after workspace.
std::vector<Json> stored_file_objects(const std::map<std::string, LspWorkspace>& by_root, std::string_view uri);

// The ids and local ids of the objects that differ between two lists of a file's objects:
// those of every id whose objects are not the same in both, in the same order.
std::set<std::string> touched_ids(std::span<const Json> before, std::span<const Json> after);

// Adds the canonical URIs of the files whose diagnostics may read one of the touched ids:
// those whose references look one up, and those that define one.
void add_files_concerned(const std::map<std::string, LspWorkspace>& by_root, const std::set<std::string>& touched,
                         std::set<std::string>& out);

// The marks, by canonical file URI. Safe to use from any thread.
class DiagnosisMarks {
 public:
  void mark(const std::set<std::string>& files);
  // Every document is concerned (a change whose reach is not followed, such as a folder's
  // namespace changing), until the next `take_everything`.
  void mark_everything();
  // Whether everything was marked since the last call; clears it.
  bool take_everything();
  // Clears the mark of a document that is being published, before its diagnostics are
  // computed: a change made after that point marks it again.
  void clear(const std::string& file);
  bool marked(const std::string& file) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  bool everything_ = false;
};

}  // namespace zymc::lsp
