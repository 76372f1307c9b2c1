/*
 * Rejects a null or empty file with file-not-found. It turns a null verb or null parameters into
 * empty text and hands the call to the current ShellOpener service.
 */
#include "platform/shell32/shell.h"

namespace platform {

int ShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                  const wchar_t*, int show) {
  if (!file || !*file) {
    return kShellFileNotFound;
  }
  return CurrentShellOpener().Execute(verb ? verb : L"", file, parameters ? parameters : L"", show);
}

}  // namespace platform
