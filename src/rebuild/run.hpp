// The state of one run of the writer over a document: the objects by id, the children of
// each, what was written, the bounds on the next root and the cache of trial readings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "rebuild/heading_levels.hpp"

namespace zymc::rebuild {

// A child of an object: its id, and the map that bears it (of several maps of one id,
// the one listed at the child's place).
struct ChildRef {
  std::string id;
  const Json* map = nullptr;
};

// The link reference definitions of a document, each as written, in document order, with
// its normalised label; a run of them that cannot be taken apart (one inside a quote, say)
// has no label and goes before every text.
struct LinkDefinitionTexts {
  struct Entry {
    std::optional<std::string> label;
    std::string text;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> by_label;  // the first entry of each label
  std::vector<std::size_t> unlabeled;

  bool empty() const { return entries.empty(); }
  // The definitions that `text` and `also` may use: those whose label some bracketed text
  // of either names, and every run without a label, in document order. Costs the length of
  // the texts and of what it returns, not that of every definition.
  std::string used_by(std::string_view text, std::string_view also = {}) const;
};

// The state of one run over a document: lookup structures built once, the set of ids
// already handled and the growing output.
//
// An id borne by several maps (a document with repeated ids) does not hide the earlier
// maps: each call for the id writes the next of its maps not written yet, so that every
// map comes out at its own place. The children of such a map are those it names in a
// field (the nearest naming map before the child, else the first after it), or, when
// none names them, those that follow it in the list before the next map of the same id.
struct Run {
  std::unordered_map<std::string, const Json*> object_by_id;  // the last map of each id
  std::unordered_map<std::string, std::vector<ChildRef>> child_ids_by_parent;
  std::unordered_set<std::string> written_ids;
  std::string output;
  // Every map of each repeated id, in list order, and those of them written.
  std::unordered_map<std::string, std::vector<const Json*>> maps_of_repeated_id;
  std::unordered_set<const Json*> written_maps;
  // Per repeated id, what take() knows of its maps: how many were written, the place of the
  // first that may not be yet (every map before it was), and whether the lines of its maps
  // (all of them or none) follow their list order, so that the first root not written yet
  // has the lowest line of those left.
  struct RepeatedMaps {
    std::size_t written = 0;
    std::size_t first_unwritten = 0;
    bool lines_in_list_order = false;
  };
  std::unordered_map<std::string, RepeatedMaps> repeated_maps;
  // Children of the maps of repeated ids, by map, and the map each of them belongs to.
  std::unordered_map<const Json*, std::vector<ChildRef>> child_ids_by_map;
  std::unordered_map<const Json*, const Json*> owner_of_map;
  // What bounds the level of the next root.
  RootLevels roots;
  // The headings of a system kind that the document holds (by line, with their annotation
  // as reported), which formatting drops, and the line of the last root or text block
  // written: such a heading is written again where nothing else would end the section of
  // the root before what follows it.
  std::vector<std::pair<std::uint64_t, std::string>> skipped_headings;
  std::optional<std::uint64_t> last_root_line;
  // Every heading that opens nothing and that formatting drops, by line, with the
  // annotation that reads back as it: those of a system kind, and those under an object
  // whose id holds a dot. One that ended a child's section is written again where a
  // heading kept after the child would otherwise read back as part of it.
  std::vector<std::pair<std::uint64_t, std::string>> dropped_headings;
  // The fields whose item held blocks of its own (reported as "block_in_inline_field"),
  // by object id: those blocks are kept as a comment after the field.
  std::unordered_map<std::string, std::unordered_set<std::string>> fields_with_blocks;
  // The link reference definitions of the document being written, put before every text
  // whose reading is checked: a heading or cell kept as written may use them. And whether
  // such a text holding a link was written otherwise, which they could have changed.
  LinkDefinitionTexts link_definitions;
  bool link_text_refused = false;
  // A text whose definitions every reading takes along besides those of the text read,
  // while readings are compared that have to see the same definitions: a heading as its
  // source had it and as written from its label (which may use none of them) read back
  // alike only when each reads with the definitions of the other. See DefinitionsAlsoFor.
  std::string definitions_also_for;

  // What `document` reads as, with the document's link reference definitions it uses (and
  // those `definitions_also_for` uses) before it; nothing when that reads with an error.
  // Read through `parsed`: many cells or headings of a document are checked with the same
  // text (every empty cell of a long table, say).
  std::optional<Json> reading(const std::string& document) const;
  // The parse behind each reading (by the text read, definitions included), null when it
  // holds an error.
  mutable std::unordered_map<std::string, const Json*> readings;
  // What `document` alone parses as (standard format), errors and all. Each trial text is
  // parsed once per run: every trial reading of the writer goes through here.
  const Json& parsed(const std::string& document) const;
  mutable std::unordered_map<std::string, Json> parses;
  // Per object, the fields whose child stood after the child of a later field (see
  // child_after_heading_fields), worked out the first time it is asked for.
  mutable std::unordered_map<const Json*, std::unordered_set<std::string>> fields_after_later_children;

  Run() = default;
  // `readings` points into `parses`: a copy would point into the original's.
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The next map to write for `id`, now counted as written; nothing when the id was
  // written before or names no map. The id counts as written even then. Of several maps
  // of a repeated id, the first not written yet whose "__parent" names `parent_id` (no
  // "__parent" at all for a root, when `parent_id` is null) is taken, else the first not
  // written yet; a map that belongs to another map of `parent_id` than `parent_map` is
  // left for that one to write. With `wanted` (a map of a repeated id), that map is
  // taken, unless it was written before.
  const Json* take(const std::string& id, const std::string* parent_id, const Json* parent_map = nullptr,
                   const Json* wanted = nullptr);
  // The children of `object`, whose id is `id`, in list order; nothing when it has none.
  const std::vector<ChildRef>* children_of(const Json& object, const std::string& id) const;
};

// Sets the run's `definitions_also_for` to `text` for the life of the guard.
class DefinitionsAlsoFor {
 public:
  DefinitionsAlsoFor(Run& run, std::string text) : run_(run), saved_(std::move(run.definitions_also_for)) {
    run_.definitions_also_for = std::move(text);
  }
  ~DefinitionsAlsoFor() { run_.definitions_also_for = std::move(saved_); }
  DefinitionsAlsoFor(const DefinitionsAlsoFor&) = delete;
  DefinitionsAlsoFor& operator=(const DefinitionsAlsoFor&) = delete;

 private:
  Run& run_;
  std::string saved_;
};

}  // namespace zymc::rebuild
