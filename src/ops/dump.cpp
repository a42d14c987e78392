/*
 * Selects the loaded objects that match an optional namespace and kind and returns one page of
 * them with the workspace header and a capped file list. The filter builds pairs of id and object,
 * the total is taken from them, and then the pairs move into the cursor pager. One effective limit
 * bounds both the page and the file list.
 */
#include "ops/dump.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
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

DumpResult dump_index(const IndexContext& ctx, const std::optional<std::string>& ns,
                      const std::optional<std::string>& kind, std::optional<std::uint32_t> limit,
                      const std::optional<std::string>& cursor) {
  const std::uint64_t page_limit = effective_limit(limit);
  auto pairs = filter_objects_by_namespace_kind(ctx.workspace.objects, ns, kind);
  // Must be read before the pairs are moved into the page below; with 250 matches and a page limit
  // of 100 it still reports 250.
  const std::uint64_t object_count = pairs.size();

  DumpResult out;
  if (ctx.workspace.root) out.root = unicode::sanitize_utf8(ctx.root.string());
  out.workspace_id = ctx.workspace.workspace_id.value_or("");
  out.file_count = ctx.file_count;
  out.object_count = object_count;
  out.files = refs::cap_items(ctx.workspace.files, page_limit);
  out.objects = refs::cursor_page(std::move(pairs), page_limit, cursor);
  return out;
}

}  // namespace zymc::ops
