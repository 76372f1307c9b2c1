// The HID transport to the casesim process: every open path is one connection to its socket,
// and every device operation one request and reply on it.
#include "platform/linux/casesim_socket.h"
#include "platform/linux/hid_transports.h"
#include "platform/service_slot.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

using casesim_wire::Op;
using casesim_wire::Reply;
using casesim_wire::Request;

// Owns one connection that Open has already bound to a device path. Each method sends one request
// over it and treats only a reply marked done as success.
class SocketDevice final : public HidDevice {
 public:
  explicit SocketDevice(UniqueFd connection) : connection_(std::move(connection)) {}
  // Close is sent before connection_ itself is destroyed, because members are destroyed after the
  // destructor body. Its reply is ignored.
  ~SocketDevice() override { Ask(Request::Of(Op::Close)); }
  // Copies are refused, so each connection belongs to exactly one device that sends its Close.
  SocketDevice(const SocketDevice&) = delete;
  SocketDevice& operator=(const SocketDevice&) = delete;

  std::optional<HidAttributes> Attributes() override {
    const std::optional<Reply> reply = Ask(Request::Of(Op::Attributes));
    return reply ? std::optional<HidAttributes>(reply->attributes) : std::nullopt;
  }
  bool SetFeature(const FeatureReport& report) override {
    return Ask(Request::WithReport(Op::SetFeature, report)).has_value();
  }
  // On failure the caller's report is left unchanged. On success it is overwritten with the report
  // from the reply.
  bool GetFeature(FeatureReport& report) override {
    const std::optional<Reply> reply = Ask(Request::WithReport(Op::GetFeature, report));
    if (!reply) {
      return false;
    }
    report = reply->report;
    return true;
  }
  bool FlushQueue() override { return Ask(Request::Of(Op::Flush)).has_value(); }

 private:
  // The reply when the process carried the request out.
  std::optional<Reply> Ask(const Request& request) {
    std::optional<Reply> reply = ExchangeWithCaseSim(connection_.get(), request);
    // A reply that arrived but is not marked done counts the same as no reply at all.
    return reply && reply->done ? reply : std::nullopt;
  }
  UniqueFd connection_;
};

class CaseSimSocket final : public HidService {
 public:
  std::vector<std::wstring> EnumerateInterfaces() override {
    std::vector<std::wstring> paths;
    // Enumeration uses a connection of its own, which closes on return. When the process cannot be
    // reached, the list is empty.
    const UniqueFd connection = ConnectCaseSim(CaseSimSocketPath());
    if (!connection) {
      return paths;
    }
    const std::optional<Reply> reply =
        ExchangeWithCaseSim(connection.get(), Request::Of(Op::Enumerate));
    if (reply && reply->done) {
      for (const std::string& path : reply->paths) {
        paths.push_back(Utf8ToWide(path));
      }
    }
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::wstring_view path) override {
    // Every open makes a fresh connection. Once the process accepts the path, that same connection
    // is moved into the device, so all later requests on it concern this path.
    UniqueFd connection = ConnectCaseSim(CaseSimSocketPath());
    if (!connection) {
      return nullptr;
    }
    Request request = Request::Of(Op::Open);
    request.path = WideToUtf8(path);
    const std::optional<Reply> reply = ExchangeWithCaseSim(connection.get(), request);
    if (!reply || !reply->done) {
      return nullptr;
    }
    return std::make_unique<SocketDevice>(std::move(connection));
  }
};

}  // namespace

HidService& CaseSimSocketTransport() {
  // A single instance is made on the first call and shared by every caller.
  static NoDestructor<CaseSimSocket> transport;
  return transport.get();
}

}  // namespace platform::detail
