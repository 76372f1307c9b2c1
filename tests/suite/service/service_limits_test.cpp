// The daemon under load: it waits instead of spinning when accepting fails for want of file
// descriptors, and drops a connection that does not register in time while registered ones
// stay. Time is the fake clock's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <string>

#include "platform/kernel32/accept_limits.h"
#include "platform/testing/fake_clock.h"
#include "suite/service/protocol.h"
#include "suite/service/service_logic.h"
#include "tests/suite/service/service_board.h"
#include "tests/suite/service/service_fixture.h"
#include "tests/support/exhausted_descriptors.h"

namespace vemoservice {
namespace {

using testing::ChangeBoardElsewhere;
using testing::DaemonThread;
using testing::DefaultBoard;
using testing::ServicePrefix;

// The daemon's next line on the connection; empty when it closed it (or said nothing in time).
std::string NextLine(int fd) {
  std::string line;
  char c = 0;
  while (WaitReadable(fd, -1, 20000) && read(fd, &c, 1) == 1) {
    if (c == '\n') {
      return line;
    }
    line.push_back(c);
  }
  return {};
}

platform::UniqueFd Registered(std::uint32_t window) {
  platform::UniqueFd fd = ConnectToService(ServiceSocketPath());
  if (!fd || !SendAll(fd.get(), FormatRegister({window, "limits"})) ||
      NextLine(fd.get()) != "registered") {
    return {};
  }
  return fd;
}

class ServiceLimitsTest : public ::testing::Test {
 protected:
  ServicePrefix prefix_;
  platform::testing::FakeClock clock_{5000};
};

TEST_F(ServiceLimitsTest, WaitsInsteadOfSpinningWhileAcceptingFailsForWantOfDescriptors) {
  DaemonThread daemon(DefaultBoard());
  ASSERT_EQ(daemon.result(), ServiceDaemon::StartResult::Started);
  const platform::UniqueFd registered = Registered(1);
  ASSERT_TRUE(registered);
  std::vector<platform::UniqueFd> talkers;
  for (std::uint32_t i = 0; i < 3; ++i) {
    talkers.push_back(Registered(10 + i));
    ASSERT_TRUE(talkers.back());
  }
  // A connection that ends before the table is full: the daemon has closed one before (the
  // undefined behaviour sanitizer checks the first such close with a pipe of its own).
  ASSERT_TRUE(Registered(30));
  ASSERT_TRUE(daemon.log().WaitFor("unregistered")) << daemon.log().Text();
  // Made before the table is full; it connects once the daemon can take no more descriptors.
  platform::UniqueFd waiting(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(waiting);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", ServiceSocketPath().c_str());
  test_support::ExhaustedDescriptors exhausted;
  ASSERT_EQ(connect(waiting.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  ASSERT_TRUE(daemon.log().WaitFor("cannot accept a connection")) << daemon.log().Text();
  // While the fake time stands still the daemon answers its clients and leaves the listener
  // alone: one failure, however often it goes round its loop.
  for (const platform::UniqueFd& talker : talkers) {
    ASSERT_TRUE(SendAll(talker.get(), FormatRegister({20, "again"})));
    EXPECT_EQ(NextLine(talker.get()), "refused one registration per connection");
    EXPECT_EQ(NextLine(talker.get()), "");  // closed by the daemon
  }
  EXPECT_EQ(daemon.log().Count("cannot accept a connection"), 1u) << daemon.log().Text();
  exhausted.Fill();  // the descriptors of the closed connections
  // After the pause it tries again, and pauses longer.
  clock_.Advance(platform::AcceptPause::kFirstMs);
  ASSERT_TRUE(daemon.log().WaitFor("cannot accept a connection", 2)) << daemon.log().Text();
  EXPECT_NE(daemon.log().Text().find("wait 100 ms"), std::string::npos) << daemon.log().Text();
  // With descriptors to spare the waiting client is served.
  exhausted.Release();
  clock_.Advance(2 * platform::AcceptPause::kFirstMs);
  ASSERT_TRUE(SendAll(waiting.get(), FormatRegister({2, "limits"})));
  EXPECT_EQ(NextLine(waiting.get()), "registered");
}

TEST_F(ServiceLimitsTest, DropsAConnectionThatDoesNotRegisterInTime) {
  DaemonThread daemon(DefaultBoard());
  ASSERT_EQ(daemon.result(), ServiceDaemon::StartResult::Started);
  const platform::UniqueFd registered = Registered(1);
  ASSERT_TRUE(registered);
  const platform::UniqueFd silent = ConnectToService(ServiceSocketPath());
  ASSERT_TRUE(silent);
  ASSERT_TRUE(Registered(2));  // the daemon has taken the silent one in by now
  clock_.Advance(kRegisterLimitMs);
  ASSERT_TRUE(daemon.log().WaitFor("did not register within 10 s")) << daemon.log().Text();
  EXPECT_EQ(NextLine(silent.get()), "refused no registration in time");
  // A registered connection stays however long it is quiet.
  clock_.Advance(100 * kRegisterLimitMs);
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(daemon.log().WaitFor("told 1 window")) << daemon.log().Text();
  EXPECT_EQ(NextLine(registered.get()), "event 0xA0060000");
}

}  // namespace
}  // namespace vemoservice
