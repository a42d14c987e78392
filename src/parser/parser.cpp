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
  Json out = Json::array();
  // The list behind `out` is fetched once, so batches append straight to it.
  Json::array_t& items = out.get_ref<Json::array_t&>();
  run_parse(text, options, [&](std::vector<Json>& batch) {
    // Values are moved out, which the sink contract allows. No container sink is passed, so the
    // document container arrives here too, as the first object.
    for (Json& value : batch) items.push_back(std::move(value));
  });
  return out;
}

void parse_document_to(std::string_view text, const ParseOptions& options, const ObjectSink& sink,
                       const ContainerSink* container) {
  run_parse(text, options, sink, container);
}

}  // namespace zymc::parser
