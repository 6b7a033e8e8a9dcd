// The host program run on the test's machine root: the main job's steps
// succeed and print what the spooler holds, and failures exit non-zero
// with one line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "model_printer.h"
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

  // Writes a file below the machine root's folder; answers its host path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(root()) / "documents" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The checker's summary counts records of an opcode ("32:1": one image).
  static bool HasRecords(const std::string& output, const std::string& count) {
    return output.find("[" + count) != std::string::npos || output.find(" " + count) != std::string::npos;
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

// A PNG file claiming the given size, with no pixels.
std::string PngHeader(uint32_t width, uint32_t height) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto crc32 = [](const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  };
  auto chunk = [&](const std::string& kind_and_data) {
    return be32(static_cast<uint32_t>(kind_and_data.size() - 4)) + kind_and_data + be32(crc32(kind_and_data));
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) + chunk("IDAT") +
         chunk("IEND");
}

TEST_F(HostTest, DocumentsAreRefusedWithTheirLineNumber) {
  ASSERT_EQ(Host("init").exit_code, 0);
  WriteFile("not.png", "plain text");
  WriteFile("huge.png", PngHeader(20000, 20000));
  std::string pages;
  for (int i = 0; i < 1001; ++i) pages += "page\n";
  struct Case {
    const char* name;
    std::string document;
    std::string message;  // what the one line holds
  };
  const Case cases[] = {
      {"unknown element", "page\n# a comment\ncircle 10 10 5\n", "line 3: unknown element \"circle\""},
      {"drawing before a page", "line 0 0 10 10\npage\n", "line 1: drawing comes after a \"page\" line"},
      {"odd coordinates", "page\nline 0 0 10\n", "line 2: line takes at least 2 points"},
      {"unpaired coordinates", "page\npolygon 0 0 10 10 20 20 5\n", "line 2: coordinates come in pairs"},
      {"not a number", "page\nrect 0 0 x 10\n", "line 2: \"x\" is not a number"},
      {"exponent", "page\nrect 0 0 1e3 10\n", "line 2: \"1e3\" is not a number"},
      {"beyond the page", "page\nline 0 0 99999 10\n", "line 2: coordinate 99999 is outside"},
      {"empty box", "page\n\nrect 0 0 0 10\n", "line 3: a box needs a width and a height above 0"},
      {"colour", "page\npen 1 red\n", "line 2: \"red\" is not a colour"},
      {"pen width", "page\npen 1000 #000000\n", "line 2: pen width 1000 is outside"},
      {"curve points", "page\nbezier 0 0 1 1 2 2\n", "line 2: bezier takes a start point and three points"},
      {"open quote", "page\nimage \"a b.png 0 0 10 10\n", "line 2: a quoted word has no closing quote"},
      {"missing image", "page\nimage gone.png 0 0 10 10\n", "line 2: cannot read"},
      {"not a PNG", "page\nimage not.png 0 0 10 10\n", "not.png is not a PNG image"},
      {"image too large", "page\nimage huge.png 0 0 10 10\n", "an image of 20000 x 20000 pixels is beyond the limit"},
      {"text without text", "page\ntext 10 10 12\n", "line 2: text takes X Y SIZE TEXT"},
      {"too many pages", pages, "line 1001: more than 1000 pages"},
      {"no page", "# nothing\n", "the document has no page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile("case.hdoc", c.document);
    HostRun run = Host("print Nowhere --document '" + path + "'");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("case.hdoc"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
  // A document that cannot be read, and pages asked of a document.
  EXPECT_EQ(Host("print Nowhere --document '" + root() + "/documents/none.hdoc'").exit_code, 1);
  const std::string fine = WriteFile("fine.hdoc", "page\n");
  HostRun both = Host("print Nowhere --document '" + fine + "' --pages 2");
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_NE(both.output.find("a document brings its own pages"), std::string::npos) << both.output;
}

TEST_F(HostTest, PrintsDocumentsOfImagesAndDrawings) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);

  // The sample document: an image record, path records of fills and
  // strokes, on two pages, in a job the checker passes.
  HostRun sample = Host("print Office --document '" + tqdx::testkit::ModelDataPath("samples/office_sample.hdoc") + "'");
  ASSERT_EQ(sample.exit_code, 0) << sample.output;
  EXPECT_NE(sample.output.find("2 page(s)"), std::string::npos) << sample.output;
  EXPECT_TRUE(HasRecords(sample.output, "32:1")) << sample.output;
  EXPECT_TRUE(HasRecords(sample.output, "17:")) << sample.output;
  EXPECT_TRUE(HasRecords(sample.output, "18:")) << sample.output;
  EXPECT_TRUE(HasLine(sample.output, "valid", "valid")) << sample.output;

  // An image in a folder with a blank in its name, placed twice; a text
  // element is reported and left out.
  std::ifstream picture(tqdx::testkit::ModelDataPath("samples/landscape.png"), std::ios::binary);
  WriteFile("my pictures/land.png", std::string(std::istreambuf_iterator<char>(picture), {}));
  const std::string path = WriteFile("mine.hdoc",
                                     "page\nimage \"my pictures/land.png\" 10 10 100 60\n"
                                     "text 10 100 12 Hello\npage\nimage \"my pictures/land.png\" 10 10 50 30\n"
                                     "fill #00FF00\npolygon 0 0 50 0 25 40\n");
  HostRun mine = Host("print Office --job-id 2 --document '" + path + "'");
  ASSERT_EQ(mine.exit_code, 0) << mine.output;
  EXPECT_NE(mine.output.find("mine.hdoc line 3: text is not supported yet"), std::string::npos) << mine.output;
  EXPECT_TRUE(HasRecords(mine.output, "32:2")) << mine.output;
  EXPECT_TRUE(HasLine(mine.output, "valid", "valid")) << mine.output;
}

}  // namespace
