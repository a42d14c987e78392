/*
 * Resolves a reference to the global id of one row, using hash tables over rows that are held as
 * views. Adding a row updates the global id table at once and drops the other three lookups, which
 * are refilled from the surviving rows on first use or all together on request. Resolving tries
 * the exact global id, then the id, then the local id, as far as the reference's own parts allow.
 * The tables hold row numbers rather than whole keys, so comparing a multi-part key reads the row
 * list back.
 */
#include "db/target_index.hpp"

#include <functional>
#include <iterator>

#include "json/run_each.hpp"

namespace zymc::db {

void append_global_id(std::string& out, std::string_view workspace, std::string_view ns,
                      std::string_view id) {
  out.append(workspace);
  out.push_back(':');
  out.append(ns);
  out.push_back(':');
  out.append(id);
}

std::string make_global_id(std::string_view workspace, std::string_view ns, std::string_view id) {
  std::string out;
  // The 2 is for the two colons, which are written even when the namespace is empty.
  out.reserve(workspace.size() + ns.size() + id.size() + 2);
  append_global_id(out, workspace, ns, id);
  return out;
}

std::uint64_t TargetIndex::hash(const Key& key) {
  std::hash<std::string_view> h;
  std::uint64_t seed = h(key.a);
  // A key with only its first part filled, as global ids are, needs no mixing.
  if (key.b.empty() && key.c.empty()) return seed;
  auto mix = [&seed](std::uint64_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  mix(h(key.b));
  mix(h(key.c));
  // Lengths too, so that moving bytes from one part to the next changes the hash.
  mix(key.a.size() * 0x100000001b3ULL + key.b.size());
  return seed;
}

// The capacity stays a power of two so that `hash & mask_` can stand for a modulo: 100 rows give
// 256 slots and a mask of 255. Earlier contents are dropped.
void TargetIndex::Table::init(std::size_t rows) {
  std::size_t capacity = 16;
  while (capacity < rows * 2) capacity *= 2;  // at most half full
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  used_ = 0;
}

void TargetIndex::Table::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  // The old keys are all distinct, so each goes to the first free slot from its new home without
  // any comparison, and `used_` stays as it was.
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    std::size_t i = slot.hash & mask_;
    while (slots_[i].used) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

TargetIndex::Hits* TargetIndex::Table::find(const Key& key, std::uint64_t hash,
                                            const TargetIndex& index, KeyKind kind) const {
  // A table never filled has no slots to probe. Otherwise the probe ends, because at least half
  // the slots are free.
  if (slots_.empty()) return nullptr;
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (!slot.used) return nullptr;
    if (matches(slot, key, hash, index, kind)) return &slot.hits;
  }
}

TargetIndex::Hits& TargetIndex::Table::insert(const Key& key, std::uint64_t hash,
                                              std::uint32_t row, const TargetIndex& index,
                                              KeyKind kind) {
  // Growing comes before probing so that the returned reference points into the final array; the
  // next growth invalidates it. With 16 slots, the ninth key doubles them.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      ++used_;
      slot.used = true;
      slot.hash = hash;
      slot.first = key.a;
      // Only the row is set here and `count` stays 0: callers that count matches call add()
      // themselves, while the global id table never uses the count.
      slot.hits.row = row;
      return slot.hits;
    }
    if (matches(slot, key, hash, index, kind)) return slot.hits;
  }
}

bool TargetIndex::Table::matches(const Slot& slot, const Key& key, std::uint64_t hash,
                                 const TargetIndex& index, KeyKind kind) {
  if (slot.hash != hash || slot.first != key.a) return false;
  // All rows of a slot share one key, so the last one recorded can stand for them when the
  // remaining parts are compared.
  return kind == KeyKind::GlobalId || index.key_of(slot.hits.row, kind) == key;
}

TargetIndex::Key TargetIndex::key_of(std::uint32_t row, KeyKind kind) const {
  const Row& r = rows_[row];
  switch (kind) {
    case KeyKind::GlobalId: return Key{r.global_id, {}, {}};
    case KeyKind::WorkspaceId: return Key{r.workspace, r.id, {}};
    case KeyKind::WorkspaceNsLocal: return Key{r.workspace, r.ns, r.local_id.value_or("")};
    case KeyKind::WorkspaceLocal: return Key{r.workspace, r.local_id.value_or(""), {}};
  }
  return {};
}

// Must come before the first add_row, since init() empties the global id table.
void TargetIndex::reserve(std::size_t rows) {
  rows_.reserve(rows);
  by_global_id_.init(rows);
}

std::optional<std::size_t> TargetIndex::add_row(std::string_view global_id,
                                                std::string_view workspace, std::string_view ns,
                                                std::string_view id,
                                                std::optional<std::string_view> local_id) {
  auto index = static_cast<std::uint32_t>(rows_.size());
  rows_.push_back(Row{workspace, ns, id, global_id, local_id, true});
  // The lookups may now miss this row or hold one it replaces, so each is rebuilt at its next use.
  built_id_ = built_ns_local_ = built_local_ = false;
  Key key{global_id, {}, {}};
  Hits& hits = by_global_id_.insert(key, hash(key), index, *this, KeyKind::GlobalId);
  // insert() leaves an existing slot's row alone, so finding our own position means the global id
  // is new. If rows 0 and 1 share one, the second call finds 0, marks it dead, points the slot at
  // 1 and returns 0.
  if (hits.row == index) return std::nullopt;
  std::uint32_t replaced = hits.row;
  rows_[replaced].alive = false;
  hits.row = index;
  return replaced;
}

const TargetIndex::Table& TargetIndex::table_for(KeyKind kind) const {
  Table* table = nullptr;
  bool* built = nullptr;
  switch (kind) {
    case KeyKind::GlobalId: return by_global_id_;
    case KeyKind::WorkspaceId: table = &by_workspace_id_; built = &built_id_; break;
    case KeyKind::WorkspaceNsLocal: table = &by_workspace_ns_local_; built = &built_ns_local_; break;
    case KeyKind::WorkspaceLocal: table = &by_workspace_local_; built = &built_local_; break;
  }
  if (!*built) {
    *built = true;
    table->init(rows_.size());
    bool by_local_id = kind != KeyKind::WorkspaceId;
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
      const Row& row = rows_[i];
      // Replaced rows would make a lookup look ambiguous, and rows without a local id must not
      // match an empty one.
      if (!row.alive || (by_local_id && !row.local_id)) continue;
      Key key = key_of(i, kind);
      // A second row with the same key lands in the same slot and raises its count to 2.
      table->insert(key, hash(key), i, *this, kind).add(i);
    }
  }
  return *table;
}

void TargetIndex::build_lookups(const json::ParallelRun* parallel) const {
  // Each lookup is a table and a flag of its own, made from the rows alone.
  constexpr KeyKind kLookups[] = {KeyKind::WorkspaceId, KeyKind::WorkspaceNsLocal, KeyKind::WorkspaceLocal};
  json::run_each(parallel, std::size(kLookups), [&](std::size_t k) { table_for(kLookups[k]); });
}

TargetIndex::Hits TargetIndex::lookup(KeyKind kind, const Key& key) const {
  const Hits* hits = table_for(kind).find(key, hash(key), *this, kind);
  return hits != nullptr ? *hits : Hits{};
}

std::optional<std::string_view> TargetIndex::answer(const Hits& hits) const {
  // Two matches give no answer, just as none does.
  if (hits.count != 1) return std::nullopt;
  return rows_[hits.row].global_id;
}

std::optional<std::string_view> TargetIndex::by_global_id(std::string_view workspace,
                                                          std::string_view ns,
                                                          std::string_view id) const {
  thread_local std::string candidate;  // kept from lookup to lookup
  candidate.clear();
  append_global_id(candidate, workspace, ns, id);
  Key key{candidate, {}, {}};
  const Hits* hits = by_global_id_.find(key, hash(key), *this, KeyKind::GlobalId);
  if (hits == nullptr) return std::nullopt;
  // Returns the row's own text, not `candidate`, which the next lookup on this thread overwrites.
  return rows_[hits->row].global_id;
}

TargetIndex::Hits TargetIndex::by_id(std::string_view workspace, std::string_view id) const {
  Hits hits = lookup(KeyKind::WorkspaceId, Key{workspace, id, {}});
  // The objects of the empty workspace count too, but only the one whose id is the
  // workspace's own: that is the workspace's declaration, stored without a workspace.
  if (id == workspace && !workspace.empty()) {
    Hits declared = lookup(KeyKind::WorkspaceId, Key{std::string_view{}, id, {}});
    // Adding once per match keeps two declarations ambiguous, and one declaration beside one
    // ordinary match also makes 2.
    for (std::uint32_t n = 0; n < declared.count; ++n) hits.add(declared.row);
  }
  return hits;
}

std::optional<std::string_view> TargetIndex::resolve(std::string_view id,
                                                     std::optional<std::string_view> workspace,
                                                     std::optional<std::string_view> ns,
                                                     std::string_view source_workspace,
                                                     std::string_view source_ns) const {
  std::string_view ws = workspace ? *workspace : source_workspace;

  if (ns && ns->empty()) {
    // "ws::id": any namespace of the workspace, by id, then by local id.
    Hits hits = by_id(ws, id);
    // An ambiguous id ends the search here with no answer; the local id is tried only when no row
    // has the id.
    if (hits.count > 0) return answer(hits);
    return answer(lookup(KeyKind::WorkspaceLocal, Key{ws, id, {}}));
  }
  if (ns) {
    if (auto found = by_global_id(ws, *ns, id)) return found;
    return answer(lookup(KeyKind::WorkspaceNsLocal, Key{ws, *ns, id}));
  }
  // No namespace was given, so the source's own is preferred; an exact match there wins even if
  // other namespaces hold the same id.
  if (auto found = by_global_id(ws, source_ns, id)) return found;
  Hits hits = by_id(ws, id);
  if (hits.count > 0) return answer(hits);
  return answer(lookup(KeyKind::WorkspaceNsLocal, Key{ws, source_ns, id}));
}

}  // namespace zymc::db
