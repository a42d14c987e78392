#include "workspace/live_workspace.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "refs/duplicate_ids.hpp"
#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/declarations.hpp"
#include "workspace/error_records.hpp"
#include "workspace/file_read.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

// One listed file: what its text gave, and how it was last finished.
struct LiveWorkspace::File {
  std::string path;  // relative, "/" separators
  std::string directory;
  bool is_readme = false;
  bool readable = false;
  std::vector<Json> source;  // the objects as parsed; dropped once finished in a one-off load
  // In a load that reads only its errors, the reference records of the objects, kept apart
  // from them (index for index with `source`, then with the finished objects).
  std::optional<FileReferences> references;
  // In such a load the objects carry no `__file`: the path is kept here once, as the
  // value the scans read in its place.
  Json path_value;
  CodeLines code_lines;
  HeadingLines headings;
  // What the objects as parsed declare or report.
  std::optional<std::string> declares_workspace;  // a readme's first workspace declaration
  std::optional<std::string> declares_namespace;  // a readme's first namespace declaration
  std::optional<WorkspaceError> misplaced;        // a workspace declared outside a readme
  std::vector<WorkspaceError> parse_errors;
  // Whether an object as parsed has an id with a ".": only then can one of the finished
  // objects be a dot-id child.
  bool dotted_id = false;
  std::optional<WorkspaceError> read_error;  // why its text could not be loaded
  std::optional<FileBlockIds> block_ids_read;  // what the block ids need of `source`, once read
  // In a load that hands the files over: the file was finished and handed over in the job
  // that parsed it, with the inputs (`inputs`) that the readmes and its own ids give when
  // no block id of the workspace collides with its own, and, with `handed_implicit_`, the
  // implicit workspace key when no readme declares a workspace. Its objects are gone:
  // `block_ids_read` keeps its ids for the block ids, `finished_ids` the ids of its
  // finished objects for the dot-id links. Once the real inputs are known, a file whose
  // inputs differ is read again and finished as any other.
  bool handed = false;
  std::vector<std::string> finished_ids;
  // The last assembly.
  bool changed = true;  // finish it again at the next assembly
  FileFinishInputs inputs;
  std::size_t first = 0;  // its objects in `loaded_.objects`
  std::size_t count = 0;
  std::vector<DotIdChild> dot_children;
  std::vector<WorkspaceError> broken_parents;
  ImplicitWorkspaceKeys implicit_keys;
  // The last scan: the ids and local ids of its objects and the ids their references look
  // up (each once), and the issues of its references.
  std::vector<std::string> held;
  std::vector<std::string> looked_up;
  std::vector<WorkspaceError> reference_errors;
};

namespace {

std::pair<std::string_view, std::string_view> split_dir_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string parent_dir(std::string_view dir) {
  std::size_t slash = dir.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(dir.substr(0, slash));
}

// Finds the namespace of a directory: its own readme's, else the nearest declaring
// ancestor's (the root included); cached per directory.
class NamespaceResolver {
 public:
  explicit NamespaceResolver(const std::unordered_map<std::string, std::string>& table) : table_(table) {}

  std::optional<NamespaceOf> resolve(const std::string& dir) {
    if (auto it = cache_.find(dir); it != cache_.end()) return it->second;
    std::optional<NamespaceOf> found;
    std::string d = dir;
    while (true) {
      if (auto it = table_.find(d); it != table_.end()) {
        found = NamespaceOf{it->second, d};
        break;
      }
      if (d.empty()) break;
      d = parent_dir(d);
    }
    cache_.emplace(dir, found);
    return found;
  }

 private:
  const std::unordered_map<std::string, std::string>& table_;
  std::unordered_map<std::string, std::optional<NamespaceOf>> cache_;
};

ParsedText parse_text(std::string_view text, Retention retention) {
  ParsedText parsed;
  parsed.objects = parse_to_objects(text, parser::OutputFormat::Full, retention);
  parsed.code_lines = code_lines(text);
  parsed.headings = heading_lines(text);
  return parsed;
}

}  // namespace

struct LiveWorkspace::Declared {
  std::optional<std::string> workspace_id;
  std::unordered_map<std::string, std::string> namespaces;
};

LiveWorkspace::Declared LiveWorkspace::declarations() const {
  Declared declared;
  for (const File& f : files_) {
    if (f.declares_workspace) declared.workspace_id = f.declares_workspace;
    if (f.declares_namespace) declared.namespaces[f.directory] = *f.declares_namespace;
  }
  return declared;
}

std::optional<std::string> LiveWorkspace::implicit_name_of(const std::optional<std::string>& workspace_id,
                                                           bool misplaced) const {
  if (workspace_id || files_.empty() || misplaced) return std::nullopt;
  return last_name(root_).value_or("workspace");
}

bool LiveWorkspace::hands_over() const {
  return options_.take_files != nullptr && *options_.take_files && !keep_sources_ && !options_.searches();
}

void LiveWorkspace::hand_file(std::size_t file, std::vector<Json>& objects,
                              const std::optional<std::string>& implicit_name) const {
  if (objects.empty()) return;
  if (implicit_name) add_implicit_workspace_key(objects, *implicit_name);
  (*options_.take_files)(file, objects);
  objects = std::vector<Json>();
}

void LiveWorkspace::set_text(File& f, std::optional<ParsedText> parsed) {
  f.readable = parsed.has_value();
  f.source.clear();
  f.code_lines = CodeLines();
  f.headings = HeadingLines();
  f.declares_workspace.reset();
  f.declares_namespace.reset();
  f.misplaced.reset();
  f.parse_errors.clear();
  f.dotted_id = false;
  f.read_error.reset();
  f.block_ids_read.reset();
  f.references.reset();
  if (!parsed) return;
  f.source = std::move(parsed->objects);
  f.references = std::move(parsed->references);
  f.code_lines = std::move(parsed->code_lines);
  f.headings = std::move(parsed->headings);
  for (const Json& o : f.source) {
    if (refs::text_field(o, keys::kKind) == kinds::kParsingError) f.parse_errors.push_back(parsing_error_record(f.path, o));
    f.dotted_id = f.dotted_id || refs::text_field(o, keys::kId).find('.') != std::string_view::npos;
  }
  const Json* ws = workspace_declaration(f.source);
  if (f.is_readme) {
    if (ws != nullptr) f.declares_workspace = std::string(refs::text_field(*ws, keys::kId));
    if (const Json* ns = namespace_declaration(f.source)) {
      f.declares_namespace = std::string(refs::text_field(*ns, keys::kId));
    }
  } else if (ws != nullptr) {
    f.misplaced = misplaced_workspace_error(*ws, f.path, find_heading_line(f.headings, *ws));
  }
}

void LiveWorkspace::note_unread(File& f, const fs::path& disk) const {
  if (auto why = why_unread(disk, canonical_root_)) f.read_error = unread_file_error(f.path, *why);
}

void LiveWorkspace::name_file(File& f, std::string path) {
  auto [dir, name] = split_dir_name(path);
  f.directory = std::string(dir);
  f.is_readme = name == kReadmeName;
  f.path = std::move(path);
}

LiveWorkspace::LiveWorkspace() : options_(parser::OutputFormat::Full) {}
LiveWorkspace::LiveWorkspace(LiveWorkspace&&) noexcept = default;
LiveWorkspace& LiveWorkspace::operator=(LiveWorkspace&&) noexcept = default;
LiveWorkspace::~LiveWorkspace() = default;

LiveWorkspace LiveWorkspace::load(const fs::path& root, const LoadOptions& options) {
  return load_listed(list_workspace_root(root), options);
}

LiveWorkspace LiveWorkspace::load_listed(const RootListing& listing, const LoadOptions& options) {
  LiveWorkspace ws;
  ws.options_ = options;
  ws.keep_sources_ = true;
  ws.rules_ = load_ignore_rules(listing.root);
  ws.read_all(listing);
  ws.assemble(nullptr);
  return ws;
}

LoadedWorkspace LiveWorkspace::load_once(const RootListing& listing, const LoadOptions& options) {
  LiveWorkspace ws;
  ws.options_ = options;
  ws.keep_sources_ = false;
  ws.read_all(listing);
  ws.assemble(nullptr);
  return std::move(ws.loaded_);
}

void LiveWorkspace::read_all(const RootListing& listing) {
  // 1-4. The listed files, in workspace order; links that lead out of the root were skipped.
  root_ = listing.root;
  canonical_root_ = canonical_or_same(root_);
  nested_ = listing.nested;
  for (const fs::path& link : listing.files.links_outside) warn_link_outside_root(link);
  for (const fs::path& bad : listing.files.bad_names) {
    listing_errors_.push_back(
        invalid_file_name_error(relative_slash_text(bad, root_).value_or(path_to_slash_string(bad))));
  }
  loaded_.root = normalize_root_path(root_);
  const TextSource& source = options_.text_source();

  // 5. Nested workspaces.
  for (const fs::path& dir : nested_) {
    fs::path readme = dir / kReadmeName;
    auto text = source.read(readme, canonical_root_);
    if (!text) continue;
    std::vector<Json> objects = parse_to_objects(*text, options_.format);
    const Json* ws = workspace_declaration(objects);
    if (ws == nullptr) continue;
    nested_errors_.push_back(nested_workspace_error(refs::text_field(*ws, keys::kId),
                                                    relative_slash_text(dir, root_).value_or(""),
                                                    relative_slash_text(readme, root_).value_or(""),
                                                    find_heading_line(*text, *ws)));
  }

  // 6. Read and parse, in parallel; the results keep file order.
  const std::vector<std::string>& files = listing.files.files;
  std::vector<fs::path> disk;
  disk.reserve(files.size());
  for (const auto& f : files) disk.push_back(root_ / f);
  const Retention lean = retention_of(options_);
  const Retention retention =
      !keep_sources_ && options_.checks_only && !options_.served ? Retention::Checks : lean;
  const bool references_apart = retention == Retention::Checks;
  // The file records are made beside the parse (on one thread they touch megabytes of
  // fresh memory), then take what their texts gave.
  std::vector<std::optional<ParsedText>> parsed;
  if (!keep_sources_) parsed_on_.resize(files.size());
  if (hands_over() && !references_apart) return read_and_hand_over(files, disk, retention);
  parallel_for(options_.parallel, 2, [&](std::size_t job) {
    if (job == 0) {
      parsed = read_and_parse_files(disk, source, canonical_root_, parser::OutputFormat::Full, options_.parallel, true,
                                    retention, references_apart, keep_sources_ ? nullptr : &parsed_on_);
      return;
    }
    files_.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) name_file(files_[i], files[i]);
  });
  parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
    const bool unread = !parsed[i];
    set_text(files_[i], std::move(parsed[i]));
    if (unread) note_unread(files_[i], disk[i]);
  });
  if (retention == Retention::Checks) parse_field_owners_again(disk, lean);
}

void LiveWorkspace::read_and_hand_over(const std::vector<std::string>& files, const std::vector<fs::path>& disk,
                                       Retention retention) {
  files_.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) name_file(files_[i], files[i]);
  const TextSource& source = options_.text_source();
  const auto read = [&](std::size_t i) {
    parsed_on_[i] = std::this_thread::get_id();
    std::optional<ParsedText> parsed =
        read_and_parse_file(disk[i], source, canonical_root_, parser::OutputFormat::Full, true, retention);
    const bool unread = !parsed;
    set_text(files_[i], std::move(parsed));
    if (unread) note_unread(files_[i], disk[i]);
  };
  // The readmes first: they declare the workspace and the namespaces.
  std::vector<std::size_t> readmes;
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < files_.size(); ++i) (files_[i].is_readme ? readmes : others).push_back(i);
  parallel_for(options_.parallel, readmes.size(), [&](std::size_t k) { read(readmes[k]); });
  const Declared declared = declarations();
  NamespaceResolver resolver(declared.namespaces);
  std::vector<std::optional<NamespaceOf>> file_namespace(others.size());
  for (std::size_t k = 0; k < others.size(); ++k) file_namespace[k] = resolver.resolve(files_[others[k]].directory);
  // Guessed: no other file declares a workspace (which would leave the workspace without
  // an implicit one).
  const std::optional<std::string> implicit_name = implicit_name_of(declared.workspace_id, false);
  handed_implicit_ = implicit_name.has_value();

  parallel_for(options_.parallel, others.size(), [&](std::size_t k) {
    const std::size_t i = others[k];
    read(i);
    File& f = files_[i];
    // A dot-id child's link needs the ids of every file: such a file waits for them.
    if (!f.readable || f.dotted_id) return;
    FileBlockIds block_ids = read_file_block_ids(f.source);
    keep_own_texts(block_ids);
    FileFinishInputs inputs;
    inputs.workspace_id = declared.workspace_id;
    inputs.ns = file_namespace[k];
    if (!block_ids.blocks.empty()) {
      const std::optional<std::string> dir = inputs.ns ? std::optional<std::string>(inputs.ns->dir) : std::nullopt;
      inputs.block_ids = block_id_table(block_ids.blocks, block_file_key(f.path, dir));
    }
    std::vector<Json> finished = finish_file_objects(std::move(f.source), f.path, f.is_readme, f.headings, inputs);
    f.source = std::vector<Json>();
    f.headings = HeadingLines();
    IdSet ids;
    add_ids(finished, ids);
    f.finished_ids.assign(ids.begin(), ids.end());
    hand_file(i, finished, implicit_name);
    f.handed = true;
    f.changed = false;
    f.inputs = std::move(inputs);
    f.block_ids_read = std::move(block_ids);
  });
}

void LiveWorkspace::read_again_handed(std::vector<char>& dirty) {
  std::vector<std::size_t> again;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].handed && dirty[i]) again.push_back(i);
  }
  const TextSource& source = options_.text_source();
  parallel_for(options_.parallel, again.size(), [&](std::size_t k) {
    const std::size_t i = again[k];
    File& f = files_[i];
    std::optional<ParsedText> parsed = read_and_parse_file(root_ / f.path, source, canonical_root_,
                                                           parser::OutputFormat::Full, true, retention_of(options_));
    // A file that cannot be read now keeps what it was handed over with.
    if (!parsed) {
      dirty[i] = 0;
      return;
    }
    parsed_on_[i] = std::this_thread::get_id();
    set_text(f, std::move(parsed));
    f.handed = false;
    f.finished_ids = std::vector<std::string>();
  });
}

void LiveWorkspace::parse_field_owners_again(const std::vector<fs::path>& disk, Retention retention) {
  // The ids that field references name as owners; a remapped block id ("doc_..." or
  // "text_...") may stand for any file's document or text blocks.
  std::vector<std::vector<std::string>> per_file(files_.size());
  parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
    if (files_[i].references) files_[i].references->add_field_owners(per_file[i]);
  });
  std::unordered_set<std::string_view> owners;
  bool block_owner = false;
  for (const auto& list : per_file) {
    for (const std::string& owner : list) {
      owners.insert(owner);
      block_owner = block_owner || owner.starts_with("doc_") || owner.starts_with("text_");
    }
  }
  if (owners.empty()) return;
  auto owns = [&](const Json& o) {
    const std::string_view kind = refs::text_field(o, keys::kKind);
    if (block_owner && (kind == kinds::kDocument || kind == kinds::kTextBlock)) return true;
    return owners.contains(refs::text_field(o, keys::kId));
  };
  std::vector<std::size_t> again;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (std::any_of(files_[i].source.begin(), files_[i].source.end(), owns)) again.push_back(i);
  }
  std::vector<fs::path> paths;
  for (std::size_t i : again) paths.push_back(disk[i]);
  auto parsed = read_and_parse_files(paths, options_.text_source(), canonical_root_, parser::OutputFormat::Full,
                                     options_.parallel, true, retention, true);
  parallel_for(options_.parallel, again.size(), [&](std::size_t k) {
    // A file that cannot be read now keeps what its first reading gave.
    if (parsed[k]) set_text(files_[again[k]], std::move(parsed[k]));
  });
}

void LiveWorkspace::assemble(ObjectChanges* changes) {
  // 7. Readmes declare the workspace and the namespaces (read from each file as parsed).
  const Declared declared = declarations();
  const std::optional<std::string>& workspace_id = declared.workspace_id;
  const bool misplaced = std::any_of(files_.begin(), files_.end(), [](const File& f) { return f.misplaced.has_value(); });

  // 8. Namespaces.
  NamespaceResolver resolver(declared.namespaces);
  std::vector<std::optional<NamespaceOf>> file_namespace(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].readable) file_namespace[i] = resolver.resolve(files_[i].directory);
  }

  // 9. Block ids. A kept workspace reads what they need of each file once per text.
  std::unordered_map<std::string, IdRemapTable> tables;
  {
    if (keep_sources_) {
      parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
        File& f = files_[i];
        if (f.readable && !f.block_ids_read) f.block_ids_read = read_file_block_ids(f.source);
      });
    }
    std::vector<BlockIdInput> inputs;
    inputs.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!files_[i].readable) continue;
      BlockIdInput in;
      in.path = files_[i].path;
      in.objects = &files_[i].source;
      in.read = files_[i].block_ids_read ? &*files_[i].block_ids_read : nullptr;
      if (file_namespace[i]) {
        in.namespace_id = file_namespace[i]->id;
        in.namespace_dir = file_namespace[i]->dir;
      }
      inputs.push_back(std::move(in));
    }
    tables = assign_block_ids(inputs, options_.parallel);
  }

  // Whether an implicit workspace is made (step 14) is known before any object is finished.
  const std::optional<std::string> implicit_name = implicit_name_of(workspace_id, misplaced);
  const bool implicit_kept = implicit_ && implicit_name.has_value();

  // The files to finish: those changed, and those whose inputs differ from last time.
  std::vector<Json> old = std::move(loaded_.objects);
  loaded_.objects.clear();
  const std::size_t old_offset = implicit_ ? 1 : 0;
  std::vector<char> dirty(files_.size(), 0);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    File& f = files_[i];
    FileFinishInputs inputs;
    if (f.readable) {
      inputs.workspace_id = workspace_id;
      inputs.ns = file_namespace[i];
      if (auto t = tables.find(f.path); t != tables.end()) inputs.block_ids = std::move(t->second);
    }
    const bool implicit_before = f.handed ? handed_implicit_ : implicit_;
    dirty[i] = f.changed || implicit_name.has_value() != implicit_before || !(inputs == f.inputs);
    f.inputs = std::move(inputs);
  }
  read_again_handed(dirty);

  // A one-off load that runs no searches may hand each file's finished objects to the
  // caller (`LoadOptions::take_files`) instead of listing them: in the job that finished
  // the file when no object can be a dot-id child (whose link needs every file's ids),
  // else once the links are made. Nothing after that reads them but the implicit
  // workspace key, which they get first.
  const bool hand_over = hands_over();
  const bool hand_over_finished =
      hand_over && std::none_of(files_.begin(), files_.end(), [](const File& f) { return f.dotted_id; });
  std::vector<std::vector<Json>> finished(files_.size());
  const auto hand = [&](std::size_t i) { hand_file(i, finished[i], implicit_name); };

  // 10. Finish the objects: each dirty file on the pool into a list of its own.
  auto finish = [&](std::size_t i) {
    File& f = files_[i];
    if (f.readable) {
      std::vector<Json> objects = keep_sources_ ? f.source : std::move(f.source);
      std::vector<std::uint32_t> kept;
      finished[i] = finish_file_objects(std::move(objects), f.path, f.is_readme, f.headings, f.inputs,
                                        f.references ? &kept : nullptr, !f.references);
      if (f.references) f.path_value = f.path;
      if (f.references) f.references->keep_only(kept);
      // A one-off load finishes each file once: what it was finished with is not compared.
      if (!keep_sources_) f.inputs = FileFinishInputs();
      if (!keep_sources_) f.headings = HeadingLines();
    }
    if (hand_over_finished) return hand(i);
    f.dot_children = find_dot_id_children(finished[i]);
  };
  std::vector<std::size_t> to_finish;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (dirty[i]) to_finish.push_back(i);
  }
  // On the thread that parsed the file, where the objects it lets go of were made.
  parallel_for_on_threads(options_.parallel, parsed_on_, to_finish, finish);

  // 11. Dot-id parents, looked up among the ids of every file's finished objects (of a
  // file handed over early, those it kept). A file that stays is finished again when one
  // of its links comes or goes.
  auto objects_of = [&](std::size_t i) -> std::span<Json> {
    if (dirty[i]) return finished[i];
    return std::span<Json>(old).subspan(old_offset + files_[i].first, files_[i].count);
  };
  const bool any_children =
      std::any_of(files_.begin(), files_.end(), [](const File& f) { return !f.dot_children.empty(); });
  IdSet ids;
  if (any_children) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) count += objects_of(i).size() + files_[i].finished_ids.size();
    ids.reserve(count);
    for (std::size_t i = 0; i < files_.size(); ++i) {
      add_ids(objects_of(i), ids);
      ids.insert(files_[i].finished_ids.begin(), files_[i].finished_ids.end());
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (dirty[i]) continue;
      for (const DotIdChild& child : files_[i].dot_children) {
        if (child.linked == (ids.count(child.parent_id) > 0)) continue;
        dirty[i] = 1;
        finish(i);
        break;
      }
    }
  }
  to_finish.clear();
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (dirty[i]) to_finish.push_back(i);
  }
  parallel_for(options_.parallel, to_finish.size(), [&](std::size_t k) {
    File& f = files_[to_finish[k]];
    f.broken_parents.clear();
    link_dot_id_children(finished[to_finish[k]], f.dot_children, ids, f.path, f.broken_parents);
  });
  // The links view the ids of every file: the files go once all are linked.
  if (hand_over && !hand_over_finished) parallel_for_on_threads(options_.parallel, parsed_on_, to_finish, hand);
  parsed_on_ = std::vector<std::thread::id>();

  // Objects that stay lose the implicit workspace key for the scans below, which look at
  // the objects as they are before it is added; it comes back after them.
  if (implicit_kept) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!dirty[i]) remove_implicit_workspace_key(objects_of(i), files_[i].implicit_keys);
    }
  }

  // The new list, file by file; the old objects of the dirty files leave.
  std::size_t total = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) total += dirty[i] ? finished[i].size() : files_[i].count;
  std::vector<Json>& objects = loaded_.objects;
  objects.reserve(total + 1);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    File& f = files_[i];
    std::span<Json> before = std::span<Json>(old).subspan(old_offset + f.first, f.count);
    const std::size_t first = objects.size();
    if (dirty[i]) {
      if (changes != nullptr) {
        for (Json& o : before) changes->removed.push_back(std::move(o));
      }
      for (Json& o : finished[i]) {
        if (changes != nullptr) changes->added.push_back(objects.size());
        objects.push_back(std::move(o));
      }
      finished[i] = std::vector<Json>();
    } else {
      for (Json& o : before) objects.push_back(std::move(o));
    }
    f.first = first;
    f.count = objects.size() - first;
    f.changed = false;
  }
  ids = IdSet();
  // What the files handed over early kept for the steps above.
  for (File& f : files_) {
    if (!f.handed) continue;
    f.handed = false;
    f.inputs = FileFinishInputs();
    f.block_ids_read.reset();
    f.finished_ids = std::vector<std::string>();
  }

  // 12-13. Duplicates and references, unless no one reads the errors.
  if (options_.searches()) scan(dirty);
  {
    std::vector<WorkspaceError>& errors = loaded_.errors;
    errors = nested_errors_;
    errors.insert(errors.end(), listing_errors_.begin(), listing_errors_.end());
    for (const File& f : files_) {
      if (f.misplaced) errors.push_back(*f.misplaced);
    }
    for (const File& f : files_) errors.insert(errors.end(), f.broken_parents.begin(), f.broken_parents.end());
    for (const auto& [group, group_errors] : duplicates_) errors.insert(errors.end(), group_errors.begin(), group_errors.end());
    for (const File& f : files_) errors.insert(errors.end(), f.reference_errors.begin(), f.reference_errors.end());
    // 15. Parse errors.
    for (const File& f : files_) {
      if (f.read_error) errors.push_back(*f.read_error);
      errors.insert(errors.end(), f.parse_errors.begin(), f.parse_errors.end());
    }
  }
  if (!keep_sources_) {
    for (File& f : files_) f.code_lines = CodeLines();
  }

  // 14. Implicit workspace: its object first, its id on every other object.
  if (changes != nullptr && implicit_ && !implicit_kept) changes->removed.push_back(std::move(old[0]));
  old = std::vector<Json>();
  if (implicit_name) {
    parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
      File& f = files_[i];
      f.implicit_keys = add_implicit_workspace_key(std::span<Json>(objects).subspan(f.first, f.count), *implicit_name);
    });
    Json ws = Json::object();
    ws[keys::kId] = *implicit_name;
    ws[keys::kKind] = kinds::kWorkspace;
    ws[keys::kFile] = "";
    ws[keys::kLine] = 1;
    ws["name"] = *implicit_name;
    objects.insert(objects.begin(), std::move(ws));
    if (changes != nullptr) {
      for (std::size_t& at : changes->added) ++at;
      if (!implicit_kept) changes->added.insert(changes->added.begin(), 0);
    }
  } else {
    for (File& f : files_) f.implicit_keys = ImplicitWorkspaceKeys();
  }
  implicit_ = implicit_name.has_value();

  // 16. Result.
  loaded_.workspace_id = implicit_name ? implicit_name : workspace_id;
  loaded_.workspaces.clear();
  if (loaded_.workspace_id) loaded_.workspaces.push_back({*loaded_.workspace_id, *loaded_.root, ""});
  loaded_.files.clear();
  loaded_.files.reserve(files_.size());
  for (const File& f : files_) loaded_.files.push_back(f.path);
}

std::optional<std::size_t> LiveWorkspace::file_index(const std::string& path) const {
  auto at = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const File& f, const std::string& p) { return workspace_path_less(f.path, p); });
  if (at == files_.end() || at->path != path) return std::nullopt;
  return static_cast<std::size_t>(at - files_.begin());
}

std::optional<std::pair<std::size_t, std::size_t>> LiveWorkspace::objects_of_file(const std::string& path) const {
  const std::optional<std::size_t> i = file_index(path);
  if (!i) return std::nullopt;
  const std::size_t first = files_[*i].first + (implicit_ ? 1 : 0);
  return std::make_pair(first, first + files_[*i].count);
}

namespace {

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

}  // namespace

void LiveWorkspace::read_scan_ids(File& f) const {
  f.held.clear();
  f.looked_up.clear();
  for (const Json& o : std::span<const Json>(loaded_.objects).subspan(f.first, f.count)) {
    const refs::SystemKeys keys = refs::read_system_keys(o);
    if (const std::string_view id = refs::text_of(keys.id); !id.empty()) f.held.emplace_back(id);
    if (const std::string_view id = refs::text_of(keys.local_id); !id.empty()) f.held.emplace_back(id);
    refs::add_looked_up_ids(keys, f.looked_up);
  }
  sort_unique(f.held);
  sort_unique(f.looked_up);
}

void LiveWorkspace::register_scan_ids(const File& f) {
  for (const std::string& id : f.held) holders_[id].push_back(f.path);
  for (const std::string& id : f.looked_up) lookers_[id].push_back(f.path);
}

void LiveWorkspace::unregister_scan_ids(const File& f) {
  auto drop = [&](std::unordered_map<std::string, std::vector<std::string>>& table, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      const auto it = table.find(id);
      if (it == table.end()) continue;
      std::erase(it->second, f.path);
      if (it->second.empty()) table.erase(it);
    }
  };
  drop(holders_, f.held);
  drop(lookers_, f.looked_up);
}

void LiveWorkspace::scan(const std::vector<char>& dirty) {
  const std::size_t changed = static_cast<std::size_t>(std::count(dirty.begin(), dirty.end(), 1)) + departed_.size();
  // Past a share of the files, one pass over everything costs less than the look-ups.
  if (scanned_ && (changed <= 8 || changed * 8 <= files_.size())) {
    scan_changes(dirty);
  } else {
    scan_all();
  }
  departed_.clear();
}

void LiveWorkspace::scan_all() {
  const std::vector<Json>& objects = loaded_.objects;
  std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, options_.parallel);
  // Objects finished without `__file` read their file's path kept once.
  parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
    const File& f = files_[i];
    if (!f.path_value.is_string()) return;
    for (std::size_t k = f.first; k < f.first + f.count; ++k) {
      if (objects[k].is_object() && keys[k].file == nullptr) keys[k].file = &f.path_value;
    }
  });
  CodeLineTable file_lines;
  for (const File& f : files_) {
    if (f.readable) file_lines.add(f.path, f.code_lines);
  }
  // The duplicate-id search and the reference scan run side by side, each also on the pool:
  // neither waits for the other's single-threaded steps.
  std::vector<refs::DuplicateGroup> groups;
  parallel_for(options_.parallel, 2, [&](std::size_t job) {
    if (job == 0) {
      groups = refs::find_duplicate_groups(keys, options_.parallel);
      return;
    }
    std::vector<const Json*> targets(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) targets[i] = &objects[i];
    const refs::ReferenceScanner scanner(std::move(targets), keys, &file_lines, options_.parallel);
    parallel_for(options_.parallel, files_.size(), [&](std::size_t i) {
      File& f = files_[i];
      std::vector<refs::ReferenceIssue> issues;
      for (std::size_t k = f.first; k < f.first + f.count; ++k) {
        if (f.references) {
          scanner.scan(keys[k], f.references->of(k - f.first), issues);
        } else {
          scanner.scan(keys[k], issues);
        }
      }
      f.reference_errors.clear();
      for (const auto& issue : issues) f.reference_errors.push_back(reference_issue_error(issue));
    });
  });
  duplicates_.clear();
  for (refs::DuplicateGroup& g : groups) {
    std::vector<WorkspaceError>& errors = duplicates_[{std::move(g.ns), std::move(g.id)}];
    for (const auto& issue : g.issues) errors.push_back(duplicate_id_error(issue));
  }
  // A one-off load takes no later changes.
  if (!keep_sources_) return;
  holders_.clear();
  lookers_.clear();
  parallel_for(options_.parallel, files_.size(), [&](std::size_t i) { read_scan_ids(files_[i]); });
  for (const File& f : files_) register_scan_ids(f);
  scanned_ = true;
}

void LiveWorkspace::scan_changes(const std::vector<char>& dirty) {
  const std::vector<Json>& objects = loaded_.objects;
  // The ids and local ids that left or entered: a reference that looks up none of them
  // finds what it found before, and a duplicate group of none of them stays as it was.
  std::unordered_set<std::string> changed;
  for (const File& f : departed_) {
    changed.insert(f.held.begin(), f.held.end());
    unregister_scan_ids(f);
  }
  std::vector<std::size_t> rescan;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (dirty[i] == 0) continue;
    File& f = files_[i];
    changed.insert(f.held.begin(), f.held.end());
    unregister_scan_ids(f);
    read_scan_ids(f);
    register_scan_ids(f);
    changed.insert(f.held.begin(), f.held.end());
    rescan.push_back(i);
  }
  // Files whose positions the look-ups give, in workspace order, each once.
  auto files_of = [&](const std::unordered_map<std::string, std::vector<std::string>>& table, const auto& ids,
                      std::vector<std::size_t>& out) {
    for (const std::string& id : ids) {
      const auto it = table.find(id);
      if (it == table.end()) continue;
      for (const std::string& path : it->second) {
        if (auto i = file_index(path)) out.push_back(*i);
      }
    }
  };
  auto settle = [](std::vector<std::size_t>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  };
  files_of(lookers_, changed, rescan);
  settle(rescan);

  // References: the files to scan again, against the objects of every file that holds an
  // id they look up.
  {
    std::vector<std::string> looked_up;
    for (std::size_t i : rescan) looked_up.insert(looked_up.end(), files_[i].looked_up.begin(), files_[i].looked_up.end());
    sort_unique(looked_up);
    std::vector<std::size_t> target_files;
    files_of(holders_, looked_up, target_files);
    settle(target_files);
    std::vector<const Json*> targets;
    for (std::size_t i : target_files) {
      for (std::size_t k = files_[i].first; k < files_[i].first + files_[i].count; ++k) targets.push_back(&objects[k]);
    }
    CodeLineTable file_lines;
    for (std::size_t i : rescan) {
      if (files_[i].readable) file_lines.add(files_[i].path, files_[i].code_lines);
    }
    const refs::ReferenceScanner scanner(std::move(targets), {}, &file_lines, nullptr);
    for (std::size_t i : rescan) {
      File& f = files_[i];
      std::vector<refs::ReferenceIssue> issues;
      for (std::size_t k = f.first; k < f.first + f.count; ++k) {
        if (objects[k].is_object()) scanner.scan(refs::read_system_keys(objects[k]), issues);
      }
      f.reference_errors.clear();
      for (const auto& issue : issues) f.reference_errors.push_back(reference_issue_error(issue));
    }
  }

  // Duplicates: the groups of the changed ids, found again among the files that hold them.
  {
    std::erase_if(duplicates_, [&](const auto& group) { return changed.contains(group.first.second); });
    std::vector<std::size_t> holder_files;
    files_of(holders_, changed, holder_files);
    settle(holder_files);
    std::vector<refs::SystemKeys> keys;
    for (std::size_t i : holder_files) {
      for (std::size_t k = files_[i].first; k < files_[i].first + files_[i].count; ++k) {
        keys.push_back(refs::read_system_keys(objects[k]));
      }
    }
    for (refs::DuplicateGroup& g : refs::find_duplicate_groups(keys, nullptr)) {
      if (!changed.contains(g.id)) continue;
      std::vector<WorkspaceError>& errors = duplicates_[{std::move(g.ns), std::move(g.id)}];
      for (const auto& issue : g.issues) errors.push_back(duplicate_id_error(issue));
    }
  }
}

std::optional<std::string> LiveWorkspace::listed_path(const fs::path& file, FileChangeOutcome& why) const {
  why = FileChangeOutcome::Outside;
  std::optional<std::string> rel;
  if (file.is_relative()) {
    rel = relative_slash_text(root_ / file, root_);
  } else {
    rel = relative_slash_text(file, root_);
    if (!rel) rel = relative_slash_text(file, canonical_root_);
    if (!rel) rel = relative_slash_text(file, fs::absolute(root_).lexically_normal());
  }
  if (!rel || rel->empty() || rel->starts_with("../") || *rel == "..") return std::nullopt;
  const fs::path disk = root_ / *rel;
  for (const fs::path& n : nested_) {
    if (same_path(disk, n / kReadmeName)) {
      why = FileChangeOutcome::NeedsReload;
      return std::nullopt;
    }
  }
  if (!lists_file(root_, disk, rules_, nested_)) return std::nullopt;
  return rel;
}

ObjectChanges LiveWorkspace::update_file(const fs::path& file) {
  FileChangeOutcome why;
  auto rel = listed_path(file, why);
  if (!rel) return ObjectChanges{why, {}, {}};
  const fs::path disk = root_ / *rel;
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(disk, ec));
  return apply(*rel, exists ? options_.text_source().read(disk, canonical_root_) : std::nullopt, exists);
}

ObjectChanges LiveWorkspace::update_file(const fs::path& file, std::optional<std::string> text) {
  FileChangeOutcome why;
  auto rel = listed_path(file, why);
  if (!rel) return ObjectChanges{why, {}, {}};
  std::error_code ec;
  const bool exists = text.has_value() || fs::exists(fs::symlink_status(root_ / *rel, ec));
  return apply(*rel, std::move(text), exists);
}

ObjectChanges LiveWorkspace::remove_file(const fs::path& file) {
  FileChangeOutcome why;
  auto rel = listed_path(file, why);
  if (!rel) return ObjectChanges{why, {}, {}};
  return apply(*rel, std::nullopt, false);
}

ObjectChanges LiveWorkspace::apply(const std::string& relative, std::optional<std::string> text, bool exists) {
  ObjectChanges changes;
  // A readme below the root that declares a workspace makes a nested workspace: its
  // folder leaves this one.
  auto [dir, name] = split_dir_name(relative);
  if (text && !dir.empty() && name == kReadmeName && has_workspace_anchor(*text)) {
    changes.outcome = FileChangeOutcome::NeedsReload;
    return changes;
  }
  changes.outcome = FileChangeOutcome::Applied;
  auto at = std::lower_bound(files_.begin(), files_.end(), relative,
                             [](const File& f, const std::string& p) { return workspace_path_less(f.path, p); });
  const bool listed = at != files_.end() && at->path == relative;
  if (!exists) {
    if (!listed) return changes;
    const std::size_t offset = implicit_ ? 1 : 0;
    for (std::size_t k = 0; k < at->count; ++k) {
      changes.removed.push_back(std::move(loaded_.objects[offset + at->first + k]));
    }
    departed_.push_back(std::move(*at));
    files_.erase(at);
    assemble(&changes);
    return changes;
  }
  if (!listed) {
    File f;
    name_file(f, relative);
    f.count = 0;
    at = files_.insert(at, std::move(f));
  }
  std::optional<ParsedText> parsed;
  if (text) parsed = parse_text(*text, options_.served ? Retention::Served : options_.lean ? Retention::Lean : Retention::All);
  set_text(*at, std::move(parsed));
  if (!text) note_unread(*at, root_ / relative);
  at->changed = true;
  assemble(&changes);
  return changes;
}

}  // namespace zymc::workspace
