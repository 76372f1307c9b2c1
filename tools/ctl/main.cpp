// skyramp-ctl: Skyramp's window messages from the command line, and the companion window.
#include <iostream>

#include "tools/ctl/ctl_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunCtlTool(args, std::cout, std::cerr);
}
