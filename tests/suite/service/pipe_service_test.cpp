// The service daemon and its client library's core on Windows, in one process over a named
// pipe: the daemon serves on a thread, the client posts to a recording stand-in of
// PostMessageW.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "biositems/acpi_channel.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_prefix.h"
#include "suite/service/service_client.h"
#include "suite/service/win32/service_pipe.h"
#include "tests/suite/service/service_board.h"
// The Windows SDK last: its macros would rewrite the platform's names.
#include "suite/service/win32/pipe_daemon.h"

namespace vemoservice {
namespace {

// The daemon's log quotes this id along with the process id when the client registers.
constexpr wchar_t kId[] = L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084";
constexpr platform::HWND kWindow{0x00A0B0C1};
constexpr std::uint32_t kLevelId = 0x0F080001;
// Only a safety net against a hanging test: nothing is measured.
constexpr std::chrono::seconds kPatience{20};

// Things other threads add, waited on without polling.
template <class T>
class Waitable {
 public:
  // The lock is released before notifying, so waiters wake to a free mutex.
  void Add(T item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller reads it without holding the mutex.
  std::vector<T> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  // The predicate is tested under the lock before any wait and after each wake; false means
  // kPatience passed with it still unmet.
  bool WaitFor(const std::function<bool(const std::vector<T>&)>& done) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return done(items_); });
  }

 private:
  // Mutable so the const items and WaitFor can lock and wait.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<T> items_;
};

class Log : public Waitable<std::string> {
 public:
  // Waits until at least times lines contain part anywhere in them.
  bool WaitFor(const std::string& part, std::size_t times = 1) const {
    return Waitable::WaitFor([&](const auto& lines) { return Count(lines, part) >= times; });
  }
  std::size_t Count(const std::string& part) const { return Count(items(), part); }
  std::string Text() const {
    std::string text;
    for (const std::string& line : items()) {
      text += line + "\n";
    }
    return text;
  }

 private:
  // Each line counts once, however often part occurs in it.
  static std::size_t Count(const std::vector<std::string>& lines, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& line : lines) {
      count += line.find(part) != std::string::npos;
    }
    return count;
  }
};

struct Post {
  platform::HWND window;
  platform::UINT message;
  platform::WPARAM wparam;
  platform::LPARAM lparam;
};

using testing::ChangeBoardElsewhere;
using testing::DefaultBoard;

// The process id in the name keeps test processes that run at once on separate pipes.
std::wstring TestPipe() {
  return platform::win32::LocalPipeName(L"vmsyssvr-test-" +
                                        std::to_wstring(::GetCurrentProcessId()));
}

class DaemonThread {
 public:
  // log_ is declared before daemon_, so it exists before the daemon's log callback runs and
  // outlives the daemon.
  DaemonThread() : daemon_(TestPipe(), [this](const std::string& line) { log_.Add(line); }) {
    result_ = daemon_.Start(DefaultBoard());
    // Run starts only after a successful Start; AlreadyRunning leaves no thread to join.
    if (result_ == PipeDaemon::StartResult::Started) {
      thread_ = std::thread([this] { daemon_.Run(); });
    }
  }
  ~DaemonThread() {
    // Stop comes before join, else join would wait on Run forever.
    daemon_.Stop();
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  PipeDaemon::StartResult result() const { return result_; }
  const Log& log() const { return log_; }

 private:
  Log log_;
  PipeDaemon daemon_;
  PipeDaemon::StartResult result_;
  std::thread thread_;
};

class PipeServiceTest : public ::testing::Test {
 protected:
  ServiceClient& Client(int retry_interval_ms = 2500) {
    if (!client_) {
      client_ = std::make_unique<ServiceClient>(
          ClientOptions{PipeConnector(TestPipe()),
                        [this](platform::HWND window, platform::UINT message,
                               platform::WPARAM wparam, platform::LPARAM lparam) {
                          posts_.Add({window, message, wparam, lparam});
                          return true;
                        },
                        2000, retry_interval_ms});
    }
    return *client_;
  }
  bool WaitForPosts(std::size_t count) {
    return posts_.WaitFor([&](const auto& posts) { return posts.size() >= count; });
  }

  platform::testing::TempPrefix prefix_;
  Waitable<Post> posts_;
  // Declared after posts_, so the client and its post callback are gone before posts_ is
  // destroyed.
  std::unique_ptr<ServiceClient> client_;
};

TEST_F(PipeServiceTest, ReportsChangesMadeElsewhereButNotTheProgramsOwn) {
  // Fails with no daemon; this call also creates the client with the default retry interval.
  EXPECT_FALSE(Client().Register(kWindow, kId));  // no daemon yet
  DaemonThread daemon;
  ASSERT_EQ(daemon.result(), PipeDaemon::StartResult::Started) << daemon.log().Text();
  // Waits until the daemon watches its folder, so the change below is not missed.
  EXPECT_TRUE(daemon.log().WaitFor("(change notifications of its folder)"));
  ASSERT_TRUE(Client().Register(kWindow, kId));
  ASSERT_TRUE(daemon.log().WaitFor("\"7416C3CD-C93B-4555-82FE-3A4C4ECE0084\", process " +
                                   std::to_string(::GetCurrentProcessId()) + ") registered"));

  ChangeBoardElsewhere(2);
  ASSERT_TRUE(WaitForPosts(1)) << daemon.log().Text();
  const Post post = posts_.items()[0];
  EXPECT_EQ(post.window, kWindow);
  EXPECT_EQ(post.message, UM_SERVICE_EVENT);
  EXPECT_EQ(post.wparam, MESSAGE_TAG);
  // One level change gives one post to the registered window.
  EXPECT_EQ(static_cast<std::uint32_t>(post.lparam), LEVEL_EVENT);

  // This process is the registered program: its write through the channel is its own.
  ASSERT_EQ(AcpiInit(), 1u);
  // The level is written from this process, which is registered, so the daemon logs it and posts
  // nothing.
  ASSERT_EQ(AcpiSetItem(kLevelId, 0, ACPI_SET_KEEP), 1u);
  ASSERT_TRUE(daemon.log().WaitFor("level 0 was written by a registered program: not reported"));

  EXPECT_TRUE(Client().Unregister(kWindow, kId));
  ASSERT_TRUE(daemon.log().WaitFor("unregistered"));
  // After unregistering, a change reaches no window and the posts stay at one.
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(daemon.log().WaitFor("told 0 windows"));
  EXPECT_EQ(posts_.items().size(), 1u);
}

TEST_F(PipeServiceTest, TheClientRegistersAgainWhenTheDaemonComesBack) {
  auto daemon = std::make_unique<DaemonThread>();
  // The first call creates the client, so the 10 ms retry applies for the whole test.
  ASSERT_TRUE(Client(10).Register(kWindow, kId));
  // The old daemon must be gone first: a second daemon on the same pipe gets AlreadyRunning, as
  // the next test shows.
  daemon.reset();
  // Lost at once when the pipe breaks; the retries find no daemon until it is back.
  daemon = std::make_unique<DaemonThread>();
  ASSERT_TRUE(daemon->log().WaitFor("registered")) << daemon->log().Text();
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(WaitForPosts(1)) << daemon->log().Text();
  // Registered once again: the client holds one connected registration.
  EXPECT_EQ(Client().ConnectedRegistrations(), 1u);
}

TEST_F(PipeServiceTest, OneDaemonPerPipeAndBadLinesAreRefused) {
  DaemonThread first;
  ASSERT_EQ(first.result(), PipeDaemon::StartResult::Started);
  DaemonThread second;
  // The first daemon still owns the pipe, so the second does not start.
  EXPECT_EQ(second.result(), PipeDaemon::StartResult::AlreadyRunning);

  const struct {
    const char* sent;
    const char* answer;
  } cases[] = {
      {"hello\n", "refused not a registration\n"},
      {"register 0x00000001 a\nregister 0x00000001 b\n",
       "registered\nrefused one registration per connection\n"},
  };
  for (const auto& c : cases) {
    platform::win32::PipeConnection connection =
        platform::win32::ConnectLocalPipe(TestPipe(), 2000);
    ASSERT_TRUE(connection.pipe);
    ASSERT_TRUE(connection.pipe.SendAll(std::string_view(c.sent), 2000));
    std::vector<std::uint8_t> bytes;
    // Reads until Read stops returning kReady, then compares the whole answer.
    while (connection.pipe.Read(bytes, 20000) == platform::win32::PipeWait::kReady) {
    }
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.answer) << c.sent;
  }
}

// What the daemon says on the connection until it closes it (or until nothing comes in time).
std::string AllSaid(platform::win32::LocalPipe& pipe) {
  std::vector<std::uint8_t> bytes;
  while (pipe.Read(bytes, 20000) == platform::win32::PipeWait::kReady) {
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(PipeServiceTest, DropsAConnectionThatDoesNotRegisterInTime) {
  // Created before the daemon, so the registration limit is measured in this clock's time.
  platform::testing::FakeClock clock(5000);
  DaemonThread daemon;
  ASSERT_EQ(daemon.result(), PipeDaemon::StartResult::Started) << daemon.log().Text();
  platform::win32::PipeConnection silent = platform::win32::ConnectLocalPipe(TestPipe(), 2000);
  ASSERT_TRUE(silent.pipe);
  // The next client reaches the next instance, which the daemon makes when it takes the
  // silent one in: once it is answered, the silent one is counted.
  platform::win32::PipeConnection registered = platform::win32::ConnectLocalPipe(TestPipe(), 2000);
  ASSERT_TRUE(registered.pipe);
  ASSERT_TRUE(registered.pipe.SendAll(std::string_view("register 0x00000002 b\n"), 2000));
  std::vector<std::uint8_t> answer;
  ASSERT_EQ(registered.pipe.Read(answer, 20000), platform::win32::PipeWait::kReady);
  EXPECT_EQ(std::string(answer.begin(), answer.end()), "registered\n");

  // Advancing by the limit ends the silent connection, which gets a refusal line before it closes.
  clock.Advance(kRegisterLimitMs);
  ASSERT_TRUE(daemon.log().WaitFor("did not register within 10 s")) << daemon.log().Text();
  EXPECT_EQ(AllSaid(silent.pipe), "refused no registration in time\n");
  // The registered one stays however long it is quiet.
  clock.Advance(100 * kRegisterLimitMs);
  ChangeBoardElsewhere(1);
  ASSERT_TRUE(daemon.log().WaitFor("told 1 window")) << daemon.log().Text();
}

}  // namespace
}  // namespace vemoservice
