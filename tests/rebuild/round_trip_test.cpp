// Parse followed by rebuild is the formatter: over every Markdown document of the test
// fixtures and the examples, the formatted text parses to the same objects, keeps every
// non-blank character of a document without parsing errors, and formatting it again
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "rebuild/rebuild.hpp"
#include "rebuild/round_trip_check.hpp"
#include "support/test_support.hpp"

namespace zymc::rebuild {
namespace {

namespace fs = std::filesystem;

// Sends Markdown through parse_full and the rebuild writer and checks the result in three ways:
// essentials compares the objects of two parses, text_change compares characters, and string
// equality compares a second formatting with the first. The corpus tests take their documents from
// the function below, while the later ones use generated lines and literal cases. Documents with
// parsing errors are held to fewer promises, so the tests filter on the parsed objects before the
// stricter checks. Nothing is shared between tests: each lists, reads and parses its documents
// anew, with the fixed seed that parse_full sets.
std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  // Both directories are searched to any depth, so a new Markdown file below either becomes a test
  // document without being registered here. It must then pass each corpus test.
  for (const char* dir : {"tests/fixtures", "examples"}) {
    // Starting from the source directory makes the result independent of the directory the tests
    // run in.
    fs::path root = fs::path(ZYMC_SOURCE_DIR) / dir;
    // Declared inside the loop, so an error met in the first directory does not stop the walk
    // through the second.
    std::error_code ec;
    // A directory that is absent is passed over without failing. Callers therefore check that the
    // combined list is not empty.
    if (!fs::is_directory(root, ec)) continue;
    // The error-code forms keep the walk from throwing while it opens or advances. An error sets
    // ec and ends the walk of this directory; files found before it stay in the list.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      // Only the last component is tested, so a directory whose name ends in .md does not bring in
      // the files below it by its name.
      const std::string name = it->path().filename().string();
      // The regular-file test leaves out directories called something.md. The size test leaves out
      // a file named just ".md", which has three characters and would pass ends_with. The
      // comparison is case-sensitive: "a.md" is taken, "a.MD" is not.
      if (it->is_regular_file() && name.size() > 3 && name.ends_with(".md")) files.push_back(it->path());
    }
  }
  // Directory iteration has no specified order. Sorting the combined list gives the same sequence
  // of documents, and so of failures, on each run; files below "examples" come before those below
  // "tests".
  std::sort(files.begin(), files.end());
  return files;
}

using testing::format;
using testing::parse_full;

bool is_parsing_error(const Json& object) {
  // The type test comes first because value() looks up a key and needs an object. With a null
  // default, an object without __kind compares unequal to the string. Comparing Json with Json
  // also avoids converting a __kind that is not a string.
  return object.is_object() && object.value("__kind", Json()) == Json("__ParsingError");
}

bool has_parsing_errors(const Json& objects) {
  // Any kind of parsing error counts here, repeated ids included. This is stricter than
  // keeps_all_text, which lets a document through when its only errors are of type duplicate_id:
  // such a document keeps its characters but is not promised the same objects. An empty array has
  // no errors, so a blank document still goes through the object comparison.
  return std::any_of(objects.begin(), objects.end(), is_parsing_error);
}

// What formatting must keep of each object: identity, place in the tree, kind, label,
// and the fields with their values and value types, in order. Source lines, columns
// and the exact spelling of each value may change. Parsing errors are left out: they
// name source lines, and formatting may well mend what they report. The document
// container's id is drawn after every id generated for an empty annotation, which the
// formatted text names outright, so it may differ; its content still names the roots.
Json essentials(const Json& objects) {
  // This list decides which system keys formatting may not change. Keys such as __syntax,
  // __comments and __level are absent from it, so a difference in them passes. Adding a key here
  // tightens the comparison for the whole corpus. The list is static because the function runs
  // twice for each error-free document and the names do not change.
  static const std::vector<std::string> kKept = {"__id", "__local_id", "__kind", "__label",
                                                 "__parent", "__parent_field", "__types"};
  // Objects are appended in the order they were read, so two documents holding the same objects in
  // a different order do not compare equal.
  Json out = Json::array();
  for (const Json& object : objects) {
    // Dropping the error entries from both sides leaves the remaining objects in their relative
    // order, so an entry that only one side has does not shift the comparison.
    if (!object.is_object() || is_parsing_error(object)) continue;
    // The flag is needed below for one key only: the container is still compared by its kind, its
    // place and its content.
    const bool container = object.value("__kind", Json()) == Json("__Document");
    // A new object is filled instead of erasing keys from a copy, so a system key added to the
    // parser later is ignored until it is listed above.
    Json kept = Json::object();
    for (const std::string& key : kKept) {
      // Copying only keys that are present keeps an absent key apart from one that holds null: if
      // one parse has "__parent": null and the other has no __parent, the dumps differ.
      if (object.contains(key) && !(container && key == "__id")) kept[key] = object[key];
    }
    // Fields get an object of their own. Placed beside the system keys, a document field called
    // "fields" would collide with the entry made below.
    Json fields = Json::object();
    for (const auto& [key, value] : object.items()) {
      // The prefix alone separates system keys from document fields: "__syntax" is left out, while
      // "_x" and "content" are copied. Copying "content" is what brings the text of text blocks,
      // and the container's list of roots, into the comparison. A system key not in the list above
      // is therefore ignored altogether instead of being reported as a field.
      if (!(key.size() >= 2 && key.starts_with("__"))) fields[key] = value;
    }
    // Set even when there are no fields, so an object without fields shows an empty map on both
    // sides.
    kept["fields"] = fields;
    // kept is built afresh for the next object, so its contents can be moved out here.
    out.push_back(std::move(kept));
  }
  return out;
}

std::string display_path(const fs::path& path) {
  // Makes the trace of a failure short and the same on each machine: a document below the source
  // directory shows as "examples/a.md", with forward slashes on any platform.
  return fs::relative(path, ZYMC_SOURCE_DIR).generic_string();
}

// A document without parsing errors formats to text that parses to the same objects.
// One with errors (duplicate ids, misplaced content kept as comments) cannot promise
// that; the test below still holds it to a stable format.
TEST(RoundTrip, FormattingKeepsObjectsOfEveryCorpusDocument) {
  // The list is taken once and kept for the loop; corpus() walks the directories again on each
  // call.
  const auto files = corpus();
  // Without this, a wrong source directory would give an empty list, and the loop would pass
  // without checking a document. ASSERT ends the test at once. The other tests that go through the
  // whole corpus open with the same guard.
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    // The trace lives until the end of this turn of the loop, so a failure further down names the
    // document it belongs to and not an earlier one.
    SCOPED_TRACE(display_path(path));
    // The namespace is spelled out because, inside zymc::rebuild, a bare testing means the
    // namespace of the round-trip helpers, which has no read_file.
    const std::string text = zymc::testing::read_file(path.string());
    // One parse serves three purposes: it is what the writer gets, what the error filter looks at,
    // and the reference for the comparison. Calling format(text) instead would hide it.
    const Json first = parse_full(text);
    // Nothing but the Json goes to the writer, so whatever the text needs to read back as the same
    // objects has to be in the parsed document.
    const std::string formatted = rebuild_document(first);
    // Both parses use the same fixed seed, so generated ids are repeatable and __id can be
    // compared directly. An id drawn in the first parse may stand written out in the formatted
    // text, as in "# [[]]" becoming "#  [[object_ry4ljv]]"; the second parse then reads it where
    // the first drew it.
    const Json second = parse_full(formatted);
    // The filter stands after the second parse on purpose: a document with errors still goes
    // through the writer and the parser once each, so an exception in either is noticed even
    // though its objects are not compared.
    if (!has_parsing_errors(first)) {
      // Comparing dumps instead of Json values lets the test framework show where the two differ,
      // and makes the order in which members are written count. The expected side is the first
      // parse, since the source document defines what has to survive. The formatted text is added
      // to the message because it exists nowhere on disk.
      EXPECT_EQ(json::dump(essentials(second), true), json::dump(essentials(first), true))
          << "formatted text:\n" << formatted;
    }
  }
}

// No document is filtered out here: parsing errors excuse a change of objects, not a format that
// keeps moving. Running the formatter on its own output must be a no-op, or a file would change
// each time it is formatted.
TEST(RoundTrip, FormattingTwiceEqualsFormattingOnce) {
  const auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(display_path(path));
    // The first pass may change the source in any way as far as this test goes; whether that
    // change was right is the business of the other corpus tests.
    const std::string once = format(zymc::testing::read_file(path.string()));
    // The comparison is byte for byte, so a blank line added on each pass or a heading that sinks
    // one level each time fails here even where the objects stay the same.
    EXPECT_EQ(format(once), once);
  }
}

// Formatting loses no text: every non-blank character of a document whose only parsing
// errors (if any) are repeated ids is still in the formatted text, and none is added
// outside the heading lines.
TEST(RoundTrip, FormattingKeepsEveryCharacterOfEveryCorpusDocument) {
  // Where the object test would miss text that the parser itself dropped, since both of its parses
  // start after that loss, this one goes back to the characters of the source.
  const auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(display_path(path));
    const std::string text = zymc::testing::read_file(path.string());
    // The objects are kept in a variable because the filter below has to see them before they are
    // written.
    const Json parsed = parse_full(text);
    // An error other than a repeated id can mean that the parser left text out of the objects, so
    // the writer could not give it back. Such documents are skipped here, while those with
    // repeated ids go on.
    if (!testing::keeps_all_text(parsed)) continue;
    // Written once only: the claim is about the direct output of the writer, not about a text that
    // further passes have settled.
    const std::string formatted = rebuild_document(parsed);
    // The raw source goes in first and the written text second. The order matters: swapped, lost
    // and added would trade places, and the allowance for a fence that the input leaves open would
    // be taken from the wrong text.
    const testing::TextChange change = testing::text_change(text, formatted);
    // An empty string means that nothing is missing. Otherwise the string holds the missing
    // characters themselves, which is often enough to find the passage in the formatted text
    // printed with it.
    EXPECT_EQ(change.lost, "") << "formatted text:\n" << formatted;
    // A source ending in an open fence shows how the allowance works. For "```orlucol\nt\n" the
    // writer adds a closing "```". fence_left_open returns those three backticks, text_change
    // finds them among the added characters and erases one such run, and the string compared here
    // is empty again.
    EXPECT_EQ(change.added, "") << "formatted text:\n" << formatted;
  }
}

// Formats `text` (a document without errors) once, keeping every character, and checks
// that formatting the result again changes nothing.
void expect_formatted_whole_and_stable(const std::string& text) {
  // The helper parses once and hands the same objects to the filter and the writer; for lines of
  // this length a second parse would double the work.
  const Json parsed = parse_full(text);
  // Here the condition is asserted and not skipped over as in the corpus tests: the generated text
  // is expected to be free of errors, so an error is itself a failure. ASSERT returns from this
  // helper only, and the caller's loop goes on with its next piece.
  ASSERT_TRUE(testing::keeps_all_text(parsed));
  // Kept for two uses: the comparison with the source and the second formatting.
  const std::string once = rebuild_document(parsed);
  // A nested line that the writer cut off, or wrote twice, shows up here as lost or added
  // characters.
  const testing::TextChange change = testing::text_change(text, once);
  EXPECT_EQ(change.lost, "");
  EXPECT_EQ(change.added, "");
  // The equality is tested as a plain condition because EXPECT_EQ would print both texts on
  // failure, and these run to tens of thousands of characters and more. The failure then tells
  // only that the texts differ; the trace set by the caller tells for which marker.
  EXPECT_TRUE(format(once) == once);
}

// One line of `depth` copies of `piece` and "x" under an object heading, then `tail`.
std::string deeply_nested_line(const std::string& piece, std::size_t depth, const std::string& tail = "") {
  // The heading gives the line an object to belong to, so the nested content is kept as part of
  // that object and not as text before the first one.
  std::string text = "## A [[big: T]]\n\n";
  // Each copy opens its containers inside those of the copy before it: the piece "> - " at depth 2
  // gives "> - > - x", a quote holding a list holding a quote holding a list.
  for (std::size_t i = 0; i < depth; ++i) text += piece;
  // The "x" gives the innermost container some text. The line feed after it puts the tail on a
  // line of its own, where it can continue or end the containers.
  return text + "x\n" + tail;
}

// A line of deeply nested list markers or quote marks (pasted, say) is formatted in one
// pass that keeps every character, and formatting it again changes nothing.
TEST(RoundTrip, DeeplyNestedLinesKeepEveryCharacter) {
  // The depth counts copies of the piece, not containers: "* - + " opens three lists each time, so
  // its line has 90000 levels and 180001 characters with the x. At such depths code that calls
  // itself once per level is likely to run out of stack.
  constexpr std::size_t kDepth = 30000;
  // The pieces cover a bullet, a number, three bullets that change from level to level, a quote,
  // and a quote alternating with a list. Their widths differ as well, from two to six characters.
  for (const std::string piece : {"- ", "1. ", "* - + ", "> ", "> - "}) {
    // The marker stands in for the input in the message, as the text itself is far too long to
    // print.
    SCOPED_TRACE(piece);
    // With the default tail the document ends right after the nested line, so the containers are
    // closed by the end of the input alone.
    expect_formatted_whole_and_stable(deeply_nested_line(piece, kDepth));
  }
}

// The same lines followed by lazy lines, blank lines and more text.
TEST(RoundTrip, DeeplyNestedLinesThenBlankAndLazyLinesKeepEveryCharacter) {
  // Smaller than in the test above, because here the depth is multiplied by the lines that follow.
  constexpr std::size_t kDepth = 20000;
  // Used for the lazy lines and again for the blank ones. A pass that visited each of 20000 open
  // containers for each of 1000 lines would take 20 million steps, so a cost that grows with the
  // product shows in the running time.
  constexpr std::size_t kLines = 1000;
  std::string tail;
  // A lazy line has no markers of its own and still continues the paragraph opened before it.
  // These lines therefore belong to the text "x" in the innermost container, although they start
  // at the margin.
  for (std::size_t i = 0; i < kLines; ++i) tail += "lazy\n";
  // The string constructor repeats the line feed 1000 times. The blank lines end the paragraph,
  // and "after", standing at the margin without a marker, can then no longer continue it, so it
  // belongs outside the nested containers.
  tail += std::string(kLines, '\n') + "after\n";
  // The piece of three changing bullets from the test above is not repeated here. "> - " is the
  // deepest of these four, with 40000 containers.
  for (const std::string piece : {"- ", "1. ", "> ", "> - "}) {
    SCOPED_TRACE(piece);
    // The nested line comes first and the tail after it, so the tail meets the containers while
    // they are still open.
    expect_formatted_whole_and_stable(deeply_nested_line(piece, kDepth, tail));
  }
}

// The first text written for a document without parsing errors (repeated ids aside)
// already reads back as itself: writing again from the text's own reading is only ever
// needed for documents with errors.
TEST(RoundTrip, FirstTextOfEveryCorpusDocumentWithoutErrorsReadsBackAsItself) {
  const auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(display_path(path));
    // Read and parsed in one step, since the source text is not needed again: the comparison here
    // is between the written text and its own reading.
    const Json parsed = parse_full(zymc::testing::read_file(path.string()));
    // The same filter as in the character test, so repeated ids do not exempt a document from this
    // one.
    if (!testing::keeps_all_text(parsed)) continue;
    // Unlike rebuild_document, this call also reports whether the text settled and how many times
    // it was written again, which the checks below need.
    const Formatted formatted = rebuild_to_fixed_point(parsed);
    // States that the text returned reads back as itself. It does not tell whether the first text
    // already did, which is why the count is checked too.
    EXPECT_TRUE(formatted.fixed_point);
    // A writer that relied on a second writing to settle could still report a fixed point.
    // Requiring zero holds it to getting these documents right at once, so a placement that reads
    // back differently shows here even when the final text is stable.
    EXPECT_EQ(formatted.rewrites, 0) << "formatted text:\n" << formatted.text;
  }
}

// A document of blanks only reads as no object at all; its text, one line feed, reads back
// as itself.
TEST(RoundTrip, DocumentOfBlanksOnlyReadsBackAsItself) {
  // An empty input, a single line feed, and lines of blanks and a tab: the three differ as source
  // but have to give the same text.
  for (const char* text : {"", "\n", " \n\t\n\n"}) {
    // PrintToString shows line feeds and tabs as escapes, where the raw text would be invisible in
    // the message. The leading colons select the test framework's namespace; without them the name
    // would be found in zymc::rebuild::testing.
    SCOPED_TRACE(::testing::PrintToString(text));
    const Formatted formatted = rebuild_to_fixed_point(parse_full(text));
    // The text is never quite empty: it is one line feed, the same result as rebuild_document
    // gives for input that is not an array.
    EXPECT_EQ(formatted.text, "\n");
    EXPECT_TRUE(formatted.fixed_point);
    // The blank text has to be accepted on its first reading. A rewrite here would mean that a
    // document without objects was taken for one that still changes.
    EXPECT_EQ(formatted.rewrites, 0);
  }
}

// A document that reads as parsing errors alone is written as no text, which is its fixed
// point: nothing of it is left to write again.
TEST(RoundTrip, DocumentOfParsingErrorsOnlyReachesItsFixedPoint) {
  // The headings all name a system kind. The first input does so without an id and without a line
  // feed at its end, the second with two headings after each other, so the case is not limited to
  // a single error.
  for (const char* text : {"## [[: __Document]]", "# [[x: __TextBlock]]\n\n# [[y: __Document]]\n"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const Formatted formatted = rebuild_to_fixed_point(parse_full(text));
    // The result is the text of a blank document, so from the second reading on the two are the
    // same.
    EXPECT_EQ(formatted.text, "\n");
    // The number of rewrites is left open here, in contrast to the test of blank documents: what
    // counts is that the run ends at a stable text.
    EXPECT_TRUE(formatted.fixed_point);
  }
}

// Documents with errors whose first formatted text read back as something else: each is
// written again from its own reading until it reads back as itself, within the bound.
TEST(RoundTrip, TextsThatReadBackAsOthersAreWrittenAgainUntilTheyReadBackAsThemselves) {
  // Built from the same pieces as the roots in corpus(), so that parent_path() of a listed file
  // can be compared with it as a path, without looking at the disk.
  const fs::path root = fs::path(ZYMC_SOURCE_DIR) / "tests/fixtures/roundtrip/unstable";
  for (const fs::path& path : corpus()) {
    // Only files directly in that directory are taken; one in a subdirectory has another parent
    // path and is passed over. The corpus tests cover all of these documents as well, under their
    // own conditions.
    if (path.parent_path() != root) continue;
    SCOPED_TRACE(display_path(path));
    // No filter on errors is applied, since documents with errors are the subject here.
    const Formatted formatted = rebuild_to_fixed_point(parse_full(zymc::testing::read_file(path.string())));
    // False would mean that the run ended with a text that still reads back as another one; the
    // message shows that last text.
    EXPECT_TRUE(formatted.fixed_point) << "formatted text:\n" << formatted.text;
    // The limit lies one below the bound on read-backs, so a run that spent a rewrite on each
    // permitted read-back does not pass.
    EXPECT_LE(formatted.rewrites, kMaxReadBacks - 1);
    // Checks the reported fixed point from outside: format parses and writes exactly once, without
    // the loop, and has to return the same text.
    EXPECT_EQ(format(formatted.text), formatted.text);
  }
}

// Documents that formatting used to damage, formatted exactly.
TEST(RoundTrip, FormatsOnceWhatWasLostDoubledOrMoved) {
  // Local to the test, as nothing else uses it. A new case needs a name, the source, and the
  // complete text expected for it; the loop after the table does the rest.
  struct Case {
    // Goes into the trace only, so it may be worded freely, but it is what identifies the case in
    // a failure. It tells which rule the expected text follows, which is often hard to see from
    // sources as terse as these.
    const char* name;
    // Held as a pointer to a literal, so the input ends at its first NUL; text with NULs inside
    // needs a std::string and has a test of its own. Expected ids depend on the order of draws: "#
    // [[]]\n# [[]]\n" gives object_ry4ljv and then object_o2l493, while after a bare "#" line the
    // first empty annotation already gets object_o2l493. Putting a heading in front of an input
    // can therefore change the ids expected further down.
    const char* input;
    // The whole output, blank lines and the final line feed included. Some spellings recur. A
    // heading without a title has two blanks before its annotation, so "# [[r]]" becomes "#
    // [[r]]". A field line without a value is written as "- e: null", but stays "- e:" where its
    // list is kept as source. "- k:v" gains a blank after the colon. A field heading without a
    // type word is often given one, as in "[[t: text]]".
    const char* formatted;
  };
  // Many cases turn on heading levels, because a heading belongs to the nearest shallower one
  // above it. With "### [[t: text]]" and then "### [[c]]" under a root, both are written at level
  // 2. Add a plain "###" after the child and they stay at level 3: with the child at level 2, that
  // heading would read back as part of the child's section. Others turn on list markers: after "-
  // s: 1\n- s: 2" a field line keeps its "*", since a "-" below a blank line would continue the
  // same list. A few expect a changed label or a dropped annotation, so the texts are compared
  // exactly and not through text_change.
  const Case cases[] = {
      {"a kind escaped inside a code span that the id opens is written as the source had it",
       "# [[`:`*d\\*]]`\n", "# [[`:`*d\\*]]`\n"},
      {"a heading whose text is all attributes keeps them", "# {.x}\n- a: 1\n", "# {.x}\n\n- a: 1\n"},
      {"heading attributes stay at the end after an id written out",
       "# P {#id}\n#** ]\n- a: 1\n- a: 2\n", "# P [[p]] {#id}\n\n#** ]\n\n- a: 1\n- a: 2\n"},
      {"a closing sequence before heading attributes stays with them after an id written out",
       "# Notes ## {.wide}\n- a:1\n- a:\n", "# Notes [[notes]] ## {.wide}\n\n- a:1\n- a:\n"},
      {"a hash of an underlined heading before its attributes is escaped after hashes",
       "Price #{}\n-\n- a: 1\n", "## Price \\#{}\n\n- a: 1\n"},
      {"a heading of a closing hash and attributes alone keeps them after its id",
       "# #{}\n- a:1\n- a:\n", "# [[object_ry4ljv]] #{}\n\n- a:1\n- a:\n"},
      {"an underlined heading over lines keeps its character references with an id written out",
       "Tom\n&amp; &lt;Jerry&gt; &#35;1\n---\n- a:1\n- a:\n",
       "Tom\n&amp; &lt;Jerry&gt; &#35;1 [[tom_jerry_1]]\n---\n\n- a:1\n- a:\n"},
      {"block value lines of dashes or equals signs stay text of the item",
       "## S [[s: S]]\n- a: |\n--\n- b: |\n    x\n==\n",
       "## S [[s: S]]\n\n- a: |\n      --\n- b: |\n      x\n      ==\n"},
      {"an item with a value and a nested list is kept with the list",
       "# Tool [[tool: Tool]]\n- name: zymc\n\n- Result: either a failure, or two lists:\n"
       "  - `a`: first.\n  - `b`: second.\n",
       "# Tool [[tool: Tool]]\n\n- name: zymc\n\n- Result: either a failure, or two lists:\n"
       "  - `a`: first.\n  - `b`: second.\n"},
      {"a table in an ordered item is kept once",
       "## S [[s: S]]\n- a: 1\n\n1. y:\n\n   | a | b |\n   |---|---|\n",
       "## S [[s: S]]\n\n- a: 1\n\n1. y:\n\n   | a | b |\n   |---|---|\n"},
      {"a table in a field's item outside a kept list is kept once",
       "## S [[s: S]]\n- a:\n\n  | x |\n  |---|\n- b: 2\n",
       "## S [[s: S]]\n\n- a: null\n\n| x |\n|---|\n- b: 2\n"},
      {"repeated headings each keep their own items",
       "# Log\n\n## 2\n\n### Fixes\n\n- a: one\n\n## 1\n\n### Fixes\n\n- b: two\n",
       "# Log\n\n## 2\n\n### Fixes\n\n- a: one\n\n## 1\n\n### Fixes\n\n- b: two\n"},
      {"an HTML comment alone before the first heading",
       "<!-- markdownlint-disable -->\n# Doc [[doc: Doc]]\n- a: 1\n",
       "<!-- markdownlint-disable -->\n\n# Doc [[doc: Doc]]\n\n- a: 1\n"},
      {"a code span, inline HTML or a link running over a field item's lines is all of its value",
       "# D\n- a: `x\n  y` z\n- b: <span\n  id=1>\n",
       "# D\n\n- a: `x y` z\n- b: <span id=1>\n"},
      {"an array item that the line break makes a link to a definition reads back as itself",
       "[foo]: /u\n\n# D\n- s:[]\n[foo]\n",
       "[foo]: /u\n\n# D\n\n- s: [\n    ] [foo\n  ]\n"},
      {"an item opening with an underlined heading keeps it before the field line after it",
       "# D\n- a: 1\n- co\n    -\n  b: \n", "# D\n\n- a: 1\n\n- co\n    -\n  b:\n"},
      {"a list heading naming an object array after its element is kept once, apart",
       "# D [[d: [Y]]]\n## A\n## Notes [[d: array]]\n- late\n",
       "# D [[d: [Y]]]\n\n## A\n\n## Notes [[d: array]]\n- late\n"},
      {"list entries of dashes or stars keep a marker that keeps them items",
       "# D [[d: D]]\n## [[x: array]]\n+ --\n+ a\n## [[y: array]]\n+ --\n+ **\n",
       "# D [[d: D]]\n\n\n##  [[x: array]]\n\n+ --\n+ a\n\n\n##  [[y: array]]\n\n+ --\n+ **\n"},
      {"a code block in a quote under a data or list field heading is kept once, with the quote",
       "# D [[d: D]]\n## [[x: yaml]]\n> ```\n> a: 1\n> ```\n## [[y: array]]\n- a\n\n>     b\n",
       "# D [[d: D]]\n\n\n##  [[x: yaml]]\n\n> ```\n> a: 1\n> ```\n\n\n##  [[y: array]]\n\n- a\n\n>     b\n"},
      {"a block after the text of a data field heading stays in that text where it stood",
       "# D [[d: D]]\n## [[x: json]]\n- r\n>\n    r\nn\n",
       "# D [[d: D]]\n\n\n##  [[x: json]]\n\n- r\n\n>\n\n    r\n\nn\n"},
      {"a block after the text of a data field heading after a child stays in that text",
       "# D [[d: D]]\n## [[c: C]]\n## [[x: json]]\n- r\n>\n    r\nn\n",
       "# D [[d: D]]\n\n##  [[c: C]]\n\n\n##  [[x: json]]\n\n- r\n\n>\n\n    r\n\nn\n"},
      {"a wrapped list entry drops its item marker whichever it is, the items keeping theirs",
       "# D [[d: D]]\n## [[x: array]]\n+ --\nt\n* a\nb\n",
       "# D [[d: D]]\n\n\n##  [[x: array]]\n\n+ --\n* a\n"},
      {"a heading naming a list field again after a field line written ahead of the list stays after the list",
       "# D [[d: D]]\n## [[tags: array]]\n|\n- a:\n## [[tags]]\n",
       "# D [[d: D]]\n\n- a: null\n\n##  [[tags: array]]\n\n\n|\n\n## [[tags]]\n"},
      {"a link reference definition inside a kept list is kept once",
       "## H [[h: T]]\n- a: 1\n\nSee [x]\n\n- item\n\n  [x]: /u\n",
       "## H [[h: T]]\n\n- a: 1\n\nSee [x]\n\n- item\n\n  [x]: /u\n"},
      {"blocks inside a valued field's item are kept in the form they read back as",
       "## H [[h: T]]\n- a: 1\n\n    one\n  \n \n    two\n\n    <!-- c -->\n\n      <!-- d -->\n",
       "## H [[h: T]]\n\n- a: 1\n\none\n\ntwo\n\n<!-- c -->\n\n<!-- d -->\n"},
      {"annotations whose removal leaves another one in the label",
       "# Notes [[a [[: text]] b]] [[n: Note]]\n- x: 1\n",
       "# Notes [[object_ry4ljv: text]]\n\n- x: 1\n"},
      {"a label ending in hashes", "# C \\#\n\n- a: 1\n", "# C \\#\n\n- a: 1\n"},
      {"carriage returns ending a text line",
       "Intro\r\r\r\n\n# Doc [[doc: Doc]]\n", "Intro\n\n# Doc [[doc: Doc]]\n"},
      {"prose before an object array declared outside every object",
       "Intro.\n\n# Items [[items: [Item]]]\n\n## Lamp\n\n- a: 1\n",
       "Intro.\n\n# Items [[items: [Item]]]\n\n## Lamp\n\n- a: 1\n"},
      {"a text field of indented code opening with a fence line stays code and keeps the fields after it",
       "# [[r]]\n- a: 1\n## [[t]]\n    ```\n## [[u]]\n",
       "#  [[r]]\n\n- a: 1\n\n##  [[t: text]]\n\n    ```\n\n\n##  [[u: text]]\n"},
      {"text right under a link reference definition in a field's item is written apart from it",
       "#\n- r:o\n\n  e\n\no\n-\n\n[o]:y\n-\n", "# \n\n- r: o\n\ne\n\no\n\\-\n\n[o]:y\n\n\\-\n"},
      {"a list field right after an empty list field stays at its level: deeper, the first list's section took it in",
       "# [[r]]\n##\n## [[l: array]]\n## [[m: array]]\n;\n###\nw\n",
       "#  [[r]]\n\n##\n\n\n##  [[l: array]]\n\n\n\n##  [[m: array]]\n\n\n;\n\n###\nw\n"},
      {"a list field's heading stays above an empty annotation kept in its section, which would open an object at its level",
       "# [[r]]\n## [[l: array]]\n### [[]]\n###\n-\n",
       "#  [[r]]\n\n\n##  [[l: array]]\n\n\n### [[]]\n\n###\n-\n"},
      {"an indented heading after a root raised to a prose heading's level is written as the root's comment reads it",
       "##\n### [[]]\n ###\n", "##\n\n##  [[object_o2l493]]\n\n###\n"},
      {"field headings stay above a plain heading after a child when a shallower one kept after it comes before them",
       "# [[r]]\n### [[c:]]\n###\n##\n## [[t]]\n",
       "#  [[r]]\n\n###  [[c: ]]\n\n###\n\n##\n\n##  [[t: text]]\n"},
      {"an item over a nested list in a yaml field's section is the field's text, written once",
       "# [[r]]\n## [[y: yaml]]\n- :\n  - r\n", "#  [[r]]\n\n\n##  [[y: yaml]]\n\n- :\n  - r\n"},
      {"a comment kept after an object array on the object's own heading is written after its elements",
       "# [[r: []]]\n## a\n### [[m: []]]\n##\n\ntext\n",
       "#  [[r: []]]\n\n## a\n\n\n###  [[m: []]]\n\n##\n\ntext\n"},
      {"an object array declared again after its elements keeps that heading and the blocks under it after them",
       "# [[r: []]]\n##\n## [[r: []]]\nm\n|-\n", "#  [[r: []]]\n\n## \n\n## [[r: []]]\n\nm\n|-\n"},
      {"a block under an object array's heading declared again stays after the elements",
       "# [[r]]\n- x: 1\n## [[items: []]]\n### a\n### [[items: []]]\n\ntext\n",
       "#  [[r]]\n\n- x: 1\n\n##  [[items: []]]\n\n### a\n\n### [[items: []]]\n\ntext\n"},
      {"elements of an object array on the object's own heading leave room for a later array closed by a heading",
       "# Shop [[shop: []]]\n\n### Lamp\n\n### Stock [[stock: []]]\n\n### Notes\n\n## End\n",
       "# Shop [[shop: []]]\n\n### Lamp\n\n\n### Stock [[stock: []]]\n\n### Notes\n\n## End\n"},
      {"the delimiter cells that align the columns of a table filling an object array are kept",
       "# [[r: []]]\n| a | b |\n|:-|-:|\n| 1 | 2 |\n", "#  [[r: []]]\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n"},
      {"elements of an object array on the object's own heading stand at the level of the heading that ended the last",
       "# Plant [[plant: []]]\n\n#### Hall\n\n##### Crews [[crews: []]]\n\n#### Notes\n",
       "# Plant [[plant: []]]\n\n#### Hall\n\n\n##### Crews [[crews: []]]\n\n#### Notes\n"},
      {"an HTML block kept after a field, which only a blank line ends, is written apart from the next field line",
       "#\n- e:\n<td\n\n- legs:\n\n;\n- legs:\n", "# \n\n- e: null\n\n<td\n\n- legs: null\n\n;\n\n- legs:\n"},
      {"a child written after a text field whose heading went down to a heading kept after it stands at the text's level",
       "# [[r]]\n### [[id:]]\n### [[t]]\n### [[id:]]\n###\n",
       "#  [[r]]\n\n###  [[id: ]]\n\n\n###  [[t: text]]\n\n###\n\n###  [[id: ]]\n"},
      {"field items that a list with an error left in an object's own comment stay a comment: their markers are escaped",
       "#\n- key:\n>\n- key:\n- key:\n  - e\n", "#  [[object_ry4ljv]]\n\n>\n\n\\- key:\n"},
      {"elements deeper than the element before them, whose object array was declared after them, stay before its heading",
       "# [[items: []]]\n## a\n- x: 1\n### b\n- y: 2\n### c\n### [[subs: []]]\n#### s1\n- z: 3\n",
       "#  [[items: []]]\n\n## a\n\n- x: 1\n\n### b\n\n- y: 2\n\n### c\n\n###  [[subs: []]]\n\n#### s1\n\n- z: 3\n"},
      {"a child whose only field is a text named \"#\" keeps an empty kind: that field's annotation reads as a reference",
       "# [[]]\n## [[]]\n### [[#]][[n]]\n",
       "#  [[object_ry4ljv]]\n\n##  [[object_o2l493: ]]\n\n\n###  [[#: text]]\n"},
      {"a block value of an element opened by a heading stays the element's, before the field heading and the "
       "table filling the array after it",
       "# [[:[]]]\n##\n- y: |\ne\ne\n## [[:yaml]]\n|\n-\n|\n",
       "#  [[object_ry4ljv: []]]\n\n## \n\n- y: |\n    e\n    e\n\n##  [[object_h2c7zp: yaml]]\n\n|  |\n|---|\n|  |\n"},
      {"a field line right above a kept list that names an earlier field again opens a list of its own",
       "#\n- s:\n\nr\n* z:\n- s:\n", "# \n\n- s: null\n\nr\n* z: null\n\n- s:\n"},
      {"a field line after a kept task item whose box a reader would rebuild opens a list of its own",
       "# [[]]\n- [X] u\n* e:\n", "#  [[object_ry4ljv]]\n\n- [X] u\n\n* e: null\n"},
      {"a field line a blank line below a kept empty item whose text stands on the next line opens a list of its own",
       "[[]]\n-\n-\n  e\n+ a:\n", "##  [[object_ry4ljv]]\n\n-\n  e\n\n* a: null\n"},
      // The heading ending the text lifts the bound on the child with a (empty) kind: the
      // child keeps its level, and the heading after it ends its section again.
      {"a heading kept after a child with a kind at its level stays the parent's comment",
       "# [[]]\n## [[]]\n##\n### [[:]]\n###\n## [[]]\n",
       "#  [[object_ry4ljv]]\n\n\n##  [[object_o2l493: text]]\n\n##\n\n###  [[object_hser3j: ]]\n\n###\n\n"
       "##  [[object_dwmfcu: text]]\n"},
      {"a label after the annotation keeps the hash that ends it escaped",
       "# [[:[]]][[ \\#\n", "# [[object_ry4ljv: []]] [[ \\#\n"},
      {"a child replacing an earlier field line stays after a later field's child whose heading stood before it",
       "#\n- limits:\n## [[notes]]\n## [[notes]]\n- s:\n## [[limits]]\n- e:\n",
       "# \n\n- limits:\n\n## [[notes]]\n\n##  [[notes]]\n\n- s: null\n\n##  [[limits]]\n\n- e: null\n"},
      {"a lone carriage return in a comment is written as a line feed, as the list item holding it reads back",
       "#\n- n:\n## [[:yaml]]\n```\n```\n    d\n- o\rn\n",
       "# \n\n- n: null\n\n##  [[object_o2l493: yaml]]\n\n```yaml\nnull\n```\n\n    d\n\n- o\nn\n"},
      {"field headings go down to a heading kept after the field lines under an empty object array after a text",
       "# [[]]\n### [[]]\n### [[shifts:[]]]\n- r:\n### [[shifts]]\n",
       "#  [[object_ry4ljv]]\n\n\n###  [[object_o2l493: text]]\n\n\n###  [[shifts: []]]\n\n- r: null\n\n### [[shifts]]\n"},
      {"the last line of code in a field's item loses its trailing blanks where a blank line is written after it",
       "#\n- s:[\n\n  ,\n##\n\n    , \na\n",
       "# \n\n- s: [\n\n,\n\n\\##\n\n    ,\n\na\n"},
      {"a comment ending in a list item gets no second blank line before what follows",
       "#\n- s:\n##\n## [[:array]]\nb\n- a\n- l:\n><\n-\n",
       "# \n\n- s: null\n- l: null\n\n><\n\n-\n\n##\n\n##  [[object_h2c7zp: array]]\n\n\nb\n\n- a\n"},
      {"a field line after a kept list naming a field twice that runs on over a blank line opens a list of its own",
       "#\n- notes:\n- notes:\n\n-\n## [[:array]]\n<\n- s:\n",
       "# \n\n- notes:\n- notes:\n\n-\n\n* s: null\n\n##  [[object_o2l493: array]]\n\n\n<\n"},
      {"a field item kept beside other items in a list before the array it followed is escaped, a blank line between",
       "# [[]]\n## [[:array]]\n- 0.\n- o:\n2.\n-\n",
       "#  [[object_ry4ljv]]\n\n- 0.\n\n\\- o:\n\n\n##  [[object_o2l493: array]]\n\n- \n\n2.\n"},
      {"a field line written ahead of a list follows a kept list naming a key twice, with another marker",
       "#\n- door:\n- door:\n##\n## [[:array]]\n`\n- p:\n",
       "# \n\n- door:\n- door:\n\n* p: null\n\n##\n\n##  [[object_h2c7zp: array]]\n\n\n`\n"},
      {"a field line stays apart, with another marker, from an own list moved after it that names a key twice",
       "## Doc\n-\n- size: 1\n- size: 2\n\nA note.\n- count: 3\n### Notes [[notes]]\n",
       "## Doc\n\nA note.\n\n* count: 3\n\n-\n- size: 1\n- size: 2\n\n### Notes [[notes: text]]\n"},
      {"a child replacing an earlier field line stays after a later field's child, before the section that followed it",
       "#\n- tags:\n## [[]]\n- y:\n## [[tags]]\n- n:\n##\n```\n",
       "# \n\n- tags:\n\n##  [[object_o2l493]]\n\n- y: null\n\n##  [[tags]]\n\n- n: null\n\n##\n```\n"},
      {"an object array with elements goes down to the heading that names it again after them",
       "# [[]]\n### [[shifts:[]]]\n####\n### [[shifts]]\n",
       "#  [[object_ry4ljv]]\n\n\n###  [[shifts: []]]\n\n#### \n\n### [[shifts]]\n"},
      {"a child waits for the field lines under an object array without elements after a text field",
       "#\n- n:\n## [[tags:array]]\n## [[]]\n## [[:[]]]\n- u:\n## [[tags]]\n- m:\n## [[]]\n",
       "# \n\n- n: null\n\n## [[tags:array]]\n\n##  [[object_o2l493: text]]\n\n\n##  [[object_h2c7zp: []]]\n\n- u: null\n\n##  [[tags]]\n\n- m: null\n\n##  [[object_ii2n1a: text]]\n"},
      {"a child replacing an earlier field line stays after a later field's child when that field's heading comment stood after it",
       "#\n- tags:\n## [[limits:map]]\n## [[limits]]\n- o:\n## [[tags]]\n- n:\n##\n",
       "# \n\n- tags:\n\n## [[limits:map]]\n\n##  [[limits]]\n\n- o: null\n\n##  [[tags]]\n\n- n: null\n\n##\n"},
      {"a child replacing a field whose declaring heading is kept waits for a later field's child read before it",
       "#\n- e:\n## [[tags:array]]\n## [[limits:map]]\n## [[limits]]\n- y:\n## [[tags]]\n- n:\n",
       "# \n\n- e: null\n\n## [[tags:array]]\n\n## [[limits:map]]\n\n##  [[limits]]\n\n- y: null\n\n##  [[tags]]\n\n- n: null\n"},
      {"a child replacing an empty text field follows a later field's child read before it, and precedes the next",
       "# Service [[service]]\n## [[limits]]\n## [[tags]]\n## [[tags]]\n- main: yes\n## [[limits]]\n- memory: 4\n"
       "## [[owner]]\n- name: ops\n",
       "# Service [[service]]\n\n## [[limits]]\n\n## [[tags]]\n\n##  [[tags]]\n\n- main: yes\n\n##  [[limits]]\n\n"
       "- memory: 4\n\n##  [[owner]]\n\n- name: ops\n"},
      {"a child replacing a text field stays between the later fields' children it stood between",
       "# A [[a]]\n## [[t]]\nsome text\n## [[u]]\n- y: 2\n## [[t]]\n- x: 1\n## [[w]]\n- z: 3\n",
       "# A [[a]]\n\n## [[t]]\n\nsome text\n\n##  [[u]]\n\n- y: 2\n\n##  [[t]]\n\n- x: 1\n\n##  [[w]]\n\n- z: 3\n"},
      {"a heading naming an object array again stays under its heading when the object's own heading declares another array",
       "# Shelf [[shelf: [Item]]]\n### [[tools: [Tool]]]\n#### [[tools: [Kit]]]\n#### Hammer\n",
       "# Shelf [[shelf: [Item]]]\n\n\n##  [[tools: [Tool]]]\n\n#### [[tools: [Kit]]]\n\n### Hammer\n"},
      {"a heading ending an object array after its elements, with an annotation it cannot read, keeps the array at its level",
       "# [[]]\n### [[:[]]]\n####\n### [[ []]\n####\n",
       "#  [[object_ry4ljv]]\n\n\n###  [[object_o2l493: []]]\n\n#### \n\n### [[ []]\n####\n"},
      {"an indented block after a data block's fence stays after it, as code of its own",
       "#\n- n:\n## [[:yaml]]\n```\n```\n    d\n- o\r\ni\n",
       "# \n\n- n: null\n\n##  [[object_o2l493: yaml]]\n\n```yaml\nnull\n```\n\n    d\n\n- o\r\ni\n"},
      {"a heading whose first line stood indented as code after a link definition loses those blanks",
       "[foo]: :\n      /url\nx\n-\n",
       "[foo]: :\n\n/url\nx\n-\n"},
      {"headings kept for declaring fields that children took stay where they stood, the children in the order they stood",
       "#\n- n:\n## [[tags:array]]\n## [[limits:map]]\n## [[limits]]\n- y:\n## [[tags]]\n- n:\n## [[]]\n",
       "# \n\n- n: null\n\n## [[tags:array]]\n\n## [[limits:map]]\n\n##  [[limits]]\n\n- y: null\n\n##  [[tags]]\n\n- n: null\n\n##  [[object_o2l493: text]]\n"},
      {"elements on the object's own heading go down to a heading after them that declares the array again",
       "# [[shifts:[]]]\n###\n### [[shifts:[]]]\n",
       "#  [[shifts: []]]\n\n### \n\n### [[shifts:[]]]\n"},
      {"an indented block after a data block holding a text value stays after its fence",
       "#\n- e:\n## [[:yaml]]\n```\n.\n```\n    e\n- o\n",
       "# \n\n- e: null\n\n##  [[object_o2l493: yaml]]\n\n```yaml\n.\n```\n\n    e\n\n- o\n"},
      {"the maps of a repeated id follow each other at its field's place when the child between them was written before",
       "# [[]]\n## [[notes]]\n## [[limits]]\n- u:\n## [[notes]]\n- s:\n##\n## [[limits]]\n- u:\n",
       "#  [[object_ry4ljv]]\n\n## [[notes]]\n\n##  [[notes]]\n\n- s: null\n\n##\n\n##  [[limits]]\n\n- u: null\n\n##  [[limits]]\n\n- u: null\n"},
      {"a child held back past the fields follows a later map of a repeated id that stood before it",
       "#\n- a:\n## [[tags:array]]\n## [[limits]]\n- y:\n## [[]]\n## [[limits]]\n- e:\n## [[tags]]\n- m:\n",
       "# \n\n- a: null\n\n## [[tags:array]]\n\n##  [[limits]]\n\n- y: null\n\n##  [[object_o2l493: text]]\n\n##  [[limits]]\n\n- e: null\n\n##  [[tags]]\n\n- m: null\n"},
      {"a plain heading between two maps of a repeated id stays between them when the later map is shallower",
       "# Shop [[shop]]\n\n### Lamp [[lamp]]\n\n- watts: 40\n\n### Desk chair\n\n## Lamp [[lamp]]\n\n- watts: 60\n\n"
       "## Hours [[hours: text]]\n\nNine to five.\n",
       "# Shop [[shop]]\n\n### Lamp [[lamp]]\n\n- watts: 40\n\n### Desk chair\n\n## Lamp [[lamp]]\n\n- watts: 60\n\n"
       "## Hours [[hours: text]]\n\nNine to five.\n"},
      {"an object array goes down to a heading declaring it again after its elements when a heading is kept under that one",
       "# [[]]\n### [[shifts:[]]]\n####\n### [[shifts:[]]]\n####\n",
       "#  [[object_ry4ljv]]\n\n\n###  [[shifts: []]]\n\n#### \n\n### [[shifts:[]]]\n####\n"},
      {"a field item after an item of several lines that reads as the same field stays in the kept list",
       "#\n- size\n:\n- size:\n",
       "#  [[object_ry4ljv]]\n\n- size\n:\n- size:\n"},
      {"a thematic break in a nested item is kept once, with the list that holds it",
       "#\n- a:\n- 5. e\n     - --\n", "# \n\n- a: null\n\n- 5. e\n     - --\n"},
      {"a heading after the nested list of an item whose text is a line of the list stays in that item",
       "# K [[k]]\n- 1e20: |\n  + fir: x\n  # first\n", "# K [[k]]\n\n- 1e20: |\n  + fir: x\n  # first\n"},
      {"a paragraph after such a nested list stays in the item, kept once when a field item follows",
       "# K [[k]]\n- 1e20: |\n  + fir: x\n\n  para\n- k: 1\n",
       "# K [[k]]\n\n- 1e20: |\n  + fir: x\n\n  para\n\n- k: 1\n"},
      {"a text field named like its object",
       "# D [[description]]\n\n## About [[description: text]]\n\nSome text.\n",
       "# D [[description]]\n\n\n## About [[description: text]]\n\nSome text.\n"},
      {"blocks after a field heading that follows a child object",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## Y [[y: yaml]]\n\n```yaml\na: 1\n```\n\n"
       "> quoted\n\n- plain item\n",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## Y [[y: yaml]]\n\n```yaml\na: 1\n```\n\n"
       "> quoted\n\n- plain item\n"},
      {"an unreadable JSON block after a child object",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## J [[j: json]]\n\n```json\n{bad\n```\n",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## J [[j: json]]\n\n```json\n{bad\n```\n"},
      {"an object array declared again inside its own section",
       "# Tasks [[tasks: [Task]]]\n\n## Again [[tasks: [Task]]]\n\n## Notes [[notes: text]]\n\n"
       "Some notes.\n\n## Later\n",
       "# Tasks [[tasks: [Task]]]\n\n## Again [[tasks: [Task]]]\n\n## Later\n\n\n## Notes [[notes: text]]\n\n"
       "Some notes.\n"},
      {"escaped backslashes in a value", "# O [[o]]\n\n- path: \\\\\\\\server\n",
       "# O [[o]]\n\n- path: \\\\\\\\server\n"},
      {"a label whose marks are text", "# A \\*star\\* [[s: S]]\n\n- a: 1\n",
       "# A \\*star\\* [[s: S]]\n\n- a: 1\n"},
      {"a title with emphasis, a link, an entity and an escape",
       "# A *b* [link](http://u) &amp; \\* c\n- x: 1\n\n# **B** `c` [[b: K]] ##\n",
       "# A *b* [link](http://u) &amp; \\* c\n\n- x: 1\n\n# **B** `c` [[b: K]]\n"},
      {"a title with marks before its annotation",
       "# [[e: T]] _em_\n", "# [[e: T]] _em_\n"},
      {"an underlined title with marks over two lines",
       "Set *ext*\nline `two`\n===\n- x: 1\n", "Set *ext*\nline `two`\n===\n\n- x: 1\n"},
      {"an underlined title with marks on one line, kept annotated",
       "*Set* [[s: S]]\n---\n", "## *Set* [[s: S]]\n"},
      {"a title with marks and a second annotation loses the second as before",
       "# A *b* [[m: T]] [[n: U]]\n", "# A b [[m: T]]\n"},
      {"a list field's title with emphasis", "# O [[o]]\n\n## Item *list* [[e: array]]\n\n- a\n",
       "# O [[o]]\n\n\n## Item *list* [[e: array]]\n\n- a\n"},
      {"titles with marks of an embedded-block field and of a text field annotated first",
       "# O [[o]]\n\n## C *d* [[c: yaml]]\n\n## [[t: text]] _T_ ##\n\nSome text.\n",
       "# O [[o]]\n\n\n## C *d* [[c: yaml]]\n\n\n## [[t: text]] _T_\n\nSome text.\n"},
      {"an underlined map field's title with marks", "# O [[o]]\n\nUnder *x* [[u: map]]\n---\n\n- k: v\n",
       "# O [[o]]\n\n\n## Under *x* [[u: map]]\n\n- k: v\n"},
      {"the title with marks of an object array declared outside every object",
       "# Items *x* [[items: [Item]]]\n\n## One [[one]]\n- a: 1\n",
       "# Items *x* [[items: [Item]]]\n\n## One [[one]]\n\n- a: 1\n"},
      {"a field title with marks and a second annotation loses the second as before",
       "# O [[o]]\n\n## M *m* [[m: map]] [[n: map]]\n\n- k: v\n", "# O [[o]]\n\n\n## M m [[m: map]]\n\n- k: v\n"},
      {"table cells and header cells with emphasis, entities, escapes, links and inline HTML",
       "# O [[o]]\n\n## [[r: [R]]]\n\n| **a** | b |\n|---|---|\n| *x* &amp; \\* | [l](http://u \"t\") |\n"
       "| `c` | <b>h</b> a \\| b |\n",
       "# O [[o]]\n\n\n##  [[r: [R]]]\n\n| **a** | b |\n|---|---|\n| *x* &amp; \\* | [l](http://u \"t\") |\n"
       "| `c` | <b>h</b> a \\| b |\n"},
      {"empty cells, also those a short row lacks, stay empty",
       "# O [[o]]\n\n## [[r: [R]]]\n\n| a | b |\n|---|---|\n| x | |\n| y |\n| null | z |\n",
       "# O [[o]]\n\n\n##  [[r: [R]]]\n\n| a | b |\n|---|---|\n| x |  |\n| y |  |\n| null | z |\n"},
      {"a title and a cell linking to a definition at the end of the document",
       "# A [T][r] [[a: T]]\n\n## [[l: [R]]]\n\n| n |\n|---|\n| [x][r] |\n\n[r]: /u\n",
       "# A [T][r] [[a: T]]\n\n## [[l: [R]]]\n\n| n |\n|---|\n| [x][r] |\n\n[r]: /u\n"},
      {"titles linking to definitions in a quote and among other definitions",
       "# A [T][r] [[a: T]]\n\n> [r]: /u\n\n# B [U][s] [[b: T]]\n\n[q]: /w\n[s]: /v\n",
       "# A [T][r] [[a: T]]\n\n> [r]: /u\n\n# B [U][s] [[b: T]]\n\n[q]: /w\n[s]: /v\n"},
      {"a block value whose first line would make the field line a table header",
       "# O [[o]]\n\n- a: |\n-|\n", "# O [[o]]\n\n- a: |\n      -|\n"},
      {"an array item that no quoting sets apart is written as the items it reads back as",
       "# O [[o]]\n\n- r:[\",\"]',]\n", "# O [[o]]\n\n- r: [\"\", \"]',\"]\n"},
      {"an item of a multi-line array ending in a blank is written without it",
       "# O [[o]]\n\n- m:[\"\"]\n', \"]\n", "# O [[o]]\n\n- m: [\n    \"] ',\n  ]\n"},
      {"the last item of a multi-line array ending in a backslash is quoted, as its line would break there",
       "# O [[o]]\n\n- c:[\n\\]\n", "# O [[o]]\n\n- c: [\n    \"\\\"\n  ]\n"},
      {"a line under an empty ordered item in a section kept as a comment starts a paragraph of its own",
       "# O [[o]]\n- c: a\n\n  b\n\n## N\n\n1.\n]\n", "# O [[o]]\n\n- c: a\n\nb\n\n\\## N\n\n1.\n\n]\n"},
      {"an empty ordered item under a text line of a kept section is text of that line",
       "# O [[o]]\n- c: a\n\n  b\n\n## N\n1.\n |\n", "# O [[o]]\n\n- c: a\n\nb\n\n\\## N\n1.\n |\n"},
      {"blocks in the item of a field line a child replaces are kept once",
       "# [[o]]\n- a: x\n  > q\n\n  ```\n  y\n  ```\n## [[a:]]\n",
       "#  [[o]]\n\n- a: x\n\n> q\n\n```\ny\n```\n\n##  [[a: ]]\n"},
      {"field lines after a text line opening with a hash that opens no heading stay after it",
       "# O [[o]]\n## [[steps: array]]\n#h\n- t: 1\n## [[steps]]\n",
       "# O [[o]]\n\n\n##  [[steps: array]]\n\n\n#h\n\n- t: 1\n\n## [[steps]]\n"},
      {"field lines after a list kept whole for naming a field twice open a list of their own",
       "# A\n- s: 1\n- s: 2\n* z: 1\n- y: 2\n", "# A\n\n- s: 1\n- s: 2\n\n* z: 1\n- y: 2\n"},
      {"a label ending in braces, which a heading's end reads as attributes, stays text",
       "# a {.c} #\n- e: 1\n\n# {}<e>\n- f: 2\n", "# a {.c} #\n\n- e: 1\n\n# {}<e>\n\n- f: 2\n"},
      {"text of an item after a quote the item holds stays a paragraph of its own",
       "# O [[o]]\n\n- c:[\n  >\n  ,\n  #\n", "# O [[o]]\n\n- c: [\n\n>\n\n,\n\n\\#\n"},
      {"link definitions at the end of a text field's and a plain heading's section are kept once",
       "# O [[o]]\n\n## N [[n: text]]\n\nSee [x].\n\n[x]: /u\n\n## Plain\n\n[y]: /v\n\n## M [[m: text]]\n\n[z]: /w\n",
       "# O [[o]]\n\n\n## N [[n: text]]\n\nSee [x].\n\n[x]: /u\n\n## Plain\n\n[y]: /v\n\n\n## M [[m: text]]\n\n[z]: /w\n"},
      {"lines of a form feed or ending in a vertical tab before the first heading stay text",
       "\f\n#\n\n# [[o]]\n", "\f\n\n#\n\n#  [[o]]\n"},
      {"a text line ending in a vertical tab stays no heading and no heading underline",
       "#\n#\v\n", "#\n#\v\n"},
      {"text ending in a vertical tab stays no heading underline", "[[]]\n-\v\n", "[[]]\n-\v\n"},
      {"a section opening with a vertical tab keeps it", "# [[:text]]\n\v# [[]]\n",
       "#  [[object_ry4ljv: text]]\n\n\v# [[]]\n"},
      {"a text field's title with marks and its annotation inside the title, without a type word",
       "# O [[o]]\n\n- k: 1\n\n## Plain *a* [[x]] b\n\nText.\n", "# O [[o]]\n\n- k: 1\n\n## Plain *a* [[x]] b\n\nText.\n"},
      {"an object array declared outside every object, with an empty table",
       "# T [[t: [Item]]]\n\n| a |\n|---|\n", "# T [[t: [Item]]]\n\n| a |\n|---|\n"},
      {"an item after a table array declared outside every object",
       "# T [[t: [Item]]]\n\n| a |\n|---|\n| 1 |\n\n- note: kept\n",
       "# T [[t: [Item]]]\n\n| a |\n|---|\n| 1 |\n\n- note: kept\n"},
      {"a text block after an object and a heading of a system kind keeps that heading before it",
       "# [[]]\n# [[:__Document]]\n## \n", "#  [[object_ry4ljv]]\n\n# [[object_o2l493: __Document]]\n\n##\n"},
      {"an underlined text block after an object and a heading of a system kind",
       "# [[]]\n#\t[[:__Document]]\n r\n-\n", "#  [[object_ry4ljv]]\n\n# [[object_o2l493: __Document]]\n\n r\n-\n"},
      {"a text block after an object array and a heading of a system kind",
       "# [[:[]]]\n#\t[[:__Document]]\n##\n",
       "#  [[object_ry4ljv: []]]\n\n# [[object_o2l493: __Document]]\n\n##\n"},
      {"an unannotated root after a root of level 1 and a heading of a system kind",
       "#\n- d:\n#\t[[:__Document]]\n##\n### [[:]]\n",
       "# \n\n- d: null\n\n# [[object_o2l493: __Document]]\n\n## \n\n###  [[object_ii2n1a: ]]\n"},
      {"a plain heading after a map field follows its entries",
       "# [[a]]\n- c: 1\n## [[m: map]]\n- k: v\n## Plain\ntext\n",
       "#  [[a]]\n\n- c: 1\n\n##  [[m: map]]\n\n- k: v\n\n## Plain\ntext\n"},
      {"a plain heading after a deeper map field keeps the map at its level",
       "# [[a]]\n### [[m: map]]\n- k: v\n### Plain\ntext\n",
       "#  [[a]]\n\n\n###  [[m: map]]\n\n- k: v\n\n### Plain\ntext\n"},
      {"an empty block value", "# O [[o]]\n\n- y: |\n \n", "# O [[o]]\n\n- y: |\n    \n"},
      {"items kept after a field holding blocks lose the indent their escaped markers gave",
       "# O [[o]]\n\n- r: ]\n  <div\n- o\n\n  e\n- p\n  ```\n",
       "# O [[o]]\n\n- r: ]\n\n<div\n\n\\- o\n\ne\n\\- p\n\n```\n```\n"},
      {"an item holding only a list, then a block of its own",
       "# O [[o]]\n\n- g: 1\n-\n  - b\n\n  more\n- c\n",
       "# O [[o]]\n\n- g: 1\n\n-\n  - b\n\n  more\n- c\n"},
      {"a heading of a system kind between two roots is written again, and the root after it keeps its level",
       "# [[]]\n\n- a: 1\n\n# [[: __Document]]\n\n## [[]]\n\n- b: 2\n",
       "#  [[object_ry4ljv]]\n\n- a: 1\n\n# [[object_o2l493: __Document]]\n\n##  [[object_h2c7zp]]\n\n- b: 2\n"},
      {"an annotated root under two prose headings is no deeper than the first",
       "## Notes\n\n### More\n\n### [[]]\n\n- a: 1\n",
       "## Notes\n\n### More\n\n##  [[object_ry4ljv]]\n\n- a: 1\n"},
      {"an unannotated root after a root is written at level 2 at least",
       "# [[]]\n\nSome text\n===\n\n##\n\n### [[t]]\n",
       "#  [[object_ry4ljv]]\n\nSome text\n===\n\n## \n\n\n###  [[t: text]]\n"},
      {"an annotated root under an empty prose heading",
       "##\n\n### [[]]\n\n- a: 1\n", "##\n\n##  [[object_o2l493]]\n\n- a: 1\n"},
      {"a child after a text field that was deeper than the field heading",
       "# O [[o]]\n\n### [[t: text]]\n\n### [[c]]\n\n- s: 1\n",
       "# O [[o]]\n\n\n##  [[t: text]]\n\n##  [[c]]\n\n- s: 1\n"},
      {"an indented block kept after a field line",
       "# O\n\n- m: 1\n\n## [[a: [Item]]]\n    code\n",
       "# O\n\n    code\n\n- m: 1\n\n##  [[a: [Item]]]\n"},
      {"an item kept after a list field, after the deeper heading that ended the list",
       "# O [[o]]\n\n## [[a: array]]\n\n###\n\n-\n", "# O [[o]]\n\n\n###  [[a: array]]\n\n\n###\n\n-\n"},
      {"a field after a list field whose section a heading ended",
       "# O [[o]]\n\n## L [[l: array]]\n\n- x\n\n### Sub\n\n- d: 1\n",
       "# O [[o]]\n\n- d: 1\n\n## L [[l: array]]\n\n- x\n\n### Sub\n"},
      {"headings inside a list item and a block quote", "# O [[o]]\n\n- # [[x]]\n\n> ## Quoted [[q: Q]]\n",
       "# O [[o]]\n\n- # [[x]]\n\n> ## Quoted [[q: Q]]\n"},
      {"a list kept whole for its repeated keys, after an item line",
       "# O [[o]]\n\n- x\n- a: 1\n- a: 2\n", "# O [[o]]\n\n- x\n- a: 1\n- a: 2\n"},
      {"an id and a field label holding escapes",
       "# [[\\\\]]\n\n## \\\\[[t: text]],\n\nSome text.\n",
       "#  [[\\\\]]\n\n\n## \\\\[[t: text]],\n\nSome text.\n"},
      {"a list inside a block quote", "# O [[o]]\n\n- a: 1\n\n> - b: 2\n", "# O [[o]]\n\n- a: 1\n\n> - b: 2\n"},
      {"repeated object arrays declared outside every object each keep their elements",
       "# B [[b: [Branch]]]\n\n## North\n\n- size: 1\n\n# B [[b: [Branch]]]\n\n## North\n\n- size: 2\n",
       "# B [[b: [Branch]]]\n\n## North\n\n- size: 1\n\n# B [[b: [Branch]]]\n\n## North\n\n- size: 2\n"},
      {"a field key that would make a code span with its label is written without the label",
       "# [[f]]\n\n## [[`]]\n\n# [[f]]\n", "#  [[f]]\n\n\n##  [[`: text]]\n\n#  [[f]]\n"},
      {"a table naming system keys under an array declared outside every object",
       "# [[t: [Item]]]\n\n| __id | a |\n|---|---|\n| x | y |\n",
       "#  [[t: [Item]]]\n\n| __id | a |\n|---|---|\n| x | y |\n"},
      {"a text field under a field heading that had no object to belong to",
       "## [[:yaml]]\n### [[c]]\n\nSome text.\n", "##  [[object_ry4ljv: yaml]]\n\n\n###  [[c]]\n\nSome text.\n"},
      {"a heading named like the field heading above it that had no object to belong to",
       "## [[b: text]]\n- k: 1\n#### [[b]]\n", "##  [[b: text]]\n\n- k: 1\n\n#### [[b]]\n"},
      {"a child named like the field heading above it that had no object to belong to",
       "## [[b: map]]\n- b: x\n#### [[b]]\n- b: [[#a]]\n", "##  [[b: map]]\n\n- b: x\n\n#### [[b]]\n- b: [[#a]]\n"},
      {"a heading named like a field line that other field lines followed",
       "## [[q]]\n- b: x\n- e: 2\n#### [[b]]\n", "##  [[q]]\n\n- b: x\n- e: 2\n\n#### [[b]]\n"},
      {"an empty object array named again at its own level", "# [[a]]\n## [[b: [T]]]\n## [[b: [T]]]\n",
       "#  [[a]]\n\n\n##  [[b: [T]]]\n\n## [[b: [T]]]\n"},
      {"an object array named again at its own level",
       "# [[a]]\n## [[b: [T]]]\n### E\n- k: 1\n## [[b: [T]]]\n### F\n",
       "#  [[a]]\n\n\n##  [[b: [T]]]\n\n### E\n\n- k: 1\n\n## [[b: [T]]]\n### F\n"},
      {"a child object heading named like a text field keeps the field's text before it",
       "# [[p]]\n- a: 1\n## [[f1]]\nhello\n## [[f1]]\n- e: 1\n",
       "#  [[p]]\n\n- a: 1\n\n## [[f1]]\n\nhello\n\n##  [[f1]]\n\n- e: 1\n"},
      {"a child object heading named like a field line keeps the line, and the field lines after it",
       "# [[p]]\n- f1: hello\n- g: 2\n## [[f1]]\n- e: 1\n",
       "#  [[p]]\n\n- f1: hello\n\n- g: 2\n\n##  [[f1]]\n\n- e: 1\n"},
      {"a heading bearing the id of the rows of tables that repeat their array's id",
       "# [[items:[]]]\n| k |\n|---|\n| 1 |\n\n# [[items:[]]]\n| k |\n|---|\n| 2 |\n\n# [[items.items_0]]\n",
       "#  [[items: []]]\n\n| k |\n|---|\n| 1 |\n\n#  [[items: []]]\n\n| k |\n|---|\n| 2 |\n\n#  [[items.items_0]]\n"},
      {"a text field named again by a deeper heading under a field heading that had no object",
       "# [[:yaml]]\n### [[f4]]\n### [[f4]]\n",
       "#  [[object_ry4ljv: yaml]]\n\n\n###  [[f4]]\n\n### [[f4]]\n"},
      {"children that each take the place of one field stay under their own repeated parent",
       "# [[c]]\n## Holder [[h:]]\n## Holder [[h:]]\n# [[c]]\n## Holder [[h:]]\n",
       "#  [[c]]\n\n## Holder [[h: ]]\n\n## Holder [[h: ]]\n\n#  [[c]]\n\n## Holder [[h: ]]\n"},
      {"children of two repeated ids, each named by one field, keep their order",
       "# [[p]]\n## [[t:]]\n## [[t:]]\n## [[d:]]\n## [[d:]]\n## [[t:]]\n",
       "#  [[p]]\n\n##  [[t: ]]\n\n##  [[t: ]]\n\n##  [[d: ]]\n\n##  [[d: ]]\n\n##  [[t: ]]\n"},
      {"a later map of a repeated child id is written at its place, before the next child",
       "# [[r]]\n## [[s:]]\n## [[s]]\n- l: 1\n## [[o:]]\n- m: 2\n",
       "#  [[r]]\n\n##  [[s: ]]\n\n##  [[s]]\n\n- l: 1\n\n##  [[o: ]]\n\n- m: 2\n"},
      {"a child left empty by a heading that opened nothing stays an object",
       "# [[]]\n## [[]]\n### [[.]]\n- d:\n", "#  [[object_ry4ljv]]\n\n##  [[object_o2l493: ]]\n"},
      {"a heading inside an item under a field heading without object",
       "# [[:array]]\n- #\n", "#  [[object_ry4ljv: array]]\n\n- #\n"},
      {"a heading inside an item of a plain heading's section", "# [[]]\n##\n- #\n",
       "#  [[object_ry4ljv]]\n\n##\n- #\n"},
      {"an empty heading and its paragraph after a list field heading that had no object",
       "# [[]]\n### [[:array]]\n###\ne\n",
       "#  [[object_ry4ljv]]\n\n\n###  [[object_o2l493: array]]\n\n\n###\ne\n"},
      {"a paragraph opening with a vertical tab before a field-like text", "# [[]]\n\v- l:\n",
       "#  [[object_ry4ljv]]\n\n\v- l:\n"},
      {"a later list item further left keeps its continuation line", "#\n- y:\n -\n-\n  y\n",
       "# \n\n- y: null\n\n-\n-\n  y\n"},
      {"a root after a text block whose heading is deeper than the root before it",
       "# [[a]]\n#\t[[:__Document]]\n##\n## [[b]]\n",
       "#  [[a]]\n\n# [[object_ry4ljv: __Document]]\n\n##\n\n##  [[b]]\n"},
      {"item lines after a paragraph that ended a list field stay after it",
       "# [[o]]\n- note:\n## [[l: array]]\n]\n- note:\n",
       "#  [[o]]\n\n- note: null\n\n##  [[l: array]]\n\n\n]\n\n- note:\n"},
      {"a heading naming a text field again after a child object written after that field",
       "# [[o]]\n- e:\n### [[f]]\n### [[c]]\n- s:\n### [[f]]\n",
       "#  [[o]]\n\n- e: null\n\n###  [[f: text]]\n\n###  [[c]]\n\n- s: null\n\n### [[f]]\n"},
      {"a heading of a system kind ends the text block before it",
       "# [[a]]\n#\t[[:__Document]]\n##\n# [[:__Document]]\n",
       "#  [[a]]\n\n# [[object_ry4ljv: __Document]]\n\n##\n"},
      {"a heading after a root array that a heading of a system kind set apart stays out of the array",
       "# [[]]\n#\t[[:__Document]]\n## [[:[]]]\nx\n-\n",
       "#  [[object_ry4ljv]]\n\n# [[object_o2l493: __Document]]\n\n##  [[object_h2c7zp: []]]\n\nx\n-\n"},
      {"an unannotated root that opens with a field line after a heading of a system kind",
       "# [[a]]\n#\t[[:__Document]]\n## B\n- t:\n## [[c]]\n",
       "#  [[a]]\n\n# [[object_ry4ljv: __Document]]\n\n## B\n\n- t: null\n\n##  [[c]]\n"},
      {"a heading that declares nothing keeps its section in the section of a field heading without object",
       "# [[y: yaml]]\n## [[:__Document]]\n##\n### [[t]]\n", "#  [[y: yaml]]\n\n##\n### [[t]]\n"},
      {"item lines under an object array heading without elements, after a child object, stay under it",
       "# [[o]]\n- e:\n## [[c:]]\n## [[l: [Item]]]\nsome text\n\n- t:\n",
       "#  [[o]]\n\n- e: null\n\n##  [[c: ]]\n\n\n##  [[l: [Item]]]\n\nsome text\n\n- t:\n"},
      {"a heading naming a text field again stays after that field when a child took the place of a field before it",
       "# [[o]]\n- e:\n## [[a]]\n## [[b]]\n## [[a]]\n- s:\n## [[b]]\n",
       "#  [[o]]\n\n- e: null\n\n## [[a]]\n\n##  [[a]]\n\n- s: null\n\n##  [[b: text]]\n\n## [[b]]\n"},
      {"an object array with a table without rows under it keeps the table",
       "# [[o]]\n## [[l: [Item]]]\n| u |\n|---|\n- e:\n",
       "#  [[o]]\n\n\n##  [[l: [Item]]]\n\n| u |\n|---|\n\n- e: null\n"},
      {"a deeper heading kept in a list field's section stays in it",
       "# [[o]]\n## [[l: array]]\n### [[k]]\n", "#  [[o]]\n\n\n##  [[l: array]]\n\n\n### [[k]]\n"},
      {"a field line under an object array heading before its elements is written before the array",
       "# [[o]]\n## [[l: [Item]]]\n- e:\n### A\n- x: 1\n",
       "#  [[o]]\n\n- e: null\n\n##  [[l: [Item]]]\n\n### A\n\n- x: 1\n"},
      {"an item line running over a lazy line, kept before a field",
       "# [[]]\n- notes:\n- s:\n- notes: |\n  - b\n- _\na\n",
       "#  [[object_ry4ljv]]\n\n- notes:\n- s:\n- notes: |\n  - b\n- _\na\n"},
      {"a line of four blanks between item lines kept after a field holding blocks",
       "#\n- e:,\n\n  x\n-\n    \n-\n", "# \n\n- e: ,\n\nx\n\n\\-\n\n\\-\n"},
      {"nested items, further paragraphs and blocks of a list in a yaml or json field's section",
       "# [[o]]\n## [[y: yaml]]\n5. a\n   - b\n6. c\n\n   more\n## [[j: json]]\n- a\n\n  > q\n",
       "#  [[o]]\n\n\n##  [[y: yaml]]\n\n5. a\n   - b\n6. c\n\n   more\n\n\n##  [[j: json]]\n\n- a\n\n  > q\n"},
      {"a block value holding a list, in a list that a repeated key takes back, is kept once",
       "#\n- e:\n- l: |\n  + t\n- e:\n", "#  [[object_ry4ljv]]\n\n- e:\n- l: |\n  + t\n- e:\n"},
      {"a paragraph after a nested list, inside a list kept as source, is kept once",
       "# [[]]\n- :\n  - d\n\n  t\n-\n", "#  [[object_ry4ljv]]\n\n- :\n  - d\n\n  t\n-\n"},
      {"an ordered item under an escaped heading marker, after a field holding blocks, stands apart",
       "#\n- r:]\n  <div\n##\n1. e\n", "# \n\n- r: ]\n\n<div\n\n\\##\n\n1. e\n"},
      {"a quote under an escaped item marker, after a field holding blocks, stands apart",
       "#\n- r:]\n  <div\n-\n  >\n", "# \n\n- r: ]\n\n<div\n\n\\-\n\n>\n"},
      {"an HTML block under an escaped item marker, after a field holding blocks, stands apart",
       "#\n- r:]\n  <div\n-\n  <div\n", "# \n\n- r: ]\n\n<div\n\n\\-\n\n<div\n"},
      {"a line of blanks after a deeper line that continues an escaped item's text is emptied",
       "#\n- r:-\n  <div\n-\n    o\n    \n  y\n", "# \n\n- r: -\n\n<div\n\n\\-\n    o\n\ny\n"},
      {"a text line that an HTML block interrupts loses its trailing blanks",
       "#\n- e:,\n\n  , \n  <div\n", "# \n\n- e: ,\n\n,\n\n<div\n"},
      {"a run of empty lines after an escaped heading marker, after a field holding blocks, is one",
       "#\n- k:v\n\n  ;\n##\n\n\nb\n", "# \n\n- k: v\n\n;\n\n\\##\n\nb\n"},
      {"text right under indented code, after a field holding blocks, stands apart",
       "#\n- k:v\n\n  ;\n- '\n\n    e\ne\n", "# \n\n- k: v\n\n;\n\n\\- '\n\n    e\n\ne\n"},
      {"text right under a closing fence, after a field holding blocks, stands apart",
       "#\n- n:2\n  ```\n-\n  ```\n```\nb\n", "# \n\n- n: 2\n\n```\n```\n\n\\-\n\n```\n\n```\n\nb\n"},
      {"a lazy line of four blanks in an indented list keeps them",
       "# [[]]\n -   e\n    <!--\n", "#  [[object_ry4ljv]]\n\n-   e\n    <!--\n"},
      {"a block value whose lazy line sets no common indent keeps its lines alike",
       "# [[o]]\n- s: |\n  - a\n  - b\nr\n", "#  [[o]]\n\n- s: |\n    - a\n    - b\n    r\n"},
      {"indented code that opens an item", "# [[]]\n-     x\n- l:\n",
       "#  [[object_ry4ljv]]\n\n-     x\n\n- l: null\n"},
      {"a block value holding a quote marker", "#\n- y: |\n  >\n", "# \n\n- y: |\n    >\n"},
      {"a block value holding a list and a paragraph after it", "# [[]]\n- y: |\n  + e\n\n  e\n",
       "#  [[object_ry4ljv]]\n\n- y: |\n    + e\n    \n    e\n"},
      {"an unannotated object left without fields by a heading with an invalid id is written with its id",
       "##\n### [[.]]\n- s:\n###\n- t:\n", "##  [[object_ry4ljv]]\n\n###\n- t:\n"},
      {"a label that would take the annotation after it for its own text is written after the annotation",
       "# [[[]]][[\n", "# [[[]]] [[\n"},
      {"a field heading's label that would take the annotation after it is written after the annotation",
       "# [[o]]\n## [[l: [Item]]][[\n", "#  [[o]]\n\n\n## [[l: [Item]]] [[\n"},
      {"the kind in the annotation counts when a label's marks are escaped", "# [[c_[:]]]_>\n",
       "# \\_> [[c_[: ]]]\n"},
      {"a field line after a paragraph that ended a list field stays after it",
       "# [[o]]\n##\n## [[l: array]]\n]\n- e:\n", "#  [[o]]\n\n##\n\n\n##  [[l: array]]\n\n\n]\n\n- e: null\n"},
      {"field lines written ahead of an object array go before the object's own comments that open a heading",
       "# [[o]]\n##\n## [[l: [Item]]]\n- e:\n### A\n- y: 1\n",
       "#  [[o]]\n\n- e: null\n\n##\n\n##  [[l: [Item]]]\n\n### A\n\n- y: 1\n"},
      {"field lines written ahead of an object array go before the comments of the field before it that open a "
       "heading",
       "# [[o]]\n- x: 1\n##\n## [[l: [Item]]]\n- e:\n### A\n- y: 1\n",
       "#  [[o]]\n\n- x: 1\n- e: null\n\n##\n\n##  [[l: [Item]]]\n\n### A\n\n- y: 1\n"},
      {"field lines written ahead of an object array go before a text field written before it",
       "# [[o]]\n- n:\n## [[d]]\n## [[l: [Item]]]\n- e:\n### A\n- y: 1\n",
       "#  [[o]]\n\n- n: null\n- e: null\n\n##  [[d: text]]\n\n\n##  [[l: [Item]]]\n\n### A\n\n- y: 1\n"},
      {"a heading after a paragraph kept after a list field of a finished object stays after it",
       "# [[o]]\n## [[c:]]\n## [[l: array]]\np\n###\n",
       "#  [[o]]\n\n##  [[c: ]]\n\n\n##  [[l: array]]\n\n\np\n\n###\n"},
      {"a field line under an object array heading without elements goes before it when a heading follows it",
       "# [[o]]\n### [[l: [Item]]]\n- s:\n###\n", "#  [[o]]\n\n- s: null\n\n###\n\n##  [[l: [Item]]]\n"},
      {"a field line under an object array heading without elements stays under it when a heading after it names "
       "a field again",
       "# [[o]]\n## [[stock:[]]]\n- y:\n##\n## [[stock]]\n",
       "#  [[o]]\n\n\n##  [[stock: []]]\n\n- y: null\n\n##\n\n## [[stock]]\n"},
      {"a key given again under an object array heading without elements stays under it",
       "# [[o]]\n- size:\n## [[l: [Item]]]\n- size:\n", "#  [[o]]\n\n- size: null\n\n##  [[l: [Item]]]\n\n- size:\n"},
      {"a field line after a paragraph that ended a list field stays there when the object's own comments end "
       "with a list",
       "# [[o]]\n- role:\n- role:\n## [[l: array]]\nSee below.\n- e:\n",
       "#  [[o]]\n\n- role:\n- role:\n\n\n##  [[l: array]]\n\n\nSee below.\n\n- e: null\n"},
      {"an unannotated heading written with its id has the blanks of its label normalised",
       "# o  e\n- l:\n- l:\n", "# o e [[o_e]]\n\n- l:\n- l:\n"},
      {"the blocks of a list field that a child object replaced are kept once",
       "# [[o]]\n## [[tags:array]]\n.\n## [[tags:]]\n", "#  [[o]]\n\n## [[tags:array]]\n.\n\n##  [[tags: ]]\n"},
      {"an item list after a paragraph kept after a list field of a finished object stays after it",
       "# [[o]]\n- n:\n## [[c:]]\n## [[l: array]]\n]\n- t:\n",
       "#  [[o]]\n\n- n: null\n\n##  [[c: ]]\n\n\n##  [[l: array]]\n\n\n]\n\n- t:\n"},
      {"item lines under an object array heading before its first element stay there",
       "# [[o]]\n## [[c:]]\n## [[l:[]]]\n- y:\n###\n", "#  [[o]]\n\n##  [[c: ]]\n\n\n##  [[l: []]]\n\n- y:\n\n### \n"},
      {"a paragraph under an object array heading before its first element stays there",
       "# [[o]]\n## [[c:]]\n## [[l:[]]]\ns\n###\n", "#  [[o]]\n\n##  [[c: ]]\n\n\n##  [[l: []]]\n\ns\n\n### \n"},
      {"a field line after a paragraph with an indented line that ended a list field stays after it",
       "# [[o]]\n## [[l: array]]\ni\n e\n- y:\n", "#  [[o]]\n\n\n##  [[l: array]]\n\n\ni\n e\n\n- y: null\n"},
      {"a list field after a child object stays at the child's level when a deeper heading is kept after it",
       "# [[o]]\n## [[a]]\n### [[0]]\n## [[l:array]]\nt\n- y:\n###\n",
       "#  [[o]]\n\n##  [[a]]\n\n\n###  [[0: text]]\n\n\n##  [[l: array]]\n\n\nt\n\n- y:\n\n###\n"},
      {"a heading after a child object that followed a text field stays after the child",
       "# [[o]]\n## [[c:]]\n## [[y:yaml]]\n## [[d:]]\n##\n",
       "#  [[o]]\n\n##  [[c: ]]\n\n\n##  [[y: yaml]]\n\n##  [[d: ]]\n\n##\n"},
      {"a backslash in a kind is written escaped", "# [[o: a\\\\]]\n", "#  [[o: a\\\\]]\n"},
      {"a map field after a child object is written as a map heading",
       "# A [[a]]\n## [[c]]\n- x: 1\n## [[m: map]]\n- k: v\n",
       "# A [[a]]\n\n##  [[c]]\n\n- x: 1\n\n##  [[m: map]]\n\n- k: v\n"},
      {"a text block after a child object and a heading of a system kind starts one blank line after it",
       "# [[o]]\n## [[c:]]\n# [[:__Document]]\n##\n",
       "#  [[o]]\n\n##  [[c: ]]\n\n# [[object_ry4ljv: __Document]]\n\n##\n"},
      {"a heading kept after a child object starts one blank line after the child's last field",
       "# [[o]]\n### [[f]]\n###\n## [[f]]\n### [[2]]\n",
       "#  [[o]]\n\n### [[f]]\n\n###\n\n##  [[f]]\n\n\n###  [[2: text]]\n"},
      {"a child heading named like a system key is kept as a comment, not as the parent's id",
       "# [[o]]\n## [[__id:]]\n", "#  [[o]]\n\n## [[__id:]]\n"},
      {"a text field heading without object named like a system key keeps its field type",
       "# [[__id:text]]\n- d:\n", "#  [[__id: text]]\n\n- d:\n"},
      {"a heading that named a table-filled object array again is written after the table",
       "# [[o]]\n## [[b:[]]]\n|a|\n|-|\n|1|\n## [[b:[]]]\ntext\n",
       "#  [[o]]\n\n\n##  [[b: []]]\n\n| a |\n|---|\n| 1 |\n\n## [[b:[]]]\ntext\n"},
      {"a child heading named like a table-filled object array is kept after the table",
       "# [[o]]\n## [[s:[]]]\nu|||\n-|-|-\nx\n## [[s:]]\n",
       "#  [[o]]\n\n\n##  [[s: []]]\n\n| u |  |\n|---|---|\n| x |  |\n\n## [[s:]]\n"},
      {"a key given again after a yaml field's block stays after it",
       "# [[o]]\n- e: 1\n## [[y: yaml]]\n```yaml\na: 1\n```\n- e: 2\n",
       "#  [[o]]\n\n- e: 1\n\n##  [[y: yaml]]\n\n```yaml\na: 1\n```\n\n- e: 2\n"},
      {"a heading naming an object array again is written after the array when a field came between",
       "# [[o]]\n## [[c:]]\n## [[s:[]]]\n|u|\n|-|\n|x|\n## [[l:array]]\n## [[s]]\n",
       "#  [[o]]\n\n##  [[c: ]]\n\n\n##  [[s: []]]\n\n| u |\n|---|\n| x |\n\n\n##  [[l: array]]\n\n\n## [[s]]\n"},
      {"a child without fields under a repeated root id keeps its empty kind beside an object array of that name",
       "# [[shop]]\n## [[staff:]]\n# [[shop]]\n## [[staff:[]]]\n",
       "#  [[shop]]\n\n##  [[staff: ]]\n\n#  [[shop]]\n\n\n##  [[staff: []]]\n"},
      {"a field line after a json field's block in an object a child finished stays after it",
       "## O [[o]]\n### [[c:]]\n### [[j: json]]\n```json\n{}\n```\n- t:\n",
       "## O [[o]]\n\n###  [[c: ]]\n\n\n###  [[j: json]]\n\n```json\n{}\n```\n\n- t:\n"},
      {"comments after a child written after the field lines that follow it come after the child",
       "# [[o]]\n- n: 1\n- e: 2\n## [[n]]\n- d: 3\n##\n",
       "#  [[o]]\n\n- n: 1\n\n- e: 2\n\n##  [[n]]\n\n- d: 3\n\n##\n"},
      {"a field line after a table that filled an object array of an object a child finished stays after it",
       "## O [[o]]\n### [[c:]]\n### [[a: [T]]]\n| n |\n|---|\n| 1 |\n- t:\n",
       "## O [[o]]\n\n###  [[c: ]]\n\n\n###  [[a: [T]]]\n\n| n |\n|---|\n| 1 |\n\n- t:\n"},
      {"an unannotated label with a run of blanks and escaped backslashes keeps its backslashes",
       "# p  \\\\]\n- r:\n", "# p  \\\\\\]\n\n- r: null\n"},
      {"a text field under a field heading without object that opens with a field item keeps its heading's yaml",
       "# [[d: yaml]]\n## [[f: yaml]]\n- x:\n", "#  [[d: yaml]]\n\n\n##  [[f: yaml]]\n\n- x:\n"},
      {"a heading naming a text field again after a child sets the level of the field headings",
       "# [[o]]\n### [[#a]]\n### [[c]]\n- d: 1\n### [[#a]]\n",
       "#  [[o]]\n\n\n###  [[#a: text]]\n\n###  [[c]]\n\n- d: 1\n\n### [[#a]]\n"},
      {"a plain heading kept after a child sets the level of the field headings",
       "# [[o]]\n### [[t]]\n### [[c:]]\n###\n## [[u]]\n",
       "#  [[o]]\n\n\n###  [[t: text]]\n\n###  [[c: ]]\n\n###\n\n###  [[u: text]]\n"},
      {"an unannotated heading after drawn ids written out draws an id of its own",
       "# [[]]\n# [[]]\n##\n## [[]]\n#\n- r:\n",
       "#  [[object_ry4ljv]]\n\n#  [[object_o2l493]]\n\n##\n\n\n##  [[object_ii2n1a: text]]\n\n# \n\n- r: null\n"},
      {"a list whose items hold blocks stays whole under its empty list field",
       "# O [[o]]\n\n- k: 1\n\n## [[l: array]]\n\n- a\n  - b\n- c\n\n  more c\n",
       "# O [[o]]\n\n- k: 1\n\n##  [[l: array]]\n\n\n- a\n  - b\n- c\n\n  more c\n"},
      {"a yaml field read as text after a child object keeps its heading",
       "# O [[o]]\n\n## [[c]]\n\n- e: 1\n\n## Notes [[n: yaml]]\n\nJust words.\n",
       "# O [[o]]\n\n##  [[c]]\n\n- e: 1\n\n## Notes [[n: yaml]]\n\nJust words.\n"},
      {"map values ending in a blank, or a lone bar, are written as blocks",
       "# O [[o]]\n\n## [[m: map]]\n\n- e: |\n    ends in a blank \n- f: |\n    |\n",
       "# O [[o]]\n\n\n##  [[m: map]]\n\n- e: |\n    ends in a blank \n- f: |\n    |\n"},
      {"a map naming a key again keeps every entry as written",
       "# O [[o]]\n## [[m: map]]\n- mon: 1\n- mon: 2\n- tue: 3\n",
       "# O [[o]]\n\n\n##  [[m: map]]\n\n- mon: 1\n- mon: 2\n- tue: 3\n"},
      {"map entries whose block holds one plain line or none keep their bar",
       "# O [[o]]\n## [[m: map]]\n- d:|\n- a: |\n  x\n- b: y\n",
       "# O [[o]]\n\n\n##  [[m: map]]\n\n- d:|\n- a: |\n  x\n- b: y\n"},
      {"backslashes before punctuation in table cells", "# T [[t: [Row]]]\n\n| e | g |\n|---|---|\n| \\\\\\ | \\\\] |\n",
       "# T [[t: [Row]]]\n\n| e | g |\n|---|---|\n| \\\\\\ | \\\\] |\n"},
      {"a backslash before punctuation after a lone backtick in a table cell",
       "# T [[t: [Row]]]\n\n| e |\n|---|\n| `\\\\] |\n", "# T [[t: [Row]]]\n\n| e |\n|---|\n| `\\\\] |\n"},
      {"a fence line indented four blanks in comments after a field holding blocks opens no fence",
       "#\n- s:`\n  >\n-\n    ```\n  #\n", "# \n\n- s: `\n\n>\n\n\\-\n    ```\n  \\#\n"},
      {"an item kept as its source keeps its paragraph when its marker stood indented",
       "# O [[o]]\n\n - k\n\n      r\n:\n- e: 1\n", "# O [[o]]\n\n- k\n\n     r\n:\n\n- e: 1\n"},
      {"a carriage return ending a line in comments after a field holding blocks ends it there",
       "# O [[o]]\n\n- r: ]\n  <div\n- o\n\r  e\n", "# O [[o]]\n\n- r: ]\n\n<div\n\n\\- o\n\ne\n"},
      {"an item running over a lazy line before its nested list keeps its lines",
       "# O [[o]]\n\n- d:: |\nt\n  - d\n- a: 1\n", "# O [[o]]\n\n- d:: |\nt\n  - d\n\n- a: 1\n"},
      {"blocks after an item's nested list are kept once when a field line follows",
       "# O [[o]]\n\n- g: 1\n- 0.\n\n      ]\n- s: 2\n", "# O [[o]]\n\n- g: 1\n\n- 0.\n\n      ]\n- s: 2\n"},
      {"elements of a multi-line array that would open blocks are quoted", "# O [[o]]\n\n- s: [```,\n  #]\n",
       "# O [[o]]\n\n- s: [\n    \"```\",\n    \"#\"\n  ]\n"},
      {"an ordered item in an empty item keeps two blanks after its marker", "# O [[o]]\n\n- g: 1\n- 0.  o\n- s: 2\n",
       "# O [[o]]\n\n- g: 1\n\n- 0.  o\n- s: 2\n"},
      {"a last array item whose quote never closes", "# O [[o]]\n\n- d: ['\"\"\",]\n",
       "# O [[o]]\n\n- d: ['\"\"\",]\n"},
      {"a key given again after a table that filled an object array stays after it",
       "# [[o]]\n- note: 1\n## [[a:[]]]\n|u|\n|-|\n|0|\n- note: 2\n",
       "#  [[o]]\n\n- note: 1\n\n##  [[a: []]]\n\n| u |\n|---|\n| 0 |\n\n- note: 2\n"},
      {"item lines of an annotated object without kind follow its first field line",
       "# [[o]]\n## [[c]]\n-\n- r:\n### [[.]]\n- d:\n", "#  [[o]]\n\n##  [[c]]\n\n- r: null\n\n-\n"},
      {"item lines stay before a first field written as a heading", "# [[o]]\n-\n## [[l: array]]\n",
       "#  [[o]]\n\n-\n\n\n##  [[l: array]]\n"},
      {"a text block opening with an underlined heading bounds the level of the root after it",
       "r\n-\n###\n- t:\n- t:\n", "r\n-\n\n##  [[object_ry4ljv]]\n\n- t:\n- t:\n"},
      {"a text block opening with an indented underline bounds the level of the root after it",
       "r\n -\n###\n- t:\n- t:\n", "r\n -\n\n##  [[object_ry4ljv]]\n\n- t:\n- t:\n"},
      {"an unannotated label over two lines is written underlined", "`\n`\n-\n- n:\n", "`\n`\n---\n\n- n: null\n"},
      {"a paragraph under the heading of an object array without elements stays there",
       "# [[o]]\n- a: 1\n## [[l:[]]]\nintro\n", "#  [[o]]\n\n- a: 1\n\n##  [[l: []]]\n\nintro\n"},
      {"a heading kept after an object array without elements keeps the array's heading at its level",
       "# [[o]]\n### [[a:[]]]\n###\n", "#  [[o]]\n\n\n###  [[a: []]]\n\n###\n"},
      {"a heading naming a field again counts as the heading reader counts its annotation",
       "# [[o]]\n## [[f]]\n## [[#a]]\n## [[t]]\n## [[f]]\n- d:\n## [[#a]]\n",
       "#  [[o]]\n\n## [[f]]\n\n##  [[f]]\n\n- d: null\n\n##  [[#a: text]]\n\n## [[#a]]\n\n\n##  [[t: text]]\n"},
      {"a heading alone kept after a list field leaves the list's heading at its level",
       "# Box [[box]]\n## [[tags: array]]\n### Detail\nr\n- c: 1\n## [[s]]\n",
       "# Box [[box]]\n\n\n##  [[tags: array]]\n\n\n### Detail\n\nr\n\n- c: 1\n\n##  [[s: text]]\n"},
      {"an empty annotation kept after a list field leaves the list's heading at its level",
       "# Box [[box]]\n## [[tags: array]]\n### [[]]\n",
       "# Box [[box]]\n\n\n##  [[tags: array]]\n\n\n### [[]]\n"},
      {"link definitions at the end of a section that runs to the end are kept once",
       "#\n- p:\n##\n[o]:o", "# \n\n- p: null\n\n##\n[o]:o\n"},
      {"a quote in the sub-items of a field they take out is kept after the field before it",
       "# D [[d: D]]\n- a: 1\n- k:\n  - x\n\n    > q\n", "# D [[d: D]]\n\n- a: 1\n\n> q\n"},
      {"an item line after a field that a child heading replaces stays before the child",
       "#\n- notes:\n-\n## [[]]\n## [[notes:]]",
       "# \n\n- notes:\n\n-\n\n##  [[notes: ]]\n\n\n##  [[object_o2l493: text]]\n"},
      {"a plain heading after a list field on an object a child took over follows the list",
       "#\n- tags:\n## [[:array]]\n##\n## [[tags]]\n- a:",
       "# \n\n- tags:\n\n##  [[tags]]\n\n- a: null\n\n##  [[object_o2l493: array]]\n\n\n##\n"},
      {"headings kept after an object array do not follow a field holding a reference",
       "#\n- g:[[#b]]\n- tags:\n## [[h:[]]]\n###\n## [[tags]]\n##\n",
       "# \n\n- g: [[#b]]\n- tags: null\n\n##  [[h: []]]\n\n### \n\n## [[tags]]\n\n##\n"},
      {"an element heading naming a kind of its own keeps it",
       "## Items [[items: [Item]]]\n\n### [[i2: Other]]\n\n- a: 1\n",
       "## Items [[items: [Item]]]\n\n### [[i2: Other]]\n\n- a: 1\n"},
      {"blocks after a list field heading of a finished object are kept after the list",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## L [[l: array]]\n\n<!-- c -->\n\n---\n\n- a\n",
       "# O [[o]]\n\n## P [[p]]\n\n- e: 1\n\n## L [[l: array]]\n\n- a\n\n<!-- c -->\n\n---\n"},
      {"a quoted list under an embedded-block field heading is kept once",
       "# O [[o]]\n\n## Y [[y: yaml]]\n\n> - k: 1\n", "# O [[o]]\n\n\n## Y [[y: yaml]]\n\n> - k: 1\n"},
      {"a plain heading's section after a map field that a child replaces is kept",
       "# S [[s]]\n\n## M [[m: map]]\n\n- a: 1\n\n## Other\n\ntext\n\n## [[m]]\n\n- b: 2\n",
       "# S [[s]]\n\n## M [[m: map]]\n\n- a: 1\n\n## Other\n\ntext\n\n##  [[m]]\n\n- b: 2\n"},
      {"a fenced block holding a heading line in a field that a child replaces",
       "# S [[s]]\n\n## X [[x: yaml]]\n\n~~~yaml\n## not a heading\nk: 1\n~~~\n\n## [[x]]\n\n- b: 2\n",
       "# S [[s]]\n\n## X [[x: yaml]]\n\n~~~yaml\n## not a heading\nk: 1\n~~~\n\n##  [[x]]\n\n- b: 2\n"},
      {"an underlined heading that closes an object array follows its elements",
       "# R [[r]]\n## A [[a: []]]\n### E\nTitle\n-\n",
       "# R [[r]]\n\n\n## A [[a: []]]\n\n### E\n\nTitle\n-\n"},
      {"field lines under an object array without elements stay before a child replacing an earlier field",
       "# R [[r]]\n- tags: 1\n## I [[items: [Item]]]\n- e: 2\n## T [[tags]]\n- n: 3\n",
       "# R [[r]]\n\n- tags: 1\n\n\n## I [[items: [Item]]]\n\n- e: 2\n\n## T [[tags]]\n\n- n: 3\n"},
      {"a text field under a list field heading without object keeps the bare annotation",
       "# Tools [[tools: array]]\n## N [[n]]\n## T [[tools:]]\n",
       "# Tools [[tools: array]]\n\n\n## N [[n]]\n\n## T [[tools:]]\n"},
      {"an item replaced by a child heading indented less than its text keeps no heading line",
       "# R [[r]]\n- e: 1\n ## E [[e: T]]\n- n: 2\n", "# R [[r]]\n\n- e: 1\n\n## E [[e: T]]\n\n- n: 2\n"},
      {"a plain heading after an object array declared under a root array without elements stays prose",
       "# A [[a: []]]\n### B [[b: []]]\n### C\n", "# A [[a: []]]\n\n\n### B [[b: []]]\n\n### C\n"},
      {"a heading a list field dropped keeps the list's heading at its level when a field line follows",
       "# R [[r]]\n## L [[l: array]]\n### D\n- x\n\nP\n\n- c: 1\n",
       "# R [[r]]\n\n\n## L [[l: array]]\n\n\n### D\n\n- x\n\nP\n\n- c: 1\n"},
      {"an underlined heading in an object's own text bounds the level of a list field after it",
       "# R [[r]]\nF\n-\n## L [[a: array]]\n### D\n- x\n",
       "# R [[r]]\n\nF\n-\n\n\n## L [[a: array]]\n\n\n### D\n\n- x\n"},
      {"a heading after a table filling an array declared after a child follows the table",
       "# R [[r]]\n## C [[c:]]\n## [[t: []]]\n| a | b |\n|---|---|\n| 1 | 2 |\n\n### P\ntext\n",
       "# R [[r]]\n\n## C [[c: ]]\n\n\n##  [[t: []]]\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n### P\ntext\n"},
      {"a list field a child replaces keeps no child heading read after it",
       "# R [[r]]\n## Tools [[tools: array]]\nx\n### T [[t: T]]\n- k: 1\n## U [[tools: T]]\n",
       "# R [[r]]\n\n## Tools [[tools: array]]\nx\n\n### T [[t: T]]\n\n- k: 1\n\n## U [[tools: T]]\n"},
      {"a deeper child read before a child replacing an earlier field stays a child of the object, before it",
       "# R [[r]]\n- b: 1\n### T [[t: T]]\n- x: 1\n## B [[b: T]]\n- y: 1\n",
       "# R [[r]]\n\n- b: 1\n\n### T [[t: T]]\n\n- x: 1\n\n## B [[b: T]]\n\n- y: 1\n"},
      {"a rule in an empty item of an element is kept once", "# [[a: [K]]]\n## E\n-\n  ---\n",
       "#  [[a: [K]]]\n\n## E\n\n-\n  ---\n"},
      {"a text field deeper than an object array's heading keeps the heading it is written with",
       "# [[r]]\n- n: 1\n## [[a: [K]]]\n### [[u: text]][\n",
       "#  [[r]]\n\n- n: 1\n\n##  [[a: [K]]]\n\n\n## [ [[u: text]]\n"},
      {"a heading without annotation whose field headings carry none that is no reference is written with its id",
       "##\n### [[#[[l]]]\n", "##  [[object_ry4ljv]]\n\n\n###  [[#[[l]: text]]\n"},
      {"field lines after a paragraph kept after an object array stay before its elements",
       "# [[r]]\n- t: 1\n## [[a: [K]]]\n\nSome text.\n\n- z: 2\n\n### [[e]]\n\n- q: 1\n",
       "#  [[r]]\n\n- t: 1\n\n##  [[a: [K]]]\n\nSome text.\n\n- z: 2\n\n###  [[e]]\n\n- q: 1\n"},
      {"a plain heading closing a list field after a text field keeps both field headings at its level",
       "# [[r]]\n- a: 1\n### [[t: text]]\n### [[l: array]]\n###\na\n",
       "#  [[r]]\n\n- a: 1\n\n###  [[t: text]]\n\n\n###  [[l: array]]\n\n\n###\na\n"},
      {"a heading naming an object array without elements again after a field line under it keeps the array's "
       "heading at its level",
       "# [[h]]\n### [[a: []]]\n- i: 1\n### [[a]]\n", "#  [[h]]\n\n\n###  [[a: []]]\n\n- i: 1\n\n### [[a]]\n"},
      {"roots without annotation after a heading of a system kind keep their level under it",
       "# A [[a]]\n# [[x: __Document]]\n## B\n- t: 1\n## C\n### [[d: K]]\n",
       "# A [[a]]\n\n# [[x: __Document]]\n\n## B\n\n- t: 1\n\n## C\n\n###  [[d: K]]\n"},
      {"a json field kept as text holding a heading stays above it when a heading named a field again before it",
       "# [[r]]\n### [[t]]\n### [[t]]\n## [[j: json]]\n### x\n",
       "#  [[r]]\n\n\n###  [[t: text]]\n\n### [[t]]\n\n\n##  [[j: json]]\n\n### x\n"},
      {"a heading closing an object array without elements after a text field keeps both field headings at its level",
       "# [[r]]\n### [[t: text]]\n### [[a: []]]\n### P\n",
       "#  [[r]]\n\n\n###  [[t: text]]\n\n\n###  [[a: []]]\n\n### P\n"},
      {"a heading naming a text field again after an object array without elements stays no element of it",
       "# [[r]]\n### [[t: text]]\n### [[a: []]]\n### [[t]]\n",
       "#  [[r]]\n\n\n###  [[t: text]]\n\n\n###  [[a: []]]\n\n### [[t]]\n"},
      {"a plain heading closing a list field after a child object moves the list's heading down to the child's level",
       "# [[r]]\n### [[c]]\n- a: 1\n### [[l: array]]\n### P\ntext\n",
       "#  [[r]]\n\n###  [[c]]\n\n- a: 1\n\n###  [[l: array]]\n\n\n### P\ntext\n"},
      {"an object array declared again deeper than its elements before them stays before them",
       "# [[r]]\n## [[items: [K]]]\n#### [[items: [K]]]\n### E\n",
       "#  [[r]]\n\n\n##  [[items: [K]]]\n\n#### [[items: [K]]]\n\n### E\n"},
      {"a fence opening an item two blanks after its marker keeps its lines inside the item",
       "# [[o]]\n- a: 1\n-  ```\n   x\n   ```\n- b: 2\n", "#  [[o]]\n\n- a: 1\n\n-  ```\n   x\n   ```\n- b: 2\n"},
      {"a fence of tildes that the end of its item closes stays as written",
       "# [[o]]\n- a: 1\n-  ~~~\n- b: 2\n", "#  [[o]]\n\n- a: 1\n\n-  ~~~\n- b: 2\n"},
      {"a heading indented under a list stays a heading, not text of the list's last item",
       "[[]]\n-\n - -\n  e\n-\ns\n", "##  [[object_ry4ljv]]\n\n- -\n\ne\n-\ns\n"},
      {"an empty sub-item after a blank line under an item's text stays a sub-item",
       "# [[o]]\n- |\n\n  -\n- b: 2\n", "#  [[o]]\n\n- |\n\n  -\n\n- b: 2\n"},
      {"an item holding only a nested list before a field line keeps its source",
       "#\n- - y:\n\n[\n- r: 1\n- y: 2\n", "# \n\n[\n\n- r: 1\n\n- - y:\n- y: 2\n"},
      {"a fence in a field item without value is kept after the field",
       "# [[o]]\n- a: 1\n- x:\n  ```\n  y\n  ```\n- b: 2\n", "#  [[o]]\n\n- a: 1\n- x: null\n\n```\ny\n```\n- b: 2\n"},
      {"a quote in a field item without value is kept once, not also read as its value",
       "# [[o]]\n- a: 1\n- x:\n  > q\n- b: 2\n", "#  [[o]]\n\n- a: 1\n- x: null\n\n> q\n- b: 2\n"},
      {"an HTML comment that the end of a field's item cuts short is closed where the item ended",
       "# [[o]]\n- a:\n  <!--\n-->\nz\n", "#  [[o]]\n\n- a: null\n\n<!--\n-->\n\n-->\nz\n"},
      {"an HTML block in a valued field's item that the item's end cuts short does not run on over the text after it",
       "# [[o]]\n- a: 1\n  <!x\n->\nz\n", "#  [[o]]\n\n- a: 1\n\n<!x\n>\n\n->\nz\n"},
      {"empty items that another marker ends stay apart from the field line after them",
       "# [[o]]\n- \n-\n* z:\n", "#  [[o]]\n\n- \n-\n\n* z: null\n"},
      {"items after a field that another marker ends stay apart from the field line after them",
       "# [[o]]\n- s:\n-\n-\n* z:\n", "#  [[o]]\n\n- s: null\n\n-\n-\n* z: null\n"},
      {"an item with a tab after its marker stays apart from a field line with another marker after it",
       "# [[o]]\n-\tx\n* g:\n", "#  [[o]]\n\n-\tx\n\n* g: null\n"},
      {"a field line before a list naming a field again stays out of that list",
       "# [[o]]\n- s: 1\n* z: 2\n- s: 3\n", "#  [[o]]\n\n- s: 1\n* z: 2\n\n- s: 3\n"},
      {"an item whose text after its nested list reads as a field line is kept once, as it stands",
       "# [[o]]\n- g: 1\n- -\n  t: 2\n", "#  [[o]]\n\n- g: 1\n\n- -\n  t: 2\n"},
      {"a line after an empty ordered item and a blank line in blocks kept after a field is no text of that item",
       "# [[o]]\n- c:\n  ```\n##\n1.\n\n :\n", "#  [[o]]\n\n- c: null\n\n```\n```\n\n\\##\n1.\n\n:\n"},
      {"a line less deep than an ordered item's text in blocks kept after a field is no text of that item",
       "# [[o]]\n- c:\n  ```\n##\n1. a\n\n :\n", "#  [[o]]\n\n- c: null\n\n```\n```\n\n\\##\n\n1. a\n\n:\n"},
      {"a line indented by a tab in an item kept after a field's blocks stays code, apart from the text after it",
       "# [[o]]\n- a:\n  ```\n- o\n\n\ti\nt\n", "#  [[o]]\n\n- a: null\n\n```\n```\n\n\\- o\n\n\ti\n\nt\n"},
      {"an entry of a list field whose marker stands alone on its line takes the text after it",
       "# [[r]]\n## [[l: array]]\n-\n  0\n0\n", "#  [[r]]\n\n\n##  [[l: array]]\n\n- 0 0\n"},
      {"an item with a block value and a nested list under a list heading is kept once",
       "# [[p]]\n## [[l: array]]\n- n: |\n  - b\n", "#  [[p]]\n\n\n##  [[l: array]]\n\n\n- n: |\n  - b\n"},
      {"an element whose id holds a bracket keeps the heading that names it", "# [[a: [K]]]\n## [[[:]]]\n",
       "#  [[a: [K]]]\n\n## [[[:]]]\n"},
      {"a text field named like a reference under a child without kind keeps its label's bracket against it",
       "# [[r]]\n## [[c]]\n### [[[#]]\n", "#  [[r]]\n\n##  [[c]]\n\n\n### [[[#: text]]\n"},
      {"a key given again after a paragraph kept after its field line stays after the paragraph",
       "# [[r]]\n## [[a: []]]\n- k: 1\n\nText.\n\n- k: 2\n## P\n",
       "#  [[r]]\n\n- k: 1\n\nText.\n\n- k: 2\n\n## P\n\n##  [[a: []]]\n"},
      {"a list field a child replaces keeps a paragraph and a list touching in its section once",
       "# [[r]]\n## [[l: array]]\ne\n- e\n## [[l]]\n- f: 2\n",
       "#  [[r]]\n\n## [[l: array]]\ne\n- e\n\n##  [[l]]\n\n- f: 2\n"},
      {"a plain heading after a list field closing it deeper than a prose heading before it leaves the field headings at their level",
       "# [[r]]\n- m: 1\n## [[t: text]]\n##\n## [[l: array]]\nb\n### P\ntext\n",
       "#  [[r]]\n\n- m: 1\n\n##  [[t: text]]\n\n##\n\n\n##  [[l: array]]\n\n\nb\n\n### P\ntext\n"},
      {"a field heading after a prose heading kept after a list field closed deeper stays out of that prose",
       "# [[r]]\n- m: 1\n## [[t: text]]\n## [[l: array]]\nb\n### P\ntext\n## Q\nx\n## [[u: text]]\nv\n",
       "#  [[r]]\n\n- m: 1\n\n##  [[t: text]]\n\n\n##  [[l: array]]\n\n\nb\n\n### P\ntext\n\n## Q\nx\n\n\n##  [[u: text]]\n\nv\n"},
      {"a plain heading that closed a yaml field kept as text stays out of its text",
       "# [[r]]\n### [[y: yaml]]\n### P\n",
       "#  [[r]]\n\n\n###  [[y: yaml]]\n\n### P\n"},
      {"a plain heading that closed an object array with elements moves the array's heading down to its level",
       "# [[r]]\n### [[a: []]]\n#### E\n### P\n",
       "#  [[r]]\n\n\n###  [[a: []]]\n\n#### E\n\n### P\n"},
      {"a plain heading that closed an object array after the elements of the object's own array stays no element of it",
       "# [[a: []]]\n### E\n### [[b: []]]\n### P\n",
       "#  [[a: []]]\n\n### E\n\n\n###  [[b: []]]\n\n### P\n"},
      {"a child with a kind after a plain heading that ended a child's section keeps its level",
       "# [[r]]\n## [[h: H]]\n##\n### [[c: C]]\n### P\n",
       "#  [[r]]\n\n##  [[h: H]]\n\n##\n\n###  [[c: C]]\n\n### P\n"},
      {"items before the field lines of an element of an object array stay before them",
       "# [[a: [K]]]\n## E\n- x\n- y\n- n: 1\n- m: 2\n",
       "#  [[a: [K]]]\n\n## E\n\n- x\n- y\n\n- n: 1\n- m: 2\n"},
      {"a heading that closed an object array after a field line under its heading stays after the elements",
       "# [[r]]\n## [[a: [K]]]\n- n: 1\n### E\n## P\n```\nx\n",
       "#  [[r]]\n\n- n: 1\n\n##  [[a: [K]]]\n\n### E\n\n## P\n```\nx\n"},
      {"an element whose id holds a bracket keeps the first of two annotations that names it",
       "# [[a: [K]]]\n## [[[:]]][[b]]\n", "#  [[a: [K]]]\n\n## [[[:]]]\n"},
      {"a text field's heading stays at its level when a plain heading at that level ends its section before a deeper one",
       "# [[r]]\n## [[t: text]]\n##\n## [[.:]]\n###\n", "#  [[r]]\n\n\n##  [[t: text]]\n\n##\n\n###\n"},
      {"a root and a text block of one id are written in the order of their lines",
       "# [[:__Document]]\n# [[text_0]]\n#\n", "#  [[text_0]]\n\n#\n"},
      {"a paragraph of lines ended by carriage returns in a list field that a child replaces is kept once",
       "# [[r]]\n## [[tags:array]]\no\ri\n## [[tags:]]\n", "#  [[r]]\n\n## [[tags:array]]\no\ni\n\n##  [[tags: ]]\n"},
      {"a list field stays a field when a plain heading after a child is deeper than one kept before it",
       "# [[r]]\n##\n## [[l: array]]\n##\n### [[c:]]\n###\n",
       "#  [[r]]\n\n##\n\n\n##  [[l: array]]\n\n\n##\n\n###  [[c: ]]\n\n###\n"},
      {"an object array without elements goes down below an empty one to the level of a heading kept after it",
       "# [[r]]\n##\n## [[a: []]]\n### [[b: []]]\n###\n",
       "#  [[r]]\n\n##\n\n\n##  [[a: []]]\n\n\n###  [[b: []]]\n\n###\n"},
      {"a plain heading after a child moves the field headings down when a shallower one comes only later",
       "# [[r]]\n### [[t: text]]\n### [[c:]]\n###\n## [[u: text]]\n##\n",
       "#  [[r]]\n\n\n###  [[t: text]]\n\n###  [[c: ]]\n\n###\n\n###  [[u: text]]\n\n##\n"},
      {"a reference list entry that ends with more closing brackets keeps them",
       "# [[r]]\n- e: [[a]], [[b]]]]]], [[c\n", "#  [[r]]\n\n- e: [[a]], [[b]]]]]], [[c]]\n"},
      {"a fence left open after a field line written ahead of a list is closed there",
       "# [[r]]\n##\n```\n```\n## [[l: array]]\n|\n- o:\n```\n",
       "#  [[r]]\n\n- o: null\n\n```\n```\n\n##\n```\n```\n\n##  [[l: array]]\n\n\n|\n"},
      {"a fence in a nested item after the list nested in that item is kept once",
       "# [[r]]\n- - - s\n    ```\n- c: 1\n", "#  [[r]]\n\n- - - s\n    ```\n\n- c: 1\n"},
      {"an indented paragraph in a list field that a child replaces is kept once",
       "# [[r]]\n## [[steps:array]]\n ]\n- m\n## [[steps]]\n- e:\n",
       "#  [[r]]\n\n## [[steps:array]]\n ]\n- m\n\n##  [[steps]]\n\n- e: null\n"},
      {"a list or object array field after a list field keeps its heading down at a plain heading that closed it",
       "# [[r]]\n- a:\n##\n## [[l: array]]\nx\n### [[m: array]]\n###\nK\n### [[n: []]]\n###\n",
       "#  [[r]]\n\n- a: null\n\n##\n\n##  [[l: array]]\n\n\nx\n\n\n###  [[m: array]]\n\n\n###\nK\n\n\n###  [[n: []]]\n\n###\n"},
      {"a text block holding an annotation after a heading of a system kind stays out of the prose section before it",
       "##\n# [[:__Document]]\n###\n- ### [[:]]\n",
       "##\n\n# [[object_o2l493: __Document]]\n\n###\n- ### [[:]]\n"},
      {"a root without annotation after a heading of a system kind stays out of the prose section before it",
       "##\n# [[:__Document]]\n###\n#### [[a]]\n",
       "##\n\n# [[object_o2l493: __Document]]\n\n### \n\n\n####  [[a: text]]\n"},
      {"a child whose id a root bears again is written at its field's place, without a field line naming it",
       "## hr\n###\n### [[one:]]\n# [[hr.one]]\n", "## hr\n\n###\n\n###  [[one: ]]\n\n#  [[hr.one]]\n"},
      {"the rows of a table declared outside every object under the name of a system key stay a table",
       "# [[__:[]]]\n|\n-\n[[]]\n", "#  [[__: []]]\n\n|  |\n|---|\n| [[]] |\n"},
      {"a heading after a map field written after a child stays after the map",
       "# [[r]]\n## [[m:map]]\n## [[:map]]\nt\n-\n## [[m:]]\n",
       "#  [[r]]\n\n## [[m:map]]\n\n##  [[m: ]]\n\n\n##  [[object_ry4ljv: map]]\n\nt\n-\n"},
      {"a list field after a heading of a system kind that ended a dangling field's section stays the object's",
       "# [[:yaml]]\n## [[:__Document]]\n## [[:array]]\n",
       "#  [[object_ry4ljv: yaml]]\n\n## [[object_h2c7zp: __Document]]\n\n\n##  [[object_ii2n1a: array]]\n"},
      {"a table without rows after a field line under an empty object array's heading stays after that field",
       "# [[o]]\n- c:\n## [[l: []]]\n- r:o\n\n  e||\n  -|-\n",
       "#  [[o]]\n\n- c: null\n\n##  [[l: []]]\n\n- r: o\n\ne||\n-|-\n"},
      {"a field line written ahead of a list field right after empty items kept as written opens a list of its own",
       "# [[o]]\n- s:\n-\n-\n## [[l: array]]\nt\n- u\n- y:\n",
       "#  [[o]]\n\n- s: null\n\n-\n-\n* y: null\n\n##  [[l: array]]\n\n\nt\n\n- u\n"},
      {"a field line right after an empty item whose text stands on the next line opens a list of its own",
       "# [[o]]\n- m:\n-\n  b\n* c:\n", "#  [[o]]\n\n- m: null\n\n-\n  b\n* c: null\n"},
      {"a heading whose id holds a dot that ended a child's section is written again before a deeper heading after it",
       "# [[]]\n## [[:]]\n## [[.]]\n###\n### [[a]]\n",
       "#  [[object_ry4ljv]]\n\n##  [[object_o2l493: ]]\n\n## [[.: ]]\n\n###\n\n###  [[a: text]]\n"},
      {"a field line under an empty object array's heading stays there when a heading after it names a child's field",
       "# [[]]\n## [[:[]]]\n- t:\n## [[notes]]\n## [[notes]]\n- e:\n",
       "#  [[object_ry4ljv]]\n\n\n##  [[object_o2l493: []]]\n\n- t: null\n\n## [[notes]]\n\n##  [[notes]]\n\n- e: null\n"},
      {"a paragraph after the nested list of an item with a block value under a list heading is kept once",
       "# [[]]\n## [[:array]]\n- |\n  - n\n\n  a\n",
       "#  [[object_ry4ljv]]\n\n\n##  [[object_o2l493: array]]\n\n\n- |\n  - n\n\n  a\n"},
      {"a list whose entry holds more than a line under a list heading after a child's section is kept whole",
       "# [[]]\n## [[steps:array]]\n## [[:array]]\n- m\n\n  <\n## [[steps]]\n- e:\n",
       "#  [[object_ry4ljv]]\n\n## [[steps:array]]\n\n##  [[steps]]\n\n- e: null\n\n##  [[object_o2l493: array]]\n\n\n- m\n\n  <\n"},
      {"a table under a list heading after an object array with an element stays in the list's section",
       "# [[]]\n## [[:[]]]\n###\n## [[:array]]\nd||\n-|-\n",
       "#  [[object_ry4ljv]]\n\n\n##  [[object_o2l493: []]]\n\n### \n\n\n##  [[object_ii2n1a: array]]\n\n\nd||\n-|-\n"},
      {"field lines written ahead of a list after an empty object array go ahead of the array with the others when a heading is among their comments",
       "# [[]]\n## [[:[]]]\n- r:\n## [[:array]]\n|\n- m:\n##\n",
       "#  [[object_ry4ljv]]\n\n- r: null\n- m: null\n\n##\n\n##  [[object_o2l493: []]]\n\n\n##  [[object_h2c7zp: array]]\n\n\n|\n"},
      {"a child whose field line is kept stays after a list field whose section a deeper heading ended",
       "#\n- a:\n### [[:array]]\n###\n-\n## [[a:]]\n",
       "# \n\n- a:\n\n\n###  [[object_o2l493: array]]\n\n\n###\n-\n\n##  [[a: ]]\n"},
      {"a heading naming an empty object array again after a child waiting for the array's field lines stays after the child",
       "#\n- a:\n## [[parts eItm:[]]]\n- t:\n## [[a:]]\n## [[parts eItm]]\n",
       "# \n\n- a:\n\n\n##  [[parts eItm: []]]\n\n- t: null\n\n##  [[a: ]]\n\n## [[parts eItm]]\n"},
      {"a list with a block value item and a nested list under a list heading after a child's section is kept whole",
       "# [[r]]\n## [[c]]\n- e: 1\n## [[l: array]]\n- |\n  - n\n\n  a\n",
       "#  [[r]]\n\n##  [[c]]\n\n- e: 1\n\n##  [[l: array]]\n\n\n- |\n  - n\n\n  a\n"},
      {"a heading written with the id it lacked keeps the inline marks of its label",
       "# ~~d~~\n- order:\n- order:\n", "# ~~d~~ [[d]]\n\n- order:\n- order:\n"},
      {"an empty json text field keeps its word when a heading naming an earlier field again follows it",
       "# [[x]]\n## [[b]]\n## [[a:json]]\n## [[b:[]]]\n###\n",
       "#  [[x]]\n\n\n##  [[b: text]]\n\n\n##  [[a: json]]\n\n## [[b:[]]]\n###\n"},
      {"a heading written with the id it lacked keeps the inline marks of a label holding brackets",
       "# [[~~o~~\n- order:\n- order:\n", "# [[~~o~~ [[o]]\n\n- order:\n- order:\n"},
      {"a plain heading that ended a child moved up past a text field's heading stays out of the child's section",
       "# [[]]\n### [[]]\n### [[]]\n- o:\n###\n##\n## [[]]\n",
       "#  [[object_ry4ljv]]\n\n\n##  [[object_o2l493: text]]\n\n##  [[object_h2c7zp]]\n\n- o: null\n\n###\n\n##\n\n"
       "##  [[object_ym7ixg: text]]\n"},
      {"the fence of a yaml field keeps the info text it had instead of the field's type",
       "# [[r]]\n## [[s:yaml]]\n```orlucol\nt\n", "#  [[r]]\n\n\n##  [[s: yaml]]\n\n```orlucol\nt\n```\n"},
      {"the fence of a yaml or json field keeps its marker of tildes or of more backticks",
       "# [[o]]\n## [[s:yaml]]\n~~~\na: 1\n~~~\n## [[j:json]]\n````js\n[1]\n````\n",
       "#  [[o]]\n\n\n##  [[s: yaml]]\n\n~~~yaml\na: 1\n~~~\n\n\n##  [[j: json]]\n\n````js\n[\n  1\n]\n````\n"},
      {"a field value holding its key and a bar further on keeps them",
       "#\n- t:[t: |\n'\n- e:e: |\n \n", "# \n\n- t: [t: | '\n- e: e: |\n"},
      {"a field value broken over lines with a backslash keeps it, on the lines it had",
       "# [[o]]\n- s:[\\\n~\n- a: [x,\\\n   y]\n* b: |c\\\nd\n",
       "#  [[o]]\n\n- s: [\\\n  ~\n- a: [x,\\\n  y]\n* b: |c\\\n  d\n"},
      {"a block value of blank lines alone keeps its bar",
       "# [[o]]\n- y: |\n \n- z: 1\n- w: |\n ", "#  [[o]]\n\n- y: |\n    \n- z: 1\n- w: |\n    \n"},
      {"a fence of tildes that a line of the value would close is written with backticks",
       "# [[o]]\n## [[s:yaml]]\n~~~\n'~~~'\n~~~\n", "#  [[o]]\n\n\n##  [[s: yaml]]\n\n```yaml\n~~~\n```\n"},
      {"a yaml block of a comment alone keeps its text",
       "# [[o]]\n## [[s: yaml]]\n```\n#b\n", "#  [[o]]\n\n\n##  [[s: yaml]]\n\n```yaml\n#b\n```\n"},
      {"the comments and scalar spellings of yaml and json blocks are kept",
       "# [[o]]\n## [[s: yaml]]\n~~~y\n# hours\nopen: 07 # early\nlist: [0x1F, 'a']\n~~~\n"
       "## [[i: yaml]]\n\n    # c\n    a: 1\n## [[j: json]]\n```json\n{\"a\": 1.50, \"b\": \"\\u0041\"}\n```\n",
       "#  [[o]]\n\n\n##  [[s: yaml]]\n\n~~~y\n# hours\nopen: 07 # early\nlist: [0x1F, 'a']\n~~~\n\n\n"
       "##  [[i: yaml]]\n\n```yaml\n# c\na: 1\n```\n\n\n"
       "##  [[j: json]]\n\n```json\n{\"a\": 1.50, \"b\": \"\\u0041\"}\n```\n"},
      {"yaml and json blocks whose values keep their characters are written from the values",
       "# [[o]]\n## [[s: yaml]]\n```yaml\na:    1\nb: [x,  y]\n```\n## [[j: json]]\n```json\n{\"a\":1}\n```\n",
       "#  [[o]]\n\n\n##  [[s: yaml]]\n\n```yaml\na: 1\nb:\n  - x\n  - y\n```\n\n\n"
       "##  [[j: json]]\n\n```json\n{\n  \"a\": 1\n}\n```\n"},
      {"the cells of a table row beyond the header's are kept as written",
       "# [[r]]\n## [[t: [T]]]\n| a |\n|---|\n| x | y |\n| z | w\n",
       "#  [[r]]\n\n\n##  [[t: [T]]]\n\n| a |\n|---|\n| x | y |\n| z | w\n"},
      {"a field heading of a repeated root keeps its label, which the root's last map holds",
       "# [[y__Worapskceard]]\n## [[]]shd.\n# [[y__Worapskceard]]\n",
       "#  [[y__Worapskceard]]\n\n\n## shd. [[object_ry4ljv: text]]\n\n#  [[y__Worapskceard]]\n"},
      {"numbers of field values keep their spelling, alone and in arrays",
       "#\n- o:09\n- p: [09, 1.50, [-0, 0500]]\n- q: 1.0\n",
       "# \n\n- o: 09\n- p: [09, 1.50, [-0, 0500]]\n- q: 1.0\n"},
      {"field lines keep their list markers, each run of one marker a list of its own",
       "# [[a]]\n+ n:\n* m: |\n  z\n- k: 1\n", "#  [[a]]\n\n+ n: null\n* m: |\n    z\n- k: 1\n"},
      {"items kept among field lines keep their marker and a ticked box written [X]",
       "# [[a]]\n* a: 1\n* [X] foo\n* b: 2\n", "#  [[a]]\n\n* a: 1\n\n* [X] foo\n* b: 2\n"},
      {"items of a list field keep their markers and a ticked box written [X]",
       "# [[a]]\n## [[t: array]]\n* x\n- [X] y\n+ z\n", "#  [[a]]\n\n\n##  [[t: array]]\n\n* x\n- [X] y\n+ z\n"},
      {"numbers of an array written across lines keep their spelling",
       "#\n- s: [\n  07,\n  1.50, x\n  ]\n", "# \n\n- s: [\n    07,\n    1.50,\n    x\n  ]\n"},
      {"numbers of table cells keep their spelling",
       "# [[r]]\n## [[t: [T]]]\n| a | b |\n|---|---|\n| 09 | 1.50 |\n",
       "#  [[r]]\n\n\n##  [[t: [T]]]\n\n| a | b |\n|---|---|\n| 09 | 1.50 |\n"},
      {"a link reference definition under an object array on its object's own heading is kept",
       "# [[:[]]]\n[g]:t", "#  [[object_ry4ljv: []]]\n\n[g]:t\n"},
      {"blocks kept after a table that filled no element of an object array on its object's heading",
       "# [[:[]]]\n|\n-\n*", "#  [[object_ry4ljv: []]]\n\n|\n-\n\n*\n"},
      {"elements of an object array on its object's heading leaving a fence open follow the field headings before them",
       "# Shop [[shop: [Item]]]\n## Notes [[notes: array]]\n```\n```\n## Lamp\n```\n",
       "# Shop [[shop: [Item]]]\n\n\n## Notes [[notes: array]]\n\n\n```\n```\n\n## Lamp\n\n```\n"},
      {"elements of an object array on its object's heading before a field heading stay before it, those after it follow it",
       "# Shop [[shop: [Item]]]\n## Desk\n## Notes [[notes: array]]\n```\n```\n## Lamp\n```\n",
       "# Shop [[shop: [Item]]]\n\n## Desk\n\n\n## Notes [[notes: array]]\n\n\n```\n```\n\n## Lamp\n\n```\n"},
      {"field lines kept under an object array's heading before its elements, a heading naming one again after them",
       "# Shop [[shop]]\n## Items [[items: [Item]]]\nAll of them.\n- owner: Ana\n### Lamp\n## Owner [[owner]]\n",
       "# Shop [[shop]]\n\n\n## Items [[items: [Item]]]\n\nAll of them.\n\n- owner: Ana\n\n### Lamp\n\n## Owner [[owner]]\n"},
      {"an underlined heading whose first line continued a link reference definition stays under it",
       "[r]: /u\n-\nTitle\n---\n", "[r]: /u\n-\nTitle\n---\n"},
      {"a paragraph continuing link reference definitions after a quote or code block stays under them",
       "# Notes [[notes]]\n> A quote.\n\n[x]: /url\n-\nSee [x].\n# Code [[code]]\n- a: 1\n\n```\n```\n[y]: /u\n-\n",
       "# Notes [[notes]]\n\n> A quote.\n\n[x]: /url\n-\nSee [x].\n\n# Code [[code]]\n\n- a: 1\n\n```\n```\n\n[y]: /u\n-\n"},
      {"a quote under the bar of an item whose key is no field name is kept as written",
       "# Page [[page]]\n\n- quo%: |\n  >__synste\n- tle: |",
       "# Page [[page]]\n\n- quo%: |\n  >__synste\n\n- tle: \"|\"\n"},
      {"text that annotations nested in a heading's annotation leave out of its label is kept",
       "# [[[[]]L]]\n", "# [[[[object_ry4ljv]]L]]\n"},
      {"text around an annotation that removing another one joins is kept",
       "# Ser[[s [[re]]g]]\n", "# Ser[[s [[re]]g]]\n"},
      {"heading attributes after an annotation are kept, the id drawn for it written into it",
       "# [[]]{}\n", "# [[object_ry4ljv]]{}\n"},
      {"heading attributes after a label and annotation are kept",
       "# Title [[t]] {#x}\n- a: 1\n", "# Title [[t]] {#x}\n\n- a: 1\n"},
      {"a heading underlined with equals signs keeps its underline",
       "Title [[t]]\n=====\n- a: 1\n", "Title [[t]]\n=====\n\n- a: 1\n"},
      {"a heading declaring an array outside every object keeps its underline of equals signs",
       "Notes [[notes: [Note]]]\n  ===\n## A\n", "Notes [[notes: [Note]]]\n===\n\n## A\n"},
      {"an underlined annotation that draws its id and declares an array of no kind keeps its underline",
       "[[:[]]]\n=\n", "[[:[]]]\n=\n"},
      {"an underlined heading keeps its entity when its text ends in a hash, which is escaped after hashes",
       "Caf&eacute; #\n---\n\n- open: 9\n", "## Caf&eacute; \\#\n\n- open: 9\n"},
      {"a field type word keeps its case",
       "# C [[c]]\n## S [[s: yamL]]\n```yaml\na: 1\n```\n", "# C [[c]]\n\n\n## S [[s: yamL]]\n\n```yaml\na: 1\n```\n"},
      {"a heading naming an object array without elements again under the array's own heading is kept",
       "# A [[b: [B]]]\n## s [[b: []]]\n", "# A [[b: [B]]]\n\n## s [[b: []]]\n"},
      {"the heading of an array wrapper keeps its marks when a later wrapper repeats its id",
       "# B<http://a>c [[b: [B]]]\n## N\n# B [[b: [B]]]\n## S\n",
       "# B<http://a>c [[b: [B]]]\n\n## N\n\n# B [[b: [B]]]\n\n## S\n"},
      {"a field heading of the first map of a repeated root keeps the text after its annotation",
       "# [[y]]\n## [[gate]].\n# [[y]]\n## [[gate]]\n",
       "#  [[y]]\n\n\n## . [[gate: text]]\n\n#  [[y]]\n\n\n##  [[gate: text]]\n"},
      {"an empty annotation inside emphasis takes the drawn id where the emphasis keeps it",
       "#\n# [_[]]_\n", "#\n\n# [_[object_o2l493]]_\n"},
      {"an empty annotation before an entity takes the drawn id where the entity follows it in one text",
       "#\n# [[]]&ap;\n", "#\n\n# [[object_o2l493]]&ap;\n"},
      {"an empty annotation whose bracket is escaped takes the drawn id before the backslash",
       "#\n# [[\\]]\n", "#\n\n# [[object_o2l493\\]]\n"},
      {"an escaped bracket closing the empty annotation of a field heading keeps its backslash after the drawn id",
       "# [[]]\n## [[\\]]\n", "#  [[object_ry4ljv]]\n\n\n## [[object_o2l493\\]]\n"},
      {"an escaped bracket closing the empty annotation of an underlined heading keeps its backslash after the drawn id",
       "#\n[[\\]]\n===\n", "#\n\n[[object_o2l493\\]]\n===\n"},
      {"an escaped bracket closing an empty annotation inside emphasis keeps its backslash after the drawn id",
       "#\n# [[*\\]]*\n", "#\n\n# [[*object_o2l493\\]]*\n"},
      // A character reference before an annotation that leaves the id to be drawn stands
      // for fewer characters in the text read than in the source: the drawn id is written
      // where the annotation is in the source, after the reference as written.
      {"an entity before an empty annotation in one text takes the drawn id after it",
       "#\n# &#8;[[]]\n", "#\n\n# &#8;[[object_o2l493]]\n"},
      {"entities and an escape before an empty annotation take the drawn id after them",
       "#\n# a &gt; \\* &amp; b [[]]\n", "#\n\n# a &gt; \\* &amp; b [[object_o2l493]]\n"},
      {"an entity before an annotation drawing its id and naming a kind with entities",
       "#\n# a &gt;[[: &lt;K&gt;]]\n", "#\n\n# a &gt;[[a: &lt;K&gt;]]\n"},
      {"an underlined heading with an entity before an empty annotation keeps its underline",
       "#\na &gt; b [[]]\n===\n", "#\n\na &gt; b [[object_o2l493]]\n===\n"},
      {"a field heading with an entity before an empty annotation takes the drawn id after it",
       "# [[]]\n## &gt;[[]]\n", "#  [[object_ry4ljv]]\n\n\n## &gt;[[object_o2l493]]\n"},
      // An object that declares an array on its own heading keeps that heading as written
      // with the drawn id written into it, as any other object heading.
      {"an array declared on an object's own heading keeps the entity of its kind",
       "#\n# [[:[&gt;]]]\n", "#\n\n# [[object_o2l493:[&gt;]]]\n"},
      {"an array declared on an object's own heading keeps the marks of its kind",
       "#\n# [[:[*a*]]]\n", "#\n\n# [[object_o2l493:[*a*]]]\n"},
      {"an underlined heading declaring an array of a kind with an entity keeps its underline",
       "#\na [[:[&gt;]]]\n===\n", "#\n\na [[object_o2l493:[&gt;]]]\n===\n"},
      // An annotation whose opening brackets are emphasised alone: the drawn id goes inside
      // the emphasis, before its closing mark, which would not close before the id.
      {"an empty annotation opened inside emphasis takes the drawn id before the closing mark",
       "#\n# *[[*]]\n", "#\n\n# *[[object_o2l493*]]\n"},
      {"an annotation drawing its id opened inside strong emphasis takes it before the closing marks",
       "#\n# __[[__: K]]\n", "#\n\n# __[[object_o2l493__: K]]\n"},
      {"an empty annotation opened inside strong emphasis with text takes the drawn id before the closing marks",
       "#\n# **x [[**]]\n", "#\n\n# **x [[object_o2l493**]]\n"},
      {"a heading deeper than a yaml field kept as text keeps its entity and marks",
       "# O [[o]]\n## Loft [[loft: yaml]]\n### Notes &amp; *x*\n", "# O [[o]]\n\n\n## Loft [[loft: yaml]]\n\n### Notes &amp; *x*\n"},
      {"heading attributes after an empty annotation of a field heading are kept, the drawn id written into it",
       "# [[]]\n## [[]]{}\n", "#  [[object_ry4ljv]]\n\n\n## [[object_o2l493]]{}\n"},
      {"text that an empty annotation of a field heading joins into another annotation is kept, the drawn id written into it",
       "#\n- c:\n## [[s []][[]]]\n", "# \n\n- c: null\n\n## [[s []][[object_o2l493]]]\n"},
      {"a text field after a child with a kind written above the field headings stands at the child's level, out of its section",
       "# Shop [[shop]]\n- a: 1\n### Desk [[desk]]\n- b: 2\n### Aside\n\n## Lamp [[lamp: Item]]\n## Notes [[notes: text]]\nSome text.\n",
       "# Shop [[shop]]\n\n- a: 1\n\n### Desk [[desk]]\n\n- b: 2\n\n### Aside\n\n## Lamp [[lamp: Item]]\n\n\n## Notes [[notes: text]]\n\nSome "
       "text.\n"},
      {"a root whose annotation reads as a reference stays under a prose heading, which it cannot make an object",
       "## Shelf\n### [[#: [Item]]]\n### Notes\nSome text.\n", "## Shelf\n\n###  [[#: [Item]]]\n\n### Notes\nSome text.\n"},
      {"field headings stay above an annotated heading kept in a list's section when a heading after a child would move them down",
       "# Shop [[shop]]\n- a: 1\n## Tags [[tags: array]]\n- red\n### See [[#shop]]\n### Desk [[desk]]\n- b: 2\n### Aside\n",
       "# Shop [[shop]]\n\n- a: 1\n\n## Tags [[tags: array]]\n\n- red\n\n### See [[#shop]]\n\n### Desk [[desk]]\n\n- b: 2\n\n"
       "### Aside\n"},
      {"an item kept after a list field written with another marker stays after it: it opens a list of its own there",
       "# Packing [[packing]]\n- owner: Ana\n## Items [[items: array]]\n* tent\n- > fragile\n",
       "# Packing [[packing]]\n\n- owner: Ana\n\n## Items [[items: array]]\n\n* tent\n\n- > fragile\n"},
      {"an object array declared outside every object keeps its element kind when a list heading takes its field",
       "# [[ms:[]]]\n## [[ms:array]]\n", "#  [[ms: []]]\n\n\n##  [[ms: array]]\n"},
      {"an object array declared outside every object keeps a named element kind when a list heading takes its field",
       "# [[ms: [X]]]\n## [[ms: array]]\n- a\n", "#  [[ms: [X]]]\n\n\n##  [[ms: array]]\n\n- a\n"},
      {"a field line that a child heading replaces keeps its lazy continuation line",
       "#\n- s:\n[:\n## s[[:]]\n", "# \n\n- s:\n[:\n\n## s [[s: ]]\n"},
      {"the blocks of an item whose text ends like a block value's bar without being one are kept",
       "#\n- y:\n- o:: |\n\n  # f\n", "# \n\n- y: null\n- o: : |\n\n  # f\n"},
      {"an indented code block of an item whose text ends like a block value's bar stays code",
       "# A\n- o:: |\n\n      code\n", "# A\n\n- o: : |\n\n      code\n"},
      {"a child leaving a fence open is written after a text field whose heading stood before it",
       "# [[]]\n## [[payload]]\n## [[]]\n```\n```\n## [[payload:]]\n```\n",
       "#  [[object_ry4ljv]]\n\n## [[payload]]\n\n\n##  [[object_o2l493: text]]\n\n```\n```\n\n##  [[payload: ]]\n\n```\n"},
      {"elements opened by headings stay before the heading declaring their array again and the table under it",
       "# [[its:[]]]\n##\n## [[its:[]]]\nn\n-|\n_\n", "#  [[its: []]]\n\n## \n\n## [[its:[]]]\n\n| n |\n|---|\n| _ |\n"},
      {"a field line that a child heading replaces keeps its lazy line in the comment kept for it",
       "# Order [[order]]\n- note: |\ncall first\n## Note [[note]]\n- by: Ann\n",
       "# Order [[order]]\n\n- note: |\ncall first\n\n## Note [[note]]\n\n- by: Ann\n"},
      {"a field value opening on a lazy line keeps the quote of its item, the value on a line of its own",
       "# Quote [[quote]]\n- text\n: |\n  > kept\n", "# Quote [[quote]]\n\n- text:\n  |\n  > kept\n"},
      {"the tables of two objects of one id keep their element kinds",
       "# Shop [[shop]]\n## Staff [[staff: [Person]]]\n| name |\n|---|\n| Ann |\n"
       "# Shop [[shop]]\n## Staff [[staff: [Clerk]]]\n| name |\n|---|\n| Ben |\n",
       "# Shop [[shop]]\n\n\n## Staff [[staff: [Person]]]\n\n| name |\n|---|\n| Ann |\n\n"
       "# Shop [[shop]]\n\n\n## Staff [[staff: [Clerk]]]\n\n| name |\n|---|\n| Ben |\n"},
      {"a fence left open at the end stays at the end when a child is written after its object",
       "# Shop [[shop]]\n## Manager [[manager:]]\n## Notes [[notes: text]]\n## Manager [[manager:]]\n"
       "```\nkeys\n```\n## Owner [[owner:]]\n```\n",
       "# Shop [[shop]]\n\n## Manager [[manager: ]]\n\n\n## Notes [[notes: text]]\n\n## Manager [[manager: ]]\n\n"
       "```\nkeys\n```\n\n## Owner [[owner: ]]\n\n```\n"},
      {"an HTML comment left open at the end stays at the end when a child is written after its object",
       "# Shop [[shop]]\n## History [[history: text]]\n## Loft [[loft:]]\n## History [[history:]]\n## Later\n"
       "<!-- to do\n",
       "# Shop [[shop]]\n\n## History [[history: text]]\n\n## Loft [[loft: ]]\n\n## History [[history: ]]\n\n"
       "## Later\n<!-- to do\n"},
      {"a heading whose label is a link to a definition of the document keeps its source",
       "# Tools [[tools: [Tool]]] [][o]\n\n[o]: /docs/o\n", "# Tools [[tools: [Tool]]] [][o]\n\n[o]: /docs/o\n"},
      {"lines that continued the paragraph of a definition stay under it, where they read as no table",
       "# Items [[items: [Item]]]\n[r]: /docs/r\n| name |\n|---|\n| desk |\n",
       "# Items [[items: [Item]]]\n\n[r]: /docs/r\n| name |\n|---|\n| desk |\n"},
      {"a paragraph before elements opened by headings and a table filling the array further stays before them",
       "# Items [[items: [Item]]]\nSee the lamp.\n## Lamp\n## [[items: [Item]]]\n| name |\n|---|\n| desk |\n",
       "# Items [[items: [Item]]]\n\nSee the lamp.\n\n## Lamp\n\n## [[items: [Item]]]\n\n| name |\n|---|\n| desk |\n"},
      {"a link reference definition in a field's item followed by another item is kept",
       "# Shop [[shop]]\n- a: 1\n\n  [d]: /docs/d\n- b: 2\n", "# Shop [[shop]]\n\n- a: 1\n\n[d]: /docs/d\n- b: 2\n"},
      {"a heading ending an object array below an empty one keeps its level, at which it ends the array",
       "# Plant [[plant]]\n## Tools [[tools: []]]\n### Shifts [[shifts: [Shift]]]\n#### Early\n- from: 6\n### Later\nNotes.\n",
       "# Plant [[plant]]\n\n\n## Tools [[tools: []]]\n\n\n### Shifts [[shifts: [Shift]]]\n\n#### Early\n\n- from: 6\n\n### Later\nNotes.\n"},
      {"elements opened by headings and a table filling the array after a field heading keep that order",
       "# Items [[items: [Item]]]\n## Lamp\n## Tags [[tags: array]]\n| name |\n|---|\n| desk |\n",
       "# Items [[items: [Item]]]\n\n## Lamp\n\n\n## Tags [[tags: array]]\n\n\n| name |\n|---|\n| desk |\n"},
      {"the nested list of a field line that a child heading replaces is written once, after the line",
       "# Plan [[plan]]\n- steps: mm\n  1. one\n## Steps [[steps: Step]]\n",
       "# Plan [[plan]]\n\n- steps: mm\n\n1. one\n\n## Steps [[steps: Step]]\n"},
      {"a child replacing a field is written after the heading of a later object array, not as an element of the "
       "array on its object's heading",
       "# Branches [[branches: [Branch]]]\n## Tags [[tags: array]]\n## Tags [[items: [Item]]]\n## [[tags]]\n- main: yes\n",
       "# Branches [[branches: [Branch]]]\n\n## Tags [[tags: array]]\n\n\n## Tags [[items: [Item]]]\n\n##  [[tags]]\n\n"
       "- main: yes\n"},
      {"headings under a field heading without an object stay its own, not elements of an array above it",
       "# Plant [[pl: []]]\n# Hinges [[hinges: text]]\n## [[loft:]]\n## History [[history: text]]\n"
       "## Story [[history: text]]\n## Tools [[tools: array]]\n",
       "# Plant [[pl: []]]\n\n# Hinges [[hinges: text]]\n\n##  [[loft: ]]\n\n\n## History [[history]]\n\n"
       "## Story [[history: text]]\n\n\n## Tools [[tools: array]]\n"},
      {"fields after an element of an array on the object's own heading stay before the last one, whose open comment takes in the rest",
       "# Rooms [[rooms: [Room]]]\n## History [[history: text]]\nText.\n## Hall\n## Steps [[steps: array]]\n- a\n## Kitchen\n<!-- open\n",
       "# Rooms [[rooms: [Room]]]\n\n\n## History [[history: text]]\n\nText.\n\n## Hall\n\n\n## Steps [[steps: array]]\n\n- a\n\n"
       "## Kitchen\n\n<!-- open\n"},
      {"a fenced block after the nested list of an item kept as a comment is kept once, in the item",
       "## Trip [[trip]]\n- notes: x\n\nAfter\n\n- notes: |\n  - a\n  ```\n  b\n  ```\n",
       "## Trip [[trip]]\n\n- notes: x\n\nAfter\n\n- notes: |\n  - a\n  ```\n  b\n  ```\n"},
      {"a list indented less than the text of a field line that a child heading replaces is written once",
       "# Plan [[plan]]\n- steps: mm\n 1. one\n## Steps [[steps: Step]]\n",
       "# Plan [[plan]]\n\n- steps: mm\n\n1. one\n\n## Steps [[steps: Step]]\n"},
      {"an item indented less than the text of a field line that a child heading replaces is written once",
       "# Plan [[plan]]\n- steps: mm\n - more\n## Steps [[steps: Step]]\n",
       "# Plan [[plan]]\n\n- steps: mm\n\n- more\n\n## Steps [[steps: Step]]\n"},
      {"a list indented less than a replaced field line's text is written once under a broken heading too",
       "# Dt [[dr]]\n- steps: mm\n 1. one\n## Steps [[er\n- more: 2\n## Steps [[steps: X]]\n",
       "# Dt [[dr]]\n\n- steps: mm\n\n1. one\n\n## Steps [[er\n- more: 2\n\n## Steps [[steps: X]]\n"},
      {"a kind read from a character reference keeps it, with the drawn id written in",
       "# [[: &amp;mp;]]\n", "# [[object_ry4ljv: &amp;mp;]]\n"},
      {"the kind of an object array holding emphasis marks keeps them escaped", "# [[x: [\\*x\\*] ]]\n",
       "#  [[x: [\\*x\\*]]]\n"},
      {"the kind of an object array holding an HTML tag keeps its references",
       "# [[x: [&lt;b&gt;] ]]\n", "# [[x: [&lt;b&gt;] ]]\n"},
      {"a kind that reads back whole only against a bracket of its id keeps its marks escaped",
       "# [[[:*x\\*]]]\n", "#  [[[: \\*x\\*\\]]]\n"},
      {"a title after such an annotation is kept after it, with the kind's backslash",
       "# [[[:*x\\*]]]1\n", "# [[[:*x\\*]]]1\n"},
      {"a kind that a backtick of the id reads as code in part keeps its backslash, and the title after it",
       "# [[``:[*`\\*]]]\n", "# [[``:[*`\\*]]]\n"},
      {"a backtick of the id escaped keeps a code span from taking in the kind's escapes",
       "# [[b`: c`*d\\*]]\n", "#  [[b\\`: c\\`\\*d\\*]]\n"},
      {"a kind whose code span the title closes keeps its backslash once, its marks escaped with the title's",
       "# [[``:`\\]]`\n", "# [[``: \\`\\\\]] `\n"},
      {"an underlined object array heading whose kind's code span runs over lines stays underlined",
       "[[ts: [`]l\nn`]`[[shif<ht>]]]\n-\n", "[[ts: [`]l\nn`]`[[shif<ht>]]]\n---\n"},
      {"an underlined heading whose kind's code span runs over lines stays underlined, a child's too",
       "Foo [[b: `K\nL`]]\n---\n- x: 1\n# Box [[box]]\n[[c: `K\nL`]]\n---\n- y: 2\n",
       "Foo [[b: `K\nL`]]\n---\n\n- x: 1\n\n# Box [[box]]\n\n[[c: `K\nL`]]\n---\n\n- y: 2\n"},
      {"a title escaped beside a kind over lines is read underlined, as it is written",
       "*y\\*[[o:[`\n`]]]\n-\n", "\\*y\\* [[o: [`\n`]]]\n---\n"},
      {"a heading whose kind over lines reads back in no written form keeps its source",
       "#z [[[a:*y\\*][[ts: [`]l\nn`]`[[shif<ht>]]]\n-\n", "#z [[[a:*y\\*][[ts: [`]l\nn`]`[[shif<ht>]]]\n---\n"},
      {"an underlined field heading whose kind's code span runs over lines stays underlined",
       "# Box [[box]]\n- n: 1\n\nItems [[items: [`I\ntem`]]]\n---\n",
       "# Box [[box]]\n\n- n: 1\n\nItems [[items: [`I\ntem`]]]\n---\n"},
      {"a plain heading after a child that took the name of an earlier field follows that child",
       "# Settings [[settings]]\n## Limits [[limits: json]]\n## North [[north]]\n- size: 2\n## Limits [[limits]]\n"
       "- memory: 4\n## Notes\nKept after the limits.\n",
       "# Settings [[settings]]\n\n## Limits [[limits: json]]\n\n## North [[north]]\n\n- size: 2\n\n"
       "## Limits [[limits]]\n\n- memory: 4\n\n## Notes\nKept after the limits.\n"},
      {"a field heading naming again the field a child took after a later child follows the child that took it",
       "# Settings [[settings]]\n## [[limits]]\n## North [[north]]\n- size: 2\n## Limits [[limits]]\n- memory: 4\n"
       "## Limits again [[limits: json]]\n```json\n{\"cpu\": 2}\n```\n",
       "# Settings [[settings]]\n\n## [[limits]]\n\n## North [[north]]\n\n- size: 2\n\n## Limits [[limits]]\n\n"
       "- memory: 4\n\n## Limits again [[limits: json]]\n```json\n{\"cpu\": 2}\n```\n"},
      {"a heading that declares an array on the object's own heading again comes before its element left open",
       "# Rooms [[rooms: [Room]]]\n## Hall\n## Ss [[rooms: [Room]]]\n## Den\n## Steps [[steps: array]]\n- a\n"
       "## Kitchen\n<!-- open\n",
       "# Rooms [[rooms: [Room]]]\n\n## Hall\n\n## Den\n\n## Ss [[rooms: [Room]]]\n\n\n## Steps [[steps: array]]\n\n"
       "- a\n\n## Kitchen\n\n<!-- open\n"},
      {"an object array without elements keeps a deeper heading after it when a shallower one ends the object",
       "# Recipe\n- notes: short\n## Staff [[staff: [Person]]]\n| name |\n|---|\n| Ben |\n"
       "### Items [[items: [Item]]]\n### South\n- size: 1\n## Settings [[settings: yaml]]\n"
       "## Staff [[staff: [Person]]]\n",
       "# Recipe\n\n- notes: short\n\n### Staff [[staff: [Person]]]\n\n| name |\n|---|\n| Ben |\n\n\n"
       "### Items [[items: [Item]]]\n\n### South\n- size: 1\n\n\n### Settings [[settings: yaml]]\n\n"
       "## Staff [[staff: [Person]]]\n"},
      {"a heading after a child moves no field heading under a shallower heading kept after a later field",
       "# Quotes [[quotes]]\n### North [[north]]\n- size: 10\n### South\n## Settings [[settings: yaml]]\n"
       "```yaml\na: 1\n```\n## Payload\n## Branches [[branches: [Branch]]]\n"
       "## Branches [[branches: [Branch]]]\n",
       "# Quotes [[quotes]]\n\n### North [[north]]\n\n- size: 10\n\n### South\n\n## Settings [[settings: yaml]]\n\n"
       "```yaml\na: 1\n```\n\n## Payload\n\n\n## Branches [[branches: [Branch]]]\n\n"
       "## Branches [[branches: [Branch]]]\n"},
      {"an underlined heading over a list naming a field twice keeps its underline, its id left implicit",
       "x\n=\n- n: 1\n- n: 2\n", "x\n=\n\n- n: 1\n- n: 2\n"},
      {"an underlined heading whose label draws its id keeps its underline over a list naming a field twice",
       "]\n=\n- notes:\n- notes:\n", "]\n=\n\n- notes:\n- notes:\n"},
      {"an underlined heading keeps its underline over a paragraph and a list naming a field twice",
       "x\n=\n\ntext\n\n- n: 1\n- n: 2\n", "x\n=\n\ntext\n\n- n: 1\n- n: 2\n"},
      {"an underlined heading over a list naming a field twice keeps its underline before a root of level 1",
       "# r [[r]]\n- a: 1\n\nx\n=\n- n: 1\n- n: 2\n", "# r [[r]]\n\n- a: 1\n\nx\n=\n\n- n: 1\n- n: 2\n"},
      // A heading kept under an object array without elements stays a heading that ends the
      // array, not its element: the array's heading goes down to its level past the headings
      // of the object's comments that end no section.
      {"a heading inside a list item before an object array without elements bounds no field heading",
       "# Notes [[notes]]\n-\n  # Inside an item\n### Lamps [[lamps: [Lamp]]]\n### Plain heading\ntext\n",
       "# Notes [[notes]]\n\n-\n  # Inside an item\n\n\n### Lamps [[lamps: [Lamp]]]\n\n### Plain heading\ntext\n"},
      {"a heading declaring the array on the object's own heading again bounds no field heading",
       "# Shelf [[items: [Item]]]\n## [[items: [Item]]]\n### Lamps [[lamps: [Lamp]]]\n### Plain heading\ntext\n",
       "# Shelf [[items: [Item]]]\n\n## [[items: [Item]]]\n\n\n### Lamps [[lamps: [Lamp]]]\n\n### Plain heading\ntext\n"},
      // Another object array's heading ended the array on the object's own heading: a child
      // after it keeps its place (moved past a later array, it would come after a heading
      // naming it again, which then reads back as a field the child replaces).
      {"a child after the heading of an array ending the one on the object's own heading keeps its place",
       "# Branches [[branches: [Branch]]]\n## Old tags [[old_tags: [Tag]]]\n## [[tags]]\n- main: yes\n## [[limits]]\n"
       "## [[tags]]\nright under its heading\n## Tags [[items: [Tag]]]\n",
       "# Branches [[branches: [Branch]]]\n\n\n## Old tags [[old_tags: [Tag]]]\n\n##  [[tags]]\n\n- main: yes\n\n"
       "##  [[limits: text]]\n\n## [[tags]]\nright under its heading\n\n\n## Tags [[items: [Tag]]]\n"},
      {"a list field's heading goes down to a heading naming the list again at its level, where it opens nothing",
       "# Box\n- size: 1\n### [[tags: array]]\n### [[tags: array]]\n- spare\n",
       "# Box\n\n- size: 1\n\n###  [[tags: array]]\n\n\n### [[tags: array]]\n- spare\n"},
      {"a child over a list naming a field twice, which keeps it an object, has no empty kind and keeps its marks",
       "# Shop [[shop: Store]]\n## Open *items* [[tap]] today\n- mon: 9-1\n- mon: 10-2\n",
       "# Shop [[shop: Store]]\n\n## Open *items* [[tap]] today\n\n- mon: 9-1\n- mon: 10-2\n"},
      {"a table kept after the rows of an object array declared again follows the rows, whose place it would take",
       "# Shelf [[items: [Item]]]\n## Lamp\n## Again [[items: [Item]]]\n| name |\n|---|\n| chair |\n\n"
       "| extra |\n|---|\n| desk |\n",
       "# Shelf [[items: [Item]]]\n\n## Lamp\n\n## Again [[items: [Item]]]\n\n| name |\n|---|\n| chair |\n\n"
       "| extra |\n|---|\n| desk |\n"},
      {"the label of an array field heading under the first of two roots of one id stays with that root",
       "# [[suppliers: Shop]]\n## =Staff [[staff: [Person]]]\n# [[suppliers: [Supplier]]]\n## Staff [[staff: [Person]]]\n",
       "#  [[suppliers: Shop]]\n\n\n## =Staff [[staff: [Person]]]\n\n#  [[suppliers: [Supplier]]]\n\n\n"
       "## Staff [[staff: [Person]]]\n"},
      {"a child after a list field heading that a paragraph ended keeps its level below that heading",
       "# Recipe\n- notes: x\n## Payload [[payload: json]]\n## Manager [[manager: Person]]\n## Steps [[steps: array]]\n\n"
       "End of steps.\n\n### North [[north]]\n- size: 10\n### South\n",
       "# Recipe\n\n- notes: x\n\n### Payload [[payload: json]]\n\n## Manager [[manager: Person]]\n\n\n"
       "## Steps [[steps: array]]\n\n\nEnd of steps.\n\n### North [[north]]\n\n- size: 10\n\n### South\n"},
      // The first map of a repeated child stood before a later object array's heading, the
      // second after it: the first keeps the child's place, the second follows the array.
      {"the maps of a repeated child either side of a later object array keep their sides",
       "# Branches [[branches: [Branch]]]\n## Old tags [[old_tags: [Tag]]]\n## [[notes]]\n## [[limits]]\n- memory: 4\n"
       "## [[notes]]\n## Tags [[items: [Tag]]]\n## [[limits]]\n- memory: 8\n",
       "# Branches [[branches: [Branch]]]\n\n\n## Old tags [[old_tags: [Tag]]]\n\n\n##  [[notes: text]]\n\n"
       "##  [[limits]]\n\n- memory: 4\n\n## [[notes]]\n\n## Tags [[items: [Tag]]]\n\n##  [[limits]]\n\n- memory: 8\n"},
      // A table's rows end its section: a deeper field heading after them still reads back as
      // the object's field, and goes down to a heading at its level that ended it. The
      // table's heading ends the section of a map field's before it too.
      {"an empty object array below a table goes down to a heading at its level",
       "# Shop\n- city: Oslo\n## Staff [[staff: [Person]]]\n| name | age |\n|---|---|\n| Ann | 30 |\n"
       "### Items [[items: [Item]]]\n### Plain heading\ntext\n## Staff [[staff: [Person]]]\n"
       "## Branches [[branches: [Branch]]]\n",
       "# Shop\n\n- city: Oslo\n\n## Staff [[staff: [Person]]]\n\n| name | age |\n|---|---|\n| Ann | 30 |\n\n\n"
       "### Items [[items: [Item]]]\n\n### Plain heading\ntext\n\n## Staff [[staff: [Person]]]\n\n\n"
       "## Branches [[branches: [Branch]]]\n"},
      {"an empty object array below a table after a map goes down to a heading at its level",
       "# Shop\n- city: Oslo\n## Address [[address: map]]\n- street: Main\n## Staff [[staff: [Person]]]\n"
       "| name | age |\n|---|---|\n| Ann | 30 |\n### Items [[items: [Item]]]\n### Plain heading\ntext\n"
       "## Staff [[staff: [Person]]]\n## Branches [[branches: [Branch]]]\n",
       "# Shop\n\n- city: Oslo\n\n## Address [[address: map]]\n\n- street: Main\n\n## Staff [[staff: [Person]]]\n\n"
       "| name | age |\n|---|---|\n| Ann | 30 |\n\n\n### Items [[items: [Item]]]\n\n### Plain heading\ntext\n\n"
       "## Staff [[staff: [Person]]]\n\n\n## Branches [[branches: [Branch]]]\n"},
      {"an empty object array below a table after a kept heading goes down to a heading at its level",
       "# Shop\n- city: Oslo\n## Notes kept\n## Staff [[staff: [Person]]]\n| name | age |\n|---|---|\n| Ann | 30 |\n"
       "### Items [[items: [Item]]]\n### Plain heading\ntext\n## Branches [[branches: [Branch]]]\n",
       "# Shop\n\n- city: Oslo\n\n## Notes kept\n\n## Staff [[staff: [Person]]]\n\n| name | age |\n|---|---|\n"
       "| Ann | 30 |\n\n\n### Items [[items: [Item]]]\n\n### Plain heading\ntext\n\n\n"
       "## Branches [[branches: [Branch]]]\n"},
      // The elements of the array on the object's own heading bound the heading of a later
      // array, which cannot go down alone to the heading that ended its elements: all the
      // field headings go down to that heading's level.
      {"a heading ending an array's elements after the own heading's elements keeps its level",
       "# Shelf [[items: [Item]]]\n### Lamp\n### Tools [[tools: [Tool]]]\n#### Hammer\n### Plain heading\ntext\n",
       "# Shelf [[items: [Item]]]\n\n### Lamp\n\n\n### Tools [[tools: [Tool]]]\n\n#### Hammer\n\n"
       "### Plain heading\ntext\n"},
      {"a plain heading whose line begins a list field's heading stays when a child takes the field's name",
       "# Box [[box]]\n## Tags [[tags: array]]\n## Tags\n## Tags list [[tags]]\n- main: 1\n",
       "# Box [[box]]\n\n## Tags [[tags: array]]\n\n## Tags\n\n## Tags list [[tags]]\n\n- main: 1\n"},
      {"a list field's heading given again stays when a child takes the field's name",
       "# Box [[box]]\n## Tags [[tags: array]]\n- red\n## Tags [[tags: array]]\n## Tags list [[tags]]\n- main: 1\n",
       "# Box [[box]]\n\n## Tags [[tags: array]]\n- red\n\n## Tags [[tags: array]]\n\n## Tags list [[tags]]\n\n- main: 1\n"},
      {"a reference heading kept under a list heading stays before the text field it names",
       "# Shop [[p]]\n## Tags [[t]]\n- a: 1\n## Tags [[tags: array]]\n### See [[#shop]]\n- 2\n### [[#shop]]\n",
       "# Shop [[p]]\n\n## Tags [[t]]\n\n- a: 1\n\n## Tags [[tags: array]]\n\n\n### See [[#shop]]\n\n- 2\n\n\n##  [[#shop: text]]\n"},
      {"a reference heading kept under a list heading leaves the list heading at its level",
       "# [[sp]]\n## [[tags: array]]\n### See [[#shop]]\n### Desk\n- red\n### See [[#shop]]\n###\n",
       "#  [[sp]]\n\n\n##  [[tags: array]]\n\n\n### See [[#shop]]\n\n### Desk\n- red\n\n\n### See [[#shop: text]]\n\n###\n"},
      {"a text field after a list heading that ended a child's section goes down to the heading ending its own",
       "# [[sp]]\n## Tags [[p]]\n- a: 1\n## [[tags: array]]\n### See [[#shop]]\n### Desk\n- red\n### See [[#shop]]\n###\n",
       "#  [[sp]]\n\n## Tags [[p]]\n\n- a: 1\n\n##  [[tags: array]]\n\n\n### See [[#shop]]\n\n### Desk\n- red\n\n\n### See [[#shop: text]]\n\n###\n"},
      // Read alone, a heading that leaves its id to be drawn draws the id the document drew
      // first, which a heading before it took: the heading's own id is written into it.
      {"an underlined array declaration drawing its id after another keeps its underline",
       "[[:[]]]\n=\n[[:[]]]\n=\n", "[[:[]]]\n=\n\n[[object_o2l493:[]]]\n=\n"},
      {"an array declaration drawing its id after an empty heading keeps the entity of its kind",
       "#\n# [[:[&gt;]]]\n", "#\n\n# [[object_o2l493:[&gt;]]]\n"},
      // A dash under a link reference definition is text, not the underline of a heading
      // whose section the array would stand in: the array keeps its level, and the empty
      // heading after it stays text.
      {"an array declaration after a dash under a link definition keeps its level",
       "[home]: /index\n-\n\n### Items [[items: [Item]]]\n\n###\n",
       "[home]: /index\n-\n\n### Items [[items: [Item]]]\n\n###\n"},
      // An item opening with a quote names the field of the quote's line: the list names
      // that field twice and is kept whole, marks and all.
      {"a list whose quoted item names a field again is written as the source had it",
       "## H\n- a:\n- >a:\n", "## H [[h]]\n\n- a:\n- >a:\n"},
      {"a list whose item in nested quotes names a field again is written as the source had it",
       "# N\n- a: 1\n- b: 2\n- > > b: 3\n", "# N [[n]]\n\n- a: 1\n- b: 2\n- > > b: 3\n"},
      // An item whose marker is followed by code holds no field line: its marker stays as
      // written, where an escaped one would make a paragraph of it, and the heading over it
      // the heading of a text field.
      {"a child's own list item that opens with code keeps its marker",
       "# Shop [[shop]]\n## Desk lamp [[lamp]]\n-     watts: 79\n",
       "# Shop [[shop]]\n\n## Desk lamp [[lamp]]\n\n-     watts: 79\n"},
      // A plain heading no deeper than a text field's ends its section: a child with a kind
      // after it stays at its level, where the heading naming the text again after the child
      // ends the child's section and stays a comment.
      {"a child with a kind after a heading ending a text field keeps its level",
       "# A [[a]]\n## Notes [[notes]]\n## Hours\n### [[closed: Day]]\n- day: Sunday\n### More [[notes]]\n",
       "# A [[a]]\n\n\n## Notes [[notes: text]]\n\n## Hours\n\n###  [[closed: Day]]\n\n- day: Sunday\n\n"
       "### More [[notes]]\n"},
      // While the object array on the object's own heading is open, a plain heading that a
      // list's section kept would read back as its element at the list heading's level:
      // the list keeps its level, and the array after it goes down to the heading closing it.
      {"a plain heading in a list's section stays in it while the own heading's array is open",
       "# Shelf [[items: [Item]]]\n## Tags [[tags: array]]\n### Lamp\n### Tools [[tools: [Tool]]]\n### Stand\n",
       "# Shelf [[items: [Item]]]\n\n\n## Tags [[tags: array]]\n\n\n### Lamp\n\n\n"
       "### Tools [[tools: [Tool]]]\n\n### Stand\n"},
      {"a plain heading in a list's section stays in it before an array with elements",
       "# Shelf [[items: [Item]]]\n## Tags [[tags: array]]\n- red\n### Lamp\n### Tools [[tools: [Tool]]]\n"
       "#### Hammer\n### Stand\n",
       "# Shelf [[items: [Item]]]\n\n\n## Tags [[tags: array]]\n\n- red\n\n### Lamp\n\n\n"
       "### Tools [[tools: [Tool]]]\n\n#### Hammer\n\n### Stand\n"},
      // An element's object array ends the array on the own heading: the elements that stood
      // before its heading, of a repeated id too, are written before it.
      {"elements of a repeated id stay before the object array of an earlier element",
       "# Shelf [[items: [Item]]]\n## Desk\n### Lamp\n### Lamp\n### Tools [[tools: [Tool]]]\n#### Hammer\n",
       "# Shelf [[items: [Item]]]\n\n## Desk\n\n### Lamp\n\n### Lamp\n\n### Tools [[tools: [Tool]]]\n\n"
       "#### Hammer\n"},
      // A child heading that names a field again keeps its place among the headings: under
      // an object array on the object's own heading it waits for the array that ends that
      // one, and no longer (the prose after it stays after it); what a child taking an
      // earlier field's name had after it follows it past a text field.
      {"a child naming an array field again stands where it stood past later object arrays",
       "# Branches [[branches: [Branch]]]\n\n## Tags [[tags: array]]\n\n## Items [[items: [Item]]]\n\n"
       "## Limits [[limits]]\n\n- memory: 4\n\n## [[tags]]\n\n- main: yes\n\n## Lamp\n\n"
       "## Others [[others: [Item]]]\n",
       "# Branches [[branches: [Branch]]]\n\n## Tags [[tags: array]]\n\n\n## Items [[items: [Item]]]\n\n"
       "## Limits [[limits]]\n\n- memory: 4\n\n##  [[tags]]\n\n- main: yes\n\n## Lamp\n\n"
       "## Others [[others: [Item]]]\n"},
      // A field line written ahead of a list goes before the field headings leading up to
      // it: a heading that named one of those fields again, kept after the line, follows
      // that field's heading (before it, it would read back as the field).
      {"a map named again after a field line written ahead of a later list follows the map",
       "# Service [[service]]\n\n## Limits [[limits: map]]\n\n## Tags [[tags: array]]\n\n- web\n\n~text\n\n"
       "- main: yes\n\n## Limits [[limits: map]]\n",
       "# Service [[service]]\n\n- main: yes\n\n## Limits [[limits: map]]\n\n## Limits [[limits: map]]\n\n\n"
       "## Tags [[tags: array]]\n\n- web\n\n~text\n"},
      {"a heading kept after a child taking an earlier field's name follows it past a text field",
       "# Settings [[settings]]\n\n## [[limits]]\n\n## North [[north]]\n\n- a: 1\n\n"
       "## Notes [[notes: text]]\n\n- x\n\n  ~~~\n\n## Limits [[limits]]\n\n- my: 2\n\n"
       "## Limits again [[limits: json]]\n\n```json\n",
       "# Settings [[settings]]\n\n## [[limits]]\n\n## North [[north]]\n\n- a: 1\n\n"
       "## Notes [[notes: text]]\n\n- x\n\n  ~~~\n\n## Limits [[limits]]\n\n- my: 2\n\n"
       "## Limits again [[limits: json]]\n\n```json\n"},
      // The maps of a repeated child id that its field does not write at its place wait for
      // the later fields that stood after them: written after those, they would move past a
      // text field's heading, which then ended the section of the maps before it.
      {"a later map of a repeated child stays before the text field heading after it",
       "# [[a]]\n### [[d: K]]\n### [[c: K]]\n### [[d: K]]\n### H [[t]]\n",
       "#  [[a]]\n\n###  [[d: K]]\n\n###  [[c: K]]\n\n###  [[d: K]]\n\n\n## H [[t: text]]\n"},
      {"maps of a repeated child keep their places around a text field and a child written later",
       "# Branches [[branches]]\n## [[notes]]\n## [[limits]]\n- memory: 5\n## [[n]]\n## [[limits]]\n- memory: 4\n"
       "## [[notes]]\n- b: 2\n## Lamp [[lamp: Item]]\n",
       "# Branches [[branches]]\n\n## [[notes]]\n\n##  [[limits]]\n\n- memory: 5\n\n##  [[n: text]]\n\n"
       "##  [[limits]]\n\n- memory: 4\n\n##  [[notes]]\n\n- b: 2\n\n## Lamp [[lamp: Item]]\n"},
  };
  // The cases do not depend on each other: each is parsed from its own text with the same seed, so
  // their order has no effect on the ids drawn. The checks in the loop are not fatal, and one run
  // reports all the cases that fail.
  for (const Case& c : cases) {
    // Ends with each turn, so a message carries the name of one case only.
    SCOPED_TRACE(c.name);
    // Kept in a variable because the second check has to start from what the writer really
    // produced, not from what the table expects.
    const std::string once = format(c.input);
    // Fixes the choice between several texts that would all read back alike. For "#\n- k:v\n\n
    // ;\n##\n\n\nb\n" the expected text has "\\##" in it: the hashes are kept as text after the
    // field, and without the backslash they would open a heading. The run of empty lines after
    // them becomes a single one.
    EXPECT_EQ(once, c.formatted);
    // Separate from the check above, so the two kinds of failure can be told apart. If only the
    // first fails, the output is stable but differs from the table; if only this one fails, the
    // table holds a text that the formatter would change again, and the expected text itself needs
    // another look.
    EXPECT_EQ(format(once), once);
  }
}

// The reader takes a NUL for U+FFFD; code in a list item, which a comment keeps as its
// source, still writes its NULs back as NULs.
TEST(RoundTrip, KeepsNulCharactersOfCodeInListItems) {
  using namespace std::string_literals;
  // The s suffix makes a std::string from the full length of the literal; a plain pointer would
  // end at the NUL, which is why this input is not in the table above. The escape \0 takes in
  // further octal digits, and the b after it is none, so exactly one NUL stands between a and b.
  const std::string input = "# R [[r]]\n- ```\n  a\0b\n  ```\n- e:\n"s;
  // The string passes to the parser as a view with its length, so the NUL does not cut the input
  // short.
  const std::string once = format(input);
  // Two blank lines and the null are the only additions. The expected text needs the suffix as
  // well, or it would end after the a. A NUL written back as U+FFFD would fail here, being three
  // bytes in UTF-8 in place of one.
  EXPECT_EQ(once, "# R [[r]]\n\n- ```\n  a\0b\n  ```\n\n- e: null\n"s);
  // The item has to be recognised as the same code on the second reading too, with its NUL still
  // in place after having been written once.
  EXPECT_EQ(format(once), once);
}

}  // namespace
}  // namespace zymc::rebuild
