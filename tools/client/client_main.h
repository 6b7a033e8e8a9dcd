// The command-line frame the constraint DLL's clients share: stdout by
// line, the usage text for a missing or help argument, and a failure's
// text on stderr under the program's name.
#pragma once

#include <string>
#include <vector>

namespace tqdxclient {

// Runs a client's main: without an argument the usage goes to stderr and
// the answer is 2; "--help" or "help" first prints it on stdout and answers
// 0. Otherwise `run` gets the arguments (the printer first) and its answer
// is the exit code; an exception it throws prints as "PROGRAM: text" on
// stderr and answers 2.
int RunClientMain(int argc, char** argv, const char* program, const char* usage,
                  int (*run)(const std::vector<std::string>& words));

}  // namespace tqdxclient
