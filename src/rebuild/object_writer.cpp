// Writes one object and its subtree: heading with annotation, comments, fields in map
// order, the children its fields name and then every remaining child.
//
// Objects nest as deep as the input chains them, so the writer keeps one frame per open
// object on an explicit stack instead of calling itself. Each frame walks its fields;
// a field that writes nested objects queues them (with any text that must follow them)
// and the queue is worked off, one nested object at a time, before the next field.
#include <algorithm>
#include <functional>
#include <vector>

#include "markdown/block_scan.hpp"
#include "markdown/event.hpp"
#include "parser/header.hpp"
#include "parser/parser.hpp"
#include "parser/utils.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

std::optional<Json> reading_without_errors(const std::string& document) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  Json doc = parser::parse_document(document, options);
  // Two annotations on one heading, say, are an error that formatting drops the second of.
  for (const Json& object : doc)
    if (const std::string* kind = text_member(object, keys::kKind); kind && *kind == kinds::kParsingError)
      return std::nullopt;
  return doc;
}

namespace {

bool ends_with_blank_line(const std::string& s) {
  return s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n';
}

std::int64_t cap_level(std::int64_t level) { return std::clamp<std::int64_t>(level, 0, kMaxHeadingLevel); }

// The heading level: a non-negative integer "__level", else two below the parent
// (level 2 for a root).
std::int64_t object_level(const Json& object, std::optional<std::int64_t> parent_level) {
  if (const Json* level = member(object, keys::kLevel)) {
    if (level->is_number_unsigned()) {
      return cap_level(static_cast<std::int64_t>(
          std::min<std::uint64_t>(level->get<std::uint64_t>(), kMaxHeadingLevel)));
    }
    if (level->is_number_integer() && level->get<std::int64_t>() >= 0) {
      return cap_level(level->get<std::int64_t>());
    }
  }
  if (parent_level) return cap_level(std::min<std::int64_t>(*parent_level, kMaxHeadingLevel) + 2);
  return 2;
}

// ASCII marks that a reader may take for inline syntax in a heading's text.
constexpr std::string_view kInlineMarks = "\\`*_<[]!&~";

// Whether the heading "# <label> [[<id>]]" (or "# [[<id>]] <label>") reads back with
// `label` as its label and `id` as its id.
bool reads_back_as(const std::string& written_label, const std::string& written_id, const std::string& label,
                   const std::string& id, std::string_view kind_word = {}, bool annotation_first = false) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  const std::string annotation = "[[" + written_id + std::string(kind_word) + "]]";
  const Json doc = parser::parse_document(annotation_first ? "# " + annotation + " " + written_label + "\n"
                                                           : "# " + written_label + " " + annotation + "\n",
                                          options);
  for (const Json& object : doc) {
    const std::string* read_id = text_member(object, keys::kId);
    if (read_id == nullptr || *read_id != id) continue;
    const std::string* read = text_member(object, keys::kLabel);
    return (read != nullptr ? *read : std::string()) == label;
  }
  return false;
}

// What a heading (its lines, hashes or underline included) reads as when a field line
// follows it: the id, local id, label and kind of its object and whether it is annotated.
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

// What the heading of an element of an object array reads as under the array's heading,
// where the kind of its annotation gives way to the array's.
std::optional<Json> element_heading_reading(const Run& run, const std::string& heading, std::int64_t level) {
  if (level < 2) return heading_reading(run, heading);
  return heading_reading(run, std::string(static_cast<std::size_t>(level - 1), '#') + " [[zzz_array: [Zzz]]]\n\n" +
                                  heading);
}

std::string with_marks_escaped(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (kInlineMarks.find(c) != std::string_view::npos) escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// `text` ending a heading line, with the first of the hashes that end it escaped when a
// blank (or nothing) stands before them: a reader takes them for the heading's closing
// sequence and drops them.
std::string with_closing_hashes_escaped(std::string text) {
  std::size_t run = text.find_last_not_of('#');
  run = run == std::string::npos ? 0 : run + 1;
  if (run < text.size() && (run == 0 || text[run - 1] == ' ' || text[run - 1] == '\t')) text.insert(run, "\\");
  return text;
}

}  // namespace

bool keeps_characters(std::string_view source, std::string_view written) {
  std::size_t at = 0;
  for (char c : source) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    at = written.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

std::string heading_as_written(Run& run, const std::string& heading, const std::string& source,
                               std::int64_t level, bool underlined,
                               const std::function<std::optional<Json>(const std::string&)>& reading,
                               const std::string* label, std::string_view own_id) {
  if (keeps_characters(source, heading)) return heading;
  const std::string hashes(static_cast<std::size_t>(level), '#');
  const bool lines = source.find_first_of("\r\n") != std::string::npos;
  const std::string underline = source + "\n" + std::string(3, level == 1 ? '=' : '-');
  // A "#" heading ends at its line: an underlined heading's lines are joined there.
  std::string line = source;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::vector<std::string> candidates;
  if (underlined || (lines && level <= 2)) candidates.push_back(underline);
  if (!underlined) candidates.push_back(hashes + " " + line);
  const std::optional<Json> wanted = reading(heading);
  if (!wanted) return heading;
  auto names_own = [&](const Json& read) {
    const std::string* local_id = text_member(read, keys::kLocalId);
    const std::string* id = text_member(read, keys::kId);
    return local_id != nullptr ? *local_id == own_id : id != nullptr && *id == own_id;
  };
  const bool heading_names_own = own_id.empty() || names_own(*wanted);
  for (const std::string& candidate : candidates) {
    if (candidate == heading) return candidate;
    const std::optional<Json> read = reading(candidate);
    if (read && (*read == *wanted || (!heading_names_own && names_own(*read)))) return candidate;
  }
  // A heading line that names the id with the first of several annotations (the others
  // refused) keeps that one alone, when nothing else names the id.
  if (!heading_names_own && !underlined) {
    const std::vector<parser::PatternMatch> annotations = parser::find_annotations(line);
    if (annotations.size() > 1) {
      const std::string candidate = hashes + " " + line.substr(0, annotations.front().end);
      const std::optional<Json> read = reading(candidate);
      if (read && names_own(*read)) return candidate;
    }
  }
  auto text_of = [](const Json& read, const char* key) {
    const std::string* text = text_member(read, key);
    return text != nullptr ? *text : std::string();
  };
  if (label != nullptr && text_of(*wanted, keys::kLabel) != *label) {
    for (const std::string& candidate : candidates) {
      const std::optional<Json> read = reading(candidate);
      if (read && text_of(*read, keys::kLabel) == *label &&
          text_of(*read, keys::kKind) == text_of(*wanted, keys::kKind))
        return candidate;
    }
  }
  if (source.find('[') != std::string::npos) run.link_text_refused = true;
  return heading;
}

// The label as written on its heading: as it is when it reads back the same, else with
// its inline marks escaped, so that emphasis marks, entities or escapes in the text do
// not turn into markup (and drop a character each time the document is formatted).
std::string written_label(const std::string& label) {
  // Read back with an annotation, the label has its blanks normalised; written without
  // one, it keeps them.
  const std::string read = parser::normalise_blanks(label);
  if (label.find_first_of(kInlineMarks) == std::string::npos || reads_back_as(label, "x", read, "x")) return label;
  const std::string escaped = with_marks_escaped(label);
  return reads_back_as(escaped, "x", read, "x") ? escaped : label;
}

std::optional<std::pair<std::string, std::string>> label_and_id_reading_back(const std::string& label,
                                                                            const std::string& id,
                                                                            std::string_view kind_word) {
  const bool marks = label.find_first_of(kInlineMarks) != std::string::npos ||
                     id.find_first_of(kInlineMarks) != std::string::npos ||
                     kind_word.find_first_of(kInlineMarks) != std::string_view::npos;
  if (!marks || reads_back_as(label, id, label, id, kind_word)) return std::pair{label, id};
  const std::string escaped_label = with_marks_escaped(label);
  const std::string escaped_id = with_marks_escaped(id);
  for (const auto& [written_label, written_id] : {std::pair{escaped_label, id}, std::pair{label, escaped_id},
                                                  std::pair{escaped_label, escaped_id}}) {
    if (reads_back_as(written_label, written_id, label, id, kind_word)) return std::pair{written_label, written_id};
  }
  return std::nullopt;
}

std::optional<std::string> label_after_annotation(const std::string& label, const std::string& id,
                                                  std::string_view kind_word) {
  if (label.empty()) return std::nullopt;
  // Closing hashes are escaped, and so are inline marks, if need be.
  for (const std::string& written : {label, with_closing_hashes_escaped(label), with_marks_escaped(label),
                                     with_closing_hashes_escaped(with_marks_escaped(label))})
    if (reads_back_as(written, id, label, id, kind_word, true)) return written;
  return std::nullopt;
}

std::pair<std::string, std::string> written_label_and_id(const std::string& label, const std::string& id) {
  return label_and_id_reading_back(label, id).value_or(std::pair{label, id});
}

namespace {

struct Frame {
  const Json* object = nullptr;
  std::string id;
  std::int64_t level = 2;
  std::int64_t field_level = 3;
  Json::const_iterator field;
  Json::const_iterator fields_end;
  // Children written after the field lines that follow them, each with the comments kept
  // after it.
  std::vector<std::pair<std::string, std::string>> deferred;
  // Children written after the fields, each with the comments kept after it (see
  // child_after_heading_fields).
  std::vector<std::pair<std::string, std::string>> after_fields;
  std::unordered_map<std::string, std::vector<std::string>> comments_by_field;
  ActionQueue actions;
  bool tail_queued = false;
  // Set once a field is written as a heading: the deepest level of the children after it.
  std::optional<std::int64_t> child_level_cap;
  // The level of the shallowest heading kept after the child written last, when it ended
  // that child's section: a child with a kind after it is bounded no more.
  std::optional<std::int64_t> heading_after_child;
  // Field lines written ahead of a list field, which would otherwise take them as items.
  std::unordered_set<std::string> written_ahead;
  // Set once a child object was written at its field's place.
  bool child_written = false;
  // The level of the shallowest heading written in the object's section so far (in its
  // comments): field headings are not moved deeper than it.
  std::optional<std::int64_t> heading_cap;
};

bool written_as_heading(const Run& run, const Json& object, const std::string& id, const std::string& key);

// Whether the child object `id` has nothing that makes its heading open an object when it
// is read back: no field, no child. Its annotated heading alone reads as an empty text field.
// (A field heading named "#..." without label does not count: its annotation reads as a
// reference there.)
bool reads_back_as_text_field(const Run& run, const Json& object, const std::string& id) {
  // Elements of an object array are opened by the array's heading.
  if (const std::string* parent_field = text_member(object, keys::kParentField))
    if (array_element_children(object, run, *parent_field)) return false;
  const Json* labels = member(object, keys::kLabels);
  auto unlabelled = [&](const std::string& key) {
    const std::string* label = labels != nullptr ? text_member(*labels, key) : nullptr;
    return label == nullptr || label->empty();
  };
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!keys::is_system_key(it.key()) && !(it.key().starts_with('#') && unlabelled(it.key()) &&
                                             written_as_heading(run, object, id, it.key())))
      return false;
  const std::vector<ChildRef>* children = run.children_of(object, id);
  return children == nullptr || children->empty();
}

std::string kind_part(const Run& run, const Json& object, const std::string& kind, const std::string& id,
                      const std::string& display_id, bool child) {
  if (kind == kinds::kObject) {
    // An empty kind keeps such a child an object.
    if (!field_on_object_heading(object, display_id))
      return child && reads_back_as_text_field(run, object, id) ? ": " : "";
    const Json& syntax = *member(object, keys::kSyntax);
    auto annotation = field_annotation(syntax, *text_member(syntax, display_id));
    return annotation ? ": " + *annotation : std::string();
  }
  if (const std::string* parent_field = text_member(object, keys::kParentField)) {
    if (array_element_children(object, run, *parent_field)) return "";
  }
  return ": " + kind;
}

// Whether the list `content`, alone under the heading of the list field `key`, fills
// nothing (its items hold more than a line of text each): it is kept as a comment there.
bool list_fills_no_array(std::string_view key, std::string_view content) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  const Json doc = parser::parse_document(
      "# [[p]]\n\n## " + syntax::annotation_text(key, "array") + "\n\n" + std::string(content) + "\n", options);
  for (const Json& object : doc) {
    const std::string* id = text_member(object, keys::kId);
    if (id == nullptr || *id != "p") continue;
    const Json* value = member(object, key);
    return value != nullptr && value->is_array() && value->empty();
  }
  return false;
}

// True when a comment kept after the field `anchor` would, written there, read back as
// part of the field: an indented block continues the item of a field line (or the last
// item of a list field), and an item of a list field joins that list (unless the list
// field is empty and the list fills nothing). Such a comment is written with the
// object's own comments instead, where it reads back as it is.
bool joins_field_lines(const Json& object, const std::string* anchor, std::string_view content) {
  if (content.empty()) return false;
  // A table ends at its blank line, and a data block at its closing fence (unless the field
  // kept its section as text): an indented block after either is code of its own.
  if (anchor != nullptr) {
    const Json* syntax = member(object, keys::kSyntax);
    const std::string* word = syntax != nullptr ? text_member(*syntax, *anchor) : nullptr;
    if (word != nullptr &&
        (*word == "table" || ((*word == "yaml_object" || *word == "json_object") && !kept_as_text(object, *anchor))))
      return false;
  }
  if (content.front() == ' ' || content.front() == '\t') return true;
  if (anchor == nullptr || content.front() != '-') return false;
  if (content.size() > 1 && content[1] != ' ' && content[1] != '\t' && content[1] != '\n' && content[1] != '\r')
    return false;
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, *anchor) : nullptr;
  if (word == nullptr || *word != "markdown_list") return false;
  const Json* value = member(object, *anchor);
  return !(value != nullptr && value->is_array() && value->empty() && list_fills_no_array(*anchor, content));
}

// True when `line` opens an ordered list item that may interrupt a paragraph: number 1
// and text after the marker.
bool opens_first_ordered_item(std::string_view line) {
  return (line.starts_with("1.") || line.starts_with("1)")) && line.size() > 3 && (line[2] == ' ' || line[2] == '\t') &&
         !unicode::trim(line.substr(3)).empty();
}

// True when `line` starts with the marker of an ordered list item ("1.", "2)").
bool opens_ordered_item(std::string_view line) {
  const std::size_t digits = line.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && (line[digits] == '.' || line[digits] == ')');
}

using Fences = md::scan::LineFences;

// Whether a line of `text` opens, after at most three blanks, with one of `marks`: no
// block that such a mark opens (a list, an HTML block) stands at its top level otherwise.
bool some_line_opens_with(std::string_view text, std::string_view marks) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t first = text.find_first_not_of(' ', at);
    if (first == std::string_view::npos) return false;
    if (first - at < 4 && marks.find(text[first]) != std::string_view::npos) return true;
    const std::size_t nl = text.find_first_of("\r\n", first);
    if (nl == std::string_view::npos) return false;
    at = nl + 1;
  }
  return false;
}

// Whether blocks of `tag` hold other blocks: a quote, a list, a list item.
bool holds_blocks(md::Tag tag) { return tag == md::Tag::BlockQuote || tag == md::Tag::List || tag == md::Tag::Item; }

// The starts of the lines right under a run of link reference definitions that stands
// outside every list and quote of `content`: a reader takes such definitions apart from
// the text under them, as a block of their own.
std::vector<std::size_t> lines_under_definitions(std::string_view content) {
  std::vector<std::size_t> out;
  if (content.find("]:") == std::string_view::npos) return out;
  const md::EventList list = md::parse_events(content);
  if (list.definitions.empty()) return out;
  std::vector<md::SourceRange> containers;
  std::size_t depth = 0;
  std::size_t opened = 0;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    if (e.kind != md::EventKind::Start && e.kind != md::EventKind::End) continue;
    if (!holds_blocks(e.tag)) continue;
    if (e.kind == md::EventKind::Start) {
      if (depth++ == 0) opened = e.start;
    } else if (depth > 0 && --depth == 0) {
      containers.push_back(md::SourceRange{opened, e.end});
    }
  }
  for (const md::SourceRange& run : list.definitions) {
    const bool nested = std::any_of(containers.begin(), containers.end(), [&](const md::SourceRange& c) {
      return c.start <= run.start && run.start < c.end;
    });
    const std::size_t nl = content.find_first_of("\r\n", run.end);
    if (nested || nl == std::string_view::npos) continue;
    out.push_back(nl + (content.compare(nl, 2, "\r\n") == 0 ? 2 : 1));
  }
  return out;
}

// The blocks of a field's item, kept as a comment after the field, with the marker of each
// line that would open a list item or a heading there escaped: written as they are, they
// would read back as fields or objects instead of the comment; so is a line of "-" or "="
// under a text line (a heading underline). Lines of fenced or indented code stay as they
// are, and so are those of an HTML block that runs to a closing mark ("<!--" to "-->"). The
// one to three blanks before a block are dropped, as a reader drops them: kept,
// they would no longer set the block inside an item whose marker is now escaped; so are
// those of a line of blanks.
std::string with_block_starts_escaped(std::string_view content) {
  std::string out;
  Fences fences;
  md::scan::LineHtml html;
  bool after_text = false;
  bool after_blank = true;
  // The content column of the last ordered item: lines after it indented that deep may be
  // its own, which their indent keeps them; 0 when there is none.
  std::size_t ordered_item_column = 0;
  // Whether the line before is an ordered item with nothing on its marker's line.
  bool after_empty_ordered_item = false;
  bool after_code = false;
  // Whether the line before closed a fence or was indented code.
  bool after_code_block = false;
  // The content column of an ordered item with nothing on its marker's line, while the line
  // before is that marker's: a line less deep than it is no text of the item.
  std::size_t empty_item_column = 0;
  const std::vector<std::size_t> under_definitions = lines_under_definitions(content);
  std::size_t next_under_definition = 0;
  std::size_t at = 0;
  while (at <= content.size()) {
    // A line ends at a line feed, a carriage return, or both: each is written as a line feed.
    std::size_t nl = content.find_first_of("\r\n", at);
    if (nl == std::string_view::npos) nl = content.size();
    const std::size_t next = nl + (content.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    const std::string_view line = content.substr(at, nl - at);
    // The blanks before the line's text, and the column they reach: a tab goes on to the
    // next multiple of four, so that a line opening with one is code as a reader has it.
    const std::size_t lead = std::min(line.find_first_not_of(" \t"), line.size());
    std::size_t indent = 0;
    for (std::size_t i = 0; i < lead; ++i) indent = line[i] == '\t' ? indent + 4 - indent % 4 : indent + 1;
    const std::string_view rest = line.substr(lead);
    const bool in_fence = fences.open();
    if (html.open()) {
      // A line of an HTML block that runs to a closing mark is no Markdown: it stays as it is.
      out += "\n";
      out.append(line);
      html.step(line);
      after_text = after_blank = after_code = after_code_block = after_empty_ordered_item = false;
      empty_item_column = ordered_item_column = 0;
      at = next;
      continue;
    }
    // A run of empty lines reads back as one, outside code.
    if (at > 0 && after_blank && !in_fence && !after_code && unicode::trim(rest).empty()) {
      at = next;
      continue;
    }
    auto blank_at = [&](std::size_t i) { return i >= rest.size() || rest[i] == ' ' || rest[i] == '\t'; };
    bool escape = false;
    if (!in_fence && indent < 4 && !rest.empty()) {
      if ((rest[0] == '-' || rest[0] == '+' || rest[0] == '*') && blank_at(1)) escape = true;
      if (opening_heading_level(rest) > 0) escape = true;
      if (after_text && (rest[0] == '-' || rest[0] == '=') &&
          unicode::trim_end(rest).find_first_not_of(rest[0]) == std::string_view::npos)
        escape = true;
    }
    // Indented four blanks or more, a fence line is code or text, never a fence.
    const bool fence = fences.step(line);
    if (!in_fence && !fence) html.step(line);
    // A fence, quote or HTML block opened under a text line (the line of an escaped item
    // marker, say) interrupts it: the blank line that a reader puts between the two blocks
    // is written out.
    const bool interrupts =
        fence || (indent < 4 && !rest.empty() &&
                  (rest[0] == '>' || opens_first_ordered_item(rest) ||
                   md::scan::html_block_start(rest, 0, rest.size(), false) > 0));
    while (next_under_definition < under_definitions.size() && under_definitions[next_under_definition] < at)
      ++next_under_definition;
    // Text right under link reference definitions is a block of its own to a reader, which
    // keeps it apart: the blank line between them is written out.
    const bool under_definition =
        next_under_definition < under_definitions.size() && under_definitions[next_under_definition] == at;
    // Text right under a code block starts a block of its own.
    const bool fence_after_text =
        !in_fence && ((interrupts && after_text) ||
                      ((after_code_block || empty_item_column > indent || under_definition) && indent < 4 &&
                       !unicode::trim(rest).empty()));
    // The text line before a blank line or an interrupting block ends a paragraph, whose
    // trailing blanks a reader drops; so does the last line of code with a blank line
    // written after it, which may end the comment there.
    if ((after_text || after_code_block) && (fence_after_text || (after_text && unicode::trim(rest).empty())))
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    if (at > 0) out += fence_after_text ? "\n\n" : "\n";
    // A line of blanks is emptied, as a reader empties it (one of four blanks or more too,
    // unless it follows indented code, which keeps it).
    const bool loose_blanks =
        !in_fence && ((rest.empty() && !after_code) ||
                      (indent < 4 && (rest.empty() || ((after_blank || fence_after_text) &&
                                                        (ordered_item_column == 0 || indent < ordered_item_column)))));
    const bool ordered_item = !in_fence && indent < 4 && opens_ordered_item(rest);
    const std::size_t marker_end = rest.find_first_of(".)") + 1;
    // Under a text line only an item "1." with text opens a list; any other marker line
    // runs on as that text. An empty item ends at a blank line: what follows is not its own.
    const bool opens_item = ordered_item && (!after_text || opens_first_ordered_item(rest));
    const bool empty_item = opens_item && unicode::trim(rest.substr(marker_end)).empty();
    if (opens_item) {
      const std::size_t blanks = std::min(rest.find_first_not_of(' ', marker_end), rest.size()) - marker_end;
      ordered_item_column = indent + marker_end + (empty_item || blanks > 4 ? 1 : blanks);
    }
    if (after_empty_ordered_item && unicode::trim(rest).empty()) ordered_item_column = 0;
    after_empty_ordered_item = empty_item;
    // An empty item cannot interrupt a paragraph: under a text line the marker is text too.
    empty_item_column = ordered_item && !escape && !after_text && unicode::trim(rest.substr(marker_end)).empty()
                            ? indent + marker_end + 1
                            : 0;
    if (!loose_blanks) out.append(line.substr(0, lead));
    if (escape) out += '\\';
    // An escaped line is paragraph text now, whose trailing blanks a reader drops.
    out.append(escape ? unicode::trim_end(rest) : rest);
    const bool in_fence_now = fences.open();
    // A deeper line under a text line continues that text: it is no code.
    const bool continues_text = after_text && !fence;
    after_code_block = (fence && !in_fence_now) ||
                       (!in_fence_now && indent >= 4 && !continues_text && !unicode::trim(rest).empty());
    after_text = !in_fence_now && (indent < 4 || continues_text) && !unicode::trim(rest).empty();
    after_blank = unicode::trim(rest).empty();
    if (!after_blank) after_code = !in_fence_now && indent >= 4 && !continues_text;
    at = next;
  }
  // A fence or an HTML block left open (one that an item's end closed, now that the item's
  // marker is escaped) is closed: open, it would run on over whatever is written after it.
  if (fences.open()) out += "\n" + std::string(fences.length, fences.ch);
  if (html.open()) out += "\n" + html.close;
  return out;
}

// True when `content` opens with a list item ("-", "+" or "*", or a number with "." or ")",
// then a blank or the end of the line) that is not a field line.
bool opens_with_item_line(std::string_view content) {
  std::size_t at = content.find_first_not_of(' ');
  if (at == std::string_view::npos || at > 3) return false;
  if (content[at] == '-' || content[at] == '+' || content[at] == '*') {
    ++at;
  } else {
    const std::size_t digits = content.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string_view::npos || digits - at > 9) return false;
    if (content[digits] != '.' && content[digits] != ')') return false;
    at = digits + 1;
  }
  if (at < content.size() && content[at] != ' ' && content[at] != '\t' && content[at] != '\n' &&
      content[at] != '\r')
    return false;
  const std::string_view first = parser::first_line(content.substr(at));
  return !parser::match_field_line(unicode::trim(first)).has_value();
}

// The first field of `object`; nothing when it has none.
const std::string* first_field(const Json& object) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!keys::is_system_key(it.key())) return &it.key();
  return nullptr;
}

// A comment with each lone carriage return written as a line feed: a reader ends a line
// there as at a line feed, but the lines of a list item's text read back joined by a line
// feed.
std::string with_lone_returns_as_feeds(const std::string& content) {
  if (content.find('\r') == std::string::npos) return content;
  std::string out = content;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  return out;
}

// A comment as written after its anchor (see with_block_starts_escaped).
std::string written_comment(const Run& run, const std::string& object_id, const std::string* anchor,
                            const std::string& content) {
  if (anchor != nullptr)
    if (auto fields = run.fields_with_blocks.find(object_id);
        fields != run.fields_with_blocks.end() && fields->second.contains(*anchor))
      return with_block_starts_escaped(content);
  return with_lone_returns_as_feeds(content);
}

// An object's own comment may hold a list of one-line field items naming none of its fields
// (what a list with an error left of its items): written as they are under the object's
// heading, they would read back as its fields. Their markers are escaped; where other items
// stand beside them, a blank line parts the two, as the lines then read back. What follows
// a heading of the comment is no field list, and a list naming a field twice is kept whole.
std::string with_new_field_items_escaped(const std::string& content, const Json& object) {
  if (!some_line_opens_with(content, "-*+")) return content;
  const md::EventList list = md::parse_events(content);
  struct Item {
    std::size_t marker;
    bool field;
  };
  std::vector<std::pair<std::size_t, std::string_view>> inserts;  // in order
  std::size_t depth = 0;
  bool after_heading = false;
  std::vector<Item> items;
  std::unordered_set<std::string_view> keys;
  bool escapable = false;
  for (const md::Event& e : list.events) {
    if (e.kind == md::EventKind::Start) {
      if (depth == 0) {
        escapable = e.tag == md::Tag::List && !e.ordered && !after_heading;
        items.clear();
        keys.clear();
      } else if (depth == 1 && e.tag == md::Tag::Item && escapable) {
        // The item from its marker on: a field line of one line, after the marker, or
        // another line (an item of several lines may read as a field too).
        const std::string_view item = unicode::trim(std::string_view(content).substr(e.start, e.end - e.start));
        const auto field = item.empty() ? std::nullopt : parser::match_field_line(unicode::trim(item.substr(1)));
        if (item.find_first_of("\r\n") != std::string_view::npos ||
            (field && (object.contains(std::string(field->key)) || !keys.insert(field->key).second)))
          escapable = false;
        else if (!item.empty())
          items.push_back({static_cast<std::size_t>(item.data() - content.data()), field.has_value()});
      }
      ++depth;
    } else if (e.kind == md::EventKind::End && depth > 0) {
      if (--depth == 0) {
        if (e.tag == md::Tag::List && escapable && !keys.empty()) {
          for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t line_start = content.find_last_of("\r\n", items[i].marker) + 1;
            // The line above, without its line ending: blank, or none.
            std::string_view above = std::string_view(content).substr(0, line_start);
            above.remove_suffix(above.ends_with("\r\n") ? 2 : above.empty() ? 0 : 1);
            above = above.substr(std::min(above.find_last_of("\r\n") + 1, above.size()));
            const bool blank_before = above.find_first_not_of(" \t") == std::string_view::npos;
            if (i > 0 && items[i].field != items[i - 1].field && !blank_before) inserts.emplace_back(line_start, "\n");
            if (items[i].field) inserts.emplace_back(items[i].marker, "\\");
          }
        }
        after_heading = after_heading || e.tag == md::Tag::Heading;
      }
    }
  }
  if (inserts.empty()) return content;
  std::string out = content;
  for (auto at = inserts.rbegin(); at != inserts.rend(); ++at) out.insert(at->first, at->second);
  return out;
}

// Whether the field `key` of the frame's object is written as a heading: a field of a
// heading syntax, or one naming child objects.
bool names_children(const Run& run, const Json& object, const std::string& id, const std::string& key) {
  const Json* value = member(object, key);
  if (value == nullptr) return false;
  auto target = ref_target_id(*value);
  return (target && find_child_object(run, id, *target, key)) || !resolve_child_ref(*value, run, id, key).empty();
}

// The heading-syntax word of the field `key`; nothing when it has none.
const std::string* syntax_word(const Json& object, const std::string& key) {
  const Json* syntax = member(object, keys::kSyntax);
  return syntax != nullptr ? text_member(*syntax, key) : nullptr;
}

bool written_as_heading(const Run& run, const Json& object, const std::string& id, const std::string& key) {
  const std::string* word = syntax_word(object, key);
  return (word != nullptr && is_heading_syntax(*word)) || names_children(run, object, id, key);
}

// The line that an entry of "__positions" gives; nothing when it gives none.
std::optional<std::uint64_t> position_line(const Json& position) {
  const Json* at = member(position, "line");
  if (at == nullptr || !at->is_number_integer() || at->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at->get<std::int64_t>());
}

// The line of the field `key` in the document; nothing when it has none.
std::optional<std::uint64_t> field_line(const Json& object, const std::string& key) {
  const Json* positions = member(object, keys::kPositions);
  const Json* position = positions != nullptr ? member(*positions, key) : nullptr;
  return position != nullptr ? position_line(*position) : std::nullopt;
}

// The comment of `object` that opens with the field line of `key`, or with a heading that
// declared it, if any: what a child heading of that name replaced, kept where the field
// stood (and kept as a comment when that heading was read, after the comments read before
// it).
std::optional<std::size_t> kept_field_line(const Json& object, const std::string& key) {
  const Json* comments = member(object, keys::kComments);
  if (comments == nullptr || !comments->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < comments->size(); ++i) {
    const std::string* content = text_member((*comments)[i], "content");
    if (content == nullptr) continue;
    const std::string_view first = unicode::trim(parser::first_line(*content));
    if (const std::int64_t level = opening_heading_level(first); level > 0) {
      if (declares_field(first, level, key)) return i;
      continue;
    }
    if (!first.starts_with("- ")) continue;
    const auto field = parser::match_field_line(unicode::trim(first.substr(2)));
    if (field && field->key == key) return i;
  }
  return std::nullopt;
}

bool child_after_heading_fields(const Run& run, const Json& object, const std::string& id,
                                Json::const_iterator field, std::int64_t field_level);
std::string with_open_fence_closed(const std::string& comment);

// Whether the child that the field `anchor` names is written after the field `later`: held
// back past it (see child_after_heading_fields), or waiting for the field lines under
// `later`, an object array without elements right after `anchor`, which read back as the
// object's only while that heading is open.
bool child_after_field(const Run& run, const Json& object, const std::string& id, const std::string& anchor,
                       const std::string& later, std::int64_t field_level) {
  auto field = object.find(anchor);
  if (field == object.end() || keys::is_system_key(anchor)) return false;
  auto next = std::next(field);
  while (next != object.end() && keys::is_system_key(next.key())) ++next;
  if (next == object.end() || next.key() != later) return false;
  if (child_after_heading_fields(run, object, id, field, field_level)) return true;
  auto target = ref_target_id(field.value());
  if (!target || !find_child_object(run, id, *target, anchor)) return false;
  if (const Json* types = member(object, keys::kTypes); types != nullptr && types->is_object() && types->contains(anchor))
    return false;
  const std::string* word = syntax_word(object, later);
  if (word == nullptr || *word != "headers" || !next.value().is_array() || !next.value().empty()) return false;
  for (auto after = std::next(next); after != object.end(); ++after) {
    if (keys::is_system_key(after.key())) continue;
    return !written_as_heading(run, object, id, after.key());
  }
  return false;
}

// Whether the child that the field `field` names is written after the fields written as
// headings that follow the field, as its heading stood after theirs, when one of them keeps
// a comment opening with a heading deeper than `field_level`: written after the child, that
// field's heading could not go down to that heading's level (the child's section would take
// it), and the heading would no longer read back as the one that ended the field's section.
// The field line the child replaced is kept where the field stood, so that line, not the
// child's heading, keeps the field's place.
bool child_after_heading_fields(const Run& run, const Json& object, const std::string& id,
                                Json::const_iterator field, std::int64_t field_level) {
  auto target = ref_target_id(field.value());
  if (!target || run.maps_of_repeated_id.contains(*target) || !find_child_object(run, id, *target, field.key()))
    return false;
  const Json* types = member(object, keys::kTypes);
  if (types != nullptr && types->is_object() && types->contains(field.key())) return false;
  auto child = run.object_by_id.find(*target);
  const std::optional<std::uint64_t> child_line = child != run.object_by_id.end() ? line_of(*child->second) : std::nullopt;
  const std::optional<std::size_t> kept_line = kept_field_line(object, field.key());
  if (!child_line || !kept_line) return false;
  // So is it when its heading stood after those of the later fields' children, and after
  // everything else they hold: written at its field's place, it would come first. (A comment
  // of theirs that leaves a fence open ran on to the end of the document: read after its
  // heading, it stood after it.)
  const Json* comments = member(object, keys::kComments);
  std::unordered_set<std::string_view> open_to_the_end;  // the fields such comments follow
  for (std::size_t i = *kept_line + 1; i < comments->size(); ++i) {
    const std::string* after = text_member((*comments)[i], "after");
    const std::string* content = text_member((*comments)[i], "content");
    if (after != nullptr && content != nullptr && with_open_fence_closed(*content) != *content)
      open_to_the_end.insert(*after);
  }
  bool later_child_before = false;
  bool later_after = false;
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (keys::is_system_key(later.key())) continue;
    if (open_to_the_end.contains(later.key())) later_after = true;
    const std::optional<std::uint64_t> own_line = field_line(object, later.key());
    std::optional<std::uint64_t> line = own_line;
    if (auto named = ref_target_id(later.value()); named && find_child_object(run, id, *named, later.key()))
      if (auto other = run.object_by_id.find(*named); other != run.object_by_id.end()) line = line_of(*other->second);
    if (line && *line < *child_line && !own_line) later_child_before = true;
    if (!line || *line > *child_line) later_after = true;
  }
  if (later_child_before && !later_after) return true;
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (keys::is_system_key(later.key())) continue;
    const std::string* word = syntax_word(object, later.key());
    if (word == nullptr || !is_heading_syntax(*word)) continue;
    const std::optional<std::uint64_t> line = field_line(object, later.key());
    if (!line || *line > *child_line) continue;
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      if (after != nullptr && *after == later.key() && content != nullptr &&
          opening_heading_level(*content) > field_level)
        return true;
    }
  }
  return false;
}

// Whether the first list item written under the heading of `object` is a field line: its
// first field is not written as a heading, and the comments written before it (prose, say)
// hold no list item or heading before it.
bool joins_kept_field_list(std::string_view written, const std::string& line, const std::string& key);
bool kept_items_read_otherwise(std::string_view written, bool fields_before);

bool opens_with_field_line(const Run& run, const Json& object, const std::string& id) {
  const std::string* first = first_field(object);
  if (first == nullptr || written_as_heading(run, object, id, *first)) return false;
  std::string before;
  if (const Json* comments = member(object, keys::kComments); comments != nullptr && comments->is_array()) {
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      if (content == nullptr) continue;
      if (after == nullptr || *after == keys::kSelf || joins_field_lines(object, after, *content))
        before += *content + "\n\n";
    }
  }
  if (before.empty()) return true;
  // After a list kept whole for naming a field twice the field line is written with
  // another marker, so that it does not join that list.
  std::string line = "- " + *first + ": 1\n";
  if (joins_kept_field_list(before, line, *first) || kept_items_read_otherwise(before, false)) line[0] = '*';
  // Read back under a heading that opens an object only when its first item is a field.
  const std::optional<Json> doc = reading_without_errors("# x\n\n" + before + line);
  if (!doc) return false;
  for (const Json& object_read : *doc) {
    const std::string* label = text_member(object_read, keys::kLabel);
    if (label != nullptr && *label == "x") return member(object_read, *first) != nullptr;
  }
  return false;
}

// Whether a heading written in the section of `object` carries an annotation that is no
// reference: a field written as a heading ("[[key: word]]"), or a child's heading.
bool section_names_annotation(const Run& run, const Json& object, const std::string& id,
                              const std::vector<ChildRef>* children) {
  auto annotation = [](const std::string& name) {
    return holds_annotation("[[" + name + ": x]]");
  };
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!keys::is_system_key(it.key()) && written_as_heading(run, object, id, it.key()) && annotation(it.key()))
      return true;
  }
  if (children == nullptr) return false;
  for (const ChildRef& child : *children) {
    auto found = run.object_by_id.find(child.id);
    const Json* map = child.map != nullptr ? child.map : found != run.object_by_id.end() ? found->second : nullptr;
    const std::string* local_id = map != nullptr ? text_member(*map, keys::kLocalId) : nullptr;
    if (annotation(local_id != nullptr ? *local_id : child.id)) return true;
  }
  return false;
}

// Where a field stands among the fields of its object: whether a field written as a
// heading or a child object comes before it, and whether a field line comes right after it.
struct FieldPlace {
  bool heading_before = false;
  bool child_before = false;
  bool field_line_after = false;
};

// The places of the fields of `object`, in one pass over them.
std::unordered_map<std::string, FieldPlace> field_places(const Run& run, const Json& object, const std::string& id) {
  std::unordered_map<std::string, FieldPlace> places;
  FieldPlace seen;
  FieldPlace* last = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (keys::is_system_key(it.key())) continue;
    const std::string* word = syntax_word(object, it.key());
    // The elements of an object array follow its heading (or the object's own) and move
    // down with the field headings: they are no child object before the fields after it.
    const bool object_array = word != nullptr && (*word == "headers" || *word == "table");
    const bool child = !object_array && names_children(run, object, id, it.key());
    const bool heading = child || (word != nullptr && is_heading_syntax(*word));
    if (last != nullptr) last->field_line_after = !heading;
    FieldPlace& place = places[it.key()];
    place.heading_before = seen.heading_before;
    place.child_before = seen.child_before;
    place.field_line_after = false;
    last = &place;
    seen.heading_before = seen.heading_before || (word != nullptr && is_heading_syntax(*word));
    seen.child_before = seen.child_before || child;
  }
  return places;
}

// The level of a heading kept as a comment after a list field or an object array without
// elements that stood at the field heading's level; 0 when there is none. Such a heading
// reads back so only with the field's heading at its level (see down_to_comment_heading).
// After a list, that is a plain heading with a section of its own (one alone was a heading
// the list's section dropped); after an object array without elements, any heading, which
// would read back as its element.
std::int64_t heading_closing_field(const Frame& frame, const std::vector<std::string>& comments, bool list) {
  std::int64_t level = 0;
  for (const std::string& comment : comments) {
    const std::string_view line = parser::first_line(comment);
    const std::int64_t at = opening_heading_level(line);
    if (at <= frame.field_level || (frame.heading_cap && at > *frame.heading_cap)) continue;
    if (list && !plain_heading_over_section(comment, at)) continue;
    level = std::min(at, kMaxHeadingLevel);
  }
  return level;
}

// Whether `comment`, kept in a list field's section, ends the reading of the list there: a
// paragraph or a heading outside every list and quote does; a code block, a quote or an
// HTML block does not.
bool ends_list_reading(const std::string& comment) {
  if (opening_heading_level(comment) > 0) return true;
  const md::EventList list = md::parse_events(comment);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    if (e.kind != md::EventKind::Start && e.kind != md::EventKind::End) continue;
    if (holds_blocks(e.tag)) {
      depth = e.kind == md::EventKind::Start ? depth + 1 : depth - 1;
    } else if (depth == 0 && e.kind == md::EventKind::Start &&
               (e.tag == md::Tag::Paragraph || e.tag == md::Tag::Heading)) {
      return true;
    }
  }
  return false;
}

// The level of the deepest annotated heading that opens a comment kept after a text field
// or a child object (a heading that named a field again), or of any heading after a child;
// 0 when there is none. Written deeper than the object's field headings, such a comment
// would read back as part of the text field's section, making it an object, or as the
// child's, so the field headings go down to its level. (In a list field's section such a
// heading is kept as a comment.)
std::int64_t deepest_heading_after_sections(const Run& run, const Frame& frame) {
  std::int64_t deepest = 0;
  std::optional<std::unordered_map<std::string, FieldPlace>> places;
  // The shallowest heading of a comment deeper than the object's own; 0 when none.
  auto heading_in = [&](const std::string& comment) {
    const std::int64_t level = shallowest_heading(comment);
    return level > frame.level ? level : 0;
  };
  // The shallowest heading in the object's comments (0 when none), found once: field
  // headings moved deeper than it would read back in its section.
  std::optional<std::int64_t> shallowest_comment_heading;
  auto shallowest_in_comments = [&]() {
    if (!shallowest_comment_heading) {
      shallowest_comment_heading = 0;
      for (const auto& entry : frame.comments_by_field)
        for (const std::string& comment : entry.second)
          shallowest_comment_heading = shallower_heading(*shallowest_comment_heading, heading_in(comment));
    }
    return *shallowest_comment_heading;
  };
  // The shallowest heading (0 when none) in the comments written before those of each
  // field: those of the object's own heading and of the fields before it. Found once.
  std::optional<std::unordered_map<std::string, std::int64_t>> shallowest_before_field;
  auto shallowest_before = [&](const std::string& anchor) {
    if (!shallowest_before_field) {
      shallowest_before_field.emplace();
      std::int64_t running = 0;
      auto take = [&](const std::string& key) {
        if (auto it = frame.comments_by_field.find(key); it != frame.comments_by_field.end())
          for (const std::string& comment : it->second) running = shallower_heading(running, heading_in(comment));
      };
      take(keys::kSelf);
      for (auto it = frame.object->begin(); it != frame.object->end(); ++it) {
        if (keys::is_system_key(it.key())) continue;
        shallowest_before_field->emplace(it.key(), running);
        take(it.key());
      }
    }
    auto it = shallowest_before_field->find(anchor);
    return it == shallowest_before_field->end() ? std::int64_t{0} : it->second;
  };
  // An object array without elements under a heading of its own.
  auto empty_object_array = [&](const std::string& key, const std::string* word, const Json* value) {
    return word != nullptr && *word == "headers" && value != nullptr && value->is_array() && value->empty() &&
           !(key == frame.id && field_on_object_heading(*frame.object, key));
  };
  // Whether the field headings go down to `level`, that of a heading closing the field
  // `key`: a field written as a heading comes before it and no child does (nor, unless
  // `field_line_after` allows it, a field line right after it), and no shallower heading
  // stands in the comments.
  auto all_go_down = [&](const std::string& key, std::int64_t level, bool field_line_after) {
    if (!places) places = field_places(run, *frame.object, frame.id);
    auto place = places->find(key);
    const std::int64_t shallowest = shallowest_in_comments();
    return place != places->end() && place->second.heading_before && !place->second.child_before &&
           (field_line_after || !place->second.field_line_after) && (shallowest == 0 || shallowest >= level);
  };
  for (const auto& [anchor, comments] : frame.comments_by_field) {
    if (anchor == keys::kSelf) continue;
    const std::string* word = syntax_word(*frame.object, anchor);
    // A heading that closed a list field or an object array without elements at its
    // heading's level, when a field written as a heading comes before it (and no child
    // object, and no field line right after it): down_to_comment_heading does not move that
    // field's heading down then, and the field headings before it would take it in their
    // sections, so all of them go down to the heading's level.
    const bool list = word != nullptr && *word == "markdown_list";
    if (list || empty_object_array(anchor, word, member(*frame.object, anchor))) {
      if (const std::int64_t level = heading_closing_field(frame, comments, list);
          level > deepest && all_go_down(anchor, level, false))
        deepest = level;
      if (list) continue;
    }
    // The elements of an object array are deeper than its heading, and what follows them
    // is read as they are, within the array's section.
    const bool object_array = word != nullptr && (*word == "headers" || *word == "table");
    const bool child = !object_array && names_children(run, *frame.object, frame.id, anchor);
    if (!(word != nullptr && *word == "multiline_text") && !child) continue;
    std::int64_t earlier = shallowest_before(anchor);
    // The shallowest heading of the comments after each one (0 when none).
    std::vector<std::int64_t> shallowest_after(comments.size(), 0);
    for (std::size_t i = comments.size(); i-- > 1;)
      shallowest_after[i - 1] = shallower_heading(shallowest_after[i], heading_in(comments[i]));
    std::optional<bool> heading_field_after;
    for (std::size_t i = 0; i < comments.size(); ++i) {
      const std::string& comment = comments[i];
      const std::string_view line = parser::first_line(comment);
      const std::int64_t level = opening_heading_level(line);
      const std::int64_t before = earlier;
      earlier = shallower_heading(earlier, heading_in(comment));
      if (level <= deepest) continue;
      // Field headings moved below a shallower heading written before the comment would
      // read back in its section; so would those of the fields after a shallower heading
      // written after it.
      if (before != 0 && before < level) continue;
      if (shallowest_after[i] != 0 && shallowest_after[i] < level) {
        if (!heading_field_after) {
          heading_field_after = false;
          auto it = frame.object->find(anchor);
          for (it = it == frame.object->end() ? it : std::next(it); it != frame.object->end() && !*heading_field_after; ++it)
            heading_field_after = !keys::is_system_key(it.key()) && written_as_heading(run, *frame.object, frame.id, it.key());
        }
        if (*heading_field_after) continue;
      }
      // An annotation as the heading reads it ("[[#a]]" names a field there); after a
      // child, a plain heading too, which the child's section would take as well.
      if (child || heading_line_info(line, level).annotated)
        deepest = std::min(level, kMaxHeadingLevel);
    }
  }
  // So does a heading kept after the field lines under an object array without elements
  // (they stand in its section) when a field written as a heading comes before the array:
  // that field's heading would bound the array's, which could not go down to it.
  for (auto it = frame.object->begin(); it != frame.object->end(); ++it) {
    if (keys::is_system_key(it.key()) || !empty_object_array(it.key(), syntax_word(*frame.object, it.key()), &it.value()))
      continue;
    std::vector<std::string> under;
    for (auto later = std::next(it); later != frame.object->end(); ++later) {
      if (keys::is_system_key(later.key())) continue;
      if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
      if (auto comments = frame.comments_by_field.find(later.key()); comments != frame.comments_by_field.end())
        under.insert(under.end(), comments->second.begin(), comments->second.end());
    }
    if (const std::int64_t level = under.empty() ? 0 : heading_closing_field(frame, under, false);
        level > deepest && all_go_down(it.key(), level, true))
      deepest = level;
  }
  return deepest;
}

// The field of `object` that a comment opening with an annotated heading names again
// (a heading that repeated a field's name); nothing when it names none, or a field written
// as a child object, which takes the place of what it names.
const std::string* field_named_by_comment(const Run& run, const Json& object, const std::string& id,
                                          std::string_view comment) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t level = opening_heading_level(line);
  if (level == 0) return nullptr;
  std::string_view text = line.substr(line.find('#') + static_cast<std::size_t>(level));
  // An annotation as the heading reads it ("[[a [b] c]]" holds brackets).
  std::uint64_t id_state = 0;
  const parser::HeadingInfo info = parser::parse_heading(text, id_state);
  if (!info.annotated) return nullptr;
  auto field = object.find(info.id);
  if (field == object.end() || keys::is_system_key(field.key())) return nullptr;
  // An object array keeps its place against a heading that names it again (one declared
  // on the object's own heading keeps such a heading under it).
  const std::string* word = syntax_word(object, field.key());
  const bool object_array = word != nullptr && (*word == "headers" || *word == "table") &&
                            !field_on_object_heading(object, field.key());
  if (!object_array && names_children(run, object, id, field.key())) return nullptr;
  return &field.key();
}

// Whether `comment` opens with an annotated heading that names a field of `object` that a
// child object took (see field_named_by_comment).
bool names_child_field(const Run& run, const Json& object, const std::string& id, std::string_view comment) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t level = opening_heading_level(line);
  if (level == 0) return false;
  std::uint64_t id_state = 0;
  const parser::HeadingInfo info =
      parser::parse_heading(line.substr(line.find('#') + static_cast<std::size_t>(level)), id_state);
  if (!info.annotated) return false;
  auto field = object.find(info.id);
  return field != object.end() && !keys::is_system_key(field.key()) && names_children(run, object, id, field.key());
}

// Whether the field `later` comes after `anchor` ("__self" comes before every field).
bool field_after(const Json& object, const std::string& anchor, const std::string& later) {
  if (anchor == keys::kSelf) return true;
  bool anchor_seen = false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == anchor) anchor_seen = true;
    if (it.key() == later) return anchor_seen && anchor != later;
  }
  return false;
}

// Whether a line of `text` outside fenced code opens a heading, whose section would take
// the field lines written after it.
bool holds_heading(std::string_view text) {
  Fences fences;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    const bool in_fence = fences.open();
    if (!fences.step(line) && !in_fence && opening_heading_level(line) > 0) return true;
    at = nl + 1;
  }
  return false;
}

// Lowers the frame's cap on field heading levels to the shallowest heading of `text`, written
// in the object's section before its next fields: a field heading deeper than it would read
// back as part of that heading's section.
void cap_field_headings(Frame& frame, std::string_view text) {
  const std::int64_t level = shallowest_heading(text);
  if (level > 0 && (!frame.heading_cap || level < *frame.heading_cap)) frame.heading_cap = level;
}

// The last block of `text`: what follows its last blank line.
std::string_view last_block(std::string_view text) {
  text = unicode::trim_end(text);
  const std::size_t blank = text.rfind("\n\n");
  if (blank != std::string_view::npos) return text.substr(blank + 2);
  const std::size_t start = text.find_first_not_of('\n');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Whether `block` opens with a list item marker (a field line too).
bool opens_with_item_marker(std::string_view block) {
  const std::size_t at = block.find_first_not_of(' ');
  if (at == std::string_view::npos || at > 3) return false;
  md::scan::ListMarker marker;
  return md::scan::list_marker(block, at, std::min(block.find('\n', at), block.size()), marker);
}

// Whether `block` is one paragraph of plain lines, after which a field line reads back
// as a field: no line opens another block or underlines the text as a heading. (Later
// lines may stand indented: they continue the paragraph.)
bool plain_paragraph(std::string_view block) {
  if (block.empty() || block.find("\n\n") != std::string_view::npos) return false;
  for (std::size_t at = 0; at < block.size();) {
    std::size_t nl = block.find('\n', at);
    if (nl == std::string_view::npos) nl = block.size();
    const std::string_view line = at == 0 ? block.substr(at, nl - at) : unicode::trim_start(block.substr(at, nl - at));
    // A "#" that opens no heading ("#tag") is text.
    if (line.empty() || std::string_view(">|`~< \t").find(line.front()) != std::string_view::npos ||
        opening_heading_level(line) > 0 ||
        opens_with_item_marker(line) || line.find_first_not_of("-=*_ \t") == std::string_view::npos)
      return false;
    at = nl + 1;
  }
  return true;
}

// Whether `text`, read under the heading of an object, leaves that object without the field
// `key`.
bool loses_field(const std::string& text, const std::string& key) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  const Json doc = parser::parse_document("# [[x]]\n\n" + text, options);
  for (const Json& object : doc) {
    const std::string* id = text_member(object, keys::kId);
    if (id != nullptr && *id == "x") return member(object, key) == nullptr;
  }
  return false;
}

// Whether `line` opens a list item of the marker "-".
bool dash_item_line(std::string_view line) {
  if (!line.starts_with("-") || (line.size() > 1 && line[1] != ' ' && line[1] != '\t')) return false;
  return !md::scan::thematic_break(line, 0, line.size());
}

// Whether the field line `line` of `key`, written after `written`, would join a list
// kept as a comment there and be kept with it (a list naming a field twice is kept whole,
// and a blank line does not end it). Written with another marker, it opens a list of its
// own.
bool joins_kept_field_list(std::string_view written, const std::string& line, const std::string& key) {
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
  return loses_field(std::string(block) + "\n\n" + line, key);
}

// Whether `line` is a list item of the marker "-" on one line that is no field line.
bool plain_item_line(std::string_view line) {
  return dash_item_line(line) && !parser::match_field_line(unicode::trim(line.substr(1))).has_value();
}

// Whether the items of a list kept as a comment, written last in `written`, read back
// otherwise once a field line written right after them with their marker joins their list:
// the reader then rebuilds them as lines of their own ("-" for "- ", "- x" for "-\tx"), with
// a blank line between two after a field of the object (`fields_before`) and none before
// any, where the end of their list kept them as the source has them. Only items of one line
// each are judged; a field line above them is of their list, but no part of them.
bool kept_items_read_otherwise(std::string_view written, bool fields_before) {
  std::vector<std::string_view> lines;  // from the last up
  std::string_view rest = unicode::trim_end(written);
  std::string_view above;
  while (!rest.empty()) {
    const std::size_t nl = rest.rfind('\n');
    const std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(0, nl);
    if (!unicode::trim(line).empty() && !plain_item_line(line)) {
      above = line;
      break;
    }
    lines.push_back(line);
  }
  // An empty item whose line of text stands indented on the next line, above the field
  // line (a blank line between keeps them in one list), is rebuilt with that text on its
  // marker's line (unless the item underlines a text line as a heading, or its text is a
  // heading, kept as written).
  if (lines.empty() && (above.starts_with(' ') || above.starts_with('\t')) &&
      opening_heading_level(unicode::trim(above)) == 0) {
    const std::size_t nl = rest.rfind('\n');
    const std::string_view marker = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
    const std::string_view before = nl == std::string_view::npos ? std::string_view() : rest.substr(0, nl);
    const std::size_t over_at = before.rfind('\n');
    const std::string_view over = over_at == std::string_view::npos ? before : before.substr(over_at + 1);
    return unicode::trim_end(marker) == "-" &&
           (unicode::trim(over).empty() || plain_item_line(over) ||
            (over.starts_with("- ") && parser::match_field_line(unicode::trim(over.substr(2))).has_value()));
  }
  bool blank_above = false;
  while (!lines.empty() && unicode::trim(lines.back()).empty()) {
    lines.pop_back();
    blank_above = true;
  }
  if (lines.empty()) return false;
  // Right under a text line an empty item would underline it: such lines are not judged.
  const bool field_above = above.starts_with("- ") && parser::match_field_line(unicode::trim(above.substr(2))).has_value();
  if (!above.empty() && !blank_above && !field_above) return false;
  std::size_t blanks_between = 0;
  bool first = true;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string_view line = *it;
    if (unicode::trim(line).empty()) {
      ++blanks_between;
      continue;
    }
    if (!first && blanks_between != (fields_before ? 1u : 0u)) return true;
    first = false;
    blanks_between = 0;
    const std::size_t text_at = std::min(line.find_first_not_of(" \t", 1), line.size());
    const std::string_view gap = line.substr(1, text_at - 1);
    const std::string_view text = unicode::trim_end(line.substr(text_at));
    if (text.empty()) {
      if (line.size() > 1) return true;
      continue;
    }
    if (gap.size() > 4) return false;
    if (gap.find('\t') != std::string_view::npos || text.size() != line.size() - text_at) return true;
    // A task item is rebuilt with its box as "[x] " or "[ ] ".
    if (text.size() > 4 && text[0] == '[' && text[2] == ']' && (text[3] == ' ' || text[3] == '\t') &&
        (text[1] == 'X' || ((text[1] == 'x' || text[1] == ' ') && (text[3] == '\t' || text[4] == ' ' || text[4] == '\t'))))
      return true;
  }
  return false;
}

// Whether the field line `line` of `key`, written after `written` and followed by its
// comments `written_comments`, would be kept with them: comments that open with a list whose
// first item names a field of `object` again (a list kept whole as the source has it, for
// naming a field twice) join the field line's list right above them, which then names that
// field twice too and is kept whole, field lines and all.
bool kept_with_field_list_after(const Run& run, const Frame& frame, const std::string& line, const std::string& key,
                                std::string_view written_comments) {
  const std::string_view written = run.output;
  const Json& object = *frame.object;
  const std::size_t start = written_comments.find_first_not_of('\n');
  if (start == std::string_view::npos || written_comments.compare(start, 2, "- ") != 0) return false;
  const std::string_view first = parser::first_line(written_comments.substr(start + 2));
  const auto field = parser::match_field_line(unicode::trim(first));
  if (!field) return false;
  const std::string named(field->key);
  if (keys::is_system_key(named) || member(object, named) == nullptr) return false;
  // The field lines written right above are of the same list.
  std::string_view above = last_block(written);
  if (!above.starts_with("- ") || written.ends_with("\n\n")) above = {};
  // The field that the comments name again stands before them, in a list of its own, when
  // it is written as a field line.
  const std::string before = named == key || written_as_heading(run, object, frame.id, named)
                                 ? std::string()
                                 : "- " + named + ": 1\n\nx\n\n";
  return loses_field(before + std::string(above) + (above.empty() ? "" : "\n") + line + std::string(written_comments),
                     key);
}

// Whether a field line right under `comment` would read back inside its last block: an
// HTML block that only a blank line ends takes it in.
bool takes_in_next_line(std::string_view comment) {
  if (!some_line_opens_with(comment, "<")) return false;
  std::string probe(comment);
  probe += "\n- x\n";
  const md::EventList list = md::parse_events(probe);
  std::size_t depth = 0;
  for (const md::Event& e : list.events) {
    if (e.kind == md::EventKind::Start) {
      if (depth == 0 && e.start <= comment.size() + 1 && comment.size() + 1 < e.end) return e.tag == md::Tag::HtmlBlock;
      ++depth;
    } else if (e.kind == md::EventKind::End && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string inline_comments(const std::vector<std::string>& comments) {
  std::string out;
  for (const std::string& c : comments) out += "\n" + c + "\n";
  if (!comments.empty() && takes_in_next_line(comments.back())) out += "\n";
  return out;
}

// The field lines that follow the field `list` (a list field, or an object array) up to
// the next field written as a heading or naming children. Written after it, they would
// read back as items of the list or as fields of the array's last element, so they are
// written ahead of it.
std::vector<Json::const_iterator> fields_ahead_of(const Run& run, const Frame& frame, Json::const_iterator list) {
  std::vector<Json::const_iterator> ahead;
  const std::string* word = syntax_word(*frame.object, list.key());
  const bool empty_array = word != nullptr && *word == "headers" && list.value().is_array() && list.value().empty();
  if (word == nullptr || !(*word == "markdown_list" || *word == "headers")) return ahead;
  // After a paragraph kept after the list field they read back as fields, as they did
  // in the source: they stay there.
  if (auto comments = frame.comments_by_field.find(list.key());
      comments != frame.comments_by_field.end() && !comments->second.empty() &&
      plain_paragraph(last_block(comments->second.back())))
    return ahead;
  for (auto later = std::next(list); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    if (written_as_heading(run, *frame.object, frame.id, later.key())) {
      // Under the heading of an object array without elements, the field lines written
      // ahead of the list field or object array after it stand there too.
      if (empty_array) {
        const std::vector<Json::const_iterator> next = fields_ahead_of(run, frame, later);
        ahead.insert(ahead.end(), next.begin(), next.end());
      }
      break;
    }
    ahead.push_back(later);
  }
  // Under the heading of an object array without elements field lines read back as the
  // object's, but a heading among their comments would open an element there. (A heading
  // naming a field again must stay after the array it may name; so must one naming a field
  // that a child object took, whose key it would otherwise bring before the array's.)
  if (empty_array) {
    bool heading = false;
    bool naming = false;
    for (const Json::const_iterator& field : ahead) {
      auto comments = frame.comments_by_field.find(field.key());
      if (comments == frame.comments_by_field.end()) continue;
      for (const std::string& comment : comments->second) {
        heading = heading || holds_heading(comment);
        naming = naming || field_named_by_comment(run, *frame.object, frame.id, comment) != nullptr ||
                 names_child_field(run, *frame.object, frame.id, comment);
      }
    }
    if (!heading || naming) ahead.clear();
  }
  return ahead;
}

// The field lines after an object array with elements that a paragraph kept after the
// array keeps where they are (see fields_ahead_of): in the source they stood before the
// first element's heading, where they read back as the object's fields; after the
// elements they would read back as the last element's. None when a comment of theirs
// holds a heading, which would end the array or open an element there.
std::vector<Json::const_iterator> fields_before_elements(const Run& run, const Frame& frame,
                                                         Json::const_iterator array) {
  std::vector<Json::const_iterator> fields;
  const std::string* word = syntax_word(*frame.object, array.key());
  if (word == nullptr || *word != "headers" || !array.value().is_array() || array.value().empty() ||
      (array.key() == frame.id && field_on_object_heading(*frame.object, array.key())))
    return fields;
  auto comments = frame.comments_by_field.find(array.key());
  if (comments == frame.comments_by_field.end() || comments->second.empty() ||
      !plain_paragraph(last_block(comments->second.back())))
    return fields;
  for (auto later = std::next(array); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
    if (auto own = frame.comments_by_field.find(later.key()); own != frame.comments_by_field.end()) {
      for (const std::string& comment : own->second)
        if (holds_heading(comment)) return {};
    }
    fields.push_back(later);
  }
  return fields;
}

// The blanks before each line of a block value. Four blanks set a line two columns into
// the item's text, where a line of "-" or "=" would underline the text above it and make
// the item a heading, and a first line such as "-|" would make a table of it; six set
// every line deep enough to stay text of the item.
std::string_view block_indent(std::string_view s) {
  std::vector<md::Alignment> aligns;
  for (std::size_t start = 0; start < s.size();) {
    const std::size_t nl = std::min(s.find_first_of("\r\n", start), s.size());
    const std::size_t blanks = std::min(s.find_first_not_of(' ', start), nl);
    if (blanks - start < 2 && md::scan::setext_underline(s, blanks, nl) > 0) return "      ";
    if (start == 0 && blanks < 2 && md::scan::delimiter_row(s, blanks, nl, aligns)) return "      ";
    start = nl + 1;
  }
  return "    ";
}

// The "- key: ..." form of a field that is not written as a heading.
std::string inline_field(std::string_view key, const Json& value, const std::string* word) {
  std::string out = "- ";
  out.append(key);
  std::string w = word != nullptr ? *word : std::string();
  // A text that spans lines cannot stand on the field line: its later lines would run
  // on as part of the item. It is written as a block whatever its syntax word says.
  bool multi_line_text =
      value.is_string() && value.get_ref<const std::string&>().find('\n') != std::string::npos;
  // An empty block would read back as the text "|": the empty text is written quoted.
  const bool block_text =
      w == "yaml_multiline" && value.is_string() && !value.get_ref<const std::string&>().empty();
  if (value.is_string() && (block_text || multi_line_text)) {
    out += ": |\n";
    const std::string& s = value.get_ref<const std::string&>();
    const std::string_view indent = block_indent(s);
    std::size_t start = 0;
    while (start < s.size()) {
      std::size_t nl = s.find('\n', start);
      std::size_t end = nl == std::string::npos ? s.size() : nl;
      std::size_t stop = end;
      if (nl != std::string::npos && stop > start && s[stop - 1] == '\r') --stop;
      out += indent;
      out.append(s, start, stop - start);
      out += "\n";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }
  if (w == "comma_refs") return out + ": " + join_comma(value) + "\n";
  if (w == "yaml_multiline_array" && value.is_array()) {
    out += ": [\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += "    " + format_array_line_element(value[i], i + 1 == value.size());
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    return out + "  ]\n";
  }
  return out + ": " + format_scalar(value, false) + "\n";
}

// Whether the field line `field` is written ahead of the list field `list`. (Under the
// heading of an object array without elements a heading naming a field keeps them in place.)
bool written_ahead_of(const Run& run, const Frame& frame, const std::string& field, const std::string& list) {
  const auto it = frame.object->find(list);
  if (it == frame.object->end()) return false;
  const std::string* word = syntax_word(*frame.object, list);
  if (word == nullptr || *word != "markdown_list") return false;
  for (const Json::const_iterator& ahead : fields_ahead_of(run, frame, it)) {
    if (ahead.key() == field) return true;
  }
  return false;
}

// `comment` with a fenced code block that it leaves open (one that ran on to the end of the
// document) closed after it. Fences inside a quote or a list item end with them.
std::string with_open_fence_closed(const std::string& comment) {
  if (comment.find_first_of("`~") == std::string::npos) return comment;
  const md::EventList list = md::parse_events(comment);
  std::size_t depth = 0;
  std::optional<md::SourceRange> last;
  std::optional<std::size_t> fence_start;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const md::Event& e = list.events[i];
    const bool start = e.kind == md::EventKind::Start;
    if (!start && e.kind != md::EventKind::End) continue;
    if (holds_blocks(e.tag)) {
      depth = start ? depth + 1 : depth - 1;
    } else if (e.tag == md::Tag::CodeBlock && depth == 0) {
      if (start && e.fenced) fence_start = e.start;
      if (!start && fence_start) last = md::SourceRange{*fence_start, e.end};
      if (!start) fence_start.reset();
    }
  }
  const std::size_t size = unicode::trim_end(comment).size();
  if (!last || last->end < size) return comment;
  const std::size_t open_end = std::min(comment.find_first_of("\r\n", last->start), comment.size());
  const std::size_t open_at = std::min(comment.find_first_not_of(' ', last->start), open_end);
  md::scan::FenceOpen fence;
  if (!md::scan::fence_open(comment, open_at, open_end, fence)) return comment;
  if (open_end < size) {
    std::size_t line_start = comment.find_last_of("\r\n", size - 1) + 1;
    line_start = std::min(comment.find_first_not_of(' ', line_start), size);
    if (md::scan::fence_close(comment, line_start, size, fence.ch, fence.length)) return comment;
  }
  return comment + "\n" + std::string(fence.length, fence.ch);
}

// The field line `line` of `key`, written right after `written`, opens a list of its own
// with another marker when it would join a list kept as a comment right above it: a list
// naming a field twice would be kept whole with it, and items kept as the source has them
// would read back as rebuilt lines.
void keep_apart_from_kept_list(std::string_view written, std::string& line, const std::string& key,
                               const Json& object) {
  const std::string* first = first_field(object);
  if (joins_kept_field_list(written, line, key) || kept_items_read_otherwise(written, first == nullptr || *first != key))
    line[0] = '*';
}

// Where the list that opens `below` ends, when it would take in the field line `line` of
// `key` written right above it: a list kept whole for naming a key twice.
std::optional<std::size_t> kept_list_taking_in(const std::string& line, std::string_view below, const std::string& key) {
  const std::size_t start = below.find_first_not_of('\n');
  if (start == std::string_view::npos || below.compare(start, 2, "- ") != 0 ||
      line.compare(0, key.size() + 3, "- " + key + ":") != 0 || line.find('\n') + 1 != line.size() ||
      !loses_field(line + std::string(below), key))
    return std::nullopt;
  const md::EventList list = md::parse_events(below);
  std::size_t depth = 0;
  for (const md::Event& e : list.events) {
    if (e.kind == md::EventKind::Start) ++depth;
    if (e.kind == md::EventKind::End && --depth == 0) return unicode::trim_end(below.substr(0, e.end)).size();
  }
  return std::nullopt;
}

// The field lines and their comments, written ahead of their place (see fields_ahead_of),
// right after `written` when that is known. A fence left open by a comment ran on to the
// end of the document, which it no longer stands at: it is closed.
std::string written_ahead(Frame& frame, const std::vector<Json::const_iterator>& fields,
                          std::optional<std::string_view> written = std::nullopt) {
  std::string out;
  for (const Json::const_iterator& field : fields) {
    auto comments = frame.comments_by_field.find(field.key());
    std::string line = inline_field(field.key(), field.value(), syntax_word(*frame.object, field.key()));
    // Each line after the first follows a field line of its own, where reading back stops.
    if (written) keep_apart_from_kept_list(out.empty() ? *written : std::string_view(out), line, field.key(), *frame.object);
    out += line;
    if (comments != frame.comments_by_field.end()) {
      std::vector<std::string> closed;
      for (const std::string& comment : comments->second) closed.push_back(with_open_fence_closed(comment));
      out += inline_comments(closed);
    }
    frame.written_ahead.insert(field.key());
  }
  return out;
}

// Field lines after an object array with elements are written ahead of it (after the
// elements they would read back as the last element's). A comment of theirs that opens
// with a heading stood after the elements, which that heading ended (an open fence after
// it would take in all that follows): from the first such comment on, their comments are
// the array's, written after its elements.
void follow_elements_from_heading(const Run& run, Frame& frame) {
  for (auto array = frame.field; array != frame.fields_end; ++array) {
    const std::string* word = syntax_word(*frame.object, array.key());
    if (keys::is_system_key(array.key()) || word == nullptr || *word != "headers" || !array.value().is_array() ||
        array.value().empty() || (array.key() == frame.id && field_on_object_heading(*frame.object, array.key())))
      continue;
    std::vector<std::string> moved;
    for (const Json::const_iterator& field : fields_ahead_of(run, frame, array)) {
      auto comments = frame.comments_by_field.find(field.key());
      if (comments == frame.comments_by_field.end()) continue;
      std::vector<std::string>& own = comments->second;
      auto first = own.begin();
      if (moved.empty())
        first = std::find_if(own.begin(), own.end(),
                             [](const std::string& comment) { return opening_block_heading_level(comment) > 0; });
      std::move(first, own.end(), std::back_inserter(moved));
      own.erase(first, own.end());
    }
    if (moved.empty()) continue;
    // One comment, led by its heading, so that all of it follows the elements.
    std::string joined = std::move(moved.front());
    for (auto it = std::next(moved.begin()); it != moved.end(); ++it) joined += "\n\n" + *it;
    frame.comments_by_field[array.key()].push_back(std::move(joined));
  }
}

// The field lines written ahead of the next list field or object array at or after `from`
// (see fields_ahead_of), when no field line comes before it; `behind_heading_field` tells
// whether a field written as a heading comes before it, whose section would take them
// (so would a comment that opens a heading). Either way they are written before that.
struct FieldsAhead {
  std::vector<Json::const_iterator> fields;
  bool behind_heading_field = false;
};
FieldsAhead fields_ahead_of_next(const Run& run, const Frame& frame, Json::const_iterator from) {
  FieldsAhead ahead;
  for (auto it = from; it != frame.fields_end; ++it) {
    if (keys::is_system_key(it.key()) || frame.written_ahead.contains(it.key())) continue;
    if (!written_as_heading(run, *frame.object, frame.id, it.key())) break;
    ahead.fields = fields_ahead_of(run, frame, it);
    if (!ahead.fields.empty()) return ahead;
    ahead.behind_heading_field = true;
  }
  return {};
}

// Whether the last comment placed after the field `anchor` so far ends the field line's
// list: its last block stands at the margin and is no list item.
bool after_paragraph(const Frame& frame, const std::string& anchor) {
  auto placed = frame.comments_by_field.find(anchor);
  if (placed == frame.comments_by_field.end() || placed->second.empty()) return false;
  const std::string_view block = last_block(placed->second.back());
  return !block.empty() && block.front() != ' ' && block.front() != '\t' && !opens_with_item_marker(block);
}

// The object array without elements that follows the field line `anchor` when `comment`
// opens with a field line; nothing otherwise.
const std::string* empty_object_array_after(const Run& run, const Frame& frame, const std::string& anchor,
                                            std::string_view comment) {
  const std::string_view first = unicode::trim(parser::first_line(comment));
  if (!first.starts_with("- ") || !parser::match_field_line(unicode::trim(first.substr(2))).has_value())
    return nullptr;
  auto field = frame.object->find(anchor);
  if (field == frame.object->end() || keys::is_system_key(anchor) ||
      written_as_heading(run, *frame.object, frame.id, anchor))
    return nullptr;
  for (auto it = std::next(field); it != frame.object->end(); ++it) {
    if (keys::is_system_key(it.key())) continue;
    const std::string* word = syntax_word(*frame.object, it.key());
    if (word != nullptr && *word == "headers" && it.value().is_array() && it.value().empty()) return &it.key();
    return nullptr;
  }
  return nullptr;
}

// A root or text block whose heading is deeper than the root before it reads back as part
// of that root's section (deeper than a prose heading still open, as part of its section,
// where an annotation makes that heading an object). In the document a heading of a
// system kind ended that section before it (the heading opens nothing, and formatting
// drops it): that heading is written again at level 1, where it ends every section, when
// one stands between the two. Returns whether it was written.
bool end_root_section_before(Run& run, const Json& object) {
  const std::optional<std::uint64_t> line = line_of(object);
  if (!line || !run.last_root_line) return false;
  // The last one before it.
  auto skipped = std::lower_bound(run.skipped_headings.begin(), run.skipped_headings.end(), *line,
                                  [](const auto& entry, std::uint64_t at) { return entry.first < at; });
  if (skipped == run.skipped_headings.begin() || (--skipped)->first <= *run.last_root_line) return false;
  // Written as reported, it has to read back as such a heading again.
  const std::string heading = "# " + skipped->second;
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  const Json doc = parser::parse_document(heading + "\n", options);
  if (doc.size() != 1) return false;
  const std::string* type = text_member(doc.front(), "type");
  const std::string* reference = text_member(doc.front(), "reference");
  if (type == nullptr || *type != "explicit_system_type" || reference == nullptr || *reference != skipped->second)
    return false;
  std::string& out = run.output;
  if (!out.empty() && out.back() != '\n') out += "\n";
  if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
  out += heading + "\n\n";
  run.last_root_level.reset();
  run.open_prose_levels.clear();
  return true;
}

// A list or text field heading right under the heading of a field that had no object to
// belong to reads back as part of that heading's section, which a heading of a system kind
// ended in the document: that heading is written again before the field, at the field's
// level, where it ends the section and leaves the field to the object.
void end_own_section_before(Run& run, const Frame& frame, const std::string& key, const std::string& word) {
  if (word != "markdown_list" && word != "multiline_text") return;
  if (key == frame.id || !field_on_object_heading(*frame.object, frame.id)) return;
  const std::optional<std::uint64_t> from = line_of(*frame.object);
  const std::optional<std::uint64_t> to = field_line(*frame.object, key);
  if (!from || !to) return;
  auto skipped = std::lower_bound(run.skipped_headings.begin(), run.skipped_headings.end(), *to,
                                  [](const auto& entry, std::uint64_t line) { return entry.first < line; });
  if (skipped == run.skipped_headings.begin() || (--skipped)->first <= *from) return;
  const std::string heading = std::string(static_cast<std::size_t>(frame.field_level), '#') + " " + skipped->second;
  std::string& out = run.output;
  if (!out.empty() && !ends_with_blank_line(out)) out += out.back() == '\n' ? "\n" : "\n\n";
  out += heading + "\n\n";
}

// Writes what comes before the fields of `id` and returns its frame; nothing when the
// id was handled before, names no map, or is a kind that writes no fields.
std::optional<Frame> open_object(Run& run, const std::string& id,
                                 std::optional<std::int64_t> parent_level,
                                 const std::string* parent_id, const Json* parent_map,
                                 std::optional<std::int64_t> max_level, const Json* wanted = nullptr) {
  const Json* found = run.take(id, parent_id, parent_map, wanted);
  if (found == nullptr || !found->is_object()) return std::nullopt;
  const Json& object = *found;
  std::string& out = run.output;

  const std::string* kind_text = text_member(object, keys::kKind);
  std::string kind = kind_text != nullptr ? *kind_text : kinds::kObject;
  if (kind == kinds::kParsingError || kind == kinds::kDocument) return std::nullopt;
  if (kind == kinds::kTextBlock) {
    if (const std::string* content = text_member(object, "content")) {
      // An empty line before the block, so that prose does not run on as a lazy
      // continuation of a preceding field line.
      const std::int64_t level = parent_id == nullptr ? opening_block_heading_level(*content) : 0;
      // Under a prose heading whose section is still open it would read back in that
      // section, whose heading an annotation in the block would make an object.
      const bool deeper_than_root = level > 0 && run.last_root_level && level > *run.last_root_level;
      // Whether the block reads back in the section of the root before it (a comment of it).
      bool in_root_section = false;
      if (level > 0 && (deeper_than_root || (!run.open_prose_levels.empty() && level > run.open_prose_levels.back() &&
                                             holds_annotation(*content))))
        in_root_section = !end_root_section_before(run, object) && deeper_than_root;
      if (!out.empty() && out.back() != '\n') out += "\n";
      if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
      // A block that opens with a heading reads the same without the one to three blanks
      // before its first line; after a list they would set that line inside its last item,
      // and read back as a root's comment they are dropped.
      std::string_view text = *content;
      const std::string_view before = last_block(out);
      if (opening_block_heading_level(text) > 0 &&
          (in_root_section || (!before.empty() && (opens_with_item_marker(before) || before.front() == ' ')))) {
        const std::size_t blanks = text.find_first_not_of(' ');
        if (blanks != std::string_view::npos && blanks < 4) text.remove_prefix(blanks);
      }
      // A block after another opens with a heading. When the heading's first line stands
      // four columns in or more (it continued a paragraph that a link definition opened),
      // it would read back as code after the blank line: that line loses those blanks.
      if (!out.empty()) {
        std::size_t columns = 0;
        std::size_t at = 0;
        for (; at < text.size() && (text[at] == ' ' || text[at] == '\t'); ++at)
          columns = text[at] == ' ' ? columns + 1 : columns + 4 - columns % 4;
        if (columns >= 4 && opening_block_heading_level(text.substr(at)) > 0) text.remove_prefix(at);
      }
      out += text;
      out += "\n\n";
      if (parent_id == nullptr) {
        run.last_root_line = line_of(object);
        // A heading deeper than the root before it stays in that root's section, so the
        // bound on the next root holds.
        if (level > 0 && (!run.last_root_level || level <= *run.last_root_level)) {
          run.last_root_level.reset();
          while (!run.open_prose_levels.empty() && run.open_prose_levels.back() >= level)
            run.open_prose_levels.pop_back();
          if (level >= 2) run.open_prose_levels.push_back(level);
        }
      }
    }
    return std::nullopt;
  }

  Frame frame;
  frame.object = &object;
  frame.fields_end = object.end();
  const std::string* own_id = text_member(object, keys::kId);
  frame.id = own_id != nullptr ? *own_id : std::string();
  frame.level = object_level(object, parent_level);
  const Json* explicit_id = member(object, keys::kHasExplicitId);
  // A heading without annotation opens an object only when a field line or an annotated
  // heading follows in its section (or it is an element of an object array): an object with
  // neither is written with its id.
  const std::vector<ChildRef>* children = run.children_of(object, frame.id);
  const std::string* parent_field = text_member(object, keys::kParentField);
  const bool array_element = parent_field != nullptr && array_element_children(object, run, *parent_field);
  bool annotated = explicit_id == nullptr || !explicit_id->is_boolean() || explicit_id->get<bool>() ||
                   (first_field(object) == nullptr && (children == nullptr || children->empty()) && !array_element);
  // Nor when no heading written in its section carries an annotation that is no reference
  // (a field heading or a child's named "#x" carries none) and no field line comes first.
  if (!annotated && !array_element && !section_names_annotation(run, object, frame.id, children) &&
      !opens_with_field_line(run, object, frame.id))
    annotated = true;
  // A heading of level 1 opens an object only with an annotation or a field line, so an
  // unannotated root is raised to level 1 only when a field line comes first under it.
  if (parent_id == nullptr) {
    // A root deeper than the root before it is raised to that root's level, where headings
    // in its section or in the text after it would read back deeper than it: when a heading
    // of a system kind ended the section before, that heading is written again instead, and
    // the root keeps its level. So does one written without annotation under a prose
    // heading whose section is still open: an annotated heading of its section would make
    // that heading an object.
    if (!annotated && !run.open_prose_levels.empty() && frame.level > run.open_prose_levels.back() &&
        section_names_annotation(run, object, frame.id, children))
      end_root_section_before(run, object);
    if (run.last_root_level) {
      const std::int64_t raised_to = annotated || opens_with_field_line(run, object, frame.id)
                                         ? *run.last_root_level
                                         : std::max<std::int64_t>(*run.last_root_level, 2);
      if (frame.level > raised_to) end_root_section_before(run, object);
    }
    // Unannotated, it is written at level 2 at least: under a root of level 1 it would read
    // back as a heading of that root's section, unless a heading of a system kind ends that
    // section again; without one, it is written with its id, at the level of that root.
    if (run.last_root_level && *run.last_root_level < 2 && !annotated &&
        !opens_with_field_line(run, object, frame.id) && frame.level > *run.last_root_level &&
        !end_root_section_before(run, object))
      annotated = true;
    if (run.last_root_level)
      max_level = annotated || opens_with_field_line(run, object, frame.id)
                      ? *run.last_root_level
                      : std::max<std::int64_t>(*run.last_root_level, 2);
    if (annotated && !run.open_prose_levels.empty())
      max_level = std::min(max_level.value_or(kMaxHeadingLevel), run.open_prose_levels.front());
  }
  if (max_level && *max_level >= 1) {
    // Elements of an object array belong under the array's own heading.
    if (!array_element) frame.level = std::min(frame.level, *max_level);
  }
  frame.field_level = std::min<std::int64_t>(frame.level + 1, kMaxHeadingLevel);
  const std::string* local_id = text_member(object, keys::kLocalId);
  std::string display_id = local_id != nullptr ? *local_id : frame.id;
  const std::string* label_text = text_member(object, keys::kLabel);
  // An unannotated heading written with its id reads back with its label's blanks
  // normalised, as every annotated heading's.
  const bool id_added = annotated && explicit_id != nullptr && explicit_id->is_boolean() && !explicit_id->get<bool>();
  const std::string raw_label = label_text == nullptr ? std::string()
                                : id_added           ? parser::normalise_blanks(*label_text)
                                                     : *label_text;
  // A backslash in the kind is written escaped: before the closing brackets it would
  // escape one of them.
  std::string kind_word;
  if (annotated) {
    for (char c : kind_part(run, object, kind, frame.id, display_id, parent_id != nullptr)) {
      if (c == '\\') kind_word.push_back('\\');
      kind_word.push_back(c);
    }
  }
  std::optional<std::pair<std::string, std::string>> reading_back;
  if (annotated) reading_back = label_and_id_reading_back(raw_label, display_id, kind_word);
  // A label that takes the annotation after it for part of its own text ("[[" and the
  // like) reads back with the annotation written first.
  const std::optional<std::string> label_after =
      annotated && !reading_back ? label_after_annotation(raw_label, display_id, kind_word) : std::nullopt;
  const bool annotation_first = label_after.has_value();
  auto [label, written_display_id] = annotated ? reading_back.value_or(std::pair{raw_label, display_id})
                                               : std::pair{written_label(raw_label), display_id};

  if (!out.empty() && !ends_with_blank_line(out)) out += "\n";
  const std::string hashes(static_cast<std::size_t>(frame.level), '#');
  std::string heading;
  bool underlined = false;
  if (annotation_first) {
    heading = hashes + " [[" + display_id + kind_word + "]] " + *label_after;
  } else if (!annotated && label.find('\n') != std::string::npos && frame.level <= 2) {
    // A label over several lines (an underlined heading's) is written underlined again: a
    // "#" heading ends at its line.
    underlined = true;
    heading = label + "\n" + std::string(3, frame.level == 1 ? '=' : '-');
  } else if (!annotated) {
    heading = hashes + " " + with_closing_hashes_escaped(label);
    // Braces ending the line would be read as the heading's attributes and dropped: a
    // closing sequence after them keeps them text.
    std::size_t text_end = 0;
    std::string_view attribute_id;
    if (md::scan::heading_attributes(label, 0, label.size(), text_end, attribute_id)) heading += " #";
  } else {
    heading = hashes + " " + label + " [[" + written_display_id + kind_word + "]]";
  }
  // An object that stands for its own field keeps its heading with the field's: what its
  // heading reads as is the whole document it makes alone.
  const Json* field_sources = field_on_object_heading(object, display_id) ? member(object, keys::kHeadingSources) : nullptr;
  if (const std::string* source = field_sources != nullptr ? text_member(*field_sources, display_id) : nullptr)
    heading = heading_as_written(run, heading, *source, frame.level, underlined,
                                 [&](const std::string& written) { return run.reading(written + "\n"); });
  else if (const std::string* source = text_member(object, keys::kHeadingSource))
    heading = heading_as_written(
        run, heading, *source, frame.level, underlined,
        [&](const std::string& written) {
          return array_element ? element_heading_reading(run, written, frame.level) : heading_reading(run, written);
        },
        label_text, annotated ? std::string_view(display_id) : std::string_view());
  out += heading;
  out += "\n";
  const std::size_t after_heading = out.size();

  // The object's own comments follow its heading, led by those that cannot stand after
  // their field; those of a table declared outside every object follow the table.
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* own_word = syntax != nullptr ? text_member(*syntax, display_id) : nullptr;
  const bool own_after_table =
      own_word != nullptr && *own_word == "table" && field_on_object_heading(object, display_id);
  const Json* comments = member(object, keys::kComments);
  // A heading without annotation, or a child's with one that names no kind, opens an
  // object only when its section starts with a field (or holds an annotated heading): an
  // own comment that is a list of item lines would join the field lines' list, or stand
  // before it, and the section would read back as text. Such comments follow the first
  // field instead, when it is written as a field line. (An element of an object array is
  // opened by the array's heading whatever its section holds.)
  const std::string* first_key =
      array_element || (annotated && (!kind_word.empty() || parent_id == nullptr)) ? nullptr : first_field(object);
  if (first_key != nullptr && written_as_heading(run, object, frame.id, *first_key)) first_key = nullptr;
  auto moved_after_first_field = [&](const std::string* after, const std::string& content) {
    return first_key != nullptr && after != nullptr && *after == keys::kSelf && opens_with_item_line(content);
  };
  // A comment kept after a field the object does not have (one taken out again) is written
  // with the object's own comments: after that field it would never be written.
  auto own_comment = [&](const std::string* after) {
    return after != nullptr && (*after == keys::kSelf || keys::is_system_key(*after) || !object.contains(*after));
  };
  // A heading kept for declaring a field that a child object then took stood right before
  // that child. Written with the object's own comments, or after a field before the one
  // before it, it would stand before the child of that one too, and read back as its
  // comment: it follows that child instead (both written at their fields' places).
  auto declares_child_after = [&](const std::string* after, const std::string& content) -> const std::string* {
    if (after == nullptr) return nullptr;
    const std::string_view line = parser::first_line(content);
    const std::int64_t level = opening_heading_level(line);
    if (level == 0) return nullptr;
    const parser::HeadingInfo info = heading_line_info(line, level);
    if (!info.annotated || !info.field_type) return nullptr;
    const auto field = object.find(info.id);
    if (field == object.end() || keys::is_system_key(field.key())) return nullptr;
    auto before = object.end();
    bool after_earlier = *after == keys::kSelf;
    for (auto it = object.begin(); it != field; ++it) {
      if (keys::is_system_key(it.key())) continue;
      if (before != object.end() && before.key() == *after) after_earlier = true;
      before = it;
    }
    if (!after_earlier) return nullptr;
    auto child_at_place = [&](Json::const_iterator it) {
      const auto target = ref_target_id(it.value());
      return target && find_child_object(run, frame.id, *target, it.key()) &&
             !child_after_heading_fields(run, object, frame.id, it, frame.field_level);
    };
    if (before == object.end() || !child_at_place(field) || !child_at_place(before)) return nullptr;
    return &before.key();
  };
  // A comment joins its field only while nothing that stands on its own was written after
  // that field before it: a paragraph ends the field's list or item.
  std::vector<bool> joining;
  // The child each comment follows instead of its anchor (see declares_child_after); none
  // for most.
  std::vector<const std::string*> follows_child;
  if (comments != nullptr && comments->is_array()) {
    std::unordered_set<std::string> closed_anchors;
    for (const Json& entry : *comments) {
      const std::string* after = text_member(entry, "after");
      const std::string* content = text_member(entry, "content");
      const bool joins = content != nullptr && (after == nullptr || !closed_anchors.contains(*after)) &&
                         joins_field_lines(object, after, *content);
      if (!joins && content != nullptr && after != nullptr && *after != keys::kSelf) closed_anchors.insert(*after);
      joining.push_back(joins);
      follows_child.push_back(content != nullptr ? declares_child_after(after, *content) : nullptr);
    }
  }
  // Under the heading of an object that stands for its own field, the section is that
  // field's.
  const bool stands_for_field = field_on_object_heading(object, display_id);
  if (comments != nullptr && comments->is_array()) {
    for (bool leading : {true, false}) {
      std::size_t index = 0;
      for (const Json& entry : *comments) {
        const std::string* child_before = follows_child[index];
        const bool joins = joining[index++];
        const std::string* after = text_member(entry, "after");
        const std::string* content = text_member(entry, "content");
        if (content == nullptr) continue;
        const bool own = own_comment(after);
        if (leading ? own || !joins : !own || own_after_table) continue;
        if (moved_after_first_field(after, *content)) continue;
        if (own && field_named_by_comment(run, object, frame.id, *content) != nullptr) continue;
        if (own && child_before != nullptr) continue;
        if (!ends_with_blank_line(out)) out += "\n";
        const std::string written = written_comment(run, frame.id, after, *content);
        out += !stands_for_field ? with_new_field_items_escaped(written, object) : written;
        out += "\n";
      }
    }
  }
  if (!ends_with_blank_line(out)) out += "\n";
  cap_field_headings(frame, std::string_view(out).substr(after_heading));

  if (comments != nullptr && comments->is_array()) {
    std::size_t index = 0;
    for (const Json& entry : *comments) {
      const std::string* child_before = follows_child[index];
      const bool joins = joining[index++];
      const std::string* after = text_member(entry, "after");
      std::string anchor = own_comment(after) ? std::string(keys::kSelf) : after != nullptr ? *after : std::string();
      const std::string* content = text_member(entry, "content");
      if (content == nullptr) continue;
      const std::string* named = field_named_by_comment(run, object, frame.id, *content);
      if (moved_after_first_field(after, *content)) {
        anchor = *first_key;
      } else if (anchor == keys::kSelf && named != nullptr) {
        anchor = *named;
      } else if (child_before != nullptr) {
        anchor = *child_before;
      } else if (anchor == keys::kSelf) {
        if (!own_after_table) continue;
        anchor = display_id;
      } else if (joins) {
        continue;
      }
      // A heading naming a field again is written after that field: before it, it would
      // read back as the field, and the field as the repetition.
      // So is one after a field line written ahead of the list field it names.
      // Not when the anchor's child, which the comment follows, is written after that field.
      if (named != nullptr && (field_after(object, anchor, *named) || written_ahead_of(run, frame, anchor, *named)) &&
          !child_after_field(run, object, frame.id, anchor, *named, frame.field_level))
        anchor = *named;
      // Field lines kept after a field line (a key given again under the heading of an
      // object array without elements) would join its list, which then reads back as text
      // whole: they stay under that heading. After a block kept there that ends that list
      // they open a list of their own, and stay.
      else if (const std::string* array = empty_object_array_after(run, frame, anchor, *content);
               array != nullptr && !after_paragraph(frame, anchor))
        anchor = *array;
      frame.comments_by_field[anchor].push_back(written_comment(run, frame.id, after, *content));
    }
  }
  frame.field = object.begin();
  frame.fields_end = object.end();
  follow_elements_from_heading(run, frame);
  frame.field_level = std::max(frame.field_level, deepest_heading_after_sections(run, frame));

  // Field lines written ahead of a list field with no field line before it go before the
  // object's own comments when those open a heading (the comments then follow them as
  // comments of the last of them), and after them when a field written as a heading comes
  // before the list.
  if (FieldsAhead ahead = fields_ahead_of_next(run, frame, frame.field); !ahead.fields.empty()) {
    if (holds_heading(std::string_view(out).substr(after_heading))) {
      const std::string lines = written_ahead(frame, ahead.fields);
      // Right above a list kept whole for naming a key twice, a field line would join it:
      // it follows that list instead, with another marker (the list's first item still
      // opens the object).
      if (const std::optional<std::size_t> list_end =
              kept_list_taking_in(lines, std::string_view(out).substr(after_heading), ahead.fields.back().key()))
        out.insert(after_heading + *list_end, "\n\n*" + lines.substr(1, lines.size() - 2));
      else
        out.insert(after_heading, "\n" + lines);
      if (ends_with_blank_line(out)) out.pop_back();
    } else if (ahead.behind_heading_field) {
      out += written_ahead(frame, ahead.fields);
    }
  }
  return frame;
}

// A heading kept after a child that ends the child's section (no deeper than the level the
// children are bounded to) lifts that bound for a child with a kind: its heading reads back
// as the object's child after that heading's section too. A child without kind would read
// back as part of that section, and stays no deeper than the heading.
std::optional<std::int64_t> child_cap(const Run& run, const Frame& frame, const std::string& id) {
  if (!frame.heading_after_child) return frame.child_level_cap;
  auto it = run.object_by_id.find(id);
  if (it != run.object_by_id.end() && it->second->is_object()) {
    const std::string* kind = text_member(*it->second, keys::kKind);
    if (kind != nullptr && *kind != kinds::kObject) return std::nullopt;
  }
  return std::min(frame.child_level_cap.value_or(kMaxHeadingLevel), *frame.heading_after_child);
}

// A child written bounds the level of the children written after it: deeper than it, they
// would read back as its own. (A child read before a shallower sibling, one whose heading
// replaced a field named before it, is written after that sibling.)
std::optional<std::int64_t> cap_children_after(const Run& run, Frame& frame, const std::string& id) {
  auto it = run.object_by_id.find(id);
  if (it == run.object_by_id.end() || !it->second->is_object()) return std::nullopt;
  std::int64_t level = object_level(*it->second, frame.level);
  if (const std::optional<std::int64_t> cap = child_cap(run, frame, id)) level = std::min(level, *cap);
  frame.heading_after_child.reset();
  if (level > frame.level) frame.child_level_cap = level;
  return level;
}

// Notes a heading that the comments `written` after a child open, when it ends the child's
// section (see child_cap).
void note_heading_after_child(Frame& frame, std::string_view written) {
  const std::int64_t level = shallowest_heading(written);
  if (level > frame.level && frame.child_level_cap && level <= *frame.child_level_cap)
    frame.heading_after_child = level;
}

// The first line after `from` where a field of the frame's object or a child of it stands
// (the maps of `skipped` left out, and with `unwritten` the children written already);
// nothing when none does.
std::optional<std::uint64_t> next_line_in_object(const Run& run, const Frame& frame, std::uint64_t from,
                                                 const std::string* skipped, bool unwritten = false) {
  std::optional<std::uint64_t> to;
  auto bound = [&](std::optional<std::uint64_t> line) {
    if (line && *line > from && (!to || *line < *to)) to = line;
  };
  if (const Json* positions = member(*frame.object, keys::kPositions); positions != nullptr && positions->is_object())
    for (const Json& position : *positions) bound(position_line(position));
  if (const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id))
    for (const ChildRef& other : *children)
      if (other.map != nullptr && (skipped == nullptr || other.id != *skipped) &&
          !(unwritten && (run.written_maps.contains(other.map) ||
                          (!run.maps_of_repeated_id.contains(other.id) && run.written_ids.contains(other.id)))))
        bound(line_of(*other.map));
  return to;
}

// The maps of the repeated id `target` that the field of the frame's object naming it
// writes at its place: the first of them not written yet, and those that follow it in the
// document before anything else of the object (a field line or another child not written
// yet), as they stood. Left to the children written after the fields, a later map would
// follow the object's next children. None when the id is not repeated or its maps have no
// lines.
std::vector<const Json*> maps_at_field(const Run& run, const Frame& frame, const std::string& target) {
  std::vector<const Json*> maps;
  if (!run.maps_of_repeated_id.contains(target)) return maps;
  const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id);
  if (children == nullptr) return maps;
  auto first = std::find_if(children->begin(), children->end(), [&](const ChildRef& child) {
    return child.id == target && child.map != nullptr && !run.written_maps.contains(child.map);
  });
  if (first == children->end()) return maps;
  const std::optional<std::uint64_t> from = line_of(*first->map);
  if (!from) return maps;
  const std::optional<std::uint64_t> to = next_line_in_object(run, frame, *from, &target, true);
  maps.push_back(first->map);
  for (auto it = std::next(first); it != children->end(); ++it) {
    if (it->id != target || it->map == nullptr || run.written_maps.contains(it->map)) continue;
    const std::optional<std::uint64_t> line = line_of(*it->map);
    if (!line || *line < *from || (to && *line >= *to)) break;
    maps.push_back(it->map);
  }
  return maps;
}

// A heading kept after a child that is deeper than the child reads back as part of the
// child's section. In the document a heading that opened nothing (see
// Run::dropped_headings) ended that section before it, between the child and the object's
// next field or child: that heading is written again there, one level below the object,
// before the comments. The text to write before them; empty when none is needed.
std::string dropped_heading_after_child(const Run& run, const Frame& frame, const std::string& child_id,
                                        std::optional<std::int64_t> cap, const std::vector<std::string>& comments) {
  const std::int64_t level = frame.level + 1;
  if (comments.empty() || run.dropped_headings.empty() || frame.level < 1 || level > kMaxHeadingLevel ||
      run.maps_of_repeated_id.contains(child_id))
    return {};
  auto found = run.object_by_id.find(child_id);
  if (found == run.object_by_id.end() || !found->second->is_object()) return {};
  const Json& child = *found->second;
  std::int64_t child_level = object_level(child, frame.level);
  if (cap && *cap >= 1) child_level = std::min(child_level, *cap);
  const std::int64_t opening = opening_block_heading_level(comments.front());
  const std::optional<std::uint64_t> from = line_of(child);
  if (opening <= child_level || !from) return {};
  const std::optional<std::uint64_t> to = next_line_in_object(run, frame, *from, nullptr);
  // The last one before that line.
  auto dropped = to ? std::lower_bound(run.dropped_headings.begin(), run.dropped_headings.end(), *to,
                                       [](const auto& entry, std::uint64_t at) { return entry.first < at; })
                    : run.dropped_headings.end();
  if (dropped == run.dropped_headings.begin() || (--dropped)->first <= *from) return {};
  // Written under an object, it has to read back as a heading that opens nothing again.
  const std::string heading = std::string(static_cast<std::size_t>(level), '#') + " " + dropped->second;
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Standard;
  const Json doc = parser::parse_document(
      std::string(static_cast<std::size_t>(frame.level), '#') + " [[o]]\n" + heading + "\n", options);
  const bool reads_back = std::any_of(doc.begin(), doc.end(), [](const Json& object) {
    const std::string* type = text_member(object, "type");
    const Json* line = member(object, "line");
    return type != nullptr && (*type == "explicit_system_type" || *type == "invalid_id_character") &&
           line != nullptr && *line == 2;
  });
  return reads_back ? "\n" + heading + "\n" : std::string();
}

void queue_deferred(const Run& run, Frame& frame) {
  for (auto& [id, comments] : frame.deferred) {
    frame.actions.push_back({WriteAction::Type::Call, id, frame.level, child_cap(run, frame, id)});
    cap_children_after(run, frame, id);
    if (!comments.empty()) {
      note_heading_after_child(frame, comments);
      frame.actions.push_back({WriteAction::Type::Text, std::move(comments), std::nullopt, std::nullopt});
    }
  }
  frame.deferred.clear();
}

// Whether a field after the frame's cursor is written as a field line: neither a field
// written as a heading nor one that names child objects.
bool inline_field_follows(const Run& run, const Frame& frame) {
  const Json* syntax = member(*frame.object, keys::kSyntax);
  for (auto later = std::next(frame.field); later != frame.fields_end; ++later) {
    const std::string& key = later.key();
    if (keys::is_system_key(key)) continue;
    const std::string* word = syntax != nullptr ? text_member(*syntax, key) : nullptr;
    if (word != nullptr && is_heading_syntax(*word)) continue;
    auto target = ref_target_id(later.value());
    if ((target && find_child_object(run, frame.id, *target, key)) ||
        !resolve_child_ref(later.value(), run, frame.id, key).empty())
      continue;
    return true;
  }
  return false;
}

// Whether the next field after `field` not written yet is written as a field line.
bool field_line_after(const Run& run, const Frame& frame, Json::const_iterator field) {
  for (auto later = std::next(field); later != frame.fields_end; ++later) {
    if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
    return !written_as_heading(run, *frame.object, frame.id, later.key());
  }
  return false;
}

// Whether the next field after the frame's cursor not written yet is written as a field line.
bool field_line_after(const Run& run, const Frame& frame) { return field_line_after(run, frame, frame.field); }

// Whether the field under the frame's cursor, or a field written as a heading after it with
// only such fields between, is an object array without elements that field lines follow,
// written under its heading. (No child comes between.)
bool empty_object_array_over_field_lines(const Run& run, const Frame& frame) {
  for (auto field = frame.field; field != frame.fields_end; ++field) {
    if (keys::is_system_key(field.key()) || frame.written_ahead.contains(field.key())) continue;
    const std::string* word = syntax_word(*frame.object, field.key());
    if (word == nullptr || !is_heading_syntax(*word)) return false;
    if (*word == "headers" && field.value().is_array() && field.value().empty()) return field_line_after(run, frame, field);
  }
  return false;
}

// The comments kept after the field `key` of the frame's object; none when it has none.
const std::vector<std::string>& comments_of(const Frame& frame, const std::string& key) {
  static const std::vector<std::string> kNoComments;
  auto it = frame.comments_by_field.find(key);
  return it != frame.comments_by_field.end() ? it->second : kNoComments;
}

// The elements after the frame's object (itself an element of an object array, with
// "headers" syntax) in that array that stood before its object array field `key`: the
// field's heading came after them in its section and ended theirs. Written after that
// heading, they would read back in no array, since declaring it closes the one around
// them; written before it, one level below the object (children of a parent at level L
// stand at L + 2), they are elements again.
std::vector<std::string> elements_before_field(const Run& run, const Frame& frame, const std::string& key) {
  std::vector<std::string> out;
  const std::optional<std::uint64_t> field_at = field_line(*frame.object, key);
  const std::string* parent_field = text_member(*frame.object, keys::kParentField);
  const Json* parent = member(*frame.object, keys::kParent);
  if (!field_at || parent_field == nullptr || parent == nullptr) return out;
  const std::optional<std::string> parent_id = ref_target_id(*parent);
  if (!parent_id || run.maps_of_repeated_id.contains(*parent_id) || run.maps_of_repeated_id.contains(frame.id))
    return out;
  auto owner = run.object_by_id.find(*parent_id);
  if (owner == run.object_by_id.end()) return out;
  const std::string* word = syntax_word(*owner->second, *parent_field);
  const Json* elements = member(*owner->second, *parent_field);
  if (word == nullptr || *word != "headers" || elements == nullptr || !elements->is_array()) return out;
  bool after_object = false;
  for (const Json& element : *elements) {
    const std::optional<std::string> id = ref_target_id(element);
    if (!id) continue;
    if (!after_object) {
      after_object = *id == frame.id;
      continue;
    }
    if (run.written_ids.contains(*id) || run.maps_of_repeated_id.contains(*id)) break;
    auto it = run.object_by_id.find(*id);
    const std::optional<std::uint64_t> line = it != run.object_by_id.end() ? line_of(*it->second) : std::nullopt;
    if (!line || *line >= *field_at) break;
    out.push_back(*id);
  }
  return out;
}

// Handles the field under the frame's cursor. Returns false when the field has to be
// looked at again, after the queued deferred children have been written.
bool write_field(Run& run, Frame& frame) {
  const std::string& key = frame.field.key();
  const Json& value = frame.field.value();
  if (keys::is_system_key(key) || frame.written_ahead.contains(key)) return true;

  const Json* syntax = member(*frame.object, keys::kSyntax);
  auto word_of = [&](const std::string& k) {
    return syntax != nullptr && syntax->is_object() ? text_member(*syntax, k) : nullptr;
  };
  const std::string* word = word_of(key);
  const std::vector<std::string>& comments = comments_of(frame, key);

  FieldContext ctx{run,   *frame.object, frame.id,      frame.level,           frame.field_level, key,
                   value, comments,      frame.actions, frame.child_level_cap, frame.child_written,
                   frame.heading_cap};

  if (word != nullptr && is_heading_syntax(*word)) {
    // Field lines that follow a list field (its section ended at a heading the list
    // dropped) or an object array with elements are written before it.
    std::vector<Json::const_iterator> ahead = fields_ahead_of(run, frame, frame.field);
    // Children waiting for the field lines after them follow those written ahead, and those
    // under an object array without elements, which read back as the object's only while
    // it is open.
    if (!frame.deferred.empty() && !ahead.empty()) {
      ctx.text(written_ahead(frame, ahead));
      ahead.clear();
    }
    if (!frame.deferred.empty() && !(ahead.empty() && empty_object_array_over_field_lines(run, frame))) {
      queue_deferred(run, frame);
      return false;
    }
    if (!ahead.empty())
      ctx.text(written_ahead(frame, ahead, frame.actions.empty() ? std::optional<std::string_view>(run.output)
                                                                 : std::nullopt));
    // A text holding headings no deeper than the field's own would end the field's section
    // at the first of them (a yaml or json field kept as text holds the deeper headings of
    // its section): the field's heading goes up above them, and the field headings after it
    // go no deeper, or its section would take them.
    if ((*word == "multiline_text" || *word == "yaml_object" || *word == "json_object") && value.is_string()) {
      const std::int64_t shallowest = shallowest_heading(value.get_ref<const std::string&>());
      if (shallowest > 0 && shallowest <= ctx.field_level && shallowest - 1 > frame.level) {
        ctx.field_level = shallowest - 1;
        frame.field_level = std::min(frame.field_level, ctx.field_level);
      }
    }
    if (ahead.empty() && frame.deferred.empty())
      ctx.lines_before_elements = written_ahead(frame, fields_before_elements(run, frame, frame.field));
    if (ahead.empty() && *word == "headers" && value.is_array() && value.empty()) {
      for (auto later = std::next(frame.field); later != frame.fields_end; ++later) {
        if (keys::is_system_key(later.key()) || frame.written_ahead.contains(later.key())) continue;
        if (written_as_heading(run, *frame.object, frame.id, later.key())) break;
        const std::vector<std::string>& under = comments_of(frame, later.key());
        ctx.comments_under.insert(ctx.comments_under.end(), under.begin(), under.end());
      }
    }
    ctx.field_line_follows = field_line_after(run, frame);
    end_own_section_before(run, frame, key, *word);
    if (*word == "headers" && value.is_array())
      for (std::string& id : elements_before_field(run, frame, key)) ctx.call(std::move(id), frame.level - 1);
    write_heading_field(ctx, *word);
    // An object array without elements on the object's own heading writes nothing after it.
    const bool nothing_written = key == frame.id && field_on_object_heading(*frame.object, key) &&
                                 value.is_array() && value.empty();
    if (!nothing_written) {
      // A list's heading ends the section of a shallower heading kept before it. Its own
      // section takes a deeper annotated heading in as a comment (an error) until a paragraph
      // or a heading kept in it ends the list: only then may a later field's heading stand
      // deeper than the list's.
      if (*word == "markdown_list") {
        if (frame.heading_cap && ctx.field_level <= *frame.heading_cap) frame.heading_cap.reset();
        if (!std::any_of(comments.begin(), comments.end(), ends_list_reading))
          frame.child_level_cap = std::min(frame.child_level_cap.value_or(frame.field_level), frame.field_level);
      } else if (*word == "multiline_text" && ctx.field_level > frame.field_level) {
        // A text's heading moved down (to end its section at a heading kept after it) ends
        // it for children at its own level too.
        frame.child_level_cap = std::min(frame.child_level_cap.value_or(ctx.field_level), ctx.field_level);
      } else {
        frame.child_level_cap = std::min(frame.child_level_cap.value_or(frame.field_level), frame.field_level);
      }
      frame.heading_after_child.reset();
    }
    return true;
  }

  if (auto target = ref_target_id(value); target && find_child_object(run, frame.id, *target, key)) {
    const Json* types = member(*frame.object, keys::kTypes);
    if (types != nullptr && types->is_object() && types->contains(key)) {
      ctx.text("- " + key + ": " + format_scalar(value, false) + "\n" + inline_comments(comments));
      frame.deferred.emplace_back(*target, std::string());
      return true;
    }
    if (child_after_heading_fields(run, *frame.object, frame.id, frame.field, frame.field_level)) {
      frame.after_fields.emplace_back(*target, inline_comments(comments));
      return true;
    }
    // Field lines after the child (its heading took the place of a field of its name)
    // would read back as the child's: the child follows them, and its comments follow it.
    if (inline_field_follows(run, frame)) {
      frame.deferred.emplace_back(*target, inline_comments(comments));
      return true;
    }
    if (!frame.deferred.empty()) {
      queue_deferred(run, frame);
      return false;
    }
    ctx.child_level_cap = child_cap(run, frame, *target);
    const std::vector<const Json*> maps = maps_at_field(run, frame, *target);
    if (maps.empty()) ctx.call(*target, frame.level);
    for (const Json* map : maps)
      frame.actions.push_back({WriteAction::Type::Call, *target, frame.level, ctx.child_level_cap, map});
    const std::string dropped = dropped_heading_after_child(run, frame, *target, ctx.child_level_cap, comments);
    const std::optional<std::int64_t> child_level = cap_children_after(run, frame, *target);
    std::string written_comments = inline_comments(comments);
    note_heading_after_child(frame, written_comments);
    // Comments that open with a heading deeper than the child's read back as the child's
    // own, which end at a blank line: so do they here.
    if (dropped.empty() && !comments.empty() && child_level && !ends_with_blank_line(written_comments) &&
        opening_block_heading_level(comments.front()) > *child_level)
      written_comments += "\n";
    ctx.text(dropped + written_comments);
    frame.child_written = true;
    return true;
  }

  if (value.is_array()) {
    std::vector<std::string> children = resolve_child_ref(value, run, frame.id, key);
    if (!children.empty() && children.size() == value.size()) {
      if (inline_field_follows(run, frame)) {
        for (std::string& id : children) frame.deferred.emplace_back(std::move(id), std::string());
        return true;
      }
      if (!frame.deferred.empty()) {
        queue_deferred(run, frame);
        return false;
      }
      for (std::string& id : children) {
        ctx.child_level_cap = child_cap(run, frame, id);
        ctx.call(id, frame.level);
        cap_children_after(run, frame, id);
        ctx.child_level_cap = frame.child_level_cap;
      }
      frame.child_written = true;
      return true;
    }
  }

  std::string line = inline_field(key, value, word);
  // Field lines written ahead of a list field after this one go right after this field
  // when its comments open a heading or a field written as a heading comes between.
  if (FieldsAhead ahead = fields_ahead_of_next(run, frame, std::next(frame.field));
      !ahead.fields.empty() && (ahead.behind_heading_field || holds_heading(inline_comments(comments))))
    line += written_ahead(frame, ahead.fields);
  const std::string written_comments = inline_comments(comments);
  cap_field_headings(frame, written_comments);
  if (ctx.actions.empty()) keep_apart_from_kept_list(run.output, line, key, *frame.object);
  // So does one right before a list kept whole for naming a field twice.
  if (ctx.actions.empty() && line.starts_with("- ") && line.find('\n') + 1 == line.size() &&
      kept_with_field_list_after(run, frame, line, key, written_comments))
    line[0] = '*';
  ctx.text(line + written_comments);
  return true;
}

}  // namespace

std::optional<std::uint64_t> line_of(const Json& object) {
  const Json* line = member(object, keys::kLine);
  if (line == nullptr || !line->is_number_integer() || line->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(line->get<std::int64_t>());
}

std::int64_t shallowest_heading(std::string_view text) {
  std::int64_t shallowest = 0;
  bool in_fence = false;
  bool block_start = true;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    const std::string_view rest = unicode::trim(line);
    std::int64_t level = 0;
    if (rest.starts_with("```") || rest.starts_with("~~~")) {
      in_fence = !in_fence;
    } else if (!in_fence) {
      level = opening_heading_level(line);
      // A paragraph opening here may be underlined as a heading.
      if (level == 0 && block_start && !rest.empty()) level = opening_block_heading_level(text.substr(at));
      if (level > 0 && (shallowest == 0 || level < shallowest)) shallowest = level;
    }
    block_start = rest.empty() || opening_heading_level(line) > 0;
    at = nl + 1;
  }
  return shallowest;
}

std::int64_t opening_heading_level(std::string_view text) {
  return static_cast<std::int64_t>(parser::opening_heading_level(text));
}

parser::HeadingInfo heading_line_info(std::string_view line, std::int64_t level) {
  std::uint64_t id_state = 0;
  return parser::parse_heading(line.substr(line.find('#') + static_cast<std::size_t>(level)), id_state);
}

bool holds_annotation(std::string_view text) { return parser::contains_anchor(parser::remove_code_spans(text)); }

bool plain_heading_over_section(std::string_view comment, std::int64_t level) {
  const std::string_view line = parser::first_line(comment);
  return line.size() != unicode::trim_end(comment).size() && !annotated_heading(line, level);
}

bool annotated_heading(std::string_view line, std::int64_t level) {
  return holds_annotation(line) || heading_line_info(line, level).annotated;
}

bool declares_field(std::string_view line, std::int64_t level, std::string_view key) {
  const parser::HeadingInfo info = heading_line_info(line, level);
  return info.field_type && info.id == key;
}

bool kept_as_text(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  const Json* types = member(object, keys::kTypes);
  const Json* type = types != nullptr ? member(*types, key) : nullptr;
  return value != nullptr && value->is_string() && type != nullptr && *type == Json("string");
}

std::int64_t opening_block_heading_level(std::string_view content) {
  if (const std::int64_t level = opening_heading_level(content); level > 0) return level;
  std::size_t at = 0;
  for (std::size_t line = 0; at < content.size(); ++line) {
    const std::size_t end = std::min(content.find('\n', at), content.size());
    const std::string_view text = content.substr(at, end - at);
    if (md::scan::rest_is_blank(content, at, end)) return 0;
    const std::size_t indent = text.find_first_not_of(' ');
    if (line > 0 && indent < 4) {
      if (const int level = md::scan::setext_underline(content, at + indent, end); level > 0) return level;
    }
    // Only paragraph lines go on to an underline.
    md::scan::ListMarker marker;
    md::scan::FenceOpen fence;
    if ((line == 0 && indent >= 4) || text.substr(std::min(indent, text.size())).starts_with(">") ||
        md::scan::thematic_break(content, at, end) || md::scan::fence_open(content, at, end, fence) ||
        md::scan::list_marker(content, at, end, marker) || opening_heading_level(text) > 0)
      return 0;
    at = end + 1;
  }
  return 0;
}

bool find_child_object(const Run& run, std::string_view parent_id, std::string_view target_id,
                       std::string_view field_key) {
  auto placed_there = [&](const Json* map) {
    if (!map->is_object()) return false;
    const std::string* parent = text_member(*map, keys::kParent);
    const std::string* parent_field = text_member(*map, keys::kParentField);
    if (parent == nullptr || parent_field == nullptr) return false;
    return syntax::reference_target(*parent) == parent_id && *parent_field == field_key;
  };
  // Of a repeated id, any of its maps may be that child (a root of the same id may come
  // last).
  const std::string target(target_id);
  if (auto repeated = run.maps_of_repeated_id.find(target); repeated != run.maps_of_repeated_id.end())
    return std::any_of(repeated->second.begin(), repeated->second.end(), placed_there);
  auto it = run.object_by_id.find(target);
  return it != run.object_by_id.end() && placed_there(it->second);
}

std::vector<std::string> resolve_child_ref(const Json& elements, const Run& run,
                                           std::string_view parent_id, std::string_view field_key) {
  std::vector<std::string> ids;
  if (!elements.is_array()) return ids;
  for (const Json& element : elements) {
    auto id = ref_target_id(element);
    if (id && find_child_object(run, parent_id, *id, field_key)) ids.push_back(std::move(*id));
  }
  return ids;
}

namespace {

// A table declared outside every object under a name that is a system key ("__", say)
// fills no field of the object: its rows are children of the object only. They are
// written as the table they came from, right under the object's heading; as headings of
// their own, a row's label or a cell of an empty column name would read back otherwise.
void write_rows_of_unnamed_table(Run& run, Frame& frame) {
  const Json& object = *frame.object;
  if (!keys::is_system_key(frame.id) || object.contains(frame.id)) return;
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, frame.id) : nullptr;
  if (word == nullptr || *word != "table" || !field_on_object_heading(object, frame.id)) return;
  const std::vector<ChildRef>* children = run.children_of(object, frame.id);
  if (children == nullptr) return;
  Json rows = Json::array();
  for (const ChildRef& child : *children) {
    const std::string* parent_field = child.map != nullptr ? text_member(*child.map, keys::kParentField) : nullptr;
    if (parent_field != nullptr && *parent_field == frame.id && !child.map->contains(keys::kLine) &&
        !run.written_ids.contains(child.id))
      rows.push_back("[[#" + child.id + "]]");
  }
  if (rows.empty()) return;
  FieldContext ctx{run,
                   object,
                   frame.id,
                   frame.level,
                   frame.field_level,
                   frame.id,
                   rows,
                   comments_of(frame, frame.id),
                   frame.actions,
                   frame.child_level_cap,
                   frame.child_written,
                   frame.heading_cap};
  write_heading_field(ctx, *word);
}

}  // namespace

void write_object_tree(Run& run, const std::string& id, std::optional<std::int64_t> parent_level) {
  std::vector<Frame> stack;
  if (auto root = open_object(run, id, parent_level, nullptr, nullptr, std::nullopt)) {
    run.last_root_level = root->level;
    run.last_root_line = line_of(*root->object);
    while (!run.open_prose_levels.empty() && run.open_prose_levels.back() >= root->level)
      run.open_prose_levels.pop_back();
    stack.push_back(std::move(*root));
    write_rows_of_unnamed_table(run, stack.back());
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.actions.empty()) {
      WriteAction action = frame.actions.pop_front();
      if (action.type == WriteAction::Type::Text) {
        // Text that follows a nested object starts after one blank line, as it reads back.
        const bool blank_before = action.payload.starts_with("\n") && ends_with_blank_line(run.output);
        run.output.append(action.payload, blank_before ? 1 : 0);
      } else if (auto child = open_object(run, action.payload, action.parent_level, &frame.id, frame.object,
                                          action.max_level, action.map)) {
        stack.push_back(std::move(*child));  // `frame` is not used after this
        write_rows_of_unnamed_table(run, stack.back());
      }
      continue;
    }
    if (frame.field != frame.fields_end) {
      if (write_field(run, frame)) ++frame.field;
      continue;
    }
    if (!frame.tail_queued) {
      frame.tail_queued = true;
      queue_deferred(run, frame);
      // The children held back past the fields take their places among the maps of
      // repeated ids still to write, in the order the document had them.
      std::vector<std::pair<std::string, std::string>> held = std::move(frame.after_fields);
      frame.after_fields.clear();
      if (const std::vector<ChildRef>* children = run.children_of(*frame.object, frame.id)) {
        // Of a repeated id, each child writes its own map, so that the children keep their
        // order when some of them were written at their fields' places.
        for (const ChildRef& child : *children) {
          auto waiting = std::find_if(held.begin(), held.end(), [&](const auto& entry) { return entry.first == child.id; });
          if (waiting != held.end()) {
            frame.deferred.push_back(std::move(*waiting));
            held.erase(waiting);
            queue_deferred(run, frame);
            continue;
          }
          const Json* map = run.maps_of_repeated_id.contains(child.id) ? child.map : nullptr;
          const std::optional<std::int64_t> cap = child_cap(run, frame, child.id);
          frame.actions.push_back({WriteAction::Type::Call, child.id, frame.level, cap, map});
          if (!run.written_ids.contains(child.id)) cap_children_after(run, frame, child.id);
        }
      }
      std::move(held.begin(), held.end(), std::back_inserter(frame.deferred));
      queue_deferred(run, frame);
      continue;
    }
    stack.pop_back();
  }
}

}  // namespace zymc::rebuild
