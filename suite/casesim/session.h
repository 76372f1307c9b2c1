#pragma once
// One connection to the casesim process: request packets in, reply packets out, against the
// simulated devices of a bus. A connection holds at most one open device path, closed with
// the Close request or when the connection ends. The control requests act on the first
// device of the bus.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/casesim/casesim_wire.h"
#include "suite/casesim/simulated_hid.h"

namespace casesim {

class Session {
 public:
  // note receives a line for every write or identify command and every control action.
  using Notes = std::function<void(const std::string&)>;
  Session(SimulatedHid& bus, Notes note);

  // The reply to a request packet; nullopt when the packet is not a well-formed request
  // (the connection is then dropped).
  std::optional<std::vector<BYTE>> Handle(std::span<const BYTE> packet);
  bool quit_requested() const { return quit_requested_; }

 private:
  platform::casesim_wire::Reply Carry(const platform::casesim_wire::Request& request);
  platform::casesim_wire::Reply Control(const platform::casesim_wire::Request& request);
  void Note(const std::string& line) const;

  SimulatedHid& bus_;
  Notes note_;
  std::unique_ptr<platform::HidDevice> device_;
  bool quit_requested_ = false;
};

// The note itself, or one that says nothing where none is given (tests pass none), so that a
// server may call it unchecked.
Session::Notes NotesOrSilence(Session::Notes note);

}  // namespace casesim
