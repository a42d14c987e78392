/*
 * Answers a hover by resolving the reference under the cursor and rendering the stored JSON of
 * what it finds. A target that can be split into owner and field is tried as a field first; if the
 * owner cannot be resolved or lacks that key, the lookup goes on with the local id as an object. A
 * target that is not found still produces a card with a warning, so an empty answer means that
 * there was no document or no reference.
 */
#include "lsp/features/hover.hpp"

#include <string>

#include "json/json.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/features/request.hpp"
#include "lsp/params.hpp"
#include "lsp/target_resolution.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::features {

namespace {

// Texts of up to 80 bytes are shown whole. Longer ones keep at most 77, which with the three UTF-8
// bytes of the ellipsis stays within 80.
constexpr std::size_t kShownValueBytes = 80;
constexpr std::size_t kCutValueBytes = 77;

// The text under `key`, or absent when it is missing or not a text.
std::optional<std::string> text_key(const Json& object, std::string_view key) {
  const Json* value = refs::find_key(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// " `kind`" after the label, for kinds that are not the system's own.
std::string kind_suffix(const std::string& kind, std::string_view before) {
  if (kind.empty() || kind.starts_with("__")) return "";
  return std::string(before) + "`" + kind + "`";
}

// Texts appear without quotes, arrays only as a count such as "[3 items]", and other values as
// JSON. The cut moves back to a character boundary, so no multi-byte character is split.
std::string field_value_text(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() <= kShownValueBytes) return text;
    return text.substr(0, unicode::floor_char_boundary(text, kCutValueBytes)) + "\u2026";
  }
  if (value.is_array()) return "[" + std::to_string(value.size()) + " items]";
  return json::dump(value, false);
}

// The owner must contain `field`, because the value is dereferenced without a check at the end;
// hover() tests this before calling.
std::string field_card(const Json& owner, std::string_view owner_id, const std::string& field) {
  const std::string label = text_key(owner, "__label").value_or(std::string(owner_id));
  const std::string kind = text_key(owner, "__kind").value_or("");
  std::string type = "string";
  // "__syntax" takes precedence over "__types". An entry that is not a text counts as missing, and
  // a field found in neither table is shown as "string".
  for (const char* source : {"__syntax", "__types"}) {
    const Json* table = refs::find_key(owner, source);
    if (table == nullptr || !table->is_object()) continue;
    if (auto entry = text_key(*table, field)) {
      type = *entry;
      break;
    }
  }
  return "**" + label + "** `." + field + "`" + kind_suffix(kind, " on ") + "\n\nType: `" + type + "`\n\n" +
         field_value_text(*refs::find_key(owner, field));
}

// A field that points back into the object itself ("[[#id.rest]]") shows as "[[#rest]]".
std::string object_field_text(const Json& value, const std::string& own_id) {
  if (!value.is_string()) return json::dump(value, false);
  const std::string& text = value.get_ref<const std::string&>();
  const std::string head = std::string(syntax::kReferenceOpen) + own_id;
  // The length test guards the subtraction below: a text shorter than both markers together would
  // make the unsigned length wrap around.
  if (!text.starts_with(head) || !text.ends_with(syntax::kClose) ||
      text.size() < syntax::kReferenceOpen.size() + syntax::kClose.size()) {
    return text;
  }
  const std::string_view inner = std::string_view(text).substr(
      syntax::kReferenceOpen.size(), text.size() - syntax::kReferenceOpen.size() - syntax::kClose.size());
  // The dot makes sure that the whole id matched. With the own id "a", "[[#a.b]]" is shortened to
  // "[[#b]]", while "[[#ab.c]]" passes the first test but is returned unchanged here.
  const std::string prefix = own_id + ".";
  if (!inner.starts_with(prefix)) return text;
  return syntax::reference_text(inner.substr(prefix.size()));
}

// The qualified name has two forms: "workspace::id" without a namespace and "workspace:ns:id" with
// one. A missing or empty workspace name is replaced by the word "workspace".
std::string object_card(const Json& object, const std::string& local_id) {
  const std::string label = text_key(object, "__label").value_or(local_id);
  const std::string kind = text_key(object, "__kind").value_or("");
  std::string workspace = text_key(object, "__workspace").value_or("");
  if (workspace.empty()) workspace = "workspace";
  const std::string ns = text_key(object, "__namespace").value_or("");
  const std::string qualified = ns.empty() ? workspace + "::" + local_id : workspace + ":" + ns + ":" + local_id;
  std::string card = "**" + label + "**" + kind_suffix(kind, " ") + "\n\n\U0001F50D `" + qualified + "`";
  if (auto file = text_key(object, "__file")) card += "\n\U0001F4C1 " + *file;
  if (!object.is_object()) return card;
  const std::string own_id = text_key(object, "__id").value_or("");
  // Lists the object's own fields; keys starting with "__" hold system data and are left out.
  for (const auto& [key, value] : object.items()) {
    if (key.starts_with("__")) continue;
    card += "\n- " + key + ": " + object_field_text(value, own_id);
  }
  return card;
}

protocol::Hover hover_of(std::string card) { return protocol::Hover{std::move(card)}; }

}  // namespace

std::optional<protocol::Hover> hover(LspServer& server, const protocol::PositionParams& params) {
  const auto request =
      open_position_request(server, params, "Hover request at", "Document not found (not in cache and failed to load from disk)");
  if (!request) return std::nullopt;
  // Both pointers refer to data held through `request`, which therefore has to stay alive until
  // the card is built.
  const Cursor* cursor = &request->cursor;
  const OpenDocument* document = request->document.get();
  log_line("[zymc]   Document has " + std::to_string(document->reference_spans.size()) + " references");
  const ReferenceSpan* span = reference_at(*document, cursor->line, cursor->character);
  if (span == nullptr) {
    log_line("[zymc]   No reference at position");
    return std::nullopt;
  }
  log_line("[zymc]   Found reference at position");

  const std::string local_id = refs::reference_local_id(span->target);
  const std::string_view bare = bare_target(span->target);
  // The field reading needs both a resolved owner and the key in it. If either fails, control
  // falls through to the object lookup instead of reporting an error.
  if (const auto split = refs::split_field_reference(bare)) {
    const std::string field(split->second);
    if (auto owner = resolve_reference_target(server, cursor->uri, split->first)) {
      if (owner->object.is_object() && refs::find_key(owner->object, field) != nullptr) {
        return hover_of(field_card(owner->object, split->first, field));
      }
    }
  }
  // Uses the local id taken from the full target, not the owner part of the split above, and the
  // warning names that same id.
  auto target = resolve_reference_target(server, cursor->uri, local_id);
  if (!target) return hover_of("\u26A0\uFE0F Object '" + local_id + "' not found");
  return hover_of(object_card(target->object, local_id));
}

}  // namespace zymc::lsp::features
