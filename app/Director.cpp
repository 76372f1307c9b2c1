/*
 * Turns global hot keys and service events into level changes and tells the companion window about
 * them. The single Director loads the keyboard hook library and installs its hook for the life of
 * the process. OnHotKey maps a code to a level slot through registry values that override the
 * defaults. OnServiceEvent handles the level event. Both end in NotifyCompanion.
 */
#include "app/Director.h"

#include <array>
#include <string>

#include "app/Main.h"
#include "app/Messages.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/process_info.h"
#include "platform/user32/window.h"
#include "shared/level_slots.h"
#include "vcl/registry.h"

namespace skyramp {

Director& Director::Instance() {
  // Made once even when the main thread and the status polling thread ask at the same time.
  static Director director;
  return director;
}

Director::Director() {
  const std::wstring path = platform::ProgramFolder() + kKeyboardHookModule;
  if (const platform::HMODULE library = platform::LoadLibraryW(path.c_str())) {
    // Never freed: the hook lives as long as the process.
    hook_ = platform::GetProc<HookFunction>(library, "Hook");
    unhook_ = platform::GetProc<HookFunction>(library, "Unhook");
  }
  // hook_ stays null when the library or its export is missing, so the program runs on without hot
  // keys.
  if (hook_) {
    hook_();
  }
}

Director::~Director() {
  if (unhook_) {
    unhook_();
  }
}

void Director::OnHotKey(std::uint32_t code) {
  // One code per level slot, in the order of the levels.
  std::array<std::uint32_t, kLevelSlots.size()> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    codes[i] = kLevelSlots[i].default_hot_key;
  }
  {
    vcl::TRegistry registry;
    registry.SetRootKey(vcl::HKEY_LOCAL_MACHINE);
    // The key is opened without being created, so when it is absent every slot keeps its default
    // code.
    if (registry.OpenKey(kHotKeyKey, false)) {
      for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::wstring name = kLevelSlots[i].hot_key_value;
        if (registry.ValueExists(name)) {
          codes[i] = static_cast<std::uint32_t>(registry.ReadInteger(name));
        }
      }
      registry.CloseKey();
    }
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (code == codes[i]) {
      if (MainForm) {
        MainForm->ApplyLevel(kLevelSlots[i].level);
      }
      NotifyCompanion();
      return;
    }
  }
}

bool Director::OnServiceEvent(std::uint32_t code) {
  if (code != LEVEL_EVENT) {
    return false;
  }
  NotifyCompanion();
  if (MainForm) {
    MainForm->ShowCurrentLevel();
  }
  return true;
}

void Director::NotifyCompanion() {
  const platform::HWND companion = platform::FindWindowW(kCompanionClass, kCompanionCaption);
  // FindWindowW yields null when no such window exists, and the check then skips the send.
  if (platform::IsWindowHandle(companion)) {
    platform::SendMessageW(companion, UM_COMPANION, COMPANION_SET_LEVEL, COMPANION_NOTIFY_VALUE);
  }
}

}  // namespace skyramp
