// The one check of the runtime folder that every component uses.
#include "platform/kernel32/runtime_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/text.h"
#include "platform/testing/environment.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/temp_prefix.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Saves the runtime folder variable on construction and restores it on destruction, so each test
// may point it at its own folder under the temporary prefix.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  RuntimeFolderTest() : old_(testing::ReadEnvironment("SKYRAMP_RUNTIME_DIR")) {}
  ~RuntimeFolderTest() override {
    // A variable that was unset before the test is unset again by passing null.
    testing::SetEnvironment("SKYRAMP_RUNTIME_DIR", old_ ? old_->c_str() : nullptr);
  }
  void Use(const fs::path& folder) {
    testing::SetEnvironment("SKYRAMP_RUNTIME_DIR", folder.string().c_str());
  }

  testing::TempPrefix prefix_;
  std::optional<std::string> old_;
};

TEST_F(RuntimeFolderTest, AMissingFolderIsMadeForTheUserAlone) {
  // Two levels are missing, so RuntimeFolder has to make the parent too.
  const fs::path folder = prefix_.path() / "a" / "run";
  Use(folder);
  const std::optional<fs::path> runtime = RuntimeFolder();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(*runtime, folder);
  EXPECT_TRUE(fs::is_directory(folder));
  // The folder just made passes the same check PrivateFolderProblem applies.
  EXPECT_FALSE(PrivateFolderProblem(folder));
#if !defined(_WIN32)
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Only the owner may read, write or enter the new folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST_F(RuntimeFolderTest, AFolderThatIsALinkOrNoFolderIsRefused) {
  const fs::path own = prefix_.path() / "own";
  fs::create_directory(own);
  std::error_code error;
  // With an error code a failed link does not throw; the loop then skips that case.
  fs::create_directory_symlink(own, prefix_.path() / "link", error);  // not under Wine
  testing::SetEnvironment("SKYRAMP_RUNTIME_DIR", nullptr);
  const struct {
    const char* name;
    const char* problem;
  } cases[] = {{"link", "is a link"}, {"file", "is not a folder"}};
  std::ofstream(prefix_.path() / "file") << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(fs::symlink_status(prefix_.path() / c.name))) {
      continue;  // no link could be made
    }
    Use(prefix_.path() / c.name);
    // Collects debug output so the test sees the refusal is told once, with the same text as the
    // problem.
    testing::RecordingDebugOutput debug;
    std::string problem;
    EXPECT_FALSE(RuntimeFolder(&problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_EQ(WideToUtf8(debug.lines()[0]), problem);
    // Said once, refused every time.
    EXPECT_FALSE(RuntimeFolder());
    EXPECT_EQ(debug.lines().size(), 1u);
  }
}

#if !defined(_WIN32)
TEST_F(RuntimeFolderTest, AFolderOthersMayWriteToOrOfAnotherUserIsRefused) {
  const struct {
    mode_t mode;
    uid_t owner;
    const char* problem;  // null: accepted
  } cases[] = {
      {0700, getuid(), nullptr},
      {0755, getuid(), nullptr},
      {0777, getuid(), "may be written by other users (mode 0777)"},
      {01777, getuid(), "may be written by other users (mode 1777)"},
      {0770, getuid(), "may be written by other users (mode 0770)"},
      {0700, getuid() + 1, "belongs to another user"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path folder = prefix_.path() / ("run" + std::to_string(++n));
    fs::create_directory(folder);
    // chmod sets the mode exactly, whatever umask create_directory obeyed.
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.owner != getuid() && chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
      continue;  // only the superuser may give a folder away
    }
    Use(folder);
    std::string problem;
    const std::optional<fs::path> runtime = RuntimeFolder(&problem);
    // 0755 is accepted because others may read but not write; group write (0770) and the sticky
    // 01777 are refused like 0777.
    if (!c.problem) {
      EXPECT_TRUE(runtime) << problem;
    } else {
      EXPECT_FALSE(runtime);
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}
#endif

}  // namespace
}  // namespace platform
