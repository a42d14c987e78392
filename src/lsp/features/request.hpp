// The opening of a request about a position: its log line and the document it asks about.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "lsp/document.hpp"
#include "lsp/params.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

struct PositionRequest {
  Cursor cursor;
  std::shared_ptr<const OpenDocument> document;
};

// Writes "[zymc] {title} {uri}:{line}:{character}" and gets the document; when there is
// none, writes "[zymc]   {missing}" and gives nothing.
std::optional<PositionRequest> open_position_request(LspServer& server, const Cursor& cursor, std::string_view title,
                                                     std::string_view missing);

}  // namespace zymc::lsp::features
