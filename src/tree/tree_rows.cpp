/*
 * Turns loosely typed query cells into plain values and wraps results as JSON for the tree
 * builders. The workspace listing runs one fixed query, reads each row through the bounds-checked
 * cell lookup and the fallback readers, and returns either the rows or a finished failure object.
 * The cell readers test the JSON type and report a mismatch as absent, without converting between
 * text and numbers.
 */
#include "tree/tree_rows.hpp"

#include <cstdio>
#include <limits>

namespace zymc::tree {

namespace {

// query_workspace_rows reads these columns by position, 0 to 3, so both must change together.
constexpr std::string_view kWorkspaceListingSql =
    "SELECT __id, __label, __file, __line FROM objects WHERE __kind = '__Workspace' "
    "ORDER BY __label COLLATE NOCASE";

// A static value, so that cell_at can return a reference that stays valid.
const Json& null_json() {
  static const Json kNull;
  return kNull;
}

}  // namespace

// The view points into the cell's own string and holds only while the cell lives unchanged;
// text_or copies instead.
std::optional<std::string_view> text_cell(const Json& cell) {
  if (!cell.is_string()) return std::nullopt;
  return std::string_view(cell.get_ref<const std::string&>());
}

std::optional<std::int64_t> integer_cell(const Json& cell) {
  // Tested first because is_number_integer also accepts unsigned values; 9223372036854775808, one
  // past the int64 maximum, gives no integer instead of a negative one.
  if (cell.is_number_unsigned()) {
    auto v = cell.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (cell.is_number_integer()) return cell.get<std::int64_t>();
  return std::nullopt;
}

std::string text_or(const Json& cell, std::string_view fallback) {
  return std::string(text_cell(cell).value_or(fallback));
}

std::int64_t integer_or(const Json& cell, std::int64_t fallback) { return integer_cell(cell).value_or(fallback); }

std::optional<std::string_view> non_empty_text_cell(const Json& cell) {
  auto text = text_cell(cell);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

const Json& cell_at(const std::vector<Json>& row, std::size_t index) {
  return index < row.size() ? row[index] : null_json();
}

std::variant<std::vector<WorkspaceRow>, Json> query_workspace_rows(db::IndexDb& db) {
  auto result = db::run_query(db, kWorkspaceListingSql);
  if (!result) {
    Json failure = Json::object();
    failure["success"] = false;
    failure["error"] = "Failed to query workspaces: " + result.error();
    return failure;
  }
  std::vector<WorkspaceRow> rows;
  rows.reserve(result->rows.size());
  for (const auto& row : result->rows) {
    WorkspaceRow ws;
    ws.id = text_or(cell_at(row, 0), "");
    // The id has to be read before this, being the label's fallback.
    ws.label = text_or(cell_at(row, 1), ws.id);
    ws.file = text_or(cell_at(row, 2), "");
    ws.line = integer_or(cell_at(row, 3), 1);
    rows.push_back(std::move(ws));
  }
  return rows;
}

void log_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  // The newline is already in the buffer, so the text and its line end go out in one call.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

Json tree_success(std::string_view mode, std::vector<Json>&& entries) {
  Json tree = Json::object();
  tree["success"] = true;
  tree["mode"] = mode;
  tree["workspaces"] = json_array(std::move(entries));
  return tree;
}

Json json_array(std::vector<Json>&& items) {
  Json array(Json::value_t::array);
  array.get_ref<Json::array_t&>() = std::move(items);
  return array;
}

std::string_view text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

}  // namespace zymc::tree
