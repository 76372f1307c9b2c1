#pragma once
// What keeps a server that accepts connections from spinning or filling up, on both systems
// (casesim and vmsyssvr, over Unix sockets and named pipes):
//
// - AcceptPause: an accept that fails because the system or the process ran short (of file
//   descriptors, buffers, memory, pipe instances) leaves the listener ready, so trying again
//   at once would spin. The server stops watching the listener for a pause instead, 50 ms
//   doubling up to 2 s while the failures go on; waiting clients stay queued meanwhile.
// - IdleDeadline: a connection that does nothing for too long is dropped.
//
// Times are ticks of the platform clock (platform/clock.h), so tests move them with a fake
// clock; Elapsed copes with the tick count's wrap-around.
#include <algorithm>

#if !defined(_WIN32)
#include <cerrno>
#endif

#include "platform/core/types.h"

namespace platform {

inline DWORD Elapsed(DWORD since, DWORD now) {
  return now - since;  // modulo 2^32, as the tick count runs
}

class AcceptPause {
 public:
  static constexpr DWORD kFirstMs = 50;
  static constexpr DWORD kLongestMs = 2000;

  // An accept failed for want of resources at tick now; returns the pause.
  DWORD Failed(DWORD now) {
    length_ = length_ == 0 ? kFirstMs : std::min<DWORD>(length_ * 2, kLongestMs);
    start_ = now;
    return length_;
  }
  // An accept worked: the next failure pauses briefly again.
  void Succeeded() { length_ = 0; }
  // Whether the listener is to be left alone at tick now.
  bool Paused(DWORD now) const { return length_ != 0 && Elapsed(start_, now) < length_; }
  // Milliseconds until accepting goes on (0 when it is not paused).
  DWORD Remaining(DWORD now) const { return Paused(now) ? length_ - Elapsed(start_, now) : 0; }

 private:
  DWORD start_ = 0;
  DWORD length_ = 0;  // 0: not paused since the last success
};

class IdleDeadline {
 public:
  IdleDeadline(DWORD limit_ms, DWORD now) : limit_(limit_ms), last_(now) {}
  void Touch(DWORD now) { last_ = now; }
  bool Expired(DWORD now) const { return Elapsed(last_, now) >= limit_; }
  DWORD Remaining(DWORD now) const { return Expired(now) ? 0 : limit_ - Elapsed(last_, now); }
  DWORD limit() const { return limit_; }

 private:
  DWORD limit_;
  DWORD last_;
};

#if !defined(_WIN32)
// Whether a failed accept (its errno) leaves the listener ready without a client to take:
// the process or the system ran short (EMFILE, ENFILE, ENOBUFS, ENOMEM) or something else
// went wrong that trying again at once would not mend. Not so for a client that left before it
// was taken (ECONNABORTED, EPROTO), none waiting (EAGAIN) or a signal (EINTR).
inline bool AcceptMustPause(int error) {
  return error != EAGAIN && error != EWOULDBLOCK && error != EINTR && error != ECONNABORTED &&
         error != EPROTO;
}
#endif

}  // namespace platform
