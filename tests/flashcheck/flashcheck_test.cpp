// VmFlashInstall with the Flash control stand-in, a fresh prefix, a scripted prompt, and
// recording fakes for the shell and the process launcher.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "flashcheck/VmFlashInstall.h"
#include "flashcheck/download_page.h"
#include "flashcheck/flash_check.h"
#include "flashcheck/flash_install.h"
#include "flashcheck/install_prompt.h"
#include "platform/advapi32/registry.h"
#include "platform/core/text.h"
#include "platform/kernel32/modules.h"
#include "platform/kernel32/paths.h"
#include "platform/testing/recording_debug_output.h"
#include "platform/testing/recording_process.h"
#include "platform/testing/recording_shell.h"
#include "platform/testing/scripted_dialog.h"
#include "platform/testing/temp_prefix.h"
#include "suite/flash/flash_ids.h"

namespace flashcheck {
namespace {

namespace fs = std::filesystem;
using platform::testing::DialogStep;

// SKYRAMP_BIN_PATH is the folder holding the built control, installer and library.
const fs::path kBin = SKYRAMP_BIN_PATH;

TEST(MajorVersion, IsTheLeadingNumberBeforeTheFirstComma) {
  struct Case {
    const wchar_t* text;
    int major;
  };
  for (const Case& c :
       {Case{L"10,0,32,18", 10}, Case{L"9,0,0,0", 9}, Case{L"8,5,1,0", 8}, Case{L"10.0.32.18", 0},
        Case{L"", 0}, Case{L",9", 0}, Case{L" \t11,0", 11}, Case{L"+9,", 9}, Case{L"-9,", -9},
        Case{L"12a,3", 12}, Case{L"abc,", 0}, Case{L"9", 0},
        Case{L"99999999999999999999,", INT_MAX}, Case{L"-99999999999999999999,", INT_MIN}}) {
    // Only the leading integer before a comma counts: whitespace and a sign are accepted and
    // digits stop at the first other character ("12a,3" gives 12). With no comma ("9") or no
    // digits ("abc,") the result is 0, and overflow clamps to INT_MAX or INT_MIN.
    EXPECT_EQ(MajorVersionOf(c.text), c.major) << c.text;
  }
}

class FlashTest : public ::testing::Test {
 protected:
  // Registers the class by pointing its InprocServer32 default value at the built control, in
  // Windows path form.
  void RegisterControl() {
    auto key = platform::RegistryKey::Open(
        platform::RegistryRoot::ClassesRoot,
        L"CLSID\\" + platform::GuidToString(kFlashClass) + L"\\InprocServer32",
        platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(
        L"", platform::RegistryValue::String(platform::ToWindowsPath(kBin / "Flash.ocx"))));
  }
  // The value can be of any registry type, so a DWORD version can be tested as well.
  void SetVersion(const platform::RegistryValue& value) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kFlashPlayerKey,
                                           platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key && key->SetValue(kCurrentVersionValue, value));
  }
  void SetDownloadPage(const wchar_t* address) {
    auto key = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, kSettingsKey,
                                           platform::RegistryAccess::Full, true);
    ASSERT_TRUE(key && key->SetValue(kDownloadPageValue, platform::RegistryValue::String(address)));
  }
  // IsSupported as the host calls it; returns what it wrote to standard output.
  std::string CallIsSupported() {
    ::testing::internal::CaptureStdout();
    // IsSupported returns 1 in every case here; only its output tells a pass from a fail.
    EXPECT_EQ(IsSupported(), 1);
    return ::testing::internal::GetCapturedStdout();
  }
  // Asks the control how many of its objects are alive. A missing export gives -1, so a check
  // against 0 fails, and FreeLibrary balances the load.
  int LiveFlashObjects() {
    platform::HMODULE control =
        platform::LoadLibraryW(platform::ToWindowsPath(kBin / "Flash.ocx").c_str());
    auto count = platform::GetProc<int (*)()>(control, "FlashStandInLiveObjects");
    const int live = count ? count() : -1;
    platform::FreeLibrary(control);
    return live;
  }

  // The fixture's host clicks Cancel, and the opener records any page the prompt would open.
  platform::testing::TempPrefix prefix_;
  platform::testing::ScriptedDialogHost host_{DialogStep::Click(platform::IDCANCEL)};
  platform::testing::RecordingShellOpener opener_;
};

TEST_F(FlashTest, ACurrentControlPassesAndAnythingElseShowsThePrompt) {
  struct Case {
    const char* name;
    bool registered;
    std::optional<platform::RegistryValue> version;
    bool ok;
  };
  using platform::RegistryValue;
  // Versions 10 and 9 pass and 8 fails. A dotted version, a DWORD, a missing version or an
  // unregistered class all fail.
  const Case cases[] = {
      {"10,0,32,18", true, RegistryValue::String(L"10,0,32,18"), true},
      {"9,0,0,0", true, RegistryValue::String(L"9,0,0,0"), true},
      {"8,5,1,0", true, RegistryValue::String(L"8,5,1,0"), false},
      {"10.0.32.18", true, RegistryValue::String(L"10.0.32.18"), false},
      {"a number, not text", true, RegistryValue::Dword(10), false},
      {"no version value", true, std::nullopt, false},
      {"class not registered", false, RegistryValue::String(L"10,0,32,18"), false},
  };
  for (const Case& c : cases) {
    // Each case gets its own prefix and host, so host.ran() counts only this case's prompt.
    platform::testing::TempPrefix prefix;
    platform::testing::ScriptedDialogHost host(DialogStep::Click(platform::IDCANCEL));
    if (c.registered) {
      RegisterControl();
    }
    if (c.version) {
      SetVersion(*c.version);
    }
    EXPECT_EQ(FlashCheck(), c.ok) << c.name;
    // A pass prints one line; a fail prints nothing.
    EXPECT_EQ(CallIsSupported(), c.ok ? "FlashPlayer check OK!" : "") << c.name;
    // A failed check shows the prompt once; a passing check shows none.
    EXPECT_EQ(host.ran().size(), c.ok ? 0u : 1u) << c.name;
    // Checked in every case, including those where the check failed before or after creating an
    // object.
    EXPECT_EQ(LiveFlashObjects(), 0) << c.name;  // every object made was released
  }
  // The fixture's opener sees every case, all of them answered with Cancel.
  EXPECT_TRUE(opener_.requests().empty());  // Cancel opens nothing
}

TEST_F(FlashTest, ThePromptIsDialog101) {
  const platform::DialogTemplate dialog = InstallPromptTemplate();
  EXPECT_EQ(dialog.caption, L"Warning");
  EXPECT_EQ(dialog.cx, 231);
  EXPECT_EQ(dialog.cy, 54);
  EXPECT_EQ(dialog.font, (platform::DialogFont{L"Arial", 10, 400, false}));
  EXPECT_TRUE(dialog.system_menu);
  using platform::DialogControlKind;
  // Button ids 1 and 2 are IDOK and IDCANCEL; making OK the default push button is why Enter acts
  // as OK.
  EXPECT_EQ(dialog.controls,
            (std::vector<platform::DialogControl>{
                {DialogControlKind::StaticText, 1001, 15, 15, 201, 8,
                 L"Please install newest Flash Player, press OK to download it!"},
                {DialogControlKind::DefaultPushButton, 1, 120, 33, 50, 14, L"確定"},
                {DialogControlKind::PushButton, 2, 173, 33, 50, 14, L"取消"}}));
}

TEST_F(FlashTest, OkOnThePromptOpensTheDownloadPageAndNothingElseDoes) {
  struct Case {
    DialogStep step;
    const wchar_t* setting;  // null: no setting
    std::optional<std::wstring> opened;
  };
  const Case cases[] = {
      {DialogStep::Click(platform::IDOK), nullptr, kDefaultDownloadPage},
      {DialogStep::Press(platform::DialogKey::Enter), nullptr, kDefaultDownloadPage},
      {DialogStep::Click(platform::IDCANCEL), nullptr, std::nullopt},
      {DialogStep::Press(platform::DialogKey::Escape), nullptr, std::nullopt},
      {DialogStep::CloseBox(), nullptr, std::nullopt},
      {DialogStep::Click(platform::IDOK), L"https://downloads.example.invalid/flash",
       L"https://downloads.example.invalid/flash"},
      // Only a web address is taken from the setting.
      {DialogStep::Click(platform::IDOK), L"file:///etc/passwd", kDefaultDownloadPage},
      {DialogStep::Click(platform::IDOK), L"--help", kDefaultDownloadPage},
  };
  // Created outside the loop, so its lines add up across all the cases.
  platform::testing::RecordingDebugOutput debug;
  for (const Case& c : cases) {
    platform::testing::TempPrefix prefix;
    platform::testing::ScriptedDialogHost host(c.step);
    platform::testing::RecordingShellOpener opener;
    if (c.setting) {
      SetDownloadPage(c.setting);
    }
    // Nothing is registered in any case, so the check fails, prints nothing, and shows the prompt.
    EXPECT_EQ(CallIsSupported(), "");
    ASSERT_EQ(host.ran().size(), 1u);
    EXPECT_TRUE(host.ran()[0].shown);
    // The prompt is shown without an owner window.
    EXPECT_EQ(host.ran()[0].owner, platform::kNoWindow);
    if (c.opened) {
      // The page opens with the open verb, no parameters, and normal show.
      EXPECT_EQ(opener.requests(), (std::vector<platform::testing::ShellRequest>{
                                       {L"open", *c.opened, L"", platform::kShellShowNormal}}));
    } else {
      EXPECT_TRUE(opener.requests().empty());
    }
  }
  // Each of the two settings that are not web addresses logs one line and falls back to
  // kDefaultDownloadPage.
  EXPECT_EQ(debug.lines().size(), 2u);  // the two refused settings
}

TEST(RunFlashInstall, StartsTheQuotedInstallerWithoutAConsoleAndWaitsUpToTheTimeout) {
  platform::testing::RecordingProcessLauncher launcher;
  // The return value is 1 once the installer has started, whether or not it waited.
  EXPECT_EQ(RunFlashInstall("C:\\Setup", 0), 1);
  EXPECT_EQ(RunFlashInstall("D:\\Flash Setup", 5000), 1);
  const auto started = launcher.started();
  ASSERT_EQ(started.size(), 2u);
  // The folder and installer name are quoted together, followed by the silent switch.
  EXPECT_EQ(started[0].command_line, L"\"C:\\Setup\\install_flash_player_10_active_x.exe\" /s");
  EXPECT_TRUE(started[0].options.no_window);
  EXPECT_TRUE(started[0].waits.empty());  // timeout 0: no wait
  // The handles are closed after each start, with or without a wait.
  EXPECT_TRUE(started[0].closed);
  EXPECT_EQ(started[1].command_line,
            L"\"D:\\Flash Setup\\install_flash_player_10_active_x.exe\" /s");
  EXPECT_EQ(started[1].waits, std::vector<platform::DWORD>{5000});
  EXPECT_TRUE(started[1].closed);
}

TEST(RunFlashInstall, RefusesLongLinesQuotesAndFailedStarts) {
  platform::testing::RecordingProcessLauncher launcher;
  // 1 + folder + 37 + 1 + 3 characters: a folder of 217 fills the 259 exactly.
  const std::string fits = "C:\\" + std::string(214, 'a');
  ASSERT_EQ(InstallerCommandLine(fits)->size(), 259u);
  EXPECT_EQ(RunFlashInstall(fits.c_str(), 0), 1);
  // One more character gives 260, so nothing is started and the call returns 0.
  EXPECT_EQ(RunFlashInstall((fits + "b").c_str(), 0), 0);
  // A quote would end the program's path and add arguments of the folder's choosing.
  EXPECT_EQ(RunFlashInstall("C:\\Setup\" /evil \"", 0), 0);
  // A null folder returns 0.
  EXPECT_EQ(RunFlashInstall(nullptr, 0), 0);
  // Of the four calls, only the fitting line reached the launcher; the long line, the quote and
  // the null were refused before it.
  EXPECT_EQ(launcher.attempts().size(), 1u);
  launcher.set_start_fails(true);
  // A start that fails returns 0 as well.
  EXPECT_EQ(RunFlashInstall("C:\\Setup", 1000), 0);
}

TEST(RunFlashInstall, RunsTheRealInstallerAndAMissingOneIsNotStarted) {
  platform::testing::TempPrefix prefix;
  const fs::path setup = prefix.path() / "Setup";
  const std::string folder = platform::WideToUtf8(platform::ToWindowsPath(setup));
  // Neither the folder nor the installer exists yet.
  EXPECT_EQ(RunFlashInstall(folder.c_str(), 1000), 0);  // no such folder, no installer
  fs::create_directories(setup);
  // The folder exists but is empty, so nothing is started.
  EXPECT_EQ(RunFlashInstall(folder.c_str(), 1000), 0);
  // The installer stand-in in the setup folder; it installs the control it finds beside it.
  const char* installer = "install_flash_player_10_active_x.exe";
#if defined(_WIN32)
  fs::copy_file(kBin / installer, setup / installer);
  fs::copy_file(kBin / "Flash.ocx", setup / "Flash.ocx");
#else
  // A link: the program finds its platform library (and the control) where it really lies.
  fs::create_symlink(kBin / installer, setup / installer);
#endif
  // The timeout gives the real installer time to finish before its log is read.
  EXPECT_EQ(RunFlashInstall(folder.c_str(), 60000), 1);
  // The installer writes its arguments as the first line of this log under the prefix.
  std::ifstream log(prefix.path() / "state" / "FlashInstaller.log");
  std::string arguments;
  std::getline(log, arguments);
  EXPECT_EQ(arguments, "/s");
  // The installer registered the control it found, so the check now passes.
  EXPECT_TRUE(FlashCheck());
}

// Member functions of 32-bit Windows take their object in a register (thiscall); GCC applies
// the convention to a plain function pointer too, with a pedantic warning.
#if defined(_WIN32)
#pragma GCC diagnostic ignored "-Wattributes"
#define SKYRAMP_TEST_THISCALL __attribute__((thiscall))
#else
#define SKYRAMP_TEST_THISCALL
#endif

// Each of the three names is resolved from the built library by its export name.
TEST(Exports, TheLibraryExportsItsThreeNamesOnly) {
  platform::testing::TempPrefix prefix;
  platform::testing::ScriptedDialogHost host(DialogStep::Click(platform::IDCANCEL));
  platform::HMODULE library =
      platform::LoadLibraryW(platform::ToWindowsPath(kBin / "VmFlashInstall.dll").c_str());
  ASSERT_NE(library, nullptr);
  auto is_supported = platform::GetProc<std::int32_t (*)()>(library, "IsSupported");
  auto run =
      platform::GetProc<std::int32_t (*)(const char*, std::uint32_t)>(library, "RunFlashInstall");
  auto assign = platform::GetProc<CVmFlashInstall*(SKYRAMP_TEST_THISCALL*)(CVmFlashInstall*,
                                                                           const CVmFlashInstall*)>(
      library, "_ZN15CVmFlashInstallaSERKS_");
  ASSERT_TRUE(is_supported && run && assign);
  // A function that is not one of the three exports is not visible.
  EXPECT_EQ(platform::GetProcAddress(library, "_ZN10flashcheck14CheckAndPromptEv"), nullptr);
  ::testing::internal::CaptureStdout();
  // Nothing is registered in this fresh prefix, so nothing is printed and the prompt shows once
  // and is cancelled.
  EXPECT_EQ(is_supported(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(host.ran().size(), 1u);
  // A folder with no installer returns 0 even without a wait.
  EXPECT_EQ(run("C:\\Nowhere", 0), 0);
  CVmFlashInstall a, b;
  // Assignment returns its left operand.
  EXPECT_EQ(assign(&a, &b), &a);
  platform::FreeLibrary(library);
}

}  // namespace
}  // namespace flashcheck
