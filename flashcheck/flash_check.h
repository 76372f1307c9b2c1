#pragma once
// The Flash check of VmFlashInstall: the Flash Player ActiveX control must be creatable and the
// registry's "CurrentVersion" of Flash Player must have a major version of 9 or more.
#include <string_view>

namespace flashcheck {

inline constexpr int kMinimumMajorVersion = 9;
inline constexpr wchar_t kFlashPlayerKey[] = L"SOFTWARE\\Macromedia\\FlashPlayer";
inline constexpr wchar_t kCurrentVersionValue[] = L"CurrentVersion";

// The major version of a "CurrentVersion" text ("10,0,32,18" gives 10): the text before the
// first comma (a text without a comma gives an empty text) read like atoi: leading white space,
// a sign, then decimal digits; 0 when there are none; held to the range of a 32-bit int.
int MajorVersionOf(std::wstring_view current_version);

// OK (true) when the control can be created and the version is new enough.
bool FlashCheck();

}  // namespace flashcheck
