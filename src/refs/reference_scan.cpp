/*
 * Checks the references written in objects and reports those that are broken or ambiguous. The
 * possible targets are first turned into tables that group object indices by id and by local id;
 * each reference is then parsed and looked up by id, by local id and last as "owner.field". The
 * tables are built once and only read afterwards, so one scanner can serve several threads. Views
 * and pointers into the objects run through all of this, so the objects and their keys must
 * outlive the scanner; the reported issues own their texts.
 */
#include "refs/reference_scan.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <optional>
#include <unordered_set>
#include <utility>

#include "json/json.hpp"
#include "json/run_each.hpp"
#include "refs/object_keys.hpp"
#include "refs/parallel.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/string_index.hpp"
#include "unicode/unicode.hpp"

namespace zymc::refs {

using text::StringIndex;

namespace {

// The texts are views into the object's JSON values, so a candidate must not outlive the object.
struct Candidate {
  std::string_view file;
  std::string_view kind;  // "__Object" when the object has no kind
  std::string_view ns;    // unwrapped
  std::string_view workspace;
  std::uint32_t line = 0;
  std::string_view id;  // filled for local-id candidates
};

// Numbers for distinct texts, made side by side: the texts are split by the top bits of
// their hashes into shards, each numbered in object order by a StringIndex of its own on
// its own thread; a text's number is its shard's first number plus its number there.
class ShardedIndex {
 public:
  // Numbers the text of every object i for which hash_of(i) gives a hash (text_of(i) is
  // then its text, which must outlive the index) into numbers[i]; the others' entries are
  // left as they are.
  template <class HashOf, class TextOf>
  void build(const ParallelFor* parallel, std::size_t n, HashOf&& hash_of, TextOf&& text_of,
             std::vector<std::uint32_t>& numbers) {
    // The objects of each shard, range by range, so that each shard reads only its own.
    constexpr std::size_t kRange = 8192;
    // Rounds up, so that a last, shorter range is counted too; no objects give no ranges.
    const std::size_t ranges = (n + kRange - 1) / kRange;
    std::vector<std::vector<std::uint32_t>> members(ranges * kShards);
    for_each_range(parallel, n, kRange, [&](std::size_t begin, std::size_t end) {
      // The list of range r and shard s is members[r * kShards + s]. Object 20000 lies in range 2,
      // whose 16 lists start at 32. A task writes only the lists of its own range, so no lock is
      // needed.
      std::vector<std::uint32_t>* lists = &members[begin / kRange * kShards];
      for (std::size_t i = begin; i < end; ++i) {
        const std::optional<std::size_t> hash = hash_of(i);
        if (hash) lists[shard_of(*hash)].push_back(static_cast<std::uint32_t>(i));
      }
    });
    shards_.assign(kShards, StringIndex());
    // An object is in one shard at most, so no two tasks write the same entry of `numbers`. Going
    // through the ranges in order numbers the texts in object order, whichever thread runs the
    // shard.
    json::run_each(parallel, kShards, [&](std::size_t shard) {
      // Counts the shard's objects, repeated texts included, so this is an upper bound on its
      // distinct texts.
      std::size_t count = 0;
      for (std::size_t r = 0; r < ranges; ++r) count += members[r * kShards + shard].size();
      StringIndex index(count);
      for (std::size_t r = 0; r < ranges; ++r) {
        // The hash is present here, because only objects that gave one were put into `members`.
        for (std::uint32_t i : members[r * kShards + shard]) numbers[i] = index.add(text_of(i), *hash_of(i));
      }
      shards_[shard] = std::move(index);
    });
    first_.assign(kShards + 1, 0);
    for (std::size_t shard = 0; shard < kShards; ++shard) {
      // Keeps the numbers below UINT32_MAX, which the group lists use for "no group", and keeps
      // the sums within 32 bits.
      if (first_[shard] + shards_[shard].size() >= UINT32_MAX) throw std::length_error("too many distinct texts");
      // A running total: shards with 3, 0 and 2 texts start at 0, 3 and 3, so number 1 of the
      // third shard becomes 4.
      first_[shard + 1] = first_[shard] + static_cast<std::uint32_t>(shards_[shard].size());
    }
    // Turns the numbers within a shard into overall numbers. This has to wait until all shards are
    // done, since a shard's start depends on the sizes of those before it.
    for_each_range(parallel, n, kRange, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (const std::optional<std::size_t> hash = hash_of(i)) numbers[i] += first_[shard_of(*hash)];
      }
    });
  }

  // Gives the number that `build` assigned, or nothing for an unknown text. The hash must be made
  // by the same function as the hashes given to `build`, or the search goes to the wrong shard.
  std::optional<std::uint32_t> find(std::string_view text) const {
    // Before `build` there are no shards to look in.
    if (shards_.empty()) return std::nullopt;
    const std::size_t hash = StringIndex::hash_of(text);
    const std::size_t shard = shard_of(hash);
    const std::optional<std::uint32_t> number = shards_[shard].find(text, hash);
    if (!number) return std::nullopt;
    return first_[shard] + *number;
  }

  // How many distinct texts there are; their numbers are 0 .. size() - 1.
  std::size_t size() const { return first_.empty() ? 0 : first_.back(); }

 private:
  static constexpr unsigned kShardBits = 4;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
  // The top bits: a StringIndex places texts by the low ones.
  static std::size_t shard_of(std::size_t hash) {
    // With a 64-bit size_t this shifts by 60 and leaves a shard number from 0 to 15.
    return hash >> (std::numeric_limits<std::size_t>::digits - kShardBits);
  }

  // Empty until `build` runs, then one index per shard.
  std::vector<StringIndex> shards_;
  // The first number of each shard, followed by one more entry that holds the total.
  std::vector<std::uint32_t> first_;
};

// Object indices grouped by a text, each group in object order: `index` numbers the
// texts, and group g is items[offsets[g] .. offsets[g + 1]).
struct Groups {
  // Borrowed: the index must stay at its address for as long as the groups are used.
  const ShardedIndex* index = nullptr;
  // One entry more than there are groups, so that the last group has an end as well.
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> items;

  // An unknown text gives an empty span. So does a known text whose group has no members, such as
  // an id that only parsing errors carry when looked up in `by_id`. The span points into `items`.
  std::span<const std::uint32_t> find(std::string_view text) const {
    const std::optional<std::uint32_t> g = index->find(text);
    if (!g.has_value() || *g + 1 >= offsets.size()) return {};
    return std::span<const std::uint32_t>(items).subspan(offsets[*g], offsets[*g + 1] - offsets[*g]);
  }
};

Candidate make_candidate(const SystemKeys& keys) {
  Candidate c;
  c.file = text_of(keys.file);
  c.kind = text_of(keys.kind);
  if (c.kind.empty()) c.kind = kinds::kObject;
  c.ns = syntax::unwrap_reference(text_of(keys.namespace_));
  c.workspace = text_of(keys.workspace);
  // A line that is absent or not an integer reads as 0; of other values the low 32 bits are kept.
  c.line = static_cast<std::uint32_t>(static_cast<std::uint64_t>(signed_int_value(keys.line, 0)));
  c.id = text_of(keys.id);
  return c;
}

// The lookup tables over all possible targets. An index i means the same object in `objects`, in
// `keys` and in the items of the groups. The groups hold pointers to `ids` and `local_ids`, so a
// filled value must stay where it is.
struct Tables {
  // Not owned: the pointed-to objects also hold the texts that the indices refer to.
  std::vector<const Json*> objects;
  // The keys of the objects, index for index: the caller's, or read here into `own_keys`.
  std::vector<SystemKeys> own_keys;
  std::span<const SystemKeys> keys;
  ShardedIndex ids;
  ShardedIndex local_ids;
  Groups by_id;        // objects with an id, parsing errors left out
  Groups by_local_id;  // objects with a local id of a kind that takes part
  Groups id_owners;    // every object with an id

  // Made when asked for rather than kept for every object, which would take more memory
  // than the keys they are read from.
  Candidate candidate(std::uint32_t i) const { return make_candidate(keys[i]); }
};


// Kinds that are not system names take part, and of the system kinds only the four listed here;
// parsing errors, for one, stay out.
bool enters_local_id_table(std::string_view kind) {
  return !keys::is_system_key(kind) || kind == kinds::kObject || kind == kinds::kDocument || kind == kinds::kWorkspace ||
         kind == kinds::kNamespace;
}

// Fills `groups` with the objects `group_of` puts in a group (UINT32_MAX for none),
// keeping object order within each group.
void fill_groups(Groups& groups, const ShardedIndex& index, const std::vector<std::uint32_t>& group_of) {
  groups.index = &index;
  // Counts are stored one place further on, so that the running sum below turns them into start
  // offsets. With two groups and group_of {1, none, 0, 1} the counts are {0, 1, 2}, the offsets
  // {0, 1, 3} and the items {2, 0, 3}.
  groups.offsets.assign(index.size() + 1, 0);
  std::size_t total = 0;
  for (std::uint32_t g : group_of) {
    if (g != UINT32_MAX) {
      ++groups.offsets[g + 1];
      ++total;
    }
  }
  for (std::size_t g = 1; g < groups.offsets.size(); ++g) groups.offsets[g] += groups.offsets[g - 1];
  groups.items.resize(total);
  // The next free place of each group, starting at its offset. The final total is left out because
  // no group starts there.
  std::vector<std::uint32_t> next(groups.offsets.begin(), groups.offsets.end() - 1);
  // Going up through the indices is what keeps object order within a group.
  for (std::size_t i = 0; i < group_of.size(); ++i) {
    if (group_of[i] != UINT32_MAX) groups.items[next[group_of[i]]++] = static_cast<std::uint32_t>(i);
  }
}

// `keys_of` is empty (the keys are then read here) or holds the keys of `all_objects`. The
// per-object work and the numbering of the ids run through `parallel`.
std::unique_ptr<Tables> build_tables(std::vector<const Json*> all_objects, std::span<const SystemKeys> keys_of,
                                     const ParallelFor* parallel) {
  // Indices are stored in 32 bits, so larger inputs are refused instead of being cut short.
  if (all_objects.size() >= UINT32_MAX) throw std::length_error("too many objects");
  const std::size_t n = all_objects.size();
  auto tables = std::make_unique<Tables>();
  tables->objects = std::move(all_objects);
  // The keys are given for all objects or for none; a partial list would be read past its end
  // below.
  if (keys_of.empty()) {
    tables->own_keys.resize(n);
    // The view is taken after the resize. Resizing `own_keys` again would leave it dangling.
    tables->keys = tables->own_keys;
  } else {
    tables->keys = keys_of;
  }
  // What the numbering needs to know of one object. The hashes are kept because `build` asks for
  // them several times per object.
  struct Found {  // the texts themselves are read again from the keys
    std::size_t id_hash = 0;
    std::size_t local_hash = 0;
    bool has_id = false;
    bool in_by_id = false;
    bool in_local = false;
  };
  std::vector<Found> found(n);
  for_each_range(parallel, n, 2048, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const Json& object = *tables->objects[i];
      // A value that is not a map keeps its default entry in `found` and so enters no group.
      if (!object.is_object()) continue;
      if (keys_of.empty()) tables->own_keys[i] = read_system_keys(object);
      const SystemKeys& keys = tables->keys[i];
      const std::string_view id = text_of(keys.id);
      const std::string_view local_id = text_of(keys.local_id);
      const std::string_view kind = text_of(keys.kind);
      Found& f = found[i];
      if (!id.empty()) {
        f.has_id = true;
        // A parsing error cannot be the target of a plain reference, but it still counts as an
        // owner in `id_owners`.
        f.in_by_id = kind != kinds::kParsingError;
        f.id_hash = StringIndex::hash_of(id);
      }
      if (!local_id.empty() && enters_local_id_table(kind)) {
        f.in_local = true;
        f.local_hash = StringIndex::hash_of(local_id);
      }
    }
  });

  // UINT32_MAX stands for "in no group". `build` overwrites it for the objects that have a text to
  // number.
  std::vector<std::uint32_t> owner_group(n, UINT32_MAX);
  std::vector<std::uint32_t> local_group(n, UINT32_MAX);
  tables->ids.build(
      parallel, n,
      [&](std::size_t i) { return found[i].has_id ? std::optional<std::size_t>(found[i].id_hash) : std::nullopt; },
      [&](std::size_t i) { return text_of(tables->keys[i].id); }, owner_group);
  tables->local_ids.build(
      parallel, n,
      [&](std::size_t i) { return found[i].in_local ? std::optional<std::size_t>(found[i].local_hash) : std::nullopt; },
      [&](std::size_t i) { return text_of(tables->keys[i].local_id); }, local_group);
  // Reuses the numbers of the ids, so one index serves both `id_owners` and `by_id`, and parsing
  // errors are just left at "no group".
  std::vector<std::uint32_t> id_group(n, UINT32_MAX);
  for (std::size_t i = 0; i < n; ++i) {
    if (found[i].in_by_id) id_group[i] = owner_group[i];
  }
  // Frees the per-object notes before the groups take their memory. Both indices are complete by
  // now, so nothing asks for the hashes again.
  found = std::vector<Found>();
  fill_groups(tables->id_owners, tables->ids, owner_group);
  fill_groups(tables->by_id, tables->ids, id_group);
  fill_groups(tables->by_local_id, tables->local_ids, local_group);
  return tables;
}

// What the rules and the messages need to know of the object that holds the reference.
struct Source {
  std::string_view file;
  std::string_view id;
  std::string_view workspace;
  std::string_view ns;
  // The namespace that unqualified references are resolved in; absent when the object has none.
  std::optional<std::string_view> ns_context;
};

Source source_of(const SystemKeys& keys) {
  Source s;
  s.file = text_of(keys.file);
  s.id = text_of(keys.id);
  s.workspace = text_of(keys.workspace);
  s.ns = syntax::unwrap_reference(text_of(keys.namespace_));
  // The object's own namespace comes first. A namespace object without one counts as standing
  // inside the namespace it declares, so with the id "shop" its references prefer targets in
  // "shop".
  if (!s.ns.empty()) {
    s.ns_context = s.ns;
  } else if (text_of(keys.kind) == kinds::kNamespace && !s.id.empty()) {
    s.ns_context = s.id;
  }
  return s;
}

// The rules that decide whether a candidate can be the target of a parsed reference.
struct Rules {
  const syntax::ReferenceTarget& target;
  const Source& source;

  // A workspace named in the reference must match exactly. Without one, an empty workspace on
  // either side matches anything, and only two different named workspaces exclude each other.
  bool workspace(std::string_view w) const {
    if (target.workspace.has_value()) return w == *target.workspace;
    return source.workspace.empty() || w.empty() || w == source.workspace;
  }
  // For lookups by id and by owner: a reference that names no namespace accepts candidates from
  // all of them, and `check` narrows the matches later.
  bool plain_namespace(std::string_view n) const {
    return !target.namespace_.has_value() || target.namespace_->empty() || n == *target.namespace_;
  }
  // Stricter than `plain_namespace`: without a namespace in the reference, a local id is found
  // only in the source's own namespace, or only among objects without one when the source has
  // none.
  bool local_namespace(std::string_view n) const {
    if (!target.namespace_.has_value()) return n == source.ns_context.value_or(std::string_view{});
    return target.namespace_->empty() || n == *target.namespace_;
  }
};

// The value of a field as shown in a message: compact JSON, cut to 40 characters.
std::string value_text(const Json& value) {
  std::string text = json::dump(value, false);
  std::size_t chars = 0;
  std::size_t cut = std::string::npos;  // byte offset after 37 characters
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    unicode::decode(text, pos, len);
    // Moves on by whole characters, so that the cut cannot fall inside a UTF-8 sequence.
    pos += len;
    ++chars;
    if (chars == 37) cut = pos;
  }
  // `cut` was set when character 37 was passed, so it is valid here. A text of 39 characters stays
  // whole; one of 40 or more becomes 37 characters and three dots.
  if (chars >= 40) {
    text.resize(cut);
    text += "...";
  }
  return text;
}

// True when the reference `raw` on `line` stands inside inline code, judged by counting
// the backticks in front of it.
bool inside_inline_code(std::string_view line, std::string_view raw) {
  // The first place where the text occurs on the line is the one that is judged.
  const std::size_t p = line.find(raw);
  if (p == std::string_view::npos) return false;
  const std::size_t end = std::min(p, line.size());
  bool in_code = false;
  for (std::size_t i = 0; i < end; ++i) {
    if (line[i] != '`') continue;
    // Looks ahead to the end of the line, not just to the reference, so a run of backticks is
    // measured whole.
    const bool next = i + 1 < line.size() && line[i + 1] == '`';
    const bool next2 = next && i + 2 < line.size() && line[i + 2] == '`';
    // A run of three or more backticks in front of the reference counts as code at once, without
    // looking for its end.
    if (next2) return true;
    // One or two backticks switch the state once. In "a `b` [[#x]]" it is switched twice and the
    // reference is plain text; in "see `[[#x]]`" it is switched once and the reference is code.
    in_code = !in_code;
    if (next) ++i;
  }
  if (in_code) return true;
  // Double-backtick spans: pair up the occurrences of "``" left to right.
  std::optional<std::size_t> open;
  // Finds what the counting misses: in "`` ` [[#x]] ``" the single backtick inside the span
  // switches the state back, but the reference still lies between a pair of double backticks.
  for (std::size_t pos = line.find("``"); pos != std::string_view::npos; pos = line.find("``", pos + 2)) {
    if (!open.has_value()) {
      open = pos;
    } else {
      if (*open < p && p < pos) return true;
      open.reset();
    }
  }
  return false;
}

// Empty parts keep their colon, so {"a", "", "b"} gives "a::b" and the position of a part stays
// readable.
std::string join_candidate(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out.push_back(':');
    out.append(part);
    first = false;
  }
  return out;
}

// ". Did you mean [[#ns:id]]?" for the first candidate outside the source's namespace.
std::string broken_link_suggestion(const Tables& tables, const syntax::ReferenceTarget& target, const Source& source) {
  auto pick = [&](std::span<const std::uint32_t> list) -> std::optional<Candidate> {
    for (std::uint32_t i : list) {
      const Candidate c = tables.candidate(i);
      // For a source without a namespace, a candidate is outside when it has one.
      if (source.ns_context.has_value() ? c.ns != *source.ns_context : !c.ns.empty()) return c;
    }
    return std::nullopt;
  };
  // Local ids are tried first. The suggestion then names the candidate's real id, since the
  // reference only gave its local one.
  if (const std::optional<Candidate> c = pick(tables.by_local_id.find(target.id))) {
    return ". Did you mean " + syntax::reference_text(std::string(c->ns) + ":" + std::string(c->id)) + "?";
  }
  // Here the id itself exists, but in another namespace, so adding that namespace is enough.
  if (const std::optional<Candidate> c = pick(tables.by_id.find(target.id))) {
    return ". Did you mean " + syntax::reference_text(std::string(c->ns) + ":" + target.id) + "?";
  }
  return {};
}

// One reference as the checks see it, whether it came from an object's stored list or from a
// `ReferenceText`. Its texts are views into that origin.
struct Record {
  std::string_view target;  // as written after "[[", without its leading "#"
  // Keeps a leading "#", if there is one; this is the form that gets parsed.
  std::string_view full_target;
  // The text searched for on the source line when looking for inline code.
  std::string_view raw;
  std::uint32_t line = 0;
  std::uint32_t start_col = 0;
  std::uint32_t end_col = 0;
};

// A record needs a text target and a non-negative integer line, or it is dropped as a whole. The
// columns and the raw text are optional.
std::optional<Record> read_record(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // One pass over the record's few keys; the first entry of a key wins, as with find_key.
  const Json* target = nullptr;
  const Json* line_value = nullptr;
  const Json* start_value = nullptr;
  const Json* end_value = nullptr;
  const Json* raw = nullptr;
  for (const auto& [key, field] : value.get_ref<const Json::object_t&>()) {
    const Json** slot = key == "target"      ? &target
                        : key == "line"      ? &line_value
                        : key == "start_col" ? &start_value
                        : key == "end_col"   ? &end_value
                        : key == "raw"       ? &raw
                                             : nullptr;
    if (slot != nullptr && *slot == nullptr) *slot = &field;
  }
  if (target == nullptr || !target->is_string()) return std::nullopt;
  std::uint64_t line = 0;
  if (!read_unsigned(line_value, line)) return std::nullopt;
  Record r;
  r.full_target = target->get_ref<const std::string&>();
  r.target = r.full_target;
  r.target = syntax::without_hash(r.target);
  r.line = static_cast<std::uint32_t>(line);
  std::uint64_t col = 0;
  // A column that cannot be read stays 0 and does not cost the record.
  if (read_unsigned(start_value, col)) r.start_col = static_cast<std::uint32_t>(col);
  col = 0;
  if (read_unsigned(end_value, col)) r.end_col = static_cast<std::uint32_t>(col);
  // Without a raw text the target stands in for it, so there is still something to find on the
  // line.
  r.raw = raw != nullptr && raw->is_string() ? std::string_view(raw->get_ref<const std::string&>()) : r.full_target;
  return r;
}

// The columns are left at 0 here, so issues found this way carry only a line.
Record record_of(const ReferenceText& text) {
  Record r;
  r.full_target = text.target;
  r.target = syntax::without_hash(text.target);
  r.raw = text.raw;
  r.line = text.line;
  return r;
}

// Line context read from a FileLines table.
class FileLinesSource final : public LineSource {
 public:
  // Keeps a reference to the table, which must outlive this adapter.
  explicit FileLinesSource(const FileLines& lines) : lines_(lines) {}

  std::optional<std::string_view> line(std::string_view file, std::uint32_t number) const override {
    auto it = lines_.find(std::string(file));
    if (it == lines_.end()) return std::nullopt;
    const auto& lines = it->second;
    // Lines count from 1, so 0 and numbers past the end of the file have no context.
    if (number < 1 || number > lines.size()) return std::nullopt;
    return lines[number - 1];
  }

 private:
  const FileLines& lines_;
};

// Holds the tables and runs the checks. After construction nothing in it changes, and the scan
// methods write only to the list they are given, so threads may share one scanner if each has its
// own list and the line source allows reads from several threads.
class Scanner {
 public:
  Scanner(std::vector<const Json*> all_objects, std::span<const SystemKeys> keys, const LineSource* lines,
          const ParallelFor* parallel)
      : tables_(build_tables(std::move(all_objects), keys, parallel)), lines_(lines) {}

  // Appends the issues of one object's stored references, in list order. The object need not be
  // one of those the tables were built from.
  void scan_object(const SystemKeys& keys, std::vector<ReferenceIssue>& issues) const {
    const Json* refs = keys.references;
    if (refs == nullptr || !refs->is_array() || refs->empty()) return;
    const Source source = source_of(keys);
    for (const Json& value : *refs) {
      const std::optional<Record> record = read_record(value);
      // A malformed record is passed over without an issue.
      if (!record.has_value()) continue;
      if (auto issue = check(source, *record)) issues.push_back(std::move(*issue));
    }
  }

  // The same check for references handed in separately; the object's own `references` key is not
  // read.
  void scan_texts(const SystemKeys& keys, std::span<const ReferenceText> references,
                  std::vector<ReferenceIssue>& issues) const {
    if (references.empty()) return;
    const Source source = source_of(keys);
    for (const ReferenceText& text : references) {
      if (auto issue = check(source, record_of(text))) issues.push_back(std::move(*issue));
    }
  }

 private:
  // Decides one reference and returns nothing when it is fine. The order matters: a match by id
  // ends the search, so local ids and "owner.field" are tried only for ids that find nothing under
  // the rules.
  std::optional<ReferenceIssue> check(const Source& source, const Record& record) const {
    const syntax::ReferenceTarget target = syntax::parse_reference_target(record.full_target);
    const Rules rules{target, source};

    // The objects the id finds, read for what the rules ask; the rest of a candidate is read
    // only when several remain.
    auto ns_of = [&](std::uint32_t i) { return syntax::unwrap_reference(text_of(tables_->keys[i].namespace_)); };
    std::vector<std::uint32_t> found;
    for (std::uint32_t i : tables_->by_id.find(target.id)) {
      if (rules.workspace(text_of(tables_->keys[i].workspace)) && rules.plain_namespace(ns_of(i))) found.push_back(i);
    }
    // Prefer the source's own namespace when the reference names none.
    if (!target.namespace_.has_value() && source.ns_context.has_value()) {
      // Narrows the matches only when the own namespace has at least one. With matches in "x" and
      // "y", a reference from "x" finds just the first, while one from "z" keeps both and may be
      // ambiguous.
      std::vector<std::uint32_t> own;
      for (std::uint32_t i : found) {
        if (ns_of(i) == *source.ns_context) own.push_back(i);
      }
      if (!own.empty()) found = std::move(own);
    }

    // One match resolves the reference, unless the same text can also be read as a field of
    // another object.
    if (found.size() == 1) return field_ambiguity(source, record, target, rules);
    if (found.size() > 1) {
      std::vector<Candidate> matches;
      for (std::uint32_t i : found) matches.push_back(tables_->candidate(i));
      // The distinct kinds and namespaces tell a real ambiguity from mere duplicates.
      std::unordered_set<std::string_view> kinds;
      std::unordered_set<std::string_view> namespaces;
      for (const Candidate& c : matches) {
        kinds.insert(c.kind);
        namespaces.insert(c.ns);
      }
      // One kind in one namespace: duplicates of one object, reported by the duplicate-id
      // search instead.
      if (kinds.size() <= 1 && namespaces.size() <= 1) return std::nullopt;
      ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousReference);
      issue.message = "Ambiguous reference '" + std::string(record.target) + "' - multiple objects match";
      for (const Candidate& c : matches) {
        const std::string line = std::to_string(c.line);
        // Gives texts such as "ns:file:kind:line"; the namespace and its colon are dropped when it
        // is empty.
        issue.candidates.push_back(c.ns.empty() ? join_candidate({c.file, c.kind, line})
                                                : join_candidate({c.ns, c.file, c.kind, line}));
      }
      return issue;
    }

    // Placed after the lookup by id on purpose: inline code silences the broken-link and local-id
    // reports below, but not the ambiguities found above.
    if (in_inline_code(source, record)) return std::nullopt;

    std::vector<Candidate> local_matches;
    for (std::uint32_t i : tables_->by_local_id.find(target.id)) {
      const Candidate c = tables_->candidate(i);
      if (rules.workspace(c.workspace) && rules.local_namespace(c.ns)) local_matches.push_back(c);
    }
    if (local_matches.size() == 1) return std::nullopt;
    // Unlike the matches by id, several local matches are always reported, even with the same kind
    // and namespace. The candidates show their ids, because those are what tells them apart.
    if (local_matches.size() > 1) {
      ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousReference);
      issue.message = "Ambiguous reference '" + std::string(record.target) + "' - multiple objects match by __local_id";
      for (const Candidate& c : local_matches) {
        issue.candidates.push_back(c.ns.empty() ? join_candidate({c.kind, c.id})
                                                : join_candidate({c.ns, c.kind, c.id}));
      }
      return issue;
    }

    // The last way to resolve; what fails here is a broken link.
    if (resolves_as_field(target, rules)) return std::nullopt;

    ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::BrokenLink);
    issue.message = "Object '" + target.id + "' not found" + broken_link_suggestion(*tables_, target, source);
    return issue;
  }

  bool in_inline_code(const Source& source, const Record& record) const {
    // Without a line source no reference is taken to be inline code.
    if (lines_ == nullptr) return false;
    const std::optional<std::string_view> line = lines_->line(source.file, record.line);
    return line.has_value() && inside_inline_code(*line, record.raw);
  }

  // The first owner of `owner.field` that passes the workspace and namespace rules.
  const Json* first_owner(std::string_view owner_id, const Rules& rules, std::string_view field,
                          bool need_field) const {
    // Searches `id_owners` and not `by_id`, so objects with parsing errors can own fields too.
    // Owners are tried in object order.
    for (std::uint32_t i : tables_->id_owners.find(owner_id)) {
      const Json* owner = tables_->objects[i];
      if (!rules.workspace(text_field(*owner, keys::kWorkspace))) continue;
      if (!rules.plain_namespace(syntax::unwrap_reference(text_field(*owner, keys::kNamespace)))) continue;
      // With `need_field` an owner that lacks the field is skipped and a later one may still fit.
      // A system key never counts as a field here.
      if (need_field && (keys::is_system_key(field) || find_key(*owner, field) == nullptr)) continue;
      return owner;
    }
    return nullptr;
  }

  bool resolves_as_field(const syntax::ReferenceTarget& target, const Rules& rules) const {
    // The last dot splits the id: "shop.item.price" means the field "price" of the object
    // "shop.item".
    const auto dot = target.id.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view id = target.id;
    return first_owner(id.substr(0, dot), rules, id.substr(dot + 1), true) != nullptr;
  }

  // A reference that names one object may, read as "owner.field", also name a field of
  // another object; that is reported unless the field refers to the very object.
  std::optional<ReferenceIssue> field_ambiguity(const Source& source, const Record& record,
                                                const syntax::ReferenceTarget& target, const Rules& rules) const {
    const auto dot = target.id.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string_view id = target.id;
    const std::string_view owner_id = id.substr(0, dot);
    const std::string_view field = id.substr(dot + 1);
    // Takes the first owner that passes the rules, with or without the field; if that one lacks
    // it, later owners are not tried and there is no ambiguity.
    const Json* owner = first_owner(owner_id, rules, field, false);
    if (owner == nullptr || keys::is_system_key(field)) return std::nullopt;
    const Json* value = find_key(*owner, field);
    if (value == nullptr) return std::nullopt;
    // The object "a.b" and a field "b" of "a" that holds a reference to "a.b" mean the same thing,
    // so both readings agree.
    if (value->is_string() && syntax::reference_target(value->get_ref<const std::string&>()) == target.id) return std::nullopt;

    ReferenceIssue issue = make_issue(source, record, target, ReferenceIssueKind::AmbiguousFieldReference);
    std::string object_desc = "object with __id '" + target.id + "'";
    std::string field_desc = "field '" + std::string(field) + "' on object '" + std::string(owner_id) +
                             "' (value: " + value_text(*value) + ")";
    issue.message = "Reference '" + std::string(record.target) +
                    "' cannot be unequivocally resolved to an object or a field: " + object_desc + "; " + field_desc;
    // The descriptions are moved only now, because the message above was built from them.
    issue.candidates.push_back(std::move(object_desc));
    issue.candidates.push_back(std::move(field_desc));
    return issue;
  }

  // Fills in what all kinds of issue share and leaves the message and the candidates to the
  // caller. The views are copied into strings, so an issue outlives the objects it was found in.
  static ReferenceIssue make_issue(const Source& source, const Record& record, const syntax::ReferenceTarget& target,
                                   ReferenceIssueKind kind) {
    ReferenceIssue issue;
    issue.file = std::string(source.file);
    issue.object_id = std::string(source.id);
    issue.reference = syntax::bracketed(record.target);
    issue.target = target.id;
    issue.line = record.line;
    issue.start_col = record.start_col;
    issue.end_col = record.end_col;
    issue.kind = kind;
    return issue;
  }

  std::unique_ptr<Tables> tables_;  // on the heap: the groups point at its indices
  // Not owned, and null when no line context is wanted.
  const LineSource* lines_;
};

}  // namespace

std::string_view reference_issue_kind_text(ReferenceIssueKind kind) {
  switch (kind) {
    case ReferenceIssueKind::BrokenLink:
      return "broken_link";
    case ReferenceIssueKind::AmbiguousReference:
      return "ambiguous_reference";
    case ReferenceIssueKind::AmbiguousFieldReference:
      return "ambiguous_field_reference";
  }
  // Reached only by a value outside the enumerators, which then reads as a broken link.
  return "broken_link";
}

std::string_view reference_issue_code(ReferenceIssueKind kind) {
  switch (kind) {
    case ReferenceIssueKind::BrokenLink:
      return "ZYMC001";
    case ReferenceIssueKind::AmbiguousReference:
      return "ZYMC002";
    case ReferenceIssueKind::AmbiguousFieldReference:
      return "ZYMC009";
  }
  // Falls back to the code of a broken link, in step with `reference_issue_kind_text`.
  return "ZYMC001";
}

namespace {

// The pointers lead into the caller's storage, which must not move while they are in use.
std::vector<const Json*> pointers_to(std::span<const Json> objects) {
  std::vector<const Json*> out(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) out[i] = &objects[i];
  return out;
}

}  // namespace

// `all_objects` are the possible targets and `objects` the ones whose references are checked, so a
// few objects can be checked against a whole workspace. Everything runs on the calling thread, and
// issues come in the order of `objects`.
std::vector<ReferenceIssue> scan_references(std::span<const Json> all_objects, std::span<const Json> objects,
                                            const FileLines* file_lines) {
  // Declared before the scanner, which keeps a bare pointer to it, so that it is destroyed after
  // the scanner.
  std::optional<FileLinesSource> lines;
  if (file_lines != nullptr) lines.emplace(*file_lines);
  // The empty key list makes `build_tables` read the keys of the targets itself.
  const Scanner scanner(pointers_to(all_objects), {}, lines ? &*lines : nullptr, nullptr);
  std::vector<ReferenceIssue> issues;
  for (const Json& object : objects) {
    if (object.is_object()) scanner.scan_object(read_system_keys(object), issues);
  }
  return issues;
}

// Here the objects are both targets and sources. `keys` must hold one entry per object, since
// keys[i] is used directly in the scan.
std::vector<ReferenceIssue> scan_all_references(std::span<const Json> objects, std::span<const SystemKeys> keys,
                                                const LineSource* lines, const ParallelFor* parallel) {
  const Scanner scanner(pointers_to(objects), keys, lines, parallel);
  // Each range of 1024 objects collects into its own list, and the lists are joined in range
  // order, so the issues come out in object order however the work was shared out.
  return collect_ranges<ReferenceIssue>(parallel, objects.size(), 1024,
                                        [&](std::size_t begin, std::size_t end, std::vector<ReferenceIssue>& out) {
                                          for (std::size_t i = begin; i < end; ++i) {
                                            if (objects[i].is_object()) scanner.scan_object(keys[i], out);
                                          }
                                        });
}

// Lets the header do without the `Scanner` type, which is local to this source file.
struct ReferenceScanner::Impl {
  Scanner scanner;
};

// Builds all tables at once, so this is the costly step and the scans afterwards are lookups. The
// targets, their keys and the line source are kept by pointer or view and must outlive the
// scanner.
ReferenceScanner::ReferenceScanner(std::vector<const Json*> targets, std::span<const SystemKeys> target_keys,
                                   const LineSource* lines, const ParallelFor* parallel)
    : impl_(std::make_unique<Impl>(Impl{Scanner(std::move(targets), target_keys, lines, parallel)})) {}
// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
ReferenceScanner::~ReferenceScanner() = default;

// Appends to `issues` and leaves what it already holds.
void ReferenceScanner::scan(const SystemKeys& keys, std::vector<ReferenceIssue>& issues) const {
  impl_->scanner.scan_object(keys, issues);
}

void ReferenceScanner::scan(const SystemKeys& keys, std::span<const ReferenceText> references,
                            std::vector<ReferenceIssue>& issues) const {
  impl_->scanner.scan_texts(keys, references, issues);
}

// Applies the same conditions as the scan, so a record gives a text exactly when the scan would
// check it. The result views the texts of `record`.
std::optional<ReferenceText> reference_text(const Json& record) {
  const std::optional<Record> r = read_record(record);
  if (!r.has_value()) return std::nullopt;
  return ReferenceText{r->full_target, r->raw, r->line};
}

// Gives the id that a target would look up as an owner: for an id "a.b.c" that is "a.b".
std::optional<std::string> field_owner_id(std::string_view target) {
  // A cheap way out before parsing. A dot may also stand in another part of the target, so the
  // parsed id is searched again below.
  if (target.find('.') == std::string_view::npos) return std::nullopt;
  std::string id = syntax::parse_reference_target(target).id;
  const std::size_t dot = id.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  id.resize(dot);
  return id;
}

// Collects the ids whose objects can decide the references of these keys: the id itself, looked up
// as id and as local id, and the part before its last dot, looked up as owner. For "a.b" this
// appends "a" and then "a.b". Repeated ids are appended again.
void add_looked_up_ids(const SystemKeys& keys, std::vector<std::string>& out) {
  const Json* refs = keys.references;
  if (refs == nullptr || !refs->is_array()) return;
  for (const Json& value : *refs) {
    const std::optional<Record> record = read_record(value);
    // Skips the same malformed records as `scan_object`, so no id is listed for a reference that
    // is never checked.
    if (!record.has_value()) continue;
    const std::string id = syntax::parse_reference_target(record->full_target).id;
    const std::size_t dot = id.rfind('.');
    if (dot != std::string::npos) out.push_back(id.substr(0, dot));
    out.push_back(id);
  }
}

}  // namespace zymc::refs
