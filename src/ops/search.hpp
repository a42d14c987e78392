// Object search: objects whose id or label contains a text, ignoring case, as short cards
// in global-id order, paged with a keyset cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

struct SearchHit {
  std::string id;
  std::string name;  // the label, or the id when the label is empty
  std::string kind;
  std::string file;
  std::int64_t line = 0;
  std::string namespace_;
};

struct SearchPage {
  refs::CursorPage<SearchHit> hits;
};

Outcome<SearchPage> search_objects(const IndexContext& ctx, std::string_view query,
                                   const std::optional<std::string>& ns, std::optional<std::uint32_t> limit,
                                   const std::optional<std::string>& cursor);

}  // namespace zymc::ops
