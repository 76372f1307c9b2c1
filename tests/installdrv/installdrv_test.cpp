// VmInstallDrv with the VmInsHelp stand-in, a fresh prefix and a package folder of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "installdrv/install_app.h"
#include "installdrv/install_dialog.h"
#include "installdrv/installation.h"
#include "platform/advapi32/registry.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/named_mutex.h"
#include "platform/kernel32/paths.h"
#include "platform/kernel32/process.h"
#include "platform/kernel32/system_info.h"
#include "platform/testing/environment.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_modules.h"
#include "platform/testing/fixed_process_info.h"
#include "platform/testing/scripted_dialog.h"
#include "platform/testing/temp_prefix.h"
#include "suite/vminshelp/vminshelp_api.h"

namespace installdrv {
namespace {

namespace fs = std::filesystem;
using platform::BOOL;
using platform::DWORD;

// The build folder that the helper library and, for the program tests, the program files are
// copied from.
const fs::path kBin = SKYRAMP_BIN_PATH;
// The program and the libraries it needs beside it.
#if defined(_WIN64)
const char* const kProgramFiles[] = {"VmInstallDrv.exe", "skyplatform.dll", "libstdc++-6.dll",
                                     "libgcc_s_seh-1.dll", "libwinpthread-1.dll"};
#elif defined(_WIN32)
// The 32-bit Windows list differs from the 64-bit one only in the libgcc runtime's name.
const char* const kProgramFiles[] = {"VmInstallDrv.exe", "skyplatform.dll", "libstdc++-6.dll",
                                     "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"};
#else
// Elsewhere the program needs just its shared platform library beside it.
const char* const kProgramFiles[] = {"VmInstallDrv", "libskyplatform.so"};
#endif

std::string Read(const fs::path& file) {
  // A missing file makes the stream fail, so Read returns an empty string.
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing file gives an empty vector, which is what Calls returns when no helper call was
// logged.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// These three replace IsWow64Process through the fake loader: they report WOW64, report no WOW64,
// or fail without writing the output.
BOOL PLATFORM_WINAPI ReportsWow64(void*, BOOL* wow64) {
  *wow64 = 1;
  return 1;
}
BOOL PLATFORM_WINAPI ReportsNoWow64(void*, BOOL* wow64) {
  *wow64 = 0;
  return 1;
}
BOOL PLATFORM_WINAPI Fails(void*, BOOL*) {
  return 0;
}

// Each test gets a fresh temporary prefix holding a package folder with the helper library, two
// driver files, four runtime files and three folders, each with its own inf.
class InstallDrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // the instance mutex lives in this test's prefix
    platform::testing::SetEnvironment("XDG_RUNTIME_DIR", nullptr);
    fs::create_directories(package_);
    // ModuleFileName gives the helper's file name on this platform, so the copy matches what the
    // tool loads.
    const fs::path helper = platform::ModuleFileName(L"VmInsHelp.dll");
    fs::copy_file(kBin / helper, package_ / helper);
    for (const char* name : {"VmInsHelp32.sys", "VmInsHelp64.sys", "MFC42.DLL", "MFC42D.DLL",
                             "msvcrt.dll", "MSVCRTD.DLL"}) {
      // Each dummy file contains its own name, so Read can tell which file landed where.
      std::ofstream(package_ / name) << name;
    }
    for (const char* folder : {"Acpi", "Acpi64", "QVLM"}) {
      fs::create_directories(package_ / folder);
      std::ofstream(package_ / folder / (std::string(folder) + ".inf")) << folder;
    }
  }

  // The helper library reads DWORD values under this key to choose its return values; each test
  // sets only the ones it needs.
  void Answer(const wchar_t* name, DWORD value) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine,
                                           L"SOFTWARE\\Skyramp\\Stand-ins\\VmInsHelp",
                                           platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key && key->SetValue(name, platform::RegistryValue::Dword(value)));
  }

  std::vector<std::string> Calls() {
    // The helper logs one line per call, in the form Name(arguments)=result.
    return Lines(prefix_.path() / "state" / "VmInsHelp" / "calls.log");
  }
  // Removing the log lets the next Calls show only the following run.
  void ClearCalls() { fs::remove(prefix_.path() / "state" / "VmInsHelp" / "calls.log"); }

  // The package folder as the tool sees it, with its trailing backslash.
  std::string Source() { return platform::WideToUtf8(source_); }

  fs::path drivers() { return prefix_.path() / "system32" / "drivers"; }

  platform::testing::TempPrefix prefix_;
  fs::path package_ = prefix_.path() / "package";
  std::wstring source_ = platform::ToWindowsPath(package_) + L"\\";
  // The tool's own path lies in the package folder, so it looks for its files and library there,
  // as the loader requests checked later show.
  platform::testing::FixedExecutablePath exe_{source_ + L"VmInstallDrv"};
  platform::testing::FakeClock clock_;
};

TEST_F(InstallDrvTest, TheHiddenDialogInstallsEverythingAndQuitsWith18) {
  // Pressing Escape ends the hidden dialog after the installation has run.
  platform::testing::ScriptedDialogHost host(
      platform::testing::DialogStep::Press(platform::DialogKey::Escape));
  CVmHookAudioApp app;
  EXPECT_EQ(app.Run(), kQuitCode);

  const auto ran = host.ran();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].dialog, InstallDialogTemplate());
  EXPECT_EQ(ran[0].caption, L"VEMO Install Channel Driver");
  EXPECT_EQ(ran[0].ex_style, platform::kDialogExNoActivate | platform::kDialogExToolWindow);
  // The dialog runs without ever being shown.
  EXPECT_FALSE(ran[0].shown);
  EXPECT_EQ(ran[0].outcome.quit_code, kQuitCode);

  for (const char* name : {"VmInsHelp32.sys", "VmInsHelp64.sys"}) {
    EXPECT_EQ(Read(drivers() / name), name);
  }
  for (const char* name : {"MFC42.DLL", "MFC42D.DLL", "msvcrt.dll", "MSVCRTD.DLL"}) {
    EXPECT_EQ(Read(drivers() / "MFDLL" / name), name);
  }
  // The Acpi folder is chosen by the kernel's bitness, so the expected call depends on the
  // machine.
  const std::string acpi = platform::KernelIs64Bit() ? "Acpi64" : "Acpi";
  // InstallAcpiDrv answers 0 here, and since 0 is one of the results that allow it, the provider
  // steps still run.
  EXPECT_EQ(
      Calls(),
      (std::vector<std::string>{
          "InitInstallHelp()=1", "GetProductInfo(size=396)=1", "InstallIoDrv(" + Source() + ")=1",
          "InstallAcpiDrv(" + Source() + acpi + ")=0", "IsQuillSupported()=1",
          "InstallQuillProvider(" + Source() + "QVLM\\)=1", "UninitInstallHelp()=1"}));
  // What the stand-in installed, and the final wait of one second.
  EXPECT_TRUE(fs::exists(drivers() / (acpi + ".inf")));
  EXPECT_TRUE(fs::exists(prefix_.path() / "system32" / "QvlmProvider.installed"));
  // A full run ends with one 1000 ms wait.
  EXPECT_EQ(clock_.sleeps(), std::vector<DWORD>{1000});
}

TEST_F(InstallDrvTest, TheDialogSwallowsEnterAndEscapeAndNeverShowsItself) {
  // Probe only makes the protected handlers callable.
  struct Probe : CVmInstallDriverDlg {
    using CVmInstallDriverDlg::OnWindowPosChanging;
    using CVmInstallDriverDlg::PreTranslateKey;
  } dialog;
  EXPECT_TRUE(dialog.PreTranslateKey(platform::DialogKey::Enter));
  EXPECT_TRUE(dialog.PreTranslateKey(platform::DialogKey::Escape));
  // The handler must clear show_window, which starts out true.
  platform::WindowPosChange change{true};
  dialog.OnWindowPosChanging(change);
  EXPECT_FALSE(change.show_window);
}

TEST_F(InstallDrvTest, TheAcpiFolderFollowsThe64BitTest) {
  struct Case {
    const char* name;
    std::optional<platform::IsWow64ProcessFunction> is_wow64;  // nullopt: no such export
    std::string folder;
  };
  // On 32-bit builds a failing IsWow64Process counts as 32-bit, while a missing export counts as
  // 64-bit.
  for (const Case& c :
       {Case{"WOW64", &ReportsWow64, "Acpi64"}, Case{"no WOW64", &ReportsNoWow64, "Acpi"},
        Case{"failing call", &Fails, "Acpi"}, Case{"no IsWow64Process", std::nullopt, "Acpi64"}}) {
    platform::testing::FakeModuleLoader loader(true);
    platform::testing::FakeModuleLoader::Exports exports;
    if (c.is_wow64) {
      exports["IsWow64Process"] = reinterpret_cast<void*>(*c.is_wow64);
    }
    loader.Add(L"kernel32", exports);
    ClearCalls();
#if defined(_WIN64)
    // A 64-bit Windows program is on a 64-bit system whatever IsWow64Process says.
    const std::string folder = "Acpi64";
#else
    const std::string folder = c.folder;
#endif
    EXPECT_EQ(Is64BitSystem(), folder == "Acpi64") << c.name;
    EXPECT_TRUE(RunInstallation()) << c.name;
    EXPECT_EQ(Calls().at(3), "InstallAcpiDrv(" + Source() + folder + ")=0") << c.name;
    // Every kernel32 handle taken for the check is released again.
    EXPECT_EQ(loader.open_count(L"kernel32"), 0) << c.name;
  }
}

TEST_F(InstallDrvTest, OnlyAcpiResults0And2LetTheProviderStepRun) {
  for (const DWORD result : {0u, 2u, 1u, 3u, 0xFFFFFFFFu}) {
    Answer(L"InstallAcpiDrv", result);
    ClearCalls();
    EXPECT_TRUE(RunInstallation());
    const auto calls = Calls();
    const bool provider = result == 0 || result == 2;
    // An allowed ACPI result adds IsQuillSupported and InstallQuillProvider, giving 7 calls
    // instead of 5.
    EXPECT_EQ(calls.size(), provider ? 7u : 5u) << result;
    EXPECT_EQ(calls.back(), "UninitInstallHelp()=1");
    EXPECT_EQ(calls.at(4), provider ? "IsQuillSupported()=1" : "UninitInstallHelp()=1") << result;
  }
}

TEST_F(InstallDrvTest, NoAcpiDriverWhenBytes392To395AreNotAbove0) {
  // The value is read as signed, so 0xFFFFFFFF and 0x80000000 are not above 0 and InstallAcpiDrv
  // is skipped while every other step still runs.
  for (const DWORD acpi : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    Answer(L"AcpiDriver", acpi);
    ClearCalls();
    RunInstallation();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"InitInstallHelp()=1", "GetProductInfo(size=396)=1",
                                        "InstallIoDrv(" + Source() + ")=1", "IsQuillSupported()=1",
                                        "InstallQuillProvider(" + Source() + "QVLM\\)=1",
                                        "UninitInstallHelp()=1"}))
        << acpi;
  }
  Answer(L"IsQuillSupported", 2);  // only 1 means supported
  ClearCalls();
  RunInstallation();
  // With support answered as 2, InstallQuillProvider is left out: Init, GetProductInfo,
  // InstallIoDrv, IsQuillSupported and Uninit.
  EXPECT_EQ(Calls().size(), 5u);
}

TEST_F(InstallDrvTest, ALibraryThatRefusesStopsAfterTheCopiesWithoutTheFinalWait) {
  struct Case {
    const wchar_t* answer;
    std::vector<std::string> calls;
  };
  // A ProductId answer of 0 lets GetProductInfo succeed while its content stops the run before any
  // install call.
  const Case cases[] = {
      {L"InitInstallHelp", {"InitInstallHelp()=0", "UninitInstallHelp()=1"}},
      {L"GetProductInfo",
       {"InitInstallHelp()=1", "GetProductInfo(size=396)=0", "UninitInstallHelp()=1"}},
      {L"ProductId",
       {"InitInstallHelp()=1", "GetProductInfo(size=396)=1", "UninitInstallHelp()=1"}},
  };
  for (const Case& c : cases) {
    Answer(c.answer, 0);
    ClearCalls();
    // Removing the drivers folder makes the copy checks below prove that this pass copied the
    // files.
    fs::remove_all(drivers());
    // A clock per pass keeps earlier passes' sleeps out of the check.
    platform::testing::FakeClock clock;
    EXPECT_FALSE(RunInstallation());
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_TRUE(fs::exists(drivers() / "MFDLL" / "MFC42.DLL"));
    EXPECT_TRUE(clock.sleeps().empty());
    // Restoring the answer means that in the next pass only its own step refuses.
    Answer(c.answer, c.answer == std::wstring(L"ProductId") ? 0x5199 : 1);
  }
}

TEST_F(InstallDrvTest, WithoutTheLibraryTheCopiesAreMadeAndTheToolWaits) {
  fs::remove(package_ / platform::ModuleFileName(L"VmInsHelp.dll"));
  EXPECT_FALSE(RunInstallation());
  EXPECT_TRUE(fs::exists(drivers() / "VmInsHelp64.sys"));
  // The library was never loaded, so nothing was logged, yet the one-second wait still happens.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(clock_.sleeps(), std::vector<DWORD>{1000});
}

// A library with every name but InstallServiceProvider, made of recording functions.
std::vector<std::string>* g_fake_calls = nullptr;
// FakeCall records a name through g_fake_calls, which must point at a live vector before any fake
// function runs.
std::int32_t FakeCall(const char* name) {
  g_fake_calls->push_back(name);
  return 1;
}

TEST_F(InstallDrvTest, ALibraryLackingOnlyInstallServiceProviderInstallsNothing) {
  std::vector<std::string> calls;
  g_fake_calls = &calls;
  platform::testing::FakeModuleLoader loader(true);
  // The fake library lacks only InstallServiceProvider, so it must be released before any of its
  // functions is called.
  loader.Add(
      L"VmInsHelp.dll",
      {{"InitInstallHelp", reinterpret_cast<void*>(+[] { return FakeCall("Init"); })},
       {"UninitInstallHelp", reinterpret_cast<void*>(+[] { return FakeCall("Uninit"); })},
       {"GetProductInfo",
        reinterpret_cast<void*>(+[](void*) { return FakeCall("GetProductInfo"); })},
       {"InstallAcpiDrv", reinterpret_cast<void*>(+[](const char*) { return FakeCall("Acpi"); })},
       {"InstallIoDrv", reinterpret_cast<void*>(+[](const char*) { return FakeCall("Io"); })},
       {"InstallQuillProvider",
        reinterpret_cast<void*>(+[](const char*) { return FakeCall("Quill"); })},
       {"IsQuillSupported", reinterpret_cast<void*>(+[] { return FakeCall("IsQuill"); })}});
  EXPECT_FALSE(RunInstallation());
  EXPECT_TRUE(calls.empty());
  // The library is requested from the package folder.
  EXPECT_EQ(loader.requests().back(), source_ + L"VmInsHelp.dll");
  EXPECT_EQ(loader.open_count(L"VmInsHelp.dll"), 0);  // released
  EXPECT_TRUE(fs::exists(drivers() / "MFDLL" / "msvcrt.dll"));
  EXPECT_TRUE(clock_.sleeps().empty());
  // Resetting the pointer keeps it from outliving the local vector.
  g_fake_calls = nullptr;
}

TEST_F(InstallDrvTest, MissingRuntimeFilesAndReadOnlyTargetsAreSkippedQuietly) {
  fs::remove(package_ / "MFC42D.DLL");
  fs::remove(package_ / "MSVCRTD.DLL");
  fs::create_directories(drivers());
  std::ofstream(drivers() / "VmInsHelp32.sys") << "old";
  // A read-only target cannot be overwritten by the copy.
  fs::permissions(drivers() / "VmInsHelp32.sys", fs::perms::owner_read);
  EXPECT_TRUE(RunInstallation());
  EXPECT_TRUE(fs::exists(drivers() / "MFDLL" / "MFC42.DLL"));
  EXPECT_TRUE(fs::exists(drivers() / "MFDLL" / "msvcrt.dll"));
  EXPECT_FALSE(fs::exists(drivers() / "MFDLL" / "MFC42D.DLL"));
  EXPECT_FALSE(fs::exists(drivers() / "MFDLL" / "MSVCRTD.DLL"));
  // The read-only driver was not replaced, but its attributes were set back to normal.
  EXPECT_EQ(Read(drivers() / "VmInsHelp32.sys"), "old");
  // The write permission is restored even though the old content stays.
  EXPECT_NE(fs::status(drivers() / "VmInsHelp32.sys").permissions() & fs::perms::owner_write,
            fs::perms::none);
  // Skipped copies do not stop the helper's seven calls.
  EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(InstallDrvTest, EnsureFolderCreatesEachMissingLevelOrGivesUp) {
  const std::wstring root = platform::ToWindowsPath(prefix_.path());
  EXPECT_TRUE(EnsureFolder(root + L"\\a\\b\\c\\"));
  EXPECT_TRUE(fs::is_directory(prefix_.path() / "a" / "b" / "c"));
  EXPECT_TRUE(EnsureFolder(root + L"\\A\\B\\"));  // exists, found ignoring case
  std::ofstream(prefix_.path() / "file") << "x";
  // A level that exists as a file makes EnsureFolder fail without creating anything below it.
  EXPECT_FALSE(EnsureFolder(root + L"\\file\\sub\\"));
  EXPECT_FALSE(fs::exists(prefix_.path() / "file" / "sub"));
}

TEST_F(InstallDrvTest, ASecondInstanceEndsAtOnce) {
  platform::testing::ScriptedDialogHost host;
  // Holding the instance mutex first makes the app see a running instance and return 0 before any
  // dialog or copy.
  const platform::NamedMutex first(kInstanceMutex);
  ASSERT_FALSE(first.AlreadyExists());
  CVmHookAudioApp app;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(host.ran().empty());
  EXPECT_FALSE(fs::exists(drivers() / "VmInsHelp32.sys"));
  EXPECT_TRUE(Calls().empty());
}

// The real program, copied with its platform library into the package folder.
class InstallDrvProgramTest : public InstallDrvTest {
 protected:
  void SetUp() override {
    InstallDrvTest::SetUp();
    // The real program and its libraries are copied beside the package files.
    for (const char* file : kProgramFiles) {
      fs::copy_file(kBin / file, package_ / file);
    }
#if defined(_WIN32)
    // Wine would take the package's msvcrt.dll for the program's C runtime; Windows always
    // loads its own (a known DLL).
    fs::remove(package_ / "msvcrt.dll");
#endif
  }
  // RunProgram returns nullopt when the launch fails or the program runs longer than 60 s, so a
  // comparison with an exit code then fails.
  std::optional<DWORD> RunProgram() {
    auto process = platform::CreateProcessW(L"\"" + source_ + L"VmInstallDrv\"", {true});
    if (!process || process->Wait(60000) != platform::WaitResult::Ended) {
      return std::nullopt;
    }
    return process->ExitCode();
  }
};

TEST_F(InstallDrvProgramTest, RunsHiddenAndEndsWith18) {
  // no window even where a display is set
  platform::testing::SetEnvironment("SKYRAMP_DIALOG", "cancel");
  // The program quits with 18 after a full run.
  EXPECT_EQ(RunProgram(), 18u);
  EXPECT_TRUE(fs::exists(drivers() / "VmInsHelp64.sys"));
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().back(), "UninitInstallHelp()=1");
}

TEST_F(InstallDrvProgramTest, ASecondInstanceOfTheProgramDoesNothing) {
  const platform::NamedMutex first(kInstanceMutex);
  // Holding the mutex makes the real program exit with 0 before copying or calling anything.
  EXPECT_EQ(RunProgram(), 0u);
  EXPECT_FALSE(fs::exists(drivers() / "VmInsHelp32.sys"));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace installdrv
