// Embedded YAML and JSON blocks read before the walk, side by side. Reading a block is
// a pure function of its type and text, so a value read ahead is used only when the walk
// asks for the same block as the same type and the block's text is the same; otherwise
// the walk reads it itself. A block read ahead that no field takes costs only the work.
#include <algorithm>

#include "parser/embedded.hpp"
#include "parser/state.hpp"

namespace zymc::parser {

namespace {

// "yaml" or "json" for an info string whose first word names one of them.
std::string_view ahead_type(std::string_view info) {
  const std::string_view word = info.substr(0, info.find_first_of(" \t"));
  if (word == "yaml" || word == "yml") return "yaml";
  if (word == "json") return "json";
  return {};
}

}  // namespace

void read_embedded_ahead(ParseState& st, const json::ParallelRun& parallel) {
  std::vector<EmbeddedAhead> blocks;
  // Read from the block structure: no event is made before the walk asks for it.
  for (md::EventStream::FencedBlock& fenced :
       st.ev().fenced_blocks([](std::string_view info) { return !ahead_type(info).empty(); })) {
    EmbeddedAhead block;
    block.start = fenced.start;
    block.type = ahead_type(fenced.info);
    block.text = std::move(fenced.text);
    blocks.push_back(std::move(block));
  }
  // Small documents gain nothing from threads.
  if (blocks.size() < 8) return;
  parallel(blocks.size(), [&](std::size_t k) { blocks[k].value = read_embedded(blocks[k].type, blocks[k].text); });
  st.embedded_ahead = std::move(blocks);
}

std::optional<Json> read_code_block_as(ParseState& st, std::string_view type) {
  auto it = std::lower_bound(st.embedded_ahead.begin(), st.embedded_ahead.end(), st.code.offset,
                             [](const EmbeddedAhead& b, std::size_t start) { return b.start < start; });
  if (it != st.embedded_ahead.end() && it->start == st.code.offset && it->type == type &&
      it->text == st.code.text) {
    // Each block is taken at most once: the walk passes each block's start once.
    it->type.clear();
    std::string().swap(it->text);
    return std::move(it->value);
  }
  return read_embedded(type, st.code.text);
}

}  // namespace zymc::parser
