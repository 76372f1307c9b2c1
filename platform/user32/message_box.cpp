/*
 * Fills in a null text as empty and a null caption as "Error", then hands the box to the current
 * message box service; MessageBoxA widens both strings with AnsiToWide first.
 */
#include "platform/user32/message_box.h"

#include "platform/kernel32/code_page.h"

namespace platform {

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  return CurrentMessageBoxService().Show(owner, text ? text : L"", caption ? caption : L"Error",
                                         type);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return CurrentMessageBoxService().Show(owner, AnsiToWide(text ? text : ""),
                                         caption ? AnsiToWide(caption) : L"Error", type);
}

}  // namespace platform
