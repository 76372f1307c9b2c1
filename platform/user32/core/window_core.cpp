/*
 * Keeps this process's windows in a table keyed by handle and gives every thread that calls
 * CurrentQueue its own ThreadQueue, found through a thread-local cache. A window belongs to the
 * thread that created it: its handler runs only there, and other threads reach it by Send, which
 * queues a PendingSend and pumps the caller's own queue until the reply comes. Top-level windows
 * and messages to other programs' windows go through the backend, over a link per thread opened on
 * first need; PumpLink moves what that link received into the queue before each poll. When a
 * thread ends, its exit hook removes its queue and its windows.
 */
#include "platform/user32/core/window_core.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/kernel32/clock.h"
#include "platform/kernel32/process.h"
#include "platform/user32/core/thread_exit.h"
#include "platform/user32/system_events.h"

namespace platform::winsys {

// A window's state, shared by the table and by callers that found it; hwnd, thread_id, queue and
// message_only are set once in Create before the window enters the table, so they are read without
// the lock.
struct CoreWindowSystem::Window {
  HWND hwnd{};
  DWORD thread_id = 0;
  std::shared_ptr<ThreadQueue> queue;
  bool message_only = false;
  // Guarded by the system's mutex_:
  WindowHandler* handler = nullptr;
  // Cleared when the window leaves the table, so that a caller still holding the pointer no longer
  // reaches the handler or adds attachments.
  bool alive = true;
  // Set on entry to Destroy so that a Destroy called again from the WM_DESTROY or WM_NCDESTROY
  // handler returns at once.
  bool destroying = false;
  std::wstring class_name;
  std::wstring caption;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};
  // Null for message-only windows, whatever the creator passed.
  HWND parent{};
  LONG id = 0;
  LONG user_data = 0;
  // Whether update holds a pending area; update is not read while this is false.
  bool invalid = false;
  RECT update{};
  // std::less<> lets lookups take a std::string_view key without building a std::string.
  std::map<std::string, std::shared_ptr<void>, std::less<>> attachments;
};

// Lets a thread that ends tell the system it used, if that system still exists.
class CoreWindowSystem::Lifeline {
 public:
  // Ends the calling of owner_ once the system is being destroyed.
  explicit Lifeline(CoreWindowSystem* owner) : owner_(owner) {}
  // Because Detach takes the same mutex, the system's destructor waits for a ThreadEnded already
  // running, and none starts afterwards.
  void Detach() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }
  void ThreadEnded(DWORD thread_id) {
    std::lock_guard lock(mutex_);
    if (owner_) {
      owner_->ThreadEnded(thread_id);
    }
  }

 private:
  std::mutex mutex_;
  CoreWindowSystem* owner_;
};

namespace {

// A wait for a timer is cut into slices of at most this length: the clock may be a test's fake
// clock, which moves on without waking anyone.
constexpr int kTimerWaitSlice = 100;

// A null pattern matches every name; otherwise the comparison ignores case.
bool Matches(const wchar_t* wanted, const std::wstring& actual) {
  return !wanted || EqualsIgnoreCase(std::wstring_view(wanted), actual);
}

// True when outer contains inner entirely, edges included.
bool Covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The smallest rectangle holding both: {0,0,10,10} and {5,5,20,20} give {0,0,20,20}.
RECT Union(const RECT& a, const RECT& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The window rectangle moved to the origin: {100,50,400,250} gives {0,0,300,200}.
RECT ClientRect(const RECT& window) {
  return {0, 0, window.right - window.left, window.bottom - window.top};
}

// Starts at 1, so an empty cache, whose serial is 0, never matches a system.
std::atomic<std::uint64_t> next_system_serial{1};

// The calling thread's queue in the system with the serial given: every message poll asks
// for it, and the cache spares the lock and the table of queues.
struct CachedQueue {
  std::uint64_t system_serial = 0;
  std::weak_ptr<ThreadQueue> queue;
};
// One entry per thread: a thread that uses a second system replaces the entry and takes the slow
// path when it comes back to the first.
thread_local CachedQueue cached_queue;

}  // namespace

CoreWindowSystem::CoreWindowSystem(std::unique_ptr<WindowBackend> backend)
    : backend_(std::move(backend)),
      lifeline_(std::make_shared<Lifeline>(this)),
      serial_(next_system_serial.fetch_add(1)) {}

// Only the lifeline is detached here; queues and windows of threads still running go with the
// members.
CoreWindowSystem::~CoreWindowSystem() {
  lifeline_->Detach();
}

std::shared_ptr<CoreWindowSystem::Window> CoreWindowSystem::FindLocal(HWND window) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<ThreadQueue> CoreWindowSystem::CurrentQueue() {
  // The weak pointer also misses once the queue was closed and dropped, which sends the thread to
  // the table again.
  if (cached_queue.system_serial == serial_) {
    if (std::shared_ptr<ThreadQueue> queue = cached_queue.queue.lock()) {
      return queue;
    }
  }
  const DWORD thread_id = GetCurrentThreadId();
  std::lock_guard lock(mutex_);
  // operator[] adds an empty slot for a thread seen for the first time, filled just below.
  std::shared_ptr<ThreadQueue>& queue = queues_[thread_id];
  cached_queue = {};
  if (!queue) {
    queue = std::make_shared<ThreadQueue>(thread_id);
    // When the thread ends, the system, if it still exists, closes the thread's queue.
    ThisThreadExitList().Add(lifeline_, [weak = std::weak_ptr<Lifeline>(lifeline_), thread_id] {
      if (const auto alive = weak.lock()) {
        alive->ThreadEnded(thread_id);
      }
    });
  }
  cached_queue = {serial_, queue};
  return queue;
}

BackendThread* CoreWindowSystem::CurrentLink(const std::shared_ptr<ThreadQueue>& queue) {
  // The headless backend needs no link, and every caller then gets null.
  if (!backend_->NeedsThreadLink()) {
    return nullptr;
  }
  // A failed AttachThread leaves the link null, so the next call tries again.
  if (!queue->link()) {
    // The wake callback holds the queue weakly, so the link does not keep the queue alive; it
    // wakes a thread blocked in Wait when the link has something.
    queue->set_link(backend_->AttachThread([weak = std::weak_ptr<ThreadQueue>(queue)] {
      if (const auto alive = weak.lock()) {
        alive->Wake();
      }
    }));
  }
  return queue->link();
}

LRESULT CoreWindowSystem::CallHandler(const std::shared_ptr<Window>& window, UINT message,
                                      WPARAM wparam, LPARAM lparam) {
  WindowHandler* handler;
  {
    std::lock_guard lock(mutex_);
    // The handler is read under the lock but called outside it, so it may call back into this
    // system; a window already destroyed yields 0.
    handler = window->alive ? window->handler : nullptr;
  }
  return handler ? handler->WindowProc(window->hwnd, message, wparam, lparam) : 0;
}

LRESULT CoreWindowSystem::Notify(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam,
                                 LPARAM lparam) {
  if (window->thread_id == GetCurrentThreadId()) {
    return CallHandler(window, message, wparam, lparam);
  }
  return Send(window->hwnd, message, wparam, lparam);
}

HWND CoreWindowSystem::Create(const WindowCreation& creation, WindowHandler* handler) {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const bool message_only = creation.parent == HWND_MESSAGE;
  // The window is made hidden and shown afterwards through Show, so WM_SHOWWINDOW, the backend's
  // visibility and the first invalidation follow the same path as for a later show.
  WindowCreation hidden = creation;
  hidden.style &= ~WS_VISIBLE;
  HWND hwnd{};
  if (message_only) {
    // Message-only windows take handles with the top bit set, which X never gives out.
    std::lock_guard lock(mutex_);
    do {
      // The mask keeps the counter in 31 bits, so after wrapping the loop goes on past the
      // top-bit-only value, handles still in use and the special handle values.
      hwnd = HWND{0x80000000u | (next_message_only_++ & 0x7FFFFFFFu)};
    } while (hwnd == HWND{0x80000000u} || windows_.contains(hwnd) || hwnd == HWND_TOPMOST ||
             hwnd == HWND_NOTOPMOST || hwnd == HWND_MESSAGE);
  } else {
    BackendThread* link = CurrentLink(queue);
    // With a backend that needs a link, no link means the display cannot be reached, and creation
    // fails.
    if (backend_->NeedsThreadLink() && !link) {
      return HWND{};
    }
    hwnd = backend_->CreateTopLevel(link, hidden);
    if (hwnd == HWND{}) {
      return HWND{};
    }
  }
  auto window = std::make_shared<Window>();
  window->hwnd = hwnd;
  window->thread_id = queue->thread_id();
  window->queue = queue;
  window->message_only = message_only;
  window->handler = handler;
  window->class_name = creation.class_name;
  window->caption = creation.caption;
  window->style = hidden.style;
  window->ex_style = creation.ex_style;
  window->rect = creation.rect;
  window->parent = message_only ? HWND{} : creation.parent;
  {
    std::lock_guard lock(mutex_);
    // The window enters the table before WM_CREATE so that the handler can already query and
    // change it through its handle.
    windows_[hwnd] = window;
  }
  // A handler that answers WM_CREATE with -1 refuses creation: the window is destroyed again and
  // null is returned.
  if (static_cast<LRESULT>(CallHandler(window, WM_CREATE, 0, 0)) == -1) {
    Destroy(hwnd);
    return HWND{};
  }
  if (creation.style & WS_VISIBLE) {
    Show(hwnd, SW_SHOW);
  }
  return hwnd;
}

bool CoreWindowSystem::Destroy(HWND hwnd) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  // Only the owner thread may destroy a window; other threads get false.
  if (!window || window->thread_id != GetCurrentThreadId()) {
    return false;
  }
  bool visible;
  {
    std::lock_guard lock(mutex_);
    if (window->destroying) {
      return true;
    }
    window->destroying = true;
    visible = window->style & WS_VISIBLE;
  }
  if (visible && !window->message_only) {
    // Hidden first, so the screen does not show the window while its handlers run their
    // destruction.
    backend_->SetVisible(hwnd, false, 0);
  }
  CallHandler(window, WM_DESTROY, 0, 0);
  CallHandler(window, WM_NCDESTROY, 0, 0);
  std::map<std::string, std::shared_ptr<void>, std::less<>> attachments;
  {
    std::lock_guard lock(mutex_);
    // The window leaves the table only after WM_NCDESTROY, so handlers of both messages can still
    // use the handle.
    windows_.erase(hwnd);
    window->alive = false;
    window->handler = nullptr;
    // The attachments are moved into a local map and destroyed after the lock is released, so
    // their destructors run without mutex_.
    attachments.swap(window->attachments);
  }
  window->queue->KillTimers(hwnd);
  window->queue->ClearPaint(hwnd);
  if (!window->message_only) {
    // Timers and pending paint are dropped before the backend window goes, so no WM_TIMER or
    // WM_PAINT arrives for the handle afterwards.
    backend_->DestroyTopLevel(hwnd);
  }
  return true;
}

bool CoreWindowSystem::IsWindow(HWND window) {
  return FindLocal(window) != nullptr;
}

LRESULT CoreWindowSystem::DefaultProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      // The default answer to WM_CLOSE destroys the window; to WM_PAINT it validates the whole
      // update area, so the paint request is not raised again.
      Destroy(window);
      return 0;
    case WM_PAINT:
      Validate(window, nullptr);
      return 0;
    default:
      return 0;
  }
}

bool CoreWindowSystem::Show(HWND hwnd, int command) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  // Every command other than SW_HIDE counts as showing, SW_SHOWNA included.
  const bool show = command != SW_HIDE;
  bool was;
  {
    std::lock_guard lock(mutex_);
    was = window->style & WS_VISIBLE;
  }
  // Message-only windows never change visibility, and a window already in the state asked for
  // receives no message; both return the previous state.
  if (window->message_only || was == show) {
    return was;
  }
  // The notice comes before the change, through Send when another thread owns the window.
  Notify(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  DWORD ex_style;
  {
    std::lock_guard lock(mutex_);
    // The handler of WM_SHOWWINDOW may have destroyed the window, and then nothing more is done.
    if (!window->alive) {
      return was;
    }
    window->style = show ? (window->style | WS_VISIBLE) : (window->style & ~WS_VISIBLE);
    ex_style = window->ex_style;
  }
  backend_->SetVisible(hwnd, show, ex_style);
  if (show) {
    // A window that appears needs painting in full; one that disappears drops its pending paint,
    // though its update area stays invalid.
    Invalidate(hwnd, nullptr);
  } else {
    window->queue->ClearPaint(hwnd);
  }
  return was;
}

bool CoreWindowSystem::IsVisible(HWND hwnd) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  std::lock_guard lock(mutex_);
  return window && (window->style & WS_VISIBLE);
}

bool CoreWindowSystem::SetPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height,
                              UINT flags) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  bool moved = false;
  bool resized = false;
  bool restyled = false;
  RECT rect;
  DWORD style;
  DWORD ex_style;
  {
    std::lock_guard lock(mutex_);
    RECT next = window->rect;
    const LONG old_width = next.right - next.left;
    const LONG old_height = next.bottom - next.top;
    // Example: rect {10,10,110,60}, x 20, y 30 with SWP_NOSIZE gives {20,30,120,80}: moved, not
    // resized.
    if (!(flags & SWP_NOMOVE)) {
      next = {x, y, x + old_width, y + old_height};
    }
    if (!(flags & SWP_NOSIZE)) {
      // A negative width or height counts as 0.
      next.right = next.left + std::max(width, 0);
      next.bottom = next.top + std::max(height, 0);
    }
    moved = next.left != window->rect.left || next.top != window->rect.top;
    resized = next.right - next.left != old_width || next.bottom - next.top != old_height;
    window->rect = next;
    // Only HWND_TOPMOST and HWND_NOTOPMOST change anything here: they set or clear WS_EX_TOPMOST,
    // and every other z-order value is ignored.
    if (!(flags & SWP_NOZORDER) &&
        (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST)) {
      const DWORD ex = insert_after == HWND_TOPMOST ? (window->ex_style | WS_EX_TOPMOST)
                                                    : (window->ex_style & ~WS_EX_TOPMOST);
      restyled = ex != window->ex_style;
      window->ex_style = ex;
    }
    rect = next;
    style = window->style;
    ex_style = window->ex_style;
  }
  // The backend is called after the lock is released, and only for what changed.
  if (!window->message_only) {
    if (moved || resized) {
      backend_->SetBounds(hwnd, rect);
    }
    if (restyled) {
      backend_->ApplyStyles(hwnd, style, ex_style, style & WS_VISIBLE);
    }
  }
  if (flags & SWP_SHOWWINDOW) {
    Show(hwnd, SW_SHOWNA);
  } else if (flags & SWP_HIDEWINDOW) {
    Show(hwnd, SW_HIDE);
  }
  // Only a change of size invalidates the window; a pure move does not.
  if (resized && !(flags & SWP_NOREDRAW)) {
    Invalidate(hwnd, nullptr);
  }
  return true;
}

bool CoreWindowSystem::GetRect(HWND hwnd, RECT* rect) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window || !rect) {
    return false;
  }
  // The lock keeps a concurrent SetPos from being read half-written.
  std::lock_guard lock(mutex_);
  *rect = window->rect;
  return true;
}

LONG CoreWindowSystem::GetLong(HWND hwnd, int index) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return 0;
  }
  std::lock_guard lock(mutex_);
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->ex_style);
    case GWL_ID:
      return window->id;
    case GWLP_USERDATA:
      return window->user_data;
    default:
      // Other indices, and any window of another program, read as 0.
      return 0;
  }
}

LONG CoreWindowSystem::SetLong(HWND hwnd, int index, LONG value) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return 0;
  }
  LONG previous = 0;
  bool restyled = false;
  DWORD style;
  DWORD ex_style;
  {
    std::lock_guard lock(mutex_);
    switch (index) {
      case GWL_STYLE: {
        previous = static_cast<LONG>(window->style);
        // GWL_STYLE cannot change visibility: the WS_VISIBLE bit of the value is dropped and the
        // current one kept, so showing and hiding go only through Show or SetPos.
        const DWORD next = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (window->style & WS_VISIBLE);
        restyled = next != window->style;
        window->style = next;
        break;
      }
      case GWL_EXSTYLE:
        previous = static_cast<LONG>(window->ex_style);
        restyled = static_cast<DWORD>(value) != window->ex_style;
        window->ex_style = static_cast<DWORD>(value);
        break;
      case GWL_ID:
        previous = std::exchange(window->id, value);
        break;
      case GWLP_USERDATA:
        previous = std::exchange(window->user_data, value);
        break;
      default:
        // An index not handled changes nothing and returns 0.
        return 0;
    }
    style = window->style;
    ex_style = window->ex_style;
  }
  // Only a real change of style reaches the backend, with the visibility taken from the stored
  // style.
  if (restyled && !window->message_only) {
    backend_->ApplyStyles(hwnd, style, ex_style, style & WS_VISIBLE);
  }
  return previous;
}

bool CoreWindowSystem::SetText(HWND hwnd, std::wstring_view text) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // The caption is kept even for message-only windows, which Find and GetText still read.
    window->caption = text;
  }
  if (!window->message_only) {
    backend_->SetCaption(hwnd, text);
  }
  return true;
}

std::wstring CoreWindowSystem::GetText(HWND hwnd) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  std::lock_guard lock(mutex_);
  return window ? window->caption : std::wstring();
}

std::wstring CoreWindowSystem::GetClass(HWND hwnd) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  std::lock_guard lock(mutex_);
  return window ? window->class_name : std::wstring();
}

HWND CoreWindowSystem::Find(const wchar_t* class_name, const wchar_t* caption) {
  {
    std::lock_guard lock(mutex_);
    // The table is ordered by handle, so the lowest matching handle wins; message-only windows are
    // never found.
    for (const auto& [hwnd, window] : windows_) {
      if (!window->message_only && Matches(class_name, window->class_name) &&
          Matches(caption, window->caption)) {
        return hwnd;
      }
    }
  }
  // Without a link no window of another program can be searched.
  if (!backend_->NeedsThreadLink()) {
    return HWND{};
  }
  BackendThread* link = CurrentLink(CurrentQueue());
  return link ? backend_->FindForeign(link, class_name, caption) : HWND{};
}

DWORD CoreWindowSystem::OwnerThread(HWND hwnd, DWORD* process_id) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  // A local window belongs to this process; an unknown handle yields 0 for both thread and
  // process.
  if (process_id) {
    *process_id = window ? GetCurrentProcessId() : 0;
  }
  return window ? window->thread_id : 0;
}

bool CoreWindowSystem::Invalidate(HWND hwnd, const RECT* rect) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  bool visible;
  {
    std::lock_guard lock(mutex_);
    // A null rect means the whole client area; the area is added to any pending one as a single
    // bounding rectangle.
    const RECT area = rect ? *rect : ClientRect(window->rect);
    window->update = window->invalid ? Union(window->update, area) : area;
    window->invalid = true;
    visible = window->style & WS_VISIBLE;
  }
  // A hidden or message-only window only collects the area; no WM_PAINT is requested until a show
  // invalidates it again.
  if (visible && !window->message_only) {
    window->queue->MarkPaint(hwnd);
  }
  return true;
}

bool CoreWindowSystem::Validate(HWND hwnd, const RECT* rect) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  bool still_invalid;
  {
    std::lock_guard lock(mutex_);
    // The update area is kept as one rectangle, so only a rectangle that covers it all
    // validates it.
    if (!rect || Covers(*rect, window->update)) {
      window->invalid = false;
    }
    still_invalid = window->invalid;
  }
  if (!still_invalid) {
    window->queue->ClearPaint(hwnd);
  }
  return true;
}

bool CoreWindowSystem::GetUpdateRect(HWND hwnd, RECT* rect) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  std::lock_guard lock(mutex_);
  if (rect) {
    *rect = window->invalid ? window->update : RECT{};
  }
  return window->invalid;
}

bool CoreWindowSystem::UpdateNow(HWND hwnd) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  bool paint;
  {
    std::lock_guard lock(mutex_);
    // Paints at once only a visible window with a pending area, by a direct call on the owner
    // thread and a send otherwise.
    paint = window->invalid && (window->style & WS_VISIBLE);
  }
  if (paint) {
    Notify(window, WM_PAINT, 0, 0);
  }
  return true;
}

SIZE CoreWindowSystem::PrimaryMonitorSize() {
  // Without a needed link the backend is still asked, with a null link.
  BackendThread* link = backend_->NeedsThreadLink() ? CurrentLink(CurrentQueue()) : nullptr;
  return backend_->PrimaryMonitorSize(link);
}

bool CoreWindowSystem::Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == HWND{}) {
    // A null handle posts to the calling thread, like PostThreadMessage.
    return PostThread(GetCurrentThreadId(), message, wparam, lparam);
  }
  if (hwnd == HWND_BROADCAST) {
    // Broadcasts are refused.
    return false;
  }
  if (const std::shared_ptr<Window> window = FindLocal(hwnd)) {
    // Each posted message carries the tick count at the time of posting.
    return window->queue->Post(MSG{hwnd, message, wparam, lparam, GetTickCount(), {}});
  }
  if (!backend_->NeedsThreadLink()) {
    return false;
  }
  BackendThread* link = CurrentLink(CurrentQueue());
  return link && backend_->PostForeign(link, hwnd, message, wparam, lparam);
}

std::shared_ptr<SendCompletion> CoreWindowSystem::MakeCompletion(
    const std::shared_ptr<ThreadQueue>& waiter) {
  // The callback holds the waiter's queue weakly and wakes it, so a thread blocked in WaitForReply
  // looks at the completion again.
  return std::make_shared<SendCompletion>([weak = std::weak_ptr<ThreadQueue>(waiter)] {
    if (const auto queue = weak.lock()) {
      queue->Wake();
    }
  });
}

LRESULT CoreWindowSystem::Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (const std::shared_ptr<Window> window = FindLocal(hwnd)) {
    // On the owner thread a send is a plain call to the handler, with no queueing.
    if (window->thread_id == GetCurrentThreadId()) {
      return CallHandler(window, message, wparam, lparam);
    }
    const std::shared_ptr<ThreadQueue> me = CurrentQueue();
    const std::shared_ptr<SendCompletion> completion = MakeCompletion(me);
    PendingSend send{hwnd, message, wparam, lparam,
                     [completion](LRESULT result) { completion->Complete(result); }};
    // PushSent hands the send back when the target queue no longer accepts it, and the answer is
    // then 0.
    if (window->queue->PushSent(std::move(send))) {
      return 0;  // the window's thread has ended
    }
    return WaitForReply(me, completion);
  }
  // An unknown handle without a backend link answers 0, as does a failed foreign send below.
  if (!backend_->NeedsThreadLink()) {
    return 0;
  }
  const std::shared_ptr<ThreadQueue> me = CurrentQueue();
  BackendThread* link = CurrentLink(me);
  if (!link) {
    return 0;
  }
  const std::shared_ptr<SendCompletion> completion = MakeCompletion(me);
  if (!backend_->SendForeign(link, hwnd, message, wparam, lparam, completion)) {
    return 0;
  }
  return WaitForReply(me, completion);
}

LRESULT CoreWindowSystem::WaitForReply(const std::shared_ptr<ThreadQueue>& queue,
                                       const std::shared_ptr<SendCompletion>& completion) {
  LRESULT result = 0;
  // Done is asked again after the pump and before sleeping, so a reply that came in meanwhile does
  // not cost a wait.
  while (!completion->Done(&result)) {
    PumpLink(*queue);
    // While waiting, the thread serves what others send to it, so that a chain of sends that
    // comes back to this thread is answered instead of waiting forever.
    if (std::optional<PendingSend> send = queue->TakeSent()) {
      Serve(std::move(*send));
      continue;
    }
    if (completion->Done(&result)) {
      break;
    }
    BackendThread* link = queue->link();
    // A timeout of -1 is used here; the completion's callback or the link's descriptor ends the
    // wait.
    queue->Wait(-1, {link ? link->WaitFd() : -1});
  }
  return result;
}

void CoreWindowSystem::Serve(PendingSend send) {
  // The sender is answered even when the handler throws, so it never waits forever.
  struct AnswerOnce {
    PendingSend& send;
    bool answered = false;
    void operator()(LRESULT result) {
      answered = true;
      send.reply(result);
    }
    ~AnswerOnce() {
      if (!answered) {
        send.reply(0);
      }
    }
  } answer{send};
  // The window may have been destroyed, or belong to another thread, since the send was queued;
  // the sender then gets 0 and no handler runs.
  const std::shared_ptr<Window> window = FindLocal(send.hwnd);
  LRESULT result = 0;
  if (window && window->thread_id == GetCurrentThreadId()) {
    result = CallHandler(window, send.message, send.wparam, send.lparam);
  }
  answer(result);
}

void CoreWindowSystem::PumpLink(ThreadQueue& queue) {
  BackendThread* link = queue.link();
  if (!link) {
    return;
  }
  BackendEvents events;
  link->Pump(events);
  // Messages of other programs are queued in the order the link gave them, before sends, exposures
  // and loss are handled.
  for (const MSG& msg : events.posted) {
    queue.Post(msg);
  }
  for (PendingSend& send : events.sent) {
    if (std::optional<PendingSend> refused = queue.PushSent(std::move(send))) {
      // A send the queue refuses is answered 0 at once, so its sender is not left waiting.
      refused->reply(0);
    }
  }
  for (const HWND window : events.exposed) {
    // Each exposed window is invalidated in full and so gets a WM_PAINT.
    Invalidate(window, nullptr);
  }
  if (events.lost) {
    queue.MarkLinkLost();
  }
}

void CoreWindowSystem::EndSessionIfLinkLost(ThreadQueue& queue) {
  // TakeLinkLost clears the mark, so the quit is posted once for each loss.
  if (!queue.TakeLinkLost()) {
    return;
  }
  // Outside any wait for a reply and outside the backend: the handlers may send and post.
  if (!session_ended_.exchange(true)) {
    DeliverSystemEvent(SystemEvent::SessionEnding);
  }
  queue.PostQuit(kDisplayLostExitCode);
}

void CoreWindowSystem::PumpAndServe(ThreadQueue& queue) {
  // A handler may read events of the connection into Xlib's buffer, where a wait on the
  // connection would not see them; so the link is looked at again after any handler ran.
  bool served;
  do {
    PumpLink(queue);
    served = false;
    while (std::optional<PendingSend> send = queue.TakeSent()) {
      Serve(std::move(*send));
      served = true;
    }
  } while (served);
}

// A thread that has never asked for its queue has none, and the post fails.
bool CoreWindowSystem::PostThread(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard lock(mutex_);
    const auto it = queues_.find(thread_id);
    if (it == queues_.end()) {
      return false;
    }
    queue = it->second;
  }
  return queue->Post(MSG{HWND{}, message, wparam, lparam, GetTickCount(), {}});
}

void CoreWindowSystem::PostQuit(int exit_code) {
  CurrentQueue()->PostQuit(exit_code);
}

BOOL CoreWindowSystem::Get(MSG* msg, HWND window, UINT first, UINT last) {
  if (!msg) {
    // A null msg is an error, -1, as with GetMessage; WM_QUIT returns 0 and every other message 1.
    return -1;
  }
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const MessageFilter filter{window, first, last};
  for (;;) {
    PumpAndServe(*queue);
    EndSessionIfLinkLost(*queue);
    if (queue->Take(msg, filter, true, GetTickCount())) {
      return msg->message == WM_QUIT ? 0 : 1;
    }
    int timeout = queue->MillisecondsToNextTimer(GetTickCount());
    // A timer further away than kTimerWaitSlice is waited for in slices, so a fake clock that
    // moved on is seen within one slice.
    if (timeout > kTimerWaitSlice) {
      timeout = kTimerWaitSlice;
    }
    BackendThread* link = queue->link();
    queue->Wait(timeout, {link ? link->WaitFd() : -1});
  }
}

bool CoreWindowSystem::ThreadDisplayLost() {
  BackendThread* link = CurrentQueue()->link();
  return link && link->Lost();
}

bool CoreWindowSystem::Peek(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) {
    return false;
  }
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  PumpAndServe(*queue);
  EndSessionIfLinkLost(*queue);
  // Only the PM_REMOVE bit of remove decides whether the message leaves the queue.
  return queue->Take(msg, MessageFilter{window, first, last}, remove & PM_REMOVE, GetTickCount());
}

bool CoreWindowSystem::WaitMessage(DWORD milliseconds) {
  const std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  const DWORD start = GetTickCount();
  for (;;) {
    PumpAndServe(*queue);
    const DWORD now = GetTickCount();
    // The queue is pumped first, so messages the link had already received count.
    if (queue->HasMessage(now)) {
      return true;
    }
    // Elapsed time modulo 2^32: a wrap of the tick counter changes nothing.
    const DWORD elapsed = now - start;
    if (milliseconds != kWaitForever && elapsed >= milliseconds) {
      return false;
    }
    DWORD wait = milliseconds == kWaitForever ? kWaitForever : milliseconds - elapsed;
    const int timer = queue->MillisecondsToNextTimer(now);
    // The wait ends early for the next timer, whose expiry counts as a message.
    if (timer >= 0 && static_cast<DWORD>(timer) < wait) {
      wait = static_cast<DWORD>(timer);
    }
    BackendThread* link = queue->link();
    const int fd = link ? link->WaitFd() : -1;
    CurrentClock().WaitForEvent(wait, [&](DWORD real) {
      // The clock decides how long to wait for real; kWaitForever becomes the queue's -1, and
      // longer waits are clamped to the largest int.
      queue->Wait(real == kWaitForever ? -1 : static_cast<int>(std::min<DWORD>(real, 0x7FFFFFFF)),
                  {fd});
    });
  }
}

int CoreWindowSystem::RefreshRate() {
  BackendThread* link = backend_->NeedsThreadLink() ? CurrentLink(CurrentQueue()) : nullptr;
  return backend_->RefreshRate(link);
}

LRESULT CoreWindowSystem::Dispatch(const MSG& msg) {
  const std::shared_ptr<Window> window = FindLocal(msg.hwnd);
  // Messages for unknown windows, or for windows of another thread, are dropped with result 0.
  if (!window || window->thread_id != GetCurrentThreadId()) {
    return 0;
  }
  return CallHandler(window, msg.message, msg.wParam, msg.lParam);
}

UINT CoreWindowSystem::SetTimer(HWND hwnd, UINT id, UINT elapse) {
  if (hwnd == HWND{}) {
    // A timer without a window belongs to the calling thread's queue, which chooses and returns
    // its id.
    return CurrentQueue()->SetTimer(HWND{}, 0, elapse, GetTickCount());
  }
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window || window->thread_id != GetCurrentThreadId()) {
    return 0;
  }
  window->queue->SetTimer(hwnd, id, elapse, GetTickCount());
  // A window timer keeps the id given; an id of 0 is reported as 1.
  return id != 0 ? id : 1;
}

bool CoreWindowSystem::KillTimer(HWND hwnd, UINT id) {
  if (hwnd == HWND{}) {
    return CurrentQueue()->KillTimer(HWND{}, id);
  }
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  // Only the owner thread can kill a window's timer; a null handle kills a thread timer of the
  // calling thread.
  return window && window->thread_id == GetCurrentThreadId() && window->queue->KillTimer(hwnd, id);
}

bool CoreWindowSystem::SetAttachment(HWND hwnd, std::string_view key, std::shared_ptr<void> data) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return false;
  }
  // Declared before the lock guard, so a replaced value is released after the lock is, and its
  // destructor runs without mutex_.
  std::shared_ptr<void> previous;
  std::lock_guard lock(mutex_);
  // A window destroyed since it was found takes no new attachment, as Destroy has already moved
  // the old ones out.
  if (!window->alive) {
    return false;
  }
  auto it = window->attachments.find(key);
  if (it == window->attachments.end()) {
    window->attachments.emplace(std::string(key), std::move(data));
  } else {
    previous = std::exchange(it->second, std::move(data));
  }
  return true;
}

std::shared_ptr<void> CoreWindowSystem::GetAttachment(HWND hwnd, std::string_view key) {
  const std::shared_ptr<Window> window = FindLocal(hwnd);
  if (!window) {
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  const auto it = window->attachments.find(key);
  return it == window->attachments.end() ? nullptr : it->second;
}

// Runs on the ending thread through its Lifeline: its windows are removed without WM_DESTROY, as
// no handler may run any more.
void CoreWindowSystem::ThreadEnded(DWORD thread_id) {
  std::shared_ptr<ThreadQueue> queue;
  std::vector<std::shared_ptr<Window>> gone;
  std::vector<std::map<std::string, std::shared_ptr<void>, std::less<>>> attachments;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = queues_.find(thread_id); it != queues_.end()) {
      queue = it->second;
      queues_.erase(it);
    }
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second->thread_id == thread_id) {
        Window& window = *it->second;
        window.alive = false;
        window.handler = nullptr;
        // The attachments are moved out and destroyed when this function returns, after the lock
        // was released.
        attachments.push_back(std::move(window.attachments));
        gone.push_back(it->second);
        it = windows_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // This thread's cache points to the queue being closed; clearing it makes any later call in the
  // thread go to the table again.
  if (queue && cached_queue.queue.lock() == queue) {
    cached_queue = {};  // the ending thread asks afresh should it ask again
  }
  if (queue) {
    for (PendingSend& send : queue->Close()) {
      // Sends still queued for the thread get 0, so the threads waiting on them go on.
      send.reply(0);
    }
  }
  for (const auto& window : gone) {
    if (!window->message_only) {
      backend_->DestroyTopLevel(window->hwnd);
    }
  }
  if (queue) {
    // The link is released last, after DestroyTopLevel has been called for each of the thread's
    // top-level windows.
    queue->release_link();
  }
}

}  // namespace platform::winsys
