/*
 * Renames the document and text-block objects of each file so that their ids do not collide within
 * a namespace, and finds the heading line that names an object. Renaming goes from reading a
 * file's ids, through choosing a key from its path, to a table from old to new ids, which
 * remap_object_ids then applies to objects one by one. Heading lookup filters a text down to
 * possible headings and tests those for the object's annotation, either by a full scan or through
 * an index by id. Several structures hold views into their inputs, so those inputs must stay alive
 * and unchanged.
 */
#include "workspace/block_ids.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "text/string_index.hpp"
#include "unicode/unicode.hpp"

namespace zymc::workspace {

namespace {

bool is_block_kind(std::string_view kind) { return kind == kinds::kDocument || kind == kinds::kTextBlock; }

// Skips Unicode white space from `pos`; returns the new position.
std::size_t skip_white(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(s, pos, len);
    if (!unicode::is_white_space(cp)) break;
    pos += len;
  }
  return pos;
}

// True when `line` is a heading (white space, one or more "#", white space) that holds
// "[[" id (":" white space kind, when `kind` is given) "]]" somewhere after the blank.
bool heading_has_annotation(std::string_view line, std::string_view id, const std::string_view* kind) {
  std::size_t p = skip_white(line, 0);
  if (p >= line.size() || line[p] != '#') return false;
  while (p < line.size() && line[p] == '#') ++p;
  std::size_t after_hashes = p;
  p = skip_white(line, p);
  // At least one white-space character must follow the hashes, so "#[[a]]" is no heading.
  if (p == after_hashes) return false;
  // The ".*" of the heading pattern starts right after the first white-space character.
  std::size_t len = 0;
  unicode::decode(line, after_hashes, len);
  std::size_t from = after_hashes + len;
  std::string open = "[[" + std::string(id);
  // A hit with the wrong ending does not stop the search: with id "a", "# [[ab]] [[a]]" fails at
  // the first "[[a" and succeeds at the second.
  for (std::size_t at = line.find(open, from); at != std::string_view::npos; at = line.find(open, at + 1)) {
    std::size_t q = at + open.size();
    if (kind == nullptr) {
      if (line.substr(q, 2) == "]]") return true;
      continue;
    }
    if (q >= line.size() || line[q] != ':') continue;
    q = skip_white(line, q + 1);
    // The second substr runs only once the kind has matched, which proves its start lies within
    // the line; substr throws for a start past the end.
    if (line.substr(q, kind->size()) == *kind && line.substr(q + kind->size(), 2) == "]]") return true;
  }
  return false;
}

}  // namespace

// With namespace directory "docs", "docs/api/Get Started.zym.md" is cut to "api/Get Started" and
// gives "api_get_started".
std::string block_file_key(std::string_view path, const std::optional<std::string>& namespace_dir) {
  std::string_view rest = path;
  if (namespace_dir && !namespace_dir->empty() && rest.starts_with(*namespace_dir)) {
    rest.remove_prefix(namespace_dir->size());
    while (rest.starts_with('/')) rest.remove_prefix(1);
  }
  if (rest.size() >= 7 && rest.ends_with(".zym.md")) rest.remove_suffix(7);
  std::string key;
  bool pending_separator = false;
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(rest, i, len);
    i += len;
    char c = 0;
    if (cp >= 'A' && cp <= 'Z') c = static_cast<char>(cp - 'A' + 'a');
    else if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9')) c = static_cast<char>(cp);
    // c is still 0 for everything but ASCII letters and digits, so a letter such as "é" separates
    // runs just like "/" or a space.
    if (c == 0) {
      pending_separator = true;
      continue;
    }
    // The separator is written only when another character follows and the key has begun, so a key
    // neither starts nor ends with "_".
    if (pending_separator && !key.empty()) key += '_';
    pending_separator = false;
    key += c;
  }
  return key.empty() ? "file" : key;
}

FileBlockIds read_file_block_ids(const std::vector<Json>& objects) {
  FileBlockIds out;
  for (const Json& o : objects) {
    if (!o.is_object()) continue;
    const refs::SystemKeys keys = refs::read_system_keys(o);
    const std::string_view kind = refs::text_of(keys.kind);
    if (is_block_kind(kind)) {
      // A block's id is copied, whereas the taken ids below stay views into the objects.
      out.blocks.push_back({kind == kinds::kDocument, std::string(refs::text_of(keys.id))});
      continue;
    }
    // Ids of parsing errors are not recorded, so they do not block a new id.
    if (kind == kinds::kParsingError) continue;
    if (keys.id != nullptr && keys.id->is_string()) {
      const std::string_view id = keys.id->get_ref<const std::string&>();
      // The hash is computed once here and travels with the id, so filling the set in
      // assign_block_ids needs no second pass over the text.
      out.taken.emplace_back(id, text::StringIndex::hash_of(id));
    }
  }
  return out;
}

IdRemapTable block_id_table(const std::vector<FileBlockIds::Block>& blocks, std::string_view key) {
  IdRemapTable table;
  for (const FileBlockIds::Block& b : blocks) {
    if (b.is_document) {
      table[b.old_id] = "doc_" + std::string(key);
    } else {
      // Without this step "text_3" under key "intro" would become "text_intro_text_3" instead of
      // "text_intro_3".
      std::string_view suffix = b.old_id;
      if (suffix.starts_with("text_")) suffix.remove_prefix(5);
      table[b.old_id] = "text_" + std::string(key) + "_" + std::string(suffix);
    }
  }
  return table;
}

void keep_own_texts(FileBlockIds& read) {
  std::size_t size = 0;
  for (const auto& [id, hash] : read.taken) size += id.size();
  // The string lives on the heap behind a shared pointer, so copying or moving the FileBlockIds
  // leaves its address, and thus the views, unchanged.
  auto texts = std::make_shared<std::string>();
  texts->reserve(size);
  // All texts are appended before any view is made, and both loops run in the same order, so the
  // running offset finds each id again. The hashes stay valid because the characters are the same.
  for (const auto& [id, hash] : read.taken) texts->append(id);
  std::size_t at = 0;
  for (auto& [id, hash] : read.taken) {
    const std::size_t size_of_id = id.size();
    id = std::string_view(*texts).substr(at, size_of_id);
    at += size_of_id;
  }
  // Assigned last because the old views may point into the previous texts, which must live until
  // they have been copied.
  read.texts = std::move(texts);
}

std::unordered_map<std::string, IdRemapTable> assign_block_ids(const std::vector<BlockIdInput>& files,
                                                               const refs::ParallelFor* parallel) {
  using Block = FileBlockIds::Block;
  // What each file holds, read file by file (in ranges through `parallel`) unless read
  // beforehand.
  std::vector<FileBlockIds> read_here(files.size());
  // Each range writes only the slots of its own files, so the shared vector needs no lock. A file
  // with neither objects nor a prior reading keeps an empty entry and gets no table.
  refs::for_each_range(parallel, files.size(), 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      if (files[f].read == nullptr && files[f].objects != nullptr) read_here[f] = read_file_block_ids(*files[f].objects);
    }
  });
  auto per_file = [&](std::size_t f) -> const FileBlockIds& {
    return files[f].read != nullptr ? *files[f].read : read_here[f];
  };

  // The files in byte order of their paths, split by namespace: each namespace's ids are
  // its own, so the namespaces are handled side by side, each through its files in order.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  // Path order makes the numbering independent of the order in which files with distinct paths are
  // passed in; equal paths keep their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].path < files[b].path; });
  std::vector<std::vector<std::size_t>> by_namespace;
  {
    std::unordered_map<std::string_view, std::size_t> number;
    for (std::size_t index : order) {
      // Files without a namespace id share one group with those whose id is empty.
      const std::string_view ns = files[index].namespace_id ? std::string_view(*files[index].namespace_id) : "";
      const auto [at, added] = number.try_emplace(ns, by_namespace.size());
      if (added) by_namespace.emplace_back();
      by_namespace[at->second].push_back(index);
    }
  }

  // Each file belongs to exactly one namespace, so each slot has one writer, and the slots are
  // merged only after the parallel part.
  std::vector<std::optional<IdRemapTable>> tables(files.size());
  refs::for_each_range(parallel, by_namespace.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t n = begin; n < end; ++n) {
      const std::vector<std::size_t>& members = by_namespace[n];
      // The set views the ids inside the (unchanged) inputs; new ids are kept in `made`,
      // whose elements never move. It is sized once for its ids and the blocks' new ones.
      std::size_t size = 0;
      for (std::size_t f : members) size += per_file(f).taken.size() + per_file(f).blocks.size();
      text::StringIndex set(size);
      std::deque<std::string> made;
      // The ordinary ids of the whole namespace go in before any key is chosen; otherwise an early
      // file could get an id that a later file's object already holds.
      for (std::size_t f : members) {
        for (const auto& [id, hash] : per_file(f).taken) set.add(id, hash);
      }
      for (std::size_t index : members) {
        const BlockIdInput& file = files[index];
        const std::vector<Block>& blocks = per_file(index).blocks;
        if (blocks.empty()) continue;
        const std::string key = block_file_key(file.path, file.namespace_dir);
        std::string candidate = key;
        IdRemapTable table;
        // If "doc_intro" is taken, the second round tries key "intro_1" and gets "doc_intro_1".
        // One clash rejects the whole table, so all blocks of a file share one key. The loop ends
        // because the set is finite and every round tries a new key.
        for (std::uint64_t i = 0;; ++i) {
          if (i > 0) candidate = key + "_" + std::to_string(i);
          table = block_id_table(blocks, candidate);
          bool clash =
              std::any_of(table.begin(), table.end(), [&](const auto& kv) { return set.find(kv.second).has_value(); });
          if (!clash) break;
        }
        // The accepted ids join the set so that later files in the namespace avoid them too. They
        // are copied because the set keeps views and the table itself is moved away below.
        for (const auto& kv : table) {
          const std::string& id = made.emplace_back(kv.second);
          set.add(id, text::StringIndex::hash_of(id));
        }
        tables[index] = std::move(table);
      }
    }
  });

  std::unordered_map<std::string, IdRemapTable> result;
  // Among files with the same path, the last one that has a table determines the entry.
  for (std::size_t index : order) {
    if (tables[index]) result[files[index].path] = std::move(*tables[index]);
  }
  return result;
}

std::optional<std::string> remap_ref_text(std::string_view text, const IdRemapTable& table) {
  if (table.empty()) return std::nullopt;
  auto target = syntax::reference_target(text);
  if (!target) return std::nullopt;
  auto it = table.find(std::string(*target));
  if (it == table.end()) return std::nullopt;
  return syntax::reference_text(it->second);
}

// Each text is looked up once in the table, so chains are not followed: with a to b and b to c,
// "a" becomes "b". Running this twice on one object could therefore rename it again.
void remap_object_ids(Json& object, const IdRemapTable& table) {
  if (table.empty() || !object.is_object()) return;
  auto& map = object.get_ref<Json::object_t&>();
  for (auto& [key, value] : map) {
    // The id is looked up as plain text, while the container and the content entries are
    // references whose target has to be extracted first.
    if (key == keys::kId && value.is_string()) {
      auto it = table.find(value.get_ref<const std::string&>());
      if (it != table.end()) value = it->second;
    } else if (key == keys::kContainer && value.is_string()) {
      if (auto r = remap_ref_text(value.get_ref<const std::string&>(), table)) value = *r;
    } else if (key == "content" && value.is_array()) {
      for (Json& element : value) {
        // Elements that are not text are left as they are, without descending into them.
        if (!element.is_string()) continue;
        if (auto r = remap_ref_text(element.get_ref<const std::string&>(), table)) element = *r;
      }
    }
  }
}

namespace {

// True when the first character after the leading white space is "#".
bool may_be_heading(std::string_view line) {
  // Looser than the annotation test, which also demands white space after the hashes; "#x" passes
  // here and is rejected there.
  const std::size_t p = skip_white(line, 0);
  return p < line.size() && line[p] == '#';
}

}  // namespace

HeadingLines heading_lines(std::string_view text) { return select_lines(text, may_be_heading); }

std::uint32_t find_heading_line(const HeadingLines& headings, const Json& object) {
  std::string_view id = refs::text_field(object, keys::kId);
  std::string_view kind = refs::text_field(object, keys::kKind);
  for (std::size_t i = 0; i < headings.lines.size(); ++i) {
    const std::string_view line = headings.lines[i];
    // Both forms are tried on a line before moving on, so an earlier "[[id]]" wins over a later
    // "[[id: Kind]]".
    if (heading_has_annotation(line, id, &kind) || heading_has_annotation(line, id, nullptr)) {
      return headings.numbers[i];
    }
  }
  return 1;
}

// Keeps a reference to the headings and uses views of their lines as keys, so the headings must
// outlive the finder and stay unchanged.
HeadingFinder::HeadingFinder(const HeadingLines& headings) : headings_(headings) {
  for (std::size_t i = 0; i < headings.lines.size(); ++i) {
    const std::string_view line = headings.lines[i];
    // Advancing by one character also catches overlapping brackets: "[[[a]]" is listed under both
    // "[a" and "a".
    for (std::size_t at = line.find("[["); at != std::string_view::npos; at = line.find("[[", at + 1)) {
      const std::size_t from = at + 2;
      const std::size_t end = line.find_first_of(":]", from);
      std::vector<std::uint32_t>& lines = by_id_[line.substr(from, end == std::string_view::npos ? end : end - from)];
      // Lines are visited in ascending order, so comparing with the last entry is enough to list a
      // line once per id.
      if (lines.empty() || lines.back() != i) lines.push_back(static_cast<std::uint32_t>(i));
    }
  }
}

std::uint32_t HeadingFinder::line_of(const Json& object) const {
  const std::string_view id = refs::text_field(object, keys::kId);
  // An annotation that names the object holds "[[" + id + "]]" or "[[" + id + ":": with an
  // id free of ":" and "]", the text after its "[[" up to the first of those is the id.
  if (id.empty() || id.find_first_of(":]") != std::string_view::npos) return find_heading_line(headings_, object);
  const std::string_view kind = refs::text_field(object, keys::kKind);
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return 1;
  // The index only narrows the choice, since "[[a: Other]]" is also listed under "a", so each
  // candidate gets the full test. Ascending order makes the first match the same one a full scan
  // finds.
  for (const std::uint32_t i : found->second) {
    const std::string_view line = headings_.lines[i];
    if (heading_has_annotation(line, id, &kind) || heading_has_annotation(line, id, nullptr)) {
      return headings_.numbers[i];
    }
  }
  return 1;
}

// Filters the whole text again on each call; for many objects of one text, HeadingFinder does that
// work once.
std::uint32_t find_heading_line(std::string_view text, const Json& object) {
  return find_heading_line(heading_lines(text), object);
}

}  // namespace zymc::workspace
