#include "platform/user32/x11/x11_window_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/user32/core/window_attachments.h"
#include "platform/user32/linux/alpha_scaling.h"
#include "platform/user32/x11/x11_error_trap.h"
#include "platform/user32/x11/x11_window_access.h"

// XESetCloseDisplay, the hook Xlib calls when a connection closes, is declared among Xlib's
// internals, which also define min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {
namespace {

std::atomic<bool> allow_shared_memory{true};
std::atomic<bool> last_used_shared_memory{false};
std::atomic<bool> allow_render{true};
std::atomic<bool> last_used_render{false};

// Rows of the image to write: fill(rows, stride).
using RowsFill = ImageFill;

// A shared memory segment. It is marked for removal as soon as it exists, so it goes with the
// process whatever happens, and only the user may read it.
class SharedSegment {
 public:
  SharedSegment() = default;
  ~SharedSegment() {
    if (address_) {
      shmdt(address_);
    }
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  bool Create(std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
      return false;
    }
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
      return false;
    }
    id_ = id;
    address_ = address;
    size_ = size;
    return true;
  }
  int id() const { return id_; }
  char* address() const { return static_cast<char*>(address_); }
  std::size_t size() const { return size_; }

 private:
  int id_ = -1;
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

// What one connection keeps between images: whether the server takes shared memory from this
// process and whether it composites (both asked once), and the segment it has attached, so
// that the server maps it once rather than for every image. Xlib tells when a connection closes
// (the server then lets go of everything by itself), and the record is marked closed and forgotten.
struct Connection {
  bool open = true;  // guarded by connections_mutex
  bool checked = false;
  bool refused = false;         // no MIT-SHM, or the server cannot attach this process's memory
  bool shared_pixmaps = false;  // the server makes pixmaps of shared memory (ZPixmap layout)
  std::unique_ptr<SharedSegment> segment;
  XShmSegmentInfo info{};
  bool render_checked = false;
  XRenderPictFormat* argb = nullptr;  // RENDER's ARGB32; null without RENDER 0.10 (solid fills)
};

std::mutex connections_mutex;
std::map<Display*, std::shared_ptr<Connection>>& Connections() {
  static auto* const connections =
      new std::map<Display*, std::shared_ptr<Connection>>();  // kept to the end
  return *connections;
}

int ForgetConnection(Display* display, XExtCodes*) {
  std::lock_guard lock(connections_mutex);
  const auto it = Connections().find(display);
  if (it != Connections().end()) {
    it->second->open = false;
    Connections().erase(it);
  }
  return 0;
}

// The record of a connection, made on its first image. Call with the display locked.
std::shared_ptr<Connection> ConnectionOf(Display* display) {
  std::lock_guard lock(connections_mutex);
  auto [it, added] = Connections().try_emplace(display);
  if (added) {
    XExtCodes* codes = XAddExtension(display);
    if (!codes) {
      Connections().erase(it);
      return nullptr;
    }
    XESetCloseDisplay(display, codes->extension, ForgetConnection);
    it->second = std::make_shared<Connection>();
  }
  return it->second;
}

// The connection's segment with room for size bytes, attached to the server; false when
// shared memory cannot be used. The first attachment is checked with a round trip of its own;
// a larger segment replaces the old one. Call with the display locked.
void AskServer(Display* display, Connection& connection) {
  if (connection.checked) {
    return;
  }
  connection.checked = true;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  connection.refused = !XShmQueryVersion(display, &major, &minor, &pixmaps);
  connection.shared_pixmaps =
      !connection.refused && pixmaps && XShmPixmapFormat(display) == ZPixmap;
}

void AskRender(Display* display, Connection& connection) {
  if (connection.render_checked) {
    return;
  }
  connection.render_checked = true;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRenderQueryExtension(display, &event_base, &error_base) ||
      !XRenderQueryVersion(display, &major, &minor) || (major == 0 && minor < 10)) {
    return;
  }
  connection.argb = XRenderFindStandardFormat(display, PictStandardARGB32);
}

bool EnsureSegment(Display* display, Connection& connection, std::size_t size) {
  AskServer(display, connection);
  if (connection.refused) {
    return false;
  }
  if (connection.segment && connection.segment->size() >= size) {
    return true;
  }
  if (connection.segment) {
    XShmDetach(display, &connection.info);
    connection.segment.reset();
  }
  auto segment = std::make_unique<SharedSegment>();
  if (!segment->Create(size)) {
    return false;
  }
  connection.info = XShmSegmentInfo{};
  connection.info.shmid = segment->id();
  connection.info.shmaddr = segment->address();
  connection.info.readOnly = True;
  ErrorTrap trap(display);
  if (!XShmAttach(display, &connection.info) || trap.Failed()) {
    connection.refused = true;
    return false;
  }
  connection.segment = std::move(segment);
  return true;
}

// 32 bits per pixel with blue in the lowest byte: the premultiplied rows can go as they are.
bool NativeLayout(const WindowAccess& access) {
  return (access.depth == 32 || access.depth == 24) && access.visual->red_mask == 0xFF0000 &&
         access.visual->green_mask == 0x00FF00 && access.visual->blue_mask == 0x0000FF &&
         ImageByteOrder(access.display) == LSBFirst;
}

// The window's picture format when the server can composite the image onto it: RENDER with
// solid fills, and a 32-bit window whose pixels are laid out as the image's (alpha in the top
// byte). Null otherwise.
XRenderPictFormat* CompositeFormat(const WindowAccess& access, Connection& connection) {
  if (!allow_render.load() || access.depth != 32 || !NativeLayout(access)) {
    return nullptr;
  }
  AskRender(access.display, connection);
  if (!connection.argb) {
    return nullptr;
  }
  XRenderPictFormat* format = XRenderFindVisualFormat(access.display, access.visual);
  if (!format || format->type != PictTypeDirect || format->direct.alpha != 24 ||
      format->direct.alphaMask != 0xFF) {
    return nullptr;
  }
  return format;
}

// source onto destination at the alpha: every byte of the premultiplied source times
// alpha / 255. The source is its own mask with component alpha under a solid source whose four
// channels are the alpha, so each channel is multiplied by it (the server's exact rounding,
// as ScaleBytes'); at 255 a plain copy.
void Composite(Display* display, Picture source, Picture destination, int width, int height,
               std::uint8_t alpha) {
  const auto w = static_cast<unsigned>(width);
  const auto h = static_cast<unsigned>(height);
  if (alpha == 255) {
    XRenderComposite(display, PictOpSrc, source, None, destination, 0, 0, 0, 0, 0, 0, w, h);
    return;
  }
  const auto value = static_cast<unsigned short>(alpha * 257);
  const XRenderColor color{value, value, value, value};
  const Picture solid = XRenderCreateSolidFill(display, &color);
  XRenderComposite(display, PictOpSrc, solid, source, destination, 0, 0, 0, 0, 0, 0, w, h);
  XRenderFreePicture(display, solid);
}

// What a window keeps between images, made again only when the size or the way of showing
// changes: its pixmap and GC, and either
//  - with RENDER: the unscaled image in the pixmap, the pixmap and the window as pictures; a
//    show composites the one onto the other at the alpha (the window's background is None, so
//    the server leaves the window's pixels alone and an exposure is composited again), or
//  - without: the image as shown in the pixmap, which is the window's background, and the
//    unscaled image here (kept) for a change of the alpha.
// Where the server offers it, the pixmap lies in a shared segment of the window's own: the
// image is written straight into it. Released with the window (a window attachment); after its
// connection closed there is nothing left to free.
struct WindowTarget {
  std::shared_ptr<Connection> connection;
  Display* display = nullptr;
  Window window = 0;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;
  bool render = false;
  Picture source = 0;   // the pixmap, with component alpha (a mask per channel)
  Picture painted = 0;  // the window
  std::uint8_t alpha = 255;
  bool shown = false;                      // the last show succeeded: its image is kept
  std::vector<std::uint8_t> rows;          // the image as shown, without shared memory
  std::vector<std::uint8_t> kept;          // the unscaled image, without RENDER
  std::unique_ptr<SharedSegment> segment;  // the pixmap's pixels, when it is a shared one
  XShmSegmentInfo info{};

  WindowTarget() = default;
  WindowTarget(const WindowTarget&) = delete;
  WindowTarget& operator=(const WindowTarget&) = delete;
  ~WindowTarget() { Release(false); }

  bool Open() const {
    std::lock_guard lock(connections_mutex);
    return connection && connection->open;
  }

  // Frees the server's resources. keep_background: the window keeps its last image as its
  // background (composited once into a pixmap that the server keeps while the window uses
  // it), so that it shows it again when it is mapped before the next image.
  void Release(bool keep_background) {
    if (Open() && pixmap) {
      if (render && keep_background && shown && painted) {
        const Pixmap last = XCreatePixmap(display, window, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), 32);
        const Picture picture = XRenderCreatePicture(display, last, connection->argb, 0, nullptr);
        Composite(display, source, picture, width, height, alpha);
        XRenderFreePicture(display, picture);
        XSetWindowBackgroundPixmap(display, window, last);
        XFreePixmap(display, last);
      }
      if (source) {
        XRenderFreePicture(display, source);
      }
      if (painted) {
        XRenderFreePicture(display, painted);
      }
      XFreeGC(display, gc);
      XFreePixmap(display, pixmap);
      if (segment) {
        XShmDetach(display, &info);
      }
    }
    pixmap = 0;
    gc = nullptr;
    source = 0;
    painted = 0;
    shown = false;
    segment.reset();  // the server keeps its own mapping until it has detached
  }

  // A pixmap of the size in a segment of its own; false when the server does not take it.
  bool MakeSharedPixmap(const WindowAccess& access) {
    const std::size_t size = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    auto made = std::make_unique<SharedSegment>();
    if (!made->Create(size)) {
      return false;
    }
    info = XShmSegmentInfo{};
    info.shmid = made->id();
    info.shmaddr = made->address();
    info.readOnly = False;  // a pixmap may be drawn into by the server
    ErrorTrap trap(access.display);
    if (!XShmAttach(access.display, &info)) {
      return false;
    }
    const Pixmap shared = XShmCreatePixmap(
        access.display, access.window, info.shmaddr, &info, static_cast<unsigned>(width),
        static_cast<unsigned>(height), static_cast<unsigned>(access.depth));
    if (trap.Failed() || !shared) {
      if (shared) {
        XFreePixmap(access.display, shared);
      }
      XShmDetach(access.display, &info);
      return false;
    }
    pixmap = shared;
    segment = std::move(made);
    return true;
  }

  // The unscaled image written at the alpha into rows of the image's size.
  RowsFill ScaledFromKept() const {
    return [this](std::uint8_t* to, std::size_t stride) {
      const std::size_t bytes = static_cast<std::size_t>(width) * 4;
      winsys::ScaleRows(kept.data(), to, bytes, bytes, stride, height, alpha);
    };
  }
};

constexpr std::string_view kTargetKey = "x11.window_image";

std::shared_ptr<WindowTarget> TargetOf(HWND window) {
  return std::static_pointer_cast<WindowTarget>(winsys::GetWindowAttachment(window, kTargetKey));
}

// The window's target with a pixmap of the size given, a shared one when want_shared and the
// server makes them (a failure to make one is remembered for the connection), composited when
// format is given.
std::shared_ptr<WindowTarget> TargetFor(HWND window, const WindowAccess& access,
                                        std::shared_ptr<Connection> connection, int width,
                                        int height, bool want_shared, XRenderPictFormat* format) {
  auto target = TargetOf(window);
  if (!target || target->display != access.display || target->connection != connection) {
    target = std::make_shared<WindowTarget>();
    target->connection = std::move(connection);
    target->display = access.display;
    winsys::SetWindowAttachment(window, kTargetKey, target);
  }
  target->window = access.window;
  const bool shared_now = target->segment != nullptr;
  const bool render = format != nullptr;
  if (!target->pixmap || target->width != width || target->height != height ||
      shared_now != (want_shared && target->connection->shared_pixmaps) ||
      target->render != render) {
    target->Release(false);
    target->width = width;
    target->height = height;
    target->render = render;
    if (want_shared && target->connection->shared_pixmaps && !target->MakeSharedPixmap(access)) {
      target->connection->shared_pixmaps = false;  // asked once: the server does not take them
    }
    if (!target->pixmap) {
      target->pixmap =
          XCreatePixmap(access.display, access.window, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), static_cast<unsigned>(access.depth));
    }
    target->gc = XCreateGC(access.display, target->pixmap, 0, nullptr);
    target->rows.clear();
    target->rows.shrink_to_fit();
    target->kept.clear();
    target->kept.shrink_to_fit();
    if (render) {
      XRenderPictureAttributes attributes{};
      attributes.component_alpha = True;
      target->source = XRenderCreatePicture(
          access.display, target->pixmap, target->connection->argb, CPComponentAlpha, &attributes);
      target->painted = XRenderCreatePicture(access.display, access.window, format, 0, nullptr);
      // The composites paint the window: the server is not to paint a background over them.
      XSetWindowBackgroundPixmap(access.display, access.window, None);
    }
  }
  return target;
}

// The image goes into the segment and is put from there; the caller's round trip makes sure
// the server has read it before the segment is written again.
bool PutShared(const WindowAccess& access, Connection& connection, const WindowTarget& target,
               const RowsFill& fill) {
  const std::size_t stride = static_cast<std::size_t>(target.width) * 4;
  if (!EnsureSegment(access.display, connection,
                     stride * static_cast<std::size_t>(target.height))) {
    return false;
  }
  XImage* image =
      XShmCreateImage(access.display, access.visual, static_cast<unsigned>(access.depth), ZPixmap,
                      connection.info.shmaddr, &connection.info,
                      static_cast<unsigned>(target.width), static_cast<unsigned>(target.height));
  if (!image) {
    return false;
  }
  const bool ok =
      image->bits_per_pixel == 32 && static_cast<std::size_t>(image->bytes_per_line) == stride;
  if (ok) {
    fill(reinterpret_cast<std::uint8_t*>(connection.info.shmaddr), stride);
    XShmPutImage(access.display, target.pixmap, target.gc, image, 0, 0, 0, 0,
                 static_cast<unsigned>(target.width), static_cast<unsigned>(target.height), False);
  }
  image->data = nullptr;  // the segment is not the image's to free
  XDestroyImage(image);
  return ok;
}

unsigned long Scale(unsigned value, unsigned long mask) {
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (!((mask >> shift) & 1)) {
    ++shift;
  }
  const unsigned long max = mask >> shift;
  return ((value * max + 127) / 255) << shift;
}

void PutPlain(const WindowAccess& access, WindowTarget& target, const RowsFill& fill) {
  const int width = target.width;
  const int height = target.height;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // Kept between images: fill writes every byte, so the buffer is neither cleared nor made
  // afresh.
  target.rows.resize(stride * static_cast<std::size_t>(height));
  std::uint8_t* rows = target.rows.data();
  fill(rows, stride);
  if (NativeLayout(access)) {
    XImage* image =
        XCreateImage(access.display, access.visual, static_cast<unsigned>(access.depth), ZPixmap, 0,
                     reinterpret_cast<char*>(rows), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, static_cast<int>(stride));
    if (image) {
      XPutImage(access.display, target.pixmap, target.gc, image, 0, 0, 0, 0,
                static_cast<unsigned>(width), static_cast<unsigned>(height));
      image->data = nullptr;
      XDestroyImage(image);
    }
    return;
  }
  // Any other visual: pixel by pixel through its masks (alpha in the bits the colour leaves).
  XImage* image =
      XCreateImage(access.display, access.visual, static_cast<unsigned>(access.depth), ZPixmap, 0,
                   nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) {
    return;
  }
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * height);
  image->data = data.data();
  const Visual& v = *access.visual;
  const unsigned long depth_mask = access.depth >= 32 ? 0xFFFFFFFFul : ((1ul << access.depth) - 1);
  const unsigned long alpha_mask = depth_mask & ~(v.red_mask | v.green_mask | v.blue_mask);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = rows + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 4) {
      XPutPixel(image, x, y,
                Scale(p[2], v.red_mask) | Scale(p[1], v.green_mask) | Scale(p[0], v.blue_mask) |
                    Scale(p[3], alpha_mask));
    }
  }
  XPutImage(access.display, target.pixmap, target.gc, image, 0, 0, 0, 0,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  image->data = nullptr;
  XDestroyImage(image);
}

// The image into the target's pixmap: written into it where it is a shared one, else through
// the connection's segment where may_share, else in the request stream. True when it went
// through shared memory.
bool Upload(const WindowAccess& access, Connection& connection, WindowTarget& target,
            bool may_share, const RowsFill& fill) {
  if (target.segment) {
    fill(reinterpret_cast<std::uint8_t*>(target.info.shmaddr),
         static_cast<std::size_t>(target.width) * 4);
    return true;
  }
  if (may_share && PutShared(access, connection, target, fill)) {
    return true;
  }
  PutPlain(access, target, fill);
  return false;
}

// The kept image onto the window at the target's alpha: composited, or (without RENDER) the
// pixmap, which holds it as shown, made the window's background and the window cleared to it.
void Paint(const WindowAccess& access, const WindowTarget& target) {
  if (target.render) {
    Composite(access.display, target.source, target.painted, target.width, target.height,
              target.alpha);
    return;
  }
  // The window shows the pixmap as its background, so the server repaints it on exposure.
  XSetWindowBackgroundPixmap(access.display, access.window, target.pixmap);
  XClearWindow(access.display, access.window);
}

bool MayShare(const WindowAccess& access) {
  return allow_shared_memory.load() && NativeLayout(access);
}

}  // namespace

// One round trip per image: the requests (put, composite or background and clear) go out
// together and one XSync at the end both reports an error and makes sure the server has read
// shared memory.
bool ShowWindowImage(HWND window, int width, int height, std::uint8_t alpha,
                     const ImageFill& fill) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  bool ok = false;
  const bool found = WithX11Window(window, [&](const WindowAccess& access) {
    const std::shared_ptr<Connection> connection = ConnectionOf(access.display);
    if (!connection) {
      return;
    }
    ErrorTrap trap(access.display);
    const bool may_share = MayShare(access);
    if (may_share) {
      AskServer(access.display, *connection);
    }
    XRenderPictFormat* format = CompositeFormat(access, *connection);
    const std::shared_ptr<WindowTarget> target =
        TargetFor(window, access, connection, width, height, may_share, format);
    target->alpha = alpha;
    bool shared = false;
    if (target->render) {
      // The server applies the alpha: the image goes as it is.
      shared = Upload(access, *connection, *target, may_share, fill);
    } else {
      const std::size_t stride = static_cast<std::size_t>(width) * 4;
      target->kept.resize(stride * static_cast<std::size_t>(height));
      fill(target->kept.data(), stride);
      shared = Upload(access, *connection, *target, may_share, target->ScaledFromKept());
    }
    last_used_shared_memory.store(shared);
    last_used_render.store(target->render);
    Paint(access, *target);
    ok = !trap.Failed();
    target->shown = ok;
    if (!ok) {
      target->Release(false);  // made afresh next time (the window or its size may have changed)
    }
  });
  return found && ok;
}

// With RENDER no pixels travel: one composite and the round trip.
bool ShowWindowImageAlpha(HWND window, std::uint8_t alpha, int width, int height) {
  const auto target = TargetOf(window);
  if (!target) {
    return false;
  }
  bool ok = false;
  WithX11Window(window, [&](const WindowAccess& access) {
    if (target->display != access.display || !target->shown || !target->pixmap ||
        (width > 0 && width != target->width) || (height > 0 && height != target->height)) {
      return;
    }
    ErrorTrap trap(access.display);
    target->alpha = alpha;
    if (!target->render) {
      const bool shared =
          Upload(access, *target->connection, *target, MayShare(access), target->ScaledFromKept());
      last_used_shared_memory.store(shared);
    }
    last_used_render.store(target->render);
    Paint(access, *target);
    ok = !trap.Failed();
    target->shown = ok;
    if (!ok) {
      target->Release(false);
    }
  });
  return ok;
}

void RepaintWindowImage(HWND window) {
  const auto target = TargetOf(window);
  if (!target || !target->render || !target->shown || !target->pixmap || !target->Open()) {
    return;
  }
  // On the window's own thread, from its event pump: the requests go out with its next read.
  Composite(target->display, target->source, target->painted, target->width, target->height,
            target->alpha);
}

void ReleaseWindowImage(HWND window) {
  const auto target = TargetOf(window);
  if (!target) {
    return;
  }
  WithX11Window(window, [&](const WindowAccess& access) {
    if (target->display == access.display) {
      target->Release(true);
      target->rows.clear();
      target->rows.shrink_to_fit();
      target->kept.clear();
      target->kept.shrink_to_fit();
    }
  });
}

void AllowSharedMemoryImages(bool allow) {
  allow_shared_memory.store(allow);
}

bool LastImageUsedSharedMemory() {
  return last_used_shared_memory.load();
}

void AllowRenderImages(bool allow) {
  allow_render.store(allow);
}

bool LastImageUsedRender() {
  return last_used_render.load();
}

}  // namespace platform::x11
