// Tables: rows and cells are collected while the walk passes through a table that will fill
// the object array declared by the heading above it; at its end the table fills it, or is
// reported, kept as a comment or field text, or becomes part of the open text block.
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/block_scan.hpp"
#include "parser/element_objects.hpp"
#include "parser/handlers.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "parser/value_parser.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

// A context belongs to the table when its owner is the object being filled or, with no
// object open, the innermost open heading.
bool owner_matches(const ParseState& st, const std::string& owner) {
  if (st.current) return st.current->id == owner;
  return !st.heading_stack.empty() && st.heading_stack.back().id == owner;
}


void push_table_error(ParseState& st, const char* type, const std::string& field,
                      const std::string& owner, std::uint32_t line) {
  Json& err = st.push_error(type);
  err["field"] = field;
  err["object"] = syntax::reference_text(owner);
  err["line"] = line;
}

// A table inside a block quote is part of the quote's text, which the end of the quote
// turns into a comment of the object being filled; a comment of its own would repeat it.
bool quote_keeps_text(const ParseState& st) { return st.quote.open && st.current; }

// Keeps the table's text as a comment of the object being filled, or, when none is open,
// as a comment of the innermost open heading's stored object, so that no table is lost.
// Inside a list the table may be part of list source that the end of the list keeps as a
// comment; the list's end decides, so that the table is kept exactly once. The comment
// goes after `anchor` when one is given, else where the next comment would go.
void keep_as_comment(ParseState& st, const std::string& raw, std::size_t end,
                     const std::string* anchor = nullptr) {
  if (raw.empty() || quote_keeps_text(st) || in_block_value(st) || in_field_list(st)) return;
  if (st.current && st.list.depth > 0) {
    st.list.blocks.push_back({st.table.offset, end, raw, anchor ? *anchor : st.current->comment_anchor});
    return;
  }
  if (st.current) {
    add_comment(*st.current, anchor ? *anchor : st.current->comment_anchor, raw);
    return;
  }
  if (st.heading_stack.empty()) return;
  if (Json* owner = st.objects.find(st.heading_stack.back().id))
    append_stored_comment(*owner, anchor ? *anchor : unplaced_comment_anchor(st, st.heading_stack.back().id, *owner),
                          raw);
}

// Whether the field `later` of the object being filled came after its field `earlier`:
// with an object array as `earlier`, a field line written below the array's heading.
bool field_follows(const ObjectRecord& object, const std::string& earlier, const std::string& later) {
  bool earlier_seen = false;
  for (const auto& entry : object.fields.entries()) {
    if (entry.first == later) return earlier_seen;
    if (entry.first == earlier) earlier_seen = true;
  }
  return false;
}

// A header cell beginning with "__" would write the elements' system keys (their id,
// label, kind or parent) as a field line cannot: such a table fills no array.
bool names_system_key(const std::vector<std::string>& header) {
  for (const std::string& cell : header)
    if (keys::is_system_key(cell)) return true;
  return false;
}

void set_text_entry(Json& map, const char* key, const std::string& field, const char* word,
                    bool create) {
  auto it = map.find(key);
  if (it == map.end()) {
    if (!create) return;
    Json entry = Json::object();
    entry[field] = word;
    map[key] = std::move(entry);
    return;
  }
  if (it->is_object()) (*it)[field] = word;
}

// Files one element object. An id that already names a finished object (a heading object
// or an element of an earlier table) is a repeated id: the earlier object is set aside and
// reported, as for repeated heading ids, instead of being silently replaced.
void store_element(ParseState& st, ElementObject element, std::uint32_t line) {
  file_object(st, element.id, line, std::move(element.map));
  st.table_element_lines[element.id] = line;
}

// The delimiter cells of the table read, as written, when one of them aligns its column
// and there is one per header cell; null otherwise. Its line follows the header row's.
Json column_aligns(const ParseState& st) {
  if (st.table.row_lines.empty() || st.table.rows.empty()) return Json();
  const std::size_t index = st.table.row_lines.front();
  if (index >= st.lines.size()) return Json();
  const std::string_view line = st.lines[index];
  if (line.find(':') == std::string_view::npos) return Json();
  const std::size_t from = line.find_first_not_of(" \t");
  if (from == std::string_view::npos) return Json();
  std::vector<md::scan::Cell> split;
  md::scan::split_row(line, from, line.size(), split);
  Json cells = Json::array();
  for (const md::scan::Cell& c : split) {
    const std::string_view cell = line.substr(c.content_start, c.content_end - c.content_start);
    if (!delimiter_cell(cell)) return Json();
    cells.push_back(std::string(cell));
  }
  if (cells.size() != st.table.rows.front().size()) return Json();
  return cells;
}

void fill_object_array(ParseState& st, const ArrayContext& ctx) {
  const bool owner_open = st.current && st.current->id == ctx.parent;
  if (owner_open) {
    st.current->syntax.set(ctx.field, "table");
    st.current->types.set(ctx.field, "array");
    // Blocks after the table are kept after the array, as after any field.
    st.current->comment_anchor = ctx.field;
  } else if (Json* owner = st.objects.find(ctx.parent); owner != nullptr && owner->is_object()) {
    set_text_entry(*owner, keys::kSyntax, ctx.field, "table", false);
    set_text_entry(*owner, keys::kTypes, ctx.field, "array", true);
  }

  std::vector<ElementObject> elements =
      build_element_object(st.table.rows, ctx.parent, ctx.field, ctx.kind.value_or(""), st.objects,
                           st.format == OutputFormat::Full ? &st.table.cell_sources : nullptr,
                           st.format == OutputFormat::Full ? &st.table.cells_beyond : nullptr);
  if (st.format == OutputFormat::Full)
    if (Json aligns = column_aligns(st); !aligns.is_null())
      for (ElementObject& element : elements) element.map[keys::kColumnAligns] = aligns;
  for (std::size_t n = 0; n < elements.size(); ++n) {
    Json ref = syntax::reference_text(elements[n].id);
    Json* array = nullptr;
    if (owner_open) {
      array = st.current->fields.find(ctx.field);
      if (array == nullptr) {
        st.current->fields.set(ctx.field, Json::array());
        array = st.current->fields.find(ctx.field);
      }
    } else if (Json* owner = st.objects.find(ctx.parent); owner != nullptr && owner->is_object()) {
      auto it = owner->find(ctx.field);
      if (it != owner->end()) array = &*it;
    }
    if (array != nullptr && array->is_array()) array->push_back(std::move(ref));
    const std::size_t row = n + 1;
    std::uint32_t line = row < st.table.row_lines.size() ? st.table.row_lines[row]
                                                          : st.offset_line(st.table.offset);
    store_element(st, std::move(elements[n]), line);
  }
}

// Whether the end of the table will fill the open object array with its rows. Nothing
// inside a table (cells and inline content) changes what this reads, so it is known at
// the table's start.
bool fills_object_array(const ParseState& st) {
  if (st.text_block && !st.current && !st.pending_field) return false;
  return st.array_context && owner_matches(st, st.array_context->parent);
}

// The row just read ends.
void end_row(ParseState& st, const md::Event& e) {
  if (st.table.keeps_rows) {
    st.table.rows.push_back(std::move(st.table.row));
    st.table.cell_sources.push_back(std::move(st.table.row_sources));
    if (st.format == OutputFormat::Full) {
      // What follows the bar after the last cell read: the cells a reader drops.
      std::string beyond = st.table.cell_end < e.end ? trimmed(st.slice(st.table.cell_end, e.end)) : std::string();
      if (beyond.starts_with('|')) beyond = trimmed(beyond.substr(1));
      st.table.cells_beyond.push_back(std::move(beyond));
    }
    st.table.row_lines.push_back(st.offset_line(e.start));
  }
  ++st.table.row_count;
  st.table.start_row();
}

void end_table(ParseState& st, const md::Event& e) {
  const std::string raw = trimmed(st.slice(st.table.offset, e.end));
  const std::uint32_t line = st.offset_line(st.table.offset);
  const bool has_rows = st.table.row_count > 0;

  if (st.text_block && !st.current && !st.pending_field) {
    if (!raw.empty()) st.text_block->push_back(raw);
  } else if (fills_object_array(st)) {
    ArrayContext ctx = std::move(*st.array_context);
    st.array_context.reset();
    // A table that names system keys, or has no row under its header, fills nothing: its
    // text is kept where it stands (read back, it stands there again): after the array,
    // or after a field line written below the array's heading when it follows one.
    if (!has_rows || st.table.rows.size() < 2 || names_system_key(st.table.rows.front())) {
      const std::string* anchor = &ctx.field;
      if (ctx.parent == ctx.field)
        anchor = nullptr;
      else if (st.current && st.current->id == ctx.parent &&
               field_follows(*st.current, ctx.field, st.current->comment_anchor))
        anchor = &st.current->comment_anchor;
      keep_as_comment(st, raw, e.end, anchor);
    } else {
      fill_object_array(st, ctx);
    }
    st.table_array_context = TableArrayContext{ctx.parent, ctx.field, ctx.level};
  } else if (st.table_array_context && owner_matches(st, st.table_array_context->owner)) {
    // Kept while the array is known: a table kept in a finished object follows the array.
    const TableArrayContext ctx = *st.table_array_context;
    if (has_rows) {
      keep_as_comment(st, raw, e.end);
      push_table_error(st, "extra_table_in_array", ctx.field, ctx.owner, line);
    }
    st.table_array_context.reset();
  } else if (st.pending_field && st.pending_field->field_type == "array") {
    PendingField p = std::move(*st.pending_field);
    st.pending_field.reset();
    if (has_rows) {
      if (st.current) {
        if (!raw.empty() && !quote_keeps_text(st)) add_comment(*st.current, p.field, raw);
      } else if (Json* owner = st.objects.find(p.owner); owner != nullptr && !raw.empty()) {
        append_stored_comment(*owner, p.field, raw);
      }
      push_table_error(st, "table_in_array", p.field, p.owner, line);
    }
  } else if (st.pending_field) {
    const PendingField& p = *st.pending_field;
    if (has_rows) {
      // The field's text lives in the open object while that object is still being filled
      // (its stored map is only a placeholder then, replaced when the object is finished).
      Json* value = nullptr;
      if (st.current && st.current->id == p.owner) {
        if (!st.current->fields.contains(p.field)) st.current->fields.set(p.field, "");
        value = st.current->fields.find(p.field);
      } else if (Json* owner = st.objects.find(p.owner); owner != nullptr && owner->is_object()) {
        value = &(*owner)[p.field];
      }
      if (value != nullptr) {
        if (value->is_string() && !value->get_ref<const std::string&>().empty())
          *value = value->get<std::string>() + "\n\n" + raw;
        else
          *value = raw;
      } else {
        keep_as_comment(st, raw, e.end);
      }
    }
  } else if (has_rows) {
    keep_as_comment(st, raw, e.end);
  }

  st.table.reset();
}

}  // namespace

void start_table(ParseState& st, const md::Event& e) {
  st.table.reset();
  st.table.offset = e.start;
  st.table.keeps_rows = fills_object_array(st);
  st.table.open = true;
}

void handle_table_part_end(ParseState& st, const md::Event& e) {
  switch (e.tag) {
    case md::Tag::TableCell:
      if (st.table.open) {
        if (st.table.keeps_rows) {
          std::string text = trimmed(st.table.cell_text);
          // A cell whose marks, escapes or entities the text read drops is kept as written
          // too, so that formatting can write it back; so is an empty cell, whose null value
          // a cell reading "null" gives as well, and a number spelled otherwise than printed.
          if (st.format == OutputFormat::Full) {
            std::string source = trimmed(st.slice(e.start, e.end));
            const bool kept = source != text || text.empty() || respells_number(text, parse_scalar_value(text).value);
            st.table.row_sources.push_back(kept ? std::optional(std::move(source)) : std::nullopt);
            st.table.cell_end = e.end;
          }
          st.table.row.push_back(std::move(text));
        }
        ++st.table.row_cells;
      } else {
        st.table.open = false;
      }
      st.table.cell_text.clear();
      st.table.in_cell = false;
      return;
    case md::Tag::TableHead:
      if (st.table.open && st.table.row_cells > 0) end_row(st, e);
      return;
    case md::Tag::TableRow:
      if (st.table.open) end_row(st, e);
      return;
    case md::Tag::Table:
      end_table(st, e);
      return;
    default:
      return;
  }
}

}  // namespace zymc::parser
