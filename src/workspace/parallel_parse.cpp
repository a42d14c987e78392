#include "workspace/parallel_parse.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "json/run_each.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"


namespace zymc::workspace {

namespace {

// The loader appends up to this many keys to each object it keeps (`__file`, `__line`,
// `__workspace`, `__namespace`, and `__parent` for some).
constexpr std::size_t kKeysAddedLater = 5;
// Of these, the keys that nearly every object gets in a load that keeps the objects only
// for its checks (`__workspace`, `__namespace`; the full format gives `__line`, and such a
// load keeps the file once per file instead of `__file`): the room left in its objects,
// where a map that gets more grows then.
constexpr std::size_t kKeysMostlyAdded = 2;

// Gives the maps and lists inside `value` exactly the room they use, and `value` itself
// (when a map) room for `spare` keys added later, so that a large workspace holds no spare
// capacity. Walks with its own stack, not recursion, since nesting follows the input.
void fit_capacity(Json& value, std::size_t spare) {
  if (value.is_object()) {
    auto& map = value.get_ref<Json::object_t&>();
    if (map.capacity() != map.size() + spare) {
      Json::object_t fitted;
      fitted.reserve(map.size() + spare);
      for (auto& entry : map) fitted.emplace_back(std::move(entry.first), std::move(entry.second));
      map = std::move(fitted);
    }
  }
  std::vector<Json*> stack;
  auto push_children = [&](Json& v) {
    if (v.is_object()) {
      for (auto& entry : v.get_ref<Json::object_t&>()) stack.push_back(&entry.second);
    } else if (v.is_array()) {
      for (Json& element : v.get_ref<Json::array_t&>()) stack.push_back(&element);
    }
  };
  push_children(value);
  while (!stack.empty()) {
    Json& v = *stack.back();
    stack.pop_back();
    if (v.is_object()) {
      v.get_ref<Json::object_t&>().shrink_to_fit();
    } else if (v.is_array()) {
      v.get_ref<Json::array_t&>().shrink_to_fit();
    } else {
      continue;
    }
    push_children(v);
  }
}

// The keys of an object that the workspace checks read (ids, kind, place, parent link and
// references), and of each reference record the keys that the reference check reads for
// the loader's errors, which carry no columns.
bool checked_key(std::string_view key) {
  return key == keys::kId || key == keys::kLocalId || key == keys::kKind || key == keys::kLine ||
         key == keys::kFile || key == keys::kWorkspace || key == keys::kNamespace || key == keys::kParent ||
         key == keys::kReferences;
}

// Keeps the entries of a map for which `keep(key)` holds, in their order, with room for
// `spare` more.
template <class Keep>
void keep_entries(Json& map_value, std::size_t spare, Keep&& keep) {
  auto& map = map_value.get_ref<Json::object_t&>();
  std::size_t kept = 0;
  for (const auto& entry : map) kept += keep(entry.first) ? 1 : 0;
  Json::object_t out;
  out.reserve(kept + spare);
  for (auto& entry : map) {
    if (keep(entry.first)) out.emplace_back(std::move(entry.first), std::move(entry.second));
  }
  map = std::move(out);
}

// Reduces a parsed object to what the workspace checks read. Parsing errors and workspace
// and namespace declarations stay whole: their errors and declarations read other keys.
// The reference records are left as they are: a load that reads only its errors keeps them
// apart (`FileReferences`).
void keep_checked_entries(Json& object) {
  const std::string_view kind = refs::text_field(object, keys::kKind);
  if (kind == kinds::kParsingError || kind == kinds::kWorkspace || kind == kinds::kNamespace) return;
  keep_entries(object, kKeysMostlyAdded, checked_key);
}

bool target_key(std::string_view key) { return key == "target"; }

// Reduces each reference record of a served object to its target, all of it that the
// index reads.
void keep_reference_targets(Json& object) {
  auto records = object.find(keys::kReferences);
  if (records == object.end() || !records->is_array()) return;
  for (Json& record : *records) {
    if (record.is_object()) keep_entries(record, 0, target_key);
  }
}

// Reduces a parsed object to what a language server's index reads.
void keep_served(Json& object, std::size_t spare) {
  if (refs::text_field(object, keys::kKind) == kinds::kParsingError) return;
  keep_entries(object, spare, served_key);
  keep_reference_targets(object);
}

// A text's length or place in the texts of a file's references.
std::uint32_t text_offset(std::size_t at) {
  if (at > UINT32_MAX) throw std::length_error("references of a file too long");
  return static_cast<std::uint32_t>(at);
}

}  // namespace

Retention retention_of(const LoadOptions& options) {
  if (options.served) return Retention::Served;
  if (!options.lean) return Retention::All;
  return options.errors_unread ? Retention::Rows : Retention::Lean;
}

bool served_key(std::string_view key) {
  return !keys::is_system_key(key) || key == keys::kId || key == keys::kLocalId || key == keys::kLabel ||
         key == keys::kKind || key == keys::kParent || key == keys::kParentField || key == keys::kTypes ||
         key == keys::kSyntax || key == keys::kLevel || key == keys::kLine || key == keys::kReferences ||
         key == keys::kPositions || key == keys::kFile || key == keys::kWorkspace || key == keys::kNamespace;
}

Json served_copy(const Json& object) {
  if (!object.is_object() || refs::text_field(object, keys::kKind) == kinds::kParsingError) return object;
  Json copy = Json::object();
  Json::object_t& entries = copy.get_ref<Json::object_t&>();
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    if (served_key(key)) entries.emplace_back(key, value);
  }
  keep_reference_targets(copy);
  return copy;
}

void FileReferences::take_from(Json& object) {
  starts_.push_back(text_offset(records_.size()));
  if (!object.is_object()) return;
  const Json* list = refs::find_key(object, keys::kReferences);
  if (list == nullptr) return;
  if (list->is_array()) {
    for (const Json& value : *list) {
      const std::optional<refs::ReferenceText> reference = refs::reference_text(value);
      if (!reference) continue;
      Record r;
      r.raw_at = text_offset(texts_.size());
      r.raw_size = text_offset(reference->raw.size());
      texts_.append(reference->raw);
      // The target is most often a piece of the raw text ("#id" in "[[#id]]").
      const std::size_t within = reference->raw.find(reference->target);
      if (within != std::string_view::npos) {
        r.target_at = r.raw_at + text_offset(within);
      } else {
        r.target_at = text_offset(texts_.size());
        texts_.append(reference->target);
      }
      r.target_size = text_offset(reference->target.size());
      r.line = reference->line;
      records_.push_back(r);
    }
  }
  json::erase_key_ordered(object, keys::kReferences);
}

std::vector<refs::ReferenceText> FileReferences::of(std::size_t object) const {
  const std::size_t end = end_of(object);
  std::vector<refs::ReferenceText> out;
  out.reserve(end - starts_[object]);
  const std::string_view texts = texts_;
  for (std::size_t i = starts_[object]; i < end; ++i) {
    const Record& r = records_[i];
    out.push_back({texts.substr(r.target_at, r.target_size), texts.substr(r.raw_at, r.raw_size), r.line});
  }
  return out;
}

void FileReferences::keep_only(const std::vector<std::uint32_t>& kept) {
  std::size_t total = 0;
  for (std::uint32_t object : kept) total += end_of(object) - starts_[object];
  std::vector<Record> records;
  records.reserve(total);
  std::vector<std::uint32_t> starts;
  starts.reserve(kept.size());
  for (std::uint32_t object : kept) {
    starts.push_back(text_offset(records.size()));
    records.insert(records.end(), records_.begin() + starts_[object], records_.begin() + static_cast<std::ptrdiff_t>(end_of(object)));
  }
  records_ = std::move(records);
  starts_ = std::move(starts);
}

void FileReferences::fit() {
  texts_.shrink_to_fit();
  records_.shrink_to_fit();
  starts_.shrink_to_fit();
}

void FileReferences::add_field_owners(std::vector<std::string>& owners) const {
  const std::string_view texts = texts_;
  for (const Record& r : records_) {
    if (auto owner = refs::field_owner_id(texts.substr(r.target_at, r.target_size))) owners.push_back(std::move(*owner));
  }
}

std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format, Retention retention,
                                   FileReferences* references) {
  const bool lean = retention != Retention::All && retention != Retention::Served;
  parser::ParseOptions options;
  options.seed = kWorkspaceSeed;
  options.format = format;
  options.positions = !lean;
  options.references = retention != Retention::Rows;
  // Each batch is reduced as it comes, so a large file's objects are never all held whole.
  std::vector<Json> out;
  parser::parse_document_to(text, options, [&](std::vector<Json>& batch) {
    for (Json& element : batch) {
      if (references != nullptr) references->take_from(element);
      if (retention == Retention::Checks && element.is_object()) {
        keep_checked_entries(element);
      } else if (retention == Retention::Served && element.is_object()) {
        keep_served(element, kKeysAddedLater);
      } else if (lean && element.is_object()) {
        for (const char* key : {keys::kComments, keys::kTypes, keys::kSyntax, keys::kLabels}) json::erase_key_ordered(element, key);
      }
      fit_capacity(element, retention == Retention::Checks ? kKeysMostlyAdded : kKeysAddedLater);
      out.push_back(std::move(element));
    }
    batch = std::vector<Json>();
  });
  out.shrink_to_fit();
  if (references != nullptr) references->fit();
  return out;
}

void parallel_for(const refs::ParallelFor* parallel, std::size_t count, const std::function<void(std::size_t)>& work) {
  json::run_each(parallel, count, work);
}

void parallel_for_on_threads(const refs::ParallelFor* parallel, const JobThreads& threads,
                             const std::vector<std::size_t>& items, const std::function<void(std::size_t)>& work) {
  if (parallel == nullptr || !*parallel || items.size() < 2) {
    for (std::size_t i : items) work(i);
    return;
  }
  // The items of each thread (a handful), taken from the front by that thread first and,
  // once it has none left, by the others. Every job takes one item: as many items as jobs,
  // so a job always finds one left, in a queue it has not looked at yet.
  std::vector<std::thread::id> owners;
  std::vector<std::vector<std::size_t>> queues;
  for (std::size_t i : items) {
    const std::thread::id owner = i < threads.size() ? threads[i] : std::thread::id();
    const auto at = static_cast<std::size_t>(std::find(owners.begin(), owners.end(), owner) - owners.begin());
    if (at == owners.size()) {
      owners.push_back(owner);
      queues.emplace_back();
    }
    queues[at].push_back(i);
  }
  std::vector<std::atomic<std::size_t>> taken(queues.size());
  json::run_each(parallel, items.size(), [&](std::size_t) {
    const auto mine = static_cast<std::size_t>(
        std::find(owners.begin(), owners.end(), std::this_thread::get_id()) - owners.begin());
    for (std::size_t k = 0; k < queues.size(); ++k) {
      const std::size_t q = (mine + k) % queues.size();
      const std::size_t at = taken[q].fetch_add(1, std::memory_order_relaxed);
      if (at < queues[q].size()) return work(queues[q][at]);
    }
  });
}

std::vector<std::optional<ParsedText>> read_and_parse_files(const std::vector<std::filesystem::path>& paths,
                                                            const TextSource& source,
                                                            const std::filesystem::path& within,
                                                            parser::OutputFormat format,
                                                            const refs::ParallelFor* parallel, bool with_lines,
                                                            Retention retention, bool references_apart,
                                                            JobThreads* threads) {
  std::vector<std::optional<ParsedText>> results(paths.size());
  auto work = [&](std::size_t i) {
    if (threads != nullptr) (*threads)[i] = std::this_thread::get_id();
    results[i] = read_and_parse_file(paths[i], source, within, format, with_lines, retention, references_apart);
  };

  parallel_for(parallel, paths.size(), work);
  return results;
}

std::optional<ParsedText> read_and_parse_file(const std::filesystem::path& path, const TextSource& source,
                                              const std::filesystem::path& within, parser::OutputFormat format,
                                              bool with_lines, Retention retention, bool references_apart) {
  auto text = source.read(path, within);
  if (!text) return std::nullopt;
  ParsedText parsed;
  if (references_apart) parsed.references.emplace();
  parsed.objects = parse_to_objects(*text, format, retention, parsed.references ? &*parsed.references : nullptr);
  if (with_lines) {
    parsed.code_lines = code_lines(*text);
    parsed.headings = heading_lines(*text);
  } else {
    parsed.text = std::move(*text);
  }
  return parsed;
}

}  // namespace zymc::workspace
