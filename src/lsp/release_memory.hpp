// Handing freed memory back to the system: after a large document or a workspace load goes,
// the allocator would otherwise keep its pages resident for later use. A load itself fills
// memory in large pages, which the allocator can still give back once the load is over.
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
// never given back, however little of them stays in use): for a server, whose long-lived
// index would otherwise keep every large page that one of its objects lies in, and whose
// threads would each keep the peak of the largest answer they built for good. Its loads
// take large pages of their own (`LoadPages`). Nothing without mimalloc.
void take_returnable_pages();

// The pages of a workspace load, for as long as it lives. A load fills and frees hundreds
// of megabytes within seconds: meanwhile fresh memory comes in large pages of the system
// (from address space the allocator takes once and can give back page by page, unlike the
// large pages the program starts with), and the pages the load frees wait a second before
// they go back, so that the load refills them rather than faulting them in again. Its end
// (`end`, or at the latest its destruction) stops both and hands what the loads freed back
// to the system on every thread of `parallel`; overlapping loads end together, with the
// last. Nothing without mimalloc.
class LoadPages {
 public:
  explicit LoadPages(const refs::ParallelFor* parallel);
  ~LoadPages();
  void end();

  LoadPages(const LoadPages&) = delete;
  LoadPages& operator=(const LoadPages&) = delete;

 private:
  const refs::ParallelFor* parallel_;
  bool ended_ = false;
};

}  // namespace zymc::lsp
