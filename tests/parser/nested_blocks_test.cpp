// Blocks nested in a block quote or a list under an object are kept exactly once: the
// quote's (or the list's) whole source becomes the comment, and the blocks inside it add
// nothing of their own. A heading inside a valued field item is a nested block too: it
// must not close the object and take the item's field with it. Blocks that make no text
// of their own (HTML blocks, link reference definitions, paragraphs of inline HTML, list
// items with no text) are kept as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/document_lookup.hpp"

namespace zymc::parser::test {
namespace {

Json comments_of(const Json& doc, const std::string& id) {
  for (const Json& o : doc)
    if (o.is_object() && o.value("__id", Json()) == Json(id)) return o.value("__comments", Json::array());
  return Json();
}

TEST(NestedBlocks, NestedBlocksAreKeptOnceWithTheirContainer) {
  struct Case {
    const char* name;
    std::string body;      // after the object's heading and its field line
    std::string expected;  // compact JSON of "__comments"
  };
  const std::vector<Case> cases = {
      {"code block in a quote", "> ```\n> x\n> ```\n",
       R"([{"after":"a","content":"> ```\n> x\n> ```"}])"},
      {"indented code in a quote", ">     code\n> text\n",
       R"([{"after":"a","content":">     code\n> text"}])"},
      {"rule in a quote", "> one\n> ***\n> two\n", R"([{"after":"a","content":"> one\n> ***\n> two"}])"},
      {"quote in a list item kept as list lines", "1.  A paragraph\n\n    > A quote.\n",
       R"([{"after":"a","content":"1.  A paragraph\n\n    > A quote."}])"},
      {"quote in a field item without value stays a comment after that field",
       "- b:\n  > q\n- c: 2\n", R"([{"after":"b","content":"> q"}])"},
      {"HTML block in the body", "<div>\n*x*\n</div>\n",
       R"([{"after":"a","content":"<div>\n*x*\n</div>"}])"},
      {"HTML block joins the comment before it", "Text.\n\n<!-- note -->\n",
       R"([{"after":"a","content":"Text.\n\n<!-- note -->"}])"},
      {"paragraph of inline HTML only", "<a><b>\n",
       R"([{"after":"a","content":"<a><b>"}])"},
      {"paragraph of an image without alt text", "![](/url)\n",
       R"j([{"after":"a","content":"![](/url)"}])j"},
      {"link reference definitions alone", "[x]: /url\n[y]: /other 'title'\n",
       R"([{"after":"a","content":"[x]: /url\n[y]: /other 'title'"}])"},
      {"definition between paragraphs, kept once", "See [x].\n\n[x]: /url\n\nMore.\n",
       R"([{"after":"a","content":"See [x].\n\n[x]: /url"},{"after":"a","content":"More."}])"},
      {"item holding only a nested list keeps its marker", "- - foo\n",
       R"([{"after":"a","content":"- - foo"}])"},
      {"empty item", "- x\n-\n- y\n", R"([{"after":"a","content":"- x\n-\n- y"}])"},
      {"item holding only a rule", "- Foo\n- * * *\n",
       R"([{"after":"a","content":"- Foo\n- * * *"}])"},
      {"item holding only an HTML block", "- <div>\n- foo\n",
       R"([{"after":"a","content":"- <div>\n- foo"}])"},
      // A block the item's text does not hold opens it: the text after the block is no
      // field, which would lose the block.
      {"item opening with a heading before a field line", "- ## co\n  b: 2\n",
       R"([{"after":"a","content":"- ## co\n  b: 2"}])"},
      {"item opening with an underlined heading before a field line", "- co\n  ---\n  b: 2\n",
       R"([{"after":"a","content":"- co\n  ---\n  b: 2"}])"},
      {"item opening with a rule before a field line", "- ***\n  b: 2\n",
       R"([{"after":"a","content":"- ***\n  b: 2"}])"},
      {"item opening with an HTML block before a field line", "- <!-- c -->\n  b: 2\n",
       R"([{"after":"a","content":"- <!-- c -->\n  b: 2"}])"},
      {"definition before a paragraph", "[x]: /url\nSee [x].\n",
       R"([{"after":"a","content":"[x]: /url"},{"after":"a","content":"See [x]."}])"},
      {"paragraph continuing a definition after a quote stays on the line under it",
       "> q\n\n[x]: /url\n-\nSee [x].\n", R"([{"after":"a","content":"> q\n\n[x]: /url\n-\nSee [x]."}])"},
      {"paragraph after a definition and a blank line stays apart", "> q\n\n[x]: /url\n\n-\nSee [x].\n",
       R"([{"after":"a","content":"> q\n\n[x]: /url\n\n-\n\nSee [x]."}])"},
      {"fenced block after the nested list of an item kept as list lines", "After\n\n- a: |\n  - b\n  ```\n  c\n  ```\n",
       R"([{"after":"a","content":"After"},{"after":"a","content":"- a: |\n  - b\n  ```\n  c\n  ```"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json doc = parse_as("## Host [[host: Thing]]\n- a: 1\n\n" + c.body, OutputFormat::Full);
    EXPECT_EQ(json::dump(comments_of(doc, "host"), false), c.expected);
  }
}

// An indented code block kept as a comment keeps its first line's indentation, so that
// it reads back as code and not as a paragraph.
TEST(NestedBlocks, IndentedCodeCommentKeepsItsIndentation) {
  const Json doc =
      parse_as("## Host [[host: Thing]]\nText.\n\n    code one\n      code two\n\n", OutputFormat::Full);
  EXPECT_EQ(json::dump(comments_of(doc, "host"), false),
            R"([{"after":"__self","content":"Text.\n\n    code one\n      code two"}])");
}

TEST(NestedBlocks, HeadingInsideAValuedFieldItemKeepsTheField) {
  for (const char* body : {"- a: 1\n\n  # foo\n", "- a: 1\n\n  Foo\n  ---\n"}) {
    SCOPED_TRACE(body);
    const Json doc = parse_as(std::string("## Host [[host: Thing]]\n") + body, OutputFormat::Full);
    const std::string host = object_text(doc, "host");
    EXPECT_NE(host.find(R"("a":1)"), std::string::npos) << host;
    const std::vector<std::string> errors = error_texts(doc);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(R"("type":"block_in_inline_field")"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(R"("line":4)"), std::string::npos) << errors[0];
  }
}

// Every block nested in a valued field item is kept: the first one and all that follow it
// in the same item become one comment after the field, reported once. Before, only the
// first block was kept; a later list took the field with it and later paragraphs vanished.
TEST(NestedBlocks, AllBlocksNestedInAValuedFieldItemAreKept) {
  struct Case {
    const char* name;
    std::string items;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"code block then list then paragraph", "- a: 1\n\n  ```\n  x\n  ```\n\n  - one\n\n  more\n",
       "```\nx\n```\n\n- one\n\nmore"},
      {"HTML block then list", "- a: 1\n\n    <a/>\n    *hi*\n\n    - one\n", "<a/>\n*hi*\n\n- one"},
      {"two paragraphs", "- a: 1\n\n  one\n\n  two\n", "one\n\ntwo"},
      // Kept in the form they read back as: blocks that followed each other directly are
      // set apart, a lazy line does not keep the others indented, an open fence or HTML
      // comment is closed.
      {"HTML block interrupting a paragraph", "- a: 1\n\n  ;\n  <!--\n", ";\n\n<!--\n-->"},
      {"paragraph with a lazy line", "- a: 1\n\n  e\n\n    f\ng\n", "e\n\nf\ng"},
      {"fence left open by the item's end", "- a: 1\n\n  ```\n  x\n", "```\nx\n```"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json doc = parse_as("## Host [[host: Thing]]\n" + c.items, OutputFormat::Standard);
    const std::string host = object_text(doc, "host");
    EXPECT_NE(host.find(R"("a":1)"), std::string::npos) << host;
    Json expected = Json::array();
    Json comment = Json::object();
    comment["after"] = "a";
    comment["content"] = c.content;
    expected.push_back(comment);
    EXPECT_EQ(json::dump(comments_of(doc, "host"), false), json::dump(expected, false));
    const std::vector<std::string> errors = error_texts(doc);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(R"("type":"block_in_inline_field")"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(R"("line":4)"), std::string::npos) << errors[0];
  }
}

// One line of nested list markers or quote marks under an object is the object's comment,
// kept as written, however deep it nests. Each item nested on the line of its enclosing
// item's marker used to note a marker line of its own, indented by its depth: a line of N
// markers held about 1.5 * N * N bytes (20,000 markers, 40 KB of input: 0.85 GB).
TEST(NestedBlocks, OneDeeplyNestedLineIsOneComment) {
  constexpr std::size_t kDepth = 30000;
  struct Case {
    const char* name;
    std::string piece;
  };
  const std::vector<Case> cases = {
      {"bullet lists", "- "},
      {"ordered lists", "1. "},
      {"bullets of every kind", "* - + "},
      {"block quotes", "> "},
      {"quotes and lists", "> - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    line.reserve(c.piece.size() * kDepth + 1);
    for (std::size_t i = 0; i < kDepth; ++i) line += c.piece;
    line += "x";
    const Json doc = parse_as("## A [[big: T]]\n\n" + line + "\n", OutputFormat::Full);
    EXPECT_TRUE(error_texts(doc).empty());
    Json expected = Json::array();
    Json comment = Json::object();
    comment["after"] = "__self";
    comment["content"] = line;
    expected.push_back(comment);
    EXPECT_TRUE(comments_of(doc, "big") == expected);
  }
}

// The lines after such a line: lazy lines continue its text, blank lines end it, and the
// text after them is a comment of its own; quote marks take the blank lines and the text
// after them into the same comment. The block structure used to walk every open item again
// for each of those lines.
TEST(NestedBlocks, BlankAndLazyLinesAfterADeeplyNestedLine) {
  constexpr std::size_t kDepth = 20000;
  constexpr std::size_t kLines = 1000;
  struct Case {
    const char* name;
    std::string piece;
    bool quoted;
  };
  const std::vector<Case> cases = {
      {"bullet lists", "- ", false},
      {"ordered lists", "1. ", false},
      {"bullets of every kind", "* - + ", false},
      {"quotes and lists", "> - ", true},
  };
  std::string lazy;
  std::string blanks;
  for (std::size_t i = 0; i < kLines; ++i) {
    lazy += "\nlazy";
    blanks += "\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line;
    for (std::size_t i = 0; i < kDepth; ++i) line += c.piece;
    line += "x";
    const Json doc = parse_as("## A [[big: T]]\n\n" + line + lazy + blanks + "\nafter\n", OutputFormat::Full);
    EXPECT_TRUE(error_texts(doc).empty());
    Json expected = Json::array();
    Json comment = Json::object();
    comment["after"] = "__self";
    comment["content"] = c.quoted ? line + lazy + "\n\nafter" : line + lazy;
    expected.push_back(comment);
    if (!c.quoted) {
      comment["content"] = "after";
      expected.push_back(comment);
    }
    EXPECT_TRUE(comments_of(doc, "big") == expected) << json::dump(comments_of(doc, "big"), false).substr(0, 300);
  }
}

}  // namespace
}  // namespace zymc::parser::test
