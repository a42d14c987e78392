#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/document.hpp"
#include "lsp/positions.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {
namespace {

// Spans keep the target without its "#", their line and UTF-16 columns; the id index
// points at the last object of an id.
TEST(OpenDocument, SpansAndIdIndex) {
  const OpenDocument doc = build_open_document(
      "# Users [[users: Table]]\n\n- owner: \xF0\x9F\x98\x80 [[#people:bob]]\n- x: [[#users.name]]\n\n"
      "# Again [[users]]\n",
      std::string("shop"));
  ASSERT_EQ(doc.reference_spans.size(), 2u);
  EXPECT_EQ(doc.reference_spans[0], (ReferenceSpan{"people:bob", "namespace", 3, 12, 27}));
  EXPECT_EQ(doc.reference_spans[1].target, "users.name");
  EXPECT_EQ(doc.workspace_id, "shop");
  const Json* users = find_object_by_id(doc, "users");
  ASSERT_NE(users, nullptr);
  EXPECT_EQ((*users)["__label"], "Again");
}

TEST(OpenDocument, FindsAChildByItsLocalId) {
  const OpenDocument doc = build_open_document("# User [[user]]\n\n## Address [[address: Place]]\n", std::nullopt);
  const Json* address = find_object_by_id(doc, "address");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ((*address)["__id"], "user.address");
  EXPECT_EQ(find_object_by_id(doc, "ddress"), nullptr);
  EXPECT_EQ(find_object_by_id(build_open_document("", std::nullopt), "x"), nullptr);
}

TEST(OpenDocument, ChildForFieldAndReadmeNames) {
  Json child = Json::object();
  child["__id"] = "role";
  child["__parent"] = "[[#p]]";
  child["__parent_field"] = "other";
  EXPECT_TRUE(is_child_for_field(child, "p", "role"));
  EXPECT_TRUE(is_child_for_field(child, "p", "other"));
  EXPECT_FALSE(is_child_for_field(child, "q", "role"));
  EXPECT_FALSE(is_child_for_field(Json::object(), "p", "role"));
  for (const char* name : {"readme.zym.md", "README.ZYM.MD", "Readme.Zym.Md"}) EXPECT_TRUE(is_readme_file(name));
  for (const char* name : {"readme.zym.md.bak", "myreadme.zym.md", "readme.md"}) EXPECT_FALSE(is_readme_file(name));
}

TEST(Positions, AnchorColumns) {
  struct Case {
    std::string line;
    std::string id;
    std::pair<std::uint32_t, std::uint32_t> columns;
  };
  const std::vector<Case> cases = {
      {"## Users [[users: Table]]", "users", {9, 25}},
      {"## Users [[users: Table]]", "user", {0, 25}},  // [[user is followed by "s"
      {"## X [[x]] tail", "x", {5, 10}},
      {"## \xF0\x9F\x98\x80 [[x]]", "x", {6, 11}},  // the emoji is two columns
      {"## X [[x", "x", {0, 8}},
      {"", "x", {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(anchor_columns(c.line, c.id), c.columns) << c.line << " / " << c.id;
}

TEST(Positions, KindUnderTheCursor) {
  const std::string text = "## User [[user: User]]\n[[user]] [[a:]]\r\nx";
  struct Case {
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::string> kind;
  };
  const std::vector<Case> cases = {
      {0, 16, "User"}, {0, 20, "User"}, {0, 11, std::nullopt}, {0, 21, std::nullopt}, {0, 22, std::nullopt},
      {1, 3, std::nullopt},  // no ":"
      {1, 13, ""},           // [[a:]] just before the brackets
      {3, 0, std::nullopt},  // past the last line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_at_position(text, c.line, c.character), c.kind) << c.line << ":" << c.character;
  }
  EXPECT_EQ(kind_at_position("x\n", 1, 0), std::nullopt);  // a final line feed opens no line
}

TEST(Positions, ColumnsOfByteCuts) {
  const std::string line = "a\xE6\x97\xA5\xF0\x9F\x98\x80z";  // a 日 😀 z
  EXPECT_EQ(utf16_column_at(line, 0), 0u);
  EXPECT_EQ(utf16_column_at(line, 2), 2u);  // inside 日: it counts
  EXPECT_EQ(utf16_column_at(line, 4), 2u);
  EXPECT_EQ(utf16_column_at(line, 5), 4u);  // inside 😀: both units count
  EXPECT_EQ(utf16_column_at(line, 99), 5u);
  EXPECT_EQ(object_line(Json::parse(R"({"__line": 0})")), 0u);
  EXPECT_EQ(object_line(Json::parse(R"({"__line": 7})")), 6u);
  EXPECT_EQ(object_line(Json::parse(R"({"__line": -3})")), 0u);
}

// The windows a cursor stands in: the text before it, the id of the annotation holding it,
// the reference span under it and the objects on its line.
TEST(Positions, CursorWindows) {
  const std::string line = "x \xF0\x9F\x98\x80 [[#a";  // x 😀 [[#a
  struct Before {
    std::uint32_t character;
    std::string text;
  };
  for (const Before& c : std::vector<Before>{{0, ""}, {1, "x"}, {3, "x \xF0\x9F\x98\x80"}, {4, "x \xF0\x9F\x98\x80"},
                                             {99, line}}) {
    EXPECT_EQ(text_before(line, c.character), c.text) << c.character;  // 3 splits the emoji: it is kept
  }

  const std::string heading = "## P\xC3\xA9 [[pump1: Device]] [[b]] [[#ref]] [[]]";
  struct Id {
    std::uint32_t character;
    std::optional<std::string> id;
  };
  const std::vector<Id> ids = {
      {6, std::nullopt}, {7, std::nullopt},  // on the brackets
      {8, "pump1"},      {13, "pump1"},      // from the id's first character to the ":"
      {15, std::nullopt},                    // on the Kind
      {24, std::nullopt}, {26, "b"},  {27, "b"}, {28, std::nullopt},  // [[b]] up to its first "]"
      {33, std::nullopt},                                             // a reference
      {41, ""},                                                       // "[[]]" on its first "]"
  };
  for (const Id& c : ids) EXPECT_EQ(annotation_id_at(heading, c.character), c.id) << c.character;

  const OpenDocument doc = build_open_document("# A [[a: T]]\n\n- x: [[#b]][[#c]]\n\n## B [[b: T]]\n", std::nullopt);
  struct At {
    std::uint32_t line;
    std::uint32_t character;
    std::optional<std::string> target;
  };
  const std::vector<At> at = {{2, 5, "b"}, {2, 11, "b"}, {2, 12, "c"}, {2, 17, "c"}, {2, 18, std::nullopt},
                              {3, 5, std::nullopt}, {1, 5, std::nullopt}};
  for (const At& c : at) {
    const ReferenceSpan* span = reference_at(doc, c.line, c.character);
    EXPECT_EQ(span ? std::optional<std::string>(span->target) : std::nullopt, c.target) << c.line << ":" << c.character;
  }
  const auto on_line = objects_on_line(doc, 4);
  ASSERT_EQ(on_line.size(), 1u);
  EXPECT_EQ((*on_line[0])["__id"], "a.b");
  EXPECT_TRUE(objects_on_line(doc, 3).empty());
}

TEST(LogLines, QuotedForm) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
      {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
      {"\x01\x7F\xE2\x80\xA8", "\"\\u{1}\\u{7f}\\u{2028}\""},           // controls and the line separator
      {"\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9 \xF0\x9F\x98\x80\""},   // printable text stays
      {"\xFF", "\"\xEF\xBF\xBD\""},                                       // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(log_quoted(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zymc::lsp
