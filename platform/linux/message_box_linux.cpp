// Message boxes on Linux without a window system: the box is written to standard error and
// answered with its first button (OK), so that an unattended run never hangs.
#include <cstdio>
#include <mutex>

#include "platform/message_box.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform {
namespace {

class TextMessageBox final : public MessageBoxService {
 public:
  int Show(HWND, std::wstring_view text, std::wstring_view caption, UINT) override {
    const std::string line = "message box [" + WideToUtf8(caption) + "]: " + WideToUtf8(text) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return IDOK;
  }

 private:
  std::mutex mutex_;
};

}  // namespace

PLATFORM_DEFINE_SERVICE(MessageBoxService, MessageBoxService, TextMessageBox)

}  // namespace platform
