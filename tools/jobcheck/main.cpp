// tqdxjobcheck [--merge] [--dump] FILE: checks a print-job stream. Exit 0
// when it is valid; 1 with one line "offset N: reason" per error; 2 when the
// arguments are wrong or the file cannot be read. --merge checks the stream
// of a job in job-merge mode; --dump prints the stream readably (the errors
// follow the dump).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "jobcheck/job_checker.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tqdxjobcheck [--merge] [--dump] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tqdx::jobcheck::JobCheckOptions options;
  bool dump = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--merge") {
      options.job_merge = true;
    } else if (arg == "--dump") {
      dump = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage();
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr) return Usage();

  const std::optional<std::vector<uint8_t>> stream = tqdx::jobcheck::ReadJobFile(path);
  if (!stream) {
    std::fprintf(stderr, "tqdxjobcheck: cannot read %s\n", path);
    return 2;
  }

  const tqdx::jobcheck::JobCheckResult result = tqdx::jobcheck::CheckJobStream(*stream, options);
  if (dump) {
    std::fputs(tqdx::jobcheck::DumpJobStream(*stream, options).c_str(), stdout);
  } else {
    for (const auto& error : result.errors) std::printf("%s\n", tqdx::jobcheck::FormatJobCheckError(error).c_str());
  }
  return result.valid() ? 0 : 1;
}
