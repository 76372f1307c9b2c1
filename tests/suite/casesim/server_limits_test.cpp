// The casesim socket server under load: it waits instead of spinning when accepting fails for
// want of file descriptors, holds a bounded number of connections, and drops idle ones. Time
// is the fake clock's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/casesim/linux/casesim_socket.h"
#include "platform/kernel32/accept_limits.h"
#include "platform/kernel32/prefix.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_prefix.h"
#include "suite/casesim/linux/server.h"
#include "tests/support/exhausted_descriptors.h"

namespace casesim {
namespace {

using platform::casesim_wire::Op;
using platform::casesim_wire::Request;

class Notes {
 public:
  void Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::size_t Count(const std::string& part) {
    std::lock_guard lock(mutex_);
    return CountLocked(part);
  }
  // Waits (for real, up to a deadline that allows a busy machine) until times lines hold part.
  bool WaitFor(const std::string& part, std::size_t times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return CountLocked(part) >= times; });
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : lines_) {
      text += line + "\n";
    }
    return text;
  }

 private:
  std::size_t CountLocked(const std::string& part) const {
    std::size_t count = 0;
    for (const std::string& line : lines_) {
      count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

class ServerLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path folder = prefix_.path() / "run";
    ASSERT_TRUE(platform::EnsurePrivateFolder(folder));
    socket_ = folder / "casesim.sock";
    std::string error;
    bus_.Add();
    server_ = Server::Listen(socket_, bus_, error);
    ASSERT_NE(server_, nullptr) << error;
    thread_ = std::thread(
        [this] { server_->Run(stop_, [this](const std::string& line) { notes_.Add(line); }); });
  }
  void TearDown() override {
    stop_.store(true);
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  // One request and its reply: the server has gone round its loop for this client.
  static bool Answered(int fd) {
    const auto reply = platform::ExchangeWithCaseSim(fd, Request::Of(Op::Enumerate));
    return reply && reply->done;
  }

  platform::testing::TempPrefix prefix_;
  platform::testing::FakeClock clock_{1000};
  SimulatedHid bus_;
  std::filesystem::path socket_;
  std::unique_ptr<Server> server_;
  std::atomic<bool> stop_{false};
  Notes notes_;
  std::thread thread_;
};

TEST_F(ServerLimitsTest, WaitsInsteadOfSpinningWhileAcceptingFailsForWantOfDescriptors) {
  const platform::UniqueFd served = platform::ConnectCaseSim(socket_);
  ASSERT_TRUE(served);
  ASSERT_TRUE(Answered(served.get()));
  // Made before the table is full; it connects once the server can take no more descriptors.
  platform::UniqueFd waiting(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(waiting);
  test_support::ExhaustedDescriptors exhausted;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
  ASSERT_EQ(connect(waiting.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  ASSERT_TRUE(notes_.WaitFor("cannot accept a connection")) << notes_.Text();
  // While the fake time stands still the server serves its clients and leaves the listener
  // alone: one failure, however often it goes round its loop.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Answered(served.get()));
  }
  EXPECT_EQ(notes_.Count("cannot accept a connection"), 1u) << notes_.Text();
  // After the pause it tries again, and pauses longer.
  clock_.Advance(platform::AcceptPause::kFirstMs);
  ASSERT_TRUE(notes_.WaitFor("cannot accept a connection", 2)) << notes_.Text();
  EXPECT_NE(notes_.Text().find("wait 100 ms"), std::string::npos) << notes_.Text();
  // With descriptors to spare the waiting client is served.
  exhausted.Release();
  clock_.Advance(2 * platform::AcceptPause::kFirstMs);
  const timeval timeout{20, 0};
  setsockopt(waiting.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  EXPECT_TRUE(Answered(waiting.get()));
}

TEST_F(ServerLimitsTest, DropsAConnectionIdleForTooLong) {
  const platform::UniqueFd idle = platform::ConnectCaseSim(socket_);
  ASSERT_TRUE(idle);
  ASSERT_TRUE(Answered(idle.get()));
  clock_.Advance(Server::kIdleLimitMs - 1);
  ASSERT_TRUE(Answered(idle.get()));  // used: its time starts again
  clock_.Advance(Server::kIdleLimitMs);
  ASSERT_TRUE(notes_.WaitFor("dropped a connection idle for")) << notes_.Text();
  char byte = 0;
  EXPECT_EQ(recv(idle.get(), &byte, 1, 0), 0) << "the connection is still open";
}

TEST_F(ServerLimitsTest, RefusesConnectionsBeyondItsLimit) {
  std::vector<platform::UniqueFd> clients;
  for (std::size_t i = 0; i < Server::kMaxConnections; ++i) {
    clients.push_back(platform::ConnectCaseSim(socket_));
    ASSERT_TRUE(clients.back());
    ASSERT_TRUE(Answered(clients.back().get()));
  }
  const platform::UniqueFd extra = platform::ConnectCaseSim(socket_);
  ASSERT_TRUE(extra);
  EXPECT_FALSE(Answered(extra.get()));
  EXPECT_TRUE(notes_.WaitFor("refused a connection")) << notes_.Text();
  // A slot that comes free takes the next client (once the server has seen the other go).
  clients.pop_back();
  platform::UniqueFd next;
  for (int attempt = 0; attempt < 200 && !(next && Answered(next.get())); ++attempt) {
    next = platform::ConnectCaseSim(socket_);
  }
  EXPECT_TRUE(next && Answered(next.get()));
}

}  // namespace
}  // namespace casesim
