#pragma once
// The simulated board of the service's tests, and its change by another process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kernel32/prefix.h"
#include "platform/kernel32/small_files.h"
#include "suite/vmacpi/board_file.h"
#include "suite/vmacpi/simulated_backend.h"

namespace vemoservice::testing {

inline std::unique_ptr<vmacpi::SimulatedBackend> DefaultBoard() {
  vmacpi::BoardFileResult parsed = vmacpi::ParseBoardFile(vmacpi::DefaultBoardText());
  return std::make_unique<vmacpi::SimulatedBackend>(std::move(parsed.board),
                                                    vmacpi::ValuesFileName(nullptr));
}

// A change of the simulated board by another process: the values file replaced, no record.
inline void ChangeBoardElsewhere(std::uint32_t level) {
  ASSERT_TRUE(platform::WriteFileAtomically(platform::StateFolder() / "vmacpi-default.values",
                                            "0x0F080001 = " + std::to_string(level) + "\n"));
}

}  // namespace vemoservice::testing
