// TileToast's toasts: what a toast says, and the notifier against a notification server on a
// private session bus: one notification replaced level after level, toasts that come while the
// server is busy folded into the newest, no server or no bus at all, and the exported
// DisplayToast of the module.
#include "suite/tiletoast/linux/notifier.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/text.h"
#include "platform/kernel32/modules.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"
#include "tests/suite/tiletoast/notification_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/session_bus.h"

namespace tiletoast {
namespace {

using namespace std::chrono_literals;
using tiletoast_test::NotificationServer;

TEST(Toast, SaysTheLevelAndItsNameWithTheLevelsPicture) {
  platform::testing::TempPrefix folder;
  std::ofstream(folder.path() / "pic03.png") << "picture";
  const struct {
    std::int32_t level;
    std::wstring name;
    const char* summary;
    std::string body;
    bool image;
  } cases[] = {
      {2, L"Ivy Bridge 4.2G", "Ivy Bridge 4.2G", "Performance level 2", true},
      // The summary is plain text to the servers: the name goes as it is.
      {0, L"<b>Fast</b> & \"quiet\"", "<b>Fast</b> & \"quiet\"", "Performance level 0", false},
      // Wide text becomes UTF-8; what is no character becomes U+FFFD.
      {7, std::wstring(L"Stufe \u00DC ") + static_cast<wchar_t>(0xD800),
       "Stufe \xC3\x9C \xEF\xBF\xBD", "Performance level 7", false},
      // Without a name the number is the summary.
      {-1, L"", "Performance level -1", "", false},
  };
  for (const auto& c : cases) {
    const Toast toast = MakeToast(c.level, c.name, folder.path());
    EXPECT_EQ(toast.summary, c.summary);
    EXPECT_EQ(toast.body, c.body);
    EXPECT_EQ(toast.image, c.image ? "file://" + (folder.path() / "pic03.png").string() : "")
        << c.level;
  }
}

class ToastOnABus : public ::testing::Test {
 protected:
  // Every test of the fixture gets its own private session bus; a failed start ends the test and
  // prints the bus's error.
  void SetUp() override { ASSERT_TRUE(bus_.Start()) << bus_.error(); }

  test_support::SessionBus bus_;
};

TEST_F(ToastOnABus, OneNotificationIsReplacedLevelAfterLevel) {
  NotificationServer server;
  ASSERT_TRUE(server.Start());
  Notifier notifier;
  // The picture folder does not exist, so no image is sent and the Notify icon stays empty.
  notifier.Show(MakeToast(1, L"Ivy Bridge 3.8G", "/nonexistent"));
  // Flush waits up to 30 seconds for sending to end before CurrentId is read.
  ASSERT_TRUE(notifier.Flush(30s));
  const std::uint32_t first = notifier.CurrentId();
  // The server numbers new notifications from 1, so the first id is nonzero.
  EXPECT_NE(first, 0u);
  notifier.Show(MakeToast(2, L"Ivy Bridge 4.2G", "/nonexistent"));
  ASSERT_TRUE(notifier.Flush(30s));
  // The second toast replaces the first and the server echoes the replaced id, so CurrentId does
  // not change.
  EXPECT_EQ(notifier.CurrentId(), first);

  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].replaces, 0u);
  EXPECT_EQ(calls[1].replaces, first);
  EXPECT_EQ(calls[1].summary, "Ivy Bridge 4.2G");
  EXPECT_EQ(calls[1].body, "Performance level 2");
  for (const auto& call : calls) {
    EXPECT_EQ(call.application, "Skyramp");
    EXPECT_EQ(call.icon, "");
    EXPECT_TRUE(call.actions.empty());
    EXPECT_EQ(call.timeout, -1);
    // Hints arrive in the server's printed form: the string quoted, the boolean bare.
    EXPECT_EQ(call.hints, (std::map<std::string, std::string>{{"desktop-entry", "'skyramp'"},
                                                              {"transient", "true"}}));
  }
}

TEST_F(ToastOnABus, ToastsThatComeWhileTheServerIsBusyFoldIntoTheNewest) {
  NotificationServer server;
  ASSERT_TRUE(server.Start());
  // With replies held the server records the first Notify but leaves it unanswered.
  server.HoldReplies(true);
  Notifier notifier;
  notifier.Show(MakeToast(0, L"a", "/nonexistent"));
  // Waiting for that call makes sure b, c and d are shown while the first reply is still
  // outstanding.
  ASSERT_TRUE(server.WaitForCalls(1, 30s));
  // Show never waits for the server.
  for (const wchar_t* name : {L"b", L"c", L"d"}) {
    notifier.Show(MakeToast(1, name, "/nonexistent"));
  }
  server.HoldReplies(false);
  ASSERT_TRUE(notifier.Flush(30s));
  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].summary, "a");
  // b and c never reach the server: only d is sent, replacing the id that a was given.
  EXPECT_EQ(calls[1].summary, "d");
  EXPECT_EQ(calls[1].replaces, calls[0].answered);
}

TEST_F(ToastOnABus, WithoutAServerOrABusNothingIsShownAndNothingFails) {
  platform::testing::RecordingDebugOutput debug;
  {
    Notifier notifier;
    notifier.Show(MakeToast(1, L"Mid", "/nonexistent"));
    // No server owns the name on the private bus, so no id is kept, yet Flush still reports
    // success.
    ASSERT_TRUE(notifier.Flush(30s));
    EXPECT_EQ(notifier.CurrentId(), 0u);
  }
  {
    // An address with no bus behind it makes the connection itself fail.
    test_support::ScopedEnvironment nowhere("DBUS_SESSION_BUS_ADDRESS",
                                            "unix:path=/nonexistent/bus");
    Notifier notifier;
    notifier.Show(MakeToast(1, L"Mid", "/nonexistent"));
    ASSERT_TRUE(notifier.Flush(30s));
  }
  // Each failure leaves exactly one debugger line, in the order of the two blocks.
  ASSERT_EQ(debug.lines().size(), 2u);
  EXPECT_TRUE(debug.lines()[0].starts_with(L"TileToast: the notification was not shown"));
  EXPECT_TRUE(debug.lines()[1].starts_with(L"TileToast: cannot reach the session bus"));
}

using DisplayToastFunction = void (*)(std::int32_t level, const wchar_t* text);

TEST_F(ToastOnABus, TheModulesDisplayToastShowsTheToast) {
  NotificationServer server;
  ASSERT_TRUE(server.Start());
  const platform::HMODULE module =
      platform::LoadLibraryW(platform::Utf8ToWide(TILETOAST_PATH).c_str());
  ASSERT_NE(module, nullptr);
  const auto display = platform::GetProc<DisplayToastFunction>(module, "DisplayToast");
  ASSERT_NE(display, nullptr);
  display(1, L"Ivy Bridge 3.8G");
  ASSERT_TRUE(server.WaitForCalls(1, 30s));
  // A null text means no name, so the summary is the level and the body is empty.
  display(0, nullptr);
  ASSERT_TRUE(server.WaitForCalls(2, 30s));
  // Unloading the library ends its sending thread.
  EXPECT_TRUE(platform::FreeLibrary(module));
  const auto calls = server.Calls();
  EXPECT_EQ(calls[0].summary, "Ivy Bridge 3.8G");
  EXPECT_EQ(calls[0].body, "Performance level 1");
  EXPECT_EQ(calls[1].summary, "Performance level 0");
  EXPECT_EQ(calls[1].body, "");
  // The second call replaces the first, so successive DisplayToast calls share one notification.
  EXPECT_EQ(calls[1].replaces, calls[0].answered);
}

}  // namespace
}  // namespace tiletoast
