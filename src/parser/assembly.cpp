// After the walk: close what is open, build the document container and the text blocks,
// emit the objects in tree order, rescan references, place the errors.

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
    if (!cur.syntax.contains(p.field)) cur.syntax.set(p.field, "multiline_text");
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
  if (syntax.is_object() && !syntax.contains(p.field)) syntax[p.field] = "multiline_text";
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

void attach_labels(ParseState& st) {
  for (const auto& [id, fields] : st.labels) {
    if (fields.empty()) continue;  // its only label went with a field a child replaced
    Json* map = st.objects.find(id);
    if (map == nullptr || !map->is_object()) continue;
    // The field names are unique already: append them instead of looking each one up
    // in the growing map, which made objects with many labelled children quadratic.
    Json labels = Json::object();
    auto& entries = labels.get_ref<Json::object_t&>();
    entries.reserve(fields.size());
    for (const auto& [field, label] : fields.entries()) entries.emplace_back(field, label);
    (*map)[keys::kLabels] = std::move(labels);
  }
}

Json text_block_object(const ParseState& st, const TextBlockRecord& rec,
                       const std::optional<std::string>& container) {
  const bool full = st.format == OutputFormat::Full;
  Json out = Json::object();
  out[keys::kId] = rec.id;
  out[keys::kKind] = kinds::kTextBlock;
  out["content"] = rec.content;
  if (full) out[keys::kLine] = rec.line;
  if (container) out[keys::kContainer] = syntax::reference_text(*container);
  if (full && !rec.fences.empty()) {
    Json fences = Json::array();
    for (const CodeFenceRecord& f : rec.fences) {
      Json entry = Json::object();
      entry["lang"] = f.lang;
      entry["offset_line"] = f.line >= rec.line ? f.line - rec.line : 0;
      entry["length_lines"] = f.length;
      fences.push_back(std::move(entry));
    }
    out[keys::kCodeFences] = std::move(fences);
  }
  if (st.with_references() && rec.content.find("[[") != std::string::npos) {
    Json refs = Json::array();
    scannable_lines(rec.content, [&](std::size_t index, std::string_view line) {
      if (line.find("[[") == std::string_view::npos) return;
      for (Json& r : references_in_line(line, static_cast<std::uint32_t>(rec.line + index)))
        refs.push_back(std::move(r));
    });
    if (!refs.empty()) out[keys::kReferences] = std::move(refs);
  }
  return out;
}

struct Emitter {
  ParseState& st;
  std::vector<Json>& out;
  std::optional<std::string> container;
  // Child candidates (object table positions) grouped by their "__parent" text, each
  // group in table order.
  text::StringMap<std::vector<std::size_t>> children_by_parent;
  // Which entries of the object table have been emitted, by position.
  std::vector<char> emitted = std::vector<char>(st.objects.entries().size(), 0);

  // The finished map in its output form; the map is moved out of the object table.
  Json take(Json& map) const {
    if (container && map.is_object()) map[keys::kContainer] = syntax::reference_text(*container);
    return emit_object(std::move(map), st.format);
  }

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
    out.push_back(take(st.displaced_objects[index]));
  }

  void emit(std::size_t position) {
    auto& [id, map] = st.objects.entries()[position];
    if (!displaced_by_id.empty() && map.is_object() && !map.contains(keys::kLine))
      if (auto aside = displaced_by_id.find(id); aside != displaced_by_id.end())
        for (std::size_t index : aside->second) emit_displaced(index);
    out.push_back(take(map));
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

}  // namespace

Json assemble_document(ParseState& st) {
  close_pending_field(st);
  close_last_text_block(st);
  finish_current(st);
  attach_labels(st);

  std::vector<Json> result;
  bool has_workspace = false;
  for (const auto& [id, map] : st.objects.entries()) {
    auto kind = map.find(keys::kKind);
    if (kind != map.end() && kind->is_string() && *kind == kinds::kWorkspace) has_workspace = true;
  }

  std::optional<std::string> container;
  if (!has_workspace && !st.text_blocks.empty()) {
    std::string drawn = random_object_id(st.id_rng_state);
    container = "doc_" + drawn.substr(7);
    Json doc = Json::object();
    doc[keys::kId] = *container;
    doc[keys::kKind] = kinds::kDocument;
    Json content = Json::array();
    for (const std::string& id : st.object_order) content.push_back(syntax::reference_text(id));
    doc["content"] = std::move(content);
    result.push_back(std::move(doc));
    for (const TextBlockRecord& rec : st.text_blocks) result.push_back(text_block_object(st, rec, container));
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
    for (const auto& [id, map] : st.objects.entries()) record_line(map);
    for (const Json& map : st.displaced_objects) record_line(map);
    for (const auto& [id, map] : st.objects.entries()) {
      auto line = map.find(keys::kLine);
      if (line == map.end()) continue;
      if (std::optional<std::int64_t> n = as_int64(*line)) tables.line_by_id[id] = *n;
    }
  }

  Emitter emitter{st, result, container, {}};
  for (std::size_t i = 0; i < st.displaced_objects.size(); ++i) {
    const Json& map = st.displaced_objects[i];
    if (!map.is_object()) continue;
    if (const auto id = map.find(keys::kId); id != map.end() && id->is_string())
      emitter.displaced_by_id[id->get<std::string>()].push_back(i);
  }
  std::vector<char> in_order(st.objects.entries().size(), 0);
  for (const std::string& id : st.object_order)
    if (std::optional<std::size_t> position = st.objects.position(id)) in_order[*position] = 1;
  for (std::size_t i = 0; i < st.objects.entries().size(); ++i) {
    const Json& map = st.objects.entries()[i].second;
    if (in_order[i] != 0 || !map.is_object()) continue;
    auto parent = map.find(keys::kParent);
    if (parent != map.end() && parent->is_string())
      emitter.children_by_parent[parent->get_ref<const std::string&>()].push_back(i);
  }

  // Text blocks by id, for a document whose workspace object rules out a container: its
  // prose is still handed out, in document order and without container links.
  std::unordered_map<std::string, const TextBlockRecord*> loose_blocks;
  if (!container)
    for (const TextBlockRecord& rec : st.text_blocks) loose_blocks.emplace(rec.id, &rec);

  for (const std::string& entry : st.object_order) {
    if (container && entry.size() >= 5 && entry.rfind("text_", 0) == 0) continue;
    if (auto block = loose_blocks.find(entry); block != loose_blocks.end()) {
      Json obj = text_block_object(st, *block->second, std::nullopt);
      obj[kSortLineKey] = block->second->line;
      result.push_back(std::move(obj));
      loose_blocks.erase(block);
      continue;
    }
    emitter.emit_subtree(entry);
  }
  for (std::size_t i = 0; i < st.objects.entries().size(); ++i)
    if (emitter.emitted[i] == 0) emitter.emit(i);
  for (std::size_t i = 0; i < st.displaced_objects.size(); ++i) emitter.emit_displaced(i);

  if (st.with_references()) rescan_references(result, st.lines);

  if (!st.errors.empty()) {
    for (Json& err : st.errors) result.push_back(std::move(err));
    sort_output_objects(result, tables);
  }

  Json out = Json::array();
  for (Json& value : result) {
    if (value.is_object()) json::erase_key_ordered(value, kSortLineKey);
    out.push_back(std::move(value));
  }
  return out;
}

}  // namespace zymc::parser
