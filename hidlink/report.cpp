#include "hidlink/report.h"

#include <algorithm>
#include <string_view>

namespace hidlink {

FeatureReport FrameCommand(BYTE command, std::span<const BYTE> payload) {
  FeatureReport report{kReportId, command};
  const std::size_t count = std::min<std::size_t>(payload.size(), kMaxPayload);
  std::copy_n(payload.begin(), count, report.begin() + kPayloadOffset);
  return report;
}

FeatureReport PreparedReply(BYTE command) {
  return FeatureReport{kReportId, command};
}

bool IsCaseControllerIdentification(const FeatureReport& reply) {
  // Five characters at most; a zero byte ends the text early, so "UF1." followed by a zero
  // byte is the four-character text "UF1.", not a match.
  const auto* first = reinterpret_cast<const char*>(reply.data() + kPayloadOffset);
  const std::string_view five(first, 5);
  const std::string_view text = five.substr(0, five.find('\0'));
  return text == kIdentification;
}

}  // namespace hidlink
