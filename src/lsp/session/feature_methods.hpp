// Adds the editor's question methods to the server's method table.
#pragma once

#include "lsp/session/methods.hpp"

namespace zymc::lsp {

void add_feature_methods(MethodTable& table);

}  // namespace zymc::lsp
