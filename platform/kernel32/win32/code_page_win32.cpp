// The ANSI code page on Windows: the system's own (GetACP), converted with
// MultiByteToWideChar and WideCharToMultiByte.
#include <memory>
#include <string>

#include "platform/core/service_slot.h"
#include "platform/kernel32/code_page.h"

// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/core/win32/windows_api.h"

namespace platform {
namespace {

class WindowsCodePage final : public CodePage {
 public:
  explicit WindowsCodePage(UINT id) : id_(id) {}
  UINT Id() const override { return id_; }

  // MultiByteToWideChar is called twice: first with no buffer to learn the length, then to fill a
  // string of exactly that size.
  std::wstring ToWide(std::string_view ansi) const override {
    if (ansi.empty()) {
      return {};
    }
    const int length = static_cast<int>(ansi.size());
    const int needed = ::MultiByteToWideChar(id_, 0, ansi.data(), length, nullptr, 0);
    // A failed first call returns 0, so the result is an empty string, not an error.
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) {
      ::MultiByteToWideChar(id_, 0, ansi.data(), length, wide.data(), needed);
    }
    return wide;
  }

  // Same two-call pattern as ToWide, with no default character and no report of lossy conversion
  // (both nullptr).
  std::string ToAnsi(std::wstring_view wide) const override {
    if (wide.empty()) {
      return {};
    }
    const int length = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(id_, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    // A length of 0 from the sizing call gives an empty string.
    std::string ansi(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
      ::WideCharToMultiByte(id_, 0, wide.data(), length, ansi.data(), needed, nullptr, nullptr);
    }
    return ansi;
  }

 private:
  UINT id_;
};

// Wraps a WindowsCodePage for the system's ANSI code page and forwards all three calls to it.
class SystemCodePage final : public CodePage {
 public:
  UINT Id() const override { return page_.Id(); }
  std::wstring ToWide(std::string_view ansi) const override { return page_.ToWide(ansi); }
  std::string ToAnsi(std::wstring_view wide) const override { return page_.ToAnsi(wide); }

 private:
  // GetACP is read once, when this object is built, and that id is kept from then on.
  WindowsCodePage page_{::GetACP()};
};

}  // namespace

PLATFORM_DEFINE_SERVICE(CodePage, CodePage, SystemCodePage)

std::unique_ptr<CodePage> MakeCodePage(UINT id) {
  // An id the system does not know gives null, not an object that would fail every conversion.
  if (!::IsValidCodePage(id)) {
    return nullptr;
  }
  return std::make_unique<WindowsCodePage>(id);
}

// Converts with whichever CodePage CurrentCodePage() returns at the time of the call.
std::wstring AnsiToWide(std::string_view ansi) {
  return CurrentCodePage().ToWide(ansi);
}

std::string WideToAnsi(std::wstring_view wide) {
  return CurrentCodePage().ToAnsi(wide);
}

}  // namespace platform
