// The document parser: one ZYM.md text to the document JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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
  // The walk packs the finished objects that nothing fills any more each time this many
  // more objects have been filed (0: never), so that a large document's objects are held
  // in a fraction of their memory until they are handed out. The result is the same
  // either way.
  std::size_t pack_every = 256;
};

// Receives the document's objects in order, a batch at a time; it may take them apart.
using ObjectSink = std::function<void(std::vector<Json>& batch)>;

// Receives the document container, which lists every top-level object and text block and
// so grows with the document, without it ever being held as one value: `begin` gets the
// container as it is handed out but with an empty "content" list (its last entry), then
// `content` gets the references of that list a run at a time, in order, then `end` is
// called. The container is always the first object of the document.
struct ContainerSink {
  std::function<void(const Json& head)> begin;
  std::function<void(std::span<const Json> references)> content;
  std::function<void()> end;
};

// Turns one document into the document JSON (an array of object maps). Pure and
// re-entrant; never fails: malformed constructs become __ParsingError objects.
Json parse_document(std::string_view text, const ParseOptions& options);

// The same objects handed to `sink` in order as they are made, never all held at once
// as values: what parse_document returns is these objects in one array. With `container`,
// the document container goes there instead of to `sink`.
void parse_document_to(std::string_view text, const ParseOptions& options, const ObjectSink& sink,
                       const ContainerSink* container = nullptr);

}  // namespace zymc::parser
