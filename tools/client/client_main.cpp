#include "client_main.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace tqdxclient {

int RunClientMain(int argc, char** argv, const char* program, const char* usage,
                  int (*run)(const std::vector<std::string>& words)) {
  // Line by line, so that the lines on stdout and the messages on stderr
  // keep their order when both go to one pipe or file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    std::fputs(usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::vector<std::string> words(argv + 1, argv + argc);
  try {
    return run(words);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 2;
  }
}

}  // namespace tqdxclient
