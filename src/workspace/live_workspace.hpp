// A loaded workspace root that takes the change of one file at a time. After each change
// it holds the files, objects (in the same order) and errors that a full load of the root
// from the same texts would give, and it says which objects left and which entered, so
// that an index of the objects can follow.
//
// Cost of one change: the changed file alone is read and parsed. Some workspace-wide
// steps run again over what is held, each linear in the size of the workspace: the
// workspace id and namespaces from the readmes, the block-id tables (a pass over the ids
// of every file, read from its objects once per text) and the dot-id parent links. Other files' objects are finished
// again, from the copies kept as parsed, only when what the workspace decides about them
// changed (their namespace, block ids, workspace id, dot-id parents); otherwise they stay
// as they are. The duplicate-id search and the reference scan are kept between changes:
// only the groups of the ids that left or entered, and the references of the changed
// files and of the files whose references look up one of those ids, are found again,
// against the objects of the files that hold the ids they look up. The copies as parsed
// double the memory of the objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "workspace/file_finish.hpp"
#include "workspace/ignore.hpp"
#include "workspace/listing.hpp"
#include "workspace/load_options.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/text_lines.hpp"

namespace zymc::workspace {

struct ParsedText;
enum class Retention : std::uint8_t;

// What became of a change of one file.
enum class FileChangeOutcome {
  Applied,     // the workspace holds the file's new content (or no longer holds the file)
  Outside,     // the workspace does not load this file (name, ignore rules, nested
               // workspace, outside the root, a link out of the root); nothing changed
  NeedsReload  // the change decides which files the workspace holds (the readme of a
               // nested workspace appears, changes or goes): nothing changed, load the
               // root again
};

// The objects that a change replaced: `removed` are the objects that left (as they were),
// `added` the positions in the new object list of the objects that entered. Every other
// object is the same as before, in the same order relative to the others.
struct ObjectChanges {
  FileChangeOutcome outcome = FileChangeOutcome::Outside;
  std::vector<Json> removed;
  std::vector<std::size_t> added;
};

class LiveWorkspace {
 public:
  // Loads `root` as `load_workspace_root` does, reading through the options' text source,
  // and keeps what later changes need.
  static LiveWorkspace load(const std::filesystem::path& root, const LoadOptions& options);
  // The same over a listing of the root made beforehand: exactly its files are read.
  static LiveWorkspace load_listed(const RootListing& listing, const LoadOptions& options);

  LiveWorkspace(LiveWorkspace&&) noexcept;
  LiveWorkspace& operator=(LiveWorkspace&&) noexcept;
  ~LiveWorkspace();

  const LoadedWorkspace& loaded() const { return loaded_; }
  // The positions in `loaded().objects` of the objects of the file whose relative path
  // (its objects' `__file`) is `path`, as [first, first + count); absent when the workspace
  // holds no such file.
  std::optional<std::pair<std::size_t, std::size_t>> objects_of_file(const std::string& path) const;
  const std::filesystem::path& root() const { return root_; }

  // The file (absolute, or relative to the root) now has this text; absent when it cannot
  // be read. A file the workspace does not hold yet is added. Without a text, a file that
  // no longer exists is removed, and one that exists stays listed without objects.
  ObjectChanges update_file(const std::filesystem::path& file, std::optional<std::string> text);
  // `update_file` with the text read through the options' text source.
  ObjectChanges update_file(const std::filesystem::path& file);
  // The file is gone.
  ObjectChanges remove_file(const std::filesystem::path& file);

 private:
  struct File;
  LiveWorkspace();

  static void name_file(File& f, std::string path);
  // Takes what a file's text gave (absent: the file cannot be read).
  static void set_text(File& f, std::optional<ParsedText> parsed);
  // Records why a file (at `disk`) whose text could not be had was not loaded, when the
  // user should hear of it.
  void note_unread(File& f, const std::filesystem::path& disk) const;

  static LoadedWorkspace load_once(const RootListing& listing, const LoadOptions& options);
  friend LoadedWorkspace load_listed_root(const RootListing& listing, const LoadOptions& options);

  // Reads the listed files.
  void read_all(const RootListing& listing);
  // Whether the load hands each file's finished objects to the caller (`take_files`).
  bool hands_over() const;
  // `read_all` for a load that hands the files over: the readmes first, then every other
  // file, each finished and handed over in the job that parsed it with the inputs it most
  // likely gets (see `File::handed`).
  void read_and_hand_over(const std::vector<std::string>& files, const std::vector<std::filesystem::path>& disk,
                          Retention retention);
  // After the inputs of every file are known: reads and parses again the files handed over
  // with other inputs (marked in `dirty`), which are then finished as any other.
  void read_again_handed(std::vector<char>& dirty);
  // Hands a file's finished objects to the caller, with the implicit workspace key when
  // `implicit_name` is given.
  void hand_file(std::size_t file, std::vector<Json>& objects, const std::optional<std::string>& implicit_name) const;
  // The workspace id and the namespaces (by directory) that the readmes declare.
  struct Declared;
  Declared declarations() const;
  // The name of the implicit workspace, when one is made.
  std::optional<std::string> implicit_name_of(const std::optional<std::string>& workspace_id, bool misplaced) const;
  // After a reading that kept only what the checks read: reads again, in full, the files
  // of the objects whose fields a field reference names.
  void parse_field_owners_again(const std::vector<std::filesystem::path>& disk, Retention retention);
  // Runs the workspace-wide steps, finishing again the files marked `changed` and those
  // whose inputs changed; fills `changes` when given.
  void assemble(ObjectChanges* changes);
  // The duplicate-id search and the reference scan after an assembly that finished again
  // the files marked in `dirty` (and dropped those in `departed_`): over every object the
  // first time or when much changed, else only over what the change can touch.
  void scan(const std::vector<char>& dirty);
  void scan_all();
  void scan_changes(const std::vector<char>& dirty);
  // Reads the ids a file's objects hold and its references look up.
  void read_scan_ids(File& f) const;
  // Records, or forgets, the file in `holders_` and `lookers_`.
  void register_scan_ids(const File& f);
  void unregister_scan_ids(const File& f);
  // The position in `files_` of the file at `path`, if listed.
  std::optional<std::size_t> file_index(const std::string& path) const;
  // The relative path of `file` when the workspace would list it, else the outcome.
  std::optional<std::string> listed_path(const std::filesystem::path& file, FileChangeOutcome& why) const;
  ObjectChanges apply(const std::string& relative, std::optional<std::string> text, bool exists);

  std::filesystem::path root_;
  std::filesystem::path canonical_root_;
  LoadOptions options_;
  bool keep_sources_ = true;
  IgnoreRules rules_;
  std::vector<std::filesystem::path> nested_;
  std::vector<WorkspaceError> nested_errors_;
  std::vector<WorkspaceError> listing_errors_;  // the files the listing had to skip
  std::vector<File> files_;  // in workspace order, one per listed file
  // In a one-off load, the thread that parsed each file, until its objects are finished.
  std::vector<std::thread::id> parsed_on_;
  bool implicit_ = false;    // `loaded_` starts with an implicit workspace object
  bool handed_implicit_ = false;  // the files handed over early got the implicit workspace key
  LoadedWorkspace loaded_;
  // What the scans keep between changes: the files that hold each id or local id, the
  // files whose references look up each id (by path, each once), the duplicate-id errors
  // of each (namespace, id) group, and the files dropped since the last scan.
  bool scanned_ = false;
  std::unordered_map<std::string, std::vector<std::string>> holders_;
  std::unordered_map<std::string, std::vector<std::string>> lookers_;
  std::map<std::pair<std::string, std::string>, std::vector<WorkspaceError>> duplicates_;
  std::vector<File> departed_;
};

}  // namespace zymc::workspace
