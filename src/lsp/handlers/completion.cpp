/*
 * Completes references inside an annotation that is still open at the cursor. handle_completion
 * takes the line up to the cursor, finds the last opener and hands the text after it to
 * completion_mode, which sorts it into a mode with a prefix and a left part. run_mode gathers
 * pointers to candidate objects, from the workspace of the document or else from the document
 * itself, and filters them into items. Those pointers lead into the index and the document, so the
 * shared lock is held until the items, which own their texts, are built.
 */
#include "lsp/handlers/completion.hpp"

#include <algorithm>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lsp/handlers/lowered_text.hpp"
#include "lsp/handlers/request.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/text_sync.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::handlers {

namespace {

constexpr int kVariable = 6;
constexpr int kClass = 7;
constexpr std::string_view kObjectKind = "__Object";
constexpr std::string_view kZymSuffix = ".zym.md";

using Sources = std::vector<const Json*>;

std::optional<std::string_view> text_of(const Json& object, std::string_view key) {
  const Json* value = refs::find_key(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

std::string_view kind_text(const Json& object) { return text_of(object, "__kind").value_or(kObjectKind); }

// An empty `__label` still counts as a label; the id steps in when there is no label text at all.
std::string display_label(const Json& object) {
  if (auto label = text_of(object, "__label")) return std::string(*label);
  return std::string(text_of(object, "__id").value_or(""));
}

bool excluded_kind(std::string_view kind) {
  return kind == "__Document" || kind == "__TextBlock" || kind == "__ParsingError";
}

Json item(std::string label, int kind, std::optional<std::string> detail, std::optional<std::string> documentation) {
  Json out = Json::object();
  out["label"] = std::move(label);
  out["kind"] = kind;
  if (detail) out["detail"] = std::move(*detail);
  if (documentation) out["documentation"] = std::move(*documentation);
  return out;
}

void sort_by_label(std::vector<Json>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return a["label"].get_ref<const std::string&>() < b["label"].get_ref<const std::string&>();
  });
}

// Objects whose `__id` holds the prefix, in any case; system kinds left out.
std::vector<Json> id_pass(const Sources& sources, std::string_view prefix) {
  const std::string query = unicode::to_lower(prefix);
  std::vector<Json> items;
  for (const Json* o : sources) {
    const auto id = text_of(*o, "__id");
    if (!id || excluded_kind(kind_text(*o))) continue;
    if (!query.empty() && !lowered_contains(*id, query)) continue;
    std::string detail(kind_text(*o));
    // An object of the default kind shows its own `kind` text if it has one: without `__kind` but
    // with `kind` set to "Table", the detail is "Table".
    if (detail == kObjectKind) {
      if (auto user_kind = text_of(*o, "kind")) detail = std::string(*user_kind);
    }
    std::string documentation = display_label(*o);
    if (auto file = text_of(*o, "__file")) documentation += " (" + std::string(*file) + ")";
    items.push_back(item(std::string(*id), kVariable, std::move(detail), std::move(documentation)));
  }
  return items;
}

// Objects whose `__id` holds the prefix's characters in order. In a workspace the loader's
// document and text-block ids are left out; in a document the system kinds are.
std::vector<Json> fuzzy_pass(const Sources& sources, std::string_view prefix, bool workspace_rules) {
  const std::string query = unicode::to_lower(prefix);
  std::vector<Json> items;
  for (const Json* o : sources) {
    const auto id = text_of(*o, "__id");
    if (!id) continue;
    // The workspace rule looks at the id's spelling, case included, and not at the kind: "doc_x"
    // is skipped, "Doc_x" is not.
    if (workspace_rules ? (id->starts_with("doc_") || id->starts_with("text_")) : excluded_kind(kind_text(*o))) {
      continue;
    }
    if (!is_fuzzy_match(query, unicode::to_lower(*id))) continue;
    items.push_back(item(std::string(*id), kVariable, std::string(kind_text(*o)), display_label(*o)));
  }
  return items;
}

std::vector<Json> id_completion(const Sources& sources, std::string_view prefix, bool workspace_rules) {
  std::vector<Json> items = id_pass(sources, prefix);
  // The looser match runs when the first pass finds nothing, so for "usr" an id "my_usr" keeps
  // "user" out of the list.
  if (items.empty() && !prefix.empty()) items = fuzzy_pass(sources, prefix, workspace_rules);
  sort_by_label(items);
  return items;
}

// Objects of kind `left`, labelled by their whole id, and descendants of the object `left`,
// labelled by their last segment; filtered by `filter` in any case.
std::vector<Json> qualified_completion(const Sources& sources, std::string_view left, std::string_view filter) {
  const std::string kind_query = unicode::to_lower(left);
  // The dot keeps similar names out: with `left` "users" the id "users.name" starts with "users."
  // and "users_old.name" does not.
  const std::string owner_prefix = kind_query + ".";
  const std::string filter_query = unicode::to_lower(filter);
  std::vector<Json> items;
  for (const Json* o : sources) {
    const auto id = text_of(*o, "__id");
    if (!id) continue;
    const std::string lower_id = unicode::to_lower(*id);
    const bool id_match = lower_id.starts_with(owner_prefix);
    const bool kind_match = unicode::to_lower(kind_text(*o)) == kind_query;
    if (!id_match && !kind_match) continue;
    // The id match wins when both hold. For `left` "users", "users.address.City" is labelled
    // "City"; an object "orders" of kind "users" keeps its whole id. The cut is made in the id as
    // written, so its case survives.
    const std::string label(id_match ? id->substr(id->rfind('.') + 1) : *id);
    if (!filter_query.empty() && unicode::to_lower(label).find(filter_query) == std::string::npos) continue;
    items.push_back(item(label, kVariable, std::string(kind_text(*o)), display_label(*o)));
  }
  sort_by_label(items);
  return items;
}

std::vector<Json> kind_completion(const Sources& sources) {
  std::vector<std::string> names;
  for (const Json* o : sources) {
    const auto kind = text_of(*o, "__kind");
    if (kind && !kind->empty() && (*kind == kObjectKind || !kind->starts_with("__"))) names.emplace_back(*kind);
  }
  // unique drops equal neighbours and binary_search needs order, so the sort comes first;
  // inserting at upper_bound keeps the order. Kinds "Table", "Enum", "Table" become "Enum",
  // "Table", and "__Object" then goes behind them, as '_' sorts after capitals.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (!std::binary_search(names.begin(), names.end(), std::string(kObjectKind))) {
    names.insert(std::upper_bound(names.begin(), names.end(), std::string(kObjectKind)), std::string(kObjectKind));
  }
  std::vector<Json> items;
  for (std::string& name : names) items.push_back(item(std::move(name), kClass, std::nullopt, std::nullopt));
  return items;
}

std::string quoted_list(const std::vector<std::string_view>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += log_quoted(texts[i]);
  }
  return out + "]";
}

// The pointers lead into the workspace's id_map, so the caller must hold the index lock for as
// long as it uses them.
Sources workspace_sources(const LspWorkspace& ws) {
  Sources out;
  for (const auto& [id, objects] : ws.id_map) {
    for (const Json& o : objects) out.push_back(&o);
  }
  return out;
}

Sources document_sources(const OpenDocument& document) {
  Sources out;
  for (const Json& o : document.parsed_objects) out.push_back(&o);
  return out;
}

std::string file_name_of(std::string_view file_part) {
  std::string name(file_part);
  if (!name.ends_with(kZymSuffix)) name += kZymSuffix;
  return name;
}

std::vector<Json> run_mode(const LspServer& server, const std::string& uri, const OpenDocument& document,
                           const CompletionMode& mode) {
  if (mode.kind == CompletionMode::KindName) log_line("[zymc] Kind completion after [[id:");
  // Held to the end of the function: `ws` and the pointers in `sources` point into the index,
  // which a writer could otherwise change under them.
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspaceIndex& index = server.workspace_index.value;
  if (mode.kind == CompletionMode::KindName) {
    log_line("[zymc]   Workspaces count: " + std::to_string(index.by_root.size()));
  }
  const LspWorkspace* ws = workspace_for_uri(uri, index.by_root);
  // Built even when a workspace is found, because the File mode falls back to the document's
  // objects.
  const Sources own = document_sources(document);
  const Sources sources = ws != nullptr ? workspace_sources(*ws) : own;

  switch (mode.kind) {
    case CompletionMode::KindName: {
      if (ws != nullptr) {
        std::vector<std::string_view> kinds;
        for (const Json* o : sources) {
          if (auto kind = text_of(*o, "__kind")) kinds.push_back(*kind);
        }
        log_line("[zymc]   Found workspace with " + std::to_string(ws->id_map.size()) +
                 " objects, kinds: " + quoted_list(kinds));
      } else {
        log_line("[zymc]   No workspace found, falling back to doc");
      }
      return kind_completion(sources);
    }
    case CompletionMode::Id:
      return id_completion(sources, mode.prefix, ws != nullptr);
    case CompletionMode::File: {
      if (ws == nullptr) return id_completion(own, mode.prefix, false);
      const std::string name = file_name_of(mode.left);
      // The slash makes the match start at a path segment: "db.zym.md" fits "sub/db.zym.md" but
      // not "mydb.zym.md".
      const std::string nested = "/" + name;
      Sources in_file;
      for (const Json* o : sources) {
        const auto file = text_of(*o, "__file");
        if (file && (*file == name || file->ends_with(nested))) in_file.push_back(o);
      }
      // A file with no objects in the workspace sends the search to the open document. A known
      // file with no matching id gives an empty list instead, without a fuzzy pass.
      if (in_file.empty()) return id_completion(own, mode.prefix, false);
      std::vector<Json> items = id_pass(in_file, mode.prefix);
      sort_by_label(items);
      return items;
    }
    case CompletionMode::Qualified:
      return qualified_completion(sources, mode.left, mode.prefix);
  }
  return {};
}

}  // namespace

// The order of the tests decides: a leading '#', a '#' further in, a lone colon at the end, then a
// dot. "#Table:us" gives Qualified with left "Table" and prefix "us"; "db#us" gives File with left
// "db"; "id:" gives KindName; "us" gives Id.
CompletionMode completion_mode(std::string_view after) {
  // Cuts at the last `at`, which the caller has checked is there: "a.b.c" gives prefix "c" and
  // left "a.b".
  const auto split_last = [](std::string_view text, char at) {
    const std::size_t cut = text.rfind(at);
    return CompletionMode{CompletionMode::Qualified, std::string(text.substr(cut + 1)),
                          std::string(text.substr(0, cut))};
  };
  if (after.starts_with('#')) {
    const std::string_view rest = after.substr(1);
    // The colon goes before the dot, so "#Table:users.na" splits into "Table" and "users.na".
    if (rest.find(':') != std::string_view::npos) return split_last(rest, ':');
    if (rest.find('.') != std::string_view::npos) return split_last(rest, '.');
    return {CompletionMode::Id, std::string(rest), ""};
  }
  if (const std::size_t hash = after.find('#'); hash != std::string_view::npos) {
    const std::string_view tail = after.substr(hash + 1);
    return {CompletionMode::File, std::string(tail.substr(0, tail.find('#'))), std::string(after.substr(0, hash))};
  }
  // The word before the colon is not checked. Two colons, as in "a:b:", fail this test and fall
  // through.
  if (after.ends_with(':') && std::count(after.begin(), after.end(), ':') == 1) {
    return {CompletionMode::KindName, "", ""};
  }
  if (after.find('.') != std::string_view::npos) return split_last(after, '.');
  return {CompletionMode::Id, std::string(after), ""};
}

// Walks both texts once, moving on in `query` at a match, so "usr" is found in "user" by passing
// over the 'e'. Case is not folded here; the caller lower-cases both sides. An empty query
// matches.
bool is_fuzzy_match(std::string_view query, std::string_view text) {
  std::size_t q = 0;
  std::size_t t = 0;
  while (q < query.size() && t < text.size()) {
    std::size_t qlen = 1;
    std::size_t tlen = 1;
    const char32_t want = unicode::decode(query, q, qlen);
    const char32_t have = unicode::decode(text, t, tlen);
    if (want == have) q += qlen;
    t += tlen;
  }
  return q >= query.size();
}

Json handle_completion(LspServer& server, const Json& params) {
  const auto request = open_position_request(server, params, "Completion at", "Document not found");
  if (!request) return nullptr;
  const Cursor* cursor = &request->cursor;
  const OpenDocument* document = request->document.get();
  const auto line = text_line(document->text, cursor->line);
  if (!line) return nullptr;
  const std::string_view prefix = text_before(*line, cursor->character);
  log_line("[zymc]   prefix: " + log_quoted(prefix));

  // The last opener counts, so earlier references on the same line have no effect.
  const std::size_t open = prefix.rfind(syntax::kAnnotationOpen);
  const std::string_view after =
      open == std::string_view::npos ? std::string_view() : prefix.substr(open + syntax::kAnnotationOpen.size());
  const bool in_reference = open != std::string_view::npos && after.find(syntax::kClose) == std::string_view::npos;
  log_line(std::string("[zymc]   in_ref: ") + (in_reference ? "true" : "false") +
           ", after_bracket: " + log_quoted(in_reference ? after : std::string_view()));
  if (!in_reference) return nullptr;

  return Json(run_mode(server, cursor->uri, *document, completion_mode(after)));
}

}  // namespace zymc::lsp::handlers
