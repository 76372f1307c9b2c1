#pragma once
// What every program must do once its X server has gone away: say so in one line on standard
// error and end in order with status 1, not by a signal and without a sanitizer report.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace test_support {

inline ::testing::AssertionResult EndedInOrderAfterTheDisplayWent(ChildProcess& program) {
  if (!program.ReadUntil("lost the connection to the X display", kEventLimit)) {
    return ::testing::AssertionFailure() << "no line about the lost display:\n"
                                         << program.transcript();
  }
  const std::optional<int> status = program.Wait(kEventLimit);
  if (!status) {
    return ::testing::AssertionFailure() << "ended by a signal or still running:\n"
                                         << program.transcript();
  }
  while (program.ReadLine(kEventLimit)) {
  }
  if (*status != 1) {
    return ::testing::AssertionFailure() << "exit status " << *status << ":\n"
                                         << program.transcript();
  }
  for (const char* report : {"Sanitizer", "runtime error"}) {
    if (program.transcript().find(report) != std::string::npos) {
      return ::testing::AssertionFailure() << "a sanitizer report:\n" << program.transcript();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace test_support
