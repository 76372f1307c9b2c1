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
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/casesim/casesim_link.h"
#include "suite/casesim/serve.h"

namespace {

using platform::casesim_wire::Op;
using platform::casesim_wire::Request;

int Usage() {
  std::fputs(
      "usage: casesim serve [--socket PATH] [--quiet]\n"
      "       casesim [--socket PATH] press|fail-open|fail-close|refuse-set [N]|silent N|\n"
      "               identify TEXT|unplug|plug|status|log|quit\n",
      stderr);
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
      return Usage();
    }
  } else if (command == "silent" && words.size() == 2) {
    request.op = Op::StaySilent;
    if (!ParseCount(words[1], request.count)) {
      return Usage();
    }
  } else if (command == "identify" && words.size() == 2 &&
             words[1].size() <= request.identification.size()) {
    request.op = Op::SetIdentification;
    std::memcpy(request.identification.data(), words[1].data(), words[1].size());
  } else {
    return Usage();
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
  std::string address;
  bool quiet = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--socket" && i + 1 < words.size()) {
      address = words[++i];
    } else if (words[i] == "--quiet") {
      quiet = true;
    } else {
      rest.push_back(words[i]);
    }
  }
  if (rest.empty()) {
    return Usage();
  }
  if (address.empty()) {
    address = platform::CaseSimAddress();
  }
  if (rest[0] == "serve") {
    return rest.size() == 1 ? casesim::Serve(address, quiet) : Usage();
  }
  return Control(address, rest);
}
