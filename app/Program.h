#pragma once
// The entry point's body: one instance per user session, the hidden main form, the hot key
// director and the message loop. Returns the exit code: 0, or platform::kDisplayLostExitCode
// when the X display went away (the program then ended as at the end of the session).
#include "app/Main.h"

namespace skyramp {

int RunSkyramp(const MainFormLinks& links);

}  // namespace skyramp
