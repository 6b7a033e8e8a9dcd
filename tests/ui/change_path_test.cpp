// The control change path over the model's own rules: which alert answers
// keep a change and which take it back, the answer's actions, the order of
// the Transact list and the built-in action, the pending-alert guard, the
// preset number that follows the rules, and a numeric edit's alert that is
// decided only when the page shows it.
#include "code64/ui64/sheet/change_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

using standin::ui::Click;
using standin::ui::MessageBoxes;

constexpr uint16_t kPage = 1002;
constexpr uint16_t kMediaList = 2009;
constexpr uint16_t kScaleEdit = 3001;
constexpr uint16_t kResolutionEdit = 3002;
constexpr uint16_t kMethodList = 3003;
constexpr uint16_t kPaperList = 3004;
constexpr uint16_t kCopiesEdit = 3005;
constexpr uint16_t kModuleAction = 250;

// Message symbols of the model's alerts.
constexpr WPARAM kColourMediaMessage = 422;
constexpr WPARAM kScaleMessage = 409;
constexpr WPARAM kResolutionMessage = 423;
constexpr WPARAM kPinMessage = 420;

class ChangePathTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    UseModelPage(context_);
  }

  // One page with a control on each item whose rules the tests use.
  static void UseModelPage(DriverContext* context) {
    UsePages(context, {{kPage,
                        {Control(kMediaList, kTypeChoiceCombo, items::tdmMediaType),
                         Control(kScaleEdit, kTypeNumericEdit, items::dmScale),
                         Control(kResolutionEdit, kTypeChoiceCombo, items::tdmDstResolutionW),
                         Control(kMethodList, kTypeChoiceCombo, items::tdmPrnMethod),
                         Control(kPaperList, kTypeChoiceCombo, items::dmPaperSize, kModuleAction),
                         Control(kCopiesEdit, kTypeNumericEdit, items::dmCopies, kModuleAction)},
                        kPageDocumentSheet | kPagePresetEdit}});
    BindPages(context);
  }

  DialogItem* Item(uint16_t id) { return ControlOf(ThePage(), id); }
  PageDescriptor* ThePage() { return Page(kPage); }
};

TEST_F(ChangePathTest, AnAlertAnswerKeepsOrTakesBackTheChangeAndRunsTheAnswersActions) {
  // Each alert of the model with the answers it gets: an informational
  // OK/Cancel box keeps the change on OK only, a Yes/No box always takes
  // the user's change back (the answer's actions then set the values it
  // stands for), an OK box with a stop or warning icon takes it back.
  struct Case {
    const char* what;
    uint16_t control;
    ItemNumber item;
    ItemValue old_value;
    ItemValue new_value;
    int answer;  // button clicked; 0 = the box's default button
    int refused;
    ItemValue final_value;
    WPARAM message;
  };
  const Case cases[] = {
      {"resolution note, OK", kResolutionEdit, items::tdmDstResolutionW, UiValue("TDMDSTRESOLUTIONW_3"),
       UiValue("TDMDSTRESOLUTIONW_4"), IDOK, 0, UiValue("TDMDSTRESOLUTIONW_4"), 0},
      {"resolution note, Cancel", kResolutionEdit, items::tdmDstResolutionW, UiValue("TDMDSTRESOLUTIONW_3"),
       UiValue("TDMDSTRESOLUTIONW_4"), IDCANCEL, 1, UiValue("TDMDSTRESOLUTIONW_3"), kResolutionMessage},
      {"colour on mono media, Yes", kMediaList, items::tdmMediaType, UiValue("TDMMEDIATYPE_276"),
       UiValue("TDMMEDIATYPE_2"), IDYES, 1, UiValue("TDMMEDIATYPE_276"), kColourMediaMessage},
      {"colour on mono media, No", kMediaList, items::tdmMediaType, UiValue("TDMMEDIATYPE_276"),
       UiValue("TDMMEDIATYPE_2"), IDNO, 1, UiValue("TDMMEDIATYPE_1"), kColourMediaMessage},
      {"secure print without a PIN, Cancel", kMethodList, items::tdmPrnMethod, UiValue("TDMPRNMETHOD_NORMAL"),
       UiValue("TDMPRNMETHOD_SECURITY"), IDCANCEL, 1, UiValue("TDMPRNMETHOD_NORMAL"), kPinMessage},
      {"secure print without a PIN, OK", kMethodList, items::tdmPrnMethod, UiValue("TDMPRNMETHOD_NORMAL"),
       UiValue("TDMPRNMETHOD_SECURITY"), IDOK, 0, UiValue("TDMPRNMETHOD_SECURITY"), 0},
      {"scale out of range (stop), its OK resets the scale", kScaleEdit, items::dmScale, 80, 500, 0, 1, 100,
       kScaleMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapped(items::tdmColorMode, UiValue("TDMCOLORMODE_1"));
    SetMapped(c.item, c.old_value);
    Heard() = ModuleLog{};
    if (c.answer != 0) Click(standin::ui::Control(c.answer));
    const size_t boxes = Boxes();

    EXPECT_EQ(ChangeControlValue(context_, ThePage(), Item(c.control), c.new_value), c.refused);

    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(GetMapped(c.item), c.final_value);
    const bool taken_back = c.refused != 0;
    EXPECT_EQ(Heard().EventsOf(42), taken_back ? 1 : 0);
    if (taken_back) {
      EXPECT_EQ(Heard().refusals, std::vector<WPARAM>{c.message});
    } else {
      EXPECT_TRUE(Heard().refusals.empty());
    }
  }
  // Yes of the colour alert turned the colour off instead.
  SetMapped(items::tdmColorMode, UiValue("TDMCOLORMODE_1"));
  SetMapped(items::tdmMediaType, UiValue("TDMMEDIATYPE_276"));
  Click(standin::ui::Control(IDYES));
  ChangeControlValue(context_, ThePage(), Item(kMediaList), UiValue("TDMMEDIATYPE_2"));
  EXPECT_EQ(GetMapped(items::tdmColorMode), UiValue("TDMCOLORMODE_2"));
}

// The same alert of a model description with another icon.
class AlertIconTest : public ChangePathTest {
 protected:
  // A printer whose description makes secure print's question without a PIN
  // an OK box with the icon.
  DriverContext* ContextWithPinIcon(const std::string& icon) {
    std::ifstream in(tqdx::test::ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    const std::string from = "PinMissing ZKP_Notice03Message MB_ICONQUESTION MB_OKCANCEL";
    const size_t at = description.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return nullptr;
    description.replace(at, from.size(), "PinMissing ZKP_Notice03Message " + icon + " MB_OK");
    const std::string path = root() + "/pin_" + icon + ".TDD";
    std::ofstream(path, std::ios::binary) << description;
    const std::u16string name = u"Pin " + std::u16string(icon.begin(), icon.end());
    // Each description has a file name of its own, so that no compiled
    // image of another is taken for it.
    const std::u16string file = u"PIN" + std::u16string(1, static_cast<char16_t>(u'A' + descriptions_++)) + u".TDD";
    HANDLE printer = tqdx::testkit::InstallPrinterWithDescription(name, name + u" Driver", file, path);
    EXPECT_NE(printer, nullptr);
    if (printer == nullptr) return nullptr;
    DriverContext* context = Open(printer);
    if (context != nullptr) UseModelPage(context);
    return context;
  }

 private:
  int descriptions_ = 0;
};

TEST_F(AlertIconTest, AnOkAlertKeepsTheChangeOnlyWithTheInformationIcon) {
  struct Case {
    const char* icon;
    int refused;
  };
  const Case cases[] = {{"MB_ICONINFORMATION", 0}, {"MB_ICONEXCLAMATION", 1}, {"MB_ICONSTOP", 1}, {"NULL", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    DriverContext* context = ContextWithPinIcon(c.icon);
    ASSERT_NE(context, nullptr);
    SetItemValueMapped(context, items::tdmPrnMethod, UiValue("TDMPRNMETHOD_NORMAL"));
    // A preset is chosen and nothing counts as changed yet.
    SetItemValueMapped(context, items::tdmPresetNo, 120);
    ClearItemChangedBits(context);
    const uint64_t state = FindItem(context, items::tdmPrnMethod)->state;
    const size_t boxes = Boxes();

    PageDescriptor* page = FindDialogPage(context, kPage);
    EXPECT_EQ(ChangeControlValue(context, page, ControlOf(page, kMethodList), UiValue("TDMPRNMETHOD_SECURITY")),
              c.refused);

    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(GetItemValueMapped(context, items::tdmPrnMethod),
              c.refused != 0 ? UiValue("TDMPRNMETHOD_NORMAL") : UiValue("TDMPRNMETHOD_SECURITY"));
    // A refused change leaves nothing behind that a refresh would take for
    // a hand change; the chosen preset stays.
    if (c.refused != 0) {
      EXPECT_EQ(FindItem(context, items::tdmPrnMethod)->state, state);
    }
    EXPECT_EQ(GetItemValueMapped(context, items::tdmPresetNo), 120u);
  }
}

TEST_F(ChangePathTest, WithoutAnAlertTheTransactListRunsBeforeTheBuiltInAction) {
  SetMapped(items::dmPaperSize, UiValue("DMPAPERSIZE_9"));
  SetMapped(items::tdmMediaType, UiValue("TDMMEDIATYPE_1"));
  ItemValue media_at_action = 0;
  Heard().on_action = [&](DriverContext* context, uint16_t action) {
    if (action == kModuleAction) media_at_action = GetItemValueMapped(context, items::tdmMediaType);
  };
  // Event 47's record: {page, node}.
  struct BeforeTransact {
    PageDescriptor* page;
    const ItemNode* node;
  };
  const ItemNode* node_heard = nullptr;
  Heard().on_event = [&](DriverContext*, uint32_t code, void* record) {
    if (code == 47) node_heard = static_cast<const BeforeTransact*>(record)->node;
  };
  const size_t boxes = Boxes();

  // An envelope assigns the envelope feed (media 276) before the action.
  EXPECT_EQ(ChangeControlValue(context_, ThePage(), Item(kPaperList), UiValue("DMPAPERSIZE_20")), 0);

  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(media_at_action, UiValue("TDMMEDIATYPE_276"));
  EXPECT_EQ(node_heard, Item(kPaperList)->node);
  const std::vector<std::string> order{"event 47", "action 250"};
  std::vector<std::string> seen;
  for (const std::string& each : Heard().sequence) {
    if (each == "event 47" || each == "action 250") seen.push_back(each);
  }
  EXPECT_EQ(seen, order);
}

TEST_F(ChangePathTest, ANodeWhoseDialogIsStillUpDoesNotRunItsRulesAgain) {
  const ItemNode* paper = Item(kPaperList)->node;
  const ItemNode* copies = Item(kCopiesEdit)->node;
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(copies, nullptr);
  SheetEngineState& engine = context_->state->engine;
  engine.pending_alert = 1;
  engine.pending_alert_node = paper;

  EXPECT_EQ(ApplyControlRules(context_, ThePage(), paper, kModuleAction), 0);
  EXPECT_TRUE(Heard().sequence.empty());
  EXPECT_EQ(ApplyControlRules(context_, ThePage(), copies, kModuleAction), 0);
  EXPECT_EQ(Heard().actions, std::vector<uint16_t>{kModuleAction});

  // The guard lives until a message that ends a dialog.
  NMHDR apply{nullptr, 0, PSN_APPLY};
  NMHDR active{nullptr, 0, PSN_SETACTIVE};
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool clears;
  };
  const Case cases[] = {
      {"a control's command", WM_COMMAND, 3001, 0, false},
      {"page activated", WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active), false},
      {"notification without header", WM_NOTIFY, 0, 0, false},
      {"paint", WM_PAINT, 0, 0, false},
      {"OK", WM_COMMAND, IDOK, 0, true},
      {"Cancel", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, true},
      {"Yes", WM_COMMAND, IDYES, 0, true},
      {"No", WM_COMMAND, IDNO, 0, true},
      {"Close", WM_COMMAND, IDCLOSE, 0, true},
      {"apply", WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.pending_alert = 1;
    engine.pending_alert_node = paper;
    ResetPendingAlert(context_, c.message, c.wparam, c.lparam, 0);
    EXPECT_EQ(engine.pending_alert, c.clears ? 0 : 1);
    EXPECT_EQ(engine.pending_alert_node, c.clears ? nullptr : paper);
  }
}

TEST_F(ChangePathTest, PresetNumberMovedByTheRulesClearsTheNameAndCommentAtCurrentSettings) {
  SetMapped(items::tdmPresetNo, 119);
  ASSERT_TRUE(SetItemText(context_, FindItem(context_, items::wdmPresetName), u"Office"));
  ASSERT_TRUE(SetItemText(context_, FindItem(context_, items::wdmPresetComment), u"Weekly reports"));
  Heard().on_action = [](DriverContext* context, uint16_t action) {
    if (action == kModuleAction) SetItemValueMapped(context, items::tdmPresetNo, 118);
  };

  EXPECT_EQ(ChangeControlValue(context_, ThePage(), Item(kCopiesEdit), 3), 0);

  EXPECT_EQ(GetMapped(items::tdmPresetNo), 118u);
  WCHAR text[600] = {};
  ASSERT_TRUE(GetItemText(context_, FindItem(context_, items::wdmPresetName), text));
  EXPECT_EQ(std::u16string(text), u"");
  ASSERT_TRUE(GetItemText(context_, FindItem(context_, items::wdmPresetComment), text));
  EXPECT_EQ(std::u16string(text), u"");

  // Without a move the name stays.
  ASSERT_TRUE(SetItemText(context_, FindItem(context_, items::wdmPresetName), u"Office"));
  Heard().on_action = nullptr;
  EXPECT_EQ(ChangeControlValue(context_, ThePage(), Item(kCopiesEdit), 4), 0);
  ASSERT_TRUE(GetItemText(context_, FindItem(context_, items::wdmPresetName), text));
  EXPECT_EQ(std::u16string(text), u"Office");
}

TEST_F(ChangePathTest, BuiltInFunctionsRunHereAndEveryOtherNumberGoesToTheModules) {
  struct Case {
    uint16_t number;
    bool offered;
    bool clear_dialog_bit;
  };
  const Case cases[] = {{0, true, false}, {2, false, true}, {326, true, false}, {1, false, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Heard() = ModuleLog{};
    ClearPendingEvents(context_, 0x10000000);
    RunRuleAction(context_, c.number);
    EXPECT_EQ(Heard().actions, c.offered ? std::vector<uint16_t>{c.number} : std::vector<uint16_t>{});
    EXPECT_EQ((GetPendingEvents(context_) & 0x10000000) != 0, c.clear_dialog_bit);
  }
  RunRuleAction(nullptr, 0);

  // The rules reach the same runner through item wdmBuiltInFunc.
  RuleActionHandler before = GetRuleActionHandler();
  RegisterRuleActionRunner();
  EXPECT_EQ(GetRuleActionHandler(), &RunRuleAction);
  SetRuleActionHandler(before);
}

// A numeric edit on a real page: its alert waits for the page, and the
// answer the user gives decides the change.
class NumericEditAlertTest : public ChangePathTest {
 protected:
  void SetUp() override {
    ChangePathTest::SetUp();
    if (HasFatalFailure()) return;
    standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, u"Page");
    builder.Control(0x81, u"", kResolutionEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 10, 60, 12)
        .Control(0x81, u"", kCopiesEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 30, 60, 12)
        .Control(0x80, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 100, 70, 40, 14);
    // The resolution control is a numeric edit here.
    Item(kResolutionEdit)->control_type = kTypeNumericEdit;
    page_ = OpenPage(kPage, builder.Extended());
    ASSERT_NE(page_, nullptr);
    ASSERT_TRUE(IsWindowEnabled(page_));
    edit_ = GetDlgItem(page_, kResolutionEdit);
    ASSERT_NE(edit_, nullptr);
  }

  bool AlertWaiting() {
    MSG message{};
    return PeekMessageW(&message, page_, kMessageNumericAlert, kMessageNumericAlert, PM_NOREMOVE) != FALSE;
  }

  HWND page_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(NumericEditAlertTest, TheChangeIsDecidedByTheAnswerGivenWhenThePageShowsTheAlert) {
  struct Case {
    const char* what;
    int answer;  // 0: the box's default button (OK)
    ItemValue final_value;
    bool taken_back;
  };
  const ItemValue before = UiValue("TDMDSTRESOLUTIONW_3");
  const ItemValue typed = UiValue("TDMDSTRESOLUTIONW_4");
  const Case cases[] = {
      {"OK keeps the typed value", 0, typed, false},
      {"Cancel restores the value the edit had when it got the focus", IDCANCEL, before, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapped(items::tdmDstResolutionW, before);
    SetFocus(GetDlgItem(page_, kCopiesEdit));
    SetFocus(edit_);
    Heard() = ModuleLog{};
    // The edit stores what is typed at once, and runs the rules without a
    // value when it loses the focus.
    SetMapped(items::tdmDstResolutionW, typed);
    const size_t boxes = Boxes();
    EXPECT_EQ(ApplyControlChange(context_, ThePage(), Item(kResolutionEdit), 0, 0), 0);

    // Nothing is decided before the page shows the alert.
    EXPECT_TRUE(AlertWaiting());
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(GetMapped(items::tdmDstResolutionW), typed);
    EXPECT_TRUE(Heard().refusals.empty());

    if (c.answer != 0) Click(standin::ui::Control(c.answer));
    standin::ui::DispatchPending();

    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(MessageBoxes().back().type & 0xF, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(GetMapped(items::tdmDstResolutionW), c.final_value);
    EXPECT_EQ(Heard().EventsOf(42), c.taken_back ? 1 : 0);
    EXPECT_EQ(Heard().refusals, c.taken_back ? std::vector<WPARAM>{kResolutionMessage} : std::vector<WPARAM>{});
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_EQ(context_->state->engine.numeric_alert.alert, nullptr);
  }
}

TEST_F(NumericEditAlertTest, OnlyTheAlertTheContextWaitsForIsShown) {
  const size_t boxes = Boxes();
  SetMapped(items::tdmDstResolutionW, UiValue("TDMDSTRESOLUTIONW_4"));
  // A message that names an alert nobody posted is not followed.
  SendMessageW(page_, kMessageNumericAlert, kResolutionEdit, 0x1000);
  SendMessageW(page_, kMessageNumericAlert, 4242, 0x1000);
  EXPECT_EQ(Boxes(), boxes);

  // The posted alert is shown once, however often the message comes.
  EXPECT_EQ(ApplyControlChange(context_, ThePage(), Item(kResolutionEdit), 0, 0), 0);
  const NumericEditAlert pending = context_->state->engine.numeric_alert;
  ASSERT_NE(pending.alert, nullptr);
  standin::ui::DispatchPending();
  SendMessageW(page_, kMessageNumericAlert, kResolutionEdit, reinterpret_cast<LPARAM>(pending.alert));
  EXPECT_EQ(Boxes(), boxes + 1);
}

}  // namespace
}  // namespace tqdx::test
