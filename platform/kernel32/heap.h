#pragma once
// How the process heap treats large blocks.
#include "platform/core/api.h"

namespace platform {

// The pictures and the frames of a display are large buffers made and freed now and then. Called
// once at the start of a program, this makes such buffers go back to the system when they are
// freed, so that memory freed after a display does not stay with the process. Windows' heap
// already does so; with glibc the threshold for mapping a block on its own is fixed, which glibc
// would otherwise raise at the first such free and then keep later ones in the heap.
PLATFORM_API void ReturnLargeBlocksToSystem();

}  // namespace platform
