/*
 * Pins the JSON envelopes that wrap tool results and errors, and the form a page of a list takes.
 * Expected values are compact dumps, so the position of a key is tested along with its value.
 * Results that are objects have "success" merged into them, while other values are placed under
 * "result".
 */
#include "mcp/envelope.hpp"

#include <gtest/gtest.h>

#include "mcp/results.hpp"

namespace mcp = zymc::mcp;
namespace ops = zymc::ops;
namespace refs = zymc::refs;
using zymc::Json;
namespace json = zymc::json;

TEST(Envelope, SuccessShapes) {
  struct Case {
    Json result;
    const char* expected;
  };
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
    EXPECT_EQ(json::dump(mcp::success_envelope(c.result), false), c.expected);
  }
}

TEST(Envelope, ErrorShapeAndCodes) {
  EXPECT_EQ(json::dump(mcp::error_envelope(ops::ErrorCode::NotFound, "Object 'x' not found"), false),
            R"({"success":false,"error":{"code":"not-found","message":"Object 'x' not found"}})");
  EXPECT_EQ(json::dump(mcp::error_envelope(ops::ErrorCode::InvalidArgument, ""), false),
            R"({"success":false,"error":{"code":"invalid-argument","message":""}})");

  // Position is the contract: texts[i] belongs to the enumerator with value i, from out-of-root at
  // 0 to internal-error at 8. Adding or moving an enumerator means changing this list in step.
  const char* texts[] = {"out-of-root", "not-resolved",           "not-read-only", "invalid-argument", "not-found",
                         "no-path",     "reparse-bound-exceeded", "ambiguous",     "internal-error"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(mcp::error_code_text(static_cast<ops::ErrorCode>(i)), texts[i]);
  }
}

// Passing a whole ops::Error lets the candidates through, which the call with a code and a message
// has no way to give.
TEST(Envelope, AmbiguousListsItsCandidates) {
  EXPECT_EQ(json::dump(mcp::error_envelope(ops::Error{ops::ErrorCode::Ambiguous, "m", {"/a", "/b"}}), false),
            R"({"success":false,"error":{"code":"ambiguous","message":"m","candidates":["/a","/b"]}})");
}

TEST(Paginate, JsonWritesRemainingOnlyWhenTruncated) {
  std::vector<Json> numbers;
  // With limit 2 and offset 2 the page is 3 and 4, and 5 - 2 - 2 = 1 item remains. At offset 4
  // only 5 is left, so the page is short, nothing remains and the "remaining" key is absent.
  for (int i = 1; i <= 5; ++i) numbers.emplace_back(i);
  EXPECT_EQ(json::dump(mcp::paginated_to_json(refs::paginate(numbers, 2, 2)), false),
            R"({"items":[3,4],"limit":2,"offset":2,"truncated":true,"remaining":1})");
  EXPECT_EQ(json::dump(mcp::paginated_to_json(refs::paginate(numbers, 2, 4)), false),
            R"({"items":[5],"limit":2,"offset":4,"truncated":false})");
}
