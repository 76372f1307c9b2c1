// Named pipes of the current user: a server and clients in one process, on threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel32/win32/local_pipe.h"

namespace platform::win32 {
namespace {

constexpr DWORD kPatience = 10000;

std::wstring TestPipeName(const char* test) {
  return LocalPipeName(L"test-" + std::wstring(test, test + std::char_traits<char>::length(test)) +
                       L"-" + std::to_wstring(::GetCurrentProcessId()));
}

std::string ReadText(LocalPipe& pipe, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size && pipe.Read(bytes, kPatience) == PipeWait::kReady) {
  }
  return std::string(bytes.begin(), bytes.end());
}

TEST(LocalPipe, NameIsPerUser) {
  const std::wstring sid = CurrentUserSidText();
  ASSERT_EQ(sid.rfind(L"S-1-", 0), 0u);
  EXPECT_EQ(LocalPipeName(L"vmsyssvr"), L"\\\\.\\pipe\\Skyramp-vmsyssvr-" + sid);
}

// Several clients at once, each echoed on its own connection; a large message goes whole.
TEST(LocalPipe, ServesSeveralClientsAtOnce) {
  LocalPipeListener listener(TestPipeName("echo"));
  ASSERT_TRUE(listener.Valid());
  const std::string large(200 * 1024, 'x');
  const std::vector<std::string> messages = {"hello", large};

  std::thread server([&] {
    std::vector<LocalPipe> pipes;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      LocalPipe pipe;
      ASSERT_EQ(listener.WaitAndAccept(pipe, kPatience), PipeWait::kReady);
      pipes.push_back(std::move(pipe));  // moved while its read may be pending
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const std::string text = ReadText(pipes[i], messages[i].size());
      EXPECT_TRUE(pipes[i].SendAll(text, kPatience));
    }
  });
  std::vector<PipeConnection> clients;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    clients.push_back(ConnectLocalPipe(listener.name(), kPatience));
    ASSERT_EQ(clients.back().error, PipeConnectError::kNone);
    ULONG server_process = 0;
    EXPECT_TRUE(::GetNamedPipeServerProcessId(clients.back().pipe.handle(), &server_process));
    EXPECT_EQ(server_process, ::GetCurrentProcessId());
  }
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    writers.emplace_back([&, i] { EXPECT_TRUE(clients[i].pipe.SendAll(messages[i], kPatience)); });
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(ReadText(clients[i].pipe, messages[i].size()), messages[i]) << i;
  }
  for (auto& writer : writers) {
    writer.join();
  }
  server.join();
}

TEST(LocalPipe, ASecondServerOfTheNameIsRefused) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine does not refuse a later first instance (FILE_FLAG_FIRST_PIPE_INSTANCE)";
  }
  LocalPipeListener first(TestPipeName("squat"));
  ASSERT_TRUE(first.Valid());
  const LocalPipeListener second(first.name());
  EXPECT_FALSE(second.Valid());
}

TEST(LocalPipe, ConnectWithoutServer) {
  EXPECT_EQ(ConnectLocalPipe(TestPipeName("nobody"), 100).error, PipeConnectError::kNoServer);
}

// A read ends at its timeout, at the stop event, or when the other end goes; bytes that come
// after a timeout are still delivered.
TEST(LocalPipe, ReadEndsAtTimeoutStopOrClose) {
  LocalPipeListener listener(TestPipeName("read"));
  ASSERT_TRUE(listener.Valid());
  PipeConnection client = ConnectLocalPipe(listener.name(), kPatience);
  ASSERT_EQ(client.error, PipeConnectError::kNone);
  LocalPipe server;
  ASSERT_EQ(listener.WaitAndAccept(server, kPatience), PipeWait::kReady);

  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(server.Read(bytes, 0), PipeWait::kTimeout);
  const UniqueHandle stop = MakeManualEvent(/*signalled=*/true);
  EXPECT_EQ(server.Read(bytes, kPatience, stop.get()), PipeWait::kStopped);
  ASSERT_TRUE(client.pipe.SendAll("late", kPatience));
  EXPECT_EQ(ReadText(server, 4), "late");
  client.pipe = LocalPipe();
  EXPECT_EQ(server.Read(bytes, kPatience), PipeWait::kClosed);
  EXPECT_FALSE(server.SendAll("gone", kPatience));
}

// The client's check of the server's user: this process is ours, a process that is not there
// is nobody's.
TEST(LocalPipe, ServerProcessUserCheck) {
  EXPECT_TRUE(ProcessIsCurrentUser(::GetCurrentProcessId()));
  EXPECT_FALSE(ProcessIsCurrentUser(0xFFFFFFF0u));
}

}  // namespace
}  // namespace platform::win32
