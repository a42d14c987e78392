/*
 * Pins the exact text of success and error envelopes, key order included, by dumping each one
 * compactly and comparing strings. A result that is not a map goes under a "result" key, while the
 * entries of a map are merged into the envelope itself.
 */
#include "refs/envelope.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(json::dump(refs::success_envelope(c.result), false), c.expected);
  }
}

TEST(Envelope, ErrorShapeAndCodes) {
  EXPECT_EQ(json::dump(refs::error_envelope(refs::ErrorCode::NotFound, "Object 'x' not found"), false),
            R"({"success":false,"error":{"code":"not-found","message":"Object 'x' not found"}})");
  EXPECT_EQ(json::dump(refs::static_error_envelope(refs::ErrorCode::InvalidArgument, ""), false),
            R"({"success":false,"error":{"code":"invalid-argument","message":""}})");

  // A text's position is the numeric value of its ErrorCode, since the loop casts the index back
  // to the enum. Reordering the enumerators fails here; a new one is not tested until both this
  // array and the loop bound grow.
  const char* texts[] = {"out-of-root", "not-resolved",           "not-read-only", "invalid-argument", "not-found",
                         "no-path",     "reparse-bound-exceeded", "ambiguous",     "internal-error"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(refs::error_code_text(static_cast<refs::ErrorCode>(i)), texts[i]);
  }
}
