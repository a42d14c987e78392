#include "lsp/features/rename.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "lsp/document_loading.hpp"
#include "lsp/document_set.hpp"
#include "lsp/params.hpp"
#include "lsp/positions.hpp"
#include "lsp/related_files.hpp"
#include "lsp/protocol/errors.hpp"
#include "ops/rename_plan.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp::features {

namespace {

bool ends_token(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == ' ' || c == '.' || c == ':' || c == ']') return true;
  std::size_t len = 1;
  return unicode::is_white_space(unicode::decode(text, at, len));
}

// The length of the whole id of a reference or an annotation starting at `at`: up to a
// blank, ":", "]" or other white space (dots belong to the id).
std::size_t whole_id_length(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && (text[end] == '.' || !ends_token(text, end))) ++end;
  return end - at;
}

// The 1-based line `line` of a text; the empty text when there is none.
std::string nth_line(std::string_view text, std::int64_t line) {
  if (line < 1 || line > std::numeric_limits<std::uint32_t>::max()) return {};
  return text_line(text, static_cast<std::uint32_t>(line - 1)).value_or("");
}

// The common leading bytes of two texts, whole characters only.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return unicode::floor_char_boundary(a, static_cast<std::size_t>(end_a - a.begin()));
}

// The part of `old_text` that a rename changes: from byte `start`, `old_len` bytes to be
// replaced by `new_len` bytes of `new_text` from the same start.
struct Narrowed {
  std::size_t start = 0;
  std::size_t old_len = 0;
  std::size_t new_len = 0;
};

// True when replacing the part turns `old_text` into `new_text`.
bool rebuilds(std::string_view old_text, std::string_view new_text, const Narrowed& n) {
  if (n.start + n.old_len > old_text.size() || n.start + n.new_len > new_text.size()) return false;
  return old_text.substr(0, n.start) == new_text.substr(0, n.start) &&
         old_text.substr(n.start + n.old_len) == new_text.substr(n.start + n.new_len);
}

// The id token that changes: after the leading characters both texts share, the id token
// of each. When that edit would not give the new text (the shared characters run into a
// dotted tail, as in renaming "id" to "id.more"), the whole id around that point is
// replaced, dots included; failing that, the smallest differing middle.
std::optional<Narrowed> narrow(std::string_view old_text, std::string_view new_text) {
  const std::size_t k = common_prefix(old_text, new_text);
  const Narrowed token{k, id_token_length(old_text.substr(k)), id_token_length(new_text.substr(k))};
  if ((token.old_len > 0 || token.new_len > 0) && rebuilds(old_text, new_text, token)) return token;

  std::size_t start = k;
  while (start > 0 && old_text[start - 1] != '#' && old_text[start - 1] != ':' && old_text[start - 1] != '[') --start;
  const std::size_t old_len = whole_id_length(old_text, start);
  const std::size_t tail = old_text.size() - start - old_len;
  if (new_text.size() >= start + tail) {
    const Narrowed whole{start, old_len, new_text.size() - tail - start};
    if ((whole.old_len > 0 || whole.new_len > 0) && rebuilds(old_text, new_text, whole)) return whole;
  }

  std::size_t suffix = 0;
  while (suffix < old_text.size() - k && suffix < new_text.size() - k &&
         old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) {
    ++suffix;
  }
  // Whole characters only.
  while (suffix > 0 && (static_cast<unsigned char>(old_text[old_text.size() - suffix]) & 0xC0) == 0x80) --suffix;
  const Narrowed middle{k, old_text.size() - k - suffix, new_text.size() - k - suffix};
  if (middle.old_len == 0 && middle.new_len == 0) return std::nullopt;
  return middle;
}

// The id a rename starts from: the short id of the reference under the cursor, else the
// `__id` of the first object whose heading is the cursor's line.
std::optional<std::string> id_under_cursor(const OpenDocument& document, const Cursor& cursor) {
  if (const ReferenceSpan* span = reference_at(document, cursor.line, cursor.character)) {
    return refs::reference_local_id(span->target);
  }
  const auto on_line = objects_on_line(document, cursor.line);
  if (on_line.empty()) return std::nullopt;
  return std::string(refs::text_field(*on_line.front(), "__id"));
}

// The text edit of one plan edit in its document's line, narrowed to the id token that
// changes; absent when it cannot be placed.
std::optional<protocol::TextEdit> text_edit(const ops::RenameEdit& edit, const std::string& line_text) {
  const std::string_view line = line_text;
  std::size_t at = std::string_view::npos;
  if (edit.column) {
    const std::size_t recorded = unicode::utf16_to_byte_offset(line, *edit.column);
    if (line.substr(recorded).starts_with(edit.old_text)) at = recorded;
  }
  if (at == std::string_view::npos) at = line.find(edit.old_text);
  if (at == std::string_view::npos) return std::nullopt;

  const auto narrowed = narrow(edit.old_text, edit.new_text);
  if (!narrowed) return std::nullopt;
  const auto [k, old_len, new_len] = *narrowed;
  const auto line_no = static_cast<std::uint32_t>(edit.line - 1);
  return protocol::TextEdit{
      protocol::line_range(line_no, utf16_column_at(line, at + k), utf16_column_at(line, at + k + old_len)),
      edit.new_text.substr(k, new_len)};
}

// The id the target takes: its `__id` with its local id (the part the rename changes)
// replaced by the new name.
std::string renamed_id(const Json& target, std::string_view new_name) {
  const std::string_view id = refs::text_field(target, "__id");
  std::string_view local = refs::text_field(target, "__local_id");
  if (local.empty()) local = id;
  if (id.size() > local.size() && id.ends_with(local) && id[id.size() - local.size() - 1] == '.') {
    return std::string(id.substr(0, id.size() - local.size())) + std::string(new_name);
  }
  return std::string(new_name);
}

// Refuses a rename whose new id another object already bears (in any file of the set, the
// workspace's own id included): the edits would make two objects of one id and point the
// references to either at both.
void refuse_clash(std::span<const Json> objects, const Json& target, std::string_view old_id,
                  std::string_view new_name) {
  const std::string new_id = renamed_id(target, new_name);
  if (new_id == refs::text_field(target, "__id")) return;
  for (const Json& object : objects) {
    // The target bears another id, so an object bearing the new one is another object.
    if (refs::text_field(object, "__id") != new_id) continue;
    std::string where = "in " + std::string(refs::text_field(object, "__file"));
    std::uint64_t line = 0;
    if (refs::read_unsigned(refs::find_key(object, "__line"), line) && line > 0) {
      where += " at line " + std::to_string(line);
    }
    const std::string what = refs::text_field(object, "__kind") == "__Workspace" ? "the workspace" : "an object";
    throw protocol::RequestFailed("Cannot rename '" + std::string(old_id) + "' to '" + std::string(new_name) + "': " + what +
                        " with the id '" + new_id + "' already exists " + where);
  }
}

}  // namespace

std::size_t id_token_length(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ends_token(text, i)) return i;
  }
  return text.size();
}

std::optional<protocol::PrepareRename> prepare_rename(LspServer& server, const protocol::PositionParams& params) {
  const Cursor* cursor = &params;
  const auto document = get_document(server, cursor->uri);
  if (!document) return std::nullopt;
  if (const ReferenceSpan* span = reference_at(*document, cursor->line, cursor->character)) {
    return protocol::PrepareRename{protocol::line_range(span->line - 1, span->start_col, span->end_col),
                                   refs::reference_local_id(span->target)};
  }
  const std::string line = text_line(document->text, cursor->line).value_or("");
  for (const Json* object : objects_on_line(*document, cursor->line)) {
    const std::string id(refs::text_field(*object, "__id"));
    const std::size_t open = line.find(std::string(syntax::kAnnotationOpen) + id);
    if (open == std::string::npos) continue;
    const std::size_t close = line.find(syntax::kClose, open);
    if (close == std::string::npos) continue;
    return protocol::PrepareRename{
        protocol::line_range(cursor->line, utf16_column_at(line, open), utf16_column_at(line, close + syntax::kClose.size())),
        id};
  }
  return std::nullopt;
}

std::optional<protocol::WorkspaceEdit> rename_id(LspServer& server, const protocol::RenameParams& params) {
  const Cursor* cursor = &params.position;
  if (!params.new_name) return std::nullopt;
  const std::string& new_name = *params.new_name;
  const auto document = get_document(server, cursor->uri);
  if (!document) return std::nullopt;
  const auto old_id = id_under_cursor(*document, *cursor);
  if (!old_id || old_id->empty() || ops::validate_new_id(new_name)) return std::nullopt;

  // The object renamed, found among the files that define the id.
  std::string renamed;
  {
    FileSet files;
    {
      std::shared_lock lock(server.workspace_index.mutex);
      add_files_defining(server.workspace_index.value, {*old_id}, files);
    }
    const std::vector<SetDocument> defining = workspace_documents(server, &files);
    const std::vector<Json> objects = set_objects(defining);
    const refs::ResolverIndex index = refs::build_resolver_index(objects);
    const Json* target = refs::find_object(index, *old_id);
    const Json* target_id = target != nullptr ? refs::find_key(*target, "__id") : nullptr;
    if (target_id == nullptr || !target_id->is_string()) return std::nullopt;
    renamed = target_id->get<std::string>();
    // A clash can only be in the files that already define the new id.
    FileSet clashing;
    {
      std::shared_lock lock(server.workspace_index.mutex);
      add_files_defining(server.workspace_index.value, {renamed_id(*target, new_name)}, clashing);
    }
    if (!clashing.empty()) refuse_clash(set_objects(workspace_documents(server, &clashing)), *target, *old_id, new_name);
  }

  // Every object of the files that declare it or whose references may find it or one of
  // its descendants, each knowing its document's URI as its file.
  std::set<std::string> through{renamed};
  std::set<std::string> below;
  add_cached_local_ids(server, renamed, true, through);
  FileSet files;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    const LspWorkspaceIndex& model = server.workspace_index.value;
    add_ids_below(model, renamed, below, through);
    add_files_referring(model, through, renamed, files);
    add_files_defining(model, {renamed}, files);
  }
  const std::string descendant_prefix = renamed + ".";
  const std::vector<SetDocument> documents =
      documents_for_references(server, std::move(files), [&](std::string_view id) {
        return id == renamed || id.starts_with(descendant_prefix) || through.contains(std::string(id));
      });
  std::map<std::string, const OpenDocument*> by_uri;
  for (const SetDocument& d : documents) by_uri.emplace(d.uri, d.document.get());
  const std::vector<Json> objects = set_objects(documents);
  const refs::ResolverIndex index = refs::build_resolver_index(objects);

  const auto read_line = [&by_uri](std::string_view file, std::int64_t line) -> std::optional<std::string> {
    auto it = by_uri.find(std::string(file));
    if (it == by_uri.end()) return std::nullopt;
    std::string text = nth_line(it->second->text, line);
    if (text.empty()) return std::nullopt;
    return text;
  };
  std::vector<ops::RenameEdit> plan = ops::collect_rename_edits(
      objects, index, renamed, *old_id, new_name, read_line);
  ops::sort_rename_edits(plan);

  std::map<std::string, std::vector<protocol::TextEdit>> changes;
  for (const ops::RenameEdit& edit : plan) {
    auto it = by_uri.find(edit.file);
    if (it == by_uri.end() || edit.line < 1) continue;
    auto placed = text_edit(edit, nth_line(it->second->text, edit.line));
    if (!placed) continue;
    std::vector<protocol::TextEdit>& list = changes[edit.file];
    // A reference listed twice (by an object and by its container) is edited once.
    if (std::find(list.begin(), list.end(), *placed) == list.end()) list.push_back(std::move(*placed));
  }
  if (changes.empty()) return std::nullopt;

  protocol::WorkspaceEdit edit;
  for (auto& [uri, list] : changes) {
    std::stable_sort(list.begin(), list.end(), [](const protocol::TextEdit& a, const protocol::TextEdit& b) {
      const protocol::Position& pa = a.range.start;
      const protocol::Position& pb = b.range.start;
      return pa.line != pb.line ? pa.line < pb.line : pa.character < pb.character;
    });
    edit.changes.emplace_back(uri, std::move(list));
  }
  return edit;
}

}  // namespace zymc::lsp::features
