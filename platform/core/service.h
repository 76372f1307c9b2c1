#pragma once
// Every operating-system service that tests need to control is an interface with one current
// implementation per process: the Linux one by default, a fake while a test holds a
// ScopedService. Each service header declares
//   PLATFORM_API Interface& Current<Name>();          the implementation in use
//   PLATFORM_API Interface* ReplaceService(Interface*); install another (nullptr: the default),
//                                                       returning the one it replaces
// Replace services before the threads that use them start, and restore them after they end.

namespace platform {

template <class Interface>
class ScopedService {
 public:
  explicit ScopedService(Interface& replacement) : previous_(ReplaceService(&replacement)) {}
  ~ScopedService() { ReplaceService(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Interface* previous_;
};

}  // namespace platform
