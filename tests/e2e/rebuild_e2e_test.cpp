// `zymc rebuild` end to end: reading the document JSON, writing the text, and the
// failures that stop the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::read_file;
using testing::run_zymc;

// Checks zymc's rebuild subcommand, which turns the JSON array written by parse back into document
// text. The main test sends a fixture through parse, rebuild and parse again, then repeats the
// rebuild from and to files and expects the same text. The others cover the empty array and the
// failures, which must end with status 101, a message on standard error and no partial text on
// standard output.
class RebuildE2e : public testing::TempDirTest {};

TEST_F(RebuildE2e, EmptyArrayGivesOneLineFeed) {
  // Blanks, tabs and line breaks around and inside the brackets are legal JSON whitespace and must
  // not change the result.
  for (const char* input : {"[]", " [ ] \n", "\t[]\r\n"}) {
    auto r = run_zymc({"rebuild"}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RebuildE2e, ParsedDocumentComesBackAsTextEndingInOneLineFeed) {
  const std::string parsed = run_zymc({"parse", "-i", fixture_path("cli/people.zym.md"), "-f", "full"}).out;
  auto r = run_zymc({"rebuild"}, parsed);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(ends_with(r.out, "\n"));
  // Together with the check above, this means exactly one line feed at the end.
  EXPECT_FALSE(ends_with(r.out, "\n\n"));
  EXPECT_NE(r.out.find("[[ada: Person]]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[[#ada]]"), std::string::npos) << r.out;

  // The rebuilt text parses to the same objects.
  auto again = run_zymc({"parse", "-f", "full"}, r.out);
  // The number of objects is what is compared here, not their contents.
  EXPECT_EQ(json_of(again.out).size(), json_of(parsed).size());

  // From a file and to a file: the same text, nothing on standard output.
  const std::string input = write("doc.json", parsed);
  auto from_file = run_zymc({"rebuild", "-i", input});
  EXPECT_EQ(from_file.out, r.out);
  auto to_file = run_zymc({"rebuild", "-i", input, "-o", path("doc.zym.md")});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  // Unlike parse, rebuild writes its final line feed to the file too, so the two texts match byte
  // for byte.
  EXPECT_EQ(read_file(path("doc.zym.md")), r.out);
}

TEST_F(RebuildE2e, InputThatIsNotOneJsonArrayStopsWithStatus101) {
  struct Case {
    std::string input;
    // The whole message where the wording is fixed, or just its prefix where the JSON parser's own
    // detail follows.
    std::string err_start;
  };
  const std::vector<Case> cases = {
      {R"({"__id": "a"})", "Failed to parse JSON: expected a JSON array at the top level, found an object\n"},
      {R"("text")", "Failed to parse JSON: expected a JSON array at the top level, found a string\n"},
      {"[1, 2", "Failed to parse JSON: "},
      {"[] trailing", "Failed to parse JSON: "},
      {"[][]", "Failed to parse JSON: "},
      {"", "Failed to parse JSON: "},
      {"[\"caf\xe9\"]", "Failed to read stdin: stream did not contain valid UTF-8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = run_zymc({"rebuild"}, c.input);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, "\n"));
    // For empty text both sides would be npos and compare equal; the check above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST_F(RebuildE2e, UnreadableInputAndUnwritableOutputStopWithStatus101) {
  auto missing = run_zymc({"rebuild", "-i", path("missing.json")});
  EXPECT_EQ(missing.status, 101);
  EXPECT_EQ(missing.err, "Failed to read input file: No such file or directory\n");

  // The input is valid, so the missing directory is the only thing that can fail.
  auto unwritable = run_zymc({"rebuild", "-o", path("no/such/dir/x.zym.md")}, "[]");
  EXPECT_EQ(unwritable.status, 101);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(unwritable.err, "Failed to write output file: No such file or directory\n");
}

}  // namespace
}  // namespace zymc::e2e
