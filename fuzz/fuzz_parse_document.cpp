// Fuzz target: the document parser in its three output formats. Besides the sanitizers,
// it checks the cheap invariants every caller relies on: the result is a JSON array of
// objects, each carrying "__id" outside the minimal format (which drops generated ids),
// and the program's printer accepts it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "json/json.hpp"
#include "parser/parser.hpp"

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
  using zymc::parser::OutputFormat;
  for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
    zymc::parser::ParseOptions options;
    options.format = format;
    check_document(zymc::parser::parse_document(text, options), format != OutputFormat::Minimal);
  }
  return 0;
}
