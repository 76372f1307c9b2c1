// Whole small files: a file that cannot be read whole is never replaced, a rewrite keeps the
// file's mode, and nothing is written through a link planted beside the file.
#include "platform/kernel32/small_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testing/temp_prefix.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

bool AppendX(std::string& text) {
  text += "x";
  return true;
}

TEST(SmallFiles, AFileThatCannotBeReadWholeIsNeverReplaced) {
  testing::TempPrefix prefix;
  const fs::path file = prefix.path() / "values";
  struct Case {
    const char* what;
    std::uintmax_t limit;
    bool folder;  // a folder stands where the file should be
    const char* problem;
  };
  const Case cases[] = {
      {"larger than the limit", 8, false, "is larger than 8 bytes; it is left as it is"},
      {"a folder in its place", 1024, true, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    if (c.folder) {
      fs::create_directory(file);
    } else {
      WriteBytes(file, "0123456789");
    }
    std::string problem;
    bool changed = false;
    EXPECT_FALSE(ModifyFileLocked(
        file, c.limit,
        [&](std::string& text) {
          changed = true;
          return AppendX(text);
        },
        &problem));
    EXPECT_FALSE(changed) << "the change ran on contents that were not the file's";
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(file));
    } else {
      EXPECT_EQ(ReadBytes(file), "0123456789");
    }
  }
  // A missing file is an empty one, made by the change.
  fs::remove_all(file);
  EXPECT_TRUE(ModifyFileLocked(file, 8, AppendX));
  EXPECT_EQ(ReadBytes(file), "x");
}

TEST(SmallFiles, ReadingTellsAMissingFileFromOneThatCannotBeRead) {
  testing::TempPrefix prefix;
  const fs::path file = prefix.path() / "f";
  SmallFileRead missing = ReadSmallFile(file, 8);
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.bytes);
  WriteBytes(file, "0123456789");
  SmallFileRead large = ReadSmallFile(file, 8);
  EXPECT_FALSE(large.missing);
  EXPECT_FALSE(large.bytes);
  EXPECT_NE(large.problem.find("larger than 8 bytes"), std::string::npos) << large.problem;
  SmallFileRead whole = ReadSmallFile(file, 10);
  ASSERT_TRUE(whole.bytes);
  EXPECT_EQ(*whole.bytes, "0123456789");
  EXPECT_TRUE(whole.problem.empty());
}

#if !defined(_WIN32)

mode_t ModeOf(const fs::path& file) {
  struct stat info {};
  return lstat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(SmallFiles, ARewriteKeepsTheFilesMode) {
  testing::TempPrefix prefix;
  const fs::path file = prefix.path() / "system.reg";
  for (const mode_t mode : {0644, 0640, 0600}) {
    WriteBytes(file, "a");
    chmod(file.c_str(), mode);
    EXPECT_TRUE(ModifyFileLocked(file, 1024, AppendX));
    EXPECT_EQ(ReadBytes(file), "ax");
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_TRUE(WriteFileAtomically(file, "b"));
    EXPECT_EQ(ModeOf(file), mode);
  }
}

TEST(SmallFiles, NothingIsWrittenThroughALinkPlantedBesideTheFile) {
  testing::TempPrefix prefix;
  const fs::path victim = prefix.path() / "victim";
  const fs::path file = prefix.path() / "vmacpi-last-write";
  WriteBytes(victim, "precious");
  // The names a writer used for its temporary file and its lock.
  fs::create_symlink(victim, file.string() + ".tmp");
  fs::create_symlink(prefix.path() / "made-through-a-link", file.string() + ".lock");
  EXPECT_TRUE(WriteFileAtomically(file, "pid=1\n"));
  EXPECT_EQ(ReadBytes(file), "pid=1\n");
  // A lock file that is a link is refused rather than made or locked through it.
  std::string problem;
  EXPECT_FALSE(ModifyFileLocked(file, 1024, AppendX, &problem));
  EXPECT_NE(problem.find("it is a link"), std::string::npos) << problem;
  EXPECT_EQ(ReadBytes(file), "pid=1\n");
  EXPECT_EQ(ReadBytes(victim), "precious");
  EXPECT_FALSE(fs::exists(prefix.path() / "made-through-a-link"));
  // Beside the file, the planted links are the only names: no temporary file is left behind.
  std::size_t names = 0;
  for (const auto& entry : fs::directory_iterator(prefix.path())) {
    names += entry.path().filename().string().starts_with(file.filename().string()) ? 1 : 0;
  }
  EXPECT_EQ(names, 3u);
}

#endif

}  // namespace
}  // namespace platform
