// Reading and parsing many files at once through the caller's parallel runner. Results land
// by index, so the outcome is the same as reading the files one after another.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/parallel.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/text_lines.hpp"
#include "workspace/text_source.hpp"

namespace zymc::workspace {

// Every workspace parse starts the generated-id sequence here, so ids repeat across runs.
inline constexpr std::uint64_t kWorkspaceSeed = 666;

// Runs work(0) .. work(count - 1) through `parallel`, or on this thread in order when it
// is null.
void parallel_for(const refs::ParallelFor* parallel, std::size_t count, const std::function<void(std::size_t)>& work);

struct ParsedText {
  std::string text;           // left empty when `with_lines`
  std::vector<Json> objects;  // the document JSON, element by element
  CodeLines code_lines;       // filled only when `with_lines`
  HeadingLines headings;      // filled only when `with_lines`
};

// For each path (below `within`, the loaded directory in canonical form), its text and
// parsed objects, or absent when `source` cannot read it. With `with_lines`, the text is
// not kept: only its code lines and heading lines are, which is all the workspace checks
// read of it.
std::vector<std::optional<ParsedText>> read_and_parse_files(const std::vector<std::filesystem::path>& paths,
                                                            const TextSource& source,
                                                            const std::filesystem::path& within,
                                                            parser::OutputFormat format,
                                                            const refs::ParallelFor* parallel, bool with_lines = false,
                                                            bool lean = false);

// The document JSON of one text as a list of values; `lean` as in LoadOptions.
std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format, bool lean = false);

}  // namespace zymc::workspace
