// What a load asks of the parser.
#pragma once

#include "parser/parser.hpp"

namespace zymc::workspace {

struct LoadOptions {
  // A format alone is the usual request: every map kept.
  LoadOptions(parser::OutputFormat f) : format(f) {}  // NOLINT(google-explicit-constructor)

  // The format of the files parsed in the caller's format: the readmes of nested
  // workspaces and loose files. Workspace files are parsed in the full format.
  parser::OutputFormat format;
  // Whether the objects of workspace files keep their "__positions" maps. Callers that
  // never read them (validation) leave them out, which saves building and holding them.
  bool positions = true;
};

}  // namespace zymc::workspace
