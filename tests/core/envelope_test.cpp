/*
 * Pins the JSON text of the success and error envelopes and of single workspace errors. Each value
 * is built by the core function, printed without added white space and compared as a string, so
 * key order and the presence of a key count as much as the values. A change that only reorders
 * keys therefore fails here.
 */
#include "core/envelope.hpp"

#include <gtest/gtest.h>

#include "core/loaded_workspace.hpp"

namespace core = zymc::core;
using zymc::Json;
namespace json = zymc::json;

TEST(Envelope, SuccessShapes) {
  struct Case {
    Json result;
    const char* expected;
  };
  // A result that is not a map goes under "result", even when null or an empty array. A map is
  // itself the envelope and gets "success" added, so an empty one leaves just that key and no
  // "result".
  const Case cases[] = {
      {nullptr, R"({"success":true,"result":null})"},
      {Json::array(), R"({"success":true,"result":[]})"},
      {"text", R"({"success":true,"result":"text"})"},
      {7, R"({"success":true,"result":7})"},
      {Json::object(), R"({"success":true})"},
      // Map keys keep their order; "success" goes last...
      {Json{{"z", 1}, {"a", 2}}, R"({"z":1,"a":2,"success":true})"},
      // ...unless the map has it already: then it is set to true in place.
      {Json{{"a", 1}, {"success", false}, {"b", 2}}, R"({"a":1,"success":true,"b":2})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::dump(core::success_envelope(c.result), false), c.expected);
  }
}

TEST(Envelope, ErrorShapeAndCodes) {
  EXPECT_EQ(json::dump(core::error_envelope(core::ErrorCode::NotFound, "Object 'x' not found"), false),
            R"({"success":false,"error":{"code":"not-found","message":"Object 'x' not found"}})");
  // The static variant prints the same shape, and an empty message is kept as "" rather than left
  // out.
  EXPECT_EQ(json::dump(core::static_error_envelope(core::ErrorCode::InvalidArgument, ""), false),
            R"({"success":false,"error":{"code":"invalid-argument","message":""}})");

  // Listed in the order of the enumerators' numeric values, since the loop casts the index to
  // ErrorCode. An enumerator inserted in the middle shifts the later texts, and the loop bound
  // must match the list.
  const char* texts[] = {"out-of-root",  "not-resolved", "not-read-only",          "invalid-argument", "not-found",
                         "no-path",      "reparse-bound-exceeded", "ambiguous", "internal-error"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(core::error_code_text(static_cast<core::ErrorCode>(i)), texts[i]);
  }
}

TEST(WorkspaceErrorJson, KeyOrderAndAbsentFields) {
  // Filled by position: the nullopt is the field name and the {} is the empty candidate list, the
  // two absent values here.
  core::WorkspaceError broken{"broken_link", "Object 'zzz' not found", "a.zym.md", 3, "x", std::nullopt,
                              "[[zzz]]", {}, "error"};
  EXPECT_EQ(json::dump(core::workspace_error_json(broken, core::AbsentFields::Omit), false),
            R"({"type":"broken_link","message":"Object 'zzz' not found","file":"a.zym.md","line":3,)"
            R"("objectId":"x","reference":"[[zzz]]","severity":"error"})");
  // With WriteNull both absent fields keep their usual places; the empty candidate list becomes
  // null, not [].
  EXPECT_EQ(json::dump(core::workspace_error_json(broken, core::AbsentFields::WriteNull), false),
            R"({"type":"broken_link","message":"Object 'zzz' not found","file":"a.zym.md","line":3,)"
            R"("objectId":"x","fieldName":null,"reference":"[[zzz]]","candidates":null,"severity":"error"})");

  // Only three members are set, so "severity":"error" in the output comes from the default, and
  // the untouched file, line, object id and reference count as absent.
  core::WorkspaceError dup;
  dup.type = "duplicate_id";
  dup.message = "m";
  dup.candidates = {"a.md:1", "b.md:2"};
  EXPECT_EQ(json::dump(core::workspace_error_json(dup, core::AbsentFields::Omit), false),
            R"({"type":"duplicate_id","message":"m","candidates":["a.md:1","b.md:2"],"severity":"error"})");
}
