#include "workspace/parallel_parse.hpp"

#include <algorithm>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"


namespace zymc::workspace {

namespace {

// The loader appends up to this many keys to each object it keeps (`__file`, `__line`,
// `__workspace`, `__namespace`, and `__parent` for some).
constexpr std::size_t kKeysAddedLater = 5;

// Gives the maps and lists inside `value` exactly the room they use, and `value` itself
// (when a map) room for the keys added later, so that a large workspace holds no spare
// capacity. Walks with its own stack, not recursion, since nesting follows the input.
void fit_capacity(Json& value) {
  if (value.is_object()) {
    auto& map = value.get_ref<Json::object_t&>();
    if (map.capacity() != map.size() + kKeysAddedLater) {
      Json::object_t fitted;
      fitted.reserve(map.size() + kKeysAddedLater);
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

bool checked_record_key(std::string_view key) {
  return key == "target" || key == "line" || key == "raw";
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
void keep_checked_entries(Json& object) {
  const std::string_view kind = refs::text_field(object, keys::kKind);
  if (kind == kinds::kParsingError || kind == kinds::kWorkspace || kind == kinds::kNamespace) return;
  keep_entries(object, kKeysAddedLater, checked_key);
  auto& map = object.get_ref<Json::object_t&>();
  auto references = map.find(keys::kReferences);
  if (references == map.end() || !references->second.is_array()) return;
  for (Json& record : references->second) {
    if (record.is_object()) keep_entries(record, 0, checked_record_key);
  }
}

}  // namespace

void add_field_reference_owners(std::span<const Json> objects, std::vector<std::string>& owners) {
  for (const Json& object : objects) {
    const Json* references = refs::find_key(object, keys::kReferences);
    if (references == nullptr || !references->is_array()) continue;
    for (const Json& record : *references) {
      const std::string_view target = refs::text_field(record, "target");
      if (target.find('.') == std::string_view::npos) continue;
      const std::string id = syntax::parse_reference_target(target).id;
      const std::size_t dot = id.rfind('.');
      if (dot != std::string::npos) owners.push_back(id.substr(0, dot));
    }
  }
}

std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format, Retention retention) {
  const bool lean = retention != Retention::All;
  parser::ParseOptions options;
  options.seed = kWorkspaceSeed;
  options.format = format;
  options.positions = !lean;
  Json list = parser::parse_document(text, options);
  std::vector<Json> out;
  if (!list.is_array()) return out;
  auto& array = list.get_ref<Json::array_t&>();
  out.reserve(array.size());
  for (Json& element : array) {
    if (retention == Retention::Checks && element.is_object()) {
      keep_checked_entries(element);
    } else if (lean && element.is_object()) {
      for (const char* key : {keys::kComments, keys::kTypes, keys::kSyntax, keys::kLabels}) json::erase_key_ordered(element, key);
      if (retention == Retention::Rows) json::erase_key_ordered(element, keys::kReferences);
    }
    fit_capacity(element);
    out.push_back(std::move(element));
  }
  return out;
}

void parallel_for(const refs::ParallelFor* parallel, std::size_t count, const std::function<void(std::size_t)>& work) {
  if (parallel != nullptr && *parallel && count > 1) {
    (*parallel)(count, work);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) work(i);
}

std::vector<std::optional<ParsedText>> read_and_parse_files(const std::vector<std::filesystem::path>& paths,
                                                            const TextSource& source,
                                                            const std::filesystem::path& within,
                                                            parser::OutputFormat format,
                                                            const refs::ParallelFor* parallel, bool with_lines,
                                                            Retention retention) {
  std::vector<std::optional<ParsedText>> results(paths.size());
  auto work = [&](std::size_t i) {
    auto text = source.read(paths[i], within);
    if (!text) return;
    ParsedText parsed;
    parsed.objects = parse_to_objects(*text, format, retention);
    if (with_lines) {
      parsed.code_lines = code_lines(*text);
      parsed.headings = heading_lines(*text);
    } else {
      parsed.text = std::move(*text);
    }
    results[i] = std::move(parsed);
  };

  parallel_for(parallel, paths.size(), work);
  return results;
}

}  // namespace zymc::workspace
