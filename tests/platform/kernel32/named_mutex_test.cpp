/*
 * Checks that a second NamedMutex of the same name reports AlreadyExists while the first is held,
 * and that a different name, even one with a slash, is new.
 */
#include <gtest/gtest.h>

#include "platform/kernel32/named_mutex.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

TEST(NamedMutex, SecondHolderSeesItExists) {
  testing::TempPrefix prefix;
  NamedMutex first(L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084-test");
  ASSERT_TRUE(first.Valid());
  EXPECT_FALSE(first.AlreadyExists());
  {
    NamedMutex second(L"7416C3CD-C93B-4555-82FE-3A4C4ECE0084-test");
    EXPECT_TRUE(second.AlreadyExists());
  }
  NamedMutex other(L"another/name");
  EXPECT_FALSE(other.AlreadyExists());
}

}  // namespace
}  // namespace platform
