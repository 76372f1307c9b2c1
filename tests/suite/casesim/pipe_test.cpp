// The casesim process's named pipe on Windows, its server run in this process: HidLink's
// discovery and commands through the transport the setting selects, the control requests,
// and a byte stream cut into requests at their own ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hidlink/hid_link.h"
#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/hid/casesim/casesim_link.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_message_box.h"
#include "platform/testing/temp_prefix.h"
#include "suite/casesim/case_controller.h"
#include "tests/support/scoped_environment.h"

// The Windows SDK last.
#include "platform/hid/casesim/win32/casesim_pipe.h"
#include "suite/casesim/win32/pipe_server.h"

namespace casesim {
namespace {

namespace win32 = platform::win32;
namespace wire = platform::casesim_wire;
using test_support::ScopedEnvironment;
using wire::Op;
using wire::Reply;
using wire::Request;

// The process ID and a counter give each fixture its own pipe, so tests in this process, or in
// test processes run side by side, do not meet on one pipe.
std::wstring UniquePipeName() {
  static std::atomic<int> next{0};
  return L"\\\\.\\pipe\\Skyramp-casesim-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(next++);
}

// Writes one string setting into the machine-wide key that HidLink reads. A failed ASSERT returns
// only from this helper, so the calling test runs on and fails later.
void SetHidLinkValue(const wchar_t* name, const std::wstring& value) {
  auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                         L"SOFTWARE\\Skyramp\\HidLink",
                                         platform::RegistryAccess::Full, true);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(name, platform::RegistryValue::String(value)));
}

// Runs a PipeServer for one simulated device on a thread of its own, on a fresh pipe name. The
// server stops when the manual-reset event is set in TearDown. prefix_ is declared first, so it is
// built before, and destroyed after, every other member.
class CaseSimPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is added before the server starts, so enumeration names "casesim:0".
    bus_.Add();
    std::string error;
    server_ = PipeServer::Listen(name_, bus_, error);
    ASSERT_NE(server_, nullptr) << error;
    thread_ = std::thread([this] { server_->Run(stop_.get(), nullptr); });
  }
  void TearDown() override {
    ::SetEvent(stop_.get());
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  // One control request on a connection of its own, as casesim.exe sends it.
  std::optional<Reply> Ask(Op op) {
    // Each request opens and drops its own connection. A failed connect or exchange gives nullopt.
    const auto connection = platform::ConnectCaseSimAt(platform::WideToUtf8(name_));
    return connection ? connection->Exchange(Request::Of(op)) : std::nullopt;
  }
  std::string Text(Op op) {
    const std::optional<Reply> reply = Ask(op);
    // A failed request yields a marker string rather than an empty one, so it shows in the failing
    // assertion's message.
    return reply ? reply->text : "(no reply)";
  }

  platform::testing::TempPrefix prefix_;
  const std::wstring name_ = UniquePipeName();
  SimulatedHid bus_;
  const win32::UniqueHandle stop_ = win32::MakeManualEvent();
  std::unique_ptr<PipeServer> server_;
  std::thread thread_;
};

TEST_F(CaseSimPipe, HidLinkDrivesTheServerTheRegistryNames) {
  // HidLink reads these two values and so talks to this fixture's pipe.
  SetHidLinkValue(L"Transport", L"casesim");
  SetHidLinkValue(L"Socket", name_);
  platform::testing::FakeClock clock;
  platform::testing::RecordingMessageBox boxes;

  hidlink::HidLink link;
  ASSERT_EQ(link.IsSupported(), 1);
  const BYTE open_case[6] = {0x01, 0x01, 0, 0, 0, 0};
  // Command 0x02 with LED control 0, blue 0, red 20, fan DC 42 and PWM 42; the status below shows
  // "red LED: 20".
  const BYTE lights[6] = {0x02, 0, 0, 20, 42, 42};
  BYTE result = 0;
  EXPECT_EQ(link.CmdWrite(open_case, 6, &result), 1);
  EXPECT_EQ(link.CmdWrite(lights, 6, &result), 1);
  EXPECT_EQ(result, 1);
  const std::string status = Text(Op::Status);
  EXPECT_NE(status.find("case: open\n"), std::string::npos) << status;
  EXPECT_NE(status.find("red LED: 20\n"), std::string::npos) << status;
  EXPECT_NE(status.find("fan: DC 42, PWM 42\n"), std::string::npos) << status;

  ASSERT_TRUE(Ask(Op::Press));
  BYTE request[6] = {0x01, 0, 0, 0, 0, 0};
  BYTE* buffer = request;
  // CmdRead fills the same buffer with the status reply; the case state with the switch bit lands
  // in its third byte.
  link.CmdRead(&buffer, 6);
  EXPECT_EQ(request[1], 0x01);
  EXPECT_EQ(request[2], kCaseOpen | kSwitchPressedBit);
  const std::string log = Text(Op::Log);
  // No test line sent an identify, so it is HidLink's own, from IsSupported.
  EXPECT_NE(log.find("01 10 00 00 00 00 00 00  identify\n"), std::string::npos) << log;
  EXPECT_NE(log.find("01 02 01 01 00 00 00 00  write: case state open\n"), std::string::npos);

  // Unplugged: the kept device list still names it, and each command shows the box.
  ASSERT_TRUE(Ask(Op::Unplug));
  EXPECT_EQ(link.CmdWrite(open_case, 6, &result), 0);
  EXPECT_EQ(boxes.shown().size(), 1u);
}

// The registry names a transport other than casesim and a pipe that nothing serves. The two
// environment variables win while they are in scope. With Socket empty, the name falls back to a
// local pipe that contains the current user's SID.
TEST_F(CaseSimPipe, TheEnvironmentOverridesTheRegistry) {
  platform::testing::FakeClock clock;
  SetHidLinkValue(L"Transport", L"hidapi");
  SetHidLinkValue(L"Socket", L"Skyramp-casesim-nowhere");
  // A bare Socket value is put under the local pipe namespace.
  EXPECT_EQ(platform::CaseSimPipeName(), L"\\\\.\\pipe\\Skyramp-casesim-nowhere");
  {
    const ScopedEnvironment transport("SKYRAMP_HID_TRANSPORT", "casesim");
    const ScopedEnvironment socket("SKYRAMP_CASESIM_SOCKET", platform::WideToUtf8(name_).c_str());
    EXPECT_EQ(platform::CaseSimPipeName(), name_);
    hidlink::HidLink link;
    EXPECT_EQ(link.IsSupported(), 1);
  }
  SetHidLinkValue(L"Socket", L"");
  EXPECT_EQ(platform::CaseSimPipeName(), win32::LocalPipeName(L"casesim"));
  EXPECT_NE(platform::CaseSimPipeName().find(win32::CurrentUserSidText()), std::wstring::npos);
}

// Reads the replies to ops, in order, from a raw connection.
std::vector<Reply> ReadReplies(win32::LocalPipe& pipe, const std::vector<Op>& ops) {
  std::vector<Reply> replies;
  std::vector<BYTE> bytes;
  for (const Op op : ops) {
    std::optional<std::size_t> length;
    // ReplyLengthAtFront gives 0 while more bytes are needed, nullopt when the bytes cannot hold a
    // reply to op, and otherwise the reply's length. A timeout or a close ends the loop, and the
    // replies parsed so far are returned.
    while ((length = wire::ReplyLengthAtFront(op, bytes)) == std::size_t{0}) {
      if (pipe.Read(bytes, 5000) != win32::PipeWait::kReady) {
        return replies;
      }
    }
    if (!length) {
      return replies;
    }
    const auto reply = wire::ParseReply(op, std::span<const BYTE>(bytes).first(*length));
    if (!reply) {
      return replies;
    }
    replies.push_back(*reply);
    // One read can carry several replies, so bytes beyond this reply stay for the next op.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
  }
  return replies;
}

TEST_F(CaseSimPipe, AByteStreamIsCutIntoRequestsAtTheirOwnEnds) {
  win32::PipeConnection raw = win32::ConnectLocalPipe(name_, 5000);
  ASSERT_TRUE(raw.pipe);
  // Three requests in one write.
  Request open = Request::Of(Op::Open);
  open.path = "casesim:0";
  // Enumerate, Open and Attributes go out in one buffer, so the server must find where each
  // request ends by itself.
  std::vector<BYTE> together = wire::EncodeRequest(Request::Of(Op::Enumerate));
  for (const Request& request : {open, Request::Of(Op::Attributes)}) {
    const std::vector<BYTE> packet = wire::EncodeRequest(request);
    together.insert(together.end(), packet.begin(), packet.end());
  }
  ASSERT_TRUE(raw.pipe.SendAll(std::span<const BYTE>(together), 5000));
  const std::vector<Reply> replies =
      ReadReplies(raw.pipe, {Op::Enumerate, Op::Open, Op::Attributes});
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].paths, std::vector<std::string>{"casesim:0"});
  EXPECT_TRUE(replies[1].done);
  EXPECT_EQ(replies[2].attributes.vendor_id, 0x1770);

  // One request a byte at a time.
  for (const BYTE byte : wire::EncodeRequest(Request::WithReport(Op::SetFeature, {1, 0x10}))) {
    // Each byte is its own send, so the server sees partial requests and must wait for the rest.
    ASSERT_TRUE(raw.pipe.SendAll(std::span<const BYTE>(&byte, 1), 5000));
  }
  const std::vector<Reply> identified = ReadReplies(raw.pipe, {Op::SetFeature});
  ASSERT_EQ(identified.size(), 1u);
  EXPECT_TRUE(identified[0].done);
  // The log shows that the request sent byte by byte reached the device.
  EXPECT_NE(Text(Op::Log).find("01 10 00 00 00 00 00 00  identify\n"), std::string::npos);

  // Bytes that cannot begin a request end that connection, and only that one.
  const BYTE garbage[] = {2, 0x01};
  ASSERT_TRUE(raw.pipe.SendAll(std::span<const BYTE>(garbage), 5000));
  std::vector<BYTE> rest;
  // The server closes this connection without a reply, while a fresh connection through Text still
  // gets a status.
  EXPECT_EQ(raw.pipe.Read(rest, 5000), win32::PipeWait::kClosed);
  EXPECT_TRUE(rest.empty());
  EXPECT_NE(Text(Op::Status).find("case:"), std::string::npos);
}

// A second Listen on the same name fails. Quit makes Run return without the stop event, and
// resetting the server leaves nothing accepting on the pipe.
TEST_F(CaseSimPipe, OneServerPerPipeAndQuitEndsIt) {
  SimulatedHid other;
  std::string error;
  EXPECT_EQ(PipeServer::Listen(name_, other, error), nullptr);
  EXPECT_NE(error.find("already holds"), std::string::npos) << error;

  const std::optional<Reply> quit = Ask(Op::Quit);
  ASSERT_TRUE(quit);
  EXPECT_TRUE(quit->done);
  thread_.join();  // Run returns by itself
  server_.reset();
  EXPECT_EQ(platform::ConnectCaseSimAt(platform::WideToUtf8(name_)), nullptr);
}

// A reply that does not answer its request leaves the connection out of step: the device stops
// using it, rather than take a late reply for the next request's.
TEST(CaseSimPipeTransport, AFailedExchangeEndsTheConnection) {
  platform::testing::TempPrefix prefix;
  const std::wstring name = UniquePipeName();
  const ScopedEnvironment transport("SKYRAMP_HID_TRANSPORT", "casesim");
  const ScopedEnvironment socket("SKYRAMP_CASESIM_SOCKET", platform::WideToUtf8(name).c_str());
  // The test plays the server itself with a bare listener, to send replies that do not match.
  win32::LocalPipeListener listener(name);
  ASSERT_TRUE(listener.Valid());
  std::vector<Op> received;
  // Grants Open; answers anything else with the reply to another operation.
  std::thread server([&] {
    win32::LocalPipe pipe;
    if (listener.WaitAndAccept(pipe, 5000) != win32::PipeWait::kReady) {
      return;
    }
    std::vector<BYTE> bytes;
    for (;;) {
      std::optional<std::size_t> length;
      // RequestLengthAtFront follows the same 0 and nullopt rules as ReplyLengthAtFront above.
      while ((length = wire::RequestLengthAtFront(bytes)) == std::size_t{0}) {
        if (pipe.Read(bytes, 5000) != win32::PipeWait::kReady) {
          return;
        }
      }
      if (!length) {
        return;
      }
      // The op is read from the request's second byte, before the request is erased.
      const auto op = static_cast<Op>(bytes[1]);
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
      received.push_back(op);
      Reply done;
      done.done = true;
      // Every reply but Open's is encoded as a Flush reply, so it never answers its request.
      const std::vector<BYTE> reply = wire::EncodeReply(op == Op::Open ? op : Op::Flush, done);
      pipe.SendAll(std::span<const BYTE>(reply), 5000);
    }
  });
  {
    // Open is granted, and GetFeature gets a mismatched reply and fails. The device then drops the
    // connection, so Attributes sends nothing, and only Open and GetFeature reach the server.
    const std::unique_ptr<platform::HidDevice> device =
        platform::CurrentHidService().Open(L"casesim:0");
    EXPECT_NE(device, nullptr);
    if (device) {
      platform::FeatureReport report{1, 0x01};
      EXPECT_FALSE(device->GetFeature(report));
      EXPECT_FALSE(device->Attributes().has_value());
    }
  }
  server.join();  // ends when the device has closed the pipe
  EXPECT_EQ(received, (std::vector<Op>{Op::Open, Op::GetFeature}));
}

}  // namespace
}  // namespace casesim
