// The rebuild driver: lookup structures over the whole list, the roots and their
// order, the final line break, and writing again from the text's own reading until it
// reads back as itself.
#include "rebuild/rebuild.hpp"

#include <algorithm>
#include <unordered_set>

#include "markdown/block_scan.hpp"
#include "markdown/event.hpp"
#include "markdown/inlines.hpp"
#include "parser/parser.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::rebuild {

namespace {

// The roots listed by the first "__Document" map that has a "content" array, in that
// order; nothing when there is no such map.
std::optional<std::vector<std::string>> document_roots(const Json& objects) {
  for (const Json& object : objects) {
    if (!object.is_object()) continue;
    const std::string* kind = text_member(object, keys::kKind);
    if (kind == nullptr || *kind != kinds::kDocument) continue;
    auto content = object.find("content");
    if (content == object.end() || !content->is_array()) continue;
    std::vector<std::string> roots;
    for (const Json& element : *content) {
      if (auto id = ref_target_id(element)) roots.push_back(std::move(*id));
    }
    return roots;
  }
  return std::nullopt;
}

// Parse errors write nothing, and some of them bear the id of the heading they report,
// which an object of the document may bear as well: they stay out of the lookup so that
// they never hide that object.
bool is_parsing_error(const Json& object) {
  const std::string* kind = text_member(object, keys::kKind);
  return kind != nullptr && *kind == kinds::kParsingError;
}

// Notes the heading that an "explicit_system_type" error reports (a heading of a system
// kind), or an "invalid_id_character" one (a heading under an object whose id holds a dot).
void note_skipped_heading(Run& run, const Json& error) {
  const std::string* type = text_member(error, "type");
  const std::string* reference = text_member(error, "reference");
  const Json* line = member(error, "line");
  if (type == nullptr || reference == nullptr || line == nullptr || !line->is_number_integer() ||
      line->get<std::int64_t>() < 0)
    return;
  const auto at = static_cast<std::uint64_t>(line->get<std::int64_t>());
  if (*type == "explicit_system_type") {
    run.skipped_headings.emplace_back(at, *reference);
    run.dropped_headings.emplace_back(at, *reference);
  } else if (*type == "invalid_id_character" && reference->size() > 4 && reference->starts_with("[[") &&
             reference->ends_with("]]")) {
    // Written with an empty kind, it opens an object (and so reads back as the same error)
    // whatever its section holds.
    run.dropped_headings.emplace_back(at, reference->substr(0, reference->size() - 2) + ": ]]");
  }
}

// Notes the field that a "block_in_inline_field" error names.
void note_field_with_blocks(Run& run, const Json& error) {
  const std::string* type = text_member(error, "type");
  const std::string* field = text_member(error, "field");
  const Json* object = member(error, "object");
  if (type == nullptr || *type != "block_in_inline_field" || field == nullptr || object == nullptr) return;
  if (auto id = ref_target_id(*object)) run.fields_with_blocks[*id].insert(*field);
}

bool writes_children(const Json& object) {
  const std::string* kind = text_member(object, keys::kKind);
  return kind == nullptr ||
         (*kind != kinds::kTextBlock && *kind != kinds::kDocument && *kind != kinds::kParsingError);
}

// The id from which an object that no root reached is written: its highest ancestor
// that is not written yet, so that the object comes out inside its own subtree.
std::string highest_unwritten_ancestor(const Run& run, const std::string& id) {
  std::string current = id;
  std::unordered_set<std::string> seen{id};
  while (true) {
    auto it = run.object_by_id.find(current);
    if (it == run.object_by_id.end() || !it->second->is_object()) return current;
    auto parent = it->second->find(keys::kParent);
    if (parent == it->second->end()) return current;
    auto parent_id = ref_target_id(*parent);
    if (!parent_id || run.written_ids.contains(*parent_id) || !seen.insert(*parent_id).second) {
      return current;
    }
    auto parent_object = run.object_by_id.find(*parent_id);
    if (parent_object == run.object_by_id.end() || !parent_object->second->is_object() ||
        !writes_children(*parent_object->second)) {
      return current;
    }
    current = std::move(*parent_id);
  }
}

// How many times the fields of a map hold the reference to each id, alone or in an array:
// counted once per map, since every child of a repeated id asks each of its maps.
using NamedCounts = std::unordered_map<const Json*, std::unordered_map<std::string, std::size_t>>;

std::size_t times_named(const Json& object, const std::string& child_id, NamedCounts& counts) {
  const auto inserted = counts.try_emplace(&object);
  std::unordered_map<std::string, std::size_t>& named = inserted.first->second;
  if (inserted.second) {
    auto count = [&named](const Json& value) {
      if (auto target = ref_target_id(value)) ++named[*target];
    };
    for (const auto& [key, value] : object.items()) {
      if (keys::is_system_key(key)) continue;
      count(value);
      if (value.is_array())
        for (const Json& element : value) count(element);
    }
  }
  auto found = named.find(child_id);
  return found == named.end() ? 0 : found->second;
}

// Of the maps of a repeated id, the one that a child (whose id is `child_id`, at
// `child_place` in the list) belongs to. A map that names the child in its fields takes
// as many maps of that id as it names: the nearest such map before the child with room
// left, else the first after it with room left, else the nearest naming one before it or
// the first after it; when none names it, the nearest map before it, else the first.
// `place` gives the place of each map in the list; `taken` counts the maps of
// `child_id` each map holds so far. A table row (no line, no level) is listed after every
// map with a line, so the rows of several tables pair with their maps in order: the first
// map before it with room left takes it. A child with a line comes after its parent's
// heading in a list in line order (the list of a document with repeated ids): the nearest
// map before it takes it, however many children of that id it has already (children
// named like one field each replace it).
enum class ChildPlace { Rows, Lines, Unknown };

ChildPlace child_place_of(const Json& child) {
  if (child.contains(keys::kLine)) return ChildPlace::Lines;
  if (!child.contains(keys::kLevel)) return ChildPlace::Rows;
  return ChildPlace::Unknown;
}

const Json* owning_map(const std::vector<const Json*>& maps,
                       const std::unordered_map<const Json*, std::size_t>& place,
                       std::size_t child_place, const std::string& child_id, ChildPlace kind,
                       std::unordered_map<const Json*, std::size_t>& taken, NamedCounts& counts) {
  const bool in_order = kind == ChildPlace::Rows;
  const Json* with_room_before = nullptr;
  const Json* with_room_after = nullptr;
  const Json* naming_before = nullptr;
  const Json* naming_after = nullptr;
  const Json* before = nullptr;
  for (const Json* map : maps) {
    const std::size_t named = times_named(*map, child_id, counts);
    const bool room = named > taken[map];
    if (place.at(map) < child_place) {
      before = map;
      if (named > 0) naming_before = map;
      if (room && (with_room_before == nullptr || !in_order)) with_room_before = map;
    } else if (named > 0) {
      if (naming_after == nullptr) naming_after = map;
      if (room && with_room_after == nullptr) with_room_after = map;
    }
  }
  if (kind == ChildPlace::Lines && before != nullptr && before->contains(keys::kLine)) {
    ++taken[before];
    return before;
  }
  const Json* owner = with_room_before != nullptr  ? with_room_before
                      : with_room_after != nullptr ? with_room_after
                      : naming_before != nullptr   ? naming_before
                      : naming_after != nullptr    ? naming_after
                      : before != nullptr          ? before
                                                   : maps.front();
  ++taken[owner];
  return owner;
}

}  // namespace

const Json* Run::take(const std::string& id, const std::string* parent_id, const Json* parent_map,
                      const Json* wanted) {
  auto repeated = maps_of_repeated_id.find(id);
  if (repeated == maps_of_repeated_id.end()) {
    if (!written_ids.insert(id).second) return nullptr;
    auto it = object_by_id.find(id);
    return it == object_by_id.end() ? nullptr : it->second;
  }
  RepeatedMaps& progress = repeated_maps[id];
  const std::vector<const Json*>& maps = repeated->second;
  auto mark_written = [&] {
    if (++progress.written == maps.size()) written_ids.insert(id);
    while (progress.first_unwritten < maps.size() && written_maps.contains(maps[progress.first_unwritten]))
      ++progress.first_unwritten;
  };
  if (wanted != nullptr) {
    if (!written_maps.insert(wanted).second) return nullptr;
    mark_written();
    return wanted;
  }
  auto placed_under = [&](const Json& object) {
    if (parent_id == nullptr) return !object.contains(keys::kParent);
    const std::string* parent = text_member(object, keys::kParent);
    return parent != nullptr && parent->size() == parent_id->size() + 5 && parent->starts_with("[[#") &&
           parent->compare(3, parent_id->size(), *parent_id) == 0 && parent->ends_with("]]");
  };
  const Json* chosen = nullptr;
  for (std::size_t at = progress.first_unwritten; at < maps.size(); ++at) {
    const Json* object = maps[at];
    if (written_maps.contains(object)) continue;
    if (parent_map != nullptr && placed_under(*object)) {
      auto owner = owner_of_map.find(object);
      // A map left for another map of the parent's id.
      if (owner != owner_of_map.end() && owner->second != parent_map) continue;
    }
    // A map without a parent is a root, written as one: a child of that id is not it.
    if (parent_id != nullptr && !object->contains(keys::kParent)) continue;
    if (chosen == nullptr || (!placed_under(*chosen) && placed_under(*object))) {
      chosen = object;
    } else if (parent_id == nullptr && placed_under(*chosen) == placed_under(*object)) {
      // Roots of one id (an object and a text block, say) are listed in document order,
      // which their lines give where the list does not.
      const std::optional<std::uint64_t> line = line_of(*object);
      const std::optional<std::uint64_t> chosen_line = line_of(*chosen);
      if (line && chosen_line && *line < *chosen_line) chosen = object;
    }
    // No map after a map placed under the parent replaces it, unless a root's line can
    // come before it.
    if (placed_under(*chosen) && (parent_id != nullptr || progress.lines_in_list_order)) break;
  }
  if (chosen == nullptr) return nullptr;
  written_maps.insert(chosen);
  mark_written();
  return chosen;
}

const std::vector<ChildRef>* Run::children_of(const Json& object, const std::string& id) const {
  if (maps_of_repeated_id.contains(id)) {
    auto it = child_ids_by_map.find(&object);
    return it == child_ids_by_map.end() ? nullptr : &it->second;
  }
  auto it = child_ids_by_parent.find(id);
  return it == child_ids_by_parent.end() ? nullptr : &it->second;
}

std::vector<std::string> top_level_ids(const Json& objects) {
  std::vector<std::string> ids;
  if (!objects.is_array()) return ids;
  for (const Json& object : objects) {
    if (!object.is_object() || object.contains(keys::kParent)) continue;
    if (const std::string* id = text_member(object, keys::kId)) ids.push_back(*id);
  }
  return ids;
}

namespace {

// A comment that leaves a fenced code block or an HTML comment open stood at the end of the
// document, which the block ran on to. Written with more text after it, the block would
// take that text in: the comment goes to the end of the text instead. A comment is found
// where a block opens at the line its own open block stands on, the whole comment written
// there and a blank line after it.
void move_blocks_left_open_to_end(const Json& objects, std::string& out) {
  struct OpenComment {
    const std::string* text;
    std::size_t opened_at;
  };
  std::vector<OpenComment> open;
  for (const Json& object : objects) {
    const Json* comments = object.is_object() ? member(object, keys::kComments) : nullptr;
    if (comments == nullptr || !comments->is_array()) continue;
    for (const Json& entry : *comments) {
      const std::string* content = text_member(entry, "content");
      if (content == nullptr || content->find_first_of("`~<") == std::string::npos) continue;
      // A fence the Markdown reader takes for one left open (not one inside a list item).
      if (const std::optional<std::size_t> at = block_left_open_at(*content)) open.push_back({content, *at});
    }
  }
  OpenBlocks blocks;
  for (std::size_t at = 0; at < out.size() && !open.empty();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    if (blocks.step(std::string_view(out).substr(at, end - at))) {
      auto comment = std::find_if(open.begin(), open.end(), [&](const OpenComment& c) {
        if (c.opened_at > at) return false;
        const std::size_t start = at - c.opened_at;
        const std::size_t after = start + c.text->size();
        return (start == 0 || out[start - 1] == '\n') && out.compare(start, c.text->size(), *c.text) == 0 &&
               out.compare(after, 2, "\n\n") == 0 && out.find_first_not_of(" \t\r\n", after) != std::string::npos;
      });
      if (comment != open.end()) {
        const std::size_t start = at - comment->opened_at;
        const std::string& text = *comment->text;
        out.erase(start, text.size() + 2);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        out += "\n\n" + text + "\n";
        open.erase(comment);
        blocks = OpenBlocks{};
        at = start;
        continue;
      }
    }
    at = end + 1;
  }
}

std::string write_document(const Json& objects, Run& run) {
  if (objects.is_array()) {
    // The maps of each id with their places in the list.
    std::unordered_map<std::string, std::vector<std::pair<const Json*, std::size_t>>> maps_of_id;
    std::size_t place = 0;
    for (const Json& object : objects) {
      ++place;
      if (!object.is_object()) continue;
      if (is_parsing_error(object)) {
        note_field_with_blocks(run, object);
        note_skipped_heading(run, object);
        continue;
      }
      const std::string* id = text_member(object, keys::kId);
      if (id == nullptr) continue;
      run.object_by_id[*id] = &object;
      maps_of_id[*id].emplace_back(&object, place);
    }
    std::stable_sort(run.skipped_headings.begin(), run.skipped_headings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(run.dropped_headings.begin(), run.dropped_headings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::unordered_map<const Json*, std::size_t> place_of_repeated;
    for (auto& [id, maps] : maps_of_id) {
      if (maps.size() < 2) continue;
      std::vector<const Json*>& repeated = run.maps_of_repeated_id[id];
      std::size_t with_line = 0;
      bool in_order = true;
      std::optional<std::uint64_t> last_line;
      for (const auto& [map, at] : maps) {
        repeated.push_back(map);
        place_of_repeated.emplace(map, at);
        const std::optional<std::uint64_t> line = line_of(*map);
        if (!line) continue;
        ++with_line;
        if (last_line && *line < *last_line) in_order = false;
        last_line = line;
      }
      run.repeated_maps[id].lines_in_list_order = with_line == 0 || (with_line == maps.size() && in_order);
    }
    std::unordered_map<std::string, std::unordered_map<const Json*, std::size_t>> taken_of_child_id;
    NamedCounts named_counts;
    place = 0;
    for (const Json& object : objects) {
      ++place;
      if (!object.is_object()) continue;
      const std::string* id = text_member(object, keys::kId);
      if (id == nullptr || is_parsing_error(object)) continue;
      auto parent = object.find(keys::kParent);
      if (parent == object.end()) continue;
      auto parent_id = ref_target_id(*parent);
      if (!parent_id) continue;
      auto repeated = run.maps_of_repeated_id.find(*parent_id);
      if (repeated == run.maps_of_repeated_id.end()) {
        run.child_ids_by_parent[*parent_id].push_back({*id, &object});
      } else {
        const Json* owner = owning_map(repeated->second, place_of_repeated, place, *id,
                                       child_place_of(object), taken_of_child_id[*id], named_counts);
        run.child_ids_by_map[owner].push_back({*id, &object});
        run.owner_of_map[&object] = owner;
      }
    }

    std::vector<std::string> roots;
    if (auto listed = document_roots(objects)) {
      roots = std::move(*listed);
    } else {
      roots = top_level_ids(objects);
    }
    for (const std::string& id : roots) write_object_tree(run, id, std::nullopt);

    // Objects that no root reaches (their parent is missing, or the document lists no
    // content) are still written, after the others and in list order.
    for (const Json& object : objects) {
      if (!object.is_object()) continue;
      const std::string* id = text_member(object, keys::kId);
      if (id == nullptr || is_parsing_error(object) || run.written_ids.contains(*id)) continue;
      write_object_tree(run, highest_unwritten_ancestor(run, *id), std::nullopt);
      if (!run.written_ids.contains(*id)) write_object_tree(run, *id, std::nullopt);
    }
  }

  std::string& out = run.output;
  if (objects.is_array()) move_blocks_left_open_to_end(objects, out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out.push_back('\n');
  return std::move(out);
}

// The link reference definitions of `text`, each on lines of its own: taken one by one out
// of each run the Markdown reader found, or the run whole when its lines do not read as
// definitions on their own.
LinkDefinitionTexts link_definitions_of(const std::string& text) {
  const md::EventList events = md::parse_events(text);
  LinkDefinitionTexts out;
  for (const md::SourceRange& range : events.definitions) {
    if (range.end <= range.start || range.end > text.size()) continue;
    const std::string_view run(text.data() + range.start, range.end - range.start);
    std::vector<md::Segment> lines;
    for (std::size_t at = 0; at <= run.size();) {
      std::size_t end = run.find('\n', at);
      if (end == std::string_view::npos) end = run.size();
      std::size_t stop = end;
      if (stop > at && run[stop - 1] == '\r') --stop;
      lines.push_back(md::Segment{at, stop});
      at = end + 1;
    }
    std::vector<LinkDefinitionTexts::Entry> taken;
    std::size_t i = 0;
    std::string label;
    while (i < lines.size()) {
      md::LinkDefinition def;
      const std::size_t used = md::parse_link_reference_definition(run, lines, i, label, def);
      if (used == 0) break;
      const std::size_t from = lines[i].start;
      const std::size_t to = lines[i + used - 1].end;
      taken.push_back({md::normalize_label(label), std::string(run.substr(from, to - from)) + "\n\n"});
      i += used;
    }
    if (i < lines.size()) taken = {{std::nullopt, std::string(run) + "\n\n"}};
    for (LinkDefinitionTexts::Entry& entry : taken) {
      if (entry.label) out.by_label.try_emplace(*entry.label, out.entries.size());
      else out.unlabeled.push_back(out.entries.size());
      out.entries.push_back(std::move(entry));
    }
  }
  return out;
}

}  // namespace

std::string LinkDefinitionTexts::used_by(std::string_view text, std::string_view also) const {
  std::vector<std::size_t> used = unlabeled;
  // Every bracketed text without brackets inside may be a label.
  for (const std::string_view scanned : {text, also}) {
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < scanned.size(); ++i) {
      const char c = scanned[i];
      if (c == '\\') {
        ++i;
      } else if (c == '[') {
        open = i;
      } else if (c == ']' && open != std::string_view::npos) {
        if (i - open - 1 <= 999) {
          auto found = by_label.find(md::normalize_label(scanned.substr(open + 1, i - open - 1)));
          if (found != by_label.end()) used.push_back(found->second);
        }
        open = std::string_view::npos;
      }
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::string out;
  for (std::size_t k : used) out += entries[k].text;
  return out;
}

namespace {

// One writing of the document: the text that the objects describe.
std::string write_once(const Json& objects) {
  Run run;
  std::string out = write_document(objects, run);
  // A heading or cell kept as written that holds a link may read back as it should once
  // the document's link reference definitions are known: written a second time with them.
  if (!run.link_text_refused) return out;
  LinkDefinitionTexts definitions = link_definitions_of(out);
  if (definitions.empty()) return out;
  Run again;
  again.link_definitions = std::move(definitions);
  return write_document(objects, again);
}

// What the written text reads back as: the document JSON that formatting it would start
// from.
Json read_back(std::string_view text) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Full;
  return parser::parse_document(text, options);
}

// Whether the objects come from a parse in the full format, the one the text is read back
// in: such objects carry their source lines. Objects made otherwise (by hand, or in
// another format) are written once, as they are: their reading would hold them to what
// they never came from.
bool from_full_format(const Json& objects) {
  if (!objects.is_array()) return false;
  // A document of blanks only reads as no object at all, and one that reads as parsing
  // errors alone (a heading of a system kind, say) writes no text: its reading is no
  // object either.
  if (std::all_of(objects.begin(), objects.end(),
                  [](const Json& object) { return object.is_object() && is_parsing_error(object); }))
    return true;
  return std::any_of(objects.begin(), objects.end(),
                     [](const Json& object) { return object.is_object() && object.contains(keys::kLine); });
}

}  // namespace

// The answer is the text that reads back as itself, whatever shape the writer missed:
// the writer is run on its own reading until its text stops changing. A document that
// parsed without errors is already there after the first writing, so it pays one
// read-back. A rewrite may drop what the text's reading drops (the content behind a parse
// error of that text); keeping the text that still held it would not help, since
// formatting that text again drops it all the same. Objects that do not come from the full
// format are written once.
Formatted rebuild_to_fixed_point(const Json& objects, int max_read_backs) {
  Formatted out{write_once(objects), 0, false};
  if (!from_full_format(objects)) return out;
  // The objects the text was written from: when its reading is the same, writing that
  // reading gives the same text (an already formatted document pays its reading alone).
  const Json* written_from = &objects;
  Json reading;
  for (int read_backs = 0; read_backs < max_read_backs; ++read_backs) {
    Json next_reading = read_back(out.text);
    if (next_reading == *written_from) {
      out.fixed_point = true;
      break;
    }
    std::string next = write_once(next_reading);
    if (next == out.text) {
      out.fixed_point = true;
      break;
    }
    reading = std::move(next_reading);
    written_from = &reading;
    out.text = std::move(next);
    ++out.rewrites;
  }
  return out;
}

std::string rebuild_document(const Json& objects) { return rebuild_to_fixed_point(objects).text; }

}  // namespace zymc::rebuild
