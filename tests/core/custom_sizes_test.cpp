// Custom paper sizes: the slot and paper tables, the unit conversions, the
// defaults of the driver data file and a section's round trip.
#include "code64/common/store/custom_sizes.h"

#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "dll_kind.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// Each test gets a machine root, printer and context of its own, so what one test writes to the
// driver data file or the settings ini does not reach the next.
class CustomSizesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    // The machine root comes first, then the printer, then the context opened on the printer's
    // handle; TearDown undoes these in reverse order.
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(u"Size Printer");
    ASSERT_NE(printer_, nullptr);
    context_ = tqdx::test::OpenModelContext(printer_);
    ASSERT_NE(context_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    // The result is ignored because the folder may exist already, and CreateDirectoryW then fails
    // without changing anything.
    CreateDirectoryW(root, nullptr);
  }
  void TearDown() override {
    // A failed ASSERT in SetUp returns early, yet the test framework still calls TearDown, so
    // either member may still be null here. The context goes before the handle it was opened on.
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  // Section name of slot n, counted from 0. The tests use the same name for the slot's default in
  // the driver data file and for its saved size in the settings ini.
  std::u16string Key(int n) {
    WCHAR key[32] = {};
    FormatCustomSizeKey(key, n, 0, context_);
    return key;
  }
  // Item `field` (0 width, 1 length, 2 tray, 3 orientation) of a slot.
  static ItemNumber SlotItem(int slot, int field) {
    // The per-slot items lie in one run, four to a slot, with slots counted from 0 and item names
    // from 1. Slot 5, field 0 is wdmFreeSize1Width + 20, which is wdmFreeSize6Width.
    return static_cast<ItemNumber>(items::wdmFreeSize1Width + 4 * slot + field);
  }
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// A size of each slot that no other slot has, in 1/1200 inch.
struct SlotSize {
  int32_t width, length, tray, orientation;
};
// Slot 0 gives 4000 x 70000 with tray 1 and orientation 1; slot 9 would give 13999 x 70117 with
// tray 10 and orientation 2. The lengths lie above 65535, so an item that kept just 16 bits would
// fail the comparison. Orientation merely alternates, so it cannot tell slots apart by itself.
SlotSize DistinctSize(int slot) { return {4000 + 1111 * slot, 70000 + 13 * slot, 1 + slot, 1 + slot % 2}; }

// Papers 384 to 393 stand for slots 0 to 9, 256 for slot 10 and 448 for slot 11. The lookup also
// answers 0 for papers outside the table, such as 300, 383 and 394, so a result of 0 does not
// prove that the paper is 384.
TEST_F(CustomSizesTest, SlotAndPaperTables) {
  struct PaperCase {
    int32_t paper, slot;
  } papers[] = {{384, 0}, {393, 9}, {256, 10}, {448, 11}, {300, 0}, {383, 0}, {394, 0}};
  for (const PaperCase& c : papers) EXPECT_EQ(GetPaperSlotIndex(c.paper, context_), c.slot) << c.paper;
  struct SlotCase {
    // The way back depends on the count passed in: slot 10 gives paper 256 when the count is 12,
    // but 0 when it is 10. A negative slot, or one equal to the count, gives 0.
    int32_t slot, count, paper;
  } slots[] = {{0, 12, 384}, {9, 10, 393}, {10, 12, 256}, {11, 12, 448}, {10, 10, 0}, {12, 12, 0}, {-1, 12, 0}};
  for (const SlotCase& c : slots) EXPECT_EQ(GetSlotPaperValue(c.slot, c.count, context_), c.paper) << c.slot;
  EXPECT_TRUE(IsCustomSizePaper(384));
  EXPECT_TRUE(IsCustomSizePaper(393));
  // 256 has a slot in the table above but does not count as a custom size; the range ends at 393.
  EXPECT_FALSE(IsCustomSizePaper(256));
  EXPECT_FALSE(IsCustomSizePaper(394));
}

// The two directions treat fractions differently. To millimetres, 1 becomes 2.54 and is returned
// as 3, and 827 becomes 2100.58 and is returned as 2101. To inches the fraction is cut off: 2100
// is 826.77 and gives 826. Thus 1 goes to 3 and comes back as 1, where 2 would come back as 0.
TEST_F(CustomSizesTest, UnitConversions) {
  struct Case {
    // The largest 32-bit value passes through unchanged instead of being multiplied.
    uint32_t hundredth_inch, tenth_mm;
  } to_mm[] = {{100, 254}, {1, 3}, {0, 0}, {827, 2101}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const Case& c : to_mm) EXPECT_EQ(ConvertHundredthInchToTenthMm(c.hundredth_inch), c.tenth_mm);
  struct Back {
    uint32_t tenth_mm, hundredth_inch;
  } to_inch[] = {{254, 100}, {3, 1}, {2, 0}, {2100, 826}};
  for (const Back& c : to_inch) EXPECT_EQ(ConvertTenthMmToHundredthInch(c.tenth_mm), c.hundredth_inch);

  // For paper 256 the two questions must have different answers, whichever unit applies; for paper
  // 9 both must be false.
  SetItemValue(context_, items::dmPaperSize, 256);
  EXPECT_NE(IsUserSizeInInches(context_), IsUserSizeInMillimetres(context_));
  SetItemValue(context_, items::dmPaperSize, 9);
  EXPECT_FALSE(IsUserSizeInInches(context_));
  EXPECT_FALSE(IsUserSizeInMillimetres(context_));
}

TEST_F(CustomSizesTest, MissingDefaultSectionGivesA4) {
  const std::u16string file = GetDriverDataFilePath(context_);
  // The Win32 profile functions look for a bare file name in the Windows folder, so the test
  // insists on a full path with a drive letter before writing.
  ASSERT_EQ(file[1], u':');
  // The count has to be 10 for the sections below to be read at all, as the end of this test
  // shows.
  WriteIniString(GetLanguageSection(context_), u"FreeSizeCount", u"10", file.c_str());
  WriteIniString(Key(2).c_str(), u"wdmFreeSizeWidth", u"5000", file.c_str());
  WriteIniString(Key(2).c_str(), u"wdmFreeSizeTray", u"7", file.c_str());
  // A null key removes the whole section, so slot 3 has nothing to read while slot 2 has a width
  // and a tray but no length.
  WriteIniString(Key(3).c_str(), nullptr, nullptr, file.c_str());
  LoadCustomSizeDefaults(context_);
  const CustomSizeSlot* slots = GetCustomSizeSlots(context_);
  ASSERT_NE(slots, nullptr);
  // A4 in 1/1200 inch: 210 mm is 9921.26 and 297 mm is 14031.50, both with the fraction cut off.
  EXPECT_EQ(slots[3].width, 9921);
  EXPECT_EQ(slots[3].length, 14031);
  EXPECT_EQ(slots[3].tray, 4);
  EXPECT_EQ(slots[3].orientation, 1);
  // The fallback works key by key: slot 2 keeps its stored width and tray and takes just the
  // missing length from A4.
  EXPECT_EQ(slots[2].width, 5000);
  EXPECT_EQ(slots[2].tray, 7);
  EXPECT_EQ(slots[2].length, 14031);

  // A count other than 10 means no default sizes at all.
  WriteIniString(GetLanguageSection(context_), u"FreeSizeCount", u"9", file.c_str());
  EXPECT_EQ(GetDefaultFreeSizeCount(context_), 0);
  LoadCustomSizeDefaults(context_);
  // Slot 2's section still holds 5000, so 9921 shows both that the section was passed over and
  // that the second load replaced the width left by the first.
  EXPECT_EQ(GetCustomSizeSlots(context_)[2].width, 9921);
}

// A released context takes its slots with it: a later context at the same
// address starts from empty slots.
TEST_F(CustomSizesTest, ReleasedSlotsAreNotInherited) {
  GetCustomSizeSlots(context_)[3].width = 4242;
  // The table is looked up by context, so freeing it and asking again with the same pointer stands
  // in for a new context at a reused address. The table is fetched afresh after the free instead
  // of through a pointer kept from before.
  FreeCustomSizeSlots(context_);
  EXPECT_EQ(GetCustomSizeSlots(context_)[3].width, 0);
}

// One size travels from the shared custom-size items to a section of the settings ini, and from
// there back into those items, the slot's own four items and the document paper's items. In the
// shared group the name comes first, followed by width, length, tray and orientation at +1 to +4.
TEST_F(CustomSizesTest, SavedSizeLoadsBackIntoItsPerSlotItems) {
  ItemDescriptor* name = FindItem(context_, items::wdmFreeSizeName);
  ASSERT_NE(name, nullptr);
  SetItemText(context_, name, u"Card");
  SetItemValue(context_, items::wdmFreeSizeName + 1, 6000);
  SetItemValue(context_, items::wdmFreeSizeName + 2, 7000);
  SetItemValue(context_, items::wdmFreeSizeName + 3, 2);
  SetItemValue(context_, items::wdmFreeSizeName + 4, 2);
  ASSERT_NE(SaveCustomSize(context_, 5), 0);
  const std::u16string ini = GetSettingsIniPath(context_);
  // The key carries no slot number; the section name alone tells the slots apart.
  EXPECT_EQ(ReadIniInt(Key(5).c_str(), u"wdmFreeSizeWidth", 0, ini.c_str()), 6000u);
  EXPECT_EQ(ReadIniInt(Key(5).c_str(), u"QstMachine", 0, ini.c_str()), 0u) << "version only";

  // Both groups are cleared, so the numbers checked after the load must come from the ini and not
  // from what was set above.
  for (ItemNumber item = items::wdmFreeSizeName + 1; item <= items::wdmFreeSizeName + 4; ++item)
    SetItemValue(context_, item, 0);
  for (int field = 0; field < 4; ++field) SetItemValue(context_, SlotItem(5, field), 0);
  ApplyCustomSize(context_, 5);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSizeName + 1), 6000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSizeName + 2), 7000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSizeName + 3), 2u);
  // The slot's own items carry the size in the DEVMODE.
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSize6Width), 6000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSize6Length), 7000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSize6Tray), 2u);
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSize6Orient), 2u);
  WCHAR text[64] = {};
  GetItemText(context_, name, text);
  EXPECT_EQ(std::u16string(text), u"Card");
  // The document paper's items read the same section, under its keys.
  ApplySourceCustomSize(context_, 5);
  EXPECT_EQ(GetItemValue(context_, items::wdmSrcFreeSizeWidth), 6000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmSrcFreeSizeLength), 7000u);
  EXPECT_EQ(GetItemValue(context_, items::wdmSrcFreeSizeTray), 2u);
  EXPECT_EQ(GetItemValue(context_, items::wdmSrcFreeSizeOrient), 2u);
  ItemDescriptor* source_name = FindItem(context_, items::wdmSrcFreeSizeName);
  ASSERT_NE(source_name, nullptr);
  GetItemText(context_, source_name, text);
  EXPECT_EQ(std::u16string(text), u"Card");

  // A section without entries loads 0 for the name, width and length.
  ApplyCustomSize(context_, 6);
  // Slot 6 was not saved in this test. The width left by slot 5 is overwritten with 0, unlike the
  // load of the defaults, which puts A4 in place of missing values.
  EXPECT_EQ(GetItemValue(context_, items::wdmFreeSizeName + 1), 0u);
  // Slots outside 0-9 are refused.
  EXPECT_EQ(SaveCustomSize(context_, 10), 0);
  EXPECT_EQ(SaveCustomSize(context_, -1), 0);
}

// The slots' loads in one read-once scope (as the slot table's set-up makes
// them) read the settings ini once: a change another program makes
// meanwhile is seen once the scope ends, a change the driver makes itself
// at the next load.
TEST_F(CustomSizesTest, SlotLoadsInAReadOnceScopeSeeTheDriversOwnWritesAtOnceAndOthersAfterIt) {
  SetItemValue(context_, items::wdmFreeSizeWidth, 6000);
  SetItemValue(context_, items::wdmFreeSizeLength, 7000);
  ASSERT_NE(SaveCustomSize(context_, 5), 0);
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string section = Key(5);
  // The width is zeroed before each load, so a load that left the item alone would show up as 0
  // and not as the previous result.
  const auto loaded_width = [&] {
    SetItemValue(context_, items::wdmFreeSizeWidth, 0);
    ApplyCustomSize(context_, 5);
    return GetItemValue(context_, items::wdmFreeSizeWidth);
  };
  // Written through the platform's profile functions, past the driver.
  const auto other_program_writes = [&](const char16_t* width) {
    // ASSERT_TRUE returns from the enclosing function without a value, so this lambda has to
    // return void; a failure leaves the lambda, not the test.
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"wdmFreeSizeWidth", width, ini.c_str()));
  };
  {
    // The scope lasts until the closing brace, where the object's destructor ends it.
    const SettingFileReadOnce once(context_, ini.c_str());
    EXPECT_EQ(loaded_width(), 6000u);
    other_program_writes(u"6100");
    EXPECT_EQ(loaded_width(), 6000u) << "the file is read once in the scope";
    // The ini now goes from 6100 to 6200 through the driver's own writer, and the next load must
    // show it although the scope is still open.
    ASSERT_TRUE(WriteIniString(section.c_str(), u"wdmFreeSizeWidth", u"6200", ini.c_str()));
    EXPECT_EQ(loaded_width(), 6200u) << "the driver's own write";
    // Another file is read as without the scope.
    SetItemValue(context_, items::wdmFreeSizeWidth, 6400);
    ASSERT_NE(SaveCustomSize(context_, 6), 0);
  }
  other_program_writes(u"6300");
  EXPECT_EQ(loaded_width(), 6300u);
}

// Each slot's four items hold a whole size of their own: every slot written
// with a different size reads back unchanged, and so does the DEVMODE the
// history keeps and brings back.
TEST_F(CustomSizesTest, PerSlotItemsHoldEachSlotsWholeSize) {
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    const SlotSize size = DistinctSize(slot);
    // The items are written directly, with no save to the ini, so this test covers the DEVMODE's
    // storage alone.
    SetItemValue(context_, SlotItem(slot, 0), static_cast<uint32_t>(size.width));
    SetItemValue(context_, SlotItem(slot, 1), static_cast<uint32_t>(size.length));
    SetItemValue(context_, SlotItem(slot, 2), static_cast<uint32_t>(size.tray));
    SetItemValue(context_, SlotItem(slot, 3), static_cast<uint32_t>(size.orientation));
  }
  const auto expect_all = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const SlotSize size = DistinctSize(slot);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, SlotItem(slot, 0))), size.width);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, SlotItem(slot, 1))), size.length);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, SlotItem(slot, 2))), size.tray);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, SlotItem(slot, 3))), size.orientation);
    }
  };
  expect_all("written");
  PushDevmodeHistory(context_);
  // Everything is zeroed after the push, so the second check can pass only if the history brings
  // each value back.
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    for (int field = 0; field < 4; ++field) SetItemValue(context_, SlotItem(slot, field), 0);
  }
  RestoreDevmodeHistory(context_, 1);
  expect_all("brought back from the history");
}

// The sizes saved in the settings ini reach another context's per-slot
// items: through the slot table when it is loaded, and through a DEVMODE
// that selects a custom size.
TEST_F(CustomSizesTest, PerSlotItemsAreTheSizesTheStoreReads) {
  // The shared items serve as a staging area: each pass fills them with one slot's size, saves
  // them to that slot's section and lets the next pass overwrite them. The names run from Size A
  // for slot 0.
  ItemDescriptor* name = FindItem(context_, items::wdmFreeSizeName);
  ASSERT_NE(name, nullptr);
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    const SlotSize size = DistinctSize(slot);
    SetItemText(context_, name, (u"Size " + std::u16string(1, static_cast<char16_t>(u'A' + slot))).c_str());
    SetItemValue(context_, items::wdmFreeSizeWidth, static_cast<uint32_t>(size.width));
    SetItemValue(context_, items::wdmFreeSizeLength, static_cast<uint32_t>(size.length));
    SetItemValue(context_, items::wdmFreeSizeTray, static_cast<uint32_t>(size.tray));
    SetItemValue(context_, items::wdmFreeSizeOrient, static_cast<uint32_t>(size.orientation));
    ASSERT_NE(SaveCustomSize(context_, slot), 0);
  }
  // Compares width and length in the slot table and all four values in the per-slot items, since a
  // load has to fill both.
  const auto expect_slots = [&](DriverContext* context) {
    const CustomSizeSlot* slots = GetCustomSizeSlots(context);
    ASSERT_NE(slots, nullptr);
    for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const SlotSize size = DistinctSize(slot);
      EXPECT_EQ(slots[slot].width, size.width);
      EXPECT_EQ(slots[slot].length, size.length);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context, SlotItem(slot, 0))), size.width);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context, SlotItem(slot, 1))), size.length);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context, SlotItem(slot, 2))), size.tray);
      EXPECT_EQ(static_cast<int32_t>(GetItemValue(context, SlotItem(slot, 3))), size.orientation);
    }
  };
  {
    SCOPED_TRACE("slot table loaded");
    DriverContext* other = tqdx::test::OpenModelContext(printer_);
    ASSERT_NE(other, nullptr);
    // The second context has had no size set on it, so this call must fetch them from the settings
    // ini.
    InitCustomSizeSlots(other);
    expect_slots(other);
    DestroyDriverContext(other, kReleaseFree);
  }
  {
    SCOPED_TRACE("DEVMODE selecting custom size 3");
    // Paper 387 is slot 3, counting from 384.
    SetItemValue(context_, items::dmPaperSize, 387);
    const uint8_t* devmode = GetContextDevmode(context_);
    // The bytes are copied because the pointer leads into the first context's own DEVMODE. Just
    // the outward size is taken, and the same length is handed to the merge.
    const std::vector<uint8_t> outward(devmode, devmode + kOutwardDevmodeSize);
    DriverContext* other = tqdx::test::OpenModelContext(printer_);
    ASSERT_NE(other, nullptr);
    // No call loads the slot table here, in contrast to the block above: the merge of a DEVMODE
    // with a custom paper has to bring in all slots, not just the selected one.
    ASSERT_EQ(MergeDevmode(other, AsDevmode(outward.data()), kMergeInBuffer, outward.size()), 1);
    EXPECT_EQ(GetItemValue(other, items::dmPaperSize), 387u);
    expect_slots(other);
    DestroyDriverContext(other, kReleaseFree);
  }
}

// The graphics DLL has no resource strings: a slot taken from the items is
// labelled with the size's own name.
TEST_F(CustomSizesTest, GraphicsDllLabelsASlotWithItsSizeName) {
  // The DLL kind is switched after SetUp has opened the context and stays in force until the test
  // ends.
  tqdx::test::ScopedDllKind graphics(DriverDllKind::kGraphics);
  struct Case {
    const char* name;
    ItemNumber first_item;
    // Each group of items has its own copy function. Both groups start with the name and hold the
    // width in the next item, so one loop body serves both.
    void (*copy)(DriverContext*, int);
  } cases[] = {
      {"custom-size items", items::wdmFreeSizeName, CopyItemsToCustomSizeSlot},
      {"document paper's items", items::wdmSrcFreeSizeName, CopySourceItemsToCustomSizeSlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* name = FindItem(context_, c.first_item);
    ASSERT_NE(name, nullptr);
    SetItemText(context_, name, u"Card");
    SetItemValue(context_, static_cast<ItemNumber>(c.first_item + 1), 6000);
    c.copy(context_, 4);
    const CustomSizeSlot& slot = GetCustomSizeSlots(context_)[4];
    EXPECT_STREQ(slot.size_name, "Card");
    EXPECT_STREQ(slot.display_name, "Card");
    EXPECT_STREQ(slot.decorated_name, "Card");
    EXPECT_EQ(slot.width, 6000);
    // Slot 4 is emptied so that the second case cannot pass on what the first one left there.
    GetCustomSizeSlots(context_)[4] = CustomSizeSlot{};
  }
}

// Adding answers the new entry's index from 0, or -1 once the list is full. With CmmMax at 2, A
// gets 0, B gets 1 and C is refused, leaving the count at 2.
TEST_F(CustomSizesTest, ColourProfileListStopsAtItsMaximum) {
  const std::u16string ini = GetSettingsIniPath(context_);
  WriteIniString(ColorProfileListSection(context_).c_str(), u"CmmMax", u"2", ini.c_str());
  EXPECT_EQ(GetColorProfileDefaultCount(context_), 2) << "no more model profiles than the list holds";
  EXPECT_EQ(AddColorProfile(context_, u"A", u"C:\\profiles\\a.icm"), 0);
  EXPECT_EQ(AddColorProfile(context_, u"B", u"C:\\profiles\\b.icm"), 1);
  EXPECT_EQ(AddColorProfile(context_, u"C", u"C:\\profiles\\c.icm"), -1);
  EXPECT_EQ(AddColorProfile(context_, u"C", u"C:\\profiles\\..\\c.icm"), -1);
  EXPECT_EQ(GetColorProfileCount(context_), 2);
  WCHAR name[MAX_PATH] = {};
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(ReadColorProfile(context_, 1, name, MAX_PATH, path, MAX_PATH));
  EXPECT_EQ(std::u16string(name), u"B");
  EXPECT_EQ(std::u16string(path), u"C:\\profiles\\b.icm");
  // Valid indexes end one below the count: with two entries, 1 reads B and 2 fails.
  EXPECT_FALSE(ReadColorProfile(context_, 2, name, MAX_PATH, path, MAX_PATH));
}

}  // namespace
