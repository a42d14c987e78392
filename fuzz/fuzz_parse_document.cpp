// Fuzz target: the document parser in its three output formats, and the formatter. Besides
// the sanitizers, it checks the cheap invariants every caller relies on: the result is a
// JSON array of objects, each carrying "__id" outside the minimal format (which drops
// generated ids), and the program's printer accepts it; and formatting (parse in the full
// format, then rebuild) is stable: formatting the formatted text changes nothing.
// Input that is not UTF-8 is refused by every reader before it reaches the parser, so it
// is passed over (and kept out of the corpus).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "parser/parser.hpp"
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
  zymc::parser::ParseOptions full_options;
  full_options.format = OutputFormat::Full;
  const std::string once = zymc::rebuild::rebuild_document(full);
  const std::string twice =
      zymc::rebuild::rebuild_document(zymc::parser::parse_document(once, full_options));
  if (twice != once) {
    std::fprintf(stderr, "formatted once:\n%s\n---- formatted twice:\n%s\n", once.c_str(), twice.c_str());
    require(false, "formatting the formatted text changes nothing");
  }
  return 0;
}
