#include "db/sync.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/edges.hpp"
#include "db/row_batch.hpp"
#include "db/statement.hpp"
#include "db/target_index.hpp"
#include "json/run_each.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/text_hash.hpp"
#include "unicode/unicode.hpp"

namespace zymc::db {

namespace {

// Rows are new in the emptied table unless an earlier element had the same global id;
// only those few need the engine's conflict handling.
constexpr std::string_view kInsertObjectSql =
    "INSERT INTO objects (__workspace, __namespace, __id, __kind, __label, "
    "__local_id, __file, __parent, __line, __level, data, rowid)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view kInsertObjectHead =
    "INSERT OR FAIL INTO objects (__workspace, __namespace, __id, __kind, __label, "
    "__local_id, __file, __parent, __line, __level, data, rowid)";
constexpr int kObjectColumns = 12;
constexpr std::string_view kReplaceObjectSql =
    "INSERT OR REPLACE INTO objects (__workspace, __namespace, __id, __kind, __label, "
    "__local_id, __file, __parent, __line, __level, data, rowid)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Where rows sit. A query without ORDER BY reads rows in rowid order, so the rowids are
// chosen from the list alone, never from the order the rows were written in: the list is
// cut into runs of consecutive elements that name one file; element i, at `position` in
// run `run`, has the key (run << kPositionBits) | position; its row takes the rowid key + 1
// and its edges the rowids from (key << kEdgeBits) + 1 up. A change that rewrites whole
// runs, and keeps the others and their order, then writes its rows where a full sync puts
// them and leaves every other row where it is. A list with more runs, or longer runs, than
// the bits hold, or an element with more edges, gets sequential rowids instead (element
// i's row at i + 1, edges numbered in the order written); a change to it is written whole.
constexpr int kRunBits = 20;
constexpr int kPositionBits = 22;
constexpr int kEdgeBits = 20;
static_assert(kRunBits + kPositionBits + kEdgeBits <= 62);

std::string_view file_text(const Json& object) {
  if (!object.is_object()) return {};
  const auto it = object.find(keys::kFile);
  if (it == object.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

// The rowids of a list's rows and edges.
struct Placement {
  RowLayout layout;
  std::vector<std::int64_t> keys;  // each element's key
  std::vector<std::size_t> runs;   // each element's run

  std::int64_t row_rowid(std::size_t i) const { return keys[i] + 1; }
  std::int64_t edges_first(std::size_t i) const { return (keys[i] << kEdgeBits) + 1; }
  std::int64_t edges_end(std::size_t i) const { return ((keys[i] + 1) << kEdgeBits) + 1; }

  void make_sequential() {
    layout.sparse = false;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::int64_t>(i);
  }
};

template <class List>
Placement place(const List& objects) {
  Placement p;
  p.keys.resize(objects.size());
  p.runs.resize(objects.size());
  std::string_view previous;
  bool fits = true;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string_view file = objects.file(i);
    if (i == 0 || file != previous) {
      p.layout.files.emplace_back(file);
      p.layout.counts.push_back(0);
      previous = file;
    }
    const std::size_t run = p.layout.files.size() - 1;
    std::size_t& position = p.layout.counts.back();
    fits = fits && run < (std::size_t{1} << kRunBits) && position < (std::size_t{1} << kPositionBits);
    p.runs[i] = run;
    p.keys[i] = static_cast<std::int64_t>((run << kPositionBits) | position);
    ++position;
  }
  p.layout.known = true;
  p.layout.sparse = true;
  if (!fits) p.make_sequential();
  return p;
}

// True when the change from the list laid out as `before` to `p`'s list (what left:
// `removed`; what entered: `added`) leaves every row it does not rewrite at its rowid: the
// runs are the same files in the same order, and the runs of every file that changed are
// entered whole in place of all that the file held (a file may hold several runs, as in a
// list ordered by id), while the other runs are untouched.
bool fits_in_place(const RowLayout& before, const Placement& p, std::span<const Json> removed,
                   std::span<const std::size_t> added) {
  if (!before.known || !before.sparse || !p.layout.sparse || before.files != p.layout.files) return false;
  const std::size_t runs = p.layout.files.size();
  std::vector<std::size_t> added_in(runs, 0);
  for (std::size_t i : added) {
    if (i >= p.runs.size()) return false;
    ++added_in[p.runs[i]];
  }
  // What each changed file held before and no longer holds; a file with something added
  // is changed too.
  std::unordered_map<std::string_view, std::size_t> left;
  for (const Json& object : removed) ++left[file_text(object)];
  for (std::size_t r = 0; r < runs; ++r) {
    if (added_in[r] != 0) left.try_emplace(p.layout.files[r], 0);
  }
  for (std::size_t r = 0; r < runs; ++r) {
    const auto changed = left.find(p.layout.files[r]);
    if (changed == left.end()) {
      if (before.counts[r] != p.layout.counts[r]) return false;
      continue;
    }
    if (added_in[r] != p.layout.counts[r] || changed->second < before.counts[r]) return false;
    changed->second -= before.counts[r];
  }
  for (const auto& entry : left) {
    if (entry.second != 0) return false;
  }
  return true;
}


std::optional<std::string_view> as_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.get_ref<const std::string&>());
}

// An integer that fits a signed 64-bit integer; numbers with a fraction or exponent form
// and texts do not count.
std::optional<std::int64_t> as_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Appends a JSON string as the program's printer writes it. Texts that need no escaping
// (no control character, quote or backslash, and valid UTF-8) are copied as they are.
void append_json_string(std::string& out, const std::string& text) {
  bool ascii = true;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\') {
      json::dump_to(out, Json(text), false);
      return;
    }
    if (u >= 0x80) ascii = false;
  }
  if (!ascii && !unicode::is_valid_utf8(text)) {
    json::dump_to(out, Json(text), false);
    return;
  }
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

// What one element contributes to its row, read in one pass over its keys.
struct ObjectRow {
  bool is_map = false;
  std::optional<std::string_view> workspace, ns, id, kind, label, local_id, file, parent;
  std::optional<std::int64_t> line, level;
  std::string data;
  std::string global_id;

  // Forgets the previous element, keeping the capacity of the texts.
  void reset() {
    is_map = false;
    workspace = ns = id = kind = label = local_id = file = parent = std::nullopt;
    line = level = std::nullopt;
    data.clear();
    global_id.clear();
  }

  std::string_view workspace_text() const { return syntax::unwrap_reference(workspace.value_or("")); }
  std::string_view ns_text() const { return syntax::unwrap_reference(ns.value_or("")); }
  std::string_view id_text() const { return id.value_or(""); }
};

// Reads an element's keys into `row`; its `data` only `with_data`.
void read_object(const Json& object, ObjectRow& row, bool with_data = true) {
  if (!object.is_object()) {
    row.data = "{}";
  } else {
    row.is_map = true;
    row.data.push_back('{');
    for (const auto& [key, value] : object.items()) {
      if (!keys::is_system_key(key)) {
        if (!with_data) continue;
        if (row.data.size() > 1) row.data.push_back(',');
        append_json_string(row.data, key);
        row.data.push_back(':');
        if (value.is_string()) {
          append_json_string(row.data, value.get_ref<const std::string&>());
        } else {
          json::dump_to(row.data, value, false);
        }
        continue;
      }
      std::string_view k = std::string_view(key).substr(2);
      if (k == "workspace") row.workspace = as_text(value);
      else if (k == "namespace") row.ns = as_text(value);
      else if (k == "id") row.id = as_text(value);
      else if (k == "kind") row.kind = as_text(value);
      else if (k == "label") row.label = as_text(value);
      else if (k == "local_id") row.local_id = as_text(value);
      else if (k == "file") row.file = as_text(value);
      else if (k == "parent") row.parent = as_text(value);
      else if (k == "line") row.line = as_integer(value);
      else if (k == "level") row.level = as_integer(value);
    }
    row.data.push_back('}');
  }
  append_global_id(row.global_id, row.workspace_text(), row.ns_text(), row.id_text());
}

// A list of objects as the writers read it: held in a span, or stored elsewhere and decoded
// an element at a time. Either one gives an element's `__file`, reads its row (the texts
// viewed there stay valid as long as the list does) and gives the element itself, which
// `held` keeps (when it is decoded) until it is cleared.
struct HeldObjects {
  std::span<const Json> items;
  std::size_t size() const { return items.size(); }
  std::string_view file(std::size_t i) const { return file_text(items[i]); }
  void read(std::size_t i, ObjectRow& row, bool with_data) const { read_object(items[i], row, with_data); }
  const Json& element(std::size_t i, std::vector<Json>&) const { return items[i]; }
  std::optional<std::string_view> text(std::size_t i, std::string_view key) const {
    if (!items[i].is_object()) return std::nullopt;
    const auto it = items[i].find(key);
    return it == items[i].end() ? std::nullopt : as_text(*it);
  }
};
struct DecodedAsRead {
  const StoredObjects& items;
  std::size_t size() const { return items.size(); }
  std::string_view file(std::size_t i) const { return items.text(i, keys::kFile).value_or(std::string_view()); }
  void read(std::size_t i, ObjectRow& row, bool with_data) const {
    if (with_data) read_object(items.object(i), row);
    // The texts from the list itself, where they stay.
    row.is_map = true;
    row.workspace = items.text(i, keys::kWorkspace);
    row.ns = items.text(i, keys::kNamespace);
    row.id = items.text(i, keys::kId);
    row.kind = items.text(i, keys::kKind);
    row.label = items.text(i, keys::kLabel);
    row.local_id = items.text(i, keys::kLocalId);
    row.file = items.text(i, keys::kFile);
    row.parent = items.text(i, keys::kParent);
    row.global_id.clear();
    append_global_id(row.global_id, row.workspace_text(), row.ns_text(), row.id_text());
  }
  const Json& element(std::size_t i, std::vector<Json>& held) const { return held.emplace_back(items.object(i)); }
  std::optional<std::string_view> text(std::size_t i, std::string_view key) const { return items.text(i, key); }
};

// The bytes of text the row of an element holds, its global id included.
std::size_t row_text_bytes(const ObjectRow& row) {
  std::size_t bytes = row.data.size() + row.global_id.size();
  for (const auto& text : {row.workspace, row.ns, row.id, row.kind, row.label, row.local_id, row.file, row.parent}) {
    if (text) bytes += text->size();
  }
  return bytes;
}

// Hands the values of an element's row to `put`, in the order of the insert statements'
// columns: texts as optional views, integers as optional integers (absent gives NULL).
template <class Put>
void put_object_values(const ObjectRow& row, std::int64_t rowid, Put&& put) {
  std::optional<std::string_view> parent;
  if (row.parent) parent = syntax::unwrap_reference(*row.parent);
  using Text = std::optional<std::string_view>;
  using Integer = std::optional<std::int64_t>;
  put(Text(row.workspace_text()));
  put(Text(row.ns_text()));
  put(Text(row.id_text()));
  put(Text(row.kind));
  put(Text(row.label));
  put(Text(row.local_id));
  put(Text(row.file));
  put(Text(parent));
  put(Integer(row.line));
  put(Integer(row.level));
  put(Text(row.data));
  put(Integer(rowid));
}

Status insert_object(Statement& stmt, const ObjectRow& row, std::int64_t rowid) {
  ResetOnExit reset(stmt);
  Status st;
  int index = 0;
  put_object_values(row, rowid, [&](auto value) {
    ++index;
    if (!st) return;
    if (!value) {
      st = stmt.bind_null(index);
    } else if constexpr (std::is_same_v<decltype(value), std::optional<std::string_view>>) {
      st = stmt.bind_text(index, *value);
    } else {
      st = stmt.bind_int64(index, *value);
    }
  });
  if (!st) return st;
  if (auto stepped = stmt.step(); !stepped) return fail(stepped.error());
  return {};
}

// Adds an element's row to `batch`.
Status add_object(RowBatch& batch, const ObjectRow& row, std::int64_t rowid) {
  put_object_values(row, rowid, [&](auto value) {
    if (!value) {
      batch.add_null();
    } else if constexpr (std::is_same_v<decltype(value), std::optional<std::string_view>>) {
      batch.add_text(*value);
    } else {
      batch.add_integer(*value);
    }
  });
  return batch.end_row();
}

// Stable storage for texts that views point at: chunks are never moved or freed early.
class TextArena {
 public:
  std::string_view keep(const std::string& text) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < text.size()) {
      chunks_.emplace_back();
      chunks_.back().reserve(std::max<std::size_t>(kChunk, text.size()));
    }
    std::string& chunk = chunks_.back();
    std::size_t at = chunk.size();
    chunk.append(text);  // within capacity: the chunk's buffer stays where it is
    return std::string_view(chunk).substr(at, text.size());
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::vector<std::string> chunks_;
};

// What the edges pass needs of one element, after its row is written.
struct Source {
  std::string_view global_id, workspace, ns;
  bool has_edges = false;  // a map with a text id
  bool repeats = false;    // another element has the same global id
};

// Records element `i`, whose row is `row`, in `sources` and `targets`. When its global id
// repeats an earlier element's, both are marked and the earlier position is returned.
// `elements`, when given, lists the element of each row `targets` holds (it holds every
// element's otherwise), this one's added here.
std::optional<std::size_t> add_source(std::vector<Source>& sources, std::size_t i, const ObjectRow& row,
                                      TextArena& arena, TargetIndex& targets,
                                      std::vector<std::size_t>* elements = nullptr) {
  if (elements != nullptr) elements->push_back(i);
  Source& source = sources[i];
  source.global_id = arena.keep(row.global_id);
  source.workspace = row.workspace_text();
  source.ns = row.ns_text();
  source.has_edges = row.is_map && row.id.has_value();
  auto replaced = targets.add_row(source.global_id, source.workspace, source.ns, row.id_text(), row.local_id);
  if (replaced) {
    if (elements != nullptr) replaced = (*elements)[*replaced];
    sources[*replaced].repeats = true;
    source.repeats = true;
  }
  return replaced;
}

// Elements whose rows, or edges, are made side by side before they are written, at a time:
// what one such slice gives is held at once.
constexpr std::size_t kSlice = 64 * RowBatch::kRows;
// Elements a job of such a slice takes.
constexpr std::size_t kPerJob = 256;

// The jobs of the slice that starts at `first` of `total` positions.
std::size_t jobs_of_slice(std::size_t first, std::size_t total) {
  const std::size_t count = first < total ? std::min(kSlice, total - first) : 0;
  return (count + kPerJob - 1) / kPerJob;
}

// Goes through `total` positions a slice at a time. make(buffer, first, j, begin, end)
// makes, into buffer 0 or 1, what job j of the slice that starts at `first` gives: the
// positions first + begin up to first + end (at most kPerJob of them). write(buffer, first,
// count) hands a made slice to the engine, slices in order. With `parallel`, each slice is
// made there while the one before it is written (by one of the threads, one slice at a
// time), so that the engine does not wait for the slices to be made; a buffer is never made
// while it is written.
template <class Make, class Write>
Status write_in_slices(const json::ParallelRun* parallel, std::size_t total, Make&& make, Write&& write) {
  auto make_job = [&](std::size_t buffer, std::size_t first, std::size_t j) {
    const std::size_t count = std::min(kSlice, total - first);
    make(buffer, first, j, j * kPerJob, std::min(count, (j + 1) * kPerJob));
  };
  json::run_each(parallel, jobs_of_slice(0, total), [&](std::size_t j) { make_job(0, 0, j); });
  Status written;
  std::size_t buffer = 0;
  for (std::size_t first = 0; first < total; first += kSlice, buffer ^= 1) {
    const std::size_t count = std::min(kSlice, total - first);
    const std::size_t next = first + count;
    json::run_each(parallel, 1 + jobs_of_slice(next, total), [&](std::size_t k) {
      if (k == 0) {
        written = write(buffer, first, count);
      } else {
        make_job(buffer ^ 1, next, k - 1);
      }
    });
    if (!written) return written;
  }
  return {};
}

// Writes the edges of the elements with edges for which `wanted(source)` holds, in order,
// at the rowids `p` gives them, resolving their targets through `targets` (which describes
// every row). Sets `overflowed` when an element has more edges than its rowids hold. With
// `parallel`, the edges of each slice are found side by side there (`wanted` must then be
// safe to call from several threads) while those of the slice before are written.
template <class List, class Wanted>
Status write_edges(sqlite3* conn, const List& objects, const std::vector<Source>& sources,
                   const TargetIndex& targets, const Placement& p, bool& overflowed, Wanted&& wanted,
                   const json::ParallelRun* parallel = nullptr) {
  RowBatch insert_edges(conn, std::string(kInsertEdgeHead), kEdgeColumns);
  auto insert_or_ignore_stmt = Statement::prepare(conn, kInsertEdgeOrIgnoreSql);
  if (!insert_or_ignore_stmt) return fail(insert_or_ignore_stmt.error());
  EdgeWriter edges(insert_edges, *insert_or_ignore_stmt);
  if (parallel != nullptr) targets.build_lookups(parallel);

  // What a job found: the edges of its elements in order, and where each element's end.
  struct Found {
    std::vector<FoundEdge> edges;
    std::vector<std::size_t> ends;
    std::vector<Json> held;  // the elements the edges view, when decoded for them
  };
  std::vector<Found> found[2];
  found[0].resize(jobs_of_slice(0, objects.size()));
  found[1].resize(found[0].size());
  auto find_edges = [&](std::size_t buffer, std::size_t first, std::size_t j, std::size_t begin, std::size_t end) {
    Found& f = found[buffer][j];
    f.edges.clear();
    f.ends.clear();
    f.held.clear();
    EdgeFinder finder(targets);
    for (std::size_t i = first + begin; i < first + end; ++i) {
      const Source& source = sources[i];
      if (source.has_edges && wanted(source)) {
        for (const auto& [field, value] : objects.element(i, f.held).items()) {
          if (!keys::is_system_key(field)) finder.find_field_edges(field, value, source.workspace, source.ns, f.edges);
        }
      }
      f.ends.push_back(f.edges.size());
    }
  };
  auto write = [&](std::size_t buffer, std::size_t first, std::size_t count) -> Status {
    std::size_t i = first;
    for (std::size_t j = 0; j < jobs_of_slice(first, first + count); ++j) {
      const Found& f = found[buffer][j];
      std::size_t e = 0;
      for (std::size_t end : f.ends) {
        const Source& source = sources[i];
        if (e != end && p.layout.sparse) edges.set_rowids(p.edges_first(i), p.edges_end(i));
        for (; e < end; ++e) {
          if (auto st = edges.write(source.global_id, f.edges[e], source.repeats); !st) {
            overflowed = edges.overflowed();
            return st;
          }
        }
        ++i;
      }
    }
    return {};
  };
  if (auto st = write_in_slices(parallel, objects.size(), find_edges, write); !st) return st;
  return insert_edges.flush();
}

// Writes the rows of `objects` in place of every row; sets `longest_row` to the most bytes
// of text one of them holds.
template <class List>
Status write_everything(sqlite3* conn, const List& objects, Placement& p, std::size_t& longest_row,
                        const json::ParallelRun* parallel = nullptr) {
  // Edges first: enforced foreign keys forbid deleting objects that edges still name.
  if (auto st = exec_batch(conn, "DELETE FROM edges; DELETE FROM objects;"); !st) return st;
  longest_row = 0;

  RowBatch insert_objects(conn, std::string(kInsertObjectHead), kObjectColumns);
  Statement replace_stmt;

  // The arena and the objects hold every text that the sources and the index view.
  TextArena arena;
  std::vector<Source> sources(objects.size());
  TargetIndex targets;
  targets.reserve(objects.size());
  std::vector<ObjectRow> rows[2];
  rows[0].resize(std::min(objects.size(), kSlice));
  rows[1].resize(rows[0].size());
  auto read_rows = [&](std::size_t buffer, std::size_t first, std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      rows[buffer][k].reset();
      objects.read(first + k, rows[buffer][k], true);
    }
  };
  auto write_rows = [&](std::size_t buffer, std::size_t first, std::size_t count) -> Status {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t i = first + k;
      const ObjectRow& row = rows[buffer][k];
      longest_row = std::max(longest_row, row_text_bytes(row));
      if (!add_source(sources, i, row, arena, targets)) {
        if (auto st = add_object(insert_objects, row, p.row_rowid(i)); !st) return st;
        continue;
      }
      // The row replaces an earlier one, which must be written first.
      if (auto st = insert_objects.flush(); !st) return st;
      if (replace_stmt.empty()) {
        auto prepared = Statement::prepare(conn, kReplaceObjectSql);
        if (!prepared) return fail(prepared.error());
        replace_stmt = std::move(prepared).value();
      }
      if (auto st = insert_object(replace_stmt, row, p.row_rowid(i)); !st) return st;
    }
    // The buffer is made again two slices on.
    return insert_objects.flush();
  };
  if (auto st = write_in_slices(parallel, objects.size(), read_rows, write_rows); !st) return st;

  bool overflowed = false;
  Status st =
      write_edges(conn, objects, sources, targets, p, overflowed, [](const Source&) { return true; }, parallel);
  if (!st && overflowed && p.layout.sparse) {
    p.make_sequential();
    return write_everything(conn, objects, p, longest_row, parallel);
  }
  return st;
}

// What the edges of the index depend on when some objects change: the ids and local ids of
// the changed objects. A reference whose id (or the part before its last ".") is none of
// them finds the same target before and after the change.
class ChangedIds {
 public:
  void add(const ObjectRow& row) {
    if (!row.is_map) return;
    texts_.emplace(row.id_text());
    if (row.local_id) texts_.emplace(*row.local_id);
  }

  // True when a reference of `object`'s user fields may find another target now.
  bool mentioned_by(const Json& object, TextReferences& references) const {
    bool found = false;
    for_each_looked_up(object, references, [&](std::string_view id) {
      found = texts_.contains(id);
      return found;
    });
    return found;
  }

  // Calls `look(id)` for every id through which a reference of `object`'s user fields is
  // resolved (its id, and the part before its last "."), until it returns true.
  template <class Look>
  static void for_each_looked_up(const Json& object, TextReferences& references, Look&& look) {
    bool done = false;
    for (const auto& [field, value] : object.items()) {
      if (keys::is_system_key(field)) continue;
      for_each_field_text(value, [&](std::string_view text) {
        if (done) return;
        for (const TextReferences::Item& item : references.read(text)) {
          const std::string_view id = syntax::split_reference_target(item.target).id;
          const std::size_t dot = id.rfind('.');
          if (look(id) || (dot != std::string_view::npos && look(id.substr(0, dot)))) {
            done = true;
            return;
          }
        }
      });
      if (done) return;
    }
  }

 private:
  std::unordered_set<std::string, text::TextHash, std::equal_to<>> texts_;
};

using TextSet = std::unordered_set<std::string, text::TextHash, std::equal_to<>>;

// Reads the texts of element `i` that its global id and the target lookups use.
template <class List>
void read_keys(const List& objects, std::size_t i, ObjectRow& row) {
  row.reset();
  row.workspace = objects.text(i, keys::kWorkspace);
  row.ns = objects.text(i, keys::kNamespace);
  row.id = objects.text(i, keys::kId);
  row.local_id = objects.text(i, keys::kLocalId);
}

// Writes what changed; raises `longest_row` to the most bytes of text a row written holds
// (or sets it, when everything is written again).
template <class List>
Status write_changes(sqlite3* conn, const List& objects, std::span<const Json> removed,
                     std::span<const std::size_t> added, const RowLayout& before, Placement& p,
                     std::size_t& longest_row) {
  if (!fits_in_place(before, p, removed, added)) return write_everything(conn, objects, p, longest_row);

  // The global ids whose rows change, and the ids that the edges may have looked up.
  std::unordered_set<std::string, text::TextHash, std::equal_to<>> changed_rows;
  ChangedIds changed_ids;
  ObjectRow row;
  for (const Json& object : removed) {
    row.reset();
    read_object(object, row, false);
    changed_rows.insert(row.global_id);
    changed_ids.add(row);
  }
  for (std::size_t i : added) {
    if (i >= objects.size()) continue;
    row.reset();
    objects.read(i, row, false);
    changed_rows.insert(row.global_id);
    changed_ids.add(row);
  }

  // The rows written again and the sources whose edges are: the rows of the changed global
  // ids, and every object with a reference that may now find another target (`rewritten`,
  // by global id). The target lookups those edges make read only the rows of the ids (or
  // local ids) they look up: the target index holds those rows, and the rows of the
  // rewritten sources' ids (which tell whether a source's global id repeats). Two rows of
  // different ids have one global id only when one id holds a ":" (the other is the end of
  // it, after a ":"): then every row goes into the index, as in a full sync.
  TextArena arena;
  std::vector<Source> sources(objects.size());
  TargetIndex targets;
  std::unordered_map<std::string_view, std::size_t> last_of_changed;
  std::unordered_set<std::string_view> rewritten(changed_rows.begin(), changed_rows.end());
  {
    TextSet changed_row_ids;  // the ids of the changed global ids' rows
    for (const Json& object : removed) {
      row.reset();
      read_object(object, row, false);
      changed_row_ids.emplace(row.id_text());
    }
    for (std::size_t i : added) {
      if (i < objects.size()) changed_row_ids.emplace(objects.text(i, keys::kId).value_or(std::string_view()));
    }
    bool every_row = false;
    std::vector<std::string_view> ids(objects.size());  // each element's id ("" without one)
    std::vector<std::pair<std::size_t, std::string_view>> local_ids;  // of the elements with one
    std::vector<std::size_t> mentions;  // the elements whose references may find another target
    TextReferences references;
    std::vector<Json> held;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::optional<std::string_view> id = objects.text(i, keys::kId);
      if (const auto local = objects.text(i, keys::kLocalId)) local_ids.emplace_back(i, *local);
      if (!id) continue;
      ids[i] = *id;
      every_row = every_row || id->find(':') != std::string_view::npos;
      if (changed_row_ids.contains(*id)) {
        read_keys(objects, i, row);
        append_global_id(row.global_id, row.workspace_text(), row.ns_text(), row.id_text());
        if (changed_rows.contains(row.global_id)) continue;
      }
      held.clear();
      if (changed_ids.mentioned_by(objects.element(i, held), references)) mentions.push_back(i);
    }
    // The ids whose rows the target index holds, and the ids that the rewritten sources'
    // references look up (as ids or local ids). A rewritten source's id is a changed row's
    // or a mentioning element's.
    TextSet row_ids(changed_row_ids.begin(), changed_row_ids.end());
    for (std::size_t i : mentions) row_ids.emplace(ids[i]);
    TextSet looked_up;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!row_ids.contains(ids[i])) continue;
      held.clear();
      ChangedIds::for_each_looked_up(objects.element(i, held), references, [&](std::string_view id) {
        looked_up.emplace(id);
        return false;
      });
    }
    row_ids.insert(looked_up.begin(), looked_up.end());
    // A row found by its local id holds its place among the rows of its global id.
    std::vector<char> by_local(objects.size(), 0);
    for (const auto& [i, local] : local_ids) {
      if (!looked_up.contains(local)) continue;
      by_local[i] = 1;
      row_ids.emplace(ids[i]);
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (every_row || by_local[i] || row_ids.contains(ids[i])) kept.push_back(i);
    }
    targets.reserve(kept.size());
    std::vector<std::size_t> elements;
    elements.reserve(kept.size());
    for (std::size_t i : kept) {
      read_keys(objects, i, row);
      // Only an element with a text id has edges, map or not.
      row.is_map = true;
      append_global_id(row.global_id, row.workspace_text(), row.ns_text(), row.id_text());
      add_source(sources, i, row, arena, targets, &elements);
      if (changed_rows.contains(sources[i].global_id)) last_of_changed[sources[i].global_id] = i;
    }
    for (std::size_t i : mentions) rewritten.insert(sources[i].global_id);
  }
  // Edges go first, so that no row that loses its place is still named by one.
  {
    auto stmt = Statement::prepare(conn, "DELETE FROM edges WHERE source_id = ?1");
    if (!stmt) return fail(stmt.error());
    for (std::string_view source : rewritten) {
      ResetOnExit reset(*stmt);
      if (auto st = stmt->bind_text(1, source); !st) return st;
      if (auto stepped = stmt->step(); !stepped) return fail(stepped.error());
    }
  }
  {
    auto stmt = Statement::prepare(conn, "DELETE FROM objects WHERE __global_id = ?1");
    if (!stmt) return fail(stmt.error());
    for (const std::string& global_id : changed_rows) {
      ResetOnExit reset(*stmt);
      if (auto st = stmt->bind_text(1, global_id); !st) return st;
      if (auto stepped = stmt->step(); !stepped) return fail(stepped.error());
    }
  }
  {
    // The row of a global id holds its last element, as after a full sync.
    std::vector<std::size_t> rows;
    rows.reserve(last_of_changed.size());
    for (const auto& entry : last_of_changed) rows.push_back(entry.second);
    std::sort(rows.begin(), rows.end());
    auto insert_stmt = Statement::prepare(conn, kInsertObjectSql);
    if (!insert_stmt) return fail(insert_stmt.error());
    for (std::size_t i : rows) {
      row.reset();
      objects.read(i, row, true);
      longest_row = std::max(longest_row, row_text_bytes(row));
      if (auto st = insert_object(*insert_stmt, row, p.row_rowid(i)); !st) return st;
    }
  }

  bool overflowed = false;
  Status st = write_edges(conn, objects, sources, targets, p, overflowed,
                          [&](const Source& source) { return rewritten.contains(source.global_id); });
  if (!st && overflowed) {
    p.make_sequential();
    return write_everything(conn, objects, p, longest_row);
  }
  return st;
}

// Runs `write` inside a savepoint: every row is written or none.
template <class Write>
Status in_savepoint(sqlite3* conn, Write&& write) {
  // A savepoint rather than BEGIN, so that a sync also works inside a transaction that a
  // caller's own SQL left open.
  if (auto st = exec_batch(conn, "SAVEPOINT zymc_sync"); !st) return st;
  Status written = write();
  if (written) {
    if (auto st = exec_batch(conn, "RELEASE zymc_sync"); !st) {
      (void)exec_batch(conn, "ROLLBACK TO zymc_sync; RELEASE zymc_sync");
      return st;
    }
    return {};
  }
  (void)exec_batch(conn, "ROLLBACK TO zymc_sync; RELEASE zymc_sync");
  return written;
}

// Turns the connection's foreign-key checks off for its lifetime when they are on and no
// transaction is open, and back on at its end.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(sqlite3* conn) {
    int on = 0;
    if (sqlite3_get_autocommit(conn) == 0 ||
        sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &on) != SQLITE_OK || on == 0) {
      return;
    }
    if (sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_FKEY, 0, &on) == SQLITE_OK && on == 0) conn_ = conn;
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    int on = 0;
    if (conn_ != nullptr) sqlite3_db_config(conn_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
  }

 private:
  sqlite3* conn_ = nullptr;
};

}  // namespace

std::string user_fields_json(const Json& object) {
  ObjectRow row;
  read_object(object, row);
  return std::move(row.data);
}

namespace {

template <class List>
Status sync_list(IndexDb& db, const List& objects, const json::ParallelRun* parallel) {
  sqlite3* conn = db.handle();
  Placement p = place(objects);
  // Every edge names rows that the same build wrote (the writer resolves its targets
  // through the rows written), so the engine's foreign-key checks of the rebuilt tables
  // cannot fail and are left out. The setting can only change between transactions: a
  // build inside a caller's open transaction keeps the checks.
  ForeignKeysOff unchecked(conn);
  std::size_t longest_row = 0;
  Status st = in_savepoint(conn, [&] { return write_everything(conn, objects, p, longest_row, parallel); });
  if (st) {
    db.row_layout() = std::move(p.layout);
    db.longest_row() = longest_row;
  }
  return st;
}

template <class List>
Status sync_list_changes(IndexDb& db, const List& objects, std::span<const Json> removed,
                         std::span<const std::size_t> added) {
  sqlite3* conn = db.handle();
  Placement p = place(objects);
  std::size_t longest_row = db.longest_row();
  Status st = in_savepoint(
      conn, [&] { return write_changes(conn, objects, removed, added, db.row_layout(), p, longest_row); });
  if (st) {
    db.row_layout() = std::move(p.layout);
    db.longest_row() = longest_row;
  }
  return st;
}

}  // namespace

Status sync_objects(IndexDb& db, std::span<const Json> objects, const json::ParallelRun* parallel) {
  return sync_list(db, HeldObjects{objects}, parallel);
}

Status sync_objects(IndexDb& db, const StoredObjects& objects, const json::ParallelRun* parallel) {
  return sync_list(db, DecodedAsRead{objects}, parallel);
}

Status sync_object_changes(IndexDb& db, std::span<const Json> objects, std::span<const Json> removed,
                           std::span<const std::size_t> added) {
  return sync_list_changes(db, HeldObjects{objects}, removed, added);
}

Status sync_object_changes(IndexDb& db, const StoredObjects& objects, std::span<const Json> removed,
                           std::span<const std::size_t> added) {
  return sync_list_changes(db, DecodedAsRead{objects}, removed, added);
}

bool object_changes_fit_in_place(IndexDb& db, const StoredObjects& objects, std::span<const Json> removed,
                                 std::span<const std::size_t> added) {
  return fits_in_place(db.row_layout(), place(DecodedAsRead{objects}), removed, added);
}

}  // namespace zymc::db
