// Resolution of reference texts and ids to objects over a per-request lookup index.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

// Two lookup maps over a borrowed object list: for every text `__id` and every text
// `__local_id`, the objects bearing it in list order. Keys and objects point into the
// list, which must outlive the index and stay unchanged.
struct ResolverIndex {
  std::unordered_map<std::string_view, std::vector<const Json*>> objects_by_id;
  std::unordered_map<std::string_view, std::vector<const Json*>> objects_by_local_id;
};

// One pass over the list; values that are not maps are passed over.
ResolverIndex build_resolver_index(std::span<const Json> objects);
// The same over objects kept elsewhere, in the order of the pointers.
ResolverIndex build_resolver_index(std::span<const Json* const> objects);

// Looks up an exact id, then a local id. With a namespace, objects of that namespace are
// preferred among those bearing the id (falling back to the first), and required among
// those bearing it only as a local id. An empty namespace matches objects without one.
const Json* find_object(const ResolverIndex& index, std::string_view id,
                        std::optional<std::string_view> ns = std::nullopt);

// Resolves a reference text (with or without its leading "#"): the dotted id whole, the
// owner of a field, the local id as an id, and last the local id among local ids of the
// namespace in force, which must name exactly one object. An empty context namespace
// counts as none.
const Json* resolve_reference(const ResolverIndex& index, std::string_view reference,
                              std::optional<std::string_view> context_ns = std::nullopt);

// The `__id` text of the object that a `__references` record's text "target" resolves to,
// read in the namespace `ns` of the object holding the record. Nothing when the record has
// no text target, the target resolves to nothing, or that object has no text `__id`.
const std::string* resolve_record_target_id(const ResolverIndex& index, const Json& record, std::string_view ns);

// Appends every id that `resolve_reference` may look up (as an id or as a local id) for
// the reference, read with one or two leading "#" dropped: the text whole, the owner of a
// field, the local id. An object bearing none of them as its id or local id never takes
// part in the reference's resolution. A text is appended once for each reading that gives
// it apart from the other (a caller that keeps each once drops the rest).
void add_reference_lookup_ids(std::string_view reference, std::vector<std::string>& out);

// The last segment of a reference: after the last "#", else the last ":", else the last
// "." (one leading "#" dropped first).
std::string reference_local_id(std::string_view reference);

// The text before the first ":" of a reference, unless it starts with an upper-case
// letter (then it names a kind); nothing when the reference has no ":".
std::optional<std::string> reference_namespace(std::string_view reference);

// "owner.field" split at the last "."; nothing when the text has a ":", no ".", or either
// part is empty. The views point into `text`.
std::optional<std::pair<std::string_view, std::string_view>> split_field_reference(std::string_view text);

}  // namespace zymc::refs
