// Messages between programs without an X display, over the window bus: another program
// (window_peer, on its default window system with neither DISPLAY nor WAYLAND_DISPLAY) is found
// by class and caption, answers what is sent to it, sends back while the sender waits, and a
// program that ends answers 0. The packets themselves are checked for every length.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/testing/headless_window_system.h"
#include "platform/user32/headless/window_bus_wire.h"
#include "platform/user32/window.h"
#include "tests/platform/user32/window_peer_protocol.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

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

class WindowBusMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the name of a
    // new, unique folder for this test; a null answer means no folder was made and the test stops
    // here.
    std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-bus-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The bus keeps its runtime files under this folder. The peer, started later, inherits the
    // same variable and so finds the same place.
    environment_.push_back(
        std::make_unique<test_support::ScopedEnvironment>("SKYRAMP_RUNTIME_DIR", folder_.c_str()));
    // Clearing these leaves neither this process nor the peer with a display, so both use their
    // default window system, as the file's header describes.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SKYRAMP_WINDOW_SYSTEM"}) {
      environment_.push_back(std::make_unique<test_support::ScopedEnvironment>(name, nullptr));
    }
    // The window system's sockets live in "windows" under the folder. The socket test below
    // expects each program's socket there, named after its process id.
    auto system = MakeWindowBusWindowSystem((folder_ / "windows").c_str());
    ASSERT_NE(system, nullptr);
    windows_ = std::make_unique<testing::ScopedWindowSystem>(std::move(system));
  }
  // The peer is killed first so no other program still holds the folder. The window system goes
  // before the environment is restored, and the folder is removed last; a failure to remove it is
  // ignored.
  void TearDown() override {
    peer_.Kill();
    windows_.reset();
    environment_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The peer prints "ready <window>" once its window exists. For example, "ready 4097" gives
  // substr(6) = "4097" and so HWND{4097}. Without that line the EXPECTs record the failure and
  // HWND{} is returned, which callers check with ASSERT_NE.
  HWND StartPeer(const std::string& class_name, const std::string& caption) {
    EXPECT_TRUE(peer_.Start({WINDOW_PEER_PATH, class_name, caption}));
    const std::optional<std::string> line = peer_.ReadLine(10s);
    EXPECT_TRUE(line && line->starts_with("ready ")) << (line ? *line : "no answer");
    return line && line->starts_with("ready ")
               ? HWND{static_cast<std::uint32_t>(std::stoul(line->substr(6)))}
               : HWND{};
  }

  std::filesystem::path folder_;
  std::vector<std::unique_ptr<test_support::ScopedEnvironment>> environment_;
  std::unique_ptr<testing::ScopedWindowSystem> windows_;
  test_support::ChildProcess peer_;
};

TEST_F(WindowBusMessages, AnotherProgramsWindowIsFoundAndAnswers) {
  const HWND peer = StartPeer("TfrmSkyrampMain", "SkyrampMain");
  ASSERT_NE(peer, HWND{});
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"SkyrampMain"), peer);
  // Lookup ignores case, and a null class or caption matches any.
  EXPECT_EQ(FindWindowW(L"tfrmskyrampmain", nullptr), peer);
  EXPECT_EQ(FindWindowW(nullptr, L"SKYRAMPMAIN"), peer);
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"Other"), HWND{});
  // The peer answers wParam + lParam, so 40 + 2 gives 42.
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 40, 2), 42);
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 0, -5), -5);
  // An all-ones wParam with lParam 0 must come back as -1, so the answer is expected in its 32-bit
  // signed form.
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 0xFFFFFFFFu, 0), -1);
  // The other program's socket is the user's alone.
  const auto socket = folder_ / "windows" / (std::to_string(peer_.pid()) + ".sock");
  // Masking with perms::all keeps only the permission bits, which must be exactly read and write
  // for the owner.
  EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // WM_CLOSE makes the peer destroy its window and post quit 0, so its exit code is 0. After that,
  // a send answers 0, a post fails and the window is no longer found.
  EXPECT_TRUE(PostMessageW(peer, WM_CLOSE, 0, 0));
  EXPECT_EQ(peer_.Wait(10s), 0);
  EXPECT_EQ(SendMessageW(peer, peer::kAnswer, 1, 1), 0);
  EXPECT_FALSE(PostMessageW(peer, peer::kAnswer, 1, 1));
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", nullptr), HWND{});
}

TEST_F(WindowBusMessages, ASenderServesWhatIsSentBackWhileItWaitsAndPostsComeBack) {
  HostHandler handler;
  const HWND host =
      CreateWindowExW(0, L"SkyrampTestHost", L"Host", WS_POPUP, 0, 0, 10, 10, HWND{}, &handler);
  ASSERT_NE(host, HWND{});
  const HWND peer = StartPeer("Peer", "Peer");
  ASSERT_NE(peer, HWND{});
  // The peer sends kCalledBack with 21 to the host while this thread waits. HostHandler doubles it
  // to 42, and the peer adds 1, giving 43.
  EXPECT_EQ(SendMessageW(peer, peer::kCallBack, static_cast<WPARAM>(host), 21), 43);

  ASSERT_TRUE(PostMessageW(peer, peer::kPostBack, static_cast<WPARAM>(host), 9));
  MSG msg;
  // The filter min and max are both kPostedBack, so only the message the peer posted back is taken
  // from the host's queue.
  ASSERT_GT(GetMessageW(&msg, host, peer::kPostedBack, peer::kPostedBack), 0);
  EXPECT_EQ(msg.hwnd, host);
  EXPECT_EQ(msg.lParam, 9);

  // A worker thread finds and sends as well.
  LRESULT answer = 0;
  // 3 + 4 = 7: the lookup and the send also work from a thread that owns no window.
  std::thread worker(
      [&] { answer = SendMessageW(FindWindowW(L"Peer", L"Peer"), peer::kAnswer, 3, 4); });
  worker.join();
  EXPECT_EQ(answer, 7);
  DestroyWindow(host);
}

TEST_F(WindowBusMessages, AProgramThatEndsWhileHandlingASendAnswersZero) {
  const HWND peer = StartPeer("Peer", "Dying");
  ASSERT_NE(peer, HWND{});
  // The peer calls _exit without answering, and the waiting send gets 0.
  EXPECT_EQ(SendMessageW(peer, peer::kDie, 0, 0), 0);
  EXPECT_EQ(peer_.Wait(10s), 0);
}

TEST(WindowBusWire, RequestsRoundTripAndEveryShortOrLongPacketIsRefused) {
  using namespace window_bus;
  // The requests cover posts and sends with edge values, and finds with both names, an absent
  // class, a character outside the BMP, and an empty class with no caption.
  const Request requests[] = {
      {Kind::kPost, 0x1234501, 0x8001, 0xFFFFFFFFu, -7, {}, {}},
      {Kind::kSend, 0x1234502, 0x0010, 0, 0x7FFFFFFF, {}, {}},
      {Kind::kFind, 0, 0, 0, 0, u"TfrmSkyrampMain", u"SkyrampMain"},
      {Kind::kFind, 0, 0, 0, 0, std::nullopt, u"\U0001F600"},
      {Kind::kFind, 0, 0, 0, 0, u"", std::nullopt},
  };
  for (const Request& request : requests) {
    const std::vector<std::uint8_t> bytes = EncodeRequest(request);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ParseRequest(bytes), request);
    // Every proper prefix of a valid packet must be refused, and so must the packet with one extra
    // byte.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_FALSE(ParseRequest(std::span(bytes).first(cut))) << "cut at " << cut;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ParseRequest(longer));
  }
  EXPECT_FALSE(ParseRequest(std::vector<std::uint8_t>{9}));  // unknown kind
  // A name one unit over kMaxNameLength cannot be encoded, and the encoder answers with an empty
  // packet.
  Request too_long{Kind::kFind, 0, 0, 0, 0, std::u16string(kMaxNameLength + 1, u'x'), {}};
  EXPECT_TRUE(EncodeRequest(too_long).empty());
  EXPECT_EQ(ParseAnswer(EncodeAnswer(0xFFFFFFFFu)), 0xFFFFFFFFu);
  EXPECT_FALSE(ParseAnswer(std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace platform
