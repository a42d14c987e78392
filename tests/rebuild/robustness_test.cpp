// The rebuild writer on input no parser would produce: very deep object chains, keys of
// the wrong JSON type, values of every kind under every field syntax.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::rebuild {
namespace {

// Builds Json object arrays by hand, passes each to rebuild_document and inspects the returned
// text. The depth tests link tens of thousands of objects through references and count the lines
// written for them with the helper below, which matches a prefix at the start of a line and
// ignores it further in. The shape tests put odd values under the keys the writer reads and check
// how the text ends. Tests share no state beyond the chain length, and a failure inside the
// writer, such as an exception, fails the test that called it.
std::size_t count_lines_starting_with(const std::string& text, const std::string& prefix) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then becomes size + 1 and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    // For "# a\nb #\n## c" and the prefix "#" this counts 2: the hash after b does not start its
    // line.
    if (text.compare(pos, prefix.size(), prefix) == 0) ++count;
    pos = end + 1;
  }
  return count;
}

// The expected counts are derived from this length, so it can change without editing them.
constexpr int kDepth = 50000;

// Each way an object can write the next one, chained far deeper than any call stack.
TEST(RebuildDepth, VeryDeepChainsAreWrittenCompletely) {
  // Parent leaves the link to the child's own __parent; the other four also put the child under
  // "next" in the parent: as a reference, a reference typed "ref", an array, or an array whose
  // syntax is "headers".
  enum class Link { Parent, FieldChild, TypedChild, ChildArray, HeadingArray };
  for (Link link : {Link::Parent, Link::FieldChild, Link::TypedChild, Link::ChildArray, Link::HeadingArray}) {
    Json objects = Json::array();
    for (int i = 0; i < kDepth; ++i) {
      Json o = Json::object();
      std::string id = "n" + std::to_string(i);
      o["__id"] = id;
      o["__label"] = "N";
      if (i > 0) {
        o["__parent"] = "[[#n" + std::to_string(i - 1) + "]]";
        // The name matches the field that holds the child, so both directions of the link agree.
        o["__parent_field"] = "next";
      }
      // The last object has no successor, so no reference points past the end of the chain.
      if (i + 1 < kDepth) {
        std::string child = "[[#n" + std::to_string(i + 1) + "]]";
        switch (link) {
          case Link::Parent: break;
          case Link::FieldChild: o["next"] = child; break;
          case Link::TypedChild:
            o["next"] = child;
            o["__types"] = {{"next", "ref"}};
            break;
          case Link::ChildArray: o["next"] = Json::array({child}); break;
          case Link::HeadingArray:
            o["next"] = Json::array({child});
            o["__syntax"] = {{"next", "headers"}};
            break;
        }
      }
      objects.push_back(std::move(o));
    }
    std::string text = rebuild_document(objects);
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the whole text.
    EXPECT_EQ(text.rfind("## N [[n0]]\n", 0), 0u) << static_cast<int>(link);
    EXPECT_EQ(count_lines_starting_with(text, "###### N [[n"), static_cast<std::size_t>(kDepth - 2))
        << static_cast<int>(link);
    // The deepest object, n49999, must appear too: a writer that gave up partway down would still
    // pass the check on n0.
    EXPECT_NE(text.find("[[n" + std::to_string(kDepth - 1)), std::string::npos) << static_cast<int>(link);
  }
}

TEST(RebuildDepth, DeepOrphanChainIsWrittenOnce) {
  // Listed deepest first, below a parent that does not exist.
  Json objects = Json::array();
  // Children come before their parents here, so the order of writing has to come from the links
  // and not from the array.
  for (int i = kDepth - 1; i >= 0; --i) {
    // Only n0 names the missing parent; the rest hang below it.
    std::string parent = i == 0 ? "[[#missing]]" : "[[#n" + std::to_string(i - 1) + "]]";
    objects.push_back({{"__id", "n" + std::to_string(i)}, {"__label", "N"}, {"__parent", parent}});
  }
  std::string text = rebuild_document(objects);
  EXPECT_EQ(text.rfind("## N [[n0]]\n", 0), 0u);
  // The prefix covers headings of any level, and equality catches an object written twice as well
  // as one left out.
  EXPECT_EQ(count_lines_starting_with(text, "#"), static_cast<std::size_t>(kDepth));
}

TEST(RebuildDepth, ChainOfTextBlockParentsIsWritten) {
  Json objects = Json::array();
  for (int i = 0; i < kDepth; ++i) {
    // Text blocks have no heading to count, so each contributes one line "x".
    Json o = {{"__id", "t" + std::to_string(i)}, {"__kind", "__TextBlock"}, {"content", "x"}};
    if (i > 0) o["__parent"] = "[[#t" + std::to_string(i - 1) + "]]";
    objects.push_back(std::move(o));
  }
  std::string text = rebuild_document(objects);
  EXPECT_EQ(count_lines_starting_with(text, "x"), static_cast<std::size_t>(kDepth));
}

// Keys of the wrong JSON type fall back instead of failing.
TEST(RebuildShapes, WrongTypesEverywhereNeverFail) {
  const std::vector<Json> odd_values = {
      Json(), Json(true), Json(-3), Json(2.5), Json(""), Json("[[#x]]"), Json("text\nlines"),
      Json::array(), Json::array({Json(), Json::array({1}), Json::object({{"a", 1}}), "[[#x]]", "[[#]]"}),
      Json::object(), Json::object({{"a", Json::array({1, "b"})}, {"__array_kind", 5}, {"c", "\n"}}),
  };
  // The words are tried under values they do not fit, such as "table" over a number, and the empty
  // word stands for a syntax that names nothing.
  const std::vector<std::string> syntax_words = {
      "map", "table", "headers", "yaml_object", "json_object", "markdown_list", "multiline_text",
      "comma_refs", "yaml_multiline", "yaml_multiline_array", "ref_array", ""};
  const std::vector<std::string> system_keys = {
      "__id", "__local_id", "__label", "__kind", "__level", "__parent", "__parent_field", "__comments",
      "__types", "__syntax", "__labels", "__has_explicit_id", "content"};

  // 12 words by 11 values by 13 keys make 1716 documents.
  for (const std::string& word : syntax_words) {
    for (const Json& value : odd_values) {
      for (const std::string& key : system_keys) {
        // The field "x" has the same name as the object's id, and both fields get the same odd
        // value.
        Json object = {{"__id", "x"}, {"__label", "X"}, {"f", value}, {"x", value},
                       {"__syntax", {{"f", word}, {"x", word}, {"__array_kind", "K"}}}};
        // This comes last so that it replaces the well-formed __id, __label or __syntax set above
        // when the key is one of those.
        object[key] = value;
        // The second object claims a place in field "f" of the first, whatever odd value stands
        // there.
        Json objects = Json::array({object, {{"__id", "y"}, {"__parent", "[[#x]]"}, {"__parent_field", "f"}}});
        std::string text = rebuild_document(objects);
        // ASSERT leaves the test on an empty text, on which back() below would be undefined.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        // The guard keeps substr in range for a text of one character; the text must not end in a
        // blank line.
        EXPECT_NE(text.substr(text.size() >= 2 ? text.size() - 2 : 0), "\n\n") << word << " " << key;
      }
    }
  }
}

TEST(RebuildShapes, InputThatIsNotAnArrayWritesAnEmptyDocument) {
  // The last value has the keys of a document object but stands outside an array, and is not taken
  // as a document of one.
  for (const Json& value : {Json(), Json(1), Json("text"), Json::object({{"__id", "a"}, {"__label", "A"}})}) {
    EXPECT_EQ(rebuild_document(value), "\n");
  }
}

TEST(RebuildShapes, DeeplyNestedValuesAreWritten) {
  Json value = "leaf";
  // Each turn wraps the value once more, so "leaf" ends up inside 400 arrays.
  for (int i = 0; i < 400; ++i) value = Json::array({value});
  Json nested_map = Json::object();
  Json* cursor = &nested_map;
  // The cursor moves into the object just added; the maps above it are not touched again, so the
  // pointer stays valid.
  for (int i = 0; i < 200; ++i) cursor = &((*cursor)["k"] = Json::object());
  Json objects = Json::array({{{"__id", "a"}, {"__label", "A"}, {"v", value}, {"y", nested_map},
                               {"__syntax", {{"y", "yaml_object"}}}}});
  std::string text = rebuild_document(objects);
  EXPECT_NE(text.find("leaf"), std::string::npos);
  // The key at nesting i is indented by 2 * i blanks. The last of the 200 keys has i = 199, so 398
  // blanks, and holds the empty map.
  EXPECT_EQ(count_lines_starting_with(text, std::string(2 * 199, ' ') + "k: {}"), 1u);
}

}  // namespace
}  // namespace zymc::rebuild
