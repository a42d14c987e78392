/*
 * Computes the diagnostics of one open document, first from its own parsed objects and then
 * against the workspace index. compute_diagnostics runs the checks in a fixed order and they
 * append to one shared list, except the cross-file duplicates, which are gathered apart and added
 * last. The index is locked twice, with the copying and scanning of the document's objects done in
 * between, so what the first hold finds is kept as copies and the workspace is looked up again in
 * the second. The split text is shared by the checks until it is moved into the reference scan.
 */
#include "lsp/features/diagnostics.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "lsp/positions.hpp"
#include "lsp/uri.hpp"
#include "lsp/workspace_clash.hpp"
#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "syntax/reference_text.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"

namespace zymc::lsp::features {

namespace fs = std::filesystem;

namespace {

bool read_line_key(const Json& object, std::string_view key, std::uint64_t& out) {
  return refs::read_unsigned(refs::find_key(object, key), out);
}

// Owns the split text, while at() hands out views into it, so a view must not be kept beyond the
// object or past take().
class Lines {
 public:
  explicit Lines(std::string_view text) : lines_(workspace::split_lines(text)) {}
  std::string_view at(std::uint32_t index) const {
    // A stored line can point past the text; it then reads as an empty line instead of indexing
    // out of range.
    return index < lines_.size() ? std::string_view(lines_[index]) : std::string_view();
  }
  // The lines, moved out: the text reads as empty afterwards.
  std::vector<std::string> take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

// Marks just the columns that anchor_columns gives for the id on this line. The code is fixed
// because both callers report a repeated id.
void add_anchored(Diagnostics& out, const Lines& lines, std::uint32_t line, std::string_view id, std::string message) {
  const auto [start, end] = anchor_columns(lines.at(line), id);
  out.push_back(make_diagnostic(line, start, end, "ZYMC003", std::move(message)));
}

// The end column is the line's width in UTF-16 units, not its byte count, so a line with non-ASCII
// text is still covered exactly.
void add_whole_line(Diagnostics& out, const Lines& lines, std::uint32_t line, std::string code, std::string message) {
  out.push_back(make_diagnostic(line, 0, utf16_width(lines.at(line)), std::move(code), std::move(message)));
}

void in_document_duplicates(Diagnostics& out, const OpenDocument& doc, const Lines& lines) {
  std::unordered_map<std::string, std::uint32_t> first;
  for (const Json& o : doc.parsed_objects) {
    const Json* id = refs::find_key(o, "__id");
    std::uint64_t stored = 0;
    // An object without a text id or a readable line is passed over entirely, so it does not count
    // as the first definition either.
    if (id == nullptr || !id->is_string() || !read_line_key(o, "__line", stored)) continue;
    const std::uint32_t line = protocol_line(stored);
    const std::string& text = id->get_ref<const std::string&>();
    auto [it, fresh] = first.emplace(text, line);
    if (fresh) continue;
    add_anchored(out, lines, line, text,
                 "Duplicate ID '" + text + "' (first defined on line " + std::to_string(it->second + 1ull) + ")");
  }
}

void parsing_errors(Diagnostics& out, const OpenDocument& doc, const Lines& lines) {
  for (const Json& o : doc.parsed_objects) {
    if (!o.is_object() || refs::text_field(o, "__kind") != "__ParsingError") continue;
    const std::string_view type = refs::text_field(o, "type");
    // Repeated ids are left to in_document_duplicates, which would otherwise report them a second
    // time.
    if (type.empty() || type == "duplicate_id") continue;
    std::uint64_t stored = 0;
    // An error that carries no readable line is shown on the first line of the document rather
    // than dropped.
    const std::uint32_t line = read_line_key(o, "line", stored) ? protocol_line(stored) : 0;
    std::string parts;
    // The remaining keys become the message details, strings bare and other values as JSON. An
    // error of type "bad" with name "a" and count 2 yields a text such as "bad: count: 2, name:
    // a", the order being that of the object.
    for (const auto& [key, value] : o.items()) {
      if (key.starts_with("__") || key == "type" || key == "line") continue;
      if (!parts.empty()) parts += ", ";
      parts += key + ": " + (value.is_string() ? value.get<std::string>() : json::dump(value, false));
    }
    std::string message(type);
    if (!parts.empty()) message += ": " + parts;
    // The error's type doubles as the diagnostic code, unlike the fixed ZYMC codes of the other
    // checks.
    add_whole_line(out, lines, line, std::string(type), std::move(message));
  }
}

void misplaced_workspaces(Diagnostics& out, std::string_view uri, const OpenDocument& doc, const Lines& lines) {
  const auto path = file_uri_to_path(uri);
  if (!path) return;
  const auto name = workspace::last_name(*path);
  if (!name || is_readme_file(*name)) return;
  for (const Json& o : doc.parsed_objects) {
    std::uint64_t stored = 0;
    // The order matters: find_key is dereferenced only after the text comparison has shown that
    // the key is there.
    if (refs::text_field(o, "__kind") != "__Workspace" || !refs::find_key(o, "__kind")->is_string() ||
        !read_line_key(o, "__line", stored)) {
      continue;
    }
    add_whole_line(out, lines, protocol_line(stored), "ZYMC004",
                   "Workspace '" + std::string(refs::text_field(o, "__id")) +
                       "' must be defined in readme.zym.md, not here");
  }
}

// The declaration of a workspace id that a workspace found before this one declares, on
// the readme at this workspace's root.
void clashing_workspace_id(Diagnostics& out, const LspWorkspaceIndex& index, const LspWorkspace& ws, std::string_view uri,
                           const OpenDocument& doc, const Lines& lines) {
  // Of two workspaces with the same id only the one found later is reported, since the earlier one
  // has no predecessor here.
  const LspWorkspace* first = earlier_with_same_id(index, ws);
  const auto path = file_uri_to_path(uri);
  // The path is tested before its parent is read. A readme in a subfolder of the workspace stops
  // here, because the declaration that counts is at the root.
  if (first == nullptr || !path || !workspace::same_path(path->parent_path(), ws.root_path)) return;
  const auto name = workspace::last_name(*path);
  if (!name || !is_readme_file(*name)) return;
  for (const Json& o : doc.parsed_objects) {
    std::uint64_t stored = 0;
    if (refs::text_field(o, "__kind") != "__Workspace" || refs::text_field(o, "__id") != ws.workspace_id ||
        !read_line_key(o, "__line", stored)) {
      continue;
    }
    add_whole_line(out, lines, protocol_line(stored), "ZYMC003", id_clash_message(ws, *first));
  }
}

// Sets `key` to `value` unless the object already holds a non-empty text there.
void fill_text_key(Json& object, const char* key, const std::string& value) {
  // An empty value adds no key, so a file without a known namespace leaves its objects as they
  // were parsed.
  if (value.empty() || !object.is_object() || !refs::text_field(object, key).empty()) return;
  object[key] = value;
}

// Kinds left out here take no part in the cross-file comparison, neither as the object reported
// nor as the other definition. An object without a kind does take part.
bool grouped_kind(std::string_view kind) {
  return kind != "__ParsingError" && kind != "__TextBlock" && kind != "__Document";
}

// Ids of this file that other files of the workspace define in the same namespace.
void cross_file_duplicates(Diagnostics& out, const LspWorkspace& ws, const std::vector<PackedView>& own,
                           const Lines& lines) {
  // The set holds views into the index rows, so the caller must keep the index locked for the
  // whole call. The pair lets the same id stand in two namespaces without a clash.
  std::set<std::pair<std::string_view, std::string_view>> reported;
  for (const PackedView o : own) {
    const std::string_view id = o.text("__id");
    if (id.empty() || !grouped_kind(o.text("__kind"))) continue;
    // Both sides are unwrapped before they are compared, so a namespace written as a reference
    // equals the same one written plainly.
    const std::string_view ns = syntax::unwrap_reference(o.text("__namespace"));
    if (reported.contains({ns, id})) continue;
    std::set<std::string_view> files;
    // at() relies on each row of this file being listed in this workspace's id map under its own
    // id.
    for (const PackedView other : ws.id_map.at(std::string(id)).views()) {
      const std::string_view file = other.text("__file");
      if (!grouped_kind(other.text("__kind")) || file.empty()) continue;
      if (syntax::unwrap_reference(other.text("__namespace")) == ns) files.insert(file);
    }
    // Files are counted, not objects, and this file is among them. An id defined twice here and
    // nowhere else gives one file and no report; one more definition in another file gives two.
    if (files.size() < 2) continue;
    // Later objects of this file with the same namespace and id are skipped, so the clash is
    // marked once, at the first of them.
    reported.insert({ns, id});
    const std::int64_t stored = refs::signed_line(o.json());
    // Clamped before the cast, since a negative value would turn into a huge unsigned line: a
    // stored 5 gives 4, while 1, 0 and -1 give 0.
    const std::uint32_t line = stored < 2 ? 0 : static_cast<std::uint32_t>(stored - 1);
    add_anchored(out, lines, line, id, "Duplicate ID '" + std::string(id) + "' found in multiple files");
  }
}

}  // namespace

protocol::Diagnostic make_diagnostic(std::uint32_t line, std::uint32_t start, std::uint32_t end, std::string code,
                                     std::string message) {
  return protocol::Diagnostic{protocol::line_range(line, start, end), std::move(code), std::move(message)};
}

Diagnostics compute_diagnostics(const LspServer& server, std::string_view uri, const OpenDocument& document) {
  Diagnostics out;
  // The text is split once for all the checks. Whatever needs line text or columns has to run
  // before take() empties this object further down.
  Lines lines(document.text);
  in_document_duplicates(out, document, lines);
  parsing_errors(out, document, lines);
  misplaced_workspaces(out, uri, document, lines);

  // The index is read under its lock only while what the checks need from it is gathered;
  // the work that grows with the document (its objects copied and scanned) runs without it,
  // so that a large document holds up no change of the index.
  std::optional<std::string> file;
  std::string ns;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
    if (ws != nullptr) {
      clashing_workspace_id(out, server.workspace_index.value, *ws, uri, document, lines);
      if (const auto path = file_uri_to_path(uri)) file = workspace::relative_slash_text(*path, ws->folder_path);
    }
    // `file` is set only when a workspace was found, so `ws` can be dereferenced here. The first
    // non-empty namespace among the file's indexed rows then stands for the whole file.
    if (file) {
      for (const PackedView o : file_objects(*ws, uri)) {
        const std::string_view n = o.text("__namespace");
        if (!n.empty()) {
          ns = std::string(n);
          break;
        }
      }
    }
  }

  // The document is const, so the missing namespace and file are filled in on copies and its own
  // objects stay as parsed.
  std::vector<Json> augmented = document.parsed_objects;
  for (Json& o : augmented) {
    fill_text_key(o, "__namespace", ns);
    if (file) fill_text_key(o, "__file", *file);
  }
  std::vector<std::string> looked_up;
  for (const Json& o : augmented) refs::add_looked_up_ids(refs::read_system_keys(o), looked_up);
  // Sorting and removing repeats means an id referenced many times is looked up just once in each
  // workspace.
  std::sort(looked_up.begin(), looked_up.end());
  looked_up.erase(std::unique(looked_up.begin(), looked_up.end()), looked_up.end());

  // The objects of the folder's workspaces that the document's references may find (their
  // id or local id is one the checks look up), in the order of a walk over every workspace
  // of the folder and its ids, then the document's own.
  std::vector<Json> resolution;
  Diagnostics cross_file;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const LspWorkspaceIndex& index = server.workspace_index.value;
    const auto& by_root = index.by_root;
    // Found anew because the index may have changed while it was unlocked; the pointer from the
    // first hold must not be used here. Without a workspace the document is checked against its
    // own objects alone.
    const LspWorkspace* ws = workspace_for_uri(uri, by_root);
    if (ws != nullptr) {
      for (const auto& [root, related] : by_root) {
        if (!workspace::same_path(related.folder_path, ws->folder_path)) continue;
        // Another workspace with this one's id, or with an id two workspaces declare, is
        // none that a reference can name for sure: nothing resolves into it.
        if (&related != ws && id_declared_twice(index, related)) continue;
        // Hits by full id and by local id meet in one set, so an object reached both ways is added
        // once. The views stay valid because the lock is still held.
        std::set<std::string_view> ids;
        for (const std::string& id : looked_up) {
          if (auto found = related.id_map.find(id); found != related.id_map.end()) ids.insert(found->first);
          if (auto found = related.local_id_map.find(id); found != related.local_id_map.end()) {
            for (const PackedView o : found->second.views()) ids.insert(o.text("__id"));
          }
        }
        for (const std::string_view id : ids) {
          auto found = related.id_map.find(std::string(id));
          if (found == related.id_map.end()) continue;
          for (const Json& o : found->second) {
            // Drops the indexed rows of this very file, since the document's current objects are
            // appended below and would otherwise appear twice. The path is relative to the folder,
            // which the related workspaces share, so the comparison holds in each of them.
            if (file && refs::text_field(o, "__file") == *file && refs::find_key(o, "__file")->is_string()) continue;
            resolution.push_back(o);
          }
        }
      }
      // Has to run here, while the index is locked and the lines are still in place, although its
      // results are appended last.
      if (file) cross_file_duplicates(cross_file, *ws, file_objects(*ws, uri), lines);
    }
  }
  // The document's own objects go last, moved: the scan reads them as both.
  const std::size_t own_from = resolution.size();
  resolution.insert(resolution.end(), std::make_move_iterator(augmented.begin()),
                    std::make_move_iterator(augmented.end()));
  augmented = {};
  // Taken only after the insert, which may move the storage; `resolution` must not grow from here
  // on. With 5 workspace objects and 3 own ones, own_from is 5 and the span covers indexes 5 to 7.
  const std::span<const Json> own(resolution.data() + own_from, resolution.size() - own_from);

  refs::FileLines file_lines;
  // The scan gets the text of this one file, under the same relative path that was filled into the
  // objects. Outside a workspace there is no such path and it gets null instead.
  if (file) file_lines.emplace(*file, lines.take());
  for (const refs::ReferenceIssue& issue : refs::scan_references(resolution, own, file ? &file_lines : nullptr)) {
    out.push_back(make_diagnostic(protocol_line(issue.line), issue.start_col, issue.end_col,
                                  std::string(refs::reference_issue_code(issue.kind)), issue.message));
  }

  for (protocol::Diagnostic& d : cross_file) out.push_back(std::move(d));
  return out;
}

}  // namespace zymc::lsp::features
