// The document parser: one ZYM.md text to the document JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json.hpp"

namespace zymc::parser {

enum class OutputFormat : std::uint8_t { Minimal = 0, Standard = 1, Full = 2 };

// "minimal" and "full" name their formats; any other word is the standard format.
OutputFormat output_format_from_word(std::string_view word);

struct ParseOptions {
  std::optional<std::uint64_t> seed;  // state of the generated-id sequence; 666 when absent
  OutputFormat format = OutputFormat::Standard;
  // When given, independent pieces of the work (reading embedded YAML and JSON blocks) run
  // side by side through it. The result is the same either way.
  const json::ParallelRun* parallel = nullptr;
  // With the full format: whether objects carry their "__positions" maps. A caller that
  // never reads them is spared building and holding them.
  bool positions = true;
  // With the full format: whether objects carry their "__references" lists. A caller that
  // never reads them is spared finding and holding them.
  bool references = true;
};

// Turns one document into the document JSON (an array of object maps). Pure and
// re-entrant; never fails: malformed constructs become __ParsingError objects.
Json parse_document(std::string_view text, const ParseOptions& options);

}  // namespace zymc::parser
