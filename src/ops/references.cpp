/*
 * Reverse lookup by forward scan: each call builds a resolver index over the objects, then
 * resolves the references that objects hold and keeps the holders of a match. Matching is by
 * resolved `__id`, so different spellings of one target count alike. The matches are cut into a
 * page only after the whole scan.
 */
#include "ops/references.hpp"

#include <utility>
#include <vector>

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

Outcome<ReferencePage> find_references(std::span<const Json> objects, std::string_view id,
                                       std::optional<std::uint32_t> limit,
                                       const std::optional<std::string>& cursor) {
  std::string_view wanted = unicode::trim(id);
  wanted = syntax::without_hash(wanted);
  if (wanted.empty()) return Error{ErrorCode::InvalidArgument, "id must not be empty"};

  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  // If nothing resolves, the scan still runs with the trimmed text as the target instead of
  // failing.
  std::string target(wanted);
  if (const Json* o = refs::resolve_reference(index, wanted, std::nullopt)) {
    const Json* oid = refs::find_key(*o, keys::kId);
    if (oid != nullptr && oid->is_string()) target = oid->get<std::string>();
  }

  std::vector<std::pair<std::string, Referrer>> entries;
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
        // One match is enough: an object with three references to the target gives one entry.
        break;
      }
    }
    if (!hit) continue;
    entries.emplace_back(
        refs::object_global_id(o),
        Referrer{std::string(refs::text_field(o, keys::kFile)), refs::signed_int_key(o, keys::kLine, 0),
                 std::string(refs::text_field(o, keys::kId)), std::string(refs::text_field(o, keys::kKind))});
  }
  // Taken before the return, whose first member moves `entries` away.
  const std::uint64_t count = entries.size();
  return ReferencePage{refs::cursor_page(std::move(entries), effective_limit(limit), cursor), count};
}

}  // namespace zymc::ops
