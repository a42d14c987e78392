/*
 * Matches one lower-cased text against the rows of a SearchTable and builds a card from the object
 * at the same position for each hit. The hits, keyed by global id, then go to refs::cursor_page,
 * which makes the page.
 */
#include "ops/search.hpp"

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "ops/search_table.hpp"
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
  // Without this stop a blank query would match every object, since find of an empty text succeeds
  // at position 0.
  if (trimmed.empty()) return Error{ErrorCode::InvalidArgument, "query must not be empty"};
  const std::string needle = unicode::to_lower(trimmed);

  std::optional<SearchTable> own;
  const std::vector<Json>& objects = ctx.workspace.objects;
  // Row i is read beside objects[i] below, so the context's table serves only when it has one row
  // per object; otherwise a table is built for this call, on this thread.
  if (ctx.search == nullptr || ctx.search->rows().size() != objects.size()) own.emplace(objects, nullptr);
  const std::vector<SearchTable::Row>& rows = (own ? *own : *ctx.search).rows();

  std::vector<std::pair<std::string, SearchHit>> pairs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SearchTable::Row& row = rows[i];
    if (ns && !ascii_case_equal(row.ns, *ns)) continue;
    // Both sides are already lower case, so a plain substring test ignores case: " Foo " becomes
    // "foo" and is found in "myfoo".
    if (row.id_lower.find(needle) == std::string::npos && row.label_lower.find(needle) == std::string::npos) continue;
    const Json& o = objects[i];
    const std::string_view id = refs::text_field(o, keys::kId);
    const std::string_view label = refs::text_field(o, keys::kLabel);
    pairs.emplace_back(
        refs::object_global_id(o),
        SearchHit{std::string(id), std::string(label.empty() ? id : label),
                  std::string(refs::text_field(o, keys::kKind)), std::string(refs::text_field(o, keys::kFile)),
                  refs::signed_int_key(o, keys::kLine, 0), row.ns});
  }
  return SearchPage{refs::cursor_page(std::move(pairs), page_limit, cursor)};
}

}  // namespace zymc::ops
