// casesim: the simulated case controller as a process, and its control client.
//
//   casesim serve [--socket PATH] [--quiet]    serve one simulated controller until "quit"
//   casesim [--socket PATH] COMMAND           control a running one:
//     press            press the push switch (reported by the next status query)
//     fail-open        fail the next opening of the case
//     fail-close       fail the next closing of the case
//     refuse-set [N]   refuse the next N set-features (1)
//     silent N         ignore the next N get-features
//     identify TEXT    answer the identify command with TEXT (up to 5 characters)
//     unplug, plug     take the controller away, or bring it back
//     status           LEDs, fan, case state, switch and armed failures
//     log              every report received, oldest first
//     quit             end the serving process
//
// The place it serves is SKYRAMP_CASESIM_SOCKET, the registry value "Socket" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\HidLink, or the system's default: on Linux a UNIX socket,
// casesim.sock in the user's runtime folder; on Windows the named pipe
// \\.\pipe\Skyramp-casesim-<the user's SID>.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/casesim/casesim_link.h"
#include "shared/cli/standard_options.h"
#include "suite/casesim/serve.h"

namespace {

using platform::casesim_wire::Op;
using platform::casesim_wire::Request;

constexpr const char* kHelp =
    "Usage: casesim serve [--socket PATH] [--quiet]\n"
    "       casesim [--socket PATH] COMMAND [ARGUMENT]\n"
    "Simulates the companion PC case's controller (a USB HID device: case open/close, blue\n"
    "and red LEDs, fan, push switch) so that Skyramp can be tried and tested without one.\n"
    "'casesim serve' runs one simulated controller until 'casesim quit'; HidLink talks to it\n"
    "when its transport is casesim ('skyramp-ctl settings set hid-transport casesim', or\n"
    "SKYRAMP_HID_TRANSPORT=casesim). The other commands control the running one.\n"
    "\n"
    "Commands:\n"
    "  serve            serve one simulated controller until 'quit'\n"
    "  press            press the push switch (reported by the next status query)\n"
    "  fail-open        fail the next opening of the case\n"
    "  fail-close       fail the next closing of the case\n"
    "  refuse-set [N]   refuse the next N set-feature reports (1 by default)\n"
    "  silent N         ignore the next N get-feature reports\n"
    "  identify TEXT    answer the identify command with TEXT (up to 5 characters)\n"
    "  unplug, plug     take the controller away, or bring it back\n"
    "  status           LEDs, fan, case state, switch and armed failures\n"
    "  log              every report received, oldest first\n"
    "  quit             end the serving process\n"
    "\n"
    "Options:\n"
    "  --socket PATH    serve on or talk to PATH (Linux: a UNIX socket; Windows: a named\n"
    "                   pipe) instead of SKYRAMP_CASESIM_SOCKET, the setting casesim-socket, or\n"
    "                   the default: casesim.sock in the user's runtime folder on Linux,\n"
    "                   \\\\.\\pipe\\Skyramp-casesim-<the user's SID> on Windows\n"
    "  --quiet          (serve) do not print each report received\n"
    "  -h, --help       show this text and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the simulator refused the command, 2 wrong command line or no\n"
    "simulated controller serves the place.\n";

int Usage(const std::string& problem = "wrong command line") {
  std::fprintf(stderr, "casesim: %s\nTry 'casesim --help'.\n", problem.c_str());
  return 2;
}

bool ParseCount(std::string_view text, platform::DWORD& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size();
}

int Control(const std::string& address, const std::vector<std::string>& words) {
  static const std::map<std::string, Op, std::less<>> kSimple{{"press", Op::Press},
                                                              {"fail-open", Op::FailOpening},
                                                              {"fail-close", Op::FailClosing},
                                                              {"unplug", Op::Unplug},
                                                              {"plug", Op::Plug},
                                                              {"status", Op::Status},
                                                              {"log", Op::Log},
                                                              {"quit", Op::Quit}};
  Request request;
  const std::string& command = words[0];
  if (const auto simple = kSimple.find(command); simple != kSimple.end() && words.size() == 1) {
    request.op = simple->second;
  } else if (command == "refuse-set" && words.size() <= 2) {
    request.op = Op::RefuseSetFeatures;
    request.count = 1;
    if (words.size() == 2 && !ParseCount(words[1], request.count)) {
      return Usage("\"" + words[1] + "\" is not a count");
    }
  } else if (command == "silent" && words.size() == 2) {
    request.op = Op::StaySilent;
    if (!ParseCount(words[1], request.count)) {
      return Usage("\"" + words[1] + "\" is not a count");
    }
  } else if (command == "identify" && words.size() == 2 &&
             words[1].size() <= request.identification.size()) {
    request.op = Op::SetIdentification;
    std::memcpy(request.identification.data(), words[1].data(), words[1].size());
  } else {
    return Usage("unknown command \"" + command + "\", or wrong arguments for it");
  }
  const std::unique_ptr<platform::CaseSimConnection> connection =
      platform::ConnectCaseSimAt(address);
  if (!connection) {
    std::fprintf(stderr, "casesim: no simulated case controller of yours serves %s\n",
                 address.c_str());
    return 2;
  }
  const std::optional<platform::casesim_wire::Reply> reply = connection->Exchange(request);
  if (!reply || !reply->done) {
    std::fprintf(stderr, "casesim: %s was refused\n", command.c_str());
    return 1;
  }
  std::fputs(reply->text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (const auto answered = cli::AnswerStandardOption("casesim", kHelp, words, std::cout)) {
    return *answered;
  }
  std::string address;
  bool quiet = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--socket" && i + 1 < words.size()) {
      address = words[++i];
    } else if (words[i] == "--quiet") {
      quiet = true;
    } else if (cli::LooksLikeOption(words[i])) {
      return Usage("unknown option '" + words[i] + "'");
    } else {
      rest.push_back(words[i]);
    }
  }
  if (rest.empty()) {
    return Usage("a command is missing");
  }
  if (address.empty()) {
    address = platform::CaseSimAddress();
  }
  if (rest[0] == "serve") {
    return rest.size() == 1 ? casesim::Serve(address, quiet) : Usage("\"serve\" takes no argument");
  }
  return Control(address, rest);
}
