// The extension-module table of a context: the ten rows, the three
// dispatches with their first-answer rule, the list's life from creation to
// release, and the general dialogs' answer to event 54.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// What the recording callbacks saw: the row that was asked, and the code.
struct Call {
  int row;
  uint32_t code;
  bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
void* g_private_seen = nullptr;

template <int Row, int Answer>
int32_t RecordAction(DriverContext*, uint16_t action, void* private_data) {
  g_calls.push_back({Row, action});
  if (Row == kModuleCoversAndChapters) g_private_seen = private_data;
  return Answer;
}

template <int Row, int Answer>
LONG_PTR RecordItem(DriverContext*, PageDescriptor*, DialogItem*, UINT message, UINT_PTR, LONG_PTR, void*) {
  g_calls.push_back({Row, message});
  return Answer;
}

template <int Row, int Answer>
int32_t RecordEvent(DriverContext*, uint32_t code, void* argument, void*) {
  g_calls.push_back({Row, code});
  if (Answer != 0 && argument != nullptr) *static_cast<int32_t*>(argument) = Answer;
  return Answer;
}

class ExtensionModulesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    g_calls.clear();
    g_private_seen = nullptr;
    context_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    // A zero-filled working DEVMODE with the standard section starts.
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    for (uint32_t section = 1; section <= 3; ++section) {
      context_->devmode[kSectionStartPositions[section - 1]] = static_cast<uint8_t>(kDefaultSectionStarts[section - 1]);
      context_->devmode[kSectionStartPositions[section - 1] + 1] =
          static_cast<uint8_t>(kDefaultSectionStarts[section - 1] >> 8);
    }
  }
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    MachineRootTest::TearDown();
  }

  ExtensionModuleRow* Rows() { return context_->state->extension_modules; }
  // Clears every callback of the context's copy, so a test sees only the
  // modules it installs.
  void ClearCallbacks() {
    for (int i = 0; i < context_->state->extension_module_count; ++i) {
      Rows()[i].action = nullptr;
      Rows()[i].item = nullptr;
      Rows()[i].event = nullptr;
    }
  }

  DriverContext* context_ = nullptr;
};

TEST_F(ExtensionModulesTest, TheTableHasTenRowsInOrderAndEachContextGetsItsOwnCopy) {
  int32_t count = 0;
  const ExtensionModule* table = GetExtensionModuleTable(&count);
  ASSERT_EQ(count, 10);
  const char* names[10] = {"presets",           "stamps and fonts",    "colour profiles",       "custom paper sizes",
                           "covers and chapters", "installable options", "TrueType substitution", "settings summary",
                           "administrator locks", "general dialogs"};
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(table[i].id, i);
    EXPECT_EQ(std::string(table[i].name), names[i]);
    EXPECT_EQ(table[i].private_data_size, i == kModuleCoversAndChapters ? 8u : 0u) << i;
    EXPECT_EQ(table[i].private_data, nullptr);
    // The common rows serve every DLL: no page, so no item callback.
    EXPECT_EQ(table[i].item, nullptr) << i;
  }

  ASSERT_EQ(context_->state->extension_module_count, 10);
  ASSERT_NE(Rows(), nullptr);
  for (int i = 0; i < 10; ++i) {
    if (i == kModuleCoversAndChapters) {
      ASSERT_NE(Rows()[i].private_data, nullptr);
      const auto* block = static_cast<const uint8_t*>(Rows()[i].private_data);
      for (int b = 0; b < 8; ++b) EXPECT_EQ(block[b], 0);
    } else {
      EXPECT_EQ(Rows()[i].private_data, nullptr) << i;
    }
  }
}

// Rows 0 and 1 have no callback of the kind, row 2 answers 0, row 4 (the
// one with a private block) answers, row 6 would answer too but is never
// asked.
TEST_F(ExtensionModulesTest, EveryDispatchStopsAtTheFirstAnswerAndSkipsEmptyCallbacks) {
  ClearCallbacks();
  Rows()[2].action = RecordAction<2, 0>;
  Rows()[4].action = RecordAction<4, 1>;
  Rows()[6].action = RecordAction<6, 1>;
  Rows()[2].item = RecordItem<2, 0>;
  Rows()[4].item = RecordItem<4, 7>;
  Rows()[6].item = RecordItem<6, 1>;
  Rows()[2].event = RecordEvent<2, 0>;
  Rows()[4].event = RecordEvent<4, 5>;
  Rows()[6].event = RecordEvent<6, 9>;
  const std::vector<Call> expected_rows_2_and_4 = {{2, 326}, {4, 326}};

  EXPECT_EQ(DispatchModuleAction(context_, 326), 10);
  EXPECT_EQ(g_calls, expected_rows_2_and_4);
  EXPECT_EQ(g_private_seen, Rows()[4].private_data);

  g_calls.clear();
  EXPECT_EQ(BroadcastEventIndexed(context_, 326), 10);
  EXPECT_EQ(g_calls, expected_rows_2_and_4);

  g_calls.clear();
  EXPECT_EQ(PreTranslateDialogMessage(context_, nullptr, nullptr, 326, 0, 0), 7);
  EXPECT_EQ(g_calls, expected_rows_2_and_4);

  g_calls.clear();
  int32_t answer = -1;
  EXPECT_EQ(BroadcastEvent(context_, 326, &answer), 10);
  EXPECT_EQ(g_calls, expected_rows_2_and_4);
  EXPECT_EQ(answer, 5);

  // When nobody answers every row with a callback is asked, and the
  // caller's record keeps its value.
  Rows()[4].event = RecordEvent<4, 0>;
  Rows()[6].event = RecordEvent<6, 0>;
  g_calls.clear();
  answer = -1;
  BroadcastEvent(context_, 40, &answer);
  EXPECT_EQ(g_calls, (std::vector<Call>{{2, 40}, {4, 40}, {6, 40}}));
  EXPECT_EQ(answer, -1);
  g_calls.clear();
  Rows()[4].item = RecordItem<4, 0>;
  Rows()[6].item = RecordItem<6, 0>;
  EXPECT_EQ(PreTranslateDialogMessage(context_, nullptr, nullptr, 1, 0, 0), 0);
  EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(ExtensionModulesTest, WithoutAListNothingIsAskedAndCreationStillSucceeds) {
  EXPECT_EQ(DispatchModuleAction(nullptr, 1), 0);
  EXPECT_EQ(BroadcastEvent(nullptr, 54, nullptr), 0);
  EXPECT_EQ(PreTranslateDialogMessage(nullptr, nullptr, nullptr, 1, 0, 0), 0);

  // The rows, or module 4's private block, cannot be allocated: the context
  // works without a list and nothing leaks.
  for (int successes : {0, 1}) {
    FreeExtensionCallbacks(context_);
    const long before = standin::LiveHeapBlocks();
    standin::InjectAllocationFailure(successes, 1);
    EXPECT_TRUE(LoadExtensionCallbacks(context_));
    standin::InjectAllocationFailure(-1);
    EXPECT_EQ(context_->state->extension_modules, nullptr) << successes;
    EXPECT_EQ(context_->state->extension_module_count, 0);
    EXPECT_EQ(standin::LiveHeapBlocks(), before) << successes;
    int32_t answer = 0;
    EXPECT_EQ(BroadcastEvent(context_, kEventDefaultOutputPaper, &answer), 0);
    EXPECT_EQ(answer, 0);
  }
}

TEST_F(ExtensionModulesTest, ReleaseBroadcastsEventTwoAndFreesTheListAndTheFeaturePageData) {
  ClearCallbacks();
  Rows()[3].event = RecordEvent<3, 0>;
  context_->state->feature_page_data = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 32);
  context_->state->feature_page_count = 2;
  const long before = standin::LiveHeapBlocks();

  FreeExtensionCallbacks(context_);
  EXPECT_EQ(g_calls, (std::vector<Call>{{3, kEventContextFreed}}));
  EXPECT_EQ(context_->state->extension_modules, nullptr);
  EXPECT_EQ(context_->state->extension_module_count, 0);
  EXPECT_EQ(context_->state->feature_page_data, nullptr);
  EXPECT_EQ(context_->state->feature_page_count, 0);
  // The feature-page data, module 4's block and the rows.
  EXPECT_EQ(standin::LiveHeapBlocks(), before - 3);

  // A second release finds no list and asks nobody.
  g_calls.clear();
  FreeExtensionCallbacks(context_);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_TRUE(LoadExtensionCallbacks(context_));
  EXPECT_EQ(context_->state->extension_module_count, 10);
}

TEST_F(ExtensionModulesTest, GeneralDialogsAnswerEvent54ByThePaperFitType) {
  const struct {
    uint8_t fit;
    int32_t answer;
    int32_t default_paper;  // metric defaults: A4 = 9 for the smaller paper, else A3 = 8
  } cases[] = {{0, 2, 8}, {1, 2, 8}, {2, 1, 9}, {3, 2, 8}, {4, 1, 9}, {5, 2, 8}, {255, 2, 8}};
  for (const auto& c : cases) {
    SetItemValue(context_, items::tdmPaperFitType, c.fit);
    int32_t answer = 0;
    BroadcastEvent(context_, kEventDefaultOutputPaper, &answer);
    EXPECT_EQ(answer, c.answer) << int(c.fit);
    EXPECT_EQ(GetDefaultOutputPaper(context_), c.default_paper) << int(c.fit);
  }

  // Other events, and event 54 without a record, are not answered.
  int32_t answer = 0;
  EXPECT_EQ(GeneralDialogEventHook(context_, 53, &answer, nullptr), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(GeneralDialogEventHook(context_, kEventDefaultOutputPaper, nullptr, nullptr), 0);
}

// A module ahead of the general dialogs that answers first decides the
// default output paper.
TEST_F(ExtensionModulesTest, AnEarlierModuleAnsweringEvent54WinsOverTheGeneralDialogs) {
  SetItemValue(context_, items::tdmPaperFitType, 2);
  Rows()[0].event = RecordEvent<0, 2>;
  EXPECT_EQ(GetDefaultOutputPaper(context_), 8);
  EXPECT_EQ(g_calls, (std::vector<Call>{{0, kEventDefaultOutputPaper}}));
}

// A DLL's own rows reach the contexts created after it installs them; the
// contexts created before keep their copy, and null brings the common rows
// back.
TEST_F(ExtensionModulesTest, AnInstalledTableServesTheContextsCreatedAfterIt) {
  static ExtensionModule own[kExtensionModuleCount];
  for (int i = 0; i < kExtensionModuleCount; ++i) own[i] = GetCommonExtensionModuleTable()[i];
  own[kModuleSettingsSummary].item = RecordItem<kModuleSettingsSummary, 1>;
  InstallExtensionModuleTable(own);
  DriverContext* later = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  InstallExtensionModuleTable(nullptr);
  ASSERT_NE(later, nullptr);

  EXPECT_EQ(PreTranslateDialogMessage(later, nullptr, nullptr, WM_PAINT, 0, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<Call>{{kModuleSettingsSummary, WM_PAINT}}));
  g_calls.clear();
  EXPECT_EQ(PreTranslateDialogMessage(context_, nullptr, nullptr, WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(GetExtensionModuleTable(nullptr), GetCommonExtensionModuleTable());
  DestroyDriverContext(later, kReleaseFree);
}

}  // namespace

