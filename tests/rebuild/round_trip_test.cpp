// Parse followed by rebuild is the formatter: over every ZYM.md document of the test
// fixtures and the examples, the formatted text parses to the same objects, and
// formatting it again changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "rebuild/rebuild.hpp"
#include "support/test_support.hpp"

namespace zymc::rebuild {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  for (const char* dir : {"tests/fixtures", "examples"}) {
    fs::path root = fs::path(ZYMC_SOURCE_DIR) / dir;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (it->is_regular_file() && name.size() > 7 && name.ends_with(".zym.md")) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

Json parse_full(const std::string& text) {
  parser::ParseOptions options;
  options.seed = 666;
  options.format = parser::OutputFormat::Full;
  return parser::parse_document(text, options);
}

bool is_parsing_error(const Json& object) {
  return object.is_object() && object.value("__kind", Json()) == Json("__ParsingError");
}

bool has_parsing_errors(const Json& objects) {
  return std::any_of(objects.begin(), objects.end(), is_parsing_error);
}

// What formatting must keep of each object: identity, place in the tree, kind, label,
// and the fields with their values and value types, in order. Source lines, columns
// and the exact spelling of each value may change. Parsing errors are left out: they
// name source lines, and formatting may well mend what they report.
Json essentials(const Json& objects) {
  static const std::vector<std::string> kKept = {"__id", "__local_id", "__kind", "__label",
                                                 "__parent", "__parent_field", "__types"};
  Json out = Json::array();
  for (const Json& object : objects) {
    if (!object.is_object() || is_parsing_error(object)) continue;
    Json kept = Json::object();
    for (const std::string& key : kKept) {
      if (object.contains(key)) kept[key] = object[key];
    }
    Json fields = Json::object();
    for (const auto& [key, value] : object.items()) {
      if (!(key.size() >= 2 && key.starts_with("__"))) fields[key] = value;
    }
    kept["fields"] = fields;
    out.push_back(std::move(kept));
  }
  return out;
}

std::string display_path(const fs::path& path) {
  return fs::relative(path, ZYMC_SOURCE_DIR).generic_string();
}

// A document without parsing errors formats to text that parses to the same objects.
// One with errors (duplicate ids, misplaced content kept as comments) cannot promise
// that; the test below still holds it to a stable format.
TEST(RoundTrip, FormattingKeepsObjectsOfEveryCorpusDocument) {
  const auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(display_path(path));
    const std::string text = testing::read_file(path.string());
    const Json first = parse_full(text);
    const std::string formatted = rebuild_document(first);
    const Json second = parse_full(formatted);
    if (!has_parsing_errors(first)) {
      EXPECT_EQ(json::dump(essentials(second), true), json::dump(essentials(first), true))
          << "formatted text:\n" << formatted;
    }
  }
}

TEST(RoundTrip, FormattingTwiceEqualsFormattingOnce) {
  const auto files = corpus();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(display_path(path));
    const std::string once = rebuild_document(parse_full(testing::read_file(path.string())));
    const std::string twice = rebuild_document(parse_full(once));
    EXPECT_EQ(twice, once);
  }
}

}  // namespace
}  // namespace zymc::rebuild
