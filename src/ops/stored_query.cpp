/*
 * Looks up a stored query by exact id and kind in one pass over the objects.
 */
#include "ops/stored_query.hpp"

#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::ops {

namespace {

bool is_text(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

const std::string* sql_text(const Json& object) {
  const Json* sql = refs::find_key(object, "sql");
  return sql != nullptr && sql->is_string() ? &sql->get_ref<const std::string&>() : nullptr;
}

}  // namespace

// The result points into `objects`, so it must not outlive that list or a change to it.
StoredQuery find_stored_query(const std::vector<Json>& objects, std::string_view id) {
  StoredQuery found;
  for (const Json& o : objects) {
    if (!is_text(refs::find_key(o, keys::kId), id) || !is_text(refs::find_key(o, keys::kKind), "Query")) continue;
    const std::string* sql = sql_text(o);
    if (found.first == nullptr) {
      found.first = &o;
      found.first_sql = sql;
    }
    // If the first match has no SQL but the second does, first_sql stays null and any_sql is the
    // second's.
    if (sql != nullptr) {
      found.any_sql = sql;
      break;
    }
  }
  return found;
}

}  // namespace zymc::ops
