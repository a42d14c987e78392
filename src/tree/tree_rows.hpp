// What every workspace-tree builder shares: reading cells of query rows, the list of
// workspaces in the index, log lines on standard error and a few JSON helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/index_db.hpp"
#include "db/query.hpp"
#include "json/json.hpp"

namespace zymc::tree {

// A cell counts as text only when the engine gave TEXT.
std::optional<std::string_view> text_cell(const Json& cell);
// A cell counts as an integer only when the engine gave INTEGER.
std::optional<std::int64_t> integer_cell(const Json& cell);

// The cell's text, or `fallback` when it holds none.
std::string text_or(const Json& cell, std::string_view fallback);
// The cell's integer, or `fallback` when it holds none.
std::int64_t integer_or(const Json& cell, std::int64_t fallback);
// The cell's text when it is text and not empty.
std::optional<std::string_view> non_empty_text_cell(const Json& cell);

// The `index`-th cell of a row; null when the row is shorter.
const Json& cell_at(const std::vector<Json>& row, std::size_t index);

// One workspace of the listing, its cells read with the listing's defaults.
struct WorkspaceRow {
  std::string id;     // "" when not text
  std::string label;  // the id when not text
  std::string file;   // "" when not text
  std::int64_t line;  // 1 when not an integer
};

// Lists the `__Workspace` objects of the index, ordered by label (ASCII letters folded).
// On failure gives the whole failure result of a builder, ready to be returned.
std::variant<std::vector<WorkspaceRow>, Json> query_workspace_rows(db::IndexDb& db);

// The result of a builder that listed its workspaces:
// {"success": true, "mode": mode, "workspaces": entries}.
Json tree_success(std::string_view mode, std::vector<Json>&& entries);

// Writes one line to standard error.
void log_line(std::string_view line);

// A JSON array that takes over the given values without copying them.
Json json_array(std::vector<Json>&& items);

// The JSON number of a count.
inline Json count_json(std::size_t n) { return Json(static_cast<std::uint64_t>(n)); }

// The text under `key` of an object value; empty when absent or not text.
std::string_view text_member(const Json& value, std::string_view key);

}  // namespace zymc::tree
