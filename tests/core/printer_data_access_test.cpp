// Printer-data and registry access: the administrator lock values under
// their lock bits, the lock default DEVMODE, the custom-media list, the
// per-user and per-model function switches and the driver's registry key.
#include "code64/common/store/printer_data_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// SetUp installs the test printer under this name, and the save test opens it a second time by the
// same name to get a handle with fewer rights.
constexpr char16_t kPrinter[] = u"Access Printer";

std::vector<uint16_t> g_actions;

// Records the action code alone and returns 0. The context and the data pointer are ignored, so
// tests can check which actions ran and how often, not what they were given.
int32_t RecordAction(DriverContext*, uint16_t action, void*) {
  g_actions.push_back(action);
  return 0;
}

// Lowest byte first, the layout of a 4-byte number in printer data: 0x1234 becomes {0x34, 0x12, 0,
// 0}.
std::vector<uint8_t> Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// Widens char by char without any code page conversion, so it is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A text as a NUL-padded UTF-16 value of `bytes` bytes.
std::vector<uint8_t> WideValue(const std::u16string& text, size_t bytes) {
  // The zero fill supplies padding and terminator, and the copy is cut to `bytes`. "x" in 300
  // bytes leaves 298 zero bytes, while 130 characters in 260 bytes fill the value completely and
  // leave no terminator.
  std::vector<uint8_t> value(bytes, 0);
  std::memcpy(value.data(), text.data(), std::min(bytes, text.size() * sizeof(char16_t)));
  return value;
}

// Gives each test an installed printer, a driver context with its own DEVMODE, and short helpers
// for items and printer data. Settings live in the context's DEVMODE and stored values in the
// printer, so a test can change either side and then load or save across.
class PrinterDataAccessTest : public tqdx::test::MachineRootTest {
 protected:
  // The base fixture goes first and the printer handle must exist before the context is created
  // from it. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    MachineRootTest::SetUp();
    g_actions.clear();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    // A names-only context given a working DEVMODE of its own, which the
    // context frees at release.
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    // Needs both the context and its DEVMODE, because it writes a fresh private header into the
    // zeroed block.
    ClearDevmode();
    ASSERT_NE(context_->state->extension_modules, nullptr);
    // Puts the recorder in the first module slot, so the action that a successful lock load
    // triggers ends up in g_actions.
    context_->state->extension_modules[0].action = RecordAction;
  }
  // Releases in reverse order of creation: the context before the printer handle it was made with,
  // the base fixture last. The null checks cover a SetUp that stopped half way.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // Wipes item values and lock bits left by an earlier case. The header has to be written again
  // after the memset, since zeroing removes it too.
  void ClearDevmode() {
    std::memset(context_->devmode, 0, kPrivateDevmodeSize);
    WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context_->devmode), context_);
  }

  // Returns the value as unsigned, so a negative setting wraps; a test that expects -1 casts back
  // to int32_t.
  uint32_t Value(ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context_, item)); }
  void Set(ItemNumber item, uint32_t value) { SetItemValue(context_, item, value); }
  std::u16string Text(ItemNumber item) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    // The field size counts bytes and one more element is added, so the zero-filled buffer keeps a
    // terminator even when the text fills the field. The descriptor is used unchecked: the item
    // must exist in the dictionary.
    std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
    GetItemText(context_, descriptor, text.data());
    return text.data();
  }
  void SetText(ItemNumber item, const char16_t* text) { SetItemText(context_, FindItem(context_, item), text); }

  // Takes the bytes by value because SetPrinterDataW wants a non-const pointer. A failed ASSERT
  // leaves this helper only; the calling test is marked failed but goes on.
  void Store(const char16_t* name, DWORD type, std::vector<uint8_t> bytes) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The result is ignored, so removing a value that isn't there is no error.
  void Remove(const char16_t* name) { DeletePrinterDataW(printer_, const_cast<LPWSTR>(name)); }
  // The stored bytes and type; an empty result and type 0 when missing.
  std::vector<uint8_t> Stored(const char16_t* name, DWORD* type = nullptr) {
    // The first call passes no buffer and only asks for the size. ERROR_MORE_DATA or a non-zero
    // size means that the value exists; the second call then fetches exactly that many bytes.
    DWORD needed = 0;
    DWORD stored_type = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &stored_type, nullptr, 0, &needed) != ERROR_MORE_DATA &&
        needed == 0) {
      if (type != nullptr) *type = 0;
      return {};
    }
    std::vector<uint8_t> bytes(needed);
    GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &stored_type, bytes.data(), needed, &needed);
    if (type != nullptr) *type = stored_type;
    return bytes;
  }

  // Every lock value, with values that the tests below expect.
  void StoreAllLockValues() {
    // Apart from the on/off switches, which are 1, the numbers differ from each other, so a value
    // that lands in the wrong item shows up as a wrong number.
    const std::pair<const char16_t*, uint32_t> numbers[] = {
        {u"LockTrayData", 7},          {u"LockMediaData", 0x1234},        {u"LockPrnMethodData", 3},
        {u"LockColorData", 2},         {u"LockNUPPOSTKindData", 4},       {u"LockNUPTypeData", 5},
        {u"LockDuplexTypeData", 6},    {u"LockHFChoiceDateData", 1},      {u"LockHFChoiceDatePosData", 8},
        {u"LockHFChoiceDateFormData", 9}, {u"LockHFChoicePageData", 1},   {u"LockHFChoicePageFormData", 11},
        {u"LockHFChoiceStrData", 1},   {u"LockHFChoiceStrPosData", 12},   {u"LockHFChoiceStrFormData", 13},
        {u"LockHFChoiceFontData", 0x0203}, {u"LockHFChoiceSizeData", 14},
    };
    for (const auto& [name, value] : numbers) Store(name, REG_BINARY, Le32(value));
    // Both texts are stored at 260 bytes, the largest size the loader takes for them; a 300-byte
    // text is refused in a later test.
    Store(u"LockHFChoiceStrStringData", REG_SZ, WideValue(u"Confidential", 260));
    Store(u"LockHFChoiceFontDataName", REG_SZ, WideValue(u"Mincho", 260));
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// ---------------------------------------------------------------- lock values

// Every item a lock value can set, with the values the lock values below
// carry.
const ItemNumber kLockedItems[] = {
    items::dmDefaultSource, items::dmColor,          items::tdmMediaType,        items::tdmFuncSelectNup,
    items::tdmFuncSelectDuplex, items::tdmFuncSelectMargin, items::tdmNUPPOSTKind, items::tdmNUPType,
    items::tdmDuplexType,   items::tdmHFFuncSelectDate, items::tdmHFFuncSelectPage, items::tdmHFFuncSelectString,
    items::tdmHFDatePosi,   items::tdmHFDateForm,    items::tdmHFPageForm,       items::tdmHFStrPosi,
    items::tdmHFStrForm,    items::tdmHFFontPoint,   items::tdmDstResolutionBoth, items::tdmPrnMethod,
    items::tdmLockPrnMethod, items::wdmHFFont,
};

// One header/footer lock bit brings in all of these items. tdmFuncSelectMargin is among them
// although no stored value is named for it: the load switches it on along with the rest.
const std::map<ItemNumber, uint32_t> kHeaderFooterValues = {
    {items::tdmFuncSelectMargin, 1}, {items::tdmHFFuncSelectDate, 1}, {items::tdmHFDatePosi, 8},
    {items::tdmHFDateForm, 9},       {items::tdmHFFuncSelectPage, 1}, {items::tdmHFPageForm, 11},
    {items::tdmHFFuncSelectString, 1}, {items::tdmHFStrPosi, 12},   {items::tdmHFStrForm, 13},
    {items::wdmHFFont, 0x0203},      {items::tdmHFFontPoint, 14},
};

// Runs one lock bit at a time against a full set of stored values. Each item outside the case's
// expected map must stay 0, which proves that a lock doesn't pull in another lock's values.
TEST_F(PrinterDataAccessTest, LockValuesLoadOnlyUnderTheirLockBits) {
  StoreAllLockValues();
  struct Case {
    ItemNumber lock_bit;  // 0: no lock set
    std::map<ItemNumber, uint32_t> expected;
  };
  // Some locks set more than their own value. The print type fills both tdmPrnMethod and
  // tdmLockPrnMethod, and the N-up and duplex locks also turn on their function selectors, which
  // is why those cases expect a 1 beside the stored number.
  const Case cases[] = {
      {0, {}},
      {items::tdmLock000InfoBitTray, {{items::dmDefaultSource, 7}}},
      {items::tdmLock000InfoBitMedia, {{items::tdmMediaType, 0x1234}}},
      {items::tdmLock000InfoBitPrintType, {{items::tdmPrnMethod, 3}, {items::tdmLockPrnMethod, 3}}},
      {items::tdmLock001InfoBitColor, {{items::dmColor, 2}}},
      {items::tdmLock000InfoBitNupKind, {{items::tdmFuncSelectNup, 1}, {items::tdmNUPPOSTKind, 4}, {items::tdmNUPType, 5}}},
      {items::tdmLock000InfoBitDuplex, {{items::tdmFuncSelectDuplex, 1}, {items::tdmDuplexType, 6}}},
      {items::tdmLock000InfoBitResolution, {{items::tdmDstResolutionBoth, 5}}},
      {items::tdmLock001InfoBitHeaderFooter, kHeaderFooterValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock_bit);
    ClearDevmode();
    g_actions.clear();
    // The resolution is the one locked value here that comes from the DEVMODE and not from printer
    // data. It is set in each case, so cases without the resolution lock also prove that 5 isn't
    // copied unasked.
    Set(items::tdmLockDstResolutionBoth, 5);
    if (c.lock_bit != 0) Set(c.lock_bit, 1);
    // A load with no lock bit set still succeeds and still runs the completion action.
    EXPECT_EQ(LoadLockData(printer_, context_), 1);
    // Comparing the whole vector checks the code and also that the action ran exactly once.
    EXPECT_EQ(g_actions, std::vector<uint16_t>{312});
    for (ItemNumber item : kLockedItems) {
      auto found = c.expected.find(item);
      EXPECT_EQ(Value(item), found != c.expected.end() ? found->second : 0u) << item;
    }
    const bool texts = c.lock_bit == items::tdmLock001InfoBitHeaderFooter;
    EXPECT_EQ(Text(items::tdmHFString), texts ? u"Confidential" : u"");
    EXPECT_EQ(Text(items::tdmHFFontName), texts ? u"Mincho" : u"");
  }
}

// Saves under seven lock bits, clears the settings and loads them again. The resolution bit is
// left out because its value isn't kept in printer data.
TEST_F(PrinterDataAccessTest, LockValuesSaveAndLoadBack) {
  for (ItemNumber bit : {items::tdmLock000InfoBitTray, items::tdmLock000InfoBitMedia, items::tdmLock000InfoBitPrintType,
                         items::tdmLock001InfoBitColor, items::tdmLock000InfoBitNupKind, items::tdmLock000InfoBitDuplex,
                         items::tdmLock001InfoBitHeaderFooter}) {
    Set(bit, 1);
  }
  Set(items::dmDefaultSource, 0xFFFF);  // -1: kept through the 4-byte value
  // Only tdmLockPrnMethod is set, and the save takes LockPrnMethodData from it. Loading writes the
  // number to tdmPrnMethod as well, so that item reads 2 later although this test never set it to
  // 2.
  Set(items::tdmLockPrnMethod, 2);
  Set(items::tdmDuplexType, 3);
  Set(items::wdmHFFont, 0x0405);
  SetText(items::tdmHFString, u"Draft copy");
  ASSERT_EQ(SaveLockData(printer_, context_), 1);

  DWORD type = 0;
  // The setting is sign-extended when saved: 0xFFFF in the item becomes four 0xFF bytes, which is
  // what lets it come back as -1.
  EXPECT_EQ(Stored(u"LockTrayData", &type), Le32(0xFFFFFFFFu));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(Stored(u"LockPrnMethodData"), Le32(2));
  EXPECT_EQ(Stored(u"LockHFChoiceStrStringData", &type), WideValue(u"Draft copy", 260));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Stored(u"LockHFChoiceFontDataName"), WideValue(u"", 260));  // an empty item gives an empty text

  // Back into settings that lost their values.
  for (ItemNumber item : kLockedItems) Set(item, 0);
  SetText(items::tdmHFString, u"");
  // The lock bits aren't in kLockedItems, so clearing those items left the locks on and this load
  // applies each of them.
  ASSERT_EQ(LoadLockData(printer_, context_), 1);
  EXPECT_EQ(static_cast<int32_t>(Value(items::dmDefaultSource)), -1);
  EXPECT_EQ(Value(items::tdmPrnMethod), 2u);
  EXPECT_EQ(Value(items::tdmDuplexType), 3u);
  EXPECT_EQ(Value(items::wdmHFFont), 0x0405u);
  EXPECT_EQ(Text(items::tdmHFString), u"Draft copy");

  // Without write access nothing can be saved.
  HANDLE reader = nullptr;
  PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &reader, &defaults));
  EXPECT_EQ(SaveLockData(reader, context_), 0);
  ClosePrinter(reader);
}

TEST_F(PrinterDataAccessTest, AMissingLockValueLeavesEveryLockedSettingAsItWas) {
  // Each case sets some locks and removes one of their values: nothing is
  // applied (not even the functions selected before a value, nor the values
  // of other locks that were found), and the completion action does not run.
  struct Case {
    std::vector<ItemNumber> lock_bits;
    const char16_t* missing;
  };
  const Case cases[] = {
      {{items::tdmLock000InfoBitDuplex}, u"LockDuplexTypeData"},
      {{items::tdmLock000InfoBitTray, items::tdmLock000InfoBitDuplex}, u"LockDuplexTypeData"},
      {{items::tdmLock001InfoBitHeaderFooter}, u"LockHFChoicePageFormData"},
      {{items::tdmLock000InfoBitNupKind, items::tdmLock001InfoBitHeaderFooter}, u"LockHFChoiceFontDataName"},
  };
  for (size_t index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(index);
    const Case& c = cases[index];
    ClearDevmode();
    g_actions.clear();
    // Puts back the value that the case before removed, so that just one value is missing each
    // time.
    StoreAllLockValues();
    Remove(c.missing);
    for (ItemNumber bit : c.lock_bits) Set(bit, 1);
    EXPECT_EQ(LoadLockData(printer_, context_), 0);
    EXPECT_TRUE(g_actions.empty());
    // In the second case LockTrayData is present and holds 7, yet dmDefaultSource must stay 0. The
    // loader therefore has to read everything it needs before it writes the first item.
    for (ItemNumber item : kLockedItems) EXPECT_EQ(Value(item), 0u) << item;
    EXPECT_EQ(Text(items::tdmHFString), u"");
  }
  // Once the value is there again the whole set applies.
  StoreAllLockValues();
  // The lock bits of the last case, N-up and header/footer, are still set, which is why the checks
  // below look at items of those two locks.
  EXPECT_EQ(LoadLockData(printer_, context_), 1);
  EXPECT_EQ(Value(items::tdmNUPPOSTKind), 4u);
  EXPECT_EQ(Value(items::tdmHFPageForm), 11u);
  EXPECT_EQ(Text(items::tdmHFFontName), u"Mincho");
}

// Checks the size limits of stored values: a short number or an unterminated text is accepted,
// while a value longer than its limit makes the whole load return 0.
TEST_F(PrinterDataAccessTest, OddLockValuesAreRefusedOrCut) {
  Set(items::tdmLock000InfoBitTray, 1);
  Set(items::tdmLock001InfoBitHeaderFooter, 1);
  StoreAllLockValues();
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
    int32_t result;
  };
  // 130 UTF-16 units take exactly 260 bytes, so the text fills the largest accepted value and
  // leaves no room for a terminator.
  const std::u16string long_text(130, u'W');
  const Case cases[] = {
      {u"LockTrayData", REG_BINARY, {9, 0}, 1},                    // short: zero-extended
      {u"LockTrayData", REG_BINARY, std::vector<uint8_t>(8, 1), 0}, // longer than 4 bytes
      {u"LockHFChoiceStrStringData", REG_SZ, WideValue(long_text, 260), 1},  // no terminator: cut to the field
      {u"LockHFChoiceStrStringData", REG_SZ, WideValue(u"x", 300), 0},       // longer than 260 bytes
  };
  for (size_t index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(index);
    const Case& c = cases[index];
    // Replaces the odd value of the case before. Otherwise the 8-byte tray value would make the
    // next case fail for the wrong reason.
    StoreAllLockValues();
    Store(c.name, c.type, c.bytes);
    // Both items are reset so that their contents after the loop come from the last case alone.
    // The loop itself checks only the return value.
    Set(items::dmDefaultSource, 0);
    SetText(items::tdmHFString, u"before");
    EXPECT_EQ(LoadLockData(printer_, context_), c.result);
  }
  // The last case left the text as it was; the cut text keeps the field's
  // terminator.
  EXPECT_EQ(Text(items::tdmHFString), u"before");
  // Overwrites the 300-byte text left by the last case, which would make this load fail as well.
  Store(u"LockHFChoiceStrStringData", REG_SZ, WideValue(long_text, 260));
  ASSERT_EQ(LoadLockData(printer_, context_), 1);
  const uint32_t field = FieldSizeOf(FindItem(context_, items::tdmHFString)->size_type);
  // The item holds one character per byte of its field, less one for the terminator, so the 130
  // characters are cut to field - 1.
  EXPECT_EQ(Text(items::tdmHFString), std::u16string(field - 1, u'W'));
  Store(u"LockTrayData", REG_BINARY, {9, 0});
  ASSERT_EQ(LoadLockData(printer_, context_), 1);
  EXPECT_EQ(Value(items::dmDefaultSource), 9u);
}

TEST_F(PrinterDataAccessTest, LockDefaultDevmodeRoundTripWithoutFontListsOrSecrets) {
  // This copy belongs to the context's state and is separate from context_->devmode, which the
  // lock default calls under test don't fill.
  uint8_t* copy = context_->state->default_section_devmode;
  ASSERT_NE(copy, nullptr);
  // A pattern of 1, 8, 15 and so on. As 7 is odd, it takes all 256 byte values before it repeats
  // and is zero only once per 256 bytes (first at index 73), so cleared fields stand out from kept
  // ones.
  for (uint32_t i = 0; i < kPrivateDevmodeSize; ++i) copy[i] = static_cast<uint8_t>(i * 7 + 1);
  const std::vector<uint8_t> before(copy, copy + kPrivateDevmodeSize);
  ASSERT_EQ(WriteLockDefaultData(printer_, context_), 1);
  // The clearing has to happen on a separate buffer: writing must not change the settings still in
  // use in memory.
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + kPrivateDevmodeSize), before);
  const std::vector<uint8_t> stored = Stored(u"LockDefaultData");
  ASSERT_EQ(stored.size(), kPrivateDevmodeSize);
  // The list ids and counts of a process mean nothing in printer data, and
  // passwords and authentication texts never go there; the other bytes are
  // stored as they are.
  std::vector<ItemNumber> cleared;
  // Walks the item numbers themselves, both ends included, so it depends on the font list items
  // being numbered without a gap.
  for (ItemNumber item = items::tdmFontTableNum; item <= items::tdmOptionFont; ++item) cleared.push_back(item);
  for (ItemNumber item : {items::tdmJOBPassword, items::tdmStoredPassword, items::wdmJOBPassword,
                          items::wdmStoredPassword, items::wdmAuthenticationUserName,
                          items::wdmAuthenticationPassword, items::wdmAuthenticationNetworkKey,
                          items::wdmChkAuthenticationPassword, items::wdmChkAuthenticationNetworkKey}) {
    cleared.push_back(item);
  }
  std::vector<uint8_t> expected = before;
  for (ItemNumber item : cleared) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    ASSERT_NE(descriptor, nullptr) << item;
    // A descriptor's offset counts from the start of its section, so the section's own start is
    // added to get a position in the whole DEVMODE. size_type carries both the section and the
    // field size.
    const size_t at = LayoutSectionStart(SectionOf(descriptor->size_type)) + descriptor->offset;
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(at), FieldSizeOf(descriptor->size_type), 0);
  }
  EXPECT_EQ(stored, expected);

  // A stored value written before the secrets were left out loses them on
  // the way in as well.
  Store(u"LockDefaultData", REG_BINARY, before);
  // Zeroed first, so the bytes compared below can only come from the load.
  std::memset(copy, 0, kPrivateDevmodeSize);
  ASSERT_EQ(ReadLockDefaultData(printer_, context_), 1);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + kPrivateDevmodeSize), expected);

  // A value of another size is refused and leaves the copy as it was.
  for (size_t size : {size_t{100}, size_t{kPrivateDevmodeSize + 1}}) {
    // Tries a value that is far too short and one that is a single byte too long: the size must
    // match exactly.
    Store(u"LockDefaultData", REG_BINARY, std::vector<uint8_t>(size, 0xEE));
    EXPECT_EQ(ReadLockDefaultData(printer_, context_), 0) << size;
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + kPrivateDevmodeSize), expected);
  }
  Remove(u"LockDefaultData");
  EXPECT_EQ(ReadLockDefaultData(printer_, context_), 0);
}

// Covers the single-value readers and their argument checks. A refused read must leave the
// caller's output as it was.
TEST_F(PrinterDataAccessTest, LockInfoBitsAndSmallReads) {
  Store(u"tdmLock000InfoBit", REG_BINARY, {0x05});
  Store(u"tdmLock001InfoBit", REG_BINARY, {0x02});
  Store(u"AuthenticationMode", REG_BINARY, Le32(3));
  uint8_t bits = 0xFF;
  EXPECT_EQ(ReadLockInfoBitValue(printer_, &bits, items::tdmLock000InfoBitDefault), 1);
  EXPECT_EQ(bits, 0x05);
  // The item number selects which stored value is read: this one leads to tdmLock001InfoBit, the
  // one before to tdmLock000InfoBit. The tray bit below is refused although it belongs to the
  // first group.
  EXPECT_EQ(ReadLockInfoBitValue(printer_, &bits, items::tdmLock001InfoBitColor), 1);
  EXPECT_EQ(bits, 0x02);
  EXPECT_EQ(ReadLockInfoBitValue(printer_, &bits, items::tdmLock000InfoBitTray), 0);
  EXPECT_EQ(ReadLockInfoBitValue(printer_, nullptr, items::tdmLock000InfoBitDefault), 0);
  EXPECT_EQ(bits, 0x02);

  DWORD value = 0;
  EXPECT_EQ(ReadAuthenticationMode(printer_, &value), 1);
  EXPECT_EQ(value, 3u);
  // A marker that differs from the 3 just read, so an untouched output can be told from a
  // rewritten one.
  value = 77;
  EXPECT_EQ(ReadUserCustomizePopup(printer_, &value), 0);  // missing: output untouched
  EXPECT_EQ(value, 77u);
  // A null output, a size of 0 and a null text are each refused with 0.
  EXPECT_EQ(GetPrinterDataValue(printer_, nullptr, 4, u"AuthenticationMode"), 0);
  EXPECT_EQ(SetPrinterDataValue(printer_, &value, 0, u"X"), 0);
  EXPECT_EQ(SetPrinterDataString(printer_, u"a", 4, nullptr), 0);
}

// ---------------------------------------------------------------- custom media

class CustomMediaTest : public PrinterDataAccessTest {
 protected:
  const CustomMediaRow* Row(int i) { return &GetCustomMediaTable()[i]; }
  // Records {quota, charset, name}.
  struct Media {
    uint32_t quota;
    uint32_t charset;
    std::string name;
  };
  // Builds the stored layout: quota at byte 0, charset at byte 4, both 4 bytes little-endian, and
  // the name from byte 8. The name is cut to its field and zero-padded, so one that fills the
  // field has no terminator.
  std::vector<uint8_t> Records(const std::vector<Media>& media) {
    std::vector<uint8_t> bytes(media.size() * kCustomMediaRecordBytes, 0);
    for (size_t i = 0; i < media.size(); ++i) {
      uint8_t* record = bytes.data() + i * kCustomMediaRecordBytes;
      std::vector<uint8_t> quota = Le32(media[i].quota);
      std::vector<uint8_t> charset = Le32(media[i].charset);
      std::memcpy(record, quota.data(), 4);
      std::memcpy(record + 4, charset.data(), 4);
      std::memcpy(record + 8, media[i].name.data(), std::min<size_t>(media[i].name.size(), kCustomMediaNameBytes));
    }
    return bytes;
  }
  // A reset row has quota 1, an empty name and charset 0. Note the 1: a zeroed row doesn't count
  // as reset.
  void ExpectReset(int from) {
    for (int i = from; i < 16; ++i) {
      EXPECT_EQ(Value(Row(i)->quota_item), 1u) << i;
      EXPECT_EQ(Text(Row(i)->name_item), u"") << i;
      EXPECT_EQ(Value(Row(i)->charset_item), 0u) << i;
    }
  }
};

TEST_F(CustomMediaTest, SavedListLoadsBack) {
  // The maximum decides how many records are written, the data count how many are in use. With 3
  // and 2 the stored list is three records long but only two load back.
  Set(items::wdmCustomMediaMaxNum, 3);
  Set(items::wdmCustomMediaDataNum, 2);
  Set(Row(0)->quota_item, 40);
  Set(Row(0)->charset_item, 128);
  SetText(Row(0)->name_item, u"Letterhead");
  // A quota above the signed range must survive as an unsigned 4-byte number.
  Set(Row(1)->quota_item, 0xFFFFFFF0u);
  SetText(Row(1)->name_item, std::u16string(300, u'n').c_str());
  ASSERT_EQ(SaveCustomMedia(printer_, context_), 1);
  // The count is stored in two bytes, unlike the 4-byte numbers inside the records.
  EXPECT_EQ(Stored(u"CustomMediaDataNum"), (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(Stored(u"CustomMediaData").size(), 3 * kCustomMediaRecordBytes);

  // The reset sets the count to the maximum, 3, and not to 0, so the 2 read after the load has to
  // come from printer data.
  ResetCustomMediaItems(context_);
  EXPECT_EQ(Value(items::wdmCustomMediaDataNum), 3u);
  ExpectReset(0);

  ASSERT_EQ(LoadCustomMedia(printer_, context_), 1);
  EXPECT_EQ(Value(items::wdmCustomMediaDataNum), 2u);
  EXPECT_EQ(Value(Row(0)->quota_item), 40u);
  EXPECT_EQ(Value(Row(0)->charset_item), 128u);
  EXPECT_EQ(Text(Row(0)->name_item), u"Letterhead");
  EXPECT_EQ(Value(Row(1)->quota_item), 0xFFFFFFF0u);
  EXPECT_EQ(Text(Row(1)->name_item), std::u16string(256, u'n'));  // the field's 257 bytes, terminated
  ExpectReset(2);  // beyond the stored count
}

TEST_F(CustomMediaTest, StoredCountsAndSizesAreKeptWithinTheirLimits) {
  struct Case {
    const char* what;
    uint16_t max_records;            // wdmCustomMediaMaxNum
    std::vector<uint8_t> count;      // "CustomMediaDataNum"
    size_t records;                  // records stored
    size_t extra_bytes;              // bytes after the last whole record
    int32_t result;
    uint32_t applied;
  };
  // The applied count is the smallest of the stored count, the maximum, the whole records present
  // and the 16 table rows. For example, a count of 4 with two records and 100 spare bytes gives 2,
  // and a count of 18 with maximum 20 gives 16. More records than the maximum, or a count that
  // isn't two bytes, fails the load instead of being cut.
  const Case cases[] = {
      {"count within the records", 4, {3, 0}, 4, 0, 1, 3},
      {"count above the maximum", 2, {9, 0}, 2, 0, 1, 2},
      {"count above the stored records", 4, {4, 0}, 2, 100, 1, 2},
      {"maximum above the table", 20, {18, 0}, 20, 0, 1, 16},
      {"value longer than the maximum", 2, {2, 0}, 3, 0, 0, 0},
      {"no whole record", 4, {1, 0}, 0, 100, 0, 0},
      {"count of 0", 4, {0, 0}, 4, 0, 0, 0},
      {"count of 4 bytes", 4, {1, 0, 0, 0}, 4, 0, 0, 0},
      {"no maximum", 0, {1, 0}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDevmode();
    Set(items::wdmCustomMediaMaxNum, c.max_records);
    std::vector<Media> media;
    // Quota and name both carry the index (100 and "M0", 101 and "M1"), so a row filled from the
    // wrong record is noticed.
    for (size_t i = 0; i < c.records; ++i) media.push_back({static_cast<uint32_t>(100 + i), 1, "M" + std::to_string(i)});
    std::vector<uint8_t> bytes = Records(media);
    bytes.resize(bytes.size() + c.extra_bytes, 'x');
    Store(u"CustomMediaDataNum", REG_BINARY, c.count);
    if (bytes.empty()) {
      Remove(u"CustomMediaData");
    } else {
      Store(u"CustomMediaData", REG_BINARY, bytes);
    }
    EXPECT_EQ(LoadCustomMedia(printer_, context_), c.result);
    // A refused load leaves the count at the maximum, as a reset does: "count of 0" with a maximum
    // of 4 ends with 4.
    EXPECT_EQ(Value(items::wdmCustomMediaDataNum), c.result != 0 ? c.applied : c.max_records);
    for (uint32_t i = 0; i < c.applied; ++i) {
      EXPECT_EQ(Value(Row(static_cast<int>(i))->quota_item), 100 + i);
      EXPECT_EQ(Text(Row(static_cast<int>(i))->name_item), u"M" + Wide(std::to_string(i)));
    }
    // After a refused load applied is 0, so all 16 rows must be back at their reset values.
    ExpectReset(static_cast<int>(c.applied));
  }
}

TEST_F(CustomMediaTest, SaveWritesAtMostOneRecordPerTableRow) {
  // A maximum of 40 is well above the 16 table rows; the save must stop at the table's end.
  Set(items::wdmCustomMediaMaxNum, 40);
  Set(Row(15)->quota_item, 9);
  ASSERT_EQ(SaveCustomMedia(printer_, context_), 1);
  const std::vector<uint8_t> stored = Stored(u"CustomMediaData");
  ASSERT_EQ(stored.size(), 16 * kCustomMediaRecordBytes);
  // The first byte of the last record is the low byte of its quota, which shows that row 15 was
  // written at the right place.
  EXPECT_EQ(stored[15 * kCustomMediaRecordBytes], 9);

  standin::InjectAllocationFailure(0, 1);
  // The records are gathered in a heap buffer, so a failed allocation makes the save return 0.
  EXPECT_EQ(SaveCustomMedia(printer_, context_), 0);

  // Without a row there are no records to hold: the counts are saved, the
  // stored records stay, and no buffer is asked of the heap.
  Set(items::wdmCustomMediaMaxNum, 0);
  Set(items::wdmCustomMediaDataNum, 0);
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(SaveCustomMedia(printer_, context_), 1);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(Stored(u"CustomMediaMax"), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Stored(u"CustomMediaData").size(), 16 * kCustomMediaRecordBytes);
}

// ---------------------------------------------------------------- switches and the registry

TEST_F(PrinterDataAccessTest, UserSettingsSwitchReadsOnlyAFourByteValue) {
  struct Case {
    bool key;
    std::vector<uint8_t> value;  // empty: no value
    int32_t result;
    DWORD switch_value;
  };
  // The stored number is translated, not passed on: 1 gives 2, 0 gives 1 and another number such
  // as 5 gives 0, all with result 1. A missing key, a missing value or a size other than 4 bytes
  // gives result 0 and switch 0.
  const Case cases[] = {
      {false, {}, 0, 0},          {true, {}, 0, 0},           {true, Le32(1), 1, 2},
      {true, Le32(0), 1, 1},      {true, Le32(5), 1, 0},      {true, {1, 0}, 0, 0},
      {true, std::vector<uint8_t>(8, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.value.size()));
    // Each case starts without the key. The result is ignored because the key may not exist yet.
    RegDeleteKeyW(HKEY_CURRENT_USER, kUserSettingsKey);
    if (c.key) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kUserSettingsKey, &key), ERROR_SUCCESS);
      if (!c.value.empty()) {
        // The registry keeps the length it is given even for REG_DWORD, which makes the 2-byte and
        // 8-byte cases possible.
        RegSetValueExW(key, u"Enabled", 0, REG_DWORD, c.value.data(), static_cast<DWORD>(c.value.size()));
      }
      RegCloseKey(key);
    }
    // Unlike ReadUserCustomizePopup, this reader writes its output on failure too: 99 must turn
    // into 0.
    DWORD value = 99;
    EXPECT_EQ(ReadUserSettingsEnabled(&value), c.result);
    EXPECT_EQ(value, c.switch_value);
  }
}

TEST_F(PrinterDataAccessTest, DriverRegistryStringRoundTrip) {
  WCHAR text[32] = {};
  EXPECT_EQ(ReadDriverRegistryValue(u"_TQDXDirectory", text, sizeof(text)), 0);  // no key yet
  const std::u16string folder = u"C:\\Shared\\tqdx";
  // The size is in bytes and includes the terminator: 14 characters plus one, times 2, is 30.
  ASSERT_EQ(WriteDriverRegistryString(u"_TQDXDirectory", folder.c_str(),
                                      static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR))),
            1);
  EXPECT_EQ(ReadDriverRegistryValue(u"_TQDXDirectory", text, sizeof(text)), 1);
  EXPECT_EQ(std::u16string(text), folder);
  // Room for 8 bytes against a stored 30. The read must fail as a whole and not return a cut path.
  WCHAR small[4] = {};
  EXPECT_EQ(ReadDriverRegistryValue(u"_TQDXDirectory", small, sizeof(small)), 0);
  EXPECT_EQ(WriteDriverRegistryString(u"X", nullptr, 4), 0);
}

// Adds the two ini files behind the function switches. The driver data file names the
// user-information file under the printer's section, and that file says whose section holds
// Function1 to Function16.
class UserFunctionSwitchTest : public PrinterDataAccessTest {
 protected:
  void SetUp() override {
    PrinterDataAccessTest::SetUp();
    const std::u16string directory = GetDriverDirectory(context_);
    ASSERT_FALSE(directory.empty());
    // The paths are built from the context, so the base SetUp has to run first.
    data_ini_ = directory + context_->model->driver_data_ini_name;
    info_file_ = directory + u"userinfo.ini";
    printer_name_ = GetPrinterName(context_);
  }
  // Function1-16 = 100 + n in the given section of the user-information file.
  void WriteFunctions(const std::u16string& section) {
    for (int n = 1; n <= 16; ++n) {
      WriteIniString(section.c_str(), (u"Function" + ToText(n)).c_str(), ToText(100 + n).c_str(), info_file_.c_str());
    }
  }
  static std::u16string ToText(int n) {
    std::u16string text;
    for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
    return text;
  }
  void ExpectSwitches(bool from_file) {
    // The switch items count from 0 and the file's keys from 1, so item wdmSpecial1 + 3 expects
    // 104. A switch whose model feature is off must be 0 even when the file gives a value.
    for (int i = 0; i < 16; ++i) {
      const uint32_t expected = from_file && HasModelFeature(i) ? 100u + static_cast<uint32_t>(i) + 1 : 0u;
      EXPECT_EQ(Value(static_cast<ItemNumber>(items::wdmSpecial1 + i)), expected) << i;
    }
  }
  std::u16string data_ini_;
  std::u16string info_file_;
  std::u16string printer_name_;
};

TEST_F(UserFunctionSwitchTest, SectionNameChoosesWhoseSwitchesApply) {
  // 257 characters hold the longest Windows user name, 256, and its terminator. GetUserNameW takes
  // the size in characters, not bytes.
  WCHAR user[257] = {};
  DWORD size = 257;
  ASSERT_TRUE(GetUserNameW(user, &size));
  const std::u16string model = GetModelName(context_);
  WriteIniString(printer_name_.c_str(), u"UserInfomationFile", info_file_.c_str(), data_ini_.c_str());
  struct Case {
    const char16_t* section_name;
    std::u16string section;  // empty: no section applies
  };
  // The keywords come in lower, upper and mixed case and must all be recognised. An unknown or
  // empty one selects no section, and the switches are then cleared.
  const Case cases[] = {
      {u"printer", printer_name_}, {u"DRIVER", model}, {u"User", user}, {u"Nobody", u""}, {u"", u""},
  };
  for (size_t index = 0; index < std::size(cases); ++index) {
    SCOPED_TRACE(index);
    const Case& c = cases[index];
    // Removes the sections written for the case before, which a wrong lookup could otherwise still
    // find.
    DeleteFileW(info_file_.c_str());
    WriteIniString(u"Common", u"SectionName", c.section_name, info_file_.c_str());
    if (!c.section.empty()) WriteFunctions(c.section);
    // Starts from 55, a value no case expects, so a switch that the load skips is noticed.
    for (int i = 0; i < 16; ++i) Set(static_cast<ItemNumber>(items::wdmSpecial1 + i), 55);
    LoadUserFunctionSwitches(context_);
    ExpectSwitches(!c.section.empty());
  }
}

// Neither the entry that names the user-information file nor the file itself is written here, so
// the old 55s must be replaced by 0 and not kept.
TEST_F(UserFunctionSwitchTest, MissingUserInformationFileClearsTheSwitches) {
  for (int i = 0; i < 16; ++i) Set(static_cast<ItemNumber>(items::wdmSpecial1 + i), 55);
  LoadUserFunctionSwitches(context_);
  ExpectSwitches(false);
}

TEST_F(UserFunctionSwitchTest, PrnInfoFunctionsFollowTheSupportBits) {
  const WCHAR* path = GetDriverDataFilePath(context_);
  // Makes sure the path is a full one with a drive letter before anything is written to it.
  ASSERT_EQ(path[1], u':');
  WriteIniString(GetContextLanguageCode(context_), u"PrnInfoFuncSupport", u"5", path);  // bits 0 and 2
  // All eight values are written under the model's section, while the support mask is under the
  // language code. An unsupported function that reads 0 is thus due to the mask and not to a
  // missing value.
  for (int i = 0; i < 8; ++i) {
    WriteIniString(GetModelName(context_), (u"PrnInfoFunc" + ToText(i)).c_str(), ToText(10 + i).c_str(), path);
  }
  LoadPrnInfoFunctions(context_);
  for (int i = 0; i < 8; ++i) {
    // 5 is binary 101, so only functions 0 and 2 are on and carry their values, 10 and 12.
    const bool supported = i == 0 || i == 2;
    EXPECT_EQ(Value(static_cast<ItemNumber>(items::wdmPrnInfoFuncSupport0 + i)), supported ? 1u : 0u) << i;
    EXPECT_EQ(Value(static_cast<ItemNumber>(items::wdmPrnInfoFunc0 + i)), supported ? 10u + i : 0u) << i;
  }
}

}  // namespace
