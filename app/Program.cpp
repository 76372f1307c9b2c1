#include "app/Program.h"

#include <iostream>

#include "app/Director.h"
#include "platform/kernel32/debug_output.h"
#include "platform/kernel32/named_mutex.h"
#include "vcl/application.h"

namespace skyramp {

int RunSkyramp(const MainFormLinks& links) {
  // Held until the process ends. A second instance ends at once with exit code 0 and no
  // window; it tells the user who started it why nothing happened.
  const platform::NamedMutex instance(kInstanceId);
  if (instance.AlreadyExists()) {
    std::cerr << "Skyramp is already running" << std::endl;
    return 0;
  }
  return vcl::RunProgram([&links] {
    vcl::TApplication& application = vcl::Application();
    application.Initialize();
    application.MainFormOnTaskBar = true;
    application.ShowMainForm = false;
    application.CreateForm<TMainForm>(links);
    Director::Instance();
    platform::OutputDebugStringA("Skyramp: running");
    application.Run();
  });
}

}  // namespace skyramp
