// The graphics DLL as the engine loads it: its version, its hooks, the
// refusals of its exports, a device enabled and disabled through the engine
// stand-in without anything left behind, and hooks that run out of memory.
#include <atomic>
#include <cstdlib>
#include <new>

#include "render_fixture.h"

// Memory running out on demand: while a size is set, the test program's
// operator new throws std::bad_alloc for requests of at least that many
// bytes. The program replaces the whole family of plain new and delete with
// malloc and free, so the sanitizer pairs every allocation with its release
// whichever runtime placed its own operators first. The graphics DLL loaded
// by the tests allocates through it too.
namespace {

std::atomic<size_t> g_failing_request{0};

void* AllocateOrFail(size_t size) {
  const size_t failing = g_failing_request.load(std::memory_order_relaxed);
  if (failing != 0 && size >= failing) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrFail(size); }
void* operator new[](size_t size) { return AllocateOrFail(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return AllocateOrFail(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace tqdx::test {
namespace {

// Requests of at least `bytes` fail while it lives.
class FailingAllocations {
 public:
  explicit FailingAllocations(size_t bytes) { g_failing_request = bytes; }
  ~FailingAllocations() { g_failing_request = 0; }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

constexpr char16_t kDriverPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxgr.dll";

class DriverEntryTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = InstallTestPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
    for (const auto& [built, installed] : {std::pair<std::string, std::u16string>{"tqdxgr.so", kDriverPath},
                                           {"tqdxres.so", kOutputLibraryPath}}) {
      const std::string source = BuiltLibrary(built);
      ASSERT_TRUE(std::filesystem::exists(source)) << source;
      const std::filesystem::path host = HostPath(installed);
      std::filesystem::create_directories(host.parent_path());
      std::filesystem::copy_file(source, host, std::filesystem::copy_options::overwrite_existing);
    }
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // Enables the printer's device through the loaded driver as the engine
  // does, with the printer's own DEVMODE; the driver's answers land in
  // *gdiinfo and *devinfo. Null when the driver refuses the device.
  HDEV EnableThroughEngine(standin::gdi::DriverLoader& loader, GDIINFO* gdiinfo, DEVINFO* devinfo) const {
    standin::gdi::PdevArguments arguments;
    arguments.gdiinfo = gdiinfo;
    arguments.devinfo = devinfo;
    arguments.printer = printer_;
    return loader.EnablePdev(arguments);
  }

  HANDLE printer_ = nullptr;
};

TEST_F(DriverEntryTest, TheDriverTellsTheEngineItsVersionAndHooks) {
  standin::gdi::DriverLoader loader;
  ASSERT_TRUE(loader.Load(kDriverPath)) << standin::LastModuleLoadDiagnostic();
  EXPECT_EQ(loader.driver_version(), 0x30101u);
  EXPECT_TRUE(loader.user_mode());
  const ULONG hooked[] = {INDEX_DrvEnablePDEV,    INDEX_DrvCompletePDEV,   INDEX_DrvDisablePDEV,
                          INDEX_DrvResetPDEV,     INDEX_DrvEnableSurface,  INDEX_DrvDisableSurface,
                          INDEX_DrvStartPage,     INDEX_DrvSendPage,       INDEX_DrvStartDoc,
                          INDEX_DrvEndDoc,        INDEX_DrvStartBanding,   INDEX_DrvNextBand,
                          INDEX_DrvBitBlt,        INDEX_DrvStretchBlt,     INDEX_DrvStretchBltROP,
                          INDEX_DrvCopyBits,      INDEX_DrvStrokePath,     INDEX_DrvFillPath,
                          INDEX_DrvStrokeAndFillPath, INDEX_DrvRealizeBrush, INDEX_DrvDitherColor,
                          INDEX_DrvIcmCreateColorTransform, INDEX_DrvIcmDeleteColorTransform,
                          INDEX_DrvEscape,        INDEX_DrvGetGlyphMode,   INDEX_DrvQueryFont,
                          INDEX_DrvQueryFontData, INDEX_DrvQueryFontTree,  INDEX_DrvQueryAdvanceWidths,
                          INDEX_DrvTextOut};
  for (ULONG index : hooked) EXPECT_NE(loader.Hook(index), nullptr) << index;
  // What the driver does not hook the engine does for it.
  for (ULONG index : {INDEX_DrvLineTo, INDEX_DrvPaint, INDEX_DrvDestroyFont}) {
    EXPECT_EQ(loader.Hook(index), nullptr) << index;
  }
}

TEST_F(DriverEntryTest, ExportsRefuseWhatTheyCannotServe) {
  HMODULE module = LoadLibraryW(kDriverPath);
  ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
  auto enable = standin::ProcAs<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  auto query = standin::ProcAs<PFN_DrvQueryDriverInfo>(GetProcAddress(module, "DrvQueryDriverInfo"));
  ASSERT_TRUE(enable && query);

  struct EnableCase {
    ULONG engine;
    ULONG size;
    DWORD error;  // 0: accepted
  };
  for (const EnableCase& c : {EnableCase{0x2FFFF, sizeof(DRVENABLEDATA), ERROR_BAD_DRIVER_LEVEL},
                              EnableCase{DDI_DRIVER_VERSION_NT5_01_SP1, sizeof(DRVENABLEDATA) - 1,
                                         ERROR_INVALID_PARAMETER},
                              EnableCase{0x30000, sizeof(DRVENABLEDATA), 0}}) {
    SCOPED_TRACE(c.engine);
    DRVENABLEDATA data{};
    SetLastError(0);
    EXPECT_EQ(enable(c.engine, c.size, &data), c.error == 0 ? TRUE : FALSE);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(data.iDriverVersion, 0x30101u);
    }
  }

  struct QueryCase {
    DWORD mode;
    DWORD size;
    BOOL answer;
    DWORD error;
    DWORD needed;
  };
  for (const QueryCase& c : {QueryCase{DRVQUERY_USERMODE, 4, TRUE, 0, 4},
                             QueryCase{DRVQUERY_USERMODE, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
                             QueryCase{2, 4, FALSE, ERROR_INVALID_PARAMETER, 0}}) {
    SCOPED_TRACE(c.mode * 100 + c.size);
    DWORD value = 0;
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_EQ(query(c.mode, &value, c.size, &needed), c.answer);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(value, c.answer ? 1u : 0u);
  }
  FreeLibrary(module);
}

// The engine enables the installed printer's device with its own DEVMODE;
// whatever the settings allow, disabling it and unloading the driver leave
// no memory, surface or palette behind.
TEST_F(DriverEntryTest, DeviceThroughTheEngineLeavesNothingBehind) {
  const long blocks = standin::LiveHeapBlocks();
  const size_t palettes = standin::gdi::LivePaletteCount();
  const size_t surfaces = standin::gdi::LiveSurfaceCount();
  {
    standin::gdi::DriverLoader loader;
    ASSERT_TRUE(loader.Load(kDriverPath)) << standin::LastModuleLoadDiagnostic();
    GDIINFO gdiinfo{};
    DEVINFO devinfo{};
    HDEV hdev = EnableThroughEngine(loader, &gdiinfo, &devinfo);
    if (hdev != nullptr) {
      const DHPDEV pdev = standin::gdi::DevicePdev(hdev);
      EXPECT_EQ(gdiinfo.ulTechnology, DT_RASPRINTER);
      EXPECT_GT(gdiinfo.ulLogPixelsX, 0u);
      std::optional<HSURF> surface = loader.Call<INDEX_DrvEnableSurface>(pdev);
      ASSERT_TRUE(surface.has_value());
      loader.Call<INDEX_DrvDisableSurface>(pdev);
      EXPECT_TRUE(loader.DisablePdev(hdev));
    }
    loader.Unload();
  }
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks);
  EXPECT_EQ(standin::gdi::LivePaletteCount(), palettes);
  EXPECT_EQ(standin::gdi::LiveSurfaceCount(), surfaces);
}

// Memory that runs out inside a drawing hook fails the hook with the error
// set; nothing is thrown at the engine, and the device goes on drawing.
TEST_F(DriverEntryTest, HookOutOfMemoryFailsTheCall) {
  standin::gdi::DriverLoader loader;
  ASSERT_TRUE(loader.Load(kDriverPath)) << standin::LastModuleLoadDiagnostic();
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  HDEV hdev = EnableThroughEngine(loader, &gdiinfo, &devinfo);
  ASSERT_NE(hdev, nullptr);
  const DHPDEV pdev = standin::gdi::DevicePdev(hdev);
  const std::optional<HSURF> surface = loader.Call<INDEX_DrvEnableSurface>(pdev);
  ASSERT_TRUE(surface.has_value() && *surface != nullptr);
  SURFOBJ* so = EngLockSurface(*surface);
  ASSERT_NE(so, nullptr);
  std::u16string name = u"Shortage";
  EXPECT_EQ(loader.Call<INDEX_DrvStartDoc>(so, name.data(), DWORD{41}), TRUE);
  EXPECT_EQ(loader.Call<INDEX_DrvStartPage>(so), TRUE);

  // A closed stroke of two long subpaths goes subpath by subpath through a
  // scratch copy of the whole path (40 bytes a curve), which cannot be had.
  standin::gdi::EnginePath path;
  for (LONG figure = 0; figure < 2; ++figure) {
    path.MoveTo(standin::gdi::EnginePath::Point(100, 100 + figure * 2000));
    for (LONG i = 1; i <= 1600; ++i) {
      path.LineTo(standin::gdi::EnginePath::Point(100 + i % 800, 100 + figure * 2000 + i / 4));
    }
    path.CloseFigure();
  }
  const standin::gdi::EngineBrush black = standin::gdi::EngineBrush::Solid(0);
  LINEATTRS cosmetic{};
  std::optional<BOOL> answer;
  SetLastError(0);
  {
    FailingAllocations failing(64 * 1024);
    answer = loader.Call<INDEX_DrvStrokePath>(so, path.get(), nullptr, nullptr, black.get(), nullptr, &cosmetic,
                                              MIX{0x0D0D});
  }
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, FALSE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // With memory back the same call is drawn, and the job ends normally.
  EXPECT_EQ(loader.Call<INDEX_DrvStrokePath>(so, path.get(), nullptr, nullptr, black.get(), nullptr, &cosmetic,
                                             MIX{0x0D0D}),
            TRUE);
  EXPECT_EQ(loader.Call<INDEX_DrvSendPage>(so), TRUE);
  EXPECT_EQ(loader.Call<INDEX_DrvEndDoc>(so, FLONG{0}), TRUE);
  EngUnlockSurface(so);
  loader.Call<INDEX_DrvDisableSurface>(pdev);
  EXPECT_TRUE(loader.DisablePdev(hdev));
}

}  // namespace
}  // namespace tqdx::test
