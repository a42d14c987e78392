#include "workspace/root_loader.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "refs/duplicate_ids.hpp"
#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/declarations.hpp"
#include "workspace/error_records.hpp"
#include "workspace/listing.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"
#include "workspace/text_lines.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

struct ParsedFile {
  std::string relative_path;
  std::string directory;
  std::vector<Json> objects;
  CodeLines code_lines;
  HeadingLines headings;
  bool is_readme = false;
};

struct NamespaceOf {
  std::string id;
  std::string dir;
};

std::pair<std::string_view, std::string_view> split_dir_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string directory_of(std::string_view relative) { return std::string(split_dir_name(relative).first); }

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

void set_key(Json& object, const char* key, Json value) { object[key] = std::move(value); }

}  // namespace

bool workspace_path_less(std::string_view a, std::string_view b) {
  auto [da, na] = split_dir_name(a);
  auto [db, nb] = split_dir_name(b);
  if (da != db) return da < db;
  const bool ra = na == kReadmeName;
  const bool rb = nb == kReadmeName;
  if (ra != rb) return ra;
  return na < nb;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

LoadedWorkspace load_workspace_root(const fs::path& root, const LoadOptions& options) {
  return load_listed_root(list_workspace_root(root), options);
}

LoadedWorkspace load_listed_root(const RootListing& listing, const LoadOptions& options) {
  const parser::OutputFormat format = options.format;
  const fs::path& root = listing.root;
  const std::vector<fs::path>& nested = listing.nested;
  LoadedWorkspace result;

  // 1-4. The listed files, in workspace order; links that lead out of the root were skipped.
  for (const fs::path& link : listing.files.links_outside) warn_link_outside_root(link);
  std::vector<std::string> files = listing.files.files;

  // 5. Nested workspaces.
  for (const fs::path& dir : nested) {
    fs::path readme = dir / kReadmeName;
    auto text = read_utf8_file(readme);
    if (!text) continue;
    std::vector<Json> objects = parse_to_objects(*text, format);
    const Json* ws = workspace_declaration(objects);
    if (ws == nullptr) continue;
    result.errors.push_back(
        nested_workspace_error(refs::text_field(*ws, "__id"), relative_slash_text(dir, root).value_or(""),
                               relative_slash_text(readme, root).value_or(""), find_heading_line(*text, *ws)));
  }

  // 6. Read and parse, in parallel; the results keep file order.
  std::vector<fs::path> disk;
  disk.reserve(files.size());
  for (const auto& f : files) disk.push_back(root / f);
  auto parsed_texts = read_and_parse_files(disk, parser::OutputFormat::Full, true, options.lean);
  disk.clear();
  std::vector<ParsedFile> parsed;
  parsed.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!parsed_texts[i]) continue;
    ParsedFile pf;
    pf.relative_path = files[i];
    pf.directory = directory_of(files[i]);
    pf.objects = std::move(parsed_texts[i]->objects);
    pf.code_lines = std::move(parsed_texts[i]->code_lines);
    pf.headings = std::move(parsed_texts[i]->headings);
    pf.is_readme = split_dir_name(files[i]).second == kReadmeName;
    parsed.push_back(std::move(pf));
  }
  parsed_texts.clear();

  // 7. Readmes declare the workspace and namespaces; a workspace anywhere else is misplaced.
  std::optional<std::string> workspace_id;
  std::unordered_map<std::string, std::string> namespace_table;
  // Each file's first workspace object is looked up on the pool.
  std::vector<const Json*> first_workspace(parsed.size(), nullptr);
  parallel_for(parsed.size(), [&](std::size_t i) { first_workspace[i] = workspace_declaration(parsed[i].objects); });
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const ParsedFile& pf = parsed[i];
    const Json* ws = first_workspace[i];
    if (pf.is_readme) {
      if (ws != nullptr) workspace_id = std::string(refs::text_field(*ws, "__id"));
      if (const Json* ns = namespace_declaration(pf.objects)) {
        namespace_table[pf.directory] = std::string(refs::text_field(*ns, "__id"));
      }
    } else if (ws != nullptr) {
      result.errors.push_back(misplaced_workspace_error(*ws, pf.relative_path, find_heading_line(pf.headings, *ws)));
    }
  }

  // 8. Namespaces.
  NamespaceResolver resolver(namespace_table);
  std::vector<std::optional<NamespaceOf>> file_namespace;
  file_namespace.reserve(parsed.size());
  for (const ParsedFile& pf : parsed) file_namespace.push_back(resolver.resolve(pf.directory));

  // 9. Block ids.
  std::vector<BlockIdInput> inputs;
  inputs.reserve(parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    BlockIdInput in;
    in.path = parsed[i].relative_path;
    in.objects = &parsed[i].objects;
    if (file_namespace[i]) {
      in.namespace_id = file_namespace[i]->id;
      in.namespace_dir = file_namespace[i]->dir;
    }
    inputs.push_back(std::move(in));
  }
  const auto tables = assign_block_ids(inputs, &thread_pool());
  inputs.clear();

  // 10. Finish the objects. Files are independent here, so each is finished on the pool
  // into its own list; the lists are then joined in file order. The parse errors are
  // taken out here as parsed, before any change, and reported in step 15.
  const IdRemapTable empty_table;
  std::vector<std::vector<Json>> finished(parsed.size());
  std::vector<std::vector<Json>> parse_errors(parsed.size());
  parallel_for(parsed.size(), [&](std::size_t i) {
    ParsedFile& pf = parsed[i];
    auto t = tables.find(pf.relative_path);
    const IdRemapTable& table = t == tables.end() ? empty_table : t->second;
    std::vector<Json>& kept = finished[i];
    kept.reserve(pf.objects.size());
    enum class Kind { Other, Workspace, Namespace };
    for (Json& o : pf.objects) {
      Kind kind = Kind::Other;
      if (o.is_object()) {
        const std::string_view k = refs::text_of(refs::find_key(o, "__kind"));
        if (k == "__ParsingError") {
          parse_errors[i].push_back(std::move(o));
          continue;
        }
        if (k == "__Workspace") {
          if (!pf.is_readme) continue;
          kind = Kind::Workspace;
        } else if (k == "__Namespace") {
          kind = Kind::Namespace;
        }
      }
      remap_object_ids(o, table);
      if (!o.is_object()) {
        kept.push_back(std::move(o));
        continue;
      }
      std::uint64_t line = 0;
      std::uint32_t line32 = refs::read_unsigned(refs::find_key(o, "__line"), line) ? static_cast<std::uint32_t>(line)
                                                                                    : find_heading_line(pf.headings, o);
      set_key(o, "__file", pf.relative_path);
      set_key(o, "__line", line32);
      if (kind == Kind::Workspace) {
        // A workspace declaration carries neither key.
      } else if (kind == Kind::Namespace) {
        if (workspace_id) set_key(o, "__workspace", *workspace_id);
      } else {
        if (workspace_id) set_key(o, "__workspace", *workspace_id);
        if (file_namespace[i]) set_key(o, "__namespace", file_namespace[i]->id);
      }
      kept.push_back(std::move(o));
    }
    pf.objects.clear();
    pf.objects.shrink_to_fit();
    pf.headings = HeadingLines();
  });
  std::vector<Json>& objects = result.objects;
  std::size_t total = 0;
  for (const auto& list : finished) total += list.size();
  objects.reserve(total + 1);
  for (auto& list : finished) {
    for (Json& o : list) objects.push_back(std::move(o));
    list = std::vector<Json>();
  }

  // 11-12. Dot-id parents and duplicates (below). The system keys of every object are read
  // once, on the pool, for these steps and the next.
  std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, &thread_pool());
  link_dot_id_parents(objects, keys, result.errors);

  // 13. References, with every file's lines as context. The duplicate search and the
  // reference scan only read the objects, so they run side by side.
  {
    CodeLineTable file_lines;
    for (const ParsedFile& pf : parsed) file_lines.add(pf.relative_path, pf.code_lines);
    std::vector<refs::DuplicateIdIssue> duplicates;
    std::vector<refs::ReferenceIssue> reference_issues;
    parallel_for(2, [&](std::size_t task) {
      if (task == 0) {
        duplicates = refs::find_duplicate_ids(objects, keys, &thread_pool());
      } else {
        reference_issues = refs::scan_all_references(objects, keys, &file_lines, &thread_pool());
      }
    });
    for (const auto& issue : duplicates) result.errors.push_back(duplicate_id_error(issue));
    for (const auto& issue : reference_issues) result.errors.push_back(reference_issue_error(issue));
  }
  keys = std::vector<refs::SystemKeys>();
  for (ParsedFile& pf : parsed) pf.code_lines = CodeLines();

  // 14. Implicit workspace.
  const bool misplaced = std::any_of(result.errors.begin(), result.errors.end(),
                                     [](const WorkspaceError& e) { return e.type == "workspace_in_wrong_file"; });
  if (!workspace_id && !files.empty() && !misplaced) {
    std::string name = last_name(root).value_or("workspace");
    workspace_id = name;
    Json ws = Json::object();
    ws["__id"] = name;
    ws["__kind"] = "__Workspace";
    ws["__file"] = "";
    ws["__line"] = 1;
    ws["name"] = name;
    objects.insert(objects.begin(), std::move(ws));
    refs::for_each_range(&thread_pool(), objects.size(), 2048, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        Json& o = objects[i];
        if (!o.is_object() || refs::text_field(o, "__kind") == "__Workspace") continue;
        set_key(o, "__workspace", name);
      }
    });
  }

  // 15. Parse errors.
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    for (const Json& object : parse_errors[i]) {
      result.errors.push_back(parsing_error_record(parsed[i].relative_path, object));
    }
  }

  // 16. Result.
  result.root = normalize_root_path(root);
  if (workspace_id) result.workspaces.push_back({*workspace_id, *result.root, ""});
  result.files = std::move(files);
  result.workspace_id = std::move(workspace_id);
  return result;
}

}  // namespace zymc::workspace
