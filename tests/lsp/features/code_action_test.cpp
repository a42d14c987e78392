/*
 * Checks that a code action request turns diagnostics into quick fixes whose replacement text
 * comes from the diagnostic's message. Two helpers build the JSON of a diagnostic and of the
 * request around it. One test then pins the whole answer for a single diagnostic, and the other
 * runs through messages and codes that give no action or several.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/code_action.hpp"
#include "lsp/session/json_answers.hpp"

namespace zymc::lsp::features {
namespace {

// The code is a Json value so that a case can pass a number as well as a string. Columns are fixed
// at 10 to 20; only the line varies, which tells two diagnostics apart.
Json diagnostic(const Json& code, const std::string& message, int line = 4) {
  Json d = Json::object();
  d["range"] = Json::parse("{\"start\": {\"line\": " + std::to_string(line) + ", \"character\": 10}, \"end\": {\"line\": " +
                           std::to_string(line) + ", \"character\": 20}}");
  d["severity"] = 1;
  d["code"] = code;
  d["source"] = "zymc";
  d["message"] = message;
  return d;
}

Json request(const Json& diagnostics) {
  Json params = Json::object();
  params["textDocument"]["uri"] = "file:///w/a.zym.md";
  // The first diagnostic's range stands in for the cursor's; an empty list has no element 0 to
  // read, hence the empty object.
  params["range"] = diagnostics.empty() ? Json::object() : diagnostics[0]["range"];
  params["context"]["diagnostics"] = diagnostics;
  return params;
}

TEST(CodeAction, ReplacesABrokenReferenceWithTheSuggestion) {
  const Json fixable = diagnostic("ZYMC001", "Object 'user' not found. Did you mean [[#people:user]]?");
  const Json answer = code_action(request(Json::array({fixable})));
  ASSERT_TRUE(answer.is_array());
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(json::dump(answer[0], false),
            R"({"title":"Replace with [[#people:user]]","kind":"quickfix","diagnostics":[)" + json::dump(fixable, false) +
                R"(],"edit":{"changes":{"file:///w/a.zym.md":[{"range":{"start":{"line":4,"character":10},)"
                R"("end":{"line":4,"character":20}},"newText":"[[#people:user]]"}]}}})");
}

TEST(CodeAction, OneActionPerSuggestionOrNull) {
  struct Case {
    std::string name;
    Json diagnostics;
    std::size_t actions;  // 0: null
  };
  // The "other codes" messages hold a complete suggestion, so only their codes, "ZYMC002" and the
  // number 1, keep them from giving an action.
  const std::vector<Case> cases = {
      {"no suggestion", Json::array({diagnostic("ZYMC001", "Object 'user' not found")}), 0},
      {"other codes", Json::array({diagnostic("ZYMC002", "Did you mean [[#a:b]]?"), diagnostic(1, "Did you mean [[#a:b]]?")}), 0},
      {"no closing brackets", Json::array({diagnostic("ZYMC001", "Object 'u' not found. Did you mean [[#a:b")}), 0},
      {"no diagnostics", Json::array(), 0},
      {"two suggestions, in order",
       Json::array({diagnostic("ZYMC001", "x. Did you mean [[#a:b]]?", 1), diagnostic("ZYMC001", "y. Did you mean [[#c:d]]?", 9)}),
       2},
  };
  for (const Case& c : cases) {
    const Json answer = code_action(request(c.diagnostics));
    if (c.actions == 0) {
      EXPECT_TRUE(answer.is_null()) << c.name;
    } else {
      // Must stop the test on a mismatch, since both elements are read next. The titles are fixed,
      // so a new case with actions needs these same two suggestions.
      ASSERT_EQ(answer.size(), c.actions) << c.name;
      EXPECT_EQ(answer[0]["title"], "Replace with [[#a:b]]");
      EXPECT_EQ(answer[1]["title"], "Replace with [[#c:d]]");
    }
  }
}

}  // namespace
}  // namespace zymc::lsp::features
