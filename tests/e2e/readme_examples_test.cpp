// The examples of README.md run as written: every file it shows with a `file=PATH` fence is
// that file of the repository, and every command of a `console` fence (a line "$ COMMAND",
// run from the repository root with `zymc` standing for the built binary) prints exactly
// the lines shown below it, standard error included. Blanks at the ends of lines are not
// compared: a text table pads its last column, and a Markdown file keeps no such blanks.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;

struct Fence {
  std::string info;  // the words after the opening backticks
  std::string body;  // every line inside, each ending in a line break
  int line = 0;      // 1-based line of the opening backticks in README.md
};

// The fenced code blocks of a Markdown text opened by three backticks at the start of a
// line (the only kind README.md uses).
std::vector<Fence> fences(const std::string& text) {
  std::vector<Fence> out;
  std::istringstream in(text);
  std::string line;
  Fence* open = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    if (open == nullptr) {
      if (line.starts_with("```")) {
        out.push_back({line.substr(3), "", number});
        open = &out.back();
      }
    } else if (line == "```") {
      open = nullptr;
    } else {
      open->body += line + "\n";
    }
  }
  EXPECT_EQ(open, nullptr) << "README.md: a code block is never closed";
  return out;
}

// The value of `key=` among the words of an info string, or "".
std::string info_value(const std::string& info, const std::string& key) {
  std::istringstream words(info);
  std::string word;
  while (words >> word) {
    if (word.starts_with(key + "=")) return word.substr(key.size() + 1);
  }
  return "";
}

std::string first_word(const std::string& info) {
  std::istringstream words(info);
  std::string word;
  words >> word;
  return word;
}

struct Command {
  std::string text;      // after "$ "
  std::string expected;  // the lines shown up to the next command or the end of the block
  int line = 0;
};

std::vector<Command> commands(const Fence& fence) {
  std::vector<Command> out;
  std::istringstream in(fence.body);
  std::string line;
  for (int number = fence.line + 1; std::getline(in, line); ++number) {
    if (line.starts_with("$ ")) {
      out.push_back({line.substr(2), "", number});
    } else {
      EXPECT_FALSE(out.empty()) << "README.md:" << number << ": output shown before any command";
      if (!out.empty()) out.back().expected += line + "\n";
    }
  }
  return out;
}

std::string without_trailing_blanks(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

std::string single_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

const fs::path kSource = ZYMC_SOURCE_DIR;

std::vector<Fence> readme_fences() { return fences(read_file((kSource / "README.md").string())); }

TEST(ReadmeExamples, ShownFilesAreTheExampleFiles) {
  std::set<std::string> shown;
  for (const Fence& fence : readme_fences()) {
    const std::string path = info_value(fence.info, "file");
    if (path.empty()) continue;
    EXPECT_TRUE(shown.insert(path).second) << "README.md:" << fence.line << ": " << path << " shown twice";
    EXPECT_EQ(fence.body, read_file((kSource / path).string())) << "README.md:" << fence.line << ": " << path;
  }
  // The first workspace is shown whole: each of its files, and nothing else of it.
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "examples/first-workspace")) {
    if (entry.is_regular_file()) on_disk.insert(fs::relative(entry.path(), kSource).generic_string());
  }
  EXPECT_FALSE(on_disk.empty());
  EXPECT_EQ(shown, on_disk);
}

TEST(ReadmeExamples, CommandsPrintWhatIsShown) {
  int run = 0;
  std::set<std::string> subcommands;
  for (const Fence& fence : readme_fences()) {
    if (first_word(fence.info) != "console") continue;
    for (const Command& command : commands(fence)) {
      ASSERT_TRUE(command.text.starts_with("zymc ")) << "README.md:" << command.line << ": " << command.text;
      const std::string script =
          "zymc() { " + single_quoted(ZYMC_BINARY) + " \"$@\"; }\nexec 2>&1\n" + command.text + "\n";
      const auto result = run_program({"bash", "-c", script}, "", kSource.string());
      EXPECT_EQ(without_trailing_blanks(result.out), without_trailing_blanks(command.expected)) << "README.md:" << command.line << ": $ " << command.text;
      std::istringstream words(command.text);
      std::string zymc, subcommand;
      words >> zymc >> subcommand;
      subcommands.insert(subcommand);
      ++run;
    }
  }
  // The walk-through validates and queries the example; losing its blocks fails here.
  EXPECT_GE(run, 2);
  EXPECT_TRUE(subcommands.count("workspace"));
  EXPECT_TRUE(subcommands.count("query"));
}

}  // namespace
}  // namespace zymc::e2e
