// tqdxhost: the spooler's side of a machine root, from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"

namespace tqdx::host {
int RunPrint(const std::vector<std::string>& words);
int RunSheet(const std::vector<std::string>& words);
}  // namespace tqdx::host

namespace {

constexpr const char* kUsage =
    "usage: tqdxhost COMMAND [arguments]\n"
    "  init                                   create the machine root\n"
    "  install-driver [--data DIR] [--lib-dir DIR]\n"
    "                                         install the driver package\n"
    "  add-printer NAME [--port PORT] [--driver NAME] [--data DIR]\n"
    "                                         add a printer (port LPT1:, the package's driver)\n"
    "  remove-printer NAME                    delete a printer\n"
    "  list                                   printers with driver and port\n"
    "  show NAME                              a printer, its driver files and printer data\n"
    "  document-properties NAME [--set FIELD=VALUE]... [--in FILE] [--out FILE]\n"
    "                                         the printer's document settings as an application gets\n"
    "                                         them, with fields changed, from or into a DEVMODE file\n"
    "  print NAME [--document FILE] [--text FILE] [--pages N] [--output-dir C:\\DIR] [--job-id ID]\n"
    "                                         print a host document, a plain-text file or N blank\n"
    "                                         pages (default 1) through the driver and check the\n"
    "                                         job file (default folder C:\\TQDXJobs)\n"
    "  sheet NAME --document|--printer [--script FILE]\n"
    "                                         open the printer's document or device property sheet,\n"
    "                                         run the script's steps on it and show its result, the\n"
    "                                         message boxes, help and shell calls and changed settings\n"
    "The machine root is $TQDX_MACHINE_ROOT, else $HOME/.tqdx-machine.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"init", tqdx::host::RunInit},
    {"install-driver", tqdx::host::RunInstallDriver},
    {"add-printer", tqdx::host::RunAddPrinter},
    {"remove-printer", tqdx::host::RunRemovePrinter},
    {"list", tqdx::host::RunList},
    {"show", tqdx::host::RunShow},
    {"document-properties", tqdx::host::RunDocumentProperties},
    {"print", tqdx::host::RunPrint},
    {"sheet", tqdx::host::RunSheet},
};

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so that the lines on stdout and the messages on stderr
  // keep their order when both go to one pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  for (const auto& command : kCommands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    try {
      return command.run(words);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tqdxhost %s: %s\n", command.name, error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "tqdxhost: unknown command \"%s\" (try tqdxhost --help)\n", argv[1]);
  return 2;
}
