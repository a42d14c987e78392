// Shaping the output of `zymc parse`: dropping comment lists and counting error objects.
#include "cli/parse_output.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace zymc::cli {
namespace {

Json parsed(const char* text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.value) << r.error;
  return r.value.value_or(Json());
}

TEST(DropComments, MovesTheLastKeyIntoTheFreedPlace) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      // The last key takes the place of "__comments"; the others keep theirs.
      {R"([{"__id":"a","__comments":[1],"name":"n","__line":3}])", R"([{"__id":"a","__line":3,"name":"n"}])"},
      {R"([{"a":1,"__comments":[],"b":2,"c":3}])", R"([{"a":1,"c":3,"b":2}])"},
      // "__comments" last: it simply goes.
      {R"([{"a":1,"b":2,"__comments":[]}])", R"([{"a":1,"b":2}])"},
      {R"([{"__comments":[]}])", R"([{}])"},
      // Objects without comments, and elements that are not objects, stay as they are.
      {R"([{"a":1,"b":2},3,"x",null,[{"__comments":1}]])", R"([{"a":1,"b":2},3,"x",null,[{"__comments":1}]])"},
      // Only the list's own objects are visited, nothing nested inside them.
      {R"([{"f":{"__comments":[],"z":1},"__comments":[]}])", R"([{"f":{"__comments":[],"z":1}}])"},
      {R"([{"__comments":1,"k":2},{"x":0,"__comments":2,"y":1}])", R"([{"k":2},{"x":0,"y":1}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Json list = parsed(c.input);
    drop_comments(list);
    EXPECT_EQ(json::dump(list, false), c.expected);
  }
}

TEST(ParsingErrors, CountsOnlyTopLevelErrorObjects) {
  struct Case {
    const char* input;
    std::size_t expected;
  };
  const Case cases[] = {
      {"[]", 0},
      {R"([{"__kind":"Person"}])", 0},
      {R"([{"__kind":"__ParsingError"},{"__kind":"x"},{"__kind":"__ParsingError"}])", 2},
      // Exact match only; a nested error object or a non-text kind does not count.
      {R"([{"__kind":"__parsingerror"},{"__kind":" __ParsingError"},{"__kind":["__ParsingError"]}])", 0},
      {R"([{"child":{"__kind":"__ParsingError"}},"__ParsingError"])", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(count_parsing_errors(parsed(c.input)), c.expected);
  }
  EXPECT_EQ(parsing_errors_message(2),
            "error: document has 2 parsing error(s); see the __ParsingError objects in the output");
}

}  // namespace
}  // namespace zymc::cli
