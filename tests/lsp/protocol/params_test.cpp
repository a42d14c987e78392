// The typed params read from requests, and the errors bad params are answered with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lsp/protocol/params.hpp"

namespace zymc::lsp::protocol {
namespace {

// Each test here is a table of JSON params fed to the read_* functions, with the result flattened
// to one string for comparison. The first test covers document positions, where a reader can
// return a value, return nothing or throw a RequestError. The second covers the members that
// single requests add, and what takes their place when they are absent or of the wrong type. This
// helper splices raw position text into params whose document URI is fixed and valid, so a row
// varies the position alone.
Json request(const std::string& position) {
  return Json::parse(R"({"textDocument":{"uri":"file:///w/a.zym.md"},"position":)" + position + "}");
}

// A document without a usable URI reads as "none", even beside a valid position, while a bad
// position throws. No row combines the two faults, so the order of those checks is not pinned
// here.
TEST(ProtocolParams, PositionsAndTheErrorsOfBadOnes) {
  struct Case {
    Json params;
    std::string answer;  // "line:character", "none", or "code message"
  };
  // The upper limit is tested from both sides: 2147483647 is read, and 2147483648 is too large.
  // Fractional notation is judged by value, so 2.0 reads as 2 and -2.0 counts as negative; only
  // 1.5 is refused as not whole. A position that is an array counts as missing, whereas a null
  // line is present but not a number.
  const std::vector<Case> cases = {
      {request(R"({"line":2,"character":5})"), "2:5"},
      {request(R"({"line":2.0,"character":0})"), "2:0"},  // a whole number written with a fraction
      {request(R"({"line":2147483647,"character":0})"), "2147483647:0"},
      {Json::parse(R"({"position":{"line":1,"character":1}})"), "none"},
      {Json::parse(R"({"textDocument":{"uri":7},"position":{"line":1,"character":1}})"), "none"},
      {Json::parse(R"({"textDocument":{"uri":"file:///w/a.zym.md"}})"), "-32602 Invalid params: position is missing"},
      {request("[1,2]"), "-32602 Invalid params: position is missing"},
      {request(R"({"character":1})"), "-32602 Invalid params: position.line is missing"},
      {request(R"({"line":1})"), "-32602 Invalid params: position.character is missing"},
      {request(R"({"line":-1,"character":0})"), "-32602 Invalid params: position.line is negative"},
      {request(R"({"line":0,"character":-2.0})"), "-32602 Invalid params: position.character is negative"},
      {request(R"({"line":2147483648,"character":0})"), "-32602 Invalid params: position.line is too large"},
      {request(R"({"line":1e300,"character":0})"), "-32602 Invalid params: position.line is too large"},
      {request(R"({"line":1.5,"character":0})"), "-32602 Invalid params: position.line is not a whole number"},
      {request(R"({"line":"1","character":0})"), "-32602 Invalid params: position.line is not a number"},
      {request(R"({"line":null,"character":0})"), "-32602 Invalid params: position.line is not a number"},
  };
  for (const Case& c : cases) {
    std::string answer;
    try {
      const auto read = read_position_params(c.params);
      answer = read ? std::to_string(read->line) + ":" + std::to_string(read->character) : "none";
      if (read) {
        // Only rows built by request() are read successfully, so one fixed URI fits them all. A
        // new row with another URI would need its own expectation.
        EXPECT_EQ(read->uri, "file:///w/a.zym.md");
      }
    } catch (const RequestError& e) {
      // what() already carries the "Invalid params: " prefix, so joining it to the code with a
      // space gives the whole expected text.
      answer = std::to_string(e.code()) + " " + e.what();
    }
    EXPECT_EQ(answer, c.answer) << json::dump(c.params, false);
  }
}

TEST(ProtocolParams, TheMembersEachRequestReads) {
  struct Case {
    std::string name;
    std::string params;
    // The readers return different types, so each row wraps its own call and turns the member of
    // interest into text.
    std::function<std::string(const Json&)> read;
    std::string answer;
  };
  // The explicit std::string gives both branches a common type, which becomes the return type the
  // rows need.
  const auto shown = [](const auto& read) { return read ? "yes" : std::string("none"); };
  // These are members without the enclosing braces, so a row can append more before closing the
  // object, as in "{" + at + ",\"newName\":3}".
  const std::string at = R"("textDocument":{"uri":"u"},"position":{"line":0,"character":0})";
  // Many rows dereference the reader's result unchecked, so their params must be ones it accepts.
  // Wrong types are not treated alike: diagnostics that are no list make the whole result "none",
  // while arguments that are no list become []. List elements are not filtered, so an object and
  // the number 1 count as 2.
  const std::vector<Case> cases = {
      {"references: the declaration asked for", "{" + at + R"(,"context":{"includeDeclaration":true}})",
       [](const Json& p) { return read_reference_params(p)->include_declaration ? "true" : "false"; }, "true"},
      {"references: only the boolean true asks", "{" + at + R"(,"context":{"includeDeclaration":"true"}})",
       [](const Json& p) { return read_reference_params(p)->include_declaration ? "true" : "false"; }, "false"},
      {"references: no context", "{" + at + "}",
       [](const Json& p) { return read_reference_params(p)->include_declaration ? "true" : "false"; }, "false"},
      {"rename: the new name", "{" + at + R"(,"newName":"b"})",
       [](const Json& p) { return read_rename_params(p)->new_name.value_or("-"); }, "b"},
      {"rename: a new name that is no text", "{" + at + R"(,"newName":3})",
       [](const Json& p) { return read_rename_params(p)->new_name.value_or("-"); }, "-"},
      {"document symbols: no document", R"({"textDocument":{}})",
       [&](const Json& p) { return shown(read_document_params(p)); }, "none"},
      {"workspace symbols: no query", "{}", [](const Json& p) { return read_workspace_symbol_params(p)->query; }, ""},
      {"workspace symbols: a query that is no text", R"({"query":5})",
       [](const Json& p) { return read_workspace_symbol_params(p)->query; }, ""},
      {"code action: diagnostics", R"({"textDocument":{"uri":"u"},"context":{"diagnostics":[{"code":"ZYMC001"},1]}})",
       [](const Json& p) { return std::to_string(read_code_action_params(p)->diagnostics.size()); }, "2"},
      {"code action: diagnostics that are no list", R"({"textDocument":{"uri":"u"},"context":{"diagnostics":{}}})",
       [&](const Json& p) { return shown(read_code_action_params(p)); }, "none"},
      {"code action: no document", R"({"context":{"diagnostics":[]}})",
       [&](const Json& p) { return shown(read_code_action_params(p)); }, "none"},
      {"command: arguments that are no list", R"({"command":"zymc.runSqlQuery","arguments":"SELECT 1"})",
       [](const Json& p) {
         const auto read = read_execute_command_params(p);
         return read->command + " " + json::dump(read->arguments, false);
       },
       "zymc.runSqlQuery []"},
      {"command: none", R"({"arguments":[1]})",
       [](const Json& p) {
         // An absent command reads as empty text, which is why the expected answer begins with the
         // separating space.
         const auto read = read_execute_command_params(p);
         return read->command + " " + json::dump(read->arguments, false);
       },
       " [1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(Json::parse(c.params)), c.answer) << c.name;
}

}  // namespace
}  // namespace zymc::lsp::protocol
