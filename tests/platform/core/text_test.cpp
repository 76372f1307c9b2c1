/*
 * Checks conversion between UTF-8 and wide text, where each invalid byte sequence becomes U+FFFD,
 * and a case-insensitive comparison that folds only ASCII letters.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  // Covers one-, two-, three- and four-byte UTF-8 sequences; the last lies outside the Basic
  // Multilingual Plane.
  const std::wstring wide = L"A\u00e9\u20ac\U0001F600";
  EXPECT_EQ(Utf8ToWide(WideToUtf8(wide)), wide);
  EXPECT_EQ(WideToUtf8(L"\u00e9"), "\xC3\xA9");
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  // An overlong or surrogate sequence yields a single U+FFFD, not one per byte. "a\x80" and "b"
  // are split because a hex escape would otherwise take the b in.
  const Case cases[] = {
      {"\xC3", L"\uFFFD"},          // cut short at the end
      {"\xC3(", L"\uFFFD("},        // continuation missing
      {"\xC0\xAF", L"\uFFFD"},      // overlong
      {"\xED\xA0\x80", L"\uFFFD"},  // surrogate
      {"\xFF", L"\uFFFD"},          // never a lead byte
      {"a\x80"
       "b",
       L"a\uFFFD"
       L"b"},  // lone continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << c.bytes;
  }
}

TEST(IgnoreCase, ComparesAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreCase(std::wstring_view(L"VMACPI.DLL"), std::wstring_view(L"vmacpi.dll")));
  // Non-ASCII letters that differ in case do not match.
  EXPECT_FALSE(EqualsIgnoreCase(std::wstring_view(L"\u00c9"), std::wstring_view(L"\u00e9")));
  // A prefix of the other string does not match.
  EXPECT_FALSE(EqualsIgnoreCase(std::string_view("ab"), std::string_view("abc")));
}

}  // namespace
}  // namespace platform
