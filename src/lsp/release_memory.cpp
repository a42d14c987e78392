#include "lsp/release_memory.hpp"

#include <malloc.h>

// Present only when the program is linked with mimalloc.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace zymc::lsp {

void release_free_memory() {
  if (mi_collect != nullptr) {
    mi_collect(true);
    return;
  }
  malloc_trim(0);
}

}  // namespace zymc::lsp
