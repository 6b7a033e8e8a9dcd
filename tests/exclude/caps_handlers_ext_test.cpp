// Capability handlers of the extended ids 257-282 and the listed ids on the
// model printer (a monochrome model: most colour items are absent) and on a
// printer of the colour model, which answers its colour items: the
// answers through the export with their gates, the listed answers that
// follow the version and the API option flags, the quality-set lists with
// the handle's slot 128, and the matching-mode lists with the stored colour
// profiles, including a list that grows between the caller's count and fill.
#include "code64/exclude/caps/caps_handlers_extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/capability_table.h"
#include "item_numbers.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

constexpr int32_t kGuard = 0x7E7E7E7E;
constexpr size_t kNameField = 64;

class CapsHandlersExtTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter("Caps Ext Office");
  }

  int32_t Ask(uint32_t id, void* buffer = nullptr) { return ApiGetCaps(handle_, id, buffer); }
  // The row's handler called directly, without the export's gates.
  int32_t AskHandler(uint32_t id, void* buffer = nullptr) {
    const CapabilityRow* row = GetCapsRowAt(21, id);
    return row != nullptr && row->handler != nullptr ? row->handler(context_, id, buffer) : -2;
  }
  std::vector<uint8_t> Devmode() const {
    return std::vector<uint8_t>(context_->devmode, context_->devmode + kPrivateDevmodeSize);
  }
  void SetApiFunc1(const char16_t* value) {
    WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", value, GetDriverDataFilePath(context_));
  }
  // The name fields of a name-list answer as texts.
  static std::vector<std::string> Names(const std::vector<char>& fields, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      const char* field = fields.data() + static_cast<size_t>(i) * kNameField;
      names.emplace_back(field, strnlen(field, kNameField));
    }
    return names;
  }

  // An id's answer through the export and from its handler alone.
  struct IdAnswer {
    uint32_t id;
    int32_t through_export;
    int32_t handler;  // the same handler without the dispatcher's gates
  };
  void ExpectAnswers(const std::vector<IdAnswer>& answers) {
    for (const IdAnswer& a : answers) {
      SCOPED_TRACE(a.id);
      EXPECT_EQ(Ask(a.id), a.through_export);
      EXPECT_EQ(AskHandler(a.id), a.handler);
    }
  }
};

TEST_F(CapsHandlersExtTest, OnThisMonochromeModelTheExtendedIdsAnswerAsItsDescriptionGives) {
  ExpectAnswers({
      // The adjust mode has a node (hidden on a monochrome machine).
      {CAP_ADJUST_OBJECT, 1, 1},
      // The ranges of the colour balance page: -50 to 50, and -10 to 10 for
      // the colour balance, as their low 16 bits. Saturation and colour
      // balance act on colours, which the rules of this monochrome machine
      // exclude: the export's item gate answers 0 for them.
      {CAP_BRIGHTNESS_MAX, 50, 50},
      {CAP_BRIGHTNESS_MIN, 0xFFCE, 0xFFCE},
      {CAP_CONTRAST_MAX, 50, 50},
      {CAP_CONTRAST_MIN, 0xFFCE, 0xFFCE},
      {CAP_SATURATION_MAX, 0, 50},
      {CAP_SATURATION_MIN, 0, 0xFFCE},
      {CAP_COLOR_BALANCE_MAX, 0, 10},
      {CAP_COLOR_BALANCE_MIN, 0, 0xFFF6},
      // The print-quality page's four predefined qualities and its user
      // quality set box; the model has no balance macro.
      {CAP_PRINT_MACRO_CODES, 4, 4},
      {CAP_PRINT_MACRO_NAMES, 4, 4},
      {CAP_BALANCE_MACRO_CODES, 0, -1},
      {CAP_BALANCE_MACRO_NAMES, 0, -1},
      {CAP_USER_MACRO, 1, 1},
      // Not implemented in this build: the export answers 0 at every version.
      {CAP_ECO_COLOR, 0, 0},
      // The toner-save switch is on the print-quality page; its value
      // follows the switch, so the one code is the current value.
      {CAP_TONER_SAVE_PAGE, 1, 1},
      {CAP_TONER_SAVE_CODES, 1, 1},
      {CAP_COLOR_MATCHING, 0, 0},
      {CAP_ICM_TYPE_CODES, 0, 0},
      {CAP_ICM_INTENT_CODES, 0, 0},
      {CAP_ICM_INTENT_NAMES, 0, 0},
      {CAP_PRINTER_SIDE, 0, 0},
      // Of the five matching modes the rules of a monochrome machine leave
      // "no colour matching" alone; no profile is stored.
      {CAP_MATCHING_MODE_CODES, 1, 1},
      {CAP_MATCHING_MODE_NAMES, 1, 1},
      {CAP_COLOR_MACHINE, 0, 0},
  });
  for (int32_t version : {6, 10, 21}) {
    ASSERT_EQ(Init(handle_, version), 1);
    EXPECT_EQ(Ask(CAP_ECO_COLOR), 0) << version;
  }
}

// The same ids on a printer of the colour model: its description makes it
// a colour machine with colour matching and rendering intents.
class ColourCapsHandlersExtTest : public CapsHandlersExtTest {
 protected:
  ColourCapsHandlersExtTest() { description_ = kColourModelDescription; }
};

TEST_F(ColourCapsHandlersExtTest, OnTheColourModelTheColourIdsAnswerAsItsDescriptionGives) {
  ExpectAnswers({
      {CAP_COLOR_MACHINE, 1, 1},
      {CAP_ADJUST_OBJECT, 1, 1},
      {CAP_COLOR_MATCHING, 1, 1},
      {CAP_ICM_TYPE_CODES, 2, 2},
      {CAP_ICM_INTENT_CODES, 3, 3},
      {CAP_ICM_INTENT_NAMES, 3, 3},
      {CAP_MATCHING_MODE_CODES, 5, 5},
  });
  // The intents are named, each in its own field.
  const int32_t intents = Ask(CAP_ICM_INTENT_NAMES);
  ASSERT_GT(intents, 0);
  std::vector<char> fields(static_cast<size_t>(intents) * kNameField, '#');
  ASSERT_EQ(Ask(CAP_ICM_INTENT_NAMES, fields.data()), intents);
  for (const std::string& name : Names(fields, intents)) EXPECT_FALSE(name.empty());
}

TEST_F(CapsHandlersExtTest, ListedIdsFollowTheVersionTheOptionFlagsAndTheModel) {
  struct Case {
    int32_t version;
    const char16_t* func1;
    int32_t bit10;
  };
  const Case cases[] = {
      {16, u"1024", 0},  // bit set, version too low
      {17, u"1024", 1},
      {17, u"512", 0},   // another bit only
      {21, u"1536", 1},
      {21, nullptr, 0},  // no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SetApiFunc1(c.func1);
    ASSERT_EQ(Init(handle_, c.version), 1);
    EXPECT_EQ(Ask(CAP_API_FUNC_BIT10), c.bit10);
  }
  // The header-footer lock is never reported at version 17 or below.
  SetItemValue(context_, items::tdmLock001InfoBitHeaderFooter, 1);
  ASSERT_EQ(Init(handle_, 17), 1);
  EXPECT_EQ(Ask(CAP_HEADER_FOOTER_LOCKED), 0);
}

TEST_F(CapsHandlersExtTest, QualitySetListsHoldTheSlotEntryAndItsNameAndLeaveTheContextAsItWas) {
  // Slot 128: a set file of the current quality members and its name.
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, printer_), 0);
  const std::u16string path = std::u16string(root) + u"\\slot128.qsq";
  const std::u16string section = GetPrinterSectionName(context_);
  const std::u16string ini = GetSettingsIniPath(context_);
  WCHAR key[32] = {};
  WCHAR name_key[32] = {};
  FormatQualityListKey(key, 128);
  FormatQualityListNameKey(name_key, 128, 1);
  ASSERT_TRUE(WriteIniString(section.c_str(), key, path.c_str(), ini.c_str()));
  ASSERT_NE(SaveQualityFileByIndex(context_, 128), 0);

  // The name item holds 33 bytes: a name that fills them all has no room
  // for its terminator and does not fit, so the answer is -1 and the field
  // holds what fits, never a half double-byte character.
  const std::u16string hiragana(20, u'\u3042');
  const std::string hiragana_932 = "\x82\xA0";
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    const char* what;
    UINT code_page;
    std::u16string stored;
    int32_t answer;
    std::string listed;
  };
  const Case cases[] = {
      {"short name", 1252, u"Office draft", 1, "Office draft"},
      // A slot without a stored name is the application's quality settings.
      {"empty name", 1252, u"", 1, "Application quality settings"},
      {"32 bytes and the terminator fill the item", 1252, std::u16string(32, u'Q'), 1, std::string(32, 'Q')},
      {"33 bytes leave no room for the terminator", 1252, std::u16string(33, u'Q'), -1, std::string(32, 'Q')},
      {"longer than the item", 1252, u"A quality set name far longer than its item", -1,
       "A quality set name far longer th"},
      // "A" and 16 double-byte characters fill the 33 bytes; the field keeps
      // the 15 characters that fit in 32 bytes.
      {"double-byte name cut at a character", 932, u"A" + hiragana, -1, "A" + repeat(hiragana_932, 15)},
  };
  const UINT code_page = GetACP();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin::SetAnsiCodePage(c.code_page));
    ASSERT_TRUE(WriteIniString(section.c_str(), name_key, c.stored.c_str(), ini.c_str()));
    const std::vector<uint8_t> before = Devmode();
    // No quality set is stored: only the slot entry.
    int32_t ids[2] = {kGuard, kGuard};
    ASSERT_EQ(Ask(CAP_QUALITY_SET_IDS), 1);
    ASSERT_EQ(Ask(CAP_QUALITY_SET_IDS, ids), 1);
    EXPECT_EQ(ids[0], kQualitySetSlotEntry);
    EXPECT_EQ(ids[1], kGuard);
    ASSERT_EQ(Ask(CAP_QUALITY_SET_NAMES), 1);
    std::vector<char> fields(2 * kNameField, '#');
    EXPECT_EQ(Ask(CAP_QUALITY_SET_NAMES, fields.data()), c.answer);
    EXPECT_EQ(Names(fields, 1)[0], c.listed);
    EXPECT_EQ(fields[kNameField], '#');  // nothing past the one field
    EXPECT_EQ(Devmode(), before);
  }
  standin::SetAnsiCodePage(code_page);
}

// Stored quality sets are listed by the print macro that names each (32 +
// its index, which the sets' files do not carry) and the name stored with
// it, also when a set's file does not load; only the sets a print macro can
// name are listed, and the context is left as it was.
TEST_F(CapsHandlersExtTest, StoredQualitySetsAreListedByTheirPrintMacrosAndNames) {
  WCHAR root[MAX_PATH] = {};
  ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, printer_), 0);
  struct Case {
    const char* what;
    int32_t stored;   // sets added to the list
    int32_t missing;  // the set whose file is not written, -1 none
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"three sets", 3, -1, {160, 32, 33, 34}},
      {"the second set's file is missing", 3, 1, {160, 32, 33, 34}},
      {"more sets than print macros", 10, -1, {160, 32, 33, 34, 35, 36, 37, 38, 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetQualityCount(context_);
    std::vector<std::string> names = {""};
    for (int32_t i = 0; i < c.stored; ++i) {
      const std::u16string file = std::u16string(root) + u"\\quality" + static_cast<char16_t>(u'a' + i) + u".qst";
      if (i != c.missing) {
        ASSERT_NE(SaveSettingFile(printer_, file.c_str(), kSettingQualityItems, context_), 0);
      }
      const std::string name = "Set " + std::to_string(i);
      ASSERT_EQ(AddQualitySet(context_, file.c_str(), std::u16string(name.begin(), name.end()).c_str()), i);
      if (static_cast<size_t>(i) + 1 < c.ids.size()) names.push_back(name);
    }
    const std::vector<uint8_t> before = Devmode();
    const auto count = static_cast<int32_t>(c.ids.size());
    ASSERT_EQ(Ask(CAP_QUALITY_SET_IDS), count);
    std::vector<int32_t> ids(c.ids.size() + 1, kGuard);
    ASSERT_EQ(Ask(CAP_QUALITY_SET_IDS, ids.data()), count);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end() - 1), c.ids);
    EXPECT_EQ(ids.back(), kGuard);
    ASSERT_EQ(Ask(CAP_QUALITY_SET_NAMES), count);
    std::vector<char> fields(c.ids.size() * kNameField, '#');
    ASSERT_EQ(Ask(CAP_QUALITY_SET_NAMES, fields.data()), count);
    std::vector<std::string> listed = Names(fields, count);
    listed[0].clear();  // the handle's own slot, named when the handle opened
    EXPECT_EQ(listed, names);
    EXPECT_EQ(Devmode(), before);
  }
}

// The colour model's colour-matching node names its five matching modes
// and the sixteen values a registered profile takes; the lists give the
// modes and then one code per stored profile, each code once.
constexpr int32_t kMatchingNodeCodes = 5;

TEST_F(ColourCapsHandlersExtTest, MatchingModeListsAppendTheStoredColourProfiles) {
  ASSERT_EQ(AddColorProfile(context_, u"First", u"C:\\profiles\\first.qcm"), 0);
  ASSERT_EQ(AddColorProfile(context_, u"Second", u"C:\\profiles\\second.qcm"), 1);
  const std::vector<uint8_t> before = Devmode();
  constexpr int32_t kCount = kMatchingNodeCodes + 2;
  ASSERT_EQ(Ask(CAP_MATCHING_MODE_CODES), kCount);
  std::vector<int32_t> codes(kCount + 1, kGuard);
  ASSERT_EQ(Ask(CAP_MATCHING_MODE_CODES, codes.data()), kCount);
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 1, 2, 3, 4, kColourProfileEntryBase, kColourProfileEntryBase + 1, kGuard}));
  // The codes only count the profiles: the context is untouched.
  EXPECT_EQ(Devmode(), before);

  ASSERT_EQ(Ask(CAP_MATCHING_MODE_NAMES), kCount);
  std::vector<char> fields((kCount + 1) * kNameField, '#');
  ASSERT_EQ(Ask(CAP_MATCHING_MODE_NAMES, fields.data()), kCount);
  const std::vector<std::string> names = Names(fields, kCount);
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), (std::vector<std::string>{"First", "Second"}));
  // The modes' names come from the language module, none of them a
  // profile's.
  for (int32_t i = 0; i < kMatchingNodeCodes; ++i) {
    EXPECT_FALSE(names[static_cast<size_t>(i)].empty()) << i;
    EXPECT_NE(names[static_cast<size_t>(i)], "First") << i;
  }
  EXPECT_EQ(fields[kCount * kNameField], '#');
}

TEST_F(ColourCapsHandlersExtTest, AProfileAddedBetweenCountAndFillOverflowsNothing) {
  ASSERT_EQ(AddColorProfile(context_, u"First", u"C:\\profiles\\first.qcm"), 0);
  struct Case {
    uint32_t id;
    size_t entry_width;
  };
  const Case cases[] = {{CAP_MATCHING_MODE_CODES, 4}, {CAP_MATCHING_MODE_NAMES, kNameField}};
  int32_t added = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int32_t count = Ask(c.id);
    ASSERT_EQ(count, kMatchingNodeCodes + added);
    // Another program adds a profile to the shared list meanwhile.
    const std::u16string name = u"Added" + std::u16string(1, static_cast<char16_t>(u'0' + added));
    ASSERT_EQ(AddColorProfile(context_, name.c_str(), u"C:\\profiles\\added.qcm"), added);
    ++added;
    // The fill writes no more than the count asked for; ASan sees any
    // write past the exact-size block.
    std::vector<uint8_t> block(static_cast<size_t>(count) * c.entry_width);
    EXPECT_EQ(Ask(c.id, block.data()), count);
  }
}

}  // namespace
}  // namespace tqdx::test
