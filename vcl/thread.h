#pragma once
// TThread: a worker thread that runs Execute once, on a thread of its own. A derived class
// overrides Execute, usually as a loop of cycles:
//
//   void Execute() override {
//     while (!Terminated()) {      // a terminate request is looked at before each cycle
//       Poll();                    // one cycle
//       SleepBetweenCycles(500);   // the only place where the thread pauses
//     }
//   }
//
// Pausing: Suspend only asks the thread to pause; it returns at once. The pause begins at the
// thread's next SleepBetweenCycles (at once when the thread sleeps there now) and lasts until
// Resume or Terminate. So a thread never stops in the middle of a cycle, whatever the cycle
// holds (a device lock, a handler of its owner). After a pause the next cycle starts at once.
// (The VCL's Suspend stops the thread wherever it is; that is the hazard this one avoids.)
//
// A thread is always created suspended (the VCL's CreateSuspended = true) and does not run
// until the first Resume: starting it in the constructor could run Execute before the derived
// object is complete. Terminate wakes a thread
// that sleeps or is paused; the cycle under way is finished first. A thread terminated before
// its first Resume never runs Execute.
//
// Sleeping goes through the platform clock (SleepUntilWoken), so tests drive the cycles with a
// fake clock (platform/testing/fake_clock.h) and never wait for real.
//
// Freeing: with FreeOnTerminate the thread frees itself when Execute has returned; its owner
// must not touch it after asking it to terminate, and must not free it. Without, free it with
// Owned<>/FreeObject: BeforeDestruction terminates the thread and waits for it, while the
// derived object still exists. An exception that leaves Execute ends the thread and is kept
// in FatalException.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/types.h"
#include "platform/core/wake_signal.h"
#include "vcl/component.h"

namespace vcl {

class TThread : public TObject {
 public:
  TThread() = default;
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the thread, or ends a pause (asked for or begun).
  void Resume();
  // Asks the thread to pause at its next SleepBetweenCycles; see above.
  void Suspend();
  // Asks Execute to end; wakes the thread if it sleeps or is paused.
  void Terminate();
  // Waits until Execute has returned (never for a FreeOnTerminate thread) and returns
  // ReturnValue.
  int WaitFor();

  bool Terminated() const { return terminated_.load(); }
  // Whether a pause is asked for (or the thread was never resumed).
  bool Suspended() const;
  // Whether the thread is paused now, at a cycle boundary or before its first Resume.
  bool Paused() const;
  bool Finished() const;

  bool FreeOnTerminate() const { return free_on_terminate_.load(); }
  void SetFreeOnTerminate(bool free_on_terminate) { free_on_terminate_.store(free_on_terminate); }

  // Called on the thread itself after Execute has returned, before a FreeOnTerminate thread
  // frees itself: the owner's way to learn that the thread no longer uses it. (The VCL's
  // OnTerminate runs on the main thread; there is no main-thread synchronisation here.)
  void SetOnFinished(std::function<void()> on_finished);

  std::exception_ptr FatalException() const;

  void BeforeDestruction() override;

 protected:
  virtual void Execute() = 0;
  // Sleeps up to milliseconds, then pauses while a pause is asked for. Returns early when the
  // thread is asked to pause or to terminate.
  void SleepBetweenCycles(platform::DWORD milliseconds);

  void SetReturnValue(int value) { return_value_ = value; }

 private:
  void StartOnce();  // mutex_ held
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool suspended_ = true;  // a pause is asked for (or the thread was never resumed)
  bool paused_ = false;    // the thread waits in a pause
  bool started_ = false;
  bool finished_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> free_on_terminate_{false};
  std::function<void()> on_finished_;
  std::exception_ptr fatal_exception_;
  int return_value_ = 0;
  platform::WakeSignal wake_;
  std::thread thread_;
};

// Makes a thread that frees itself once Execute has returned. It is held by the Owned<> until
// it is handed over with release(); freed before that, it is ended and freed by its holder.
template <class T, class... Args>
Owned<T> MakeSelfFreeing(Args&&... args) {
  Owned<T> thread = Make<T>(std::forward<Args>(args)...);
  thread->SetFreeOnTerminate(true);
  return thread;
}

}  // namespace vcl
