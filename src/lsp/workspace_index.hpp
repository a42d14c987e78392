// The language server's index of the workspaces found in the client's folders, and the
// per-file update that keeps it current between two discoveries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "lsp/dotted_ids.hpp"
#include "lsp/file_numbers.hpp"
#include "lsp/object_rows.hpp"
#include "lsp/search_texts.hpp"
#include "workspace/file_finish.hpp"

namespace zymc::lsp {

// One loaded workspace. Every object kept has a text `__id`; its `__file` is relative to
// `folder_path` (the client folder the workspace was found in), with "/" separators.
struct LspWorkspace {
  std::string workspace_id;
  std::string root_uri;  // no trailing "/"
  std::filesystem::path root_path;
  std::filesystem::path folder_path;
  std::vector<std::filesystem::path> file_paths;  // absolute, in load order
  std::map<std::string, IdObjects> id_map;            // __id -> objects bearing it
  std::map<std::string, ObjectRefs> local_id_map;     // non-empty __local_id -> those of id_map
  // The ids defined in each file, keyed by the file's canonical URI (`canonical_file_uri`).
  std::map<std::string, std::vector<std::string>> file_ids;
  // For every id that a reference of some file may be resolved through (`reference_keys`),
  // the numbers of the files whose references name it, ascending; and for every file
  // number, the keys its references name. Replaced file by file. A file keeps its number
  // (`file_number`) for the life of the record. A file's keys are those of
  // `referring_files`, held once there.
  std::map<std::string, FileNumbers> referring_files;
  std::vector<std::vector<std::reference_wrapper<const std::string>>> file_reference_keys;
  std::map<std::string, std::uint32_t> file_numbers;  // canonical URI -> number
  std::vector<std::string> numbered_files;            // number -> canonical URI

  // The number of the file with canonical URI `key`, given it on first use.
  std::uint32_t file_number(const std::string& key);
  std::uint32_t workspace_line = 0;  // line of the root readme's __Workspace; 0 without one
  // The `__file` texts of the objects' rows.
  ObjectFiles object_files;
  // The blocks that hold the stored objects (see `StoredBlock`): those of each file by its
  // number in `object_files` (empty for a file that holds none), and those of objects
  // without a `__file`, which no change of a file removes.
  std::vector<StoredBlock> file_blocks;
  std::vector<StoredBlock> unfiled_blocks;
  // The lower-cased ids and labels of the objects, file by file, for searches by text.
  SearchTexts search_texts;
  // The ids of `id_map` that hold a ".", by their last segment.
  DottedIds dotted_ids;
  // The canonical URI of each of `file_paths`, with its place there.
  std::map<std::string, std::uint32_t, std::less<>> file_places;
  // For the SQLite copy (lsp/sqlite_sync): the files (`__file` texts) whose objects were
  // replaced or removed since the copy last took them, each with the objects it held then.
  // Written by the per-file changes, under the write lock; taken by the one copy running,
  // under the read lock (no other reader looks at it).
  mutable std::map<std::string, std::vector<Json>> uncopied_files;

  // An object made ready to be stored: its row (its file not yet numbered), its field
  // details taken out, and the rest packed (see `prepare_object`).
  struct PreparedObject {
    // Its texts view `packed` (a move may take the bytes of a short text elsewhere): read
    // only once stored, where `Storing` views them in the stored copy.
    ObjectRow row;
    std::string details;
    std::string packed;
  };
  // Makes an object ready to be stored, and lets go of it; reads nothing of the record, so
  // objects can be made ready side by side.
  static PreparedObject prepare_object(Json object);

  // Stores objects under their ids (their text `__id`), each with its row, the objects of
  // each file in one new block. Every object is first counted (`count`, which gives it its
  // place), then the blocks are made (`make_blocks`), then each object's bytes are copied
  // to its place (`copy`, side by side if need be) and it is stored (`add`, one at a time,
  // in the order counted), which returns it where it stays. A file's objects stored before
  // must have been taken out (`drop_file_block`).
  class Storing {
   public:
    // Where a counted object's bytes go: its file's block (by the file's number; absent
    // for the objects without a `__file`) and its place there.
    struct Slot {
      std::optional<std::uint32_t> file;
      std::size_t at = 0;
      std::uint32_t packed_size = 0;   // the object's packed bytes
      std::uint32_t details_size = 0;  // its packed field details, which follow them
    };

    explicit Storing(LspWorkspace& ws) : ws_(ws) {}
    // Fits the search texts of the files it stored objects of.
    ~Storing();
    Storing(const Storing&) = delete;
    Storing& operator=(const Storing&) = delete;
    // `file`: the object's text `__file`, absent without one.
    Slot count(const PreparedObject& object, std::optional<std::string_view> file);
    // Makes the blocks, once every object is counted, in memory of the calling thread.
    void make_blocks();
    // Copies the object's bytes to its place; returns its packed copy there. Objects may be
    // copied side by side; once copied, an object's bytes may be let go of before `add`,
    // which reads only its row.
    PackedView copy(const PreparedObject& object, const Slot& slot) const;
    PackedView add(std::string id, const PreparedObject& object, const Slot& slot);

   private:
    struct Block {
      std::shared_ptr<char[]> memory;
      std::size_t size = 0;  // counted
    };
    Block& block_of(std::optional<std::uint32_t> number);
    const Block& block_of(std::optional<std::uint32_t> number) const;

    LspWorkspace& ws_;
    std::map<std::uint32_t, Block> files_;
    Block unfiled_;
    // The block counted last, with its file's number: objects come file by file.
    std::optional<std::uint32_t> last_file_;
    Block* last_ = nullptr;
  };
  // Lets go of the block of the file (its `__file` text) whose objects were taken out.
  void drop_file_block(std::string_view file);
  // A stored object with the maps that only answers about one of its fields read (the
  // types, syntax words and positions of its fields, kept packed apart) put back.
  Json whole_object(PackedView object) const;
  // The same for a copy of a stored object (the first stored object of its id that is the
  // same).
  Json whole_object(const Json& object) const;

  LspWorkspace() = default;
  // `local_id_map` points into `id_map`: a record is moved, never copied.
  LspWorkspace(LspWorkspace&&) = default;
  LspWorkspace& operator=(LspWorkspace&&) = default;
  LspWorkspace(const LspWorkspace&) = delete;
  LspWorkspace& operator=(const LspWorkspace&) = delete;
};

// `by_root` owns one record per root URI; `by_id` lists, under each workspace id, the
// records of `by_root` that declare it, in discovery order (two or more is a duplicate
// id). Never copied, so the entries of `by_id` always point at the live records.
struct LspWorkspaceIndex {
  std::map<std::string, std::vector<const LspWorkspace*>> by_id;
  std::map<std::string, LspWorkspace> by_root;
  // Whether the SQLite copy was made from this index (a new index is copied whole); kept
  // like `uncopied_files`.
  mutable bool copied = false;

  LspWorkspaceIndex() = default;
  LspWorkspaceIndex(LspWorkspaceIndex&&) = default;
  LspWorkspaceIndex& operator=(LspWorkspaceIndex&&) = default;
  LspWorkspaceIndex(const LspWorkspaceIndex&) = delete;
  LspWorkspaceIndex& operator=(const LspWorkspaceIndex&) = delete;

  // Adds a discovered workspace: it replaces a record of the same root, and is listed
  // under its id.
  void add(LspWorkspace workspace);
};

// The workspace that holds the file a URI names: of the roots that contain its path
// (whole components), the innermost. Null for a URI that names no file.
const LspWorkspace* workspace_for_uri(std::string_view uri, const std::map<std::string, LspWorkspace>& by_root);

// The one workspace that `by_id` lists for the id; null when there is none or several.
const LspWorkspace* workspace_by_id(const LspWorkspaceIndex& index, std::string_view id);

// The objects the workspace holds for the file a URI names (its ids as `file_ids` lists
// them, each id's objects of that file), in that order. Empty for a file it does not hold.
std::vector<PackedView> file_objects(const LspWorkspace& workspace, std::string_view uri);

// The file URI of a workspace object: its `__file` below the workspace's folder. Absent
// without a text `__file`.
std::optional<std::string> object_file_uri(const LspWorkspace& workspace, const Json& object);
std::optional<std::string> object_file_uri(const LspWorkspace& workspace, PackedView object);

// True when the workspace's loader would load the file: a ZYM.md file below the root,
// not ignored by the root's ".zymcignore", not inside a nested workspace root, not a link
// that leaves the root.
bool workspace_loads_file(const LspWorkspace& workspace, const std::filesystem::path& file);

// The ids through which the references of `objects` may be resolved: for every
// `__references` record with a text target, the ids that resolving it may look up, and
// those that a reference scan of the objects looks up.
std::vector<std::string> reference_keys(std::span<const Json> objects);
// The same for one object, added to `keys` as they come (unsorted, maybe twice), for a
// caller that gathers the keys of many objects and sorts them once
// (`sort_reference_keys`).
void add_reference_keys(const Json& object, std::vector<std::string>& keys);
// Sorts reference keys and keeps each once.
void sort_reference_keys(std::vector<std::string>& keys);

// Takes out of an object the reference records, which no reader of the index reads once
// `reference_keys` has read them.
void drop_unread_keys(Json& object);

// Records the reference keys of a file (canonical URI `key`) in the workspace, replacing
// those it had.
void index_file_references(LspWorkspace& workspace, const std::string& key, std::vector<std::string> keys);

// Replaces, in every workspace that loads the file named by `uri`, that file's objects by
// those of its new text (finished as the loader finishes them: workspace-unique document
// and text-block ids, `__file`, `__line`, `__workspace`, `__namespace`; parsing errors and
// misplaced workspace declarations left out). Objects of other files are never touched,
// whatever ids they bear. Changes nothing for a URI that names no such file; returns
// whether some workspace loads it.
//
// When the file is a folder's "readme.zym.md" and the namespace it gives its folder
// changed, the workspace's files below that folder are finished again from their texts,
// which `text_of` gives (by workspace, canonical URI and path); without it they are left as
// they are.
using FileText = std::function<std::optional<std::string>(const LspWorkspace& workspace, const std::string& key,
                                                          const std::filesystem::path& path)>;
bool update_workspace_index(std::map<std::string, LspWorkspace>& by_root, std::string_view uri,
                            std::string_view text, std::span<const Json> objects, const FileText& text_of = {});

// `update_workspace_index` in two steps, so that the work that grows with the file runs
// while the index is only read: `prepare_file_update` finishes the file's objects for each
// workspace that loads it (the index read, not changed), `apply_file_update` puts them in
// place (finishing them again where the folder's namespace changed meanwhile) and returns
// whether some workspace loads the file. `text` and `objects` are the same in both.
struct PreparedFileUpdate {
  struct Part {
    std::string root_uri;
    std::filesystem::path path;
    std::string key;   // canonical URI
    std::string file;  // relative to the workspace's folder
    std::optional<workspace::NamespaceOf> ns;  // the folder's namespace it was finished with
    std::vector<std::string> reference_keys;
    std::vector<Json> finished;
  };
  std::vector<Part> parts;
  bool any = false;
};
PreparedFileUpdate prepare_file_update(const std::map<std::string, LspWorkspace>& by_root, std::string_view uri,
                                       std::string_view text, std::span<const Json> objects);
bool apply_file_update(std::map<std::string, LspWorkspace>& by_root, PreparedFileUpdate update,
                       std::string_view text, std::span<const Json> objects, const FileText& text_of = {});

// The text of a file of the workspace as the disk holds it, read only while it lies inside
// the workspace's root.
std::optional<std::string> read_loaded_file(const LspWorkspace& workspace, const std::filesystem::path& path);

// Removes the file's objects from every workspace that loads it; returns whether one does.
bool remove_file_from_index(std::map<std::string, LspWorkspace>& by_root, std::string_view uri);

}  // namespace zymc::lsp
