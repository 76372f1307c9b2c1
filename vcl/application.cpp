/*
 * Keeps one application current in a file-scope pointer: a TApplication becomes current in its
 * constructor and gives way to the one it replaced in its destructor, so applications end in the
 * reverse order of their making. The message loops stop once the quit request arrives, storing its
 * code; exceptions from message handlers reach HandleException, which rethrows to sort them.
 * RunProgram makes an application only when none is current.
 */
#include "vcl/application.h"

#include <optional>

#include "platform/core/no_destructor.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process_info.h"
#include "platform/user32/message_box.h"

namespace vcl {
namespace {

TApplication* current_application = nullptr;

// The program file's name without folder and extension.
std::wstring ProgramTitle() {
  std::wstring path = platform::CurrentExecutablePath().Get();
  const auto slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    path.erase(0, slash + 1);
  }
  const auto dot = path.find_last_of(L'.');
  // For C:\tools\demo.exe the slash step leaves demo.exe and this step leaves demo; dot > 0 keeps
  // a name such as .profile whole.
  if (dot != std::wstring::npos && dot > 0) {
    path.erase(dot);
  }
  return path;
}

}  // namespace

TApplication::TApplication()
    : TComponent(nullptr), Title(ProgramTitle()), previous_(current_application) {
  current_application = this;
}

TApplication::~TApplication() {
  // The forms go while the application still exists: their OnDestroy may use it.
  try {
    DestroyComponents();
  } catch (...) {
    HandleException(this);
  }
  current_application = previous_;
}

TApplication& Application() {
  if (!current_application) {
    // Becomes current in its constructor. Never destroyed: at the process's end the services
    // its forms would use may be gone already.
    static platform::NoDestructor<TApplication> process_application;
  }
  return *current_application;
}

void TApplication::Run() {
  if (ShowMainForm && main_form_) {
    main_form_->Show();
  }
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::Terminate() {
  platform::PostQuitMessage(0);
}

void TApplication::Dispatch(const platform::MSG& msg) {
  platform::TranslateMessage(&msg);
  platform::DispatchMessageW(&msg);
}

void TApplication::HandleMessage() {
  platform::MSG msg;
  // GetMessageW gives 0 for the quit request and -1 on failure; both end the loop, but only the
  // quit request sets the exit code.
  const platform::BOOL got = platform::GetMessageW(&msg, HWND{}, 0, 0);
  if (got <= 0) {
    terminated_ = true;
    if (got == 0) {
      exit_code_ = static_cast<int>(msg.wParam);
    }
    return;
  }
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  platform::MSG msg;
  // PeekMessageW hands the quit request over as an ordinary message, so it is checked here; once
  // terminated, later messages stay queued.
  while (!terminated_ && platform::PeekMessageW(&msg, HWND{}, 0, 0, platform::PM_REMOVE)) {
    if (msg.message == platform::WM_QUIT) {
      terminated_ = true;
      exit_code_ = static_cast<int>(msg.wParam);
    } else {
      Dispatch(msg);
    }
  }
}

void TApplication::HandleException(TObject* sender) {
  try {
    // Rethrows the exception being handled; called outside a catch block, a bare throw ends the
    // program with std::terminate.
    throw;
  } catch (const Exception& error) {
    if (OnException) {
      OnException(sender, error);
    } else {
      ShowException(error);
    }
  } catch (...) {
    const Exception wrapped(L"");
    if (OnException) {
      OnException(sender, wrapped);
    } else {
      ShowException(wrapped);
    }
  }
}

void TApplication::ShowException(const Exception& error) {
  std::wstring text = error.Message();
  // L'!' comes before L'.', so "Done!" stays as it is, while "Disk full" becomes "Disk full.".
  if (!text.empty() && text.back() > L'.') {
    text += L'.';
  }
  platform::MessageBoxW(HWND{}, text.c_str(), Title.c_str(),
                        platform::MB_OK | platform::MB_ICONERROR);
}

int RunProgram(const std::function<void()>& body) {
  // The program's application ends here, with its forms, before the entry point returns.
  std::optional<TApplication> program_application;
  if (!current_application) {
    program_application.emplace();
  }
  try {
    body();
  } catch (...) {
    Application().HandleException(nullptr);
  }
  try {
    Application().DestroyComponents();
  } catch (...) {
    Application().HandleException(nullptr);
  }
  return Application().ExitCode();
}

}  // namespace vcl
