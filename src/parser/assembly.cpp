// After the walk: close what is open, build the document container and the text blocks,
// put the objects in tree order, place the errors, and hand the objects out in their
// output form (references rescanned) a batch at a time.

#include <algorithm>

#include "json/packed.hpp"
#include "json/run_each.hpp"
#include "parser/heading_fields.hpp"
#include "parser/output.hpp"
#include "parser/rescan.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

void close_pending_field(ParseState& st) {
  if (!st.pending_field) return;
  const PendingField p = std::move(*st.pending_field);
  st.pending_field.reset();
  if (st.current && st.current->id == p.owner) {
    ObjectRecord& cur = *st.current;
    const std::string* word = cur.syntax.find(p.field);
    if (word != nullptr && *word == "markdown_list") return;
    // The open object's own field: its stand-in map in `objects` is replaced when the
    // object is finished, so the defaults go into the object itself.
    if (!cur.fields.contains(p.field)) cur.fields.set(p.field, std::string());
    if (word == nullptr || (*word != "yaml_object" && *word != "json_object")) {
      if (!cur.types.contains(p.field)) cur.types.set(p.field, "string");
    }
    if (!cur.syntax.contains(p.field)) {
      cur.syntax.set(p.field, "multiline_text");
      keep_annotated_type(st, p);
    }
    return;
  }
  Json* owner = st.objects.find(p.owner);
  if (owner == nullptr || !owner->is_object()) return;
  auto syntax_word = [&]() -> std::string {
    auto it = owner->find(keys::kSyntax);
    if (it == owner->end() || !it->is_object()) return {};
    auto w = it->find(p.field);
    return w != it->end() && w->is_string() ? w->get<std::string>() : std::string();
  };
  if (syntax_word() == "markdown_list") return;
  if (!owner->contains(p.field)) (*owner)[p.field] = "";
  std::string word = syntax_word();
  if (word != "yaml_object" && word != "json_object") {
    if (!owner->contains(keys::kTypes)) (*owner)[keys::kTypes] = Json::object();
    Json& types = (*owner)[keys::kTypes];
    if (types.is_object() && !types.contains(p.field)) types[p.field] = "string";
  }
  if (!owner->contains(keys::kSyntax)) (*owner)[keys::kSyntax] = Json::object();
  Json& syntax = (*owner)[keys::kSyntax];
  if (syntax.is_object() && !syntax.contains(p.field)) {
    syntax[p.field] = "multiline_text";
    keep_annotated_type(st, p);
  }
}

void close_last_text_block(ParseState& st) {
  if (!st.seen_heading) {
    TextBeforeLine before =
        text_before_line(st.lines, st.lines.size() + 1, st.format == OutputFormat::Full);
    if (before.has_text) {
      st.text_block_line = before.first_line;
      if (!st.text_block) st.text_block = std::vector<std::string>{};
    }
  }
  if (st.text_block) file_text_block(st, st.lines.size() + 1);
}

// Gives the unpacked objects their labels maps (and the headings of their fields as
// written); a packed one gets its own when it is unpacked to be handed out (see
// Output::make).
void attach_labels(ParseState& st) {
  for (const auto& [maps, key] : {std::pair{&st.labels, keys::kLabels}, std::pair{&st.heading_sources, keys::kHeadingSources}}) {
    for (const auto& [id, fields] : *maps) {
      if (fields.empty()) continue;  // its only label went with a field a child replaced
      const std::optional<std::size_t> at = st.objects.position(id);
      if (!at || st.objects.packed(*at) != nullptr) continue;
      Json& map = st.objects.entries()[*at].second;
      if (!map.is_object()) continue;
      map[key] = labels_map(fields);
    }
  }
}

Json text_block_object(const ParseState& st, std::size_t index,
                       const std::optional<std::string>& container) {
  const TextBlockRecord& rec = st.text_blocks[index];
  const bool full = st.format == OutputFormat::Full;
  const std::string content = text_block_content(st, rec);
  Json out = Json::object();
  out[keys::kId] = text_block_id(index);
  out[keys::kKind] = kinds::kTextBlock;
  out["content"] = content;
  if (full) out[keys::kLine] = rec.line;
  if (container) out[keys::kContainer] = syntax::reference_text(*container);
  if (full && rec.fence_count > 0) {
    Json fences = Json::array();
    for (std::size_t k = rec.fence_first; k < rec.fence_first + rec.fence_count; ++k) {
      const CodeFenceRecord& f = st.filed_fences[k];
      Json entry = Json::object();
      entry["lang"] = f.lang;
      entry["offset_line"] = f.line >= rec.line ? f.line - rec.line : 0;
      entry["length_lines"] = f.length;
      fences.push_back(std::move(entry));
    }
    out[keys::kCodeFences] = std::move(fences);
  }
  if (st.with_references() && content.find("[[") != std::string::npos) {
    Json refs = Json::array();
    scannable_lines(content, [&](std::size_t index, std::string_view line) {
      if (line.find("[[") == std::string_view::npos) return;
      for (Json& r : references_in_line(line, static_cast<std::uint32_t>(rec.line + index)))
        refs.push_back(std::move(r));
    });
    if (!refs.empty()) out[keys::kReferences] = std::move(refs);
  }
  return out;
}

// One element of the output list before it is made: a value ready as it is (the
// document container, text blocks, errors), or an object of the table or one set aside
// under a repeated id, which is made into its output form only when it is handed out.
// 8 bytes, as a document of many short blocks has one per block: the index holds in 32
// bits as the walk's line numbers do (every entry has a line of its own).
struct Pending {
  enum class Source : std::uint8_t { Ready, TextBlock, LooseTextBlock, Table, Displaced };
  Pending() = default;
  Pending(Source from, bool is_error, std::size_t at)
      : source(from), error(is_error), index(static_cast<std::uint32_t>(at)) {}
  Source source = Source::Ready;
  bool error = false;
  // Into Output::ready, text_blocks, the object table or displaced_objects.
  std::uint32_t index = 0;
};

struct Output {
  ParseState& st;
  std::optional<std::string> container;
  std::vector<Json> ready;
  std::vector<Pending> list;

  void add_ready(Json value, bool error = false) {
    list.push_back({Pending::Source::Ready, error, ready.size()});
    ready.push_back(std::move(value));
  }

  // The output form of an object of the table or set aside (a copy when `keep`).
  Json object_form(const Pending& p, bool keep) const {
    Json map;
    if (p.source == Pending::Source::Table) {
      const PackedObject* packed = st.objects.packed(p.index);
      const std::string& id = st.objects.entries()[p.index].first;
      if (packed != nullptr) {
        // Read once: a copy for `keep`, else the entry's own, which it gives up.
        map = keep ? json::unpack(packed->bytes, &object_words()) : st.objects.take(p.index);
        // Labels were attached to the unpacked objects only.
        if (auto at = st.label_index.find(id); at != st.label_index.end() && !st.labels[at->second].second.empty())
          map[keys::kLabels] = labels_map(st.labels[at->second].second);
        if (auto at = st.heading_source_index.find(id);
            at != st.heading_source_index.end() && !st.heading_sources[at->second].second.empty())
          map[keys::kHeadingSources] = labels_map(st.heading_sources[at->second].second);
      } else {
        map = keep ? st.objects.entries()[p.index].second : st.objects.take(p.index);
      }
    } else {
      map = keep ? st.displaced_objects[p.index] : std::move(st.displaced_objects[p.index]);
    }
    if (container && map.is_object()) map[keys::kContainer] = syntax::reference_text(*container);
    return emit_object(std::move(map), st.format);
  }

  // A text block as it is handed out: in the container, or loose with its line for the
  // ordering.
  Json text_block(const Pending& p) const {
    if (p.source == Pending::Source::TextBlock) return text_block_object(st, p.index, container);
    Json obj = text_block_object(st, p.index, std::nullopt);
    obj[kSortLineKey] = st.text_blocks[p.index].line;
    return obj;
  }

  // The element as it is handed out; what it was made from is given up.
  Json make(const Pending& p) {
    Json value;
    switch (p.source) {
      case Pending::Source::Ready: value = std::move(ready[p.index]); break;
      case Pending::Source::TextBlock:
      case Pending::Source::LooseTextBlock: value = text_block(p); break;
      default: value = object_form(p, false); break;
    }
    if (!p.error && st.with_references()) rescan_references(value, st.lines);
    if (value.is_object()) json::erase_key_ordered(value, kSortLineKey);
    return value;
  }

  std::pair<std::int64_t, std::int64_t> sort_key(const Pending& p, const SortTables& tables) const {
    switch (p.source) {
      case Pending::Source::Ready: return output_sort_key(ready[p.index], tables);
      case Pending::Source::TextBlock:
      case Pending::Source::LooseTextBlock: return output_sort_key(text_block(p), tables);
      default: return output_sort_key(object_form(p, true), tables);
    }
  }
};

// The order of the objects: each entry of the document's order with the objects below it.
struct Emitter {
  ParseState& st;
  std::vector<Pending>& out;
  // Child candidates (object table positions) grouped by their "__parent" text, each
  // group in table order.
  text::StringMap<std::vector<std::size_t>> children_by_parent;
  // Which entries of the object table have been emitted, by position.
  std::vector<char> emitted = std::vector<char>(st.objects.entries().size(), 0);

  // Maps set aside for a repeated id, by that id, in the order they were set aside
  // (source order). Where the map filed under the id has no line (a table row), they go
  // out just before it rather than after everything: rows keep their list order when the
  // output is put in line order, so the rows of tables that repeat an id stay in source
  // order.
  text::StringMap<std::vector<std::size_t>> displaced_by_id{};
  std::vector<char> displaced_emitted = std::vector<char>(st.displaced_objects.size(), 0);

  void emit_displaced(std::size_t index) {
    if (displaced_emitted[index] != 0) return;
    displaced_emitted[index] = 1;
    out.push_back({Pending::Source::Displaced, false, index});
  }

  bool lacks_line(std::size_t position) const {
    if (const PackedObject* packed = st.objects.packed(position)) return !packed->has_line;
    const Json& map = st.objects.entries()[position].second;
    return map.is_object() && !map.contains(keys::kLine);
  }

  void emit(std::size_t position) {
    const std::string& id = st.objects.entries()[position].first;
    if (!displaced_by_id.empty() && lacks_line(position))
      if (auto aside = displaced_by_id.find(id); aside != displaced_by_id.end())
        for (std::size_t index : aside->second) emit_displaced(index);
    out.push_back({Pending::Source::Table, false, position});
    emitted[position] = 1;
  }

  // Depth-first pre-order over the "__parent" links, without recursion.
  void emit_subtree(const std::string& root) {
    static const std::vector<std::size_t> kNone;
    struct Frame {
      const std::vector<std::size_t>* children;
      std::size_t next_candidate = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](const std::string& id, std::optional<std::size_t> position) {
      if (position) emit(*position);
      auto group = children_by_parent.find(syntax::reference_text(id));
      stack.push_back({group == children_by_parent.end() ? &kNone : &group->second, 0});
    };
    const std::optional<std::size_t> root_position = st.objects.position(root);
    if (root_position && emitted[*root_position] != 0) return;
    enter(root, root_position);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next_candidate >= top.children->size()) {
        stack.pop_back();
        continue;
      }
      const std::size_t candidate = (*top.children)[top.next_candidate++];
      if (emitted[candidate] != 0) continue;
      enter(st.objects.entries()[candidate].first, candidate);
    }
  }
};

// Elements made per batch, and per piece of a batch made side by side.
constexpr std::size_t kBatch = 4096;
constexpr std::size_t kPiece = 256;
// References of the container's content handed out at a time.
constexpr std::size_t kContentRun = 4096;

}  // namespace

void assemble_document(ParseState& st, const ObjectSink& sink, const ContainerSink* container_sink) {
  close_pending_field(st);
  close_last_text_block(st);
  finish_current(st);
  // From here on the entries are read directly: every map is made.
  st.objects.make_deferred(st.parallel);
  attach_labels(st);

  const ObjectTable::Entries& entries = st.objects.entries();
  bool has_workspace = false;
  for (std::size_t i = 0; i < entries.size() && !has_workspace; ++i) {
    if (const PackedObject* packed = st.objects.packed(i)) {
      has_workspace = packed->workspace;
      continue;
    }
    const Json& map = entries[i].second;
    auto kind = map.find(keys::kKind);
    if (kind != map.end() && kind->is_string() && *kind == kinds::kWorkspace) has_workspace = true;
  }

  Output output{st, std::nullopt, {}, {}};
  std::optional<std::string>& container = output.container;
  if (!has_workspace && !st.text_blocks.empty()) {
    std::string drawn = random_object_id(st.id_rng_state);
    container = "doc_" + drawn.substr(7);
    Json doc = Json::object();
    doc[keys::kId] = *container;
    doc[keys::kKind] = kinds::kDocument;
    if (container_sink != nullptr) {
      // Handed out now: it comes first in any order, and its content is made a run at a
      // time instead of held whole.
      doc["content"] = Json::array();
      container_sink->begin(doc);
      std::vector<Json> run;
      run.reserve(kContentRun);
      for_each_top_level(st, [&](const std::string& id) {
        run.emplace_back(syntax::reference_text(id));
        if (run.size() < kContentRun) return;
        container_sink->content(run);
        run.clear();
      });
      if (!run.empty()) container_sink->content(run);
      container_sink->end();
    } else {
      Json content = Json::array();
      content.get_ref<Json::array_t&>().reserve(st.object_order.size() + st.text_blocks.size());
      for_each_top_level(st, [&](const std::string& id) { content.push_back(syntax::reference_text(id)); });
      doc["content"] = std::move(content);
      output.add_ready(std::move(doc));
    }
    // Room for the text blocks and the objects at once: a list of a million text blocks
    // grown by doubling would hold old and new lists together.
    output.list.reserve(output.list.size() + st.text_blocks.size() + st.objects.entries().size());
    for (std::size_t i = 0; i < st.text_blocks.size(); ++i) output.list.push_back({Pending::Source::TextBlock, false, i});
  }

  // Lines by id and label for placing the error objects, read before the maps move out.
  SortTables tables;
  if (!st.errors.empty()) {
    auto record_line = [&](const Json& map) {
      if (!map.is_object()) return;
      auto id = map.find(keys::kId);
      auto label = map.find(keys::kLabel);
      auto line = map.find(keys::kLine);
      if (id == map.end() || label == map.end() || line == map.end()) return;
      if (!id->is_string() || !label->is_string()) return;
      if (std::optional<std::int64_t> n = as_int64(*line))
        tables.line_by_id_label[{id->get<std::string>(), label->get<std::string>()}] = *n;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const PackedObject* packed = st.objects.packed(i);
      if (packed == nullptr) {
        record_line(entries[i].second);
      } else if (packed->has_line) {
        record_line(json::unpack(packed->bytes, &object_words()));
      }
    }
    for (const Json& map : st.displaced_objects) record_line(map);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::optional<std::int64_t> n;
      if (const PackedObject* packed = st.objects.packed(i)) {
        n = packed->line;
      } else {
        const Json& map = entries[i].second;
        auto line = map.find(keys::kLine);
        if (line != map.end()) n = as_int64(*line);
      }
      if (n) tables.line_by_id[entries[i].first] = *n;
    }
  }

  Emitter emitter{st, output.list, {}};
  for (std::size_t i = 0; i < st.displaced_objects.size(); ++i) {
    const Json& map = st.displaced_objects[i];
    if (!map.is_object()) continue;
    if (const auto id = map.find(keys::kId); id != map.end() && id->is_string())
      emitter.displaced_by_id[id->get<std::string>()].push_back(i);
  }
  std::vector<char> in_order(entries.size(), 0);
  for_each_top_level(st, [&](const std::string& id) {
    if (std::optional<std::size_t> position = st.objects.position(id)) in_order[*position] = 1;
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (in_order[i] != 0) continue;
    if (const PackedObject* packed = st.objects.packed(i)) {
      if (packed->parent) emitter.children_by_parent[*packed->parent].push_back(i);
      continue;
    }
    const Json& map = entries[i].second;
    if (!map.is_object()) continue;
    auto parent = map.find(keys::kParent);
    if (parent != map.end() && parent->is_string())
      emitter.children_by_parent[parent->get_ref<const std::string&>()].push_back(i);
  }

  // Text blocks by id, for a document whose workspace object rules out a container: its
  // prose is still handed out, in document order and without container links.
  std::unordered_map<std::string, std::size_t> loose_blocks;
  if (!container)
    for (std::size_t i = 0; i < st.text_blocks.size(); ++i) loose_blocks.emplace(text_block_id(i), i);

  for_each_top_level(st, [&](const std::string& entry) {
    if (container && entry.size() >= 5 && entry.rfind("text_", 0) == 0) return;
    if (auto block = loose_blocks.find(entry); block != loose_blocks.end()) {
      output.list.push_back({Pending::Source::LooseTextBlock, false, block->second});
      loose_blocks.erase(block);
      return;
    }
    emitter.emit_subtree(entry);
  });
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (emitter.emitted[i] == 0) emitter.emit(i);
  for (std::size_t i = 0; i < st.displaced_objects.size(); ++i) emitter.emit_displaced(i);

  // With errors, everything goes in line order (stable), the errors after the objects.
  std::vector<Pending>& list = output.list;
  if (!st.errors.empty()) {
    for (Json& err : st.errors) output.add_ready(std::move(err), true);
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::size_t>> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) order.push_back({output.sort_key(list[i], tables), i});
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Pending> sorted;
    sorted.reserve(list.size());
    for (const auto& [key, i] : order) sorted.push_back(list[i]);
    list = std::move(sorted);
  }

  // The elements are made a batch at a time (pieces of a long batch side by side) and
  // handed out: only one batch is ever held as values.
  std::vector<Json> batch;
  for (std::size_t first = 0; first < list.size(); first += kBatch) {
    const std::size_t count = std::min(kBatch, list.size() - first);
    batch.clear();
    batch.resize(count);
    auto make_piece = [&](std::size_t piece) {
      const std::size_t from = piece * kPiece;
      for (std::size_t k = from; k < std::min(count, from + kPiece); ++k) batch[k] = output.make(list[first + k]);
    };
    const std::size_t pieces = (count + kPiece - 1) / kPiece;
    json::run_each(st.parallel, pieces, make_piece);
    sink(batch);
  }
}

}  // namespace zymc::parser
