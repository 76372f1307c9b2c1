// Windows of the headless window system: creation, styles, showing, position, lookup.
#include "platform/user32/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel32/modules.h"
#include "platform/testing/headless_window_system.h"
#include "platform/user32/core/window_attachments.h"

namespace platform {
namespace {

// Records every message and answers from a table (0 otherwise).
class RecordingHandler : public WindowHandler {
 public:
  // Each message is stored as an MSG whose time and point are zero. Only WM_CREATE gets
  // create_result; everything else gets 0.
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    seen.push_back({window, message, wparam, lparam, 0, {}});
    if (message == WM_CREATE) {
      return create_result;
    }
    return 0;
  }
  // Gives just the message numbers of seen, in arrival order, for comparing whole sequences.
  std::vector<UINT> Numbers() const {
    std::vector<UINT> numbers;
    for (const MSG& msg : seen) {
      numbers.push_back(msg.message);
    }
    return numbers;
  }

  std::vector<MSG> seen;
  LRESULT create_result = 0;
};

// Every window made here spans x 10 to 310 and y 20 to 220, so the window rect is {10, 20, 310,
// 220}.
HWND MakeWindow(WindowHandler* handler, const wchar_t* class_name = L"TTestForm",
                const wchar_t* caption = L"Test", DWORD style = WS_POPUP, DWORD ex_style = 0) {
  return CreateWindowExW(ex_style, class_name, caption, style, 10, 20, 300, 200, HWND{}, handler);
}

TEST(Windows, KeepStylesPositionCaptionAndClass) {
  testing::HeadlessWindows windows;
  RecordingHandler handler;
  const HWND window = MakeWindow(&handler, L"TMainForm", L"Skyramp", WS_POPUP | WS_CLIPCHILDREN,
                                 WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetClassNameW(window), L"TMainForm");
  EXPECT_EQ(GetWindowTextW(window), L"Skyramp");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), WS_POPUP | WS_CLIPCHILDREN);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)),
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(window, &rect));
  // Right and bottom are x + width and y + height: 10 + 300 and 20 + 200.
  EXPECT_EQ(rect, (RECT{10, 20, 310, 220}));
  ASSERT_TRUE(GetClientRect(window, &rect));
  // The client rect matches the whole size, so these windows have no frame.
  EXPECT_EQ(rect, (RECT{0, 0, 300, 200}));

  // SetWindowLongW answers the previous value and leaves WS_VISIBLE to ShowWindow.
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongW(window, GWL_EXSTYLE, WS_EX_LAYERED)),
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), WS_EX_LAYERED);
  // WS_VISIBLE written through GWL_STYLE does not show the window.
  SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  EXPECT_FALSE(IsWindowVisible(window));
  // The user data starts at 0, and that is the previous value returned here.
  EXPECT_EQ(SetWindowLongW(window, GWLP_USERDATA, 7), 0);
  EXPECT_EQ(GetWindowLongW(window, GWLP_USERDATA), 7);
  EXPECT_EQ(GetWindowLongW(window, 1234), 0);

  SetWindowTextW(window, L"Renamed");
  EXPECT_EQ(GetWindowTextW(window), L"Renamed");
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  // A destroyed window reads as 0, and destroying it a second time fails.
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), 0);
  EXPECT_FALSE(DestroyWindow(window));
}

TEST(Windows, ShowHideAndMoveFollowTheFlags) {
  testing::HeadlessWindows windows;
  RecordingHandler handler;
  const HWND window = MakeWindow(&handler);
  EXPECT_FALSE(IsWindowVisible(window));
  // ShowWindow returns the earlier visibility: false the first time, then true.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNOACTIVATE));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE), 0);
  EXPECT_TRUE(ShowWindow(window, SW_SHOW));  // already visible
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window));

  struct Case {
    HWND after;
    int x, y, width, height;
    UINT flags;
    RECT expected;
    bool topmost;
  };
  // The rows run in order on one window, each starting from the previous row's state. Row 2 keeps
  // position 5,6 and sizes to 50×40, giving {5,6,55,46}. In row 4 a width of -3 is taken as 0, so
  // right stays at -7 while bottom is -8 + 9 = 1. Topmost set in row 3 survives row 4 because of
  // SWP_NOZORDER, and HWND_NOTOPMOST clears it in row 5.
  const Case cases[] = {
      {HWND_TOP, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {5, 6, 305, 206}, false},
      {HWND_TOP, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER, {5, 6, 55, 46}, false},
      {HWND_TOPMOST, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE, {5, 6, 55, 46}, true},
      {HWND_TOP, -7, -8, -3, 9, SWP_NOZORDER, {-7, -8, -7, 1}, true},
      {HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, {-7, -8, -7, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SetWindowPos(window, c.after, c.x, c.y, c.width, c.height, c.flags));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect, c.expected) << c.x << "," << c.y;
    EXPECT_EQ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost);
  }
  // 100 + 434 = 534 and 50 + 300 = 350.
  EXPECT_TRUE(MoveWindow(window, 100, 50, 434, 300, 1));
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{100, 50, 534, 350}));
  // SWP_SHOWWINDOW and SWP_HIDEWINDOW change visibility even when the move, size and z-order are
  // all kept.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  EXPECT_TRUE(IsWindowVisible(window));
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(window));
  DestroyWindow(window);
}

TEST(Windows, HandlerSeesCreationShowingAndDestruction) {
  testing::HeadlessWindows windows;
  RecordingHandler handler;
  const HWND window = MakeWindow(&handler, L"C", L"T", WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(window));
  ShowWindow(window, SW_HIDE);
  DestroyWindow(window);
  // Creating with WS_VISIBLE sends WM_SHOWWINDOW with wParam 1, and hiding sends it with wParam 0.
  // Destruction sends WM_DESTROY and then WM_NCDESTROY.
  EXPECT_EQ(handler.Numbers(),
            (std::vector<UINT>{WM_CREATE, WM_SHOWWINDOW, WM_SHOWWINDOW, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(handler.seen[1].wParam, 1u);
  EXPECT_EQ(handler.seen[2].wParam, 0u);

  // -1 from WM_CREATE refuses the window.
  RecordingHandler refusing;
  // A refused window still gets WM_DESTROY and WM_NCDESTROY before creation returns HWND{}.
  refusing.create_result = -1;
  EXPECT_EQ(MakeWindow(&refusing), HWND{});
  EXPECT_EQ(refusing.Numbers(), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));

  // DefWindowProcW closes a window on WM_CLOSE.
  const HWND closing = MakeWindow(nullptr);
  EXPECT_EQ(DefWindowProcW(closing, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(closing));
}

TEST(Windows, FindWindowMatchesClassAndCaptionWithoutCase) {
  testing::HeadlessWindows windows;
  const HWND hidden = MakeWindow(nullptr, L"TfrmSkyrampMain", L"SkyrampMain");
  const HWND other = MakeWindow(nullptr, L"TfrmSkyrampMain", L"Other");
  // HWND_MESSAGE as the parent makes a message-only window. Such a window is neither found nor
  // shown, as checked below.
  const HWND message_only =
      CreateWindowExW(0, L"Hidden", L"Queue", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr);
  ASSERT_TRUE(IsWindow(message_only));
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"SkyrampMain"), hidden);  // hidden windows count
  EXPECT_EQ(FindWindowW(L"tfrmskyrampmain", L"SKYRAMPMAIN"), hidden);
  EXPECT_EQ(FindWindowW(nullptr, L"Other"), other);
  EXPECT_NE(FindWindowW(L"TfrmSkyrampMain", nullptr), HWND{});
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"Skyramp"), HWND{});
  EXPECT_EQ(FindWindowW(L"Hidden", nullptr), HWND{});  // message-only windows are not found
  EXPECT_FALSE(ShowWindow(message_only, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(message_only));
  DWORD process = 0;
  // The thread id is the return value, and the process id comes through the out parameter.
  EXPECT_EQ(GetWindowThreadProcessId(hidden, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  DestroyWindow(hidden);
  EXPECT_EQ(FindWindowW(L"TfrmSkyrampMain", L"SkyrampMain"), HWND{});
  DestroyWindow(other);
  DestroyWindow(message_only);
}

TEST(Windows, PrimaryMonitorAndDefaultPlacement) {
  // The size passed to HeadlessWindows becomes the primary monitor's size.
  testing::HeadlessWindows windows({1366, 768});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetSystemMetrics(42), 0);
  // With CW_USEDEFAULT for x and width, the given y and height of 5 are ignored, and the window
  // gets {0, 0, 640, 480}.
  const HWND window =
      CreateWindowExW(0, L"C", L"", 0, CW_USEDEFAULT, 5, CW_USEDEFAULT, 5, HWND{}, nullptr);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect, (RECT{0, 0, 640, 480}));
  DestroyWindow(window);
}

TEST(Windows, AttachmentsLiveAsLongAsTheWindow) {
  testing::HeadlessWindows windows;
  const HWND window = MakeWindow(nullptr);
  EXPECT_TRUE(winsys::IsHeadlessWindow(window));
  auto data = std::make_shared<int>(5);
  std::weak_ptr<int> watch = data;
  // The window takes over the shared pointer. Destroying the window releases it, which the expired
  // weak pointer shows.
  EXPECT_TRUE(winsys::SetWindowAttachment(window, "overlay", std::move(data)));
  EXPECT_EQ(*std::static_pointer_cast<int>(winsys::GetWindowAttachment(window, "overlay")), 5);
  EXPECT_EQ(winsys::GetWindowAttachment(window, "other"), nullptr);
  DestroyWindow(window);
  EXPECT_TRUE(watch.expired());
  // After destruction the handle takes no attachments and no longer counts as a headless window.
  EXPECT_FALSE(winsys::SetWindowAttachment(window, "overlay", std::make_shared<int>(1)));
  EXPECT_FALSE(winsys::IsHeadlessWindow(window));
}

TEST(Windows, MessageFilterIsFoundByNameInUser32) {
  using Filter = BOOL (*)(UINT, DWORD);
  // The module name is matched without case.
  for (const wchar_t* name : {L"user32.dll", L"USER32.DLL"}) {
    const HMODULE user32 = GetModuleHandleW(name);
    ASSERT_NE(user32, nullptr) << name;
    const auto filter = GetProc<Filter>(user32, "ChangeWindowMessageFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter(1127, MSGFLT_ADD), 1);
  }
  EXPECT_EQ(GetModuleHandleW(L"NotLoaded.dll"), nullptr);
  // In this system a null name finds no module.
  EXPECT_EQ(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
}  // namespace platform
