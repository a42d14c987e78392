// Handing freed memory back to the system: after a large document goes, the allocator
// would otherwise keep its pages resident for later use.
#pragma once

namespace zymc::lsp {

// Returns the pages of freed memory that the allocator holds to the system: mimalloc's
// collection when the program runs on it, else the C library's trim.
void release_free_memory();

}  // namespace zymc::lsp
