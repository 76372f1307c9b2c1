// TMainForm: the level-up flow. Every path that changes the level reads the old value into
// the saved level before it writes, writes before it tells the case and before it asks for
// the display, and asks for the display before it tells the companion window. The results of
// the ACPI channel are not examined: a failed read leaves the saved level as it was.
#include "app/Director.h"
#include "app/Main.h"
#include "platform/kernel32/debug_output.h"
#include "platform/user32/window.h"

namespace skyramp {

std::unique_lock<std::recursive_mutex> TMainForm::LockLevel() {
  return std::unique_lock(case_client_ ? case_client_->Lock() : level_lock_);
}

std::uint32_t TMainForm::SavedLevel() {
  const auto lock = LockLevel();
  return saved_level_;
}

void TMainForm::PostShowLevel(std::uint32_t level) {
  platform::PostMessageW(window_.load(), UM_SHOW_LEVEL, MESSAGE_TAG,
                         static_cast<platform::LPARAM>(level));
}

// The status polling thread may hold the case client's lock while it calls StepLevel or
// RollbackLevel, and the companion may answer the notification by sending UM_COMPANION to
// this form, whose handler needs that lock. So the notification is made by the main thread,
// after the display request, holding no lock.
void TMainForm::NotifyCompanionFromMainThread() {
  platform::PostMessageW(window_.load(), UM_NOTIFY_COMPANION, MESSAGE_TAG, 0);
}

void TMainForm::ApplyLevel(std::uint32_t level) {
  if (!level_item_ || level >= level_item_->GetIndexCount()) {
    return;
  }
  const std::uint32_t id = level_item_->GetId();
  const auto lock = LockLevel();
  links_.acpi.get_item(id, &saved_level_);
  links_.acpi.set_item(id, level, ACPI_SET_KEEP);
  if (case_client_) {
    case_client_->SetLevel(static_cast<std::int32_t>(level));
  }
  PostShowLevel(level);
}

std::uint32_t TMainForm::StepLevel() {
  const auto lock = LockLevel();
  if (!level_item_) {
    return saved_level_;
  }
  const std::uint32_t id = level_item_->GetId();
  links_.acpi.get_item(id, &saved_level_);
  std::uint32_t level = saved_level_ + 1;
  if (level >= level_item_->GetIndexCount()) {
    level = 0;
  }
  links_.acpi.set_item(id, level, ACPI_SET_KEEP);
  PostShowLevel(level);
  NotifyCompanionFromMainThread();
  return level;
}

std::uint32_t TMainForm::RollbackLevel() {
  platform::OutputDebugStringA("*****Rollback*****");
  const auto lock = LockLevel();
  const std::uint32_t level = saved_level_;
  if (level_item_) {
    links_.acpi.set_item(level_item_->GetId(), level, ACPI_SET_KEEP);
  }
  PostShowLevel(level);
  NotifyCompanionFromMainThread();
  return level;
}

void TMainForm::ShowCurrentLevel() {
  if (!level_item_) {
    return;
  }
  const auto lock = LockLevel();
  std::uint32_t level = 0;
  links_.acpi.get_item(level_item_->GetId(), &level);
  PostShowLevel(level);
}

// The value comes from any program on the desktop and goes into the firmware, so it is held
// to the item's positions as ApplyLevel holds a level.
void TMainForm::StoreLevel(std::uint32_t value) {
  if (!level_item_ || value >= level_item_->GetIndexCount()) {
    return;
  }
  const std::uint32_t id = level_item_->GetId();
  const auto lock = LockLevel();
  links_.acpi.get_item(id, &saved_level_);
  links_.acpi.set_item(id, value, ACPI_SET_KEEP);
}

void TMainForm::OnHotKeyMessage(vcl::TMessage& message) {
  if (message.WParam != MESSAGE_TAG) {
    TForm::Dispatch(message);
    return;
  }
  Director::Instance().OnHotKey(static_cast<std::uint32_t>(message.LParam));
}

void TMainForm::OnServiceMessage(vcl::TMessage& message) {
  if (message.WParam != MESSAGE_TAG ||
      !Director::Instance().OnServiceEvent(static_cast<std::uint32_t>(message.LParam))) {
    TForm::Dispatch(message);
  }
}

void TMainForm::OnCompanionMessage(vcl::TMessage& message) {
  TForm::Dispatch(message);
  // A level applied for the companion window is not reported back to it.
  switch (message.WParam) {
    case COMPANION_SET_LEVEL:
      ApplyLevel(static_cast<std::uint32_t>(message.LParam));
      break;
    case COMPANION_STORE_LEVEL:
      StoreLevel(static_cast<std::uint32_t>(message.LParam));
      break;
    default:
      break;
  }
}

void TMainForm::OnCloseRequest(vcl::TMessage& message) {
  if ((message.WParam & 0xFFu) != MESSAGE_TAG) {
    TForm::Dispatch(message);
    return;
  }
  // Closing the main form ends the application; FormDestroy stops the case client and
  // unregisters from the service.
  Close();
}

void TMainForm::OnPowerBroadcast(vcl::TMessage& message) {
  switch (message.WParam) {
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
      if (level_item_ && case_client_) {
        // After sleep the case is the authority: its level overwrites the item's.
        const auto lock = LockLevel();
        links_.acpi.set_item(level_item_->GetId(),
                             static_cast<std::uint32_t>(case_client_->GetLevel()), ACPI_SET_KEEP);
        case_client_->Resume();
      }
      break;
    case PBT_APMSUSPEND:
    case PBT_APMSTANDBY:
      if (case_client_) {
        case_client_->Suspend();
      }
      break;
    default:
      break;
  }
}

void TMainForm::OnEndSession(vcl::TMessage&) {
  if (case_client_) {
    case_client_->Stop();
  }
}

void TMainForm::OnNotifyCompanion(vcl::TMessage& message) {
  if (message.WParam != MESSAGE_TAG) {
    TForm::Dispatch(message);
    return;
  }
  Director::Instance().NotifyCompanion();
}

}  // namespace skyramp
