// Documents and pages: the blocks a job is made of and their order, the
// job-name line, the output channel and its failures, the filter chain and
// a reset in the middle of a document. Every job stream is checked by the
// job-stream checker.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "code64/common/store/plugin_registry.h"
#include "code64/gr64/device_bytes.h"
#include "code64/gr64/output_channel.h"
#include "code64/gr64/pdev_reset.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

constexpr char16_t kFilterPath[] = u"C:\\Program Files\\TQDX\\Filter\\tqdxfilt.dll";
constexpr char kFilterPathAnsi[] = "C:\\Program Files\\TQDX\\Filter\\tqdxfilt.dll";

class DocumentFlowTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
  }
};

std::vector<ItemSetting> Plus(std::vector<ItemSetting> settings, std::initializer_list<ItemSetting> more) {
  settings.insert(settings.end(), more);
  return settings;
}

// The settings under which the job carries its settings record.
const std::initializer_list<ItemSetting> kSettingsRecord = {
    {items::tdmFrontFunc, 0x100}, {items::tdmPreviewPrint, 1}, {items::tdmPLInstalled, 1}};

TEST_F(DocumentFlowTest, BlocksOfAJobInOrder) {
  struct Case {
    const char* name;
    std::vector<ItemSetting> settings;
    bool reset_after_first_page;
    bool merge;
    std::vector<int> tags;
  };
  const std::vector<int> page = {244, 240, 245, 241};
  auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      {"two pages", A4Monochrome(), false, false, join({{243, 243}, page, page})},
      {"with the settings record", Plus(A4Monochrome(), kSettingsRecord), false, false,
       join({{243, 243, 247}, page, page})},
      {"reset between the pages", A4Monochrome(), true, false, join({{243, 243}, page, {243}, page})},
      {"reset with the settings record", Plus(A4Monochrome(), kSettingsRecord), true, false,
       join({{243, 243, 247}, page, {243, 247}, page})},
      {"merged job", Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}), false, true, join({{243, 243}, page})},
  };
  DWORD job = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++job;
    std::u16string name = u"Quarterly report";
    TestDevice& first = Enable(c.settings);
    ASSERT_NE(first.so, nullptr);
    ASSERT_TRUE(DrvStartDoc(first.so, name.data(), job));
    ASSERT_TRUE(PrintPages(first.so, 1));
    SURFOBJ* so = first.so;
    if (c.reset_after_first_page) {
      TestDevice& second = Enable(c.settings);
      ASSERT_NE(second.so, nullptr);
      ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first.pdev), reinterpret_cast<DHPDEV>(second.pdev)));
      ASSERT_TRUE(DrvStartDoc(second.so, name.data(), job));
      so = second.so;
    }
    ASSERT_TRUE(PrintPages(so, 1));
    ASSERT_TRUE(DrvEndDoc(so, 0));

    const std::string stream = ReadJob(job);
    const auto blocks = SplitBlocks(stream);
    EXPECT_EQ(Tags(blocks), c.tags);
    const auto result = CheckJob(stream, c.merge);
    EXPECT_TRUE(result.valid()) << Errors(result);
    for (const JobBlock& block : blocks) {
      if (block.tag == 247) {
        EXPECT_EQ(block.payload.size(), kOutwardDevmodeSize);
        EXPECT_EQ(block.payload.substr(220, 4), "TQDX");
      }
    }
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].payload, "@PJL SET JOBNAME = \"Quarterly report\"\r\n");
    for (TestDevice& device : devices_) Disable(device);
  }
}

TEST_F(DocumentFlowTest, ResetBeforeTheDocumentCarriesNothing) {
  TestDevice& first = Enable(A4Monochrome());
  TestDevice& second = Enable(A4Monochrome());
  ASSERT_TRUE(first.pdev && second.pdev);
  EXPECT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first.pdev), reinterpret_cast<DHPDEV>(second.pdev)));
  EXPECT_EQ(second.pdev->flags & (kPdevResetCarried | kPdevDocumentStarted), 0u);
  EXPECT_EQ(first.pdev->flags & kPdevResetCarried, 0u);
}

// A device disabled with its document open ends the document on its own
// channel, but not on one a reset handed to another device.
TEST_F(DocumentFlowTest, DeviceGivenUpInTheMiddleOfADocument) {
  TestDevice& alone = Enable(A4Monochrome());
  ASSERT_TRUE(DrvStartDoc(alone.so, nullptr, 61));
  ASSERT_TRUE(PrintPages(alone.so, 1));
  Disable(alone);
  EXPECT_EQ(GetModuleHandleW(kOutputLibraryPath), nullptr);
  EXPECT_NE(ReadJobLog(61).find("Close"), std::string::npos);
  EXPECT_TRUE(CheckJob(ReadJob(61)).valid());

  TestDevice& first = Enable(A4Monochrome());
  TestDevice& second = Enable(A4Monochrome());
  ASSERT_TRUE(DrvStartDoc(first.so, nullptr, 62));
  ASSERT_TRUE(PrintPages(first.so, 1));
  ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(first.pdev), reinterpret_cast<DHPDEV>(second.pdev)));
  Disable(first);
  EXPECT_NE(GetModuleHandleW(kOutputLibraryPath), nullptr);
  ASSERT_TRUE(DrvStartDoc(second.so, nullptr, 62));
  ASSERT_TRUE(PrintPages(second.so, 1));
  ASSERT_TRUE(DrvEndDoc(second.so, 0));
  EXPECT_EQ(GetModuleHandleW(kOutputLibraryPath), nullptr);
  const std::string stream = ReadJob(62);
  EXPECT_EQ(Tags(SplitBlocks(stream)), (std::vector<int>{243, 244, 240, 245, 241, 243, 244, 240, 245, 241}));
  EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
}

// Quotes, control bytes and double-byte characters in the job name; the
// line never exceeds 255 bytes.
TEST_F(DocumentFlowTest, JobNameLineStaysOneQuotedLine) {
  struct Case {
    const char* name;
    UINT code_page;
    std::string job_name;
    std::string expected;  // between the quotes
  };
  const std::string a232(232, 'a');
  const Case cases[] = {
      {"cut to 232 bytes", 1252, std::string(300, 'a'), a232},
      {"quote becomes an apostrophe", 1252, "say \"hi\"", "say 'hi'"},
      {"control bytes become spaces", 1252, "one\r\ntwo\x01three\x7F", "one  two three "},
      {"a pair that fits", 932, std::string(230, 'a') + "\x82\xA0", std::string(230, 'a') + "\x82\xA0"},
      {"a lead byte in the last place is dropped", 932, std::string(231, 'a') + "\x82\xA0" + "zz",
       std::string(231, 'a')},
      {"a lead byte without its trail byte", 932, "x\x82\"y\x82", "x?'y"},
      {"a lead byte before a line break", 932, "x\x82\ny", "x? y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!standin::SetAnsiCodePage(c.code_page)) GTEST_SKIP() << "code page " << c.code_page << " is not served";
    uint8_t line[kJobNameLineLimit];
    const size_t length =
        BuildJobNameLine(reinterpret_cast<const uint8_t*>(c.job_name.data()), c.job_name.size(), line);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line), length), "@PJL SET JOBNAME = \"" + c.expected + "\"\r\n");
    EXPECT_LE(length, kJobNameLineLimit);
  }
  standin::SetAnsiCodePage(1252);

  // Through a document: a 300-character name gives a 255-byte line.
  std::u16string name(300, u'n');
  TestDevice& d = Enable(A4Monochrome());
  ASSERT_TRUE(DrvStartDoc(d.so, name.data(), 7));
  ASSERT_TRUE(PrintPages(d.so, 1));
  ASSERT_TRUE(DrvEndDoc(d.so, 0));
  const std::string stream = ReadJob(7);
  const auto blocks = SplitBlocks(stream);
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].payload.size(), 255u);
  EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
}

// A job spooled as EMF is named after the spooler's job, whose document
// name the application gave; the name the engine passes (that of its
// playback) stands only when the job names no document.
TEST_F(DocumentFlowTest, SpooledJobTakesTheDocumentNameOfTheSpoolerJob) {
  struct Case {
    const char* name;
    const char16_t* document;  // the spooler job's; null: no spooler job
    const char* job_name;
  };
  const Case cases[] = {
      {"named spooler job", u"Annual \"accounts\"", "Annual 'accounts'"},
      {"spooler job without a document name", u"", "EMF playback"},
      {"no spooler job", nullptr, "EMF playback"},
  };
  DWORD unknown_job = 900;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD job = ++unknown_job;
    if (c.document != nullptr) {
      std::u16string document = c.document;
      DOC_INFO_1W doc{document.data(), nullptr, nullptr};
      job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
      ASSERT_NE(job, 0u) << GetLastError();
    }
    std::u16string given = u"EMF playback";
    TestDevice& device = Enable(A4Monochrome());
    ASSERT_NE(device.so, nullptr);
    ASSERT_TRUE(DrvStartDoc(device.so, given.data(), job));
    EXPECT_NE(GetItemValue(device.pdev->context, items::tdmExtOutputEMFSpool), 0u);
    ASSERT_TRUE(PrintPages(device.so, 1));
    ASSERT_TRUE(DrvEndDoc(device.so, 0));
    if (c.document != nullptr) AbortPrinter(printer_);
    const auto blocks = SplitBlocks(ReadJob(job));
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].payload, std::string("@PJL SET JOBNAME = \"") + c.job_name + "\"\r\n");
    Disable(device);
  }
}

TEST_F(DocumentFlowTest, DeviceBytesOfText) {
  uint8_t out[16];
  const std::u16string text = u"A\u0080\u00E9\u2603";
  // Below 0x80 and U+0080 as themselves, é through code page 1252, the
  // snowman has no mapping there.
  EXPECT_EQ(UnicodeToDeviceBytes(out, sizeof(out), text.data(), static_cast<uint32_t>(text.size() * 2), 128), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "A\x80\xE9?");
  EXPECT_EQ(UnicodeToDeviceBytes(out, 2, text.data(), static_cast<uint32_t>(text.size() * 2), 128), 2u);
  if (standin::SetAnsiCodePage(932)) {
    const std::u16string kana = u"\u3042b";  // two bytes, then one
    EXPECT_EQ(UnicodeToDeviceBytes(out, 1, kana.data(), 4, 128), 0u);  // the pair does not fit: nothing
    EXPECT_EQ(UnicodeToDeviceBytes(out, sizeof(out), kana.data(), 4, 128), 3u);
    EXPECT_EQ(out[0], 0x82);
    standin::SetAnsiCodePage(1252);
  }
}

// A short write latches: the hook that met it fails and so does every page
// start and end after it.
TEST_F(DocumentFlowTest, ShortWriteFailsEveryLaterPage) {
  // The first page's length, from a job without a limit.
  TestDevice& probe = Enable(A4Monochrome());
  std::u16string name = u"Letter";
  ASSERT_TRUE(DrvStartDoc(probe.so, name.data(), 1));
  ASSERT_TRUE(PrintPages(probe.so, 1));
  ASSERT_TRUE(DrvEndDoc(probe.so, 0));
  const size_t first_page = ReadJob(1).size();
  Disable(probe);

  // The first page: 243 (8 bytes), the job-name line (8 + 29), 244 (8),
  // 240 (8), then the records and 241; with the settings record, 247 (8 +
  // 1236) follows the job-name line.
  // A merged job writes nothing after the header on its first page, so
  // only the header's own writes can tell the page start of a failure.
  struct Case {
    const char* name;
    DWORD limit;
    std::vector<ItemSetting> settings;
    bool start_page_fails;  // else the page's end fails
  };
  const Case cases[] = {
      {"inside the job-name line", 20, A4Monochrome(), true},
      {"inside the job-name line of a merged job", 20, Plus(A4Monochrome(), {{items::tdmJobclasp, 1}}), true},
      {"inside the settings record", 100, Plus(A4Monochrome(), kSettingsRecord), true},
      {"inside the page start", 60, A4Monochrome(), true},
      {"at the page end", static_cast<DWORD>(first_page - 1), A4Monochrome(), false},
  };
  DWORD job = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++job;
    SetWriteLimit(c.limit);
    TestDevice& d = Enable(c.settings);
    ASSERT_TRUE(DrvStartDoc(d.so, name.data(), job));
    EXPECT_EQ(DrvStartPage(d.so) == FALSE, c.start_page_fails);
    EXPECT_FALSE(DrvSendPage(d.so));
    EXPECT_TRUE(HasWriteFailed(d.pdev));
    for (int page = 0; page < 2; ++page) {
      EXPECT_FALSE(DrvStartPage(d.so));
      EXPECT_FALSE(DrvSendPage(d.so));
    }
    EXPECT_TRUE(DrvEndDoc(d.so, 0));
    EXPECT_LE(ReadJob(job).size(), c.limit);
    Disable(d);
  }
}

TEST_F(DocumentFlowTest, DocumentWithoutAWorkingOutputLibraryFails) {
  enum class Fault { kNoLibrary, kNoStartDocument, kNoChannel };
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case cases[] = {
      {"no output library", Fault::kNoLibrary},
      {"a library that starts no document", Fault::kNoStartDocument},
      {"the output library gives no channel", Fault::kNoChannel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InstallOutputLibrary());
    switch (c.fault) {
      case Fault::kNoLibrary:
        std::filesystem::remove(HostPath(kOutputLibraryPath));
        break;
      case Fault::kNoStartDocument:
        ASSERT_TRUE(Install("tqdxfilter.so", kOutputLibraryPath));
        break;
      case Fault::kNoChannel: {
        // The job folder cannot be made below a file.
        const std::string blocker = HostPath(u"C:\\Blocked");
        std::filesystem::create_directories(std::filesystem::path(blocker).parent_path());
        FILE* file = std::fopen(blocker.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        const std::u16string folder = u"C:\\Blocked\\Jobs";
        SetOutputSetting(u"OutputFolder", REG_SZ, folder.c_str(),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
        break;
      }
    }
    TestDevice& d = Enable(A4Monochrome());
    ASSERT_NE(d.so, nullptr);
    EXPECT_FALSE(DrvStartDoc(d.so, nullptr, 5));
    EXPECT_EQ(d.pdev->channel.library, nullptr);
    EXPECT_EQ(GetModuleHandleW(kOutputLibraryPath), nullptr);  // nothing stays loaded
    EXPECT_EQ(d.pdev->flags & kPdevDocumentStarted, 0u);
    Disable(d);
  }
}

// Every write reaches the output library in chunks of at most 4096 bytes.
TEST_F(DocumentFlowTest, WritesGoOutInChunksOfAtMost4096Bytes) {
  TestDevice& d = Enable(Plus(A4Monochrome(), {{items::tdmImagePrint, 1}}));
  ASSERT_NE(d.so, nullptr);
  ASSERT_TRUE(DrvStartDoc(d.so, nullptr, 3));
  int bands = 0;
  ASSERT_TRUE(PrintBandedPage(d.so, &bands));
  ASSERT_TRUE(DrvEndDoc(d.so, 0));
  const std::string stream = ReadJob(3);
  EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
  std::istringstream log(ReadJobLog(3));
  std::string line;
  size_t total = 0;
  size_t writes = 0;
  while (std::getline(log, line)) {
    if (line.rfind("Write ", 0) != 0) continue;
    const size_t length = std::stoul(line.substr(6));
    EXPECT_LE(length, kChannelChunkBytes);
    total += length;
    ++writes;
  }
  EXPECT_EQ(total, stream.size());
  EXPECT_GT(writes, stream.size() / kChannelChunkBytes);
}

// A filter plug-in listed for the driver takes the job and passes it on.
TEST_F(DocumentFlowTest, FilterChainCarriesTheJob) {
  ASSERT_TRUE(Install("tqdxfilter.so", kFilterPath));
  struct Case {
    const char* name;
    const char* install_path;
    bool started;
    bool through_filter;
  };
  const Case cases[] = {
      {"the filter", kFilterPathAnsi, true, true},
      {"a filter that does not load falls back", "C:\\Program Files\\TQDX\\Filter\\missing.dll", true, false},
      {"a library without the filter interface", "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxres.DLL", false,
       false},
  };
  DWORD job = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++job;
    TestDevice& d = Enable(A4Monochrome());
    ASSERT_NE(d.so, nullptr);
    // The plug-in list as the list reader gives it.
    auto* entry = static_cast<PluginEntry*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PluginEntry)));
    auto* list = static_cast<PluginList*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PluginList)));
    list->entries = static_cast<PluginEntry**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PluginEntry*)));
    entry->install_path = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 260));
    std::strcpy(entry->install_path, c.install_path);
    list->entries[0] = entry;
    list->count = 1;
    d.pdev->channel.filter_list = list;
    d.pdev->channel.filter_in_use = 1;

    ASSERT_EQ(DrvStartDoc(d.so, nullptr, job), c.started ? TRUE : FALSE);
    if (c.started) {
      ASSERT_TRUE(PrintPages(d.so, 2));
      ASSERT_TRUE(DrvEndDoc(d.so, 0));
      const std::string stream = ReadJob(job);
      EXPECT_EQ(Tags(SplitBlocks(stream)).size(), 9u);
      EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
      EXPECT_EQ(!ReadJobLog(job, u".filter.log").empty(), c.through_filter);
    }
    EXPECT_EQ(GetModuleHandleW(kFilterPath), nullptr);
    EXPECT_EQ(GetModuleHandleW(kOutputLibraryPath), nullptr);
    Disable(d);
  }
}

// A filter listed for the output library's directory in its "TQDXPLUG.ini"
// is found by the plug-in list reader and takes the job; its "ForceRAW"
// makes the device send raw.
TEST_F(DocumentFlowTest, TheFilterListedInTheDriverDirectoryTakesTheJob) {
  ASSERT_TRUE(Install("tqdxfilter.so", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\filters\\tqdxfilt.dll"));
  const std::string list = "[iTQDXFilter]\r\nCount=1\r\nPluginID0=com.orvex.filter\r\n"
                           "[com.orvex.filter]\r\nInstallPath=filters\\tqdxfilt.dll\r\nForceRAW=1\r\n";
  const std::filesystem::path file = HostPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TQDXPLUG.ini");
  std::ofstream(file, std::ios::binary) << list;
  TestDevice& d = Enable(A4Monochrome());
  ASSERT_NE(d.so, nullptr);
  EXPECT_EQ(d.pdev->channel.filter_in_use, 1);
  EXPECT_EQ(d.pdev->channel.filter_forces_raw, 1);
  ASSERT_TRUE(DrvStartDoc(d.so, nullptr, 71));
  ASSERT_TRUE(PrintPages(d.so, 1));
  ASSERT_TRUE(DrvEndDoc(d.so, 0));
  EXPECT_TRUE(CheckJob(ReadJob(71)).valid());
  EXPECT_FALSE(ReadJobLog(71, u".filter.log").empty());
  Disable(d);
}

}  // namespace
}  // namespace tqdx::test
