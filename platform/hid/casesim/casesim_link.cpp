/*
 * Lets the HID service reach devices that the separate casesim process simulates. Open makes a
 * connection of its own and asks the process to open the path. On success it hands that connection
 * to a CaseSimDevice, which turns each HidDevice call into one request and reply and sends Close
 * when destroyed. Enumeration uses a short-lived connection per call. A failed exchange drops a
 * device's connection for good.
 */
#include "platform/hid/casesim/casesim_link.h"

#include "platform/core/service_slot.h"
#include "platform/core/text.h"

namespace platform {
namespace {

using casesim_wire::Op;
using casesim_wire::Reply;
using casesim_wire::Request;

class CaseSimDevice final : public HidDevice {
 public:
  explicit CaseSimDevice(std::unique_ptr<CaseSimConnection> connection)
      : connection_(std::move(connection)) {}
  // Close goes out only while the connection is still held, and its reply is ignored.
  ~CaseSimDevice() override {
    if (connection_) {
      Ask(Request::Of(Op::Close));
    }
  }
  CaseSimDevice(const CaseSimDevice&) = delete;
  CaseSimDevice& operator=(const CaseSimDevice&) = delete;

  std::optional<HidAttributes> Attributes() override {
    const std::optional<Reply> reply = Ask(Request::Of(Op::Attributes));
    return reply ? std::optional<HidAttributes>(reply->attributes) : std::nullopt;
  }
  bool SetFeature(const FeatureReport& report) override {
    return Ask(Request::WithReport(Op::SetFeature, report)).has_value();
  }
  // The request carries the caller's prepared bytes. The caller's report is overwritten only when
  // the process answers done.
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
  // The reply when the process carried the request out. An exchange that failed leaves the
  // connection out of step (a late reply would be taken for the next one), so it is dropped
  // and the device fails from then on, as an unplugged one does.
  std::optional<Reply> Ask(const Request& request) {
    if (!connection_) {
      return std::nullopt;
    }
    std::optional<Reply> reply = connection_->Exchange(request);
    if (!reply) {
      connection_.reset();
    }
    // A refusal (done false) also yields nullopt but keeps the connection, since that exchange
    // stayed in step.
    return reply && reply->done ? reply : std::nullopt;
  }
  std::unique_ptr<CaseSimConnection> connection_;
};

class CaseSimProcessTransport final : public HidService {
 public:
  std::vector<std::wstring> EnumerateInterfaces() override {
    std::vector<std::wstring> paths;
    // Each call opens and closes its own connection. An unreachable or refusing process gives an
    // empty list, just as having no devices would.
    const std::unique_ptr<CaseSimConnection> connection = ConnectCaseSimAt(CaseSimAddress());
    if (!connection) {
      return paths;
    }
    const std::optional<Reply> reply = connection->Exchange(Request::Of(Op::Enumerate));
    if (reply && reply->done) {
      for (const std::string& path : reply->paths) {
        paths.push_back(Utf8ToWide(path));
      }
    }
    return paths;
  }

  std::unique_ptr<HidDevice> Open(std::wstring_view path) override {
    std::unique_ptr<CaseSimConnection> connection = ConnectCaseSimAt(CaseSimAddress());
    if (!connection) {
      return nullptr;
    }
    // Each device owns its connection, since one connection holds one open path. When the process
    // refuses, the connection is closed here along with the request.
    Request request = Request::Of(Op::Open);
    request.path = WideToUtf8(path);
    const std::optional<Reply> reply = connection->Exchange(request);
    if (!reply || !reply->done) {
      return nullptr;
    }
    return std::make_unique<CaseSimDevice>(std::move(connection));
  }
};

}  // namespace

std::wstring CaseSimAddressSetting() {
  return detail::HidLinkSetting("SKYRAMP_CASESIM_SOCKET", L"Socket");
}

namespace detail {

HidService& CaseSimTransport() {
  // One instance for the whole process, made on first use.
  static NoDestructor<CaseSimProcessTransport> transport;
  return transport.get();
}

}  // namespace detail
}  // namespace platform
