#pragma once
// The headless window system with messages between programs, for desktops without an X
// display (Wayland sessions): top-level windows live in this process's window table, and
// other programs of the same user reach them over UNIX sockets in <folder> (the runtime
// folder's "windows"), one socket per program named after its process id. A window handle
// carries its program's id (pid << 8 | n), so a post or a send goes straight to that program's
// socket; FindWindow asks every program there. A post is one packet; a send waits on its
// connection for the answer, which is 0 when the other program ends first. Both ends check
// that the peer runs as the same user (SO_PEERCRED). Wire format: window_bus_wire.h.
#include <filesystem>
#include <memory>

#include "platform/user32/core/window_backend.h"

namespace platform::window_bus {

// Null when the folder cannot be made private to the user.
std::unique_ptr<winsys::WindowBackend> MakeWindowBusBackend(SIZE screen,
                                                            std::filesystem::path folder);

}  // namespace platform::window_bus
