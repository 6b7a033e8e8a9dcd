// User runs: what a user or administrator does, driven through the built
// host program on a fresh machine root (sheet scripts on the shipped
// layouts and model, document properties, prints), checked by what the
// host prints, what the driver stored and what a print sent.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "jobcheck/job_checker.h"
#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/win32.h"
#include "../platform/program_run.h"

namespace tqdx::test {

class UserRunTest : public MachineRootTest {
 protected:
  // The driver of the family's colour model, as the package installs it.
  static constexpr const char* kColourModelDriver = "TQDX Office 7500C";

  void SetUp() override {
    MachineRootTest::SetUp();
#ifndef TQDX_HOST_PATH
    GTEST_SKIP() << "the host program's path is not known to this build";
#endif
  }

  // Runs tqdxhost with the arguments (already quoted for the shell).
  static ProgramRun Host(const std::string& arguments) {
#ifdef TQDX_HOST_PATH
    return RunProgram(TQDX_HOST_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }

  // Runs a set-up step with tqdxhost: once per machine state and
  // arguments in the process (see RunSetUpStep).
  static ProgramRun SetUpHost(const std::string& arguments) {
#ifdef TQDX_HOST_PATH
    return RunSetUpStep(TQDX_HOST_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }

  // Runs the settings-API client (tqdxapi) or the constraint-API client
  // (tqdxpjl) with the arguments (already quoted for the shell), as an
  // outside program runs against an installed printer.
  static ProgramRun Api(const std::string& arguments) {
#ifdef TQDX_API_PATH
    return RunProgram(TQDX_API_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }
  static ProgramRun Pjl(const std::string& arguments) {
#ifdef TQDX_PJL_PATH
    return RunProgram(TQDX_PJL_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }

  // Sets the user's country (iCountry; none: the locale's, United States)
  // for printers added after it: the country decides the unit a fresh
  // printer shows and the paper it takes.
  static void SetCountry(const char16_t* country) {
    HKEY international = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Control Panel\\International", &international), ERROR_SUCCESS);
    if (country != nullptr) {
      const std::u16string text = country;
      ASSERT_EQ(RegSetValueExW(international, u"iCountry", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
                ERROR_SUCCESS);
    } else {
      RegDeleteValueW(international, u"iCountry");
    }
    RegCloseKey(international);
  }

  // The number after "FIELD " on the first (or last) line of the output
  // that starts with `start`, as the clients print records; none when there
  // is no such line or field.
  static std::optional<long> NumberField(const std::string& output, const std::string& start,
                                         const std::string& field, bool last = false) {
    std::istringstream lines(output);
    std::optional<long> found;
    const std::regex pattern("[ ,]" + field + " (-?[0-9]+)");
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) != 0) continue;
      std::smatch match;
      if (!std::regex_search(line, match, pattern)) continue;
      found = std::stol(match[1]);
      if (!last) break;
    }
    return found;
  }

  // A shipped file of the source tree ("data/scripts/a5_sheet.script").
  static std::string Shipped(const std::string& relative) {
#ifdef TQDX_SOURCE_DIR
    return std::string(TQDX_SOURCE_DIR) + "/" + relative;
#else
    return relative;
#endif
  }

  // Quotes a text for the shell.
  static std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }

  // Writes a file below the test's machine root; answers its host path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(root()) / "documents" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Reads a host file whole ("" when it cannot be read).
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // A text file's text as UTF-8: UTF-16LE after its byte-order mark (as the
  // driver writes its ini files), else the bytes as they are.
  static std::string FileText(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return bytes;
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return standin::Utf16ToUtf8(wide);
  }
  static std::string ReadText(const std::string& path) { return FileText(ReadFile(path)); }

  // A DWORD value of the machine's registry (HKEY_LOCAL_MACHINE), as an
  // installer leaves it: the install marks of the plug-ins the driver
  // looks for.
  static void SetMachineValue(const char16_t* key_path, const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key_path, &key), ERROR_SUCCESS);
    const LONG result =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS);
  }
  // The job-merge plug-in installed on this machine.
  static void InstallJobMergePlugin() {
    SetMachineValue(u"Software\\ORVEX\\Quillbend\\Jobclasp", u"INSTALL_COUNT", 1);
  }
  // The printer's device scripted by `script` (the shipped office device
  // when empty: its duplex unit and hard disk among its options) and asked
  // through the document properties, which record what it reported.
  static void ReportDevice(const std::string& printer, const std::string& script = "") {
    const std::string device = script.empty() ? Shipped("data/scripts/office_device.script") : script;
    const ProgramRun scripted = SetUpHost("device " + Quoted(printer) + " --script " + Quoted(device));
    ASSERT_EQ(scripted.exit_code, 0) << scripted.output;
    const ProgramRun asked = SetUpHost("document-properties " + Quoted(printer) + " --ask-device");
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
  }

  // The colour office printer's shipped device reported for `printer`,
  // leaving out each of `dropped` (whole lines of the script, e.g. the
  // option line of a unit), so a run compares a printer with and without it.
  void ReportColourDeviceWithout(const std::string& printer, const std::vector<std::string>& dropped) const {
    std::string script = ReadText(Shipped("data/scripts/colour_device.script"));
    for (const std::string& line : dropped) {
      const size_t at = script.find(line);
      ASSERT_NE(at, std::string::npos) << line << script;
      script.erase(at, line.size());
    }
    ReportDevice(printer, WriteFile("device.script", script));
  }

  // The machine's init, the package's driver and a printer added with the
  // given add-printer arguments after the quoted name; with `sample_ini`
  // the main job's installer ini gives it its presets and quality sets.
  void AddPrinter(const std::string& name, bool sample_ini = true, const std::string& more = "") {
    InstallPackage();
    if (HasFatalFailure()) return;
    AddInstalledPrinter(name, sample_ini, more);
  }

  // The same printer of the family's colour model, the package's second
  // driver: its description makes it a colour machine, so its sheets show
  // the colour pages.
  void AddColourPrinter(const std::string& name) {
    InstallPackage();
    if (HasFatalFailure()) return;
    AddInstalledPrinter(name, true, "--driver " + Quoted(kColourModelDriver));
  }

  // A printer of the colour model added beside the printers the test has:
  // its device sheet is opened once, as a second printer's first opening
  // asks once to check the options.
  void AddColourPrinterBeside(const std::string& name) {
    AddInstalledPrinter(name, true, "--driver " + Quoted(kColourModelDriver));
    if (HasFatalFailure()) return;
    const ProgramRun first = SetUpSheet(name, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // The machine's init and the package's driver.
  void InstallPackage() {
    ProgramRun init = SetUpHost("init");
    ASSERT_EQ(init.exit_code, 0) << init.output;
    ProgramRun install = SetUpHost("install-driver");
    ASSERT_EQ(install.exit_code, 0) << install.output;
  }

  void AddInstalledPrinter(const std::string& name, bool sample_ini, const std::string& more) {
    std::string arguments = "add-printer " + Quoted(name);
    if (sample_ini) arguments += " --install-ini " + Quoted(Shipped("data/samples/install/TQDX.ini"));
    if (!more.empty()) arguments += " " + more;
    ProgramRun add = SetUpHost(arguments);
    ASSERT_EQ(add.exit_code, 0) << add.output;
  }

  // Runs a sheet of the printer (`--document` or `--printer`) with the
  // script's text, written to a file of the given name.
  ProgramRun Sheet(const std::string& printer, const std::string& kind, const std::string& script,
                   const std::string& file = "steps.script") const {
    return Host("sheet " + Quoted(printer) + " " + kind + " --script " + Quoted(WriteFile(file, script)));
  }

  // A sheet run that belongs to a test's set-up, run once per machine
  // state in the process (see SetUpHost).
  ProgramRun SetUpSheet(const std::string& printer, const std::string& kind, const std::string& script,
                        const std::string& file = "steps.script") const {
    return SetUpHost("sheet " + Quoted(printer) + " " + kind + " --script " + Quoted(WriteFile(file, script)));
  }

  // The quoted entries of the list the settings API client prints for a
  // capability ("CAP_X (n): 2 entries: \"a\", \"b\"", "... 1 entry: \"a\"").
  static std::vector<std::string> CapabilityNames(const std::string& output, const std::string& capability) {
    std::vector<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(capability + " (", 0) != 0) continue;
      const size_t count = line.find(" entr");
      const size_t colon = count == std::string::npos ? count : line.find(": ", count);
      if (colon == std::string::npos) break;
      const std::string list = line.substr(colon);
      const std::regex quoted("\"([^\"]*)\"");
      for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
      }
      break;
    }
    return names;
  }

  // A line of the output that, without its leading blanks, starts with
  // `start` and ends with `end`.
  static bool HasLine(const std::string& output, const std::string& start, const std::string& end = "") {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      line = line.substr(first);
      if (line.compare(0, start.size(), start) == 0 && line.size() >= end.size() &&
          line.compare(line.size() - end.size(), end.size(), end) == 0) {
        return true;
      }
    }
    return false;
  }

  // The lines a sheet script's "text ID" step printed for the control (its
  // first such step), without their indent; empty when there is none.
  static std::vector<std::string> ControlTextLines(const std::string& output, int control_id) {
    std::vector<std::string> lines;
    const size_t start = output.find("text of control " + std::to_string(control_id) + ":\n");
    if (start == std::string::npos) return lines;
    size_t at = output.find('\n', start);
    while (at != std::string::npos && output.compare(at + 1, 2, "  ") == 0) {
      const size_t end = output.find('\n', at + 1);
      const std::string line = output.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      const size_t first = line.find_first_not_of(' ');
      lines.push_back(first == std::string::npos ? std::string() : line.substr(first));
      at = end;
    }
    return lines;
  }

  // The lines of the sheet's "settings changed:" list ("name: old -> new"),
  // empty when it says none.
  static std::vector<std::string> ChangedSettings(const std::string& output) {
    std::vector<std::string> changed;
    const size_t at = output.find("settings changed:\n");
    if (at == std::string::npos) return changed;
    std::istringstream lines(output.substr(at + 18));
    std::string line;
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) changed.push_back(line.substr(2));
    return changed;
  }

  // The job file a print run names ("job file: C:\... (HOST PATH)").
  static std::string JobFileOf(const std::string& output) {
    const size_t at = output.find("job file: ");
    if (at == std::string::npos) return {};
    const size_t open = output.find(" (", at);
    const size_t close = output.find(")\n", open);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : output.substr(open + 2, close - open - 2);
  }

  // The job checker's dump of a job file, line by line ("" when it cannot
  // be read).
  static std::string JobDump(const std::string& job_file) {
    const std::optional<std::vector<uint8_t>> stream = jobcheck::ReadJobFile(job_file);
    return stream ? jobcheck::DumpJobStream(*stream, jobcheck::JobCheckOptions{}) : std::string();
  }

  // The "@PJL SET KEY = VALUE" commands of a job's header, in order, each
  // cut after its value.
  static std::vector<std::string> PjlSets(const std::string& job_file) {
    std::vector<std::string> sets;
    std::istringstream lines(JobDump(job_file));
    for (std::string line; std::getline(lines, line);) {
      size_t at = 0;
      while ((at = line.find("@PJL SET ", at)) != std::string::npos) {
        const size_t equals = line.find(" = ", at);
        if (equals == std::string::npos) break;
        size_t end = line.find_first_of(" \n\\", equals + 3);
        if (end == std::string::npos) end = line.size();
        sets.push_back(line.substr(at, end - at));
        at = end;
      }
    }
    return sets;
  }

  // Prints one blank page on the printer and answers its header's sets.
  std::vector<std::string> PrintSets(const std::string& printer) const {
    const ProgramRun print = Host("print " + Quoted(printer) + " --pages 1");
    EXPECT_EQ(print.exit_code, 0) << print.output;
    return PjlSets(JobFileOf(print.output));
  }

  // Checks a sheet run's "settings changed" list: every line of changed
  // is in it, and no setting named in unchanged is.
  static void ExpectChanges(const std::string& output, const std::vector<std::string>& changed,
                            const std::vector<std::string>& unchanged) {
    const std::vector<std::string> lines = ChangedSettings(output);
    for (const std::string& line : changed) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << output;
    }
    for (const std::string& name : unchanged) {
      for (const std::string& line : lines) EXPECT_NE(line.rfind(name + ":", 0), 0u) << output;
    }
  }

  // Prints one blank page and checks its header: every set of sent is in
  // it, and no key of not_sent appears.
  void ExpectPrinted(const std::string& printer, const std::vector<std::string>& sent,
                     const std::vector<std::string>& not_sent) const {
    const std::vector<std::string> sets = PrintSets(printer);
    std::string header;
    for (const std::string& set : sets) header += set + "\n";
    for (const std::string& set : sent) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set << "\n" << header;
    }
    for (const std::string& key : not_sent) EXPECT_EQ(header.find(key), std::string::npos) << header;
  }
};

// User runs on the main job's printer, added with the sample installer ini;
// a table's case may start again on a fresh machine root.
class OfficePrinterRunTest : public UserRunTest {
 protected:
  static constexpr const char* kOfficePrinter = "TQDX Office 1";

  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kOfficePrinter);
  }

  // A table's next case on a printer of its own: a fresh machine root.
  void StartAgain() {
    TearDown();
    SetUp();
  }

  ProgramRun Document(const std::string& script) const { return Sheet(kOfficePrinter, "--document", script); }
  ProgramRun Device(const std::string& script) const { return Sheet(kOfficePrinter, "--printer", script); }
};

}  // namespace tqdx::test
