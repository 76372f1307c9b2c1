/*
 * Shows a text in an unowned OK message box whose caption is the application's title.
 */
#include "vcl/dialogs.h"

#include "platform/user32/message_box.h"
#include "vcl/application.h"

namespace vcl {

void ShowMessage(const std::wstring& text) {
  platform::MessageBoxW(platform::HWND{}, text.c_str(), Application().Title.c_str(),
                        platform::MB_OK);
}

}  // namespace vcl
