// Object arrays declared by headings: elements, their ids and parents, the wrapper of an
// array declared outside every object, and repeated element or wrapper ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/document_lookup.hpp"

namespace zymc::parser {
namespace {

using test::error_texts;
using test::parse_as;

std::string dump(const Json& doc) { return json::dump(doc, false); }

struct ArrayCase {
  const char* name;
  const char* source;
  const char* expected;  // whole standard output, compact
};

class ObjectArrayCase : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ObjectArrayCase, WholeOutput) {
  const ArrayCase& c = GetParam();
  EXPECT_EQ(dump(parse_as(c.source)), c.expected) << c.source;
}

const ArrayCase kCases[] = {
    // The owner is finished by the first element, so its list holds every element.
    {"ElementsOfOpenOwner", "# Shop [[shop: Shop]]\n## [[items: [Item]]]\n### Lamp [[lamp]]\n- price: 3\n### Desk Chair\n",
     R"([{"__id":"shop","__label":"Shop","__kind":"Shop","items":["[[#shop.items.lamp]]","[[#shop.items.desk_chair]]"],)"
     R"("__syntax":{"items":"headers"},"__level":1,"__labels":{"items":""}},)"
     R"({"__id":"shop.items.lamp","__local_id":"lamp","__label":"Lamp","__kind":"Item","__parent":"[[#shop]]","__parent_field":"items",)"
     R"("price":3,"__types":{"price":"number"}},)"
     R"({"__id":"shop.items.desk_chair","__local_id":"desk_chair","__label":"Desk Chair","__kind":"Item","__parent":"[[#shop]]",)"
     R"("__parent_field":"items","__has_explicit_id":false}])"},
    // A wrapper owns an array declared outside every object; a paragraph before its first
    // element stays with the wrapper.
    {"WrapperKeepsIntroText", "## [[items: [Item]]]\nIntro text.\n### Lamp [[lamp]]\n",
     R"([{"__id":"items","__kind":"__Object","__comments":[{"after":"__self","content":"Intro text."}],"items":["[[#items.lamp]]"],)"
     R"("__syntax":{"items":"headers","__array_kind":"Item"},"__level":2,"__labels":{"items":""}},)"
     R"({"__id":"items.lamp","__local_id":"lamp","__label":"Lamp","__kind":"Item","__parent":"[[#items]]","__parent_field":"items"}])"},
    {"EmptyElementKind", "## [[items: []]]\n### L [[l]]\n",
     R"([{"__id":"items","__kind":"__Object","items":["[[#items.l]]"],"__syntax":{"items":"headers","__array_kind":""},)"
     R"("__level":2,"__labels":{"items":""}},)"
     R"({"__id":"items.l","__local_id":"l","__label":"L","__kind":"","__parent":"[[#items]]","__parent_field":"items"}])"},
    // Under a workspace elements keep plain ids; a map annotation is just an element.
    {"WorkspaceOwnerAndMapElement", "# W [[w: __Workspace]]\n## [[members: [P]]]\n### Ann [[ann]]\n#### [[address: map]]\n- a: b\n",
     R"([{"__id":"w","__label":"W","__kind":"__Workspace","members":["[[#ann]]","[[#address]]"],"__syntax":{"members":"headers"},)"
     R"("__level":1,"__labels":{"members":""}},)"
     R"({"__id":"ann","__label":"Ann","__kind":"P","__parent":"[[#w]]","__parent_field":"members"},)"
     R"({"__id":"address","__kind":"P","__parent":"[[#w]]","__parent_field":"members","a":"b","__types":{"a":"string"}}])"},
    {"DottedFieldName", "# A [[a]]\n- x: 1\n## [[a.b: [K]]]\n### X [[x]]\n",
     R"([{"__id":"a","__label":"A","__kind":"__Object","x":1,"a.b":["[[#a.b.x]]"],"__types":{"x":"number"},)"
     R"("__syntax":{"a.b":"headers"},"__level":1,"__labels":{"a.b":""}},)"
     R"({"__id":"a.b.x","__local_id":"x","__label":"X","__kind":"K","__parent":"[[#a]]","__parent_field":"a.b"}])"},
    // A heading at the declaring level closes the array: its sub-headings are no elements.
    {"SameLevelClosesArray", "# S [[s]]\n## [[items: [I]]]\n### A [[a1]]\n## Other [[o]]\n- k: 1\n### B [[b1]]\n- k: 2\n",
     R"([{"__id":"s","__label":"S","__kind":"__Object","items":["[[#s.items.a1]]"],"o":"[[#s.o]]","__syntax":{"items":"headers"},)"
     R"("__level":1,"__labels":{"items":""}},)"
     R"({"__id":"s.items.a1","__local_id":"a1","__label":"A","__kind":"I","__parent":"[[#s]]","__parent_field":"items"},)"
     R"({"__id":"s.o","__local_id":"o","__label":"Other","__kind":"__Object","__parent":"[[#s]]","__parent_field":"o","k":1,)"
     R"("b1":"[[#s.o.b1]]","__types":{"k":"number"},"__level":2},)"
     R"({"__id":"s.o.b1","__local_id":"b1","__label":"B","__kind":"__Object","__parent":"[[#s.o]]","__parent_field":"b1","k":2,)"
     R"("__types":{"k":"number"},"__level":3}])"},
    // So does a text field's heading at the declaring level that no object holds: the
    // heading under it opens a child of the object it makes, no element.
    {"TextFieldWithoutObjectClosesArray", "# Plant [[pl: []]]\n# Hinges [[hinges: text]]\n## [[loft:]]\n",
     R"([{"__id":"pl","__label":"Plant","__kind":"__Object","pl":[],"__syntax":{"pl":"headers","__array_kind":""},)"
     R"("__level":1,"__labels":{"pl":"Plant"}},)"
     R"({"__id":"hinges","__label":"Hinges","__kind":"__Object","loft":"[[#hinges.loft]]",)"
     R"("__syntax":{"hinges":"multiline_text"},"__level":1},)"
     R"({"__id":"hinges.loft","__local_id":"loft","__kind":"","__parent":"[[#hinges]]","__parent_field":"loft","__level":2},)"
     R"({"__id":"error_0","__kind":"__ParsingError","type":"dangling_field","field":"hinges","field_type":"text",)"
     R"("object":"[[#hinges]]","line":2}])"},
    // A rule in an empty item of an element is kept once, with the list that holds it.
    {"RuleInEmptyItemOfElementKeptOnce", "## [[items: [I]]]\n### A [[a1]]\n-\n  ---\n",
     R"([{"__id":"items","__kind":"__Object","items":["[[#items.a1]]"],"__syntax":{"items":"headers","__array_kind":"I"},)"
     R"("__level":2,"__labels":{"items":""}},)"
     R"({"__id":"items.a1","__local_id":"a1","__label":"A","__kind":"I","__parent":"[[#items]]","__parent_field":"items",)"
     R"("__comments":[{"after":"__self","content":"-\n  ---"}]}])"},
    // The array declared again after its elements: the heading and the blocks under it
    // are kept after the array, where they stood.
    {"DeclaredAgainKeptAfterArray", "# [[r]]\n## [[items: []]]\n### a\n### [[items: []]]\n\ntext\n",
     R"([{"__id":"r","__kind":"__Object","__comments":[{"after":"items","content":"### [[items: []]]"},)"
     R"({"after":"items","content":"text"}],"items":["[[#r.items.a]]"],"__syntax":{"items":"headers"},"__level":1,)"
     R"("__labels":{"items":""}},)"
     R"({"__id":"r.items.a","__local_id":"a","__label":"a","__kind":"","__parent":"[[#r]]","__parent_field":"items",)"
     R"("__has_explicit_id":false}])"},
    // A list field heading naming the open array after an element: refused as a repeated
    // field, kept after the array, which keeps listing its elements.
    {"ListHeadingNamingArrayAfterElementKeptApart", "## [[items: [I]]]\n### A [[a1]]\n### Notes [[items: array]]\n- late\n",
     R"([{"__id":"items","__kind":"__Object","__comments":[{"after":"items","content":"### Notes [[items: array]]\n- late"}],)"
     R"("items":["[[#items.a1]]"],"__syntax":{"items":"headers","__array_kind":"I"},"__level":2,"__labels":{"items":""}},)"
     R"({"__id":"items.a1","__local_id":"a1","__label":"A","__kind":"I","__parent":"[[#items]]","__parent_field":"items"}])"},
    // Before the first element it takes the array's field, and the array ends there: a
    // later heading is no element listed among the list's entries.
    {"ListHeadingNamingArrayBeforeElementsEndsIt", "## [[items: [I]]]\n### Notes [[items: array]]\n- late\n### B\n",
     R"([{"__id":"items","__kind":"__Object","__comments":[{"after":"items","content":"### B"}],"items":["late"],)"
     R"("__syntax":{"items":"markdown_list","__array_kind":"I"},"__level":2,"__labels":{"items":"Notes"}}])"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectArrayCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) { return info.param.name; });

// Two elements with one id, and a wrapper named like an object before it: both objects
// stay in the output and the repeated id is reported.
TEST(ObjectArrays, RepeatedIdsAreReportedNotReplaced) {
  Json elements = parse_as("# Shop [[shop: Shop]]\n## [[items: [Item]]]\n### Lamp [[lamp]]\n- a: 1\n### Lamp [[lamp]]\n- a: 2\n");
  int lamps = 0;
  for (const Json& o : elements) lamps += o["__id"] == "shop.items.lamp" ? 1 : 0;
  EXPECT_EQ(lamps, 2);
  EXPECT_EQ(error_texts(elements),
            (std::vector<std::string>{
                R"({"__id":"__error_dup_shop.items.lamp","__kind":"__ParsingError","type":"duplicate_id",)"
                R"j("message":"Duplicate ID 'shop.items.lamp' (first defined on line 3)","object":"[[#shop.items.lamp]]","line":5})j"}));

  Json wrapper = parse_as("# Items [[items]]\n- a: 1\n# [[items: [Item]]]\n## X\n");
  ASSERT_GE(wrapper.size(), 2u);
  EXPECT_EQ(wrapper[0]["a"], 1);
  EXPECT_EQ(dump(wrapper[1]["items"]), R"(["[[#items.x]]"])");
  EXPECT_EQ(error_texts(wrapper),
            (std::vector<std::string>{
                R"({"__id":"__error_dup_items","__kind":"__ParsingError","type":"duplicate_id",)"
                R"j("message":"Duplicate ID 'items' (first defined on line 1)","object":"[[#items]]","line":3})j"}));
}

TEST(ObjectArrays, WrapperLineAndLevelInFullFormat) {
  Json doc = parse_as("## Things [[items: [Item]]]\n### Lamp [[lamp]]\n", OutputFormat::Full);
  EXPECT_EQ(test::object_text(doc, "items"),
            R"({"__id":"items","__label":"Things","__kind":"__Object","items":["[[#items.lamp]]"],)"
            R"("__syntax":{"items":"headers","__array_kind":"Item"},"__level":2,"__line":1,"__labels":{"items":"Things"}})");
}

// The heading that declares an array outside every object is the wrapper's own: underlined
// with "=", it keeps its underline beside the heading as written, as an object's heading
// does (a "#" heading would lose the "=").
TEST(ObjectArrays, WrapperKeepsUnderlineOfItsHeadingInFullFormat) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"Things [[items: [Item]]]\n===\n",
       R"({"__id":"items","__label":"Things","__heading_underline":"===","__kind":"__Object","items":[],)"
       R"("__syntax":{"items":"headers","__array_kind":"Item"},"__level":1,"__line":1,"__labels":{"items":"Things"},)"
       R"("__heading_sources":{"items":"Things [[items: [Item]]]"}})"},
      {"[[items: []]]\n  =  \n",
       R"({"__id":"items","__heading_underline":"=","__kind":"__Object","items":[],)"
       R"("__syntax":{"items":"headers","__array_kind":""},"__level":1,"__line":1,"__labels":{"items":""},)"
       R"("__heading_sources":{"items":"[[items: []]]"}})"},
      // An underline of "-" is written back as it reads: nothing is kept.
      {"Things [[items: [Item]]]\n---\n",
       R"({"__id":"items","__label":"Things","__kind":"__Object","items":[],)"
       R"("__syntax":{"items":"headers","__array_kind":"Item"},"__level":2,"__line":1,"__labels":{"items":"Things"}})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::object_text(parse_as(c.source, OutputFormat::Full), "items"), c.expected) << c.source;
}

}  // namespace
}  // namespace zymc::parser
