// Messages between threads: posting wakes the owner, sending waits for the owner's answer and
// serves what is sent back meanwhile, and a thread's end takes its windows with it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/testing/headless_window_system.h"
#include "platform/user32/window.h"
#include "tests/support/thread_sync.h"

namespace platform {
namespace {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

class FunctionHandler : public WindowHandler {
 public:
  explicit FunctionHandler(Handler handler) : handler_(std::move(handler)) {}
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    return handler_(window, message, wparam, lparam);
  }

 private:
  Handler handler_;
};

// A thread with one window and a message loop, until Stop.
class WindowThread {
 public:
  explicit WindowThread(Handler handler) : handler_(std::move(handler)) {
    std::promise<std::pair<HWND, DWORD>> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] {
      const HWND window =
          CreateWindowExW(0, L"Worker", L"", WS_POPUP, 0, 0, 10, 10, HWND{}, &handler_);
      started.set_value({window, GetCurrentThreadId()});
      MSG msg;
      while (GetMessageW(&msg, HWND{}, 0, 0) > 0) {
        DispatchMessageW(&msg);
      }
      DestroyWindow(window);
    });
    std::tie(window_, thread_id_) = ready.get();
  }
  ~WindowThread() { Stop(); }

  void Stop() {
    if (thread_.joinable()) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }
  HWND window() const { return window_; }
  DWORD thread_id() const { return thread_id_; }

 private:
  FunctionHandler handler_;
  std::thread thread_;
  HWND window_{};
  DWORD thread_id_ = 0;
};

LRESULT Default(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(MessageThreads, PostsFromOtherThreadsWakeTheOwnerInOrder) {
  testing::HeadlessWindows windows;
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  FunctionHandler handler([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      seen.emplace_back(wp, lp);
      return 0;
    }
    return Default(w, m, wp, lp);
  });
  const HWND window = CreateWindowExW(0, L"Main", L"", WS_POPUP, 0, 0, 1, 1, HWND{}, &handler);
  constexpr int kEach = 200;
  std::vector<std::thread> posters;
  for (WPARAM poster = 0; poster < 2; ++poster) {
    posters.emplace_back([window, poster] {
      for (LPARAM i = 0; i < kEach; ++i) {
        PostMessageW(window, WM_USER, poster, i);
      }
    });
  }
  MSG msg;
  while (seen.size() < 2 * kEach && GetMessageW(&msg, HWND{}, 0, 0) > 0) {
    DispatchMessageW(&msg);
  }
  for (std::thread& poster : posters) {
    poster.join();
  }
  LPARAM next[2] = {0, 0};
  for (const auto& [poster, i] : seen) {
    EXPECT_EQ(i, next[poster]++);  // each poster's messages arrive in its order
  }
  EXPECT_EQ(next[0] + next[1], 2 * kEach);
  DestroyWindow(window);
}

// A post from another thread wakes a thread that waits for a message with a long timeout
// (on the real clock: the wait ends with the post, long before its time).
TEST(MessageThreads, APostFromAnotherThreadEndsAMessageWait) {
  testing::HeadlessWindows windows;
  const DWORD me = GetCurrentThreadId();
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));  // the queue exists
  std::thread poster([me] { PostThreadMessageW(me, WM_USER + 9, 1, 2); });
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 60000, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
            WAIT_OBJECT_0);
  poster.join();
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 9u);
}

// Each thread keeps its own id and queue: the ids are asked for once per thread, and a window
// system made after another on the same thread gives the thread a fresh queue.
TEST(MessageThreads, EachThreadKeepsItsOwnIdAndEachSystemItsOwnQueue) {
  const DWORD me = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), me);
  DWORD other = 0;
  std::thread([&other] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, me);
  {
    testing::HeadlessWindows first;
    MSG msg;
    PeekMessageW(&msg, HWND{}, 0, 0, PM_NOREMOVE);  // makes the queue
    EXPECT_TRUE(PostThreadMessageW(me, WM_USER + 1, 0, 0));
  }
  testing::HeadlessWindows second;
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));  // nothing of the first system
  EXPECT_TRUE(PostThreadMessageW(me, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
}

#if !defined(_WIN32)
// A child made by fork is a thread of its own: it answers with its own id, not the cached id
// of the thread that forked it.
TEST(MessageThreads, AForkedChildAnswersWithItsOwnThreadId) {
  const DWORD parent = GetCurrentThreadId();
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const DWORD id = GetCurrentThreadId();
    const DWORD kernel = static_cast<DWORD>(::gettid());
    const DWORD answer[2] = {id, kernel};
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], answer, sizeof answer);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  DWORD answer[2] = {};
  ASSERT_EQ(::read(pipe_fds[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(answer[0], answer[1]);
  EXPECT_NE(answer[0], parent);
  EXPECT_EQ(GetCurrentThreadId(), parent);
}
#endif

TEST(MessageThreads, SendRunsTheHandlerOnTheOwnerThreadAndReturnsItsResult) {
  testing::HeadlessWindows windows;
  WindowThread worker([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      return static_cast<LRESULT>(GetCurrentThreadId());
    }
    return Default(w, m, wp, lp);
  });
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(worker.window(), WM_USER, 0, 0)), worker.thread_id());
  EXPECT_NE(worker.thread_id(), GetCurrentThreadId());
  // ShowWindow from another thread reaches the owner's handler as a sent WM_SHOWWINDOW.
  EXPECT_FALSE(ShowWindow(worker.window(), SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(worker.window()));
  // Another thread may not destroy the window or set its timers.
  EXPECT_FALSE(DestroyWindow(worker.window()));
  EXPECT_EQ(SetTimer(worker.window(), 1, 100), 0u);
}

TEST(MessageThreads, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  testing::HeadlessWindows windows;
  // WM_USER + 1 asks the window's thread to send WM_USER + 2 back to the window in wParam
  // and to answer with that answer + 1.
  const Handler relay = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 1) {
      return SendMessageW(HWND{wp}, WM_USER + 2, 0, 0) + 1;
    }
    if (m == WM_USER + 2) {
      return 10;
    }
    return Default(w, m, wp, lp);
  };
  WindowThread a(relay);
  WindowThread b(relay);
  constexpr int kRounds = 100;
  test_support::Barrier start(2);
  std::atomic<int> answered{0};
  auto caller = [&](const WindowThread& from, const WindowThread& to) {
    return std::thread([&, from_window = from.window(), to_window = to.window()] {
      for (int i = 0; i < kRounds; ++i) {
        start.arrive_and_wait();
        // Sent from a third thread to each window at once: each window's thread sends to the
        // other one while that one is itself waiting for an answer.
        if (SendMessageW(to_window, WM_USER + 1, static_cast<WPARAM>(from_window), 0) == 11) {
          ++answered;
        }
      }
    });
  };
  std::thread one = caller(a, b);
  std::thread two = caller(b, a);
  one.join();
  two.join();
  EXPECT_EQ(answered.load(), 2 * kRounds);

  // The owners of the windows send to each other directly, at the same moment.
  std::atomic<int> direct{0};
  test_support::Latch finished(2);
  const Handler ping = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 3) {  // send WM_USER + 4 to the window in wParam
      if (SendMessageW(HWND{wp}, WM_USER + 4, 0, 0) == 7) {
        ++direct;
      }
      return 0;
    }
    if (m == WM_USER + 5) {  // posted after the rounds: this thread's sends are done
      finished.count_down();
      return 0;
    }
    return m == WM_USER + 4 ? 7 : Default(w, m, wp, lp);
  };
  WindowThread c(ping);
  WindowThread d(ping);
  for (int i = 0; i < kRounds; ++i) {
    PostMessageW(c.window(), WM_USER + 3, static_cast<WPARAM>(d.window()), 0);
    PostMessageW(d.window(), WM_USER + 3, static_cast<WPARAM>(c.window()), 0);
  }
  PostMessageW(c.window(), WM_USER + 5, 0, 0);
  PostMessageW(d.window(), WM_USER + 5, 0, 0);
  finished.wait();
  EXPECT_EQ(direct.load(), 2 * kRounds);
}

TEST(MessageThreads, AWaitingSenderServesSentMessagesButNotPostedOnes) {
  testing::HeadlessWindows windows;
  std::vector<UINT> main_seen;
  FunctionHandler handler([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m >= WM_USER) {
      main_seen.push_back(m);
      return 5;
    }
    return Default(w, m, wp, lp);
  });
  const HWND main_window = CreateWindowExW(0, L"Main", L"", WS_POPUP, 0, 0, 1, 1, HWND{}, &handler);
  WindowThread worker([main_window](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) {
      PostMessageW(main_window, WM_USER + 1, 0, 0);
      return SendMessageW(main_window, WM_USER + 2, 0, 0) * 2;
    }
    return Default(w, m, wp, lp);
  });
  EXPECT_EQ(SendMessageW(worker.window(), WM_USER, 0, 0), 10);
  EXPECT_EQ(main_seen, std::vector<UINT>{WM_USER + 2});
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  DestroyWindow(main_window);
}

TEST(MessageThreads, AnEndedThreadTakesItsWindowsAndQueueAlong) {
  testing::HeadlessWindows windows;
  HWND window{};
  DWORD thread_id = 0;
  std::thread([&] {
    window = CreateWindowExW(0, L"Gone", L"Soon", WS_POPUP, 0, 0, 1, 1, HWND{}, nullptr);
    thread_id = GetCurrentThreadId();
    EXPECT_TRUE(PostThreadMessageW(thread_id, WM_USER, 0, 0));
  }).join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(FindWindowW(L"Gone", L"Soon"), HWND{});
  EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessageW(thread_id, WM_USER, 0, 0));

  WindowThread worker(Default);
  EXPECT_TRUE(PostThreadMessageW(worker.thread_id(), WM_USER, 0, 0));
}

}  // namespace
}  // namespace platform
