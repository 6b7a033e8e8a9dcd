// Capability handlers of the base ids 51-148 on the model printer: the
// answers of every form through the export, answers that follow the
// printer's options and the API option flags, the probes that must leave
// the context's settings as they were, and the preset lists read from the
// settings ini while it changes under the caller.
#include "code64/exclude/caps/caps_handlers_base_b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/frame/capability_table.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Caps B Office";
constexpr int32_t kGuard = 0x7E7E7E7E;
constexpr int32_t kNameField = 64;

enum class Form { kScalar, kList, kMagnitude, kLongPair };

class CapsHandlersBTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
  }

  int32_t Ask(uint32_t id, void* buffer = nullptr) { return ApiGetCaps(handle_, id, buffer); }
  // The handler of the id called directly, without the export's gates.
  int32_t AskHandler(uint32_t id, void* buffer = nullptr) {
    return CapabilityTable[id - 1].handler(context_, id, buffer);
  }

  // A list through the export: the count without a buffer must be what the
  // fill answers, and the fill must stay within that count.
  std::vector<int32_t> AskList(uint32_t id) {
    const int32_t count = Ask(id);
    EXPECT_GE(count, 0) << id;
    std::vector<int32_t> entries(static_cast<size_t>(std::max(count, 0)) + 1, kGuard);
    EXPECT_EQ(Ask(id, entries.data()), count) << id;
    EXPECT_EQ(entries.back(), kGuard) << id << " wrote past its count";
    entries.pop_back();
    return entries;
  }

  void SetItem(ItemNumber item, int32_t value) {
    SetItemValue(context_, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  }
  void SetApiFunc1(const char16_t* value) {
    WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", value, GetDriverDataFilePath(context_));
  }

  // The preset list of the printer's section in the settings ini.
  void WritePresets(const std::vector<std::u16string>& names) {
    const std::u16string section = GetPrinterSectionName(context_);
    const std::u16string ini = GetSettingsIniPath(context_);
    for (size_t i = 0; i < names.size(); ++i) {
      const std::u16string key = u"PresetList" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"Name";
      ASSERT_TRUE(WriteIniString(section.c_str(), key.c_str(), names[i].c_str(), ini.c_str()));
    }
    const std::u16string count(1, static_cast<char16_t>(u'0' + names.size()));
    ASSERT_TRUE(WriteIniString(section.c_str(), u"Count", count.c_str(), ini.c_str()));
  }

  std::vector<uint8_t> DevmodeBytes() const {
    return {context_->devmode, context_->devmode + GetDevmodeBufferSize()};
  }
};

// ---------------------------------------------------------------- answers on the model printer

TEST_F(CapsHandlersBTest, AnswersOnTheModelPrinter) {
  const struct {
    uint32_t id;
    Form form;
    int32_t answer;
    std::vector<int32_t> entries;  // list entries, {sign} or {width, length}
  } cases[] = {
      // Storage and print actions: the hard disk is an option this printer
      // has not installed, so the stored jobs are greyed; printing over a
      // stored form needs no disk.
      {51, Form::kScalar, 0, {}},
      {52, Form::kScalar, 0, {}},
      {53, Form::kScalar, 1, {}},
      {121, Form::kScalar, 0, {}},
      {123, Form::kScalar, 0, {}},
      // The description's resolutions 300, 600 and 1200 as resolution codes.
      {54, Form::kList, 3, {1, 3, 4}},
      // Item gates: the gated items have no control of their own; the
      // saturation has one on the colour balance page, but this monochrome
      // machine's rules exclude it.
      {55, Form::kScalar, 0, {}},
      {64, Form::kScalar, 0, {}},
      {75, Form::kScalar, 0, {}},
      {126, Form::kScalar, 0, {}},
      {148, Form::kScalar, 0, {}},
      // Slip sheets and their one print type (blank), then the entry 0.
      {56, Form::kList, 2, {1, 0}},
      {57, Form::kScalar, 0, {}},
      // Colour modes: none; the mono machine's rules grey the colour mode,
      // so that a set of any mode is refused.
      {61, Form::kList, 0, {}},
      // The adjust mode has its node (its list is hidden on this machine).
      {60, Form::kScalar, 1, {}},
      // No staple or punch ids in this model, so no codes either.
      {66, Form::kList, 0, {}},
      {67, Form::kList, 0, {}},
      {74, Form::kScalar, 1, {}},
      {95, Form::kScalar, 1, {}},
      {118, Form::kScalar, 0, {}},  // "TQDXAPIFunc1" absent
      // User authentication is described (on or off), without the secure
      // mode: its modes are off and on.
      {82, Form::kScalar, 1, {}},
      {92, Form::kList, 2, {0, 1}},
      // The job PIN's StringValue allows 8 characters, the authentication
      // user name 128 and its password 192.
      {83, Form::kScalar, 8, {}},
      {90, Form::kScalar, 128, {}},
      {91, Form::kScalar, 192, {}},
      {85, Form::kList, 0, {}},
      {86, Form::kList, 0, {}},  // count only: no preset is stored
      // Off, shared pages, the whole job to the next free printer (kinds 0,
      // 2 and 18); shared copies (index 1) need more than one copy.
      {93, Form::kList, 3, {0, 2, 3}},
      // The inserted sheets' media types are described.
      {98, Form::kScalar, 1, {}},
      {100, Form::kScalar, 0, {}},
      {108, Form::kScalar, 0, {}},
      {109, Form::kList, 0, {}},
      {110, Form::kScalar, 0, {}},
      // Creep margins up to 10 mm, in tenths of a millimetre. This printer
      // cannot bind (capability 128 answers 0), so the binding's trims and
      // spine answer 0 as the aggregate record keeps them.
      {113, Form::kScalar, 100, {}},
      {116, Form::kScalar, 0, {}},
      {135, Form::kMagnitude, 0, {0}},
      {142, Form::kMagnitude, 0, {0}},
      // The unit range table has no rows: 0 with sign 0.
      {131, Form::kMagnitude, 0, {0}},
      {134, Form::kMagnitude, 0, {0}},
      {143, Form::kMagnitude, 0, {0}},
      {144, Form::kMagnitude, 0, {0}},
      {146, Form::kMagnitude, 0, {0}},
      {147, Form::kMagnitude, 0, {0}},
      // The largest and smallest paper in tenths of a millimetre.
      {124, Form::kLongPair, 1, {2160, 4320}},
      {125, Form::kLongPair, 1, {640, 1397}},
      // No duplex unit: no duplex types. The N-up codes: the leading 0 (N-up
      // off), then for each N-up kind (two and four pages) the N-up list's
      // layouts, in both of its blocks, without the off code again; colour
      // is not selectable.
      {103, Form::kList, 0, {}},
      {104, Form::kList, 0, {}},
      // Each N-up kind (two, four, nine and sixteen pages) lists its own
      // layouts of the sheet's orientation (portrait here), so the
      // landscape block adds none.
      {106, Form::kList, 16, {0, 1, 2, 3, 33, 37, 34, 38, 65, 69, 66, 70, 97, 101, 98, 102}},
      {107, Form::kList, 0, {}},
      {129, Form::kList, 0, {}},
      {130, Form::kList, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    switch (c.form) {
      case Form::kScalar: {
        int32_t untouched = kGuard;
        EXPECT_EQ(Ask(c.id, &untouched), c.answer);
        EXPECT_EQ(untouched, kGuard);
        break;
      }
      case Form::kList:
        EXPECT_EQ(Ask(c.id), c.answer);
        if (c.id != 86) {
          EXPECT_EQ(AskList(c.id), c.entries);
        }
        break;
      case Form::kMagnitude: {
        int32_t sign[2] = {kGuard, kGuard};
        EXPECT_EQ(Ask(c.id, sign), c.answer);
        EXPECT_EQ(sign[0], c.entries[0]);
        EXPECT_EQ(sign[1], kGuard);
        break;
      }
      case Form::kLongPair: {
        int32_t pair[3] = {kGuard, kGuard, kGuard};
        EXPECT_EQ(Ask(c.id, pair), c.answer);
        EXPECT_EQ(std::vector<int32_t>(pair, pair + 2), c.entries);
        EXPECT_EQ(pair[2], kGuard);
        break;
      }
    }
  }
  // The handler itself answers the description's head trim of 30 mm; the
  // export answers it once the printer can bind.
  int32_t sign[2] = {kGuard, kGuard};
  EXPECT_EQ(AskHandler(135, sign), 300);
  EXPECT_EQ(sign[0], 1);
  // The long media names follow the media type ids one for one.
  const int32_t media = Ask(4);
  EXPECT_GT(media, 0);
  EXPECT_EQ(Ask(127), media);
  std::vector<char> names(static_cast<size_t>(media + 1) * 260, 'x');
  EXPECT_EQ(Ask(127, names.data()), media);
  EXPECT_EQ(names[static_cast<size_t>(media) * 260], 'x');
  // Without a buffer a magnitude and a pair answer the same.
  EXPECT_EQ(Ask(131), 0);
  EXPECT_EQ(Ask(124), 1);
  // The disabled rows have no handler and answer 0.
  for (uint32_t id : {58u, 59u, 68u}) {
    EXPECT_EQ(CapabilityTable[id - 1].handler, nullptr);
    EXPECT_EQ(Ask(id), 0);
  }
}

// ---------------------------------------------------------------- answers that follow options and flags

TEST_F(CapsHandlersBTest, OptionsAndTheSharedGateShapeTheStorageAndFoldAnswers) {
  SetItem(items::tdmOutputOptionTypeHDD, 1);
  EXPECT_EQ(Ask(51), 1);
  // A shared (terminal-server) session closes the storage capabilities.
  SetItem(items::tdmTSE, 1);
  EXPECT_EQ(Ask(51), 0);
  EXPECT_EQ(AskHandler(51), 1);

  // The fold types behind their item gate.
  int32_t types[5] = {kGuard, kGuard, kGuard, kGuard, kGuard};
  EXPECT_EQ(AskHandler(75, types), 1);
  EXPECT_EQ(types[0], 0);
  EXPECT_EQ(types[1], kGuard);
  SetItem(items::tdmOutputOption3TypeFoldingUnit, 1);
  EXPECT_EQ(AskHandler(75, types), 4);
  EXPECT_EQ(std::vector<int32_t>(types, types + 5), (std::vector<int32_t>{0, 1, 2, 3, kGuard}));
}

TEST_F(CapsHandlersBTest, ApiOptionFlagsAndVersionsDecideTheirCapabilities) {
  // Bits 1 (a 255 after the colour modes), 2 and 9 (0x200).
  SetApiFunc1(u"518");
  EXPECT_EQ(Ask(57), 1);
  // The 255 follows the modes of a colour machine (ColourCapsHandlersBTest);
  // the mono machine offers no mode at all.
  EXPECT_EQ(AskList(61), (std::vector<int32_t>{}));
  EXPECT_EQ(Ask(118), 1);

  const struct {
    int32_t version;
    uint32_t id;
    int32_t answer;
  } cases[] = {
      {9, 74, 0},   {10, 74, 1}, {12, 95, 0}, {13, 95, 1},
      {14, 118, 0},  // below 15 whatever the ini says
      {15, 118, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " id " << c.id);
    ASSERT_EQ(Init(handle_, c.version), 1);
    EXPECT_EQ(AskHandler(c.id), c.answer);
  }
  SetApiFunc1(nullptr);
  ASSERT_EQ(Init(handle_, 21), 1);
  EXPECT_EQ(Ask(57), 0);
  EXPECT_EQ(Ask(118), 0);
}

TEST_F(CapsHandlersBTest, LoadShareModesListEveryAvailableRowInTableOrder) {
  ApiSessionBlock* session = Session(handle_);
  ASSERT_NE(session, nullptr);
  std::fill(std::begin(session->load_share_available), std::end(session->load_share_available), 1);
  // Rows of kinds 0 and 16 share index 0, kinds 1 and 17 index 1.
  EXPECT_EQ(AskList(93), (std::vector<int32_t>{0, 0, 1, 1, 2, 3}));
  session->load_share_available[1] = 0;
  session->load_share_available[4] = 0;
  EXPECT_EQ(AskList(93), (std::vector<int32_t>{0, 1, 1, 3}));
}

// ---------------------------------------------------------------- colour model

// A printer of the colour model: its description makes it a colour machine
// with three colour modes and the adjust mode.
class ColourCapsHandlersBTest : public CapsHandlersBTest {
 protected:
  ColourCapsHandlersBTest() { description_ = kColourModelDescription; }
};

TEST_F(ColourCapsHandlersBTest, TheColourModesEndWithTheAllModesEntryOnlyWhileTheOptionFlagAsks) {
  ASSERT_EQ(GetItemValue(context_, items::tdmMachineTypeColor), 1u);
  EXPECT_EQ(AskList(61), (std::vector<int32_t>{0, 1, 2}));
  // Bit 1 of the API option flags adds the 255 after the modes.
  SetApiFunc1(u"2");
  EXPECT_EQ(AskList(61), (std::vector<int32_t>{0, 1, 2, 255}));
  SetApiFunc1(nullptr);
  EXPECT_EQ(AskList(61), (std::vector<int32_t>{0, 1, 2}));
}

// ---------------------------------------------------------------- probes

TEST_F(ColourCapsHandlersBTest, ProbesLeaveTheContextSettingsAsTheyWere) {
  // A duplex unit, so that the duplex probe switches duplex on, the colour
  // machine's adjust mode on, so that the colour-mode list holds it at 0,
  // and toner save off, so that its kind is tried with the switch on.
  SetItem(items::tdmFuncSelectTonerSave, 0);
  SetItem(items::tdmSourceOptionTypeDuplex, 1);
  SetItem(items::tdmFuncSelectDuplex, 0);
  SetItem(items::tdmAdjustMode, 1);
  const std::vector<uint8_t> before = DevmodeBytes();
  for (uint32_t id : {61u, 103u, 104u, 105u, 106u, 275u}) {
    SCOPED_TRACE(id);
    const std::vector<int32_t> entries = AskList(id);
    EXPECT_EQ(DevmodeBytes(), before);
    // The colour modes are listed as with the adjust mode off.
    if (id == 61) {
      EXPECT_EQ(entries, (std::vector<int32_t>{0, 1, 2}));
    }
    if (id == 275) {
      EXPECT_EQ(entries, (std::vector<int32_t>{1}));
    }
    if (id == 103 || id == 104) {
      // Duplex off leads, then the duplex types.
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries[0], 0);
      EXPECT_GT(entries.size(), 1u);
    }
  }
  EXPECT_EQ(GetItemValue(context_, items::tdmAdjustMode), 1u);
}

// ---------------------------------------------------------------- presets

TEST_F(CapsHandlersBTest, PresetIdsAndNamesComeFromTheSettingsIni) {
  const UINT code_page = GetACP();
  ASSERT_TRUE(standin::SetAnsiCodePage(932));
  // "AB" and 40 double-byte characters: 82 bytes, cut to the 30 characters
  // that fit in 63 bytes without splitting one.
  std::u16string long_name = u"AB" + std::u16string(40, u'\u3042');
  WritePresets({u"Office", long_name});

  EXPECT_EQ(AskList(85), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(Ask(86), 2);
  std::vector<char> fields(3 * kNameField, 'x');
  EXPECT_EQ(Ask(86, fields.data()), 2);
  EXPECT_STREQ(fields.data(), "Office");
  std::string expected = "AB";
  for (int i = 0; i < 30; ++i) expected += "\x82\xA0";
  EXPECT_EQ(std::string(fields.data() + kNameField), expected);
  EXPECT_EQ(fields[2 * kNameField], 'x');

  // Below version 11 neither list is there.
  ASSERT_EQ(Init(handle_, 10), 1);
  EXPECT_EQ(Ask(85), 0);
  EXPECT_EQ(Ask(86), 0);
  standin::SetAnsiCodePage(code_page);
}

TEST_F(CapsHandlersBTest, PresetListsGrowingBetweenCountAndFillOverflowNothing) {
  WritePresets({u"One", u"Two"});
  ASSERT_EQ(Ask(85), 2);
  ASSERT_EQ(Ask(86), 2);
  // Another program stores a third preset.
  WritePresets({u"One", u"Two", u"Three"});
  std::vector<int32_t> ids(3, kGuard);
  EXPECT_EQ(Ask(85, ids.data()), 2);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, kGuard}));
  std::vector<char> names(3 * kNameField, 'x');
  EXPECT_EQ(Ask(86, names.data()), 2);
  EXPECT_EQ(names[2 * kNameField], 'x');

  // Asking the names' count again counts three; the ids a caller sized by
  // their own count of two still get two.
  EXPECT_EQ(Ask(86), 3);
  std::fill(ids.begin(), ids.end(), kGuard);
  EXPECT_EQ(Ask(85, ids.data()), 2);
  EXPECT_EQ(ids[2], kGuard);
  EXPECT_EQ(Ask(86, names.data()), 3);
  EXPECT_STREQ(names.data() + 2 * kNameField, "Three");
}

TEST_F(CapsHandlersBTest, PresetNamesAskTheirCountThroughTheHandle) {
  WritePresets({u"One", u"Two"});
  EXPECT_EQ(AskHandler(86), 2);
  // A context no handle owns: the inner question cannot pass the export.
  DriverContext* context = UnregisterApiHandle(handle_);
  ASSERT_EQ(context, context_);
  EXPECT_EQ(CapPresetIds(context, 85, nullptr), 2);
  EXPECT_EQ(CapPresetNames(context, 86, nullptr), 0);
  const DriverApiHandle again = RegisterApiHandle(context);
  ASSERT_NE(again, 0u);
  std::replace(handles_.begin(), handles_.end(), handle_, again);
  handle_ = again;
  EXPECT_EQ(Ask(86), 2);
}

}  // namespace
}  // namespace tqdx::test
