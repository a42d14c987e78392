// Reading the JSON array that `zymc rebuild` takes.
#include "cli/rebuild_input.hpp"

#include <gtest/gtest.h>

namespace zymc::cli {
namespace {

TEST(RebuildInput, AcceptsOneArrayWithWhiteSpaceAround) {
  struct Case {
    const char* text;
    std::size_t size;
  };
  // The size counts top-level elements only, so the nested object and array add one each, giving
  // 5. A repeated key inside an object is accepted, and this test does not settle which value
  // stays.
  const Case cases[] = {
      {"[]", 0},
      {" \t\r\n[1, \"x\", null, {\"__id\": \"a\"}, [2]] \n\n", 5},
      {"[{\"a\": 1, \"a\": 2}]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentArray d = read_document_array(c.text);
    // ASSERT rather than EXPECT, because the next lines dereference the value.
    ASSERT_TRUE(d.value) << d.error;
    ASSERT_TRUE(d.value->is_array());
    EXPECT_EQ(d.value->size(), c.size);
  }
}

TEST(RebuildInput, RefusesAnythingElseWithADescription) {
  struct Case {
    const char* text;
    const char* in_error;  // part of the description
  };
  // The first five are valid JSON of another kind, and the description names that kind. The rest
  // fail as JSON, including a second value or stray text after a complete array.
  const Case cases[] = {
      {"{\"__id\": \"a\"}", "found an object"},
      {"\"text\"", "found a string"},
      {"42", "found a number"},
      {"true", "found a boolean"},
      {"null", "found null"},
      {"", "parse error"},
      {"   ", "parse error"},
      {"[1, 2", "parse error"},
      {"[1,]", "parse error"},
      {"[] []", "parse error"},
      {"[] x", "parse error"},
      {"[\"a\"]\u00a0", "parse error"},  // no-break space is not JSON white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentArray d = read_document_array(c.text);
    EXPECT_FALSE(d.value);
    EXPECT_NE(d.error.find(c.in_error), std::string::npos) << d.error;
  }
}

TEST(RebuildInput, RefusesNestingBeyondTheReadersBound) {
  // One level more than the bound, with every bracket closed: the text is otherwise well formed,
  // so depth is the only ground for refusing it.
  std::string deep(json::kMaxDepth + 1, '[');
  deep += std::string(json::kMaxDepth + 1, ']');
  DocumentArray d = read_document_array(deep);
  EXPECT_FALSE(d.value);
  EXPECT_FALSE(d.error.empty());
}

}  // namespace
}  // namespace zymc::cli
