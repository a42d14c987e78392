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
  // The objects serve only the loader's own checks and the query index (validation,
  // queries): their position maps are not built, and their comments, type and syntax
  // maps and field labels, which neither reads, are dropped as each file is parsed (the
  // other keys keep their order). This saves building and holding them.
  bool lean = false;
};

}  // namespace zymc::workspace
