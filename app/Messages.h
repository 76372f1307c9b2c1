#pragma once
// The window messages of Skyramp and the values they carry. Other programs of the suite send
// these numbers (the service, the keyboard hook, the companion window), so they are fixed.
#include "platform/core/types.h"
#include "platform/user32/system_events.h"

namespace skyramp {

using platform::UINT;
using platform::WPARAM;

// The program's own messages carry this tag (the letter "U") in wParam.
inline constexpr WPARAM MESSAGE_TAG = 85;

// Closes the program when the low byte of wParam is the tag.
inline constexpr UINT UM_CLOSE_REQUEST = 1024;
// From the suite's service: lParam is the event code.
inline constexpr UINT UM_SERVICE_EVENT = 1032;
// Posted by the program to itself: lParam is the level to show.
inline constexpr UINT UM_SHOW_LEVEL = 1054;
// From the keyboard hook: lParam is the hot key code.
inline constexpr UINT UM_HOTKEY = 1127;
// Between the program and the suite's companion window: wParam says what lParam is.
inline constexpr UINT UM_COMPANION = 2029;
// Posted by the program to itself from a worker thread: tell the companion window that the
// level changed, from the main thread, where no lock of the level flow is held.
inline constexpr UINT UM_NOTIFY_COMPANION = 0x8000 + 85;  // WM_APP + MESSAGE_TAG

// wParam of UM_COMPANION.
inline constexpr WPARAM COMPANION_SET_LEVEL = 99;
inline constexpr WPARAM COMPANION_STORE_LEVEL = 101;
// lParam of the program's UM_COMPANION (COMPANION_SET_LEVEL) to the companion window.
inline constexpr platform::LPARAM COMPANION_NOTIFY_VALUE = 99;

// The service's event code for a level changed outside the program.
inline constexpr platform::DWORD LEVEL_EVENT = 0xA0060000;

// wParam of WM_POWERBROADCAST.
using platform::PBT_APMRESUMEAUTOMATIC;
using platform::PBT_APMRESUMECRITICAL;
using platform::PBT_APMRESUMESUSPEND;
using platform::PBT_APMSTANDBY;
using platform::PBT_APMSUSPEND;

// The windows the messages go to: the main form, and the suite's companion window.
inline constexpr const wchar_t* kMainFormClass = L"TMainForm";
inline constexpr const wchar_t* kMainFormCaption = L"Skyramp";
inline constexpr const wchar_t* kCompanionClass = L"TfrmSkyrampMain";
inline constexpr const wchar_t* kCompanionCaption = L"SkyrampMain";

}  // namespace skyramp
