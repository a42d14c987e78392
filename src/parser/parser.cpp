// Entry of the document parser.
#include "parser/parser.hpp"

#include "parser/state.hpp"

namespace zymc::parser {

OutputFormat output_format_from_word(std::string_view word) {
  if (word == "minimal") return OutputFormat::Minimal;
  if (word == "full") return OutputFormat::Full;
  return OutputFormat::Standard;
}

Json parse_document(std::string_view text, const ParseOptions& options) {
  return run_parse(text, options);
}

}  // namespace zymc::parser
