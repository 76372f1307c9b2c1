#pragma once
// Storage for one replaceable service inside the platform library. A slot must live in
// exactly one module of the process, so only the platform library's sources include this.
#include <atomic>

#include "platform/core/no_destructor.h"

namespace platform::detail {

// Services must outlive the threads still running while the process exits.
using ::platform::NoDestructor;

template <class Interface>
class ServiceSlot {
 public:
  explicit ServiceSlot(Interface& fallback) : fallback_(fallback) {}

  Interface& Get() const {
    Interface* replacement = current_.load(std::memory_order_acquire);
    return replacement ? *replacement : fallback_;
  }

  Interface* Replace(Interface* next) { return current_.exchange(next, std::memory_order_acq_rel); }

 private:
  Interface& fallback_;
  std::atomic<Interface*> current_{nullptr};
};

}  // namespace platform::detail

// Defines the accessor pair of a service: Current<Name>() and ReplaceService(Interface*).
#define PLATFORM_DEFINE_SERVICE(Interface, Name, DefaultType)                                 \
  namespace {                                                                                 \
  ::platform::detail::ServiceSlot<Interface>& Name##Slot() {                                  \
    static ::platform::detail::NoDestructor<DefaultType> fallback;                            \
    static ::platform::detail::NoDestructor<::platform::detail::ServiceSlot<Interface>> slot{ \
        fallback.get()};                                                                      \
    return slot.get();                                                                        \
  }                                                                                           \
  }                                                                                           \
  Interface& Current##Name() {                                                                \
    return Name##Slot().Get();                                                                \
  }                                                                                           \
  Interface* ReplaceService(Interface* next) {                                                \
    return Name##Slot().Replace(next);                                                        \
  }
