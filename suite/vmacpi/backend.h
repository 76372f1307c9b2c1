#pragma once
// Where the channel's items come from and where their values are kept. The simulated board is
// one backend; others (the machine's own firmware settings) follow the same shape, chosen by
// the "Backend" setting (settings.h).
#include <cstdint>

#include "suite/vmacpi/board.h"

namespace vmacpi {

class Backend {
 public:
  virtual ~Backend() = default;
  // The groups and items the backend offers.
  virtual const Board& board() const = 0;
  // The item's current value (entries that share an id share it).
  virtual std::uint32_t GetValue(const BoardItem& item) = 0;
  // Keeps a value that is one of the item's positions; false when it could not be kept.
  virtual bool SetValue(const BoardItem& item, std::uint32_t value) = 0;
};

}  // namespace vmacpi
