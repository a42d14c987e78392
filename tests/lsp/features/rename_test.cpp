#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lsp/features/feature_fixture.hpp"
#include "lsp/features/rename.hpp"
#include "lsp/positions.hpp"
#include "lsp/protocol/write.hpp"
#include "lsp/session/json_answers.hpp"
#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"

namespace zymc::lsp::features {
namespace {

TEST(IdToken, EndsAtABlankADotAColonABracketOrWhiteSpace) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const std::vector<Case> cases = {{"", 0},        {"abc", 3},       {"ab c", 2},  {"ab.c", 2},     {"ab:c", 2},
                                   {"ab]]", 2},    {"a\tb", 1},      {".x", 0},    {"\xC3\xBC\xE2\x80\x83x", 2}};
  for (const Case& c : cases) EXPECT_EQ(id_token_length(c.text), c.length) << c.text;  // U+2003 is white space
}

class RenameTest : public HandlerTest {
 protected:
  std::string prepare(const std::string& rel, std::uint32_t line, std::uint32_t character) {
    const Json answer = handle_prepare_rename(*server_, at(rel, line, character));
    if (answer.is_null()) return "null";
    const Json& r = answer["range"];
    return answer["placeholder"].get<std::string>() + "@" + std::to_string(r["start"]["line"].get<int>()) + ":" +
           std::to_string(r["start"]["character"].get<int>()) + "-" + std::to_string(r["end"]["character"].get<int>());
  }

  Json rename(const std::string& rel, std::uint32_t line, std::uint32_t character, const std::string& new_name) {
    Json params = at(rel, line, character);
    params["newName"] = new_name;
    return handle_rename(*server_, params);
  }

  // The files (relative to the scratch folder) as the edit leaves them: the editor's text for
  // an open file, else the disk's.
  std::map<std::string, std::string> applied(const Json& edit) {
    std::map<std::string, std::string> out;
    for (const auto& [file_uri, edits] : edit["changes"].items()) {
      const std::string rel = file_uri.substr(uri().size() + 1);
      std::string text = opened_.contains(rel) ? opened_[rel] : *workspace::read_utf8_file(path(rel), dir());
      std::vector<std::string> lines = text_lines(text);
      // From the last edit to the first, so that earlier columns stay valid.
      for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        const Json& r = (*it)["range"];
        EXPECT_EQ(r["start"]["line"], r["end"]["line"]);
        std::string& line = lines[r["start"]["line"].get<std::size_t>()];
        const std::size_t from = unicode::utf16_to_byte_offset(line, r["start"]["character"].get<std::size_t>());
        const std::size_t to = unicode::utf16_to_byte_offset(line, r["end"]["character"].get<std::size_t>());
        line = line.substr(0, from) + (*it)["newText"].get<std::string>() + line.substr(to);
      }
      std::string joined;
      for (const std::string& l : lines) joined += l + "\n";
      out[rel] = joined;
    }
    return out;
  }

  void open_file(const std::string& rel, const std::string& text) {
    opened_[rel] = text;
    open(rel, text);
  }

  std::map<std::string, std::string> opened_;
};

TEST_F(RenameTest, PrepareAnswersTheIdUnderTheCursor) {
  const std::string inv = "shop/billing/invoices.zym.md";
  open_file("shop/billing/q.zym.md", "# Q [[q: Query]]\n\n- a: [[#billing:inv1]]\n");
  using Case = PositionCase;
  const std::vector<Case> cases = {
      {inv, 2, 14, "user@2:12-21"},                        // a reference: its own span
      {"shop/billing/q.zym.md", 2, 6, "inv1@2:5-22"},      // qualified: the part after the last ":"
      {"shop/people.zym.md", 0, 0, "user@0:10-26"},        // anywhere on a heading line
      {"shop/people.zym.md", 5, 3, "null"},                // a child whose path is not written there
      {"shop/people.zym.md", 1, 0, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepare(c.file, c.line, c.character), c.answer) << c.file << c.line;
}

// A rename reaches the files the editor has not opened; every use is edited where it
// stands, two uses on one line included, and the result names the new id everywhere.
TEST_F(RenameTest, RenameAcrossAnOpenAndAClosedFile) {
  open_file("shop/people.zym.md", kPeople);
  const Json edit = rename("shop/people.zym.md", 0, 3, "kunde_\xC3\xBC");
  ASSERT_FALSE(edit.is_null());
  EXPECT_EQ(edit.size(), 1u);  // changes only
  std::string people = kPeople;
  people.replace(people.find("[[user:"), 7, "[[kunde_\xC3\xBC:");
  std::string invoices = kInvoices;
  for (std::size_t at = invoices.find("[[#user"); at != std::string::npos; at = invoices.find("[[#user", at + 1)) {
    invoices.replace(at, 7, "[[#kunde_\xC3\xBC");
  }
  EXPECT_EQ(applied(edit), (std::map<std::string, std::string>{{"shop/billing/invoices.zym.md", invoices},
                                                                {"shop/people.zym.md", people}}));

  // Each edit is the id token alone: the shared leading characters are left in place.
  const Json longer = rename("shop/billing/invoices.zym.md", 2, 14, "users");
  const Json& first = longer["changes"][uri("shop/billing/invoices.zym.md")][0];
  EXPECT_EQ(first["range"], protocol::to_json(protocol::line_range(2, 19, 19)));
  EXPECT_EQ(first["newText"], "s");
}

// Only the uses that resolve to the object renamed change, however the workspace's files
// are spread: "[[#box.zed]]" names the owner of the field "zed", not the object "zed".
TEST_F(RenameTest, OnlyUsesThatResolveToTheObjectChange) {
  write("shop/z1.zym.md", "# Zed [[zed: Thing]]\n");
  write("shop/z2.zym.md", "# Box [[box: Thing]]\n\n- zed: 1\n");
  write("shop/z3.zym.md", "# Uses [[uses: Thing]]\n\n- a: [[#box.zed]]\n- b: [[#zed]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  const Json edit = rename("shop/z1.zym.md", 0, 3, "zz");
  ASSERT_FALSE(edit.is_null());
  EXPECT_EQ(applied(edit), (std::map<std::string, std::string>{
                               {"shop/z1.zym.md", "# Zed [[zz: Thing]]\n"},
                               {"shop/z3.zym.md", "# Uses [[uses: Thing]]\n\n- a: [[#box.zed]]\n- b: [[#zz]]\n"}}));
}

// Appending a dotted tail replaces the whole id instead of giving up.
TEST_F(RenameTest, ADottedTailReplacesTheWholeId) {
  const Json edit = rename("shop/billing/invoices.zym.md", 5, 12, "user.more");
  std::string invoices = kInvoices;
  for (std::size_t at = invoices.find("[[#user"); at != std::string::npos; at = invoices.find("[[#user", at + 1)) {
    invoices.replace(at, 7, "[[#user.more");
  }
  std::string people = kPeople;
  people.replace(people.find("[[user:"), 7, "[[user.more:");
  EXPECT_EQ(applied(edit), (std::map<std::string, std::string>{{"shop/billing/invoices.zym.md", invoices},
                                                                {"shop/people.zym.md", people}}));
}

TEST_F(RenameTest, RefusedRenamesAnswerNull) {
  open_file("shop/notes.zym.md", "# Notes [[notes: Note]]\n\n- a: [[#ghost]]\n");
  struct Case {
    std::string file;
    std::uint32_t line;
    std::uint32_t character;
    std::string new_name;
  };
  const std::vector<Case> cases = {
      {"shop/people.zym.md", 0, 3, ""},
      {"shop/people.zym.md", 0, 3, "a b"},
      {"shop/people.zym.md", 0, 3, "a/b"},
      {"shop/people.zym.md", 1, 0, "x"},    // nothing under the cursor
      {"shop/notes.zym.md", 2, 8, "x"},     // an id that names no object
      {"shop/missing.zym.md", 0, 0, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(rename(c.file, c.line, c.character, c.new_name).is_null()) << c.file << " " << c.new_name;
  }
}

}  // namespace
}  // namespace zymc::lsp::features
