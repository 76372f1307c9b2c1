// A module for the loader tests: one export, found by name.
#include "platform/core/api.h"

SKYRAMP_EXPORT int TestModuleAnswer() {
  return 42;
}
