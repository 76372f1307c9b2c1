/*
 * Starts a private Xvfb server, starts client programs on it, and drives their windows from the
 * test through an Xlib connection. VirtualDisplay owns the server's process and every client
 * process it started, and stops them all when it goes. XvfbServer wraps one VirtualDisplay, checks
 * that it accepts connections and points DISPLAY at it until Stop, which restores the old value.
 * DisplayDriver finds windows by caption, sends them synthetic keys, clicks and close requests,
 * and grabs their pixels through Geometry and ReadPixels into a Capture that SavePng writes as an
 * RGB file.
 */
#include "platform/testing/x11_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/text.h"
#include "platform/gdi32/gdi_text.h"

// Passed to posix_spawnp, so each child gets the current environment, including a DISPLAY set just
// before spawning.
extern char** environ;

namespace platform::testing {
namespace {

// Connections are handed around as void*; this turns them back into the Xlib type.
Display* D(void* display) {
  return static_cast<Display*>(display);
}

// Monotonic time, so deadlines are not moved by changes to the wall clock; 2 s and 500000000 ns
// give 2500.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ms must stay below 1000 so tv_nsec stays under one second; the callers here pass 20 and 100.
void PauseMs(int ms) {
  const timespec pause{0, ms * 1000000L};
  nanosleep(&pause, nullptr);
}

// The child's standard input and outputs go to /dev/null, keep_fd (when not negative) becomes its
// fd 3, and every other descriptor is closed; returns the pid, or -1 when the spawn fails.
int Spawn(const std::vector<std::string>& argv, int keep_fd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (keep_fd == 3) {
    fcntl(keep_fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
  } else if (keep_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
  }
  // Closing from 4 when fd 3 is kept, or from 3 otherwise, leaves the child none of the test
  // process's other descriptors.
  posix_spawn_file_actions_addclosefrom_np(&actions, keep_fd >= 0 ? 4 : 3);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0] and reports failure through its return value rather
  // than errno.
  const int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// SIGTERM, then waitpid to reap the child so no zombie stays; waitpid is retried when a signal
// interrupts it. A pid of -1 from a failed Spawn is skipped.
void Stop(int pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Reads up to 1024 32-bit units (4096 bytes) of the named property; any other format, a missing
// property or a failed call gives an empty string.
std::string Property(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 8) {
      value.assign(reinterpret_cast<char*>(data), count);
    }
    XFree(data);
  }
  return value;
}

// Top-level windows, and with a window manager the client windows inside its frames.
void CollectWindows(Display* display, Window parent, int depth, std::vector<Window>& out) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
    return;
  }
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    // Recursion stops at depth 3, so windows up to four levels below the root are collected, each
    // before its descendants.
    if (depth < 3) {
      CollectWindows(display, children[i], depth + 1, out);
    }
  }
  // XQueryTree can leave children null when the window has none.
  if (children) {
    XFree(children);
  }
}

// Returning 0 drops the error instead of reaching Xlib's default handler, which ends the program.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// Reads the display number that Xvfb writes to its -displayfd once it listens.
std::optional<std::string> ReadDisplayNumber(int fd, int limit_ms) {
  std::string text;
  const long long deadline = NowMs() + limit_ms;
  while (text.find('\n') == std::string::npos) {
    const long long left = deadline - NowMs();
    if (left <= 0) {
      return std::nullopt;
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) {
      // A timeout or an interrupted poll goes back to the deadline check at the loop's top.
      continue;
    }
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A read of 0 is end of file: the last write end is gone.
    if (got <= 0) {
      return std::nullopt;  // the server ended without a display
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Only the text before the newline counts and it must be all digits, so "5\n" gives "5" and an
  // empty line gives nothing.
  text.resize(text.find('\n'));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

// Scales the bits under mask to 0..255. With mask 0xF800, shift is 11 and max 31: a field of 31
// gives 255, a field of 16 gives 16*255/31 = 131. An empty mask gives 255, so pixels without alpha
// bits read as opaque.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 255;
  }
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(int width, int height, std::string* error) {
  // Stores the reason when error is not null and yields the null result Start returns.
  const auto fail = [error](const char* reason) {
    if (error) {
      *error = reason;
    }
    return nullptr;
  };
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return fail("pipe failed");
  }
  // For example 1920 by 1080 gives "1920x1080x24", a 24-bit screen.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const int pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "+extension", "RENDER",
                         "+extension", "Composite", "-nolisten", "tcp", "-noreset"},
                        fds[1]);
  // The parent's write end must close, so that when Xvfb exits without writing, the read sees end
  // of file at once instead of waiting out the 30 s.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return fail("Xvfb could not be started (is the xvfb package installed?)");
  }
  const std::optional<std::string> number =
      ReadDisplayNumber(fds[0], 30000);  // a busy machine may take seconds
  close(fds[0]);
  if (!number) {
    Stop(pid);
    return fail("Xvfb did not report a display");
  }
  // The display name is the reported number after a colon, for example ":5".
  return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + *number));
}

VirtualDisplay::~VirtualDisplay() {
  // Clients are stopped before the server they are connected to.
  for (const int client : clients_) {
    Stop(client);
  }
  Stop(pid_);
}

// DISPLAY is set only around the spawn, so the child inherits the private display and the test
// process gets its old value back; an empty old value is treated as unset. Only started clients
// are kept for the destructor to stop.
bool VirtualDisplay::StartClient(const std::vector<std::string>& argv) {
  const std::string old = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  WaitForFontsPrepared();  // fontconfig may be reading the environment meanwhile
  setenv("DISPLAY", name_.c_str(), 1);
  const int pid = Spawn(argv, -1);
  if (old.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", old.c_str(), 1);
  }
  if (pid > 0) {
    clients_.push_back(pid);
  }
  return pid > 0;
}

XvfbServer::XvfbServer(int width, int height) : width_(width), height_(height) {}

XvfbServer::~XvfbServer() {
  Stop();
}

bool XvfbServer::Start() {
  // A second Start while running reuses the same server.
  if (running()) {
    return true;
  }
  XInitThreads();  // before any other Xlib call of the test process
  server_ = VirtualDisplay::Start(width_, height_, &error_);
  if (!server_) {
    return false;
  }
  display_ = server_->name();
  // The server listens once it has written its number; check that a client gets in.
  Display* probe = XOpenDisplay(display_.c_str());
  if (!probe) {
    error_ = "Xvfb on " + display_ + " does not take connections";
    // Resetting destroys the VirtualDisplay, which stops the server process.
    server_.reset();
    return false;
  }
  XCloseDisplay(probe);
  // Saved only when set, so Stop can unset DISPLAY when there was none before.
  if (const char* old = std::getenv("DISPLAY")) {
    old_display_ = old;
  }
  WaitForFontsPrepared();
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

// Does nothing before a successful Start or after an earlier Stop, since server_ is then empty.
void XvfbServer::Stop() {
  if (!server_) {
    return;
  }
  // Stops the clients and then the server before DISPLAY changes back.
  server_.reset();
  WaitForFontsPrepared();
  if (old_display_) {
    setenv("DISPLAY", old_display_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

// Copies a rectangle that lies wholly inside the drawable as RGBA bytes, four per pixel, row by
// row; x 10 with width 20 on a drawable 25 wide gives 30 > 25 and is rejected.
std::optional<RgbaImage> ReadPixels(void* connection, unsigned long drawable, int x, int y,
                                    int width, int height) {
  Display* display = D(connection);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, drawable, &attributes) || width <= 0 || height <= 0 || x < 0 ||
      y < 0 || x + width > attributes.width || y + height > attributes.height) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) {
    return std::nullopt;
  }
  const Visual* visual = attributes.visual;
  const unsigned long colour_bits = visual->red_mask | visual->green_mask | visual->blue_mask;
  // On a 32-bit visual the bits not used for colour are taken as alpha: masks 0xFF0000, 0xFF00 and
  // 0xFF leave 0xFF000000. Other depths get no alpha mask and read opaque.
  const unsigned long alpha_mask = attributes.depth == 32 ? (0xFFFFFFFFul & ~colour_bits) : 0ul;
  RgbaImage result;
  result.width = width;
  result.height = height;
  result.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      result.pixels.push_back(Channel(pixel, visual->red_mask));
      result.pixels.push_back(Channel(pixel, visual->green_mask));
      result.pixels.push_back(Channel(pixel, visual->blue_mask));
      result.pixels.push_back(Channel(pixel, alpha_mask));
    }
  }
  XDestroyImage(image);
  return result;
}

// Returns null when the display cannot be opened.
std::unique_ptr<DisplayDriver> DisplayDriver::Connect(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) {
    return nullptr;
  }
  // The error handler is process-wide in Xlib, so it covers every connection the test process
  // holds, not only this one.
  XSetErrorHandler(&IgnoreErrors);  // windows may vanish while the driver looks at them
  return std::unique_ptr<DisplayDriver>(new DisplayDriver(display));
}

DisplayDriver::~DisplayDriver() {
  XCloseDisplay(D(display_));
}

// Prefers _NET_WM_NAME and falls back to WM_NAME when that is empty; both are read as UTF-8.
std::wstring DisplayDriver::Caption(HWND window) {
  std::string name = Property(D(display_), static_cast<Window>(window), "_NET_WM_NAME");
  if (name.empty()) {
    name = Property(D(display_), static_cast<Window>(window), "WM_NAME");
  }
  return Utf8ToWide(name);
}

// Returns the class part of WM_CLASS, or an empty string when the window has none; both hint
// strings are freed.
std::string DisplayDriver::Class(HWND window) {
  XClassHint hint{};
  std::string name;
  if (XGetClassHint(D(display_), static_cast<Window>(window), &hint)) {
    name = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return name;
}

// Rescans the window tree every 20 ms for a viewable window whose caption equals caption exactly;
// the do-while scans at least once even with a timeout of 0. Returns kNoWindow when the deadline
// passes.
HWND DisplayDriver::WaitForWindow(std::wstring_view caption, int timeout_ms) {
  Display* display = D(display_);
  const long long deadline = NowMs() + timeout_ms;
  do {
    std::vector<Window> windows;
    CollectWindows(display, DefaultRootWindow(display), 0, windows);
    for (const Window window : windows) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, window, &attributes) &&
          attributes.map_state == IsViewable && Caption(static_cast<HWND>(window)) == caption) {
        PauseMs(100);  // let the first paint land
        return static_cast<HWND>(window);
      }
    }
    PauseMs(20);
  } while (NowMs() < deadline);
  return kNoWindow;
}

// A window that can no longer be queried, or that is not viewable, counts as gone; errors for a
// destroyed window are dropped by IgnoreErrors.
bool DisplayDriver::WaitUntilGone(HWND window, int timeout_ms) {
  const long long deadline = NowMs() + timeout_ms;
  do {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(D(display_), static_cast<Window>(window), &attributes) ||
        attributes.map_state != IsViewable) {
      return true;
    }
    PauseMs(20);
  } while (NowMs() < deadline);
  return false;
}

// The origin comes from translating the window's (0,0) into root coordinates; width and height
// exclude the border.
std::optional<PixelRect> DisplayDriver::Geometry(HWND window) {
  Display* display = D(display_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, static_cast<Window>(window), &attributes)) {
    return std::nullopt;
  }
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &x,
                        &y, &child);
  return PixelRect{x, y, attributes.width, attributes.height};
}

// Sends a synthetic press and release for the named keysym; shift only sets ShiftMask in the event
// state, no Shift key event is sent. XSync waits until the server has handled both.
void DisplayDriver::PressKey(HWND window, const char* keysym, bool shift) {
  Display* display = D(display_);
  XEvent event{};
  event.xkey.display = display;
  event.xkey.window = static_cast<Window>(window);
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
  event.xkey.state = shift ? ShiftMask : 0;
  for (const int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(display, static_cast<Window>(window), True,
               type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(display, False);
}

// x and y are relative to window; the release carries Button1Mask because the button was down
// until that event.
void DisplayDriver::Click(HWND window, int x, int y) {
  Display* display = D(display_);
  XEvent event{};
  event.xbutton.display = display;
  event.xbutton.window = static_cast<Window>(window);
  event.xbutton.root = DefaultRootWindow(display);
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.type = ButtonPress;
  XSendEvent(display, static_cast<Window>(window), True, ButtonPressMask, &event);
  event.type = ButtonRelease;
  // Set only after the press is sent, so the press carries no button state.
  event.xbutton.state = Button1Mask;
  XSendEvent(display, static_cast<Window>(window), True, ButtonReleaseMask, &event);
  XSync(display, False);
}

// Sends WM_DELETE_WINDOW in a WM_PROTOCOLS client message, as a window manager does for a close
// box; with an empty event mask X delivers it to the client that created the window.
void DisplayDriver::CloseBox(HWND window) {
  Display* display = D(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XSync(display, False);
}

// With with_frame the capture covers the window manager's frame, else the window alone. Pixels are
// read from the root, including the border: a box at (100,50) sized 200x100 with border 1 reads
// (99,49) sized 202x102. Each pixel becomes 0x00RRGGBB and alpha is dropped.
std::optional<Capture> DisplayDriver::Grab(HWND handle, bool with_frame) {
  Display* display = D(display_);
  const Window root = DefaultRootWindow(display);
  auto window = static_cast<Window>(handle);
  if (with_frame) {
    // Walk up to the window manager's frame, the child of the root that holds the window.
    while (true) {
      Window found_root = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &found_root, &parent, &children, &count)) {
        return std::nullopt;
      }
      if (children) {
        XFree(children);
      }
      // A parent of 0 means the walk reached the root itself.
      if (parent == root || parent == 0) {
        break;
      }
      window = parent;
    }
  }
  const auto box = Geometry(static_cast<HWND>(window));
  if (!box) {
    return std::nullopt;
  }
  XWindowAttributes attributes{};
  // border_width of the window whose geometry was taken: the frame when walked up, else the
  // window.
  XGetWindowAttributes(display, window, &attributes);
  const int border = attributes.border_width;
  // Read from the root, so that what a window manager draws over the window is included.
  const auto image = ReadPixels(display, root, box->x - border, box->y - border,
                                box->cx + 2 * border, box->cy + 2 * border);
  if (!image) {
    return std::nullopt;
  }
  Capture capture;
  capture.width = image->width;
  capture.height = image->height;
  capture.pixels.reserve(static_cast<std::size_t>(capture.width) * capture.height);
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const auto [red, green, blue, alpha] = image->At(x, y);
      // Red 0x12, green 0x34 and blue 0x56 pack to 0x123456.
      capture.pixels.push_back(static_cast<std::uint32_t>(red) << 16 |
                               static_cast<std::uint32_t>(green) << 8 | blue);
    }
  }
  return capture;
}

// Writes an 8-bit RGB PNG, unpacking each 0xRRGGBB pixel into three bytes; returns false when the
// file cannot be opened, libpng fails or closing the file fails.
bool DisplayDriver::SavePng(const Capture& capture, const std::filesystem::path& file) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // libpng jumps back to this setjmp on an error; it then returns non-zero, the writing is skipped
  // and ok stays false.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(capture.width),
                 static_cast<png_uint_32>(capture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(capture.width) * 3);
    for (int y = 0; y < capture.height; ++y) {
      for (int x = 0; x < capture.width; ++x) {
        const std::uint32_t rgb = capture.At(x, y);
        row[x * 3] = static_cast<png_byte>(rgb >> 16);
        row[x * 3 + 1] = static_cast<png_byte>(rgb >> 8);
        row[x * 3 + 2] = static_cast<png_byte>(rgb);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Takes null pointers as well, so it runs whether or not creation succeeded.
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0 && ok;
}

}  // namespace platform::testing
