#include "ops/references.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "ops/object_values.hpp"
#include "refs/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

Json find_references(std::span<const Json> objects, std::string_view id, std::uint64_t limit,
                     const std::optional<std::string>& cursor) {
  std::string_view wanted = unicode::trim(id);
  wanted = syntax::without_hash(wanted);
  if (wanted.empty()) return refs::static_error_envelope(refs::ErrorCode::InvalidArgument, "id must not be empty");

  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  std::string target(wanted);
  if (const Json* o = refs::resolve_reference(index, wanted, std::nullopt)) {
    const Json* oid = refs::find_key(*o, keys::kId);
    if (oid != nullptr && oid->is_string()) target = oid->get<std::string>();
  }

  std::vector<std::pair<std::string, Json>> entries;
  for (const Json& o : objects) {
    if (!o.is_object()) continue;
    const Json* refs = refs::find_key(o, keys::kReferences);
    if (refs == nullptr || !refs->is_array()) continue;
    const std::string_view ns = refs::text_field(o, keys::kNamespace);
    bool hit = false;
    for (const Json& record : *refs) {
      const std::string* rid = refs::resolve_record_target_id(index, record, ns);
      if (rid != nullptr && *rid == target) {
        hit = true;
        break;
      }
    }
    if (!hit) continue;
    Json entry = Json::object();
    entry["file"] = std::string(refs::text_field(o, keys::kFile));
    entry["line"] = refs::signed_int_key(o, keys::kLine, 0);
    entry["id"] = std::string(refs::text_field(o, keys::kId));
    entry["kind"] = std::string(refs::text_field(o, keys::kKind));
    entries.emplace_back(refs::object_global_id(o), std::move(entry));
  }
  const std::uint64_t count = entries.size();
  refs::CursorPage page = refs::cursor_page(std::move(entries), std::max<std::uint64_t>(limit, 1), cursor);

  Json out = Json::object();
  out["references"] = Json(std::move(page.items));
  out["count"] = count;
  refs::put_cursor_page_state(out, page);
  return refs::success_envelope(std::move(out));
}

}  // namespace zymc::ops
