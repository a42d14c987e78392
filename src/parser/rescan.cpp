#include "parser/rescan.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "parser/output.hpp"
#include "parser/state.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

void scannable_lines(std::string_view text,
                     const std::function<void(std::size_t, std::string_view)>& yield) {
  std::size_t depth = 0;
  std::size_t index = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line;
    if (nl == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, nl - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      at = nl + 1;
    }
    std::string_view t = unicode::trim(line);
    if (t.size() >= 3 && t.substr(0, 3) == "```") {
      if (depth > 0) {
        if (t == "```")
          --depth;
        else
          ++depth;
      } else if (t.substr(3).find("example") != std::string_view::npos) {
        depth = 1;
      }
    } else if (depth == 0) {
      yield(index, line);
    }
    ++index;
  }
}

void rescan_references(Json& m, const zymc::text::LineTable& lines) {
  if (!m.is_object()) return;

  std::string_view kind;
  if (auto it = m.find(keys::kKind); it != m.end() && it->is_string()) kind = it->get_ref<const std::string&>();
  const Json* syntax = nullptr;
  if (auto it = m.find(keys::kSyntax); it != m.end() && it->is_object()) syntax = &*it;

  // The keys marked "multiline_text", gathered once: looking each field up in the
  // syntax map would cost a scan of that map per field.
  std::unordered_set<std::string_view> multiline_keys;
  if (syntax != nullptr)
    for (auto s = syntax->begin(); s != syntax->end(); ++s)
      if (s->is_string() && *s == "multiline_text") multiline_keys.insert(s.key());

  // The candidate values holding a reference, in field order (the map is not changed
  // until they are scanned).
  std::vector<const Json*> candidates;
  for (auto it = m.begin(); it != m.end(); ++it) {
    const std::string& key = it.key();
    if (keys::is_system_key(key)) continue;
    if (key == "content" && kind == kinds::kTextBlock) continue;
    if (kind != kinds::kDocument && !multiline_keys.contains(key)) continue;
    if (it->is_string() && it->get_ref<const std::string&>().find("[[") != std::string::npos)
      candidates.push_back(&*it);
  }
  // Nothing to add: the object keeps its references as they are.
  if (candidates.empty()) return;

  std::size_t start = 0;
  if (auto it = m.find(keys::kLine); it != m.end()) {
    if (std::optional<std::int64_t> n = as_int64(*it); n && *n >= 0)
      start = *n == 0 ? 0 : static_cast<std::size_t>(*n - 1);
  }

  // (line, start_col) of every reference listed so far, for the duplicate test.
  std::set<std::pair<std::int64_t, std::int64_t>> listed;
  auto position_of = [](const Json& r) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
    auto l = r.find("line");
    auto c = r.find("start_col");
    if (l == r.end() || c == r.end() || !l->is_number_integer() || !c->is_number_integer())
      return std::nullopt;
    return std::pair{l->get<std::int64_t>(), c->get<std::int64_t>()};
  };
  auto existing = m.find(keys::kReferences);
  const bool has_list = existing != m.end() && existing->is_array();
  if (has_list)
    for (const Json& have : *existing)
      if (auto at = position_of(have)) listed.insert(*at);
  std::vector<Json> added;
  auto add = [&](Json r) {
    std::optional<std::pair<std::int64_t, std::int64_t>> at = position_of(r);
    if (at && !listed.insert(*at).second) return;
    added.push_back(std::move(r));
  };

  // The values stand in the source in field order: each search goes on from where the
  // one before found its line (searching every field from the object's first line made
  // objects with many text fields quadratic, and put a line repeated in two fields at
  // the first one's place). A line not found ahead is looked for behind.
  std::size_t pos = start;
  auto find_line = [&](std::string_view needle, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (lines[k].find(needle) == std::string_view::npos) continue;
      for (Json& r : references_in_line(lines[k], static_cast<std::uint32_t>(k + 1)))
        add(std::move(r));
      pos = k + 1;
      return true;
    }
    return false;
  };
  for (const Json* candidate : candidates) {
    const std::string& value = candidate->get_ref<const std::string&>();
    scannable_lines(value, [&](std::size_t, std::string_view line) {
      if (line.find("[[") == std::string_view::npos) return;
      std::string_view needle = unicode::trim(line);
      const std::size_t ahead = pos;
      if (!find_line(needle, ahead, lines.size())) find_line(needle, start, std::min(ahead, lines.size()));
    });
  }

  if (added.empty()) return;
  if (has_list) {
    for (Json& r : added) existing->push_back(std::move(r));
    return;
  }
  // A new list goes before the position and label maps (and the headings kept beside the
  // labels, and the cells kept as written), which close a full object.
  Json arr = Json::array();
  for (Json& r : added) arr.push_back(std::move(r));
  m[keys::kReferences] = std::move(arr);
  for (const char* key : {keys::kPositions, keys::kLabels, keys::kHeadingSources, keys::kCellSources,
                          keys::kCellsBeyond, keys::kColumnSources, keys::kColumnAligns}) {
    auto it = m.find(key);
    if (it == m.end()) continue;
    Json value = std::move(*it);
    json::erase_key_ordered(m, key);
    m[key] = std::move(value);
  }
}

}  // namespace zymc::parser
