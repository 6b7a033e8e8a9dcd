// The colour-profile list: its limits, the entry moves and the fields, the
// profile file test, the module's UI-free actions and events, and the
// rules' three computed conditions.
#include "code64/common/store/colour_profiles.h"

#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

constexpr int kHeaderSize = 128;
// The header and an empty tag table: the smallest profile.
constexpr int kProfileSize = kHeaderSize + 4;

// A profile of no tags with the header's fields at their offsets, the size
// it declares in its first four bytes (big-endian) and the rest zero; the
// file holds its first `size` bytes.
struct Header {
  const char* module = "TQDX";
  const char* device_class = "prtr";
  const char* colour_space = "RGB ";
  const char* connection_space = "XYZ ";
  const char* signature = "acsp";
  const char* maker = "ORVX";
  uint32_t declared = kProfileSize;
  int size = kProfileSize;
};
std::string HeaderBytes(const Header& h) {
  std::string bytes(kProfileSize, '\0');
  auto put = [&](size_t at, const char* text) { bytes.replace(at, 4, text, 4); };
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(h.declared >> (24 - 8 * i));
  put(4, h.module);
  put(12, h.device_class);
  put(16, h.colour_space);
  put(20, h.connection_space);
  put(36, h.signature);
  put(48, h.maker);
  bytes.resize(static_cast<size_t>(h.size));
  return bytes;
}

// What the settings store's warnings showed.
std::vector<UINT>& Warnings() {
  static std::vector<UINT> shown;
  return shown;
}
int RecordWarning(DriverContext*, HWND, UINT text_id, const WCHAR*) {
  Warnings().push_back(text_id);
  return IDOK;
}

class ColourProfilesTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Profile Printer");
    ini_ = GetSettingsIniPath(context_);
    section_ = GetLanguageSection(context_);
    list_ = ColorProfileListSection(context_);
    Warnings().clear();
    SetWarningMessageHandler(RecordWarning);
  }
  void TearDown() override {
    SetWarningMessageHandler(nullptr);
    ModelPrinterTest::TearDown();
  }

  void WriteList(const char16_t* key, const std::u16string& value) {
    WriteIniString(list_.c_str(), key, value.empty() ? nullptr : value.c_str(), ini_.c_str());
  }
  static std::u16string Number(int n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
  }
  static std::u16string Name(int n) { return u"P" + Number(n); }
  static std::u16string File(int n) { return u"C:\\profiles\\p" + Number(n) + u".qcm"; }
  // Profiles P0 .. with the files p0.qcm ...
  void MakeProfiles(int count) {
    WriteList(u"CmmCount", u"0");
    WriteList(u"CmmDefault", u"0");
    for (int n = 0; n < count; ++n) ASSERT_EQ(AddColorProfile(context_, Name(n).c_str(), File(n).c_str()), n);
  }
  std::u16string Section(int n) {
    WCHAR section[kProfileSectionChars] = {};
    FormatColorProfileSection(section, n, context_);
    return section;
  }
  std::u16string Stored(int n, const char16_t* key) {
    WCHAR text[kProfileTextChars] = {};
    ReadIniString(Section(n).c_str(), key, u"", text, kProfileTextChars, ini_.c_str());
    return text;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (int n = 0; n < GetColorProfileCount(context_); ++n) names.push_back(Stored(n, u"tdmColorMatchingMode"));
    return names;
  }
  // The profile fields.
  std::u16string FieldName() { return GetItemTextByNumber(context_, items::wdmItem1643); }
  std::u16string FieldFile() { return GetItemTextByNumber(context_, items::wdmItem1644); }
  void SetFields(const std::u16string& name, const std::u16string& file) {
    ASSERT_TRUE(SetItemTextByNumber(context_, items::wdmItem1643, name.c_str()));
    ASSERT_TRUE(SetItemTextByNumber(context_, items::wdmItem1644, file.c_str()));
  }
  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }
  ItemValue Get(ItemNumber item) { return GetItemValue(context_, item); }
  int32_t Action(uint16_t action) { return ColorProfileActions(context_, action, nullptr); }
  DialogItem* Control(uint16_t page, uint16_t control) {
    return FindDialogItem(context_, FindDialogPage(context_, page), control);
  }

  void WriteBytes(const std::u16string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
  }

  std::u16string ini_;
  std::u16string section_;
  std::u16string list_;  // the printer's list in the UI language
};

// ---------------------------------------------------------------- the list

// Only sixteen value identifiers show profiles, so no count from the
// everyone-writable settings ini reaches past them.
TEST_F(ColourProfilesTest, TheListsLimitsStayWithinTheIdentifiers) {
  struct Case {
    const char16_t* max;
    const char16_t* count;
    const char16_t* built_in;
    int32_t want_max, want_count, want_built_in;
    int32_t full;  // item 1380
  } cases[] = {
      {u"", u"", u"", 16, 0, 4, 0},
      {u"40", u"30", u"20", 16, 16, 16, 1},
      {u"3", u"9", u"5", 3, 3, 3, 1},
      {u"-2", u"5", u"-1", 0, 0, 0, 1},
      {u"16", u"15", u"0", 16, 15, 0, 0},
      {u"8", u"-7", u"2", 8, 0, 2, 0},
      {u"x", u"2y", u"", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << std::string(c.max, c.max + std::char_traits<char16_t>::length(c.max)));
    WriteList(u"CmmMax", c.max);
    WriteList(u"CmmCount", c.count);
    WriteList(u"CmmDefault", c.built_in);
    EXPECT_EQ(GetColorProfileMax(context_), c.want_max);
    EXPECT_EQ(GetColorProfileCount(context_), c.want_count);
    EXPECT_EQ(GetColorProfileDefaultCount(context_), c.want_built_in);
    EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf21), c.full);
    EXPECT_EQ(GetModuleComputedItem(context_, items::wdmJudgeHookUcf21), c.full);
  }
}

// Deleting profile 2 of 5: 3 and 4 move down whole, the count becomes 4,
// the file keeps the section of entry 4 unread, the fields hold the last
// entry moved. An index outside the list changes nothing.
TEST_F(ColourProfilesTest, DeleteMovesTheLaterEntriesDown) {
  MakeProfiles(5);
  // A name longer than the name field moves whole.
  const std::u16string long_name(200, u'n');
  WriteIniString(Section(4).c_str(), u"tdmColorMatchingMode", long_name.c_str(), ini_.c_str());
  for (int index : {-1, 5, 6}) EXPECT_FALSE(DeleteColorProfileEntry(context_, index)) << index;
  EXPECT_EQ(GetColorProfileCount(context_), 5);
  // The model's profiles lead the list and stay: neither deleted nor
  // changed.
  WriteList(u"CmmDefault", u"2");
  SetFields(u"Mine", u"C:\\mine.qcm");
  for (int index : {0, 1}) {
    EXPECT_TRUE(IsModelColorProfile(context_, index));
    EXPECT_FALSE(DeleteColorProfileEntry(context_, index)) << index;
    EXPECT_FALSE(StoreColorProfileEntry(context_, index)) << index;
  }
  EXPECT_FALSE(IsModelColorProfile(context_, 2));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P0", u"P1", u"P2", u"P3", long_name}));
  WriteList(u"CmmDefault", u"0");

  ASSERT_TRUE(DeleteColorProfileEntry(context_, 2));
  EXPECT_EQ(GetColorProfileCount(context_), 4);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P0", u"P1", u"P3", long_name}));
  EXPECT_EQ(Stored(2, u"wdmColorProfilePath"), File(3));
  EXPECT_EQ(Stored(3, u"wdmColorProfilePath"), File(4));
  EXPECT_EQ(Stored(4, u"wdmColorProfilePath"), File(4)) << "left in the file";
  EXPECT_EQ(FieldFile(), File(4));

  // The last entry only lowers the count; an empty list deletes nothing.
  ASSERT_TRUE(DeleteColorProfileEntry(context_, 3));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P0", u"P1", u"P3"}));
  WriteList(u"CmmCount", u"0");
  EXPECT_FALSE(DeleteColorProfileEntry(context_, 0));
}

// A list that never started from the model (no "CmmDefault") counts its
// first profiles as the model's only until a profile is added: then it has
// none, and the user's profiles delete.
TEST_F(ColourProfilesTest, AListNeverStartedHoldsNoModelProfilesOnceItChanges) {
  WriteList(u"CmmDefault", u"");
  WriteList(u"CmmCount", u"");
  EXPECT_EQ(GetColorProfileDefaultCount(context_), kDefaultBuiltInProfiles);
  ASSERT_EQ(AddColorProfile(context_, u"Mine", u"C:\\profiles\\mine.qcm"), 0);
  EXPECT_EQ(GetColorProfileDefaultCount(context_), 0);
  EXPECT_FALSE(IsModelColorProfile(context_, 0));
  EXPECT_TRUE(DeleteColorProfileEntry(context_, 0));
  EXPECT_EQ(GetColorProfileCount(context_), 0);
}

TEST_F(ColourProfilesTest, LoadAndStoreGoThroughTheFields) {
  MakeProfiles(3);
  struct Case {
    int index;
    std::u16string name, file;
  } loads[] = {
      {1, u"P1", File(1)}, {2, u"P2", File(2)}, {3, u"P0", File(0)}, {9, u"P0", File(0)}, {-1, u"", u""},
  };
  for (const Case& c : loads) {
    SCOPED_TRACE(c.index);
    SetFields(u"old", u"C:\\old.qcm");
    LoadColorProfileEntry(context_, c.index);
    EXPECT_EQ(FieldName(), c.name);
    EXPECT_EQ(FieldFile(), c.file);
  }
  SetFields(u"New", u"D:\\new.qcm");
  EXPECT_TRUE(StoreColorProfileEntry(context_, 1));
  EXPECT_EQ(Stored(1, u"tdmColorMatchingMode"), u"New");
  EXPECT_EQ(Stored(1, u"wdmColorProfilePath"), u"D:\\new.qcm");
  for (int index : {-1, 3}) EXPECT_FALSE(StoreColorProfileEntry(context_, index)) << index;
  EXPECT_EQ(Stored(3, u"tdmColorMatchingMode"), u"");

  // The sections beyond the count are left over, not entries.
  WriteList(u"CmmCount", u"0");
  SetFields(u"old", u"C:\\old.qcm");
  LoadColorProfileEntry(context_, 0);
  EXPECT_EQ(FieldName(), u"");
  EXPECT_EQ(FieldFile(), u"");
}

// Value 200 + n is profile n while n is below the count.
TEST_F(ColourProfilesTest, ValuesNameTheProfilesOfTheList) {
  MakeProfiles(5);
  struct Case {
    int64_t value;
    int32_t index;
  } cases[] = {{0, -1}, {4, -1}, {199, -1}, {200, 0}, {204, 4}, {205, -1}, {215, -1}, {-200, -1}, {0x100000000LL + 200, -1}};
  for (const Case& c : cases) EXPECT_EQ(ProfileIndexFromValue(context_, c.value), c.index) << c.value;
  Set(items::wdmColorMatchingLine, 203);
  EXPECT_EQ(ProfileIndexOfItem(context_, items::wdmColorMatchingLine), 3);
  WCHAR path[MAX_PATH] = {};
  EXPECT_TRUE(FindUserColorProfile(context_, 203, path, MAX_PATH));
  EXPECT_EQ(std::u16string(path), File(3));
  EXPECT_FALSE(FindUserColorProfile(context_, 205, path, MAX_PATH));
  EXPECT_EQ(std::u16string(path), u"");
  EXPECT_FALSE(FindUserColorProfile(context_, 203, path, 10)) << "a file is not handed out cut";
}

// ---------------------------------------------------------------- the profile file test

TEST_F(ColourProfilesTest, OnlyProfilesOfThisFamilyPass) {
  CreateDirectoryW(u"C:\\profiles", nullptr);
  struct Case {
    const char* what;
    Header header;
    int valid;
  } cases[] = {
      {"the family's profile: RGB data over XYZ", {}, 1},
      {"RGB data over Lab", {.connection_space = "Lab "}, 1},
      {"a larger file than the profile", {.size = kProfileSize + 64}, 1},
      {"CMYK data", {.colour_space = "CMYK"}, 0},
      {"grey data", {.colour_space = "GRAY"}, 0},
      {"RGB named as the connection space too", {.connection_space = "RGB "}, 0},
      {"RGB only where the connection space belongs", {.colour_space = "\0\0\0\0", .connection_space = "RGB "}, 0},
      {"another connection space", {.connection_space = "Luv "}, 0},
      {"cut after the maker", {.size = 52}, 0},
      {"50 bytes: the maker cannot be matched", {.size = 50}, 0},
      {"cut short of its declared size", {.declared = 500}, 0},
      {"a declared size below header and tag count", {.declared = kHeaderSize}, 0},
      {"another colour-management module", {.module = "lcms"}, 0},
      {"another maker", {.maker = "ACME"}, 0},
      {"both codes foreign", {.module = "ADBE", .maker = "HPQ "}, 0},
      {"a monitor profile", {.device_class = "mntr"}, 0},
      {"a wrong signature", {.signature = "ACSP"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(u"C:\\profiles\\p.qcm", HeaderBytes(c.header));
    EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles\\p.qcm"), c.valid);
  }
  // Paths that name no readable file.
  EXPECT_EQ(IsValidColorProfileFile(nullptr), 0);
  EXPECT_EQ(IsValidColorProfileFile(u""), 0);
  EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles\\missing.qcm"), 0);
  EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles"), 0);
  // The wide path is opened as it stands, whatever the ANSI code page can
  // spell; a path beyond MAX_PATH is refused.
  CreateDirectoryW(u"C:\\profiles\\Фото", nullptr);
  WriteBytes(u"C:\\profiles\\Фото\\печать.qcm", HeaderBytes({}));
  EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles\\Фото\\печать.qcm"), 1);
  std::u16string deep = u"C:\\profiles";
  while (deep.size() < 270) {
    deep += u"\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    CreateDirectoryW(deep.c_str(), nullptr);
  }
  const std::u16string too_long = deep + u"\\p.qcm";
  HANDLE file = CreateFileW(too_long.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string bytes = HeaderBytes({});
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  EXPECT_EQ(IsValidColorProfileFile(too_long.c_str()), 0);
}

// The constraint DLL reads no profile file: there every path passes, and
// item 1381 follows the profile-file edit alone.
TEST_F(ColourProfilesTest, TheConstraintDllTakesEveryProfileFile) {
  CreateDirectoryW(u"C:\\profiles", nullptr);
  WriteBytes(u"C:\\profiles\\bad.qcm", HeaderBytes({.maker = "ACME"}));
  SetFields(u"Bad", u"C:\\profiles\\bad.qcm");
  struct Case {
    DriverDllKind kind;
    int answer;
  } cases[] = {{DriverDllKind::kInterface, 0}, {DriverDllKind::kGraphics, 0}, {DriverDllKind::kConstraint, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    tqdx::test::ScopedDllKind kind(c.kind);
    EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles\\bad.qcm"), c.answer);
    EXPECT_EQ(IsValidColorProfileFile(u"C:\\profiles\\missing.qcm"), c.answer);
    EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf22), c.answer);
  }
}

// Item 1381: the file the profile-file edit names; 1379: a model profile
// or none is selected in the profile list.
TEST_F(ColourProfilesTest, ComputedConditionsFollowTheFieldsAndTheSelection) {
  CreateDirectoryW(u"C:\\profiles", nullptr);
  WriteBytes(u"C:\\profiles\\good.qcm", HeaderBytes({}));
  WriteBytes(u"C:\\profiles\\bad.qcm", HeaderBytes({.size = 50}));
  SetFields(u"Good", u"C:\\profiles\\good.qcm");
  EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf22), 1);
  SetFields(u"Bad", u"C:\\profiles\\bad.qcm");
  EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf22), 0);

  MakeProfiles(6);
  struct Case {
    ItemValue matching;
    const char16_t* built_in;
    int32_t model_choice;
  } cases[] = {{0, u"4", 1}, {203, u"4", 1}, {204, u"4", 0}, {205, u"4", 0}, {206, u"4", 1}, {0, u"0", 1}, {200, u"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matching);
    Set(items::tdmColorMatchingMode, c.matching);
    WriteList(u"CmmDefault", c.built_in);
    EXPECT_EQ(GetColorProfileComputedItem(context_, items::wdmJudgeHookUcf20), c.model_choice);
  }
  for (uint16_t item = 1382; item <= 1394; ++item) EXPECT_EQ(GetColorProfileComputedItem(context_, item), 0) << item;
}

TEST_F(ColourProfilesTest, TheFieldsFileIsCheckedBeforeItIsRegistered) {
  CreateDirectoryW(u"C:\\profiles", nullptr);
  WriteBytes(u"C:\\profiles\\good.qcm", HeaderBytes({}));
  WriteBytes(u"C:\\profiles\\note.txt", "x");
  struct Case {
    const char* what;
    std::u16string path;
    UINT refusal;
  };
  const Case cases[] = {
      {"a profile of the family", u"C:\\profiles\\good.qcm", 0},
      {"a one-byte text file", u"C:\\profiles\\note.txt", kStringNotColorProfile},
      {"no file", u"", kStringNotColorProfile},
      {"a path the list cannot hold", u"C:\\" + std::u16string(300, u'x') + u".qcm", kStringProfilePathTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFields(u"Name", c.path);
    EXPECT_EQ(CheckColorProfileField(context_), c.refusal);
  }
}

// ---------------------------------------------------------------- actions

TEST_F(ColourProfilesTest, AddingStopsAtTheMaximumWithItsWarning) {
  WriteList(u"CmmMax", u"2");
  MakeProfiles(1);
  SetFields(u"Second", u"C:\\profiles\\second.qcm");
  EXPECT_EQ(Action(kActionAddProfile), 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P0", u"Second"}));
  EXPECT_EQ(Stored(1, u"wdmColorProfilePath"), u"C:\\profiles\\second.qcm");
  EXPECT_TRUE(Warnings().empty());

  SetFields(u"Third", u"C:\\profiles\\third.qcm");
  EXPECT_EQ(Action(kActionAddProfile), 1);
  EXPECT_EQ(Action(kActionAddAndSelect), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 2);
  EXPECT_EQ(Warnings(), (std::vector<UINT>{kStringProfileListFull, kStringProfileListFull}));
  EXPECT_EQ(Stored(2, u"tdmColorMatchingMode"), u"") << "nothing written beyond the list";

  // A file the list could not read back whole is not added.
  WriteList(u"CmmMax", u"16");
  SetFields(u"Long", u"C:\\" + std::u16string(300, u'x') + u".qcm");
  EXPECT_EQ(Action(kActionAddProfile), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 2);
}

// The load and store actions work on the entry a colour-matching item
// names; an item that names none empties the fields and stores nothing.
TEST_F(ColourProfilesTest, LoadAndStoreActionsFollowTheMatchingItems) {
  MakeProfiles(4);
  const ItemNumber matching[] = {items::tdmColorMatchingMode, items::wdmColorMatchingText, items::wdmColorMatchingLine,
                                 items::wdmColorMatchingImage};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (ItemNumber item : matching) Set(item, 0);
    Set(matching[i], static_cast<ItemValue>(200 + i));
    EXPECT_EQ(Action(static_cast<uint16_t>(kActionLoadProfileOf + i)), 1);
    EXPECT_EQ(FieldName(), Name(i));
    SetFields(u"Renamed" + Number(i), File(i));
    EXPECT_EQ(Action(static_cast<uint16_t>(kActionStoreProfileOf + i)), 1);
    EXPECT_EQ(Stored(i, u"tdmColorMatchingMode"), u"Renamed" + Number(i));

    Set(matching[i], 210);
    SetFields(u"Kept", u"C:\\kept.qcm");
    EXPECT_EQ(Action(static_cast<uint16_t>(kActionStoreProfileOf + i)), 1);
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(Action(static_cast<uint16_t>(kActionLoadProfileOf + i)), 1);
    EXPECT_EQ(FieldName(), u"") << "a value past the list loads no entry";
  }
}

// Action 124 loads the profile of the adjustment in force, when the model
// knows that adjustment.
TEST_F(ColourProfilesTest, TheSettingsProfileIsLoadedByTheAdjustmentInForce) {
  MakeProfiles(4);
  Set(items::tdmColorMatchingMode, 201);
  Set(items::wdmColorMatchingText, 202);
  Set(items::wdmColorMatchingLine, 203);
  Set(items::wdmColorMatchingImage, 4);
  struct Case {
    ItemValue mode, object;
    const char16_t* name;  // null: the fields are left as they were
  } cases[] = {{0, 2, u"P1"}, {1, 0, u"P2"}, {1, 1, u"P3"}, {1, 2, nullptr}, {1, 3, nullptr}, {9, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.object);
    Set(items::tdmAdjustMode, c.mode);
    Set(items::tdmAdjustObject, c.object);
    SetFields(u"before", u"C:\\before.qcm");
    EXPECT_EQ(Action(kActionLoadSelectedProfile), 1);
    EXPECT_EQ(FieldName(), c.name != nullptr ? std::u16string(c.name) : std::u16string(u"before"));
  }
}

// The per-object actions point the controls of the binding table at the
// object's items, and the sample picture's layers at its adjustments.
TEST_F(ColourProfilesTest, ObjectActionsRebindTheColourControls) {
  struct Case {
    uint16_t action;
    ItemNumber dithering, brightness_edit, sample_first, sample_last;
  } cases[] = {
      {kActionBindText, items::wdmDitherTypeText, items::wdmBrightnessText, items::wdmBrightnessText,
       items::wdmColorBalanceBText},
      {kActionBindText + 1, items::wdmDitherTypeLine, items::wdmBrightnessLine, items::wdmBrightnessLine,
       items::wdmColorBalanceBLine},
      {kActionBindText + 2, items::wdmDitherTypeImage, items::wdmBrightnessImage, items::wdmBrightnessImage,
       items::wdmColorBalanceBImage},
      {kActionBindAll, items::tdmDitherType, items::tdmBrightness, items::tdmBrightness, items::tdmColorBalanceB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(Action(c.action), 1);
    ASSERT_NE(Control(1021, 2258)->descriptor, nullptr);
    EXPECT_EQ(Control(1021, 2258)->descriptor->item, c.dithering);
    EXPECT_EQ(Control(1038, 2263)->descriptor->item, c.brightness_edit);
    EXPECT_EQ(Control(1038, 2264)->descriptor->item, c.brightness_edit);
    EXPECT_EQ(Control(4010, 2256)->descriptor->item,
              Control(1021, 2256)->descriptor->item) << "both colour-matching lists edit the same item";
    const auto* layers = static_cast<const ExtraRecordKind1*>(Control(1038, 2249)->extra);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->kind, kExtraBalance);
    EXPECT_EQ(layers->control_ids[0], c.sample_first);
    EXPECT_EQ(layers->control_ids[5], c.sample_last);
    EXPECT_NE(FindItem(context_, c.dithering)->state & kStateChangedMask, 0u) << "marked changed";
  }
  // Every row names a control of the model, in the table's order.
  int rows = 0;
  for (const ColorObjectBinding* row = GetColorObjectBindingTable(); row->control != 0; ++row, ++rows) {
    EXPECT_NE(Control(row->page, row->control), nullptr) << row->page << "/" << row->control;
  }
  EXPECT_EQ(rows, 20);
}

// Action 110 binds the intent choice by the colour-matching type while the
// objects are adjusted one by one.
TEST_F(ColourProfilesTest, TheIntentChoiceFollowsTheMatchingType) {
  struct Case {
    ItemValue mode, type, object;
    ItemNumber intent;
  } cases[] = {
      {1, 0, 1, items::tdmICMIntent},    {1, 1, 0, items::wdmICMIntentText}, {1, 2, 1, items::wdmICMIntentLine},
      {1, 1, 2, items::wdmICMIntentImage}, {1, 3, 2, items::tdmICMIntent},  {0, 1, 2, items::tdmICMIntent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.type << "/" << c.object);
    Control(1021, 2574)->descriptor = FindItem(context_, items::tdmICMIntent);
    Set(items::tdmAdjustMode, c.mode);
    Set(items::tdmICMType, c.type);
    Set(items::tdmAdjustObject, c.object);
    EXPECT_EQ(Action(kActionBindIntent), 1);
    EXPECT_EQ(Control(1021, 2574)->descriptor->item, c.intent);
  }
}

// Deleting the selected profile sets the value being edited aside for a
// cancelled dialog, by the adjustment in force.
TEST_F(ColourProfilesTest, DeletingSetsTheEditedSelectionAside) {
  struct Case {
    ItemValue mode, object;
    int slot;  // -1: nothing set aside
    uint8_t flag;
  } cases[] = {{0, 2, 0, 1}, {1, 0, 1, 2}, {1, 1, 2, 4}, {1, 2, 3, 8}, {1, 5, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.object);
    MakeProfiles(5);
    context_->state->saved_color_matching = {};
    Set(items::tdmAdjustMode, c.mode);
    Set(items::tdmAdjustObject, c.object);
    Set(items::tdmColorMatchingMode, 202);
    Set(items::wdmColorMatchingText, 201);
    Set(items::wdmColorMatchingLine, 203);
    Set(items::wdmColorMatchingImage, 204);
    EXPECT_EQ(Action(kActionDeleteProfile), 1);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"P0", u"P1", u"P3", u"P4"})) << "the list's choice, 202, went";
    const SavedColorMatching& saved = context_->state->saved_color_matching;
    EXPECT_EQ(saved.flags, c.flag);
    const uint8_t values[] = {202, 201, 203, 204};
    if (c.slot >= 0) {
      EXPECT_EQ(saved.values[c.slot], values[c.slot]);
    }
  }
  // Nothing selected: nothing deleted, nothing set aside.
  MakeProfiles(3);
  context_->state->saved_color_matching = {};
  Set(items::tdmColorMatchingMode, 1);
  EXPECT_EQ(Action(kActionDeleteProfile), 1);
  EXPECT_EQ(GetColorProfileCount(context_), 3);
  EXPECT_EQ(context_->state->saved_color_matching.flags, 0);
}

// Actions 325 and 311: the quality items go into the user set in use, and
// the set's name comes from its data copy; without a set in use, or with a
// stored value that names none, nothing happens.
TEST_F(ColourProfilesTest, TheUserSetInUseIsSavedAndNamed) {
  const std::u16string set_file = InRoot(u"set0.qsd");
  ASSERT_EQ(AddQualitySet(context_, set_file.c_str(), u"Set"), 0);
  struct Case {
    ItemValue use, macro;
    bool saved;
  } cases[] = {{1, 32, true}, {0, 32, false}, {1, 31, false}, {1, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use << "/" << c.macro);
    DeleteFileW(set_file.c_str());
    Set(items::tdmUseUserMacro, c.use);
    Set(items::tdmUserPrintMacro, c.macro);
    EXPECT_EQ(Action(kActionSaveQualitySet), 1);
    EXPECT_EQ(GetFileAttributesW(set_file.c_str()) != INVALID_FILE_ATTRIBUTES, c.saved);
  }

  WCHAR data_file[MAX_PATH] = {};
  ASSERT_TRUE(BuildQualityDataPath(context_, set_file.c_str(), data_file, MAX_PATH));
  WriteIniString(section_.c_str(), u"qualityname", u"Brochures", data_file);
  SetItemTextByNumber(context_, items::wdmUserSetName, u"");
  Set(items::tdmUseUserMacro, 0);
  EXPECT_EQ(Action(kActionReadQualitySetName), 1);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmUserSetName), u"");
  Set(items::tdmUseUserMacro, 1);
  Set(items::tdmUserPrintMacro, 32);
  EXPECT_EQ(Action(kActionReadQualitySetName), 1);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmUserSetName), u"Brochures");
}

// ---------------------------------------------------------------- events

// Deleting 2 of 5 leaves 204 naming no profile: event 36 takes the value
// of the user quality set in use, and leaves every other setting as it was.
TEST_F(ColourProfilesTest, EventThirtySixRepairsSelectionsFromTheQualitySet) {
  MakeProfiles(5);
  // Quality set 0 holds matching 201 for all objects and for text, 0 for
  // images.
  const std::u16string set_file = InRoot(u"set0.qsd");
  ASSERT_EQ(AddQualitySet(context_, set_file.c_str(), u"Set"), 0);
  WCHAR data_file[MAX_PATH] = {};
  ASSERT_TRUE(BuildQualityDataPath(context_, set_file.c_str(), data_file, MAX_PATH));
  Set(items::tdmColorMatchingMode, 201);
  Set(items::wdmColorMatchingText, 201);
  Set(items::wdmColorMatchingImage, 0);
  // The set's data copy keeps its keys in the language section.
  ASSERT_NE(SaveSettingFile(printer_, data_file, kSettingQualityItems, context_), 0);
  ASSERT_NE(CopyIniSection(data_file, GetPrinterSectionName(context_), data_file, section_.c_str(), 4096), 0);

  Set(items::tdmUseUserMacro, 1);
  Set(items::tdmUserPrintMacro, 32);
  Set(items::tdmColorMatchingMode, 204);
  Set(items::wdmColorMatchingText, 203);
  Set(items::wdmColorMatchingImage, 210);
  Set(items::dmCopies, 7);
  ASSERT_TRUE(DeleteColorProfileEntry(context_, 2));
  const int32_t history = context_->state->history_count;

  EXPECT_EQ(ColorProfileEvents(context_, kEventRepairProfileSelections, nullptr, nullptr), 1);
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 201u) << "204 names no profile now";
  EXPECT_EQ(Get(items::wdmColorMatchingText), 203u) << "203 still does";
  EXPECT_EQ(Get(items::wdmColorMatchingImage), 0u);
  EXPECT_EQ(Get(items::dmCopies), 7u);
  EXPECT_EQ(Get(items::tdmUseUserMacro), 1u);
  EXPECT_EQ(context_->state->history_count, history);

  // Without a user quality set nothing changes.
  Set(items::tdmColorMatchingMode, 214);
  Set(items::tdmUseUserMacro, 0);
  EXPECT_EQ(ColorProfileEvents(context_, kEventRepairProfileSelections, nullptr, nullptr), 1);
  EXPECT_EQ(Get(items::tdmColorMatchingMode), 214u);
}

TEST_F(ColourProfilesTest, EventFifteenStartsThePrintersListsWithTheModelsProfiles) {
  const std::u16string source = InRoot(u"source.ini");
  const std::u16string destination = InRoot(u"destination.ini");
  WCHAR model[MAX_PATH] = {};
  ASSERT_TRUE(CopyModelName(context_->printer, model, MAX_PATH));
  // The source's language sections give the limit; the model's section
  // its profiles, the third without a name in either language.
  for (const char16_t* language : {section_.c_str(), u"gm"}) {
    WriteIniString(language, u"CmmMax", u"8", source.c_str());
    WriteIniString(language, u"CmmDefault", u"5", source.c_str());
  }
  WriteIniString(model, u"CmmDefault", u"3", source.c_str());
  for (const char16_t* key : {u"CmmFile0", u"CmmFile1", u"CmmFile2"}) {
    WriteIniString(model, key, (std::u16string(key + 3) + u".qcm").c_str(), source.c_str());
  }
  WriteIniString(model, (u"CmmName0" + section_).c_str(), u"Auto", source.c_str());
  WriteIniString(model, (u"CmmName1" + section_).c_str(), u"Photo", source.c_str());
  WriteIniString(model, u"CmmName0gm", u"Automatisch", source.c_str());
  WriteIniString(model, u"CmmName1gm", u"Foto", source.c_str());
  const std::u16string german = ColorProfileListSectionOf(GetPrinterSectionName(context_), u"gm");
  const std::u16string directory = GetDriverDirectory(context_);
  auto read = [&](const std::u16string& section, const char16_t* key) {
    WCHAR text[kProfileTextChars] = {};
    ReadIniString(section.c_str(), key, u"", text, kProfileTextChars, destination.c_str());
    return std::u16string(text);
  };
  struct Case {
    uint64_t keep;
    const char16_t* count_before;  // null: no list in the destination
    const char16_t* count_after;
    const char16_t* model_after;
  } cases[] = {{1, u"5", u"5", u"0"}, {0, u"5", u"2", u"2"}, {1, nullptr, u"2", u"2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    for (const std::u16string& list : {list_, german}) WriteIniString(list.c_str(), nullptr, nullptr, destination.c_str());
    if (c.count_before != nullptr) WriteIniString(list_.c_str(), u"CmmCount", c.count_before, destination.c_str());
    if (c.count_before != nullptr) WriteIniString(german.c_str(), u"CmmCount", c.count_before, destination.c_str());
    CopyListsRecord record{source.c_str(), destination.c_str(), c.keep};
    EXPECT_EQ(ColorProfileEvents(context_, kEventCopyLists, &record, nullptr), 1);
    for (const std::u16string& list : {list_, german}) {
      SCOPED_TRACE(std::string(list.begin(), list.end()));
      EXPECT_EQ(read(list, u"CmmMax"), u"8");
      EXPECT_EQ(read(list, u"CmmDefault"), c.model_after);
      EXPECT_EQ(read(list, u"CmmCount"), c.count_after);
    }
  }
  // The lists started last hold the model's two named profiles, each
  // named in its language, with its file in the driver directory.
  const std::u16string printer = GetPrinterSectionName(context_);
  EXPECT_EQ(read(ColorProfileEntrySectionOf(printer.c_str(), 1, section_.c_str()), u"tdmColorMatchingMode"), u"Photo");
  EXPECT_EQ(read(ColorProfileEntrySectionOf(printer.c_str(), 1, u"gm"), u"tdmColorMatchingMode"), u"Foto");
  EXPECT_EQ(read(ColorProfileEntrySectionOf(printer.c_str(), 0, u"gm"), u"wdmColorProfilePath"),
            directory + u"File0.qcm");
  // Another printer's list is not this one's.
  EXPECT_NE(ColorProfileListSectionOf(u"Other", section_.c_str()), list_);
}

// Event 16 names a profile's identifier within the caller's buffer; an
// identifier past the list keeps its text for the other modules.
TEST_F(ColourProfilesTest, EventSixteenLabelsProfilesWithinTheBuffer) {
  MakeProfiles(2);
  WriteIniString(Section(1).c_str(), u"tdmColorMatchingMode", u"Photo paper", ini_.c_str());
  struct Case {
    uint64_t identifier;
    uint64_t capacity;
    int32_t answered;
    std::u16string text;
  } cases[] = {
      {565, 32, 1, u"P0"},       {566, 32, 1, u"Photo paper"}, {566, 6, 1, u"Photo"},
      {567, 32, 0, u"x"},        {580, 32, 0, u"x"},           {564, 32, 0, u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    // The caller's buffer, followed by a guard the module must not touch.
    std::vector<WCHAR> buffer(c.capacity + 16, u'#');
    buffer[0] = u'x';
    buffer[1] = 0;
    LabelDecorationEventRecord record{c.identifier, buffer.data(), c.capacity};
    EXPECT_EQ(ColorProfileEvents(context_, kLabelDecorationEvent, &record, nullptr), c.answered);
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
    EXPECT_EQ(std::u16string(buffer.begin() + static_cast<std::ptrdiff_t>(c.capacity), buffer.end()),
              std::u16string(16, u'#'));
  }
}

// Events 56 and 58 of the toner-save density page; every one is answered.
TEST_F(ColourProfilesTest, DensityPageLayersAndScrollBars) {
  DialogItem sample{};
  sample.control_id = 3039;
  DialogItem other{};
  other.control_id = 3040;
  struct LayerCase {
    DialogItem* control;
    int32_t picture;
    ItemNumber item;
    ItemValue density;
    int32_t answer;
  } layers[] = {
      {&sample, 6990, items::tdmTonerSaveDensityImage, 0, 25}, {&sample, 6982, items::tdmTonerSaveDensityText, 1, 13},
      {&sample, 7668, items::tdmTonerSaveDensityLine, 2, 0},   {&sample, 7668, items::tdmTonerSaveDensityLine, 3, 0xFFFF},
      {&sample, 7000, items::tdmTonerSaveDensityLine, 0, 0xFFFF}, {&other, 6990, items::tdmTonerSaveDensityImage, 0, 0xFFFF},
  };
  struct LayerRecord {
    DialogItem* control;
    int32_t picture_id;
    int32_t answer;
  };
  for (const LayerCase& c : layers) {
    SCOPED_TRACE(testing::Message() << c.picture << "/" << c.density);
    Set(c.item, c.density);
    LayerRecord record{c.control, c.picture, 0xFFFF};
    EXPECT_EQ(ColorProfileEvents(context_, kEventPictureLayerColour, &record, nullptr), 1);
    EXPECT_EQ(record.answer, c.answer);
  }
  struct BarRecord {
    DialogItem* control;
    int32_t answer;
  };
  for (uint16_t id : {3032, 3035, 3038, 3031}) {
    DialogItem bar{};
    bar.control_id = id;
    BarRecord record{&bar, 0};
    EXPECT_EQ(ColorProfileEvents(context_, kEventReversedScrollBar, &record, nullptr), 1);
    EXPECT_EQ(record.answer, id == 3031 ? 0 : 1) << id;
  }
  EXPECT_EQ(ColorProfileEvents(context_, 57, nullptr, nullptr), 0);
  EXPECT_EQ(Action(99), 0);
  EXPECT_EQ(Action(126), 0);
}

}  // namespace
