#pragma once
// vmsyssvr on Windows: ServiceLogic (service_logic.h) served over the user's named pipe, with
// the level's files watched through change notifications of their folders. One daemon runs
// per pipe: a named mutex of the pipe's name says so (Windows also refuses a second first
// instance of the pipe, Wine does not).
//
// Include this header last: it brings in the Windows SDK (local_pipe.h).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel32/named_mutex.h"
#include "suite/service/service_logic.h"
#include "suite/vmacpi/backend.h"
// The Windows SDK last: its macros would rewrite the platform's names.
#include "platform/kernel32/win32/local_pipe.h"

namespace vemoservice {

class PipeDaemon {
 public:
  using Log = ServiceLogic::Log;
  enum class StartResult { Started, AlreadyRunning, Failed };

  // pipe: the pipe's full name (ServicePipeName() for the real daemon).
  PipeDaemon(std::wstring pipe, Log log);
  ~PipeDaemon();
  PipeDaemon(const PipeDaemon&) = delete;
  PipeDaemon& operator=(const PipeDaemon&) = delete;

  // Takes the lock, finds the level item and watches its files' folders, and listens. The
  // reasons of a failure go to the log.
  StartResult Start(std::unique_ptr<vmacpi::Backend> backend);
  // Serves until Stop() is called.
  void Run();
  // Ends Run; safe from any thread (the console's control handler too).
  void Stop();

 private:
  struct Client;

  void Accept();
  void Say(const std::string& line) const { logic_.Say(line); }

  std::wstring pipe_;
  ServiceLogic logic_;
  std::optional<platform::NamedMutex> lock_;
  platform::win32::UniqueHandle stop_;
  std::unique_ptr<platform::win32::LocalPipeListener> listener_;
  std::vector<platform::win32::UniqueHandle> folder_changes_;
  // When the level is looked at once more after a folder change (GetTickCount64), if it is.
  std::optional<unsigned long long> recheck_at_;
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace vemoservice
