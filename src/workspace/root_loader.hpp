// Loading one workspace root directory into a LoadedWorkspace.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parser.hpp"
#include "workspace/listing.hpp"
#include "workspace/load_options.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

// The file order of a workspace: by directory part (bytes), then a directory's
// "readme.zym.md" first, then by name (bytes). True when `a` sorts before `b`.
bool workspace_path_less(std::string_view a, std::string_view b);

// The lines of a text, as the parser numbers them: split at "\n", "\r\n" or a lone "\r";
// no empty last line after a final line end; an empty text has no lines.
std::vector<std::string> split_lines(std::string_view text);

// Lists, parses and checks every ZYM.md file below `root` (under its ignore rules and
// leaving out nested workspaces). Workspace files are always parsed in the full format;
// the options' format is used only for the readme of each nested workspace. The files are
// read through the options' text source. Never fails. (`LiveWorkspace` loads the same way
// and then takes changes file by file.)
LoadedWorkspace load_workspace_root(const std::filesystem::path& root, const LoadOptions& options);

// The same over a listing of the root made beforehand: exactly its files are read.
LoadedWorkspace load_listed_root(const RootListing& listing, const LoadOptions& options);

// Loads one file that lies in no workspace as a workspace of its own, rooted at its
// directory and holding that file alone, whatever its name and the ignore rules say.
LoadedWorkspace load_single_file(const std::filesystem::path& file, const LoadOptions& options);

}  // namespace zymc::workspace
