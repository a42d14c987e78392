#include "lsp/features/completion.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "json/packed.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/features/request.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::features {

namespace {

constexpr int kVariable = 6;
constexpr int kClass = 7;
constexpr std::string_view kObjectKind = "__Object";
constexpr std::string_view kZymSuffix = ".zym.md";

// The rows completion reads, in source order, and the table their files are numbered in.
struct Sources {
  std::vector<const ObjectRow*> rows;
  const ObjectFiles* files = nullptr;
};

bool excluded_kind(std::string_view kind) {
  return kind == "__Document" || kind == "__TextBlock" || kind == "__ParsingError";
}

using Item = protocol::CompletionItem;
using Items = std::vector<Item>;
using protocol::CompletionList;

// The rows of a document's objects, made for one request, with the packed copies of the
// objects that they view.
struct DocumentRows {
  ObjectFiles files;
  std::vector<std::string> packed;
  std::vector<ObjectRow> rows;
  Sources sources;

  explicit DocumentRows(const OpenDocument& document) {
    packed.resize(document.parsed_objects.size());
    rows.reserve(document.parsed_objects.size());
    for (std::size_t i = 0; i < packed.size(); ++i) {
      const Json& o = document.parsed_objects[i];
      json::pack(o, packed[i], &stored_words());
      rows.push_back(object_row(o, PackedView(packed[i]), files, nullptr));
    }
    sources.files = &files;
    for (const ObjectRow& row : rows) sources.rows.push_back(&row);
  }
  DocumentRows(const DocumentRows&) = delete;
  DocumentRows& operator=(const DocumentRows&) = delete;
};

// What the items of one answer are made of, kept until they are written: the lock that
// keeps the workspace's rows as they are, the document and its own rows (which view it),
// and the rows the id and
// fuzzy passes found (their items made one at a time as they are written), or every row of
// a workspace (the id pass without a prefix, made as it walks them), or the items of the
// other modes.
struct Answer {
  enum class Form { Ids, Fuzzy, EveryId, Made };

  std::shared_lock<std::shared_mutex> lock;
  std::shared_ptr<const OpenDocument> document;
  std::optional<DocumentRows> document_rows;
  Form form = Form::Made;
  std::vector<const ObjectRow*> hits;
  const LspWorkspace* workspace = nullptr;  // EveryId
  const ObjectFiles* files = nullptr;       // Ids, EveryId: the table the rows' files are numbered in
  Items items;
  std::string documentation;  // Ids, EveryId: the documentation of the item made last

  void each(const CompletionList::Take& take);
};

void sort_by_label(Items& items) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.label < b.label; });
}

// Whether the id pass keeps an object: its `__id` holds `query` (the lower-cased prefix);
// system kinds left out.
bool id_pass_keeps(const ObjectRow& o, std::string_view query) {
  if (!o.id() || excluded_kind(o.kind_text())) return false;
  return query.empty() || o.lower_id().find(query) != std::string_view::npos;
}

// Objects whose `__id` holds the prefix, in any case; system kinds left out.
std::vector<const ObjectRow*> id_pass(const Sources& sources, std::string_view prefix) {
  const std::string query = unicode::to_lower(prefix);
  std::vector<const ObjectRow*> hits;
  for (const ObjectRow* o : sources.rows) {
    if (id_pass_keeps(*o, query)) hits.push_back(o);
  }
  return hits;
}

// The item of an id pass's hit: its kind (or its user kind for a plain object) and its
// label with its file (written into `documentation`).
Item id_item(const ObjectRow& o, const ObjectFiles& files, std::string& documentation) {
  std::string_view detail = o.kind_text();
  if (detail == kObjectKind && o.user_kind()) detail = *o.user_kind();
  const std::string_view label = o.display_label();
  if (!o.file()) return Item{*o.id(), kVariable, detail, label};
  const std::string& name = files.file(*o.file()).name;
  documentation.clear();
  documentation.append(label).append(" (").append(name).append(")");
  return Item{*o.id(), kVariable, detail, documentation};
}

// Objects whose `__id` holds the prefix's characters in order. In a workspace the loader's
// document and text-block ids are left out; in a document the system kinds are.
std::vector<const ObjectRow*> fuzzy_pass(const Sources& sources, std::string_view prefix, bool workspace_rules) {
  const std::string query = unicode::to_lower(prefix);
  std::vector<const ObjectRow*> hits;
  for (const ObjectRow* o : sources.rows) {
    if (!o->id()) continue;
    const std::string_view id = *o->id();
    if (workspace_rules ? (id.starts_with("doc_") || id.starts_with("text_")) : excluded_kind(o->kind_text())) {
      continue;
    }
    if (!is_fuzzy_match(query, o->lower_id())) continue;
    hits.push_back(o);
  }
  return hits;
}

Item fuzzy_item(const ObjectRow& o) { return Item{*o.id(), kVariable, o.kind_text(), o.display_label()}; }

void Answer::each(const CompletionList::Take& take) {
  switch (form) {
    case Form::Ids:
      for (const ObjectRow* o : hits) take(id_item(*o, *files, documentation));
      return;
    case Form::Fuzzy:
      for (const ObjectRow* o : hits) take(fuzzy_item(*o));
      return;
    case Form::EveryId:
      // The id map walks the ids in order, each id's objects in the order they came.
      for (const auto& [id, objects] : workspace->id_map) {
        for (const ObjectRow& row : objects.rows()) {
          if (id_pass_keeps(row, "")) take(id_item(row, *files, documentation));
        }
      }
      return;
    case Form::Made:
      for (const Item& item : items) take(item);
      return;
  }
}

// The hits in the order of their items' labels, which are their ids. Hits taken from a
// workspace come in id order already: the sort is then only a check.
std::vector<const ObjectRow*> sorted_by_id(std::vector<const ObjectRow*> hits) {
  const auto by_id = [](const ObjectRow* a, const ObjectRow* b) { return *a->id() < *b->id(); };
  if (!std::is_sorted(hits.begin(), hits.end(), by_id)) std::stable_sort(hits.begin(), hits.end(), by_id);
  return hits;
}

// The items of an id pass's hits: the answer keeps the hits and makes each item as it is
// written.
void id_items(Answer& answer, std::vector<const ObjectRow*> hits, const ObjectFiles& files) {
  answer.form = Answer::Form::Ids;
  answer.hits = sorted_by_id(std::move(hits));
  answer.files = &files;
}

void fuzzy_items(Answer& answer, std::vector<const ObjectRow*> hits) {
  answer.form = Answer::Form::Fuzzy;
  answer.hits = sorted_by_id(std::move(hits));
}

void made_items(Answer& answer, Items items) {
  answer.form = Answer::Form::Made;
  answer.items = std::move(items);
}

// The id pass over `candidates` (which hold every row it can find), else, when it finds
// nothing for a prefix, the fuzzy pass over every row (`all` gives them).
template <class AllRows>
void id_completion(Answer& answer, const Sources& candidates, const AllRows& all, std::string_view prefix,
                   bool workspace_rules) {
  std::vector<const ObjectRow*> hits = id_pass(candidates, prefix);
  if (!hits.empty() || prefix.empty()) return id_items(answer, std::move(hits), *candidates.files);
  fuzzy_items(answer, fuzzy_pass(all(), prefix, workspace_rules));
}

void id_completion(Answer& answer, const Sources& sources, std::string_view prefix, bool workspace_rules) {
  id_completion(answer, sources, [&sources]() -> const Sources& { return sources; }, prefix, workspace_rules);
}

// Objects of kind `left`, labelled by their whole id, and descendants of the object `left`,
// labelled by their last segment; filtered by `filter` in any case.
Items qualified_completion(const Sources& sources, std::string_view left, std::string_view filter) {
  const std::string kind_query = unicode::to_lower(left);
  const std::string owner_prefix = kind_query + ".";
  const std::string filter_query = unicode::to_lower(filter);
  // Kinds are few: each kind text is lower-cased once per request.
  std::map<std::string_view, bool, std::less<>> kind_matches;
  Items items;
  for (const ObjectRow* o : sources.rows) {
    if (!o->id()) continue;
    const std::string_view id = *o->id();
    const bool id_match = o->lower_id().starts_with(owner_prefix);
    const std::string_view kind = o->kind_text();
    auto known = kind_matches.find(kind);
    if (known == kind_matches.end()) known = kind_matches.emplace(kind, unicode::to_lower(kind) == kind_query).first;
    const bool kind_match = known->second;
    if (!id_match && !kind_match) continue;
    const std::string_view label = id_match ? std::string_view(id).substr(id.rfind('.') + 1) : std::string_view(id);
    if (!filter_query.empty() && unicode::to_lower(label).find(filter_query) == std::string::npos) continue;
    items.push_back(Item{label, kVariable, kind, o->display_label()});
  }
  sort_by_label(items);
  return items;
}

Items kind_completion(const Sources& sources) {
  std::vector<std::string_view> names;
  for (const ObjectRow* o : sources.rows) {
    const auto& kind = o->kind();
    if (kind && !kind->empty() && (*kind == kObjectKind || !kind->starts_with("__"))) names.push_back(*kind);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (!std::binary_search(names.begin(), names.end(), kObjectKind)) {
    names.insert(std::upper_bound(names.begin(), names.end(), kObjectKind), kObjectKind);
  }
  Items items;
  for (const std::string_view name : names) items.push_back(Item{name, kClass, std::nullopt, std::nullopt});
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

Sources workspace_sources(const LspWorkspace& ws) {
  Sources out;
  out.files = &ws.object_files;
  out.rows.reserve(ws.id_map.size());
  for (const auto& [id, objects] : ws.id_map) {
    for (const ObjectRow& row : objects.rows()) out.rows.push_back(&row);
  }
  return out;
}

// The workspace's rows whose id may hold the prefix in any case, in source order: those of
// the ids its search texts find (every row for an empty prefix or one they cannot hold).
Sources id_candidates(const LspWorkspace& ws, std::string_view prefix) {
  const std::string query = unicode::to_lower(prefix);
  if (query.empty() || query.find('\0') != std::string::npos) return workspace_sources(ws);
  Sources out;
  out.files = &ws.object_files;
  for (const std::string_view id : ws.search_texts.find(query, false)) {
    auto found = ws.id_map.find(std::string(id));
    if (found == ws.id_map.end()) continue;
    for (const ObjectRow& row : found->second.rows()) out.rows.push_back(&row);
  }
  return out;
}

std::string file_name_of(std::string_view file_part) {
  std::string name(file_part);
  if (!name.ends_with(kZymSuffix)) name += kZymSuffix;
  return name;
}

// Fills `answer` (whose lock it takes) with what the items of the mode are made of.
void run_mode(const LspServer& server, const std::string& uri, const OpenDocument& document,
              const CompletionMode& mode, Answer& answer) {
  if (mode.kind == CompletionMode::KindName) log_line("[zymc] Kind completion after [[id:");
  answer.lock = std::shared_lock(server.workspace_index.mutex);
  const LspWorkspaceIndex& index = server.workspace_index.value;
  if (mode.kind == CompletionMode::KindName) {
    log_line("[zymc]   Workspaces count: " + std::to_string(index.by_root.size()));
  }
  const LspWorkspace* ws = workspace_for_uri(uri, index.by_root);
  const Sources& own = answer.document_rows.emplace(document).sources;
  if (mode.kind == CompletionMode::Id && ws != nullptr && mode.prefix.empty()) {
    // Every id: the items are made as the rows are walked while they are written.
    answer.form = Answer::Form::EveryId;
    answer.workspace = ws;
    answer.files = &ws->object_files;
    return;
  }
  if (mode.kind == CompletionMode::Id && ws != nullptr) {
    return id_completion(answer, id_candidates(*ws, mode.prefix), [ws] { return workspace_sources(*ws); },
                         mode.prefix, true);
  }
  const Sources workspace = ws != nullptr ? workspace_sources(*ws) : Sources{};
  const Sources& sources = ws != nullptr ? workspace : own;

  switch (mode.kind) {
    case CompletionMode::KindName: {
      if (ws != nullptr) {
        std::vector<std::string_view> kinds;
        for (const ObjectRow* o : sources.rows) {
          if (o->kind()) kinds.push_back(*o->kind());
        }
        log_line("[zymc]   Found workspace with " + std::to_string(ws->id_map.size()) +
                 " objects, kinds: " + quoted_list(kinds));
      } else {
        log_line("[zymc]   No workspace found, falling back to doc");
      }
      return made_items(answer, kind_completion(sources));
    }
    case CompletionMode::Id:
      return id_completion(answer, sources, mode.prefix, ws != nullptr);
    case CompletionMode::File: {
      if (ws == nullptr) return id_completion(answer, own, mode.prefix, false);
      const std::string name = file_name_of(mode.left);
      const std::string nested = "/" + name;
      Sources in_file;
      in_file.files = sources.files;
      for (const ObjectRow* o : sources.rows) {
        if (!o->file()) continue;
        const std::string& file = sources.files->file(*o->file()).name;
        if (file == name || file.ends_with(nested)) in_file.rows.push_back(o);
      }
      if (in_file.rows.empty()) return id_completion(answer, own, mode.prefix, false);
      return id_items(answer, id_pass(in_file, mode.prefix), *in_file.files);
    }
    case CompletionMode::Qualified:
      return made_items(answer, qualified_completion(sources, mode.left, mode.prefix));
  }
}

}  // namespace

CompletionMode completion_mode(std::string_view after) {
  const auto split_last = [](std::string_view text, char at) {
    const std::size_t cut = text.rfind(at);
    return CompletionMode{CompletionMode::Qualified, std::string(text.substr(cut + 1)),
                          std::string(text.substr(0, cut))};
  };
  if (after.starts_with('#')) {
    const std::string_view rest = after.substr(1);
    if (rest.find(':') != std::string_view::npos) return split_last(rest, ':');
    if (rest.find('.') != std::string_view::npos) return split_last(rest, '.');
    return {CompletionMode::Id, std::string(rest), ""};
  }
  if (const std::size_t hash = after.find('#'); hash != std::string_view::npos) {
    const std::string_view tail = after.substr(hash + 1);
    return {CompletionMode::File, std::string(tail.substr(0, tail.find('#'))), std::string(after.substr(0, hash))};
  }
  if (after.ends_with(':') && std::count(after.begin(), after.end(), ':') == 1) {
    return {CompletionMode::KindName, "", ""};
  }
  if (after.find('.') != std::string_view::npos) return split_last(after, '.');
  return {CompletionMode::Id, std::string(after), ""};
}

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

std::optional<CompletionList> complete(LspServer& server, const protocol::PositionParams& params) {
  const auto request = open_position_request(server, params, "Completion at", "Document not found");
  if (!request) return std::nullopt;
  const Cursor* cursor = &request->cursor;
  const OpenDocument* document = request->document.get();
  const auto line = text_line(document->text, cursor->line);
  if (!line) return std::nullopt;
  const std::string_view prefix = text_before(*line, cursor->character);
  log_line("[zymc]   prefix: " + log_quoted(prefix));

  const std::size_t open = prefix.rfind(syntax::kAnnotationOpen);
  const std::string_view after =
      open == std::string_view::npos ? std::string_view() : prefix.substr(open + syntax::kAnnotationOpen.size());
  const bool in_reference = open != std::string_view::npos && after.find(syntax::kClose) == std::string_view::npos;
  log_line(std::string("[zymc]   in_ref: ") + (in_reference ? "true" : "false") +
           ", after_bracket: " + log_quoted(in_reference ? after : std::string_view()));
  if (!in_reference) return std::nullopt;

  auto answer = std::make_shared<Answer>();
  answer->document = request->document;
  run_mode(server, cursor->uri, *document, completion_mode(after), *answer);
  return CompletionList{[answer = std::move(answer)](const CompletionList::Take& take) { answer->each(take); }};
}

}  // namespace zymc::lsp::features
