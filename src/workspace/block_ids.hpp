// Workspace-unique ids for the document and text-block objects of each file, and the
// heading line of an object in its file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "refs/parallel.hpp"
#include "workspace/text_lines.hpp"

namespace zymc::workspace {

// What the block ids of a workspace need of one file's objects as parsed: the ids its
// other objects take (with their hashes) and its document and text-block objects. The ids
// view the objects' texts.
struct FileBlockIds {
  struct Block {
    bool is_document = false;
    std::string old_id;
  };
  std::vector<std::pair<std::string_view, std::size_t>> taken;
  std::vector<Block> blocks;
  // The texts the ids of `taken` view once `keep_own_texts` copied them (shared by copies).
  std::shared_ptr<const std::string> texts;
};

FileBlockIds read_file_block_ids(const std::vector<Json>& objects);

// Copies the ids of `read.taken` into `read.texts` and views them there, so that they
// outlive the objects they were read from.
void keep_own_texts(FileBlockIds& read);

// One file handed to `assign_block_ids`.
struct BlockIdInput {
  std::string path;  // relative, "/" separators; the key of the result
  const std::vector<Json>* objects = nullptr;
  std::optional<std::string> namespace_id;
  std::optional<std::string> namespace_dir;
  // `read_file_block_ids(*objects)` when read beforehand (then `objects` is not read).
  const FileBlockIds* read = nullptr;
};

// Old block id to new block id, for one file.
using IdRemapTable = std::unordered_map<std::string, std::string>;

// The key of a file's block ids: its path below its namespace directory, without
// ".zym.md", lower-cased ASCII letters and digits with single "_" between runs; "file"
// when nothing is left.
std::string block_file_key(std::string_view path, const std::optional<std::string>& namespace_dir);

// The table of a file's blocks under `key`: "doc_{key}" for its document, and
// "text_{key}_{n}" for its text block "text_{n}" (or "{n}").
IdRemapTable block_id_table(const std::vector<FileBlockIds::Block>& blocks, std::string_view key);

// Gives every file with document or text-block objects a table of new ids "doc_{key}" and
// "text_{key}_{n}", numbering the key ("{key}_{i}") until none of its ids is taken in the
// file's namespace. Files are handled in byte order of their paths.
// The files are read in ranges, and the namespaces handled side by side, through `parallel`
// (on this thread when it is null).
std::unordered_map<std::string, IdRemapTable> assign_block_ids(const std::vector<BlockIdInput>& files,
                                                               const refs::ParallelFor* parallel = nullptr);

// Rewrites `__id`, `__container` and the texts of a `content` list through the table.
void remap_object_ids(Json& object, const IdRemapTable& table);

// "[[#old]]" becomes "[[#new]]" when old is in the table; otherwise absent.
std::optional<std::string> remap_ref_text(std::string_view text, const IdRemapTable& table);

// The 1-based line of the first heading annotated [[id: Kind]] or [[id]] for the object;
// 1 when there is none.
std::uint32_t find_heading_line(std::string_view text, const Json& object);

// The lines of a text that can be headings (a "#" after any leading white space), with
// their 1-based numbers: all that `find_heading_line` looks at, kept once a text is gone.
using HeadingLines = NumberedLines;

HeadingLines heading_lines(std::string_view text);

// `find_heading_line` over the heading lines of a text (the text version reads them first).
std::uint32_t find_heading_line(const HeadingLines& headings, const Json& object);

// `find_heading_line` for the many objects of one text: the heading lines are listed once
// under the ids their "[[" annotations start with, so that an object costs the lines that
// may name it rather than every heading line. The answers are the same.
class HeadingFinder {
 public:
  explicit HeadingFinder(const HeadingLines& headings);
  std::uint32_t line_of(const Json& object) const;

 private:
  const HeadingLines& headings_;
  // The text after each "[[" up to its first ":" or "]" -> the heading lines (by index,
  // ascending) where it stands.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_id_;
};

}  // namespace zymc::workspace
