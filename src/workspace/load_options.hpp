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
  // The objects serve the loader's own checks alone (validation): their position maps are
  // not built, and their comments, type and syntax maps and field labels, which no check
  // reads, are dropped as each file is parsed. This saves building and holding them.
  bool checks_only = false;
};

}  // namespace zymc::workspace
