#pragma once
// CaseTransformer: Skyramp's client of the companion PC case. It loads HidLink ("HidLink.dll")
// at run time and asks it whether a case controller is present; with one, the main form takes
// the case path and hands the client the current level.
//
// The client's operations run under one re-entrant lock, which the main form also takes
// around each change of the level (Lock): the status polling thread calls the form's
// StepLevel and RollbackLevel while it holds the lock, so the two threads never interleave a
// read and a write of the level item.
//
// The case commands, the sensor thread and the status polling thread are not here yet: until
// they are, the operations record what they were asked (Calls) and send nothing.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"

namespace skyramp {

// HidLink's exports as the client binds them by name.
// CmdWrite(payload, length, &result byte): 1 when the exchange worked.
using CmdWriteFunction = std::uint8_t (*)(const std::uint8_t* data, std::int32_t length,
                                          std::uint8_t* reply);
// CmdRead(&buffer, length): the buffer's first length bytes replaced by the reply, or left as
// they were when the exchange failed.
using CmdReadFunction = void (*)(std::uint8_t** buffer, std::int32_t length);
// IsSupported(): non-zero when a case controller was found.
using IsSupportedFunction = std::int32_t (*)();

inline constexpr const wchar_t* kHidLinkModule = L"HidLink.dll";

class CaseTransformer {
 public:
  // Loads HidLink and asks it for a case controller; a box tells when HidLink is missing.
  CaseTransformer();
  // Frees HidLink.
  ~CaseTransformer();
  CaseTransformer(const CaseTransformer&) = delete;
  CaseTransformer& operator=(const CaseTransformer&) = delete;

  void SetLevel(std::int32_t level);
  std::int32_t GetLevel() const;
  void Start();
  void Suspend();
  void Resume();
  void Stop();

  // The client's lock (re-entrant).
  std::recursive_mutex& Lock() const { return lock_; }

  // The operations asked of the client so far ("SetLevel 2", "Start", ...), oldest first.
  std::vector<std::wstring> Calls() const;

  // The result of IsSupported: non-zero means the case path is used.
  std::int32_t supported = 0;

 private:
  void Record(std::wstring call);

  CmdWriteFunction write_entry_ = nullptr;
  CmdReadFunction query_entry_ = nullptr;
  IsSupportedFunction support_entry_ = nullptr;
  platform::HMODULE library_ = nullptr;
  std::int32_t level_ = -1;

  mutable std::recursive_mutex lock_;
  std::vector<std::wstring> calls_;
};

}  // namespace skyramp
