/*
 * Takes over the objects of one file, drops those that do not belong in the result, remaps block
 * ids and writes the system keys, moving objects instead of copying them. A second pair of
 * functions lends a list a workspace key and takes it back. That pair works only if the list keeps
 * its length, order and kinds between the two calls.
 */
#include "workspace/file_finish.hpp"

#include <algorithm>
#include <optional>

#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::workspace {

std::vector<Json> finish_file_objects(std::vector<Json> objects, std::string_view relative_path, bool is_readme,
                                      const HeadingLines& headings, const FileFinishInputs& inputs,
                                      std::vector<std::uint32_t>* kept_at, bool file_key) {
  std::vector<Json> kept;
  kept.reserve(objects.size());
  std::optional<HeadingFinder> headings_by_id;  // made when an object needs its heading line
  const auto heading_line = [&](const Json& object) {
    if (!headings_by_id) headings_by_id.emplace(headings);
    return headings_by_id->line_of(object);
  };
  enum class Kind { Other, Workspace, Namespace };
  for (std::size_t at = 0; at < objects.size(); ++at) {
    Json& o = objects[at];
    Kind kind = Kind::Other;
    if (o.is_object()) {
      const std::string_view k = refs::text_of(refs::find_key(o, keys::kKind));
      if (k == kinds::kParsingError) continue;
      if (k == kinds::kWorkspace) {
        if (!is_readme) continue;
        kind = Kind::Workspace;
      } else if (k == kinds::kNamespace) {
        kind = Kind::Namespace;
      }
    }
    remap_object_ids(o, inputs.block_ids);
    // Recorded after the filters, so `kept_at` gains exactly one position for each object
    // returned: if the second of three is dropped, it gains 0 and 2.
    if (kept_at != nullptr) kept_at->push_back(static_cast<std::uint32_t>(at));
    if (!o.is_object()) {
      kept.push_back(std::move(o));
      continue;
    }
    std::uint64_t line = 0;
    // The parser's line wins; the heading search is only for objects without a readable one.
    const std::uint32_t line32 = refs::read_unsigned(refs::find_key(o, keys::kLine), line)
                                     ? static_cast<std::uint32_t>(line)
                                     : heading_line(o);
    // New keys are appended, so the order of these assignments fixes the order in which they
    // appear.
    if (file_key) o[keys::kFile] = relative_path;
    o[keys::kLine] = line32;
    if (kind == Kind::Workspace) {
      // A workspace declaration carries neither key.
    } else if (kind == Kind::Namespace) {
      if (inputs.workspace_id) o[keys::kWorkspace] = *inputs.workspace_id;
    } else {
      if (inputs.workspace_id) o[keys::kWorkspace] = *inputs.workspace_id;
      if (inputs.ns) o[keys::kNamespace] = inputs.ns->id;
    }
    kept.push_back(std::move(o));
  }
  return kept;
}

namespace {

// Adding and removing must select the same objects. The test looks only at the kind, which the
// added key does not change.
bool takes_implicit_key(const Json& o) {
  return o.is_object() && refs::text_field(o, keys::kKind) != kinds::kWorkspace;
}

}  // namespace

ImplicitWorkspaceKeys add_implicit_workspace_key(std::span<Json> objects, const std::string& name) {
  ImplicitWorkspaceKeys added;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Json& o = objects[i];
    if (!takes_implicit_key(o)) continue;
    auto& map = o.get_ref<Json::object_t&>();
    auto it = map.find(keys::kWorkspace);
    if (it != map.end()) {
      // Indexes are recorded in ascending order, which lets the removal walk this list once beside
      // the objects.
      added.replaced.emplace_back(i, std::move(it->second));
      it->second = name;
    } else {
      o[keys::kWorkspace] = name;
    }
  }
  return added;
}

void remove_implicit_workspace_key(std::span<Json> objects, ImplicitWorkspaceKeys& added) {
  auto replaced = added.replaced.begin();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    Json& o = objects[i];
    if (!takes_implicit_key(o)) continue;
    auto& map = o.get_ref<Json::object_t&>();
    if (replaced != added.replaced.end() && replaced->first == i) {
      map.find(keys::kWorkspace)->second = std::move(replaced->second);
      ++replaced;
    } else {
      // Relies on the added key still being the last; a key appended in between would be removed
      // in its place. If objects 0 and 2 took the key and only 2 had one before, 0 loses its last
      // key here and 2 gets its old value back above.
      map.pop_back();
    }
  }
  added.replaced.clear();
}

}  // namespace zymc::workspace
