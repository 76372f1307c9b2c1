/*
 * Checks the request and reply packets of a versioned binary wire format. Every request and reply
 * must round-trip through its Encode and Parse functions, and malformed packets must parse to an
 * empty optional. Replies are always parsed knowing the operation they answer. The LengthAtFront
 * functions cut packets from a byte stream: 0 while a packet is still incomplete, its length once
 * whole, and an empty optional as soon as the bytes seen can never become a valid packet. A packet
 * is a version byte (1), then the operation byte, then its fields.
 */
#include "platform/hid/casesim/casesim_wire.h"

#include <gtest/gtest.h>

namespace platform::casesim_wire {
namespace {

TEST(CaseSimWire, RequestsRoundTrip) {
  std::vector<Request> requests;
  // The loop stops below 0xFF because a BYTE counter compared with <= 0xFF would wrap from 255 to
  // 0 and never end.
  for (BYTE op = 0; op < 0xFF; ++op) {
    if (IsKnownOp(op)) {
      requests.push_back(Request::Of(static_cast<Op>(op)));
    }
  }
  // Besides the bare form of each known operation, fields with payloads are filled in: a path, an
  // eight-byte report, a 32-bit count and identification bytes that include 0 and 0xFF.
  Request open = Request::Of(Op::Open);
  open.path = "casesim:0";
  requests.push_back(open);
  requests.push_back(Request::WithReport(Op::SetFeature, {1, 2, 3, 4, 5, 6, 7, 8}));
  Request count = Request::Of(Op::StaySilent);
  count.count = 0xA1B2C3D4;
  requests.push_back(count);
  Request identification = Request::Of(Op::SetIdentification);
  identification.identification = {'U', 0, 'x', 0xFF, '0'};
  requests.push_back(identification);
  for (const Request& request : requests) {
    EXPECT_EQ(ParseRequest(EncodeRequest(request)), request) << static_cast<int>(request.op);
  }
  // The count is written little-endian after the version and operation bytes: 0xA1B2C3D4 becomes
  // D4 C3 B2 A1.
  EXPECT_EQ(EncodeRequest(count), (std::vector<BYTE>{1, 0x24, 0xD4, 0xC3, 0xB2, 0xA1}));
}

// A default Reply, with done left false, is the refused answer, and it must round-trip too.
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
  const Reply refused;
  EXPECT_EQ(ParseReply(Op::GetFeature, EncodeReply(Op::GetFeature, refused)), refused);
}

TEST(CaseSimWire, MalformedPacketsAreRejected) {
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
  // A Close reply must carry a result byte of 0 or 1, and its operation byte must be Close's own.
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x03}).has_value());     // no result
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x03, 2}).has_value());  // not 0/1
  EXPECT_FALSE(ParseReply(Op::Close, std::vector<BYTE>{1, 0x04, 1}).has_value());  // other op
  EXPECT_FALSE(ParseReply(Op::Enumerate, std::vector<BYTE>{1, 0x01, 1, 0xFF, 0xFF}).has_value());
  EXPECT_FALSE(ParseReply(Op::Log, std::vector<BYTE>{1, 0x29, 1, 9, 0, 0, 0, 'x'}).has_value());
}

// Packets on a byte stream: while only a packet's beginning has arrived its length is not
// known yet (0); once it is whole, its length, whatever follows it.
template <class LengthAtFront>
void ExpectCutAtItsEnd(const std::vector<BYTE>& packet, const std::vector<BYTE>& next,
                       const LengthAtFront& length_at_front) {
  // Every proper prefix, the empty one included, must report 0, meaning "wait for more".
  for (std::size_t part = 0; part < packet.size(); ++part) {
    ASSERT_EQ(length_at_front(std::span(packet).first(part)), 0u) << part;
  }
  // A packet followed by another must report exactly its own size, so the framing never reads into
  // the next packet.
  std::vector<BYTE> stream = packet;
  stream.insert(stream.end(), next.begin(), next.end());
  EXPECT_EQ(length_at_front(stream), packet.size());
}

TEST(CaseSimWire, PacketsAreCutFromAByteStreamAtTheirOwnEnd) {
  Request open = Request::Of(Op::Open);
  open.path = "casesim:0";
  const std::vector<Request> requests{
      Request::Of(Op::Enumerate), open, Request::WithReport(Op::SetFeature, {1, 2}),
      Request::Of(Op::StaySilent), Request::Of(Op::SetIdentification)};
  // A Quit request is placed after each request as the following packet.
  const std::vector<BYTE> next = EncodeRequest(Request::Of(Op::Quit));
  for (const Request& request : requests) {
    SCOPED_TRACE(static_cast<int>(request.op));
    ExpectCutAtItsEnd(EncodeRequest(request), next, RequestLengthAtFront);
  }

  Reply done;
  done.done = true;
  Reply paths = done;
  paths.paths = {"casesim:0", "", "casesim:2"};
  Reply text = done;
  // 3000 characters is longer than one byte can count.
  text.text = std::string(3000, 'x');
  const std::vector<std::pair<Op, Reply>> replies{{Op::Enumerate, paths},    {Op::Enumerate, done},
                                                  {Op::Log, text},           {Op::Attributes, done},
                                                  {Op::GetFeature, Reply{}}, {Op::Close, done}};
  for (const auto& [op, reply] : replies) {
    SCOPED_TRACE(static_cast<int>(op));
    const std::vector<BYTE> packet = EncodeReply(op, reply);
    // Each reply is followed by a second copy of itself.
    ExpectCutAtItsEnd(packet, packet,
                      [op](std::span<const BYTE> bytes) { return ReplyLengthAtFront(op, bytes); });
  }
}

// An empty optional, unlike 0, says that waiting for more bytes cannot help, so a stream reader
// can stop at once instead of waiting.
TEST(CaseSimWire, AStreamThatCannotMakeAPacketIsRefusedEarly) {
  const std::vector<std::vector<BYTE>> requests{
      {2},                    // another version
      {1, 0x08},              // unknown operation
      {1, 0x02, 0x01, 0x04},  // a path over the limit, told by its size field alone
  };
  for (const std::vector<BYTE>& bytes : requests) {
    EXPECT_FALSE(RequestLengthAtFront(bytes).has_value()) << bytes.size();
  }
  const std::vector<std::pair<Op, std::vector<BYTE>>> replies{
      {Op::Close, {1, 0x04}},                           // the reply to another operation
      {Op::Close, {1, 0x03, 2}},                        // a result that is neither 0 nor 1
      {Op::Enumerate, {1, 0x01, 1, 0xFF, 0xFF}},        // too many paths
      {Op::Enumerate, {1, 0x01, 1, 1, 0, 0x01, 0x04}},  // a path over the limit
      {Op::Log, {1, 0x29, 1, 0xFF, 0xFF, 0xFF, 0x7F}},  // a text over the limit
  };
  for (const auto& [op, bytes] : replies) {
    EXPECT_FALSE(ReplyLengthAtFront(op, bytes).has_value()) << static_cast<int>(op);
  }
}

}  // namespace
}  // namespace platform::casesim_wire
