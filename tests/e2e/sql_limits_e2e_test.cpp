// One SQL text on each road that runs it (zymc query and the MCP server's zymc_query_sql):
// statements that would build huge values, huge answers, or that do not compile all get
// their own error, the same on both roads, and the process goes on.
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::run_zymc;

struct LimitCase {
  std::string sql;
  std::string error;  // the engine's or the runner's message
  // Refused before any work, so never stopped by the time limit instead.
  bool at_once = false;
};

// A statement stopped by the time limit before it hit its bound (a slow or busy machine)
// is answered as well as one stopped by the bound: either way it ends with its error.
const std::string kTimeLimit = "query interrupted: time limit of 5 s exceeded";

bool stopped_as_expected(const std::string& message, const LimitCase& c, const std::string& prefix,
                         const std::string& suffix = "") {
  if (message == prefix + c.error + suffix) return true;
  return !c.at_once && c.error.find("syntax error") == std::string::npos && message == prefix + kTimeLimit + suffix;
}

const std::string kForty = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 40) ";

const std::vector<LimitCase>& limit_cases() {
  static const std::vector<LimitCase> cases = {
      {"SELECT CAST(zeroblob(20000000) AS TEXT)", "string or blob too big"},
      {"SELECT length(zeroblob(999999999))", "string or blob too big"},
      // The engine's own printf() repeats a character one append at a time, past the bound
      // and deaf to interrupts: refused before it starts.
      {"SELECT length(printf('%.*c', 999999999, 'x'))", "string or blob too big", true},
      {"SELECT length(printf('%.*c', 2147483647, 'x'))", "string or blob too big", true},
      {"SELECT length(format('%.2147483647c', 'x'))", "string or blob too big", true},
      {"SELECT length(printf('%999999999c', 'x'))", "string or blob too big", true},
      {"SELECT length(randomblob(999999999))", "string or blob too big"},
      {"SELECT length(replace(hex(zeroblob(5000000)), '0', 'xx'))", "string or blob too big"},
      {kForty + "SELECT length(group_concat(hex(zeroblob(500000)), '')) FROM c", "string or blob too big"},
      {"WITH RECURSIVE s(x) AS (SELECT 'x' UNION ALL SELECT x || x FROM s) SELECT max(length(x)) FROM s",
       "string or blob too big"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300) "
       "SELECT CAST(zeroblob(1000000) AS TEXT) FROM c",
       "result larger than 268435456 bytes"},
      {"SELEC 1", "near \"SELEC\": syntax error", true},
  };
  return cases;
}

TEST(SqlLimitsE2e, TheCommandLineAnswersEachWithItsError) {
  const std::string ws = fixture_path("mcp/ws");
  for (const LimitCase& c : limit_cases()) {
    for (const std::string format : {"table", "json"}) {
      SCOPED_TRACE(c.sql + " as " + format);
      const auto r = run_zymc({"query", ws, c.sql, "-f", format});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(stopped_as_expected(r.err, c, "Error: ", "\n")) << r.err;
    }
  }
  // A table whose padding alone would pass the bound: one long text beside many rows.
  const auto padded = run_zymc({"query", ws,
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300) "
                                "SELECT CASE x WHEN 1 THEN hex(zeroblob(500000)) ELSE x END FROM c"});
  EXPECT_EQ(padded.status, 1);
  EXPECT_TRUE(stopped_as_expected(padded.err, {"", "result larger than 268435456 bytes"}, "Error: ", "\n"))
      << padded.err;
}

TEST(SqlLimitsE2e, TheMcpServerAnswersEachWithItsErrorAndGoesOn) {
  const std::string ws = fixture_path("mcp/ws");
  std::vector<std::string> calls;
  int id = 1;
  for (const LimitCase& c : limit_cases()) calls.push_back(tool_call(id++, "zymc_query_sql", {{"path", ws}, {"sql", c.sql}}));
  calls.push_back(tool_call(id, "zymc_query_sql", {{"path", ws}, {"sql", "SELECT 1 AS one"}}));
  const auto r = run_zymc({"mcp"}, session(calls));
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<Json> answers(static_cast<std::size_t>(id) + 1);
  std::size_t start = 0;
  while (start < r.out.size()) {
    std::size_t nl = r.out.find('\n', start);
    if (nl == std::string::npos) nl = r.out.size();
    const Json message = json_of(r.out.substr(start, nl - start));
    start = nl + 1;
    if (!message.contains("id") || !message["id"].is_number_integer()) continue;
    const int at = message["id"].get<int>();
    if (at < 1 || at > id) continue;
    answers[static_cast<std::size_t>(at)] = json_of(message["result"]["content"][0]["text"].get<std::string>());
  }
  for (std::size_t i = 0; i < limit_cases().size(); ++i) {
    const LimitCase& c = limit_cases()[i];
    SCOPED_TRACE(c.sql);
    const Json& answer = answers[i + 1];
    ASSERT_TRUE(answer.contains("error")) << json::dump(answer, false);
    EXPECT_TRUE(stopped_as_expected(answer["error"]["message"].get<std::string>(), c, "query execution error: "))
        << json::dump(answer, false);
  }
  EXPECT_EQ(json::dump(answers[static_cast<std::size_t>(id)]["items"], false), R"([{"one":1}])");
}

}  // namespace
}  // namespace zymc::e2e
