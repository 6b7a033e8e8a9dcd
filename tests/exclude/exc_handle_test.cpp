// The constraint API's handle and the answers around it: a handle's life
// cycle (open, refresh, reset, free) with nothing left behind, the live
// registry that refuses null, foreign and freed pointers in every
// operation, the job user code a new context takes from the job-control
// plug-in, the settings ini's path and the default DEVMODE in its 8-bit
// form, the change text delivered once, and the DLL's process detach.
#include "code64/exclude/exc/exc_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_printer_files.h"
#include "code64/exclude/support/api_devmode.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "plugin_test_support.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Exc Handle Office";

class ExcHandleTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpApiPrinter(kPrinter);
  }
  void TearDown() override {
    for (ExcHandle* handle : opened_) FreeExcHandle(handle);
    opened_.clear();
    standin::InjectAllocationFailure(-1);
    standin::SetAnsiCodePage(1252);
    ApiPrinterTest::TearDown();
  }

  // A handle freed with the test (freeing it earlier is harmless).
  ExcHandle* Open(const char* name = kPrinter) {
    ExcHandle* handle = OpenExcHandle(name);
    if (handle != nullptr) opened_.push_back(handle);
    return handle;
  }

  // Live heap blocks once the parked contexts are gone.
  static long SettledHeapBlocks() {
    ReleaseAgedContexts(true);
    return standin::LiveHeapBlocks();
  }

  std::vector<ExcHandle*> opened_;
};

std::string UserCodeOf(DriverContext* context) {
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, items::tdmUserCode, &descriptor);
  if (descriptor == nullptr) return "<no item>";
  const auto* field = reinterpret_cast<const char*>(GetItemFieldAddress(context, descriptor));
  return std::string(field, strnlen(field, kExcUserCodeBytes));
}

// ---------------------------------------------------------------- life cycle

TEST_F(ExcHandleTest, AnOpenHandleOwnsAContextAndEmptySlotsAndFreeingLeavesNothing) {
  // The first open fills the process's description cache; what a handle
  // owns is measured against the heap after that.
  FreeExcHandle(OpenExcHandle(kPrinter));
  const long before = SettledHeapBlocks();

  ExcHandle* handle = OpenExcHandle(kPrinter);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(IsLiveExcHandle(handle));
  EXPECT_EQ(CountLiveExcHandles(), 1u);
  EXPECT_NE(+handle->context, nullptr);
  EXPECT_NE(+handle->printer, nullptr);
  EXPECT_EQ(+handle->count, kExcItemSlots);
  for (ItemNumber item = 1; item <= static_cast<ItemNumber>(kExcItemSlots); ++item) {
    ASSERT_FALSE(IsExcItemHeld(handle, item)) << item;
  }
  EXPECT_EQ(+handle->base_length, 0);
  EXPECT_EQ(+handle->base_text, nullptr);
  EXPECT_EQ(+handle->change_length, 0);
  EXPECT_EQ(+handle->change_text, nullptr);

  HoldExcItemValue(handle, kExcBookletItem, 2);
  ASSERT_TRUE(StoreExcBaseText(handle, "@PJL SET TRAY = ALL\r\n", 22));
  ASSERT_TRUE(StoreExcChangeText(handle, "@PJL SET TRAY = TRAY1\r\n", 24));
  FreeExcHandle(handle);
  EXPECT_FALSE(IsLiveExcHandle(handle));
  EXPECT_EQ(CountLiveExcHandles(), 0u);
  EXPECT_EQ(SettledHeapBlocks(), before);

  // Freed twice, null or a pointer that was never a handle: nothing happens.
  FreeExcHandle(handle);
  FreeExcHandle(nullptr);
  ExcHandle foreign{};
  FreeExcHandle(&foreign);
  EXPECT_EQ(SettledHeapBlocks(), before);
}

TEST_F(ExcHandleTest, ItemSlotsCoverIdsOneTo747Only) {
  ExcHandle* handle = Open();
  ASSERT_NE(handle, nullptr);
  struct Case {
    ItemNumber item;
    bool held;
  };
  const Case cases[] = {{0, false}, {1, true}, {kExcLastContextItem, true}, {kExcUnusedItem, true},
                        {kExcBookletItem, true}, {748, false}, {items::tdmPrinterMemory, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    HoldExcItemValue(handle, c.item, 7);
    EXPECT_EQ(IsExcItemHeld(handle, c.item), c.held);
    EXPECT_EQ(GetExcItemValue(handle, c.item), c.held ? 7 : 0);
  }
}

TEST_F(ExcHandleTest, OpeningIsRefusedWithNothingLeftBehind) {
  FreeExcHandle(OpenExcHandle(kPrinter));
  const long before = SettledHeapBlocks();
  const std::string too_long(kExcNameChars, 'P');  // no room for the terminator
  struct Case {
    const char* what;
    const char* name;
  };
  const Case cases[] = {
      {"null name", nullptr},
      {"name of 260 characters", too_long.c_str()},
      {"no such printer", "No Such Exc Printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenExcHandle(c.name), nullptr);
    EXPECT_EQ(CountLiveExcHandles(), 0u);
    EXPECT_EQ(SettledHeapBlocks(), before);
  }
}

TEST_F(ExcHandleTest, EveryFailedAllocationWhileOpeningGivesNullAndLeavesNothing) {
  FreeExcHandle(OpenExcHandle(kPrinter));
  const long before = SettledHeapBlocks();
  // Each allocation of the open fails in turn, until the open makes fewer
  // allocations than the failure waits for (a probe allocation afterwards
  // then takes the failure).
  int failed_opens = 0;
  bool done = false;
  for (int successes = 0; successes < 100000 && !done; ++successes) {
    SCOPED_TRACE(successes);
    standin::InjectAllocationFailure(successes, 1);
    ExcHandle* handle = OpenExcHandle(kPrinter);
    void* probe = LocalAlloc(LPTR, 1);
    standin::InjectAllocationFailure(-1);
    done = probe == nullptr;
    if (probe != nullptr) LocalFree(probe);
    if (handle == nullptr) {
      ++failed_opens;
    } else {
      EXPECT_TRUE(IsLiveExcHandle(handle));
      EXPECT_NE(+handle->present, nullptr);
      EXPECT_NE(+handle->values, nullptr);
      FreeExcHandle(handle);
    }
    ASSERT_EQ(CountLiveExcHandles(), 0u);
    ASSERT_EQ(SettledHeapBlocks(), before);
  }
  EXPECT_TRUE(done);
  // The handle and its two arrays at least.
  EXPECT_GE(failed_opens, 3);
}

TEST_F(ExcHandleTest, RebuildOpensAFreshContextAndResetClearsWhatTheHandleHolds) {
  ExcHandle* handle = Open();
  ASSERT_NE(handle, nullptr);
  const ItemValue copies = GetItemValue(handle->context, items::dmCopies);
  SetItemValue(handle->context, items::dmCopies, copies + 4);
  HoldExcItemValue(handle, items::dmCopies, static_cast<int32_t>(copies + 4));
  ASSERT_TRUE(StoreExcBaseText(handle, "@PJL SET COPIES = 5\r\n", 22));
  ASSERT_TRUE(StoreExcChangeText(handle, "@PJL SET COPIES = 1\r\n", 22));

  // Without rebuild the context stays as it is.
  EXPECT_EQ(ResetExcHandle(handle, false), 0);
  EXPECT_FALSE(IsExcItemHeld(handle, items::dmCopies));
  EXPECT_EQ(+handle->base_length, 0);
  EXPECT_EQ(+handle->base_text, nullptr);
  EXPECT_EQ(+handle->change_length, 0);
  EXPECT_EQ(+handle->change_text, nullptr);
  EXPECT_EQ(GetItemValue(handle->context, items::dmCopies), copies + 4);

  // A rebuild starts again from the printer's settings.
  EXPECT_EQ(ResetExcHandle(handle, true), 0);
  ASSERT_NE(+handle->context, nullptr);
  EXPECT_EQ(GetItemValue(handle->context, items::dmCopies), copies);
  EXPECT_EQ(RebuildExcContext(handle, 0), 0);
  EXPECT_EQ(GetItemValue(handle->context, items::dmCopies), copies);
}

// A text store that cannot make its copy (no memory, or a text beyond the
// largest a handle keeps) answers false and leaves both texts as they were;
// the two-text store changes neither when either copy fails.
TEST_F(ExcHandleTest, AFailedTextCopyKeepsTheOldTexts) {
  ExcHandle* handle = Open();
  ASSERT_NE(handle, nullptr);
  const std::string base = "@PJL SET TRAY = ALL\r\n";
  const std::string change = "@PJL SET TRAY = TRAY1\r\n";
  const std::string other = "@PJL SET TRAY = MULTI\r\n";
  const auto size = [](const std::string& text) { return static_cast<int32_t>(text.size() + 1); };
  const std::string huge(static_cast<size_t>(kExcLargestText), 'x');
  struct Case {
    const char* what;
    int successes;  // allocations that succeed before one fails; -1 none fails
    std::function<bool()> store;
  };
  const Case cases[] = {
      {"base, no memory", 0, [&] { return StoreExcBaseText(handle, other.c_str(), size(other)); }},
      {"change, no memory", 0, [&] { return StoreExcChangeText(handle, other.c_str(), size(other)); }},
      {"change beyond the largest text", -1,
       [&] { return StoreExcChangeText(handle, huge.c_str(), kExcLargestText + 1); }},
      {"both, the base copy fails", 0,
       [&] { return StoreExcCommandTexts(handle, other.c_str(), size(other), other.c_str(), size(other)); }},
      {"both, the change copy fails", 1,
       [&] { return StoreExcCommandTexts(handle, other.c_str(), size(other), other.c_str(), size(other)); }},
      {"both, the change beyond the largest text", -1,
       [&] { return StoreExcCommandTexts(handle, other.c_str(), size(other), huge.c_str(), kExcLargestText + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StoreExcCommandTexts(handle, base.c_str(), size(base), change.c_str(), size(change)));
    const long blocks = standin::LiveHeapBlocks();
    standin::InjectAllocationFailure(c.successes, 1);
    EXPECT_FALSE(c.store());
    standin::InjectAllocationFailure(-1);
    EXPECT_EQ(+handle->base_length, size(base));
    EXPECT_EQ(std::string(+handle->base_text), base);
    EXPECT_EQ(+handle->change_length, size(change));
    EXPECT_EQ(std::string(+handle->change_text), change);
    EXPECT_EQ(standin::LiveHeapBlocks(), blocks);  // a copy made before the failure is freed
  }
  // Both stored; no change text keeps the pending one, no base drops it.
  ASSERT_TRUE(StoreExcCommandTexts(handle, other.c_str(), size(other), nullptr, 0));
  EXPECT_EQ(std::string(+handle->base_text), other);
  EXPECT_EQ(std::string(+handle->change_text), change);
  ASSERT_TRUE(StoreExcCommandTexts(handle, nullptr, 0, other.c_str(), size(other)));
  EXPECT_EQ(+handle->base_length, 0);
  EXPECT_EQ(+handle->base_text, nullptr);
  EXPECT_EQ(std::string(+handle->change_text), other);
}

// ---------------------------------------------------------------- user code

class ExcUserCodeTest : public ExcHandleTest {
 protected:
  void SetUp() override {
    ExcHandleTest::SetUp();
    if (HasFatalFailure()) return;
    InstallJobControlPlugin(printer_);
  }
};

TEST_F(ExcUserCodeTest, ANewContextTakesTheJobUserCodeThatFitsEightBytes) {
  struct Case {
    const char* what;
    UINT code_page;
    std::u16string stored;  // empty: the plug-in holds none
    std::string expected;   // "<default>": as the context has it
  };
  const Case cases[] = {
      {"a code", 1252, u"4711", "4711"},
      {"eight characters", 1252, u"12345678", "12345678"},
      {"the plug-in's value is cut to eight characters", 1252, u"123456789012", "12345678"},
      {"four double-byte characters fill eight bytes", 932, u"\u3042\u3044\u3046\u3048",
       "\x82\xA0\x82\xA2\x82\xA4\x82\xA6"},
      {"five double-byte characters do not fit and are not written", 932, u"\u3042\u3044\u3046\u3048\u304A",
       "<default>"},
  };
  ExcHandle* plain = Open();
  ASSERT_NE(plain, nullptr);
  const std::string default_code = UserCodeOf(plain->context);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin::SetAnsiCodePage(c.code_page));
    SetPluginValue(1, c.stored);
    ExcHandle* handle = Open();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(UserCodeOf(handle->context), c.expected == "<default>" ? default_code : c.expected);
    // A rebuild asks the plug-in again.
    SetPluginValue(1, u"99");
    EXPECT_EQ(RebuildExcContext(handle, 0), 0);
    EXPECT_EQ(UserCodeOf(handle->context), "99");
    FreeExcHandle(handle);
  }
}

// ---------------------------------------------------------------- refusals

// Every operation on a handle refuses null, foreign and freed pointers with
// -1 and leaves its out-parameter alone.
TEST_F(ExcHandleTest, EveryOperationRefusesAPointerThatIsNoLiveHandle) {
  ExcHandle* freed = OpenExcHandle(kPrinter);
  ASSERT_NE(freed, nullptr);
  FreeExcHandle(freed);
  ExcHandle foreign{};
  ExcHandle* const pointers[] = {nullptr, &foreign, freed};
  char buffer[64] = {};
  using Operation = std::function<int32_t(ExcHandle*, int32_t*)>;
  struct Case {
    const char* what;
    Operation call;
  };
  const Case cases[] = {
      {"set base", [](ExcHandle* h, int32_t* out) { return SetExcCommandBase(h, "@PJL SET TRAY = ALL\r\n", out); }},
      {"get base", [&](ExcHandle* h, int32_t* out) { return GetExcCommandBase(h, sizeof buffer, buffer, out); }},
      {"update", [](ExcHandle* h, int32_t* out) { return UpdateExcCommand(h, "@PJL SET TRAY = ALL\r\n", out); }},
      {"change", [&](ExcHandle* h, int32_t* out) { return GetExcCommandChange(h, sizeof buffer, buffer, out); }},
      {"values",
       [&](ExcHandle* h, int32_t* out) { return GetExcCommandValue(h, "TRAY", 0, sizeof buffer, buffer, out); }},
      {"tested values",
       [&](ExcHandle* h, int32_t* out) { return GetExcCommandValue(h, "TRAY", 1, sizeof buffer, buffer, out); }},
      {"printer option",
       [&](ExcHandle* h, int32_t* out) { return GetExcPrinterOption(h, "TRAY", sizeof buffer, buffer, out); }},
      {"printer value",
       [&](ExcHandle* h, int32_t* out) { return GetExcPrinterValue(h, "MEMORYSIZE", sizeof buffer, buffer, out); }},
      {"text watermarks",
       [&](ExcHandle* h, int32_t* out) { return GetExcWaterMarkList(h, 0, sizeof buffer, buffer, out); }},
      {"image watermarks",
       [&](ExcHandle* h, int32_t* out) { return GetExcWaterMarkList(h, 1, sizeof buffer, buffer, out); }},
  };
  for (ExcHandle* pointer : pointers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (pointer == nullptr ? " null" : pointer == freed ? " freed" : " foreign"));
      int32_t out = 12345;
      EXPECT_EQ(c.call(pointer, &out), -1);
      EXPECT_EQ(out, 12345);
      // The out-parameter is optional.
      EXPECT_EQ(c.call(pointer, nullptr), -1);
    }
  }
}

// ---------------------------------------------------------------- change text

TEST_F(ExcHandleTest, AChangeTextIsDeliveredOnce) {
  ExcHandle* handle = Open();
  ASSERT_NE(handle, nullptr);
  const std::string change = "@PJL SET DUPLEX = OFF \r\n";
  const auto size = static_cast<int32_t>(change.size() + 1);
  ASSERT_TRUE(StoreExcChangeText(handle, change.c_str(), size));

  std::vector<char> buffer(static_cast<size_t>(size), '#');
  int32_t length = 0;
  // A null buffer, and one a byte short: 1, the length, the change stays.
  EXPECT_EQ(GetExcCommandChange(handle, size, nullptr, &length), 1);
  EXPECT_EQ(length, size);
  length = 0;
  EXPECT_EQ(GetExcCommandChange(handle, size - 1, buffer.data(), &length), 1);
  EXPECT_EQ(length, size);
  EXPECT_EQ(buffer[0], '#');
  // Whole: the text with its NUL, then it is gone.
  EXPECT_EQ(GetExcCommandChange(handle, size, buffer.data(), &length), 0);
  EXPECT_EQ(length, size);
  EXPECT_EQ(std::string(buffer.data()), change);
  EXPECT_EQ(GetExcCommandChange(handle, size, buffer.data(), &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetExcCommandChange(handle, 0, nullptr, nullptr), 0);
}

TEST_F(ExcHandleTest, TheBaseIsCopiedWhenItFitsAndStays) {
  ExcHandle* handle = Open();
  ASSERT_NE(handle, nullptr);
  int32_t length = 99;
  char buffer[64] = {};
  // No base: length 0 and nothing to copy.
  EXPECT_EQ(GetExcCommandBase(handle, sizeof buffer, buffer, &length), 0);
  EXPECT_EQ(length, 0);
  const std::string base = "@PJL SET TRAY = ALL \r\n";
  const auto size = static_cast<int32_t>(base.size() + 1);
  ASSERT_TRUE(StoreExcBaseText(handle, base.c_str(), size));
  EXPECT_EQ(GetExcCommandBase(handle, size - 1, buffer, &length), 1);
  EXPECT_EQ(length, size);
  EXPECT_EQ(GetExcCommandBase(handle, size, nullptr, &length), 1);
  EXPECT_EQ(GetExcCommandBase(handle, size, buffer, &length), 0);
  EXPECT_EQ(std::string(buffer), base);
  EXPECT_EQ(GetExcCommandBase(handle, size, buffer, &length), 0);
  EXPECT_EQ(length, size);
}

// ---------------------------------------------------------------- ini path

TEST_F(ExcHandleTest, TheIniPathIsHandedOutWithItsTerminator) {
  WCHAR wide[kExcNameChars] = {};
  ASSERT_TRUE(BuildSettingsIniPath(wide, kExcNameChars, 0, printer_));
  std::string expected;
  for (const WCHAR* c = wide; *c != 0; ++c) expected += static_cast<char>(*c);
  ASSERT_FALSE(expected.empty());
  const auto size = static_cast<int32_t>(expected.size() + 1);

  struct Case {
    const char* what;
    int32_t buffer_size;
    bool null_buffer;
    int32_t result;
  };
  const Case cases[] = {
      {"exactly the path and its NUL", size, false, 0},
      {"a larger buffer", size + 10, false, 0},
      {"a byte short", size - 1, false, 1},
      {"a null buffer counts as none", size, true, 1},
      {"a negative size counts as none", -5, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(static_cast<size_t>(size + 10), '#');
    int32_t needed = 0;
    EXPECT_EQ(GetExcIniFileName(kPrinter, c.buffer_size, c.null_buffer ? nullptr : buffer.data(), &needed), c.result);
    EXPECT_EQ(needed, size);
    if (c.result == 0) {
      EXPECT_EQ(std::string(buffer.data()), expected);
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  EXPECT_EQ(GetExcIniFileName(kPrinter, size, nullptr, nullptr), 1);
}

TEST_F(ExcHandleTest, TheIniPathAndTheDevmodeRefuseNamesThatOpenNoPrinter) {
  const std::string too_long(kExcNameChars, 'P');
  const char* const names[] = {nullptr, too_long.c_str(), "No Such Exc Printer"};
  std::vector<char> buffer(2048, 0);
  for (const char* name : names) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    int32_t needed = 77;
    EXPECT_EQ(GetExcIniFileName(name, 2048, buffer.data(), &needed), -1);
    EXPECT_EQ(needed, 77);
    EXPECT_EQ(GetExcDriverDevmode(name, 1, 2048, buffer.data(), &needed), -1);
    // The size comes first, whatever follows.
    EXPECT_EQ(needed, 1172);
  }
}

// ---------------------------------------------------------------- DEVMODE

TEST_F(ExcHandleTest, TheDevmodeSizeComesFirstAndOnlyFlagOneIsServed) {
  std::vector<uint8_t> buffer(1172, 0xAB);
  struct Case {
    const char* what;
    int32_t flags;
    int32_t buffer_size;
    bool null_buffer;
    int32_t result;
  };
  const Case cases[] = {
      {"defaults", 1, 1172, false, 0},
      {"a byte short", 1, 1171, false, 1},
      {"a null buffer", 1, 1172, true, 1},
      {"flags 0", 0, 1172, false, -1},
      {"flags 2", 2, 1172, false, -1},
      {"flags 0 with a short buffer asks for room first", 0, 1171, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t needed = 0;
    EXPECT_EQ(GetExcDriverDevmode(kPrinter, c.flags, c.buffer_size, c.null_buffer ? nullptr : buffer.data(), &needed),
              c.result);
    EXPECT_EQ(needed, 1172);
  }
  EXPECT_EQ(GetExcDriverDevmode(kPrinter, 1, 1172, buffer.data(), nullptr), 0);
}

TEST_F(ExcHandleTest, TheDevmodeIsTheDefaultsInTheirEightBitLayout) {
  // The wide DEVMODE the settings API hands out for the driver's defaults.
  DriverContext* context = CreateFullContext(printer_, printer_, nullptr, kExcContextMode);
  ASSERT_NE(context, nullptr);
  std::vector<uint8_t> wide(GetDevmodeSize(), 0);
  ASSERT_EQ(GetApiDevmodeEx(context, kApiDevmodeDefaults, wide.data(), nullptr), 1236);
  ReleaseDriverContext(context);

  std::vector<uint8_t> ansi(1172, 0xAB);
  ASSERT_EQ(GetExcDriverDevmode(kPrinter, 1, 1172, ansi.data(), nullptr), 0);
  uint16_t size = 0;
  uint16_t extra = 0;
  std::memcpy(&size, ansi.data() + 36, 2);
  std::memcpy(&extra, ansi.data() + 38, 2);
  EXPECT_EQ(size, 156);
  EXPECT_EQ(extra, 1016);
  EXPECT_EQ(size + extra, 1172);
  // dmSpecVersion to dmCollate except dmSize, and dmLogPixels to the end of
  // the private part, byte for byte.
  EXPECT_TRUE(std::equal(ansi.begin() + 32, ansi.begin() + 36, wide.begin() + 64));
  EXPECT_TRUE(std::equal(ansi.begin() + 38, ansi.begin() + 70, wide.begin() + 70));
  EXPECT_TRUE(std::equal(ansi.begin() + 102, ansi.end(), wide.begin() + 166));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.data())), kPrinter);
  std::string form;
  for (size_t i = 0; i < 32 && wide[102 + 2 * i] != 0; ++i) form += static_cast<char>(wide[102 + 2 * i]);
  EXPECT_FALSE(form.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.data() + 70)), form);
}

TEST_F(ExcHandleTest, NamesInTheEightBitDevmodeAreCutAtWholeCharacters) {
  std::vector<uint8_t> wide(GetDevmodeSize(), 0);
  const uint16_t wide_size = 220;
  const uint16_t extra = static_cast<uint16_t>(GetDevmodeSize() - 220);
  std::memcpy(wide.data() + 68, &wide_size, 2);
  std::memcpy(wide.data() + 70, &extra, 2);
  struct Case {
    const char* what;
    UINT code_page;
    std::string device;
    std::u16string form;
    std::string device_out;
    std::string form_out;
  };
  const std::string forty(40, 'D');
  std::string one_and_dbcs;  // "A" and fifteen double-byte characters: 31 bytes
  std::string two_and_dbcs;  // "AB" and fifteen: 32 bytes, the last one does not fit
  one_and_dbcs = "A";
  two_and_dbcs = "AB";
  for (int i = 0; i < 15; ++i) {
    one_and_dbcs += "\x82\xA0";
    two_and_dbcs += "\x82\xA0";
  }
  std::string sixteen_dbcs;
  for (int i = 0; i < 16; ++i) sixteen_dbcs += "\x82\xA0";
  const Case cases[] = {
      {"a name of 40 characters keeps 31", 1252, forty, u"A4", forty.substr(0, 31), "A4"},
      {"31 bytes of double-byte text stay whole", 932, one_and_dbcs, u"Letter", one_and_dbcs, "Letter"},
      {"a double-byte character across byte 31 is dropped", 932, two_and_dbcs, u"A5",
       two_and_dbcs.substr(0, 30), "A5"},
      {"a form name of 20 double-byte characters keeps 16", 932, "P", std::u16string(20, u'\u3042'), "P",
       sixteen_dbcs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin::SetAnsiCodePage(c.code_page));
    std::fill(wide.begin() + 102, wide.begin() + 166, 0);
    std::memcpy(wide.data() + 102, c.form.data(), std::min<size_t>(c.form.size(), 32) * 2);
    std::vector<uint8_t> ansi(GetDevmodeSize() - 64, 0xAB);
    ConvertDevmodeToAnsi(wide.data(), c.device.c_str(), ansi.data());
    const auto* device = reinterpret_cast<const char*>(ansi.data());
    const auto* form = reinterpret_cast<const char*>(ansi.data() + 70);
    EXPECT_EQ(std::string(device, strnlen(device, 32)), c.device_out);
    EXPECT_EQ(std::string(form, strnlen(form, 32)), c.form_out);
  }
}


// ---------------------------------------------------------------- the DLL

#ifdef TQDX_EXC_PATH
// The DLL's own process attach and detach: a program that unloads it with
// handles still open leaves no block of the heap behind, and the DLL loads
// again afterwards.
TEST_F(ExcHandleTest, UnloadingTheDllFreesTheHandlesLeftOpenAndLeavesNothing) {
  constexpr char16_t kDllPath[] = u"C:\\ExcClient\\tqdxexc.dll";
  InstallModuleAt(TQDX_EXC_PATH, kDllPath);
  using GetExclusiveFn = void* (*)(const char*);
  using FreeExclusiveFn = void (*)(void*);
  const long before = SettledHeapBlocks();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HMODULE dll = LoadLibraryW(kDllPath);
    ASSERT_NE(dll, nullptr) << standin::LastModuleLoadDiagnostic();
    const auto get_exclusive = standin::ProcAs<GetExclusiveFn>(GetProcAddress(dll, "ExcGetExclusive"));
    const auto free_exclusive = standin::ProcAs<FreeExclusiveFn>(GetProcAddress(dll, "ExcFreeExclusive"));
    ASSERT_NE(get_exclusive, nullptr);
    ASSERT_NE(free_exclusive, nullptr);
    void* kept = get_exclusive(kPrinter);
    void* freed = get_exclusive(kPrinter);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    free_exclusive(freed);
    free_exclusive(freed);
    // The handles of the DLL's own registry are not this process's.
    EXPECT_EQ(CountLiveExcHandles(), 0u);
    ASSERT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(SettledHeapBlocks(), before);
  }
}
#endif

}  // namespace
}  // namespace tqdx::test
