#pragma once
// Director: connects Skyramp to the keyboard and to the suite's other windows. It installs the
// keyboard hook of KeyTap32.dll (beside the program), turns a reported hot key code into a
// level by the codes of the level slots configured in the registry, interprets the service's events
// and tells the suite's companion window when the level changed here.
//
// One director exists in the process, made on the first call of Instance (from whichever
// thread comes first) and kept until the process ends.
#include <cstdint>

namespace skyramp {

// The registry key of the hot key codes (HKEY_LOCAL_MACHINE): one REG_DWORD value per level
// slot ("1", "2" and "3" for levels 0, 1 and 2), each replacing its slot's default code
// (shared/level_slots.h).
inline constexpr const wchar_t* kHotKeyKey = L"SOFTWARE\\VEMO\\Orvane\\Skyramp";
inline constexpr const wchar_t* kKeyboardHookModule = L"KeyTap32.dll";

class Director {
 public:
  static Director& Instance();

  // Loads KeyTap32.dll from the program's folder and installs its hook.
  Director();
  // Removes the hook.
  virtual ~Director();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  // Applies the level whose configured code equals code (the lower level when codes are
  // equal), then tells the companion window; an unknown code does nothing. The codes are read
  // from the registry every time; a value of another type raises the registry error.
  void OnHotKey(std::uint32_t code);
  // LEVEL_EVENT: tells the companion window, then shows the current level; true. Any other
  // code: false, nothing done.
  bool OnServiceEvent(std::uint32_t code);
  // Sends UM_COMPANION (99, 99) to the companion window when it exists, and waits for it.
  void NotifyCompanion();

 private:
  using HookFunction = std::int32_t (*)();
  HookFunction hook_ = nullptr;
  HookFunction unhook_ = nullptr;
};

}  // namespace skyramp
