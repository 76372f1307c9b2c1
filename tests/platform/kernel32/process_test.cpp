// Starting real programs: the command line is split by the Windows rules and no shell runs.
#include "platform/kernel32/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/kernel32/paths.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A program that writes its arguments, one a line, and whether it has a terminal.
fs::path WriteRecorder(const fs::path& folder, const std::string& name) {
  const fs::path program = folder / name;
  std::ofstream(program) << "#!/bin/sh\n"
                            "out=\"$(dirname \"$0\")/args.txt\"\n"
                            ": > \"$out\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                            "if [ -t 0 ] || [ -t 1 ]; then echo tty >> \"$out\"; fi\n"
                            "exit 7\n";
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(Process, StartsTheProgramWithArgumentsSplitByTheWindowsRules) {
  testing::TempPrefix prefix;
  const fs::path folder = prefix.path() / "drive_c" / "Setup Dir";
  fs::create_directories(folder);
  WriteRecorder(folder, "installer.exe");

  // The C: drive of the prefix; quotes, a semicolon and $() stay plain characters.
  auto process = CreateProcessW(
      L"\"C:\\Setup Dir\\INSTALLER.EXE\" /s \"two words\" a\\\"b ;echo $(id) `x`", {true});
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(kWaitForever), WaitResult::Ended);
  EXPECT_EQ(process->ExitCode(), 7u);
  EXPECT_EQ(Lines(folder / "args.txt"),
            (std::vector<std::string>{"/s", "two words", "a\"b", ";echo", "$(id)", "`x`"}));
}

TEST(Process, AProgramWithoutExtensionIsFoundForItsExeName) {
  testing::TempPrefix prefix;
  WriteRecorder(prefix.path(), "tool.exe");
  auto process = CreateProcessW(L"\"" + ToWindowsPath(prefix.path() / "tool") + L"\" x");
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(kWaitForever), WaitResult::Ended);
}

TEST(Process, MissingOrEmptyProgramsAreNotStarted) {
  testing::TempPrefix prefix;
  EXPECT_EQ(CreateProcessW(L""), nullptr);
  EXPECT_EQ(CreateProcessW(L"\"C:\\Setup\\install_flash_player_10_active_x.exe\" /s"), nullptr);
  EXPECT_EQ(CreateProcessA("\"Z:\\no\\such\\program\" /s"), nullptr);
  // A folder is not a program.
  EXPECT_EQ(CreateProcessW(L"\"" + ToWindowsPath(prefix.path()) + L"\""), nullptr);
}

TEST(Process, WaitingEndsAtTheTimeoutAndClosingLeavesTheProcessRunning) {
  testing::TempPrefix prefix;
  const fs::path program = prefix.path() / "slow";
  std::ofstream(program) << "#!/bin/sh\nexec sleep 30\n";
  fs::permissions(program, fs::perms::owner_all);
  auto process = CreateProcessW(L"\"" + ToWindowsPath(program) + L"\"", {true});
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Wait(0), WaitResult::TimedOut);
  EXPECT_EQ(process->Wait(20), WaitResult::TimedOut);
  EXPECT_EQ(process->ExitCode(), std::nullopt);
  process.reset();  // the handle closes; the program is reaped when it ends
}

}  // namespace
}  // namespace platform
