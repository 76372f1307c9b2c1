// Messages between programs on one X display: another program (window_peer) is found by class
// and caption, answers what is sent to it, sends back while the sender waits, and a program
// that ends answers 0. When the X server goes away, each program's session ends in order.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/service.h"
#include "platform/testing/headless_window_system.h"
#include "platform/testing/x11_driver.h"
#include "platform/user32/message_box.h"
#include "platform/user32/system_events.h"
#include "platform/user32/window.h"
#include "platform/user32/window_system.h"
#include "tests/platform/user32/window_peer_protocol.h"
#include "tests/support/child_process.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class HostHandler : public WindowHandler {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == peer::kCalledBack) {
      return lparam * 2;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

// Counts the ends of the session it is told of.
class SessionHandler : public WindowHandler {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ENDSESSION && wparam == 1) {
      ++ends;
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  int ends = 0;
};

// No sleep, waking or end of session comes from the machine's login manager.
class QuietSystemEvents final : public SystemEventSource {
 public:
  void Start(std::function<void(SystemEvent)>) override {}
};

class X11Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.error();
    setenv("SKYRAMP_WINDOW_SYSTEM", "x11", 1);
    auto system = MakeX11WindowSystem(server_.display().c_str());
    ASSERT_NE(system, nullptr);
    windows_ = std::make_unique<testing::ScopedWindowSystem>(std::move(system));
  }
  void TearDown() override {
    peer_.Kill();
    windows_.reset();
    unsetenv("SKYRAMP_WINDOW_SYSTEM");
  }

  // Starts window_peer and returns its window as the peer reports it.
  HWND StartPeer(const std::string& class_name, const std::string& caption, bool shown = false) {
    std::vector<std::string> argv = {WINDOW_PEER_PATH, class_name, caption};
    if (shown) {
      argv.push_back("shown");
    }
    EXPECT_TRUE(peer_.Start(argv));
    const std::optional<std::string> line = peer_.ReadLine(30s);
    EXPECT_TRUE(line && line->starts_with("ready ")) << (line ? *line : "no answer");
    return line && line->starts_with("ready ")
               ? HWND{static_cast<std::uint32_t>(std::stoul(line->substr(6)))}
               : HWND{};
  }

  platform::testing::XvfbServer server_{640, 480};
  std::unique_ptr<testing::ScopedWindowSystem> windows_;
  test_support::ChildProcess peer_;
};

TEST_F(X11Messages, AnotherProgramsHiddenWindowIsFoundAndAnswers) {
  const HWND peer = StartPeer("TfrmSkyrampMain", "SkyrampMain");
  ASSERT_NE(peer, HWND{});
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"SkyrampMain"), peer);
  EXPECT_EQ(FindWindowW(L"tfrmskyrampmain", nullptr), peer);
  EXPECT_EQ(FindWindowW(nullptr, L"SKYRAMPMAIN"), peer);
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"Other"), HWND{});
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 40, 2), 42);
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 0, -5), -5);  // lParam is a signed 32-bit value
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 0xFFFFFFFFu, 0), -1);

  // WM_CLOSE ends the peer's window and loop; then sending finds nobody.
  EXPECT_TRUE(PostMessageW(peer, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer_.Wait(30s), 0);
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 1, 1), 0);
  EXPECT_FALSE(PostMessageW(peer, peer::kAnswer, 1, 1));
}

TEST_F(X11Messages, ASenderServesWhatIsSentBackWhileItWaits) {
  HostHandler handler;
  const HWND host =
      CreateWindowExW(0, L"SkyrampTestHost", L"Host", WS_POPUP, 0, 0, 10, 10, HWND{}, &handler);
  const HWND peer = StartPeer("Peer", "Peer", true);
  ASSERT_NE(peer, HWND{});
  // The peer's handler sends to the host while the host waits for the peer's answer.
  EXPECT_EQ(SendMessageW(peer, peer::kCallBack, static_cast<WPARAM>(host), 21), 43);

  // A posted message travels there and another one comes back.
  ASSERT_TRUE(PostMessageW(peer, peer::kPostBack, static_cast<WPARAM>(host), 9));
  MSG msg;
  ASSERT_GT(GetMessageW(&msg, host, peer::kPostedBack, peer::kPostedBack), 0);
  EXPECT_EQ(msg.hwnd, host);
  EXPECT_EQ(msg.lParam, 9);
  DestroyWindow(host);
}

TEST_F(X11Messages, AWorkerThreadSendsOnItsOwnConnection) {
  HostHandler handler;
  const HWND host =
      CreateWindowExW(0, L"SkyrampTestHost", L"Host", WS_POPUP, 0, 0, 10, 10, HWND{}, &handler);
  const HWND peer = StartPeer("Peer", "Peer");
  ASSERT_NE(peer, HWND{});
  // The user interface thread does not look at its connection meanwhile (it waits in join).
  LRESULT answer = 0;
  HWND found{};
  std::thread worker([&] {
    found = FindWindowW(L"Peer", L"Peer");
    answer = SendMessageW(found, peer::kAnswer, 3, 4);
  });
  worker.join();
  EXPECT_EQ(found, peer);
  EXPECT_EQ(answer, 7);
  DestroyWindow(host);
}

// A message box waits for the user on the thread that shows it; meanwhile that thread still
// answers what other threads and programs send to its windows, as in the modal loops of
// Windows, so that a program that sends to Skyramp's window while a box is up gets its answer.
TEST_F(X11Messages, SentMessagesAreAnsweredWhileAMessageBoxIsUpOnTheReceivingThread) {
  unsetenv("SKYRAMP_MESSAGEBOX");
  HostHandler handler;
  std::promise<HWND> made;
  std::thread box_thread([&] {
    const HWND host =
        CreateWindowExW(0, L"SkyrampTestHost", L"Host", WS_POPUP, 0, 0, 10, 10, HWND{}, &handler);
    made.set_value(host);
    MessageBoxW(host, L"Busy", L"Box Up", MB_OK);
    DestroyWindow(host);
  });
  const HWND host = made.get_future().get();
  ASSERT_NE(host, HWND{});
  const auto driver = testing::DisplayDriver::Connect(server_.display());
  ASSERT_NE(driver, nullptr);
  const HWND box = driver->WaitForWindow(L"Box Up", 20000);
  const HWND peer = box != kNoWindow ? StartPeer("Peer", "Peer") : HWND{};

  // Another thread of this program, and another program (the peer sends to the host while
  // a thread of this program waits for the peer's answer).
  auto from_thread = std::async(std::launch::async,
                                [host] { return SendMessageW(host, peer::kCalledBack, 0, 21); });
  auto from_program = std::async(std::launch::async, [peer, host] {
    return peer != HWND{} ? SendMessageW(peer, peer::kCallBack, static_cast<WPARAM>(host), 5) : 0;
  });
  const bool thread_answered = from_thread.wait_for(30s) == std::future_status::ready;
  const bool program_answered = from_program.wait_for(30s) == std::future_status::ready;
  // The box is still up: closing it lets the thread end (and answer any send still waiting).
  const bool box_still_up = box != kNoWindow && driver->Caption(box) == L"Box Up";
  if (box != kNoWindow) {
    driver->PressKey(box, "Return");
  }
  box_thread.join();

  ASSERT_NE(box, kNoWindow);
  EXPECT_TRUE(box_still_up);
  ASSERT_TRUE(thread_answered);
  EXPECT_EQ(from_thread.get(), 42);
  ASSERT_TRUE(program_answered);
  EXPECT_EQ(from_program.get(), 11);
}

TEST_F(X11Messages, AProgramThatEndsWhileHandlingASendAnswersZero) {
  const HWND peer = StartPeer("Peer", "Dying");
  ASSERT_NE(peer, HWND{});
  EXPECT_EQ(SendMessageW(peer, peer::kDie, 0, 0), 0);
  EXPECT_EQ(peer_.Wait(30s), 0);
}

TEST_F(X11Messages, WindowsOutsideTheProtocolGetNothing) {
  // A window of a program that does not speak the protocol: no message is sent, no wait.
  Display* other = XOpenDisplay(server_.display().c_str());
  ASSERT_NE(other, nullptr);
  const Window plain = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 5, 5, 0, 0, 0);
  XStoreName(other, plain, "Plain");
  XSync(other, False);
  const HWND window = FindWindowW(nullptr, L"Plain");
  EXPECT_EQ(window, HWND{static_cast<std::uint32_t>(plain)});
  EXPECT_FALSE(PostMessageW(window, peer::kAnswer, 1, 2));
  EXPECT_EQ(SendMessageW(window, peer::kAnswer, 1, 2), 0);
  EXPECT_EQ(SendMessageW(HWND{0x7FFFFFF}, peer::kAnswer, 1, 2), 0);  // no such window at all
  XCloseDisplay(other);
}

TEST_F(X11Messages, TheServerGoingAwayEndsTheSessionAndTheLoopAndTheSystemRunsOnWithoutIt) {
  QuietSystemEvents quiet;
  ScopedService<SystemEventSource> events(quiet);
  SessionHandler handler;
  const HWND host = CreateWindowExW(0, L"SkyrampTestHost", L"Host", WS_POPUP | WS_VISIBLE, 0, 0, 10,
                                    10, HWND{}, &handler);
  ASSERT_NE(host, HWND{});
  const HSESSIONNOTIFY session = RegisterSessionEndNotification(host);
  ASSERT_NE(session, nullptr);
  const HWND peer = StartPeer("Peer", "Stalling");
  ASSERT_NE(peer, HWND{});
  // A worker waits for an answer that never comes.
  LRESULT stalled = -1;
  std::thread worker([&] { stalled = SendMessageW(peer, peer::kStall, 0, 0); });
  ASSERT_EQ(peer_.ReadLine(10s), "stalling");

  server_.Stop();
  worker.join();  // the wait ends with the server
  EXPECT_EQ(stalled, 0);
  MSG msg{};
  EXPECT_EQ(GetMessageW(&msg, HWND{}, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kDisplayLostExitCode));
  EXPECT_EQ(handler.ends, 1);

  // The process's windows, messages and timers live on in memory; nothing reaches another
  // program, and the end of the session is not told twice.
  EXPECT_TRUE(IsWindow(host));
  EXPECT_TRUE(PostMessageW(host, WM_USER, 1, 2));
  ASSERT_TRUE(PeekMessageW(&msg, host, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_TRUE(ShowWindow(host, SW_HIDE));
  EXPECT_TRUE(SetWindowPos(host, HWND{}, 5, 5, 20, 20, SWP_NOZORDER));
  EXPECT_EQ(FindWindowW(L"Peer", nullptr), HWND{});
  EXPECT_FALSE(PostMessageW(peer, peer::kAnswer, 1, 1));
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 1, 1), 0);
  std::thread late([&] { EXPECT_EQ(FindWindowW(L"Peer", nullptr), HWND{}); });
  late.join();
  EXPECT_FALSE(PeekMessageW(&msg, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(handler.ends, 1);
  EXPECT_TRUE(UnregisterSessionEndNotification(session));
  EXPECT_TRUE(DestroyWindow(host));
}

TEST_F(X11Messages, AProgramWhoseServerGoesAwayEndsWithTheDisplayLostCode) {
  ASSERT_TRUE(peer_.Start({WINDOW_PEER_PATH, "Peer", "Ending"}, /*with_stderr=*/true));
  ASSERT_TRUE(peer_.ReadUntil("ready ", 10s)) << peer_.transcript();
  server_.Stop();
  const std::optional<std::string> line = peer_.ReadLine(10s);
  EXPECT_TRUE(line && line->starts_with("window_peer: lost the connection to the X display"))
      << line.value_or("no line");
  EXPECT_EQ(peer_.Wait(10s), kDisplayLostExitCode);
}

}  // namespace
}  // namespace platform
