// Inputs that once crashed, hung or upset a sanitizer, kept under tests/fixtures/fuzz/:
// each must parse in every output format to a well-formed document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "support/test_support.hpp"

namespace zymc::parser {
namespace {

using zymc::testing::fixture_path;
using zymc::testing::read_file;

Json parse_as(const std::string& text, OutputFormat format) {
  ParseOptions options;
  options.format = format;
  return parse_document(text, options);
}

std::vector<std::string> fuzz_fixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_path("fuzz")))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const Json* find_object(const Json& doc, const std::string& id) {
  for (const Json& object : doc)
    if (object.is_object() && object.value("__id", std::string()) == id) return &object;
  return nullptr;
}

// UTF-16 length of a UTF-8 text without characters outside the Basic Multilingual Plane.
std::size_t bmp_utf16_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(FuzzRegression, EveryInputParsesToWellFormedDocumentInEveryFormat) {
  const std::vector<std::string> names = fuzz_fixtures();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string text = read_file(fixture_path("fuzz/" + name));
    for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
      SCOPED_TRACE(name + " format " + std::to_string(static_cast<int>(format)));
      const Json doc = parse_as(text, format);
      ASSERT_TRUE(doc.is_array());
      ASSERT_FALSE(doc.empty());
      for (const Json& object : doc) {
        ASSERT_TRUE(object.is_object());
        if (format != OutputFormat::Minimal) {
          EXPECT_TRUE(object.contains("__id"));
        }
      }
      // The printer's output reads back as the same number of objects.
      const json::ParseResult round = json::parse(json::dump(doc, false));
      ASSERT_TRUE(round.value.has_value()) << round.error;
      EXPECT_EQ(round.value->size(), doc.size());
    }
  }
}

// Long items once made field parsing quadratic; their values must still come out whole.
struct LongItemCase {
  const char* fixture;
  const char* key;
  std::size_t pieces;  // lines of a string value, elements of an array value
};

class LongItemValue : public ::testing::TestWithParam<LongItemCase> {};

TEST_P(LongItemValue, KeepsEveryPiece) {
  const LongItemCase& c = GetParam();
  const Json doc = parse_as(read_file(fixture_path(std::string("fuzz/") + c.fixture)), OutputFormat::Standard);
  const Json* notes = find_object(doc, "notes");
  ASSERT_NE(notes, nullptr);
  ASSERT_TRUE(notes->contains(c.key));
  const Json& value = (*notes)[c.key];
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    EXPECT_EQ(static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + 1, c.pieces);
  } else {
    ASSERT_TRUE(value.is_array());
    EXPECT_EQ(value.size(), c.pieces);
  }
}

INSTANTIATE_TEST_SUITE_P(FuzzRegression, LongItemValue,
                         ::testing::Values(LongItemCase{"long_block_scalar.md", "body", 6000},
                                           LongItemCase{"long_multiline_array.md", "codes", 6001},
                                           LongItemCase{"long_reference_array.md", "see", 12000}));

// The columns of the references of a long array are counted along the line, across
// multi-byte characters.
TEST(FuzzRegression, LongReferenceArrayColumnsFollowTheLine) {
  const std::string text = read_file(fixture_path("fuzz/long_reference_array.md"));
  const Json doc = parse_as(text, OutputFormat::Full);
  const Json* notes = find_object(doc, "notes");
  ASSERT_NE(notes, nullptr);
  const Json& refs = (*notes)["__references"];
  ASSERT_EQ(refs.size(), 12000u);

  const std::size_t line_start = text.find("- see: ");
  const std::string_view line = std::string_view(text).substr(line_start, text.find('\n', line_start) - line_start);
  std::size_t from = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const std::size_t at = line.find("[[#", from);
    ASSERT_NE(at, std::string_view::npos);
    const std::size_t close = line.find("]]", at) + 2;
    if (i < 3 || i + 3 >= refs.size()) {
      SCOPED_TRACE(i);
      EXPECT_EQ(refs[i]["start_col"], bmp_utf16_length(line.substr(0, at)));
      EXPECT_EQ(refs[i]["end_col"], bmp_utf16_length(line.substr(0, close)));
    }
    from = close;
  }
}

// An object with thousands of heading-syntax text fields once took quadratic time for its
// labels and for the reference rescan of the full format; every label and reference stays.
TEST(FuzzRegression, ManyHeadingFieldsKeepLabelsAndReferences) {
  const Json doc = parse_as(read_file(fixture_path("fuzz/many_heading_fields.md")), OutputFormat::Full);
  const Json* b = find_object(doc, "a.b");
  ASSERT_NE(b, nullptr);
  const Json& labels = (*b)["__labels"];
  const Json& refs = (*b)["__references"];
  ASSERT_EQ(labels.size(), 6000u);
  ASSERT_EQ(refs.size(), 6000u);
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2999}, std::size_t{5999}}) {
    SCOPED_TRACE(i);
    const std::string key = "f" + std::to_string(i);
    EXPECT_EQ((*b)[key], "see [[#a]] in " + std::to_string(i));
    EXPECT_EQ(labels[key], "Field " + std::to_string(i));
    EXPECT_EQ(std::next(labels.get_ref<const Json::object_t&>().begin(), static_cast<std::ptrdiff_t>(i))->first, key);
    EXPECT_EQ(refs[i]["line"], 7 + 4 * i);
    EXPECT_EQ(refs[i]["start_col"], 4);
  }
}

}  // namespace
}  // namespace zymc::parser
