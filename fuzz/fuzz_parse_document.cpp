// Fuzz target: the document parser in its three output formats, and the formatter. Besides
// the sanitizers, it checks the cheap invariants every caller relies on: the result is a
// JSON array of objects, each carrying "__id" outside the minimal format (which drops
// generated ids), and the program's printer accepts it; and formatting (parse in the full
// format, then rebuild) reaches a text that reads back as itself: formatting the formatted
// text changes nothing. For a document that parses without errors the first written text
// must already be that text, and it keeps every non-blank character of the input (repeated
// ids, which are data, count as no error here).
// A document with errors that needed more writings is no fault: when the environment names
// a folder in ZYMC_FUZZ_REWRITES, it is saved there (named by its number of rewrites and
// a hash of its content) for fuzz/run to count.
// Input that is not UTF-8 is refused by every reader before it reaches the parser, so it
// is passed over (and kept out of the corpus).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "rebuild/kept_text.hpp"
#include "rebuild/rebuild.hpp"
#include "unicode/unicode.hpp"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void check_document(const zymc::Json& doc, bool ids_required) {
  require(doc.is_array(), "the document JSON is an array");
  for (const auto& object : doc) {
    require(object.is_object(), "every element is an object");
    require(!ids_required || object.contains("__id"), "every object has \"__id\"");
  }
  (void)zymc::json::dump(doc, false);
  (void)zymc::json::dump(doc, true);
}

// Whether the document reports no parsing error other than repeated ids.
bool without_errors(const zymc::Json& doc) {
  for (const auto& object : doc) {
    if (object.value("__kind", zymc::Json()) != zymc::Json("__ParsingError")) continue;
    if (object.value("type", zymc::Json()) != zymc::Json("duplicate_id")) return false;
  }
  return true;
}

void save_rewritten(std::string_view text, int rewrites) {
  const char* dir = std::getenv("ZYMC_FUZZ_REWRITES");
  if (dir == nullptr || *dir == '\0') return;
  char name[64];
  std::snprintf(name, sizeof name, "/rewrites-%d-%016zx", rewrites, std::hash<std::string_view>{}(text));
  if (std::FILE* file = std::fopen((std::string(dir) + name).c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!zymc::unicode::is_valid_utf8(text)) return -1;
  using zymc::parser::OutputFormat;
  zymc::Json full;
  for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
    zymc::parser::ParseOptions options;
    options.format = format;
    zymc::Json doc = zymc::parser::parse_document(text, options);
    check_document(doc, format != OutputFormat::Minimal);
    if (format == OutputFormat::Full) full = std::move(doc);
  }
  const zymc::rebuild::Formatted formatted = zymc::rebuild::rebuild_to_fixed_point(full);
  const std::string& once = formatted.text;
  // A fixed point: formatting the formatted text changes nothing.
  if (!formatted.fixed_point) {
    std::fprintf(stderr, "formatted (%d rewrites):\n%s\n", formatted.rewrites, once.c_str());
    require(false, "formatting reaches a text that reads back as itself");
  }
  if (without_errors(full)) {
    require(formatted.rewrites == 0, "the first text written for a document without errors reads back as itself");
    const std::string lost = zymc::rebuild::lost_characters(text, once);
    if (!lost.empty()) {
      std::fprintf(stderr, "lost: %s\nformatted:\n%s\n", lost.c_str(), once.c_str());
      require(false, "formatting a document without errors keeps every non-blank character");
    }
  } else if (formatted.rewrites > 0) {
    save_rewritten(text, formatted.rewrites);
  }
  return 0;
}
