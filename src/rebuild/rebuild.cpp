// The rebuild driver: lookup structures over the whole list, the roots and their
// order, and the final line break.
#include "rebuild/rebuild.hpp"

#include <unordered_set>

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

}  // namespace

std::vector<std::string> top_level_ids(const Json& objects) {
  std::vector<std::string> ids;
  if (!objects.is_array()) return ids;
  for (const Json& object : objects) {
    if (!object.is_object() || object.contains(keys::kParent)) continue;
    if (const std::string* id = text_member(object, keys::kId)) ids.push_back(*id);
  }
  return ids;
}

std::string rebuild_document(const Json& objects) {
  Run run;
  if (objects.is_array()) {
    for (const Json& object : objects) {
      if (!object.is_object()) continue;
      const std::string* id = text_member(object, keys::kId);
      if (id == nullptr || is_parsing_error(object)) continue;
      run.object_by_id[*id] = &object;
      auto parent = object.find(keys::kParent);
      if (parent == object.end()) continue;
      if (auto parent_id = ref_target_id(*parent)) run.child_ids_by_parent[*parent_id].push_back(*id);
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
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out.push_back('\n');
  return std::move(out);
}

}  // namespace zymc::rebuild
