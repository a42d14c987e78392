#include "db/page_memory.hpp"

#include <sqlite3.h>
#include <sys/mman.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "json/fresh_memory.hpp"
#include "json/run_each.hpp"

namespace zymc::db {

namespace {

// The engine's default page size; the index never sets another.
constexpr std::size_t kPageSize = 4096;
// Below this, clearing the pages on one thread costs too little to be worth a pass.
constexpr std::size_t kSmallest = std::size_t{4} << 20;

// What an index holds for each object beyond its texts (its row's other columns, its entries
// in the indexes of `objects`) and for each reference in its texts (an edge row and its
// entries in the indexes of `edges`); the texts are stored about once (in `data`). Fitted on
// generated workspaces of small objects with references (bench/gen-workspace) and of long
// prose, so that the estimate stays at or a little under the pages the index fills and
// little of the memory reserved is left unused.
constexpr std::size_t kObjectBytes = 100;
constexpr std::size_t kReferenceBytes = 180;
constexpr std::size_t kObjectsPerPiece = 4096;

// The bytes of the keys and texts inside `value`, and kReferenceBytes for each "[[" in its
// texts.
std::size_t text_bytes(const Json& value) {
  std::size_t total = 0;
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json& v = *stack.back();
    stack.pop_back();
    if (v.is_string()) {
      const std::string_view text = v.get_ref<const std::string&>();
      total += text.size();
      for (std::size_t at = text.find("[["); at != std::string_view::npos; at = text.find("[[", at + 2))
        total += kReferenceBytes;
    } else if (v.is_object()) {
      for (const auto& [key, field] : v.get_ref<const Json::object_t&>()) {
        total += key.size();
        stack.push_back(&field);
      }
    } else if (v.is_array()) {
      for (const Json& element : v.get_ref<const Json::array_t&>()) stack.push_back(&element);
    }
  }
  return total;
}

}  // namespace

std::size_t index_bytes_estimate(std::span<const Json> objects, const json::ParallelRun* parallel) {
  const std::size_t pieces = (objects.size() + kObjectsPerPiece - 1) / kObjectsPerPiece;
  std::vector<std::size_t> sums(pieces, 0);
  auto count = [&](std::size_t piece) {
    const std::size_t begin = piece * kObjectsPerPiece;
    const std::size_t end = begin + kObjectsPerPiece < objects.size() ? begin + kObjectsPerPiece : objects.size();
    std::size_t sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += kObjectBytes + text_bytes(objects[i]);
    sums[piece] = sum;
  };
  json::run_each(parallel, pieces, count);
  std::size_t total = 0;
  for (std::size_t sum : sums) total += sum;
  return total;
}

bool reserve_page_memory(std::size_t bytes, const json::ParallelRun* parallel) {
  if (bytes < kSmallest) return false;
  int header = 0;
  if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK || header < 0) return false;
  const std::size_t slot = (kPageSize + static_cast<std::size_t>(header) + 7) & ~std::size_t{7};
  const std::size_t slots = bytes / slot;
  const std::size_t length = slots * slot;
  void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  json::touch_pages(memory, length, parallel);
  if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, memory, static_cast<int>(slot), static_cast<int>(slots)) != SQLITE_OK) {
    munmap(memory, length);
    return false;
  }
  return true;
}

}  // namespace zymc::db
