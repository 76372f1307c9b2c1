// The casesim process with HidLink on the other end of its socket: the transport chosen by
// the documented setting, the control client's commands, and the socket's safety checks.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "hidlink/hid_link.h"
#include "platform/advapi32/registry.h"
#include "platform/hid/casesim/linux/casesim_socket.h"
#include "platform/kernel32/prefix.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "suite/casesim/linux/server.h"

// Passed to posix_spawn, so the server inherits this process's environment.
extern char** environ;

namespace casesim {
namespace {

using platform::casesim_wire::Op;
using platform::casesim_wire::Request;

// Sets a variable for its scope and unsets it afterwards; an earlier value is not restored. Only
// the pointer to the name is kept, so the name must outlive the object; string literals do.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

std::filesystem::path CaseSimProgram() {
  const char* bin = std::getenv("SKYRAMP_BIN_DIR");
  // Without SKYRAMP_BIN_DIR the program is looked for in the current directory.
  return std::filesystem::path(bin ? bin : ".") / "casesim";
}

// Runs a program to its end; its standard output is returned.
std::string RunCaseSim(const std::vector<std::string>& words, int* status = nullptr) {
  // The file name carries the process ID, so test processes run side by side do not share an
  // output file.
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() / ("casesim-out-" + std::to_string(getpid()));
  std::string line = CaseSimProgram().string();
  for (const std::string& word : words) {
    // Each word is wrapped in single quotes so the shell passes it as one argument, such as a
    // socket path with spaces.
    line += " '" + word + "'";
  }
  line += " > " + output.string();
  // std::system runs the line through the shell; WEXITSTATUS takes the program's exit code, such
  // as 2 for the usage errors below.
  const int result = std::system(line.c_str());
  if (status) {
    *status = WEXITSTATUS(result);
  }
  std::ifstream in(output);
  // The whole standard output is read back before the file is removed.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(output);
  return text;
}

// Spawns "casesim serve" on a socket in a private folder of the temporary prefix. SetUp waits
// until a connection succeeds, and TearDown ends the process if it is still running.
class CaseSimProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = prefix_.path() / "run";
    // The server refuses folders that are not private, as RefusesUnsafeOrTakenSocketPaths shows.
    ASSERT_TRUE(platform::EnsurePrivateFolder(folder_));
    socket_ = folder_ / "casesim.sock";
    const std::string program = CaseSimProgram().string();
    const std::string socket = socket_.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("serve"),
                            const_cast<char*>("--socket"),      const_cast<char*>(socket.c_str()),
                            const_cast<char*>("--quiet"),       nullptr};
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Wait for the process to listen (it starts in milliseconds; a busy machine may take
    // seconds).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms for up to 30 seconds, then checks once more so that a failed start stops
    // the test.
    while (!platform::ConnectCaseSim(socket_) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(platform::ConnectCaseSim(socket_)) << "casesim did not start";
  }

  void TearDown() override {
    if (pid_ > 0) {
      int status = 0;
      // With WNOHANG, 0 means the process still runs; only then is it sent SIGTERM and reaped. A
      // test that reaped it itself sets pid_ to -1 to skip this.
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
  }

  // Control puts the fixture's socket first, so each client command reaches this server.
  std::string Control(const std::vector<std::string>& words, int* status = nullptr) {
    std::vector<std::string> all{"--socket", socket_.string()};
    all.insert(all.end(), words.begin(), words.end());
    return RunCaseSim(all, status);
  }

  platform::testing::TempPrefix prefix_;
  std::filesystem::path folder_;
  std::filesystem::path socket_;
  pid_t pid_ = -1;
};

TEST_F(CaseSimProcess, HidLinkDrivesTheProcessSelectedByTheRegistry) {
  // The documented setting: HKLM\SOFTWARE\Skyramp\HidLink "Transport" = "casesim", "Socket".
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Skyramp\\HidLink",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(L"Transport", platform::RegistryValue::String(L"casesim")));
  // The socket path becomes the Socket value that HidLink reads.
  ASSERT_TRUE(key->SetValue(L"Socket", platform::RegistryValue::String(socket_.wstring())));
  platform::testing::FakeClock clock;
  platform::testing::RecordingMessageBox boxes;

  hidlink::HidLink link;
  ASSERT_EQ(link.IsSupported(), 1);
  const BYTE open_case[6] = {0x01, 0x01, 0, 0, 0, 0};
  const BYTE lights[6] = {0x02, 0, 0, 20, 42, 42};
  BYTE result = 0;
  EXPECT_EQ(link.CmdWrite(open_case, 6, &result), 1);
  EXPECT_EQ(link.CmdWrite(lights, 6, &result), 1);
  EXPECT_EQ(result, 1);

  const std::string status = Control({"status"});
  EXPECT_NE(status.find("case: open\n"), std::string::npos) << status;
  EXPECT_NE(status.find("red LED: 20\n"), std::string::npos) << status;
  EXPECT_NE(status.find("fan: DC 42, PWM 42\n"), std::string::npos) << status;

  // The switch, then a failed closing, as the status polling thread would see them.
  Control({"press"});
  // Arms a closing failure. The close write below is still taken (reply 1), but the status read
  // then shows the case open with the switch bit, and the close failure bit in the fourth byte.
  Control({"fail-close"});
  const BYTE close_case[6] = {0x01, 0x02, 0, 0, 0, 0};
  EXPECT_EQ(link.CmdWrite(close_case, 6, &result), 1);
  BYTE request[6] = {0x01, 0, 0, 0, 0, 0};
  BYTE* buffer = request;
  link.CmdRead(&buffer, 6);
  EXPECT_EQ(request[1], 0x01);
  EXPECT_EQ(request[2], kCaseOpen | kSwitchPressedBit);
  EXPECT_EQ(request[3], kCloseFailureBit);

  const std::string log = Control({"log"});
  EXPECT_NE(log.find("01 10 00 00 00 00 00 00  identify\n"), std::string::npos) << log;
  EXPECT_NE(log.find("01 02 01 01 00 00 00 00  write: case state open\n"), std::string::npos);
  // The status query is the one HidLink's CmdRead sent.
  EXPECT_NE(log.find("01 01 01 00 00 00 00 00  query: status\n"), std::string::npos);

  // Unplugged: the kept device list still names it, and each command shows the box.
  Control({"unplug"});
  EXPECT_EQ(link.CmdWrite(open_case, 6, &result), 0);
  EXPECT_EQ(boxes.shown().size(), 1u);
  // The device list is kept, so the link still counts as supported after unplugging.
  EXPECT_EQ(link.IsSupported(), 1);

  int exit_code = -1;
  // quit exits with 0, and the server process then also exits with 0 and removes its socket file.
  Control({"quit"}, &exit_code);
  EXPECT_EQ(exit_code, 0);
  int status_code = 0;
  ASSERT_EQ(waitpid(pid_, &status_code, 0), pid_);
  // The process is reaped here, so pid_ is cleared to keep TearDown from waiting on it.
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status_code) && WEXITSTATUS(status_code) == 0);
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(CaseSimProcess, TheEnvironmentOverridesTheRegistry) {
  platform::testing::FakeClock clock;
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Skyramp\\HidLink",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  // The registry names hidapi and a socket that nothing serves.
  ASSERT_TRUE(key->SetValue(L"Transport", platform::RegistryValue::String(L"hidapi")));
  ASSERT_TRUE(key->SetValue(L"Socket", platform::RegistryValue::String(L"Z:\\nowhere.sock")));
  // This variable lives to the end of the test, while the transport variable lives only in the
  // block below.
  const ScopedEnvironment socket("SKYRAMP_CASESIM_SOCKET", socket_.string());
  {
    const ScopedEnvironment transport("SKYRAMP_HID_TRANSPORT", "casesim");
    hidlink::HidLink link;
    EXPECT_EQ(link.IsSupported(), 1);
  }
  // The registry's hidapi, which never reaches the simulated controller.
  const std::vector<std::wstring> paths = platform::CurrentHidService().EnumerateInterfaces();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), L"casesim:0"), 0);
}

TEST_F(CaseSimProcess, ControlClientReportsUsageAndMissingServers) {
  int status = 0;
  Control({"bogus"}, &status);
  // An unknown command, a too-long identification and a socket that nobody serves each exit with
  // code 2.
  EXPECT_EQ(status, 2);
  Control({"identify", "TOOLONG"}, &status);
  EXPECT_EQ(status, 2);
  Control({"silent", "3"}, &status);
  EXPECT_EQ(status, 0);
  // The "silent 3" setting shows in the server's status.
  EXPECT_NE(Control({"status"}).find("get-features to ignore: 3\n"), std::string::npos);
  // RunCaseSim is called directly because Control always puts in the fixture's socket.
  RunCaseSim({"--socket", (folder_ / "nobody.sock").string(), "status"}, &status);
  EXPECT_EQ(status, 2);
}

TEST(CaseSimServer, RefusesUnsafeOrTakenSocketPaths) {
  platform::testing::TempPrefix prefix;
  SimulatedHid bus;
  std::string error;
  // A folder other users can write to.
  const std::filesystem::path shared = prefix.path() / "shared";
  std::filesystem::create_directory(shared);
  // Mode 01777 lets every user write to the folder and sets the sticky bit.
  chmod(shared.c_str(), 01777);
  EXPECT_EQ(Server::Listen(shared / "casesim.sock", bus, error), nullptr);
  EXPECT_NE(error.find("not private"), std::string::npos);

  const std::filesystem::path own = prefix.path() / "own";
  ASSERT_TRUE(platform::EnsurePrivateFolder(own));
  // Something that is not a socket is left alone.
  std::ofstream(own / "file.sock") << "x";
  EXPECT_EQ(Server::Listen(own / "file.sock", bus, error), nullptr);
  EXPECT_TRUE(std::filesystem::exists(own / "file.sock"));

  // A live server keeps its socket; once gone, its stale file is replaced.
  {
    // The first server holds the socket until the end of this block; meanwhile a second Listen
    // fails with "already serves".
    auto first = Server::Listen(own / "casesim.sock", bus, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(Server::Listen(own / "casesim.sock", bus, error), nullptr);
    EXPECT_NE(error.find("already serves"), std::string::npos);
  }
  // A socket file whose process is gone is replaced.
  const std::filesystem::path stale = own / "stale.sock";
  {
    // bind creates the socket file without listening, and closing the descriptor at the end of the
    // block leaves the file with nothing behind it.
    const platform::UniqueFd raw(socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(raw.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(stale));
  EXPECT_NE(Server::Listen(stale, bus, error), nullptr) << error;
}

}  // namespace
}  // namespace casesim
