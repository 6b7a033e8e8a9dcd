// A printing test's machine: the test printer with the output library in
// its driver directory, the graphics DLL's code attached to the test
// process, devices enabled on contexts whose settings the test chooses, and
// the job files the output library leaves.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/gr64/job_flow.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/surfaces.h"
#include "item_numbers.h"
#include "jobcheck/job_checker.h"
#include "jobcheck/record_decoder.h"
#include "machine_root_fixture.h"
#include "platform/base/file_lock.h"
#include "platform/gdi/engine.h"
#include "platform/registry/registry.h"
#include "test_printer.h"

namespace tqdx::test {

inline constexpr char16_t kDriverDirectory[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
inline constexpr char16_t kOutputLibraryPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxres.DLL";
inline constexpr char16_t kJobFolder[] = u"C:\\TQDXJobs";
inline constexpr char16_t kStandInKey[] = u"SOFTWARE\\TQDX StandIn\\tqdxres";

// Host path of a library of the build: the test program lives in the
// build's bin folder, the libraries in its lib folder.
inline std::string BuiltLibrary(const std::string& file) {
  char exe[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (length <= 0) return {};
  return (std::filesystem::path(exe).parent_path().parent_path() / "lib" / file).string();
}

struct ItemSetting {
  ItemNumber item;
  uint32_t value;
};

// An A4 page at 600 dpi, monochrome, vector mode.
inline std::vector<ItemSetting> A4Monochrome() {
  return {{items::tdmSrcPaperWidthDot, 4960},     {items::tdmSrcPaperLengthDot, 7016},
          {items::tdmSrcPaperPrnWidthDot, 4760},  {items::tdmSrcPaperPrnLengthDot, 6816},
          {items::tdmSrcXOffset, 100},            {items::tdmSrcYOffset, 100},
          {items::dmPrintQuality, 600},           {items::dmColor, 1},
          {items::tdmColorProcess, 1},            {items::dmCopies, 1}};
}

// The settings of the next device the tests enable.
inline std::vector<ItemSetting>& NextDeviceSettings() {
  static std::vector<ItemSetting> settings;
  return settings;
}

// Opens the device's context: a names-only context given a working DEVMODE
// of its own (the outward DEVMODE's header, then the test's settings).
inline DriverContext* OpenTestContext(HANDLE printer) {
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kContextNamesOnly, kPdevContextMode);
  if (context == nullptr) return nullptr;
  if (context->devmode == nullptr) {
    context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    if (context->devmode == nullptr) {
      ReleaseDriverContextAs(context, kReleaseFree);
      return nullptr;
    }
  }
  std::memset(context->devmode, 0, kPrivateDevmodeSize);
  DEVMODEW* devmode = AsDevmode(context->devmode);
  WritePrivateHeader(devmode, context);
  devmode->dmSpecVersion = DM_SPECVERSION;
  devmode->dmSize = sizeof(DEVMODEW);
  devmode->dmDriverExtra = static_cast<WORD>(kPrivateDevmodeExtra);
  for (const ItemSetting& setting : NextDeviceSettings()) SetItemValue(context, setting.item, setting.value);
  return context;
}

// The blocks of a job stream in order: tag and payload.
struct JobBlock {
  uint8_t tag;
  std::string payload;
};

inline std::vector<JobBlock> SplitBlocks(const std::string& stream) {
  std::vector<JobBlock> blocks;
  size_t at = 0;
  while (stream.size() - at >= 8) {
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data() + at);
    const uint32_t length = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
    if (stream.size() - at - 8 < length) break;
    blocks.push_back({p[0], stream.substr(at + 8, length)});
    at += 8 + length;
  }
  return blocks;
}

inline std::vector<int> Tags(const std::vector<JobBlock>& blocks) {
  std::vector<int> tags;
  for (const JobBlock& block : blocks) tags.push_back(block.tag);
  return tags;
}

inline jobcheck::JobCheckResult CheckJob(const std::string& stream, bool merge = false) {
  jobcheck::JobCheckOptions options;
  options.job_merge = merge;
  return jobcheck::CheckJobStream(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()), options);
}

inline std::string Errors(const jobcheck::JobCheckResult& result) {
  std::string text;
  for (const auto& error : result.errors) text += jobcheck::FormatJobCheckError(error) + "\n";
  return text;
}

// A page record of a job stream: its opcode and bytes, with readers of its
// little-endian fields.
struct PageRecord {
  uint8_t opcode;
  std::string bytes;
  const uint8_t* at(size_t o) const { return reinterpret_cast<const uint8_t*>(bytes.data()) + o; }
  uint8_t U8(size_t o) const { return *at(o); }
  uint16_t U16(size_t o) const { return jobcheck::LoadU16(at(o)); }
  int16_t I16(size_t o) const { return jobcheck::LoadI16(at(o)); }
  uint32_t U32(size_t o) const { return jobcheck::LoadU32(at(o)); }
  int32_t I32(size_t o) const { return jobcheck::LoadI32(at(o)); }
  std::string Face(size_t o) const { return std::string(bytes.c_str() + o); }
};
using PageRecords = std::vector<PageRecord>;

// The records of each page of a job stream: the page-data blocks (245)
// gathered up to each page end (241).
inline std::vector<PageRecords> PagesOfJob(const std::string& stream) {
  std::vector<PageRecords> pages;
  std::string bytes;
  for (const JobBlock& block : SplitBlocks(stream)) {
    if (block.tag == 245) bytes += block.payload;
    if (block.tag != 241) continue;
    const auto decoded = jobcheck::DecodePageRecords(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), false);
    pages.emplace_back();
    for (const auto& r : decoded.records) pages.back().push_back({r.opcode, bytes.substr(r.offset, r.length)});
    bytes.clear();
  }
  return pages;
}

// A device enabled as the engine enables one, with its surface.
struct TestDevice {
  Pdev* pdev = nullptr;
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
};

class RenderTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH,
                  DriverDllKind::kGraphics);
    printer_ = InstallTestPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
    NextDeviceSettings() = A4Monochrome();
  }
  void TearDown() override {
    for (TestDevice& device : devices_) Disable(device);
    devices_.clear();
    if (printer_ != nullptr) ClosePrinter(printer_);
    HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_DETACH,
                  DriverDllKind::kGraphics);
    MachineRootTest::TearDown();
  }

  // Copies a built library into the machine under a Windows path; false
  // when the build has no such library.
  bool Install(const std::string& built, const std::u16string& windows_path) {
    const std::string source = BuiltLibrary(built);
    if (source.empty() || !std::filesystem::exists(source)) return false;
    const std::filesystem::path host = HostPath(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::error_code error;
    std::filesystem::copy_file(source, host, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
  }
  bool InstallOutputLibrary() { return Install("tqdxres.so", kOutputLibraryPath); }

  static void SetOutputSetting(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kStandInKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetWriteLimit(DWORD bytes) { SetOutputSetting(u"WriteLimit", REG_DWORD, &bytes, sizeof(bytes)); }

  // Enables a device with the settings given (and the DEVMODE, when one
  // is), completes it with an engine handle and makes its surface; `open`
  // makes the device's context.
  TestDevice& Enable(const std::vector<ItemSetting>& settings, const DEVMODEW* devmode = nullptr,
                     PdevContextOpener open = OpenTestContext) {
    NextDeviceSettings() = settings;
    devices_.emplace_back();
    TestDevice& device = devices_.back();
    PdevEnableRequest request;
    request.devmode = devmode;
    request.gdiinfo_size = sizeof(device.gdiinfo);
    request.gdiinfo = &device.gdiinfo;
    request.devinfo_size = sizeof(device.devinfo);
    request.devinfo = &device.devinfo;
    request.printer = printer_;
    device.pdev = EnablePdev(request, open);
    if (device.pdev == nullptr) return device;
    device.hdev = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(device.pdev));
    DrvCompletePDEV(reinterpret_cast<DHPDEV>(device.pdev), device.hdev);
    device.surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(device.pdev));
    if (device.surface != nullptr) device.so = EngLockSurface(device.surface);
    return device;
  }

  static void Disable(TestDevice& device) {
    if (device.so != nullptr) EngUnlockSurface(device.so);
    if (device.pdev != nullptr) {
      DrvDisableSurface(reinterpret_cast<DHPDEV>(device.pdev));
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(device.pdev));
    }
    if (device.hdev != nullptr) standin::gdi::DeleteDevice(device.hdev);
    device = TestDevice{};
  }

  // Pages of a vector-mode document (start and send each page).
  static bool PrintPages(SURFOBJ* so, int pages) {
    for (int page = 0; page < pages; ++page) {
      if (!DrvStartPage(so) || !DrvSendPage(so)) return false;
    }
    return true;
  }

  // A raster-mode page: band by band until the engine is told the page is
  // done; the bands' rectangles are counted.
  static bool PrintBandedPage(SURFOBJ* so, int* bands) {
    if (!DrvStartPage(so)) return false;
    POINTL origin{};
    if (!DrvStartBanding(so, &origin)) return false;
    *bands = 0;
    while (origin.x != -1 || origin.y != -1) {
      if (++*bands > 1000 || !DrvNextBand(so, &origin)) return false;
    }
    return true;
  }

  std::string ReadJob(DWORD job_id) {
    std::string bytes;
    standin::ReadWholeFile(HostPath(std::u16string(kJobFolder) + u"\\job" + Wide(std::to_string(job_id)) + u".prn"),
                           bytes);
    return bytes;
  }
  // One document on the device; `draw` runs once per page. The pages'
  // records; the stream must pass the job-stream checker.
  std::vector<PageRecords> PrintDocument(TestDevice& device, DWORD job, int pages,
                                         const std::function<void(SURFOBJ*, int)>& draw) {
    EXPECT_NE(device.so, nullptr);
    if (device.so == nullptr) return {};
    EXPECT_TRUE(DrvStartDoc(device.so, nullptr, job));
    for (int page = 0; page < pages; ++page) {
      EXPECT_TRUE(DrvStartPage(device.so));
      draw(device.so, page);
      EXPECT_TRUE(DrvSendPage(device.so));
    }
    EXPECT_TRUE(DrvEndDoc(device.so, 0));
    const std::string stream = ReadJob(job);
    const auto result = CheckJob(stream);
    EXPECT_TRUE(result.valid()) << Errors(result);
    return PagesOfJob(stream);
  }

  std::string ReadJobLog(DWORD job_id, const char16_t* suffix = u".log") {
    std::string text;
    standin::ReadWholeFile(HostPath(std::u16string(kJobFolder) + u"\\job" + Wide(std::to_string(job_id)) + suffix),
                           text);
    return text;
  }

  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

  HANDLE printer_ = nullptr;
  std::deque<TestDevice> devices_;  // references stay valid as devices are added
};


}  // namespace tqdx::test
