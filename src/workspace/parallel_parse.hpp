// Reading and parsing many files at once through the caller's parallel runner. Results land
// by index, so the outcome is the same as reading the files one after another.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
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

// What a load keeps of each parsed object.
enum class Retention : std::uint8_t {
  All,     // everything the format gives
  Lean,    // without the comments, type, syntax and label maps (LoadOptions::lean)
  Rows,    // as Lean, and without the reference records, which only the checks read
           // (LoadOptions::errors_unread)
  Checks,  // only what the workspace checks read (LoadOptions::checks_only)
};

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
                                                            Retention retention = Retention::All);

// The document JSON of one text as a list of values, kept as `retention` says.
std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format,
                                   Retention retention = Retention::All);

// The ids that the field references of `objects` name as owners: for a reference whose
// target id holds a ".", the part before the last "." (as the reference check splits it).
void add_field_reference_owners(std::span<const Json> objects, std::vector<std::string>& owners);

}  // namespace zymc::workspace
