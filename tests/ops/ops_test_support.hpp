// Helpers of the operation tests: scratch directories, contexts built from fixture
// workspaces or from object lists, and reading the code and message of an envelope.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "mcp/envelope.hpp"
#include "mcp/results.hpp"
#include "ops/index_context.hpp"
#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::ops_testing {

namespace fs = std::filesystem;
using ops::IndexContext;

// A readme declaring the workspace `id` in `relative_dir` ("" for the folder itself) of a
// scratch folder; gives the workspace's directory.
inline fs::path write_workspace(const testing::TempDir& dir, const std::string& relative_dir, const std::string& id) {
  const std::string prefix = relative_dir.empty() ? "" : relative_dir + "/";
  dir.write(prefix + "readme.zym.md", "# " + id + " [[" + id + ": __Workspace]]\n");
  return dir.path() / relative_dir;
}

inline Json json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.value.has_value()) << parsed.error << " in " << text;
  return parsed.value.value_or(Json());
}

// An operation's answer as the MCP tools write it: the tests read the answers in that form.
template <typename R>
Json envelope(R&& result) {
  return mcp::envelope_of(std::forward<R>(result));
}

inline std::string error_code(const Json& envelope) {
  return envelope.contains("error") ? envelope["error"].value("code", "") : "";
}

inline std::string error_message(const Json& envelope) {
  return envelope.contains("error") ? envelope["error"].value("message", "") : "";
}

// The context of a path, or a failed test when the path gives an error.
inline IndexContext context_of(const std::string& path, const ops::ServeSettings& settings = {}) {
  auto outcome = ops::load_index_context(path, settings);
  if (auto* error = std::get_if<ops::Error>(&outcome)) {
    throw std::runtime_error("no context for " + path + ": " + json::dump(mcp::error_envelope(*error), false));
  }
  return std::move(std::get<IndexContext>(outcome));
}

// The error envelope of a path that must not give a context.
inline Json error_of(const std::string& path, const ops::ServeSettings& settings = {}) {
  auto outcome = ops::load_index_context(path, settings);
  if (auto* error = std::get_if<ops::Error>(&outcome)) return mcp::error_envelope(*error);
  ADD_FAILURE() << "expected an error envelope for " << path;
  return Json();
}

// A context over a list of objects, with a root of its own and the files named by the
// objects' "__file" keys.
inline IndexContext context_from_objects(std::vector<Json> objects, std::vector<std::string> files = {}) {
  workspace::LoadedWorkspace ws;
  ws.root = "/nowhere";
  ws.workspace_id = "w";
  ws.files = std::move(files);
  ws.objects = std::move(objects);
  auto outcome = ops::build_index_context("/nowhere", std::move(ws));
  if (!std::holds_alternative<IndexContext>(outcome)) {
    throw std::runtime_error("context build failed");
  }
  return std::move(std::get<IndexContext>(outcome));
}

inline std::string basic_fixture() { return zymc::testing::fixture_path("ops/basic"); }

// The values of `key` over a list of maps, in order.
inline std::vector<std::string> texts_of(const Json& list, const std::string& key) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.value(key, ""));
  return out;
}

}  // namespace zymc::ops_testing
