// The capability handlers of ids 1 to 50 on the model printer: what each
// answers through the export, the name lists beside their value lists, the
// colour and duplex answers under locks and options, the plug-in marks of
// the print methods, the stored stamps, and the refusal of capability 45.
#include "code64/exclude/caps/caps_handlers_base_a.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/store/quality_sets.h"
#include "code64/exclude/caps/caps_lists.h"
#include "code64/exclude/frame/capability_table.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Caps A Office";

class CapsHandlersATest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
  }
  void TearDown() override {
    ResetModelFeaturesForTesting();
    ApiPrinterTest::TearDown();
  }

  // The answer with a null buffer, then the answer and entries of a call
  // with a buffer of that many entries (and one spare entry that must stay).
  struct ListAnswer {
    int32_t count;
    int32_t filled;
    std::vector<int32_t> values;
  };
  ListAnswer AskList(uint32_t id) {
    ListAnswer answer{ApiGetCaps(handle_, id, nullptr), 0, {}};
    std::vector<int32_t> buffer(static_cast<size_t>(std::clamp(answer.count, 0, 4096)) + 1, -9);
    answer.filled = ApiGetCaps(handle_, id, buffer.data());
    EXPECT_EQ(buffer.back(), -9) << "id " << id << " wrote past its count";
    buffer.pop_back();
    answer.values = buffer;
    return answer;
  }
  std::vector<std::string> AskNames(uint32_t id, int32_t width) {
    const int32_t count = ApiGetCaps(handle_, id, nullptr);
    if (count <= 0) return {};
    std::vector<char> buffer((static_cast<size_t>(count) + 1) * static_cast<size_t>(width), 'x');
    EXPECT_EQ(ApiGetCaps(handle_, id, buffer.data()), count) << id;
    EXPECT_EQ(buffer[static_cast<size_t>(count) * static_cast<size_t>(width)], 'x') << id;
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      const char* field = buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
      names.emplace_back(field, strnlen(field, static_cast<size_t>(width)));
      EXPECT_LT(names.back().size(), static_cast<size_t>(width)) << id;
    }
    return names;
  }
};

TEST_F(CapsHandlersATest, EveryRowOfOneToFiftyHasItsHandler) {
  for (uint32_t id = 1; id <= 50; ++id) {
    const CapabilityRow* row = GetCapsRowAt(21, id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->id, static_cast<int32_t>(id));
    EXPECT_NE(row->handler, nullptr) << id;
  }
  EXPECT_EQ(GetCapsRowAt(21, CAP_COLOR_SELECTABLE)->primary_item, items::dmColor);
}

TEST_F(CapsHandlersATest, ScalarAnswersOfTheModelPrinter) {
  const struct {
    uint32_t id;
    int32_t answer;
  } cases[] = {
      {CAP_SETTING_FILE, 1},
      {CAP_LANDSCAPE, 1},  // landscape rotation 90
      {CAP_MAX_COPIES, 999},
      {CAP_NUP, 1},
      {CAP_DUPLEX, 0},             // no duplex unit, not locked
      {CAP_COLOR_SELECTABLE, 0},   // a monochrome machine
      // The Edit page's stamps: text, image and overlay (no secure pattern);
      // the store holds no stamp, so only the empty entries.
      {CAP_WATERMARK, 1},
      {CAP_WATERMARK_KINDS, 3},
      {CAP_STAMP_IDS, 1},
      {CAP_STAMP_NAMES, 1},
      {CAP_JOB_MERGE_PLUGIN, 0},   // not installed
      {CAP_OUTPUT_DIRECTION, 1},   // described for the settings API
      {CAP_USER_ID, 1},            // the user id is described
      {CAP_PAPER_ROTATION, 1},     // auto rotate is described
      // Standard, extended and fitted: the description's three values.
      {CAP_PRINT_AREA_CODES, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ApiGetCaps(handle_, c.id, nullptr), c.answer);
  }
}

TEST_F(CapsHandlersATest, ValueListsOfTheModelPrinter) {
  const struct {
    uint32_t id;
    std::vector<int32_t> expected;
  } cases[] = {
      {CAP_INPUT_TRAY_IDS, {7, 1, 4}},
      // A single output tray: the one entry 0.
      {CAP_OUTPUT_TRAY_IDS, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const ListAnswer answer = AskList(c.id);
    EXPECT_EQ(answer.count, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(answer.filled, answer.count);
    EXPECT_EQ(answer.values, c.expected);
  }
  // The paper lists answer the same count with and without a buffer.
  for (const uint32_t id : {CAP_PAPER_IDS, CAP_OUTPUT_PAPER_IDS, CAP_MEDIA_TYPE_IDS, CAP_PRINT_METHODS}) {
    SCOPED_TRACE(id);
    const ListAnswer answer = AskList(id);
    EXPECT_GT(answer.count, 0);
    EXPECT_EQ(answer.filled, answer.count);
  }
  EXPECT_EQ(AskList(CAP_PAPER_IDS).values.front(), 1);  // Letter first
}

TEST_F(CapsHandlersATest, NameListsFollowTheirValueLists) {
  const struct {
    uint32_t names;
    uint32_t values;
    int32_t width;
  } cases[] = {
      {CAP_INPUT_TRAY_NAMES, CAP_INPUT_TRAY_IDS, 24},
      {CAP_MEDIA_TYPE_NAMES, CAP_MEDIA_TYPE_IDS, 64},
      {CAP_OUTPUT_TRAY_NAMES, CAP_OUTPUT_TRAY_IDS, 64},
      {CAP_PAPER_NAMES, CAP_PAPER_IDS, 64},
      {CAP_OUTPUT_PAPER_NAMES, CAP_OUTPUT_PAPER_IDS, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const int32_t count = ApiGetCaps(handle_, c.values, nullptr);
    ASSERT_GT(count, 0);
    EXPECT_EQ(ApiGetCaps(handle_, c.names, nullptr), count);
    EXPECT_EQ(AskNames(c.names, c.width).size(), static_cast<size_t>(count));
  }
  EXPECT_EQ(AskNames(CAP_INPUT_TRAY_NAMES, 24), (std::vector<std::string>{"Auto select", "Tray 1", "Bypass tray"}));
  EXPECT_EQ(AskNames(CAP_PAPER_NAMES, 64).front(), "Letter");
  // The paper sizes follow the paper ids too.
  EXPECT_EQ(ApiGetCaps(handle_, CAP_PAPER_SIZES, nullptr), ApiGetCaps(handle_, CAP_PAPER_IDS, nullptr));
}

TEST_F(CapsHandlersATest, ExtentsAnswerTheirPairAndWriteIt) {
  std::array<int16_t, 3> largest{0, 0, 9};
  std::array<int16_t, 3> smallest{0, 0, 9};
  const int32_t max_answer = ApiGetCaps(handle_, CAP_MAX_EXTENT, largest.data());
  const int32_t min_answer = ApiGetCaps(handle_, CAP_MIN_EXTENT, smallest.data());
  EXPECT_EQ(max_answer, (largest[1] << 16) | static_cast<uint16_t>(largest[0]));
  EXPECT_EQ(min_answer, (smallest[1] << 16) | static_cast<uint16_t>(smallest[0]));
  EXPECT_GT(largest[0], smallest[0]);
  EXPECT_GT(largest[1], smallest[1]);
  EXPECT_EQ(largest[2], 9);
  EXPECT_EQ(smallest[2], 9);
  EXPECT_EQ(ApiGetCaps(handle_, CAP_MAX_EXTENT, nullptr), max_answer);
}

TEST_F(CapsHandlersATest, EmulationsAreRefusedWithErrorThree) {
  SetApiLastError(handle_, 0);
  std::array<int32_t, 4> buffer{-9, -9, -9, -9};
  EXPECT_EQ(ApiGetCaps(handle_, CAP_EMULATIONS, buffer.data()), -1);
  EXPECT_EQ(ApiGetLastError(handle_), 3);
  EXPECT_EQ(buffer[0], -9);
  // Another failure keeps the dispatcher's 100; a success the previous code.
  EXPECT_EQ(ApiGetCaps(handle_, CAP_SETTING_FILE, nullptr), 1);
  EXPECT_EQ(ApiGetLastError(handle_), 3);
}

// The same printer of each shipped model: the machine type is the model's.
class ModelCapsHandlersATest : public CapsHandlersATest, public testing::WithParamInterface<std::string> {
 protected:
  ModelCapsHandlersATest() { description_ = GetParam(); }
};

TEST_P(ModelCapsHandlersATest, ColourSelectableFollowsTheMachineTypeAndTheColourLock) {
  const bool colour_model = GetParam() == kColourModelDescription;
  ASSERT_EQ(GetItemValue(context_, items::tdmMachineTypeColor), colour_model ? 1u : 0u);
  // The answers of a colour machine; a monochrome one answers 0 whatever the
  // lock says. The model feature bits belong to the driver build, which both
  // shipped models share, so the lock's other reading (bit 19) is reached
  // by switching the bit for the test.
  const struct {
    int32_t locked;
    int32_t lock_info;
    int feature19;
    int32_t colour_answer;
  } cases[] = {
      {0, 0, 0, 1}, {1, 2, 0, 1}, {1, 1, 0, 0}, {1, 0, 0, 0},
      {0, 0, 1, 1}, {1, 1, 1, 0}, {1, 2, 1, 1}, {1, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locked << c.lock_info << c.feature19);
    SetItemValue(context_, items::tdmLock001InfoBitColor, static_cast<ItemValue>(c.locked));
    SetItemValue(context_, items::wdmLock008Info, static_cast<ItemValue>(c.lock_info));
    SetModelFeatureForTesting(19, c.feature19);
    EXPECT_EQ(CapColorSelectable(context_, CAP_COLOR_SELECTABLE, nullptr), colour_model ? c.colour_answer : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelCapsHandlersATest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

TEST_F(CapsHandlersATest, DuplexIsOfferedWhenLockedOrInstalled) {
  const struct {
    int32_t locked;
    int32_t installed;
    int32_t answer;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locked << c.installed);
    SetItemValue(context_, items::tdmLock000InfoBitDuplex, static_cast<ItemValue>(c.locked));
    SetItemValue(context_, items::tdmSourceOptionTypeDuplex, static_cast<ItemValue>(c.installed));
    EXPECT_EQ(ApiGetCaps(handle_, CAP_DUPLEX, nullptr), c.answer);
  }
}

TEST_F(CapsHandlersATest, ProofStorageFollowsTheHardDiskOption) {
  for (const int32_t installed : {0, 1, 0}) {
    SCOPED_TRACE(installed);
    SetItemValue(context_, items::tdmOutputOptionTypeHDD, static_cast<ItemValue>(installed));
    EXPECT_EQ(ApiGetCaps(handle_, CAP_PROOF_STORAGE, nullptr), installed);
  }
}

TEST_F(CapsHandlersATest, PrintMethodsRefreshThePluginMarksFirst) {
  SetItemValue(context_, items::tdmVXInstalled, 1);
  SetItemValue(context_, items::tdmPLInstalled, 1);
  EXPECT_GT(ApiGetCaps(handle_, CAP_PRINT_METHODS, nullptr), 0);
  // Neither plug-in is installed on the test machine.
  EXPECT_EQ(GetItemValue(context_, items::tdmVXInstalled), 0u);
  EXPECT_EQ(GetItemValue(context_, items::tdmPLInstalled), 0u);
}

// ---------------------------------------------------------------- stamps

class CapsStampListTest : public CapsHandlersATest {
 protected:
  // A stamp of `kind` named `name` in the text or the image item.
  void AddNamedStamp(int32_t kind, const char* name) {
    SetItemValue(context_, items::tdmWmKind, static_cast<ItemValue>(kind));
    const ItemNumber item = kind == 2 || kind == 3 ? items::wdmWmImageName : items::wdmWmCharName;
    ItemDescriptor* descriptor = FindItem(context_, item);
    ASSERT_NE(descriptor, nullptr);
    uint8_t* field = GetItemFieldAddress(context_, descriptor);
    ASSERT_NE(field, nullptr);
    const size_t size = FieldSizeOf(descriptor->size_type);
    std::memset(field, 0, size);
    std::memcpy(field, name, std::min(std::strlen(name), size));
    ASSERT_GE(AddStamp(context_), 0);
  }
  std::vector<uint8_t> DevmodeBytes() const {
    return {context_->devmode, context_->devmode + kContextSnapshotBytes};
  }
};

// The head entry is the handle's own stamp slot, named by the language
// module.
TEST_F(CapsStampListTest, WithoutStampsTheListHoldsTheNamedHeadAlone) {
  ASSERT_EQ(GetStampCount(context_), 0);
  std::array<int32_t, 2> ids{-9, -9};
  EXPECT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, nullptr), 1);
  EXPECT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, ids.data()), 1);
  EXPECT_EQ(ids, (std::array<int32_t, 2>{256, -9}));
  std::vector<char> names(2 * 64, 'x');
  EXPECT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, nullptr), 1);
  EXPECT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, names.data()), 1);
  EXPECT_STREQ(names.data(), "Application stamp");
  EXPECT_EQ(names[64], 'x');
}

// A stamp section that lacks keys the stamp items name (as the sheet
// stores a text stamp: without the secure pattern's keys) loads all it
// holds, though its load answers 0: the stamp is listed with its name. A
// stamp whose section is gone is still left unnamed.
TEST_F(CapsStampListTest, AStampSectionWithoutSomeKeysIsNamedAndAMissingOneIsNot) {
  AddNamedStamp(1, "DRAFT");
  AddNamedStamp(1, "URGENT");
  WCHAR section[48] = {};
  FormatStampKey(section, 0, 0, context_);
  for (const char16_t* key : {u"wdmWmLinePitch", u"wdmWmTextPattern", u"wdmWmSecretPattern"}) {
    ASSERT_TRUE(WriteIniString(section, key, nullptr, GetSettingsIniPath(context_)));
  }
  FormatStampKey(section, 1, 0, context_);
  ASSERT_TRUE(WriteIniString(section, nullptr, nullptr, GetSettingsIniPath(context_)));

  std::vector<char> names(3 * 64, 'x');
  ASSERT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, nullptr), 3);
  ASSERT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, names.data()), 3);
  EXPECT_STREQ(names.data(), "Application stamp");
  EXPECT_STREQ(names.data() + 64, "DRAFT");
  EXPECT_STREQ(names.data() + 128, "");
}

TEST_F(CapsStampListTest, StampsAreListedByIdAndNameAndTheSettingsStay) {
  // An image name longer than its 33-byte item: the stamp keeps what the
  // item holds with its terminator.
  const std::string image(40, 'i');
  AddNamedStamp(1, "Confidential");
  AddNamedStamp(2, image.c_str());
  AddNamedStamp(5, "Unnamed kind");
  SetItemValue(context_, items::tdmWmKind, 1);
  const std::vector<uint8_t> before = DevmodeBytes();

  ASSERT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, nullptr), 4);
  std::vector<int32_t> ids(4, -9);
  ASSERT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, ids.data()), 4);
  EXPECT_EQ(ids[0], 256);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], 0) << i;
  EXPECT_EQ(DevmodeBytes(), before);

  ASSERT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, nullptr), 4);
  std::vector<char> names(4 * 64, 'x');
  ASSERT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, names.data()), 4);
  EXPECT_STREQ(names.data(), "Application stamp");
  EXPECT_STREQ(names.data() + 64, "Confidential");
  EXPECT_EQ(std::string(names.data() + 128), image.substr(0, 32));
  EXPECT_STREQ(names.data() + 192, "");  // a kind without a name
  EXPECT_EQ(DevmodeBytes(), before);
}

TEST_F(CapsStampListTest, AStampAddedBetweenCountAndFillOverflowsNothing) {
  AddNamedStamp(1, "First");
  const int32_t count = ListStoredStampIds(context_, CAP_STAMP_IDS, nullptr);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, nullptr), 2);
  AddNamedStamp(1, "Second");  // another program adds one meanwhile

  std::vector<int32_t> ids(static_cast<size_t>(count) + 1, -9);
  EXPECT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, ids.data()), count);
  EXPECT_EQ(ids.back(), -9);
  std::vector<char> names((static_cast<size_t>(count) + 1) * 64, 'x');
  EXPECT_EQ(ListStoredStampNames(context_, CAP_STAMP_NAMES, names.data()), count);
  EXPECT_STREQ(names.data() + 64, "First");
  EXPECT_EQ(names[static_cast<size_t>(count) * 64], 'x');

  // Asked again, the new count holds.
  EXPECT_EQ(ListStoredStampIds(context_, CAP_STAMP_IDS, nullptr), 3);
}

}  // namespace
}  // namespace tqdx::test
