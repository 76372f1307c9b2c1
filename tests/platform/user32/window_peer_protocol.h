#pragma once
// The messages that tests exchange with window_peer.
#include "platform/user32/window_constants.h"

namespace platform::peer {

inline constexpr UINT kAnswer = WM_APP + 1;
inline constexpr UINT kCallBack = WM_APP + 2;
inline constexpr UINT kCalledBack = WM_APP + 3;
inline constexpr UINT kPostBack = WM_APP + 4;
inline constexpr UINT kPostedBack = WM_APP + 6;
inline constexpr UINT kDie = WM_APP + 7;
inline constexpr UINT kStall = WM_APP + 8;

}  // namespace platform::peer
