/*
 * Each Show call is stored as a ShownMessageBox under the mutex and returns the answer set at that
 * moment, which is IDOK until set_answer changes it. The owner, text, caption and type are kept as
 * given. shown returns a copy, so a test can inspect it while other threads still show boxes.
 */
#pragma once
// Records message boxes and answers them at once with a chosen button.
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/service.h"
#include "platform/user32/message_box.h"

namespace platform::testing {

struct ShownMessageBox {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
  // Defaulted equality compares all four fields, so a test can compare shown() with expected
  // records directly.
  friend bool operator==(const ShownMessageBox&, const ShownMessageBox&) = default;
};

class RecordingMessageBox final : public MessageBoxService {
 public:
  RecordingMessageBox() : scope_(*this) {}
  int Show(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({owner, std::wstring(text), std::wstring(caption), type});
    return answer_;
  }
  std::vector<ShownMessageBox> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }
  void set_answer(int answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ShownMessageBox> shown_;
  // Read under the same lock as set_answer, so a Show on another thread sees either the old answer
  // or the new one.
  int answer_ = IDOK;
  ScopedService<MessageBoxService> scope_;
};

}  // namespace platform::testing
