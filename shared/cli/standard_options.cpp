/*
 * Answers the standard --help and --version options and formats usage errors for the command-line
 * tools. AnswerStandardOption acts only when the argument list is exactly one of those options;
 * any other list is left to the program, which can use LooksLikeOption and UsageError in its own
 * parsing.
 */
#include "shared/cli/standard_options.h"

#include "shared/cli/version.h"

namespace cli {

std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " (Skyramp) ";
  text += kSkyrampVersion;
  text +=
      "\nCopyright (c) 2026 the Skyramp authors.\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

std::optional<int> AnswerStandardOption(std::string_view program, std::string_view help,
                                        const std::vector<std::string>& args, std::ostream& out) {
  // "--help" together with other arguments is not answered here.
  if (args.size() != 1) {
    return std::nullopt;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    out << help;
    out.flush();
    return 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    out << VersionText(program);
    out.flush();
    return 0;
  }
  return std::nullopt;
}

int UsageError(std::string_view program, std::string_view problem, std::ostream& err) {
  err << program << ": " << problem << "\nTry '" << program << " --help'." << std::endl;
  return kUsageError;
}

bool LooksLikeOption(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') {
    return false;
  }
  // A digit after the dash marks a negative number such as "-5"; a lone "-" already failed the
  // length check.
  return !(arg[1] >= '0' && arg[1] <= '9');
}

}  // namespace cli
