#include "platform/kernel32/heap.h"

namespace platform {

// Windows' heap gives large blocks back to the system when they are freed.
void ReturnLargeBlocksToSystem() {}

}  // namespace platform
