// Handing freed memory back to the system: after a large document or a workspace load goes,
// the allocator would otherwise keep its pages resident for later use.
#pragma once

#include "refs/parallel.hpp"

namespace zymc::lsp {

// Returns the pages of freed memory that the allocator holds to the system: mimalloc's
// collection when the program runs on it, else the C library's trim.
void release_free_memory();

// The same, with mimalloc on the calling thread and on each thread of `parallel` that is
// free: it keeps what a thread allocated until that thread collects it, whichever thread
// freed it.
void release_free_memory(const refs::ParallelFor* parallel);

// From now on the allocator takes fresh memory in ordinary pages, which it can give back,
// rather than in the large pages that the program starts with (which fill faster but are
// never given back): for a server past its start-up, whose threads would otherwise each
// keep the peak of the largest answer they built for good. Nothing without mimalloc.
void take_returnable_pages();

}  // namespace zymc::lsp
