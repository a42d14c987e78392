#include "lsp/document_set.hpp"

#include <filesystem>
#include <set>
#include <shared_mutex>

#include "lsp/uri.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/object_keys.hpp"
#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {

namespace {

struct DiskFile {
  std::string uri;
  std::filesystem::path path;
  std::filesystem::path root;  // canonical: the file is read only while it lies inside
  std::string workspace_id;
  std::string namespace_;
};

// The namespace of the first object of the file that the workspace gives one.
std::string file_namespace(const LspWorkspace& ws, std::string_view uri) {
  for (const Json* o : file_objects(ws, uri)) {
    const std::string_view ns = refs::text_field(*o, "__namespace");
    if (!ns.empty()) return std::string(ns);
  }
  return {};
}

}  // namespace

std::vector<SetDocument> workspace_documents(const LspServer& server) {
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
      for (const std::filesystem::path& path : ws.file_paths) {
        auto uri = path_to_file_uri(path);
        if (!uri || !named.insert(*uri).second) continue;
        std::string ns = file_namespace(ws, *uri);
        files.push_back({std::move(*uri), path, root, ws.workspace_id, std::move(ns)});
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

std::vector<Json> set_objects(const std::vector<SetDocument>& documents) {
  std::vector<Json> out;
  for (const SetDocument& d : documents) {
    for (const Json& o : d.document->parsed_objects) {
      if (!o.is_object()) continue;
      Json copy = o;
      copy["__file"] = d.uri;
      if (!d.namespace_.empty() && !copy.contains("__namespace")) copy["__namespace"] = d.namespace_;
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace zymc::lsp
