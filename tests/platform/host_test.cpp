// The host program run on the test's machine root: the main job's steps
// succeed and print what the spooler holds, and failures exit non-zero
// with one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace {

struct HostRun {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

class HostTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
#ifndef TQDX_HOST_PATH
    GTEST_SKIP() << "the host program's path is not known to this build";
#endif
  }

  // Runs tqdxhost with the arguments (already quoted for the shell); the
  // machine root reaches it through the environment the fixture set.
  static HostRun Host(const std::string& arguments) {
    HostRun run;
#ifdef TQDX_HOST_PATH
    std::string command = std::string("'") + TQDX_HOST_PATH + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)arguments;
#endif
    return run;
  }

  static bool HasLine(const std::string& output, const std::string& start, const std::string& end) {
    size_t pos = 0;
    while (pos < output.size()) {
      size_t eol = output.find('\n', pos);
      if (eol == std::string::npos) eol = output.size();
      std::string line = output.substr(pos, eol - pos);
      pos = eol + 1;
      size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      line = line.substr(first);
      if (line.compare(0, start.size(), start) == 0 && line.size() >= end.size() &&
          line.compare(line.size() - end.size(), end.size(), end) == 0) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(HostTest, MainJobInstallsTheDriverAddsAPrinterAndShowsIt) {
  HostRun init = Host("init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  HostRun install = Host("install-driver");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  EXPECT_TRUE(std::filesystem::exists(HostPath(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\tqdxgr.dll")));
  // Re-running replaces the files and the record.
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  HostRun add = Host("add-printer 'Host Printer' --port IP_10.0.0.20");
  ASSERT_EQ(add.exit_code, 0) << add.output;

  // Values written through the API show up readable.
  std::u16string name = u"Host Printer";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
  DWORD copies = 3;
  std::u16string text = u"Front Desk";
  ASSERT_EQ(SetPrinterDataW(printer, std::u16string(u"Copies").data(), REG_DWORD, reinterpret_cast<LPBYTE>(&copies),
                            sizeof copies),
            ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataW(printer, std::u16string(u"Place").data(), REG_SZ, reinterpret_cast<LPBYTE>(text.data()),
                            static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  BYTE raw[3] = {0xde, 0xad, 0x01};
  ASSERT_EQ(SetPrinterDataW(printer, std::u16string(u"Blob").data(), REG_BINARY, raw, sizeof raw), ERROR_SUCCESS);
  ClosePrinter(printer);

  HostRun list = Host("list");
  ASSERT_EQ(list.exit_code, 0) << list.output;
  EXPECT_TRUE(HasLine(list.output, "Host Printer", "IP_10.0.0.20")) << list.output;

  HostRun show = Host("show 'host printer'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Port:", "IP_10.0.0.20")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Driver file:", "\\x64\\3\\tqdxgr.dll")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Config file:", "\\x64\\3\\tqdxui.dll")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Dependent files:", "\\x64\\3\\tqdxexc.dll")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Copies", "REG_DWORD    3 (0x00000003)")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Place", "REG_SZ       \"Front Desk\"")) << show.output;
  EXPECT_NE(show.output.find("de ad 01"), std::string::npos) << show.output;

  HostRun remove = Host("remove-printer 'Host Printer'");
  ASSERT_EQ(remove.exit_code, 0) << remove.output;
  EXPECT_TRUE(HasLine(Host("list").output, "no printers", "no printers"));
}

TEST_F(HostTest, FailuresExitNonZeroWithOneLine) {
  ASSERT_EQ(Host("init").exit_code, 0);
  const std::string failing[] = {
      "show Nowhere",
      "add-printer 'No Driver Yet'",  // the package's driver is not installed
      "add-printer X --driver 'Unknown Driver'",
      "remove-printer Nowhere",
      "add-printer",
      "list --bogus 1",
      "frobnicate",
  };
  for (const auto& arguments : failing) {
    SCOPED_TRACE(arguments);
    HostRun run = Host(arguments);
    EXPECT_NE(run.exit_code, 0) << run.output;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

}  // namespace
