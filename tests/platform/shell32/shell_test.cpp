// The shell opener: requests handed to it, and what the Linux opener refuses.
#include <gtest/gtest.h>

#include "platform/shell32/shell.h"
#include "platform/testing/recording_shell.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

TEST(Shell, ExecuteHandsTheRequestToTheOpener) {
  testing::RecordingShellOpener opener;
  // Success is any result above 32, following ShellExecute's convention.
  EXPECT_GT(ShellExecuteW(kNoWindow, L"open", L"https://example.invalid/", nullptr, nullptr,
                          kShellShowNormal),
            32);
  // A null file is refused with kShellFileNotFound and never reaches the opener, so only one
  // request is recorded.
  EXPECT_EQ(ShellExecuteW(kNoWindow, L"open", nullptr, nullptr, nullptr, kShellShowNormal),
            kShellFileNotFound);
  ASSERT_EQ(opener.requests().size(), 1u);
  // The null arguments show up as an empty string in the third field.
  EXPECT_EQ(opener.requests()[0],
            (testing::ShellRequest{L"open", L"https://example.invalid/", L"", kShellShowNormal}));
}

TEST(Shell, TheLinuxOpenerRefusesOtherVerbsAndMissingFiles) {
  testing::TempPrefix prefix;
  EXPECT_EQ(ShellExecuteW(kNoWindow, L"print", L"https://example.invalid/", nullptr, nullptr, 1),
            kShellNoAssociation);
  // A null verb is not refused as a verb: the missing file is what gets reported.
  EXPECT_EQ(ShellExecuteW(kNoWindow, nullptr, L"C:\\no\\such\\file.txt", nullptr, nullptr, 1),
            kShellFileNotFound);
}

}  // namespace
}  // namespace platform
