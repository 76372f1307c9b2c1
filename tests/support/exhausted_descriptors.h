#pragma once
// A full file descriptor table for tests of servers under load (Linux): the process's limit is
// lowered to a few above the descriptors it holds and the rest are taken, so that the next
// accept fails with EMFILE; both come back when the object goes (or on Release).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Fills this process's descriptor table (lowering its limit) while it lives.
class ExhaustedDescriptors {
 public:
  ExhaustedDescriptors() {
    getrlimit(RLIMIT_NOFILE, &old_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit lower = old_;
    lower.rlim_cur = static_cast<rlim_t>(highest) + 16;
    setrlimit(RLIMIT_NOFILE, &lower);
    Fill();
  }
  // Takes the descriptors that came free again.
  void Fill() {
    for (int fd; (fd = dup(0)) >= 0;) {
      filler_.push_back(fd);
    }
  }
  ~ExhaustedDescriptors() { Release(); }
  ExhaustedDescriptors(const ExhaustedDescriptors&) = delete;
  ExhaustedDescriptors& operator=(const ExhaustedDescriptors&) = delete;
  void Release() {
    for (const int fd : filler_) {
      close(fd);
    }
    filler_.clear();
    setrlimit(RLIMIT_NOFILE, &old_);
  }

 private:
  rlimit old_{};
  std::vector<int> filler_;
};

}  // namespace test_support
