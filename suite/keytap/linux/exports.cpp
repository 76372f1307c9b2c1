// The keyboard hook library (KeyTap32.so, "KeyTap32.dll"): Hook starts watching the key presses
// of the X display and reports each combination to Skyramp's main form as UM_HOTKEY; Unhook
// (or unloading the library) ends it.
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/core/api.h"
#include "platform/kernel32/debug_output.h"
#include "platform/user32/window.h"
#include "suite/keytap/linux/key_watcher.h"

namespace {

// What Skyramp expects of the hook: UM_HOTKEY with the tag in wParam and the code in lParam,
// to the window of its main form.
constexpr platform::UINT kHotKeyMessage = 1127;
constexpr platform::WPARAM kMessageTag = 85;
constexpr const wchar_t* kMainFormClass = L"TMainForm";
constexpr const wchar_t* kMainFormCaption = L"Skyramp";

std::mutex hook_lock;
// Its destructor ends the thread when the library is unloaded, also when nobody called Unhook.
keytap::KeyWatcher watcher;  // guarded by hook_lock

void ReportToMainForm(std::uint32_t code) {
  const platform::HWND form = platform::FindWindowW(kMainFormClass, kMainFormCaption);
  if (platform::IsWindowHandle(form)) {
    platform::PostMessageW(form, kHotKeyMessage, kMessageTag, static_cast<platform::LPARAM>(code));
  }
}

// Wayland lets no client read the keys meant for others: the desktop binds the keys to
// "skyramp-ctl hotkey" instead (see the README). Said once per process; the X display, if
// XWayland offers one, is still watched for the keys its own programs get.
void TellAboutWayland() {
  static std::once_flag told;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) {
    std::call_once(told, [] {
      platform::OutputDebugStringA(
          "KeyTap32: key presses cannot be watched under Wayland; bind the hot keys to "
          "\"skyramp-ctl hotkey\" in the desktop's keyboard settings");
    });
  }
}

}  // namespace

SKYRAMP_EXPORT std::int32_t Hook() {
  std::lock_guard lock(hook_lock);
  if (watcher.running()) {
    return 1;
  }
  TellAboutWayland();
  if (!watcher.Start(ReportToMainForm, [] {
        platform::OutputDebugStringA("KeyTap32: the X display went away; no more key presses");
      })) {
    platform::OutputDebugStringA(("KeyTap32: no hook: " + watcher.error()).c_str());
    return 0;
  }
  platform::OutputDebugStringA("KeyTap32: watching key presses");
  return 1;
}

SKYRAMP_EXPORT std::int32_t Unhook() {
  std::lock_guard lock(hook_lock);
  watcher.Stop();
  return 1;
}
