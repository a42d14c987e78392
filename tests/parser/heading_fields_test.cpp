// Heading-syntax "array", "json" and "yaml" fields: what their sections add, and what a
// later heading does to a field that is still open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/document_lookup.hpp"
#include "support/test_support.hpp"

namespace zymc::parser {
namespace {

using test::error_texts;
using test::object_text;
using test::parse_as;

struct FieldCase {
  const char* name;
  const char* source;
  const char* id;                     // object to compare
  const char* object;                 // its whole standard output, compact
  std::vector<std::string> errors;    // every error, compact, in output order
};

class HeadingFieldCase : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HeadingFieldCase, ObjectAndErrors) {
  const FieldCase& c = GetParam();
  Json doc = parse_as(c.source);
  EXPECT_EQ(object_text(doc, c.id), c.object) << c.source;
  EXPECT_EQ(error_texts(doc), c.errors) << c.source;
}

const FieldCase kCases[] = {
    // A deeper heading without annotation ends the array silently; it and what follows are
    // kept as comments after the array.
    {"DeeperPlainHeadingClosesArray", "# A [[a: T]]\n## [[tags: array]]\n- x\n- y\n### Detail\n- z\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"### Detail\n\n- z"}],"tags":["x","y"],)"
     R"("__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {}},
    {"AnnotatedDeeperHeadingMixesArray", "# A [[a: T]]\n## [[tags: array]]\n- x\n### Item [[x: Thing]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"### Item [[x: Thing]]"}],)"
     R"("tags":["x"],"__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"mixed_array","field":"tags","object":"[[#a]]","line":4})"}},
    // Brackets inside inline code and references are no annotations.
    {"CodeSpanAndReferenceAreNoAnnotation", "# A [[a: T]]\n## [[tags: array]]\n- x\n### See `[[k: T]]` and [[#other]]\n- y\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"### See `[[k: T]]` and [[#other]]\n\n- y"}],)"
     R"("tags":["x"],)"
     R"("__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {}},
    // The open object is finished first; the field goes into its stored parent.
    {"ArrayOfStoredParent", "# A [[a]]\n## B [[b]]\n- k: v\n## [[tags: array]]\n- x\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","b":"[[#a.b]]","tags":["x"],"__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {}},
    // Deeper headings and paragraphs of a json field of the open object stay in that object.
    {"DeeperHeadingsJoinJsonFieldOfOpenObject", "# A [[a: T]]\n- k: 1\n## [[body: json]]\n### Part\ntext\n### More\n# B [[b]]\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"T","k":1,"body":"### Part\n\ntext\n\n### More","__types":{"k":"number","body":"string"},)"
     R"("__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    // A deeper heading joins the field's text as written: its entities, escapes and inline
    // marks are kept, as those of the section's paragraphs are.
    {"DeeperHeadingJoinsYamlFieldAsWritten", "# A [[a]]\n## [[body: yaml]]\n### Notes &amp; *x* \\*\ntext &amp;\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"### Notes &amp; *x* \\*\n\ntext &amp;",)"
     R"("__types":{"body":"string"},"__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    // A deeper object annotation inside a json field is text of the field too.
    {"AnnotatedHeadingIsJsonText", "# A [[a]]\n## B [[b]]\n- k: v\n## [[body: json]]\n### Item [[x: Thing]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","b":"[[#a.b]]","body":"### Item [[x: Thing]]",)"
     R"("__types":{"body":"string"},"__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    // List items and paragraphs of a yaml field without a block become its text, closed by
    // the next heading of the field's level with the text defaults.
    {"YamlFieldWithoutBlockIsText", "# A [[a]]\n## [[body: yaml]]\n- one\n- two\n\nPara\n## Next [[n]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"- one\n- two\n\nPara","n":"","__types":{"body":"string","n":"string"},)"
     R"("__syntax":{"body":"multiline_text","n":"multiline_text"},"__level":1,"__labels":{"body":"","n":"Next"}})",
     {}},
    // A list of such a field keeps its source: nested items, further paragraphs of an item
    // and blocks inside items are text of the field too, each kept once.
    {"YamlFieldListKeepsNestedItems", "# A [[a]]\n## [[body: yaml]]\nIntro\n\n5. a\n   - b\n6. c\n\n   more of c\n## Next [[n]]\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"Intro\n\n5. a\n   - b\n6. c\n\n   more of c","n":"",)"
     R"("__types":{"body":"string","n":"string"},"__syntax":{"body":"multiline_text","n":"multiline_text"},)"
     R"("__level":1,"__labels":{"body":"","n":"Next"}})",
     {}},
    // An item whose text is no field line, over a nested list, is the field's text only.
    {"YamlFieldListKeepsItemOverNestedListOnce", "# A [[a]]\n## [[body: yaml]]\n- Step one:\n  - x\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"- Step one:\n  - x","__types":{"body":"string"},)"
     R"("__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    {"JsonFieldListKeepsBlocksInItems", "# A [[a]]\n- k: 1\n## [[body: json]]\n- a\n\n  > quoted\n\n  <div>x</div>\n\n  | t |\n  |---|\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","k":1,"body":"- a\n\n  > quoted\n\n  <div>x</div>\n\n  | t |\n  |---|",)"
     R"("__types":{"k":"number","body":"string"},"__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    // Blocks after a yaml or json field's block are kept after that field; a key given again
    // there is such a block.
    {"BlocksAfterEmbeddedBlockFollowTheField",
     "# A [[a]]\n- e: 1\n## [[y: yaml]]\n```yaml\nk: 1\n```\npara\n- e: 2\n## [[j: json]]\n```json\n[1]\n```\n"
     "## [[j: map]]\n- x: 1\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"y","content":"para"},)"
     R"({"after":"y","content":"- e: 2"},{"after":"j","content":"## [[j: map]]\n- x: 1"}],"e":1,"y":{"k":1},"j":[1],)"
     R"("__types":{"e":"number"},"__syntax":{"y":"yaml_object","j":"json_object"},"__level":1,"__labels":{"y":"","j":""}})",
     {}},
    // A text that opens with indented code keeps that code's indentation: trimmed, it would
    // read as a paragraph (or, opening with a fence line, as a fence taking in what follows).
    {"IndentedCodeTextKeepsIndentation", "# A [[a]]\n## [[body: text]]\n\n    x = 1\n    y\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"    x = 1\n    y","__types":{"body":"string"},)"
     R"("__syntax":{"body":"multiline_text"},"__level":1,"__labels":{"body":""}})",
     {}},
    {"EmptyJsonFieldAtEnd", "# A [[a]]\n## [[body: json]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","body":"","__types":{"body":"string"},"__syntax":{"body":"multiline_text"},)"
     R"("__level":1,"__labels":{"body":""}})",
     {}},
    // An array closed by a heading of its own level keeps its list and gets no defaults.
    {"ArrayClosedBySameLevel", "# A [[a: T]]\n## [[tags: array]]\n- x\n\n## Next [[n]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","tags":["x"],"n":"","__types":{"n":"string"},)"
     R"("__syntax":{"tags":"markdown_list","n":"multiline_text"},"__level":1,"__labels":{"tags":"","n":"Next"}})",
     {}},
    // A field heading cannot take a name that the parent already has (a field or a child
    // object), nor a system key: it is kept with its section as a comment, after the field
    // of that name, else after the field written last.
    {"TextHeadingNamedLikeChildObjectIsKept", "# A [[a]]\n## B [[b]]\n- k: v\n## B again [[b]]\ntext\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"b","content":"## B again [[b]]\ntext"}],)"
     R"("b":"[[#a.b]]","__level":1})",
     {}},
    {"FieldHeadingsNamedLikeChildObjectAreKept",
     "# A [[a]]\n## [[b]]\n- k: v\n## [[b: json]]\n```json\n{}\n```\n## [[b: map]]\n- x: 1\n### Deeper\n## [[b: [T]]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"b","content":"## [[b: json]]\n```json\n{}\n```"},)"
     R"({"after":"b","content":"## [[b: map]]\n- x: 1\n### Deeper"},{"after":"b","content":"## [[b: [T]]]"}],)"
     R"("b":"[[#a.b]]","__level":1})",
     {}},
    {"RepeatedFieldHeadingsAreKept", "# A [[a]]\n- n: short\n## [[n: text]]\nlong\n## [[t: array]]\n- x\n## [[t: array]]\n- y\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"n","content":"## [[n: text]]\nlong"},)"
     R"({"after":"t","content":"## [[t: array]]\n- y"}],"n":"short","t":["x"],"__types":{"n":"string"},)"
     R"("__syntax":{"t":"markdown_list"},"__level":1,"__labels":{"t":""}})",
     {}},
    {"ObjectArrayNamedAgainAtItsLevelIsKept", "# A [[a]]\n## [[b: [T]]]\n### E\n- k: 1\n## [[b: [T]]]\n### F\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"b","content":"## [[b: [T]]]\n### F"}],)"
     R"("b":["[[#a.b.e]]"],"__syntax":{"b":"headers"},"__level":1,"__labels":{"b":""}})",
     {}},
    // A child object heading takes the place of a field of its name; the field's text stays
    // as a comment where the field stood, and the field lines after it stay the parent's.
    {"ChildObjectKeepsTheTextFieldItReplaces", "# A [[a]]\n- k: 1\n## [[b]]\nhello\n\nworld\n## [[b]]\n- e: 1\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"k","content":"## [[b]]\n\nhello\n\nworld"}],)"
     R"("k":1,"b":"[[#a.b]]","__types":{"k":"number"},"__level":1})",
     {}},
    {"ChildObjectKeepsTheFieldLineItReplaces", "# A [[a]]\n- b: |\n    one\n    two\n- c: 2\n## [[b]]\n- e: 1\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"- b: |\n    one\n    two"}],)"
     R"("b":"[[#a.b]]","c":2,"__types":{"c":"number"},"__level":1})",
     {}},
    // The blocks nested in the replaced field line's item (a sub-list) are kept once, after
    // its line, as they are after a field line that stays.
    {"ChildObjectKeepsTheNestedListOfAReplacedFieldLineOnce", "# A [[a]]\n- b: x\n  1. one\n## [[b]]\n- e: 1\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"- b: x"},)"
     R"({"after":"__self","content":"1. one"}],"b":"[[#a.b]]","__level":1})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"block_in_inline_field","field":"b","object":"[[#a]]","line":3})"}},
    // A list indented less than the replaced line's text stands outside its item (a line
    // that goes on with the text lazily stays in it): it is kept once, after the line.
    {"ChildObjectKeepsAnItemIndentedLessThanAReplacedFieldLineOnce", "# A [[a]]\n- b: x\n - c\n## [[b]]\n- e: 1\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"- b: x"},)"
     R"({"after":"__self","content":"- c"}],"b":"[[#a.b]]","__level":1})",
     {}},
    {"ChildObjectKeepsAListIndentedLessThanAReplacedFieldLineOnce",
     "# A [[a]]\n- b: x\n lazy\n 1. one\n## [[b]]\n- e: 1\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"- b: x\n lazy"},)"
     R"({"after":"__self","content":"1. one"}],"b":"[[#a.b]]","__level":1})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"wrapped_field_value","field":"b","object":"[[#a]]","line":3})"}},
    {"ChildObjectKeepsTheHeadingFieldsItReplaces",
     "# A [[a]]\n- k: 1\n## [[m: map]]\n- x: 1\n## [[m]]\n- e: 1\n## [[l: array]]\n- y\n\n## [[l]]\n- f: 2\n"
     "## [[j: json]]\n```json\n{\"z\": 1}\n```\n## [[j]]\n- g: 3\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"k","content":"## [[m: map]]\n- x: 1"},)"
     R"({"after":"m","content":"## [[l: array]]\n- y"},)"
     R"({"after":"l","content":"## [[j: json]]\n```json\n{\"z\": 1}\n```"}],)"
     R"("k":1,"m":"[[#a.m]]","l":"[[#a.l]]","j":"[[#a.j]]","__types":{"k":"number"},"__level":1})",
     {}},
    // A child that took the name of an earlier field keeps that field's place, before a
    // child opened ahead of it; a section or a field heading kept after it still follows it.
    {"SectionAfterChildTakingEarlierFieldFollowsIt", "# A [[a]]\n## [[b: json]]\n## [[c]]\n- x: 1\n## [[b]]\n- e: 1\n## Notes\ntext\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"## [[b: json]]"},)"
     R"({"after":"b","content":"## Notes\ntext"}],"b":"[[#a.b]]","c":"[[#a.c]]","__level":1})",
     {}},
    {"FieldHeadingKeptAfterChildTakingEarlierFieldFollowsIt",
     "# A [[a]]\n## [[b]]\n## [[c]]\n- x: 1\n## [[b]]\n- e: 1\n## [[b: json]]\n```json\n{}\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"## [[b]]"},)"
     R"({"after":"b","content":"## [[b: json]]\n```json\n{}\n```"}],"b":"[[#a.b]]","c":"[[#a.c]]","__level":1})",
     {}},
    // Also when a text field was stored between the two: the child came after that field.
    {"FieldHeadingKeptAfterChildTakingEarlierFieldFollowsItPastTextField",
     "# A [[a]]\n## [[b]]\n## [[c]]\n- x: 1\n## [[n: text]]\nwords\n## [[b]]\n- e: 1\n"
     "## [[b: json]]\n```json\n{}\n```\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"## [[b]]"},)"
     R"({"after":"b","content":"## [[b: json]]\n```json\n{}\n```"}],"b":"[[#a.b]]","c":"[[#a.c]]","n":"words",)"
     R"("__types":{"n":"string"},"__syntax":{"n":"multiline_text"},"__level":1,"__labels":{"n":""}})",
     {}},
    // The blocks of a replaced list field's section are kept once, inside its kept source.
    {"ChildObjectKeepsTheBlocksOfAReplacedListFieldOnce", "# A [[a]]\n## [[l: array]]\n- y\n\nmore\n## [[l]]\n- f: 2\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"## [[l: array]]\n- y\n\nmore"}],)"
     R"("l":"[[#a.l]]","__level":1})",
     {}},
    // Also when they touch in the source (a list right under a paragraph), which the comment
    // joining them does not.
    {"ChildObjectKeepsTouchingBlocksOfAReplacedListFieldOnce", "# A [[a]]\n## [[l: array]]\ne\n- e\n## [[l]]\n- f: 2\n",
     "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"__self","content":"## [[l: array]]\ne\n- e"}],)"
     R"("l":"[[#a.l]]","__level":1})",
     {}},
    // A list whose items hold more than a line of text (nested items, a further paragraph,
    // a quote or an HTML block) fills no array of strings: like an ordered list there, it is
    // kept whole as a comment after the field, once, and reported while the array is empty.
    {"ArrayListWithNestedItemsIsKeptWhole", "# A [[a]]\n## [[l: array]]\n- x\n  - y\n- z\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"l","content":"- x\n  - y\n- z"}],)"
     R"("l":[],"__syntax":{"l":"markdown_list"},"__level":1,"__labels":{"l":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"l","object":"[[#a]]","line":3})"}},
    {"ArrayListWithFurtherParagraphIsKeptWhole", "# A [[a]]\n## [[l: array]]\n- x\n- z\n\n  more z\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"l","content":"- x\n- z\n\n  more z"}],)"
     R"("l":[],"__syntax":{"l":"markdown_list"},"__level":1,"__labels":{"l":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"l","object":"[[#a]]","line":4})"}},
    {"ArrayListWithQuoteOrHtmlInItemsIsKeptOnce", "# A [[a]]\n## [[l: array]]\n- > q\n- <div>\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"l","content":"- > q\n- <div>"}],)"
     R"("l":[],"__syntax":{"l":"markdown_list"},"__level":1,"__labels":{"l":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"l","object":"[[#a]]","line":3})"}},
    {"OrderedArrayListKeepsItsHtmlBlockOnce", "# A [[a]]\n## [[l: array]]\n1. x\n2. <div>\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"l","content":"1. x\n2. <div>"}],)"
     R"("l":[],"__syntax":{"l":"markdown_list"},"__level":1,"__labels":{"l":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"ordered_list_in_array","field":"l","object":"[[#a]]","line":3})"}},
    {"LooseArrayListOfOneParagraphItemsFillsIt", "# A [[a]]\n## [[l: array]]\n- x\n\n- z\n-     code\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","l":["x","z","```\n  code\n  ```"],"__syntax":{"l":"markdown_list"},)"
     R"("__level":1,"__labels":{"l":""}})",
     {}},
    {"ListHoldingBlocksAfterAFilledArrayIsKeptQuietly", "# A [[a]]\n## [[l: array]]\n- x\n\nSee:\n\n- y\n  - w\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"l","content":"See:\n\n- y\n  - w"}],)"
     R"("l":["x"],"__syntax":{"l":"markdown_list"},"__level":1,"__labels":{"l":""}})",
     {}},
    // A map field stored after a child object keeps its syntax word, as one stored before it.
    {"MapFieldAfterChildObjectKeepsItsSyntax", "# A [[a]]\n## [[c]]\n- x: 1\n## [[m: map]]\n- k: v\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","c":"[[#a.c]]","m":{"k":"v"},"__syntax":{"m":"map"},"__level":1,)"
     R"("__labels":{"m":""}})",
     {}},
    {"SystemKeyFieldHeadingsAreKept", "# A [[a]]\n- k: 1\n## [[__id]]\nhello\n## [[__x: array]]\n- y\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"k","content":"## [[__id]]\nhello"},)"
     R"({"after":"k","content":"## [[__x: array]]\n- y"}],"k":1,"__types":{"k":"number"},"__level":1})",
     {}},
    // A child object heading named like an object array is kept too: taking the array's
    // place, it would leave the elements without the field that lists them.
    {"ChildObjectNamedLikeObjectArrayIsKept",
     "# A [[a]]\n## [[b: [T]]]\n| n |\n|---|\n| 1 |\n## [[b]]\n- e: 1\n## [[c: [T]]]\n## Again [[c: U]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"b","content":"## [[b]]\n- e: 1"},)"
     R"({"after":"c","content":"## Again [[c: U]]"}],"b":["[[#a.b.b_0]]"],"c":[],"__types":{"b":"array"},)"
     R"("__syntax":{"b":"table","c":"headers"},"__level":1,"__labels":{"b":"","c":""}})",
     {}},
    // A child object heading named like a system key is kept as well: it would take the
    // parent's id, kind or label.
    {"SystemKeyChildObjectHeadingsAreKept", "# A [[a]]\n- k: 1\n## [[__id:]]\n- e: 1\n## Kind [[__kind: T]]\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"k","content":"## [[__id:]]\n- e: 1"},)"
     R"({"after":"k","content":"## Kind [[__kind: T]]"}],"k":1,"__types":{"k":"number"},"__level":1})",
     {}},
    // A paragraph after the nested list of an item with a block value is kept once, with the list.
    {"ParagraphAfterNestedListOfBlockValueItemIsKeptOnce", "# A [[a: T]]\n## [[tags: array]]\n- |\n  - n\n\n  x\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"- |\n  - n\n\n  x"}],"tags":[],"__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"tags","object":"[[#a]]","line":3})"}},
    // A list whose items hold more than a line, in a field of the stored parent, is kept whole after the field.
    {"ListOfBlocksInArrayOfStoredParentIsKept", "# A [[a]]\n## B [[b]]\n- k: v\n## [[tags: array]]\n- x\n\n  y\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"tags","content":"- x\n\n  y"}],"b":"[[#a.b]]","tags":[],"__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"tags","object":"[[#a]]","line":5})"}},
    // A list heading at the level of an object array's heading ends the array: a table under it fills nothing.
    {"ListHeadingEndsObjectArrayBeforeTable", "# A [[a: T]]\n## [[items: []]]\n### E\n## [[tags: array]]\n| d | e |\n|---|---|\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"| d | e |\n|---|---|"}],"items":["[[#a.items.e]]"],"tags":[],"__syntax":{"items":"headers","tags":"markdown_list"},"__level":1,"__labels":{"items":"","tags":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"table_in_array","field":"tags","object":"[[#a]]","line":5})"}},
    // A paragraph inside such a list, in a field of the stored parent, is kept with the list.
    {"ParagraphInListOfBlocksOfStoredParentIsKeptWithIt", "# A [[a]]\n## B [[b]]\n- k: v\n## [[tags: array]]\n- |\n  - n\n\n  x\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"tags","content":"- |\n  - n\n\n  x"}],"b":"[[#a.b]]","tags":[],"__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})",
     {R"({"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"tags","object":"[[#a]]","line":5})"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeadingFieldCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(HeadingFields, PositionsAndLabelsInFullFormat) {
  Json doc = parse_as("# A [[a]]\n- k: 1\n## Tags [[tags: array]]\n- x\n## Config [[cfg: json]]\n", OutputFormat::Full);
  EXPECT_EQ(object_text(doc, "a"),
            R"({"__id":"a","__label":"A","__kind":"__Object","k":1,"tags":["x"],"cfg":"",)"
            R"("__types":{"k":"number","cfg":"string"},"__syntax":{"tags":"markdown_list","cfg":"multiline_text"},)"
            R"("__annotated_types":{"cfg":"json"},"__level":1,"__line":1,"__positions":{"k":{"line":2,"col":2},"tags":{"line":3,"col":8},"cfg":{"line":5,"col":10}},)"
            R"("__labels":{"tags":"Tags","cfg":"Config"}})");
}

// A "yaml" or "json" field whose section reads as text keeps the type its heading named in
// the full format only (of the open object or a stored one; not for a "text" field).
TEST(HeadingFields, TypesNamedByHeadingsOfFieldsReadAsTextInFullFormat) {
  const std::string source =
      "# A [[a]]\n- k: 1\n## [[y: yaml]]\nprose\n## [[t: text]]\nmore\n## [[c]]\n- e: 1\n## [[j: json]]\nwords\n";
  Json doc = parse_as(source, OutputFormat::Full);
  EXPECT_EQ(object_text(doc, "a"),
            R"({"__id":"a","__label":"A","__kind":"__Object","k":1,"y":"prose","t":"more","c":"[[#a.c]]","j":"words",)"
            R"("__types":{"k":"number","y":"string","t":"string","j":"string"},)"
            R"("__syntax":{"y":"multiline_text","t":"multiline_text","j":"multiline_text"},)"
            R"("__annotated_types":{"y":"yaml","j":"json"},"__level":1,"__line":1,)"
            R"("__positions":{"k":{"line":2,"col":2},"y":{"line":3,"col":3},"t":{"line":5,"col":3},"j":{"line":9,"col":3}},)"
            R"("__labels":{"y":"","t":"","j":""}})");
  EXPECT_EQ(object_text(parse_as(source), "a").find("__annotated_types"), std::string::npos);
  EXPECT_EQ(object_text(parse_as(source, OutputFormat::Minimal), "a").find("__annotated_types"), std::string::npos);
}

// The element kind of an object array no element tells is kept in the full format only:
// for arrays without elements (of the open object or a stored one), not for the default
// kind, not for arrays that elements fill.
TEST(HeadingFields, KindsOfObjectArraysWithoutElementsInFullFormat) {
  const std::string source =
      "# A [[a]]\n- k: 1\n## [[p: [Part]]]\n## [[d: [Item]]]\n## [[f: [Row]]]\n### R1\n- x: 1\n"
      "## B [[b]]\n- k: 2\n## [[e: []]]\n";
  Json doc = parse_as(source, OutputFormat::Full);
  EXPECT_EQ(object_text(doc, "a"),
            R"({"__id":"a","__label":"A","__kind":"__Object","k":1,"p":[],"d":[],"f":["[[#a.f.r1]]"],"b":"[[#a.b]]","e":[],)"
            R"("__types":{"k":"number"},"__syntax":{"p":"headers","d":"headers","f":"headers","e":"headers"},)"
            R"("__array_kinds":{"p":"Part","e":""},)"
            R"("__level":1,"__line":1,"__positions":{"k":{"line":2,"col":2},"p":{"line":3,"col":3},"d":{"line":4,"col":3},)"
            R"("f":{"line":5,"col":3},"e":{"line":10,"col":3}},"__labels":{"p":"","d":"","f":"","e":""}})");
  EXPECT_EQ(object_text(parse_as(source), "a").find("__array_kinds"), std::string::npos);
  EXPECT_EQ(object_text(parse_as(source, OutputFormat::Minimal), "a").find("__array_kinds"), std::string::npos);
}

// Only the first heading after a table that filled an object array is judged, and only a
// deeper heading without field type mixes headings into the array.
TEST(HeadingFields, HeadingAfterTableFilledArray) {
  const std::string table = "# S [[s: Shop]]\n## [[items: [Item]]]\n| id | price |\n|---|---|\n| lamp | 3 |\n";
  EXPECT_EQ(error_texts(parse_as(table + "### Extra\n- a: 1\n### Later\n")),
            (std::vector<std::string>{
                R"({"__id":"error_0","__kind":"__ParsingError","type":"mixed_array","field":"items","object":"[[#s]]","line":6})"}));
  EXPECT_TRUE(error_texts(parse_as(table + "### [[more: text]]\nx\n")).empty());
  EXPECT_TRUE(error_texts(parse_as(table + "## Next [[n]]\n- a: 1\n### Deeper [[d]]\n- b: 2\n")).empty());
}

// A store with every kind of heading field, an object array filled by headings, and a
// top-level array, compared as whole documents.
TEST(HeadingFields, StructuredSectionsFixtureInEveryFormat) {
  using zymc::testing::fixture_path;
  using zymc::testing::read_file;
  const std::string source = read_file(fixture_path("parser/structured_sections.zym.md"));
  for (const char* word : {"minimal", "standard", "full"}) {
    SCOPED_TRACE(word);
    std::string expected = read_file(fixture_path(std::string("parser/structured_sections.") + word + ".json"));
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(json::dump(parse_as(source, output_format_from_word(word)), true), expected);
  }
}

}  // namespace
}  // namespace zymc::parser
