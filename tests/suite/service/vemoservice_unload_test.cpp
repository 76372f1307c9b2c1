// Unloading the client library (VEMOSERVICE.so) while a window is registered ends its thread
// and its connection. The library is loaded by path here, as nothing else in this test binary
// links it, so that dlclose really unloads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "suite/service/vemoservice.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/simulated_backend.h"
#include "tests/suite/service/service_fixture.h"

namespace vemoservice {
namespace {

std::size_t ThreadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

TEST(VemoserviceUnload, EndsTheThreadAndTheRegistration) {
  testing::ServicePrefix prefix;
  vmacpi::BoardFileResult board = vmacpi::ParseBoardFile(vmacpi::DefaultBoardText());
  testing::DaemonThread daemon(std::make_unique<vmacpi::SimulatedBackend>(
      std::move(board.board), vmacpi::ValuesFileName(nullptr)));
  const std::size_t threads = ThreadsOfThisProcess();

  const char* bin = std::getenv("SKYRAMP_BIN_DIR");
  const std::string path = std::string(bin ? bin : "bin") + "/VEMOSERVICE.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto register_notify =
      reinterpret_cast<VmSysSvrRegisterNotifyFn>(dlsym(library, "VmSysSvr_RegisterNotify"));
  ASSERT_NE(register_notify, nullptr);
  ASSERT_EQ(register_notify(platform::HWND{0x77}, L"unload-test"), 1);
  ASSERT_TRUE(daemon.log().WaitFor("registered"));
  EXPECT_EQ(ThreadsOfThisProcess(), threads + 1);

  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(ThreadsOfThisProcess(), threads);
  EXPECT_TRUE(daemon.log().WaitFor("window 0x00000077 (\"unload-test\""));
  EXPECT_TRUE(daemon.log().WaitFor("unregistered"));
}

}  // namespace
}  // namespace vemoservice
