#include "app/Function.h"

#include "platform/message_box.h"
#include "platform/modules.h"

namespace skyramp {

CaseTransformer::CaseTransformer() {
  library_ = platform::LoadLibraryW(kHidLinkModule);
  if (!library_) {
    platform::MessageBoxW(platform::kNoWindow, L"[CaseTransformer] Load HidLink.dll failed!",
                          L"Error!!!", platform::MB_OK);
    return;
  }
  write_entry_ = platform::GetProc<CmdWriteFunction>(library_, "CmdWrite");
  query_entry_ = platform::GetProc<CmdReadFunction>(library_, "CmdRead");
  support_entry_ = platform::GetProc<IsSupportedFunction>(library_, "IsSupported");
  if (support_entry_) {
    supported = support_entry_();
  }
}

CaseTransformer::~CaseTransformer() {
  if (library_) {
    platform::FreeLibrary(library_);
  }
}

void CaseTransformer::SetLevel(std::int32_t level) {
  std::lock_guard lock(lock_);
  level_ = level;
  Record(L"SetLevel " + std::to_wstring(level));
}

std::int32_t CaseTransformer::GetLevel() const {
  std::lock_guard lock(lock_);
  return level_;
}

void CaseTransformer::Start() {
  std::lock_guard lock(lock_);
  if (supported) {
    Record(L"Start");
  }
}

void CaseTransformer::Suspend() {
  std::lock_guard lock(lock_);
  if (supported) {
    Record(L"Suspend");
  }
}

void CaseTransformer::Resume() {
  std::lock_guard lock(lock_);
  if (supported) {
    Record(L"Resume");
  }
}

void CaseTransformer::Stop() {
  std::lock_guard lock(lock_);
  if (supported) {
    Record(L"Stop");
  }
}

std::vector<std::wstring> CaseTransformer::Calls() const {
  std::lock_guard lock(lock_);
  return calls_;
}

void CaseTransformer::Record(std::wstring call) {
  calls_.push_back(std::move(call));
}

}  // namespace skyramp
