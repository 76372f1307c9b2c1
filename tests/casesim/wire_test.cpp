/*
 * These tests check the casesim wire format by encoding requests and replies and parsing them
 * back, and by feeding malformed packets to the parsers. Each packet starts with version byte 1
 * and an operation byte, followed by an operation-specific payload; counts are little-endian. A
 * reply is parsed against the operation the caller expects, so a mismatched operation byte is
 * refused. A parser returns an empty optional for any packet it rejects.
 */
#include "platform/linux/casesim_wire.h"

#include <gtest/gtest.h>

namespace platform::casesim_wire {
namespace {

TEST(CaseSimWire, RequestsRoundTrip) {
  std::vector<Request> requests;
  // Every known operation below 0xFF is tried with a default request; a condition of <= 0xFF would
  // never end for a byte counter.
  for (BYTE op = 0; op < 0xFF; ++op) {
    if (IsKnownOp(op)) {
      requests.push_back(Request::Of(static_cast<Op>(op)));
    }
  }
  Request open = Request::Of(Op::Open);
  open.path = "casesim:0";
  requests.push_back(open);
  requests.push_back(Request::WithReport(Op::SetFeature, {1, 2, 3, 4, 5, 6, 7, 8}));
  Request count = Request::Of(Op::StaySilent);
  count.count = 0xA1B2C3D4;
  requests.push_back(count);
  Request identification = Request::Of(Op::SetIdentification);
  // The bytes include 0 and 0xFF, so the identification cannot be cut at a NUL.
  identification.identification = {'U', 0, 'x', 0xFF, '0'};
  requests.push_back(identification);
  for (const Request& request : requests) {
    // The operation is printed as an int so a failure names it as a number.
    EXPECT_EQ(ParseRequest(EncodeRequest(request)), request) << static_cast<int>(request.op);
  }
  // Version 1, operation 0x24, then 0xA1B2C3D4 with its low byte first.
  EXPECT_EQ(EncodeRequest(count), (std::vector<BYTE>{1, 0x24, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(CaseSimWire, RepliesRoundTrip) {
  Reply paths;
  paths.done = true;
  paths.paths = {"casesim:0", "casesim:1"};
  EXPECT_EQ(ParseReply(Op::Enumerate, EncodeReply(Op::Enumerate, paths)), paths);
  Reply attributes;
  attributes.done = true;
  attributes.attributes = {0x1770, 0xFF00, 0x0100};
  EXPECT_EQ(ParseReply(Op::Attributes, EncodeReply(Op::Attributes, attributes)), attributes);
  Reply text;
  text.done = true;
  text.text = "case: open\n";
  EXPECT_EQ(ParseReply(Op::Status, EncodeReply(Op::Status, text)), text);
  // A default reply is one that was not done; it must round-trip as well.
  const Reply refused;
  EXPECT_EQ(ParseReply(Op::GetFeature, EncodeReply(Op::GetFeature, refused)), refused);
}

TEST(CaseSimWire, MalformedPacketsAreRejected) {
  // Two-byte sizes are little-endian: 0x05 0x00 is 5, and 0xFF 0xFF is 65535.
  const std::vector<std::vector<BYTE>> requests{
      {},                               // empty
      {1},                              // no operation
      {2, 0x01},                        // another version
      {1, 0x08},                        // unknown operation
      {1, 0x01, 0x00},                  // a byte too many
      {1, 0x05, 1, 2, 3, 4, 5, 6, 7},   // a report byte missing
      {1, 0x02, 0x05, 0x00, 'a', 'b'},  // a path shorter than its size
      {1, 0x02, 0xFF, 0xFF},            // a path over the limit
  };
  for (const std::vector<BYTE>& packet : requests) {
    EXPECT_FALSE(ParseRequest(packet).has_value()) << packet.size();
  }
  // Reply layout: version, operation, a result byte that must be 0 or 1, then the payload.
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x03}).has_value());     // no result
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x03, 2}).has_value());  // not 0/1
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x04, 1}).has_value());  // other op
  // An Enumerate reply whose path size is 0xFFFF is refused.
  EXPECT_FALSE(ParseReply(Op::Enumerate, std::vector<BYTE>{1, 0x01, 1, 0xFF, 0xFF}).has_value());
  // The Log reply's 4-byte length says 9, but only one byte follows.
  EXPECT_FALSE(ParseReply(Op::Log, std::vector<BYTE>{1, 0x29, 1, 9, 0, 0, 0, 'x'}).has_value());
}

}  // namespace
}  // namespace platform::casesim_wire
