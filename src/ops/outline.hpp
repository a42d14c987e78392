// The outline of one workspace file: its objects as a nested tree of symbols.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

// One symbol; its children are indices into the symbols of its outline (nesting follows
// the document, so it is kept flat rather than recursive).
struct OutlineSymbol {
  std::string id;
  std::string kind;
  std::string name;  // the label, or the id when the label is empty
  std::int64_t line = 0;
  std::int64_t level = 1;
  std::vector<std::size_t> children;
};

struct OutlineResult {
  std::string file;                    // as given, trimmed
  std::vector<OutlineSymbol> symbols;  // every symbol, at any depth
  refs::CappedList<std::size_t> top;   // the top-level symbols, capped at 200
};

// Stable sort by `__line` read as a signed 64-bit integer (0 when unusable).
void sort_objects_by_line(std::vector<const Json*>& objects);

Outcome<OutlineResult> outline_file(const IndexContext& ctx, std::string_view file);

}  // namespace zymc::ops
