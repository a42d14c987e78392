/*
 * Indexes objects by id and by local id, then finds the object that a written reference names. An
 * index is built first, and the lookups then only read it. Its map keys are views of strings
 * inside the objects and its lists hold pointers to them, so the objects must stay alive, unmoved
 * and unchanged while it is used. Lists keep input order, which makes the first object win where
 * an id is repeated.
 */
#include "refs/resolve.hpp"

#include <unicode/uchar.h>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::refs {
namespace {

// Namespace text of an object for resolution: `__namespace` as stored, no unwrapping.
std::string_view object_namespace(const Json& object) { return text_field(object, keys::kNamespace); }

// Null means that no object has the key. A list that is found has at least one entry, because
// `add_to_index` creates lists only by pushing into them, so callers may take `front()` unchecked.
const std::vector<const Json*>* lookup(const std::unordered_map<std::string_view, std::vector<const Json*>>& map,
                                       std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

bool starts_upper_case(std::string_view text) {
  if (text.empty()) return false;
  std::size_t len = 0;
  const char32_t cp = unicode::decode(text, 0, len);
  // Tests the Unicode Uppercase property, so a head such as "É" counts as well as "E".
  return u_isUUppercase(static_cast<UChar32>(cp)) != 0;
}

void add_to_index(ResolverIndex& index, const Json& object) {
  if (!object.is_object()) return;
  const SystemKeys keys = read_system_keys(object);
  if (keys.id != nullptr && keys.id->is_string()) {
    index.objects_by_id[keys.id->get_ref<const std::string&>()].push_back(&object);
  }
  if (keys.local_id != nullptr && keys.local_id->is_string()) {
    index.objects_by_local_id[keys.local_id->get_ref<const std::string&>()].push_back(&object);
  }
}

}  // namespace

ResolverIndex build_resolver_index(std::span<const Json> objects) {
  ResolverIndex index;
  index.objects_by_id.reserve(objects.size());
  for (const Json& object : objects) add_to_index(index, object);
  return index;
}

// The pointers are dereferenced unchecked, so none may be null.
ResolverIndex build_resolver_index(std::span<const Json* const> objects) {
  ResolverIndex index;
  index.objects_by_id.reserve(objects.size());
  for (const Json* object : objects) add_to_index(index, *object);
  return index;
}

// With a namespace given, an id match prefers the object in it but falls back to the first one. A
// local id match has no such fallback: without an object in that namespace the result is null.
const Json* find_object(const ResolverIndex& index, std::string_view id, std::optional<std::string_view> ns) {
  if (const auto* list = lookup(index.objects_by_id, id)) {
    if (ns.has_value()) {
      for (const Json* object : *list) {
        if (object_namespace(*object) == *ns) return object;
      }
    }
    return list->front();
  }
  if (const auto* list = lookup(index.objects_by_local_id, id)) {
    if (!ns.has_value()) return list->front();
    for (const Json* object : *list) {
      if (object_namespace(*object) == *ns) return object;
    }
  }
  return nullptr;
}

std::string reference_local_id(std::string_view reference) {
  const std::string_view rest = syntax::without_hash(reference);
  // The order of separators matters: "ns:a.b" is cut at the colon and gives "a.b", while "a.b"
  // gives "b".
  for (char separator : {'#', ':', '.'}) {
    const auto pos = rest.rfind(separator);
    if (pos != std::string_view::npos) return std::string(rest.substr(pos + 1));
  }
  return std::string(rest);
}

// Collects the texts that `resolve_reference` may look up, so "#a.b" adds "a.b", "a" and "b", and
// "#ns:a" adds "ns:a" and "a". The same id can be added more than once.
void add_reference_lookup_ids(std::string_view reference, std::vector<std::string>& out) {
  const auto add = [&](std::string_view text) {
    out.emplace_back(text);
    if (auto split = split_field_reference(text)) out.emplace_back(split->first);
    std::string local = reference_local_id(text);
    if (local != text) out.push_back(std::move(local));
  };
  // A reference with one "#" or none reads the same with two dropped: its texts once.
  const std::string_view once = syntax::without_hash(reference);
  const std::string_view twice = syntax::without_hash(once);
  add(once);
  if (twice.size() != once.size()) add(twice);
}

// Takes the text before the first colon, so "#ns:a" gives "ns". A head that starts in upper case
// is no namespace, and ":a" gives an empty namespace, which is not the same as none.
std::optional<std::string> reference_namespace(std::string_view reference) {
  const std::string_view rest = syntax::without_hash(reference);
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view head = rest.substr(0, colon);
  if (starts_upper_case(head)) return std::nullopt;
  return std::string(head);
}

// Cuts at the last dot, so "a.b.c" gives "a.b" and "c". Both parts are views of `text` and live
// only as long as it does.
std::optional<std::pair<std::string_view, std::string_view>> split_field_reference(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return std::nullopt;
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view owner = text.substr(0, dot);
  const std::string_view field = text.substr(dot + 1);
  if (owner.empty() || field.empty()) return std::nullopt;
  return std::make_pair(owner, field);
}

// Tries the most specific reading first, and ids before local ids. For "a.b" that is the id "a.b",
// then the object "a" if it has a key "b", then the id "b", then the local id "b". The id steps
// ignore namespaces.
const Json* resolve_reference(const ResolverIndex& index, std::string_view reference,
                              std::optional<std::string_view> context_ns) {
  const std::string_view text = syntax::without_hash(reference);
  const std::string local_id = reference_local_id(reference);
  const std::optional<std::string> reference_ns = reference_namespace(reference);
  const bool has_colon = text.find(':') != std::string_view::npos;

  // A dotted id written whole, such as a child's path.
  if (!has_colon && text.find('.') != std::string_view::npos) {
    if (const auto* list = lookup(index.objects_by_id, text)) return list->front();
  }

  // "owner.field": the object that owns the field.
  if (auto split = split_field_reference(text); split && !keys::is_system_key(split->second)) {
    if (const auto* list = lookup(index.objects_by_id, split->first)) {
      if (find_key(*list->front(), split->second) != nullptr) return list->front();
    }
  }

  if (const auto* list = lookup(index.objects_by_id, local_id)) return list->front();

  // Local ids must be unique within the namespace in force.
  std::string_view match_ns;
  // The reference's own namespace, even an empty one, beats the context. With neither, only
  // objects whose namespace text is empty can match.
  if (reference_ns.has_value()) {
    match_ns = *reference_ns;
  } else if (context_ns.has_value() && !context_ns->empty()) {
    match_ns = *context_ns;
  }
  if (const auto* list = lookup(index.objects_by_local_id, local_id)) {
    const Json* found = nullptr;
    for (const Json* object : *list) {
      if (object_namespace(*object) != match_ns) continue;
      // A second match in the same namespace makes the reference ambiguous, so nothing is returned
      // rather than the first.
      if (found != nullptr) return nullptr;
      found = object;
    }
    return found;
  }
  return nullptr;
}

// The returned pointer refers to the id string inside the resolved object, so it lives no longer
// than that object. An empty `ns` counts as no context.
const std::string* resolve_record_target_id(const ResolverIndex& index, const Json& record, std::string_view ns) {
  const Json* target = find_key(record, "target");
  if (target == nullptr || !target->is_string()) return nullptr;
  const Json* resolved = resolve_reference(index, target->get_ref<const std::string&>(), ns);
  if (resolved == nullptr) return nullptr;
  const Json* id = find_key(*resolved, keys::kId);
  if (id == nullptr || !id->is_string()) return nullptr;
  return &id->get_ref<const std::string&>();
}

}  // namespace zymc::refs
