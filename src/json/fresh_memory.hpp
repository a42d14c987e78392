// Touching fresh memory on several threads before one thread fills it.
#pragma once

#include <cstddef>

#include "json/run_each.hpp"

namespace zymc::json {

// Writes a zero byte every 4 KiB over [data, data + bytes), in pieces of 2 MiB (a huge page
// of the kernel) through `run`: the kernel then clears the fresh pages on all cores at once
// instead of fault by fault on the one thread that fills them later. The memory must be
// the caller's and hold no objects yet (such as the room a vector reserved).
inline void touch_pages(void* data, std::size_t bytes, const ParallelRun* run) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  auto* base = static_cast<volatile unsigned char*>(data);
  const std::size_t pieces = (bytes + kPiece - 1) / kPiece;
  run_each(run, pieces, [&](std::size_t piece) {
    const std::size_t begin = piece * kPiece;
    const std::size_t end = begin + kPiece < bytes ? begin + kPiece : bytes;
    for (std::size_t at = begin; at < end; at += kPage) base[at] = 0;
  });
}

}  // namespace zymc::json
