// Trial readings of small texts that the writer makes before it commits to a form: how a
// heading, a field line or a list reads back when parsed again. Every trial goes through
// the run's cache of readings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "markdown/event.hpp"
#include "parser/parser.hpp"
#include "parser/utils.hpp"
#include "rebuild/field_order.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/probes.hpp"
#include "rebuild/run.hpp"
#include "rebuild/writer.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

namespace {

// Whether `text`, read under the heading of an object, leaves that object without the field
// `key`.
bool loses_field(const Run& run, const std::string& text, const std::string& key) {
  const Json& doc = run.parsed("# [[x]]\n\n" + text);
  for (const Json& object : doc) {
    const std::string* id = text_member(object, keys::kId);
    if (id != nullptr && *id == "x") return member(object, key) == nullptr;
  }
  return false;
}

// Whether the field line `line` of `key`, written after `written`, would join a list
// kept as a comment there and be kept with it (a list naming a field twice is kept whole,
// and a blank line does not end it). Written with another marker, it opens a list of its
// own.
bool joins_kept_field_list(const Run& run, std::string_view written, const std::string& line, const std::string& key) {
  if (!written.ends_with("\n\n")) return false;
  // The list may run on over blank lines: its blocks all open with the marker.
  const std::string_view text = unicode::trim_end(written);
  std::string_view block = last_block(written);
  while (dash_item_line(parser::first_line(block))) {
    const std::string_view earlier = last_block(text.substr(0, block.data() - text.data()));
    if (earlier.empty() || !dash_item_line(parser::first_line(earlier))) break;
    block = text.substr(earlier.data() - text.data());
  }
  if (!block.starts_with("- ") ||
      !parser::match_field_line(unicode::trim(parser::first_line(block.substr(2)))).has_value())
    return false;
  return loses_field(run, std::string(block) + "\n\n" + line, key);
}

Json standard_reading(const std::string& document) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  return parser::parse_document(document, options);
}

// Whether a reading holds an error. (Two annotations on one heading, say, are an error
// that formatting drops the second of.)
bool reads_with_error(const Json& doc) {
  for (const Json& object : doc)
    if (const std::string* kind = text_member(object, keys::kKind); kind && *kind == kinds::kParsingError)
      return true;
  return false;
}

}  // namespace

const Json& Run::parsed(const std::string& document) const {
  auto found = parses.find(document);
  if (found == parses.end()) found = parses.emplace(document, standard_reading(document)).first;
  return found->second;
}

std::optional<Json> Run::reading(const std::string& document) const {
  // Without definitions the document is its own key: no copy of it is made.
  std::string with_definitions;
  if (!link_definitions.empty()) with_definitions = link_definitions.used_by(document, definitions_also_for) + document;
  const std::string& text = link_definitions.empty() ? document : with_definitions;
  auto found = readings.find(text);
  if (found == readings.end()) {
    const Json& doc = parsed(text);
    found = readings.emplace(text, reads_with_error(doc) ? nullptr : &doc).first;
  }
  if (found->second == nullptr) return std::nullopt;
  return *found->second;
}

namespace {

// Whether `object`, read from a trial heading with the id `id`, holds `part` after that id
// (see reads_back_as).
bool holds_kind_part(const Json& object, const std::string& id, std::string_view part) {
  const std::string* read = text_member(object, keys::kKind);
  if (read == nullptr) return false;
  if (*read != kinds::kObject) return ": " + *read == part;
  // An object heading that declares its own field: an object array's kind, say.
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, id) : nullptr;
  const std::optional<std::string> annotation = word != nullptr ? field_annotation(*syntax, *word) : std::nullopt;
  return annotation && ": " + *annotation == part;
}

}  // namespace

bool reads_back_as(const Run& run, const std::string& written_label, const std::string& written_id,
                   const std::string& label, const std::string& id, std::string_view kind_word, bool annotation_first,
                   std::string_view part) {
  const std::string annotation = "[[" + written_id + std::string(kind_word) + "]]";
  const std::string line =
      annotation_first ? "# " + annotation + " " + written_label : "# " + written_label + " " + annotation;
  // Text over lines is tried underlined, as it is written (see underlined_over_lines).
  const Json& doc = run.parsed(underlined_over_lines(line, 1).value_or(line) + "\n");
  for (const Json& object : doc) {
    const std::string* read_id = text_member(object, keys::kId);
    if (read_id == nullptr || *read_id != id) continue;
    const std::string* read = text_member(object, keys::kLabel);
    return (read != nullptr ? *read : std::string()) == label && (part.empty() || holds_kind_part(object, id, part));
  }
  return false;
}

std::optional<Json> heading_reading(const Run& run, const std::string& heading) {
  const std::optional<Json> doc = run.reading(heading + "\n\n- zzz: 1\n");
  if (!doc) return std::nullopt;
  for (const Json& object : *doc) {
    if (member(object, "zzz") == nullptr) continue;
    Json reading = Json::object();
    for (const char* key : {keys::kId, keys::kLocalId, keys::kLabel, keys::kKind, keys::kHasExplicitId})
      if (const Json* value = member(object, key)) reading[key] = *value;
    return reading;
  }
  return std::nullopt;
}

std::optional<Json> element_heading_reading(const Run& run, const std::string& heading, std::int64_t level) {
  if (level < 2) return heading_reading(run, heading);
  return heading_reading(run, std::string(static_cast<std::size_t>(level - 1), '#') + " [[zzz_array: [Zzz]]]\n\n" +
                                  heading);
}

bool list_fills_no_array(const Run& run, std::string_view key, std::string_view content) {
  const Json& doc =
      run.parsed("# [[p]]\n\n## " + syntax::annotation_text(key, "array") + "\n\n" + std::string(content) + "\n");
  for (const Json& object : doc) {
    const std::string* id = text_member(object, keys::kId);
    if (id == nullptr || *id != "p") continue;
    const Json* value = member(object, key);
    return value != nullptr && value->is_array() && value->empty();
  }
  return false;
}

namespace {

// Whether the field line `line` (its item, over one or more lines), alone under a heading,
// reads back as the field `key` of `object`: the same value, type and syntax word.
bool reads_back_as_field(const Run& run, const std::string& line, const std::string& key, const Json& value,
                         const Json& object, const std::string* word) {
  const Json& doc = run.parsed("# [[x]]\n\n" + line);
  if (reads_with_error(doc)) return false;
  for (const Json& read : doc) {
    const std::string* id = text_member(read, keys::kId);
    if (id == nullptr || *id != "x") continue;
    auto entry = [&key](const Json& map, const char* name) {
      const Json* kept = member(map, name);
      return kept != nullptr ? member(*kept, key) : nullptr;
    };
    const Json* back = member(read, key);
    const Json* type = entry(read, keys::kTypes);
    const Json* syntax = entry(read, keys::kSyntax);
    const Json* own_type = entry(object, keys::kTypes);
    if (back != nullptr && *back == value && type != nullptr && own_type != nullptr && *type == *own_type &&
        (syntax == nullptr ? word == nullptr : word != nullptr && *syntax == Json(*word)))
      return true;
  }
  return false;
}

}  // namespace

std::string field_line(const Run& run, const Json& object, const std::string& key, const Json& value) {
  const std::string* word = syntax_word(object, key);
  const std::string* source = value_source(object, key);
  const char marker = field_marker(object, key);
  if (source != nullptr && source->find('\n') != std::string::npos) {
    // The later lines continue the item's text, set into it. The first line goes after the
    // key, or, where that reads back otherwise (its text opening a block value there), on a
    // line of its own as well.
    for (const bool first_apart : {false, true}) {
      std::string line{marker, ' '};
      line += key + ":";
      std::string_view rest = *source;
      for (bool first = true; !rest.empty() || first; first = false) {
        const std::size_t nl = std::min(rest.find('\n'), rest.size());
        const std::string_view piece = rest.substr(0, nl);
        if (first && first_apart && piece.empty()) return inline_field(key, value, word, source, marker);
        if (first && !first_apart && !piece.empty()) line += " ";
        if (!first || first_apart) line += piece.empty() ? "\n" : "\n  ";
        line.append(piece);
        rest.remove_prefix(std::min(nl + 1, rest.size()));
      }
      line += "\n";
      if (reads_back_as_field(run, line, key, value, object, word)) return line;
    }
  }
  return inline_field(key, value, word, source, marker);
}

namespace {

// The comments of `object` written right under its heading, before its first field line
// (its own, and those that join the field lines), each followed by a blank line.
std::string comments_before_field_lines(const Run& run, const Json& object) {
  std::string before;
  if (const Json* comments = member(object, keys::kComments); comments != nullptr && comments->is_array()) {
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      if (content == nullptr) continue;
      if (after == nullptr || *after == keys::kSelf || joins_field_lines(run, object, after, *content))
        before += *content + "\n\n";
    }
  }
  return before;
}

}  // namespace

bool comments_open_object(const Run& run, const Json& object) {
  if (first_field(object) != nullptr) return false;
  const std::string before = comments_before_field_lines(run, object);
  if (before.empty()) return false;
  const Json& doc = run.parsed("# x\n\n" + before);
  if (reads_with_error(doc)) return false;
  for (const Json& object_read : doc) {
    const std::string* label = text_member(object_read, keys::kLabel);
    const std::string* kind = text_member(object_read, keys::kKind);
    if (label != nullptr && *label == "x")
      return kind != nullptr && *kind == kinds::kObject && first_field(object_read) == nullptr;
  }
  return false;
}

bool opens_with_field_line(const Run& run, const Json& object, const std::string& id) {
  const std::string* first = first_field(object);
  if (first == nullptr || written_as_heading(run, object, id, *first)) return false;
  const std::string before = comments_before_field_lines(run, object);
  if (before.empty()) return true;
  // After a list kept whole for naming a field twice the field line is written with
  // another marker, so that it does not join that list.
  std::string line = "- " + *first + ": 1\n";
  if (joins_kept_field_list(run, before, line, *first) || kept_items_read_otherwise(before, false)) line[0] = '*';
  // Read back under a heading that opens an object only when its first item is a field.
  const Json& doc = run.parsed("# x\n\n" + before + line);
  if (reads_with_error(doc)) return false;
  for (const Json& object_read : doc) {
    const std::string* label = text_member(object_read, keys::kLabel);
    if (label != nullptr && *label == "x") return member(object_read, *first) != nullptr;
  }
  return false;
}

bool kept_with_field_list_after(const Run& run, const Frame& frame, const std::string& line, const std::string& key,
                                std::string_view written_comments) {
  const std::string_view written = run.output;
  const Json& object = *frame.object;
  const std::size_t start = written_comments.find_first_not_of('\n');
  if (start == std::string_view::npos || !dash_item_line(parser::first_line(written_comments.substr(start))))
    return false;
  const std::string_view first = parser::first_line(written_comments.substr(start + 1));
  const auto field = parser::match_field_line(unicode::trim(first));
  const std::string named = field ? std::string(field->key) : std::string();
  if (field && (keys::is_system_key(named) || member(object, named) == nullptr)) return false;
  // The field lines written right above are of the same list.
  std::string_view above = last_block(written);
  if (!above.starts_with("- ") || written.ends_with("\n\n")) above = {};
  // The field that the comments name again stands before them, in a list of its own, when
  // it is written as a field line.
  const std::string before = !field || named == key || written_as_heading(run, object, frame.id, named)
                                 ? std::string()
                                 : "- " + named + ": 1\n\nx\n\n";
  return loses_field(run, before + std::string(above) + (above.empty() ? "" : "\n") + line + std::string(written_comments),
                     key);
}

void keep_apart_from_kept_list(const Run& run, std::string_view written, std::string& line, const std::string& key,
                               const Json& object) {
  const std::string* first = first_field(object);
  if (joins_kept_field_list(run, written, line, key) || kept_items_read_otherwise(written, first == nullptr || *first != key))
    line[0] = '*';
}

std::optional<std::size_t> kept_list_taking_in(const Run& run, const std::string& line, std::string_view below,
                                               const std::string& key) {
  const std::size_t start = below.find_first_not_of('\n');
  if (start == std::string_view::npos || below.compare(start, 2, "- ") != 0 ||
      line.compare(0, key.size() + 3, "- " + key + ":") != 0 || line.find('\n') + 1 != line.size() ||
      !loses_field(run, line + std::string(below), key))
    return std::nullopt;
  const md::EventList list = md::parse_events(below);
  std::size_t depth = 0;
  for (const md::Event& e : list.events) {
    if (e.kind == md::EventKind::Start) ++depth;
    if (e.kind == md::EventKind::End && --depth == 0) return unicode::trim_end(below.substr(0, e.end)).size();
  }
  return std::nullopt;
}

namespace {

// The contents of the text blocks that `doc` reads as, in order; nothing when it reads as
// anything else too (an object, an error).
std::optional<std::vector<std::string>> text_blocks_only(const Json& doc) {
  std::vector<std::string> contents;
  for (const Json& object : doc) {
    const std::string* kind = text_member(object, keys::kKind);
    if (kind != nullptr && *kind == kinds::kDocument) continue;
    const std::string* content = text_member(object, "content");
    if (kind == nullptr || *kind != kinds::kTextBlock || content == nullptr) return std::nullopt;
    contents.push_back(*content);
  }
  return contents;
}

// Whether `text` ends with a paragraph that leaves no block once its link reference
// definitions are taken out (after a fence, say): the next line right under it carries
// that paragraph on, where after a blank line it would open a block of its own.
bool ends_with_definitions_alone(std::string_view text) {
  // A definition's label is followed right by its colon: a text without "]:" holds none,
  // and most comments, which every comment after them asks about, are spared a parse.
  if (text.find("]:") == std::string_view::npos) return false;
  const md::EventList events = md::parse_events(text);
  if (events.definitions.empty()) return false;
  const std::size_t start = events.definitions.back().start;
  for (std::size_t k = 0; k < events.events.size(); ++k)
    if (events.events[k].end > start) return false;
  return true;
}

}  // namespace

bool continues_definitions(const Run& run, std::string_view definitions, const std::string& block) {
  if (definitions.empty() || block.empty() || !ends_with_definitions_alone(definitions)) return false;
  const std::optional<std::vector<std::string>> apart = text_blocks_only(run.parsed(block));
  if (apart && apart->size() == 1 && apart->front() == block) return false;
  const std::string joined = std::string(definitions) + "\n" + block;
  const std::optional<std::vector<std::string>> together = text_blocks_only(run.parsed(joined));
  return together && together->size() == 2 && together->front() == definitions && together->back() == block;
}

bool comment_continues_definitions(const Run& run, std::string_view definitions, const std::string& comment) {
  if (definitions.empty() || comment.empty() || !ends_with_definitions_alone(definitions)) return false;
  // The comments of an object's heading followed by the two, parted by `gap`.
  auto comments = [&](std::string_view gap) {
    std::vector<std::string> contents;
    const Json& doc = run.parsed("# [[p]]\n\n" + std::string(definitions) + std::string(gap) + comment + "\n");
    for (const Json& object : doc) {
      const Json* list = member(object, keys::kComments);
      if (list == nullptr || !list->is_array()) continue;
      for (const Json& entry : *list)
        if (const std::string* content = text_member(entry, "content")) contents.push_back(*content);
    }
    return contents;
  };
  const std::vector<std::string> together = comments("\n");
  return together == std::vector<std::string>{std::string(definitions), comment} && comments("\n\n") != together;
}

}  // namespace zymc::rebuild
