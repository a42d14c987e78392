// Finding the object that an id taken from a reference names, for hover and go to
// definition: first among the requesting document's own objects, then among the objects
// of the one workspace that holds the document. Reads only; never reads a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

struct ResolvedTarget {
  Json object;                     // a copy of the target
  std::optional<std::string> uri;  // the file that holds it, when one can be named
};

// The object that `id` names for the document `uri`. Found in the document itself, the
// copy is completed with the workspace and namespace of the document's file when it lacks
// them. Otherwise the workspace's objects are searched with `find_object`, in the
// namespace `ns` when given, else in the document's own. Logs a miss in the workspace
// and a document outside every workspace.
std::optional<ResolvedTarget> resolve_reference_target(const LspServer& server, const std::string& uri,
                                                        std::string_view id,
                                                        std::optional<std::string_view> ns = std::nullopt);

// The UTF-16 width of protocol line `line` of the cached document `uri`; 100 when the
// document is not cached or has no such line.
std::uint32_t cached_line_length(const LspServer& server, const std::string& uri, std::uint32_t line);

}  // namespace zymc::lsp
