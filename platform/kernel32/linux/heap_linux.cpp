#include "platform/kernel32/heap.h"

#include <cstddef>
#if defined(__GLIBC__)  // defined by the standard header above
#include <malloc.h>
#endif

namespace platform {

void ReturnLargeBlocksToSystem() {
#if defined(__GLIBC__)
  constexpr int kLargeBlock = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace platform
