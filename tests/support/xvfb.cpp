/*
 * Starts Xvfb as a child process with posix_spawnp and learns its display number through a pipe
 * that the child holds as descriptor 3. It then checks that a client can connect, and only after
 * that points DISPLAY at the server. Stop terminates and reaps the child and puts DISPLAY back the
 * way it was. ReadPixels copies a rectangle of a drawable with XGetImage and turns each pixel into
 * four bytes by scaling every channel mask to 0..255. Start calls XInitThreads first, so it must
 * run before the test process makes any other Xlib call.
 */
#include "tests/support/xvfb.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/child_process.h"  // kEventLimit

// Passed to posix_spawnp so that the server inherits the test process's environment unchanged.
extern char** environ;

namespace test_support {
namespace {

// The descriptor number where the pipe's write end lands in the child; it must match the "3" given
// after -displayfd in argv.
constexpr int kDisplayFd = 3;

// Reads the display number that Xvfb writes to its -displayfd once it listens.
std::optional<std::string> ReadDisplayNumber(int fd, std::chrono::milliseconds limit) {
  // Bytes are collected until a newline arrives, because the number may come in several reads.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (text.find('\n') == std::string::npos) {
    // The remaining time is recomputed on every pass, so partial reads and repeated polls together
    // never wait longer than limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    pollfd poll_fd{fd, POLLIN, 0};
    // A timeout or a poll error only loops back; the deadline check above is what ends the wait.
    if (poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[32];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // Zero means end of file. The parent closed its own write end right after spawning, so end of
    // file means the server exited.
    if (got <= 0) {
      return std::nullopt;  // the server ended without a display
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Only the text before the first newline is kept, so "1\n" becomes "1".
  text.resize(text.find('\n'));
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

// Scales the field that mask selects to 0..255. For example, mask 0xF800 gives shift 11 and max
// 31, so a field of 16 becomes 16*255/31 = 131. A 0xFF0000 mask passes its byte through unchanged.
// A zero mask returns 255, which is how a missing alpha channel reads as opaque.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 255;
  }
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) : width_(width), height_(height) {}

XvfbServer::~XvfbServer() {
  Stop();
}

bool XvfbServer::Start() {
  if (running()) {
    return true;
  }
  XInitThreads();  // before any other Xlib call of the test process
  int fds[2];
  // Both ends are close-on-exec, so the child gets the write end only through the descriptor set
  // up below.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's standard input and output go to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // When the write end already is descriptor 3, a dup2 onto itself may leave close-on-exec set, so
  // the flag is cleared directly instead.
  if (fds[1] == kDisplayFd) {
    fcntl(fds[1], F_SETFD, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
  }
  // For example, the defaults give "1280x1024x24".
  const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", "3",        "-screen",    "0",
                        screen.c_str(), "+extension", "RENDER",   "+extension", "Composite",
                        "-nolisten",    "tcp",        "-noreset", nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end is closed at once, so that only the child keeps it open.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    error_ = "Xvfb could not be started (is the xvfb package installed?)";
    return false;
  }
  // The pid is recorded before the wait, so that Stop can kill the server on the failure paths
  // below.
  pid_ = pid;
  const std::optional<std::string> number = ReadDisplayNumber(fds[0], kEventLimit);
  close(fds[0]);
  if (!number) {
    error_ = "Xvfb did not report a display";
    Stop();
    return false;
  }
  display_ = ":" + *number;
  // The server listens once it has written its number; check that a client gets in.
  Display* probe = XOpenDisplay(display_.c_str());
  if (!probe) {
    error_ = "Xvfb on " + display_ + " does not take connections";
    Stop();
    return false;
  }
  XCloseDisplay(probe);
  // The previous DISPLAY is saved only once the probe has succeeded, just before it is overridden.
  if (const char* old = std::getenv("DISPLAY")) {
    old_display_ = old;
  }
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

// Does nothing when no child is recorded, so it is safe to call twice, including from the
// destructor.
void XvfbServer::Stop() {
  if (pid_ <= 0) {
    return;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  // waitpid is retried when interrupted by a signal, so that the child is always reaped.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // DISPLAY is touched only when a display number was learned.
  if (!display_.empty()) {
    if (old_display_) {
      setenv("DISPLAY", old_display_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
}

std::optional<RgbaImage> ReadPixels(Display* display, Window drawable, int x, int y, int width,
                                    int height) {
  XWindowAttributes attributes{};
  // The rectangle must lie wholly within the drawable's size, and its width and height must be
  // positive.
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
  // At depth 32, alpha takes the bits the colour masks leave free: 0xFF0000|0xFF00|0xFF leaves
  // 0xFF000000. At other depths the mask is zero, so Channel yields 255.
  const unsigned long alpha_mask = attributes.depth == 32 ? (0xFFFFFFFFul & ~colour_bits) : 0ul;
  RgbaImage result;
  result.width = width;
  result.height = height;
  result.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Rows outer and columns inner give the row-major order that RgbaImage::At indexes.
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

}  // namespace test_support
