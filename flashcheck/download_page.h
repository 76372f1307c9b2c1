#pragma once
// The address of the Flash Player download page that the install prompt opens: the registry
// value "DownloadPage" (text) under HKEY_LOCAL_MACHINE\SOFTWARE\VEMO\Orvane\VmFlashInstall, or
// kDefaultDownloadPage when it is absent. Only a web address (http or https) is taken from the
// registry; anything else is ignored with a debugger line, so that the setting can only ever
// open a page.
#include <string>

namespace flashcheck {

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\VEMO\\Orvane\\VmFlashInstall";
inline constexpr wchar_t kDownloadPageValue[] = L"DownloadPage";
inline constexpr wchar_t kDefaultDownloadPage[] = L"https://get.adobe.com/flashplayer/";

std::wstring DownloadPage();

}  // namespace flashcheck
