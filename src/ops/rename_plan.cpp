/*
 * Computes rename edits in three stages: the old id is resolved to an object, the objects are
 * scanned for definitions and references to change, and the edits are sorted and capped.
 * References are edited from the text recorded in the index, while a definition's exact annotation
 * comes from its line on disk. That read goes through a callback, which keeps the scan itself free
 * of file access. A file belongs to the composed workspace with the longest matching path prefix,
 * and both its disk path and the root that bounds its reading must come from that same choice.
 */
#include "ops/rename_plan.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "ops/limits.hpp"
#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "refs/pages.hpp"
#include "refs/resolve.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::ops {

namespace fs = std::filesystem;

namespace {

// Besides letters and the three marks, every kind of Unicode number passes, so `v²` is accepted
// while a space, `/`, `:` or `]` is not.
bool id_char(char32_t cp) {
  if (cp == U'-' || cp == U'_' || cp == U'.') return true;
  if (unicode::is_alphabetic(cp)) return true;
  const auto type = u_charType(static_cast<UChar32>(cp));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Decodes a whole code point, because white space such as U+00A0 takes more than one byte in
// UTF-8. `pos` must lie inside `text`, which both callers test first.
bool is_white_at(std::string_view text, std::size_t pos) {
  std::size_t len = 1;
  return unicode::is_white_space(unicode::decode(text, pos, len));
}

// A dot is no boundary here although it is one in `boundary_after`: `a` is found in `a.b`, but `b`
// is not, since there it is only the last segment of a longer id.
bool boundary_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return true;
  const char c = text[pos - 1];
  return c == '#' || c == ':' || c == '[';
}

bool boundary_after(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return c == ' ' || c == '.' || c == ':' || c == ']' || is_white_at(text, pos);
}

// The 1-based line `number` of `text` ("\r\n" counts as one line end).
std::optional<std::string_view> nth_line(std::string_view text, std::int64_t number) {
  std::int64_t current = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (current == number) {
      if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
      return line;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    ++current;
  }
  return std::nullopt;
}

// A file may be read for a definition only when its canonical form stays inside the
// workspace that lists it (and inside the force root, when one is set).
bool safe_to_read(const fs::path& file, const fs::path& root, const std::optional<fs::path>& force_root) {
  // The comparison uses canonical forms, so a link or `..` that leads out of the root is refused.
  // A path with no canonical form counts as outside.
  const auto canonical_file = workspace::canonical_path(file);
  const auto canonical_root = workspace::canonical_path(root);
  if (!canonical_file || !canonical_root || !workspace::path_starts_with(*canonical_file, *canonical_root)) {
    return false;
  }
  if (force_root) {
    const fs::path* force = &*force_root;
    const auto canonical_force = workspace::canonical_path(*force);
    if (!canonical_force || !workspace::path_starts_with(*canonical_file, *canonical_force)) return false;
  }
  return true;
}

// The root of the workspace whose directory holds `file` on disk.
std::optional<fs::path> owning_root(const IndexContext& ctx, std::string_view file) {
  if (ctx.workspace.root) return ctx.root;
  std::optional<std::pair<std::size_t, fs::path>> best;
  for (const workspace::WorkspaceInfo& info : ctx.workspace.workspaces) {
    // The tie rule, `>=`, must stay the same as in `disk_path_of_file`; otherwise a file could be
    // checked against the root of a different workspace than the one its path was built from.
    auto c = composed_disk_path(file, info);
    if (c && (!best || c->first >= best->first)) best = std::make_pair(c->first, fs::path(info.root));
  }
  if (!best) return std::nullopt;
  return best->second;
}

// Begins with a fallback edit, the bracketed ids with no column, and sharpens it only if the
// annotation is found on the line. A missing or unreadable line therefore still yields an edit.
RenameEdit definition_edit(const Json& o, std::string_view new_id, const DefinitionLineReader& read_line) {
  const std::string_view local = refs::text_field(o, keys::kLocalId);
  const Json* local_key = refs::find_key(o, keys::kLocalId);
  // The local id is searched for when the object holds one as a string, otherwise the full id.
  const std::string written(local_key != nullptr && local_key->is_string() ? local : refs::text_field(o, keys::kId));
  const std::string file(refs::text_field(o, keys::kFile));
  const std::int64_t line_no = refs::signed_line(o);

  RenameEdit edit{file, line_no, syntax::bracketed(written), syntax::bracketed(new_id), "definition", std::nullopt};
  if (line_no < 1) return edit;
  const auto line = read_line(file, line_no);
  if (!line) return edit;

  const std::string needle = std::string(syntax::kAnnotationOpen) + written;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = line->find(needle, from);
    if (at == std::string_view::npos) break;
    const std::size_t after = at + needle.size();
    const std::size_t close = line->find(syntax::kClose, at);
    // Stops `req-1` from matching the start of `req-10`. Unlike `boundary_after`, a dot does not
    // count, because an annotation for `a.b` defines another object than `a`.
    const bool followed = after < line->size() && ((*line)[after] == ' ' || (*line)[after] == ':' ||
                                                   (*line)[after] == ']' || is_white_at(*line, after));
    if (followed && close != std::string_view::npos) {
      const std::string_view annotation = std::string_view(*line).substr(at, close + 2 - at);
      edit.old_text = std::string(annotation);
      // Only the id changes; whatever follows it in the annotation is carried over as written.
      edit.new_text = std::string(syntax::kAnnotationOpen) + std::string(new_id) + std::string(annotation.substr(needle.size()));
      // `at` is a byte offset, which differs from the UTF-16 column once non-ASCII text precedes
      // it.
      edit.column = static_cast<std::uint32_t>(unicode::utf16_column(*line, at));
      break;
    }
    from = after;
  }
  return edit;
}

}  // namespace

std::optional<Error> validate_new_id(std::string_view new_id) {
  if (new_id.empty()) return Error{ErrorCode::InvalidArgument, "new_id must not be empty"};
  std::size_t i = 0;
  while (i < new_id.size()) {
    std::size_t len = 1;
    const char32_t cp = unicode::decode(new_id, i, len);
    if (!id_char(cp)) {
      return Error{ErrorCode::InvalidArgument, "new_id contains invalid characters: '" + std::string(new_id) +
                                                   "'. Only alphanumeric, dash, underscore, and dot are allowed."};
    }
    // Advances by at least one byte, so the loop ends even if decoding reports a length of zero.
    i += len == 0 ? 1 : len;
  }
  return std::nullopt;
}

std::string replace_id_token(std::string_view text, std::string_view old_id, std::string_view new_id) {
  // An empty id would be found at every position without moving `from` forward, and the loop might
  // not end.
  if (old_id.empty()) return std::string(text);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(old_id, from);
    if (at == std::string_view::npos) return std::string(text);
    const std::size_t end = at + old_id.size();
    // With `a` renamed to `x` in `[ab:a]`, the hit at 1 fails because `b` follows; the search
    // resumes at 2, and the hit at 4, between `:` and `]`, gives `[ab:x]`.
    if (boundary_before(text, at) && boundary_after(text, end)) {
      std::string out(text.substr(0, at));
      out += new_id;
      out += text.substr(end);
      return out;
    }
    from = end;
  }
}

std::optional<std::pair<std::size_t, fs::path>> composed_disk_path(std::string_view file,
                                                                   const workspace::WorkspaceInfo& info) {
  // An empty path matches any file with length 0, so it loses to any workspace whose prefix
  // matches.
  if (info.path.empty()) return std::make_pair(std::size_t{0}, fs::path(info.root) / std::string(file));
  // The slash test keeps a prefix to whole directory names: path `docs` takes `docs/a.md`, giving
  // length 4 and `a.md` under the root, but not `docs2/a.md`. A bare `docs/` is too short to
  // match.
  if (file.size() > info.path.size() + 1 && file.substr(0, info.path.size()) == info.path &&
      file[info.path.size()] == '/') {
    return std::make_pair(info.path.size(), fs::path(info.root) / std::string(file.substr(info.path.size() + 1)));
  }
  return std::nullopt;
}

// With a single root the name is simply joined to it; otherwise a file that no workspace prefix
// matches has no disk path.
std::optional<fs::path> disk_path_of_file(const IndexContext& ctx, std::string_view file) {
  if (ctx.workspace.root) return ctx.root / std::string(file);
  std::optional<std::pair<std::size_t, fs::path>> best;
  for (const workspace::WorkspaceInfo& info : ctx.workspace.workspaces) {
    auto c = composed_disk_path(file, info);
    // The longest prefix wins; among equals, the later workspace.
    if (c && (!best || c->first >= best->first)) best = std::move(c);
  }
  if (!best) return std::nullopt;
  return best->second;
}

void sort_rename_edits(std::vector<RenameEdit>& edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const RenameEdit& a, const RenameEdit& b) {
    // Kind and column take no part, so edits with the same old text on one line stay in the order
    // they were collected.
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.old_text < b.old_text;
  });
}

std::vector<RenameEdit> collect_rename_edits(std::span<const Json> objects, const refs::ResolverIndex& index,
                                             std::string_view target, std::string_view old_id,
                                             std::string_view new_id, const DefinitionLineReader& read_line) {
  // The dot keeps descendants apart from ids that merely begin alike: for `a.b`, `a.b.c` counts
  // and `a.bc` does not.
  const std::string descendant_prefix = std::string(target) + ".";

  // Given a local id, references may still spell the full dotted id; those get the full
  // id with its last segment renamed.
  std::optional<std::string> full_new_id;
  // The size test comes first so that the index of the dot cannot wrap below zero. For target
  // `doc.intro`, old id `intro` and new id `start`, the result is `doc.start`.
  if (target != old_id && target.size() > old_id.size() + 1 && target.ends_with(old_id) &&
      target[target.size() - old_id.size() - 1] == '.') {
    full_new_id = std::string(target.substr(0, target.size() - old_id.size())) + std::string(new_id);
  }

  std::vector<RenameEdit> edits;
  for (const Json& o : objects) {
    if (!o.is_object()) continue;
    const Json* oid = refs::find_key(o, keys::kId);
    // Exact match only: a descendant's own definition gets no edit here, though references to it
    // may.
    if (oid != nullptr && oid->is_string() && oid->get_ref<const std::string&>() == target) {
      edits.push_back(definition_edit(o, new_id, read_line));
    }
    const Json* refs = refs::find_key(o, keys::kReferences);
    if (refs == nullptr || !refs->is_array()) continue;
    const std::string_view ns = refs::text_field(o, keys::kNamespace);
    for (const Json& record : *refs) {
      const std::string* rid = refs::resolve_record_target_id(index, record, ns);
      if (rid == nullptr) continue;
      const std::string& hit_id = *rid;
      if (hit_id != target && !hit_id.starts_with(descendant_prefix)) continue;
      const std::string raw(refs::text_field(record, "raw"));
      std::string replaced = replace_id_token(raw, old_id, new_id);
      // In `#doc.intro` the first try finds `intro` only after a dot, which is no boundary, and
      // changes nothing; this second try replaces the full id and gives `#doc.start`.
      if (replaced == raw && full_new_id) replaced = replace_id_token(raw, target, *full_new_id);
      if (replaced == raw) continue;
      // A reference without a line of its own takes the line of the object that holds it.
      const std::int64_t line = refs::signed_int_key(record, "line", refs::signed_line(o));
      std::optional<std::uint32_t> column;
      std::uint64_t start_col = 0;
      // A column that is missing or too large for 32 bits is left unset, not truncated.
      if (refs::read_unsigned(refs::find_key(record, "start_col"), start_col) &&
          start_col <= std::numeric_limits<std::uint32_t>::max()) {
        column = static_cast<std::uint32_t>(start_col);
      }
      edits.push_back(
          {std::string(refs::text_field(o, keys::kFile)), line, raw, std::move(replaced), "reference", column});
    }
  }
  return edits;
}

Outcome<RenamePlan> plan_rename(const IndexContext& ctx, std::string_view old_id, std::string_view new_id,
                                const std::optional<fs::path>& force_root) {
  if (auto invalid = validate_new_id(new_id)) return std::move(*invalid);
  if (old_id.empty()) return Error{ErrorCode::InvalidArgument, "old_id must not be empty"};

  const auto& objects = ctx.workspace.objects;
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  // The user's id may be a shorter spelling, so the stored `__id` becomes the target, while
  // `old_id` is passed on as typed for the text replacement.
  const Json* found = refs::find_object(index, old_id);
  const Json* found_id = found == nullptr ? nullptr : refs::find_key(*found, keys::kId);
  if (found_id == nullptr || !found_id->is_string()) {
    return Error{ErrorCode::NotFound, "no object matching '" + std::string(old_id) + "' found in workspace"};
  }

  // A definition's line is read from its file on disk, afresh for every definition.
  const DefinitionLineReader read_line = [&ctx, &force_root](std::string_view file,
                                                std::int64_t line) -> std::optional<std::string> {
    auto disk = disk_path_of_file(ctx, file);
    auto root = owning_root(ctx, file);
    // Refusing here costs only precision: the definition edit falls back to the bracketed ids, and
    // the plan goes on.
    if (!disk || !root || !safe_to_read(*disk, *root, force_root)) return std::nullopt;
    // Read only if the file is still inside the root as it is opened.
    auto text = workspace::read_utf8_file(*disk, workspace::canonical_or_same(*root));
    if (!text) return std::nullopt;
    auto found_line = nth_line(*text, line);
    if (!found_line) return std::nullopt;
    // Copied because the view points into `text`, which ends with this call.
    return std::string(*found_line);
  };
  std::vector<RenameEdit> edits =
      collect_rename_edits(objects, index, found_id->get_ref<const std::string&>(), old_id, new_id, read_line);
  // Must precede the cap, so that a long plan keeps the first edits by file and line, not by
  // object order.
  sort_rename_edits(edits);

  return RenamePlan{std::string(old_id), std::string(new_id), refs::cap_items(std::move(edits), DEFAULT_PAGE_LIMIT)};
}

}  // namespace zymc::ops
