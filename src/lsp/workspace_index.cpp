/*
 * Keeps the in-memory index of workspaces in step with single-file changes and answers lookups on
 * it. An update first finishes the file's parsed objects against a read-only index, then takes out
 * what the file held and stores the new objects, their reference keys and their search texts.
 * Objects live packed in one shared block per file, and the tables by id and by local id view
 * those bytes, so removal empties the tables before letting the block go. A readme that changes
 * its folder's namespace also causes the files below it to be finished again.
 */
#include "lsp/workspace_index.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "lsp/document.hpp"
#include "lsp/field_details.hpp"
#include "json/packed.hpp"
#include "lsp/uri.hpp"
#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "refs/resolve.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/file_read.hpp"
#include "workspace/file_finish.hpp"
#include "workspace/ignore.hpp"
#include "workspace/listing.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

// The namespace that the loader gives a file: declared by the __Namespace object of the
// "readme.zym.md" of its folder or of the nearest folder above it that has one, the root
// included, as the index holds that readme; its `dir` is that folder relative to the root
// ("" for the root).
std::optional<workspace::NamespaceOf> folder_namespace(const LspWorkspace& ws, const fs::path& file) {
  auto rel_dir = workspace::relative_slash_text(file.parent_path(), ws.root_path);
  if (!rel_dir) return std::nullopt;
  std::string dir = *rel_dir;
  // Climbs one folder per turn: for "a/b" it tries "a/b", then "a", then "", and gives up only
  // after the root itself was tried.
  while (true) {
    const fs::path readme = (dir.empty() ? ws.root_path : ws.root_path / dir) / workspace::kReadmeName;
    // The readme is needed under two names: its canonical URI finds its ids in `file_ids`, and its
    // text relative to the client folder is what `__file` holds.
    const auto key = path_to_file_uri(readme);
    const auto readme_file = workspace::relative_slash_text(readme, ws.folder_path);
    if (key && readme_file) {
      if (auto ids = ws.file_ids.find(*key); ids != ws.file_ids.end()) {
        for (const std::string& id : ids->second) {
          auto objects = ws.id_map.find(id);
          if (objects == ws.id_map.end()) continue;
          for (const PackedView o : objects->second.views()) {
            // An id may be borne by objects of several files, so the kind alone is not enough: the
            // object must come from this very readme.
            if (o.text("__kind") == "__Namespace" && o.text("__file") == *readme_file) {
              return workspace::NamespaceOf{id, dir};
            }
          }
        }
      }
    }
    if (dir.empty()) return std::nullopt;
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  }
}

void drop_file_references(LspWorkspace& ws, const std::string& key) {
  auto numbered = ws.file_numbers.find(key);
  if (numbered == ws.file_numbers.end()) return;
  const std::uint32_t number = numbered->second;
  // A key goes from `referring_files` only when no file lists it any more: the ones this
  // file lists stay valid until it is their turn.
  for (const std::string& ref_key : ws.file_reference_keys[number]) {
    auto files = ws.referring_files.find(ref_key);
    if (files == ws.referring_files.end()) continue;
    files->second.erase(number);
    // This destroys the string that `ref_key` refers to, so nothing later in this turn may read
    // it.
    if (files->second.empty()) ws.referring_files.erase(files);
  }
  // Only the list is emptied; the number and its place stay, since `file_numbers` still leads to
  // them.
  ws.file_reference_keys[number] = {};
}

// Takes the file's objects out of the workspace.
void remove_file_objects(LspWorkspace& ws, const std::string& key, const std::string& file) {
  drop_file_references(ws, key);
  // The first change since the SQLite copy keeps what the file held for it.
  const auto [uncopied, first_change] = ws.uncopied_files.try_emplace(file);
  // The block goes once its objects are out of every table (a copy may still hold it).
  struct DropBlock {
    LspWorkspace& ws;
    const std::string& file;
    ~DropBlock() { ws.drop_file_block(file); }
  } drop_block{ws, file};
  // A file with no listed ids still leaves an empty entry in `uncopied_files`, which tells the
  // copy that it held nothing before, and the guard above still runs on this return.
  auto listed = ws.file_ids.find(key);
  if (listed == ws.file_ids.end()) return;
  if (const auto number = ws.object_files.find(file)) ws.search_texts.clear_file(*number);
  const auto of_file = [&](PackedView o) { return o.text("__file") == file; };
  // The local ids point at the objects: they go first.
  for (const std::string& id : listed->second) {
    auto entry = ws.id_map.find(id);
    if (entry == ws.id_map.end()) continue;
    for (const PackedView o : entry->second.views()) {
      if (!of_file(o)) continue;
      // Kept as JSON values of their own, because the packed bytes behind `o` are let go of when
      // this function ends.
      if (first_change) uncopied->second.push_back(o.json());
      const std::string_view local = o.text("__local_id");
      if (local.empty()) continue;
      auto refs = ws.local_id_map.find(std::string(local));
      if (refs == ws.local_id_map.end()) continue;
      // Takes out all of the file's objects under this local id at once; a later object with the
      // same local id finds no entry, or none of this file's left.
      refs->second.erase_if(of_file);
      if (refs->second.empty()) ws.local_id_map.erase(refs);
    }
  }
  // A second pass over the same ids, because erasing from `id_map` during the first would leave
  // entries of `local_id_map` pointing at objects already gone.
  for (const std::string& id : listed->second) {
    auto entry = ws.id_map.find(id);
    // An id is listed once per object, so a repeated one may find its entry already erased by an
    // earlier turn.
    if (entry == ws.id_map.end()) continue;
    entry->second.erase_if(of_file);
    if (!entry->second.empty()) continue;
    // Reads the key held in the entry, so it has to come before the erase. An id that other files
    // still bear never gets here and stays in `dotted_ids`.
    ws.dotted_ids.remove(entry->first);
    ws.id_map.erase(entry);
  }
  ws.file_ids.erase(listed);
}

// The file's new objects as a full load would hold them, with `__file` relative to the
// folder.
std::vector<Json> finish_objects(const LspWorkspace& ws, const fs::path& file, const std::string& folder_file,
                                 std::string_view text, std::span<const Json> parsed) {
  // Two relative names are in play: with the folder /w and the root /w/a, the file
  // /w/a/readme.zym.md is "readme.zym.md" here and "a/readme.zym.md" in `folder_file`.
  const std::string root_file = workspace::relative_slash_text(file, ws.root_path).value_or("");
  // The objects as a load of the workspace keeps them.
  std::vector<Json> objects;
  objects.reserve(parsed.size());
  for (const Json& o : parsed) objects.push_back(workspace::served_copy(o));
  workspace::FileFinishInputs inputs;
  inputs.workspace_id = ws.workspace_id;
  inputs.ns = folder_namespace(ws, file);
  workspace::BlockIdInput blocks;
  blocks.path = root_file;
  blocks.objects = &objects;
  // Without a namespace the block input keeps its default namespace fields and the ids are
  // assigned all the same.
  if (inputs.ns) {
    blocks.namespace_id = inputs.ns->id;
    blocks.namespace_dir = inputs.ns->dir;
  }
  auto tables = workspace::assign_block_ids({blocks});
  // The tables come back keyed by the path given in `blocks`, hence the lookup by `root_file`;
  // when there is none, `inputs.block_ids` keeps its default.
  if (auto table = tables.find(root_file); table != tables.end()) inputs.block_ids = std::move(table->second);
  std::vector<Json> finished =
      workspace::finish_file_objects(std::move(objects), folder_file, file.filename().native() == workspace::kReadmeName,
                                     workspace::heading_lines(text), inputs);
  // replace_file_objects reads `__id` as a string without testing it, so an object lacking a text
  // id must be dropped here.
  std::erase_if(finished, [](const Json& o) {
    const Json* id = refs::find_key(o, "__id");
    return id == nullptr || !id->is_string();
  });
  return finished;
}

// Calls `change` for each workspace that loads the file, not just the first. `ByRoot` may be a
// const map, which hands `change` a const workspace: that is how the preparing step and the
// removing step share this walk.
template <class ByRoot, class Change>
bool for_each_loading_workspace(ByRoot& by_root, std::string_view uri, const Change& change) {
  const auto path = file_uri_to_path(uri);
  if (!path) return false;
  // Encoding the decoded path again gives the canonical key, so that any spelling of the URI an
  // editor sends reaches the same `file_ids` entry.
  const auto key = path_to_file_uri(*path);
  if (!key) return false;
  bool any = false;
  for (auto& [root, ws] : by_root) {
    if (!workspace_loads_file(ws, *path)) continue;
    const auto file = workspace::relative_slash_text(*path, ws.folder_path);
    if (!file) continue;
    change(ws, *path, *key, *file);
    any = true;
  }
  return any;
}

}  // namespace

void add_reference_keys(const Json& object, std::vector<std::string>& keys) {
  // The ids a reference scan of the object looks up, so that the file's diagnostics can be
  // found from them too.
  refs::add_looked_up_ids(refs::read_system_keys(object), keys);
  const Json* records = refs::find_key(object, "__references");
  if (records == nullptr || !records->is_array()) return;
  // Records without a text target add nothing; the others may add several ids each, and repeats
  // are left for sort_reference_keys.
  for (const Json& record : *records) {
    const Json* target = refs::find_key(record, "target");
    if (target != nullptr && target->is_string()) {
      refs::add_reference_lookup_ids(target->get_ref<const std::string&>(), keys);
    }
  }
}

void sort_reference_keys(std::vector<std::string>& keys) {
  std::sort(keys.begin(), keys.end());
  // std::unique removes only neighbouring repeats, which is why the sort comes first: b, a, b
  // becomes a, b, b and then a, b.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

std::vector<std::string> reference_keys(std::span<const Json> objects) {
  std::vector<std::string> keys;
  for (const Json& o : objects) add_reference_keys(o, keys);
  sort_reference_keys(keys);
  return keys;
}

void drop_unread_keys(Json& object) {
  if (!object.is_object()) return;
  json::erase_key_ordered(object, keys::kReferences);
}

void index_file_references(LspWorkspace& ws, const std::string& key, std::vector<std::string> keys) {
  drop_file_references(ws, key);
  // A file without references is given no number, so the numbered tables do not grow for it.
  if (keys.empty()) return;
  const std::uint32_t number = ws.file_number(key);
  std::vector<std::reference_wrapper<const std::string>> listed;
  listed.reserve(keys.size());
  for (std::string& ref_key : keys) {
    // try_emplace leaves `ref_key` unmoved when the key is already there. The reference taken
    // below is to the key inside the map, whose nodes stay in place until they are erased.
    auto [entry, fresh] = ws.referring_files.try_emplace(std::move(ref_key));
    if (!entry->second.insert(number)) continue;  // a key given twice is listed once
    listed.push_back(std::cref(entry->first));
  }
  ws.file_reference_keys[number] = std::move(listed);
}

// The next number is the count of files numbered so far: after three files, a new key gets 3.
// `numbered_files` and `file_reference_keys` must grow together, as both are indexed by that
// number.
std::uint32_t LspWorkspace::file_number(const std::string& key) {
  auto [it, fresh] = file_numbers.emplace(key, static_cast<std::uint32_t>(numbered_files.size()));
  if (fresh) {
    numbered_files.push_back(key);
    file_reference_keys.emplace_back();
  }
  return it->second;
}

LspWorkspace::PreparedObject LspWorkspace::prepare_object(Json object) {
  PreparedObject prepared;
  // Edits `object`, so it must run before the packing: the details then travel apart from the
  // packed bytes, and whole_object puts them back when asked.
  prepared.details = take_field_details(object);
  json::pack(object, prepared.packed, &stored_words());
  prepared.row = object_row(object, PackedView(prepared.packed));
  return prepared;
}

// Creates an empty block for a file number not met before, which is what counting relies on.
LspWorkspace::Storing::Block& LspWorkspace::Storing::block_of(std::optional<std::uint32_t> number) {
  return number ? files_[*number] : unfiled_;
}

// Uses at(), which throws for a file never counted and adds nothing to the map, so copies running
// side by side only read it.
const LspWorkspace::Storing::Block& LspWorkspace::Storing::block_of(std::optional<std::uint32_t> number) const {
  return number ? files_.at(*number) : unfiled_;
}

LspWorkspace::Storing::Slot LspWorkspace::Storing::count(const PreparedObject& object,
                                                         std::optional<std::string_view> file) {
  Slot slot;
  if (file) slot.file = ws_.object_files.number(*file, &ws_.folder_path);
  const std::size_t size = object.packed.size() + object.details.size();
  // The slot keeps both sizes in 32 bits; this check is what makes the casts below lossless.
  if (object.packed.size() > UINT32_MAX || object.details.size() > UINT32_MAX) {
    throw std::length_error("stored object too long");
  }
  // Saves a map lookup while objects come file by file. The null test is needed because an absent
  // file number also stands for objects without a file. The pointer stays good as `files_` grows,
  // since map nodes do not move.
  if (last_ == nullptr || last_file_ != slot.file) {
    last_ = &block_of(slot.file);
    last_file_ = slot.file;
  }
  Block& block = *last_;
  // Places follow one another without gaps: an object of 100 packed and 20 details bytes gets
  // place 0, and the next one of that file gets 120.
  slot.at = block.size;
  slot.packed_size = static_cast<std::uint32_t>(object.packed.size());
  slot.details_size = static_cast<std::uint32_t>(object.details.size());
  block.size += size;
  return slot;
}

// The blocks are made once everything is counted, in memory of their own made on the
// storing thread (rather than among what the parse held for a moment, which can then be
// given back).
void LspWorkspace::Storing::make_blocks() {
  // The memory is left uninitialised; the slots cover it from end to end, so copying every counted
  // object fills it.
  const auto make = [](Block& block) { block.memory = std::make_shared_for_overwrite<char[]>(block.size); };
  for (auto& [number, block] : files_) {
    make(block);
    if (number >= ws_.file_blocks.size()) ws_.file_blocks.resize(number + 1);
    // The workspace shares ownership of the block, so the bytes outlive this `Storing`. Whatever
    // block the file had before is replaced, whereas blocks of objects without a file are
    // appended.
    ws_.file_blocks[number] = block.memory;
  }
  if (unfiled_.size != 0) {
    make(unfiled_);
    ws_.unfiled_blocks.push_back(unfiled_.memory);
  }
}

// Each call writes only the range its slot was given, packed bytes first and details right after;
// the returned view spans the packed part alone.
PackedView LspWorkspace::Storing::copy(const PreparedObject& object, const Slot& slot) const {
  char* bytes = block_of(slot.file).memory.get() + slot.at;
  std::copy(object.packed.begin(), object.packed.end(), bytes);
  std::copy(object.details.begin(), object.details.end(), bytes + object.packed.size());
  return PackedView(std::string_view(bytes, object.packed.size()));
}

PackedView LspWorkspace::Storing::add(std::string id, const PreparedObject& object, const Slot& slot) {
  // The row is copied, not moved, and views the stored copy from then on.
  ObjectRow row = object.row;
  // prepare_object could not number the file, as it reads nothing of the workspace, so the row
  // learns its number here.
  if (slot.file) row.set_file(*slot.file);
  const char* bytes = block_of(slot.file).memory.get() + slot.at;
  auto [entry, fresh] = ws_.id_map.try_emplace(std::move(id));
  // Added only with the first object of an id, matching remove_file_objects, which removes the id
  // with its last object.
  if (fresh) ws_.dotted_ids.add(entry->first);
  const PackedView stored = entry->second.add(bytes, slot.packed_size, slot.details_size, std::move(row));
  // The row just stored is the last one. It views the block's bytes, so the object must have been
  // copied before it is added.
  ws_.search_texts.add(entry->second.rows().back());
  return stored;
}

LspWorkspace::Storing::~Storing() {
  for (const auto& [number, block] : files_) ws_.search_texts.fit_file(number);
  // `unfiled_` has memory only if make_blocks found objects without a file.
  if (unfiled_.memory) ws_.search_texts.fit_file(std::nullopt);
}

void LspWorkspace::drop_file_block(std::string_view file) {
  const auto number = object_files.find(file);
  // Gives up the workspace's own share only; another holder of the block keeps it alive. A file
  // with no number, or with one past the table's end, has nothing to drop.
  if (number && *number < file_blocks.size()) file_blocks[*number] = nullptr;
}

Json LspWorkspace::whole_object(PackedView object) const {
  Json copy = object.json();
  // The details sit beside the stored object under its id; when the id is no longer in the index,
  // the object is returned without them.
  if (auto found = id_map.find(std::string(object.text("__id"))); found != id_map.end()) {
    put_field_details(copy, found->second.details_of(object));
  }
  return copy;
}

Json LspWorkspace::whole_object(const Json& object) const {
  const Json* id = refs::find_key(object, "__id");
  if (id == nullptr || !id->is_string()) return object;
  if (auto found = id_map.find(id->get_ref<const std::string&>()); found != id_map.end()) {
    // Packs the given object with the same word table as the stored ones, so equal objects can be
    // told by comparing bytes. An object that was altered, or never stored, matches none and is
    // returned as it came.
    std::string packed;
    json::pack(object, packed, &stored_words());
    for (const PackedView stored : found->second.views()) {
      if (stored.bytes() == packed) return whole_object(stored);
    }
  }
  return object;
}

void LspWorkspaceIndex::add(LspWorkspace workspace) {
  // Both texts are copied first because the workspace is moved from on the next step.
  const std::string root = workspace.root_uri;
  const std::string id = workspace.workspace_id;
  auto [it, inserted] = by_root.insert_or_assign(root, std::move(workspace));
  // The address can be kept because std::map does not move its elements as others are added, nor
  // when the whole map is moved.
  by_id[id].push_back(&it->second);
}

const LspWorkspace* workspace_for_uri(std::string_view uri, const std::map<std::string, LspWorkspace>& by_root) {
  const auto path = file_uri_to_path(uri);
  if (!path) return nullptr;
  const LspWorkspace* best = nullptr;
  std::size_t best_depth = 0;
  for (const auto& [root, ws] : by_root) {
    if (!workspace::path_starts_with(*path, ws.root_path)) continue;
    // Every root that gets this far contains the path, so they lie one within another and the one
    // with the most components is innermost: for /w/a/x, /w/a wins over /w.
    const std::size_t depth = workspace::path_components(ws.root_path).size();
    if (best == nullptr || depth > best_depth) {
      best = &ws;
      best_depth = depth;
    }
  }
  return best;
}

const LspWorkspace* workspace_by_id(const LspWorkspaceIndex& index, std::string_view id) {
  auto it = index.by_id.find(std::string(id));
  // With two or more declarers none is chosen, so an ambiguous id leads to neither workspace.
  if (it == index.by_id.end() || it->second.size() != 1) return nullptr;
  return it->second.front();
}

std::vector<PackedView> file_objects(const LspWorkspace& ws, std::string_view uri) {
  std::vector<PackedView> out;
  const auto path = file_uri_to_path(uri);
  if (!path) return out;
  const auto key = path_to_file_uri(*path);
  const auto file = workspace::relative_slash_text(*path, ws.folder_path);
  if (!key || !file) return out;
  auto listed = ws.file_ids.find(*key);
  if (listed == ws.file_ids.end()) return out;
  std::set<std::string_view> seen;
  for (const std::string& id : listed->second) {
    // `file_ids` names an id once for each object, so two objects sharing an id would otherwise
    // both be returned twice. The views returned point into the file's block and are good only
    // while it lives.
    if (!seen.insert(id).second) continue;
    auto objects = ws.id_map.find(id);
    if (objects == ws.id_map.end()) continue;
    for (const PackedView o : objects->second.views()) {
      if (o.text("__file") == *file) out.push_back(o);
    }
  }
  return out;
}

std::optional<std::string> object_file_uri(const LspWorkspace& ws, const Json& object) {
  const Json* file = refs::find_key(object, "__file");
  if (file == nullptr || !file->is_string()) return std::nullopt;
  return path_to_file_uri(ws.folder_path / file->get<std::string>());
}

std::optional<std::string> object_file_uri(const LspWorkspace& ws, PackedView object) {
  const auto file = json::packed_text(object.bytes(), "__file", &stored_words());
  if (!file) return std::nullopt;
  return path_to_file_uri(ws.folder_path / *file);
}

bool workspace_loads_file(const LspWorkspace& ws, const fs::path& file) {
  // The workspaces nested on the way to the file are the only ones that can hold it.
  std::vector<fs::path> nested;
  // The root itself is left out: for the root /w and the file /w/a/b/x, this tests /w/a/b and then
  // /w/a. A file outside the root gives no turns.
  for (fs::path dir = file.parent_path();
       workspace::path_starts_with(dir, ws.root_path) && !workspace::same_path(dir, ws.root_path);
       dir = dir.parent_path()) {
    if (workspace::is_workspace_root(dir)) nested.push_back(dir);
  }
  return workspace::lists_file(ws.root_path, file, workspace::load_ignore_rules(ws.root_path), nested);
}

namespace {

// Puts a file's finished objects and reference keys in place of those it had.
void replace_file_objects(LspWorkspace& ws, const std::string& key, const std::string& file,
                          std::vector<std::string> keys, std::vector<Json> finished) {
  remove_file_objects(ws, key, file);
  index_file_references(ws, key, std::move(keys));
  // Creates the entry even when no object was finished, so a file without objects still counts as
  // held and is found by refresh_namespace_files.
  std::vector<std::string>& ids = ws.file_ids[key];
  std::vector<LspWorkspace::PreparedObject> prepared;
  prepared.reserve(finished.size());
  for (Json& o : finished) {
    drop_unread_keys(o);
    // The id must be read before the object is moved into prepare_object on the next step.
    ids.push_back(refs::find_key(o, "__id")->get<std::string>());
    prepared.push_back(LspWorkspace::prepare_object(std::move(o)));
  }
  finished = {};
  // Every finished object has a text `__file`: the file's own.
  LspWorkspace::Storing storing(ws);
  std::vector<LspWorkspace::Storing::Slot> slots;
  slots.reserve(prepared.size());
  // All objects are counted before any block is made, since a block's size is known only then and
  // the slots stay fixed afterwards.
  for (const auto& o : prepared) slots.push_back(storing.count(o, file));
  storing.make_blocks();
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    storing.copy(prepared[i], slots[i]);
    // The last prepared.size() entries of `ids` are those pushed above, in the same order; the id
    // is passed as a copy so that `file_ids` keeps its own.
    const PackedView stored = storing.add(ids[ids.size() - prepared.size() + i], prepared[i], slots[i]);
    const std::string_view local = stored.text("__local_id");
    // Must take the stored view: the bytes in `prepared` are gone when this function returns.
    if (!local.empty()) ws.local_id_map[std::string(local)].add(stored);
  }
}

// Finishes again the files below a readme whose namespace changed, since their objects'
// namespace and text-block ids come from it. Each file's text comes from `text_of`.
void refresh_namespace_files(LspWorkspace& ws, const fs::path& readme, const std::string& readme_key,
                             const FileText& text_of) {
  const fs::path dir = readme.parent_path();
  // The keys are gathered first because replace_file_objects erases and adds entries of
  // `file_ids`, which would upset a loop running over it.
  std::vector<std::string> keys;
  for (const auto& [key, ids] : ws.file_ids) {
    if (key != readme_key) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    const auto path = file_uri_to_path(key);
    if (!path || !workspace::path_starts_with(*path, dir)) continue;
    const auto file = workspace::relative_slash_text(*path, ws.folder_path);
    auto text = text_of(ws, key, *path);
    // A file whose text cannot be had keeps the objects it was finished with before.
    if (!file || !text) continue;
    const OpenDocument document = build_open_document(std::move(*text), std::nullopt);
    // Both arguments are worked out before the call begins, so finishing still reads the index
    // with this file's old objects in it and the readme's new namespace in place.
    replace_file_objects(ws, key, *file, reference_keys(document.parsed_objects),
                         finish_objects(ws, *path, *file, document.text, document.parsed_objects));
  }
}

}  // namespace

bool update_workspace_index(std::map<std::string, LspWorkspace>& by_root, std::string_view uri,
                            std::string_view text, std::span<const Json> objects, const FileText& text_of) {
  return apply_file_update(by_root, prepare_file_update(by_root, uri, text, objects), text, objects, text_of);
}

PreparedFileUpdate prepare_file_update(const std::map<std::string, LspWorkspace>& by_root, std::string_view uri,
                                       std::string_view text, std::span<const Json> objects) {
  PreparedFileUpdate update;
  update.any = for_each_loading_workspace(
      by_root, uri, [&](const LspWorkspace& ws, const fs::path& path, const std::string& key, const std::string& file) {
        PreparedFileUpdate::Part part;
        // The workspace is remembered by root URI, not by address, because the index may change
        // before the update is applied.
        part.root_uri = ws.root_uri;
        part.path = path;
        part.key = key;
        part.file = file;
        part.ns = folder_namespace(ws, path);
        part.reference_keys = reference_keys(objects);
        part.finished = finish_objects(ws, path, file, text, objects);
        update.parts.push_back(std::move(part));
      });
  return update;
}

bool apply_file_update(std::map<std::string, LspWorkspace>& by_root, PreparedFileUpdate update,
                       std::string_view text, std::span<const Json> objects, const FileText& text_of) {
  for (PreparedFileUpdate::Part& part : update.parts) {
    auto found = by_root.find(part.root_uri);
    // The workspace may have gone since the preparing step; its part is then skipped.
    if (found == by_root.end()) continue;
    LspWorkspace& ws = found->second;
    // Read before the file's objects are replaced, as it serves twice: to tell whether the
    // prepared objects are out of date, and later whether a readme changed its own folder's
    // namespace.
    const auto namespace_before = folder_namespace(ws, part.path);
    if (namespace_before != part.ns) {
      // The folder's namespace changed since the objects were finished: again, with it.
      part.reference_keys = reference_keys(objects);
      part.finished = finish_objects(ws, part.path, part.file, text, objects);
    }
    replace_file_objects(ws, part.key, part.file, std::move(part.reference_keys), std::move(part.finished));
    const bool readme = part.path.filename().native() == workspace::kReadmeName;
    // Asked again after the replacement, when the index holds the readme's new objects. An edit
    // that leaves the namespace's id and folder as they were spares the files below.
    if (readme && text_of && folder_namespace(ws, part.path) != namespace_before) {
      refresh_namespace_files(ws, part.path, part.key, text_of);
    }
  }
  return update.any;
}

std::optional<std::string> read_loaded_file(const LspWorkspace& ws, const fs::path& path) {
  return workspace::read_utf8_file(path, workspace::canonical_or_same(ws.root_path));
}

bool remove_file_from_index(std::map<std::string, LspWorkspace>& by_root, std::string_view uri) {
  return for_each_loading_workspace(
      by_root, uri, [](LspWorkspace& ws, const fs::path&, const std::string& key, const std::string& file) {
        // Takes away objects and reference keys only; the file keeps its number in `file_numbers`
        // and uses it again if it comes back.
        remove_file_objects(ws, key, file);
      });
}

}  // namespace zymc::lsp
