/*
 * Compares the JSON of a workspace error as exact text, which fixes the order of its keys and what
 * becomes of fields without a value when they are omitted or written as null.
 */
#include "workspace/loaded_workspace.hpp"

#include <gtest/gtest.h>

namespace workspace = zymc::workspace;
namespace json = zymc::json;

TEST(WorkspaceErrorJson, KeyOrderAndAbsentFields) {
  // Filled by position, so the order of the members matters: the nullopt is the field name and the
  // empty braces are the candidates.
  workspace::WorkspaceError broken{
      "broken_link", "Object 'zzz' not found", "a.zym.md", 3, "x", std::nullopt, "[[zzz]]", {}, "error"};
  EXPECT_EQ(json::dump(workspace::workspace_error_json(broken, workspace::AbsentFields::Omit), false),
            R"({"type":"broken_link","message":"Object 'zzz' not found","file":"a.zym.md","line":3,)"
            R"("objectId":"x","reference":"[[zzz]]","severity":"error"})");
  // An empty candidate list counts as absent and becomes null, not [].
  EXPECT_EQ(json::dump(workspace::workspace_error_json(broken, workspace::AbsentFields::WriteNull), false),
            R"({"type":"broken_link","message":"Object 'zzz' not found","file":"a.zym.md","line":3,)"
            R"("objectId":"x","fieldName":null,"reference":"[[zzz]]","candidates":null,"severity":"error"})");

  // Severity is not set here, yet "error" is expected: it is the default.
  workspace::WorkspaceError dup;
  dup.type = "duplicate_id";
  dup.message = "m";
  dup.candidates = {"a.md:1", "b.md:2"};
  EXPECT_EQ(json::dump(workspace::workspace_error_json(dup, workspace::AbsentFields::Omit), false),
            R"({"type":"duplicate_id","message":"m","candidates":["a.md:1","b.md:2"],"severity":"error"})");
}
