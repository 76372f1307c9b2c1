// Linked into a test binary: every test of it runs in a fresh temporary prefix, so that
// nothing a test does, and no setting it reads (such as the ANSI code page), comes from the
// user's own prefix.
#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/temp_prefix.h"

namespace {

class PrefixEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { prefix_ = std::make_unique<platform::testing::TempPrefix>(); }
  void TearDown() override { prefix_.reset(); }

 private:
  std::unique_ptr<platform::testing::TempPrefix> prefix_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrefixEnvironment);

}  // namespace
