/*
 * Implements the control tool's command line. RunCtlTool sends "get" and "list" to ShowLevels,
 * which reads the board's levels through links.acpi, and "settings" to RunSettings. Every other
 * command is looked up in kCommands. ReadArgument parses that command's single number,
 * level-checked commands are compared with the board's levels, and then the program's window is
 * found by class and caption and the message is sent or posted. The table entry with message 0
 * instead runs a companion window with its own message loop until that window is destroyed.
 */
#include "tools/ctl/ctl_tool.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/Messages.h"
#include "platform/user32/window.h"
#include "platform/user32/window_system.h"
#include "shared/cli/standard_options.h"
#include "tools/ctl/level_list.h"
#include "tools/ctl/settings.h"

namespace tools {
namespace {

using namespace skyramp;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

constexpr std::string_view kUsage =
    "Usage: skyramp-ctl COMMAND [ARGUMENTS]\n"
    "Shows and changes Skyramp's performance level and settings, and sends the running\n"
    "program its window messages.\n"
    "\n"
    "Commands:\n"
    "  get                    the current level and its name (read from the board)\n"
    "  list                   the board's levels with their names; '*' marks the current one\n"
    "  set-level LEVEL        switches to LEVEL (0 is the lowest; 'list' names them) through\n"
    "                         the running program, which shows it: UM_COMPANION (99, LEVEL)\n"
    "  settings               every setting: name, current value, default and meaning\n"
    "  settings set NAME VALUE\n"
    "                         checks VALUE and writes it (hot keys as \"Ctrl+Alt+1\"); a value\n"
    "                         that does not fit is refused and nothing changes\n"
    "  settings reset NAME    removes the value, so that the default applies\n"
    "  close [--wparam N]     UM_CLOSE_REQUEST (85, or N): ends the running program when the\n"
    "                         low byte of wParam is 85\n"
    "\n"
    "Messages of the suite, for other programs and tests:\n"
    "  store-level VALUE      UM_COMPANION (101, VALUE): stores a level, shows nothing\n"
    "  show-level LEVEL       UM_SHOW_LEVEL (85, LEVEL): shows a level (posted)\n"
    "  service-event [CODE]   UM_SERVICE_EVENT (85, CODE); CODE 0xA0060000 by default\n"
    "  hotkey CODE            UM_HOTKEY (85, CODE), as the keyboard hook reports a hot key\n"
    "                         (0x05000041 is Alt+Shift+A)\n"
    "  power EVENT            WM_POWERBROADCAST (EVENT, 0), as the system reports sleep (4\n"
    "                         suspend, 5 standby) and waking (7, 18 and 6 resume)\n"
    "  end-session [ENDING]   WM_ENDSESSION (ENDING, 0); ENDING 1 by default: the user's\n"
    "                         session ends\n"
    "  --companion [--answer LEVEL]\n"
    "                         runs as the companion window (class TfrmSkyrampMain, caption\n"
    "                         SkyrampMain) until it is closed, printing each UM_COMPANION it\n"
    "                         receives; with --answer, answers each one by sending\n"
    "                         UM_COMPANION (99, LEVEL) to the program while it waits\n"
    "\n"
    "Options:\n"
    "  -h, --help             show this text and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Levels are numbered from 0, as the board's firmware item counts them; every tool and\n"
    "the program's notifications use the same numbers and names. Numbers are decimal or\n"
    "0x-hex, 32 bits; a negative number is its two's complement. Every message but\n"
    "show-level is sent: the command returns when the program has handled it. The program\n"
    "is found on the X display of $DISPLAY (its window: class TMainForm, caption Skyramp).\n"
    "\n"
    "Exit status: 0 done; 1 no Skyramp window (or no companion window made, or the X display\n"
    "went away), a level that is not one of the board's, levels that cannot be read, or a\n"
    "setting refused; 2 wrong command line.\n";

// A 32-bit number: decimal or 0x-hex, optionally negative (two's complement).
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  // The minus sign is stripped before the hex prefix, so "-0x10" parses and "0x-10" does not.
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // A negative magnitude may be at most 0x80000000, so -2147483648 is the lowest accepted number.
  // Without a sign, the full range 0 to 0xFFFFFFFF is accepted.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      (negative && value > 0x80000000u)) {
    return std::nullopt;
  }
  // Unsigned subtraction wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-0x80000000" gives
  // 0x80000000.
  return negative ? 0u - value : value;
}

// A command that sends one message. Its argument is a number after the command (option
// empty) or after an option; it goes into lParam, or into wParam with to_wparam.
struct Command {
  std::string_view name;
  UINT message;
  // The fixed wParam, which the argument replaces when to_wparam is set.
  WPARAM wparam;
  std::uint32_t lparam;  // when the argument is optional and absent
  // Posts the message instead of sending it, so the tool does not wait for the program.
  bool post;
  // When this is non-empty, a given argument must follow this exact option word.
  std::string_view option;
  std::string_view argument;  // its name in errors
  // When set, a missing argument is a usage error instead of falling back to lparam or wparam.
  bool required;
  bool to_wparam;
  bool level_checked = false;  // the argument must be one of the board's levels
};

// Fields in order: name, message, wparam, default lparam, post, option, argument name, required,
// to_wparam, level_checked. Only set-level and store-level are level-checked. The "--companion"
// row has message 0, which RunCtlTool takes to mean "run the companion window" instead of sending
// anything.
constexpr Command kCommands[] = {
    {"set-level", UM_COMPANION, COMPANION_SET_LEVEL, 0, false, "", "LEVEL", true, false, true},
    {"store-level", UM_COMPANION, COMPANION_STORE_LEVEL, 0, false, "", "VALUE", true, false, true},
    {"show-level", UM_SHOW_LEVEL, MESSAGE_TAG, 0, true, "", "LEVEL", true, false},
    {"service-event", UM_SERVICE_EVENT, MESSAGE_TAG, LEVEL_EVENT, false, "", "CODE", false, false},
    {"hotkey", UM_HOTKEY, MESSAGE_TAG, 0, false, "", "CODE", true, false},
    {"close", UM_CLOSE_REQUEST, MESSAGE_TAG, 0, false, "--wparam", "N", false, true},
    {"power", platform::WM_POWERBROADCAST, 0, 0, false, "", "EVENT", true, true},
    {"end-session", platform::WM_ENDSESSION, 1, 0, false, "", "ENDING", false, true},
    {"--companion", 0, 0, 0, false, "--answer", "LEVEL", false, false},
};

// Reports through the shared cli helper under this tool's name; its result is the exit code.
int Usage(std::ostream& err, std::string_view problem) {
  return cli::UsageError("skyramp-ctl", problem, err);
}

// The command's argument from args (args[0] is the command): nullopt inside when it is
// optional and absent; an exit code when the command line is wrong.
struct Argument {
  std::optional<std::uint32_t> value;
  int exit_code = kCtlOk;
};

// For example, "close --wparam 0x155" reads 0x155 for wParam, while plain "close" leaves the value
// empty so the table's default applies. "close 5" is refused, because the second word must be the
// option. Giving the option without a number is refused even though "close" does not require an
// argument.
Argument ReadArgument(const Command& command, const std::vector<std::string>& args,
                      std::ostream& err) {
  const std::string name(command.name);
  std::size_t at = 1;
  if (args.size() > 1 && !command.option.empty()) {
    if (args[1] != command.option) {
      return {std::nullopt, Usage(err, "unknown option \"" + args[1] + "\"")};
    }
    at = 2;
  }
  if (args.size() <= at) {
    if (command.required || at == 2) {
      const std::string what = command.option.empty() ? std::string(command.argument)
                                                      : std::string(command.option) + " " +
                                                            std::string(command.argument);
      return {std::nullopt, Usage(err, "\"" + name + "\" takes " + what)};
    }
    return {};
  }
  const std::optional<std::uint32_t> value = ParseNumber(args[at]);
  if (!value) {
    return {std::nullopt, Usage(err, "\"" + args[at] + "\" is not a 32-bit number")};
  }
  // Anything after the number is refused, and this check only runs once the number itself has
  // parsed.
  if (args.size() > at + 1) {
    return {std::nullopt, Usage(err, "too many arguments")};
  }
  return {value};
}

// The companion window: prints each UM_COMPANION and, when asked, answers it.
class Companion final : public platform::WindowHandler {
 public:
  Companion(std::ostream& out, std::ostream& err, std::optional<std::uint32_t> answer)
      : out_(out), err_(err), answer_(answer) {}

  // Each UM_COMPANION is printed with endl, so every line is flushed as it arrives. The answer is
  // sent from inside this handler, so the program gets it while its own send is still waiting.
  // WM_DESTROY posts the quit that ends RunCompanion's loop.
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == UM_COMPANION) {
      out_ << "UM_COMPANION wParam=" << wparam << " lParam=" << lparam << std::endl;
      if (answer_) {
        Answer(*answer_);
      }
      return 0;
    }
    if (message == platform::WM_DESTROY) {
      platform::PostQuitMessage(0);
      return 0;
    }
    return platform::DefWindowProcW(window, message, wparam, lparam);
  }

 private:
  // The program's window is looked up again for every answer. When it is missing, only an error
  // line is printed and the handler still returns 0.
  void Answer(std::uint32_t level) {
    const HWND program = platform::FindWindowW(kMainFormClass, kMainFormCaption);
    if (!platform::IsWindowHandle(program)) {
      err_ << "skyramp-ctl: no Skyramp window to answer" << std::endl;
      return;
    }
    platform::SendMessageW(program, UM_COMPANION, COMPANION_SET_LEVEL, static_cast<LPARAM>(level));
    out_ << "answered UM_COMPANION wParam=" << COMPANION_SET_LEVEL << " lParam=" << level
         << std::endl;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::optional<std::uint32_t> answer_;
};

// companion lives on this stack frame and must outlive the window, which is why the window is
// destroyed here if it still exists.
int RunCompanion(std::optional<std::uint32_t> answer, std::ostream& out, std::ostream& err) {
  Companion companion(out, err, answer);
  const HWND window = platform::CreateWindowExW(0, kCompanionClass, kCompanionCaption,
                                                platform::WS_POPUP, 0, 0, 1, 1, HWND{}, &companion);
  if (!platform::IsWindowHandle(window)) {
    err << "skyramp-ctl: the companion window could not be made" << std::endl;
    return kCtlNoProgram;
  }
  out << "companion window ready" << std::endl;
  platform::MSG msg;
  while (platform::GetMessageW(&msg, HWND{}, 0, 0) > 0) {
    platform::TranslateMessage(&msg);
    platform::DispatchMessageW(&msg);
  }
  if (platform::IsWindow(window)) {
    platform::DestroyWindow(window);
  }
  // A quit request with a code of its own (the display went away) ends the tool with it.
  static_assert(platform::kDisplayLostExitCode == kCtlNoProgram);
  // The exit status is the WM_QUIT's wParam: 0 from this window's own PostQuitMessage, or
  // kDisplayLostExitCode, which the static_assert pins to kCtlNoProgram. Any other end of the loop
  // gives kCtlOk.
  return msg.message == platform::WM_QUIT ? static_cast<int>(msg.wParam) : kCtlOk;
}

// When links.acpi is missing or the levels report a problem, the function fails with exit status
// 1. "get" also needs a current level to succeed.
int ShowLevels(bool all, const CtlLinks& links, std::ostream& out, std::ostream& err) {
  if (!links.acpi) {
    err << "skyramp-ctl: the board's levels cannot be read here" << std::endl;
    return kCtlNoProgram;
  }
  const BoardLevels levels = ReadBoardLevels(*links.acpi);
  if (!levels.problem.empty()) {
    err << "skyramp-ctl: the board's levels cannot be read: " << levels.problem << std::endl;
    return kCtlNoProgram;
  }
  if (!all) {
    if (!levels.current) {
      err << "skyramp-ctl: the current level cannot be read" << std::endl;
      return kCtlNoProgram;
    }
    out << LevelLine(levels, *levels.current) << std::endl;
    return kCtlOk;
  }
  for (std::uint32_t level = 0; level < levels.names.size(); ++level) {
    out << (levels.current == level ? "* " : "  ") << LevelLine(levels, level) << "\n";
  }
  if (levels.current && *levels.current >= levels.names.size()) {
    out << "* " << LevelLine(levels, *levels.current) << "\n";
  }
  out.flush();
  return kCtlOk;
}

// "settings" on its own lists every setting with its value, default, meaning and location.
// "--markdown" counts only when it is the sole word after "settings".
int RunSettings(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1) {
    for (const Setting& setting : AllSettings()) {
      out << setting.name << " = " << CurrentSettingText(setting) << "  (default "
          << setting.default_text << ")\n    " << setting.meaning << "\n    "
          << SettingLocation(setting) << "\n";
    }
    out.flush();
    return kCtlOk;
  }
  if (args[1] == "--markdown" && args.size() == 2) {
    out << SettingsMarkdownTable();
    return kCtlOk;
  }
  const bool set = args[1] == "set";
  if (!set && args[1] != "reset") {
    return Usage(err, "unknown settings command \"" + args[1] + "\" (set, reset)");
  }
  // "settings set NAME VALUE" is 4 words and "settings reset NAME" is 3.
  const std::size_t wanted = set ? 4 : 3;
  if (args.size() != wanted) {
    return Usage(err, set ? "\"settings set\" takes NAME VALUE" : "\"settings reset\" takes NAME");
  }
  const Setting* setting = FindSetting(args[2]);
  if (!setting) {
    return Usage(err, "unknown setting \"" + args[2] + "\" ('skyramp-ctl settings' lists them)");
  }
  const SettingChange change = set ? SetSetting(*setting, args[3]) : ResetSetting(*setting);
  // A refused change puts its message on err and returns 1; nothing was written.
  if (!change.done) {
    err << change.message << std::endl;
    return kCtlNoProgram;
  }
  out << change.message << std::endl;
  return kCtlOk;
}

}  // namespace

int RunCtlTool(const std::vector<std::string>& args, const CtlLinks& links, std::ostream& out,
               std::ostream& err) {
  if (args.empty()) {
    return Usage(err, "a command is missing");
  }
  if (const auto answered = cli::AnswerStandardOption("skyramp-ctl", kUsage, args, out)) {
    return *answered;
  }
  if (args[0] == "get" || args[0] == "list") {
    if (args.size() > 1) {
      return Usage(err, "\"" + args[0] + "\" takes no argument");
    }
    return ShowLevels(args[0] == "list", links, out, err);
  }
  if (args[0] == "settings") {
    return RunSettings(args, out, err);
  }
  const Command* command = nullptr;
  // The command names are distinct, so at most one entry matches.
  for (const Command& known : kCommands) {
    if (args[0] == known.name) {
      command = &known;
    }
  }
  if (!command) {
    return Usage(err, cli::LooksLikeOption(args[0]) ? "unknown option '" + args[0] + "'"
                                                    : "unknown command \"" + args[0] + "\"");
  }
  const Argument argument = ReadArgument(*command, args, err);
  if (argument.exit_code != kCtlOk) {
    return argument.exit_code;
  }
  if (command->message == 0) {
    return RunCompanion(argument.value, out, err);
  }
  // The check runs only when links.acpi is present; without it, the level is sent unchecked.
  // Dereferencing value is sound here because both level-checked rows have required set.
  if (command->level_checked && links.acpi) {
    // A level the board does not have is refused here, before anything is sent.
    const BoardLevels levels = ReadBoardLevels(*links.acpi);
    if (!levels.problem.empty()) {
      err << "skyramp-ctl: the board's levels cannot be read: " << levels.problem << std::endl;
      return kCtlNoProgram;
    }
    // The comparison is unsigned, so "-1" (0xFFFFFFFF) is refused and printed as -1. With 4
    // levels, 4 is refused with the range "0 to 3".
    if (*argument.value >= levels.names.size()) {
      err << "skyramp-ctl: " << static_cast<std::int32_t>(*argument.value)
          << " is not one of the board's levels (0 to " << levels.names.size() - 1
          << "; 'skyramp-ctl list' names them); nothing was sent" << std::endl;
      return kCtlNoProgram;
    }
  }

  // The window is looked up only after every argument check has passed. When it is not found, the
  // command fails with exit status 1 and no message is sent.
  const HWND program = platform::FindWindowW(kMainFormClass, kMainFormCaption);
  if (!platform::IsWindowHandle(program)) {
    err << "skyramp-ctl: no Skyramp window found (class TMainForm, caption Skyramp); is "
           "skyramp running on this display?"
        << std::endl;
    return kCtlNoProgram;
  }
  // The table's defaults are used unless an argument was given. For example, "power 4" sends
  // wParam 4 with lParam 0, and "show-level 2" sends MESSAGE_TAG with lParam 2.
  WPARAM wparam = command->wparam;
  std::uint32_t lparam = command->lparam;
  if (argument.value) {
    (command->to_wparam ? wparam : lparam) = *argument.value;
  }
  // Only show-level posts, so every other command returns after the program has handled its
  // message. The message's result is not used.
  if (command->post) {
    platform::PostMessageW(program, command->message, wparam, static_cast<LPARAM>(lparam));
  } else {
    platform::SendMessageW(program, command->message, wparam, static_cast<LPARAM>(lparam));
  }
  return kCtlOk;
}

}  // namespace tools
