// Memory for the pages of the in-memory indexes, faulted in ahead of their writing.
#pragma once

#include <cstddef>
#include <span>

#include "json/json.hpp"

namespace zymc::db {

// Gives the engine room for about `bytes` of database pages (it takes pages beyond that
// from the heap, as without it), with every page of that memory touched beforehand
// through `parallel`: the kernel then clears the memory on all cores at once, instead of
// page by page on the thread that writes a large index. What SQL sees does not change.
// Must run before the process opens its first database connection; returns false and
// changes nothing when the engine is already in use, refuses it, or `bytes` is too small
// to be worth it. The memory is the engine's until the process ends.
bool reserve_page_memory(std::size_t bytes, const json::ParallelRun* parallel);

// About how many bytes of pages an index of `objects` fills (`sync_objects`), from the
// lengths of their texts, read through `parallel`.
std::size_t index_bytes_estimate(std::span<const Json> objects, const json::ParallelRun* parallel);

}  // namespace zymc::db
