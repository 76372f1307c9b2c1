#pragma once
// Texts of the casesim process: a report as a person reads it, and the controller's state.
#include <span>
#include <string>
#include <vector>

#include "suite/casesim/case_controller.h"

namespace casesim {

// "01 02 01 02 00 00 00 00"
std::string HexBytes(std::span<const BYTE> bytes);
// What a received report asks for, e.g. "write: case state open" or
// "write: lights and fan: LED control 0, blue 20, red 0, fan DC 0, PWM 0".
std::string DescribeReport(const FeatureReport& report);
// One "name: value" line each for the case state, the LEDs, the fan, the switch, the pending
// failures and whether the controller is plugged in.
std::string DescribeState(const ControllerState& state, const Identification& identification);
// One line per received report: its bytes and what it asks for. The last ones that fit into
// limit characters.
std::string DescribeLog(const std::vector<FeatureReport>& received, std::size_t limit);

}  // namespace casesim
