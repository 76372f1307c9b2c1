/*
 * Hands debugger text to the current output service.
 */
#include "platform/debug_output.h"

#include "platform/code_page.h"

namespace platform {

void OutputDebugStringA(const char* text) {
  // A null pointer is written as empty text.
  CurrentDebugOutput().Write(AnsiToWide(text ? text : ""));
}

void OutputDebugStringW(const wchar_t* text) { CurrentDebugOutput().Write(text ? text : L""); }

}  // namespace platform
