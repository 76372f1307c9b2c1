#pragma once
// Text in double quotes, for the tools' messages.
#include <string>
#include <string_view>

namespace cli {

// (Built by appending: GCC 12 at -O3 takes "\"" + std::string for an overlapping copy, a false
// alarm.)
inline std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace cli
