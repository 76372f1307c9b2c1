/*
 * Tests how module names are mapped and loaded: ModuleFileName rewrites a Windows library
 * extension for the host, LoadLibraryW and GetProc load a test module by path and, off Windows, by
 * bare name beside the program, and a FakeModuleLoader takes over loading so lookups answer from
 * its table by file name. The fake's open count and request list show which names reached the
 * loader.
 */
#include "platform/kernel32/modules.h"

#include <gtest/gtest.h>

#include "platform/kernel32/paths.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"

namespace platform {
namespace {

TEST(Modules, DllNamesBecomeSharedObjects) {
#if defined(_WIN32)
  const wchar_t* const kLibrary = L".dll";  // Windows loads the names as they stand
  const wchar_t* const kShouting = L".DLL";
#else
  // Elsewhere a ".dll" extension in any case becomes ".so".
  const wchar_t* const kLibrary = L".so";
  const wchar_t* const kShouting = L".so";
#endif
  EXPECT_EQ(ModuleFileName(L"HidLink.dll"), std::wstring(L"HidLink") + kLibrary);
  EXPECT_EQ(ModuleFileName(L"Z:\\x\\VMACPI.DLL"), std::wstring(L"Z:\\x\\VMACPI") + kShouting);
  // A name without a ".dll" extension, such as a versioned shared object, passes through
  // unchanged.
  EXPECT_EQ(ModuleFileName(L"libfoo.so.1"), L"libfoo.so.1");
}

TEST(Modules, LoadsByPathIgnoringCaseAndByBareName) {
  const std::wstring folder = ToWindowsPath(TEST_MODULE_DIR);
  // The upper-case file name checks that finding the file on disk ignores case.
  HMODULE module = LoadLibraryW((folder + L"\\PLATFORMTESTMODULE.DLL").c_str());
  ASSERT_NE(module, nullptr);
  auto answer = GetProc<int (*)()>(module, "TestModuleAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // An unknown export gives null without affecting the loaded module.
  EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));

#if !defined(_WIN32)  // Windows looks for bare names beside the real program file
  // A bare name is looked for beside the program first.
  testing::FixedExecutablePath exe(folder + L"\\host");
  // Lower case and no folder: found only because the fixed program path puts the program in the
  // module folder.
  module = LoadLibraryW(L"platformtestmodule.dll");
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
#endif
  EXPECT_EQ(LoadLibraryW(L"NoSuchModule.dll"), nullptr);
}

TEST(Modules, FakeModulesAnswerByFileName) {
  testing::FakeModuleLoader loader;
  static int value = 7;
  loader.Add(L"HidLink.dll", {{"CmdWrite", &value}});
  // Folder and case differ from the added name; only the file name is matched.
  HMODULE module = LoadLibraryW(L"Z:\\any\\HIDLINK.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "CmdWrite"), &value);
  // The count is asked for in lower case, so names are counted regardless of case.
  EXPECT_EQ(loader.open_count(L"hidlink.dll"), 1);
  EXPECT_TRUE(FreeLibrary(module));
  // A handle already freed cannot be freed again.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(LoadLibraryW(L"Other.dll"), nullptr);
  // Every request is recorded as it was passed, including the one that failed.
  EXPECT_EQ(loader.requests(), (std::vector<std::wstring>{L"Z:\\any\\HIDLINK.DLL", L"Other.dll"}));
}

}  // namespace
}  // namespace platform
