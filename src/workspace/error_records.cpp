#include "workspace/error_records.hpp"

#include <limits>
#include <unordered_set>

#include "refs/object_keys.hpp"
#include "workspace/block_ids.hpp"

namespace zymc::workspace {

namespace {

std::optional<std::uint32_t> unsigned_line(const Json* value) {
  std::uint64_t n = 0;
  if (!refs::read_unsigned(value, n)) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return json::dump(value, false);
}

}  // namespace

WorkspaceError nested_workspace_error(std::string_view id, std::string_view nested_dir,
                                      std::string_view readme_path, std::uint32_t line) {
  WorkspaceError e;
  e.type = "nested_workspace";
  e.message = "Nested workspace '" + std::string(id) +
              "' inside this workspace: its files are excluded from this graph. Validate both together: "
              "--with <root> --with <root>/" +
              std::string(nested_dir);
  e.file = std::string(readme_path);
  e.line = line;
  e.object_id = std::string(id);
  return e;
}

WorkspaceError misplaced_workspace_error(const Json& object, std::string_view file, std::uint32_t line) {
  std::string id(refs::text_field(object, "__id"));
  WorkspaceError e;
  e.type = "workspace_in_wrong_file";
  e.message = "Workspace '" + id + "' must be defined in readme.zym.md, not in '" + std::string(file) + "'.";
  e.file = std::string(file);
  e.line = line;
  e.object_id = id;
  return e;
}

void link_dot_id_parents(std::vector<Json>& objects, std::vector<refs::SystemKeys>& keys,
                         std::vector<WorkspaceError>& errors) {
  // Few objects have a dot id of their own; the set of all ids is built only when some do.
  std::vector<std::size_t> linked;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const refs::SystemKeys& k = keys[i];
    const std::string_view id = refs::text_of(k.id);
    if (id.find('.') == std::string_view::npos) continue;
    if (k.local_id == nullptr || !k.local_id->is_string() || k.local_id->get_ref<const std::string&>() != id) continue;
    if (k.parent != nullptr && k.parent->is_string()) continue;
    linked.push_back(i);
  }
  if (linked.empty()) return;

  std::unordered_set<std::string_view> ids;
  ids.reserve(objects.size());
  for (const refs::SystemKeys& k : keys) {
    if (k.id != nullptr && k.id->is_string()) ids.insert(k.id->get_ref<const std::string&>());
  }
  // Nothing is changed until every decision is made: the views above point into the objects.
  std::vector<std::pair<std::size_t, std::string>> parents;
  for (std::size_t i : linked) {
    const std::string id(refs::text_of(keys[i].id));
    std::string parent_id = id.substr(0, id.rfind('.'));
    if (ids.count(parent_id) > 0) {
      parents.emplace_back(i, "[[#" + parent_id + "]]");
      continue;
    }
    WorkspaceError e;
    e.type = "broken_parent";
    e.message = "Parent object '" + parent_id + "' not found in workspace";
    if (const Json* file = keys[i].file; file != nullptr && file->is_string()) e.file = file->get<std::string>();
    e.line = unsigned_line(keys[i].line);
    e.object_id = id;
    errors.push_back(std::move(e));
  }
  for (auto& [i, parent] : parents) {
    objects[i]["__parent"] = std::move(parent);
    keys[i] = refs::read_system_keys(objects[i]);
  }
}

WorkspaceError duplicate_id_error(const refs::DuplicateIdIssue& issue) {
  WorkspaceError e;
  e.type = "duplicate_id";
  e.message = issue.message;
  e.file = issue.file;
  e.line = static_cast<std::uint32_t>(issue.line);
  e.object_id = issue.id;
  e.candidates = issue.locations;
  return e;
}

WorkspaceError reference_issue_error(const refs::ReferenceIssue& issue) {
  WorkspaceError e;
  e.type = std::string(refs::reference_issue_kind_text(issue.kind));
  e.message = issue.message;
  e.file = issue.file;
  e.line = issue.line;
  e.object_id = issue.object_id;
  e.reference = issue.reference;
  e.candidates = issue.candidates;
  return e;
}

WorkspaceError parsing_error_record(std::string_view file, const Json& object) {
  WorkspaceError e;
  const Json* type = refs::find_key(object, "type");
  e.type = type != nullptr && type->is_string() ? type->get<std::string>() : "parsing_error";
  std::string parts;
  if (object.is_object()) {
    for (const auto& [key, value] : object.items()) {
      if (refs::is_system_key(key) || key == "type" || key == "line") continue;
      if (!parts.empty()) parts += ", ";
      parts += key + ": " + value_text(value);
    }
  }
  e.message = parts.empty() ? e.type : e.type + ": " + parts;
  e.file = std::string(file);
  e.line = unsigned_line(refs::find_key(object, "line")).value_or(0);
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    const Json* v = refs::find_key(object, key);
    if (v != nullptr && v->is_string()) return v->get<std::string>();
    return std::nullopt;
  };
  e.object_id = text_of("object");
  e.field_name = text_of("field");
  e.reference = text_of("reference");
  return e;
}

}  // namespace zymc::workspace
