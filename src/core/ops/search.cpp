/*
 * Answers a text search over the workspace's objects with one page of small cards. The query is
 * trimmed and lowercased once, each object that passes the namespace filter is tested on id and
 * label, and the hits go to cursor_page, paired with their global ids, before the success envelope
 * is built.
 */
#include "core/ops/search.hpp"

#include "core/envelope.hpp"
#include "core/object_keys.hpp"
#include "core/ops/limits.hpp"
#include "core/ops/object_values.hpp"
#include "core/pages.hpp"
#include "unicode/unicode.hpp"

namespace zymc::core::ops {

Json search_objects(const IndexContext& ctx, std::string_view query, const std::optional<std::string>& ns,
                    std::optional<std::uint32_t> limit, const std::optional<std::string>& cursor) {
  const std::uint64_t page_limit = effective_limit(limit);
  const std::string_view trimmed = unicode::trim(query);
  // Without this check an empty needle would be found in every text and match all objects in the
  // namespace.
  if (trimmed.empty()) return static_error_envelope(ErrorCode::InvalidArgument, "query must not be empty");
  const std::string needle = unicode::to_lower(trimmed);

  std::vector<std::pair<std::string, Json>> pairs;
  for (const Json& o : ctx.workspace.objects) {
    const std::string_view space = object_namespace(o);
    if (ns && !ascii_case_equal(space, *ns)) continue;
    const std::string_view id = text_field(o, "__id");
    const std::string_view label = text_field(o, "__label");
    // Both sides are lowercased, so this is a substring test that ignores case: "Task" finds
    // "my-task-1".
    const bool id_hit = unicode::to_lower(id).find(needle) != std::string::npos;
    const bool label_hit = unicode::to_lower(label).find(needle) != std::string::npos;
    if (!id_hit && !label_hit) continue;
    Json card = Json::object();
    card["id"] = std::string(id);
    card["name"] = std::string(label.empty() ? id : label);
    card["kind"] = std::string(text_field(o, "__kind"));
    card["file"] = std::string(text_field(o, "__file"));
    card["line"] = signed_int_key(o, "__line", 0);
    card["namespace"] = std::string(space);
    pairs.emplace_back(object_global_id(o), std::move(card));
  }
  // All hits are collected before paging, so `limit` shortens the page but not the scan.
  CursorPage page = cursor_page(std::move(pairs), page_limit, cursor);
  Json out = Json::object();
  out["items"] = Json(std::move(page.items));
  put_cursor_page_state(out, page);
  return success_envelope(std::move(out));
}

}  // namespace zymc::core::ops
