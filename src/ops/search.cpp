#include "ops/search.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

Outcome<SearchPage> search_objects(const IndexContext& ctx, std::string_view query,
                                   const std::optional<std::string>& ns, std::optional<std::uint32_t> limit,
                                   const std::optional<std::string>& cursor) {
  const std::uint64_t page_limit = effective_limit(limit);
  const std::string_view trimmed = unicode::trim(query);
  if (trimmed.empty()) return Error{ErrorCode::InvalidArgument, "query must not be empty"};
  const std::string needle = unicode::to_lower(trimmed);

  std::vector<std::pair<std::string, SearchHit>> pairs;
  for (const Json& o : ctx.workspace.objects) {
    const std::string_view space = object_namespace(o);
    if (ns && !ascii_case_equal(space, *ns)) continue;
    const std::string_view id = refs::text_field(o, keys::kId);
    const std::string_view label = refs::text_field(o, keys::kLabel);
    const bool id_hit = unicode::to_lower(id).find(needle) != std::string::npos;
    const bool label_hit = unicode::to_lower(label).find(needle) != std::string::npos;
    if (!id_hit && !label_hit) continue;
    pairs.emplace_back(
        refs::object_global_id(o),
        SearchHit{std::string(id), std::string(label.empty() ? id : label),
                  std::string(refs::text_field(o, keys::kKind)), std::string(refs::text_field(o, keys::kFile)),
                  refs::signed_int_key(o, keys::kLine, 0), std::string(space)});
  }
  return SearchPage{refs::cursor_page(std::move(pairs), page_limit, cursor)};
}

}  // namespace zymc::ops
