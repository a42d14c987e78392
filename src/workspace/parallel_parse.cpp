#include "workspace/parallel_parse.hpp"

#include <algorithm>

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

}  // namespace

std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format, bool lean) {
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
    if (lean && element.is_object())
      for (const char* key : {keys::kComments, keys::kTypes, keys::kSyntax, keys::kLabels}) json::erase_key_ordered(element, key);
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
                                                            bool lean) {
  std::vector<std::optional<ParsedText>> results(paths.size());
  auto work = [&](std::size_t i) {
    auto text = source.read(paths[i], within);
    if (!text) return;
    ParsedText parsed;
    parsed.objects = parse_to_objects(*text, format, lean);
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
