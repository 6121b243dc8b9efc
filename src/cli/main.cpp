// kvtc: the batch interface of KVT.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"

using namespace kvt::cli;

namespace {

// Prints each entry of verbs() in table order as "kvtc MODULE VERB usage"; main sends this to
// standard error when there are no arguments and to standard output for --help.
void printHelp(std::ostream& os) {
  os << "KVT " KVT_VERSION_TEXT
        " - engineering-survey data workbench, batch interface\n\n"
        "usage: kvtc MODULE VERB [options] FILE     (FILE - reads standard input)\n"
        "       kvtc --help | --version\n\n"
        "verbs:\n";
  for (const Verb& v : verbs())
    os << "  kvtc " << v.module << ' ' << v.verb << ' ' << v.usage << '\n';
  os << "\nReport lines go to standard output; --table prints only the result table as\n"
        "comma-separated lines under one header line.\n"
        "Exit status: 0 success, 1 computation failed, 2 usage or input error.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  installOutputGuard();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without arguments the help is a usage error, so it goes to standard error and standard output
  // stays empty.
  if (args.empty()) {
    printHelp(std::cerr);
    return exitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    printHelp(std::cout);
    return finishOutput("kvtc");
  }
  if (args[0] == "--version") {
    std::cout << "kvtc " KVT_VERSION_TEXT "\n";
    return finishOutput("kvtc");
  }
  if (args.size() < 2) {
    std::cerr << "kvtc: missing verb after " << args[0] << " (see kvtc --help)\n";
    return exitUsage;
  }
  for (const Verb& v : verbs()) {
    if (args[0] == v.module && args[1] == v.verb) {
      // A --help anywhere after MODULE VERB prints that verb's help instead of running it, even
      // beside other options or as an option's value.
      if (std::find(args.begin() + 2, args.end(), "--help") != args.end()) {
        std::cout << verbHelp(v);
        return finishOutput("kvtc");
      }
      const std::string who = std::string("kvtc ") + v.module + " " + v.verb;
      int status = exitOk;
      try {
        status = v.run(std::vector<std::string>(args.begin() + 2, args.end()));
      } catch (const UsageError& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitUsage;
      } catch (const std::exception& e) {
        std::cerr << who << ": " << e.what() << '\n';
        status = exitFailed;
      }
      // What was written stays written; a refused or failed output makes a success a failure.
      const int output = finishOutput(who);
      // A failed verb keeps its own status; only a successful run takes its status from
      // finishOutput.
      return status != exitOk ? status : output;
    }
  }
  std::cerr << "kvtc: unknown command: " << args[0] << ' ' << args[1] << " (see kvtc --help)\n";
  return exitUsage;
}
