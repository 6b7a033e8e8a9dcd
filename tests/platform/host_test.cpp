// The host program run on the test's machine root: the main job's steps
// succeed and print what the spooler holds, documents and plain-text files
// print into jobs the checker passes, and failures exit non-zero with one
// line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_printer.h"
#include "program_run.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace {

using HostRun = tqdx::test::ProgramRun;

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
#ifdef TQDX_HOST_PATH
    return tqdx::test::RunProgram(TQDX_HOST_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }

  // Writes a file below the machine root's folder; answers its host path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = std::filesystem::path(root()) / "documents" / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The count of a kind of record in the checker's summary ("..., 137
  // record(s) [path 3, line path 18, image 1, ...]"); -1 when the summary
  // names no such record.
  static long RecordCount(const std::string& output, const std::string& kind) {
    const size_t list = output.find(" record(s) [");
    if (list == std::string::npos) return -1;
    const size_t end = output.find(']', list);
    std::string items = output.substr(list + 12, end == std::string::npos ? std::string::npos : end - list - 12);
    size_t at = 0;
    while (at <= items.size()) {
      size_t comma = items.find(", ", at);
      if (comma == std::string::npos) comma = items.size();
      const std::string item = items.substr(at, comma - at);
      const size_t blank = item.rfind(' ');
      if (blank != std::string::npos && item.substr(0, blank) == kind) return std::stol(item.substr(blank + 1));
      at = comma + 2;
    }
    return -1;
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
  // The package holds every file its driver record names.
  EXPECT_EQ(install.output.find("note:"), std::string::npos) << install.output;
  EXPECT_TRUE(std::filesystem::exists(HostPath(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDXUS.CHM")));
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
      "add-printer X --install-ini /nonexistent/TQDX.ini",
      "add-connection NotAServer",
      "add-connection '\\\\Srv\\Nowhere'",
      "remove-printer '\\\\Srv\\Nowhere'",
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
  // A PNG header followed by a hole: a file just above the size the host
  // reads, taking no room on the disk.
  std::filesystem::resize_file(WriteFile("big.png", PngHeader(10, 10)), (64u << 20) + 1);
  std::filesystem::create_directories(std::filesystem::path(root()) / "documents" / "my folder");
  std::string pages;
  for (int i = 0; i < 1001; ++i) pages += "page\n";
  std::string fonts = "page\n";
  for (int i = 1; i <= 257; ++i) fonts += "font DejaVuSans.ttf " + std::to_string(i) + "\ntext 0 0 x\n";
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
      {"missing image", "page\nimage gone.png 0 0 10 10\n", "line 2: image \"gone.png\": file not found ("},
      {"image a folder", "page\n\nimage \"my folder\" 0 0 10 10\n", "line 3: image \"my folder\": not a file"},
      {"not a PNG", "page\nimage not.png 0 0 10 10\n", "line 2: image \"not.png\": not a PNG image"},
      {"image too large", "page\nimage huge.png 0 0 10 10\n",
       "line 2: image \"huge.png\": too large: 20000 x 20000 pixels, the limit is 40000000 pixels"},
      {"image file too large", "page\nimage big.png 0 0 10 10\n",
       "line 2: image \"big.png\": too large: the file has 67108865 bytes, the limit is 67108864"},
      {"text without text", "page\ntext 10 10\n", "line 2: text takes X Y TEXT"},
      {"text at no number", "page\ntext 10 y Hello\n", "line 2: \"y\" is not a number"},
      {"text before a page", "text 10 10 Hello\n", "line 1: drawing comes after a \"page\" line"},
      {"truncated UTF-8", "page\ntext 10 10 caf\xC3\n", "line 2: the text is not valid UTF-8 (at byte 4"},
      {"overlong UTF-8", "page\ntext 10 10 \xC0\xAF\n", "line 2: the text is not valid UTF-8 (at byte 1"},
      {"UTF-8 surrogate", "page\n\ntext 10 10 a\xED\xA0\x80\n", "line 3: the text is not valid UTF-8 (at byte 2"},
      {"control character", "page\ntext 10 10 a\x1b[0m\n", "line 2: the text holds the control character U+001B"},
      {"text too long", "page\ntext 0 0 " + std::string(4097, 'x') + "\n", "line 2: a text of more than 4096"},
      {"unknown face", "page\nfont \"No Such Face\" 12\n", "line 2: no font \"No Such Face\" in the font folder"},
      {"font path", "page\nfont /etc/hostname 12\n", "line 2: a font is a face name or a font file"},
      {"font without size", "page\nfont DejaVuSans.ttf\n", "line 2: font takes FACE SIZE"},
      {"font size", "page\nfont DejaVuSans.ttf 1001\n", "line 2: font size 1001 is outside 0 to 1000"},
      {"font pixels", "page\nfont DejaVuSans.ttf 0px\n", "line 2: a font size above 0 is needed"},
      {"font colour", "page\nfont DejaVuSans.ttf 12 red\n", "line 2: \"red\" is not a colour"},
      {"font angle", "page\nfont DejaVuSans.ttf 12 #000000 400\n", "line 2: angle 400 is outside -360 to 360"},
      {"too many fonts", fonts, "line 515: text in more than 256 fonts"},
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

// The job file a print run names ("job file: C:\... (HOST PATH)").
std::string JobFileOf(const std::string& output) {
  const size_t at = output.find("job file: ");
  if (at == std::string::npos) return {};
  const size_t open = output.find(" (", at);
  const size_t close = output.find(")\n", open);
  return open == std::string::npos || close == std::string::npos ? std::string()
                                                                  : output.substr(open + 2, close - open - 2);
}

// The checker's readable dump of a job file, line by line.
std::vector<std::string> DumpLines(const std::string& job_file) {
  std::vector<std::string> lines;
#ifdef TQDX_HOST_PATH
  const std::string checker = (std::filesystem::path(TQDX_HOST_PATH).parent_path() / "tqdxjobcheck").string();
  FILE* pipe = popen(("'" + checker + "' --dump '" + job_file + "'").c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) lines.emplace_back(buffer);
  pclose(pipe);
#else
  (void)job_file;
#endif
  return lines;
}

// The text records of a job, page by page: the glyph count, position and
// first codes of each glyph-string record.
struct StringRecord {
  int glyphs;
  long x;
  long y;
  std::string codes;
};
std::vector<std::vector<StringRecord>> StringsByPage(const std::string& job_file) {
  std::vector<std::vector<StringRecord>> pages;
  for (const std::string& line : DumpLines(job_file)) {
    if (line.find("record 96 page start") != std::string::npos) pages.emplace_back();
    const size_t at = line.find("record 82 glyph string, ");
    if (at == std::string::npos || pages.empty()) continue;
    StringRecord record{};
    const size_t colon = line.find(": ", at);
    if (std::sscanf(line.c_str() + colon + 2, "%d glyph(s) at (%ld,%ld)", &record.glyphs, &record.x, &record.y) != 3) {
      continue;
    }
    record.codes = line.substr(line.find(": ", colon + 2) + 2);
    pages.back().push_back(record);
  }
  return pages;
}

// The image records of a job: where each starts in the file, and the top
// row and height of its destination.
struct ImageRecord {
  size_t offset;
  long top;
  long height;
};
std::vector<ImageRecord> ImageRecords(const std::string& job_file) {
  std::vector<ImageRecord> images;
  for (const std::string& line : DumpLines(job_file)) {
    const size_t at = line.find("record 32 image");
    const size_t destination = line.find("destination (");
    if (at == std::string::npos || destination == std::string::npos) continue;
    ImageRecord image{};
    long left = 0, width = 0;
    if (std::sscanf(line.c_str(), "offset %zu:", &image.offset) == 1 &&
        std::sscanf(line.c_str() + destination, "destination (%ld,%ld) %ld x %ld", &left, &image.top, &width,
                    &image.height) == 4) {
      images.push_back(image);
    }
  }
  return images;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The page records of a job file: the payloads of its page-record blocks
// (tag 245) one after another, with where each block's payload starts in
// the file and in them, so that a record the dump names by its offset in
// the file reads whole even where it runs on over blocks.
class PageRecords {
 public:
  explicit PageRecords(const std::string& job) {
    for (size_t at = 0; at + 8 <= job.size();) {
      const uint32_t length = Le32(job, at + 4);
      if (at + 8 + length > job.size()) break;
      if (static_cast<uint8_t>(job[at]) == 245) {
        starts_.emplace_back(at + 8, bytes_.size());
        bytes_.append(job, at + 8, length);
      }
      at += 8 + length;
    }
  }
  // `count` bytes of the record at `file_offset` from its byte `skip` on
  // (fewer at the records' end).
  std::string Read(size_t file_offset, size_t skip, size_t count) const {
    for (auto start = starts_.rbegin(); start != starts_.rend(); ++start) {
      if (start->first <= file_offset) return bytes_.substr(start->second + (file_offset - start->first) + skip, count);
    }
    return {};
  }

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> starts_;  // file offset, offset in bytes_
};

// The rows of an 8-bit grey image record (a 56-byte head, rows padded to 4
// bytes), `columns` bytes of each from column `left` on, keyed by the row
// of the page they are drawn on.
std::vector<std::pair<long, std::string>> GreyRowsOf(const PageRecords& records, size_t offset, uint32_t left,
                                                     uint32_t columns) {
  constexpr size_t kHead = 56;
  const std::string head = records.Read(offset, 0, kHead);
  std::vector<std::pair<long, std::string>> rows;
  if (head.size() != kHead || static_cast<uint8_t>(head[0]) != 32 || (head[2] & 0x0F) != 2) return rows;
  const long top = static_cast<int32_t>(Le32(head, 12));
  const uint32_t width = Le32(head, 32);
  const uint32_t row_bytes = (width + 3) & ~3u;
  for (uint32_t row = 0; row < Le32(head, 36); ++row) {
    rows.emplace_back(top + row, records.Read(offset, kHead + size_t{row} * row_bytes + left, columns));
  }
  return rows;
}

// Whether the printer has a DEVMODE of its own (PRINTER_INFO_2's).
bool HasOwnDevmode(std::u16string name) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &printer, &use)) return false;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> block(needed / 8 + 1);
  const bool has = GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()),
                               static_cast<DWORD>(block.size() * 8), &needed) &&
                   reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pDevMode != nullptr;
  ClosePrinter(printer);
  return has;
}

// Gives the printer a stored DEVMODE: its driver's defaults with one item
// changed through the settings library, as a property sheet would.
void SetPrinterItem(const std::u16string& name, ItemNumber item, ItemValue value) {
  std::u16string printer_name = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(printer_name.data(), &printer, &defaults));
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> block(needed / 8 + 1);
  ASSERT_TRUE(GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                          &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  DriverContext* context =
      CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->devmode, nullptr);
  SetItemValue(context, item, value);
  std::vector<uint8_t> devmode(context->devmode, context->devmode + kOutwardDevmodeSize);
  DestroyDriverContext(context, kReleaseFree);
  info->pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  EXPECT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0));
  ClosePrinter(printer);
}

TEST_F(HostTest, PrintsDocumentsOfImagesDrawingsAndText) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);

  // The sample document: an image record, path records of fills and
  // strokes, and text (font selects and glyph strings) on two pages, in a
  // job the checker passes.
  HostRun sample = Host("print Office --document '" + tqdx::testkit::ModelDataPath("samples/office_sample.hdoc") + "'");
  ASSERT_EQ(sample.exit_code, 0) << sample.output;
  EXPECT_NE(sample.output.find("vector mode"), std::string::npos) << sample.output;
  EXPECT_NE(sample.output.find("2 page(s)"), std::string::npos) << sample.output;
  // The summary names the kinds of blocks and records.
  EXPECT_NE(sample.output.find(" block(s) [job start 2, page start 2, marker 2, page records "), std::string::npos)
      << sample.output;
  EXPECT_EQ(RecordCount(sample.output, "image"), 1) << sample.output;
  EXPECT_GT(RecordCount(sample.output, "path"), 0) << sample.output;
  EXPECT_GT(RecordCount(sample.output, "line path"), 0) << sample.output;
  EXPECT_GT(RecordCount(sample.output, "font select"), 0) << sample.output;
  EXPECT_GT(RecordCount(sample.output, "glyph string"), 0) << sample.output;
  EXPECT_EQ(RecordCount(sample.output, "page start"), 2) << sample.output;
  EXPECT_EQ(RecordCount(sample.output, "page end"), 2) << sample.output;
  EXPECT_TRUE(HasLine(sample.output, "valid", "valid")) << sample.output;

  // An image in a folder with a blank in its name, placed twice, and text
  // as written (blanks, quotes, other scripts) in a face named by file and
  // in one given in device pixels: one font select a font and page, the
  // strings at the origins given (1/72 inch = 600/72 pixels).
  std::ifstream picture(tqdx::testkit::ModelDataPath("samples/landscape.png"), std::ios::binary);
  WriteFile("my pictures/land.png", std::string(std::istreambuf_iterator<char>(picture), {}));
  const std::string path = WriteFile("mine.hdoc",
                                     "page\nimage \"my pictures/land.png\" 10 10 100 60\n"
                                     "text 36 100 Hello,  \"world\"  \n"
                                     "font DejaVuSerif.ttf 50px #C00000\n"
                                     "text 72 144 Ελληνικά\n"
                                     "page\nimage \"my pictures/land.png\" 10 10 50 30\n"
                                     "fill #00FF00\npolygon 0 0 50 0 25 40\n"
                                     "text 72 72 x\n");
  HostRun mine = Host("print Office --document '" + path + "'");
  ASSERT_EQ(mine.exit_code, 0) << mine.output;
  EXPECT_EQ(RecordCount(mine.output, "image"), 2) << mine.output;
  EXPECT_EQ(RecordCount(mine.output, "font select"), 3) << mine.output;
  EXPECT_TRUE(HasLine(mine.output, "valid", "valid")) << mine.output;
  const auto pages = StringsByPage(JobFileOf(mine.output));
  ASSERT_EQ(pages.size(), 2u) << mine.output;
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].glyphs, 15);  // Hello,  "world"
  EXPECT_EQ(pages[0][0].x, 300);
  EXPECT_EQ(pages[0][1].glyphs, 8);
  EXPECT_EQ(pages[0][1].x, 600);
  EXPECT_EQ(pages[0][1].codes.substr(0, 4), "0395") << pages[0][1].codes;  // Epsilon
  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(pages[1][0].glyphs, 1);

  // Text the engine cannot set at this resolution, or in so many distinct
  // characters so large that their glyph images would exceed the budget,
  // is refused before the job starts.
  std::string alphabet;  // ASCII and Latin-1 letters: 189 characters
  for (char c = '!'; c <= '~'; ++c) alphabet += c;
  for (unsigned c = 0xA1; c <= 0xFF; ++c) {
    alphabet += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  }
  // A font too small names the document, the line that chose the font, its
  // file and size, and the text set in it.
  const std::pair<std::string, std::string> refused[] = {
      {"page\nfont DejaVuSans.ttf 1000\ntext 0 900 " + alphabet + "\n",
       "refused.hdoc: the text needs about "},
      {"page\npage\nfont DejaVuSans.ttf 0.005\ntext 0 10 x\n",
       "refused.hdoc line 3: the font DejaVuSans.ttf at 0.005 points is 0.0417 pixels at 600 dpi, outside what the "
       "rasteriser takes (1/16 to 10000 pixels); the text on line 4 (page 2) is set in it"},
      {"page\nfont DejaVuSans.ttf 12\ntext 0 10 fine\n\nfont \"DejaVu Serif\" 0.05px\ntext 0 20 x\n",
       "refused.hdoc line 5: the font DejaVuSerif.ttf at 0.05px is 0.05 pixels at 600 dpi"},
  };
  for (const auto& [document, message] : refused) {
    HostRun run = Host("print Office --document '" + WriteFile("refused.hdoc", document) + "'");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    // The device's line, then the refusal.
    EXPECT_NE(run.output.find("\ntqdxhost print: " + message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("job file"), std::string::npos) << run.output;
  }

  // In raster mode a page is drawn band by band: text far down the page
  // changes the bands that hold it and no others, against a blank page of
  // the same name.
  SetPrinterItem(u"Office", items::tdmImagePrint, 1);
  const std::string text_page =
      WriteFile("text/page.hdoc", "page\nfont \"DejaVu Sans Bold\" 40\ntext 36 600 Far down the page\n");
  const std::string blank_page = WriteFile("blank/page.hdoc", "page\n");
  HostRun raster = Host("print Office --document '" + text_page + "'");
  ASSERT_EQ(raster.exit_code, 0) << raster.output;
  EXPECT_NE(raster.output.find("raster mode"), std::string::npos) << raster.output;
  EXPECT_TRUE(HasLine(raster.output, "valid", "valid")) << raster.output;
  HostRun blank = Host("print Office --document '" + blank_page + "'");
  ASSERT_EQ(blank.exit_code, 0) << blank.output;
  const auto bands = ImageRecords(JobFileOf(raster.output));
  const std::string text_job = ReadBytes(JobFileOf(raster.output));
  const std::string blank_job = ReadBytes(JobFileOf(blank.output));
  ASSERT_GE(bands.size(), 4u) << raster.output;
  ASSERT_EQ(text_job.size(), blank_job.size());
  // The baseline is at 5000 pixels; the glyphs reach about 250 above it
  // and 80 below.
  std::vector<long> changed;
  for (size_t i = 0; i < bands.size(); ++i) {
    const size_t end = i + 1 < bands.size() ? bands[i + 1].offset : text_job.size();
    if (text_job.compare(bands[i].offset, end - bands[i].offset, blank_job, bands[i].offset, end - bands[i].offset)) {
      changed.push_back(bands[i].top);
    }
  }
  std::vector<long> expected;
  for (const ImageRecord& band : bands) {
    if (band.top < 5080 && band.top + band.height > 4760) expected.push_back(band.top);
  }
  EXPECT_EQ(changed, expected);
}

// An image drawn at its own size in raster mode reaches the bands pixel
// for pixel: the engine copies it into each band it crosses, cut at the
// band's edges, and the monochrome printer takes the bands in grey, the
// grey of the image record the same document sends in vector mode.
TEST_F(HostTest, AnImageAtItsOwnSizeCrossesTheBandsPixelForPixel) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  std::ifstream picture(tqdx::testkit::ModelDataPath("samples/landscape.png"), std::ios::binary);
  WriteFile("land.png", std::string(std::istreambuf_iterator<char>(picture), {}));
  // 320 x 200 pixels are 38.4 x 24 points at 600 dpi; placed at pixel
  // (600, 416), the image crosses the edge of the first two bands (512 rows
  // each).
  const std::string document = WriteFile("own-size.hdoc", "page\nimage land.png 72 49.92 38.4 24\n");
  constexpr long kLeft = 600;
  constexpr long kTop = 416;
  constexpr uint32_t kWidth = 320;
  constexpr long kRows = 200;

  HostRun vector = Host("print Office --document '" + document + "'");
  ASSERT_EQ(vector.exit_code, 0) << vector.output;
  EXPECT_NE(vector.output.find("vector mode"), std::string::npos) << vector.output;
  const auto images = ImageRecords(JobFileOf(vector.output));
  ASSERT_EQ(images.size(), 1u) << vector.output;
  const auto sent = GreyRowsOf(PageRecords(ReadBytes(JobFileOf(vector.output))), images[0].offset, 0, kWidth);
  ASSERT_EQ(sent.size(), size_t{kRows}) << vector.output;

  SetPrinterItem(u"Office", items::tdmImagePrint, 1);
  HostRun raster = Host("print Office --document '" + document + "'");
  ASSERT_EQ(raster.exit_code, 0) << raster.output;
  EXPECT_NE(raster.output.find("raster mode"), std::string::npos) << raster.output;
  EXPECT_TRUE(HasLine(raster.output, "valid", "valid")) << raster.output;
  const PageRecords bands(ReadBytes(JobFileOf(raster.output)));
  std::vector<long> crossed;
  long rows_seen = 0;
  for (const ImageRecord& band : ImageRecords(JobFileOf(raster.output))) {
    if (band.top >= kTop + kRows || band.top + band.height <= kTop) continue;
    crossed.push_back(band.top);
    for (const auto& [y, row] : GreyRowsOf(bands, band.offset, kLeft, kWidth)) {
      if (y < kTop || y >= kTop + kRows) continue;
      ++rows_seen;
      ASSERT_EQ(row, sent[static_cast<size_t>(y - kTop)].second) << "page row " << y;
    }
  }
  EXPECT_EQ(crossed, (std::vector<long>{0, 512}));
  EXPECT_EQ(rows_seen, kRows);
}

// A job's file is never replaced by another job's: an id given with
// --job-id whose file exists is refused before the printer is opened, and
// the spooler's ids pass over the files there are.
TEST_F(HostTest, JobsNeverReplaceAnotherJobsFile) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  HostRun first = Host("print Office --job-id 1");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const std::string job1 = HostPath(u"C:\\TQDXJobs\\job1.prn");
  ASSERT_EQ(JobFileOf(first.output), job1) << first.output;
  const std::string bytes = ReadBytes(job1);
  const auto written = std::filesystem::last_write_time(job1);

  struct Case {
    std::string arguments;
    int exit_code;
    std::string expected;  // the job file's Windows path, or the refusal
  };
  const Case cases[] = {
      {"print Office --job-id 1", 1, "tqdxhost print: the job file C:\\TQDXJobs\\job1.prn exists already; give another "
                                     "--job-id or remove the file\n"},
      {"print Office --job-id 1 --output-dir 'C:\\TQDXJobs\\'", 1, "job1.prn exists already"},
      // The spooler's first id is 1; its file is there, so the job is 2.
      {"print Office", 0, "job file: C:\\TQDXJobs\\job2.prn"},
      {"print Office --job-id 1 --output-dir 'C:\\Elsewhere'", 0, "job file: C:\\Elsewhere\\job1.prn"},
      {"print Office --job-id 2", 1, "the job file C:\\TQDXJobs\\job2.prn exists already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    HostRun run = Host(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    if (c.exit_code != 0) {
      EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    }
  }
  EXPECT_EQ(ReadBytes(job1), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(job1), written);
}

// A printer that has the spooler ask the driver first: the host loads the
// printer-interface DLL, which accepts the printer's own settings.
TEST_F(HostTest, APrinterThatAsksTheDriverFirstPrintsWhatTheDriverAccepts) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &printer, &defaults));
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> block(needed / 8 + 1);
    ASSERT_TRUE(GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    info->Attributes |= PRINTER_ATTRIBUTE_ENABLE_DEVQ;
    ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0));
    ClosePrinter(printer);
  }
  HostRun run = Host("print Office");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("job held"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("job file: "), std::string::npos) << run.output;
}

TEST_F(HostTest, PrintsPlainTextFiles) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);

  // The sample: two pages of glyph strings in one fixed-pitch font.
  HostRun sample = Host("print Office --text '" + tqdx::testkit::ModelDataPath("samples/readme_sample.txt") + "'");
  ASSERT_EQ(sample.exit_code, 0) << sample.output;
  EXPECT_NE(sample.output.find("2 page(s)"), std::string::npos) << sample.output;
  EXPECT_EQ(RecordCount(sample.output, "font select"), 2) << sample.output;
  EXPECT_TRUE(HasLine(sample.output, "valid", "valid")) << sample.output;

  // A file with a byte-order mark, tabs, an overlong line without blanks
  // and one of words, a bad byte and a control character, CR LF, blank
  // lines and form feeds (one leaving a blank page, one at the end).
  std::string words;
  for (int i = 0; i < 60; ++i) words += "abcd ";
  std::string text = "\xEF\xBB\xBF" "a\tbc\td\n" + std::string(300, 'x') + "\n" + words + "\n";
  text += "bad \xFF byte \x01 ctl\n\fpage two\r\n\n\n\f\fpage four\f";
  HostRun run = Host("print Office --text '" + WriteFile("notes.txt", text) + "'");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("notes.txt: 1 invalid UTF-8 sequence(s) shown as U+FFFD"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("notes.txt: 1 control character(s) shown as U+FFFD"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("4 page(s)"), std::string::npos) << run.output;
  EXPECT_TRUE(HasLine(run.output, "valid", "valid")) << run.output;
  const auto pages = StringsByPage(JobFileOf(run.output));
  ASSERT_EQ(pages.size(), 4u) << run.output;
  const auto& first = pages[0];
  // The overlong line's first row fills the line: that is the width.
  ASSERT_GE(first.size(), 4u);
  const int columns = first[1].glyphs;
  ASSERT_GE(columns, 60);
  ASSERT_LT(columns, 150);
  std::vector<int> expected = {17};
  for (int left = 300; left > 0; left -= columns) expected.push_back(std::min(left, columns));
  const int per_row = (columns + 1) / 5;  // "abcd" and its blank
  for (int left = 60; left > 0; left -= per_row) expected.push_back(std::min(left, per_row) * 5 - 1);
  expected.push_back(16);
  std::vector<int> counts;
  for (const StringRecord& record : first) counts.push_back(record.glyphs);
  EXPECT_EQ(counts, expected);
  for (const StringRecord& record : first) EXPECT_EQ(record.x, first[0].x);
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(first[i].y - first[i - 1].y, first[1].y - first[0].y);
  EXPECT_NE(first.back().codes.find("0062 0061 0064 0020 FFFD 0020"), std::string::npos) << first.back().codes;
  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(pages[1][0].glyphs, 8);
  EXPECT_EQ(pages[1][0].y, first[0].y);
  EXPECT_TRUE(pages[2].empty());
  ASSERT_EQ(pages[3].size(), 1u);

  // A full page goes on to the next.
  std::string rows;
  for (int i = 0; i < 150; ++i) rows += "row " + std::to_string(i) + "\n";
  HostRun long_run = Host("print Office --text '" + WriteFile("rows.txt", rows) + "'");
  ASSERT_EQ(long_run.exit_code, 0) << long_run.output;
  const auto long_pages = StringsByPage(JobFileOf(long_run.output));
  ASSERT_GE(long_pages.size(), 2u) << long_run.output;
  size_t total = 0;
  for (const auto& page : long_pages) total += page.size();
  EXPECT_EQ(total, 150u);
  const size_t per_page = long_pages[0].size();
  EXPECT_EQ(long_pages.size(), (150 + per_page - 1) / per_page);
  EXPECT_EQ(long_pages[1][0].y, long_pages[0][0].y);

  // An empty file is one blank page; too many pages, and --text with
  // --document or --pages, are refused with one line.
  HostRun empty = Host("print Office --text '" + WriteFile("empty.txt", "") + "'");
  ASSERT_EQ(empty.exit_code, 0) << empty.output;
  EXPECT_NE(empty.output.find("1 page(s)"), std::string::npos) << empty.output;
  std::string feeds;
  for (int i = 0; i < 1001; ++i) feeds += "x\f";
  const std::string many = WriteFile("many.txt", feeds);
  const std::pair<std::string, std::string> refused[] = {
      {"print Office --text '" + many + "'", "many.txt: the text needs more than 1000 pages"},
      {"print Office --text '" + many + "' --document '" + many + "'", "--document and --text do not go together"},
      {"print Office --text '" + many + "' --pages 2", "a text file brings its own pages"},
      {"print Office --text '" + root() + "/documents/none.txt'", "cannot read the text file"},
  };
  for (const auto& [arguments, message] : refused) {
    SCOPED_TRACE(arguments);
    HostRun failed = Host(arguments);
    EXPECT_EQ(failed.exit_code, 1) << failed.output;
    EXPECT_NE(failed.output.find(message), std::string::npos) << failed.output;
    EXPECT_EQ(failed.output.find("job file"), std::string::npos) << failed.output;
  }
}


// A sheet script is read whole before any printer or sheet is opened: the
// first line it cannot take refuses it with the line's number (counting
// comments, blank lines and CRLF ends) and the reason, in one line.
TEST_F(HostTest, SheetScriptsAreRefusedWithTheirLineBeforeAnySheetOpens) {
  ASSERT_EQ(Host("init").exit_code, 0);
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "ok\n";
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"unknown step", "click 1001\nfrobnicate\n", "line 2: unknown step \"frobnicate\""},
      {"lines counted", "# a comment\n\n   # another\nclick 5 # a trailing comment\nclick\n",
       "line 5: \"click\" takes a control id"},
      {"CRLF ends", "click 1\r\nselect 1001\r\n", "line 2: \"select\" takes a control id and an entry's index"},
      {"control id 0", "click 0\n", "line 1: \"0\" is no control id (1 to 65535)"},
      {"control id too large", "click 65536\n", "line 1: \"65536\" is no control id"},
      {"control id as text", "click \"1001\"\n", "line 1: \"1001\" is no control id"},
      {"negative index", "select 1001 -1\n", "line 1: \"-1\" is no entry index (0 to 32767)"},
      {"scroll without lines", "scroll 2015\n", "line 1: \"scroll\" takes a control id and a count of lines"},
      {"scroll by nothing", "scroll 2015 0\n", "line 1: \"0\" is no count of lines (-100 to 100, not 0)"},
      {"scroll too far", "scroll 2015 -101\n", "line 1: \"-101\" is no count of lines (-100 to 100, not 0)"},
      {"entry text empty", "select 1001 \"\"\n", "line 1: select needs an entry's text that is not empty"},
      {"open quote", "type \"abc\n", "line 1: a quoted text has no closing quote"},
      {"glued quote", "type \"a\"b\n", "line 1: a closing quote must be followed by a blank"},
      {"quote in a word", "type a\"b\"\n", "line 1: a quote inside a word"},
      {"unknown escape", "paste \"a\\qb\"\n", "line 1: unknown escape \\q"},
      {"short hex escape", "select 1001 \"a\\x9\"\n", "line 1: \\x needs two hex digits"},
      {"hex escape at the end", "paste \"a\\x", "line 1: \\x needs two hex digits"},
      {"two texts", "type a b\n", "line 1: \"type\" takes one text"},
      {"empty text", "type \"\"\n", "line 1: \"type\" needs a text that is not empty"},
      {"truncated UTF-8", "type \"caf\xC3\"\n", "line 1: the text is not UTF-8 (byte 4 of the text)"},
      {"overlong UTF-8", "file \xC0\xAF\n", "line 1: the text is not UTF-8 (byte 1 of the text)"},
      {"control character", "type a\x01" "b\n", "line 1: a control character (byte 1)"},
      {"NUL byte", std::string("click 1\0\n", 9), "line 1: a control character (byte 0)"},
      {"unknown key", "key Hyper\n", "line 1: \"Hyper\" is no key"},
      {"modifier twice", "key Ctrl+Ctrl+A\n", "line 1: \"Ctrl+Ctrl+A\" is no key"},
      {"function key 13", "key F13\n", "line 1: \"F13\" is no key"},
      {"right double click without control", "rdoubleclick\n", "line 1: \"rdoubleclick\" takes a control id"},
      {"right double click, unknown modifier", "rdoubleclick 3085 Ctrl+Hyper\n",
       "line 1: \"Ctrl+Hyper\" names no modifier keys"},
      {"right double click, modifier twice", "rdoubleclick 3085 Shift+Shift\n",
       "line 1: \"Shift+Shift\" names no modifier keys"},
      {"right double click, key as modifier", "rdoubleclick 3085 Ctrl+A\n", "line 1: \"Ctrl+A\" names no modifier keys"},
      {"unknown button", "answer Maybe\n", "line 1: \"Maybe\" is no message box button"},
      {"wait too long", "wait 60001\n", "line 1: \"60001\" is no time (0 to 60000 ms)"},
      {"ok with a word", "ok now\n", "line 1: \"ok\" takes nothing"},
      {"text without control", "text\n", "line 1: \"text\" takes a control id"},
      {"text of a word", "text list\n", "line 1: \"list\" is no control id"},
      {"texts with a word", "texts now\n", "line 1: \"texts\" takes nothing"},
      {"where without control", "where\n", "line 1: \"where\" takes a control id"},
      {"where of two controls", "where 2067 2039\n", "line 1: \"where\" takes a control id"},
      {"bytes shown escaped", "\x80\xFF" "click\n", "line 1: unknown step \"\\x80\\xFFclick\""},
      {"line too long", "type " + std::string(4092, 'x') + "\n", "line 1: the line is longer than 4096 bytes"},
      {"too many steps", many, "line 10001: more than 10000 steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile("case.script", c.script);
    HostRun run = Host("sheet Nowhere --document --script '" + path + "'");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("case.script " + c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Nowhere"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  }
}

// The sheet command opens either sheet of the printer; without a script it
// ends as Cancel and changes no setting. The command's own misuse and a
// step that cannot apply fail it in one line.
TEST_F(HostTest, TheSheetCommandRunsBothSheetsAndFailsPlainlyOnMisuse) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  for (const char* sheet : {"document", "device"}) {
    SCOPED_TRACE(sheet);
    HostRun run = Host(std::string("sheet Office --") + (std::string(sheet) == "device" ? "printer" : "document"));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.rfind(std::string(sheet) + " sheet of \"Office\": Cancel\n  result word 0\n", 0), 0u)
        << run.output;
    // The printing preferences' one-time preset refresh asks for the
    // installable options, which the cancelled sheet leaves unconfirmed.
    // The device sheet's open runs the refresh at once and marks it done
    // in the printer data and the settings ini, whatever the sheet's end;
    // no item of the printer's DEVMODE (its driver's default) changed.
    const bool device = std::string(sheet) == "device";
    EXPECT_TRUE(HasLine(run.output, "message box \"Office\": \"The printer's options decide which presets fit it.", ""))
        << run.output;
    if (device) {
      EXPECT_TRUE(HasOwnDevmode(u"Office"));
    }
    const char* compared = device ? "settings changed:\n"
                                    "  printer data PresetRefresh: (none) -> 01 00 00 00\n"
                                    "  settings ini [Office] PresetRefresh: \"0\" -> \"1\"\n"
                                  : "settings changed: none\n";
    EXPECT_NE(run.output.find(compared), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("stored as the printer's settings"), std::string::npos) << run.output;
  }
  const std::string script =
      WriteFile("steps.script", "# the second tab, then a paper that is not there\nselect 12320 1\nselect 2017 99\n");
  const std::string text = WriteFile("text.script", "select 12320 1\ntext 9999\n");
  // A tab typed in the text is shown as the escape it can be written as.
  const std::string named = WriteFile("named.script", "select 12320 1\nselect 2007 \"Tray\t9\"\n");
  const std::pair<std::string, std::string> failing[] = {
      {"sheet Office --document --script '" + script + "'",
       "steps.script line 3: step 4 (select entry 99 of control 2017): entry 99 does not exist"},
      {"sheet Office --document --script '" + text + "'",
       "text.script line 2: text 9999: the window in front has no control 9999"},
      {"sheet Office --document --script '" + named + "'",
       "named.script line 2: select 2007 \"Tray\\x099\": no entry of control 2007 reads \"Tray\\x099\""},
      {"sheet Nowhere --document", "cannot open printer \"Nowhere\""},
      {"sheet Office", "sheet needs one of --document and --printer"},
      {"sheet Office --document --printer", "sheet needs one of --document and --printer"},
      {"sheet --document", "sheet needs the printer's name"},
      {"sheet Office --document --script '" + root() + "/documents/none.script'", "cannot read the script"},
  };
  for (const auto& [arguments, message] : failing) {
    SCOPED_TRACE(arguments);
    HostRun run = Host(arguments);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    const size_t error = run.output.find("tqdxhost sheet: ");
    ASSERT_NE(error, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(message, error), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\n', error), run.output.size() - 1) << run.output;
  }
}

// A tab of either sheet is chosen by its text as by its index: both steps
// reach the sheet's own tab control (it is no control of a page), so the
// two scripts leave the same page in front and read the same texts.
TEST_F(HostTest, ASheetTabIsChosenByItsTextAsByItsIndex) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  // The printing preferences' first opening asks for the installable
  // options once; that is settled before the tabs are compared.
  const std::string settle = WriteFile("settle.script", "answer OK\nok\nok\n");
  ASSERT_EQ(Host("sheet Office --document --script '" + settle + "'").exit_code, 0);
  struct TabCase {
    const char* sheet;
    const char* index;
    const char* text;
    const char* shown;  // a line of that tab's page
  };
  const TabCase cases[] = {
      {"--document", "3", "\"Finishing\"", "  control 2099 check greyed \"&Staple\""},
      {"--printer", "3", "\"Advanced\"", "  control 4315 push \"Setting &limitation...\""},
  };
  for (const TabCase& tab : cases) {
    SCOPED_TRACE(tab.text);
    std::string texts[2];
    for (int form = 0; form < 2; ++form) {
      const std::string script = WriteFile(
          "tab.script", std::string("select 12320 ") + (form == 0 ? tab.index : tab.text) + "\ntexts\n");
      const HostRun run = Host(std::string("sheet Office ") + tab.sheet + " --script '" + script + "'");
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const size_t from = run.output.find("texts of the window in front");
      ASSERT_NE(from, std::string::npos) << run.output;
      texts[form] = run.output.substr(from);
      EXPECT_NE(texts[form].find(tab.shown), std::string::npos) << texts[form];
    }
    EXPECT_EQ(texts[0], texts[1]);
  }
}

// The main job's road: the printing preferences choose A5 and 3 copies and
// are accepted, the accepted settings become the printer's, and the next
// print's job header asks for 3 copies on A5 on a device of A5's printable
// size.
TEST_F(HostTest, AnAcceptedDocumentSheetSetsThePaperOfTheNextPrint) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  // The first open of the printing preferences checks the presets against
  // the installable options, which the user confirms.
  const std::string refresh = WriteFile("refresh.script", "answer OK\nok\n");
  ASSERT_EQ(Host("sheet Office --document --script '" + refresh + "'").exit_code, 0);
  const std::string script = std::string(TQDX_SOURCE_DIR) + "/data/scripts/a5_sheet.script";
  HostRun sheet = Host("sheet Office --document --script '" + script + "'");
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  EXPECT_EQ(sheet.output.rfind("document sheet of \"Office\": OK\n  result word 1\n", 0), 0u) << sheet.output;
  // The paper the printer starts from is its driver's default.
  EXPECT_TRUE(HasLine(sheet.output, "dmPaperSize: ", " -> 11 (DMPAPERSIZE_11)")) << sheet.output;
  // The typed copies are committed when OK takes the focus from their edit.
  EXPECT_NE(sheet.output.find("  dmCopies: 1 -> 3\n"), std::string::npos) << sheet.output;
  EXPECT_NE(sheet.output.find("\nstored as the printer's settings\n"), std::string::npos) << sheet.output;

  HostRun settings = Host("document-properties Office");
  ASSERT_EQ(settings.exit_code, 0) << settings.output;
  EXPECT_NE(settings.output.find("papersize           11\n"), std::string::npos) << settings.output;
  EXPECT_NE(settings.output.find("copies              3\n"), std::string::npos) << settings.output;

  HostRun print = Host("print Office --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  EXPECT_NE(print.output.find("device: 3296 x 4761 dots at 600 dpi"), std::string::npos) << print.output;
  const std::vector<std::string> dump = DumpLines(JobFileOf(print.output));
  ASSERT_FALSE(dump.empty()) << print.output;
  int papers = 0;
  int quantities = 0;
  for (const std::string& line : dump) {
    if (line.find("@PJL SET PAPER = ") != std::string::npos) {
      ++papers;
      EXPECT_NE(line.find("@PJL SET PAPER = A5 "), std::string::npos) << line;
    }
    if (line.find("@PJL SET COPIES = ") != std::string::npos) {
      ++quantities;
      EXPECT_NE(line.find("@PJL SET COPIES = 3 "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(papers, 1);
  EXPECT_EQ(quantities, 1);
}

// The administrator's and the user's feature pages, scripted as the main
// job runs them: the lock script ticks the duplex unit on the Options page
// and locks the printer's current media type through the Advanced page's
// limitation button; the preset script, which needs that unit for its
// duplex choice, saves preset "Duplex" and renames it in the maintenance.
// show lists both, and the next print carries the locked media type even
// though the preferences then ask for another.
TEST_F(HostTest, TheLockAndPresetScriptsLockTheMediaAndSaveAPresetThatTheNextPrintShows) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  // The main job's printer: its installer ini gives it its presets (and
  // so the one-time preset refresh asks nothing when a sheet first opens).
  const std::string ini = std::string(TQDX_SOURCE_DIR) + "/data/samples/install/TQDX.ini";
  ASSERT_EQ(Host("add-printer 'TQDX Office 1' --install-ini '" + ini + "'").exit_code, 0);

  const std::string scripts = std::string(TQDX_SOURCE_DIR) + "/data/scripts/";
  HostRun lock = Host("sheet 'TQDX Office 1' --printer --script '" + scripts + "lock_sheet.script'");
  ASSERT_EQ(lock.exit_code, 0) << lock.output;
  EXPECT_EQ(lock.output.rfind("device sheet of \"TQDX Office 1\": OK\n", 0), 0u) << lock.output;
  EXPECT_TRUE(HasLine(lock.output, "message box \"TQDX Office 1\": \"The limitation settings apply", "-> OK"))
      << lock.output;
  HostRun preset = Host("sheet 'TQDX Office 1' --document --script '" + scripts + "preset_sheet.script'");
  ASSERT_EQ(preset.exit_code, 0) << preset.output;
  EXPECT_EQ(preset.output.rfind("document sheet of \"TQDX Office 1\": OK\n", 0), 0u) << preset.output;
  EXPECT_TRUE(HasLine(preset.output, "tdmDuplexType: ", " -> 2 (TDMDUPLEXTYPE_2)")) << preset.output;
  // The renamed preset stays the selected one once the maintenance dialog
  // has closed: the preset page's re-apply of it is no change by hand.
  EXPECT_TRUE(HasLine(preset.output, "tdmPresetNo: ", " -> 2 (TDMPRESETNO_2)")) << preset.output;

  HostRun show = Host("show 'TQDX Office 1'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Duplex ", "01 00 00 00")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Administrator locks (1)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "media type locked to 301 (TDMMEDIATYPE_301)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Presets (3)", "")) << show.output;
  // The new preset was made from the chosen one: it keeps that comment.
  EXPECT_TRUE(HasLine(show.output,
                      "2  \"Duplex both sides\"  comment \"Both sides of the sheet, bound on the long edge\"  file ", ""))
      << show.output;

  // Recycled paper (entry 3 of the Basic page's media list, control 2064)
  // cannot be asked for: the lock greys the list, and the job keeps the
  // media type the lock holds.
  const std::string recycled = WriteFile("recycled.script", "select 12320 1\nselect 2064 3\nok\n");
  HostRun media = Host("sheet 'TQDX Office 1' --document --script '" + recycled + "'");
  EXPECT_EQ(media.exit_code, 1) << media.output;
  EXPECT_NE(media.output.find("step 4 (select entry 3 of control 2064): the combo box did not drop its list"),
            std::string::npos)
      << media.output;
  EXPECT_EQ(media.output.find("tdmMediaType: "), std::string::npos) << media.output;
  HostRun print = Host("print 'TQDX Office 1' --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  const std::vector<std::string> dump = DumpLines(JobFileOf(print.output));
  ASSERT_FALSE(dump.empty()) << print.output;
  std::vector<std::string> asked;
  for (const std::string& line : dump) {
    for (const char* key : {"@PJL SET MEDIATYPE = ", "@PJL SET DUPLEX = "}) {
      const size_t at = line.find(key);
      if (at != std::string::npos) asked.push_back(line.substr(at, line.find(' ', at + std::strlen(key)) - at));
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"@PJL SET MEDIATYPE = AUTO", "@PJL SET DUPLEX = LONGEDGE"}));
}

// The user's and the administrator's feature pages of the stamps, the
// TrueType substitution table, the colour profiles and the user quality
// sets, scripted as the main job runs them: the stamp script adds the text
// stamp "DRAFT" on the Edit page, the font script pairs the first TrueType
// face with the device font "TQ Sans" through the Advanced page, and the
// profile script saves quality set 2 under a new name (this monochrome
// model's user quality sheet has no colour matching page, so no colour
// profile is registered). show lists what each of them stored.
TEST_F(HostTest, TheStampFontAndProfileScriptsStoreWhatShowLists) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  // The main job's printer: its installer ini gives it three quality sets.
  const std::string ini = std::string(TQDX_SOURCE_DIR) + "/data/samples/install/TQDX.ini";
  ASSERT_EQ(Host("add-printer 'TQDX Office 1' --install-ini '" + ini + "'").exit_code, 0);

  const std::string scripts = std::string(TQDX_SOURCE_DIR) + "/data/scripts/";
  HostRun stamp = Host("sheet 'TQDX Office 1' --document --script '" + scripts + "stamp_sheet.script'");
  ASSERT_EQ(stamp.exit_code, 0) << stamp.output;
  EXPECT_EQ(stamp.output.rfind("document sheet of \"TQDX Office 1\": OK\n", 0), 0u) << stamp.output;
  EXPECT_TRUE(HasLine(stamp.output, "tdmWmKind: ", " -> 1")) << stamp.output;
  HostRun font = Host("sheet 'TQDX Office 1' --printer --script '" + scripts + "font_sheet.script'");
  ASSERT_EQ(font.exit_code, 0) << font.output;
  EXPECT_EQ(font.output.rfind("device sheet of \"TQDX Office 1\": OK\n", 0), 0u) << font.output;
  HostRun profile = Host("sheet 'TQDX Office 1' --document --script '" + scripts + "profile_sheet.script'");
  ASSERT_EQ(profile.exit_code, 0) << profile.output;
  EXPECT_EQ(profile.output.rfind("document sheet of \"TQDX Office 1\": OK\n", 0), 0u) << profile.output;
  // The set saved is the one chosen in the list, and stays chosen.
  EXPECT_TRUE(HasLine(profile.output, "tdmUserPrintMacro: ", " -> 34 (TDMUSERPRINTMACRO_34)")) << profile.output;

  HostRun show = Host("show 'TQDX Office 1'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Stamps (1, language \"us\")", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "0  \"DRAFT\"  text stamp  text \"DRAFT\"", "")) << show.output;
  // The table keeps the one pair chosen; the model's pairs name faces the
  // system does not have, so the rebuilt table holds none of them.
  EXPECT_TRUE(HasLine(show.output, "TrueType substitution pairs (1)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "1  \"", "\" > \"TQ Sans\"")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Colour profiles: none", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Quality sets (3)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "1  \"Presentations\"  file \"C:\\_tqdx\\TQDXQS2.qsr\"", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "2  \"Proof\"  file \"C:\\_tqdx\\TQDXQS3.qsr\"", "")) << show.output;
}

// The custom paper sizes, the chapter list and the print type, scripted as
// the main job runs them, after the printer's device has reported the
// paper feed unit's trays: the size script switches the user's unit to
// millimetres, registers custom size 3 as a
// 210 x 150 mm card on the bypass tray (tray 4) and chooses it as the paper
// with that tray; the chapter script adds chapters at pages 1 and 5-7 on
// tray 2 through the chapter editor and, with the job-merge plug-in
// installed, sets job merge into "minutes".
// show lists the sizes and chapters the driver stored, and the next print
// asks for the custom paper, its tray and the job merge.
TEST_F(HostTest, TheSizeAndChapterScriptsStoreWhatShowListsAndThePrintAsksFor) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  const std::string ini = std::string(TQDX_SOURCE_DIR) + "/data/samples/install/TQDX.ini";
  ASSERT_EQ(Host("add-printer 'TQDX Office 1' --install-ini '" + ini + "'").exit_code, 0);

  const std::string scripts = std::string(TQDX_SOURCE_DIR) + "/data/scripts/";
  // As in the main job, the printer's device has reported its trays and
  // its hard disk: the source list then offers trays 2 and 3 before the
  // bypass tray.
  ASSERT_EQ(Host("device 'TQDX Office 1' --script '" + scripts + "office_device.script'").exit_code, 0);
  ASSERT_EQ(Host("document-properties 'TQDX Office 1' --ask-device").exit_code, 0);
  HostRun size = Host("sheet 'TQDX Office 1' --document --script '" + scripts + "size_sheet.script'");
  ASSERT_EQ(size.exit_code, 0) << size.output;
  EXPECT_EQ(size.output.rfind("document sheet of \"TQDX Office 1\": OK\n", 0), 0u) << size.output;
  EXPECT_TRUE(HasLine(size.output, "dmPaperSize: ", " -> 386 (DMPAPERSIZE_386)")) << size.output;
  EXPECT_TRUE(HasLine(size.output, "dmDefaultSource: ", " -> 4 (DMDEFAULTSOURCE_4)")) << size.output;
  // The unit dialog switched the user's inches to millimetres.
  EXPECT_TRUE(HasLine(size.output, "tdmDspUnit: 1 -> 0", "")) << size.output;
  // The DEVMODE's paper takes the registered size, in 0.1 mm: the width
  // stays the 210 mm of the A4 paper before.
  EXPECT_TRUE(HasLine(size.output, "dmPaperLength: ", " -> 1500")) << size.output;
  EXPECT_TRUE(size.output.find("dmPaperWidth: ") == std::string::npos ||
              HasLine(size.output, "dmPaperWidth: ", " -> 2100"))
      << size.output;
  // Job merge is offered with the job-merge plug-in installed and the hard
  // disk the device reported.
  ASSERT_EQ(Host("install-plugin job-merge").exit_code, 0);
  HostRun chapters = Host("sheet 'TQDX Office 1' --document --script '" + scripts + "chapter_sheet.script'");
  ASSERT_EQ(chapters.exit_code, 0) << chapters.output;
  EXPECT_EQ(chapters.output.rfind("document sheet of \"TQDX Office 1\": OK\n", 0), 0u) << chapters.output;
  EXPECT_TRUE(HasLine(chapters.output, "tdmPrnMethod: ", " -> 5 (TDMPRNMETHOD_MARGE)")) << chapters.output;
  EXPECT_TRUE(HasLine(chapters.output, "tdmMergeFileName: \"\" -> \"minutes\"", "")) << chapters.output;

  HostRun show = Host("show 'TQDX Office 1'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Custom paper sizes (10, language \"us\")", "")) << show.output;
  // 210 x 150 as typed in millimetres: the driver keeps the largest even
  // length in 1/1200 inch that does not show as more.
  EXPECT_TRUE(HasLine(show.output,
                      "2  \"Card 210 x 150\"  210.0 x 150.0 mm (9920 x 7086 in 1/1200 inch)  tray 4 "
                      "(WDMFREESIZETRAY_4)  portrait",
                      ""))
      << show.output;
  // The other sizes keep the model's default the Default button gave them.
  EXPECT_TRUE(HasLine(show.output, "3  \"Custom size 4\"  210.0 x 297.0 mm (9921 x 14031 in 1/1200 inch)", ""))
      << show.output;
  // "5-7" is expanded: one chapter a page.
  EXPECT_TRUE(HasLine(show.output, "Chapters (4 of at most 30)", "")) << show.output;
  for (const char* page : {"1  page 1", "2  page 5", "3  page 6", "4  page 7"}) {
    EXPECT_TRUE(HasLine(show.output, page, "  kind 0  tray 4 (WDMCHAPTERTRAY_4)  print 0")) << page << show.output;
  }
  EXPECT_TRUE(HasLine(show.output, "PrnMethod=5", "")) << show.output;

  HostRun print = Host("print 'TQDX Office 1' --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  const std::vector<std::string> dump = DumpLines(JobFileOf(print.output));
  ASSERT_FALSE(dump.empty()) << print.output;
  std::vector<std::string> asked;
  for (const std::string& line : dump) {
    for (const char* key : {"@PJL SET JOBTYPE = ", "@PJL SET PAPER = ", "@PJL SET TRAY = ", "@PJL SET PAGEPAPER = "}) {
      const size_t at = line.find(key);
      if (at != std::string::npos) asked.push_back(line.substr(at, line.find(' ', at + std::strlen(key)) - at));
    }
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"@PJL SET JOBTYPE = MERGE", "@PJL SET PAPER = CUSTOM3",
                                             "@PJL SET TRAY = MULTI", "@PJL SET PAGEPAPER = CUSTOM3"}));
}

// The registration's orientation radios are the selected size's
// orientation: a click stores it into that size's slot, which OK saves.
// The unit dialog's box switches the display unit on OK and leaves it on
// Cancel.
TEST_F(HostTest, TheOrientationRadiosAndTheUnitBoxSetWhatTheyShow) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);

  // The first open of the printing preferences has the user confirm the
  // installable options for the one-time preset refresh first.
  const std::string landscape = WriteFile(
      "landscape.script", "answer OK\nok\nselect 12320 1\nclick 3439\nselect 2364 1\nclick 2680\nok\nok\n");
  HostRun sheet = Host("sheet Office --document --script '" + landscape + "'");
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  HostRun show = Host("show Office");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "1  \"Custom size 2\"  210.0 x 297.0 mm", "  landscape")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "0  \"Custom size 1\"  210.0 x 297.0 mm", "  portrait")) << show.output;

  struct Case {
    const char* close;
    bool switched;
  };
  for (const Case& c : {Case{"cancel", false}, Case{"ok", true}}) {
    SCOPED_TRACE(c.close);
    const std::string unit = WriteFile("unit.script", std::string("select 12320 1\nclick 3440\nclick 3742\n") +
                                                          c.close + "\nok\n");
    HostRun run = Host("sheet Office --document --script '" + unit + "'");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(HasLine(run.output, "tdmDspUnit: 1 -> 0", ""), c.switched) << run.output;
  }
}

// show reads the chapter list and the custom sizes as the driver loads
// them: the count within "ChapterMax" (at most 511), a record out of range
// or out of order ending the list, only the size sections that exist.
TEST_F(HostTest, ShowListsTheChaptersAndCustomSizesAsTheDriverLoadsThem) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  const std::u16string ini = u"C:\\_tqdx\\tqdxcfg.ini";
  auto set = [&](const char16_t* section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, standin::Utf8ToUtf16(key).c_str(),
                                           standin::Utf8ToUtf16(value).c_str(), ini.c_str()));
  };
  // Two records: page 3 on tray 1, and the range "8-9" kept as one.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"wdmChapterPage1", "3"}, {"wdmChapterKind1", "0"},
                                                        {"wdmChapterTray1", "1"}, {"wdmChapterPrint1", "1"},
                                                        {"wdmChapterPage2", "8"}, {"wdmChapterKind2", "3"},
                                                        {"wdmChapterTray2", "2"}, {"wdmChapterPrint2", "2"},
                                                        {"wdmChapterPageRange2", "8-9"}}) {
    set(u"Office", key, value);
  }
  // The new printer holds the model's ten default sizes; one is written
  // over and one section taken out.
  ASSERT_TRUE(WritePrivateProfileStringW(u"FreeSize7us", nullptr, nullptr, ini.c_str()));
  set(u"FreeSize4us", "wdmFreeSizeName", "Label");
  set(u"FreeSize4us", "wdmFreeSizeWidth", "1200");
  set(u"FreeSize4us", "wdmFreeSizeLength", "2400");
  set(u"FreeSize4us", "wdmFreeSizeTray", "1");
  set(u"FreeSize4us", "wdmFreeSizeOrient", "2");

  struct Case {
    const char* what;
    const char* most;    // ChapterMax
    const char* count;   // wdmChapterNum
    const char* second;  // wdmChapterPage2
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"what is stored", "30", "2", "8",
       {"Chapters (2 of at most 30)", "1  page 3  kind 0  tray 1 (WDMCHAPTERTRAY_1)  print 1",
        "2  pages \"8-9\"  kind 3  tray 2 (WDMCHAPTERTRAY_2)  print 2"},
       {}},
      {"a count past the most chapters", "1", "2", "8", {"Chapters (1 of at most 1)"}, {"2  pages"}},
      {"a most past the page buffer", "100000", "2", "8", {"Chapters (2 of at most 511)"}, {}},
      {"a record out of order ends the list", "30", "2", "2",
       {"Chapters (1 of at most 30)", "record 2 cannot be read: the list ends before it"}, {"2  pages"}},
      {"a negative count", "30", "-3", "8", {"Chapters: none (at most 30)"}, {"1  page 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(u"Office", "ChapterMax", c.most);
    set(u"Office", "wdmChapterNum", c.count);
    set(u"Office", "wdmChapterPage2", c.second);
    HostRun show = Host("show Office");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(show.output, line, "")) << line << "\n" << show.output;
    for (const std::string& line : c.absent) EXPECT_FALSE(HasLine(show.output, line, "")) << line;
    // Only the size sections that exist are listed.
    EXPECT_TRUE(HasLine(show.output, "Custom paper sizes (9, language \"us\")", "")) << show.output;
    EXPECT_TRUE(HasLine(show.output, "3  \"Custom size 4\"  210.0 x 297.0 mm", "")) << show.output;
    EXPECT_FALSE(HasLine(show.output, "7  \"Custom size 8\"", "")) << show.output;
    EXPECT_TRUE(HasLine(show.output,
                        "4  \"Label\"  25.4 x 50.8 mm (1200 x 2400 in 1/1200 inch)  tray 1 (WDMFREESIZETRAY_1)  "
                        "landscape",
                        ""))
        << show.output;
  }
}

// A lock is on by its bit in the lock word the driver writes; the older
// value of the lock's own name counts only while that word is missing.
TEST_F(HostTest, ShowTakesALockFromItsLockWordBeforeItsOlderValue) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  auto set = [](const char16_t* name, std::vector<BYTE> bytes) {
    std::u16string printer_name = u"Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer_name.data(), &printer, &defaults));
    std::u16string value = name;
    if (bytes.empty()) {
      DeletePrinterDataW(printer, value.data());
    } else {
      EXPECT_EQ(SetPrinterDataW(printer, value.data(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
                ERROR_SUCCESS);
    }
    ClosePrinter(printer);
  };
  struct Case {
    const char* what;
    std::vector<BYTE> word;    // tdmLock000InfoBit; empty: missing
    std::vector<BYTE> older;   // LockDuplex; empty: missing
    bool shown;
  };
  const Case cases[] = {
      {"the word's duplex bit", {0x20}, {}, true},
      {"the word without it outweighs the older value", {0x04}, {1, 0, 0, 0}, false},
      {"the older value while the word is missing", {}, {1, 0, 0, 0}, true},
      {"neither", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(u"tdmLock000InfoBit", c.word);
    set(u"LockDuplex", c.older);
    HostRun show = Host("show Office");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_EQ(show.output.find("  duplex locked") != std::string::npos, c.shown) << show.output;
  }
}

// show reads the stored lists of the feature pages as the driver does:
// counts that are negative, too large or past what is stored list no more
// than the driver would follow, and an unreadable substitution pair ends
// the table's list instead of showing names that are not there.
TEST_F(HostTest, ShowListsTheStoredListsWithinTheDriversLimits) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  const std::u16string ini = u"C:\\_tqdx\\tqdxcfg.ini";
  auto set_pair = [](int number, const char16_t* face) {
    std::u16string printer_name = u"Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer_name.data(), &printer, &defaults));
    std::u16string name(face);
    name.resize(32, u'\0');
    for (const char* prefix : {"TTFontTable", "DevFontTable"}) {
      std::u16string value = standin::Utf8ToUtf16(prefix + std::to_string(number));
      EXPECT_EQ(SetPrinterDataW(printer, value.data(), REG_BINARY, reinterpret_cast<LPBYTE>(name.data()), 64),
                ERROR_SUCCESS);
    }
    ClosePrinter(printer);
  };
  auto set_count = [](int16_t count) {
    std::u16string printer_name = u"Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer_name.data(), &printer, &defaults));
    BYTE bytes[2] = {static_cast<BYTE>(count & 0xFF), static_cast<BYTE>((count >> 8) & 0xFF)};
    std::u16string value = u"FontTableNum";
    EXPECT_EQ(SetPrinterDataW(printer, value.data(), REG_BINARY, bytes, 2), ERROR_SUCCESS);
    ClosePrinter(printer);
  };
  for (int i = 1; i <= 3; ++i) set_pair(i, u"Face");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp0us", u"tdmWmKind", u"1", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp0us", u"wdmWmCharName", u"Name", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp0us", u"wdmWmChar", u"Text", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp1us", u"tdmWmKind", u"7", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Office.ColorMatching1us", u"tdmColorMatchingMode", u"Second", ini.c_str()));

  struct Case {
    const char* what;
    const char16_t* stamps;    // StampCount
    const char16_t* most;      // CmmMax; null: missing
    const char16_t* profiles;  // CmmCount
    int16_t pairs;             // FontTableNum (3 pairs are stored)
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"what is stored", u"2", u"16", u"2", 3,
       {"Stamps (2, language \"us\")", "0  \"Name\"  text stamp  text \"Text\"", "1  kind 7, not listed",
        "Colour profiles (2 of at most 16, the first 0 the model's, language \"us\")", "1  \"Second\"  file \"\"",
        "TrueType substitution pairs (3)", "3  \"Face\" > \"Face\""}},
      {"negative counts", u"-4", u"16", u"-1", -2,
       {"Stamps: none", "Colour profiles: none", "TrueType substitution: none (a negative count)"}},
      {"counts past the limits", u"100000", u"40", u"40", 5,
       {"Stamps (256, language \"us\")", "Colour profiles (16 of at most 16, the first 0 the model's, language \"us\")",
        "TrueType substitution pairs (5)", "4  cannot be read"}},
      {"a count past the most profiles", u"0", u"1", u"2", 0,
       {"Stamps: none", "Colour profiles (1 of at most 1, the first 0 the model's, language \"us\")",
        "TrueType substitution: none"}},
      {"no maximum: sixteen", u"text", nullptr, u"17", 0,
       {"Stamps: none", "Colour profiles (16 of at most 16, the first 0 the model's, language \"us\")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WritePrivateProfileStringW(u"us", u"StampCount", c.stamps, ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Office.ColorMatchingus", u"CmmMax", c.most, ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Office.ColorMatchingus", u"CmmCount", c.profiles, ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Office.ColorMatchingus", u"CmmDefault", u"0", ini.c_str()));
    set_count(c.pairs);
    HostRun show = Host("show Office");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(show.output, line, "")) << line << "\n" << show.output;
    EXPECT_EQ(show.output.find("  4  \"Face\""), std::string::npos) << "no pair past those stored";
  }
}

// The host plays the spooler's installation calls on a driver whose
// printer-interface DLL records them (tests/platform/modules): the tests
// see what the driver was asked, in which order, under which identity, and
// what the host made of the answers.
class HostSpoolerCallsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped()) return;
#ifndef TQDX_FAKE_UI_PATH
    GTEST_SKIP() << "the recording printer-interface DLL is not known to this build";
#else
    log_ = root() + "/documents/calls.log";
    setenv("TQDX_FAKE_UI_LOG", log_.c_str(), 1);
    unsetenv("TQDX_FAKE_UI_ANSWER");
    const std::filesystem::path dll = TQDX_FAKE_UI_PATH;
    package_ = std::filesystem::path(WriteFile("package/package.ini",
                                               "[Driver]\nName=Recording Driver\nEnvironment=Windows x64\n"
                                               "DriverPath=recui.dll\nConfigFile=recui.dll\nDataFile=recui.dll\n"
                                               "[Libraries]\nrecui.dll=" +
                                                   dll.filename().string() + "\n"))
                   .parent_path()
                   .string();
    library_folder_ = dll.parent_path().string();
    ASSERT_EQ(Host("init").exit_code, 0);
    HostRun install = InstallDriver();
    ASSERT_EQ(install.exit_code, 0) << install.output;
    ASSERT_TRUE(Calls().empty()) << "no printer is on the driver yet";
    WCHAR user[257] = {};
    DWORD size = 257;
    ASSERT_TRUE(GetUserNameW(user, &size));
    client_ = "client=" + standin::Utf16ToUtf8(standin::WideView(user));
#endif
  }

  void TearDown() override {
    unsetenv("TQDX_FAKE_UI_LOG");
    unsetenv("TQDX_FAKE_UI_ANSWER");
    HostTest::TearDown();
  }

  HostRun InstallDriver() const {
    return Host("install-driver --data '" + package_ + "' --lib-dir '" + library_folder_ + "'");
  }

  // The driver's calls so far, one line each; the log starts afresh.
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::ifstream file(log_);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    std::filesystem::remove(log_);
    return lines;
  }

  // The printer's own DEVMODE bytes, or empty.
  static std::vector<uint8_t> OwnDevmode(std::u16string name) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &printer, &use)) return {};
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> block(needed / 8 + 1);
    std::vector<uint8_t> bytes;
    if (GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                    &needed)) {
      const DEVMODEW* devmode = reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pDevMode;
      if (devmode != nullptr) {
        const auto* at = reinterpret_cast<const uint8_t*>(devmode);
        bytes.assign(at, at + devmode->dmSize + devmode->dmDriverExtra);
      }
    }
    ClosePrinter(printer);
    return bytes;
  }

  std::string log_;
  std::string package_;
  std::string library_folder_;
  std::string client_;
};

TEST_F(HostSpoolerCallsTest, AddingConnectingUpgradingAndRemovingCallTheDriverAsTheSpoolerDoes) {
  const std::string ini_text = "[Desk]\r\nSetUserID=DESK01\r\n";
  const std::string ini = WriteFile("install/TQDX.ini", ini_text);
  HostRun add = Host("add-printer Desk --driver 'Recording Driver' --install-ini '" + ini + "'");
  ASSERT_EQ(add.exit_code, 0) << add.output;
  // The installer ini is in place before the driver initialises the
  // printer, which it does for the calling user as its client; then the
  // default DEVMODE is asked for, its size first.
  EXPECT_EQ(ReadBytes(HostPath(u"C:\\Windows\\system32\\TQDX.ini")), ini_text);
  EXPECT_NE(add.output.find("merged into C:\\Windows\\system32\\TQDX.ini (section \"Desk\")\n"), std::string::npos)
      << add.output;
  EXPECT_EQ(Calls(), (std::vector<std::string>{"event 3 Desk " + client_, "convert 4 Desk size=0 out=0",
                                                "convert 4 Desk size=1236 out=1"}));
  EXPECT_TRUE(HasLine(add.output, "PRINTER_EVENT_INITIALIZE:", "answered TRUE")) << add.output;
  EXPECT_TRUE(HasLine(add.output, "CDM_DRIVER_DEFAULT: 1236 bytes asked for",
                      "220 + 1016 bytes stored as the printer's default"))
      << add.output;
  EXPECT_EQ(add.output.find("note:"), std::string::npos) << add.output;
  const std::vector<uint8_t> devmode = OwnDevmode(u"Desk");
  ASSERT_EQ(devmode.size(), 1236u);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(devmode.data())->dmCopies, 5);

  HostRun connect = Host("add-connection '\\\\Srv\\Desk'");
  ASSERT_EQ(connect.exit_code, 0) << connect.output;
  EXPECT_EQ(Calls(), std::vector<std::string>{"event 1 \\\\Srv\\Desk " + client_});
  HostRun list = Host("list");
  EXPECT_TRUE(HasLine(list.output, "Desk", "LPT1:")) << list.output;
  EXPECT_TRUE(HasLine(list.output, "\\\\Srv\\Desk", "LPT1:")) << list.output;
  HostRun show = Host("show '\\\\Srv\\Desk'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Server:", "\\\\Srv")) << show.output;

  // Installing the driver again upgrades its printer and its connection.
  HostRun again = InstallDriver();
  ASSERT_EQ(again.exit_code, 0) << again.output;
  const std::string old_directory = "C:\\Windows\\system32\\spool\\drivers\\x64\\3";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"upgrade 1 Desk " + old_directory,
                                                "upgrade 1 \\\\Srv\\Desk " + old_directory}));
  EXPECT_TRUE(HasLine(again.output, "printer \"Desk\" upgraded:", "answered TRUE")) << again.output;

  // The driver hears of a removal while the printer is still there.
  HostRun disconnect = Host("remove-printer '\\\\srv\\desk'");
  ASSERT_EQ(disconnect.exit_code, 0) << disconnect.output;
  EXPECT_EQ(Calls(), std::vector<std::string>{"event 2 \\\\srv\\desk " + client_});
  HostRun remove = Host("remove-printer Desk");
  ASSERT_EQ(remove.exit_code, 0) << remove.output;
  EXPECT_EQ(Calls(), std::vector<std::string>{"event 4 Desk " + client_});
  EXPECT_TRUE(HasLine(Host("list").output, "no printers", "no printers"));
}

TEST_F(HostSpoolerCallsTest, ADriverThatRefusesIsReportedWithoutFailingTheHost) {
  struct Case {
    const char* answer;
    std::vector<std::string> notes;  // the starts of the notes add-printer prints
    bool stored;
  };
  const Case cases[] = {
      {"refuse",
       {"note: the driver refused PRINTER_EVENT_INITIALIZE for",
        "note: the driver gave no default DEVMODE: the size query answered FALSE (ERROR_ACCESS_DENIED (5))"},
       false},
      {"oversize", {"note: the driver's default DEVMODE claims 2220 bytes (dmSize 220) in a buffer of 1236"}, false},
      {"drop-client", {"note: the driver left the thread without the client's impersonation"}, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    setenv("TQDX_FAKE_UI_ANSWER", c.answer, 1);
    const std::string name = "Refusing " + std::to_string(++number);
    HostRun add = Host("add-printer '" + name + "' --driver 'Recording Driver'");
    EXPECT_EQ(add.exit_code, 0) << add.output;
    for (const std::string& note : c.notes) EXPECT_TRUE(HasLine(add.output, note, "")) << add.output;
    EXPECT_EQ(OwnDevmode(standin::Utf8ToUtf16(name)).empty(), !c.stored);
    // A refused removal still removes the printer.
    HostRun remove = Host("remove-printer '" + name + "'");
    EXPECT_EQ(remove.exit_code, 0) << remove.output;
    Calls();
  }
}

TEST_F(HostSpoolerCallsTest, ShowListsTheDriversSettingsIniSectionWhole) {
  ASSERT_EQ(Host("add-printer Desk --driver 'Recording Driver'").exit_code, 0);
  HostRun before = Host("show Desk");
  ASSERT_EQ(before.exit_code, 0) << before.output;
  EXPECT_TRUE(HasLine(before.output, "Settings ini C:\\_tqdx\\tqdxcfg.ini:", "not written")) << before.output;

  // A section far longer than one read of it, as a printer with many lists
  // has, beside another printer's.
  std::filesystem::create_directories(HostPath(u"C:\\_tqdx"));
  const std::u16string ini = u"C:\\_tqdx\\tqdxcfg.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"DrvInstVersion", u"7.82", ini.c_str()));
  for (int i = 1; i <= 400; ++i) {
    const std::u16string key = u"Key" + standin::Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Desk", key.c_str(), std::u16string(40, u'v').c_str(), ini.c_str()));
  }
  HostRun show = Host("show Desk");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Settings ini C:\\_tqdx\\tqdxcfg.ini, section \"Desk\" (400 keys)", ""))
      << show.output.substr(0, 2000);
  EXPECT_TRUE(HasLine(show.output, "Key1=", "vvvv"));
  EXPECT_TRUE(HasLine(show.output, "Key400=" + std::string(40, 'v'), ""));
  EXPECT_EQ(show.output.find("DrvInstVersion"), std::string::npos);
}

// The main job's printer: the package installs the sample installer's
// default setting file and presets where its ini names them, add-printer
// places the ini and has the driver initialise the printer, and show lists
// the driver's settings-ini section of the printer.
TEST_F(HostTest, TheMainJobsPrinterIsAddedWithTheSampleInstallerIni) {
  ASSERT_EQ(Host("init").exit_code, 0);
  HostRun install = Host("install-driver");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  for (const char16_t* file : {u"TQDX4500.qsb", u"TQDXINST.qst", u"TQDXPRE1.qst", u"TQDXPRE2.qst", u"TQDXQS1.qst",
                                u"TQDXQS2.qst", u"TQDXQS3.qst", u"TQDX4500.qcm"}) {
    EXPECT_TRUE(std::filesystem::exists(HostPath(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\" +
                                                 std::u16string(file))))
        << standin::Utf16ToUtf8(file);
  }
  const std::string ini = std::string(TQDX_SOURCE_DIR) + "/data/samples/install/TQDX.ini";
  HostRun add = Host("add-printer 'TQDX Office 1' --install-ini '" + ini + "'");
  ASSERT_EQ(add.exit_code, 0) << add.output;
  EXPECT_TRUE(std::filesystem::exists(HostPath(u"C:\\Windows\\system32\\TQDX.ini")));
  EXPECT_EQ(add.output.find("note: the installer ini has no keys"), std::string::npos) << add.output;
  EXPECT_TRUE(HasLine(add.output, "PRINTER_EVENT_INITIALIZE: the driver answered", "")) << add.output;
  HostRun show = Host("show 'TQDX Office 1'");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Settings ini C:\\_tqdx\\tqdxcfg.ini", "")) << show.output;
  // The default setting file's quality sets become the printer's, with
  // the names their files give them.
  EXPECT_TRUE(HasLine(show.output, "Quality sets (3)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "2  \"Photographs\"  file \"C:\\_tqdx\\TQDXQS3.qsr\"", "")) << show.output;
}

// The capabilities command asks every index through DeviceCapabilitiesW,
// which reaches the printer's configuration DLL, and shows each answer
// readably: the papers with number, name and size, "not supported" for -1.
TEST_F(HostTest, CapabilitiesShowEveryIndexOfThePrinter) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  HostRun caps = Host("capabilities Office");
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  EXPECT_EQ(caps.output.rfind("device capabilities of \"Office\":\n", 0), 0u) << caps.output;
  const std::pair<const char*, const char*> lines[] = {
      // The model's eight papers, the ten custom sizes and the custom
      // input size.
      {"DC_PAPERS (2)", " 19 papers"},
      {"9  \"A4\"", "210.0 x 297.0 mm"},
      {"20  \"Envelope #10\"", "104.8 x 241.3 mm"},
      // A new printer's custom sizes are the model's defaults.
      {"384  \"Custom size 1\"", "210.0 x 297.0 mm"},
      {"393  \"Custom size 10\"", "210.0 x 297.0 mm"},
      {"DC_PAPERSIZE (3)", " 19 sizes (with the papers)"},
      {"DC_MINEXTENT (4)", "64.0 x 139.7 mm"},
      {"DC_BINS (6)", "3 bins"},
      {"7  \"Auto select\"", ""},
      {"DC_VERSION (10)", "0x0401"},
      {"DC_ENUMRESOLUTIONS (13)", "300 x 300, 600 x 600, 1200 x 1200 dpi"},
      {"DC_ORIENTATION (17)", "90 degrees"},
      {"DC_MANUFACTURER (23)", "not supported"},
      {"DC_PERSONALITY (25)", "\"TQDX\""},
      {"DC_MEDIAREADY (29)", "none"},
      {"DC_NUP (33)", "1, 2, 4, 9, 16 pages per sheet"},
  };
  for (const auto& [start, end] : lines) EXPECT_TRUE(HasLine(caps.output, start, end)) << start << caps.output;
  size_t indexes = 0;
  for (size_t at = caps.output.find("\n  DC_"); at != std::string::npos; at = caps.output.find("\n  DC_", at + 1)) {
    ++indexes;
  }
  EXPECT_EQ(indexes, 33u) << caps.output;

  // The same for the settings of a DEVMODE file.
  const std::string devmode = root() + "/documents/landscape.dm";
  std::filesystem::create_directories(root() + "/documents");
  ASSERT_EQ(Host("document-properties Office --set orientation=2 --out '" + devmode + "'").exit_code, 0);
  HostRun with_file = Host("capabilities Office --devmode '" + devmode + "'");
  ASSERT_EQ(with_file.exit_code, 0) << with_file.output;
  EXPECT_TRUE(HasLine(with_file.output, "DC_PAPERS (2)", " 19 papers")) << with_file.output;

  const std::string broken = WriteFile("broken.dm", std::string(100, 'x'));
  const std::pair<std::string, std::string> failures[] = {
      {"capabilities Nowhere", "cannot open printer \"Nowhere\""},
      {"capabilities", "capabilities needs the printer's name"},
      {"capabilities Office --devmode '" + broken + "'", "is no DEVMODE"},
  };
  for (const auto& [arguments, message] : failures) {
    HostRun run = Host(arguments);
    EXPECT_EQ(run.exit_code, 1) << arguments;
    EXPECT_NE(run.output.find("tqdxhost capabilities: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  }
}

// The device command scripts what the printer's device answers; the
// document properties' device request then has the driver ask it through
// the package's manager, and shows where the outcome was recorded.
TEST_F(HostTest, TheDeviceCommandScriptsTheDeviceThatTheDriverAsks) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  HostRun before = Host("document-properties Office --ask-device");
  ASSERT_EQ(before.exit_code, 0) << before.output;
  EXPECT_TRUE(HasLine(before.output, "device query", "no device configuration")) << before.output;

  const std::string script = std::string(TQDX_SOURCE_DIR) + "/data/scripts/office_device.script";
  HostRun device = Host("device Office --script '" + script + "'");
  ASSERT_EQ(device.exit_code, 0) << device.output;
  EXPECT_TRUE(HasLine(device.output, "model name", "\"TQDX 4500\"")) << device.output;
  HostRun asked = Host("document-properties Office --ask-device");
  ASSERT_EQ(asked.exit_code, 0) << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "device query", "the device configuration is known")) << asked.output;
  // An application may not write printer data: the file keeps the state.
  EXPECT_TRUE(HasLine(asked.output, "state", "QV00C171.ini BidiFlag 1")) << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "device memory", "512 MB")) << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "device options", "tdmSourceOptionTypeDuplex, tdmSourceOptionType1Step, tdmOutputOptionTypeHDD"))
      << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "queries opened", "0x202011C")) << asked.output;
  EXPECT_NE(asked.output.find("items asked         1,"), std::string::npos) << asked.output;

  const std::string broken = WriteFile("broken.script", "model \"TQDX 4500\"\ntray three\n");
  const std::pair<std::string, std::string> failures[] = {
      {"device Office", "device needs --script FILE"},
      {"device Nowhere --script '" + script + "'", "cannot open printer \"Nowhere\""},
      {"device Office --script '" + broken + "'", "line 2: tray needs a code"},
  };
  for (const auto& [arguments, message] : failures) {
    HostRun run = Host(arguments);
    EXPECT_EQ(run.exit_code, 1) << arguments;
    EXPECT_NE(run.output.find("tqdxhost device: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  }
}

// show lists the plug-ins the driver finds for the printer's driver, by
// category, as its reader takes them (a path that leaves the driver
// directory is none), and the plug-in ids the printer enables.
TEST_F(HostTest, ShowListsThePluginsOfThePrintersDriver) {
  ASSERT_EQ(Host("init").exit_code, 0);
  ASSERT_EQ(Host("install-driver").exit_code, 0);
  ASSERT_EQ(Host("add-printer Office").exit_code, 0);
  const std::string list = HostPath(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDXPLUG.ini");
  std::ofstream(list, std::ios::binary)
      << "[FawroUI]\r\nCount=1\r\nPluginID0=com.orvex.tqdx.watermark\r\n"
         "[com.orvex.tqdx.watermark]\r\nName=Security watermark\r\nInstallPath=TQWMARK.DLL\r\n"
         "[UIControl]\r\nCount=1\r\nPluginID0=ui.outside\r\n[ui.outside]\r\nInstallPath=..\\x.dll\r\n";
  HostRun show = Host("show Office");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "FawroUI      com.orvex.tqdx.watermark  name \"Security watermark\"  path "
                                   "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQWMARK.DLL",
                      "ForceRAW 0  PerPrinter 0"))
      << show.output;
  EXPECT_TRUE(HasLine(show.output, "UIControl    ui.outside  name (none)  path (none)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "iTQDXFilter  (none)", "")) << show.output;
  EXPECT_TRUE(HasLine(show.output, "Enabled for the printer: (none)", "")) << show.output;
}

}  // namespace
