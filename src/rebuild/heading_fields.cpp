// Fields written as headings of their own: maps, tables, object arrays, embedded YAML
// and JSON blocks, lists and free text.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "markdown/block_scan.hpp"
#include "parser/element_objects.hpp"
#include "parser/embedded.hpp"
#include "parser/header.hpp"
#include "parser/parser.hpp"
#include "parser/utils.hpp"
#include "rebuild/kept_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/nul_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

namespace {

constexpr std::string_view kFence = "```";

std::string hashes(std::int64_t level) {
  return std::string(static_cast<std::size_t>(std::clamp<std::int64_t>(level, 0, kMaxHeadingLevel)), '#');
}

std::string label_of(const FieldContext& ctx) {
  if (const std::string* label = field_heading_record(ctx.run, ctx.object, keys::kLabels, ctx.key)) return *label;
  return humanize_key(ctx.key);
}

// "### Label [[key: word]]" (with no word, "[[key]]") as the field's label and key give it.
// A label that cannot stand beside the key is left out: the key alone names the field.
std::string heading_of_keys(const FieldContext& ctx, std::string_view word) {
  const std::string label_text = label_of(ctx);
  const std::string key_text(ctx.key);
  const std::string kind_word = word.empty() ? std::string() : ": " + std::string(word);
  auto written = label_and_id_reading_back(ctx.run, label_text, key_text, kind_word);
  // A label that would take the annotation after it for its own text goes after it.
  if (!written)
    if (const std::optional<std::string> after = label_after_annotation(ctx.run, label_text, key_text, kind_word))
      return hashes(ctx.levels.field) + " " + "[[" + key_text + kind_word + "]] " + *after;
  if (!written) written = label_and_id_reading_back(ctx.run, "", key_text, kind_word);
  auto [label, key] = written.value_or(std::pair{label_text, key_text});
  const std::string annotation = word.empty() ? syntax::bracketed(key) : syntax::annotation_text(key, word);
  // A key whose annotation reads as a reference to the test for annotations in a section
  // ("[[#x: text]]") leaves the heading without one, and a heading without annotation above
  // may then read back as text; a label ending in "[" set against it makes one of the
  // brackets again ("[[[#x: text]]"), as the source had it, and reads back the same.
  if (!label.empty() && label.back() == '[' && !holds_annotation(annotation) && holds_annotation(label + annotation)) {
    std::uint64_t joined_state = 0;
    std::uint64_t apart_state = 0;
    const parser::HeadingInfo joined = parser::parse_heading(label + annotation, joined_state);
    const parser::HeadingInfo apart = parser::parse_heading(label + " " + annotation, apart_state);
    if (joined.id == apart.id && joined.label == apart.label && joined.field_type == apart.field_type &&
        joined.kind == apart.kind && !joined.definitions)
      return hashes(ctx.levels.field) + " " + label + annotation;
  }
  return hashes(ctx.levels.field) + " " + label + " " + annotation;
}

// What the field heading `heading` reads as under an object's heading, followed by
// `section` (a text field's text, which decides what a heading without a type word opens):
// the objects read (the owner with the field's value, notation and label); nothing when
// it reads with an error.
std::optional<Json> field_heading_reading(const Run& run, std::int64_t level, const std::string& heading,
                                          const std::string& section) {
  return run.reading(hashes(level) + " [[p]]\n\n" + heading + "\n" + (section.empty() ? "" : "\n" + section + "\n"));
}

// "\n### Label [[key: word]]" without a line feed at the end: the heading the field's label
// and key give, or the heading as written (inline marks, escapes and entities kept) when
// that would lose some of it and reads back as the same field.
std::string heading(const FieldContext& ctx, std::string_view word) {
  std::string out = heading_of_keys(ctx, word);
  const std::int64_t level = std::clamp<std::int64_t>(ctx.level, 1, kMaxHeadingLevel - 1);
  const std::int64_t field_level = std::clamp<std::int64_t>(ctx.levels.field, 0, kMaxHeadingLevel);
  // A heading whose text runs over lines is underlined again (see underlined_over_lines).
  std::optional<std::string> over_lines = underlined_over_lines(out, field_level);
  if (over_lines) out = std::move(*over_lines);
  if (field_level > level) {
    if (const std::string* source = field_heading_record(ctx.run, ctx.object, keys::kHeadingSources, ctx.key)) {
      const std::string* text = text_of(ctx.value);
      const std::string section = word == "text" && text != nullptr ? *text : std::string();
      out = heading_as_written(
          ctx.run, out, *source, {}, field_level, over_lines.has_value(),
          [&](const std::string& written) { return field_heading_reading(ctx.run, level, written, section); },
          nullptr, ctx.key);
    }
  }
  return "\n" + out;
}

std::string array_element_kind(const FieldContext& ctx) {
  if (ctx.value.is_array() && !ctx.value.empty() && ctx.value.front().is_string()) {
    if (auto kind = element_kind(ctx.run, ctx.value.front(), ctx.object, std::string(ctx.object_id))) return *kind;
  }
  // An array without elements keeps its kind in the full format.
  if (const Json* kinds = member(ctx.object, keys::kArrayKinds)) {
    if (const std::string* kind = text_member(*kinds, ctx.key)) return *kind;
  }
  return "Item";
}

void write_comments_as_paragraphs(const FieldContext& ctx, std::string& out);
void down_to_comment_heading(FieldContext& ctx, bool annotated, bool list = false);

// The entries of a map field as the source wrote them, where the full format kept them
// (written from their values they would lose some of it, such as the bar of a block of one
// line) and under `heading` they read back as the same map.
std::optional<std::string> map_entries_as_written(const FieldContext& ctx, const std::string& heading) {
  const std::string key(ctx.key);
  const std::string* source = value_source(ctx.object, key);
  if (source == nullptr) return std::nullopt;
  const std::int64_t level = std::clamp<std::int64_t>(ctx.level, 1, kMaxHeadingLevel - 1);
  const std::optional<Json> doc = field_heading_reading(ctx.run, level, heading, *source);
  if (!doc) return std::nullopt;
  for (const Json& object : *doc) {
    const std::string* id = text_member(object, keys::kId);
    if (id == nullptr || *id != "p") continue;
    const Json* value = member(object, key);
    if (value != nullptr && *value == ctx.value) return *source;
  }
  return std::nullopt;
}

// The blocks kept after a map field follow its entries. They begin with the heading that
// ended the map's section; one deeper than the map's heading would read back inside that
// section, so the map's heading goes down to its level.
void write_map(FieldContext& ctx) {
  down_to_comment_heading(ctx, false);
  std::string out = heading(ctx, "map");
  if (std::optional<std::string> written = map_entries_as_written(ctx, out.substr(1))) {
    out += "\n\n" + *written;
  } else if (ctx.value.is_object() && !ctx.value.empty()) {
    out += "\n";
    for (const auto& [k, v] : ctx.value.items()) {
      const std::string* s = text_of(v);
      // Such texts are written as a block, whose lines keep their trailing blanks.
      if (s != nullptr && parser::map_value_needs_block(*s)) {
        out += "\n- " + k + ": |";
        std::size_t start = 0;
        while (true) {
          std::size_t nl = s->find('\n', start);
          out += "\n    ";
          out.append(*s, start, nl == std::string::npos ? std::string::npos : nl - start);
          if (nl == std::string::npos) break;
          start = nl + 1;
        }
      } else {
        out += "\n- " + k + ": " + (s != nullptr ? *s : std::string());
      }
    }
  }
  out += "\n";
  if (!ctx.comments.empty()) {
    out += "\n";
    write_comments_as_paragraphs(ctx, out);
  }
  ctx.text(std::move(out));
}

// Whether `text` holds a code span: a run of backticks closed by a run of the same length.
bool holds_code_span(std::string_view text) {
  std::size_t at = text.find('`');
  while (at != std::string_view::npos) {
    const std::size_t run_end = std::min(text.find_first_not_of('`', at), text.size());
    const std::size_t run = run_end - at;
    for (std::size_t next = text.find('`', run_end); next != std::string_view::npos;) {
      const std::size_t next_end = std::min(text.find_first_not_of('`', next), text.size());
      if (next_end - next == run) return true;
      next = text.find('`', next_end);
    }
    at = text.find('`', run_end);
  }
  return false;
}

// A bar inside a cell would end the cell; escaped, it reads back as a bar. A cell's text
// is read as Markdown: a backslash before punctuation escapes it, so such a backslash is
// doubled (unless the text holds a code span, whose backslashes are kept). A row ends at
// its line: a line break (a value from a block elsewhere) is written as a blank.
std::string table_cell(const std::string& text) {
  const bool code_span = holds_code_span(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\n' || i + 1 == text.size() || text[i + 1] != '\n') out.push_back(' ');
      continue;
    }
    if (c == '|' || (c == '\\' && !code_span && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1]))))
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// What the cell `written` reads as in a table row: its value and its type; nothing when
// such a table reads with an error.
std::optional<std::pair<Json, Json>> cell_reading(const Run& run, const std::string& written) {
  const std::optional<Json> doc = run.reading("# [[p]]\n\n## [[f: [T]]]\n\n| c |\n|---|\n| " + written + " |\n");
  if (!doc) return std::nullopt;
  for (const Json& object : *doc) {
    const Json* value = member(object, "c");
    const Json* types = member(object, keys::kTypes);
    const Json* type = types != nullptr ? member(*types, "c") : nullptr;
    if (value != nullptr) return std::pair{*value, type != nullptr ? *type : Json()};
  }
  return std::nullopt;
}

// The cell of `row` in `column`: its value written as a cell, or the cell as written that
// its reader kept (inline marks, escapes and entities, or nothing at all for a null) when
// that differs and still reads as the row's value and type. An edited value so wins.
std::string written_cell(Run& run, const Json& row, const std::string& column, const Json& cell) {
  std::string written = table_cell(format_scalar(cell, false));
  const Json* sources = member(row, keys::kCellSources);
  const std::string* source = sources != nullptr ? text_member(*sources, column) : nullptr;
  if (source == nullptr || *source == written || source->find_first_of("\r\n") != std::string::npos)
    return written;
  const std::optional<std::pair<Json, Json>> read = cell_reading(run, *source);
  bool same = read && read->first == cell;
  if (const Json* types = member(row, keys::kTypes); same && types != nullptr)
    if (const Json* type = member(*types, column); type != nullptr && *type != read->second) same = false;
  if (same) return *source;
  if (source->find('[') != std::string::npos) run.link_text_refused = true;
  return written;
}

// The header cell of `column`: the column's name, or the cell as written that the reader
// of `first_row`'s table kept, when the name would lose some of it and the kept cell still
// names the column.
std::string written_column(Run& run, const Json& first_row, const std::string& column) {
  const Json* sources = member(first_row, keys::kColumnSources);
  const std::string* source = sources != nullptr ? text_member(*sources, column) : nullptr;
  if (source == nullptr || source->empty() || source->find_first_of("\r\n") != std::string::npos ||
      keeps_characters(*source, column))
    return column;
  if (const std::optional<Json> doc = run.reading("# [[p]]\n\n## [[f: [T]]]\n\n| " + *source + " |\n|---|\n| x |\n"))
    for (const Json& object : *doc)
      if (const std::string* value = text_member(object, column); value != nullptr && *value == "x") return *source;
  if (source->find('[') != std::string::npos) run.link_text_refused = true;
  return column;
}

void write_comments_as_paragraphs(const FieldContext& ctx, std::string& out) {
  for (const std::string& c : ctx.comments) {
    // A comment that continued the paragraph of the link reference definitions kept right
    // before it (lines that after a blank line would read as a table, say) stays under them.
    if (ends_with_blank_line(out) && comment_continues_definitions(ctx.run, last_block(out), c)) out.pop_back();
    out += c + "\n\n";
  }
}

// The delimiter row of a table of `columns` columns: the cells its first row keeps as
// written, where they align the columns, else dashes.
std::string delimiter_row(const Json& first_row, std::size_t columns) {
  std::string out = "|";
  const Json* aligns = member(first_row, keys::kColumnAligns);
  const bool kept = aligns != nullptr && aligns->is_array() && aligns->size() == columns &&
                    std::all_of(aligns->begin(), aligns->end(), [](const Json& cell) {
                      return cell.is_string() && parser::delimiter_cell(cell.get_ref<const std::string&>());
                    });
  for (std::size_t i = 0; i < columns; ++i) out += (kept ? (*aligns)[i].get<std::string>() : std::string("---")) + "|";
  return out + "\n";
}

void write_headers(FieldContext& ctx);

// The number of leading elements of the object array `elements` that headings opened: each
// has its heading's line, which the rows of a table have not.
std::size_t elements_opened_by_headings(const Run& run, const Json& elements) {
  std::size_t opened = 0;
  for (const Json& element : elements) {
    auto id = ref_target_id(element);
    auto found = id ? run.object_by_id.find(*id) : run.object_by_id.end();
    if (found == run.object_by_id.end() || member(*found->second, keys::kLine) == nullptr) break;
    ++opened;
  }
  return opened;
}

std::string table_rows_text(FieldContext& ctx, std::string out, bool comments_after);

void write_table_rows(FieldContext& ctx, std::string out, bool comments_after) {
  ctx.text(table_rows_text(ctx, std::move(out), comments_after));
}

// The line of the first field after the field of `ctx` that is written as a heading;
// nothing when there is none, or it has no line.
std::optional<std::uint64_t> heading_field_after(const FieldContext& ctx) {
  const std::string id(ctx.object_id);
  auto field = ctx.object.find(ctx.key);
  if (field == ctx.object.end()) return std::nullopt;
  for (auto later = std::next(field); later != ctx.object.end(); ++later)
    if (!keys::is_system_key(later.key()) && written_as_heading(ctx.run, ctx.object, id, later.key()))
      return field_line(ctx.object, later.key());
  return std::nullopt;
}

void write_table(FieldContext& ctx) {
  if (!ctx.value.is_array()) return;
  const bool on_object_heading = ctx.key == ctx.object_id && field_on_object_heading(ctx.object, ctx.key);
  // Elements that headings opened before a heading declared the array again (kept as a
  // comment) and a table under it filled it further: the elements are written as headings,
  // then that comment, which ends the last one's section, then the table. The comments
  // before that heading stood before the elements (after them, they would read back as
  // the last one's): under the array's heading, or under the object's own.
  const auto declared_again = std::find_if(ctx.comments.begin(), ctx.comments.end(),
                                           [](const std::string& c) { return opening_heading_level(c) > 0; });
  // On the object's own heading, a field heading after the array may have ended that
  // section instead: the table is held back past that field, which the document had first.
  const std::optional<std::uint64_t> ended_by_field =
      declared_again == ctx.comments.end() && on_object_heading && ctx.held != nullptr ? heading_field_after(ctx)
                                                                                       : std::nullopt;
  const std::size_t opened = declared_again == ctx.comments.end() && !ended_by_field
                                 ? 0
                                 : elements_opened_by_headings(ctx.run, ctx.value);
  if (opened > 0 && opened < ctx.value.size()) {
    Json headed = Json::array();
    Json rows = Json::array();
    for (std::size_t i = 0; i < ctx.value.size(); ++i) (i < opened ? headed : rows).push_back(ctx.value[i]);
    const std::vector<std::string> none;
    const std::vector<std::string> before(ctx.comments.begin(), declared_again);
    if (on_object_heading) {
      std::string lead;
      for (const std::string& c : before) lead += c + "\n\n";
      ctx.text(std::move(lead));
    }
    FieldContext elements{ctx.run, ctx.object, ctx.object_id, ctx.level, ctx.levels, ctx.key, headed,
                          on_object_heading ? none : before, ctx.actions};
    elements.after_child = ctx.after_child;
    elements.field_line_follows = ctx.field_line_follows;
    elements.lines_before_elements = ctx.lines_before_elements;
    write_headers(elements);
    ctx.levels = elements.levels;
    // A table kept among them came after the rows' own (the first table there filled the
    // array, one more is kept apart): written before the rows, it would take their place.
    // It and the comments after it follow the rows.
    const auto after_rows = std::find_if(declared_again, ctx.comments.end(),
                                         [](const std::string& c) { return opens_with_table(c); });
    std::string comments = "\n";
    for (auto c = declared_again; c != after_rows; ++c) comments += *c + "\n\n";
    const std::vector<std::string> trailing(after_rows, ctx.comments.end());
    FieldContext table{ctx.run, ctx.object, ctx.object_id, ctx.level, ctx.levels, ctx.key, rows, trailing, ctx.actions};
    if (!ended_by_field) return write_table_rows(table, comments, true);
    ctx.held->hold({WriteAction::Type::Text, table_rows_text(table, comments.substr(1), true), std::nullopt, std::nullopt},
                   *ended_by_field + 1);
    return;
  }
  // A table declared outside every object is written under the object's own heading,
  // followed by the object's comments: written before the table, a comment would read
  // back as the object's fields or take the table's place.
  write_table_rows(ctx, on_object_heading ? std::string() : heading(ctx, "[" + array_element_kind(ctx) + "]") + "\n\n",
                   true);
}

// `out` followed by the table of the rows `ctx.value`, then the comments when
// `comments_after`.
std::string table_rows_text(FieldContext& ctx, std::string out, bool comments_after) {
  // The rows' maps first: of a repeated row id, each table takes its own map, and its
  // columns are those of its first row's map.
  std::vector<const Json*> rows;
  for (const Json& element : ctx.value) {
    auto id = ref_target_id(element);
    if (!id) continue;
    // A row already written elsewhere is written again from the id's last map.
    const std::string parent(ctx.object_id);
    const Json* row_map = ctx.run.take(*id, &parent, &ctx.object);
    if (row_map == nullptr) {
      auto it = ctx.run.object_by_id.find(*id);
      if (it != ctx.run.object_by_id.end()) row_map = it->second;
    }
    if (row_map != nullptr && row_map->is_object()) rows.push_back(row_map);
  }
  std::vector<std::string> columns;
  if (!rows.empty()) {
    for (const auto& [k, v] : rows.front()->items()) {
      if (!keys::is_system_key(k)) columns.push_back(k);
    }
  }
  if (!columns.empty()) {
    out += "| ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += " | ";
      out += written_column(ctx.run, *rows.front(), columns[i]);
    }
    out += " |\n" + delimiter_row(*rows.front(), columns.size());
    for (const Json* row : rows) {
      out += "| ";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += " | ";
        if (const Json* cell = member(*row, columns[i])) out += written_cell(ctx.run, *row, columns[i], *cell);
      }
      out += " |";
      // Cells beyond the header's, which a reader drops, are kept as written.
      if (const std::string* beyond = text_member(*row, keys::kCellsBeyond)) out += " " + *beyond;
      out += "\n";
    }
  }
  // A table without columns (no rows) leaves the heading alone, as an array without elements.
  if (!columns.empty()) out += "\n";
  // The comments kept after the table (a heading that named the array again) follow it.
  if (comments_after) write_comments_as_paragraphs(ctx, out);
  return out;
}

// Whether `comment` opens with a "#" heading deeper than `element_level` that names a field
// written as a heading (an object array, a list, a yaml or json block, a text). Deeper than
// an object array's heading, such a heading opens no element of it and leaves it open; it
// stood before the elements, as after them it would read back inside the last one.
bool names_field_heading(std::string_view comment, std::int64_t element_level) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t level = opening_heading_level(line);
  if (level <= element_level) return false;
  const std::string type = heading_line_info(line, level).field_type.value_or(std::string());
  return type == "object_array" || type == "array" || type == "yaml" || type == "json" || type == "text";
}

// The map of the element `element` (a reference) of an object array; none when it names none.
const Json* element_map(const Run& run, const Json& element) {
  const std::optional<std::string> id = ref_target_id(element);
  auto found = id ? run.object_by_id.find(*id) : run.object_by_id.end();
  return found != run.object_by_id.end() ? found->second : nullptr;
}

// The first line of the fields after `key` in the map of `object` when the elements of the
// object array `key` leave a block open (see comment_left_open): elements after that line
// are written after those fields, which would otherwise read back inside that block.
std::optional<std::uint64_t> fields_before_open_elements(const Run& run, const Json& object, std::string_view key,
                                                         const Json& elements) {
  auto field = object.find(key);
  if (field == object.end() || !elements.is_array()) return std::nullopt;
  std::optional<std::uint64_t> first;
  for (auto later = std::next(field); later != object.end(); ++later) {
    if (keys::is_system_key(later.key())) continue;
    const std::optional<std::uint64_t> at = field_line(object, later.key());
    if (at && (!first || *at < *first)) first = at;
  }
  if (!first) return std::nullopt;
  for (const Json& element : elements) {
    const Json* map = element_map(run, element);
    if (map != nullptr && comment_left_open(*map)) return first;
  }
  return std::nullopt;
}

// The comments after an object array go right under its heading while it has no
// elements (a table that could not fill it reads back the same way there). With elements,
// those that open with a heading (one that named the array again, or an underlined one
// that closed it) follow the elements; the others stood under the heading before the
// first element, since after it every block up to a heading belongs to an element, and
// stay there, as do headings deeper than the elements that name a field written as a
// heading.
void write_headers(FieldContext& ctx) {
  std::int64_t parent_level = ctx.level;
  const bool own_heading = ctx.key == ctx.object_id && field_on_object_heading(ctx.object, ctx.key);
  const bool has_elements = ctx.value.is_array() && !ctx.value.empty();
  // Under an array without elements, a heading deeper than the array's would read back as
  // its first element: the array's heading goes down to its level.
  if (!has_elements && !own_heading) {
    down_to_comment_heading(ctx, false);
    down_to_comment_heading(ctx, true);
  }
  const std::size_t leading =
      has_elements ? comments_before_elements(ctx.comments, ctx.levels.field) : ctx.comments.size();
  std::string before;
  std::string after;
  std::vector<const std::string*> following;
  for (std::size_t i = 0; i < ctx.comments.size(); ++i) {
    (i < leading ? before : after) += ctx.comments[i] + "\n\n";
    if (i >= leading) following.push_back(&ctx.comments[i]);
  }
  // A plain heading that ended the array (no deeper than its heading) opens a comment written
  // after the elements; deeper than the array's heading, it would read back as an element
  // or inside the last one: the array's heading goes down to its level, while its elements
  // still fit below it. (Below the heading of an object array without elements written
  // right before it, an annotated field heading still reads back as the object's field.)
  if (has_elements && !own_heading) {
    for (const std::string* c : following) {
      const std::int64_t at = heading_ending_elements(*c, ctx.key);
      if (at <= ctx.levels.field) continue;
      if (!ctx.levels.empty_array_heading_fits(at)) continue;
      if (ctx.after_child && !ctx.levels.child_cap) continue;
      ctx.levels.field = at;
    }
  }
  if (own_heading) {
    // The elements stand at the level of the object's field headings, or at that of a
    // heading after them that declares the array again, or of the heading that follows
    // them first (it ended the last one's section): deeper than the elements, it would read
    // back inside the last one.
    parent_level = ctx.levels.field - 2;
    for (const std::string& c : ctx.comments) {
      const std::int64_t at = opening_heading_level(c);
      if (!has_elements || at <= parent_level + 2 || at >= kMaxHeadingLevel) continue;
      if (declares_field(parser::first_line(c), at, ctx.key) || (!following.empty() && &c == following.front()))
        parent_level = at - 2;
    }
  } else {
    // The elements stand one level below the array's heading.
    parent_level = std::max(parent_level, ctx.levels.field - 1);
    ctx.text(heading(ctx, "[" + array_element_kind(ctx) + "]") + "\n\n" + before + ctx.lines_before_elements);
  }
  // Nor, without elements, are there any to follow: the comments kept after the array (after
  // a table that filled none, say) follow the object's own.
  if (own_heading && !has_elements) ctx.text(before);
  if (!ctx.value.is_array()) return;
  // The elements follow the field's own heading, which ends every section before it.
  ctx.levels.child_cap.reset();
  // On the object's own heading those after the fields that stood before them follow those
  // fields when a block the elements leave open would take those fields in.
  HeldElements* held = own_heading && has_elements ? ctx.held : nullptr;
  const std::optional<std::uint64_t> fields_at =
      held != nullptr ? fields_before_open_elements(ctx.run, ctx.object, ctx.key, ctx.value) : std::nullopt;
  bool holding = false;
  for (const Json& element : ctx.value) {
    auto id = ref_target_id(element);
    if (!id) continue;
    const Json* map = fields_at ? element_map(ctx.run, element) : nullptr;
    const std::optional<std::uint64_t> line = map != nullptr ? line_of(*map) : std::nullopt;
    if (line && *line > *fields_at) holding = true;
    if (!holding) {
      ctx.call(std::move(*id), parent_level);
      continue;
    }
    WriteAction call{WriteAction::Type::Call, std::move(*id), parent_level, ctx.levels.child_cap};
    // The element left open comes after all else written for the object (the comments
    // kept after the elements too), which its block would take in.
    if (map != nullptr && comment_left_open(*map))
      held->hold_last(std::move(call));
    else
      held->hold(std::move(call), line.value_or(0));
  }
  // On the object's own heading the array has no heading to write comments under: those
  // kept after it follow the elements too.
  if (own_heading && has_elements && !(before + after).empty()) {
    if (holding)
      held->hold({WriteAction::Type::Text, "\n" + before + after, std::nullopt, std::nullopt}, 0);
    else
      ctx.text("\n" + before + after);
  }
  if (has_elements && !own_heading && !after.empty()) ctx.text("\n" + after);
}

void write_kept_text(FieldContext& ctx, std::string_view word) {
  std::string out = heading(ctx, word) + "\n\n";
  if (const std::string* s = text_of(ctx.value); s != nullptr && !s->empty()) out += *s + "\n\n";
  write_comments_as_paragraphs(ctx, out);
  ctx.text(std::move(out));
}

// Whether a line of `body` would close a fence of `marker`: at most three blanks, at least
// as many of its character, then nothing but blanks. A line with more after the run (an
// info text, say) does not close it and stays in the block.
bool closes_fence(std::string_view body, std::string_view marker) {
  for (std::string_view rest = body; !rest.empty();) {
    const std::size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    if (indent < 4 && md::scan::fence_close(line, indent, line.size(), marker.front(), marker.size())) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

// The fence of a yaml or json field's block holding `body`: the marker the document's fence
// had (three backticks when none was kept, or when a line of the body would close it).
std::string_view fence_marker(const FieldContext& ctx, std::string_view body) {
  const Json* marks = member(ctx.object, keys::kFenceMarks);
  const std::string* mark = marks != nullptr ? text_member(*marks, ctx.key) : nullptr;
  if (mark == nullptr || mark->size() < kFence.size() || mark->find_first_not_of(mark->front()) != std::string::npos ||
      (mark->front() != '`' && mark->front() != '~') || closes_fence(body, *mark))
    return kFence;
  return *mark;
}

// A yaml or json field's block holding `body` (which ends with a line break): its opening
// fence's info text names the field's type, or what the document's fence named instead (the
// heading's type decides how the block reads), unless a backtick in it would keep a line of
// backticks from opening a fence.
std::string fenced_block(const FieldContext& ctx, std::string_view word, std::string_view body) {
  const std::string_view marker = fence_marker(ctx, body);
  const Json* infos = member(ctx.object, keys::kFenceInfos);
  const std::string* info = infos != nullptr ? text_member(*infos, ctx.key) : nullptr;
  std::string out(marker);
  out += info != nullptr && (marker.front() == '~' || info->find('`') == std::string::npos) ? std::string_view(*info) : word;
  out += "\n";
  out += body;
  out += marker;
  return out + "\n\n";
}

// The lines of a yaml or json field's block: `written`, the value's own text, unless it
// drops characters of the lines the document wrote (a comment, a number's spelling) and
// those lines, inside the block's fence, read back as the very value.
std::string block_lines(const FieldContext& ctx, std::string_view word, std::string written) {
  const std::string* source = value_source(ctx.object, std::string(ctx.key));
  if (source == nullptr || lost_characters(*source, written).empty()) return written;
  std::string body = *source;
  if (!body.ends_with('\n')) body.push_back('\n');
  if (closes_fence(body, fence_marker(ctx, body))) return written;
  // The reader takes a NUL for U+FFFD.
  std::string read;
  text::append_nul_replaced(read, body);
  const std::optional<Json> back = parser::read_embedded(word, read);
  if (!back || *back != ctx.value) return written;
  return body;
}

void write_yaml_object(FieldContext& ctx) {
  if (kept_as_text(ctx.object, ctx.key)) return write_kept_text(ctx, "yaml");
  std::string out = heading(ctx, "yaml") + "\n\n";
  std::string yaml = write_yaml_document(ctx.value);
  // The hand-written YAML form covers ordinary data; should it read back as anything
  // else (a text YAML would take for another value deep inside a nested list, say),
  // the block holds the value as JSON, which YAML reads exactly.
  std::optional<Json> back = parser::read_embedded_yaml(yaml);
  if (!back || *back != ctx.value) yaml = json::dump(ctx.value, true) + "\n";
  out += fenced_block(ctx, "yaml", block_lines(ctx, "yaml", std::move(yaml)));
  write_comments_as_paragraphs(ctx, out);
  ctx.text(std::move(out));
}

void write_json_object(FieldContext& ctx) {
  if (kept_as_text(ctx.object, ctx.key)) return write_kept_text(ctx, "json");
  std::string out = heading(ctx, "json") + "\n\n";
  out += fenced_block(ctx, "json", block_lines(ctx, "json", json::dump(ctx.value, true) + "\n"));
  write_comments_as_paragraphs(ctx, out);
  ctx.text(std::move(out));
}

// Moves the field's heading down to the level of a heading deeper than it that opens one
// of its comments (the last such), so that the comment's heading reads back at the field's
// level, as it was read: an annotated heading (one that named the field again) with
// `annotated`, else a plain one. Not when a field written as a heading or a child object
// came before it in the object: its section would take the field.
void down_to_comment_heading(FieldContext& ctx, bool annotated, bool list) {
  // Down to the level of a child written before at most (its section ends there).
  if (ctx.after_child && !ctx.levels.child_cap) return;
  const bool empty_array = !list && ctx.value.is_array() && ctx.value.empty();
  auto fits = [&](std::int64_t level) {
    return empty_array ? ctx.levels.empty_array_heading_fits(level) : ctx.levels.field_heading_fits(level);
  };
  for (const std::string& comment : ctx.comments_under) {
    const std::int64_t level = opening_heading_level(comment);
    if (level <= ctx.levels.field || !fits(level)) continue;
    if (holds_annotation(parser::first_line(comment)) != annotated) continue;
    ctx.levels.field = std::min(level, kMaxHeadingLevel);
  }
  // A heading in an earlier comment shallower than a comment's own ends the field's section
  // before that comment wherever the field's heading stands: that comment moves nothing.
  std::int64_t shallowest_before = 0;
  // The shallowest annotated heading (an empty annotation too) opening an earlier comment of
  // a list, 0 when none: the list's heading moved down to its level or below, it would open
  // what it names.
  std::int64_t annotated_before = 0;
  for (const std::string& comment : ctx.comments) {
    const std::int64_t level = opening_heading_level(comment);
    const std::int64_t earlier = shallowest_before;
    const std::int64_t annotated_earlier = annotated_before;
    shallowest_before = shallower_heading(shallowest_before, shallowest_heading(comment));
    const std::string_view line = parser::first_line(comment);
    if (list && level > 0 && annotated_heading(line, level))
      annotated_before = shallower_heading(annotated_before, level);
    if (level <= ctx.levels.field || !fits(level) || (earlier > 0 && earlier < level))
      continue;
    if (annotated_earlier > 0 && annotated_earlier <= level) continue;
    // After a list, a heading line alone was a deeper heading that the list's section
    // dropped, kept as it reads back there; so was one after which a field line of the
    // object follows (the section of a heading at the list's level would have taken it).
    // One that names a field again was kept at the list's level, where it opens nothing.
    if (list && !annotated) {
      if (!heading_kept_at_list_level(comment, level, ctx.object, ctx.key) || ctx.field_line_follows) continue;
    } else if (holds_annotation(line) != annotated) {
      continue;
    }
    ctx.levels.field = std::min(level, kMaxHeadingLevel);
  }
}

// The marker of a list field's items: "-", unless an entry of dashes alone would make its
// line a thematic break ("- --"), then "*", unless one of stars would too, then "+" (never
// a break). One marker for all the items, which would otherwise be lists of their own.
char list_marker_for(const Json& entries) {
  auto breaks_line = [&entries](char marker) {
    for (const Json& entry : entries) {
      const std::string* s = text_of(entry);
      if (s == nullptr) continue;
      const std::string line = std::string(1, marker) + " " + *s;
      if (md::scan::thematic_break(line, 0, line.size())) return true;
    }
    return false;
  };
  if (!breaks_line('-')) return '-';
  return breaks_line('*') ? '+' : '*';
}

}  // namespace

std::vector<std::string> list_item_texts(const Json& entries) {
  std::vector<std::string> lines;
  for (const Json& element : entries) {
    // List items read back as texts exactly as written, so texts are never quoted.
    const std::string* s = text_of(element);
    lines.push_back(s != nullptr ? *s : format_scalar(element, false));
  }
  return lines;
}

std::vector<ItemMark> written_item_marks(const Json& object, const std::string& key, const Json& entries,
                                         const std::vector<std::string>& lines) {
  std::vector<ItemMark> marks = item_marks(object, key, lines.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::string line = marks[i].marker + (" " + lines[i]);
    if (md::scan::thematic_break(line, 0, line.size())) marks.clear();
  }
  if (marks.empty()) marks.assign(lines.size(), ItemMark{list_marker_for(entries), false});
  return marks;
}

namespace {

void write_markdown_list(FieldContext& ctx) {
  // A plain heading that closed the list at the list heading's level was kept with its
  // section as a comment; deeper than the list heading, it would read back as a heading
  // kept in the list's section, apart from the text after it. (An annotated one stays
  // deeper: at the list's level it would open an object.)
  down_to_comment_heading(ctx, false, true);
  std::string out = heading(ctx, "array") + "\n\n";
  if (ctx.value.is_array()) {
    std::vector<std::string> lines = list_item_texts(ctx.value);
    const std::vector<ItemMark> marks = written_item_marks(ctx.object, std::string(ctx.key), ctx.value, lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (marks[i].box_upper && lines[i].starts_with("[x] ")) lines[i][1] = 'X';
      out += marks[i].marker + (" " + lines[i]) + "\n";
    }
  }
  out += "\n";
  write_comments_as_paragraphs(ctx, out);
  ctx.text(std::move(out));
}

// Under a field heading that had no object to belong to, a deeper "[[key: text]]" heading
// reads back as part of that heading's own section. The bare "[[key]]" ends the section,
// and reads back as the same text field when the text and the comments written after it
// open nothing (no field item first, no annotated heading); else "[[key: yaml]]" ends it,
// and reads back as the same text field when the text holds no code block. Whether the
// field's heading with `word` ("" for the bare form) reads back so, under the object's
// own heading when it stands for its own field (a heading named like it is kept as text
// there), else under a plain object's: the owner's id and the reading of the trial text
// (nothing when the field holds no text).
using TextFieldTrial = std::optional<std::pair<std::string, const Json*>>;

TextFieldTrial text_field_trial(const FieldContext& ctx, std::string_view word) {
  const std::string* text = text_of(ctx.value);
  if (text == nullptr) return std::nullopt;
  const std::string key(ctx.key);
  std::string section = *text + "\n\n";
  write_comments_as_paragraphs(ctx, section);
  const std::int64_t level = std::clamp<std::int64_t>(ctx.level, 1, kMaxHeadingLevel - 1);
  const std::string annotation = word.empty() ? key : key + ": " + std::string(word);
  std::string owner_id = "p";
  std::string owner = "[[p]]";
  if (const Json* syntax = member(ctx.object, keys::kSyntax);
      syntax != nullptr && field_on_object_heading(ctx.object, ctx.object_id)) {
    if (const std::string* own = text_member(*syntax, ctx.object_id)) {
      if (std::optional<std::string> own_word = field_annotation(*syntax, *own)) {
        owner_id = std::string(ctx.object_id);
        owner = syntax::annotation_text(owner_id, *own_word);
      }
    }
  }
  const Json& doc = ctx.run.parsed(hashes(level) + " " + owner + "\n\n" + hashes(std::max(ctx.levels.field, level + 1)) +
                                   " [[" + annotation + "]]\n\n" + section);
  return std::make_pair(std::move(owner_id), &doc);
}

bool reads_back_as_text_field(const FieldContext& ctx, const TextFieldTrial& trial) {
  if (!trial) return false;
  const auto& [owner_id, doc] = *trial;
  const std::string key(ctx.key);
  const std::string* text = text_of(ctx.value);
  // The comments may read back as part of the text: the field stays a text field (and
  // no object of that name takes its place).
  bool same_text = false;
  for (const Json& object : *doc) {
    if (member(object, keys::kParent) != nullptr) return false;
    const std::string* id = text_member(object, keys::kId);
    if (id == nullptr || *id != owner_id) continue;
    const std::string* read = text_member(object, key);
    same_text = read != nullptr && (*read == *text || (!ctx.comments.empty() && read->starts_with(*text)));
  }
  return same_text;
}

// Whether the field's heading with a word reads back (`with_word`), text and comments alike,
// exactly as it does with "text": the word is then as safe as "text", whatever its comments
// read as apart from the fields written before them (a heading naming one of those fields
// again is kept as a comment in the document, yet opens an object in the trial).
bool reads_back_as_with_text_word(const FieldContext& ctx, const TextFieldTrial& with_word) {
  const TextFieldTrial with_text = text_field_trial(ctx, "text");
  return with_word && with_text && *with_word->second == *with_text->second;
}

// The field type written on a text field's heading: under a field heading without object,
// the bare form when it reads back (see above); else the "yaml" or "json" the field's own
// heading named (kept in the full format) when the text reads back the same under it, or
// as it does under "text"; else, under a field heading without object, "yaml" when that
// reads back.
std::string_view text_heading_word(const FieldContext& ctx) {
  const Json* syntax = member(ctx.object, keys::kSyntax);
  const bool without_object = field_on_object_heading(ctx.object, ctx.object_id) && syntax != nullptr &&
                              member(*syntax, keys::kArrayKind) == nullptr;
  if (without_object && reads_back_as_text_field(ctx, text_field_trial(ctx, ""))) return "";
  if (const Json* types = member(ctx.object, keys::kAnnotatedTypes)) {
    if (const std::string* type = text_member(*types, ctx.key); type != nullptr && (*type == "yaml" || *type == "json")) {
      const TextFieldTrial trial = text_field_trial(ctx, *type);
      if (reads_back_as_text_field(ctx, trial) || reads_back_as_with_text_word(ctx, trial)) return *type;
    }
  }
  if (without_object && reads_back_as_text_field(ctx, text_field_trial(ctx, "yaml"))) return "yaml";
  return "text";
}

void write_multiline_text(FieldContext& ctx) {
  // A comment that opens with an annotated heading deeper than the field's (a heading that
  // named the field again) would make the field's section an object's: the field's heading
  // goes down to its level, unless a field written as a heading comes before it (whose
  // section it would then join). So does one that opens with a plain heading (one that
  // ended the field's section): deeper than the field's heading, it would read back as
  // the field's text.
  down_to_comment_heading(ctx, false);
  down_to_comment_heading(ctx, true);
  std::string out = heading(ctx, text_heading_word(ctx)) + "\n\n";
  if (const std::string* s = text_of(ctx.value); s != nullptr && !s->empty()) out += *s + "\n\n";
  write_comments_as_paragraphs(ctx, out);
  ctx.text(std::move(out));
}

}  // namespace

void FieldContext::text(std::string s) {
  if (s.empty()) return;
  if (actions.empty()) {
    run.output += s;
  } else {
    actions.push_back({WriteAction::Type::Text, std::move(s), std::nullopt, std::nullopt});
  }
}

void FieldContext::call(std::string id, std::optional<std::int64_t> parent_level) {
  actions.push_back({WriteAction::Type::Call, std::move(id), parent_level, levels.child_cap});
}

bool is_heading_syntax(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kWords = {
      "map", "table", "headers", "yaml_object", "json_object", "markdown_list", "multiline_text"};
  for (std::string_view w : kWords) {
    if (w == word) return true;
  }
  return false;
}

std::optional<std::string> field_annotation(const Json& syntax, std::string_view word) {
  if (word == "map") return "map";
  if (word == "yaml_object") return "yaml";
  if (word == "json_object") return "json";
  if (word == "markdown_list") return "array";
  if (word == "multiline_text") return "text";
  if (word == "headers" || word == "table") {
    if (const Json* kind = member(syntax, keys::kArrayKind)) {
      if (const std::string* s = text_of(*kind)) return "[" + *s + "]";
    }
  }
  return std::nullopt;
}

bool field_on_object_heading(const Json& object, std::string_view key) {
  const Json* syntax = member(object, keys::kSyntax);
  const std::string* word = syntax != nullptr ? text_member(*syntax, key) : nullptr;
  if (word == nullptr) return false;
  if (*word == "headers" || *word == "table") return member(*syntax, keys::kArrayKind) != nullptr;
  // A field heading named like a system key (that key's own value is no field of it).
  return field_annotation(*syntax, *word) && (keys::is_system_key(key) || member(object, key) == nullptr);
}

std::optional<std::string> element_kind(const Run& run, const Json& text, const Json& parent,
                                        const std::string& parent_id) {
  auto id = ref_target_id(text);
  if (!id) return std::nullopt;
  const Json* map = nullptr;
  if (run.maps_of_repeated_id.contains(*id))
    if (const std::vector<ChildRef>* children = run.children_of(parent, parent_id))
      for (const ChildRef& child : *children)
        if (child.id == *id && child.map != nullptr && !run.written_maps.contains(child.map)) {
          map = child.map;
          break;
        }
  if (map == nullptr) {
    auto it = run.object_by_id.find(*id);
    if (it == run.object_by_id.end()) return std::nullopt;
    map = it->second;
  }
  if (const Json* kind = member(*map, keys::kKind)) {
    if (const std::string* s = text_of(*kind); s != nullptr && *s != kinds::kObject) return *s;
  }
  return std::nullopt;
}

bool array_element_children(const Json& object, const Run& run, std::string_view parent_field) {
  const Json* parent = member(object, keys::kParent);
  if (parent == nullptr) return false;
  auto parent_id = ref_target_id(*parent);
  if (!parent_id) return false;
  // Of several maps of the parent's id, the one that holds this child.
  auto owner = run.owner_of_map.find(&object);
  auto it = run.object_by_id.find(*parent_id);
  if (owner == run.owner_of_map.end() && it == run.object_by_id.end()) return false;
  const Json* syntax = member(owner != run.owner_of_map.end() ? *owner->second : *it->second, keys::kSyntax);
  if (syntax == nullptr || !syntax->is_object()) return false;
  const Json* word = member(*syntax, parent_field);
  if (word == nullptr) return false;
  const std::string* s = text_of(*word);
  return s != nullptr && (*s == "table" || *s == "headers");
}

void write_heading_field(FieldContext& ctx, std::string_view word) {
  if (word == "map") {
    write_map(ctx);
  } else if (word == "table") {
    write_table(ctx);
  } else if (word == "headers") {
    write_headers(ctx);
  } else if (word == "yaml_object") {
    write_yaml_object(ctx);
  } else if (word == "json_object") {
    write_json_object(ctx);
  } else if (word == "markdown_list") {
    write_markdown_list(ctx);
  } else if (word == "multiline_text") {
    write_multiline_text(ctx);
  }
}

std::size_t comments_before_elements(const std::vector<std::string>& comments, std::int64_t field_level) {
  std::size_t leading = 0;
  while (leading < comments.size() && (opening_block_heading_level(comments[leading]) == 0 ||
                                       names_field_heading(comments[leading], field_level + 1)))
    ++leading;
  return leading;
}

std::int64_t heading_ending_elements(const std::string& comment, std::string_view key) {
  const std::string_view line = parser::first_line(comment);
  const std::int64_t at = opening_heading_level(line);
  if (at <= 0 || at >= kMaxHeadingLevel) return 0;
  // A heading alone that declares the array again ended nothing (it is read so at the
  // elements' level too); any other would read back as an element there, and so would a
  // heading kept under it.
  if (declares_field(line, at, key) && line.size() == comment.size()) return 0;
  return at;
}

}  // namespace zymc::rebuild
