// What a load asks of the parser.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/parallel.hpp"
#include "workspace/text_source.hpp"

namespace zymc::workspace {

// Takes the finished objects of one listed file (by its place in the load's file list) as
// soon as the load has finished them, on the thread that finished them, and leaves with
// them what it wants: the load keeps nothing of them. Called once for each file that held
// objects, for several files at once through the load's parallel runner; called again,
// later in the load, for a file whose objects the load finished once more (their first
// finish guessed what the rest of the workspace decides about them, and guessed wrong):
// the later objects replace the earlier ones.
using FileObjectsTaker = std::function<void(std::size_t file, std::vector<Json>& objects)>;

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
  // Only the errors of the load are read (validation): beyond `lean`, each object keeps
  // just what the workspace checks read (its ids, kind, place, parent link and reference
  // records without their columns; the file's path is held once for all its objects
  // instead of as `__file` in each), so a large workspace is held in a fraction of the
  // memory; the objects whose fields a field reference ("[[#id.field]]") names are parsed
  // again and kept whole. Honoured by a one-off load of one root; a live workspace or a
  // composition keeps lean objects, as references may cross into objects it does not see
  // yet.
  bool checks_only = false;
  // The objects serve a language server's index, which reads their fields, ids, kind,
  // label, level, place and parent link, the types, syntax words and positions of their
  // fields and the targets of their reference records, and nothing else: the comments, the
  // label maps, the texts kept for writing a file back as it was (heading, cell and column
  // sources, code fences, element kinds of empty arrays, annotated types), the container
  // and id marks and every entry of a reference record but its "target" are left out of
  // each object as its file is parsed (the other keys keep their order). Takes the place of
  // `lean` and `checks_only`, and, as the records keep no place, of `errors_unread` too.
  bool served = false;
  // The errors of the load are not read at all (queries): the workspace-wide searches for
  // duplicate ids and broken references, which only give errors, are left out, and the
  // load's error list lacks what they would have found. With `lean`, the objects also
  // keep no reference records (`__references`), which only those searches read.
  bool errors_unread = false;
  // Where the texts of the files are read: the disk when null. It must outlive the load,
  // and a live workspace that keeps these options.
  const TextSource* source = nullptr;

  // Whether the workspace-wide searches for duplicate ids and broken references run.
  bool searches() const { return !errors_unread && !served; }

  const TextSource& text_source() const { return source != nullptr ? *source : disk_text_source(); }

  // Runs the loader's parallel steps (reading and parsing, finishing objects, the scans);
  // null runs them on the calling thread. Like `source`, it must outlive the load and a
  // live workspace that keeps these options.
  const refs::ParallelFor* parallel = nullptr;

  // Where a one-off load of one root (`load_workspace_root`, `load_listed_root`) that runs
  // no searches hands each file's objects, file by file, as it finishes them, instead of
  // listing them in its result (whose `objects` then holds at most the implicit workspace
  // object): the caller turns each file into its own form while the load goes on, and the
  // objects as the load made them never all wait at once. The readmes are read first; every
  // other file whose ids hold no "." is then finished and handed over in the job that
  // parsed it, with the workspace and namespace the readmes declare and the block ids it
  // gets when none collides. A file that the whole workspace decides otherwise about (a
  // block id taken elsewhere, a workspace declared outside a readme) is read again and
  // handed over again. Null, or any other load: every object is listed. Like `parallel`,
  // it must outlive the load.
  const FileObjectsTaker* take_files = nullptr;
};

}  // namespace zymc::workspace
