#include "lsp/features/references.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lsp/document_loading.hpp"
#include "lsp/document_set.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/related_files.hpp"
#include "lsp/uri.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp::features {

namespace {

// The protocol line of a stored `__line` that is a non-negative integer (low 32 bits,
// minus one).
std::optional<std::uint32_t> counted_line(const Json& object) {
  std::uint64_t stored = 0;
  if (!refs::read_unsigned(refs::find_key(object, "__line"), stored)) return std::nullopt;
  return static_cast<std::uint32_t>(stored) - 1u;
}

bool has_kind(const Json& object, std::string_view kind) {
  const Json* value = refs::find_key(object, "__kind");
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == kind;
}

struct KindMatch {
  std::string uri;
  std::uint32_t line = 0;
};

// A file of a workspace whose objects of the Kind come from the index.
struct IndexedFile {
  std::filesystem::path path;
  std::filesystem::path root;  // canonical: the file is read only while it lies inside
  std::vector<std::uint32_t> lines;
};

using Locations = std::vector<protocol::Location>;

void add_whole_lines(Locations& out, const std::string& uri, const std::vector<std::string>& text,
                     std::vector<std::uint32_t> lines) {
  std::sort(lines.begin(), lines.end());
  for (std::uint32_t line : lines) {
    const std::uint32_t width = line < text.size() ? utf16_width(text[line]) : 0;
    out.push_back(protocol::location(uri, line, 0, width));
  }
}

// Every object of the Kind: from the index for the workspaces' files, from the cached text
// for cached documents (which win over the index for their file). Only the files with a
// match are read, for their line widths, once the index is released.
std::optional<Locations> kind_search(const LspServer& server, const std::string& kind) {
  Locations found;
  const auto cached = server.documents.entries();
  std::set<std::string> cached_files;
  for (const auto& [uri, entry] : cached) cached_files.insert(canonical_file_uri(uri).value_or(uri));

  std::map<std::string, IndexedFile> indexed;  // file URI -> lines of the Kind
  {
    std::shared_lock lock(server.workspace_index.mutex);
    for (const auto& [root, ws] : server.workspace_index.value.by_root) {
      for (const auto& [id, objects] : ws.id_map) {
        for (const PackedView stored : objects.views()) {
          // Only an object of the Kind is read whole.
          if (stored.text("__kind") != kind) continue;
          const Json o = stored.json();
          if (!has_kind(o, kind)) continue;
          const auto line = counted_line(o);
          const auto uri = object_file_uri(ws, o);
          if (!line || !uri || cached_files.contains(*uri)) continue;
          IndexedFile& file = indexed[*uri];
          file.path = ws.folder_path / refs::text_field(o, "__file");
          if (file.root.empty()) file.root = workspace::canonical_or_same(ws.root_path);
          file.lines.push_back(*line);
        }
      }
    }
  }

  for (auto& [uri, file] : indexed) {
    auto text = workspace::read_utf8_file(file.path, file.root);
    if (!text) continue;
    add_whole_lines(found, uri, text_lines(*text), std::move(file.lines));
  }
  for (const auto& [uri, entry] : cached) {
    std::vector<std::uint32_t> lines;
    for (const Json& o : entry.document->parsed_objects) {
      if (!has_kind(o, kind)) continue;
      if (auto line = counted_line(o)) lines.push_back(*line);
    }
    if (!lines.empty()) add_whole_lines(found, uri, text_lines(entry.document->text), std::move(lines));
  }
  if (found.empty()) return std::nullopt;
  std::stable_sort(found.begin(), found.end(),
                   [](const protocol::Location& a, const protocol::Location& b) { return a.uri < b.uri; });
  return found;
}

// The declaration's range on its line: the "[[id]]" written there, else its first
// annotation, else the whole line.
protocol::Location declaration_location(const std::string& uri, std::uint32_t line_no, std::string_view line,
                          std::string_view id) {
  const std::string exact = syntax::bracketed(id);
  if (const std::size_t at = line.find(exact); at != std::string_view::npos) {
    return protocol::location(uri, line_no, utf16_column_at(line, at), utf16_column_at(line, at + exact.size()));
  }
  if (const std::size_t open = line.find(syntax::kAnnotationOpen); open != std::string_view::npos) {
    const std::size_t close = line.find(syntax::kClose, open);
    const std::size_t end = close == std::string_view::npos ? line.size() : close + syntax::kClose.size();
    return protocol::location(uri, line_no, utf16_column_at(line, open), utf16_column_at(line, end));
  }
  return protocol::location(uri, line_no, 0, utf16_width(line));
}

std::optional<Locations> id_search(const LspServer& server, const OpenDocument& document, const Cursor& cursor,
               bool include_declaration) {
  std::optional<std::string> reference;
  std::string short_id;
  if (const ReferenceSpan* span = reference_at(document, cursor.line, cursor.character)) {
    reference = span->target;
    short_id = refs::reference_local_id(span->target);
  } else {
    const auto on_line = objects_on_line(document, cursor.line);
    if (on_line.empty()) return std::nullopt;
    short_id = refs::text_field(*on_line.front(), "__id");
  }

  std::string search_id = short_id;
  {
    // Only the files defining an id the two look-ups may read take part in them.
    std::vector<std::string> looked_up;
    if (reference) refs::add_reference_lookup_ids(*reference, looked_up);
    refs::add_reference_lookup_ids(short_id, looked_up);
    FileSet files;
    {
      std::shared_lock lock(server.workspace_index.mutex);
      add_files_defining(server.workspace_index.value, {looked_up.begin(), looked_up.end()}, files);
    }
    const std::vector<SetDocument> documents = workspace_documents(server, &files);
    const std::vector<Json> objects = set_objects(documents);
    const refs::ResolverIndex index = refs::build_resolver_index(objects);
    const Json* target = reference ? refs::resolve_reference(index, *reference, "") : nullptr;
    if (target == nullptr) target = refs::resolve_reference(index, short_id, "");
    if (target != nullptr) {
      if (const Json* id = refs::find_key(*target, "__id"); id != nullptr && id->is_string()) {
        search_id = id->get<std::string>();
      }
    }
  }

  // A reference finds the object by its id or by one of its local ids; only the files whose
  // references name one of those, and those that declare it, are read.
  std::set<std::string> through{search_id};
  add_cached_local_ids(server, search_id, false, through);
  FileSet files;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const LspWorkspaceIndex& model = server.workspace_index.value;
    add_local_ids_of(model, search_id, through);
    add_files_referring(model, through, std::nullopt, files);
    add_files_defining(model, {search_id}, files);
    if (include_declaration) add_files_with_id_suffix(model, search_id, files);
  }
  const std::vector<SetDocument> documents = documents_for_references(
      server, std::move(files), [&through](std::string_view id) { return through.contains(std::string(id)); });
  const std::vector<Json> objects = set_objects(documents);
  const refs::ResolverIndex index = refs::build_resolver_index(objects);

  Locations out;
  for (const SetDocument& d : documents) {
    if (include_declaration) {
      const Json* declared = find_object_by_id(*d.document, search_id);
      if (const auto line = declared != nullptr ? counted_line(*declared) : std::nullopt) {
        const std::string text = text_line(d.document->text, *line).value_or("");
        out.push_back(declaration_location(d.uri, *line, text, search_id));
      }
    }
    for (const ReferenceSpan& span : d.document->reference_spans) {
      const Json* hit = refs::resolve_reference(index, span.target, "");
      const Json* id = hit != nullptr ? refs::find_key(*hit, "__id") : nullptr;
      if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != search_id) continue;
      out.push_back(protocol::location(d.uri, span.line - 1, span.start_col, span.end_col));
    }
  }
  return out;
}

}  // namespace

std::optional<Locations> find_references(LspServer& server, const protocol::ReferenceParams& params) {
  const Cursor* cursor = &params.position;
  const auto document = get_document(server, cursor->uri);
  if (!document) return std::nullopt;
  if (const auto line = text_line(document->text, cursor->line); line && is_heading_line(*line)) {
    if (const auto kind = kind_at_position(document->text, cursor->line, cursor->character)) {
      return kind_search(server, *kind);
    }
  }
  return id_search(server, *document, *cursor, params.include_declaration);
}

}  // namespace zymc::lsp::features
