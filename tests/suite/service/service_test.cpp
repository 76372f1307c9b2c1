// The service daemon and its client library's core, in one process: the daemon serves on a
// thread, the client posts to a recording stand-in of PostMessageW.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "biositems/acpi_channel.h"
#include "platform/kernel32/prefix.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_debug_output.h"
#include "suite/service/service_client.h"
#include "suite/vmacpi/sysfs_backend.h"
#include "tests/suite/service/service_board.h"
#include "tests/suite/service/service_fixture.h"
#include "tests/support/sysfs_tree.h"

namespace vemoservice {
namespace {

using testing::ChangeBoardElsewhere;
using testing::DaemonThread;
using testing::DefaultBoard;
using testing::Post;
using testing::RecordingPoster;
using testing::ServicePrefix;
using testing::WaitUntil;

constexpr wchar_t kId[] = L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084";
constexpr platform::HWND kWindow{0x00A0B0C1};
constexpr std::uint32_t kLevelId = 0x0F080001;
const Post kLevelPost{kWindow, 1032, 85, static_cast<platform::LPARAM>(0xA0060000u)};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceClient& Client(int retry_interval_ms = 2500) {
    if (!client_) {
      client_ = std::make_unique<ServiceClient>(
          ClientOptions{DaemonConnector(), std::ref(poster_), 2000, retry_interval_ms});
    }
    return *client_;
  }

  ServicePrefix prefix_;
  RecordingPoster poster_;
  std::unique_ptr<ServiceClient> client_;
};

TEST_F(ServiceTest, RegistrationFailsWhileNoDaemonRuns) {
  EXPECT_FALSE(Client().Register(kWindow, kId));
  EXPECT_FALSE(Client().ThreadRunning());
  EXPECT_FALSE(Client().Unregister(kWindow, kId));
}

TEST_F(ServiceTest, ReportsAChangeOfTheSimulatedBoardMadeElsewhere) {
  DaemonThread daemon(DefaultBoard());
  ASSERT_EQ(daemon.result(), ServiceDaemon::StartResult::Started) << daemon.log().Text();
  ASSERT_TRUE(Client().Register(kWindow, kId));
  EXPECT_TRUE(Client().ThreadRunning());
  EXPECT_TRUE(daemon.log().WaitFor("window 0x00A0B0C1 (\"7416C3CD-C93B-4555-82FE-3A4C4ECE0084\""));

  ChangeBoardElsewhere(2);
  ASSERT_TRUE(poster_.WaitFor(1)) << daemon.log().Text();
  EXPECT_EQ(poster_.posts()[0], kLevelPost);
  EXPECT_TRUE(
      daemon.log().WaitFor("level 2 changed outside the registered programs: told 1 window"));

  // The same value again is no change.
  ChangeBoardElsewhere(2);
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(daemon.log().WaitFor("level 1 changed outside"));
  EXPECT_EQ(daemon.log().Count("changed outside"), 2u);
  ASSERT_TRUE(poster_.WaitFor(2));

  // After unregistering nothing more is posted, and the client's thread has ended.
  EXPECT_TRUE(Client().Unregister(kWindow, kId));
  EXPECT_FALSE(Client().ThreadRunning());
  ASSERT_TRUE(daemon.log().WaitFor("unregistered"));
  ChangeBoardElsewhere(0);
  ASSERT_TRUE(daemon.log().WaitFor("told 0 windows"));
  EXPECT_EQ(poster_.posts().size(), 2u);
}

TEST_F(ServiceTest, ChangesTheRegisteredProgramMadeAreNotReportedBack) {
  platform::testing::FakeClock clock(100000);
  DaemonThread daemon(DefaultBoard());
  ASSERT_TRUE(Client().Register(kWindow, kId));
  ASSERT_TRUE(daemon.log().WaitFor("registered"));

  // This process is the registered program: its writes through the channel are its own.
  ASSERT_EQ(AcpiInit(), 1u);
  ASSERT_EQ(AcpiSetItem(kLevelId, 2, ACPI_SET_KEEP), 1u);
  ASSERT_TRUE(daemon.log().WaitFor("level 2 was written by a registered program: not reported"));

  // A change made elsewhere afterwards is reported, also back to the value the program wrote:
  // a record serves one change only.
  ChangeBoardElsewhere(0);
  ASSERT_TRUE(poster_.WaitFor(1)) << daemon.log().Text();
  ChangeBoardElsewhere(2);
  ASSERT_TRUE(poster_.WaitFor(2)) << daemon.log().Text();

  // A record older than the window, or of a process that is not registered, does not count.
  ASSERT_EQ(AcpiSetItem(kLevelId, 1, ACPI_SET_KEEP), 1u);
  ASSERT_TRUE(daemon.log().WaitFor("level 1 was written by a registered program"));
  clock.Advance(kOwnWriteWindowMs + 1);
  std::string problem;
  ASSERT_TRUE(vmacpi::KeepWriteRecord(
      {static_cast<std::uint32_t>(getpid()), kLevelId, 0, clock.Now() - 6000}, problem));
  ChangeBoardElsewhere(0);
  ASSERT_TRUE(poster_.WaitFor(3)) << daemon.log().Text();
  ASSERT_TRUE(vmacpi::KeepWriteRecord(
      {static_cast<std::uint32_t>(getpid()) + 1, kLevelId, 2, clock.Now()}, problem));
  ChangeBoardElsewhere(2);
  ASSERT_TRUE(poster_.WaitFor(4)) << daemon.log().Text();
  EXPECT_EQ(daemon.log().Count("not reported"), 2u);
}

TEST_F(ServiceTest, ReportsAChangeOfThePlatformProfileFile) {
  testing_support::SysfsTree tree;
  tree.PlatformProfile("balanced\n", "low-power balanced performance\n");
  std::vector<std::string> notes;
  DaemonThread daemon(
      std::make_unique<vmacpi::SysfsBackend>(tree.root(), vmacpi::MakeSysfsFiles(), notes));
  ASSERT_EQ(daemon.result(), ServiceDaemon::StartResult::Started) << daemon.log().Text();
  EXPECT_EQ(daemon.log().Count("platform_profile (POLLPRI and inotify)"), 1u);
  ASSERT_TRUE(Client().Register(kWindow, kId));

  // Written in place, as `echo performance > platform_profile` does; a plain file never
  // signals POLLPRI, so the inotify watch sees it.
  std::ofstream(tree.root() / testing_support::SysfsTree::kProfile, std::ios::trunc)
      << "performance\n";
  ASSERT_TRUE(poster_.WaitFor(1)) << daemon.log().Text();
  EXPECT_EQ(poster_.posts()[0], kLevelPost);
  EXPECT_TRUE(daemon.log().WaitFor("level 2 changed outside"));

  // A profile that is none of the choices reads as no level, and is not reported.
  tree.Write(testing_support::SysfsTree::kProfile, "custom\n");
  ASSERT_TRUE(daemon.log().WaitFor("the level cannot be read"));
  tree.Write(testing_support::SysfsTree::kProfile, "low-power\n");
  ASSERT_TRUE(poster_.WaitFor(2));
}

TEST_F(ServiceTest, TheClientRegistersAgainWhenTheDaemonComesBack) {
  platform::testing::RecordingDebugOutput debug;
  auto daemon = std::make_unique<DaemonThread>(DefaultBoard());
  ASSERT_TRUE(Client(10).Register(kWindow, kId));
  daemon.reset();
  ASSERT_TRUE(WaitUntil([&] { return Client().ConnectedRegistrations() == 0; }));
  EXPECT_TRUE(Client().ThreadRunning());

  daemon = std::make_unique<DaemonThread>(DefaultBoard());
  ASSERT_TRUE(WaitUntil([&] { return Client().ConnectedRegistrations() == 1; }));
  ASSERT_TRUE(daemon->log().WaitFor("registered"));
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(poster_.WaitFor(1)) << daemon->log().Text();
  EXPECT_TRUE(Client().Unregister(kWindow, kId));
  EXPECT_FALSE(Client().ThreadRunning());
}

TEST_F(ServiceTest, TwoWindowsAreToldAndRegisteringAgainReplaces) {
  DaemonThread daemon(DefaultBoard());
  const platform::HWND other{0x42};
  ASSERT_TRUE(Client().Register(kWindow, kId));
  ASSERT_TRUE(Client().Register(other, L"another-id"));
  ASSERT_TRUE(Client().Register(kWindow, kId));
  ASSERT_TRUE(daemon.log().WaitFor("unregistered"));  // the replaced connection
  EXPECT_EQ(Client().ConnectedRegistrations(), 2u);
  EXPECT_FALSE(Client().Register(kWindow, L"has spaces"));
  EXPECT_FALSE(Client().Register(kWindow, L""));
  EXPECT_FALSE(Client().Register(kWindow, L"caf\u00e9"));

  ChangeBoardElsewhere(2);
  ASSERT_TRUE(poster_.WaitFor(2));
  EXPECT_TRUE(daemon.log().WaitFor("told 2 windows"));
  Client().Unregister(other, L"another-id");
  EXPECT_TRUE(Client().ThreadRunning());
}

TEST_F(ServiceTest, OnlyOneDaemonServesAFolderThatMustBePrivate) {
  DaemonThread first(DefaultBoard());
  ASSERT_EQ(first.result(), ServiceDaemon::StartResult::Started);
  DaemonThread second(DefaultBoard());
  EXPECT_EQ(second.result(), ServiceDaemon::StartResult::AlreadyRunning);
  EXPECT_TRUE(second.log().WaitFor("another vmsyssvr serves"));

  ASSERT_EQ(chmod(prefix_.runtime().c_str(), 0775), 0);  // the group may write to it
  ServiceDaemon open_folder(ServiceSocketPath().string() + "2", nullptr);
  EXPECT_EQ(open_folder.Start(DefaultBoard()), ServiceDaemon::StartResult::Failed);
  ASSERT_EQ(chmod(prefix_.runtime().c_str(), 0700), 0);
}

// Connects to the daemon as a client that speaks the protocol badly; what the daemon answers
// before it closes.
std::string Exchange(const std::string& bytes) {
  platform::UniqueFd fd = ConnectToService(ServiceSocketPath());
  if (!fd || !SendAll(fd.get(), bytes)) {
    return "(no connection)";
  }
  std::string answer;
  char chunk[512];
  while (WaitReadable(fd.get(), -1, 20000)) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n <= 0) {
      break;
    }
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  return answer;
}

TEST_F(ServiceTest, TheDaemonClosesConnectionsThatSpeakBadly) {
  DaemonThread daemon(DefaultBoard());
  ASSERT_TRUE(Client().Register(kWindow, kId));
  const struct {
    std::string bytes;
    const char* answer;
  } cases[] = {
      {"hello\n", "refused not a registration\n"},
      {"register 0x1 id\n", "refused not a registration\n"},
      {"register 0x00000001 id\nregister 0x00000002 id\n",
       "registered\nrefused one registration per connection\n"},
      {std::string(300, 'a'), "refused a line too long or with a NUL byte\n"},
      {std::string("register 0x00000001 i\0d\n", 25),
       "refused a line too long or with a NUL byte\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Exchange(c.bytes), c.answer);
  }
  // The daemon goes on serving the registered client.
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(poster_.WaitFor(1)) << daemon.log().Text();
}

TEST_F(ServiceTest, TheDaemonRefusesProcessesOfOtherUsers) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to connect as another user";
  }
  DaemonThread daemon(DefaultBoard());
  // Let everyone reach the socket, so that only the daemon's own check stands in the way.
  ASSERT_EQ(chmod(prefix_.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(prefix_.runtime().c_str(), 0711), 0);
  ASSERT_EQ(chmod(ServiceSocketPath().c_str(), 0666), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = ServiceSocketPath().string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const std::string request = FormatRegister({1, "intruder"});

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only calls that are safe after fork in a process with threads.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(10);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      _exit(11);
    }
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
      _exit(0);  // already closed
    }
    char answer[64];
    _exit(read(fd, answer, sizeof answer) > 0 ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no setuid, 11: no connection, 12: it was answered";
  EXPECT_TRUE(daemon.log().WaitFor("refused a connection of another user (uid 65534)"));
  ASSERT_EQ(chmod(prefix_.runtime().c_str(), 0700), 0);
  ASSERT_EQ(chmod(prefix_.path().c_str(), 0700), 0);
}

// A daemon of the test's own making, to see what the client does with odd answers.
class FakeDaemon {
 public:
  FakeDaemon() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = ServiceSocketPath().string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener_ = platform::UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    EXPECT_EQ(listen(listener_.get(), 4), 0);
  }
  ~FakeDaemon() { unlink(ServiceSocketPath().c_str()); }
  // Accepts a connection, reads the registration and answers.
  platform::UniqueFd AcceptAndAnswer(const std::string& answer) {
    if (!WaitReadable(listener_.get(), -1, 20000)) {
      return {};
    }
    platform::UniqueFd fd(accept(listener_.get(), nullptr, nullptr));
    char request[512];
    EXPECT_GT(read(fd.get(), request, sizeof request), 0);
    EXPECT_TRUE(SendAll(fd.get(), answer));
    return fd;
  }

 private:
  platform::UniqueFd listener_;
};

TEST_F(ServiceTest, TheClientDropsADaemonThatSpeaksBadly) {
  platform::testing::RecordingDebugOutput debug;
  FakeDaemon fake;
  std::thread answering([&] { fake.AcceptAndAnswer("refused busy\n"); });
  EXPECT_FALSE(Client(60000).Register(kWindow, kId));
  answering.join();
  ASSERT_FALSE(debug.lines().empty());
  EXPECT_NE(debug.lines().back().find(L"refused window 0x00A0B0C1: refused busy"),
            std::wstring::npos);

  platform::UniqueFd connection;
  answering = std::thread(
      [&] { connection = fake.AcceptAndAnswer("registered\nevent 0xA0060000\nevent 0x12\n"); });
  EXPECT_TRUE(Client().Register(kWindow, kId));
  answering.join();
  // The good event is posted; the bad line ends the connection, which is then retried.
  ASSERT_TRUE(poster_.WaitFor(1));
  ASSERT_TRUE(WaitUntil([&] { return Client().ConnectedRegistrations() == 0; }));
  EXPECT_EQ(poster_.posts(), std::vector<Post>{kLevelPost});
}

}  // namespace
}  // namespace vemoservice
