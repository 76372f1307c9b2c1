#pragma once
// The casesim process's named pipe on Windows: the counterpart of the Linux socket server
// (server.h), serving the same sessions from one thread. Requests arrive one after another on
// a byte-mode pipe and are cut at the end their own fields give.
//
// This header brings in the Windows SDK (through local_pipe.h): include it last.
#include <memory>
#include <string>

#include "suite/casesim/session.h"

// The Windows SDK last.
#include "platform/kernel32/win32/local_pipe.h"

namespace casesim {

class PipeServer {
 public:
  // Creates the pipe's first instance. Null, with the reason in error, when another server
  // holds the name (another casesim of this user, or somebody squatting it).
  static std::unique_ptr<PipeServer> Listen(const std::wstring& name, SimulatedHid& bus,
                                            std::string& error);
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Serves until a Quit request, or until stop (an event) is signalled. Clients whose process
  // runs as another user are dropped at once, where the system tells the client's process.
  void Run(HANDLE stop, Session::Notes note);

 private:
  PipeServer(std::unique_ptr<platform::win32::LocalPipeListener> listener, SimulatedHid& bus);
  std::unique_ptr<platform::win32::LocalPipeListener> listener_;
  SimulatedHid& bus_;
};

}  // namespace casesim
