// tqdxhost: the spooler's side of a machine root, from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "host_device.h"
#include "host_remote.h"

namespace tqdx::host {
// These declarations let kCommands take the functions' addresses. Name, namespace and parameter
// list must match the definitions, such as RunPrint's in host_print.cpp, or the program does not
// link.
int RunCapabilities(const std::vector<std::string>& words);
int RunPrint(const std::vector<std::string>& words);
int RunSheet(const std::vector<std::string>& words);
}  // namespace tqdx::host

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The add-connection line
// looks out of column here because each doubled backslash prints as one: the user sees
// \\SERVER\QUEUE. Nothing ties this text to kCommands, so a changed command or option has to be
// edited here by hand as well.
constexpr const char* kUsage =
    "usage: tqdxhost COMMAND [arguments]\n"
    "  init                                   create the machine root\n"
    "  install-plugin job-merge|preview       install a companion utility on the machine (the mark\n"
    "                                         its installer leaves, which the driver looks for)\n"
    "  install-driver [--data DIR] [--lib-dir DIR] [--language CODE]\n"
    "                                         install the driver package (the driver of each of\n"
    "                                         its models); a second install upgrades the printers\n"
    "                                         on the drivers; --language gm installs them with\n"
    "                                         the German user interface\n"
    "  add-printer NAME [--port PORT] [--driver NAME] [--data DIR] [--install-ini FILE]\n"
    "                                         add a printer (port LPT1:, the package's first driver\n"
    "                                         unless --driver names another model's), then\n"
    "                                         merge the sections of the installer ini FILE into the\n"
    "                                         system's TQDX.ini; the driver initialises it and gives\n"
    "                                         its default DEVMODE\n"
    "  add-connection \\\\SERVER\\QUEUE           connect to a print server's printer\n"
    "  remove-printer NAME                    delete a printer or a connection\n"
    "  list                                   printers and connections with driver and port\n"
    "  show NAME                              a printer, its driver files, printer data and\n"
    "                                         the driver's settings-ini section for it, its\n"
    "                                         remote-configuration state and the plug-ins listed\n"
    "                                         for its driver\n"
    "  document-properties NAME [--set FIELD=VALUE]... [--in FILE] [--out FILE] [--ask-device]\n"
    "                                         the printer's document settings as an application gets\n"
    "                                         them, with fields changed, from or into a DEVMODE file;\n"
    "                                         --ask-device sends the common-area request that has the\n"
    "                                         driver ask the device and shows what that left\n"
    "  device NAME --script FILE              script what the printer's device answers to the\n"
    "                                         driver's bidirectional query, one statement a line:\n"
    "                                           model \"TEXT\"   address TEXT   option CODE\n"
    "                                           tray CODE [paper N] [type N] [attribute N]\n"
    "                                           memory BYTES   memory-type N   two-colour N\n"
    "                                           system-version HEX...   emulation-version HEX...\n"
    "                                           other \"TEXT\"   media CODE \"NAME\" [charset N]\n"
    "                                           item CODE HEX...   class-item CODE HEX...\n"
    "                                           claim [class] CODE SIZE   answer [class] CODE VALUE\n"
    "                                           fail connect|no-ok|model-name\n"
    "                                           fail query|class-query [error N]\n"
    "                                           fail class-size error N\n"
    "                                           leave-error N\n"
    "  remote-server --script FILE            script the configuration server that remote\n"
    "                                         configuration reaches, one statement a line, and make\n"
    "                                         this machine a terminal server with it switched on:\n"
    "                                           type N   printer \"NAME\"   drive C:\\FOLDER\n"
    "                                           os MAJOR MINOR [build N] [platform N]\n"
    "                                           data NAME dword N|binary HEX...|text \"TEXT\"\n"
    "                                           devmode HEX...   devmode-file FILE   devmode-size N\n"
    "                                           answer ZXFUNCTION N\n"
    "  capabilities NAME [--devmode FILE]     what an application learns of the printer through\n"
    "                                         DeviceCapabilities, every index, for the printer's own\n"
    "                                         settings or a DEVMODE file's\n"
    "  print NAME [--document FILE] [--text FILE] [--pages N] [--output-dir C:\\DIR] [--job-id ID]\n"
    "                                         print a host document, a plain-text file or N blank\n"
    "                                         pages (default 1) through the driver and check the\n"
    "                                         job file (default folder C:\\TQDXJobs)\n"
    "  sheet NAME --document|--printer [--script FILE] [--snapshot DIR]\n"
    "                                         open the printer's document or device property sheet,\n"
    "                                         run the script's steps on it and show its result, the\n"
    "                                         message boxes, help and shell calls and changed settings;\n"
    "                                         --snapshot writes PNG pictures of the window into DIR\n"
    "                                         (snapshot steps, and final.png when the script ends)\n"
    "The machine root is $TQDX_MACHINE_ROOT, else $HOME/.tqdx-machine.\n";

// One row of the dispatch table: main matches the name and hands the remaining words to the
// function.
struct Command {
  // Compared with strcmp, so it must not be null and matches only in exactly this spelling and
  // case.
  const char* name;
  // Gets the words after the command name, without the program or the command itself. What it
  // returns becomes the exit status of the process; a failure may also be reported by throwing.
  int (*run)(const std::vector<std::string>&);
};

// A command can be reached only through a row here. main takes the first row whose name matches,
// so a second row with the same name would never run. The loop takes its bounds from the array, so
// no end marker is needed.
constexpr Command kCommands[] = {
    {"init", tqdx::host::RunInit},
    {"install-plugin", tqdx::host::RunInstallPlugin},
    {"install-driver", tqdx::host::RunInstallDriver},
    {"add-printer", tqdx::host::RunAddPrinter},
    {"add-connection", tqdx::host::RunAddConnection},
    {"remove-printer", tqdx::host::RunRemovePrinter},
    {"list", tqdx::host::RunList},
    {"show", tqdx::host::RunShow},
    {"document-properties", tqdx::host::RunDocumentProperties},
    {"device", tqdx::host::RunDevice},
    {"remote-server", tqdx::host::RunRemoteServer},
    {"capabilities", tqdx::host::RunCapabilities},
    {"print", tqdx::host::RunPrint},
    {"sheet", tqdx::host::RunSheet},
};

}  // namespace

// Picks the command by argv[1] and turns its outcome into an exit status: the command's own return
// value, 1 when it throws, 2 when no command or an unknown one is given. For "tqdxhost print
// Office --pages 2" the row "print" runs with the words Office, --pages and 2. The buffering is
// set first because setvbuf must come before any other use of the stream.
int main(int argc, char** argv) {
  // Line by line, so that the lines on stdout and the messages on stderr
  // keep their order when both go to one pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The argc test has to stay first: without arguments argv[1] is no string that strcmp could
  // read.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    // Help that was asked for is normal output; a missing command is a usage error, so its text
    // goes to stderr and does not mix with piped output.
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // argc is at least 2 here, so argv + 2 is at most the end of the arguments; a command given
  // alone gets an empty list.
  std::vector<std::string> words(argv + 2, argv + argc);
  for (const auto& command : kCommands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    // Catching here also ensures that the stack is unwound, which an uncaught exception does not
    // guarantee. RunPrint depends on its destructors: SpoolerJob aborts an unfinished job and
    // OutputFolder puts a changed folder setting back.
    try {
      // A nonzero status can come from here without a message on stderr: RunPrint returns 1 for a
      // held job, whose reason it prints on stdout, and for a job file the checker finds invalid.
      return command.run(words);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tqdxhost %s: %s\n", command.name, error.what());
      return 1;
    }
  }
  // Reached only when no row matched, since a matching row returns from inside the loop on both
  // paths.
  std::fprintf(stderr, "tqdxhost: unknown command \"%s\" (try tqdxhost --help)\n", argv[1]);
  return 2;
}
