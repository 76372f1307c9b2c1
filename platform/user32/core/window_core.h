#pragma once
// The window system of the platform library (the Linux one, and the headless one of tests on
// both systems): the table of this process's windows, a message queue per thread,
// timers, painting and the rules of posting and sending, over a backend (X11 or headless) that
// puts top-level windows on a screen and carries messages to other programs.
//
// Locking: mutex_ guards the window table and the queue table; each queue has its own lock,
// taken after mutex_ when both are needed. No lock is held while a handler runs or while the
// backend talks to the display.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/user32/core/thread_queue.h"
#include "platform/user32/core/window_backend.h"

namespace platform::winsys {

class CoreWindowSystem : public WindowSystem {
 public:
  explicit CoreWindowSystem(std::unique_ptr<WindowBackend> backend);
  ~CoreWindowSystem() override;

  std::string_view Kind() const override { return backend_->Kind(); }

  HWND Create(const WindowCreation& creation, WindowHandler* handler) override;
  bool Destroy(HWND window) override;
  bool IsWindow(HWND window) override;
  LRESULT DefaultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

  bool Show(HWND window, int command) override;
  bool IsVisible(HWND window) override;
  bool SetPos(HWND window, HWND insert_after, int x, int y, int width, int height,
              UINT flags) override;
  bool GetRect(HWND window, RECT* rect) override;
  LONG GetLong(HWND window, int index) override;
  LONG SetLong(HWND window, int index, LONG value) override;
  bool SetText(HWND window, std::wstring_view text) override;
  std::wstring GetText(HWND window) override;
  std::wstring GetClass(HWND window) override;
  HWND Find(const wchar_t* class_name, const wchar_t* caption) override;
  DWORD OwnerThread(HWND window, DWORD* process_id) override;

  bool Invalidate(HWND window, const RECT* rect) override;
  bool Validate(HWND window, const RECT* rect) override;
  bool GetUpdateRect(HWND window, RECT* rect) override;
  bool UpdateNow(HWND window) override;

  SIZE PrimaryMonitorSize() override;

  bool Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool PostThread(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) override;
  void PostQuit(int exit_code) override;
  BOOL Get(MSG* msg, HWND window, UINT first, UINT last) override;
  bool Peek(MSG* msg, HWND window, UINT first, UINT last, UINT remove) override;
  bool ThreadDisplayLost() override;
  bool WaitMessage(DWORD milliseconds) override;
  int RefreshRate() override;
  LRESULT Dispatch(const MSG& msg) override;
  UINT SetTimer(HWND window, UINT id, UINT elapse) override;
  bool KillTimer(HWND window, UINT id) override;

  // For the other parts of the platform layer (window_attachments.h).
  WindowBackend& backend() { return *backend_; }
  bool SetAttachment(HWND window, std::string_view key, std::shared_ptr<void> data);
  std::shared_ptr<void> GetAttachment(HWND window, std::string_view key);

  // Called when a thread that used this system ends: its windows and queue go away.
  void ThreadEnded(DWORD thread_id);
  // How an ending thread reaches the system, if the system still exists.
  class Lifeline;

 private:
  struct Window;

  std::shared_ptr<Window> FindLocal(HWND window) const;
  std::shared_ptr<ThreadQueue> CurrentQueue();
  // The calling thread's backend link, opened on first need; null for the headless backend
  // or when the display cannot be reached.
  BackendThread* CurrentLink(const std::shared_ptr<ThreadQueue>& queue);
  LRESULT CallHandler(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam,
                      LPARAM lparam);
  // A message to a local window: a plain call on its thread, a send otherwise.
  LRESULT Notify(const std::shared_ptr<Window>& window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT WaitForReply(const std::shared_ptr<ThreadQueue>& queue,
                       const std::shared_ptr<SendCompletion>& completion);
  void Serve(PendingSend send);
  // Takes what the thread's link received and serves every message sent to the thread.
  void PumpAndServe(ThreadQueue& queue);
  void PumpLink(ThreadQueue& queue);
  // After the thread's link was lost: the end of the session for the registered windows
  // (once for the system), then the quit request with kDisplayLostExitCode.
  void EndSessionIfLinkLost(ThreadQueue& queue);
  std::shared_ptr<SendCompletion> MakeCompletion(const std::shared_ptr<ThreadQueue>& waiter);

  std::unique_ptr<WindowBackend> backend_;
  std::shared_ptr<Lifeline> lifeline_;
  // Tells this system from any other made before or after at the same address, for the
  // thread-local cache of the calling thread's queue.
  const std::uint64_t serial_;
  mutable std::mutex mutex_;
  std::map<HWND, std::shared_ptr<Window>> windows_;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues_;
  std::uint32_t next_message_only_ = 1;
  std::atomic<bool> session_ended_{false};
};

}  // namespace platform::winsys
