// Loading the compiled model description: the process cache (keyed on the
// whole path, shared by threads of contexts without the driver mutex, freed
// at detach after the parked contexts), the cache file beside the
// description (when it is written, read, refused, deleted and rewritten,
// its tables stamp, its replacement by rename), long paths, the context's
// image and evaluation stack, and allocation failure on every path.
#include "code64/common/model/description_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/module_state.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/image_validator.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/services/process_attach.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "test_printer.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"Cache Printer";

// A small description whose numeric default tells which text an image was
// compiled from.
std::string Description(const std::string& version, int marker) {
  std::string text = version.empty() ? "" : "*FileVersion: " + version + "\n";
  return text + "*UIResDLLName: \"TQDXRES.DLL\"\n"
                "*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: 1 \"1 " + std::to_string(marker) +
         " 1 999\"\n*CloseUI\n"
         "*OpenUI *ZKP_dmOrientation: Boolean\n*ZKP_dmOrientation True: \"on\"\n"
         "*ZKP_dmOrientation False: \"off\"\n*DefaultZKP_dmOrientation: True\n*CloseUI\n"
         "*Judge 1=Many: ZKP_dmCopies > 10\n"
         "*Exclusive: { { ZKP_dmOrientation Many NULL NULL NULL NULL NULL NULL } }\n";
}

int32_t MarkerOf(const CompiledDescription* image) {
  if (image == nullptr) return -1;
  const auto* node = LinkTarget<ItemNode>(image->node_slots[NodeSlotIndex(items::dmCopies)]);
  const auto* record = node == nullptr ? nullptr : LinkTarget<NumericRecord>(node->values);
  return record == nullptr ? -1 : record->default_value.get();
}

// A cache file's bytes: its own header, then the image. Offsets into the
// image are taken from kImageAt on.
constexpr size_t kImageAt = kCompiledFileHeaderSize;
char* Image(std::string& bytes) { return bytes.data() + kImageAt; }
const unsigned char* ImageBytes(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + kImageAt;
}

void SetTotalSize(std::string& bytes, uint32_t size) {
  StoreU32(Image(bytes) + offsetof(CompiledDescription, total_size), size);
}

// The file offset of what a link field of the image header names.
size_t LinkedAt(const std::string& bytes, size_t field) {
  return kImageAt + static_cast<size_t>(LoadU64(ImageBytes(bytes) + field));
}

// Gives a changed image the checksum that agrees with it again, so that
// the checks behind the checksum judge it.
void Seal(std::string& bytes) {
  StoreU64(bytes.data() + offsetof(CompiledFileHeader, checksum),
           CompiledFileChecksum(ImageBytes(bytes), bytes.size() - kImageAt));
}

class DescriptionCacheTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();  // also creates the driver mutex before any count
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    context_ = NamesOnlyContext(printer_);
    ASSERT_NE(context_, nullptr);
    LPWSTR path = GetDescriptionFilePath(printer_);
    ASSERT_NE(path, nullptr);
    path_ = path;
    GlobalFree(path);
  }
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    FreeDescriptionCache();
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  static DriverContext* NamesOnlyContext(HANDLE printer) {
    return CreateDriverContext(printer, printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  }

  std::string DescriptionHost() const { return HostPath(path_); }
  std::string CacheHost() const {
    WCHAR cache[kCompiledPathChars];
    EXPECT_TRUE(BuildCompiledFilePath(path_.c_str(), cache));
    return HostPath(cache);
  }
  static void WriteFile(const std::string& host, const std::string& bytes) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ReadFile(const std::string& host) {
    std::ifstream file(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Names of the files in the description's folder, sorted.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(DescriptionHost()).parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Moves a file's last-write time by `seconds` from now.
  static void SetAge(const std::string& host, int seconds) {
    fs::last_write_time(host, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  }

  CompiledDescription* Load() { return LoadCompiledDescription(context_); }
  // A load in a fresh process cache.
  CompiledDescription* Reload() {
    FreeDescriptionCache();
    return Load();
  }
  // The marker of the image held in the cache file; -1 when it is unusable.
  int32_t CacheFileMarker() {
    unsigned char* bytes = ReadCompiledFile(path_.c_str());
    if (bytes == nullptr) return -1;
    const size_t size = static_cast<size_t>(LoadU32(bytes + offsetof(CompiledDescription, total_size)));
    int32_t marker = -1;
    if (ValidateCompiledImage({bytes, size}).valid()) marker = MarkerOf(FixUpDescription(bytes));
    FreeCompiledImage(bytes);
    return marker;
  }
  // A current cache file compiled from marker 40, and a description that
  // now says 41 but is older than the cache file: a load that gives 40 read
  // the file, one that gives 41 compiled.
  std::string PrepareCurrentCacheFile(const std::string& version = "7.82") {
    fs::remove(CacheHost());
    WriteFile(DescriptionHost(), Description(version, 40));
    EXPECT_EQ(MarkerOf(Reload()), 40);
    FreeDescriptionCache();
    const std::string cache = ReadFile(CacheHost());
    EXPECT_GT(cache.size(), kImageAt + kHeaderSize);
    WriteFile(DescriptionHost(), Description(version, 41));
    SetAge(DescriptionHost(), -100);
    return cache;
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string path_;
};

TEST_F(DescriptionCacheTest, FirstLoadWritesTheCacheFileOnlyForTheDriverVersion) {
  struct Case {
    const char16_t* driver_version;
    const char* file_version;
    bool written;
  };
  const Case cases[] = {
      {u"7.82", "7.82", true},
      {u"7.82", "7.81", false},
      {u"7.82", "\"7.82\"", false},  // the raw value, quotes and all
      {u"7.82", "", false},          // no FileVersion
      {u"7.82a", "7.82A", true},     // compared without case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_version);
    context_->model->driver_version = c.driver_version;
    fs::remove(CacheHost());
    WriteFile(DescriptionHost(), Description(c.file_version, 40));
    CompiledDescription* image = Reload();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(MarkerOf(image), 40);
    ASSERT_EQ(fs::exists(CacheHost()), c.written);
    if (!c.written) continue;
    // The file is its header and the image before its fix-up, byte for
    // byte in size; the image carries the stamp of this build's tables and
    // the header the image's checksum.
    const std::string bytes = ReadFile(CacheHost());
    ASSERT_EQ(bytes.size(), kImageAt + static_cast<size_t>(image->total_size.get()));
    EXPECT_EQ(bytes.substr(0, 4), "TQDC");
    EXPECT_EQ(LoadU32(bytes.data() + offsetof(CompiledFileHeader, format)), kCompiledFileFormat);
    EXPECT_EQ(LoadU64(bytes.data() + offsetof(CompiledFileHeader, checksum)),
              CompiledFileChecksum(ImageBytes(bytes), bytes.size() - kImageAt));
    EXPECT_EQ(LoadU32(ImageBytes(bytes) + kTablesStampOffset), CompiledTablesStamp());
    EXPECT_TRUE(ValidateCompiledImage({ImageBytes(bytes), bytes.size() - kImageAt}).valid());
    EXPECT_EQ(CacheFileMarker(), 40);
  }
}

TEST_F(DescriptionCacheTest, CurrentCacheFileStandsInForTheDescription) {
  PrepareCurrentCacheFile();
  EXPECT_EQ(MarkerOf(Reload()), 40);
  // A cache file exactly as old as its description is still current.
  const auto cache_time = fs::last_write_time(CacheHost());
  fs::last_write_time(DescriptionHost(), cache_time);
  EXPECT_EQ(MarkerOf(Reload()), 40);
}

TEST_F(DescriptionCacheTest, TouchedDescriptionIsRecompiledAndTheCacheRewritten) {
  PrepareCurrentCacheFile();
  SetAge(DescriptionHost(), 100);  // touched after the cache file was written
  EXPECT_EQ(MarkerOf(Reload()), 41);
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(CacheFileMarker(), 41);
  EXPECT_EQ(MarkerOf(Reload()), 41);
}

// Images whose checksum agrees (a writer's own fault, or another build's
// file) are judged by the checks behind it.
TEST_F(DescriptionCacheTest, RefusedCacheFileIsReplacedByAFreshCompile) {
  struct Case {
    const char* name;
    void (*spoil)(std::string& bytes);
  };
  const Case cases[] = {
      {"header only",
       [](std::string& b) {
         b.resize(kImageAt + kHeaderSize);
         SetTotalSize(b, kHeaderSize);
       }},
      {"truncated", [](std::string& b) { b.resize(b.size() - 8); }},
      {"size field too large", [](std::string& b) { SetTotalSize(b, static_cast<uint32_t>(b.size() - kImageAt + 8)); }},
      {"size field too small", [](std::string& b) { SetTotalSize(b, static_cast<uint32_t>(b.size() - kImageAt - 8)); }},
      {"node link past the end",
       [](std::string& b) { StoreU64(Image(b) + offsetof(CompiledDescription, node_list), b.size() + 64); }},
      {"node list loops",
       [](std::string& b) {
         const uint64_t node = LoadU64(Image(b) + offsetof(CompiledDescription, node_list));
         StoreU64(Image(b) + node + offsetof(ItemNode, next), node);
       }},
      {"rule link untagged",
       [](std::string& b) {
         const uint64_t rule = LoadU64(Image(b) + offsetof(CompiledDescription, exclusive_rules));
         StoreU64(Image(b) + rule + offsetof(ExclusiveRule, excluded), 8);
       }},
      // Valid images compiled against other name tables: their item and
      // value numbers mean something else here.
      {"tables of another build",
       [](std::string& b) { StoreU32(Image(b) + kTablesStampOffset, CompiledTablesStamp() ^ 0x00010000u); }},
      {"no tables stamp", [](std::string& b) { StoreU32(Image(b) + kTablesStampOffset, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = PrepareCurrentCacheFile();
    c.spoil(bytes);
    Seal(bytes);
    WriteFile(CacheHost(), bytes);
    SetAge(DescriptionHost(), -100);
    EXPECT_EQ(MarkerOf(Reload()), 41);
    EXPECT_EQ(CacheFileMarker(), 41);  // rewritten whole
  }
}

// One byte changed anywhere in the file, or the file padded and its size
// field made to agree, is refused by the header or the checksum: the
// description is compiled again, its cache file rewritten, and the new
// file then stands in for it.
TEST_F(DescriptionCacheTest, AChangedByteAnywhereInTheCacheFileIsRefusedAndTheFileRebuilt) {
  // The offset of the byte to change in a file, found from its image.
  struct Case {
    const char* name;
    size_t (*at)(const std::string& bytes);
  };
  const Case cases[] = {
      {"file mark", [](const std::string&) -> size_t { return 1; }},
      {"file format", [](const std::string&) -> size_t { return offsetof(CompiledFileHeader, format); }},
      {"checksum", [](const std::string&) -> size_t { return offsetof(CompiledFileHeader, checksum) + 7; }},
      {"file version", [](const std::string&) { return kImageAt + 2; }},
      {"tables stamp", [](const std::string&) { return kImageAt + kTablesStampOffset + 1; }},
      {"node list link", [](const std::string&) { return kImageAt + offsetof(CompiledDescription, node_list); }},
      {"node slot of dmCopies",
       [](const std::string&) {
         return kImageAt + offsetof(CompiledDescription, node_slots) + 8 * NodeSlotIndex(items::dmCopies);
       }},
      {"font count", [](const std::string&) { return kImageAt + offsetof(CompiledDescription, device_font_count); }},
      {"rule region", [](const std::string& b) { return LinkedAt(b, offsetof(CompiledDescription, exclusive_rules)) + 64; }},
      {"item node", [](const std::string& b) { return LinkedAt(b, offsetof(CompiledDescription, node_list)) + 36; }},
      {"numeric value",
       [](const std::string& b) {
         const size_t node = LinkedAt(b, offsetof(CompiledDescription, node_slots) + 8 * NodeSlotIndex(items::dmCopies));
         return kImageAt + static_cast<size_t>(LoadU64(b.data() + node + offsetof(ItemNode, values))) +
                offsetof(NumericRecord, default_value);
       }},
      {"string pool", [](const std::string& b) { return LinkedAt(b, offsetof(CompiledDescription, ui_res_dll_name)) + 2; }},
      {"last byte", [](const std::string& b) { return b.size() - 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = PrepareCurrentCacheFile();
    const size_t at = c.at(bytes);
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    WriteFile(CacheHost(), bytes);
    SetAge(DescriptionHost(), -100);
    EXPECT_EQ(ReadCompiledFile(path_.c_str()), nullptr);
    EXPECT_EQ(MarkerOf(Reload()), 41);
    EXPECT_EQ(CacheFileMarker(), 41);
    EXPECT_EQ(MarkerOf(Reload()), 41);
  }

  // Eight bytes more, with the image's size field telling so.
  std::string padded = PrepareCurrentCacheFile();
  padded.append(8, '\0');
  SetTotalSize(padded, static_cast<uint32_t>(padded.size() - kImageAt));
  WriteFile(CacheHost(), padded);
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(ReadCompiledFile(path_.c_str()), nullptr);
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_EQ(CacheFileMarker(), 41);

  // A file of the format before, the bare image, is refused once and
  // replaced.
  const std::string current = PrepareCurrentCacheFile();
  WriteFile(CacheHost(), current.substr(kImageAt));
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_EQ(CacheFileMarker(), 41);
}

// The checksum sees every byte and the length: no single flipped bit of a
// small block, and no zero byte added, leaves it as it was.
TEST(CompiledFileChecksumTest, EveryBitAndTheLengthCount) {
  std::vector<unsigned char> block(37);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
  const uint64_t base = CompiledFileChecksum(block.data(), block.size());
  for (size_t i = 0; i < block.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      block[i] = static_cast<unsigned char>(block[i] ^ (1u << bit));
      EXPECT_NE(CompiledFileChecksum(block.data(), block.size()), base) << i << ":" << bit;
      block[i] = static_cast<unsigned char>(block[i] ^ (1u << bit));
    }
  }
  block.push_back(0);
  EXPECT_NE(CompiledFileChecksum(block.data(), block.size()), base);
}

TEST_F(DescriptionCacheTest, CacheFileAboveTheImageLimitIsRefusedUnread) {
  WriteFile(DescriptionHost(), Description("7.82", 40));
  SetAge(DescriptionHost(), -100);
  // A sparse file of this format whose size field agrees with its length.
  std::string header(kImageAt + kHeaderSize, '\0');
  std::memcpy(header.data(), kCompiledFileMark, sizeof kCompiledFileMark);
  StoreU32(header.data() + offsetof(CompiledFileHeader, format), kCompiledFileFormat);
  SetTotalSize(header, static_cast<uint32_t>(kCompiledImageLimit + 8));
  WriteFile(CacheHost(), header);
  fs::resize_file(CacheHost(), kImageAt + kCompiledImageLimit + 8);
  EXPECT_EQ(ReadCompiledFile(path_.c_str()), nullptr);
  EXPECT_EQ(MarkerOf(Load()), 40);
  EXPECT_EQ(CacheFileMarker(), 40);
}

TEST_F(DescriptionCacheTest, CacheFileOfAnotherVersionIsDeleted) {
  // The description no longer carries the driver's version: the cache file
  // goes and no new one is written.
  PrepareCurrentCacheFile();
  WriteFile(DescriptionHost(), Description("7.81", 41));
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_FALSE(fs::exists(CacheHost()));
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_FALSE(fs::exists(CacheHost()));

  // The cache file was made from another version of the description: it is
  // replaced.
  std::string bytes = PrepareCurrentCacheFile();
  Image(bytes)[2 * 3] = '0';  // "7.80"
  Seal(bytes);
  WriteFile(CacheHost(), bytes);
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_EQ(CacheFileMarker(), 41);
}

TEST_F(DescriptionCacheTest, ProcessKeepsTheFirstImageForItsContexts) {
  WriteFile(DescriptionHost(), Description("7.82", 40));
  CompiledDescription* first = Load();
  ASSERT_NE(first, nullptr);
  // Neither the description nor the cache file is looked at again.
  WriteFile(DescriptionHost(), Description("7.82", 41));
  SetAge(DescriptionHost(), 100);
  fs::remove(CacheHost());
  EXPECT_EQ(Load(), first);
  EXPECT_FALSE(fs::exists(CacheHost()));

  // A context that uses settings gets the shared image and its own
  // evaluation stack; releasing it leaves the image to the cache.
  DriverContext* full = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                            kModeEntryPoint, 0, nullptr);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->description, first);
  EXPECT_NE(full->state->condition_stack, nullptr);
  EXPECT_EQ(full->state->condition_depth, 0);
  DestroyDriverContext(full, kReleaseFree);
  EXPECT_EQ(FindCachedDescription(path_.c_str()), first);
  EXPECT_EQ(MarkerOf(first), 40);
}

TEST_F(DescriptionCacheTest, ProcessCacheHitAsksTheSpoolerNothing) {
  WriteFile(DescriptionHost(), Description("7.82", 40));
  CompiledDescription* image = Reload();
  ASSERT_NE(image, nullptr);
  // Another context of the printer, through a handle of its own: opening it
  // asks the spooler, its load does not.
  HANDLE other = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &other, &defaults));
  DriverContext* second = NamesOnlyContext(other);
  ASSERT_NE(second, nullptr);
  const uint64_t calls = standin::SpoolerCallCount();
  EXPECT_EQ(Load(), image);
  EXPECT_EQ(LoadCompiledDescription(second), image);
  EXPECT_EQ(standin::SpoolerCallCount(), calls);
  DestroyDriverContext(second, kReleaseFree);
  ClosePrinter(other);
}

// Installs (or installs again) a driver whose data file is `data_file`.
bool InstallDriver(std::u16string name, std::u16string data_file, DWORD version = 3) {
  std::u16string environment = u"Windows x64", gr = u"tqdxgr.dll", ui = u"tqdxui.dll";
  DRIVER_INFO_2W info{version, name.data(), environment.data(), gr.data(), data_file.data(), ui.data()};
  return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) != FALSE;
}

HANDLE AddPrinter(std::u16string name, std::u16string driver) {
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

TEST_F(DescriptionCacheTest, ReinstalledOrChangedDriverLeadsToItsNewDescription) {
  // Each case: a printer on a driver of its own whose description says 50,
  // then a change after which the printer's description is another one
  // that says 51. The kept path must not outlive the change.
  struct Case {
    const char* name;
    const char16_t* first_data;   // the driver's data file before the change
    const char16_t* second_path;  // the printer's description after it
    // Makes the change for printer `printer` of driver `driver`; may give
    // the printer a new handle.
    bool (*change)(const std::u16string& printer, const std::u16string& driver, HANDLE* handle);
  };
  const Case cases[] = {
      {"driver installed again with another data file", u"C:\\drv\\a\\FIRST.TDD", u"C:\\drv\\a\\SECOND.TDD",
       [](const std::u16string&, const std::u16string& driver, HANDLE*) {
         return InstallDriver(driver, u"C:\\drv\\a\\SECOND.TDD");
       }},
      {"driver installed again in another version", u"MODELB.TDD",
       u"C:\\Windows\\system32\\spool\\drivers\\x64\\4\\MODELB.TDD",
       [](const std::u16string&, const std::u16string& driver, HANDLE*) {
         return InstallDriver(driver, u"MODELB.TDD", 4);
       }},
      {"printer moved to another driver", u"C:\\drv\\c\\FIRST.TDD", u"C:\\drv\\c\\OTHER.TDD",
       [](const std::u16string&, const std::u16string&, HANDLE* handle) {
         if (!InstallDriver(u"Other Driver C", u"C:\\drv\\c\\OTHER.TDD")) return false;
         std::u16string other = u"Other Driver C";
         PRINTER_INFO_2W info{};
         info.pDriverName = other.data();
         return SetPrinterW(*handle, 2, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
       }},
      {"printer added again on another driver", u"C:\\drv\\d\\FIRST.TDD", u"C:\\drv\\d\\OTHER.TDD",
       [](const std::u16string& printer, const std::u16string&, HANDLE* handle) {
         if (!InstallDriver(u"Other Driver D", u"C:\\drv\\d\\OTHER.TDD") || !DeletePrinter(*handle)) return false;
         ClosePrinter(*handle);
         *handle = AddPrinter(printer, u"Other Driver D");
         return *handle != nullptr;
       }},
      {"driver installed again by another process", u"C:\\drv\\e\\FIRST.TDD", u"C:\\drv\\e\\SECOND.TDD",
       [](const std::u16string&, const std::u16string& driver, HANDLE*) {
         return driver == u"Driver E" &&
                tqdx::test::RunPeer("spooler-add-driver 'Driver E' 'C:\\drv\\e\\SECOND.TDD'") == 0;
       }},
  };
  char letter = 'A';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string suffix(1, static_cast<char16_t>(letter++));
    const std::u16string driver = u"Driver " + suffix, printer_name = u"Printer " + suffix;
    ASSERT_TRUE(InstallDriver(driver, c.first_data));
    HANDLE printer = AddPrinter(printer_name, driver);
    ASSERT_NE(printer, nullptr);
    LPWSTR first_path = GetDescriptionFilePath(printer);
    ASSERT_NE(first_path, nullptr);
    WriteFile(HostPath(first_path), Description("7.82", 50));
    GlobalFree(first_path);
    WriteFile(HostPath(c.second_path), Description("7.82", 51));

    DriverContext* context = NamesOnlyContext(printer);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(MarkerOf(LoadCompiledDescription(context)), 50);
    EXPECT_EQ(MarkerOf(LoadCompiledDescription(context)), 50);  // kept
    ASSERT_TRUE(c.change(printer_name, driver, &printer));
    context->printer = printer;
    EXPECT_EQ(MarkerOf(LoadCompiledDescription(context)), 51);
    EXPECT_EQ(FindCachedDescription(c.second_path), LoadCompiledDescription(context));
    DestroyDriverContext(context, kReleaseFree);
    ClosePrinter(printer);
  }
}

TEST_F(DescriptionCacheTest, DescriptionVersionIsFoundWhereverItStands) {
  // The cache file stands in for the description only when the
  // description's FileVersion is the driver's; the statement may come
  // after any amount of text, across the first block the load reads too.
  struct Case {
    size_t comment_bytes;  // before the FileVersion statement
    const char* version;
    int32_t marker;  // 40: the cache file was taken; 41: compiled
  };
  const Case cases[] = {
      {0, "7.82", 40},    {4000, "7.82", 40}, {4085, "7.82", 40},
      {4090, "7.82", 40}, {9000, "7.82", 40}, {9000, "7.81", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment_bytes);
    std::string comment;
    while (comment.size() < c.comment_bytes) comment += "*% " + std::string(60, 'c') + "\n";
    comment.resize(c.comment_bytes);
    if (!comment.empty()) comment.back() = '\n';
    fs::remove(CacheHost());
    WriteFile(DescriptionHost(), comment + Description("7.82", 40));
    ASSERT_EQ(MarkerOf(Reload()), 40);
    ASSERT_TRUE(fs::exists(CacheHost()));
    WriteFile(DescriptionHost(), comment + Description(c.version, 41));
    SetAge(DescriptionHost(), -100);
    EXPECT_EQ(MarkerOf(Reload()), c.marker);
    EXPECT_EQ(fs::exists(CacheHost()), c.marker == 40);
  }
}

TEST_F(DescriptionCacheTest, EachDescriptionPathGetsItsOwnImageShortPathsIncluded) {
  // Two descriptions whose paths agree in their last twelve characters, and
  // one whose path is shorter than that.
  struct Case {
    const char16_t* driver;
    const char16_t* printer;
    const char16_t* data_file;
    int marker;
  };
  const Case cases[] = {
      {u"TQDX Office 3500", u"Short Printer", u"C:\\ABCD.TDD", 50},
      {u"TQDX Office 5500", u"First Printer", u"C:\\one\\TQDX4500.TDD", 51},
      {u"TQDX Office 5600", u"Second Printer", u"C:\\two\\TQDX4500.TDD", 52},
  };
  const long live = standin::LiveHeapBlocks();
  std::vector<HANDLE> printers;
  std::vector<DriverContext*> contexts;
  std::vector<CompiledDescription*> images;
  for (const Case& c : cases) {
    std::u16string driver = c.driver, environment = u"Windows x64", gr = u"tqdxgr.dll", ui = u"tqdxui.dll";
    std::u16string data = c.data_file, name = c.printer, port = u"LPT1:";
    DRIVER_INFO_2W info{3, driver.data(), environment.data(), gr.data(), data.data(), ui.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    PRINTER_INFO_2W printer_info{};
    printer_info.pPrinterName = name.data();
    printer_info.pPortName = port.data();
    printer_info.pDriverName = driver.data();
    printers.push_back(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer_info)));
    ASSERT_NE(printers.back(), nullptr);
    contexts.push_back(NamesOnlyContext(printers.back()));
    ASSERT_NE(contexts.back(), nullptr);
    WriteFile(HostPath(c.data_file), Description("7.82", c.marker));
    images.push_back(LoadCompiledDescription(contexts.back()));
    EXPECT_EQ(MarkerOf(images.back()), c.marker);
  }
  // Changed descriptions are not looked at again: every path keeps its own
  // first image, the short one as well.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    WriteFile(HostPath(cases[i].data_file), Description("7.82", 60));
    SetAge(HostPath(cases[i].data_file), 100);
    EXPECT_EQ(LoadCompiledDescription(contexts[i]), images[i]);
    EXPECT_EQ(FindCachedDescription(cases[i].data_file), images[i]);
  }
  for (DriverContext* context : contexts) DestroyDriverContext(context, kReleaseFree);
  for (HANDLE printer : printers) ClosePrinter(printer);
  FreeDescriptionCache();
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

TEST_F(DescriptionCacheTest, ProcessCacheMatchesTheWholePathWithoutCase) {
  const long live = standin::LiveHeapBlocks();
  auto image = [] { return static_cast<CompiledDescription*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64)); };
  CompiledDescription* first = image();
  CompiledDescription* second = image();
  CompiledDescription* short_one = image();
  CompiledDescription* unnamed = image();
  ASSERT_TRUE(AddCachedDescription(first, u"C:\\a\\TQDX4500.TDD"));
  ASSERT_TRUE(AddCachedDescription(second, u"E:\\other\\TQDX4500.TDD"));
  ASSERT_TRUE(AddCachedDescription(short_one, u"C:\\A.TDD"));
  ASSERT_TRUE(AddCachedDescription(unnamed, u""));  // kept for detach, never found
  struct Case {
    const char16_t* path;
    CompiledDescription* found;
  };
  const Case cases[] = {
      {u"C:\\a\\TQDX4500.TDD", first},
      {u"c:\\A\\tqdx4500.tdd", first},  // Windows paths compare without case
      {u"E:\\OTHER\\TQDX4500.TDD", second},
      {u"D:\\elsewhere\\TQDX4500.TDD", nullptr},  // same file name, another file
      {u"C:\\a\\TQDX4500.TDD2", nullptr},
      {u"\\TQDX4500.TDD", nullptr},
      {u"c:\\a.tdd", short_one},
      {u"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindCachedDescription(c.path), c.found);
  }
  EXPECT_FALSE(AddCachedDescription(nullptr, u"C:\\a\\TQDX4500.TDD"));
  standin::InjectAllocationFailure(0, 1);
  EXPECT_FALSE(AddCachedDescription(first, u"C:\\b\\TQDX4600.TDD"));
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(FindCachedDescription(u"C:\\b\\TQDX4600.TDD"), nullptr);
  FreeDescriptionCache();
  EXPECT_EQ(FindCachedDescription(u"C:\\a\\TQDX4500.TDD"), nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

TEST_F(DescriptionCacheTest, ThreadsOfContextsWithoutTheMutexShareOneImage) {
  WriteFile(DescriptionHost(), Description("7.82", 40));
  fs::remove(CacheHost());
  constexpr int kThreads = 6;
  std::vector<DriverContext*> contexts;
  for (int i = 0; i < kThreads; ++i) {
    contexts.push_back(
        CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly | kContextNoMutex, kModeEntryPoint, 0, nullptr));
    ASSERT_NE(contexts.back(), nullptr);
    ASSERT_EQ(contexts.back()->state->use_mutex, 0);
  }
  std::vector<CompiledDescription*> images(kThreads, nullptr);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      images[static_cast<size_t>(i)] = LoadCompiledDescription(contexts[static_cast<size_t>(i)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(images[0], nullptr);
  for (CompiledDescription* image : images) EXPECT_EQ(image, images[0]);
  EXPECT_EQ(MarkerOf(images[0]), 40);
  EXPECT_EQ(CacheFileMarker(), 40);
  for (DriverContext* context : contexts) DestroyDriverContext(context, kReleaseFree);
}

TEST_F(DescriptionCacheTest, CacheFilePathIsBuiltOnlyWhenItFits) {
  const std::u16string folder = u"C:\\" + std::u16string(250, u'd') + u"\\";  // 254 characters
  struct Case {
    std::u16string description;
    std::u16string cache;  // empty: no cache file
  };
  const Case cases[] = {
      {u"C:\\drv\\TQDX4500.TDD", u"C:\\drv\\TQDX4500.BCS"},
      {u"C:\\drv\\model.v2.tdd", u"C:\\drv\\model.v2.BCS"},
      {u"C:\\drv\\MODEL", u"C:\\drv\\MODEL.BCS"},
      {u"C:\\drv\\MODEL.", u"C:\\drv\\MODEL.BCS"},
      {u"C:\\drv.x64\\MODEL", u"C:\\drv.x64\\MODEL.BCS"},  // a "." of a folder is not the extension
      {folder + u"abcde.TDD", folder + u"abcde.BCS"},        // 263 characters
      {folder + u"abcdef.TDD", u""},                         // 264
      {folder + u"abcde", folder + u"abcde.BCS"},            // 263 with ".BCS"
      {folder + u"abcdef", u""},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description.size());
    WCHAR cache[kCompiledPathChars];
    ASSERT_EQ(BuildCompiledFilePath(c.description.c_str(), cache), !c.cache.empty());
    if (!c.cache.empty()) {
      EXPECT_EQ(std::u16string(cache), c.cache);
    }
  }
}

TEST_F(DescriptionCacheTest, DescriptionWhoseCachePathDoesNotFitIsCompiledOnly) {
  const std::u16string folder = u"C:\\" + std::u16string(200, u'f') + u"\\" + std::u16string(60, u'g');
  std::u16string driver = u"TQDX Office 6500", environment = u"Windows x64", gr = u"tqdxgr.dll",
                 ui = u"tqdxui.dll", data = folder + u"\\TQDX4500.TDD", name = u"Deep Printer", port = u"LPT1:";
  DRIVER_INFO_2W info{3, driver.data(), environment.data(), gr.data(), data.data(), ui.data()};
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
  PRINTER_INFO_2W printer_info{};
  printer_info.pPrinterName = name.data();
  printer_info.pPortName = port.data();
  printer_info.pDriverName = driver.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer_info));
  ASSERT_NE(printer, nullptr);
  DriverContext* context = NamesOnlyContext(printer);
  ASSERT_NE(context, nullptr);
  WriteFile(HostPath(data), Description("7.82", 40));

  CompiledDescription* image = LoadCompiledDescription(context);
  EXPECT_EQ(MarkerOf(image), 40);
  EXPECT_EQ(LoadCompiledDescription(context), image);  // kept in the process cache
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(HostPath(data)).parent_path())) ++files;
  EXPECT_EQ(files, 1);  // the description alone
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(printer);
}

TEST_F(DescriptionCacheTest, DescriptionThatCannotBeReadGivesNone) {
  fs::remove(DescriptionHost());
  EXPECT_EQ(Load(), nullptr);
  EXPECT_EQ(CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                nullptr),
            nullptr);
  EXPECT_EQ(LoadCompiledDescription(nullptr), nullptr);
}

TEST_F(DescriptionCacheTest, TablesStampIsAStableIdentityThatTheValidatorAccepts) {
  EXPECT_NE(CompiledTablesStamp(), 0u);
  EXPECT_EQ(CompiledTablesStamp(), CompiledTablesStamp());
  // A stamped image read back from its cache file passes the validator and
  // stands in for the description.
  PrepareCurrentCacheFile();
  const std::string bytes = ReadFile(CacheHost());
  EXPECT_EQ(LoadU32(ImageBytes(bytes) + kTablesStampOffset), CompiledTablesStamp());
  EXPECT_TRUE(ValidateCompiledImage({ImageBytes(bytes), bytes.size() - kImageAt}).valid());
  EXPECT_EQ(MarkerOf(Reload()), 40);
}

TEST_F(DescriptionCacheTest, CacheFileIsReplacedWholeByRename) {
  // A fresh compile leaves the description and one complete cache file.
  WriteFile(DescriptionHost(), Description("7.82", 40));
  fs::remove(CacheHost());
  ASSERT_EQ(MarkerOf(Reload()), 40);
  const std::vector<std::string> expected = FolderFiles();
  for (const std::string& host : {DescriptionHost(), CacheHost()}) {
    ASSERT_NE(std::find(expected.begin(), expected.end(), fs::path(host).filename().string()), expected.end());
  }
  EXPECT_EQ(CacheFileMarker(), 40);

  // A stale cache file that cannot be replaced (read-only) keeps its bytes,
  // and the image written for it leaves no file behind.
  const std::string stale = PrepareCurrentCacheFile();
  SetAge(DescriptionHost(), 100);
  WCHAR cache_path[kCompiledPathChars];
  ASSERT_TRUE(BuildCompiledFilePath(path_.c_str(), cache_path));
  ASSERT_TRUE(SetFileAttributesW(cache_path, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(MarkerOf(Reload()), 41);
  EXPECT_EQ(ReadFile(CacheHost()), stale);
  EXPECT_EQ(FolderFiles(), expected);
  ASSERT_TRUE(SetFileAttributesW(cache_path, FILE_ATTRIBUTE_NORMAL));

  // Replaceable, it is replaced whole by the new image.
  EXPECT_EQ(MarkerOf(Reload()), 41);
  SetAge(DescriptionHost(), -100);
  EXPECT_EQ(CacheFileMarker(), 41);
  EXPECT_EQ(FolderFiles(), expected);
}

// Records, while a parked context is freed, whether its image is still the
// one the process cache holds (and reads it, for the sanitizer).
struct DetachProbe {
  static inline std::u16string path;
  static inline int freed = 0;
  static inline bool image_alive = false;
  static int32_t OnEvent(DriverContext* context, uint32_t event_code, void*, void*) {
    if (event_code != kEventContextFreed) return 0;
    ++freed;
    image_alive = context->description != nullptr && FindCachedDescription(path.c_str()) == context->description &&
                  FindItemById(items::dmCopies, context) != nullptr;
    return 0;
  }
};

TEST_F(DescriptionCacheTest, DetachFreesParkedContextsBeforeTheirImages) {
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
  WriteFile(DescriptionHost(), Description("7.82", 40));
  Reload();
  FreeDescriptionCache();
  ASSERT_TRUE(HandleDllMain(module, DLL_PROCESS_ATTACH, DriverDllKind::kInterface));
  const long live = standin::LiveHeapBlocks();
  DriverContext* full = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                            kModeEntryPoint, 0, nullptr);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(full->state->extension_modules, nullptr);
  full->state->extension_modules[0].event = &DetachProbe::OnEvent;
  DetachProbe::path = path_;
  DetachProbe::freed = 0;
  DetachProbe::image_alive = false;
  DestroyDriverContext(full, kReleasePark);  // parked, not freed
  EXPECT_EQ(DetachProbe::freed, 0);

  HandleDllMain(module, DLL_PROCESS_DETACH, DriverDllKind::kInterface);
  EXPECT_EQ(DetachProbe::freed, 1);
  EXPECT_TRUE(DetachProbe::image_alive);
  EXPECT_EQ(FindCachedDescription(path_.c_str()), nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
  HandleDllMain(module, DLL_PROCESS_ATTACH, DriverDllKind::kInterface);
}

// A process that is ending leaves everything where it is: nothing is freed,
// no context event runs, the cache still answers.
TEST_F(DescriptionCacheTest, DetachOfAnEndingProcessFreesNothing) {
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
  WriteFile(DescriptionHost(), Description("7.82", 40));
  Reload();
  FreeDescriptionCache();
  ASSERT_TRUE(HandleDllMain(module, DLL_PROCESS_ATTACH, DriverDllKind::kInterface));
  DriverContext* full = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                            kModeEntryPoint, 0, nullptr);
  ASSERT_NE(full, nullptr);
  full->state->extension_modules[0].event = &DetachProbe::OnEvent;
  DetachProbe::path = path_;
  DetachProbe::freed = 0;
  const CompiledDescription* image = full->description;
  DestroyDriverContext(full, kReleasePark);

  int ending = 0;
  EXPECT_TRUE(HandleDllMain(module, DLL_PROCESS_DETACH, DriverDllKind::kInterface, &ending));
  EXPECT_EQ(DetachProbe::freed, 0);
  EXPECT_EQ(FindCachedDescription(path_.c_str()), image);

  HandleDllMain(module, DLL_PROCESS_DETACH, DriverDllKind::kInterface);
  EXPECT_EQ(DetachProbe::freed, 1);
  EXPECT_EQ(FindCachedDescription(path_.c_str()), nullptr);
  HandleDllMain(module, DLL_PROCESS_ATTACH, DriverDllKind::kInterface);
}

TEST_F(DescriptionCacheTest, AllocationFailureAtEveryStepGivesNoneAndNoLeak) {
  WriteFile(DescriptionHost(), Description("7.82", 40));
  const std::string cache = PrepareCurrentCacheFile();
  // A size that passes, a node link into the header that does not.
  std::string spoiled = cache.substr(0, kImageAt + kHeaderSize + 8);
  SetTotalSize(spoiled, kHeaderSize + 8);
  StoreU64(Image(spoiled) + offsetof(CompiledDescription, node_list), 8);
  Seal(spoiled);

  struct Scenario {
    const char* name;
    const std::string* cache_file;  // null: none
  };
  const Scenario scenarios[] = {
      {"compile and write", nullptr},
      {"read the cache file", &cache},
      {"refuse the cache file", &spoiled},
  };
  // The mutex and the stand-in's own state exist before counting.
  Reload();
  FreeDescriptionCache();
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    int failures = 0;
    int in_a_row = 0;
    for (int successes = 0; in_a_row < 25 && successes < 5000; ++successes) {
      fs::remove(CacheHost());
      if (s.cache_file != nullptr) WriteFile(CacheHost(), *s.cache_file);
      SetAge(DescriptionHost(), -100);
      const long live = standin::LiveHeapBlocks();
      standin::InjectAllocationFailure(successes, 1);
      CompiledDescription* image = Load();
      standin::InjectAllocationFailure(-1);
      if (image == nullptr) {
        ++failures;
        in_a_row = 0;
        EXPECT_EQ(FindCachedDescription(path_.c_str()), nullptr);
      } else {
        ++in_a_row;
        EXPECT_EQ(FindCachedDescription(path_.c_str()), image);
      }
      FreeDescriptionCache();
      ASSERT_EQ(standin::LiveHeapBlocks(), live) << "after " << successes << " successes";
    }
    EXPECT_GE(failures, 3);  // the path, its copy, the cache entry at least
  }

  // Context creation: a context is handed out whole (image and evaluation
  // stack) or not at all.
  const long live = standin::LiveHeapBlocks();
  int in_a_row = 0;
  for (int successes = 0; in_a_row < 25 && successes < 5000; ++successes) {
    standin::InjectAllocationFailure(successes, 1);
    DriverContext* full = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                              kModeEntryPoint, 0, nullptr);
    standin::InjectAllocationFailure(-1);
    if (full == nullptr) {
      in_a_row = 0;
    } else {
      ++in_a_row;
      EXPECT_NE(full->description, nullptr);
      EXPECT_NE(full->state->condition_stack, nullptr);
      DestroyDriverContext(full, kReleaseFree);
    }
    FreeDescriptionCache();
    ASSERT_EQ(standin::LiveHeapBlocks(), live) << "after " << successes << " successes";
  }
}

}  // namespace
