#pragma once
// The entry point's body: one instance per user session, the hidden main form, the hot key
// director and the message loop. Returns the exit code, which is 0 in every case.
#include "app/Main.h"

namespace skyramp {

int RunSkyramp(const MainFormLinks& links);

}  // namespace skyramp
