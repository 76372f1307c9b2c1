#include "platform/user32/x11/x11_backend.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/core/text.h"
#include "platform/kernel32/clock.h"
#include "platform/user32/window_constants.h"
#include "platform/user32/x11/x11_error_trap.h"
#include "platform/user32/x11/x11_input.h"
#include "platform/user32/x11/x11_properties.h"
#include "platform/user32/x11/x11_window_image.h"

namespace platform::x11 {
namespace {

// Where the answers to messages this thread's windows received go. Closed with the
// connection; an answer after that is dropped (the sender sees the window go away instead).
class ReplyChannel {
 public:
  ReplyChannel(Display* display, Atom reply) : display_(display), reply_(reply) {}

  void Send(Window to, std::uint32_t serial, LRESULT result) {
    std::lock_guard lock(mutex_);
    if (!display_) {
      return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = reply_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = ToWire(serial);
    event.xclient.data.l[1] = ToWire(static_cast<std::uint32_t>(result));
    // A sender that has gone leaves a BadWindow, which the process's handler ignores.
    XSendEvent(display_, to, False, NoEventMask, &event);
    XFlush(display_);
  }

  void Close() {
    std::lock_guard lock(mutex_);
    display_ = nullptr;
  }

 private:
  std::mutex mutex_;
  Display* display_;
  const Atom reply_;
};

XEvent MessageEvent(Window to, Atom type, UINT message, WPARAM wparam, LPARAM lparam,
                    std::uint32_t serial, Window reply_to) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = to;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = ToWire(message);
  event.xclient.data.l[1] = ToWire(wparam);
  event.xclient.data.l[2] = ToWire(static_cast<std::uint32_t>(lparam));
  event.xclient.data.l[3] = ToWire(serial);
  event.xclient.data.l[4] = static_cast<long>(reply_to);
  return event;
}

// Changes reach the server before the call returns, as window changes on Windows are done when
// the call returns (another program that looks next sees them). The round trip may read events
// of the owner thread's connection; the owner is woken to look at them.
void Finish(const NativeWindow& native) {
  XSync(native.display, False);
  if (native.owner_thread != GetCurrentThreadId()) {
    native.wake_owner();
  }
}

bool Matches(const wchar_t* wanted, const std::optional<std::wstring>& actual) {
  return !wanted || (actual && EqualsIgnoreCase(std::wstring_view(wanted), *actual));
}

}  // namespace

class X11Thread final : public winsys::BackendThread {
 public:
  X11Thread(X11Backend& backend, Display* display, std::function<void()> wake)
      : backend_(backend),
        display_(display),
        atoms_(InternAtoms(display)),
        wake_(std::move(wake)),
        replies_(std::make_shared<ReplyChannel>(display, atoms_.reply)) {
    // An unmapped input-only window receives the answers to this thread's sends.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    reply_window_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0,
                                  InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XFlush(display_);
  }

  ~X11Thread() override {
    for (auto& [serial, pending] : pending_) {
      pending.completion->Complete(0);
    }
    replies_->Close();
    backend_.ForgetDisplay(display_);
    if (!lost_) {
      XDestroyWindow(display_, reply_window_);
    }
    CloseDisplay(display_);
  }

  // A lost connection stays readable for good: it is left out of the wait.
  int WaitFd() const override { return lost_ ? -1 : ConnectionNumber(display_); }

  void Pump(winsys::BackendEvents& events) override {
    if (lost_) {
      return;
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case ClientMessage:
          HandleClientMessage(event.xclient, events);
          break;
        case Expose:
          if (event.xexpose.count == 0) {
            // The last of a batch: a composited image is painted again at once, whole; the
            // window is told as well.
            RepaintWindowImage(HWND{static_cast<std::uint32_t>(event.xexpose.window)});
            events.exposed.push_back(HWND{static_cast<std::uint32_t>(event.xexpose.window)});
          }
          break;
        case DestroyNotify:
          FailSendsTo(event.xdestroywindow.window);
          break;
        case KeyPress:
        case KeyRelease:
          if (backend_.Owns(event.xkey.window)) {
            for (const MSG& msg : KeyMessages(event.xkey, modifiers_, GetTickCount())) {
              events.posted.push_back(msg);
            }
          }
          break;
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case LeaveNotify:
          if (backend_.Owns(event.xany.window)) {
            for (const MSG& msg : PointerMessages(event, GetTickCount())) {
              events.posted.push_back(msg);
            }
          }
          break;
        case MapNotify:
          Focus(event.xmap.window);
          break;
        default:
          break;
      }
    }
    if (ConnectionLost(display_)) {
      Lose(events);
    }
  }

  bool Lost() const override { return lost(); }

  Display* display() const { return display_; }
  bool lost() const { return lost_ || ConnectionLost(display_); }
  const Atoms& atoms() const { return atoms_; }
  const std::function<void()>& wake() const { return wake_; }

  bool Post(Window target, UINT message, WPARAM wparam, LPARAM lparam) {
    if (lost()) {
      return false;
    }
    {
      ErrorTrap trap(display_);
      if (!HasMarker(display_, target, atoms_) || trap.Failed()) {
        return false;
      }
    }
    XEvent event = MessageEvent(target, atoms_.posted, message, wparam, lparam, 0, 0);
    ErrorTrap trap(display_);
    XSendEvent(display_, target, False, NoEventMask, &event);
    return !trap.Failed();
  }

  bool StartSend(Window target, UINT message, WPARAM wparam, LPARAM lparam,
                 std::shared_ptr<winsys::SendCompletion> completion) {
    if (lost()) {
      return false;
    }
    {
      ErrorTrap trap(display_);
      if (!HasMarker(display_, target, atoms_)) {
        return false;
      }
      // Watch the target, so that its end answers the send with 0.
      XSelectInput(display_, target, StructureNotifyMask);
      if (trap.Failed()) {
        return false;
      }
    }
    std::uint32_t serial;
    do {
      serial = next_serial_++;
    } while (serial == 0 || pending_.contains(serial));
    XEvent event =
        MessageEvent(target, atoms_.sent, message, wparam, lparam, serial, reply_window_);
    ErrorTrap trap(display_);
    XSendEvent(display_, target, False, NoEventMask, &event);
    if (trap.Failed()) {
      return false;
    }
    pending_.emplace(serial, Pending{target, std::move(completion)});
    return true;
  }

 private:
  struct Pending {
    Window target;
    std::shared_ptr<winsys::SendCompletion> completion;
  };

  void HandleClientMessage(const XClientMessageEvent& event, winsys::BackendEvents& events) {
    if (event.format != 32) {
      return;
    }
    const HWND hwnd{static_cast<std::uint32_t>(event.window)};
    if (event.message_type == atoms_.reply) {
      if (event.window != reply_window_) {
        return;
      }
      const auto it = pending_.find(FromWire(event.data.l[0]));
      if (it != pending_.end()) {
        it->second.completion->Complete(static_cast<LRESULT>(FromWire(event.data.l[1])));
        pending_.erase(it);
      }
      return;
    }
    if (event.message_type == atoms_.wm_protocols) {
      // The window manager's close button.
      if (static_cast<Atom>(event.data.l[0]) == atoms_.wm_delete_window &&
          backend_.Owns(event.window)) {
        events.posted.push_back(MSG{hwnd, WM_CLOSE, 0, 0, GetTickCount(), {}});
      }
      return;
    }
    const bool posted = event.message_type == atoms_.posted;
    const bool sent = event.message_type == atoms_.sent;
    if (!posted && !sent) {
      return;
    }
    const UINT message = FromWire(event.data.l[0]);
    const WPARAM wparam = FromWire(event.data.l[1]);
    const LPARAM lparam = static_cast<LPARAM>(FromWire(event.data.l[2]));
    if (posted) {
      if (backend_.Owns(event.window)) {
        events.posted.push_back(MSG{hwnd, message, wparam, lparam, GetTickCount(), {}});
      }
      return;
    }
    const std::uint32_t serial = FromWire(event.data.l[3]);
    const Window reply_to = static_cast<Window>(event.data.l[4]);
    if (reply_to == 0) {
      return;
    }
    auto reply = [channel = replies_, reply_to, serial](LRESULT result) {
      channel->Send(reply_to, serial, result);
    };
    if (!backend_.Owns(event.window)) {
      reply(0);
      return;
    }
    events.sent.push_back(winsys::PendingSend{hwnd, message, wparam, lparam, std::move(reply)});
  }

  // The server is gone with this thread's windows: nobody answers the sends any more, and
  // the answers to sends this thread received have nowhere to go.
  void Lose(winsys::BackendEvents& events) {
    lost_ = true;
    for (auto& [serial, pending] : pending_) {
      pending.completion->Complete(0);
    }
    pending_.clear();
    replies_->Close();
    backend_.ForgetDisplay(display_);
    events.lost = true;
  }

  // A window that takes the focus gets it when it appears (a window manager may give it too).
  void Focus(Window window) {
    if (!backend_.TakesFocus(window)) {
      return;
    }
    ErrorTrap trap(display_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable) {
      XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    }
  }

  void FailSendsTo(Window target) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.target == target) {
        it->second.completion->Complete(0);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }

  X11Backend& backend_;
  Display* const display_;
  const Atoms atoms_;
  const std::function<void()> wake_;
  const std::shared_ptr<ReplyChannel> replies_;
  Window reply_window_ = 0;
  std::uint32_t next_serial_ = 1;
  std::unordered_map<std::uint32_t, Pending> pending_;
  ModifierState modifiers_;
  bool lost_ = false;
};

namespace {

X11Thread& Link(winsys::BackendThread* thread) {
  return static_cast<X11Thread&>(*thread);
}

}  // namespace

X11Backend::~X11Backend() {
  CloseDisplay(first_);
}

std::unique_ptr<winsys::BackendThread> X11Backend::AttachThread(std::function<void()> wake) {
  Display* display = nullptr;
  {
    std::lock_guard lock(mutex_);
    display = std::exchange(first_, nullptr);
  }
  if (!display) {
    display = OpenDisplay(display_name_.c_str());
  }
  if (!display) {
    return nullptr;
  }
  return std::make_unique<X11Thread>(*this, display, std::move(wake));
}

namespace {

// The primary monitor in root window coordinates (RandR 1.5 monitors; the whole screen where
// the server has none).
RECT PrimaryMonitor(Display* display) {
  const int screen = DefaultScreen(display);
  RECT rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XRRQueryExtension(display, &event_base, &error_base) &&
      XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    if (monitors && count > 0) {
      const XRRMonitorInfo* chosen = &monitors[0];
      for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
          chosen = &monitors[i];
          break;
        }
      }
      rect = {chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height};
    }
    if (monitors) {
      XRRFreeMonitors(monitors);
    }
  }
  return rect;
}

// The refresh rate in Hz of the mode of the primary output's CRTC (or of the first CRTC that
// shows a mode), from its pixel clock and totals; the screen configuration's rate where RandR
// 1.2 says nothing; 0 when neither is known (a server without RandR, or a mode without
// timings, as virtual servers have).
int RefreshRateOf(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) ||
      !XRRQueryVersion(display, &major, &minor)) {
    return 0;
  }
  const Window root = DefaultRootWindow(display);
  double rate = 0;
  if (major > 1 || (major == 1 && minor >= 3)) {
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      RRCrtc crtc = None;
      if (const RROutput primary = XRRGetOutputPrimary(display, root); primary != None) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
          crtc = output->crtc;
          XRRFreeOutputInfo(output);
        }
      }
      for (int i = 0; i < resources->ncrtc && rate <= 0; ++i) {
        if (crtc != None && resources->crtcs[i] != crtc) {
          continue;
        }
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info) {
          continue;
        }
        for (int m = 0; m < resources->nmode; ++m) {
          const XRRModeInfo& mode = resources->modes[m];
          if (mode.id != info->mode || mode.hTotal == 0 || mode.vTotal == 0) {
            continue;
          }
          double lines = mode.vTotal;
          if (mode.modeFlags & RR_DoubleScan) {
            lines *= 2;
          }
          if (mode.modeFlags & RR_Interlace) {
            lines /= 2;
          }
          rate = static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
        }
        XRRFreeCrtcInfo(info);
        crtc = None;  // the primary's CRTC had no timings: try the others
      }
      XRRFreeScreenResources(resources);
    }
  }
  if (rate <= 0) {
    if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, root)) {
      rate = XRRConfigCurrentRate(config);
      XRRFreeScreenConfigInfo(config);
    }
  }
  return rate >= 1 && rate < 1000 ? static_cast<int>(rate + 0.5) : 0;
}

// Windows' screen coordinates have the primary monitor's top-left corner at (0, 0), X's the
// root window's: a window's rectangle moves by the primary monitor's origin on its way to X.
RECT ToRootCoordinates(Display* display, const RECT& rect) {
  const RECT monitor = PrimaryMonitor(display);
  return {rect.left + monitor.left, rect.top + monitor.top, rect.right + monitor.left,
          rect.bottom + monitor.top};
}

}  // namespace

HWND X11Backend::CreateTopLevel(winsys::BackendThread* thread, const WindowCreation& creation) {
  X11Thread& link = Link(thread);
  if (link.lost()) {
    return HWND{};
  }
  Display* display = link.display();
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);

  NativeWindow native;
  native.display = display;
  native.atoms = link.atoms();
  native.owner_thread = GetCurrentThreadId();
  native.wake_owner = link.wake();
  // A 32-bit ARGB visual where the server has one, so that the overlay can show per-pixel
  // alpha; the default visual otherwise.
  XVisualInfo info{};
  if (XMatchVisualInfo(display, screen, 32, TrueColor, &info)) {
    native.visual = info.visual;
    native.depth = 32;
    native.colormap = XCreateColormap(display, root, info.visual, AllocNone);
    native.own_colormap = true;
  } else {
    native.visual = DefaultVisual(display, screen);
    native.depth = DefaultDepth(display, screen);
    native.colormap = DefaultColormap(display, screen);
  }

  const RECT rect = ToRootCoordinates(display, creation.rect);
  XSetWindowAttributes attributes{};
  attributes.colormap = native.colormap;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.override_redirect = IsUnmanaged(creation.style) ? True : False;
  // The keyboard and the mouse reach the window as messages (x11_input.h); mapping gives it
  // the focus.
  attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                          ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                          StructureNotifyMask;
  ErrorTrap trap(display);
  native.window = XCreateWindow(
      display, root, rect.left, rect.top,
      static_cast<unsigned>(std::max<LONG>(1, rect.right - rect.left)),
      static_cast<unsigned>(std::max<LONG>(1, rect.bottom - rect.top)), 0, native.depth,
      InputOutput, native.visual,
      CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
  if (native.window != 0) {
    SetClass(display, native.window, creation.class_name);
    x11::SetCaption(display, native.window, native.atoms, creation.caption);
    SetMarker(display, native.window, native.atoms);
    SetPlacementHints(display, native.window, rect, creation.style);
    ApplyStyleProperties(display, native.window, native.atoms, creation.style, creation.ex_style);
    if ((creation.style & DS_MODALFRAME) && creation.parent != HWND{} &&
        creation.parent != HWND_MESSAGE) {
      // A dialog stays above the window it belongs to.
      XSetTransientForHint(display, native.window, static_cast<Window>(creation.parent));
    }
  }
  native.style = creation.style;
  native.ex_style = creation.ex_style;
  // The round trip also makes the window visible to other connections at once.
  if (trap.Failed() || native.window == 0) {
    if (native.window != 0) {
      XDestroyWindow(display, native.window);
    }
    if (native.own_colormap) {
      XFreeColormap(display, native.colormap);
    }
    return HWND{};
  }
  const HWND hwnd{static_cast<std::uint32_t>(native.window)};
  std::lock_guard lock(mutex_);
  windows_[native.window] = std::move(native);
  return hwnd;
}

void X11Backend::DestroyTopLevel(HWND window) {
  NativeWindow native;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(static_cast<Window>(window));
    if (it == windows_.end()) {
      return;
    }
    native = std::move(it->second);
    windows_.erase(it);
  }
  if (ConnectionLost(native.display)) {
    return;  // gone with the server
  }
  XDestroyWindow(native.display, native.window);
  if (native.own_colormap) {
    XFreeColormap(native.display, native.colormap);
  }
  Finish(native);
}

void X11Backend::ApplyStyles(HWND window, DWORD style, DWORD ex_style, bool visible) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = windows_.find(static_cast<Window>(window)); it != windows_.end()) {
      it->second.style = style;
      it->second.ex_style = ex_style;
    }
  }
  const std::optional<NativeWindow> native = Native(window);
  if (!native) {
    return;
  }
  ApplyStyleProperties(native->display, native->window, native->atoms, style, ex_style);
  if (visible && (ex_style & WS_EX_TOPMOST)) {
    XRaiseWindow(native->display, native->window);
  }
  Finish(*native);
}

void X11Backend::SetVisible(HWND window, bool visible, DWORD ex_style) {
  const std::optional<NativeWindow> native = Native(window);
  if (!native) {
    return;
  }
  if (!visible) {
    XWithdrawWindow(native->display, native->window, DefaultScreen(native->display));
  } else if (ex_style & WS_EX_TOPMOST) {
    XMapRaised(native->display, native->window);
  } else {
    XMapWindow(native->display, native->window);
  }
  Finish(*native);
  if (!visible) {
    ReleaseWindowImage(window);  // a hidden overlay keeps no frame buffers
  }
}

void X11Backend::SetBounds(HWND window, const RECT& rect) {
  const std::optional<NativeWindow> native = Native(window);
  if (!native) {
    return;
  }
  const RECT root_rect = ToRootCoordinates(native->display, rect);
  SetPlacementHints(native->display, native->window, root_rect, native->style);
  XMoveResizeWindow(native->display, native->window, root_rect.left, root_rect.top,
                    static_cast<unsigned>(std::max<LONG>(1, root_rect.right - root_rect.left)),
                    static_cast<unsigned>(std::max<LONG>(1, root_rect.bottom - root_rect.top)));
  Finish(*native);
}

void X11Backend::SetCaption(HWND window, std::wstring_view caption) {
  const std::optional<NativeWindow> native = Native(window);
  if (!native) {
    return;
  }
  x11::SetCaption(native->display, native->window, native->atoms, caption);
  Finish(*native);
}

HWND X11Backend::FindForeign(winsys::BackendThread* thread, const wchar_t* class_name,
                             const wchar_t* caption) {
  X11Thread& link = Link(thread);
  if (link.lost()) {
    return HWND{};
  }
  Display* display = link.display();
  ErrorTrap trap(display);
  // Breadth first from the root, three levels deep: top-level windows are children of the
  // root, or of a window manager's frame (sometimes two frames deep).
  std::deque<std::pair<Window, int>> pending{{DefaultRootWindow(display), 0}};
  while (!pending.empty()) {
    const auto [parent, depth] = pending.front();
    pending.pop_front();
    Window root_return = 0;
    Window parent_return = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) {
      continue;
    }
    HWND found{};
    for (unsigned i = 0; i < count && found == HWND{}; ++i) {
      const Window child = children[i];
      if (Matches(class_name, ReadClass(display, child)) &&
          Matches(caption, ReadCaption(display, child, link.atoms()))) {
        found = HWND{static_cast<std::uint32_t>(child)};
      } else if (depth < 2) {
        pending.emplace_back(child, depth + 1);
      }
    }
    if (children) {
      XFree(children);
    }
    if (found != HWND{}) {
      return found;
    }
  }
  return HWND{};
}

bool X11Backend::PostForeign(winsys::BackendThread* thread, HWND window, UINT message,
                             WPARAM wparam, LPARAM lparam) {
  return Link(thread).Post(static_cast<Window>(window), message, wparam, lparam);
}

bool X11Backend::SendForeign(winsys::BackendThread* thread, HWND window, UINT message,
                             WPARAM wparam, LPARAM lparam,
                             std::shared_ptr<winsys::SendCompletion> completion) {
  return Link(thread).StartSend(static_cast<Window>(window), message, wparam, lparam,
                                std::move(completion));
}

SIZE X11Backend::PrimaryMonitorSize(winsys::BackendThread* thread) {
  if (!thread || Link(thread).lost()) {
    return {};
  }
  const RECT monitor = PrimaryMonitor(Link(thread).display());
  return {monitor.right - monitor.left, monitor.bottom - monitor.top};
}

int X11Backend::RefreshRate(winsys::BackendThread* thread) {
  return thread ? RefreshRateOf(Link(thread).display()) : 0;
}

std::optional<NativeWindow> X11Backend::Native(HWND window) const {
  std::optional<NativeWindow> native;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(static_cast<Window>(window));
    if (it != windows_.end()) {
      native = it->second;
    }
  }
  // A window on a lost connection is gone with the server; nothing is done with it any more.
  if (native && ConnectionLost(native->display)) {
    return std::nullopt;
  }
  return native;
}

bool X11Backend::Owns(Window window) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

bool X11Backend::TakesFocus(Window window) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(window);
  return it != windows_.end() && !IsUnmanaged(it->second.style) &&
         !(it->second.ex_style & WS_EX_NOACTIVATE);
}

void X11Backend::ForgetDisplay(Display* display) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [display](const auto& entry) { return entry.second.display == display; });
}

}  // namespace platform::x11

namespace platform::winsys {

std::unique_ptr<WindowBackend> MakeX11Backend(const char* display_name) {
  // The display must open now, so that the choice between X11 and headless is made once.
  Display* first = x11::OpenDisplay(display_name);
  if (!first) {
    return nullptr;
  }
  return std::make_unique<x11::X11Backend>(DisplayString(first), first);
}

}  // namespace platform::winsys
