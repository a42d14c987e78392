#include "ops/search.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

Json search_objects(const IndexContext& ctx, std::string_view query, const std::optional<std::string>& ns,
                    std::optional<std::uint32_t> limit, const std::optional<std::string>& cursor) {
  const std::uint64_t page_limit = effective_limit(limit);
  const std::string_view trimmed = unicode::trim(query);
  if (trimmed.empty()) return refs::static_error_envelope(refs::ErrorCode::InvalidArgument, "query must not be empty");
  const std::string needle = unicode::to_lower(trimmed);

  std::vector<std::pair<std::string, Json>> pairs;
  for (const Json& o : ctx.workspace.objects) {
    const std::string_view space = object_namespace(o);
    if (ns && !ascii_case_equal(space, *ns)) continue;
    const std::string_view id = refs::text_field(o, keys::kId);
    const std::string_view label = refs::text_field(o, keys::kLabel);
    const bool id_hit = unicode::to_lower(id).find(needle) != std::string::npos;
    const bool label_hit = unicode::to_lower(label).find(needle) != std::string::npos;
    if (!id_hit && !label_hit) continue;
    Json card = Json::object();
    card["id"] = std::string(id);
    card["name"] = std::string(label.empty() ? id : label);
    card["kind"] = std::string(refs::text_field(o, keys::kKind));
    card["file"] = std::string(refs::text_field(o, keys::kFile));
    card["line"] = refs::signed_int_key(o, keys::kLine, 0);
    card["namespace"] = std::string(space);
    pairs.emplace_back(refs::object_global_id(o), std::move(card));
  }
  refs::CursorPage page = refs::cursor_page(std::move(pairs), page_limit, cursor);
  Json out = Json::object();
  out["items"] = Json(std::move(page.items));
  refs::put_cursor_page_state(out, page);
  return refs::success_envelope(std::move(out));
}

}  // namespace zymc::ops
