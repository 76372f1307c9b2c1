#include "platform/user32/x11/x11_window_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

// The segment a connection has attached, kept while the connection lives so that the server
// maps it once rather than for every image. Xlib tells when a connection closes (the server
// then lets go of it by itself), and the record is forgotten.
struct ServerSegment {
  std::unique_ptr<SharedSegment> segment;
  XShmSegmentInfo info{};
  bool refused = false;  // the server cannot take shared memory from this process
};

std::mutex segments_mutex;
std::map<Display*, ServerSegment>& Segments() {
  static auto* const segments = new std::map<Display*, ServerSegment>();  // kept to the end
  return *segments;
}

int ForgetConnection(Display* display, XExtCodes*) {
  std::lock_guard lock(segments_mutex);
  Segments().erase(display);
  return 0;
}

// The connection's segment with room for size bytes, attached to the server; null when shared
// memory cannot be used. Call with the display locked.
ServerSegment* SegmentFor(Display* display, std::size_t size) {
  std::lock_guard lock(segments_mutex);
  auto [it, added] = Segments().try_emplace(display);
  ServerSegment& entry = it->second;
  if (added) {
    XExtCodes* codes = XAddExtension(display);
    if (!codes) {
      Segments().erase(it);
      return nullptr;
    }
    XESetCloseDisplay(display, codes->extension, ForgetConnection);
  }
  if (entry.refused) {
    return nullptr;
  }
  if (entry.segment && entry.segment->size() >= size) {
    return &entry;
  }
  if (entry.segment) {
    XShmDetach(display, &entry.info);
    entry.segment.reset();
  }
  auto segment = std::make_unique<SharedSegment>();
  if (!segment->Create(size)) {
    return nullptr;
  }
  entry.info = XShmSegmentInfo{};
  entry.info.shmid = segment->id();
  entry.info.shmaddr = segment->address();
  entry.info.readOnly = True;
  ErrorTrap trap(display);
  const bool attached = XShmAttach(display, &entry.info) && !trap.Failed();
  if (!attached) {
    entry.refused = true;
    return nullptr;
  }
  entry.segment = std::move(segment);
  return &entry;
}

// 32 bits per pixel with blue in the lowest byte: the premultiplied rows can go as they are.
bool NativeLayout(const WindowAccess& access) {
  return (access.depth == 32 || access.depth == 24) && access.visual->red_mask == 0xFF0000 &&
         access.visual->green_mask == 0x00FF00 && access.visual->blue_mask == 0x0000FF &&
         ImageByteOrder(access.display) == LSBFirst;
}

bool PutShared(const WindowAccess& access, Pixmap pixmap, GC gc, int width, int height,
               const std::function<void(std::uint8_t*, std::size_t)>& fill) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(access.display, &major, &minor, &pixmaps)) {
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  ServerSegment* segment = SegmentFor(access.display, stride * static_cast<std::size_t>(height));
  if (!segment) {
    return false;
  }
  XImage* image =
      XShmCreateImage(access.display, access.visual, static_cast<unsigned>(access.depth), ZPixmap,
                      segment->info.shmaddr, &segment->info, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
  if (!image) {
    return false;
  }
  bool ok =
      image->bits_per_pixel == 32 && static_cast<std::size_t>(image->bytes_per_line) == stride;
  if (ok) {
    fill(reinterpret_cast<std::uint8_t*>(segment->info.shmaddr), stride);
    ErrorTrap trap(access.display);
    XShmPutImage(access.display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    // The round trip also makes sure the server has read the pixels before they change.
    ok = !trap.Failed();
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

void PutPlain(const WindowAccess& access, Pixmap pixmap, GC gc, int width, int height,
              const std::function<void(std::uint8_t*, std::size_t)>& fill) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
  fill(rows.data(), stride);
  if (NativeLayout(access)) {
    XImage* image =
        XCreateImage(access.display, access.visual, static_cast<unsigned>(access.depth), ZPixmap, 0,
                     reinterpret_cast<char*>(rows.data()), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, static_cast<int>(stride));
    if (image) {
      XPutImage(access.display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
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
    const std::uint8_t* p = rows.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += 4) {
      XPutPixel(image, x, y,
                Scale(p[2], v.red_mask) | Scale(p[1], v.green_mask) | Scale(p[0], v.blue_mask) |
                    Scale(p[3], alpha_mask));
    }
  }
  XPutImage(access.display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  image->data = nullptr;
  XDestroyImage(image);
}

}  // namespace

bool ShowWindowImage(HWND window, int width, int height,
                     const std::function<void(std::uint8_t*, std::size_t)>& fill) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  bool ok = false;
  const bool found = WithX11Window(window, [&](const WindowAccess& access) {
    ErrorTrap trap(access.display);
    const Pixmap pixmap =
        XCreatePixmap(access.display, access.window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), static_cast<unsigned>(access.depth));
    GC gc = XCreateGC(access.display, pixmap, 0, nullptr);
    const bool shared = allow_shared_memory.load() && NativeLayout(access) &&
                        PutShared(access, pixmap, gc, width, height, fill);
    if (!shared) {
      PutPlain(access, pixmap, gc, width, height, fill);
    }
    last_used_shared_memory.store(shared);
    XFreeGC(access.display, gc);
    // The window keeps the background; the pixmap itself is no longer needed.
    XSetWindowBackgroundPixmap(access.display, access.window, pixmap);
    XFreePixmap(access.display, pixmap);
    XClearWindow(access.display, access.window);
    ok = !trap.Failed();
  });
  return found && ok;
}

void AllowSharedMemoryImages(bool allow) {
  allow_shared_memory.store(allow);
}

bool LastImageUsedSharedMemory() {
  return last_used_shared_memory.load();
}

}  // namespace platform::x11
