// A code block inside an open heading field: under a "yaml" or "json" field the block is
// read as data and becomes the field's value; a block that does not read, or that follows
// prose of the field, is kept as written, with that prose, as the field's text. Under an
// "array" field it is kept as text beside the list.
#include <algorithm>
#include <string>
#include <vector>

#include "parser/embedded.hpp"
#include "parser/handlers.hpp"
#include "parser/heading_fields.hpp"
#include "parser/utils.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

const char* object_syntax_word(const std::string& field_type) {
  return field_type == "yaml" ? "yaml_object" : "json_object";
}

// Whether a field already holds text: prose written in its section before the block.
bool holds_text(const Json* value) {
  return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// The block as written, for a field that keeps it as text.
std::string block_source(const ParseState& st, const std::string& fenced, std::size_t block_end) {
  std::string text = code_block_source(st, st.code.offset, block_end, st.code.fenced);
  return text.empty() ? fenced : text;
}

std::string with_block(const Json* text, const std::string& block) {
  return holds_text(text) ? text->get<std::string>() + "\n\n" + block : block;
}

// The opening line of the block's fence as written, split into its marker (the run of
// backticks or tildes) and its info text; nothing for an indented block.
struct OpeningFence {
  std::string_view marker;
  std::string_view info;
};
std::optional<OpeningFence> opening_fence(const ParseState& st, std::size_t block_end) {
  if (!st.code.fenced) return std::nullopt;
  const std::string_view block = st.slice(st.code.offset, block_end);
  std::string_view line = unicode::trim(block.substr(0, block.find('\n')));
  if (line.empty()) return std::nullopt;
  const std::size_t fence_end = std::min(line.find_first_not_of(line.front()), line.size());
  return OpeningFence{line.substr(0, fence_end), unicode::trim(line.substr(fence_end))};
}

// The lines of the block as written, NUL bytes included (the reader takes them for U+FFFD),
// without its fences, or for an indented block its indentation: one line feed after each
// line, no blank line at the end.
std::string written_lines(const ParseState& st, std::size_t block_end, const std::optional<OpeningFence>& fence) {
  std::size_t from = st.code.offset;
  if (!fence) {
    // The indentation of the block's first line stands before its start.
    const std::string_view before = st.slice(0, from);
    const std::size_t line_break = before.find_last_of("\r\n");
    const std::size_t line_start = line_break == std::string_view::npos ? 0 : line_break + 1;
    if (before.substr(line_start).find_first_not_of(" \t") == std::string_view::npos) from = line_start;
  }
  const std::string_view block = st.slice(from, block_end);
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = find_line_end(block, at);
    lines.push_back(block.substr(at, (end == std::string_view::npos ? block.size() : end) - at));
    at = end == std::string_view::npos ? block.size() : end + line_end_size(block, end);
  }
  auto drop_blank_end = [&] {
    while (!lines.empty() && unicode::trim(lines.back()).empty()) lines.pop_back();
  };
  drop_blank_end();
  if (fence) {
    if (!lines.empty()) lines.erase(lines.begin());
    const std::string_view last = lines.empty() ? std::string_view() : unicode::trim(lines.back());
    if (last.size() >= fence->marker.size() && last.find_first_not_of(fence->marker.front()) == std::string_view::npos)
      lines.pop_back();
    drop_blank_end();
  }
  std::string out;
  for (std::string_view line : lines) {
    if (!fence) line.remove_prefix(line.starts_with('\t') ? 1 : std::min({line.find_first_not_of(' '), line.size(), std::size_t{4}}));
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// Keeps how a block read as data of a field of `field_type` was written, where the writer's
// own block may differ: the fence's info text where it names something else, its marker
// where it is not three backticks, and the block's lines (which the value loses where they
// hold comments or spell a scalar otherwise than printed).
template <typename Put>
void keep_fence(const ParseState& st, std::size_t block_end, const std::string& field_type, Put put) {
  const std::optional<OpeningFence> fence = opening_fence(st, block_end);
  if (std::string lines = written_lines(st, block_end, fence); !lines.empty()) put(keys::kValueSources, std::move(lines));
  if (!fence) return;
  if (!fence->info.empty() && fence->info != field_type) put(keys::kFenceInfos, std::string(fence->info));
  if (fence->marker != "```") put(keys::kFenceMarks, std::string(fence->marker));
}

}  // namespace

void code_block_into_pending_field(ParseState& st, const std::string& fenced,
                                   std::size_t block_end) {
  const PendingField p = *st.pending_field;
  const bool embedded = p.field_type == "yaml" || p.field_type == "json";

  if (pending_owner_is_current(st)) {
    ObjectRecord& cur = *st.current;
    if (embedded) {
      const Json* text = cur.fields.find(p.field);
      std::optional<Json> value;
      if (!holds_text(text)) value = read_code_block_as(st, p.field_type);
      if (value) {
        cur.fields.set(p.field, std::move(*value));
        cur.types.erase(p.field);
        if (st.format == OutputFormat::Full)
          keep_fence(st, block_end, p.field_type, [&](std::string_view key, std::string text) {
            (key == keys::kFenceInfos  ? cur.fence_infos
             : key == keys::kFenceMarks ? cur.fence_marks
                                        : cur.value_sources)
                .set(p.field, std::move(text));
          });
      } else {
        cur.fields.set(p.field, with_block(text, block_source(st, fenced, block_end)));
        cur.types.set(p.field, "string");
      }
      cur.syntax.set(p.field, object_syntax_word(p.field_type));
      st.pending_field.reset();
      return;
    }
    // A block beside the list of an array field of the open object stays with the object
    // as a comment after the field; the field stays open for the list.
    std::string text = code_block_source(st, st.code.offset, block_end, st.code.fenced);
    if (text.empty()) text = fenced;
    if (last_comment_has_anchor(st, p.field)) {
      cur.comments.back().content += "\n\n" + text;
    } else {
      cur.comments.push_back({p.field, text});
      st.comment_open = true;
    }
    return;
  }

  Json* owner = st.objects.find(p.owner);
  if (embedded) st.pending_field.reset();
  if (owner == nullptr || !owner->is_object()) return;
  auto existing = owner->find(p.field);
  if (existing != owner->end() && existing->is_array()) {
    // A block beside the list of an array field stays after the field, as it does on an
    // open object.
    if (st.quote.open || st.list.depth > 0) return;
    std::string text = code_block_source(st, st.code.offset, block_end, st.code.fenced);
    append_stored_comment(*owner, p.field, text.empty() ? fenced : text);
    return;
  }

  if (embedded) {
    const Json* text = existing != owner->end() ? &*existing : nullptr;
    std::optional<Json> value;
    if (!holds_text(text)) value = read_code_block_as(st, p.field_type);
    if (value) {
      (*owner)[p.field] = std::move(*value);
      auto types = owner->find(keys::kTypes);
      if (types != owner->end() && types->is_object()) json::erase_key_ordered(*types, p.field);
      if (st.format == OutputFormat::Full)
        keep_fence(st, block_end, p.field_type, [&](const char* key, std::string text) {
          if (Json* kept = inner_object(*owner, key)) (*kept)[p.field] = std::move(text);
        });
    } else {
      (*owner)[p.field] = with_block(text, block_source(st, fenced, block_end));
      if (!owner->contains(keys::kTypes)) (*owner)[keys::kTypes] = Json::object();
      if (Json& types = (*owner)[keys::kTypes]; types.is_object()) types[p.field] = "string";
    }
    if (!owner->contains(keys::kSyntax)) (*owner)[keys::kSyntax] = Json::object();
    if (Json& words = (*owner)[keys::kSyntax]; words.is_object())
      words[p.field] = object_syntax_word(p.field_type);
    return;
  }

  // An "array" field whose owner holds no list: the block joins the field's text.
  std::string old;
  if (existing != owner->end() && existing->is_string()) old = existing->get<std::string>();
  (*owner)[p.field] = old.empty() ? fenced : old + "\n\n" + fenced;
  if (!owner->contains(keys::kTypes)) (*owner)[keys::kTypes] = Json::object();
  if (Json& types = (*owner)[keys::kTypes]; types.is_object() && !types.contains(p.field))
    types[p.field] = "string";
  if (!owner->contains(keys::kSyntax)) (*owner)[keys::kSyntax] = Json::object();
  if (Json& words = (*owner)[keys::kSyntax]; words.is_object() && !words.contains(p.field))
    words[p.field] = "multiline_text";
}

}  // namespace zymc::parser
