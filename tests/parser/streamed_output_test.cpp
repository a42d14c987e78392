// The objects handed out as they are made (parse_document_to), with every settled object
// packed during the walk and pieces made side by side, are exactly the objects of the
// whole-document parse that never packs: over every fixture and example document, and
// over documents whose objects change after they are filed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "support/test_support.hpp"

namespace zymc::parser {
namespace {

namespace fs = std::filesystem;

// Runs the jobs on four threads, each taking every fourth job.
const json::ParallelRun kFourThreads = [](std::size_t count, const std::function<void(std::size_t)>& job) {
  std::vector<std::thread> threads;
  // The lambda takes t by value because the loop changes it. The rest is taken by reference, which
  // holds only because the threads are joined before this function returns.
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // With ten jobs, thread 1 runs jobs 1, 5 and 9; with fewer than four, some threads do
      // nothing. Jobs overlap in no fixed order, so none may rely on another being done.
      for (std::size_t i = t; i < count; i += 4) job(i);
    });
  for (std::thread& thread : threads) thread.join();
};

std::string whole(std::string_view text, ParseOptions options) {
  // Zero turns packing off, which makes this the result the streamed runs are measured against.
  // The options came by value, so the caller's copy is unchanged.
  options.pack_every = 0;
  return json::dump(parse_document(text, options), false);
}

std::string streamed(std::string_view text, ParseOptions options, const json::ParallelRun* parallel) {
  options.pack_every = 1;
  options.parallel = parallel;
  Json out = Json::array();
  // Batches are joined in the order they arrive and nothing is sorted afterwards, so an object
  // handed out too early or too late changes the text.
  parse_document_to(text, options, [&](std::vector<Json>& batch) {
    for (Json& value : batch) out.push_back(std::move(value));
  });
  return json::dump(out, false);
}

void expect_same_objects(const std::string& name, std::string_view text) {
  for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
    ParseOptions options;
    options.format = format;
    // The comparison is between dumped texts, so the order of objects counts as well as their
    // values. One expected text per format serves both the run without threads and the run with
    // them.
    const std::string expected = whole(text, options);
    EXPECT_EQ(streamed(text, options, nullptr), expected) << name << ", format " << static_cast<int>(format);
    EXPECT_EQ(streamed(text, options, &kFourThreads), expected) << name << ", format " << static_cast<int>(format);
  }
}

TEST(StreamedOutput, EveryFixtureAndExample) {
  std::vector<fs::path> files;
  for (const char* dir : {"tests/fixtures", "examples"}) {
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable directory from throwing. The loop just
    // ends, and the count check below is what notices that files are absent.
    for (auto it = fs::recursive_directory_iterator(fs::path(ZYMC_SOURCE_DIR) / dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".md") files.push_back(it->path());
  }
  ASSERT_GT(files.size(), 50u);
  // Directory iteration has no specified order; sorting lets failures appear in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) expect_same_objects(file.string(), testing::read_file(file.string()));
}

TEST(StreamedOutput, ObjectsChangedAfterTheyAreFiled) {
  struct Case {
    const char* name;
    const char* text;
  };
  // In the repeated ids case "a" is filed, then "m" and "s", and only then does "a" come again.
  // The clash with an object packed long before must give the same output as in the parse that
  // never packs.
  const Case cases[] = {
      {"children and fields after a child", "# A [[a: T]]\n- x: 1\n## B [[b: U]]\n- y: 2\n## Notes [[notes: text]]\n"
                                            "See [[#b]] and [[#c]].\n\n## C [[c: U]]\n# D [[d: T]]\n- w: [[#a]]\n"},
      {"repeated ids, the first one long settled",
       "# First [[a: T]]\n- x: 1\n# Mid [[m: T]]\n## Sub [[s: T]]\n# Second [[a: T]]\n- y: 2\n## Kid [[k]]\n"
       "# Third [[m: T]]\n"},
      {"repeated table rows", "# H [[h: H]]\n## Rows [[rows: [R]]]\n\n| name | n |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n"
                              "# H2 [[h2: H]]\n## Rows [[rows: [R]]]\n\n| name | n |\n|---|---|\n| a | 3 |\n"},
      {"object array with labelled elements",
       "# Team [[team: Team]]\n## Members [[members: [Person]]]\n### Ann [[ann]]\n- age: 3\n### Bob [[bob]]\n"
       "- age: 4\n## Lead [[lead: text]]\nAnn, see [[#team.members.ann]].\n"},
      {"array outside objects", "# Things [[things: [Thing]]]\n## One [[one]]\n- n: 1\n## Two [[two]]\n# After [[after: T]]\n"},
      {"prose around objects", "Intro with [[#a]].\n\n# A [[a: T]]\n- x: 1\n\n# Plain heading\n\nMore prose.\n\n"
                               "# B [[b: T]]\n## Deeper plain\ntext\n"},
      {"workspace", "# W [[w: Workspace]]\n## P [[p: Project]]\n- n: 1\n\nLoose prose.\n\n# Q [[q: T]]\n"},
      {"errors mid-document", "# A [[a: __Document]]\n# B [[b: T]]\n- x: 1\n## c.d [[c.d]]\n# E [[e: T]]\n- k: 1\n- k: 2\n"
                              "# F [[f: text]]\nloose\n# G [[g: T]]\n"},
      {"field heading left open at the end", "# A [[a: T]]\n## Items [[items: array]]\n- one\n- two\n## Data [[data: yaml]]\n"},
      {"heading fields into a settled parent", "# A [[a: T]]\n## B [[b: T]]\n### C [[c: T]]\n## Log [[log: text]]\nline\n"
                                                "## Map [[m: map]]\n- k: v\n"},
      {"marked heading fields of a settled owner",
       "# A [[a: T]]\n## Log *x* [[log: text]]\nline\n## Map &amp; [[m: map]]\n- k: v\n## Rows _r_ [[rows: [R]]]\n\n"
       "| name | n |\n|---|---|\n| a | 1 |\n| b | 2 |\n\n# B [[b: T]]\n## Rows [[rows: [R]]]\n\n| name | n |\n|---|---|\n"
       "| a | 3 |\n"},
  };
  for (const Case& c : cases) expect_same_objects(c.name, c.text);
}

TEST(StreamedOutput, ManyBatches) {
  std::string text = "Prose first.\n\n";
  // The ids wrap at 8500, so the last 500 objects take o0 to o499 again, long after the first ones
  // were filed. Every third i adds a child with an id of its own, 3000 in all, whose field refers
  // to "o1", itself one of the repeated ids.
  for (int i = 0; i < 9000; ++i) {
    text += "# O" + std::to_string(i) + " [[o" + std::to_string(i % 8500) + ": T]]\n- v: " + std::to_string(i) + "\n";
    if (i % 3 == 0) text += "## Kid [[k" + std::to_string(i) + "]]\n- w: [[#o1]]\n";
  }
  text += "# Bad [[x: __Document]]\n";
  ParseOptions options;
  options.format = OutputFormat::Full;
  const std::string expected = whole(text, options);
  EXPECT_EQ(streamed(text, options, &kFourThreads), expected);
  // Packing and threads are now set on the ordinary parse_document call, so the whole-document
  // result must also stay the same when objects are packed on the way.
  options.pack_every = 256;
  options.parallel = &kFourThreads;
  EXPECT_EQ(json::dump(parse_document(text, options), false), expected);
}

}  // namespace
}  // namespace zymc::parser
