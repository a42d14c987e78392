/*
 * Gathers sets of documents: those in the server's cache first, then files of the indexed
 * workspaces read and parsed from disk. Canonical URIs keep a disk file from entering twice, and
 * the cached document wins over the disk. The index is consulted under its shared lock, while disk
 * files are read and parsed after it is released. For references, a first set is scanned for
 * targets, and the set is gathered again when the index names further files.
 */
#include "lsp/document_set.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "lsp/related_files.hpp"
#include "lsp/uri.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {

namespace {

// What is needed to read and build one file once the index lock is released, held by value so that
// nothing refers into the index.
struct DiskFile {
  std::string uri;
  std::filesystem::path path;
  std::filesystem::path root;  // canonical: the file is read only while it lies inside
  std::string workspace_id;
  std::string namespace_;
};

// The namespace of the first object of the file that the workspace gives one.
std::string file_namespace(const LspWorkspace& ws, std::string_view uri) {
  for (const PackedView o : file_objects(ws, uri)) {
    const std::string_view ns = o.text("__namespace");
    if (!ns.empty()) return std::string(ns);
  }
  return {};
}

}  // namespace

// `only` limits the files taken from disk; cached documents are in the set whether it names them
// or not.
std::vector<SetDocument> workspace_documents(const LspServer& server, const std::set<std::string>* only) {
  std::vector<SetDocument> out;
  std::set<std::string> named;  // canonical URIs already in the set
  for (auto& [uri, entry] : server.documents.entries()) {
    named.insert(canonical_file_uri(uri).value_or(uri));
    out.push_back({uri, entry.document, {}});
  }

  std::vector<DiskFile> files;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const auto& by_root = server.workspace_index.value.by_root;
    for (SetDocument& d : out) {
      if (const LspWorkspace* ws = workspace_for_uri(d.uri, by_root)) d.namespace_ = file_namespace(*ws, d.uri);
    }
    for (const auto& [root_uri, ws] : by_root) {
      const std::filesystem::path root = workspace::canonical_or_same(ws.root_path);
      const auto add = [&](std::string uri, const std::filesystem::path& path) {
        // A file already cached or listed by an earlier root is passed over, so the first root
        // gives it its workspace id and namespace.
        if (!named.insert(uri).second) return;
        std::string ns = file_namespace(ws, uri);
        files.push_back({std::move(uri), path, root, ws.workspace_id, std::move(ns)});
      };
      // With as many places as paths, the named files are found by lookup; otherwise the loop
      // below derives the URI of each path and tests it.
      if (only != nullptr && ws.file_places.size() == ws.file_paths.size()) {
        // The files named, in load order, found through the URIs of the workspace's files.
        std::vector<std::pair<std::uint32_t, const std::string*>> listed;
        for (const std::string& uri : *only) {
          if (auto place = ws.file_places.find(uri); place != ws.file_places.end()) {
            listed.emplace_back(place->second, &place->first);
          }
        }
        // Sorting by place restores load order, since `only` yields the names in text order.
        std::sort(listed.begin(), listed.end());
        for (const auto& [place, uri] : listed) add(*uri, ws.file_paths[place]);
        continue;
      }
      for (const std::filesystem::path& path : ws.file_paths) {
        auto uri = path_to_file_uri(path);
        if (!uri || (only != nullptr && !only->contains(*uri))) continue;
        add(std::move(*uri), path);
      }
    }
  }
  for (DiskFile& file : files) {
    auto text = workspace::read_utf8_file(file.path, file.root);
    if (!text) continue;
    auto document = std::make_shared<const OpenDocument>(build_open_document(std::move(*text), file.workspace_id));
    out.push_back({std::move(file.uri), std::move(document), std::move(file.namespace_)});
  }
  return out;
}

std::vector<SetDocument> documents_for_references(const LspServer& server, std::set<std::string> files,
                                                  const std::function<bool(std::string_view)>& through) {
  std::vector<SetDocument> documents = workspace_documents(server, &files);
  std::set<std::string> looked_up;
  std::vector<std::string> ids;
  for (const SetDocument& d : documents) {
    for (const Json& o : d.document->parsed_objects) {
      const Json* records = refs::find_key(o, "__references");
      if (records == nullptr || !records->is_array()) continue;
      for (const Json& record : *records) {
        const Json* target = refs::find_key(record, "target");
        if (target == nullptr || !target->is_string()) continue;
        ids.clear();
        refs::add_reference_lookup_ids(target->get_ref<const std::string&>(), ids);
        // One id accepted by `through` is enough for all the ids of that reference to be looked
        // up.
        if (std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return through(id); })) {
          looked_up.insert(ids.begin(), ids.end());
        }
      }
    }
  }
  const std::size_t before = files.size();
  {
    std::shared_lock lock(server.workspace_index.mutex);
    add_files_defining(server.workspace_index.value, looked_up, files);
  }
  // With no file added, the first set already is the answer. Otherwise the whole set is gathered
  // anew, and the references of the added files are not followed further.
  if (files.size() == before) return documents;
  return workspace_documents(server, &files);
}

FileText editor_or_disk_text(const LspServer& server) {
  // Holds the server by reference, so the returned function must not outlive it.
  return [&server](const LspWorkspace& ws, const std::string& key,
                   const std::filesystem::path& path) -> std::optional<std::string> {
    for (const auto& [uri, entry] : server.documents.entries()) {
      // A document cached but not open is passed over, and its text is read through
      // `read_loaded_file`.
      if (entry.open && canonical_file_uri(uri).value_or(uri) == key) return entry.document->text;
    }
    return read_loaded_file(ws, path);
  };
}

void add_cached_local_ids(const LspServer& server, std::string_view id, bool below, std::set<std::string>& out) {
  const std::string prefix = std::string(id) + ".";
  for (const auto& [uri, entry] : server.documents.entries()) {
    for (const Json& o : entry.document->parsed_objects) {
      const std::string_view own = refs::text_field(o, "__id");
      // With `below`, id "a" takes "a" and "a.b" but not "ab", because the prefix ends in a dot.
      if (own != id && !(below && own.starts_with(prefix))) continue;
      if (const std::string_view local = refs::text_field(o, "__local_id"); !local.empty()) out.emplace(local);
    }
  }
}

std::vector<Json> set_objects(const std::vector<SetDocument>& documents) {
  std::vector<Json> out;
  for (const SetDocument& d : documents) {
    for (const Json& o : d.document->parsed_objects) {
      if (!o.is_object()) continue;
      Json copy = o;
      copy["__file"] = d.uri;
      // The workspace's namespace only fills a gap; an object that carries the key keeps its own
      // value.
      if (!d.namespace_.empty() && !copy.contains("__namespace")) copy["__namespace"] = d.namespace_;
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace zymc::lsp
