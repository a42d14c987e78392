/*
 * Turns what the loader and the scanners find into error records of one common layout, and links
 * objects with dotted ids to their parents. The record builders only convert their arguments. The
 * linking takes three steps: pick the children of a list, gather the ids of the whole workspace,
 * then link or report. The last step needs the complete id set, since a parent in a file not yet
 * gathered would be reported as missing.
 */
#include "workspace/error_records.hpp"

#include <limits>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/block_ids.hpp"

namespace zymc::workspace {

namespace {

std::optional<std::uint32_t> unsigned_line(const Json* value) {
  std::uint64_t n = 0;
  if (!refs::read_unsigned(value, n)) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Text goes in bare, without the quotes that a JSON dump would add: the text abc shows as abc,
// while a list shows as JSON.
std::string value_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return json::dump(value, false);
}

}  // namespace

// `nested_dir` must be relative to the enclosing root, because the message appends it to
// "<root>/": for "libs/a" the advice ends in "--with <root>/libs/a".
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

WorkspaceError invalid_file_name_error(std::string_view shown) {
  WorkspaceError e;
  e.type = "invalid_file_name";
  e.message = "File name is not valid UTF-8: '" + std::string(shown) + "' was not loaded; rename the file";
  e.file = std::string(shown);
  return e;
}

WorkspaceError unread_file_error(std::string_view file, const UnreadFile& why) {
  WorkspaceError e;
  if (why.not_utf8) {
    e.type = "invalid_utf8";
    e.message = "File '" + std::string(file) + "' is not valid UTF-8 text: it was not loaded";
  } else {
    e.type = "unreadable_file";
    e.message = "File '" + std::string(file) + "' cannot be read (" + why.reason + "): it was not loaded";
  }
  e.file = std::string(file);
  return e;
}

// Compares with the type texts set by the two builders above, so a type renamed or added there
// must be changed here as well.
bool is_unloaded_file_error(const WorkspaceError& error) {
  return error.type == "invalid_file_name" || error.type == "invalid_utf8" || error.type == "unreadable_file";
}

WorkspaceError misplaced_workspace_error(const Json& object, std::string_view file, std::uint32_t line) {
  std::string id(refs::text_field(object, keys::kId));
  WorkspaceError e;
  e.type = "workspace_in_wrong_file";
  e.message = "Workspace '" + id + "' must be defined in readme.zym.md, not in '" + std::string(file) + "'.";
  e.file = std::string(file);
  e.line = line;
  e.object_id = id;
  return e;
}

std::vector<DotIdChild> find_dot_id_children(std::span<const Json> objects) {
  std::vector<DotIdChild> children;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const refs::SystemKeys k = refs::read_system_keys(objects[i]);
    const std::string_view id = refs::text_of(k.id);
    // The last dot decides: "a.b.c" names "a.b" as its parent, not "a".
    const std::size_t dot = id.rfind('.');
    if (dot == std::string_view::npos) continue;
    // An object with id "a.b" and local id "b" is passed over; only one whose local id is the full
    // "a.b" counts as top-level.
    if (k.local_id == nullptr || !k.local_id->is_string() || k.local_id->get_ref<const std::string&>() != id) continue;
    // A parent already given as text wins over the one that the dot implies.
    if (k.parent != nullptr && k.parent->is_string()) continue;
    // The index is a position in this list, so the list later given to link_dot_id_children must
    // still have the same object at that position.
    children.push_back({i, std::string(id.substr(0, dot)), false});
  }
  return children;
}

void add_ids(std::span<const Json> objects, IdSet& ids) {
  for (const Json& o : objects) {
    const Json* id = refs::find_key(o, keys::kId);
    // Several objects with the same id make one entry, which is enough because only presence is
    // asked for.
    if (id != nullptr && id->is_string()) ids.insert(id->get_ref<const std::string&>());
  }
}

void link_dot_id_children(std::span<Json> objects, std::vector<DotIdChild>& children, const IdSet& ids,
                          std::string_view file, std::vector<WorkspaceError>& errors) {
  for (DotIdChild& child : children) {
    Json& object = objects[child.index];
    child.linked = ids.count(child.parent_id) > 0;
    if (child.linked) {
      object[keys::kParent] = syntax::reference_text(child.parent_id);
      continue;
    }
    // Read from the object again, since the child record holds just a position and the parent's
    // id.
    const refs::SystemKeys k = refs::read_system_keys(object);
    WorkspaceError e;
    e.type = "broken_parent";
    e.message = "Parent object '" + child.parent_id + "' not found in workspace";
    e.file = std::string(file);
    e.line = unsigned_line(k.line);
    e.object_id = std::string(refs::text_of(k.id));
    errors.push_back(std::move(e));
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
  // Without a text type the record falls back to "parsing_error", which then also opens the
  // message.
  e.type = type != nullptr && type->is_string() ? type->get<std::string>() : "parsing_error";
  std::string parts;
  if (object.is_object()) {
    for (const auto& [key, value] : object.items()) {
      if (keys::is_system_key(key) || key == "type" || key == "line") continue;
      if (!parts.empty()) parts += ", ";
      parts += key + ": " + value_text(value);
    }
  }
  e.message = parts.empty() ? e.type : e.type + ": " + parts;
  e.file = std::string(file);
  e.line = unsigned_line(refs::find_key(object, "line")).value_or(0);
  // A value that is not text leaves its record field absent, though it still shows in the message.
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
