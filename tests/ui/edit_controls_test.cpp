// Text, password and numeric edits over a description whose nodes give the
// edits their records: the number reader, typing limits and password
// characters, texts cut to what their item holds, line breaks and blanks,
// numbers shown with scale and unit, typed numbers that are stored or
// taken back, and the commit when a numeric edit is left.
#include "code64/ui64/sheet/edit_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/text_convert.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kPage = 1024;
constexpr uint16_t kOwnerEdit = 3101;       // tdmOwnerName: String 16
constexpr uint16_t kPinEdit = 3102;         // tdmJOBPassword: String 8, password
constexpr uint16_t kPinAsPassword = 3103;   // type 62 over a record without the password flag
constexpr uint16_t kBillingEdit = 3104;     // wdmBillingCode: String 300, path limit
constexpr uint16_t kBillingNoLimit = 3105;  // the same without the path limit
constexpr uint16_t kPresetNameEdit = 3106;  // wdmPresetName: no record, 37 bytes
constexpr uint16_t kFormNameEdit = 3107;    // dmFormName: no record, wide, 64 bytes
constexpr uint16_t kCopiesEdit = 3110;      // dmCopies: 1..999
constexpr uint16_t kScaleEdit = 3111;       // dmScale: 25..400, alert outside
constexpr uint16_t kBrightnessEdit = 3112;  // tdmBrightness: -5.0..5.0 "mm", 4 characters
constexpr uint16_t kShiftEdit = 3113;       // tdmShiftMarginX: a length, 0..2362 (the model's 50 mm)
constexpr uint16_t kAdjustEdit = 3114;      // tdmAjstPosVer: a signed length
constexpr uint16_t kOffsetEdit = 3115;      // tdmSrcXOffset: a 32-bit length, no record
constexpr uint16_t kUnitEdit = 3116;        // tdmDspUnit: unsigned 8-bit
constexpr uint16_t kTextAsNumber = 3117;    // tdmOwnerName under a numeric edit

constexpr WPARAM kBackspace = 8;

class EditControlsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    context_ = OpenWithEditRecords();
    ASSERT_NE(context_, nullptr);
    UsePages({{kPage,
               {Control(kOwnerEdit, kTypeEdit, items::tdmOwnerName),
                Control(kPinEdit, kTypeEdit, items::tdmJOBPassword),
                Control(kPinAsPassword, kTypePasswordEdit, items::tdmOwnerName),
                Control(kBillingEdit, kTypeEdit, items::wdmBillingCode, 0, kDialogItemPathLimit),
                Control(kBillingNoLimit, kTypeEdit, items::wdmBillingCode),
                Control(kPresetNameEdit, kTypeEdit, items::wdmPresetName),
                Control(kFormNameEdit, kTypeEdit, items::dmFormName),
                Control(kCopiesEdit, kTypeNumericEdit, items::dmCopies),
                Control(kScaleEdit, kTypeNumericEdit, items::dmScale),
                Control(kBrightnessEdit, kTypeNumericEdit, items::tdmBrightness),
                Control(kShiftEdit, kTypeNumericEdit, items::tdmShiftMarginX, 0, kDialogItemLength),
                Control(kAdjustEdit, kTypeNumericEdit, items::tdmAjstPosVer, 0, kDialogItemLength),
                Control(kOffsetEdit, kTypeNumericEdit, items::tdmSrcXOffset, 0, kDialogItemLength),
                Control(kUnitEdit, kTypeNumericEdit, items::tdmDspUnit),
                Control(kTextAsNumber, kTypeNumericEdit, items::tdmOwnerName)},
               kPageDocumentSheet}});
    BindPages(context_);
    page_ = Page(kPage);
    window_ = OpenPage(page_);
    ASSERT_NE(window_, nullptr);
    MakeCurrent(page_);
    UseInches(false);
  }

  void TearDown() override {
    standin::SetAnsiCodePage(1252);
    SheetTest::TearDown();
  }

  // The model's description with records for the edits the tests use.
  DriverContext* OpenWithEditRecords() {
    std::ifstream in(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    // The shipped brightness node (a plain range) gives way to the one
    // below, which adds a display scale and a unit.
    const size_t shipped = description.find("*OpenUI *ZKP_tdmBrightness:");
    if (shipped != std::string::npos) {
      const size_t shipped_end = description.find("*CloseUI\r\n", shipped);
      EXPECT_NE(shipped_end, std::string::npos);
      if (shipped_end != std::string::npos) description.erase(shipped, shipped_end + 10 - shipped);
    }
    const size_t scale = description.find("*OpenUI *ZKP_dmScale: Numeric");
    // The description's lines end in CR LF.
    const std::string close = "*CloseUI\r\n";
    const size_t end = description.find(close, scale);
    EXPECT_NE(end, std::string::npos);
    if (end == std::string::npos) return nullptr;
    description.insert(end + close.size(),
                       "*OpenUI *ZKP_tdmAjstPosVer: Numeric\r\n*NumericValue: 0 \"0 0 -1200 1200 0 0 1 1\"\r\n"
                       "*CloseUI\r\n"
                       "*OpenUI *ZKP_tdmBrightness: Numeric\r\n*NumericValue: 153 \"4 0 -50 50 10 0 1 1\"\r\n"
                       "*CloseUI\r\n"
                       "*OpenUI *ZKP_wdmBillingCode: String\r\n*StringValue: 300 MultiByte\r\n*CloseUI\r\n");
    // The model's own billing-code node (32 characters) gives way to the
    // longer one above.
    const std::string billing =
        "*OpenUI *ZKP_wdmBillingCode: String | TypeUnknown\r\n*StringValue: 32 ASCII\r\n*CloseUI\r\n";
    const size_t own = description.find(billing);
    EXPECT_NE(own, std::string::npos);
    if (own != std::string::npos) description.erase(own, billing.size());
    const std::string path = root() + "/edits.TDD";
    std::ofstream(path, std::ios::binary) << description;
    HANDLE printer = tqdx::testkit::InstallPrinterWithDescription(u"Edit Printer", u"Edit Driver", u"EDITS.TDD", path);
    EXPECT_NE(printer, nullptr);
    return printer != nullptr ? Open(printer) : nullptr;
  }

  DialogItem* Item(uint16_t id) { return ControlOf(page_, id); }
  HWND Window(uint16_t id) { return Item(id)->window; }

  // The display unit: millimetres (0) or inches (1).
  void UseInches(bool inch) { Set(items::tdmDspUnit, inch ? 1 : 0); }

  static std::u16string Text(HWND window) {
    WCHAR buffer[1100] = {};
    GetWindowTextW(window, buffer, 1100);
    return buffer;
  }
  void Type(uint16_t id, const std::u16string& text) { SetWindowTextW(Window(id), text.c_str()); }

  LONG_PTR Command(uint16_t id, WORD code) {
    return DispatchTo(id, code, OnNumericEditCommand);
  }
  LONG_PTR TextCommand(uint16_t id, WORD code) { return DispatchTo(id, code, OnTextEditCommand); }
  // The focus moves from the edit to its page.
  LONG_PTR Leave(uint16_t id) {
    return OnNumericEditMessage(context_, page_, Item(id), WM_KILLFOCUS, reinterpret_cast<WPARAM>(window_), 0);
  }
  void Show(uint16_t id) { ShowNumericEditValue(context_, page_, Item(id)); }

  // Whether a backspace was posted to the edit (and takes it).
  static bool TookBack(HWND edit) {
    bool any = false;
    MSG msg{};
    while (PeekMessageW(&msg, edit, WM_CHAR, WM_CHAR, PM_REMOVE)) any = any || msg.wParam == kBackspace;
    return any;
  }

  std::u16string ItemText(ItemNumber item) {
    WCHAR buffer[300] = {};
    GetItemText(context_, FindItem(context_, item), buffer);
    return buffer;
  }
  int32_t Value(ItemNumber item) { return static_cast<int32_t>(static_cast<uint32_t>(Get(item))); }

  PageDescriptor* page_ = nullptr;
  HWND window_ = nullptr;

 private:
  using Handler = LONG_PTR (*)(DriverContext*, PageDescriptor*, DialogItem*, WPARAM, LPARAM);
  LONG_PTR DispatchTo(uint16_t id, WORD code, Handler handler) {
    return handler(context_, page_, Item(id), MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Window(id)));
  }
};

// ---------------------------------------------------------------- numbers

TEST_F(EditControlsTest, ParseScaledNumberReadsDecimalsOfTheScaleAndRefusesWhatDoesNotFit) {
  struct Case {
    const char16_t* text;
    int32_t scale;
    bool comma;
    int32_t expected;
  };
  const Case cases[] = {
      {u"12.345", 100, false, 1234},   // decimals beyond the scale are cut
      {u"7", 10, false, 70},           // missing decimals are zeros
      {u"12.", 100, false, 1200},
      {u"-0.5", 10, false, -5},
      {u"  x-3 dots", 0, false, -3},   // what comes before the digits is skipped
      {u"letters", 10, false, 0},
      {u"", 10, false, 0},
      {u"12,5", 10, true, 125},        // a comma language reads the comma
      {u"12.5", 10, true, 120},        // and the point ends the number
      {u"12,5", 10, false, 120},
      {u"5", 1000, false, 5000},
      {u"0", 1, false, 0},
      {u"2147483647", 0, false, 2147483647},
      {u"-2147483647", 1, false, -2147483647},
      {u"2147483648", 0, false, 0},    // one beyond the 32-bit range
      {u"21474836470", 0, false, 0},   // eleven digits
      {u"99999999999999999999999", 0, false, 0},
      {u"214748364.8", 10, false, 0},  // the missing decimal makes it overflow
      {u"214748364", 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " scale " +
                 std::to_string(c.scale));
    Set(items::tdmLanguageID, c.comma ? 2 : 1);
    EXPECT_EQ(ParseScaledNumber(c.text, c.scale, context_), c.expected);
  }
  EXPECT_EQ(ParseScaledNumber(nullptr, 10, context_), 0);
}

// ---------------------------------------------------------------- text edits

TEST_F(EditControlsTest, TextEditLimitsAndPasswordCharacterComeFromTheRecordOrTheItem) {
  struct Case {
    uint16_t control;
    LRESULT limit;
    WCHAR password;  // 0: shown as typed
  };
  const Case cases[] = {
      {kOwnerEdit, 16, 0},
      {kPinEdit, 8, u'*'},         // the record asks for a password character
      {kPinAsPassword, 16, u'*'},  // a password edit always hides its text
      {kBillingEdit, 260, 0},      // a path edit takes no more than a path
      {kBillingNoLimit, 300, 0},
      {kPresetNameEdit, 36, 0},    // no record: the 8-bit item's bytes less the terminator
      {kFormNameEdit, 31, 0},      // no record: the wide item's characters less the terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(FillTextEdit(context_, page_, Item(c.control)), 0);
    EXPECT_EQ(SendMessageW(Window(c.control), EM_GETLIMITTEXT, 0, 0), c.limit);
    EXPECT_EQ(SendMessageW(Window(c.control), EM_GETPASSWORDCHAR, 0, 0), static_cast<LRESULT>(c.password));
  }
}

TEST_F(EditControlsTest, ATextIsStoredCutToItsItemWithoutSplittingACharacter) {
  // tdmOwnerName holds 16 bytes and a terminator.
  struct Case {
    const char* what;
    UINT code_page;
    std::u16string typed;
    std::u16string stored;
  };
  const Case cases[] = {
      {"fits", 1252, u"Ann", u"Ann"},
      {"cut at 16 bytes", 1252, u"ABCDEFGHIJKLMNOPQRST", u"ABCDEFGHIJKLMNOP"},
      {"a double-byte character that would end at byte 17 is left out", 932, u"ABCDEFGHIJKLMNO\u3042",
       u"ABCDEFGHIJKLMNO"},
      {"double-byte characters that fit are kept", 932, u"ABCDEFGHIJKLMN\u3042", u"ABCDEFGHIJKLMN\u3042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(standin::SetAnsiCodePage(c.code_page));
    Type(kOwnerEdit, c.typed);
    EXPECT_EQ(TextCommand(kOwnerEdit, EN_CHANGE), 1);
    EXPECT_EQ(ItemText(items::tdmOwnerName), c.stored);
    // The stored text reads back whole: no half character at its end.
    char bytes[17] = {};
    std::memcpy(bytes, GetItemFieldAddress(context_, FindItem(context_, items::tdmOwnerName)), 17);
    WCHAR back[20] = {};
    ConvertAnsiToWide(back, bytes, 20);
    EXPECT_EQ(std::u16string(back), c.stored);
  }
}

TEST_F(EditControlsTest, LeavingATextEditTrimsBlanksUnlessTheControlKeepsThem) {
  Type(kOwnerEdit, u"  Ann Lee  ");
  ASSERT_EQ(TextCommand(kOwnerEdit, EN_CHANGE), 1);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"  Ann Lee  ");
  EXPECT_EQ(TextCommand(kOwnerEdit, EN_KILLFOCUS), 0);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"Ann Lee");
  EXPECT_EQ(Text(Window(kOwnerEdit)), u"Ann Lee");

  Item(kOwnerEdit)->flags |= kDialogItemKeepBlanks;
  Type(kOwnerEdit, u"  Ann  ");
  TextCommand(kOwnerEdit, EN_CHANGE);
  TextCommand(kOwnerEdit, EN_KILLFOCUS);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"  Ann  ");
  EXPECT_EQ(Text(Window(kOwnerEdit)), u"  Ann  ");

  // Commands of other controls' notifications change nothing.
  EXPECT_EQ(TextCommand(kOwnerEdit, EN_SETFOCUS), 0);

  // A text edit bound to a number leaves the number alone.
  Item(kCopiesEdit)->control_type = kTypeEdit;
  Set(items::dmCopies, 7);
  ForgetChanges();
  Type(kCopiesEdit, u"text");
  EXPECT_EQ(TextCommand(kCopiesEdit, EN_CHANGE), 0);
  EXPECT_EQ(TextCommand(kCopiesEdit, EN_KILLFOCUS), 0);
  ShowTextEditValue(context_, page_, Item(kCopiesEdit));
  EXPECT_EQ(Get(items::dmCopies), 7u);
  EXPECT_FALSE(IsChanged(items::dmCopies));
  EXPECT_EQ(Text(Window(kCopiesEdit)), u"text");
}

TEST_F(EditControlsTest, AMultiLineEditKeepsLineBreaksAsBackslashN) {
  // The edit of the owner's name, made multi-line.
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | ES_MULTILINE, 0, 0, 100, 40, window_, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(edit, nullptr);
  Item(kOwnerEdit)->window = edit;
  Type(kOwnerEdit, u"one\r\ntwo");
  EXPECT_EQ(TextCommand(kOwnerEdit, EN_CHANGE), 1);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"one\\ntwo");

  SetItemText(context_, FindItem(context_, items::tdmOwnerName), u"a\\nb\\nc");
  ShowTextEditValue(context_, page_, Item(kOwnerEdit));
  EXPECT_EQ(Text(edit), u"a\r\nb\r\nc");

  // Trimming shows the stored breaks as breaks again.
  Type(kOwnerEdit, u" x\r\ny ");
  TextCommand(kOwnerEdit, EN_KILLFOCUS);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"x\\ny");
  EXPECT_EQ(Text(edit), u"x\r\ny");
}

TEST_F(EditControlsTest, ShowingATextEditFollowsItsItemUnlessAFeaturePageOwnsIt) {
  SetItemText(context_, FindItem(context_, items::tdmOwnerName), u"Stored");
  Type(kOwnerEdit, u"Other");
  EXPECT_EQ(ShowTextEditValue(context_, page_, Item(kOwnerEdit)), 0);
  EXPECT_EQ(Text(Window(kOwnerEdit)), u"Stored");

  // With a refused-value picture record the feature page shows the text.
  static const ExtraRecordKind4 picture = RefusedPictureRecord();
  Item(kOwnerEdit)->extra = &picture;
  Type(kOwnerEdit, u"Other");
  ShowTextEditValue(context_, page_, Item(kOwnerEdit));
  EXPECT_EQ(Text(Window(kOwnerEdit)), u"Other");
}

TEST_F(EditControlsTest, ATypedTextStaysAsTypedAndLeavingItStoresWhatTheItemHoldsInOrder) {
  // tdmOwnerName is 8-bit text of code page 1252: no Cyrillic or Japanese.
  HWND edit = Window(kOwnerEdit);
  struct Case {
    const char* what;
    std::u16string typed;
    std::u16string stored;
    size_t told;
  };
  const Case cases[] = {
      {"a text of the code page", u"Ann", u"Ann", 0},
      {"a Cyrillic letter", u"A\u0414B", u"A?B", 1},
      {"Japanese at the end", u"Test\u65E5\u672C", u"Test??", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(kOwnerEdit, u"");
    TextCommand(kOwnerEdit, EN_CHANGE);
    SetFocus(edit);
    for (const char16_t typed : c.typed) {
      SendMessageW(edit, WM_CHAR, typed, 0);
      // Each change is stored and the edit shown again, as the page does.
      TextCommand(kOwnerEdit, EN_CHANGE);
      ShowTextEditValue(context_, page_, Item(kOwnerEdit));
    }
    EXPECT_EQ(Text(edit), c.typed);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end, c.typed.size()) << "the caret stays after the last character typed";
    EXPECT_EQ(ItemText(items::tdmOwnerName), c.stored);

    const size_t boxes = Boxes();
    TextCommand(kOwnerEdit, EN_KILLFOCUS);
    EXPECT_EQ(ItemText(items::tdmOwnerName), c.stored);
    EXPECT_EQ(Text(edit), c.stored) << "the user sees what is stored";
    EXPECT_EQ(Boxes(), boxes + c.told);
  }
}

// ---------------------------------------------------------------- numeric edits

TEST_F(EditControlsTest, ANumericEditShowsItsValueWithScaleAndUnit) {
  struct Case {
    uint16_t control;
    ItemNumber item;
    int32_t value;
    bool inch;
    std::u16string shown;
  };
  const Case cases[] = {
      {kCopiesEdit, items::dmCopies, 3, false, u"3"},
      {kBrightnessEdit, items::tdmBrightness, -25, false, u"-2.5mm"},
      {kBrightnessEdit, items::tdmBrightness, 40, false, u"4.0mm"},
      {kShiftEdit, items::tdmShiftMarginX, 1200, false, u"25.4"},  // one inch in 0.1 mm
      {kShiftEdit, items::tdmShiftMarginX, 1200, true, u"1.00"},   // and in 0.01 inch
      {kAdjustEdit, items::tdmAjstPosVer, -600, false, u"-12.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    UseInches(c.inch);
    ForgetChanges();
    Set(c.item, static_cast<ItemValue>(static_cast<uint32_t>(c.value)));
    Type(c.control, u"");
    Show(c.control);
    EXPECT_EQ(Text(Window(c.control)), c.shown);
  }
}

TEST_F(EditControlsTest, TypingLimitsLeaveRoomForTheUnitText) {
  struct Case {
    uint16_t control;
    LRESULT limit;
  };
  // The record's characters (6 without a record or a count), and the unit's.
  const Case cases[] = {{kBrightnessEdit, 4 + 2}, {kCopiesEdit, 6}, {kOffsetEdit, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(FillNumericEdit(context_, page_, Item(c.control)), 0);
    EXPECT_EQ(SendMessageW(Window(c.control), EM_GETLIMITTEXT, 0, 0), c.limit);
  }
  // While the unit is typed over, only the number's characters count.
  Type(kBrightnessEdit, u"1.5");
  EXPECT_EQ(Command(kBrightnessEdit, EN_UPDATE), 0);
  EXPECT_EQ(SendMessageW(Window(kBrightnessEdit), EM_GETLIMITTEXT, 0, 0), 4);
  Type(kBrightnessEdit, u"1.5mm");
  Command(kBrightnessEdit, EN_UPDATE);
  EXPECT_EQ(SendMessageW(Window(kBrightnessEdit), EM_GETLIMITTEXT, 0, 0), 6);
}

TEST_F(EditControlsTest, TypedNumbersAreStoredWithoutRulesOrTakenBackWhenTheItemCannotHoldThem) {
  struct Case {
    const char* what;
    uint16_t control;
    ItemNumber item;
    bool inch;
    std::u16string typed;
    bool taken_back;
    int32_t stored;  // expected afterwards; for lengths in display units, see below
  };
  const int32_t shift_before = 100;
  const Case cases[] = {
      {"copies", kCopiesEdit, items::dmCopies, false, u"12", false, 12},
      {"scale with a unit left over", kBrightnessEdit, items::tdmBrightness, false, u"-2.5mm", false, -25},
      {"a metric length", kShiftEdit, items::tdmShiftMarginX, false, u"693.5", false, 6935},
      {"a length beyond a signed 16-bit field", kShiftEdit, items::tdmShiftMarginX, false, u"6935", true,
       shift_before},
      {"a negative length without signed input", kShiftEdit, items::tdmShiftMarginX, false, u"-5", true,
       shift_before},
      {"a negative length of a signed-input item", kAdjustEdit, items::tdmAjstPosVer, false, u"-5", false, -50},
      {"an inch length", kShiftEdit, items::tdmShiftMarginX, true, u"1.5", false, 150},
      {"beyond the longest length in inches", kOffsetEdit, items::tdmSrcXOffset, true, u"1789570", true, 0},
      {"beyond the longest length in millimetres", kOffsetEdit, items::tdmSrcXOffset, false, u"45455071", true, 0},
      {"a number beyond 32 bits", kCopiesEdit, items::dmCopies, false, u"99999999999", true, 1},
      {"beyond an 8-bit item", kUnitEdit, items::tdmDspUnit, false, u"300", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseInches(c.inch);
    Set(items::dmCopies, 1);
    Set(items::tdmBrightness, 0);
    Set(items::tdmShiftMarginX, shift_before);
    Set(items::tdmAjstPosVer, 0);
    Set(items::tdmSrcXOffset, 0);
    const ItemValue unit_before = Get(items::tdmDspUnit);
    Heard() = ModuleLog{};
    Type(c.control, c.typed);
    TookBack(Window(c.control));

    const LONG_PTR result = Command(c.control, EN_CHANGE);

    EXPECT_EQ(TookBack(Window(c.control)), c.taken_back);
    const bool length = (Item(c.control)->flags & kDialogItemLength) != 0;
    const int32_t expected = length && !c.taken_back ? SetDisplayLength(context_, 0, c.stored) : c.stored;
    if (c.item == items::tdmDspUnit) {
      EXPECT_EQ(Get(items::tdmDspUnit), unit_before);
    } else {
      EXPECT_EQ(Value(c.item), expected);
    }
    EXPECT_EQ(result, c.taken_back ? 0 : 1);
    // The typed number is announced before it is stored; no rule runs.
    EXPECT_EQ(Heard().EventsOf(39), c.taken_back ? 0 : 1);
    EXPECT_EQ(Heard().EventsOf(47), 0);
  }
}

TEST_F(EditControlsTest, AnUnchangedNumberStoresNothingAndOnlyIntegerItemsTakeNumbers) {
  Set(items::dmCopies, 12);
  Type(kCopiesEdit, u"12");
  ForgetChanges();
  EXPECT_EQ(Command(kCopiesEdit, EN_CHANGE), 0);
  EXPECT_FALSE(IsChanged(items::dmCopies));

  // A length whose text shows the stored value keeps it exactly, though the
  // text converts back to a rounded length.
  Set(items::tdmShiftMarginX, 1001);
  Type(kShiftEdit, u"21.2");
  EXPECT_EQ(Command(kShiftEdit, EN_CHANGE), 0);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 1001);

  // A text item under a numeric edit takes nothing, and says so.
  SetItemText(context_, FindItem(context_, items::tdmOwnerName), u"Ann");
  Type(kTextAsNumber, u"42");
  EXPECT_EQ(Command(kTextAsNumber, EN_CHANGE), 0);
  EXPECT_EQ(ItemText(items::tdmOwnerName), u"Ann");

  // A hidden edit takes nothing.
  Item(kCopiesEdit)->state = 1;
  Type(kCopiesEdit, u"5");
  EXPECT_EQ(Command(kCopiesEdit, EN_CHANGE), 0);
  EXPECT_EQ(Get(items::dmCopies), 12u);
}

TEST_F(EditControlsTest, GettingTheFocusNotesTheValueARefusedChangeRestores) {
  Set(items::dmScale, 80);
  EXPECT_EQ(Command(kScaleEdit, EN_SETFOCUS), 0);
  const NumericEditAlert& noted = context_->state->engine.numeric_alert;
  EXPECT_EQ(noted.focus_page, window_);
  EXPECT_EQ(noted.focus_control, kScaleEdit);
  EXPECT_EQ(noted.focus_value, 80u);
}

TEST_F(EditControlsTest, LeavingANumericEditLimitsTheValueToItsRangeAndRunsTheRules) {
  struct Case {
    const char* what;
    uint16_t control;
    ItemNumber item;
    std::u16string typed;
    int32_t stored;
  };
  const Case cases[] = {
      {"copies above the maximum", kCopiesEdit, items::dmCopies, u"1500", 999},
      {"copies below the minimum", kCopiesEdit, items::dmCopies, u"0", 1},
      {"copies in range", kCopiesEdit, items::dmCopies, u"3", 3},
      {"scale below its range: no alert needed", kScaleEdit, items::dmScale, u"10", 25},
      {"a unit text after the number", kBrightnessEdit, items::tdmBrightness, u"9.9mm", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::dmCopies, 1);
    Set(items::dmScale, 100);
    Set(items::dmCollate, 0);
    ForgetChanges();
    Heard() = ModuleLog{};
    const size_t boxes = Boxes();
    TakePostedPaint(window_);
    Type(c.control, c.typed);
    Command(c.control, EN_CHANGE);

    EXPECT_EQ(Leave(c.control), 0);

    EXPECT_EQ(Value(c.item), c.stored);
    EXPECT_TRUE(IsChanged(c.item));
    EXPECT_EQ(Boxes(), boxes);
    // The rules ran once, when the edit was left.
    EXPECT_EQ(Heard().EventsOf(47), 1);
    EXPECT_TRUE(TakePostedPaint(window_));
  }
  // Several copies leave collating alone: the collate field follows the
  // sort switch, not the number of copies.
  Set(items::dmCollate, 0);
  Type(kCopiesEdit, u"3");
  Leave(kCopiesEdit);
  EXPECT_EQ(Value(items::dmCopies), 3);
  EXPECT_EQ(GetMapped(items::dmCollate), UiValue("DMCOLLATE_0"));

  // The focus going to another top-level window (a message box, another
  // program) or to none does not leave the edit: nothing is committed.
  HWND box = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  for (const WPARAM next : {reinterpret_cast<WPARAM>(box), WPARAM{0}}) {
    Set(items::dmCopies, 1500);
    Type(kCopiesEdit, u"1500");
    Heard() = ModuleLog{};
    EXPECT_EQ(OnNumericEditMessage(context_, page_, Item(kCopiesEdit), WM_KILLFOCUS, next, 0), 0);
    EXPECT_EQ(Value(items::dmCopies), 1500);
    EXPECT_EQ(Heard().EventsOf(47), 0);
  }
  DestroyWindow(box);
}

TEST_F(EditControlsTest, LeavingALengthEditKeepsAnUntouchedValueExactly) {
  Set(items::tdmShiftMarginX, 1001);  // shows as 21.2 mm, which reads back as 1000
  ForgetChanges();
  Type(kShiftEdit, u"");
  Show(kShiftEdit);
  ASSERT_EQ(Text(Window(kShiftEdit)), u"21.2");
  ASSERT_EQ(SetDisplayLength(context_, 0, 212), 1000);
  Leave(kShiftEdit);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 1001);

  Type(kShiftEdit, u"30");
  Leave(kShiftEdit);
  EXPECT_EQ(Value(items::tdmShiftMarginX), SetDisplayLength(context_, 0, 300));
  // Beyond its range (2362, 50 mm) it keeps the maximum.
  Type(kShiftEdit, u"60");
  Leave(kShiftEdit);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 2362);
}

TEST_F(EditControlsTest, ALengthTypedBeyondItsRangeIsSetToTheLimitAndTheUserIsTold) {
  struct Case {
    const char* what;
    std::u16string typed;
    bool by_user;  // typed key by key, not set by the program
    int32_t stored;
    size_t told;
  };
  const Case cases[] = {
      {"typed beyond the maximum", u"60", true, 2362, 1},
      {"typed within the range", u"30.5", true, SetDisplayLength(context_, 0, 305), 0},
      {"set by the program beyond the maximum", u"60", false, 2362, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND edit = Window(kShiftEdit);
    Type(kShiftEdit, c.by_user ? u"" : c.typed);
    if (c.by_user) {
      for (const char16_t typed : c.typed) {
        SendMessageW(edit, WM_CHAR, typed, 0);
        Command(kShiftEdit, EN_CHANGE);
      }
    }
    const size_t boxes = Boxes();
    Leave(kShiftEdit);
    EXPECT_EQ(Value(items::tdmShiftMarginX), c.stored);
    EXPECT_EQ(Boxes(), boxes + c.told);
    if (c.told != 0) {
      EXPECT_EQ(Text(edit), u"50.0") << "the edit shows the limit";
    }
  }
}

TEST_F(EditControlsTest, AnEmptiedLengthEditShowsAndStoresItsValueWithinTheRange) {
  Set(items::tdmShiftMarginX, 5000);  // beyond the record's 2362
  Type(kShiftEdit, u"");
  Show(kShiftEdit);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 2362);
  EXPECT_EQ(Text(Window(kShiftEdit)), u"50.0");

  // A value in range is shown as it is, and an edit whose text shows it is
  // left alone.
  Set(items::tdmShiftMarginX, 600);
  ForgetChanges();
  Type(kShiftEdit, u"");
  Show(kShiftEdit);
  EXPECT_EQ(Text(Window(kShiftEdit)), u"12.7");
  Type(kShiftEdit, u"12.70");
  Set(items::tdmShiftMarginX, 600);
  ForgetChanges();
  SetFocus(Window(kShiftEdit));
  ASSERT_EQ(GetFocus(), Window(kShiftEdit));
  Show(kShiftEdit);
  EXPECT_EQ(Text(Window(kShiftEdit)), u"12.70");
}

// A page that refreshes in full at every keystroke marks every item
// changed, the display unit too: the number being typed stays as typed
// (beyond the range as well, until the edit is left), while an edit
// without the focus is rewritten from its item in the new unit.
TEST_F(EditControlsTest, ALengthBeingTypedSurvivesARefreshThatMarksTheUnitChanged) {
  const auto mark_unit_changed = [this] {
    ItemDescriptor* unit = FindItem(context_, items::tdmDspUnit);
    ASSERT_NE(unit, nullptr);
    unit->state = (unit->state & ~kStateChangedMask) | kStateChanged;
  };
  const HWND edit = Window(kShiftEdit);
  for (const char16_t* typed : {u"12.5", u"75"}) {
    SCOPED_TRACE(std::string(typed, typed + std::char_traits<char16_t>::length(typed)).c_str());
    Set(items::tdmShiftMarginX, 0);
    ForgetChanges();
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    Type(kShiftEdit, typed);
    Command(kShiftEdit, EN_CHANGE);
    const int32_t stored = Value(items::tdmShiftMarginX);
    EXPECT_NE(stored, 0) << "the typed number is stored";
    mark_unit_changed();
    Show(kShiftEdit);
    EXPECT_EQ(Text(edit), typed);
    EXPECT_EQ(Value(items::tdmShiftMarginX), stored);
  }
  // Without the focus the unit change counts: the edit shows its item,
  // within the range.
  SetFocus(nullptr);
  mark_unit_changed();
  Show(kShiftEdit);
  EXPECT_EQ(Value(items::tdmShiftMarginX), 2362);
  EXPECT_EQ(Text(edit), u"50.0");
}

TEST_F(EditControlsTest, AModuleMayShowAnotherValue) {
  // Event 38 answers a value in display units.
  Heard().on_event = [](DriverContext*, uint32_t code, void* record) {
    if (code == 38) static_cast<ControlValueEventRecord*>(record)->value = 254;
  };
  Set(items::tdmShiftMarginX, 100);
  Type(kShiftEdit, u"");
  Show(kShiftEdit);
  EXPECT_EQ(Text(Window(kShiftEdit)), u"25.4");
  EXPECT_EQ(Value(items::tdmShiftMarginX), 100);
}

// ---------------------------------------------------------------- the Basic page

// The copies edit of the model's Basic page and its spin, opened from the
// language module's layout and run by the engine's own dialog procedure.
class BasicPageCopiesTest : public SheetTest {
 protected:
  static constexpr uint16_t kBasicPage = 1002;
  static constexpr uint16_t kCopies = 2014;
  static constexpr uint16_t kCopiesSpin = 2015;
  static constexpr uint16_t kPaperList = 2017;

  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    context_->state->engine.current_page_id = kBasicPage;
    // The page is a child window: a plain window stands for the sheet.
    sheet_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
    page_ = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(kBasicPage), sheet_,
                               DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    ASSERT_NE(page_, nullptr);
    standin::ui::DispatchPending();
    edit_ = GetDlgItem(page_, kCopies);
    spin_ = GetDlgItem(page_, kCopiesSpin);
    ASSERT_NE(edit_, nullptr);
    ASSERT_NE(spin_, nullptr);
  }
  void TearDown() override {
    if (sheet_ != nullptr && IsWindow(sheet_)) DestroyWindow(sheet_);
    SheetTest::TearDown();
  }

  static std::u16string Text(HWND window) {
    WCHAR buffer[64] = {};
    GetWindowTextW(window, buffer, 64);
    return buffer;
  }

  HWND sheet_ = nullptr;
  HWND page_ = nullptr;
  HWND edit_ = nullptr;
  HWND spin_ = nullptr;
};

TEST_F(BasicPageCopiesTest, TypedCopiesAreStoredAtOnceAndTheirRulesRunWhenTheEditIsLeft) {
  EXPECT_EQ(Text(edit_), u"1");
  Set(items::dmCollate, 0);
  SetFocus(edit_);
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  SendMessageW(edit_, WM_CHAR, u'3', 0);
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmCopies), 3u);
  EXPECT_EQ(Get(items::dmCollate), 0u);

  // Leaving the edit keeps the copies; collating follows the sort switch,
  // not the number of copies.
  SetFocus(GetDlgItem(page_, kPaperList));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmCopies), 3u);
  EXPECT_EQ(GetMapped(items::dmCollate), UiValue("DMCOLLATE_0"));

  // More copies than the printer takes are limited when the edit is left.
  SetFocus(edit_);
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  for (const char16_t c : std::u16string(u"1500")) SendMessageW(edit_, WM_CHAR, c, 0);
  SetFocus(GetDlgItem(page_, kPaperList));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmCopies), 999u);
  EXPECT_EQ(Text(edit_), u"999");
}

TEST_F(BasicPageCopiesTest, TheSpinStepsTheCopiesItsEditShows) {
  INT low = 0;
  INT high = 0;
  SendMessageW(spin_, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 999);
  SendMessageW(page_, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(spin_));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmCopies), 2u);
  EXPECT_EQ(Text(edit_), u"2");
  SendMessageW(page_, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(spin_));
  SendMessageW(page_, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(spin_));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmCopies), 1u);
  EXPECT_EQ(Text(edit_), u"1");
}

}  // namespace
}  // namespace tqdx::test
