#include "workspace/parallel_parse.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

std::vector<Json> parse_to_objects(std::string_view text, parser::OutputFormat format) {
  parser::ParseOptions options;
  options.seed = kWorkspaceSeed;
  options.format = format;
  Json list = parser::parse_document(text, options);
  std::vector<Json> out;
  if (!list.is_array()) return out;
  auto& array = list.get_ref<Json::array_t&>();
  out.reserve(array.size());
  for (Json& element : array) out.push_back(std::move(element));
  return out;
}

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::size_t threads = std::min<std::size_t>(cores, count);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto worker = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        // Only the first failure is kept; the others stop picking up work.
        if (!failed.exchange(true)) failure = std::current_exception();
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::optional<ParsedText>> read_and_parse_files(const std::vector<std::filesystem::path>& paths,
                                                            parser::OutputFormat format, bool with_lines) {
  std::vector<std::optional<ParsedText>> results(paths.size());
  auto work = [&](std::size_t i) {
    auto text = read_utf8_file(paths[i]);
    if (!text) return;
    ParsedText parsed;
    parsed.objects = parse_to_objects(*text, format);
    if (with_lines) parsed.lines = split_lines(*text);
    parsed.text = std::move(*text);
    results[i] = std::move(parsed);
  };

  parallel_for(paths.size(), work);
  return results;
}

}  // namespace zymc::workspace
