// Reading and parsing many files at once through the caller's parallel runner. Results land
// by index, so the outcome is the same as reading the files one after another.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/parallel.hpp"
#include "refs/reference_scan.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/load_options.hpp"
#include "workspace/text_lines.hpp"
#include "workspace/text_source.hpp"

namespace zymc::workspace {

// Every workspace parse starts the generated-id sequence here, so ids repeat across runs.
inline constexpr std::uint64_t kWorkspaceSeed = 666;

// Runs work(0) .. work(count - 1) through `parallel`, or on this thread in order when it
// is null.
void parallel_for(const refs::ParallelFor* parallel, std::size_t count, const std::function<void(std::size_t)>& work);

// The thread that ran each job of a parallel step, by job number, as the jobs note it.
using JobThreads = std::vector<std::thread::id>;

// Runs work(i) once for each i of `items` through `parallel` (in order on this thread when
// it is null), each on the thread that `threads` names for it whenever that thread takes
// part, else on another. What a job frees of the memory that an earlier job on the same
// item allocated is then mostly freed by the thread that allocated it, which the allocator
// takes back at once; freed by another thread, it waits in a queue until the owner
// collects it. Items beyond `threads`, or noted by no thread, may run anywhere.
void parallel_for_on_threads(const refs::ParallelFor* parallel, const JobThreads& threads,
                             const std::vector<std::size_t>& items, const std::function<void(std::size_t)>& work);

// What a load keeps of each parsed object.
enum class Retention : std::uint8_t {
  All,     // everything the format gives
  Lean,    // without the comments, type, syntax and label maps (LoadOptions::lean)
  Rows,    // as Lean, and without the reference records, which only the checks read
           // (LoadOptions::errors_unread)
  Checks,  // only what the workspace checks read (LoadOptions::checks_only)
  Served,  // only what a language server's index reads (LoadOptions::served)
};

// The form of the objects that a load's options ask for (`checks_only` aside, which only a
// one-off load honours).
Retention retention_of(const LoadOptions& options);

// True for the keys of an object that a language server's index reads: its user fields
// and the system keys named in `LoadOptions::served`.
bool served_key(std::string_view key);

// A copy of an object as a served load keeps it: only the keys that `served_key` keeps,
// in their order. Parsing errors are copied whole: their records read other keys.
Json served_copy(const Json& object);

// The reference records of a file's objects kept apart from the objects, in a few bytes
// each: what the workspace checks read of them (`refs::ReferenceText`), the texts in one
// string for the file.
class FileReferences {
 public:
  // Takes the `__references` records of `object` (the file's next object) out of it.
  void take_from(Json& object);
  // Gives the records exactly the room they use, once all are taken.
  void fit();
  // The references of the object at `object` in the order taken, in their record order.
  std::vector<refs::ReferenceText> of(std::size_t object) const;
  // Keeps the references of the objects at `kept` (increasing positions) only, in that
  // order.
  void keep_only(const std::vector<std::uint32_t>& kept);
  // Appends the owner ids that the field references name (`refs::field_owner_id`).
  void add_field_owners(std::vector<std::string>& owners) const;

 private:
  struct Record {
    std::uint32_t target_at = 0;
    std::uint32_t target_size = 0;
    std::uint32_t raw_at = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t line = 0;
  };
  std::string texts_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> starts_;  // each object's first record

  // The record after the last of the object at `object`.
  std::size_t end_of(std::size_t object) const {
    return object + 1 < starts_.size() ? starts_[object + 1] : records_.size();
  }
};

struct ParsedText {
  std::string text;           // left empty when `with_lines`
  std::vector<Json> objects;  // the document JSON, element by element
  CodeLines code_lines;       // filled only when `with_lines`
  HeadingLines headings;      // filled only when `with_lines`
  // With references kept apart, the objects' reference records (they then have none).
  std::optional<FileReferences> references;
};

// For each path (below `within`, the loaded directory in canonical form), its text and
// parsed objects, or absent when `source` cannot read it. With `with_lines`, the text is
// not kept: only its code lines and heading lines are, which is all the workspace checks
// read of it.
// With `references_apart`, the reference records are taken out of the objects into the
// result's `references`. With `threads` (sized as `paths`), each file's entry is set to the
// thread that parsed it.
std::vector<std::optional<ParsedText>> read_and_parse_files(const std::vector<std::filesystem::path>& paths,
                                                            const TextSource& source,
                                                            const std::filesystem::path& within,
                                                            parser::OutputFormat format,
                                                            const refs::ParallelFor* parallel, bool with_lines = false,
                                                            Retention retention = Retention::All,
                                                            bool references_apart = false,
                                                            JobThreads* threads = nullptr);

// `read_and_parse_files` for one file, on this thread.
std::optional<ParsedText> read_and_parse_file(const std::filesystem::path& path, const TextSource& source,
                                              const std::filesystem::path& within, parser::OutputFormat format,
                                              bool with_lines = false, Retention retention = Retention::All,
                                              bool references_apart = false);

// The document JSON of one text as a list of values, kept as `retention` says. With
// `references`, each value's reference records are taken out into it.
std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format,
                                   Retention retention = Retention::All, FileReferences* references = nullptr);

}  // namespace zymc::workspace
