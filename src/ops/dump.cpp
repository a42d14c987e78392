#include "ops/dump.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

std::vector<std::pair<std::string, Json>> filter_objects_by_namespace_kind(const std::vector<Json>& objects,
                                                                           const std::optional<std::string>& ns,
                                                                           const std::optional<std::string>& kind) {
  std::vector<std::pair<std::string, Json>> out;
  for (const Json& o : objects) {
    if (ns && !ascii_case_equal(object_namespace(o), *ns)) continue;
    if (kind && !ascii_case_equal(refs::text_field(o, keys::kKind), *kind)) continue;
    out.emplace_back(refs::object_global_id(o), o);
  }
  return out;
}

Json dump_index(const IndexContext& ctx, const std::optional<std::string>& ns, const std::optional<std::string>& kind,
                std::optional<std::uint32_t> limit, const std::optional<std::string>& cursor) {
  const std::uint64_t page_limit = effective_limit(limit);
  auto pairs = filter_objects_by_namespace_kind(ctx.workspace.objects, ns, kind);
  const std::uint64_t object_count = pairs.size();

  std::vector<Json> paths;
  paths.reserve(ctx.workspace.files.size());
  for (const std::string& f : ctx.workspace.files) paths.emplace_back(f);
  refs::CappedList files = refs::cap_items(std::move(paths), page_limit);
  refs::CursorPage page = refs::cursor_page(std::move(pairs), page_limit, cursor);

  Json out = Json::object();
  out["root"] = ctx.workspace.root ? Json(unicode::sanitize_utf8(ctx.root.string())) : Json(nullptr);
  out["workspace_id"] = ctx.workspace.workspace_id.value_or("");
  out["file_count"] = ctx.file_count;
  out["object_count"] = object_count;
  out["files"] = Json(std::move(files.items));
  out["objects"] = Json(std::move(page.items));
  out["total"] = page.total;
  out["truncated"] = page.has_more;
  out["files_truncated"] = files.truncated;
  if (page.has_more && page.next_cursor) out["next_cursor"] = *page.next_cursor;
  if (files.truncated) out["files_remaining"] = files.remaining;
  return refs::success_envelope(std::move(out));
}

}  // namespace zymc::ops
