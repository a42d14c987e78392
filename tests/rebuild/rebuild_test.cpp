// The rebuild writer from small document JSON arrays to exact ZYM.md text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::rebuild {
namespace {

// Pins the exact Markdown text that rebuild_document writes for small arrays of JSON maps. Each
// case pairs an input with its whole expected output: run_cases sends the input through
// rebuild_text, which parses and rebuilds it, and compares the two strings in full, so blank lines
// and the final line feed count. The tests go from which objects are written and in what order,
// through headings, comments, children and one-line fields, to fields that get a heading of their
// own. Every input is parsed afresh, so a case does not depend on the ones before it.
struct Case {
  // Printed when the comparison fails. All cases share the single EXPECT_EQ in run_cases, so the
  // reported source position is the same for each of them and this text is what tells them apart;
  // keep it distinct within a test.
  const char* name;
  // JSON text, mostly given as a raw string literal so that a backslash reaches the JSON parser
  // untouched: \n inside R"(...)" is the JSON escape for a line feed, not a real line break in the
  // input.
  const char* input;
  // An ordinary literal, so the compiler resolves its escapes first: "\\&mp;" here means one
  // backslash followed by &mp;. The comparison reads it as a C string and would stop at an
  // embedded zero byte.
  const char* expected;
};

// Parses the case's JSON and returns the rebuilt text. EXPECT_TRUE is used because the fatal
// ASSERT macros of GoogleTest need a function returning void, and this one returns a string; a
// parse failure is therefore recorded and the function runs on.
std::string rebuild_text(const char* input) {
  auto parsed = json::parse(input);
  EXPECT_TRUE(parsed.value.has_value()) << input << ": " << parsed.error;
  // Input that did not parse is rebuilt as an empty array, which keeps the remaining cases
  // running. An empty array gives "\n", and some cases expect just that, so their comparison would
  // still pass; the check above is what makes such a case fail.
  return rebuild_document(parsed.value.value_or(Json::array()));
}

// Runs the cases in list order with a non-fatal check, so one mismatch does not hide the results
// of the later cases.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(rebuild_text(c.input), c.expected) << c.name;
}

// A document's content references set the order of the roots; where no document has content, the
// maps without __parent are taken in list order. Output ends in a single line feed even when
// nothing is written, hence "\n" for an empty list, for unknown ids and for ids that are not
// texts.
TEST(RebuildDriver, ChoosesRootsAndOrder) {
  // Repeated ids are the delicate part, since a reference alone cannot name one map. With [[#v]]
  // listed twice, the first reference takes the map "Two" and the second takes "One"; both
  // children carry the same __parent, so only the order of the maps pairs "a: 1" with "Two" and
  // "b: 2" with "One". For the table, the row reference [[#t.r]] takes the second t.r because its
  // __parent and __parent_field name the table, while the first t.r, which has no parent, is
  // written as an object of its own.
  run_cases({
      {"empty list", "[]", "\n"},
      {"content order wins over list order",
       R"([{"__id":"d","__kind":"__Document","content":["[[#b]]","[[#a]]"]},
           {"__id":"a","__kind":"T","__label":"A","__level":1},
           {"__id":"b","__kind":"T","__label":"B","__level":1}])",
       "# B [[b: T]]\n\n# A [[a: T]]\n"},
      {"document without content is passed over",
       R"([{"__id":"d1","__kind":"__Document"},
           {"__id":"d2","__kind":"__Document","content":["[[#b]]"]},
           {"__id":"b","__label":"B"}])",
       "## B [[b]]\n"},
      {"no document: maps without __parent in list order",
       R"([{"__id":"a","__label":"A"},{"__id":"b","__label":"B"}])", "## A [[a]]\n\n## B [[b]]\n"},
      {"each map of a repeated id is written at its own place, once",
       R"([{"__id":"a","__label":"First"},{"__id":"a","__label":"Second"}])",
       "## First [[a]]\n\n## Second [[a]]\n"},
      {"a document listing a repeated id twice writes its maps in turn, each with its children",
       R"([{"__id":"d","__kind":"__Document","content":["[[#v]]","[[#v]]"]},
           {"__id":"v","__label":"Two","__level":1},
           {"__id":"v.f","__label":"Fix","__level":2,"__parent":"[[#v]]","a":1},
           {"__id":"v","__label":"One","__level":1},
           {"__id":"v.f","__label":"Fix","__level":2,"__parent":"[[#v]]","b":2}])",
       "# Two [[v]]\n\n## Fix [[v.f]]\n\n- a: 1\n\n# One [[v]]\n\n## Fix [[v.f]]\n\n- b: 2\n"},
      {"a table row of a repeated id takes the map placed under the table's object",
       R"([{"__id":"t","__label":"T","__level":1,"rows":["[[#t.r]]"],"__syntax":{"rows":"table"}},
           {"__id":"t.r","__label":"Other","__level":1,"a":1},
           {"__id":"t.r","__parent":"[[#t]]","__parent_field":"rows","name":"Lamp"}])",
       "# T [[t]]\n\n\n## Rows [[rows: [Item]]]\n\n| name |\n|---|\n| Lamp |\n\n# Other [[t.r]]\n\n- a: 1\n"},
      {"children by __parent follow the fields, in list order",
       R"([{"__id":"a","__label":"A","__level":1,"x":1},
           {"__id":"a.c1","__local_id":"c1","__label":"C1","__parent":"[[#a]]"},
           {"__id":"a.c2","__local_id":"c2","__label":"C2","__parent":"[[#a]]"}])",
       "# A [[a]]\n\n- x: 1\n\n### C1 [[c1: ]]\n\n### C2 [[c2: ]]\n"},
      {"trailing line feeds become one, a carriage return stays",
       R"([{"__id":"t","__kind":"__TextBlock","content":"x\r\n"}])", "x\r\n"},
      {"elements that are not maps are ignored",
       R"([1,"x",[2],null,{"__id":"a","__label":"A"}])", "## A [[a]]\n"},
      {"parse errors, documents and unknown ids write nothing",
       R"([{"__id":"d","__kind":"__Document","content":["[[#e]]","[[#missing]]","[[#d]]"]},
           {"__id":"e","__kind":"__ParsingError","type":"x"}])",
       "\n"},
      {"a parse error bearing an object's id does not hide the object",
       R"([{"__id":"a","__label":"A","b":"[[#a.b]]"},
           {"__id":"a.b","__local_id":"b","__label":"B","__parent":"[[#a]]","__parent_field":"b","n":1},
           {"__id":"a.b","__kind":"__ParsingError","type":"invalid_id_character","reference":"[[a.b]]","line":9}])",
       "## A [[a]]\n\n#### B [[b]]\n\n- n: 1\n"},
      {"maps without a text id are passed over", R"([{"__id":5,"__label":"A"},{"__label":"B"}])", "\n"},
  });
}

// Objects that the roots do not lead to are written after them, so a dangling parent, a cycle or
// an incomplete content list costs an object its place but not its text. The orphan with __level 3
// comes out at level 2, the level of the root Z before it: as a deeper heading it would sit inside
// Z's section.
TEST(RebuildDriver, WritesObjectsNoRootReaches) {
  // The climb to an ancestor has to stop both at a parent that is not there and at an object
  // already met. From c it reaches b, whose parent is gone, so b is written at level 2 and c below
  // it at 4. From a in the two-object cycle it reaches b and would return to a, so b is written
  // first with a as its child. A __parent of null still counts as having the key, which is why a
  // follows the root b although it stands first in the list.
  run_cases({
      {"document listing no references",
       R"([{"__id":"d","__kind":"__Document","content":["x",5]},
           {"__id":"a","__label":"A","__container":"[[#d]]"},
           {"__id":"b","__label":"B","__container":"[[#d]]"}])",
       "## A [[a]]\n\n## B [[b]]\n"},
      {"parent that no object bears, written no deeper than the root before it",
       R"([{"__id":"a","__label":"A"},
           {"__id":"o","__label":"Orphan","__parent":"[[#gone]]","__level":3},
           {"__id":"z","__label":"Z"}])",
       "## A [[a]]\n\n## Z [[z]]\n\n## Orphan [[o]]\n"},
      {"orphan chain is written from its highest unwritten ancestor",
       R"([{"__id":"c","__label":"C","__parent":"[[#b]]"},
           {"__id":"b","__label":"B","__parent":"[[#gone]]"}])",
       "## B [[b]]\n\n#### C [[c: ]]\n"},
      {"null __parent is not a root but is still written",
       R"([{"__id":"a","__parent":null,"__label":"A"},{"__id":"b","__label":"B"}])",
       "## B [[b]]\n\n## A [[a]]\n"},
      {"two objects naming each other as parent are written once each",
       R"([{"__id":"a","__label":"A","__parent":"[[#b]]"},{"__id":"b","__label":"B","__parent":"[[#a]]"}])",
       "## B [[b]]\n\n#### A [[a]]\n"},
      {"content listing only some objects",
       R"([{"__id":"d","__kind":"__Document","content":["[[#b]]"]},
           {"__id":"a","__label":"A"},{"__id":"b","__label":"B"}])",
       "## B [[b]]\n\n## A [[a]]\n"},
  });
}

// An object without a usable __level gets 2 as a root and its parent's level plus 2 as a child, so
// P at 2 puts C at 4. Levels are held to six, the deepest heading Markdown has. The value
// 18446744073709551615 is the largest unsigned 64-bit number: adding 2 to it unchecked would wrap
// to 1, yet the child of that object is expected at level six as well.
TEST(ObjectWriter, WritesHeadingsAndAnnotations) {
  // The double brackets hold the local id if there is one, else the full id, followed by the kind;
  // __has_explicit_id set to false leaves them out altogether. The child C, with neither kind nor
  // fields, is written as [[c: ]], and the blank after the colon is part of the expected text. An
  // empty label still leaves its own blank, giving two before the brackets, and level 0 writes no
  // # but keeps the blank that would follow it.
  run_cases({
      {"task", R"([{"__id":"a","__kind":"Task","__label":"Do it","__level":2,"done":false}])",
       "## Do it [[a: Task]]\n\n- done: false\n"},
      {"no explicit id",
       R"([{"__id":"a","__kind":"Task","__label":"Do it","__level":2,"done":false,"__has_explicit_id":false}])",
       "## Do it\n\n- done: false\n"},
      {"no kind", R"([{"__id":"a","__label":"Do it","__level":2,"done":false}])", "## Do it [[a]]\n\n- done: false\n"},
      {"local id", R"([{"__id":"a","__local_id":"x","__kind":"Task","__label":"Do it","__level":2,"done":false}])",
       "## Do it [[x: Task]]\n\n- done: false\n"},
      {"root at 2, child at 4",
       R"([{"__id":"p","__label":"P"},{"__id":"p.c","__local_id":"c","__label":"C","__parent":"[[#p]]"}])",
       "## P [[p]]\n\n#### C [[c: ]]\n"},
      {"empty label", R"([{"__id":"a","__level":2}])", "##  [[a]]\n"},
      {"level 0", R"([{"__id":"a","__label":"A","__level":0}])", " A [[a]]\n"},
      {"level that is not a non-negative integer counts as absent",
       R"([{"__id":"a","__label":"A","__level":1.0},{"__id":"b","__label":"B","__level":-1}])",
       "## A [[a]]\n\n## B [[b]]\n"},
      {"levels beyond six are written at six",
       R"([{"__id":"a","__label":"A","__level":9},{"__id":"b","__label":"B","__level":18446744073709551615},
           {"__id":"b.c","__label":"C","__parent":"[[#b]]"}])",
       "###### A [[a]]\n\n###### B [[b]]\n\n###### C [[b.c: ]]\n"},
      {"kind and local id of the wrong type fall back",
       R"([{"__id":"a","__label":"A","__kind":5,"__local_id":["x"]}])", "## A [[a]]\n"},
      {"object named like its own heading-syntax field",
       R"([{"__id":"cfg","__label":"Cfg","__syntax":{"cfg":"yaml_object"}}])", "## Cfg [[cfg: yaml]]\n"},
      {"text block then object", R"([{"__id":"t","__kind":"__TextBlock","content":"Hello"},{"__id":"a","__label":"A","__kind":"K"}])",
       "Hello\n\n## A [[a: K]]\n"},
      {"object then text block without final line feed",
       R"([{"__id":"a","__label":"A","x":1},{"__id":"t","__kind":"__TextBlock","content":"Hello\nworld"}])",
       "## A [[a]]\n\n- x: 1\n\nHello\nworld\n"},
      {"text block without text content writes nothing",
       R"([{"__id":"t","__kind":"__TextBlock","content":5},{"__id":"a","__label":"A"}])", "## A [[a]]\n"},
  });
}

// A kind is written so that it reads back as itself: an "&" that would open a character
// reference is escaped, and so are the marks of a kind that would read back as markup;
// a kind that reads back as it is stays as it is.
TEST(ObjectWriter, WritesKindsThatReadBackAsThemselves) {
  // Follow the backslash case through both layers of escaping. The JSON yields the kind x\&amp;
  // and the expected text is x\\\&amp;: the kind's own backslash is doubled and a third one
  // escapes the ampersand. With a single added backslash the pair would read as one literal
  // backslash and the reference would be live again. &mp; is a real HTML name, the minus-plus
  // sign, so it needs the escape too. A lone star cannot both open and close emphasis and stays
  // bare. The same rules hold for __array_kind, written inside the inner brackets.
  run_cases({
      {"named reference", R"([{"__id":"a","__kind":"&mp;","__label":"A","__level":2}])", "## A [[a: \\&mp;]]\n"},
      {"named and numeric references",
       R"([{"__id":"a","__kind":"&amp; &#42;","__label":"A","__level":2}])", "## A [[a: \\&amp; \\&#42;]]\n"},
      {"an ampersand opening no reference", R"([{"__id":"a","__kind":"a & b;","__label":"A","__level":2}])",
       "## A [[a: a & b;]]\n"},
      {"backslashes before a reference",
       R"([{"__id":"a","__kind":"x\\&amp;","__label":"A","__level":2}])", "## A [[a: x\\\\\\&amp;]]\n"},
      {"emphasis marks", R"([{"__id":"a","__kind":"*b*","__label":"A","__level":2}])", "## A [[a: \\*b\\*]]\n"},
      {"a lone star", R"([{"__id":"a","__kind":"a*b","__label":"A","__level":2}])", "## A [[a: a*b]]\n"},
      {"an HTML tag", R"([{"__id":"a","__kind":"<b>","__label":"A","__level":2}])", "## A [[a: \\<b>]]\n"},
      {"a reference and emphasis", R"([{"__id":"a","__kind":"&mp;*x*","__label":"A","__level":2}])",
       "## A [[a: \\&mp;\\*x\\*]]\n"},
      {"the kind of an object array",
       R"([{"__id":"x","__kind":"__Object","x":[],"__syntax":{"x":"headers","__array_kind":"&mp;"},"__level":1,)"
       R"("__labels":{"x":""}}])",
       "#  [[x: [\\&mp;]]]\n"},
      {"emphasis marks in the kind of an object array",
       R"([{"__id":"x","__kind":"__Object","x":[],"__syntax":{"x":"headers","__array_kind":"*b*"},"__level":1,)"
       R"("__labels":{"x":""}}])",
       "#  [[x: [\\*b\\*]]]\n"},
      {"an HTML tag as the kind of an object array",
       R"([{"__id":"x","__kind":"__Object","x":[],"__syntax":{"x":"headers","__array_kind":"<b>"},"__level":1,)"
       R"("__labels":{"x":""}}])",
       "#  [[x: [\\<b>]]]\n"},
      {"a lone star in the kind of an object array",
       R"([{"__id":"x","__kind":"__Object","x":[],"__syntax":{"x":"headers","__array_kind":"a*b"},"__level":1,)"
       R"("__labels":{"x":""}}])",
       "#  [[x: [a*b]]]\n"},
  });
}

// A comment is placed by its "after" key: __self puts it under the heading ahead of the fields, a
// field's name puts it behind that field, and the name of a field the object lacks moves it up to
// the object's own comments, so the text is kept. An entry without "after", or one whose content
// is not a text, writes nothing.
TEST(ObjectWriter, PlacesComments) {
  // Two comments after the same field keep their list order with a blank line between them. The
  // next field line follows the last comment directly, as in "cx2" then "- y: 2"; Markdown lets a
  // bullet item with content interrupt a paragraph, so the item still starts a list.
  run_cases({
      {"own and field comments",
       R"([{"__id":"a","__label":"A","__comments":[{"after":"__self","content":"note"},{"after":"x","content":"cx"},
           {"after":"x","content":"cx2"},{"after":"y","content":5}],"x":1,"y":2}])",
       "## A [[a]]\n\nnote\n\n- x: 1\n\ncx\n\ncx2\n- y: 2\n"},
      {"two own comments",
       R"([{"__id":"a","__label":"A","__comments":[{"after":"__self","content":"one"},{"after":"__self","content":"two"}]}])",
       "## A [[a]]\n\none\n\ntwo\n"},
      {"a comment after a field the object does not have goes with its own comments",
       R"([{"__id":"a","__label":"A","__comments":[{"after":"gone","content":"kept"}],"x":1}])",
       "## A [[a]]\n\nkept\n\n- x: 1\n"},
      {"comments that are not maps are skipped",
       R"([{"__id":"a","__label":"A","__comments":[5,{"content":"loose"}],"x":1}])", "## A [[a]]\n\n- x: 1\n"},
  });
}

// A field that refers to the object's own child is replaced by the child's heading and body
// instead of a line. Plain field lines go first, because after a child's heading they would belong
// to the child: z is written above C although it comes later in the map. A reference counts as a
// child only if the target's __parent and __parent_field point back to this field; otherwise the
// line stays inline.
TEST(ObjectWriter, WritesChildrenNamedByFields) {
  // In the deferred case t keeps its line because its type is "ref", so C1 has to wait; u has no
  // such type and writes C2 in place, and C1 is put out just before it to keep the order of the
  // fields. An array becomes headings only when its elements are children; one plain text among
  // them keeps the whole array inline, and the child follows later. In the case with another
  // parent, C would default to level 2 but is written at 1, no deeper than the root P before it.
  run_cases({
      {"child after the field lines that follow its field (before them, they would be its own)",
       R"([{"__id":"p","__label":"P","__level":1,"child":"[[#c]]","z":1},
           {"__id":"c","__label":"C","__kind":"K","__parent":"[[#p]]","__parent_field":"child"}])",
       "# P [[p]]\n\n- z: 1\n\n### C [[c: K]]\n"},
      {"typed child reference keeps its line, child follows later",
       R"([{"__id":"p","__label":"P","__level":1,"child":"[[#c]]","z":1,"__types":{"child":"ref"}},
           {"__id":"c","__label":"C","__kind":"K","__parent":"[[#p]]","__parent_field":"child"}])",
       "# P [[p]]\n\n- child: [[#c]]\n- z: 1\n\n### C [[c: K]]\n"},
      {"deferred child comes before the next child written in place",
       R"([{"__id":"p","__label":"P","__level":1,"t":"[[#c1]]","u":"[[#c2]]","__types":{"t":"ref"}},
           {"__id":"c1","__label":"C1","__parent":"[[#p]]","__parent_field":"t"},
           {"__id":"c2","__label":"C2","__parent":"[[#p]]","__parent_field":"u"}])",
       "# P [[p]]\n\n- t: [[#c1]]\n\n### C1 [[c1: ]]\n\n### C2 [[c2: ]]\n"},
      {"field comment after a child written in place",
       R"([{"__id":"p","__label":"P","__level":1,"child":"[[#c]]","__comments":[{"after":"child","content":"about"}]},
           {"__id":"c","__label":"C","__parent":"[[#p]]","__parent_field":"child","v":1}])",
       "# P [[p]]\n\n### C [[c]]\n\n- v: 1\n\nabout\n"},
      {"array of children",
       R"([{"__id":"p","__label":"P","__level":1,"kids":["[[#k1]]","[[#k2]]"],"z":true},
           {"__id":"k1","__label":"K1","__parent":"[[#p]]","__parent_field":"kids"},
           {"__id":"k2","__label":"K2","__parent":"[[#p]]","__parent_field":"kids"}])",
       "# P [[p]]\n\n- z: true\n\n### K1 [[k1: ]]\n\n### K2 [[k2: ]]\n"},
      {"array mixing a child and a text stays inline",
       R"([{"__id":"p","__label":"P","__level":1,"refs":["[[#c1]]","x"]},
           {"__id":"c1","__label":"C1","__parent":"[[#p]]","__parent_field":"refs"}])",
       "# P [[p]]\n\n- refs: [[[#c1]], x]\n\n### C1 [[c1: ]]\n"},
      {"reference to an object of another parent stays inline",
       R"([{"__id":"p","__label":"P","__level":1,"r":"[[#c]]"},
           {"__id":"c","__label":"C","__parent":"[[#q]]","__parent_field":"r"}])",
       "# P [[p]]\n\n- r: [[#c]]\n\n# C [[c]]\n"},
      {"object listed as its own child is written once",
       R"([{"__id":"a","__label":"A","self":"[[#a]]","__parent_field":"self","__parent":"[[#a]]"},{"__id":"b","__label":"B"}])",
       "## B [[b]]\n\n## A [[a]]\n"},
  });
}

// The word in __syntax is a wish that applies only if the value suits it: the number 5 marked
// yaml_multiline and the text marked as a multi-line array both fall back to a plain line. In the
// other direction, a text containing a line feed is written as a block whatever its word says,
// since one field line could not hold it.
TEST(ObjectWriter, WritesInlineFieldForms) {
  // For "l1\r\nl2\n\nl4\n" the carriage return is dropped, every line is indented by four blanks,
  // the empty line included, and the final line feed starts no further line. Quotes appear where
  // the bare text would read as something else: "x, y" would split into two elements and "42"
  // would turn into a number. Keys beginning with two underscores are left out, while "_" and the
  // empty key are ordinary fields.
  run_cases({
      {"comma refs",
       R"([{"__id":"a","__label":"A","refs":["[[#x]]","[[#y]]"],"__syntax":{"refs":"comma_refs"}}])",
       "## A [[a]]\n\n- refs: [[#x]], [[#y]]\n"},
      {"yaml multiline",
       R"([{"__id":"a","__label":"A","notes":"l1\r\nl2\n\nl4\n","__syntax":{"notes":"yaml_multiline"}}])",
       "## A [[a]]\n\n- notes: |\n    l1\n    l2\n    \n    l4\n"},
      {"yaml multiline with a value that is not a text",
       R"([{"__id":"a","__label":"A","notes":5,"__syntax":{"notes":"yaml_multiline"}}])", "## A [[a]]\n\n- notes: 5\n"},
      {"multi-line array",
       R"([{"__id":"a","__label":"A","tags":[1,"a b","x, y"],"__syntax":{"tags":"yaml_multiline_array"}}])",
       "## A [[a]]\n\n- tags: [\n    1,\n    a b,\n    \"x, y\"\n  ]\n"},
      {"multi-line array with a value that is not an array",
       R"([{"__id":"a","__label":"A","tags":"t","__syntax":{"tags":"yaml_multiline_array"}}])", "## A [[a]]\n\n- tags: t\n"},
      {"text spanning lines is written as a block",
       R"([{"__id":"a","__label":"A","note":"one\ntwo","__syntax":{"note":"yaml_array"}}])",
       "## A [[a]]\n\n- note: |\n    one\n    two\n"},
      {"other syntax words and system keys",
       R"([{"__id":"a","__label":"A","n":null,"s":"42","_":"u","__x":"hidden","":"e","__syntax":{"n":"ref_array"}}])",
       "## A [[a]]\n\n- n: null\n- s: \"42\"\n- _: u\n- : e\n"},
  });
}

// These fields get a heading one level below their object, so O at 2 gives "### Address", and the
// elements of an object array go one level further, to "#### Ann". If the array bears the object's
// own id, the object's heading serves for both and the elements move up to "### A". A level-0
// object has no # and cannot serve that way, so its array gets a separate heading at level 1.
TEST(HeadingFields, WritesMapsTablesAndObjectArrays) {
  // A table's kind comes from its rows, with Item used when they have none or only __Object; a row
  // lacking a column gets an empty cell, as Ben does for age. Bars are escaped and line breaks
  // become blanks because either would end a cell or row early. An object is written once: e
  // already appears as a row under A, so B keeps only its heading. Rows count as written only when
  // the table has columns; otherwise they follow as children, as R does.
  run_cases({
      {"map",
       R"([{"__id":"o","__label":"O","__level":2,"address":{"street":"Main","city":"Oslo"},"__syntax":{"address":"map"}}])",
       "## O [[o]]\n\n\n### Address [[address: map]]\n\n- street: Main\n- city: Oslo\n"},
      {"map with a multi-line entry and a number",
       R"([{"__id":"o","__label":"O","m":{"note":"a\nb\n","n":3},"__syntax":{"m":"map"},"__labels":{"m":"Notes"}},{"__id":"z","__label":"Z"}])",
       "## O [[o]]\n\n\n### Notes [[m: map]]\n\n- note: |\n    a\n    b\n    \n- n: \n\n## Z [[z]]\n"},
      {"empty map and a map field after an inline field",
       R"([{"__id":"o","__label":"O","x":1,"m":{},"__syntax":{"m":"map"}}])",
       "## O [[o]]\n\n- x: 1\n\n### M [[m: map]]\n"},
      {"table",
       R"([{"__id":"t","__label":"T","__level":2,"members":["[[#m1]]","[[#m2]]"],"__syntax":{"members":"table"}},
           {"__id":"m1","__kind":"Person","name":"Ann","age":30,"__parent":"[[#t]]","__parent_field":"members"},
           {"__id":"m2","name":"Ben","__parent":"[[#t]]","__parent_field":"members"}])",
       "## T [[t]]\n\n\n### Members [[members: [Person]]]\n\n| name | age |\n|---|---|\n| Ann | 30 |\n| Ben |  |\n"},
      {"bars inside cells are escaped",
       R"([{"__id":"t","__label":"T","rows":["[[#r]]"],"__syntax":{"rows":"table"}},
           {"__id":"r","__kind":"Row","v":"a|b","w":["x|y"],"__parent":"[[#t]]","__parent_field":"rows"}])",
       "## T [[t]]\n\n\n### Rows [[rows: [Row]]]\n\n| v | w |\n|---|---|\n| a\\|b | [x\\|y] |\n"},
      {"line breaks of a cell's value are written as blanks",
       R"([{"__id":"t","__label":"T","rows":["[[#r]]"],"__syntax":{"rows":"table"}},
           {"__id":"r","__kind":"Row","v":"e\ne","__parent":"[[#t]]","__parent_field":"rows"}])",
       "## T [[t]]\n\n\n### Rows [[rows: [Row]]]\n\n| v |\n|---|\n| e e |\n"},
      {"table that is not an array writes nothing",
       R"([{"__id":"t","__label":"T","members":{"a":1},"__syntax":{"members":"table"}}])", "## T [[t]]\n"},
      {"table of untyped rows",
       R"([{"__id":"t","__label":"T","rows":["[[#r]]", 5],"__syntax":{"rows":"table"},"z":1},
           {"__id":"r","__kind":"__Object","v":"true","__parent":"[[#t]]","__parent_field":"rows"}])",
       "## T [[t]]\n\n\n### Rows [[rows: [Item]]]\n\n| v |\n|---|\n| \"true\" |\n\n- z: 1\n"},
      {"table without columns leaves its rows to be written as children",
       R"([{"__id":"t","__label":"T","rows":[1],"__syntax":{"rows":"table"}},
           {"__id":"r","__label":"R","__parent":"[[#t]]","__parent_field":"rows"}])",
       "## T [[t]]\n\n\n### Rows [[rows: [Item]]]\n\n#### R [[r]]\n"},
      {"object array as headings",
       R"([{"__id":"o","__label":"O","__level":2,"people":["[[#o.people.p1]]"],"__syntax":{"people":"headers","__array_kind":"Person"}},
           {"__id":"o.people.p1","__local_id":"p1","__label":"Ann","__kind":"Person","__parent":"[[#o]]","__parent_field":"people","age":3}])",
       "## O [[o]]\n\n\n### People [[people: [Person]]]\n\n#### Ann [[p1]]\n\n- age: 3\n"},
      {"object array without elements keeps its kind",
       R"([{"__id":"o","__label":"O","__level":2,"parts":[],"__syntax":{"parts":"headers"},"__array_kinds":{"parts":"Part"}}])",
       "## O [[o]]\n\n\n### Parts [[parts: [Part]]]\n"},
      {"object array named like its object",
       R"([{"__id":"list","__label":"List","__level":2,"list":["[[#list.a]]"],"__syntax":{"list":"headers","__array_kind":"Task"}},
           {"__id":"list.a","__local_id":"a","__label":"A","__kind":"Task","__parent":"[[#list]]","__parent_field":"list"}])",
       "## List [[list: [Task]]]\n\n### A [[a]]\n"},
      {"object array named like a level-0 object that does not stand for it",
       R"([{"__id":"l","__label":"L","__level":0,"l":["[[#e]]"],"__syntax":{"l":"headers"}},
           {"__id":"e","__label":"E","__parent":"[[#l]]","__parent_field":"l"}])",
       " L [[l]]\n\n\n# L [[l: [Item]]]\n\n## E [[e]]\n"},
      {"object array element already written elsewhere",
       R"([{"__id":"o","__label":"O","a":["[[#e]]"],"b":["[[#e]]"],"__syntax":{"a":"table","b":"headers"}},
           {"__id":"e","__kind":"Row","v":1,"__parent":"[[#o]]","__parent_field":"a"}])",
       "## O [[o]]\n\n\n### A [[a: [Row]]]\n\n| v |\n|---|\n| 1 |\n\n\n### B [[b: [Row]]]\n"},
  });
}

// A field's heading as written is kept where the one its label gives would lose marks and
// it reads back as the same field; an edited label or notation wins.
TEST(HeadingFields, KeepsHeadingsAsWrittenWhileTheyReadAsTheField) {
  // The kept heading "L *x* [[l: array]]" reads as label "L x", id l and notation array, and each
  // of the three must still agree with the field. The later cases break one at a time: label
  // "New", syntax map, then id m in the source. In each the heading is built again from the label,
  // which loses the emphasis marks. The source holds no #, so the level still comes from the
  // object.
  run_cases({
      {"marks kept",
       R"([{"__id":"o","__label":"O","l":["a"],"__syntax":{"l":"markdown_list"},
           "__labels":{"l":"L x"},"__heading_sources":{"l":"L *x* [[l: array]]"}}])",
       "## O [[o]]\n\n\n### L *x* [[l: array]]\n\n- a\n"},
      {"edited label",
       R"([{"__id":"o","__label":"O","l":["a"],"__syntax":{"l":"markdown_list"},
           "__labels":{"l":"New"},"__heading_sources":{"l":"L *x* [[l: array]]"}}])",
       "## O [[o]]\n\n\n### New [[l: array]]\n\n- a\n"},
      {"notation changed to a map",
       R"([{"__id":"o","__label":"O","l":{"k":"v"},"__syntax":{"l":"map"},
           "__labels":{"l":"L x"},"__heading_sources":{"l":"L *x* [[l: array]]"}}])",
       "## O [[o]]\n\n\n### L x [[l: map]]\n\n- k: v\n"},
      {"kept heading of another field",
       R"([{"__id":"o","__label":"O","l":["a"],"__syntax":{"l":"markdown_list"},
           "__labels":{"l":"L x"},"__heading_sources":{"l":"L *x* [[m: array]]"}}])",
       "## O [[o]]\n\n\n### L x [[l: array]]\n\n- a\n"},
  });
}

// Each notation has its own container: fenced blocks for YAML and JSON, one bullet per element for
// lists, bare paragraphs for free text. An empty YAML map or list is still written as {} or []
// inside its fence, whereas empty free text leaves just the heading. Under a level-6 object the
// field heading would need seven #, which Markdown reads as plain text, so it stays at six.
TEST(HeadingFields, WritesBlocksListsAndText) {
  // The form of a nested YAML list is chosen for each inner list separately: in the same field
  // ["#x","a: b"] falls back to JSON while [x, "y z"] keeps the bracket form. YAML nesting adds
  // two blanks per level, so the ports under server sit at four. In a Markdown list every element
  // has its own line, so the comma in "1, 2" needs no quotes, though an array inside an element is
  // bracketed and quotes "a b".
  run_cases({
      {"yaml block",
       R"([{"__id":"o","__label":"O","cfg":{"server":{"host":"h","ports":[80,443],"tls":null},"on":"yes"},"__syntax":{"cfg":"yaml_object"}}])",
       "## O [[o]]\n\n\n### Cfg [[cfg: yaml]]\n\n```yaml\nserver:\n  host: h\n  ports:\n    - 80\n    - 443\n  tls: null\n"
       "on: yes\n```\n"},
      {"yaml block with a list, a scalar and empty values",
       R"([{"__id":"o","__label":"O","y":[1,"a b",{"k":"v"}],"s":"hi","e":{},"l":[],"m":{"x":[],"y":{}},
           "__syntax":{"y":"yaml_object","s":"yaml_object","e":"yaml_object","l":"yaml_object","m":"yaml_object"},"z":1}])",
       "## O [[o]]\n\n\n### Y [[y: yaml]]\n\n```yaml\n- 1\n- a b\n- {\"k\":\"v\"}\n```\n\n"
       "\n### S [[s: yaml]]\n\n```yaml\nhi\n```\n\n"
       "\n### E [[e: yaml]]\n\n```yaml\n{}\n```\n\n"
       "\n### L [[l: yaml]]\n\n```yaml\n[]\n```\n\n"
       "\n### M [[m: yaml]]\n\n```yaml\nx: []\ny: {}\n```\n\n- z: 1\n"},
      {"nested list that the bracket form cannot carry is written as JSON",
       R"([{"__id":"o","__label":"O","y":{"list":[["#x", "a: b"], ["x", "y z"]]},"__syntax":{"y":"yaml_object"}}])",
       "## O [[o]]\n\n\n### Y [[y: yaml]]\n\n```yaml\nlist:\n  - [\"#x\",\"a: b\"]\n  - [x, \"y z\"]\n```\n"},
      {"json block",
       R"([{"__id":"o","__label":"O","j":{"v":[1,2]},"__syntax":{"j":"json_object"}}])",
       "## O [[o]]\n\n\n### J [[j: json]]\n\n```json\n{\n  \"v\": [\n    1,\n    2\n  ]\n}\n```\n"},
      {"list",
       R"([{"__id":"o","__label":"O","l":["1, 2",[1,"a b"],null,true,3,"42"],"__syntax":{"l":"markdown_list"},
           "__comments":[{"after":"l","content":"after list"}]}])",
       "## O [[o]]\n\n\n### L [[l: array]]\n\n- 1, 2\n- [1, \"a b\"]\n- null\n- true\n- 3\n- 42\n\nafter list\n"},
      {"free text and the field after it",
       R"([{"__id":"o","__label":"O","body":"Some *text*.\n\nMore.","__syntax":{"body":"multiline_text"},"x":1}])",
       "## O [[o]]\n\n\n### Body [[body: text]]\n\nSome *text*.\n\nMore.\n\n- x: 1\n"},
      {"empty free text",
       R"([{"__id":"o","__label":"O","body":"","__syntax":{"body":"multiline_text"}}])",
       "## O [[o]]\n\n\n### Body [[body: text]]\n"},
      {"field heading under a level-6 object stays a heading",
       R"([{"__id":"o","__label":"O","__level":6,"body":"b","__syntax":{"body":"multiline_text"}}])",
       "###### O [[o]]\n\n\n###### Body [[body: text]]\n\nb\n"},
  });
}

}  // namespace
}  // namespace zymc::rebuild
