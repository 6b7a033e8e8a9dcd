// Owner-drawn lists: entries of empty text for the offered values (their
// labels where the entries are pictures), the colours and layout of drawn
// entries by state (greyed, selected, refused), the list colour answer,
// the check list's toggles, and the preset list: capped at the stored
// presets, a choice applied or refused, and entries drawn from the presets
// without touching the working settings.
#include "code64/ui64/sheet/owner_drawn_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/value_lists.h"
#include "platform/user/property_sheets.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kPage = 1002;
constexpr uint16_t kList = 2010;
constexpr int kEntryWidth = 120;
constexpr int kEntryHeight = 18;
// The entry starts at the origin, so surface coordinates can be read as positions within the
// entry.
constexpr RECT kEntry{0, 0, kEntryWidth, kEntryHeight};
// UI values of tdmDuplexType (those a portrait sheet offers) and
// tdmMediaType.
const std::vector<LRESULT> kPortraitDuplexTypes = {2111, 2112, 2113, 2114};
// Also the first of the portrait values above; it is the one left when the rules allow no duplex.
constexpr uint32_t kDuplexOff = 2111;
constexpr uint32_t kMediaAuto = 2213;  // the printer chooses the media
constexpr uint32_t kMediaPlain = 2202;
constexpr uint32_t kMediaLabel = 2209;  // refused while duplex printing is on

// The first column, from the left, holding a pixel of the colour; -1 for
// none.
int FirstColumnOf(const PaintSurface& surface, COLORREF colour) {
  // Goes column by column, so the first hit is the leftmost one. The match is exact, which makes
  // the answer the text's start only where no other drawn part uses the text colour.
  for (int x = 0; x < surface.width; ++x) {
    for (int y = 0; y < surface.height; ++y) {
      if (surface.At(x, y) == colour) return x;
    }
  }
  return -1;
}

// Opens a page of made-up controls and calls the list functions directly with messages built by
// hand. The tests check the returned answer, the items, the recorded draw calls and the pixels of
// a surface.
class OwnerDrawnListsTest : public SheetTest {
 protected:
  void TearDown() override {
    // A surface lives only within its test, so a DC left in this slot would be stale while the
    // base closes the context. The context is null if the set-up did not get as far as opening it.
    if (context_ != nullptr) context_->state->engine.drawing_dc = nullptr;
    SheetTest::TearDown();
  }

  // Fixes the page id, so a test lists just its controls.
  PageDescriptor* OpenCurrentPage(std::vector<DialogItem> controls) {
    return SheetTest::OpenCurrentPage(kPage, std::move(controls));
  }
  static void SetEntries(HWND list, const std::vector<std::u16string>& texts, const std::vector<LRESULT>& data) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Pairs texts and data by index and runs over the data, so there must be at least as many
    // texts as values.
    for (size_t i = 0; i < data.size(); ++i) {
      // The answer is the index at which the entry was placed, and the data goes there; in a
      // sorted list that need not be the last position.
      const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i].c_str()));
      SendMessageW(list, LB_SETITEMDATA, at, data[i]);
    }
  }
  static std::vector<std::u16string> ListTexts(HWND list) {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // LB_GETTEXT is told no buffer size, so entries read here must be shorter than 256
      // characters.
      WCHAR text[256] = {};
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      texts.emplace_back(text);
    }
    return texts;
  }
  // Controls keep a pointer to this record in their `extra` field. As a member it lives as long as
  // the page that uses it.
  ExtraRecordKind4 refused_ = RefusedPictureRecord();
};

// ---------------------------------------------------------------- filling

TEST_F(OwnerDrawnListsTest, OwnerDrawnListsGetAnEntryOfEmptyTextPerOfferedValueAndTheItemsSelection) {
  PageDescriptor* page = OpenCurrentPage({Control(kList, kTypeIconList, items::tdmDuplexType),
                                          Control(2011, kTypeCheckList, items::tdmDuplexType),
                                          Control(2012, kTypeIconList)});
  DuplexPossible(false);
  // The third of the four offered values, hence the expected selection at index 2.
  SetMapped(items::tdmDuplexType, kPortraitDuplexTypes[2]);
  for (uint16_t id : {kList, uint16_t{2011}}) {
    SCOPED_TRACE(id);
    DialogItem* list = ControlOf(page, id);
    // An entry left from before must be gone after the fill, so the list is emptied first and not
    // added to.
    SetEntries(list->window, {u"old"}, {77});
    EXPECT_EQ(FillOwnerDrawnList(context_, page, list), 0);
    EXPECT_EQ(ListData(list->window), kPortraitDuplexTypes);
    EXPECT_EQ(ListTexts(list->window), std::vector<std::u16string>(kPortraitDuplexTypes.size(), u""));
    EXPECT_EQ(ListSelection(list->window), 2);
  }
  // Envelopes print one-sided only: the rules offer only "off".
  Set(items::dmPaperSize, 20);
  DialogItem* list = ControlOf(page, kList);
  FillOwnerDrawnList(context_, page, list);
  EXPECT_EQ(ListData(list->window), std::vector<LRESULT>{kDuplexOff});
  // The stored value is still 2113, which the rules no longer offer. The fill selects nothing here
  // and does not fall back to the one entry left.
  EXPECT_EQ(ListSelection(list->window), -1) << "the item's value is not listed";

  // Without a bound item the list is left alone.
  DialogItem* unbound = ControlOf(page, 2012);
  // A control without an item has no values to offer. Its existing entry must survive the call, so
  // the check for the item comes before the list is emptied.
  SetEntries(unbound->window, {u"kept"}, {5});
  EXPECT_EQ(FillOwnerDrawnList(context_, page, unbound), 0);
  EXPECT_EQ(ListData(unbound->window), std::vector<LRESULT>{5});
}

// A list whose entries are pictures keeps each value's label as the
// entry's text, so that the choice has a name where only its picture is
// drawn.
TEST_F(OwnerDrawnListsTest, PictureEntriesCarryTheirValuesLabels) {
  DialogItem pictures = Control(kList, kTypeIconList, items::tdmDuplexType);
  // This flag makes the fill store labels; without it the same control type gets empty texts, as
  // the test above shows.
  pictures.flags |= kDialogItemPictureEntries;
  PageDescriptor* page = OpenCurrentPage({pictures});
  DuplexPossible(false);
  DialogItem* list = ControlOf(page, kList);
  FillOwnerDrawnList(context_, page, list);
  EXPECT_EQ(ListData(list->window), kPortraitDuplexTypes);
  std::vector<std::u16string> labels;
  for (LRESULT value : kPortraitDuplexTypes) {
    WCHAR label[256] = {};
    LoadResourceString(context_, static_cast<UINT>(value), label, 256, 0);
    // Guards the comparison below: if a label were empty here, a list filled with empty texts
    // could match it.
    ASSERT_NE(label[0], 0) << value;
    labels.emplace_back(label);
  }
  EXPECT_EQ(ListTexts(list->window), labels);
}

// Walks one choice through OnListCommand: an offered value goes into the list's item, a refused
// one leaves the item as it was, and in both cases the selection ends on the value the item holds.
// Whether a message box opens depends on the control's record and message id.
TEST_F(OwnerDrawnListsTest, APickInAnOwnerDrawnListChangesTheItemOrIsRefusedAndReselected) {
  constexpr uint16_t kRefusalMessage = 2004;
  DialogItem icons = Control(kList, kTypeIconList, items::tdmMediaType);
  DialogItem checks = Control(2011, kTypeCheckList, items::tdmMediaType);
  // The array is static because the control keeps a pointer to it. A zero ends the list of items.
  static constexpr uint16_t kCheckItems[] = {items::tdmHiddenFunc0, 0};
  // What `extra` points to depends on the control: here it is the array of per-entry items, for
  // the icon lists the record of the refused picture.
  checks.extra = kCheckItems;
  icons.extra = &refused_;
  icons.refusal_message_id = kRefusalMessage;
  // The same list with the record but no message, and with neither.
  DialogItem icons_without_message = Control(2012, kTypeIconList, items::tdmMediaType);
  icons_without_message.extra = &refused_;
  DialogItem plain_icons = Control(2013, kTypeIconList, items::tdmMediaType);
  PageDescriptor* page = OpenCurrentPage({icons, checks, icons_without_message, plain_icons});
  // With duplex on, the rules refuse the label media that several cases pick.
  DuplexPossible(true);
  struct Case {
    const char* what;
    uint16_t id;
    uint32_t pick;
    uint32_t after;
    size_t boxes;
  };
  const Case cases[] = {
      {"a refused value with the record's message", kList, kMediaLabel, kMediaPlain, 1},
      {"an offered value", kList, kMediaAuto, kMediaAuto, 0},
      {"a check list pick sets the list's item, not the entry's own", 2011, kMediaAuto, kMediaAuto, 0},
      // A value the rules grey is never taken; without a message the
      // refusal is a beep.
      {"a refused value of a list whose record has no message", 2012, kMediaLabel, kMediaPlain, 0},
      {"a refused value of a list without the record", 2013, kMediaLabel, kMediaPlain, 0},
      {"a refused value picked in a check list", 2011, kMediaLabel, kMediaPlain, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from plain media, so the outcome of the case before does not carry over.
    SetMapped(items::tdmMediaType, kMediaPlain);
    SetMapped(items::tdmHiddenFunc0, 0);
    DialogItem* control = ControlOf(page, c.id);
    FillOwnerDrawnList(context_, page, control);
    const std::vector<LRESULT> data = ListData(control->window);
    LRESULT at = -1;
    for (size_t i = 0; i < data.size(); ++i) {
      // The refused value is looked up like the others: the fill lists it too, and the refusal
      // comes only when it is picked.
      if (data[i] == static_cast<LRESULT>(c.pick)) at = static_cast<LRESULT>(i);
    }
    ASSERT_GE(at, 0);
    const size_t boxes = Boxes();
    // LB_SETCURSEL sends no notification, so the list command is called directly with the one a
    // user's pick would cause.
    SendMessageW(control->window, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // The answer is 1 for a refused pick as well: the notification counts as handled either way.
    EXPECT_EQ(OnListCommand(context_, page, control, MAKEWPARAM(c.id, LBN_SELCHANGE), 0), 1);
    EXPECT_EQ(GetMapped(items::tdmMediaType), c.after);
    EXPECT_EQ(Boxes(), boxes + c.boxes);
    // Reads the value behind the current selection. After a refused pick it must have moved back
    // from the label entry to plain media.
    EXPECT_EQ(static_cast<uint32_t>(SendMessageW(control->window, LB_GETITEMDATA, ListSelection(control->window), 0)),
              c.after)
        << "the selection shows the item's value";
    // A check list's per-entry items change by toggling, not by a change of selection, so this one
    // stays 0.
    EXPECT_EQ(GetMapped(items::tdmHiddenFunc0), 0u);
  }
}

// ---------------------------------------------------------------- drawing

TEST_F(OwnerDrawnListsTest, ListAndComboEntriesTakeTheirColoursFromTheirState) {
  PageDescriptor* page = OpenCurrentPage({Control(kList, kTypeIconList, items::tdmMediaType),
                                          Control(2011, kTypeChoiceCombo, items::tdmMediaType)});
  // Duplex is off so that no entry is refused and the colours follow from the states in the table
  // alone.
  DuplexPossible(false);
  DialogItem* list = ControlOf(page, kList);
  DialogItem* combo = ControlOf(page, 2011);
  SetEntries(list->window, {u"Plain"}, {kMediaPlain});
  SendMessageW(combo->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Plain"));
  SendMessageW(combo->window, CB_SETITEMDATA, 0, kMediaPlain);
  struct Case {
    const char* what;
    bool greyed;
    UINT state;
    int background;
    int text;
  };
  const Case cases[] = {
      {"normal", false, 0, COLOR_WINDOW, COLOR_MENUTEXT},
      {"selected", false, ODS_SELECTED, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
      {"greyed wins over selected", true, ODS_SELECTED, COLOR_BTNFACE, COLOR_GRAYTEXT},
  };
  for (const Case& c : cases) {
    for (DialogItem* control : {list, combo}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << control->control_id);
      // Bit 0x4 greys the control here and bit 0x8 does so in the test of the list colours.
      control->state = c.greyed ? 0x4 : 0;
      // The surface starts in an odd colour, so a part the entry leaves unpainted cannot pass for
      // its background.
      PaintSurface surface(kEntryWidth, kEntryHeight, RGB(1, 2, 3));
      // A marker colour in the DC; the draw must put it back after using its own text colour.
      SetTextColor(surface.dc, RGB(4, 5, 6));
      const COLORREF background_before = GetBkColor(surface.dc);
      ClearDrawCalls();
      DRAWITEMSTRUCT item = DrawItemOf(control, 0, ODA_DRAWENTIRE, c.state, surface.dc, kEntry, kMediaPlain);
      const LPARAM lparam = reinterpret_cast<LPARAM>(&item);
      const LONG_PTR answer = control == list
                                  ? DrawListEntry(context_, page, control, WM_DRAWITEM, control->control_id, lparam)
                                  : DrawComboEntry(context_, page, control, WM_DRAWITEM, control->control_id, lparam);
      EXPECT_EQ(answer, 1);
      const std::vector<DrawCall> texts = CallsNamed("ExtTextOutW");
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, u"Plain");
      EXPECT_EQ(texts[0].colour, GetSysColor(c.text));
      // Near the right end and at half height, where the short text does not reach.
      EXPECT_EQ(surface.At(kEntryWidth - 2, kEntryHeight / 2), GetSysColor(c.background)) << "the entry's background";
      // Locates the text by its colour: its first pixel must lie in columns 0 to 3, so nothing was
      // reserved in front of it.
      const int first = FirstColumnOf(surface, GetSysColor(c.text));
      EXPECT_GE(first, 0);
      EXPECT_LT(first, 4) << "the text starts at the entry's left";
      EXPECT_TRUE(CallsNamed("DrawFocusRect").empty());
      // The list box or combo box reuses its DC for the next entry, so colours left behind would
      // carry over into later drawing.
      EXPECT_EQ(GetTextColor(surface.dc), RGB(4, 5, 6));
      EXPECT_EQ(GetBkColor(surface.dc), background_before);
    }
  }
}

// The refused look needs two things: a value the rules refuse and a control with the picture
// record. Lists and combo boxes share this behaviour, and a control without the record draws the
// refused value like any other.
TEST_F(OwnerDrawnListsTest, ARefusedValueIsGreyAfterTheSquareOfItsRefusedPicture) {
  DialogItem with_record = Control(kList, kTypeIconList, items::tdmMediaType);
  with_record.extra = &refused_;
  DialogItem combo_with_record = Control(2011, kTypeChoiceCombo, items::tdmMediaType);
  combo_with_record.extra = &refused_;
  PageDescriptor* page = OpenCurrentPage({with_record, combo_with_record,
                                          Control(2012, kTypeIconList, items::tdmMediaType)});
  struct Case {
    const char* what;
    uint16_t control_id;
    bool duplex_on;
    bool refused_look;
  };
  const Case cases[] = {
      {"list, refused", kList, true, true},
      {"combo, refused", 2011, true, true},
      {"list, offered", kList, false, false},
      {"list without the record", 2012, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Duplex decides whether the label media is refused; the picture record decides whether the
    // entry shows it.
    DuplexPossible(c.duplex_on);
    DialogItem* control = ControlOf(page, c.control_id);
    const bool combo = control->control_type == kTypeChoiceCombo;
    if (combo) {
      // A combo box has its own set of messages, so its entry is prepared here and not with
      // SetEntries.
      SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
      SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Label"));
      SendMessageW(control->window, CB_SETITEMDATA, 0, kMediaLabel);
    } else {
      SetEntries(control->window, {u"Label"}, {kMediaLabel});
    }
    PaintSurface surface(kEntryWidth, kEntryHeight);
    ClearDrawCalls();
    DRAWITEMSTRUCT item = DrawItemOf(control, 0, ODA_DRAWENTIRE, 0, surface.dc, kEntry, kMediaLabel);
    if (combo) {
      DrawComboEntry(context_, page, control, WM_DRAWITEM, c.control_id, reinterpret_cast<LPARAM>(&item));
    } else {
      DrawListEntry(context_, page, control, WM_DRAWITEM, c.control_id, reinterpret_cast<LPARAM>(&item));
    }
    const std::vector<DrawCall> texts = CallsNamed("ExtTextOutW");
    ASSERT_EQ(texts.size(), 1u);
    // The colour serves twice: it is compared with the recorded call and then used to find the
    // text on the surface.
    const COLORREF colour = c.refused_look ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT);
    EXPECT_EQ(texts[0].colour, colour);
    const int first = FirstColumnOf(surface, colour);
    ASSERT_GE(first, 0);
    if (c.refused_look) {
      // The picture takes a square as wide as the entry is high, so the text starts at column 18
      // or later; without the picture it starts before column 9.
      EXPECT_GE(first, kEntryHeight) << "the text follows the picture's square";
    } else {
      EXPECT_LT(first, kEntryHeight / 2) << "the text starts at the entry's left";
    }
    // The slot must not keep a DC whose surface is about to go away at the end of the loop body.
    EXPECT_EQ(context_->state->engine.drawing_dc, nullptr) << "the drawing-DC slot is cleared";
  }
}

// The action decides how much is drawn: ODA_FOCUS touches the focus rectangle alone, while
// ODA_DRAWENTIRE and ODA_SELECT draw the content, with the rectangle added when the state has
// ODS_FOCUS.
TEST_F(OwnerDrawnListsTest, OnlyTheFocusRectangleIsDrawnForAFocusChangeOrAnEmptyEntry) {
  PageDescriptor* page = OpenCurrentPage({Control(kList, kTypeIconList, items::tdmMediaType),
                                          Control(2011, kTypeChoiceCombo, items::tdmMediaType)});
  DialogItem* list = ControlOf(page, kList);
  DialogItem* combo = ControlOf(page, 2011);
  SetEntries(list->window, {u"Plain"}, {kMediaPlain});
  struct Case {
    const char* what;
    DialogItem* control;
    UINT action;
    UINT state;
    ULONG_PTR data;
    bool content;
    bool focus;
  };
  // The combo box row has no ODS_FOCUS and still expects a rectangle: DrawFocusRect inverts, so
  // losing the focus takes a second call that erases the first one. Repainting the text in between
  // would break this pairing.
  const Case cases[] = {
      {"list, focus only", list, ODA_FOCUS, ODS_FOCUS, kMediaPlain, false, true},
      {"combo, focus only", combo, ODA_FOCUS, 0, kMediaPlain, false, true},
      {"list entry of no value", list, ODA_DRAWENTIRE, 0, 0, false, false},
      {"list, drawn and focused", list, ODA_DRAWENTIRE, ODS_FOCUS, kMediaPlain, true, true},
      {"combo, selection drawn", combo, ODA_SELECT, ODS_SELECTED, kMediaPlain, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintSurface surface(kEntryWidth, kEntryHeight);
    ClearDrawCalls();
    DRAWITEMSTRUCT item = DrawItemOf(c.control, 0, c.action, c.state, surface.dc, kEntry, c.data);
    const LPARAM lparam = reinterpret_cast<LPARAM>(&item);
    const LONG_PTR answer = c.control == list
                                ? DrawListEntry(context_, page, c.control, WM_DRAWITEM, kList, lparam)
                                : DrawComboEntry(context_, page, c.control, WM_DRAWITEM, 2011, lparam);
    // Even the entry without a value is answered with 1, so drawing nothing still counts as
    // handled.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(CallsNamed("ExtTextOutW").size(), c.content ? 1u : 0u);
    EXPECT_EQ(CallsNamed("DrawFocusRect").size(), c.focus ? 1u : 0u);
  }
  // Measuring is left to the combo box; other messages are not taken.
  MEASUREITEMSTRUCT measure{};
  // An answer of 0 leaves the message to its default handling, so the combo box keeps its own
  // entry height.
  EXPECT_EQ(DrawComboEntry(context_, page, combo, WM_MEASUREITEM, 2011, reinterpret_cast<LPARAM>(&measure)), 0);
  // A draw message without a structure is turned down before anything is read from it.
  EXPECT_EQ(DrawListEntry(context_, page, list, WM_DRAWITEM, kList, 0), 0);
}

TEST_F(OwnerDrawnListsTest, APictureListDrawsNoTextAndKeepsTheBackgroundWord) {
  // The last argument sets the flag that the entries are pictures; the list is otherwise like
  // those above.
  PageDescriptor* page = OpenCurrentPage(
      {Control(kList, kTypeIconList, items::tdmMediaType, 0, kDialogItemPictureEntries)});
  DialogItem* list = ControlOf(page, kList);
  SetEntries(list->window, {u"Plain"}, {kMediaPlain});
  // A marker value in the engine's colour slot, compared again after both draws.
  context_->state->engine.background_colour = RGB(9, 8, 7);
  PaintSurface surface(kEntryWidth, kEntryHeight);
  ClearDrawCalls();
  // The second value is not one the list holds. It must still be answered with 1, and like the
  // first it draws no text.
  for (ULONG_PTR data : {ULONG_PTR{kMediaPlain}, ULONG_PTR{0x12345678}}) {
    DRAWITEMSTRUCT item = DrawItemOf(list, 0, ODA_DRAWENTIRE, ODS_SELECTED, surface.dc, kEntry, data);
    EXPECT_EQ(DrawListEntry(context_, page, list, WM_DRAWITEM, kList, reinterpret_cast<LPARAM>(&item)), 1);
  }
  EXPECT_TRUE(CallsNamed("ExtTextOutW").empty());
  // The middle of the entry shows the selection colour, so the background is painted although no
  // text is.
  EXPECT_EQ(surface.At(kEntryWidth / 2, kEntryHeight / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(context_->state->engine.background_colour, RGB(9, 8, 7));
}

// Both handlers answer a list's colour request in the same way: white normally, the engine's face
// brush when greyed, and nothing for a window that is not the control's own.
TEST_F(OwnerDrawnListsTest, AListAnswersTheColourOfItsOwnListOnly) {
  PageDescriptor* page = OpenCurrentPage({Control(kList, kTypeIconList, items::tdmMediaType),
                                          Control(2011, kTypeCheckList), Control(2012, kTypeIconList)});
  HBRUSH face_brush = CreateSolidBrush(RGB(240, 240, 240));
  // The test owns the brush and only lends it to the engine.
  context_->state->engine.button_face_brush = face_brush;
  using Handler = LONG_PTR (*)(DriverContext*, PageDescriptor*, DialogItem*, UINT, WPARAM, LPARAM);
  struct Case {
    const char* what;
    Handler handler;
    uint16_t id;
    bool greyed;
    HBRUSH brush;
  };
  const Case cases[] = {
      {"picture list", DrawListEntry, kList, false, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
      {"picture list, greyed", DrawListEntry, kList, true, face_brush},
      {"check list", OnCheckListMessage, 2011, false, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))},
      {"check list, greyed", OnCheckListMessage, 2011, true, face_brush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogItem* control = ControlOf(page, c.id);
    control->state = c.greyed ? 0x8 : 0;
    // Cleared before each call, so a brush left by the case before cannot satisfy the check below.
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, 0);
    EXPECT_EQ(c.handler(context_, page, control, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(control->window)), 1);
    // The handler returns 1 for handled and leaves the brush itself in the dialog's message
    // result.
    EXPECT_EQ(GetWindowLongPtrW(page->window, DWLP_MSGRESULT), reinterpret_cast<LONG_PTR>(c.brush));
    // Another list's colour is not this control's to answer.
    HWND other = ControlOf(page, 2012)->window;
    // Several lists share one page and so one parent. The handler compares the window in the
    // message with its own before it answers.
    EXPECT_EQ(c.handler(context_, page, control, WM_CTLCOLORLISTBOX, 0, reinterpret_cast<LPARAM>(other)), 0);
  }
  // The engine's slot is emptied before the brush is deleted, so the context never holds a dead
  // handle.
  context_->state->engine.button_face_brush = nullptr;
  DeleteObject(face_brush);
}

// ---------------------------------------------------------------- check list

class CheckListTest : public OwnerDrawnListsTest {
 protected:
  // Used as the control's id and, in the draw messages, as the id the handler checks before it
  // draws.
  static constexpr uint16_t kCheckList = 2070;

  void SetUp() override {
    OwnerDrawnListsTest::SetUp();
    // A failed assertion in the base's set-up returns only from that function, so this one has to
    // stop by itself before it uses the context.
    if (HasFatalFailure()) return;
    sheet_ = std::make_unique<RecordingSheet>(300, 300);
    ASSERT_NE(sheet_->window(), nullptr);
    DialogItem check_list = Control(kCheckList, kTypeCheckList, items::tdmMediaType);
    // Links the entries with their items: the entry at index n toggles the n-th item of this
    // array.
    check_list.extra = kItems;
    // The order matters from here on: the page is defined before it is looked up, opened before
    // its items are bound, and made current before the control is used.
    UsePages({{kPage, {check_list}}});
    page_ = Page(kPage);
    // Opened under the recording sheet so that the change notices the list sends can be counted
    // there.
    OpenPage(page_, sheet_->window());
    BindDialogItems(context_);
    MakeCurrent(page_);
    list_ = ControlOf(page_, kCheckList);
    // Three entries, but items for only the first two.
    SetEntries(list_->window, {u"", u"", u""}, {kMediaPlain, kMediaLabel, 2203});
  }
  // The sheet is released while the context the base tears down still exists.
  void TearDown() override {
    sheet_.reset();
    OwnerDrawnListsTest::TearDown();
  }

  // Two items and the ending zero. The third entry of the list has no item, which lets the tests
  // check that the end of the array is respected.
  static constexpr uint16_t kItems[] = {items::tdmHiddenFunc0, items::tdmHiddenFunc0 + 1, 0};
  std::unique_ptr<RecordingSheet> sheet_;
  PageDescriptor* page_ = nullptr;
  DialogItem* list_ = nullptr;
};

// Toggling and telling the sheet are separate: a space or a button release tells the sheet in
// every case listed, and an item changes only when the list is not greyed and the selected entry
// has one.
TEST_F(CheckListTest, ASpaceOrAButtonReleaseTogglesTheSelectedEntrysItemAndTellsTheSheet) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    LRESULT selected;
    bool greyed;
    ItemValue first;   // tdmHiddenFunc0 afterwards (from 0)
    ItemValue second;  // tdmHiddenFunc1 afterwards (from 1)
  };
  // The items start as 0 and 1, so a toggle of the first turns it on and a toggle of the second
  // turns it off.
  const Case cases[] = {
      {"space on entry 0", WM_CHAR, 32, 0, false, 1, 1},
      {"button release on entry 1", WM_LBUTTONUP, 0, 1, false, 0, 0},
      {"another key", WM_CHAR, 'x', 0, false, 0, 1},
      {"no selection", WM_CHAR, 32, -1, false, 0, 1},
      {"greyed", WM_LBUTTONUP, 0, 0, true, 0, 1},
      {"entry beyond the item array", WM_CHAR, 32, 2, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapped(items::tdmHiddenFunc0, 0);
    SetMapped(static_cast<ItemNumber>(items::tdmHiddenFunc0 + 1), 1);
    list_->state = c.greyed ? 0x4 : 0;
    // The value -1 removes the selection, and 2 selects the entry that has no item.
    SendMessageW(list_->window, LB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
    // Notices of earlier cases are dropped, so the comparison below sees only this message's.
    sheet_->changed().clear();
    // The answer 0 lets the list box go on with its own handling, such as moving the selection or
    // releasing the mouse.
    EXPECT_EQ(OnCheckListMessage(context_, page_, list_, c.message, c.wparam, 0), 0) << "the list box sees it too";
    EXPECT_EQ(GetMapped(items::tdmHiddenFunc0), c.first);
    EXPECT_EQ(GetMapped(static_cast<ItemNumber>(items::tdmHiddenFunc0 + 1)), c.second);
    const bool toggling = c.message == WM_LBUTTONUP || c.wparam == 32;
    // The notice carries the page's window in its first parameter, the way PSM_CHANGED names the
    // page that changed.
    EXPECT_EQ(sheet_->changed(), toggling ? std::vector<WPARAM>{reinterpret_cast<WPARAM>(page_->window)}
                                  : std::vector<WPARAM>{});
  }
}

// Grey has two causes here, a greyed list or a value the rules refuse. Having no item to toggle is
// not one: the third entry is drawn in the normal colours.
TEST_F(CheckListTest, EntriesAreGreyWhileTheListIsGreyedOrTheirValueIsRefused) {
  struct Case {
    const char* what;
    bool greyed;
    bool duplex_on;
    UINT entry;
    ULONG_PTR value;
    bool grey;
  };
  const Case cases[] = {
      {"plain entry", false, true, 0, kMediaPlain, false},
      {"refused value", false, true, 1, kMediaLabel, true},
      {"offered value", false, false, 1, kMediaLabel, false},
      {"greyed list", true, false, 0, kMediaPlain, true},
      {"entry beyond the item array", false, false, 2, 2203, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Decides whether the label media in the second and third cases is refused; the entry and its
    // value are the same in both.
    DuplexPossible(c.duplex_on);
    list_->state = c.greyed ? 0x4 : 0;
    PaintSurface surface(kEntryWidth, kEntryHeight, RGB(1, 2, 3));
    ClearDrawCalls();
    DRAWITEMSTRUCT item = DrawItemOf(list_, c.entry, ODA_DRAWENTIRE, 0, surface.dc, kEntry, c.value);
    EXPECT_EQ(OnCheckListMessage(context_, page_, list_, WM_DRAWITEM, kCheckList, reinterpret_cast<LPARAM>(&item)),
              1);
    const std::vector<DrawCall> texts = CallsNamed("ExtTextOutW");
    ASSERT_EQ(texts.size(), 1u);
    WCHAR label[256] = {};
    LoadResourceString(context_, static_cast<UINT>(c.value), label, 256, 1);
    // The list's entries were added with empty texts, so the drawn text must come from the string
    // of the entry's value.
    EXPECT_EQ(texts[0].text, std::u16string(label));
    EXPECT_EQ(texts[0].colour, GetSysColor(c.grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    // The box picture sits at the entry's left; its right end shows the
    // background.
    EXPECT_EQ(surface.At(kEntryWidth - 1, 1), GetSysColor(c.grey ? COLOR_BTNFACE : COLOR_WINDOW))
        << "the entry's background";
  }
  // A drawing for another control id is not this list's.
  PaintSurface surface(kEntryWidth, kEntryHeight);
  DRAWITEMSTRUCT item = DrawItemOf(list_, 0, ODA_DRAWENTIRE, 0, surface.dc, kEntry, kMediaPlain);
  // The page passes draw messages by control id. With an id that is not the list's own the answer
  // is 0, although the structure describes this list.
  EXPECT_EQ(OnCheckListMessage(context_, page_, list_, WM_DRAWITEM, kCheckList + 1, reinterpret_cast<LPARAM>(&item)),
            0);
}

// ---------------------------------------------------------------- preset list

// A printer whose description lists presets 0 to 3 for tdmPresetNo, and
// whose rules answer a choice of preset 2 with a stop message, which
// refuses it.
class PresetListTest : public OwnerDrawnListsTest {
 protected:
  static constexpr uint16_t kPresetList = 2001;
  static constexpr uint16_t kModuleAction = 250;
  // The event heard before the rules run; the drawing test uses it to look at the settings at that
  // moment.
  static constexpr uint32_t kBeforeRulesEvent = 47;

  void SetUp() override {
    OwnerDrawnListsTest::SetUp();
    if (HasFatalFailure()) return;
    // Read and written as binary because the markers searched for and the text inserted both
    // contain explicit carriage returns.
    std::ifstream in(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    // Offers presets 0 to 3 ahead of the duplex option. The fixture stores only three of them, so
    // the list's limit by the stored count can be told from the limit by the description.
    Insert(description, "*OpenUI *ZKP_tdmDuplexType: PickOne",
           "*OpenUI *ZKP_tdmPresetNo: PickOne\r\n"
           "*ZKP_tdmPresetNo TDMPRESETNO_0: \"P0\"\r\n"
           "*ZKP_tdmPresetNo TDMPRESETNO_1: \"P1\"\r\n"
           "*ZKP_tdmPresetNo TDMPRESETNO_2: \"P2\"\r\n"
           "*ZKP_tdmPresetNo TDMPRESETNO_3: \"P3\"\r\n"
           "*DefaultZKP_tdmPresetNo: TDMPRESETNO_0\r\n"
           "*CloseUI\r\n\r\n",
           true);
    // The three insertions below form one chain: a choice of tdmPresetNo runs the alert
    // PresetRefusal, the alert asks the judge SecondPreset, and the judge is true for preset 2
    // alone. The stop icon makes the alert a refusal.
    Insert(description, "*Judge 27=StapleSwitchedOn: ZKP_tdmFuncSelectStaple != 0\r\n",
           "*Judge 28=SecondPreset: ZKP_tdmPresetNo == TDMPRESETNO_2\r\n");
    Insert(description, "MB_OKCANCEL AlertProperty NULL }\r\n",
           "*Alert 5=PresetRefusal: { SecondPreset ZKP_ScaleIllegalMessage MB_ICONSTOP MB_OK AlertAtOnce NULL }\r\n");
    Insert(description, "*Exclusive: { { ZKP_ConvertDevmode",
           "*Exclusive: { { ZKP_tdmPresetNo NULL NULL NULL PresetRefusal NULL NULL NULL } }\r\n", true);
    const std::string path = root() + "/presets.TDD";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // printer is installed from it.
    std::ofstream(path, std::ios::binary) << description;
    HANDLE printer =
        testkit::InstallPrinterWithDescription(u"Preset List", u"Preset List Driver", u"PRESETS.TDD", path);
    ASSERT_NE(printer, nullptr);
    context_ = Open(printer);
    ASSERT_NE(context_, nullptr);
    // Fails early if the inserted option did not make it into the context, which would otherwise
    // show up as empty lists in the tests.
    ASSERT_NE(FindItemNode(context_, SymbolOf(items::tdmPresetNo)), nullptr) << "the description lists presets";

    // Presets 0, 1 and 2 with 3, 5 and 7 copies.
    for (int n = 0; n < 3; ++n) SavePresetWithCopies(n, static_cast<uint32_t>(3 + 2 * n), PresetName(n));
    // Written after the presets are saved; the fill reads this count to decide how many entries to
    // show.
    SetCount(3);
    // Saving went through the working settings and left 7 copies there. The value 1 belongs to no
    // preset, so an applied preset can be recognised by its copies.
    Set(items::dmCopies, 1);

    UsePages({{kPage, {Control(kPresetList, kTypePresetList, items::tdmPresetNo, kModuleAction)}}});
    page_ = Page(kPage);
    OpenPage(page_);
    BindDialogItems(context_);
    MakeCurrent(page_);
    list_ = ControlOf(page_, kPresetList);
  }

  // Puts `text` after the line `after` (or before `before` when asked).
  static void Insert(std::string& description, const std::string& at, const std::string& text, bool before = false) {
    const size_t found = description.find(at);
    // A marker missing from the description fails here with its text, before an insertion at a bad
    // position is tried.
    ASSERT_NE(found, std::string::npos) << at;
    description.insert(before ? found : found + at.size(), text);
  }
  // Preset 0 is "Preset A", 1 is "Preset B" and 2 is "Preset C".
  static std::u16string PresetName(int n) { return u"Preset " + std::u16string(1, static_cast<char16_t>(u'A' + n)); }
  // Uses the product's own formatting, so the entries' expected texts follow the keys that the
  // presets are stored under.
  std::u16string Key(int n, int kind = kPresetKindPath) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n, kind);
    return key;
  }
  void SetCount(int count) {
    // Builds a single digit, so counts from 0 to 9 can be written.
    const std::u16string text(1, static_cast<char16_t>(u'0' + count));
    WriteIniString(GetPrinterSectionName(context_), u"Count", text.c_str(), GetSettingsIniPath(context_));
  }
  void SavePresetWithCopies(int n, uint32_t copies, const std::u16string& name) {
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    // The folder may exist from the preset before; the call then changes nothing and its result is
    // not needed.
    CreateDirectoryW(root, nullptr);
    const std::u16string path =
        std::u16string(root) + u"\\preset" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u".qst";
    // The path is written first because SavePresetByIndex gets only the index and has to find the
    // file by it.
    WriteIniString(GetPrinterSectionName(context_), Key(n).c_str(), path.c_str(), GetSettingsIniPath(context_));
    // Saving takes the working settings as they are, so the copies and the name are put there
    // first. They remain there afterwards.
    Set(items::dmCopies, copies);
    SetItemText(context_, FindItem(context_, items::wdmPresetName), name.c_str());
    ASSERT_NE(SavePresetByIndex(context_, n), 0) << n;
  }
  // Setting the selection raises no notification, so the handler is called directly with the one a
  // pick would cause. Its answer is handed on to the test.
  LONG_PTR ChooseEntry(LRESULT entry) {
    SendMessageW(list_->window, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    return OnPresetListCommand(context_, page_, list_, MAKEWPARAM(kPresetList, LBN_SELCHANGE), 0);
  }

  PageDescriptor* page_ = nullptr;
  DialogItem* list_ = nullptr;
};

TEST_F(PresetListTest, TheListShowsTheOfferedPresetsUpToTheStoredCount) {
  struct Case {
    int count;
    std::vector<LRESULT> entries;
  };
  // The item's UI values start at 119 for preset 0, so a count of 3 gives 119, 120 and 121 even
  // though the description offers a fourth.
  const Case cases[] = {
      {3, {119, 120, 121}},
      {1, {119}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SetCount(c.count);
    // Preset 1, which is listed only when at least two presets are stored.
    SetMapped(items::tdmPresetNo, 120);
    EXPECT_EQ(FillPresetList(context_, page_, list_), 0);
    EXPECT_EQ(ListData(list_->window), c.entries);
    std::vector<std::u16string> keys;
    // Builds the expected texts from the preset numbers, which here equal the entries' positions.
    for (size_t n = 0; n < c.entries.size(); ++n) keys.push_back(Key(static_cast<int>(n)));
    EXPECT_EQ(ListTexts(list_->window), keys) << "each entry's text is its preset's key";
    // With a count of 1 or 0 the item still holds 120 but no entry has it, so nothing is selected.
    EXPECT_EQ(ListSelection(list_->window), c.count >= 2 ? 1 : -1);
  }
}

// Choosing a preset loads its settings into the working ones. When the rules refuse the choice,
// one message and one beep follow, and the handler goes on to apply the first entry's preset, not
// the one chosen before.
TEST_F(PresetListTest, AChosenPresetIsAppliedAndARefusedOneGivesWayToTheFirstEntry) {
  FillPresetList(context_, page_, list_);
  ASSERT_EQ(ListData(list_->window), (std::vector<LRESULT>{119, 120, 121}));
  // Taken once as a base: the first choice must leave the count alone and the refused one must add
  // exactly one.
  const int beeps = standin::ui::BeepCount();

  // Preset 1: applied, no message, no beep.
  size_t boxes = Boxes();
  EXPECT_EQ(ChooseEntry(1), 1);
  // Five copies are what preset 1 was saved with (3 + 2 * 1), so the stored settings were really
  // loaded.
  EXPECT_EQ(Get(items::dmCopies), 5u);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), 120u);
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(standin::ui::BeepCount(), beeps);
  EXPECT_EQ(ListSelection(list_->window), 1);

  // Preset 2: the rules refuse it; the first entry's preset is taken.
  Set(items::dmCopies, 11);
  boxes = Boxes();
  EXPECT_EQ(ChooseEntry(2), 1);
  EXPECT_EQ(Boxes(), boxes + 1);
  EXPECT_EQ(standin::ui::BeepCount(), beeps + 1);
  // The value 11 set above is in no preset, so 3 can come only from preset 0 having been applied.
  EXPECT_EQ(Get(items::dmCopies), 3u);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), 119u);
  EXPECT_EQ(ListSelection(list_->window), 0);

  // Other notifications and no selection are not choices.
  EXPECT_EQ(OnPresetListCommand(context_, page_, list_, MAKEWPARAM(kPresetList, LBN_DBLCLK), 0), 0);
  SendMessageW(list_->window, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(OnPresetListCommand(context_, page_, list_, MAKEWPARAM(kPresetList, LBN_SELCHANGE), 0), 0);
}

// To draw an entry, its preset is loaded for a moment and the rules run on it. The test takes
// copies of the settings, the item marks, the history and the pending events beforehand, looks
// inside the draw through an event, and compares everything afterwards.
TEST_F(PresetListTest, DrawingAnEntryShowsItsPresetAndLeavesTheSettingsTheMarksAndTheHistoryAlone) {
  FillPresetList(context_, page_, list_);
  // Three different history entries, changed items and pending events.
  for (uint32_t copies : {21u, 22u, 23u}) {
    Set(items::dmCopies, copies);
    // Three different copy counts make the history entries distinct, so a shifted or overwritten
    // entry shows.
    PushDevmodeHistory(context_);
  }
  // The marks are cleared and two items set after that, so there are changed rows among the
  // unchanged ones and a blanket reset would be noticed.
  ForgetChanges();
  Set(items::dmCopies, 9);
  SetMapped(items::tdmMediaType, kMediaPlain);
  // A marker that must still be there after the draw; events raised for the preset must not be
  // added to it or clear it.
  context_->state->pending_events = 0x40;
  // Holds a byte copy, since the draw works on the same buffer and has to put it back exactly.
  const std::vector<uint8_t> devmode(context_->devmode, context_->devmode + kPrivateDevmodeSize);
  std::vector<std::vector<uint8_t>> history;
  for (uint8_t* entry : context_->state->history) history.emplace_back(entry, entry + kPrivateDevmodeSize);
  std::vector<uint16_t> marks;
  for (int i = 0; i < context_->items->count; ++i) marks.push_back(context_->items->rows[i].state);
  const int32_t modified = context_->state->modified;

  // What the rules see while an entry is drawn: the preset's copies, and
  // no page to open a dialog on.
  std::vector<ItemValue> copies_seen;
  std::vector<const void*> pages_seen;
  // Runs in the middle of the draw. The record begins with a pointer to the page, and the copies
  // are read from the live context, which at that moment holds the preset being drawn.
  Heard().on_event = [&](DriverContext* context, uint32_t code, void* record) {
    if (code != kBeforeRulesEvent || record == nullptr) return;
    pages_seen.push_back(*static_cast<void**>(record));
    copies_seen.push_back(GetItemValue(context, items::dmCopies));
  };
  struct Case {
    const char* what;
    UINT entry;
    UINT state;
    bool greyed;
    COLORREF background;
    COLORREF text;
  };
  // The plain entry is drawn in fixed black on white, the other two in system colours. The third
  // entry is the preset the rules refuse as a choice; it is drawn all the same.
  const Case cases[] = {
      {"plain", 0, 0, false, RGB(255, 255, 255), RGB(0, 0, 0)},
      {"selected", 1, ODS_SELECTED, false, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
      {"greyed", 2, 0, true, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_GRAYTEXT)},
  };
  constexpr RECT kCell{0, 0, 80, 64};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list_->state = c.greyed ? 0x4 : 0;
    copies_seen.clear();
    pages_seen.clear();
    PaintSurface surface(80, 64, RGB(1, 2, 3));
    ClearDrawCalls();
    // Takes the value from the list itself, so the draw gets the same data as it would from the
    // system.
    const auto data = static_cast<ULONG_PTR>(SendMessageW(list_->window, LB_GETITEMDATA, c.entry, 0));
    DRAWITEMSTRUCT item = DrawItemOf(list_, c.entry, ODA_DRAWENTIRE, c.state, surface.dc, kCell, data);
    EXPECT_EQ(DrawPresetEntry(context_, page_, list_, WM_DRAWITEM, kPresetList, reinterpret_cast<LPARAM>(&item)), 1);

    // One element means the rules ran once for the draw. Entry 2, for example, must have shown 3 +
    // 2 * 2 = 7 copies.
    EXPECT_EQ(copies_seen, std::vector<ItemValue>{3u + 2u * c.entry});
    // The null page keeps the rules from opening a message while an entry is painted, which
    // matters most for the refused preset.
    EXPECT_EQ(pages_seen, std::vector<const void*>{nullptr});
    // The name is drawn with DrawTextW, unlike the entries of the other lists, whose texts go
    // through ExtTextOutW.
    const std::vector<DrawCall> texts = CallsNamed("DrawTextW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, PresetName(static_cast<int>(c.entry)));
    EXPECT_EQ(texts[0].colour, c.text);
    EXPECT_EQ(texts[0].rect.bottom, kCell.bottom);
    // In the cell of 64 rows the band must start below row 32 and reach the bottom edge.
    EXPECT_GT(texts[0].rect.top, kCell.top + kCell.bottom / 2) << "the name band lies at the entry's bottom";
    EXPECT_EQ(surface.At(1, kCell.bottom - 2), c.background);
    // The starting colour of the surface is still there, so the background was painted in the
    // name's band and not behind the illustration.
    EXPECT_EQ(surface.At(1, 1), RGB(1, 2, 3)) << "the illustration's part is the picture's";

    EXPECT_EQ(std::memcmp(devmode.data(), context_->devmode, kPrivateDevmodeSize), 0) << "a DEVMODE byte changed";
    for (size_t h = 0; h < history.size(); ++h) {
      EXPECT_EQ(std::memcmp(history[h].data(), context_->state->history[h], kPrivateDevmodeSize), 0)
          << "history entry " << h;
    }
    for (int i = 0; i < context_->items->count; ++i) {
      // Stops at the first row that differs; a single wrong restore could otherwise report a
      // failure for every row.
      ASSERT_EQ(context_->items->rows[i].state, marks[static_cast<size_t>(i)]) << "item row " << i;
    }
    EXPECT_EQ(context_->state->modified, modified);
    EXPECT_EQ(context_->state->pending_events, 0x40);
  }
}

}  // namespace
}  // namespace tqdx::test
