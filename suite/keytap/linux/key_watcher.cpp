#include "suite/keytap/linux/key_watcher.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/user32/x11/x11_error_trap.h"
#include "suite/keytap/linux/key_codes.h"

namespace keytap {
namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

bool KeyWatcher::Start(Report report, Lost lost) {
  if (running()) {
    error_ = "already watching";
    return false;
  }
  // Opened through the platform layer, which makes Xlib safe for threads first.
  Display* display = platform::x11::OpenDisplay(nullptr);
  if (!display) {
    error_ = "the X display does not open";
    return false;
  }
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &input_opcode_, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    platform::x11::CloseDisplay(display);
    error_ = "the X server has no XInput 2";
    return false;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);

  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) {
    platform::x11::CloseDisplay(display);
    error_ = "no event descriptor";
    return false;
  }
  display_ = display;
  report_ = std::move(report);
  lost_ = std::move(lost);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void KeyWatcher::Stop() {
  if (!running()) {
    return;
  }
  const std::uint64_t one = 1;
  while (write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  platform::x11::CloseDisplay(AsDisplay(display_));
  display_ = nullptr;
  close(stop_fd_);
  stop_fd_ = -1;
}

void KeyWatcher::Run() {
  Display* display = AsDisplay(display_);
  KeyboardState keyboard;
  pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie& cookie = event.xcookie;
      if (cookie.type != GenericEvent || cookie.extension != input_opcode_ ||
          !XGetEventData(display, &cookie)) {
        continue;
      }
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      const auto key_code = static_cast<unsigned>(raw->detail);
      if (cookie.evtype == XI_RawKeyPress) {
        const KeySym key = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key_code), 0, 0);
        if (const std::optional<std::uint32_t> code = keyboard.Press(key_code, key)) {
          report_(*code);
        }
      } else if (cookie.evtype == XI_RawKeyRelease) {
        keyboard.Release(key_code);
      }
      XFreeEventData(display, &cookie);
    }
    if (poll(waits, 2, -1) < 0 && errno != EINTR) {
      return;
    }
    if (waits[1].revents & POLLIN) {
      return;
    }
    // The display went away: Xlib let the reading above return (the platform layer's
    // handling of a lost connection), and the connection stays readable for good.
    if ((waits[0].revents & (POLLERR | POLLHUP)) || platform::x11::ConnectionLost(display)) {
      if (lost_) {
        lost_();
      }
      return;
    }
  }
}

}  // namespace keytap
