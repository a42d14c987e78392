#include "workspace/error_records.hpp"

#include <limits>
#include <unordered_set>

#include "core/object_keys.hpp"
#include "workspace/block_ids.hpp"

namespace zymc::workspace {

namespace {

std::optional<std::uint32_t> unsigned_line(const Json* value) {
  std::uint64_t n = 0;
  if (!core::read_unsigned(value, n)) return std::nullopt;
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

WorkspaceError misplaced_workspace_error(const Json& object, std::string_view file, std::string_view text) {
  std::string id(core::text_field(object, "__id"));
  WorkspaceError e;
  e.type = "workspace_in_wrong_file";
  e.message = "Workspace '" + id + "' must be defined in readme.zym.md, not in '" + std::string(file) + "'.";
  e.file = std::string(file);
  e.line = find_heading_line(text, object);
  e.object_id = id;
  return e;
}

void link_dot_id_parents(std::vector<Json>& objects, std::vector<WorkspaceError>& errors) {
  std::unordered_set<std::string_view> ids;
  for (const Json& o : objects) {
    if (const Json* id = core::find_key(o, "__id"); id != nullptr && id->is_string()) {
      ids.insert(id->get_ref<const std::string&>());
    }
  }
  for (Json& o : objects) {
    if (!o.is_object()) continue;
    const std::string_view id_view = core::text_field(o, "__id");
    std::size_t dot = id_view.rfind('.');
    if (dot == std::string_view::npos) continue;
    const Json* local = core::find_key(o, "__local_id");
    if (local == nullptr || !local->is_string() || local->get_ref<const std::string&>() != id_view) continue;
    if (const Json* parent = core::find_key(o, "__parent"); parent != nullptr && parent->is_string()) continue;
    const std::string id(id_view);
    std::string parent_id = id.substr(0, dot);
    if (ids.count(parent_id) > 0) {
      o["__parent"] = "[[#" + parent_id + "]]";
      continue;
    }
    WorkspaceError e;
    e.type = "broken_parent";
    e.message = "Parent object '" + parent_id + "' not found in workspace";
    if (const Json* file = core::find_key(o, "__file"); file != nullptr && file->is_string()) {
      e.file = file->get<std::string>();
    }
    e.line = unsigned_line(core::find_key(o, "__line"));
    e.object_id = id;
    errors.push_back(std::move(e));
  }
}

WorkspaceError duplicate_id_error(const core::DuplicateIdIssue& issue) {
  WorkspaceError e;
  e.type = "duplicate_id";
  e.message = issue.message;
  e.file = issue.file;
  e.line = static_cast<std::uint32_t>(issue.line);
  e.object_id = issue.id;
  e.candidates = issue.locations;
  return e;
}

WorkspaceError reference_issue_error(const core::ReferenceIssue& issue) {
  WorkspaceError e;
  e.type = std::string(core::reference_issue_kind_text(issue.kind));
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
  const Json* type = core::find_key(object, "type");
  e.type = type != nullptr && type->is_string() ? type->get<std::string>() : "parsing_error";
  std::string parts;
  if (object.is_object()) {
    for (const auto& [key, value] : object.items()) {
      if (core::is_system_key(key) || key == "type" || key == "line") continue;
      if (!parts.empty()) parts += ", ";
      parts += key + ": " + value_text(value);
    }
  }
  e.message = parts.empty() ? e.type : e.type + ": " + parts;
  e.file = std::string(file);
  e.line = unsigned_line(core::find_key(object, "line")).value_or(0);
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    const Json* v = core::find_key(object, key);
    if (v != nullptr && v->is_string()) return v->get<std::string>();
    return std::nullopt;
  };
  e.object_id = text_of("object");
  e.field_name = text_of("field");
  e.reference = text_of("reference");
  return e;
}

}  // namespace zymc::workspace
