// Input that once hung, killed or fooled the program: endless queries, batches and pings
// on the MCP server, text after a JSON value, mistyped paths and lone files, and the
// schema read through pragma table functions.
#include <algorithm>
#include <chrono>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::run_zymc;

// Feeds the program awkward input and checks that each run ends with an exact status and a clear
// message. The first test is a table of runs: sessions with the MCP server, built from query_call
// and ping, and plain commands with bad paths or files. The second makes output writes fail part
// way and checks that the old file survives. This constant is only the start of a statement: its
// recursive table has no end, so a SELECT that counts it never finishes unless interrupted.
const std::string kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";

std::string query_call(int id, const std::string& sql) {
  return tool_call(id, "zymc_query_sql", {{"path", fixture_path("mcp/ws")}, {"sql", sql}});
}

// The id is inserted as raw JSON, so a string id must bring its own quotes: 2 for a number,
// "\"early\"" for a string.
std::string ping(const std::string& id) { return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})"; }

// A final line feed does not open another line: "a\nb\n" and "a\nb" both give two lines, and empty
// text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

class Reliability : public testing::TempDirTest {
 protected:
  // Only names a path and creates nothing, which is how the table gets a path that does not exist.
  std::string at(const std::string& relative) const { return path(relative).string(); }
  std::string put(const std::string& relative, const std::string& bytes) const {
    return write(relative, bytes).string();
  }
};

TEST_F(Reliability, BadInputGetsAClearAnswerAndNothingHangs) {
  // The reference points to an id defined nowhere, so validating this file alone must report it.
  put("lone/a.zym.md", "# A [[a1: Thing]]\n\n- to: [[#nope]]\n");
  put("lone/latin1.zym.md", "# Caf\xe9 [[c1: Thing]]\n");
  const std::string missing = at("no-such-dir");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    // Standard input, which may hold NUL bytes. A literal containing one needs an explicit length,
    // as in the rebuild case: 2 + 1 + 8 = 11 bytes. Without it the string would stop at the NUL.
    std::string input;
    // A failed query does not end the server, so its sessions still expect 0. A broken reference
    // gives 1, an unusable path 2, and a rebuild failure 101.
    int status;
    std::vector<std::string> out_has;  // every one appears on standard output
    // Catches extra or missing answers that the piece search would not notice. In the batch case
    // the four lines are the answer to initialize, one array for the mixed batch, one error for
    // the empty batch and the last ping; the batch holding only a notification adds none.
    std::size_t out_lines;             // lines on standard output
    std::string err;                   // standard error, exactly
    // The endless query uses 5 + 25: the server's limit of 5 seconds plus 25 for starting up and
    // slow machines.
    int seconds = 0;                   // when set: answered within this many seconds
    std::vector<std::string> out_has_one = {};  // when set: at least one appears on standard output
  };
  // In the case of the large result, each row holds 1,000,000 bytes, so 268 rows (268,000,000)
  // stay below the bound of 268,435,456 and the 269th passes it. The 300 rows asked for are
  // therefore enough. Where a ping follows a failing query, its answer shows that the server went
  // on working.
  const std::vector<Case> cases = {
      {"endless query, then a ping",
       {"mcp"},
       session({query_call(1, kEndless + "SELECT count(*) FROM c"), ping("2")}),
       0,
       {R"({"jsonrpc":"2.0","id":2,"result":{}})",
        R"(\"message\":\"query execution error: query interrupted: time limit of 5 s exceeded\"}}"}],"isError":true})"},
       3,
       "",
       5 + 25},
      // A few rows beyond the bound. A sanitized build on a busy machine can take longer to
      // collect them than the time limit allows; either limit's error is a clear answer.
      {"a result too large to collect",
       {"mcp"},
       session({query_call(1, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300) "
                              "SELECT CAST(zeroblob(1000000) AS TEXT) FROM c"),
                ping("2")}),
       0,
       {R"({"jsonrpc":"2.0","id":2,"result":{}})"},
       3,
       "",
       0,
       {R"(query execution error: result larger than 268435456 bytes)",
        R"(query execution error: query interrupted: time limit of 5 s exceeded)"}},
      {"a batch: answers in one array, none for notifications",
       {"mcp"},
       session({"[" + ping("1") + R"(,{"jsonrpc":"2.0","method":"notifications/progress"},5,)" +
                    query_call(2, "SELECT name FROM pragma_table_info('edges') LIMIT 1") + "]",
                "[" + std::string(R"({"jsonrpc":"2.0","method":"notifications/progress"})") + "]", "[]", ping("3")}),
       0,
       {R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}},{"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\"items\":[{\"name\":\"source_id\"}],)",
        "\n" R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})" "\n",
        R"({"jsonrpc":"2.0","id":3,"result":{}})"},
       4,
       ""},
      {"a ping before the handshake is confirmed",
       {"mcp"},
       kInitialize + "\n" + ping("\"early\"") + "\n" + kInitialized + "\n" + ping("\"late\"") + "\n",
       0,
       {R"({"jsonrpc":"2.0","id":"early","result":{}})", R"({"jsonrpc":"2.0","id":"late","result":{}})"},
       3,
       ""},
      {"text after a NUL byte, to the server",
       {"mcp"},
       session({ping("1") + std::string(1, '\0') + "junk", ping("2")}),
       0,
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
        R"({"jsonrpc":"2.0","id":2,"result":{}})"},
       3,
       ""},
      {"text after a NUL byte, to rebuild",
       {"rebuild"},
       std::string("[]\0trailing", 11),
       101,
       {},
       0,
       "Failed to parse JSON: syntax error: unexpected NUL byte at offset 2\n"},
      {"the schema through pragma table functions",
       {"mcp"},
       session({query_call(1, "SELECT name FROM pragma_table_info('objects') WHERE name = '__id'"),
                query_call(2, "SELECT count(*) AS n FROM pragma_optimize")}),
       0,
       {R"(\"items\":[{\"name\":\"__id\"}])", R"(\"message\":\"statement is not read-only: Pragma\")"},
       3,
       "[Core][SECURITY][security-rejection] INV-2 read-only denied: statement is not read-only: Pragma\n"},
      {"validate: a mistyped path", {"workspace", "validate", missing}, "", 2, {}, 0,
       "error: path does not exist: " + missing + "\n"},
      {"workspace parse: a mistyped path", {"workspace", "parse", missing}, "", 2, {}, 0,
       "error: path does not exist: " + missing + "\n"},
      {"query: a mistyped path", {"query", missing, "SELECT 1"}, "", 2, {}, 0,
       "error: path does not exist: " + missing + "\n"},
      {"validate: a lone file with a broken reference",
       {"workspace", "validate", at("lone/a.zym.md")},
       "",
       1,
       {R"("message": "Object 'nope' not found",)", R"("file": "a.zym.md",)"},
       13,
       ""},
      {"validate: a lone file that is not UTF-8", {"workspace", "validate", at("lone/latin1.zym.md")}, "", 2, {}, 0,
       "error: cannot read file as UTF-8 text: " + at("lone/latin1.zym.md") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A steady clock is not moved by changes to the system time. The measured span covers the
    // whole run, from start to exit.
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_zymc(c.args, c.input);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& piece : c.out_has) {
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
    }
    if (!c.out_has_one.empty()) {
      EXPECT_TRUE(std::any_of(c.out_has_one.begin(), c.out_has_one.end(),
                              [&](const std::string& piece) { return r.out.find(piece) != std::string::npos; }))
          << r.out;
    }
    EXPECT_EQ(lines_of(r.out).size(), c.out_lines) << r.out;
    // The server logs every query it runs; only the other lines are compared.
    std::string err;
    for (const std::string& line : lines_of(r.err)) {
      if (!line.starts_with("[Core][info]")) err += line + "\n";
    }
    EXPECT_EQ(err, c.err);
    if (c.seconds > 0) {
      EXPECT_LT(took, std::chrono::seconds(c.seconds));
    }
  }
}

// Names in a directory, sorted.
std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Hidden files are listed as well, so a leftover temporary file shows up even if its name starts
  // with a dot.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Reliability, OutputFilesAreReplacedWholeOrNotAtAll) {
  std::string document;
  // The 60 items come to 2020 bytes, more than one block of ulimit -f whether the shell counts 512
  // or 1024 bytes. Both the JSON and the rebuilt text must stay above that limit, or the failing
  // cases would succeed.
  for (int i = 0; i < 60; ++i) document += "# Item " + std::to_string(i) + " [[i" + std::to_string(i) + ": Thing]]\n\n- n: 1\n\n";
  const std::string doc = put("in/doc.zym.md.txt", document);
  const auto parsed = run_zymc({"parse", "-i", doc});
  ASSERT_EQ(parsed.status, 0);
  const std::string json = put("in/doc.json", parsed.out);
  const auto rebuilt = run_zymc({"rebuild", "-i", json});
  ASSERT_EQ(rebuilt.status, 0);
  // A file size limit makes the write fail part way, as a full disk does.
  const std::vector<std::string> limited = {"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$@\"", "sh", ZYMC_BINARY};
  struct Case {
    std::string what;
    // Ends in "-o" so that the target path can be appended as its value.
    std::vector<std::string> argv;  // the target is out/target
    // Also selects how the case is run: 0 runs the program directly, anything else runs it under
    // the file size limit.
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"parse, the write fails", {"parse", "-i", doc, "-o"}, 101, "Failed to write output file: File too large\n"},
      {"rebuild, the write fails", {"rebuild", "-i", json, "-o"}, 101,
       "Failed to write output file: File too large\n"},
      {"parse, written", {"parse", "-i", doc, "-o"}, 0, ""},
      {"rebuild, written", {"rebuild", "-i", json, "-o"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = put("out/target", "old content\n");
    // An unusual mode, so that a replacement file created with default permissions would be
    // noticed.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // The limited form ignores the XFSZ signal, and exec keeps it ignored. Crossing the limit then
    // makes the write return an error the program can report, instead of killing it.
    std::vector<std::string> argv = c.status == 0 ? std::vector<std::string>{ZYMC_BINARY} : limited;
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    argv.push_back(target);
    const auto r = testing::run_program(argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Expects the target alone, so the extra files used after the loop must not be created before
    // it.
    EXPECT_EQ(listing(dir() / "out"), std::vector<std::string>{"target"});  // no piece left behind
    const std::string content = testing::read_file(target);
    if (c.status == 0) {
      // The file holds what standard output shows, without parse's final line break.
      EXPECT_EQ(content, c.argv[0] == "parse" ? parsed.out.substr(0, parsed.out.size() - 1) : rebuilt.out);
      EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    } else {
      // The failed write must not have touched the target: its old bytes are all still there.
      EXPECT_EQ(content, "old content\n");
    }
  }

  // Through a link, the file it names is replaced and the link stays; a device is written into.
  const std::string named = put("out/named", "old\n");
  std::filesystem::create_symlink(named, dir() / "out" / "link");
  EXPECT_EQ(run_zymc({"rebuild", "-i", json, "-o", at("out/link")}).status, 0);
  // Replacing the link itself would also put the right text at this path, so both the link and the
  // file behind it are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(dir() / "out" / "link"));
  EXPECT_EQ(testing::read_file(named), rebuilt.out);
  // The reported error comes from writing to the device itself; a regular file put in its place
  // would not give it.
  const auto full = run_zymc({"rebuild", "-i", json, "-o", "/dev/full"});
  EXPECT_EQ(full.status, 101);
  EXPECT_EQ(full.err, "Failed to write output file: No space left on device\n");
}

}  // namespace
}  // namespace zymc::e2e
