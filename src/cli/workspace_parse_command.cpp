// zymc workspace parse: a whole workspace as one JSON value, with its object index and errors.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

namespace {

// Appends `value` to the list under `key`, the list added at the end when the key is new.
void push_to_group(Json& groups, std::string_view key, const Json& value) {
  Json::object_t& entries = groups.get_ref<Json::object_t&>();
  auto it = entries.find(key);
  if (it == entries.end()) it = entries.emplace_back(std::string(key), Json::array());
  it->second.push_back(value);
}

bool indexed_kind(std::string_view kind) {
  if (!keys::is_system_key(kind)) return true;
  return kind == kinds::kObject || kind == kinds::kDocument || kind == kinds::kWorkspace || kind == kinds::kNamespace;
}

Json build_index(const std::vector<Json>& objects) {
  // By global id: one entry per id at its first place, holding the last object's id.
  Json by_global_id = Json::object();
  Json by_kind = Json::object();
  Json by_file = Json::object();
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
    by_global_id[std::move(key)] = *id;
    if (!kind.empty()) push_to_group(by_kind, kind, *id);
    if (const std::string_view file = refs::text_of(keys.file); !file.empty()) push_to_group(by_file, file, *id);
  }
  Json index = Json::object();
  index["by_global_id"] = std::move(by_global_id);
  index["by_kind"] = std::move(by_kind);
  index["by_file"] = std::move(by_file);
  return index;
}

}  // namespace

int run_workspace_parse_command(const WorkspaceParse& args, rpc::ThreadPool& pool) {
  workspace::LoadOptions options(parser::output_format_from_word(args.format));
  options.parallel = &pool.runner();
  auto loaded = workspace::load_cli_workspaces(args.path, args.with, options);
  if (auto* message = std::get_if<std::string>(&loaded)) return report_failure(2, "error: " + *message);
  // The process ends right after this road: the workspace value is not torn down one node
  // at a time.
  workspace::LoadedWorkspace& ws = keep_until_exit(std::get<workspace::LoadedWorkspace>(std::move(loaded)));

  Json& result = keep_until_exit(Json::object());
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
  bool written = true;
  json::dump_in_chunks(
      result, true, [&](std::string_view piece) { written = written && write_stdout(piece); }, pool.runner());
  return written && write_stdout("\n") ? 0 : kFatalStatus;
}

}  // namespace zymc::cli
