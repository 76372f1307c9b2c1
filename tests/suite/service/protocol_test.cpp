// The lines between the service client library and the daemon.
#include "suite/service/protocol.h"

#include <gtest/gtest.h>

namespace vemoservice {
namespace {

TEST(ServiceProtocol, RegistrationsRoundTripAndOddLinesAreRefused) {
  // The window goes out as 0x and eight uppercase hex digits and the id as one word; Parse takes
  // the line without its newline.
  const RegisterRequest request{0x00A0B0C1, "7416C3CD-C93B-4555-82FE-3A4C4ECE0084"};
  const std::string line = FormatRegister(request);
  EXPECT_EQ(line, "register 0x00A0B0C1 7416C3CD-C93B-4555-82FE-3A4C4ECE0084\n");
  EXPECT_EQ(ParseRegister(std::string_view(line).substr(0, line.size() - 1)), request);
  // Refused: missing parts, trailing or doubled spaces, fewer than eight digits, a non-hex digit,
  // a two-word id, a capital letter, a carriage return and a sign.
  for (const char* bad :
       {"register", "register 0x00A0B0C1", "register 0x00A0B0C1 ", "register 0xA0B0C1 id",
        "register 0x00A0B0CG id", "register 0x00A0B0C1 two words", "register  0x00A0B0C1 id",
        "Register 0x00A0B0C1 id", "register 0x00A0B0C1 id\r", "register +x00A0B0C1 id"}) {
    EXPECT_EQ(ParseRegister(bad), std::nullopt) << bad;
  }
  // An id of exactly kMaxIdBytes is accepted; one byte more is refused.
  EXPECT_TRUE(ParseRegister("register 0x00000001 " + std::string(kMaxIdBytes, 'x')));
  EXPECT_FALSE(ParseRegister("register 0x00000001 " + std::string(kMaxIdBytes + 1, 'x')));

  EXPECT_EQ(FormatEvent(LEVEL_EVENT), "event 0xA0060000\n");
  EXPECT_EQ(ParseEvent("event 0xA0060000"), LEVEL_EVENT);
  for (const char* bad : {"event", "event 0x1", "event 0xA0060000 ", "event A0060000xx",
                          "event 0x-0060000", "events 0xA0060000"}) {
    EXPECT_EQ(ParseEvent(bad), std::nullopt) << bad;
  }
  EXPECT_TRUE(IsRegistered("registered"));
  EXPECT_FALSE(IsRegistered("registered "));
  // The newline becomes ?, so a refusal stays one line.
  EXPECT_EQ(FormatRefused("bad\nline"), "refused bad?line\n");
}

TEST(ServiceProtocol, LinesComeWholeAndWithinTheirLimit) {
  LineReader reader;
  // A part line is held until its newline arrives.
  EXPECT_TRUE(reader.Append("regis"));
  EXPECT_EQ(reader.Next(), std::nullopt);
  EXPECT_TRUE(reader.Append("tered\nevent 0xA0060000\neve"));
  EXPECT_EQ(reader.Next(), "registered");
  EXPECT_EQ(reader.Next(), "event 0xA0060000");
  EXPECT_EQ(reader.Next(), std::nullopt);
  // The limit counts the newline: 3 + (kMaxLineBytes - 4) + 1 bytes is exactly the limit, so "x\n"
  // makes it one byte too long.
  EXPECT_TRUE(reader.Append(std::string(kMaxLineBytes - 4, 'x')));  // "eve" + these + "\n"
  EXPECT_FALSE(reader.Append("x\n"));
  // Once spoiled, the reader gives no more lines.
  EXPECT_TRUE(reader.spoiled());
  EXPECT_EQ(reader.Next(), std::nullopt);

  LineReader exact;
  // kMaxLineBytes - 1 characters plus the newline fit exactly.
  EXPECT_TRUE(exact.Append(std::string(kMaxLineBytes - 1, 'y') + "\n"));
  EXPECT_EQ(exact.Next()->size(), kMaxLineBytes - 1);
  LineReader nul;
  // A NUL byte spoils the input even within the limit.
  EXPECT_FALSE(nul.Append(std::string("a\0b\n", 4)));
}
}  // namespace
}  // namespace vemoservice
