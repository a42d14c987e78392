/*
 * Answers a reference with either a card of the whole object or a card of one field. The text is
 * trimmed and stripped of its hash, then tried as a dot-path, and only if that does not apply is
 * it resolved as a whole. Failures come back as Error values for the caller to wrap.
 */
#include "ops/describe.hpp"

#include <string>

#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace {

std::string_view type_word(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean";
  if (v.is_number()) return "number";
  // The marker may stand anywhere in the text, so a sentence with one reference in its middle
  // counts as "reference" too.
  if (v.is_string()) return v.get_ref<const std::string&>().find(syntax::kReferenceOpen) != std::string::npos ? "reference" : "string";
  if (v.is_array()) return "array";
  return "object";
}

ObjectCard object_card(const Json& o) {
  ObjectCard card;
  card.id = refs::text_field(o, keys::kId);
  card.kind = refs::text_field(o, keys::kKind);
  card.file = refs::text_field(o, keys::kFile);
  card.line = refs::signed_int_key(o, keys::kLine, 0);
  card.namespace_ = refs::text_field(o, keys::kNamespace);
  card.workspace = refs::text_field(o, keys::kWorkspace);
  card.parent = refs::text_field(o, keys::kParent);
  card.fields = Json::object();
  if (o.is_object()) {
    for (const auto& [key, value] : o.items()) {
      // System keys are left out here because the card's own members carry the ones it shows;
      // fields holds just the remaining keys.
      if (!keys::is_system_key(key)) card.fields[key] = value;
    }
  }
  return card;
}

// The field card of `field` on `object`, named as `object_part` by the caller.
Outcome<Description> describe_field(const Json& object, std::string_view object_part, std::string_view field) {
  // Tested before the lookup, so a system key is refused with its own message whether or not the
  // object has it.
  if (keys::is_system_key(field)) {
    return Error{ErrorCode::NotFound,
                 "field '" + std::string(field) + "' is a system field and cannot be accessed via dot-path"};
  }
  const Json* value = refs::find_key(object, field);
  if (value == nullptr) {
    return Error{ErrorCode::NotFound,
                 "field '" + std::string(field) + "' not found on object '" + std::string(object_part) + "'"};
  }
  return Description(FieldCard{std::string(object_part), std::string(field), *value, std::string(type_word(*value))});
}

}  // namespace

Outcome<Description> describe_object(std::span<const Json> objects, std::string_view ref) {
  std::string_view r = unicode::trim(ref);
  r = syntax::without_hash(r);
  if (r.empty()) return Error{ErrorCode::InvalidArgument, "ref must not be empty"};

  const refs::ResolverIndex index = refs::build_resolver_index(objects);

  // A dot-path names a field when its object part alone names the object (by id or local
  // id); a whole dotted id of an existing object always wins.
  if (r.find(':') == std::string_view::npos) {
    const std::size_t dot = r.rfind('.');
    // For 'users.email' the dot is at 5, giving part 'users' and field 'email'; 'a.b.c' splits
    // into 'a.b' and 'c'. A dot at either end leaves one side empty and is not split.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < r.size() && !index.objects_by_id.contains(r)) {
      const std::string_view part = r.substr(0, dot);
      const std::string_view field = r.substr(dot + 1);
      if (const Json* owner = refs::resolve_reference(index, part, std::nullopt)) {
        const Json* id = refs::find_key(*owner, keys::kId);
        const Json* local = refs::find_key(*owner, keys::kLocalId);
        const bool by_id = id != nullptr && id->is_string() && id->get_ref<const std::string&>() == part;
        const bool by_local = local != nullptr && local->is_string() && local->get_ref<const std::string&>() == part;
        // An owner found by some other match is not accepted, and the whole text is resolved below
        // instead. Once accepted, a missing field is the final answer.
        if (by_id || by_local) return describe_field(*owner, part, field);
      }
    }
  }

  const Json* found = refs::resolve_reference(index, r, std::nullopt);
  if (found == nullptr) {
    return Error{ErrorCode::NotFound, "no object matching '" + std::string(r) + "' found in workspace"};
  }
  return Description(object_card(*found));
}

}  // namespace zymc::ops
