/*
 * Forwards attachment calls to the current window system when it is a CoreWindowSystem; otherwise
 * setting fails, getting yields null and no window is headless.
 */
#include "platform/user32/core/window_attachments.h"

#include "platform/user32/core/window_core.h"

namespace platform::winsys {
namespace {

CoreWindowSystem* CurrentCore() {
  return dynamic_cast<CoreWindowSystem*>(&CurrentWindowSystem());
}

}  // namespace

bool SetWindowAttachment(HWND window, std::string_view key, std::shared_ptr<void> data) {
  CoreWindowSystem* core = CurrentCore();
  return core && core->SetAttachment(window, key, std::move(data));
}

std::shared_ptr<void> GetWindowAttachment(HWND window, std::string_view key) {
  CoreWindowSystem* core = CurrentCore();
  return core ? core->GetAttachment(window, key) : nullptr;
}

bool IsHeadlessWindow(HWND window) {
  CoreWindowSystem* core = CurrentCore();
  // Headless means the core reports the kind "headless" and the window exists in it.
  return core && core->Kind() == "headless" && core->IsWindow(window);
}

}  // namespace platform::winsys
