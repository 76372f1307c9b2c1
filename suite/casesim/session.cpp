/*
 * Turns request packets into reply packets. Handle parses the packet, and Carry performs the
 * device operations against the bus or passes any other op to Control. The result is encoded
 * together with the request's op. Device operations act on the one device this session has opened,
 * while control operations act on the bus's first controller. Quit only sets a flag that the
 * server reads after the reply is sent.
 */
#include "suite/casesim/session.h"

#include "platform/core/text.h"
#include "suite/casesim/describe.h"

namespace casesim {

using platform::casesim_wire::Op;
using platform::casesim_wire::Reply;
using platform::casesim_wire::Request;

Session::Session(SimulatedHid& bus, Notes note) : bus_(bus), note_(std::move(note)) {}

Session::Notes NotesOrSilence(Session::Notes note) {
  if (!note) {
    return [](const std::string&) {};
  }
  return note;
}

void Session::Note(const std::string& line) const {
  if (note_) {
    note_(line);
  }
}

std::optional<std::vector<BYTE>> Session::Handle(std::span<const BYTE> packet) {
  const std::optional<Request> request = platform::casesim_wire::ParseRequest(packet);
  if (!request) {
    return std::nullopt;
  }
  return platform::casesim_wire::EncodeReply(request->op, Carry(*request));
}

Reply Session::Carry(const Request& request) {
  Reply reply;
  switch (request.op) {
    case Op::Enumerate:
      for (const std::wstring& path : bus_.EnumerateInterfaces()) {
        reply.paths.push_back(platform::WideToUtf8(path));
      }
      reply.done = true;
      break;
    case Op::Open:
      // A second Open while a device is held is refused with done false, which keeps each session
      // to at most one device.
      if (!device_) {
        device_ = bus_.Open(platform::Utf8ToWide(request.path));
        reply.done = device_ != nullptr;
      }
      break;
    case Op::Close:
      // Close without an open device reports not done. Destroying the device records the bus's
      // Close event.
      reply.done = device_ != nullptr;
      device_.reset();
      break;
    case Op::Attributes:
      if (device_) {
        const std::optional<platform::HidAttributes> attributes = device_->Attributes();
        reply.done = attributes.has_value();
        // Missing attributes are sent as defaults with done false, so the reply always carries a
        // value.
        reply.attributes = attributes.value_or(platform::HidAttributes{});
      }
      break;
    case Op::SetFeature:
      if (device_) {
        reply.done = device_->SetFeature(request.report);
        // Byte 1 is the command. Queries (0x01) leave no note, and neither do refused reports.
        const BYTE command = request.report[1];
        if (reply.done && command != 0x01) {
          Note(DescribeReport(request.report));
        }
      }
      break;
    case Op::GetFeature:
      if (device_) {
        // The request's report supplies the report ID to read, and GetFeature fills the copy in
        // place.
        reply.report = request.report;
        reply.done = device_->GetFeature(reply.report);
      }
      break;
    case Op::Flush:
      // Without a device FlushQueue is not called and the reply is not done.
      reply.done = device_ && device_->FlushQueue();
      break;
    default:
      // Control builds the whole reply for every op not handled above.
      return Control(request);
  }
  return reply;
}

Reply Session::Control(const Request& request) {
  Reply reply;
  // With no controller on the bus, every control request is answered with done false.
  if (bus_.size() == 0) {
    return reply;
  }
  CaseController& controller = bus_.controller(0);
  // Done is assumed here; only an op this switch does not know sets it back to false.
  reply.done = true;
  switch (request.op) {
    case Op::Press:
      controller.PressSwitch();
      Note("switch pressed");
      break;
    case Op::FailOpening:
      controller.FailNextOpening();
      Note("the next opening will fail");
      break;
    case Op::FailClosing:
      controller.FailNextClosing();
      Note("the next closing will fail");
      break;
    case Op::RefuseSetFeatures:
      controller.RefuseSetFeatures(request.count);
      Note("refusing " + std::to_string(request.count) + " set-feature(s)");
      break;
    case Op::StaySilent:
      controller.StaySilent(request.count);
      Note("ignoring " + std::to_string(request.count) + " get-feature(s)");
      break;
    case Op::SetIdentification:
      controller.SetIdentification(request.identification);
      Note("identification changed");
      break;
    case Op::Unplug:
      controller.Unplug();
      Note("unplugged");
      break;
    case Op::Plug:
      controller.Plug();
      Note("plugged in");
      break;
    case Op::Status:
      reply.text = DescribeState(controller.State(), controller.CurrentIdentification());
      break;
    case Op::Log:
      // The log text is limited to half of kMaxPacket characters; DescribeLog keeps the newest
      // lines that fit.
      reply.text = DescribeLog(controller.Received(), platform::casesim_wire::kMaxPacket / 2);
      break;
    case Op::Quit:
      // Only the session is marked; the server ends its loop after this reply is sent.
      quit_requested_ = true;
      break;
    default:
      reply.done = false;
      break;
  }
  return reply;
}

}  // namespace casesim
