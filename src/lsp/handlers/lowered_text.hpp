// Case-blind substring tests for searches over every id of a workspace: a text is compared
// as lower-cased with the full Unicode mapping, without making the lower-cased copy when the
// text is ASCII (where that mapping is the ASCII one).
#pragma once

#include <string_view>

namespace zymc::lsp::handlers {

// True when `text`, lower-cased, holds `lower_query` (already lower-cased).
bool lowered_contains(std::string_view text, std::string_view lower_query);

}  // namespace zymc::lsp::handlers
