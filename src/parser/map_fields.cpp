// Map heading fields: the section of a heading such as [[settings: map]] is read at once,
// line by line, as "- key: value" entries that become one object of strings.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/heading_fields.hpp"
#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

bool begins_with_blank(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool valid_map_key(std::string_view key) {
  if (key.empty() || !(is_ascii_letter(key[0]) || key[0] == '_')) return false;
  for (char c : key)
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Length in bytes of the white space that begins the line.
std::size_t leading_space(std::string_view line) {
  return line.size() - unicode::trim_start(line).size();
}

// The lines of a "|" value: the common indent removed (never cutting a character),
// trailing blank lines dropped.
std::string block_value(const std::vector<std::string_view>& collected) {
  std::size_t indent = std::string_view::npos;
  for (std::string_view line : collected)
    if (!unicode::is_blank(line)) indent = std::min(indent, leading_space(line));
  if (indent == std::string_view::npos) indent = 0;
  std::size_t keep = collected.size();
  while (keep > 0 && unicode::is_blank(collected[keep - 1])) --keep;
  std::string out;
  for (std::size_t i = 0; i < keep; ++i) {
    std::string_view line = collected[i];
    if (line.size() >= indent) {
      std::size_t cut = unicode::floor_char_boundary(line, indent);
      if (cut == indent) line.remove_prefix(indent);
    }
    if (i > 0) out.push_back('\n');
    out.append(line);
  }
  return out;
}

struct MapReader {
  MapReader(ParseState& state, const std::string& field_name, std::string object)
      : st(state), field(field_name), object_ref(std::move(object)) {}

  ParseState& st;
  const std::string& field;
  const std::string object_ref;
  Json map = Json::object();

  // The entries as written, and whether writing them from their values would lose some of
  // it: the bar of a block whose value is one plain line, or an entry whose key a later
  // entry names again (the later value stands in the key's first place).
  std::string written;
  bool written_loses_text = false;

  std::optional<std::string> key;
  bool value_was_empty = false;
  std::uint32_t entry_line = 0;
  bool nested_reported = false;
  bool seen_entry = false;
  bool content_after_entries = false;
  bool late_item_reported = false;

  void error(const char* type, const std::string& field_name, std::uint32_t line) {
    Json& err = st.push_error(type);
    err["field"] = field_name;
    err["object"] = object_ref;
    err["line"] = line;
  }

  // Lines i .. end-1 with the blank lines at their end dropped, after a line feed when `to`
  // holds text already.
  static void append_lines(std::string& to, const std::vector<std::string_view>& lines, std::size_t i,
                           std::size_t end) {
    while (end > i + 1 && unicode::is_blank(lines[end - 1])) --end;
    for (; i < end; ++i) {
      if (!to.empty()) to.push_back('\n');
      to.append(lines[i]);
    }
  }

  // The end of the lines that follow line i as part of its entry: empty ones and those that
  // begin with a blank.
  static std::size_t entry_end(const std::vector<std::string_view>& lines, std::size_t i) {
    std::size_t j = i + 1;
    while (j < lines.size() && (unicode::is_blank(lines[j]) || begins_with_blank(lines[j]))) ++j;
    return j;
  }

  void read(const std::vector<std::string_view>& lines, std::uint32_t base_line) {
    std::size_t i = 0;
    while (i < lines.size()) {
      const std::string_view raw = lines[i];
      const std::string_view t = unicode::trim(raw);
      const auto n = static_cast<std::uint32_t>(base_line + i);

      if (begins_with_blank(raw) && t.size() >= 2 && starts_with(t, "- ")) {
        if (key && !nested_reported) {
          if (value_was_empty) {
            json::erase_key_swap_last(map, *key);
            error("nested_subitems", *key, entry_line);
          } else {
            error("block_in_inline_field", *key, n);
          }
          nested_reported = true;
        }
        ++i;
        continue;
      }
      if (t.empty()) {
        ++i;
        continue;
      }
      if (!starts_with(t, "- ")) {
        error("invalid_map_content", field, n);
        if (starts_with(t, "```")) {
          std::size_t j = i + 1;
          while (j < lines.size() && !starts_with(unicode::trim(lines[j]), "```")) ++j;
          i = j < lines.size() ? j + 1 : j;
        } else {
          ++i;
        }
        if (seen_entry) content_after_entries = true;
        late_item_reported = false;
        continue;
      }
      if (content_after_entries) {
        if (!late_item_reported) {
          error("invalid_map_content", field, n);
          late_item_reported = true;
        }
        ++i;
        continue;
      }

      const std::string_view rest = t.substr(2);
      seen_entry = true;
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) {
        error("invalid_map_entry", field, n);
        ++i;
        continue;
      }
      const std::string k(unicode::trim(rest.substr(0, colon)));
      const std::string_view v = unicode::trim(rest.substr(colon + 1));
      key = k;
      value_was_empty = v.empty();
      entry_line = n;
      nested_reported = false;
      if (!valid_map_key(k)) {
        error("invalid_map_entry", field, n);
        ++i;
        continue;
      }
      if (map.contains(k)) written_loses_text = true;
      if (v == "|") {
        const std::size_t j = entry_end(lines, i);
        std::string value = block_value({lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                         lines.begin() + static_cast<std::ptrdiff_t>(j)});
        if (!map_value_needs_block(value)) written_loses_text = true;
        map[k] = std::move(value);
        append_lines(written, lines, i, j);
        i = j;
        continue;
      }
      map[k] = std::string(v);
      append_lines(written, lines, i, i + 1);
      ++i;
    }
  }
};

}  // namespace

std::size_t capture_map_field(ParseState& st, const HeadingInfo& info,
                              const std::string& parent_id, std::size_t end_index) {
  md::EventStream& events = st.ev();
  const std::size_t section_end = next_heading_index(st, end_index + 1, st.heading.level);
  const std::size_t from = events[end_index].end;
  const std::size_t to = events.has(section_end) ? events[section_end].start : st.source.size();
  const std::string_view section = st.slice(from, to);
  // Blank lines around the entries go; the last line keeps its trailing blanks, which are
  // text of a "|" value there as anywhere else in the section.
  std::string_view body = unicode::trim_start(section);
  const std::size_t last_line_end = body.find_first_of("\r\n", unicode::trim_end(body).size());
  if (last_line_end != std::string_view::npos) body = body.substr(0, last_line_end);
  const std::size_t base = body.empty() ? from : from + (unicode::trim_start(section).data() - section.data());
  const std::uint32_t base_line = st.offset_line(base);

  MapReader reader(st, info.id, syntax::reference_text(parent_id));
  reader.read(split_lines(body), base_line);

  const std::string& id = info.id;
  // The entries as written, where written from their values they would lose some of it.
  const bool keep_written = st.format == OutputFormat::Full && reader.written_loses_text;
  remember_field_heading(st, parent_id, id, st.heading.line);
  if (st.current) {
    ObjectRecord& cur = *st.current;
    cur.fields.set(id, std::move(reader.map));
    cur.types.set(id, "map");
    cur.syntax.set(id, "map");
    cur.comment_anchor = id;
    if (keep_written) cur.value_sources.set(id, std::move(reader.written));
    st.label_field(cur.id, id, info.label);
  } else if (Json* map = st.objects.find(parent_id); map != nullptr && map->is_object()) {
    (*map)[id] = std::move(reader.map);
    if (keep_written)
      if (Json* sources = inner_object(*map, keys::kValueSources)) (*sources)[id] = std::move(reader.written);
    // The syntax word is what writes the map back under its heading.
    if (Json* words = inner_object(*map, keys::kSyntax)) (*words)[id] = "map";
    if (auto types = map->find(keys::kTypes); types != map->end() && types->is_object()) (*types)[id] = "map";
    // The section after it follows the map, as it would while the object was open.
    st.last_stored_field = std::make_pair(parent_id, id);
    st.label_field(parent_id, id, info.label);
  }
  return section_end;
}

}  // namespace zymc::parser
