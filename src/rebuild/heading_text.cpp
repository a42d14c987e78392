// The text of an object's heading: its label and id as written (escaped where marks would
// read back as markup), its kind part, whether it needs an annotation, and the source
// heading kept where the written one would lose characters.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "markdown/block_scan.hpp"
#include "markdown/event.hpp"
#include "markdown/inlines.hpp"
#include "parser/header.hpp"
#include "parser/utils.hpp"
#include "rebuild/heading_text.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/probes.hpp"
#include "rebuild/run.hpp"
#include "rebuild/writer.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

namespace {

// Where the text of the heading line `line` ("# " and its source) stands in `line`: each
// piece of its text (a code span with its backticks) with the source bytes it comes from.
struct TextPiece {
  std::size_t text_start = 0;
  std::size_t source_start = 0;
  std::size_t size = 0;
  std::size_t source_end = 0;
};

// The heading text of `line` as the reader gathers it, and its pieces (see TextPiece).
std::string heading_text_pieces(std::string_view line, std::vector<TextPiece>& pieces) {
  const md::EventList list = md::parse_events(line);
  std::string text;
  bool in_heading = false;
  for (const md::Event& e : list.events) {
    if (e.tag == md::Tag::Heading && (e.kind == md::EventKind::Start || e.kind == md::EventKind::End)) {
      if (e.kind == md::EventKind::End) break;
      in_heading = true;
      continue;
    }
    if (!in_heading || (e.kind != md::EventKind::Text && e.kind != md::EventKind::Code)) continue;
    const std::string piece =
        e.kind == md::EventKind::Code ? "`" + std::string(e.text) + "`" : std::string(e.text);
    pieces.push_back({text.size(), e.start, piece.size(), e.end});
    text += piece;
  }
  return text;
}

// The byte of `line` that the text of a piece reads up to, where `read` is that text up to
// there and the piece starts at `source_start`: each character of `read` is the source's
// own, or the one that an escaping backslash or a character reference ("&gt;", "&#8;")
// stands for. Nothing where the text differs from the source otherwise.
std::optional<std::size_t> source_byte_at(std::string_view line, std::size_t source_start, std::string_view read) {
  std::size_t at = source_start;
  std::string decoded;
  while (!read.empty()) {
    if (at >= line.size()) return std::nullopt;
    decoded.clear();
    if (line[at] == '\\' && at + 1 < line.size() && std::ispunct(static_cast<unsigned char>(line[at + 1])) &&
        read.front() == line[at + 1]) {
      at += 2;
      read.remove_prefix(1);
    } else if (const std::size_t length = md::character_reference_length(line, at, &decoded);
               length > 0 && read.starts_with(decoded)) {
      at += length;
      read.remove_prefix(decoded.size());
    } else if (line[at] == read.front()) {
      ++at;
      read.remove_prefix(1);
    } else {
      return std::nullopt;
    }
  }
  return at;
}

// `source` with `own_id` written into its first annotation, where that annotation names no
// id and leaves it to be drawn ("[[]]", "[[: Kind]]"): the id the heading is written with.
// The annotation is found in the text the heading reads as, and the id written at the
// source byte that its place there comes from (inside emphasis, say): the text of its piece
// before it has to be the source's bytes, escapes and character references decoded (see
// source_byte_at). Where the id goes at the start of a piece, it may go instead:
// - before the backslash of an escaped character that opens that piece ("[[\]]" reads as
//   "[[]]"): after it, the backslash would escape none;
// - at the end of the piece before, inside the marks that close it ("*[[*]]"): before the
//   next piece, the id would keep a closing mark from closing.
enum class IdPlace { InPiece, BeforeEscape, EndOfPieceBefore };

std::optional<std::string> with_own_id(const std::string& source, std::string_view own_id, IdPlace place) {
  if (own_id.empty()) return std::nullopt;
  // The lines of an underlined heading are read on one line: the bytes stay where they are.
  std::string line = "# " + source;
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::vector<TextPiece> pieces;
  const std::string text = heading_text_pieces(line, pieces);
  const std::vector<parser::PatternMatch> annotations = parser::find_annotations(parser::blank_code_spans(text));
  if (annotations.empty()) return std::nullopt;
  const parser::PatternMatch& first = annotations.front();
  const std::string_view inside =
      unicode::trim(std::string_view(text).substr(first.group_start, first.group_end - first.group_start));
  if (!inside.empty() && !inside.starts_with(':')) return std::nullopt;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const TextPiece& piece = pieces[index];
    if (first.group_start < piece.text_start || first.group_start >= piece.text_start + piece.size) continue;
    const std::size_t offset = first.group_start - piece.text_start;
    const std::optional<std::size_t> source_at =
        source_byte_at(line, piece.source_start, std::string_view(text).substr(piece.text_start, offset));
    if (!source_at) return std::nullopt;
    // A piece that starts right after a backslash it leaves out opens with the character
    // that backslash escapes.
    const bool escaped = offset == 0 && piece.source_start > 0 && line[piece.source_start - 1] == '\\';
    if (place == IdPlace::BeforeEscape && !escaped) return std::nullopt;
    if (place == IdPlace::EndOfPieceBefore && (offset != 0 || index == 0)) return std::nullopt;
    const std::size_t at = place == IdPlace::EndOfPieceBefore ? pieces[index - 1].source_end
                           : place == IdPlace::BeforeEscape   ? *source_at - 1
                                                              : *source_at;
    if (at < 2) return std::nullopt;
    std::string named = source;
    named.insert(at - 2, own_id);
    return named;
  }
  return std::nullopt;
}

// `text`, a heading's source (after hashes, or the lines of an underlined heading), with
// `annotation` written before the attributes ending its last line (written after them, it
// would turn them into text) and, with `before_closing_sequence`, before the closing
// sequence of a "#" heading that those attributes follow. Nothing where the text ends with
// no attributes. An annotation opening its line goes without the blanks it opens with:
// read back, the heading has none there.
std::optional<std::string> with_annotation_before_attributes(const std::string& text, std::string_view annotation,
                                                       bool before_closing_sequence) {
  const std::size_t line_start = text.find_last_of("\r\n") + 1;
  std::size_t text_end = 0;
  std::string_view attribute_id;
  if (!md::scan::heading_attributes(text, line_start, text.size(), text_end, attribute_id)) return std::nullopt;
  if (before_closing_sequence) text_end = md::scan::strip_closing_sequence(text, line_start, text_end);
  if (text_end == line_start) annotation = unicode::trim(annotation);
  return text.substr(0, text_end) + std::string(annotation) + " " +
         std::string(unicode::trim(std::string_view(text).substr(text_end)));
}

// The heading text `line`, to be written after hashes, with the hashes ending its inline
// text escaped (see with_closing_hashes_escaped): those ending the line, or those before the
// attributes that end it.
std::string with_text_closing_hashes_escaped(const std::string& line) {
  std::size_t text_end = 0;
  std::string_view attribute_id;
  if (!md::scan::heading_attributes(line, 0, line.size(), text_end, attribute_id))
    return with_closing_hashes_escaped(line);
  return with_closing_hashes_escaped(line.substr(0, text_end)) + line.substr(text_end);
}

}  // namespace

std::string heading_as_written(Run& run, const std::string& heading, const std::string& source,
                               std::string_view source_underline, std::int64_t level, bool underlined,
                               const std::function<std::optional<Json>(const std::string&)>& reading,
                               const std::string* label, std::string_view own_id,
                               std::string_view added_annotation, const std::string* kind, bool drawn_id_kept) {
  const std::string as_written =
      source_underline.empty() ? source : source + "\n" + std::string(source_underline);
  const bool keeps = keeps_characters(as_written, heading);
  // A heading that keeps the source's characters is written as it is, unless it reads
  // back with another kind than the object's (a backtick of the id may open a code span
  // that takes in the kind's escapes): then a way of writing the source that reads the
  // kind back is looked for below.
  if (keeps && kind == nullptr) return heading;
  const std::string hashes(static_cast<std::size_t>(level), '#');
  const bool lines = source.find_first_of("\r\n") != std::string::npos;
  // A "#" heading ends at its line: an underlined heading's lines are joined there.
  auto one_line = [](std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    return text;
  };
  const std::string line = one_line(source);
  // The source as written, or with the heading's id written into an annotation that left
  // it to be drawn (as `heading` writes it out); each underlined as written, underlined,
  // or after hashes.
  // With `drawn_id_kept`, the source as written comes before the source naming the id.
  std::vector<std::string> texts;
  std::optional<std::string> named = with_own_id(source, own_id, IdPlace::InPiece);
  if (named && !drawn_id_kept) texts.push_back(*named);
  texts.push_back(source);
  if (named && drawn_id_kept) texts.push_back(std::move(*named));
  for (const IdPlace place : {IdPlace::BeforeEscape, IdPlace::EndOfPieceBefore})
    if (std::optional<std::string> elsewhere = with_own_id(source, own_id, place)) texts.push_back(std::move(*elsewhere));
  std::vector<std::string> candidates;
  for (const std::string& text : texts) {
    if (!source_underline.empty() && level == 1) candidates.push_back(text + "\n" + std::string(source_underline));
    if (underlined || (lines && level <= 2)) candidates.push_back(text + "\n" + std::string(3, level == 1 ? '=' : '-'));
    if (!underlined) candidates.push_back(hashes + " " + one_line(text));
    // After hashes, the hashes that end an underlined heading's text (before its attributes
    // or not) would close the heading.
    const std::string escaped = with_text_closing_hashes_escaped(one_line(text));
    if (!underlined && escaped != one_line(text)) candidates.push_back(hashes + " " + escaped);
    if (!underlined && !added_annotation.empty()) {
      const std::string text_line = one_line(text);
      candidates.push_back(hashes + " " + text_line + std::string(added_annotation));
      // The annotation goes before the attributes, and where the hashes before them are
      // no text of the label, before those hashes too.
      const std::optional<std::string> before_attributes = with_annotation_before_attributes(text_line, added_annotation, false);
      if (before_attributes) candidates.push_back(hashes + " " + *before_attributes);
      if (std::optional<std::string> annotated = with_annotation_before_attributes(text_line, added_annotation, true);
          annotated && annotated != before_attributes)
        candidates.push_back(hashes + " " + *annotated);
    }
    // An underlined source over lines takes the annotation at the end of its lines, and
    // stays underlined: joined on one line after hashes, its line break would read as a
    // blank of the label.
    if (lines && level <= 2 && !added_annotation.empty()) {
      const std::string annotated =
          with_annotation_before_attributes(text, added_annotation, false).value_or(text + std::string(added_annotation));
      if (!source_underline.empty() && level == 1) candidates.push_back(annotated + "\n" + std::string(source_underline));
      candidates.push_back(annotated + "\n" + std::string(3, level == 1 ? '=' : '-'));
    }
  }
  // The heading as written and the source read back alike only when both see the
  // document's definitions that the source uses.
  const DefinitionsAlsoFor definitions(run, source);
  const std::optional<Json> wanted = reading(heading);
  if (!wanted) return heading;
  auto text_of = [](const Json& read, const char* key) {
    const std::string* text = text_member(read, key);
    return text != nullptr ? *text : std::string();
  };
  // The first way of writing the source that reads back with the object's label and kind,
  // where the heading reads the kind back otherwise.
  auto reading_kind_back = [&]() -> std::optional<std::string> {
    if (kind == nullptr || text_of(*wanted, keys::kKind) == *kind) return std::nullopt;
    for (const std::string& candidate : candidates) {
      const std::optional<Json> read = reading(candidate);
      if (read && (label == nullptr || text_of(*read, keys::kLabel) == *label) && text_of(*read, keys::kKind) == *kind)
        return candidate;
    }
    return std::nullopt;
  };
  if (keeps) return reading_kind_back().value_or(heading);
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
  if (label != nullptr && text_of(*wanted, keys::kLabel) != *label) {
    for (const std::string& candidate : candidates) {
      const std::optional<Json> read = reading(candidate);
      if (read && text_of(*read, keys::kLabel) == *label &&
          text_of(*read, keys::kKind) == text_of(*wanted, keys::kKind))
        return candidate;
    }
  }
  if (std::optional<std::string> candidate = reading_kind_back()) return *candidate;
  if (source.find('[') != std::string::npos) run.link_text_refused = true;
  return heading;
}

std::string written_label(const Run& run, const std::string& label) {
  // Read back with an annotation, the label has its blanks normalised; written without
  // one, it keeps them.
  const std::string read = parser::normalise_blanks(label);
  if (label.find_first_of(kInlineMarks) == std::string::npos || reads_back_as(run, label, "x", read, "x")) return label;
  const std::string escaped = with_marks_escaped(label);
  return reads_back_as(run, escaped, "x", read, "x") ? escaped : label;
}

std::optional<std::pair<std::string, std::string>> label_and_id_reading_back(const Run& run, const std::string& label,
                                                                            const std::string& id,
                                                                            std::string_view kind_word,
                                                                            std::string_view part) {
  const bool marks = label.find_first_of(kInlineMarks) != std::string::npos ||
                     id.find_first_of(kInlineMarks) != std::string::npos ||
                     kind_word.find_first_of(kInlineMarks) != std::string_view::npos;
  if (!marks) return std::pair{label, id};
  const std::string escaped_label = with_marks_escaped(label);
  const std::string escaped_id = with_marks_escaped(id);
  // Read back with the kind first; where no way of writing the two reads it back, with
  // the label and id alone.
  for (const std::string_view kind : {part, std::string_view()}) {
    for (const auto& [written_label, written_id] : {std::pair{label, id}, std::pair{escaped_label, id},
                                                    std::pair{label, escaped_id}, std::pair{escaped_label, escaped_id}}) {
      if (reads_back_as(run, written_label, written_id, label, id, kind_word, false, kind))
        return std::pair{written_label, written_id};
    }
    if (kind.empty()) break;
  }
  return std::nullopt;
}

std::optional<std::string> label_after_annotation(const Run& run, const std::string& label, const std::string& id,
                                                  std::string_view kind_word) {
  if (label.empty()) return std::nullopt;
  // Closing hashes are escaped, and so are inline marks, if need be.
  for (const std::string& written : {label, with_closing_hashes_escaped(label), with_marks_escaped(label),
                                     with_closing_hashes_escaped(with_marks_escaped(label))})
    if (reads_back_as(run, written, id, label, id, kind_word, true)) return written;
  return std::nullopt;
}

std::pair<std::string, std::string> written_label_and_id(const Run& run, const std::string& label,
                                                         const std::string& id) {
  return label_and_id_reading_back(run, label, id).value_or(std::pair{label, id});
}

namespace {

// Whether the child object `id` has nothing that makes its heading open an object when it
// is read back: no field, no child, no comment kept under its heading that opens its
// section as field lines do (a list naming a field twice, say). Its annotated heading
// alone reads as an empty text field. (A field heading named "#..." without label does
// not count: its annotation reads as a reference there.)
bool reads_back_as_text_field(const Run& run, const Json& object, const std::string& id) {
  // Elements of an object array are opened by the array's heading.
  if (const std::string* parent_field = text_member(object, keys::kParentField))
    if (array_element_children(object, run, *parent_field)) return false;
  auto unlabelled = [&](const std::string& key) {
    const std::string* label = field_heading_record(run, object, keys::kLabels, key);
    return label == nullptr || label->empty();
  };
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!keys::is_system_key(it.key()) && !(it.key().starts_with('#') && unlabelled(it.key()) &&
                                             written_as_heading(run, object, id, it.key())))
      return false;
  const std::vector<ChildRef>* children = run.children_of(object, id);
  return (children == nullptr || children->empty()) && !comments_open_object(run, object);
}

}  // namespace

std::string kind_part(const Run& run, const Json& object, const std::string& kind, const std::string& id,
                      const std::string& display_id, bool child) {
  if (kind == kinds::kObject) {
    // An empty kind keeps such a child an object.
    const Json* syntax = member(object, keys::kSyntax);
    if (!field_on_object_heading(object, display_id)) {
      // An object array declared outside every object whose field a field heading of its
      // section took over (a list, a text) is still declared so: that heading, written
      // under it, takes the field over again.
      const std::string* array_kind = syntax != nullptr ? text_member(*syntax, keys::kArrayKind) : nullptr;
      if (array_kind != nullptr && member(object, display_id) != nullptr) return ": [" + *array_kind + "]";
      return child && reads_back_as_text_field(run, object, id) ? ": " : "";
    }
    auto annotation = field_annotation(*syntax, *text_member(*syntax, display_id));
    return annotation ? ": " + *annotation : std::string();
  }
  if (const std::string* parent_field = text_member(object, keys::kParentField)) {
    if (array_element_children(object, run, *parent_field)) return "";
  }
  return ": " + kind;
}

const std::string* field_heading_record(const Run& run, const Json& object, const char* record,
                                        std::string_view key) {
  auto entry = [&](const Json& map) {
    const Json* entries = member(map, record);
    return entries != nullptr ? text_member(*entries, key) : nullptr;
  };
  if (const std::string* own = entry(object)) return own;
  const std::string* id = text_member(object, keys::kId);
  auto repeated = id != nullptr ? run.maps_of_repeated_id.find(*id) : run.maps_of_repeated_id.end();
  if (repeated == run.maps_of_repeated_id.end()) return nullptr;
  for (const Json* map : repeated->second)
    if (const std::string* other = map != &object ? entry(*map) : nullptr) return other;
  return nullptr;
}

bool annotation_is_no_reference(std::string_view id) { return holds_annotation("[[" + std::string(id) + ": x]]"); }

bool section_names_annotation(const Run& run, const Json& object, const std::string& id,
                              const std::vector<ChildRef>* children) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!keys::is_system_key(it.key()) && written_as_heading(run, object, id, it.key()) &&
        annotation_is_no_reference(it.key()))
      return true;
  }
  if (children == nullptr) return false;
  for (const ChildRef& child : *children) {
    auto found = run.object_by_id.find(child.id);
    const Json* map = child.map != nullptr ? child.map : found != run.object_by_id.end() ? found->second : nullptr;
    const std::string* local_id = map != nullptr ? text_member(*map, keys::kLocalId) : nullptr;
    if (annotation_is_no_reference(local_id != nullptr ? *local_id : child.id)) return true;
  }
  return false;
}

}  // namespace zymc::rebuild
