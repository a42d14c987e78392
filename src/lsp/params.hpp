// The protocol's readers of request params under the names the server's own handlers of
// notifications use (see lsp/protocol/params).
#pragma once

#include "lsp/protocol/params.hpp"

namespace zymc::lsp {

using protocol::member;
using protocol::text_document_uri;
using protocol::text_member;
using protocol::unsigned_member;

// The document and the position of a request.
using Cursor = protocol::PositionParams;

}  // namespace zymc::lsp
