/*
 * Checks the file functions against a temporary prefix, reached through the Windows-style paths
 * that ToWindowsPath makes. Names are found without regard to case, and an existing name's own
 * case is kept. Copies overwrite unless asked not to and refuse read-only targets. Directories are
 * made one level at a time, and the system folder is the prefix's system32, which has a drivers
 * folder.
 */
#include "platform/kernel32/files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel32/paths.h"
#include "platform/shell32/shell.h"
#include "platform/testing/temp_prefix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The attributes without the archive flag, which Windows sets on every file written.
DWORD Attributes(const std::wstring& path) {
  // The archive flag alone maps to FILE_ATTRIBUTE_NORMAL, and INVALID_FILE_ATTRIBUTES passes
  // through unchanged. Otherwise the flag is masked off: read-only plus archive (0x21) gives
  // read-only (0x01).
  constexpr DWORD kArchive = 0x20;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || attributes == kArchive) {
    return attributes == kArchive ? FILE_ATTRIBUTE_NORMAL : attributes;
  }
  return attributes & ~kArchive;
}

// Reads the whole file as text, so tests can compare its contents.
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// root_ is declared after prefix_, so it is initialised from a prefix that already exists.
class FilesTest : public ::testing::Test {
 protected:
  std::wstring W(const fs::path& native) { return ToWindowsPath(native); }
  testing::TempPrefix prefix_;
  fs::path root_ = prefix_.path();
};

TEST_F(FilesTest, CopyOverwritesFindsNamesIgnoringCaseAndRefusesReadOnlyTargets) {
  std::ofstream(root_ / "Source.SYS") << "new";
  std::ofstream(root_ / "target.sys") << "old";
  // "source.sys" and "TARGET.SYS" find the files written as "Source.SYS" and "target.sys". The
  // last argument 0 allows overwriting.
  EXPECT_TRUE(CopyFileW(W(root_ / "source.sys").c_str(), W(root_ / "TARGET.SYS").c_str(), 0));
  EXPECT_EQ(Read(root_ / "target.sys"), "new");
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_NE(entry.path().filename(), "TARGET.SYS");  // the existing name is kept
  }
  // With the last argument 1, the copy fails because the target exists.
  EXPECT_FALSE(CopyFileW(W(root_ / "source.sys").c_str(), W(root_ / "target.sys").c_str(), 1));

  EXPECT_TRUE(SetFileAttributesW(W(root_ / "target.sys").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Attributes(W(root_ / "target.sys")), FILE_ATTRIBUTE_READONLY);
  // A read-only target refuses to be overwritten until its attributes are set back to normal.
  EXPECT_FALSE(CopyFileW(W(root_ / "source.sys").c_str(), W(root_ / "target.sys").c_str(), 0));
  EXPECT_TRUE(SetFileAttributesW(W(root_ / "target.sys").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Attributes(W(root_ / "target.sys")), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(CopyFileW(W(root_ / "source.sys").c_str(), W(root_ / "target.sys").c_str(), 0));

  // Missing sources, missing target folders and folders as sources fail.
  EXPECT_FALSE(CopyFileW(W(root_ / "missing").c_str(), W(root_ / "x").c_str(), 0));
  EXPECT_FALSE(CopyFileW(W(root_ / "source.sys").c_str(), W(root_ / "no" / "x").c_str(), 0));
  EXPECT_FALSE(CopyFileW(W(root_).c_str(), W(root_ / "x").c_str(), 0));
  // A null source fails as well.
  EXPECT_FALSE(CopyFileW(nullptr, W(root_ / "x").c_str(), 0));
  // No half-written copies are left behind.
  for (const auto& entry : fs::directory_iterator(root_)) {
    // Each failed copy above must leave no temporary file whose name contains ".copy-".
    EXPECT_EQ(entry.path().filename().string().find(".copy-"), std::string::npos);
  }
  EXPECT_FALSE(SetFileAttributesW(W(root_ / "missing").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Attributes(W(root_ / "missing")), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, CreateDirectoryMakesOneLevelAndRefusesExistingNames) {
  // A trailing backslash is accepted.
  EXPECT_TRUE(CreateDirectoryW((W(root_ / "a") + L"\\").c_str()));
  EXPECT_FALSE(CreateDirectoryW(W(root_ / "A").c_str()));  // exists, in another case
  // Fails because the parent "x" does not exist; only one level is made.
  EXPECT_FALSE(CreateDirectoryW(W(root_ / "x" / "y").c_str()));
  // "A" resolves to the existing "a", so "b" is made inside it.
  EXPECT_TRUE(CreateDirectoryW(W(root_ / "A" / "b").c_str()));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b"));
  EXPECT_TRUE(PathFileExistsW(W(root_ / "A" / "B").c_str()));
  EXPECT_EQ(Attributes(W(root_ / "a")), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(PathFileExistsW(W(root_ / "c").c_str()));
  EXPECT_FALSE(PathFileExistsW(L""));
}

TEST_F(FilesTest, TheSystemFolderIsThePrefixSystem32WithItsDriversFolder) {
  wchar_t path[260];
  // The last argument 1 asks for the folder to be created when it is missing.
  ASSERT_TRUE(SHGetSpecialFolderPathW(kNoWindow, path, CSIDL_SYSTEM, 1));
  EXPECT_EQ(std::wstring(path), W(root_ / "system32"));
  EXPECT_TRUE(fs::is_directory(root_ / "system32" / "drivers"));
#if !defined(_WIN32)  // Windows has its own Windows folder
  EXPECT_FALSE(SHGetSpecialFolderPathW(kNoWindow, path, 0x0024 /* CSIDL_WINDOWS */, 1));
#endif
  // A null output buffer fails.
  EXPECT_FALSE(SHGetSpecialFolderPathW(kNoWindow, nullptr, CSIDL_SYSTEM, 1));
}

}  // namespace
}  // namespace platform
