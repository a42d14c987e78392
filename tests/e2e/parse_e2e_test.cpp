// `zymc parse` end to end: the three formats, files and standard input, the output
// options, parsing errors and the failures that stop the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::read_file;
using testing::run_zymc;

// Runs zymc's parse subcommand as a whole and checks exit status, standard output and standard
// error together. Documents come from fixtures or are written into the test's temporary directory,
// and the output is read back as JSON, with find_id picking one object and keys_of giving its
// keys. Key order is part of what is checked, so Json has to keep keys in the order they were
// written. The tests expect status 0 for success, 1 for a document with parsing errors, and 101
// when reading or writing fails.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Returns a pointer into the list, so the list must outlive it and stay unchanged. The first match
// wins, and nullptr means no object has that id. The is_object check comes first because value()
// can only look up a key in an object.
const Json* find_id(const Json& list, const std::string& id) {
  for (const Json& o : list) {
    if (o.is_object() && o.value("__id", "") == id) return &o;
  }
  return nullptr;
}

class ParseE2e : public testing::TempDirTest {};

TEST_F(ParseE2e, EachFormatKeepsItsOwnSystemKeys) {
  const std::string doc = fixture_path("cli/people.zym.md");
  struct Case {
    std::string format;
    std::vector<std::string> present;  // keys of "team.ada"
    // Keys that must not leak in from a richer format. A key named in neither list is not checked,
    // so a new key fails here only once it is listed.
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"minimal", {"__id", "__kind", "role"}, {"__label", "__types", "__line"}},
      {"standard", {"__id", "__label", "__types", "__level", "__comments"}, {"__line", "__positions"}},
      {"full", {"__id", "__label", "__types", "__line", "__positions"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto r = run_zymc({"parse", "-i", doc, "-f", c.format});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Json list = json_of(r.out);
    ASSERT_TRUE(list.is_array());
    const Json* ada = find_id(list, "team.ada");
    // Has to be an ASSERT: the loops below dereference the pointer.
    ASSERT_NE(ada, nullptr) << r.out;
    for (const auto& k : c.present) EXPECT_TRUE(ada->contains(k)) << k;
    for (const auto& k : c.absent) EXPECT_FALSE(ada->contains(k)) << k;
  }
}

// An unknown format word is not an error: it gives the same output as no -f at all. Only the exact
// lower-case words select another format.
TEST_F(ParseE2e, FormatWordsAreExactAndCaseSensitive) {
  const std::string doc = fixture_path("cli/people.zym.md");
  const std::string standard = run_zymc({"parse", "-i", doc}).out;
  const std::string full = run_zymc({"parse", "-i", doc, "--format=full"}).out;
  // If the two outputs were equal, the comparisons below would pass whatever format was chosen.
  ASSERT_NE(standard, full);
  for (const char* word : {"standard", "FULL", "Full", "Minimal", "xml", ""}) {
    EXPECT_EQ(run_zymc({"parse", "-i", doc, "-f", word}).out, standard) << word;
  }
  // The value may be joined to the short option: -ffull reads as -f full.
  EXPECT_EQ(run_zymc({"parse", "-i", doc, "-ffull"}).out, full);
}

TEST_F(ParseE2e, StandardInputFileAndOutputFileAgree) {
  const std::string doc = fixture_path("cli/people.zym.md");
  auto from_file = run_zymc({"parse", "-i", doc, "-f", "full"});
  // The second argument is the child's standard input; with no -i, parse reads the document from
  // there.
  auto from_stdin = run_zymc({"parse", "-f", "full"}, read_file(doc));
  auto again = run_zymc({"parse", "-i", doc, "-f", "full"});
  ASSERT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out, from_stdin.out);
  EXPECT_EQ(from_file.out, again.out);  // generated ids are the same on every run
  // Checked before the file comparison below, which cuts exactly one character off this text.
  ASSERT_TRUE(ends_with(from_file.out, "]\n"));

  auto to_file = run_zymc({"parse", "-i", doc, "-f", "full", "-o", path("out.json")});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  // The line feed after the closing bracket belongs to standard output only. If the output is n
  // bytes long, the file holds the first n - 1.
  EXPECT_EQ(read_file(path("out.json")), from_file.out.substr(0, from_file.out.size() - 1));

  // An existing file is replaced whole.
  write("old.json", std::string(10000, 'x'));
  // The old file is filled with 10000 letters x, so a write that did not truncate would leave some
  // behind. This needs a fixture whose own output contains no letter x.
  run_zymc({"parse", "-i", doc, "-o", path("old.json"), "--no-pretty"});
  EXPECT_EQ(read_file(path("old.json")).find('x'), std::string::npos);
}

TEST_F(ParseE2e, NoPrettyWritesOneLineOfTheSameJson) {
  const std::string doc = fixture_path("cli/people.zym.md");
  auto pretty = run_zymc({"parse", "-i", doc});
  auto compact = run_zymc({"parse", "-i", doc, "--no-pretty"});
  ASSERT_EQ(compact.status, 0);
  ASSERT_TRUE(ends_with(compact.out, "\n"));
  // The first line feed is also the last byte, so the whole array is on one line.
  EXPECT_EQ(compact.out.find('\n'), compact.out.size() - 1);
  // Compact form puts no blank after a colon. The search also looks inside strings, so no value in
  // the fixture may contain a colon followed by a blank.
  EXPECT_EQ(compact.out.find(": "), std::string::npos);
  EXPECT_EQ(json_of(compact.out), json_of(pretty.out));
  // Pins the indentation: objects at two blanks, keys at four, with "__id" as the first key.
  EXPECT_NE(pretty.out.find("\n  {\n    \"__id\": \"team\""), std::string::npos) << pretty.out;
}

TEST_F(ParseE2e, LongDocumentsAreWrittenAsOneArray) {
  // Objects are written a batch at a time: the separators between batches and pieces,
  // the two forms and both destinations must still make one array.
  std::string text;
  // Each round adds one small object; for i = 7 the text is "# O7 [[o7: T]]" followed by "- v: 1".
  for (int i = 0; i < 9000; ++i) text += "# O" + std::to_string(i) + " [[o" + std::to_string(i) + ": T]]\n- v: 1\n";
  // This last heading causes a parsing error, so the runs end with status 1 and the error is also
  // the last part of a long output.
  text += "# Bad [[x: __Document]]\n";
  write("long.zym.md", text);
  auto pretty = run_zymc({"parse", "-i", path("long.zym.md")});
  auto compact = run_zymc({"parse", "-i", path("long.zym.md"), "--no-pretty"});
  auto to_file = run_zymc({"parse", "-i", path("long.zym.md"), "--no-pretty", "-o", path("long.json")});
  ASSERT_EQ(compact.status, 1);
  EXPECT_EQ(pretty.status, 1);
  EXPECT_EQ(to_file.status, 1);
  EXPECT_EQ(to_file.err, compact.err);
  const Json list = json_of(compact.out);
  ASSERT_TRUE(list.is_array());
  // 9000 good objects plus one for the bad heading.
  EXPECT_EQ(list.size(), 9001u);
  EXPECT_EQ(json_of(pretty.out), list);
  EXPECT_EQ(read_file(path("long.json")) + "\n", compact.out);

  // Empty input is a valid document with no objects. The second option leaves pretty printing on,
  // so both forms are covered.
  for (const char* form : {"--no-pretty", "--no-comments"}) {
    auto empty = run_zymc({"parse", form}, "");
    EXPECT_EQ(empty.out, "[]\n") << form;
    EXPECT_EQ(empty.status, 0);
  }
}

// Removing "__comments" does not shift the later keys: the last key takes the freed place. For
// example, a, __comments, b, c becomes a, c, b.
TEST_F(ParseE2e, NoCommentsMovesEachObjectsLastKeyIntoThePlace) {
  const std::string doc = fixture_path("cli/people.zym.md");
  Json with = json_of(run_zymc({"parse", "-i", doc}).out);
  Json without = json_of(run_zymc({"parse", "-i", doc, "--no-comments"}).out);
  // The loop uses one index for both arrays, so they must have the same length.
  ASSERT_EQ(with.size(), without.size());
  std::size_t had_comments = 0;
  for (std::size_t i = 0; i < with.size(); ++i) {
    std::vector<std::string> expected = keys_of(with[i]);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      if (expected[k] != "__comments") continue;
      ++had_comments;
      // When "__comments" is itself the last key, this assigns it to itself and pop_back then
      // simply removes it.
      expected[k] = expected.back();
      expected.pop_back();
      break;
    }
    EXPECT_EQ(keys_of(without[i]), expected) << i;
  }
  EXPECT_GE(had_comments, 2u);  // the fixture must exercise the move
  const Json* ada = find_id(without, "team.ada");
  ASSERT_NE(ada, nullptr);
  // A literal order, independent of the computed one above, so a change that altered both outputs
  // alike would still be noticed.
  EXPECT_EQ(keys_of(*ada), (std::vector<std::string>{"__id", "__local_id", "__label", "__kind", "__parent",
                                                      "__parent_field", "__level", "role", "since", "active",
                                                      "__types"}));
}

TEST_F(ParseE2e, ParsingErrorsAreWrittenThenReportedWithStatusOne) {
  const std::string doc = fixture_path("cli/errors.zym.md");
  const std::string message =
      "error: document has 2 parsing error(s); see the __ParsingError objects in the output\n";
  auto r = run_zymc({"parse", "-i", doc});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message);
  Json list = json_of(r.out);
  std::size_t errors = 0;
  // The comparison is a bool that adds 0 or 1. The default "" covers objects without a "__kind".
  for (const Json& o : list) errors += o.value("__kind", "") == "__ParsingError";
  EXPECT_EQ(errors, 2u);

  auto to_file = run_zymc({"parse", "-i", doc, "-o", path("errors.json"), "--no-pretty"});
  EXPECT_EQ(to_file.status, 1);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, message);
  // Parsing errors do not hold back the output: the file has the same objects as standard output,
  // error objects included.
  EXPECT_EQ(json_of(read_file(path("errors.json"))), list);
}

TEST_F(ParseE2e, UnreadableInputAndUnwritableOutputStopWithStatus101) {
  // Byte 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence. A line feed follows
  // instead, so the text is invalid.
  const std::string invalid = write("invalid.zym.md", "# Title\n- name: caf\xe9\n");
  const std::string errors_doc = fixture_path("cli/errors.zym.md");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;  // whole standard error, or its beginning when it ends in ": "
  };
  const std::vector<Case> cases = {
      {{"parse", "-i", path("missing.zym.md")}, "", "Failed to read input file: No such file or directory\n"},
      {{"parse", "-i", dir().string()}, "", "Failed to read input file: Is a directory\n"},
      {{"parse", "-i", invalid}, "", "Failed to read input file: stream did not contain valid UTF-8\n"},
      {{"parse"}, "# Title\n- name: caf\xe9\n", "Failed to read stdin: stream did not contain valid UTF-8\n"},
      {{"parse", "-i", fixture_path("cli/people.zym.md"), "-o", path("no/such/dir/out.json")}, "",
       "Failed to write output file: No such file or directory\n"},
      // The write comes before the count of parsing errors: 101, not 1.
      {{"parse", "-i", errors_doc, "-o", path("no/such/dir/out.json")}, "",
       "Failed to write output file: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto r = run_zymc(c.args, c.input);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// A full device accepts the open and refuses the write: the failure is reported, not lost.
TEST_F(ParseE2e, WritesThatFailOnAFullDeviceAreReported) {
  // The device exists on Linux but not on every system, so the test is skipped rather than failed
  // elsewhere.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string doc = fixture_path("cli/people.zym.md");
  auto to_file = run_zymc({"parse", "-i", doc, "-o", "/dev/full"});
  EXPECT_EQ(to_file.status, 101);
  EXPECT_EQ(to_file.err, "Failed to write output file: No space left on device\n");

  // Each entry starts with a blank because it is appended directly to the program's path.
  for (const std::string& args : std::vector<std::string>{" parse -i " + doc, " --version", " --help"}) {
    // A shell is needed to redirect standard output to the device; standard error is still
    // captured. The command line is not quoted, so the paths must hold no blanks or shell
    // characters.
    auto to_stdout = testing::run_program({"sh", "-c", std::string(ZYMC_BINARY) + args + " > /dev/full"});
    EXPECT_EQ(to_stdout.status, 101) << args;
    EXPECT_EQ(to_stdout.err, "Failed to write to stdout: No space left on device\n") << args;
  }
}

}  // namespace
}  // namespace zymc::e2e
