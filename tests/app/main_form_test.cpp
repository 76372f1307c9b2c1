// Start-up of the main form: the designed form and its window styles, the support check, the
// choice of the case or the service path, the registration retry, toast mode, centring, and
// the shutdown that unregisters from the service on every path.
#include "app/Main.h"

#include <gtest/gtest.h>

#include "tests/app/app_test_support.h"

namespace skyramp {
namespace {

using namespace platform;
using testing::AppFixture;
using testing::EventLog;
using testing::FakeAcpi;
using testing::FakeService;
using Events = std::vector<std::string>;

// With a HidLink but no case attached, the form must end up with its designed properties, a hidden
// window found by its class and title, and the global MainForm pointing at it until the components
// are destroyed.
TEST(MainForm, StartsAsAHiddenBorderlessTopmostToolWindow) {
  AppFixture app;
  app.AddHidLink(false);
  app.application.MainFormOnTaskBar = true;  // its task bar button is taken away again
  TMainForm& form = app.CreateForm();
  const HWND window = form.Handle();
  EXPECT_EQ(GetClassNameW(window), L"TMainForm");
  EXPECT_EQ(GetWindowTextW(window), L"Skyramp");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(FindWindowW(L"TMainForm", L"Skyramp"), window);
  EXPECT_EQ(MainForm, &form);

  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  // WS_CAPTION is in the mask but not in the expected value, so the check also fails if the window
  // has a caption.
  EXPECT_EQ(style & (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION),
            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  const DWORD wanted = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
  // WS_EX_APPWINDOW and WS_EX_LAYERED are in the mask but not in the expected value, so the window
  // must have all four wanted bits and neither of those two.
  EXPECT_EQ(ex_style & (wanted | WS_EX_APPWINDOW | WS_EX_LAYERED), wanted);

  EXPECT_EQ(form.BorderStyle, vcl::TBorderStyle::bsNone);
  EXPECT_EQ(form.Color, vcl::clBtnFace);
  EXPECT_EQ(form.Font.Name, L"Tahoma");
  EXPECT_EQ(form.Font.Height, -11);
  // The designed 434 x 300 gave way to the size of the first level picture.
  EXPECT_EQ(form.Width(), 268);
  EXPECT_EQ(form.Height(), 268);
  // 2500 ms is the retry period that the registration test below steps through.
  EXPECT_EQ(form.RegisterTimer->Interval(), 2500u);
  EXPECT_TRUE(app.boxes.shown().empty());

  // Destroying the components must also clear the global MainForm.
  app.application.DestroyComponents();
  EXPECT_EQ(MainForm, nullptr);
}

// Each position is (screen size - 268) / 2 with C++ integer division; for 101 x 201 that gives
// -167 / 2 = -83 and -67 / 2 = -33, where rounding down would give -84 and -34.
TEST(MainForm, IsCentredOnTheScreenWithTruncatingDivision) {
  const struct {
    SIZE screen;
    int left;
    int top;
  } cases[] = {
      {{1920, 1080}, 826, 406},  // 1652 / 2, 812 / 2: the form has the picture's 268 x 268
      {{1921, 1081}, 826, 406},  // 1653 / 2 and 813 / 2 drop the half
      {{101, 201}, -83, -33},    // -167 / 2 and -67 / 2 truncate toward zero
  };
  for (const auto& c : cases) {
    AppFixture app(c.screen);
    TMainForm& form = app.CreateForm();
    RECT rect{};
    GetWindowRect(form.Handle(), &rect);
    EXPECT_EQ(form.Left(), c.left) << c.screen.cx;
    EXPECT_EQ(form.Top(), c.top) << c.screen.cy;
    // The native window rectangle must agree with Left and Top and have the picture's 268 x 268
    // size.
    EXPECT_EQ(rect, (RECT{c.left, c.top, c.left + 268, c.top + 268}));
  }
}

// Two of the three items end in item number 1; the expected id is the earlier of the two, so a
// later match must not replace the first one found.
TEST(MainForm, TakesTheFirstItemWithItemNumberOneOfTheLevelGroup) {
  AppFixture app;
  app.AddHidLink(false);
  FakeAcpi::SetGroup({FakeAcpi::StringItem(0x0F080003, {"three"}),
                      FakeAcpi::StringItem(0x0F080001, {"first", "one"}),
                      FakeAcpi::StringItem(0x0F180001, {"second", "one", "too"})});
  TMainForm& form = app.CreateForm();
  ASSERT_NE(form.LevelItem(), nullptr);
  EXPECT_EQ(form.LevelItem()->GetId(), 0x0F080001u);
  // The count of 2 comes from the item's two strings, "first" and "one".
  EXPECT_EQ(form.LevelItem()->GetIndexCount(), 2u);
  EXPECT_EQ(form.LevelItem()->IndexToString(0), L"first");
  EXPECT_TRUE(app.boxes.shown().empty());
  EXPECT_EQ(EventLog::Take().front(), "init");
}

// Each board lacks the level item in a different way: no item numbered 1, no items at all, or a
// group that cannot be read.
TEST(MainForm, ABoardWithoutTheLevelItemIsNotSupportedAndTheProgramEnds) {
  const struct {
    const char* board;
    std::vector<std::string> group;
    bool readable;
  } cases[] = {
      {"no item number 1", {FakeAcpi::StringItem(0x0F080002, {"a"})}, true},
      {"an empty group", {}, true},
      {"no group 15", {FakeAcpi::StringItem(0x0F080001, {"a"})}, false},
  };
  for (const auto& c : cases) {
    AppFixture app;
    app.AddHidLink(true);
    FakeAcpi::SetGroup(c.group);
    FakeAcpi::SetGroupReadable(c.readable);
    TMainForm& form = app.CreateForm();
    EXPECT_EQ(form.LevelItem(), nullptr) << c.board;
    EXPECT_EQ(form.CaseClient(), nullptr) << c.board;
    // Exactly one box is expected, with the unsupported text and the application title as caption.
    ASSERT_EQ(app.boxes.shown().size(), 1u) << c.board;
    EXPECT_EQ(app.boxes.shown()[0].text, L"This Model does not Support Skyramp!");
    EXPECT_EQ(app.boxes.shown()[0].caption, app.application.Title);
    // Start-up went on to the end, and the message loop ends as soon as it starts.
    EXPECT_EQ(form.Left(), 826);
    EXPECT_EQ(EventLog::Take(), Events{"init"}) << c.board;
    app.application.Run();
    // Run returns at once because start-up has already asked the application to terminate.
    EXPECT_TRUE(app.application.Terminated());
    app.application.DestroyComponents();
    // The window unregisters on destruction even though it never registered.
    EXPECT_EQ(EventLog::Take(), Events{"unregister"}) << c.board;
  }
}

// The case client gets its level from the ACPI value of 2, and the service is never asked to
// register.
TEST(MainForm, TheCasePathGivesTheClientTheLevelAndNeverRegisters) {
  AppFixture app;
  app.AddHidLink(true);
  FakeAcpi::SetValue(testing::kLevelItemId, 2);
  TMainForm& form = app.CreateForm();
  ASSERT_NE(form.CaseClient(), nullptr);
  EXPECT_EQ(form.CaseClient()->GetLevel(), 2);
  // SetLevel (open, red lights for level 2), then Start's refresh.
  using testing::FakeHidLink;
  EXPECT_EQ(FakeHidLink::TakeWrites(),
            (std::vector<FakeHidLink::Payload>{FakeHidLink::CaseState(1),
                                               FakeHidLink::Lights(0, 0, 20, 42),
                                               FakeHidLink::CaseState(1)}));
  // The register timer stays off, and 10000 ms later, four of its periods, no register event has
  // appeared.
  EXPECT_FALSE(form.RegisterTimer->Enabled());
  EXPECT_EQ(EventLog::Take(), (Events{"init", "get"}));

  app.clock.Advance(10000);
  app.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  app.application.DestroyComponents();
  // The client is stopped (dim blue light, case closed), and the window unregisters all the
  // same; then the client goes once its threads have ended, and HidLink with it.
  EXPECT_EQ(FakeHidLink::TakeWrites(),
            (std::vector<FakeHidLink::Payload>{FakeHidLink::Lights(0, 20, 0, 0),
                                               FakeHidLink::CaseState(2)}));
  EXPECT_EQ(EventLog::Take(), Events{"unregister"});
  // An open count of 0 shows that the HidLink module was released together with the client.
  EXPECT_EQ(app.modules.open_count(L"HidLink.dll"), 0);
}

// The first two attempts fail, so the third attempt succeeds; it comes 5000 ms after creation, on
// the second timer tick.
TEST(MainForm, WithoutACaseTheClientGoesAndTheServiceRegistrationIsRetriedUntilItSucceeds) {
  AppFixture app;
  app.clock.SetAutoStep(0);  // the ticks move only as the test says
  app.AddHidLink(false);
  FakeService::Reset(2);  // the service is not ready for the first two attempts
  TMainForm& form = app.CreateForm();
  EXPECT_EQ(form.CaseClient(), nullptr);
  EXPECT_EQ(app.modules.open_count(L"HidLink.dll"), 0);  // freed with the client
  EXPECT_EQ(EventLog::Take(), (Events{"init", "register"}));
  EXPECT_TRUE(form.RegisterTimer->Enabled());

  // One millisecond before the 2500 ms period nothing happens; the next millisecond brings the
  // second attempt, which still fails.
  app.clock.Advance(2499);
  app.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  app.clock.Advance(1);
  app.Pump();
  EXPECT_EQ(EventLog::Take(), Events{"register"});
  EXPECT_TRUE(form.RegisterTimer->Enabled());
  // The third attempt succeeds and turns the timer off, so 25000 ms later there are still no
  // further attempts.
  app.clock.Advance(2500);
  app.Pump();
  EXPECT_EQ(EventLog::Take(), Events{"register"});
  EXPECT_FALSE(form.RegisterTimer->Enabled());

  app.clock.Advance(25000);
  app.Pump();
  EXPECT_TRUE(EventLog::Take().empty());
  const auto window = static_cast<std::uint32_t>(form.Handle());
  app.application.DestroyComponents();
  EXPECT_EQ(EventLog::Take(), Events{"unregister"});
  // Three register calls and one unregister call were made, all with the form's handle.
  EXPECT_EQ(FakeService::windows(), std::vector<std::uint32_t>(4, window));
}

TEST(MainForm, UnregistersWhenDestroyedOnEveryPath) {
  const struct {
    const char* path;
    bool case_attached;
    int failures;
    Events startup;
  } cases[] = {
      {"case path", true, 0, {"init", "get"}},
      {"service path, registered", false, 0, {"init", "register"}},
      {"service path, never registered", false, 1000, {"init", "register"}},
  };
  for (const auto& c : cases) {
    AppFixture app;
    app.AddHidLink(c.case_attached);
    // With 1000 failures, registration never succeeds within the test, yet destruction still
    // unregisters.
    FakeService::Reset(c.failures);
    app.CreateForm();
    EXPECT_EQ(EventLog::Take(), c.startup) << c.path;
    app.application.DestroyComponents();
    EXPECT_EQ(EventLog::Take(), Events{"unregister"}) << c.path;
  }
}

// Without the module the box has no owner window and an Error!!! caption, and start-up then takes
// the service path.
TEST(MainForm, WithoutHidLinkABoxSaysSoAndTheServicePathIsTaken) {
  AppFixture app;  // no HidLink module
  TMainForm& form = app.CreateForm();
  ASSERT_EQ(app.boxes.shown().size(), 1u);
  EXPECT_EQ(app.boxes.shown()[0],
            (platform::testing::ShownMessageBox{
                HWND{}, L"[CaseTransformer] Load HidLink.dll failed!", L"Error!!!", MB_OK}));
  EXPECT_EQ(form.CaseClient(), nullptr);
  EXPECT_EQ(EventLog::Take(), (Events{"init", "register"}));
}

// TileToast.dll's exports for the toast mode test.
std::atomic<int> shortcuts_created{0};
// Counts how often the shortcut export is called; the fake always returns 1.
std::int32_t FakeCreateShortcut() {
  ++shortcuts_created;
  return 1;
}
void FakeDisplayToast(std::int32_t, const wchar_t*) {}

// Only version 6.2 gives toast mode. A missing library or a missing DisplayToast export keeps
// toast mode on but leaves the entry null, and the library is requested only in toast mode.
TEST(MainForm, ToastModeOnlyOnVersion62WithTheToastLibrarysEntries) {
  const struct {
    const wchar_t* version;
    bool toast_library;
    bool display_export;
    bool toast_mode;
  } cases[] = {
      {L"6.2", true, true, true},  {L"6.1", true, true, false}, {L"6.3", true, true, false},
      {L"5.2", true, true, false}, {L"6.2", false, true, true}, {L"6.2", true, false, true},
  };
  for (const auto& c : cases) {
    AppFixture app;
    testing::SetSystemVersion(c.version);
    if (c.toast_library) {
      platform::testing::FakeModuleLoader::Exports exports = {
          {"CreateShortcut", reinterpret_cast<void*>(&FakeCreateShortcut)}};
      if (c.display_export) {
        exports["DisplayToast"] = reinterpret_cast<void*>(&FakeDisplayToast);
      }
      app.modules.Add(L"TileToast.dll", exports);
    }
    shortcuts_created = 0;
    TMainForm& form = app.CreateForm();
    const auto requests = app.modules.requests();
    const bool toast_loaded =
        std::find(requests.begin(), requests.end(), L"TileToast.dll") != requests.end();
    EXPECT_EQ(form.ToastMode(), c.toast_mode) << c.version;
    EXPECT_EQ(toast_loaded, c.toast_mode) << c.version;
    // A shortcut is created only when toast mode is on and the library exists.
    EXPECT_EQ(shortcuts_created, c.toast_mode && c.toast_library ? 1 : 0) << c.version;
    EXPECT_EQ(form.ToastEntry(),
              c.toast_mode && c.toast_library && c.display_export ? &FakeDisplayToast : nullptr)
        << c.version;
    // The library is never freed.
    app.application.DestroyComponents();
    // After destruction the library is still open once if it was loaded; if it was requested but
    // absent, nothing was ever opened.
    EXPECT_EQ(app.modules.open_count(L"TileToast.dll"), toast_loaded && c.toast_library ? 1 : 0);
  }
}

}  // namespace
}  // namespace skyramp
