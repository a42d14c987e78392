// Adds the editor's question methods to the server's method table.
#pragma once

#include "lsp/session/methods.hpp"

namespace zymc::lsp::handlers {

void add_handler_methods(MethodTable& table);

}  // namespace zymc::lsp::handlers
