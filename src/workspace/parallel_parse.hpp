// Reading and parsing many files at once on a small fixed pool of threads. Results land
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

// Runs work(0) .. work(count - 1) on a fixed pool of as many threads as there are cores
// (inline when there is at most one item). Each index runs exactly once; the first
// exception thrown is rethrown here after every thread has stopped.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

// `parallel_for` in the form the reference scans take it.
const refs::ParallelFor& thread_pool();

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
                                                            parser::OutputFormat format, bool with_lines = false,
                                                            bool lean = false);

// The document JSON of one text as a list of values; `lean` as in LoadOptions.
std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format, bool lean = false);

}  // namespace zymc::workspace
