/*
 * Decides before start whether the program ends at once and with which status. Command-line
 * arguments go first to the shared standard options, and anything they leave is refused. The
 * display check can be skipped through an environment variable; otherwise it asks the current
 * window system.
 */
#include "app/ProgramOptions.h"

#include <cstdlib>
#include <string_view>

#include "platform/user32/window_system.h"
#include "shared/cli/standard_options.h"

namespace skyramp {
namespace {

// The text that cli::AnswerStandardOption prints for the help option; its exit statuses must stay
// in step with what CheckProgramCommandLine, CheckDisplay and RunSkyramp return.
constexpr std::string_view kHelp =
    "Usage: skyramp [--help] [--version]\n"
    "Switches the board's performance level with one touch and shows the new level.\n"
    "\n"
    "Skyramp runs without a window of its own until it is asked to close. It changes the\n"
    "level on a hot key (Alt+Shift+A, B and C select levels 0, 1 and 2 unless the settings\n"
    "say otherwise), on the push switch of the companion PC case, and on requests of other\n"
    "programs (skyramp-ctl); it writes the level into the board's firmware item and shows\n"
    "the level's name and gauge as an overlay in the middle of the screen for about four\n"
    "seconds (or as a desktop notification in toast mode). One instance runs per session.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Settings (hot keys, backend, toast mode, board file, HID transport, sensor root) are\n"
    "listed and changed with 'skyramp-ctl settings'. The program needs an X display\n"
    "($DISPLAY); SKYRAMP_WINDOW_SYSTEM=headless runs it without one, for tests.\n"
    "\n"
    "Exit status: 0 when it was asked to close, and also when another instance runs already\n"
    "(it says so); 1 without a display; 2 for a wrong command line.\n";

}  // namespace

std::optional<int> CheckProgramCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err) {
  // Any status from the standard options is returned unchanged; the rest is checked only when they
  // give none.
  if (const auto answered = cli::AnswerStandardOption("skyramp", kHelp, args, out)) {
    return answered;
  }
  if (args.empty()) {
    return std::nullopt;
  }
  // Only the first argument is named. With {"--verbose", "x"}, the message is about '--verbose' as
  // an unknown option, if cli::LooksLikeOption accepts it; with {"x"}, it is about an unexpected
  // argument.
  const std::string problem = cli::LooksLikeOption(args[0])
                                  ? "unknown option '" + args[0] + "'"
                                  : "unexpected argument '" + args[0] + "'";
  return cli::UsageError("skyramp", problem, err);
}

std::optional<int> CheckDisplay(std::ostream& err) {
  // Checked before the window system is asked, so an explicit headless request never produces this
  // error.
  const char* forced = std::getenv("SKYRAMP_WINDOW_SYSTEM");
  if (forced && std::string_view(forced) == "headless") {
    return std::nullopt;
  }
  // A Wayland or X display, or a Wayland desktop that shows the levels as notifications.
  const platform::WindowSystem& windows = platform::CurrentWindowSystem();
  // The error below is reached only when the window system reports the kind "headless" and also
  // reports that it shows overlays.
  if (windows.Kind() != "headless" || !windows.ShowsOverlays()) {
    return std::nullopt;
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // For the wording, a set DISPLAY wins over WAYLAND_DISPLAY, and an empty value counts as unset.
  if (display && *display) {
    err << "skyramp: the X display \"" << display
        << "\" cannot be opened; Skyramp needs a graphical session to show the levels.\n";
  } else if (wayland && *wayland) {
    err << "skyramp: the Wayland display \"" << wayland
        << "\" does not answer and no X display is set; Skyramp needs a graphical session to "
           "show the levels.\n";
  } else {
    err << "skyramp: no display (neither WAYLAND_DISPLAY nor DISPLAY is set); Skyramp needs a "
           "graphical session to show the levels.\nStart it from your desktop session, or at "
           "login with 'systemctl --user enable skyramp.service'.\n";
  }
  return 1;
}

}  // namespace skyramp
