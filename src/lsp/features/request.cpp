/*
 * Logs a position request before it looks the document up, so a request that finds none still
 * leaves both lines, and hands the document on as a shared pointer that lives as long as the
 * request value.
 */
#include "lsp/features/request.hpp"

#include <string>

#include "lsp/document_loading.hpp"

namespace zymc::lsp::features {

std::optional<PositionRequest> open_position_request(LspServer& server, const Cursor& cursor, std::string_view title,
                                                     std::string_view missing) {
  log_line("[zymc] " + std::string(title) + " " + cursor.uri + ":" + std::to_string(cursor.line) + ":" +
           std::to_string(cursor.character));
  auto document = get_document(server, cursor.uri);
  if (!document) {
    log_line("[zymc]   " + std::string(missing));
    return std::nullopt;
  }
  return PositionRequest{cursor, std::move(document)};
}

}  // namespace zymc::lsp::features
