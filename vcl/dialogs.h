#pragma once
// ShowMessage: a modal box with the text, the application's title as caption and an OK button.
#include <string>

namespace vcl {

void ShowMessage(const std::wstring& text);

}  // namespace vcl
