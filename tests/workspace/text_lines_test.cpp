// The lines kept as context for the reference scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workspace/root_loader.hpp"
#include "workspace/text_lines.hpp"

namespace zymc::workspace {
namespace {

// Exactly the lines that hold a backtick and a "[[" (where a reference may stand in inline
// code) are kept, numbered and cut as `split_lines` numbers and cuts them.
TEST(CodeLines, AreTheSplitLinesThatHoldABacktickAndBrackets) {
  const std::vector<std::string> texts = {"",
                                          "`[[",
                                          "a`\n[[b\n",
                                          "a[[\r\nb`[[\r\n",
                                          "`a[[\n\n`b[[",
                                          "x`[[\r\r\n",
                                          "\n`[[\n",
                                          "a`[[\rb\n\nc",
                                          "no code [[\r\n",
                                          "one\ntwo`[[\r",
                                          "`[[#x]]`\r\n",
                                          "[`[\n",
                                          "\xC3\xA9`[[\n\n\n``\n"};
  for (const std::string& text : texts) {
    // The expected result is filtered from `split_lines`, so the two functions must agree on every
    // line ending, including a lone "\r".
    const std::vector<std::string> all = split_lines(text);
    std::vector<std::uint32_t> numbers;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].find('`') == std::string::npos || all[i].find("[[") == std::string::npos) continue;
      // Numbers start at 1, so "one\ntwo`[[\r" yields number 2 with the text "two`[[".
      numbers.push_back(static_cast<std::uint32_t>(i + 1));
      lines.push_back(all[i]);
    }
    const CodeLines got = code_lines(text);
    EXPECT_EQ(got.numbers, numbers) << text;
    EXPECT_EQ(got.lines, lines) << text;
  }
}

TEST(CodeLines, TableFindsLinesByFileAndNumber) {
  const CodeLines a = code_lines("# A\n- x: it`s [[#gone]]\r\nplain\n`b` [[#c]]\n");
  // No line here qualifies, so this file enters the table with nothing to find.
  const CodeLines b = code_lines("plain only\n");
  CodeLineTable table;
  table.add("dir/a.zym.md", a);
  table.add("b.zym.md", b);
  // The "\r\n" ending is not part of the stored text.
  EXPECT_EQ(table.line("dir/a.zym.md", 2), "- x: it`s [[#gone]]");
  EXPECT_EQ(table.line("dir/a.zym.md", 4), "`b` [[#c]]");
  EXPECT_FALSE(table.line("dir/a.zym.md", 3).has_value());  // no backtick
  // Zero is below the first line number and 5 is past the last of the four lines; both give no
  // value instead of failing.
  EXPECT_FALSE(table.line("dir/a.zym.md", 0).has_value());
  EXPECT_FALSE(table.line("dir/a.zym.md", 5).has_value());
  EXPECT_FALSE(table.line("b.zym.md", 1).has_value());
  // Lookup needs the whole path as added, so the bare file name does not match "dir/a.zym.md".
  EXPECT_FALSE(table.line("a.zym.md", 2).has_value());
}

}  // namespace
}  // namespace zymc::workspace
