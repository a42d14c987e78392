#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "text/text_hash.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"
#include "workspace/parallel_parse.hpp"

namespace zymc::cli {

namespace {

// Keys in order of first appearance, each with its values in object order. Lookups go
// through a hash map so that large workspaces stay linear.
class GroupList {
 public:
  void push(std::string_view key, const Json& value) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      it = index_.emplace(std::string(key), groups_.size()).first;
      groups_.emplace_back(std::string(key), Json::array());
    }
    groups_[it->second].second.push_back(value);
  }

  // Keys are unique here, so they are appended without the map's own duplicate search.
  Json to_json() && {
    Json out = Json::object();
    auto& entries = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    entries.reserve(groups_.size());
    for (auto& [key, values] : groups_) entries.emplace_back(key, std::move(values));
    return out;
  }

 private:
  std::vector<std::pair<std::string, Json>> groups_;
  // Looked up by view, so that a key is copied only when it is new.
  text::StringMap<std::size_t> index_;
};

// One value per key at the key's first position, holding the last value given.
class FirstPlaceLastValue {
 public:
  void set(std::string key, Json value) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

  Json to_json() && {
    Json out = Json::object();
    auto& entries = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    entries.reserve(entries_.size());
    for (auto& [key, value] : entries_) entries.emplace_back(key, std::move(value));
    return out;
  }

 private:
  std::vector<std::pair<std::string, Json>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

bool indexed_kind(std::string_view kind) {
  if (!keys::is_system_key(kind)) return true;
  return kind == kinds::kObject || kind == kinds::kDocument || kind == kinds::kWorkspace || kind == kinds::kNamespace;
}

Json build_index(const std::vector<Json>& objects) {
  FirstPlaceLastValue by_global_id;
  GroupList by_kind;
  GroupList by_file;
  for (const Json& o : objects) {
    if (!o.is_object()) continue;
    const refs::SystemKeys keys = refs::read_system_keys(o);
    const std::string_view kind = refs::text_of(keys.kind);
    if (!indexed_kind(kind)) continue;
    const Json* id = keys.id;
    if (id == nullptr || id->is_null()) continue;
    std::string key(refs::text_of(keys.namespace_));
    key += ':';
    key += kind;
    key += ':';
    if (id->is_string()) key += id->get_ref<const std::string&>();
    by_global_id.set(std::move(key), *id);
    if (!kind.empty()) by_kind.push(kind, *id);
    if (const std::string_view file = refs::text_of(keys.file); !file.empty()) by_file.push(file, *id);
  }
  Json index = Json::object();
  index["by_global_id"] = std::move(by_global_id).to_json();
  index["by_kind"] = std::move(by_kind).to_json();
  index["by_file"] = std::move(by_file).to_json();
  return index;
}

}  // namespace

void run_workspace_parse_command(const WorkspaceParse& args) {
  auto loaded = workspace::load_cli_workspaces(args.path, args.with, parser::output_format_from_word(args.format));
  if (auto* message = std::get_if<std::string>(&loaded)) fail(2, "error: " + *message);
  workspace::LoadedWorkspace& ws = std::get<workspace::LoadedWorkspace>(loaded);

  Json result = Json::object();
  result["root"] = ws.root ? Json(*ws.root) : Json(nullptr);
  Json workspaces = Json::array();
  for (const auto& info : ws.workspaces) {
    Json entry = Json::object();
    entry["id"] = info.id;
    entry["root"] = info.root;
    entry["path"] = info.path;
    workspaces.push_back(std::move(entry));
  }
  result["workspaces"] = std::move(workspaces);
  result["files"] = std::move(ws.files);
  Json index = build_index(ws.objects);
  result["objects"] = Json(std::move(ws.objects));
  result["index"] = std::move(index);
  Json errors = Json::array();
  for (const auto& e : ws.errors) errors.push_back(workspace::workspace_error_json(e, workspace::AbsentFields::Omit));
  result["errors"] = std::move(errors);

  // Written as it is printed, the objects side by side: the text is never held whole.
  json::dump_in_chunks(result, true, [](std::string_view piece) { write_stdout(piece); }, workspace::thread_pool());
  write_stdout("\n");
  // Leaving here directly skips tearing down the whole workspace value one node at a time.
  exit_process(0);
}

}  // namespace zymc::cli
