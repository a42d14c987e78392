/*
 * Works out which files a change of the index concerns, and keeps the marks for them under one
 * mutex. The path is to copy a file's objects before and after the change, compare the two lists
 * for touched ids, look those ids up in each workspace, and mark the files found. The copies
 * matter because the index may change between the two readings.
 */
#include "lsp/diagnosis_marks.hpp"

#include <map>

#include "refs/object_keys.hpp"

namespace zymc::lsp {

namespace {

using ById = std::map<std::string_view, std::vector<const Json*>>;

ById group_by_id(std::span<const Json> objects) {
  ById out;
  // The map borrows: its values point into `objects` and its keys view their text, so the list
  // must outlive it.
  for (const Json& o : objects) out[refs::text_field(o, "__id")].push_back(&o);
  return out;
}

bool same_objects(const std::vector<const Json*>& a, const std::vector<const Json*>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (*a[i] != *b[i]) return false;
  }
  return true;
}

void add_ids(const std::vector<const Json*>& objects, std::set<std::string>& out) {
  for (const Json* o : objects) {
    out.emplace(refs::text_field(*o, "__id"));
    const std::string_view local = refs::text_field(*o, "__local_id");
    if (!local.empty()) out.emplace(local);
  }
}

}  // namespace

std::vector<Json> stored_file_objects(const std::map<std::string, LspWorkspace>& by_root, std::string_view uri) {
  std::vector<Json> out;
  for (const auto& [root, ws] : by_root) {
    for (const PackedView o : file_objects(ws, uri)) out.push_back(o.json());
  }
  return out;
}

std::set<std::string> touched_ids(std::span<const Json> before, std::span<const Json> after) {
  const ById was = group_by_id(before);
  const ById is = group_by_id(after);
  std::set<std::string> out;
  for (const auto& [id, objects] : was) {
    const auto now = is.find(id);
    if (now != is.end() && same_objects(objects, now->second)) continue;
    add_ids(objects, out);
    // Both versions add their ids, since a local id may have changed: id "a" with local id "x"
    // before and "y" after touches "a", "x" and "y".
    if (now != is.end()) add_ids(now->second, out);
  }
  // The first loop covered the ids present before; this one adds those that are new.
  for (const auto& [id, objects] : is) {
    if (!was.contains(id)) add_ids(objects, out);
  }
  return out;
}

void add_files_concerned(const std::map<std::string, LspWorkspace>& by_root, const std::set<std::string>& touched,
                         std::set<std::string>& out) {
  for (const auto& [root, ws] : by_root) {
    for (const std::string& id : touched) {
      if (auto found = ws.referring_files.find(id); found != ws.referring_files.end()) {
        // `referring_files` holds numbers, which index the same workspace's `numbered_files`.
        for (std::uint32_t number : found->second) out.insert(ws.numbered_files[number]);
      }
      if (auto found = ws.id_map.find(id); found != ws.id_map.end()) {
        for (const PackedView o : found->second.views()) {
          if (auto uri = object_file_uri(ws, o)) out.insert(std::move(*uri));
        }
      }
    }
  }
}

void DiagnosisMarks::mark(const std::set<std::string>& files) {
  std::lock_guard lock(mutex_);
  files_.insert(files.begin(), files.end());
}

void DiagnosisMarks::mark_everything() {
  std::lock_guard lock(mutex_);
  everything_ = true;
}

bool DiagnosisMarks::take_everything() {
  std::lock_guard lock(mutex_);
  // Reading and resetting under one lock means a concurrent `mark_everything` is either returned
  // here or kept for the next call.
  return std::exchange(everything_, false);
}

void DiagnosisMarks::clear(const std::string& file) {
  std::lock_guard lock(mutex_);
  files_.erase(file);
}

bool DiagnosisMarks::marked(const std::string& file) const {
  std::lock_guard lock(mutex_);
  // Looks at the single marks only: `mark_everything` does not show here.
  return files_.contains(file);
}

}  // namespace zymc::lsp
