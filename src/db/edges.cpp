/*
 * Turns the reference texts in an object's fields into rows of the `edges` table. Each text is
 * split into preamble pairs and loose body ids, `EdgeFinder` resolves these against the target
 * index and drops repeats within the field, and `EdgeWriter` stores what is left under rowids
 * counted upward. Ids and keys travel as views into the source text, so that text must outlive
 * them. `TextReferences` and `EdgeFinder` keep scratch state that the next text or field
 * overwrites, so one instance handles one input at a time.
 */
#include "db/edges.hpp"

#include <algorithm>
#include <unordered_set>

#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::db {

namespace {

// The size test comes first because `substr` throws when `pos` is past the end; `pos` equal to the
// size is fine and compares against an empty rest.
bool starts_with_at(std::string_view text, std::size_t pos, std::string_view prefix) {
  return text.size() >= pos && text.substr(pos).starts_with(prefix);
}

// Skips Unicode white space from `pos`.
std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    if (!unicode::is_white_space(cp)) break;
    pos += len;
  }
  return pos;
}

// A preamble key: an ASCII letter or "_", then ASCII letters, digits or "_".
bool is_preamble_key(std::string_view key) {
  if (key.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(key.front())) return false;
  for (char c : key) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// A preamble value: one or more "[[#target]]" separated by commas with optional white
// space around them, and nothing else. A target is one or more characters other than "]".
// Appends the targets to `out`; returns false (leaving `out` unusable) on any other text.
bool parse_reference_list(std::string_view value, std::vector<std::string_view>& out) {
  std::size_t pos = 0;
  while (true) {
    // Also rejects a trailing comma: after "[[#a]]," `pos` stands at the end of the value, where
    // no opening marker can match.
    if (!starts_with_at(value, pos, syntax::kReferenceOpen)) return false;
    std::size_t start = pos + syntax::kReferenceOpen.size();
    std::size_t close = value.find(']', start);
    if (close == std::string_view::npos || close == start) return false;
    if (close + 1 >= value.size() || value[close + 1] != ']') return false;
    out.push_back(value.substr(start, close - start));
    pos = close + 2;
    // For "[[#a]], [[#b]]" the first pass has `close` 4 and `pos` 6, then steps over the comma and
    // the blank to 8. Success is only tested directly after a closing marker, so white space at
    // the end of the value fails; the caller trims it first.
    if (pos == value.size()) return true;
    pos = skip_white_space(value, pos);
    if (pos >= value.size() || value[pos] != ',') return false;
    pos = skip_white_space(value, pos + 1);
  }
}

}  // namespace

static void scan_loose_reference_ids_into(std::string_view text, std::vector<std::string_view>& ids) {
  // The markers are ASCII, so walking bytes finds the same positions as walking characters.
  ids.clear();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 1 >= n || text[i] != '[' || (text[i + 1] != '[' && text[i + 1] != '"')) {
      ++i;
      continue;
    }
    std::size_t start = i + 2;
    if (start < n && text[start] == '#') ++start;
    std::size_t end = text.find_first_of("\"]", start);
    // An unclosed candidate runs to the end of the text, so "[[a" still gives a.
    if (end == std::string_view::npos) end = n;
    if (end > start) {
      std::string_view id = unicode::trim(text.substr(start, end - start));
      // Trimming has removed the outer blanks, so a blank found here lies inside the id.
      if (!id.empty() && id.find_first_of(", ") == std::string_view::npos) {
        ids.push_back(id);
      }
    }
    // Resumes after the closing character. In `["a", "b"]` no bracket follows the first item, so b
    // is not picked up. With `end` at `n` this passes the end and stops the loop.
    i = end + 1;
  }
}

std::vector<std::string_view> scan_loose_reference_ids(std::string_view text) {
  std::vector<std::string_view> ids;
  scan_loose_reference_ids_into(text, ids);
  return ids;
}

// On false, `pairs` may still hold the pairs of the lines read before the bad one, so callers must
// not use it then.
static bool parse_preamble_into(std::string_view text, PreamblePairs& pairs,
                                std::vector<std::string_view>& targets) {
  pairs.clear();
  if (!text.starts_with("- ")) return false;
  // The preamble ends at the first empty line ("\n\n", or "\n\r\n" with CRLF line ends).
  std::string_view preamble = text;

  std::size_t line_start = 0;
  while (line_start < preamble.size()) {
    std::size_t line_end = preamble.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = preamble.size();
    std::string_view line = preamble.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;

    line = unicode::trim(line);
    // A line holding only white space is passed over, while a truly empty one has already ended
    // the preamble above.
    if (line.empty()) continue;
    if (!line.starts_with("- ")) return false;
    line = unicode::trim(line.substr(2));
    // The first colon splits the line, so later colons stay in the value and may be part of a
    // target.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view key = unicode::trim(line.substr(0, colon));
    std::string_view value = unicode::trim(line.substr(colon + 1));
    if (!is_preamble_key(key)) return false;
    targets.clear();
    if (!parse_reference_list(value, targets)) return false;
    for (std::string_view target : targets) {
      target = unicode::trim(target);
      // A target of blanks, as in "[[# ]]", satisfies the list parser but gives no pair. If no
      // line gives a pair, the text counts as having no preamble.
      if (!target.empty()) pairs.emplace_back(key, target);
    }
  }
  return !pairs.empty();
}

std::optional<PreamblePairs> parse_preamble(std::string_view text) {
  PreamblePairs pairs;
  std::vector<std::string_view> targets;
  if (!parse_preamble_into(text, pairs, targets)) return std::nullopt;
  return pairs;
}

// Multiplying one hash by 31 makes the order count, so swapping target and type normally gives a
// different hash.
std::size_t EdgeFinder::EdgeKeyHash::operator()(const EdgeKey& key) const noexcept {
  std::hash<std::string_view> h;
  return h(key.target) * 31 + h(key.type);
}

// Returns true for a new key. Up to 16 keys are searched in `list`; the 17th copies them all into
// `set`, and from then on only `set` is searched and extended. A non-empty `set` is itself the
// sign that the switch has happened.
bool EdgeFinder::FieldEdges::insert(const EdgeKey& key) {
  constexpr std::size_t kListLimit = 16;
  if (!set.empty()) return set.insert(key).second;
  if (std::find(list.begin(), list.end(), key) != list.end()) return false;
  list.push_back(key);
  if (list.size() > kListLimit) set.insert(list.begin(), list.end());
  return true;
}

// The returned list is the member `items_`, so the next call overwrites it.
const std::vector<TextReferences::Item>& TextReferences::read(std::string_view text) {
  items_.clear();
  scan_loose_reference_ids_into(text, body_ids_);
  if (!parse_preamble_into(text, pairs_, targets_scratch_)) {
    for (std::string_view id : body_ids_) items_.push_back({id, std::nullopt});
    return items_;
  }
  for (const auto& [key, target] : pairs_) items_.push_back({target, key});
  // The body adds the references that the preamble did not name. Short preambles are
  // searched directly; long ones through a set, so that no text costs quadratic time.
  std::unordered_set<std::string_view> named;
  if (pairs_.size() > 8) {
    for (const auto& pair : pairs_) named.insert(pair.second);
  }
  auto typed = [this, &named](std::string_view id) {
    // `named` is filled only when there are more than 8 pairs, so an empty set means the pairs
    // must be searched directly.
    if (!named.empty()) return named.contains(id);
    for (const auto& pair : pairs_) {
      if (pair.second == id) return true;
    }
    return false;
  };
  for (std::string_view id : body_ids_) {
    // Repeated body ids pass through here; `EdgeFinder::add` drops them once they are resolved.
    if (!typed(id)) items_.push_back({id, std::nullopt});
  }
  return items_;
}

// Stores the field's context in members for `find_reference_edge` and `add`, and clears `found_`
// so that repeats are judged per field, across all of its texts.
void EdgeFinder::find_field_edges(std::string_view field, const Json& value, std::string_view source_workspace,
                                  std::string_view source_ns, std::vector<FoundEdge>& out) {
  field_ = field;
  source_workspace_ = source_workspace;
  source_ns_ = source_ns;
  out_ = &out;
  found_.clear();
  for_each_field_text(value, [&](std::string_view text) {
    for (const TextReferences::Item& item : references_.read(text)) find_reference_edge(item.target, item.type);
  });
}

void EdgeFinder::find_reference_edge(std::string_view text, std::optional<std::string_view> edge_type) {
  syntax::ReferenceTargetView target = syntax::split_reference_target(text);
  if (auto found = targets_.resolve(target.id, target.workspace, target.namespace_,
                                    source_workspace_, source_ns_)) {
    add(*found, edge_type, "");
    return;
  }
  // "[[#a.title]]": the object a, field title. Only the last "." is tried.
  auto dot = target.id.rfind('.');
  // With "a.b.title" the second attempt looks up a.b and makes title the target field; a is never
  // tried alone.
  if (dot == std::string_view::npos) return;
  if (auto found = targets_.resolve(target.id.substr(0, dot), target.workspace,
                                    target.namespace_, source_workspace_, source_ns_)) {
    add(*found, edge_type, target.id.substr(dot + 1));
  }
}

void EdgeFinder::add(std::string_view target, std::optional<std::string_view> edge_type,
                     std::string_view target_field) {
  // A body reference takes the field's name as its type, so it counts as a repeat of a preamble
  // reference whose key equals that name and which resolves to the same target.
  std::string_view type = edge_type ? *edge_type : field_;
  if (found_.insert(EdgeKey{target, type})) out_->push_back({field_, target, type, target_field});
}

Status EdgeWriter::write(std::string_view source, const FoundEdge& edge, bool source_repeats) {
  if (next_rowid_ >= end_rowid_) {
    overflowed_ = true;
    return fail(DbError{SQLITE_FULL, "too many edges for their rowids"});
  }
  // The part of the global id before its first colon; an id without one is taken whole, since
  // `substr` accepts `npos` as a length.
  const std::string_view workspace = source.substr(0, source.find(':'));
  if (!source_repeats) {
    // The values must follow the column order of `kInsertEdgeHead`, rowid last.
    insert_.add_text(source);
    insert_.add_text(edge.field);
    insert_.add_text(edge.target);
    insert_.add_text(edge.type);
    insert_.add_text(edge.target_field);
    insert_.add_text(workspace);
    insert_.add_integer(next_rowid_++);
    return insert_.end_row();
  }
  // The engine drops the rows that another object of the same global id wrote already, so
  // those rows must be written first.
  if (auto st = insert_.flush(); !st) return st;
  Statement& stmt = insert_or_ignore_;
  ResetOnExit reset(stmt);
  Status st = stmt.bind_text(1, source);
  if (st) st = stmt.bind_text(2, edge.field);
  if (st) st = stmt.bind_text(3, edge.target);
  if (st) st = stmt.bind_text(4, edge.type);
  if (st) st = stmt.bind_text(5, edge.target_field);
  if (st) st = stmt.bind_text(6, workspace);
  // The rowid is used up even when the engine then ignores the row as a repeat, so the rowids can
  // have gaps.
  if (st) st = stmt.bind_int64(7, next_rowid_++);
  if (!st) return st;
  if (auto stepped = stmt.step(); !stepped) return fail(stepped.error());
  return {};
}

}  // namespace zymc::db
