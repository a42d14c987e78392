/*
 * Flattens one load error into a JSON map, one assignment per key, so the order of the statements
 * sets the key order.
 */
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

Json workspace_error_json(const WorkspaceError& error, AbsentFields absent) {
  Json out = Json::object();
  // Tests presence, not value: a line of 0 is written as 0.
  auto put = [&](const char* key, const auto& value) {
    if (value.has_value()) {
      out[key] = *value;
    } else if (absent == AbsentFields::WriteNull) {
      out[key] = nullptr;
    }
  };
  out["type"] = error.type;
  out["message"] = error.message;
  put("file", error.file);
  put("line", error.line);
  put("objectId", error.object_id);
  put("fieldName", error.field_name);
  put("reference", error.reference);
  // A vector has no absent state, so empty stands for it: null, never [].
  if (!error.candidates.empty()) {
    out["candidates"] = error.candidates;
  } else if (absent == AbsentFields::WriteNull) {
    out["candidates"] = nullptr;
  }
  out["severity"] = error.severity;
  return out;
}

}  // namespace zymc::workspace
