/*
 * Turns controller data into text for people: hex dumps of bytes, a reading of each feature
 * report, a multi-line state summary and a size-capped log of received reports. DescribeReport and
 * DescribeState share CaseStateName, so case states read the same in both. DescribeLog combines
 * HexBytes and DescribeReport per report. It walks the reports newest first so that its character
 * cap drops the oldest ones, then emits the kept lines oldest first.
 */
#include "suite/casesim/describe.h"

#include <cstdio>
#include <deque>

namespace casesim {
namespace {

std::string CaseStateName(BYTE state) {
  switch (state) {
    case kCaseOpen:
      return "open";
    case kCaseClosed:
      return "closed";
    default:
      // Unknown values still show up with their number, e.g. 7 becomes "state 7".
      return "state " + std::to_string(state);
  }
}

std::string Printable(const Identification& identification) {
  std::string text;
  for (const BYTE c : identification) {
    // Bytes 0x20 to 0x7E pass through as characters; any other byte becomes a four-character
    // escape such as "\x01", which with its terminator fills the five-byte buffer.
    if (c >= 0x20 && c < 0x7F) {
      text.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

}  // namespace

std::string HexBytes(std::span<const BYTE> bytes) {
  std::string text;
  for (const BYTE b : bytes) {
    char pair[4];
    // Two hex digits plus the terminator fit the four-byte buffer, e.g. 0x0a gives "0a".
    std::snprintf(pair, sizeof pair, "%02x", b);
    // The space goes only between pairs, so there is no leading or trailing space and an empty
    // span gives an empty string.
    if (!text.empty()) {
      text.push_back(' ');
    }
    text += pair;
  }
  return text;
}

std::string DescribeReport(const FeatureReport& report) {
  // Byte 0 is the report ID; only 0x01 is read further, anything else is described just by its ID.
  if (report[0] != 0x01) {
    return "report ID " + std::to_string(report[0]) + " (not the controller's)";
  }
  // Byte 1 is the command and the bytes from 2 on are its arguments.
  const BYTE* payload = report.data() + 2;
  switch (report[1]) {
    case 0x10:
      return "identify";
    case 0x01:
      return payload[0] == 0x01 ? "query: status" : "query";
    case 0x02:
      // Write sub-command 0x01 sets the case state from the next byte. 0x02 carries LED control,
      // blue, red, fan DC and PWM in order. For example 01 02 02 00 14 00 00 00 reads as LED
      // control 0, blue 20 (0x14), red 0, fan DC 0, PWM 0.
      if (payload[0] == 0x01) {
        return "write: case state " + CaseStateName(payload[1]);
      }
      if (payload[0] == 0x02) {
        return "write: lights and fan: LED control " + std::to_string(payload[1]) + ", blue " +
               std::to_string(payload[2]) + ", red " + std::to_string(payload[3]) + ", fan DC " +
               std::to_string(payload[4]) + ", PWM " + std::to_string(payload[5]);
      }
      return "write: unknown command " + std::to_string(payload[0]);
    default:
      return "unknown command " + std::to_string(report[1]);
  }
}

std::string DescribeState(const ControllerState& state, const Identification& identification) {
  std::string failures;
  // Each armed flag adds a word with a leading space, so the line reads "armed failures:
  // next-opening next-closing"; with nothing armed it reads " none".
  if (state.fail_next_opening) {
    failures += " next-opening";
  }
  if (state.fail_next_closing) {
    failures += " next-closing";
  }
  std::string text;
  text += "plugged: " + std::string(state.plugged ? "yes" : "no") + "\n";
  text += "case: " + CaseStateName(state.case_state) + "\n";
  text += "blue LED: " + std::to_string(state.blue) + "\n";
  text += "red LED: " + std::to_string(state.red) + "\n";
  text += "LED control: " + std::to_string(state.led_control) + "\n";
  text +=
      "fan: DC " + std::to_string(state.fan_dc) + ", PWM " + std::to_string(state.fan_pwm) + "\n";
  text +=
      "switch: " + std::string(state.switch_pressed ? "pressed, not reported yet" : "idle") + "\n";
  // The failure value is a single byte, shown in hex through a one-element span.
  text += "failure byte to report: " + HexBytes(std::span(&state.failure, 1)) + "\n";
  text += "armed failures:" + (failures.empty() ? std::string(" none") : failures) + "\n";
  text += "set-features to refuse: " + std::to_string(state.set_features_to_refuse) + "\n";
  text += "get-features to ignore: " + std::to_string(state.get_features_to_ignore) + "\n";
  text += "identification: " + Printable(identification) + "\n";
  return text;
}

std::string DescribeLog(const std::vector<FeatureReport>& received, std::size_t limit) {
  std::deque<std::string> lines;
  std::size_t size = 0;
  // Going newest first means that when the limit is reached it is the oldest reports that are left
  // out.
  for (auto it = received.rbegin(); it != received.rend(); ++it) {
    std::string line = HexBytes(*it) + "  " + DescribeReport(*it) + "\n";
    // The limit counts every character, newlines included. With limit 100 and 40-character lines,
    // the newest two are kept (80), since a third would make 120. A single line longer than the
    // limit gives an empty text.
    if (size + line.size() > limit) {
      break;
    }
    size += line.size();
    // Pushing to the front puts the kept lines back into oldest-first order.
    lines.push_front(std::move(line));
  }
  std::string text;
  // size is exactly the total length of the kept lines, so the joins below never regrow the
  // string.
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
  }
  return text;
}

}  // namespace casesim
