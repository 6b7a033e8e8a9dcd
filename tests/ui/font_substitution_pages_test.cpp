// Pages 1009 and 4004, the TrueType substitution table, opened from the
// language module's layouts with this DLL's extension modules: the two
// lists, their drawing, pairing a face with a device font, Default and the
// greyed device list.
#include "code64/ui64/pages/font_substitution_pages.h"

#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/store/font_substitution.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "platform/kernel/kernel.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kSubstitutionPage = 1009;
constexpr uint16_t kUserSubstitutionPage = 4004;
constexpr uint16_t kTrueTypeList = 2385;
constexpr uint16_t kDeviceList = 2384;
// The two pages share the ids of their lists, but each shows the selected face in a control of its
// own: 2383 on page 1009 and 2291 on page 4004.
constexpr uint16_t kSelectedFace = 2383;
constexpr uint16_t kUserSelectedFace = 2291;
constexpr uint16_t kDefaultButton = 2386;

// The model's device fonts: the first, two later ones and an option font.
constexpr char16_t kRoman[] = u"TQ Roman";
constexpr char16_t kSans[] = u"TQ Sans";
constexpr char16_t kMono[] = u"TQ Mono";
constexpr char16_t kScript[] = u"TQ Script";

// Faces the desktop lists besides the font folder's: one the model's
// default table pairs ("Office Sans" with "TQ Sans"), one as long as a face
// can be, their vertical variants and a raster face.
constexpr char16_t kOfficeSans[] = u"Office Sans";
// The length matters: it fills the face column of an entry completely, so the separator follows
// with no padding in between.
const std::u16string kLongFace = u"Condensed Office Sans Display X";  // 31 characters

constexpr int kRowHeight = 16;

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Tests change fonts or tables first, open the page, then act through Pick, PickFace, PickDevice
// and ClickDefault, which send the messages a user's click would cause. Results are read in three
// places: the list entries, the context's table through Table(), and the change notices the
// recording sheet collects. The window helpers work on the page opened last, so OpenPage has to
// come before them.
class FontSubstitutionPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so it is asked for
    // here before the context is used.
    if (HasFatalFailure()) return;
    sheet_ = std::make_unique<RecordingSheet>(640, 480);
    // The families have to be known before a page opens, because the opening page fills its
    // TrueType list from them.
    standin::gdi::AddFontFamily(kOfficeSans, TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"@Office Sans", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(kLongFace, TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"Office Raster", RASTER_FONTTYPE);
    // 1 stands for the printer's defaults and 0 for a document. With 0 the device list would be
    // greyed, and the pairing tests start from the editable list.
    Set(items::tdmCallSrc, 1);
    // Printer set-up keeps the model's table as the default.
    ASSERT_EQ(EnsureDefaultFontTable(printer_, context_), 1);
  }
  void TearDown() override {
    // Switched off first, in case a test ended early while allocations were set to fail.
    standin::InjectAllocationFailure(-1);
    // The page is a child of the sheet's window and works on the context, so it goes before both.
    // The IsWindow test covers a window that has already been destroyed.
    if (page_window_ != nullptr && IsWindow(page_window_)) DestroyWindow(page_window_);
    sheet_.reset();
    standin::gdi::ClearFontFamilies();
    FeaturePageTest::TearDown();
  }

  // Opens a page of the model as a page of the recording sheet.
  void OpenPage(uint16_t page_id) {
    // Set before the dialog is created: only the context travels as the dialog's parameter, so the
    // page number has to be found in its state.
    context_->state->engine.current_page_id = page_id;
    page_window_ = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(page_id), sheet_->window(),
                                      DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    ASSERT_NE(page_window_, nullptr);
    // Lets messages posted during creation take effect before a test looks at the page.
    standin::ui::DispatchPending();
    page_ = Page(page_id);
    ASSERT_NE(page_, nullptr);
    // Confirms that the descriptor found by its id belongs to the window just made and not to an
    // earlier one.
    ASSERT_EQ(page_->window, page_window_);
  }

  HWND Window(uint16_t id) { return GetDlgItem(page_window_, id); }
  DialogItem* Ctl(uint16_t id) { return ControlOf(page_, id); }

  static std::vector<std::u16string> Entries(HWND list) {
    std::vector<std::u16string> entries;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // LB_GETTEXTLEN leaves out the terminator, hence the extra character.
      std::vector<WCHAR> text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, 0);
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      entries.emplace_back(text.data());
    }
    return entries;
  }
  // The TrueType list's entry of the face, or -1.
  LRESULT EntryOf(std::u16string_view face) {
    const std::vector<std::u16string> entries = Entries(Window(kTrueTypeList));
    for (size_t i = 0; i < entries.size(); ++i) {
      // Compares just the face part, so neither padding nor the device font affects the search.
      if (SubstitutionEntryFace(entries[i]) == face) return static_cast<LRESULT>(i);
    }
    return -1;
  }
  // Gives an empty string for a face that is not listed. Callers that take substr(34) need a
  // listed face, since substr throws when it starts beyond the end.
  std::u16string EntryText(std::u16string_view face) {
    const LRESULT at = EntryOf(face);
    return at < 0 ? u"" : Entries(Window(kTrueTypeList))[static_cast<size_t>(at)];
  }
  std::u16string SelectedDevice() {
    const LRESULT at = ListSelection(Window(kDeviceList));
    return at < 0 ? u"" : Entries(Window(kDeviceList))[static_cast<size_t>(at)];
  }
  std::u16string EditText(uint16_t id) {
    WCHAR text[80] = {};
    GetWindowTextW(Window(id), text, 80);
    return text;
  }

  // Selects an entry of a list and tells the page, as a click does.
  void Pick(uint16_t list_id, LRESULT entry) {
    // Stops the -1 of a face that was not found; sent on, it would clear the list's selection and
    // look like a valid step.
    ASSERT_GE(entry, 0);
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE that a real click brings is
    // sent by hand below.
    SendMessageW(Window(list_id), LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(list_id, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Window(list_id)));
  }
  void PickFace(std::u16string_view face) { Pick(kTrueTypeList, EntryOf(face)); }
  void PickDevice(std::u16string_view name) {
    const std::vector<std::u16string> names = Entries(Window(kDeviceList));
    // Names are compared in full; a name that is not in the list fails the test and sends nothing
    // to the page.
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return Pick(kDeviceList, static_cast<LRESULT>(i));
    }
    FAIL() << "no device font " << std::string(name.begin(), name.end());
  }
  // The message goes straight to the page, so it can also be sent on page 4004, where the button
  // does not exist.
  void ClickDefault() {
    SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(kDefaultButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Window(kDefaultButton)));
  }

  // The context's substitution table.
  Pairs Table() {
    Pairs pairs;
    int32_t count = 0;
    const uint8_t* records = GetContextFontList(context_, FontListKind::kSubstitution, &count);
    for (int32_t i = 0; i < count; ++i) {
      // A record is two halves of equal size: the face's name first, then the device font's name.
      const uint8_t* record = records + static_cast<size_t>(i) * kSubstitutionPairBytes;
      pairs.emplace_back(Name(record), Name(record + kSubstitutionPairBytes / 2));
    }
    return pairs;
  }
  static std::u16string Name(const uint8_t* field) {
    std::u16string name;
    // Puts the characters together from bytes, low byte first, which needs no alignment. The loop
    // stops at a NUL or at kFontNameChars, so a name that fills its field without a NUL is still
    // read correctly.
    for (size_t i = 0; i < kFontNameChars && (field[2 * i] | field[2 * i + 1]) != 0; ++i) {
      name += static_cast<char16_t>(field[2 * i] | (field[2 * i + 1] << 8));
    }
    return name;
  }

  // Device fonts of the test's own in place of the model's.
  void UseDeviceFonts(const std::vector<std::u16string>& names) {
    auto* records =
        static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, names.size() * kDeviceFontRecordBytes));
    for (size_t i = 0; i < names.size(); ++i) {
      for (size_t c = 0; c < names[i].size() && c < kFontNameChars; ++c) {
        // The name starts at byte 4 of a record. Only the low byte is written and the zeroed
        // memory supplies the high bytes, so the test's names have to stay below U+0100.
        records[i * kDeviceFontRecordBytes + 4 + 2 * c] = static_cast<uint8_t>(names[i][c]);
      }
    }
    ASSERT_TRUE(SetContextFontList(context_, FontListKind::kDeviceFonts, static_cast<int16_t>(names.size()), records));
    // The option fonts are emptied as well, so the device list can hold nothing but the names
    // given.
    ASSERT_TRUE(SetContextFontList(context_, FontListKind::kOptionFonts, 0, nullptr));
  }

  // Draws one entry of a list through the page into the surface.
  void DrawEntry(uint16_t id, UINT entry, PaintSurface& surface, UINT action, UINT state) {
    // The item's rectangle is the whole surface, so positions checked later are measured from the
    // surface's own corner.
    DRAWITEMSTRUCT item =
        DrawItemOf(Ctl(id), entry, action, state, surface.dc, RECT{0, 0, surface.width, surface.height}, 0);
    item.CtlType = ODT_LISTBOX;
    SendMessageW(page_window_, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
  }

  std::unique_ptr<RecordingSheet> sheet_;
  HWND page_window_ = nullptr;
  PageDescriptor* page_ = nullptr;
};

// ---------------------------------------------------------------- opening

TEST_F(FontSubstitutionPagesTest, OpeningListsEveryTrueTypeFaceWithItsDeviceFont) {
  // The "@" name is there to be left out: three of these four reach the device list.
  UseDeviceFonts({kRoman, kSans, u"@TQ Sans", kScript});
  OpenPage(kSubstitutionPage);

  // The default table pairs "Office Sans"; a face without a pair shows the
  // first device font; the 31-character face has no padding and its
  // device font still starts at 34.
  EXPECT_EQ(EntryText(kOfficeSans), u"Office Sans" + std::u16string(20, u' ') + u" > TQ Sans");
  EXPECT_EQ(EntryText(kLongFace), kLongFace + u" > TQ Roman");
  // 31 characters of face and 3 of separator put the device font at 34.
  EXPECT_EQ(EntryText(kLongFace).substr(34), kRoman);
  // No vertical faces, no raster faces.
  EXPECT_EQ(EntryOf(u"@Office Sans"), -1);
  EXPECT_EQ(EntryOf(u"Office Raster"), -1);
  for (const std::u16string& entry : Entries(Window(kTrueTypeList))) {
    EXPECT_EQ(entry.substr(31, 3), u" > ") << std::string(entry.begin(), entry.end());
  }
  // The device list leaves out the vertical variant.
  EXPECT_EQ(Entries(Window(kDeviceList)), (std::vector<std::u16string>{kRoman, kSans, kScript}));

  // The first entry is selected and its face part shown; the device list
  // has no selection.
  EXPECT_EQ(ListSelection(Window(kTrueTypeList)), 0);
  // The edit shows 32 characters: the 31 of the face column and the blank that begins the
  // separator.
  EXPECT_EQ(EditText(kSelectedFace), Entries(Window(kTrueTypeList))[0].substr(0, 32));
  EXPECT_EQ(ListSelection(Window(kDeviceList)), LB_ERR);
  EXPECT_EQ(SendMessageW(Window(kDeviceList), LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(IsWindowEnabled(Window(kDeviceList))) << "the printer's defaults can be edited";
  EXPECT_EQ(Table().size(), 3u) << "opening changes no table";
}

// ---------------------------------------------------------------- following and pairing

TEST_F(FontSubstitutionPagesTest, SelectingAFaceSelectsItsDeviceFont) {
  OpenPage(kSubstitutionPage);
  PickFace(kOfficeSans);
  // Again 32 characters, 11 for the name and 21 blanks.
  EXPECT_EQ(EditText(kSelectedFace), u"Office Sans" + std::u16string(21, u' '));
  EXPECT_EQ(SelectedDevice(), kSans);
  PickFace(kLongFace);
  EXPECT_EQ(EditText(kSelectedFace), kLongFace + u" ");
  // The long face has no pair, so the first device font is selected for it.
  EXPECT_EQ(SelectedDevice(), kRoman);

  // A device font the list does not have leaves the selection alone.
  void* pairs = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kSubstitutionPairBytes);
  const std::u16string gone = u"Gone Font";
  auto* record = static_cast<uint8_t*>(pairs);
  // 11 is the length of "Office Sans". The device font's name goes to byte 64, where the second
  // half of the record begins.
  for (size_t c = 0; c < 11; ++c) record[2 * c] = static_cast<uint8_t>(kOfficeSans[c]);
  for (size_t c = 0; c < gone.size(); ++c) record[64 + 2 * c] = static_cast<uint8_t>(gone[c]);
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, pairs));
  // The page is already open, so its list has to be filled again to show the new table.
  InitControlByType(context_, page_, Ctl(kTrueTypeList));
  ASSERT_EQ(EntryText(kOfficeSans).substr(34), gone);
  // Puts the device list on TQ Roman first. The selection found at the end is then the one left
  // here, which shows that picking "Office Sans" did not move it.
  PickFace(kLongFace);
  PickFace(kOfficeSans);
  EXPECT_EQ(SelectedDevice(), kRoman);
}

TEST_F(FontSubstitutionPagesTest, ChoosingADeviceFontPairsTheSelectedFace) {
  OpenPage(kSubstitutionPage);
  const LRESULT long_face = EntryOf(kLongFace);
  PickFace(kLongFace);
  // The count is taken just before the pick, so any increase comes from the pairing.
  const size_t changed = sheet_->changed().size();
  PickDevice(kScript);

  EXPECT_EQ(EntryOf(kLongFace), long_face) << "the entry keeps its place";
  EXPECT_EQ(EntryText(kLongFace), kLongFace + u" > TQ Script");
  EXPECT_EQ(ListSelection(Window(kTrueTypeList)), long_face);
  EXPECT_EQ(Entries(Window(kTrueTypeList)).size(), static_cast<size_t>(SendMessageW(Window(kTrueTypeList),
                                                                                    LB_GETCOUNT, 0, 0)));
  // The table is rebuilt from the list: the listed faces not on the first
  // device font, the long face with no blanks.
  EXPECT_EQ(Table(), (Pairs{{kOfficeSans, kSans}, {kLongFace, kScript}}));
  EXPECT_EQ(FindFontSubstitute(context_, kLongFace.c_str()), kScript);
  EXPECT_GT(sheet_->changed().size(), changed);
  // The notice names the page's window, which is how the sheet knows which page has changed.
  EXPECT_EQ(sheet_->changed().back(), reinterpret_cast<WPARAM>(page_window_));

  // The first device font takes the pair away again.
  PickDevice(kRoman);
  EXPECT_EQ(EntryText(kLongFace), kLongFace + u" > TQ Roman");
  EXPECT_EQ(Table(), (Pairs{{kOfficeSans, kSans}}));
}

TEST_F(FontSubstitutionPagesTest, EveryFaceOnTheFirstDeviceFontLeavesAnEmptyTable) {
  OpenPage(kSubstitutionPage);
  PickFace(kOfficeSans);
  PickDevice(kRoman);
  // An empty table is a valid state and has to stay distinct from having none, which would bring
  // the default back.
  EXPECT_TRUE(Table().empty()) << "not the model's default table";
  EXPECT_EQ(FindFontSubstitute(context_, kOfficeSans), kRoman);
  // The model pairs this face with TQ Mono; with that pair gone, the lookup falls back to the
  // first device font.
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Mono"), kRoman);

  // Without memory for the table the table stays as it was.
  PickDevice(kMono);
  // A known, non-empty table to compare with after the failed attempt.
  ASSERT_EQ(Table(), (Pairs{{kOfficeSans, kMono}}));
  const size_t changed = sheet_->changed().size();
  // Failure is switched on for this one pick and off again before the results are read.
  standin::InjectAllocationFailure(0);
  PickDevice(kRoman);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(Table(), (Pairs{{kOfficeSans, kMono}}));
  EXPECT_EQ(EntryText(kOfficeSans).substr(34), kMono) << "the entry still shows the table";
  EXPECT_EQ(ListSelection(Window(kTrueTypeList)), EntryOf(kOfficeSans));
  // Nothing was stored, so no change is announced to the sheet.
  EXPECT_EQ(sheet_->changed().size(), changed);
}

TEST_F(FontSubstitutionPagesTest, NothingIsPairedWithoutBothSelections) {
  OpenPage(kSubstitutionPage);
  const std::vector<std::u16string> before = Entries(Window(kTrueTypeList));
  // An index of -1 clears the selection, so the pick below leaves the page with a device font but
  // no face.
  SendMessageW(Window(kTrueTypeList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  const size_t changed = sheet_->changed().size();
  PickDevice(kScript);
  EXPECT_EQ(Entries(Window(kTrueTypeList)), before);
  // The three pairs of the model's table, untouched.
  EXPECT_EQ(Table().size(), 3u);
  EXPECT_EQ(sheet_->changed().size(), changed);
}

// ---------------------------------------------------------------- Default

TEST_F(FontSubstitutionPagesTest, DefaultBringsBackTheModelsTable) {
  OpenPage(kSubstitutionPage);
  PickFace(kOfficeSans);
  PickDevice(kScript);
  // Shows that the pairing dropped the model's "Office Mono" pair, so its return below is the work
  // of Default.
  ASSERT_EQ(FindFontSubstitute(context_, u"Office Mono"), kRoman);
  const size_t changed = sheet_->changed().size();
  ClickDefault();
  // "Office Serif" is paired with the first device font, a pair that a rebuild from the list would
  // leave out. Its presence shows that the model's table itself came back.
  EXPECT_EQ(Table(), (Pairs{{kOfficeSans, kSans}, {u"Office Serif", kRoman}, {u"Office Mono", kMono}}));
  EXPECT_EQ(EntryText(kOfficeSans).substr(34), kSans) << "the list shows the default table";
  EXPECT_EQ(ListSelection(Window(kTrueTypeList)), 0);
  EXPECT_GT(sheet_->changed().size(), changed);
}

// ---------------------------------------------------------------- the greyed device list

TEST_F(FontSubstitutionPagesTest, TheDeviceListIsGreyedOnPage4004AndForDocuments) {
  // Greying depends on the page and on who opened it: out of the four combinations, only the
  // printer's defaults on page 1009 leave the list usable.
  struct Case {
    const char* what;
    uint16_t page;
    ItemValue call_source;
    bool greyed;
  };
  const Case cases[] = {
      {"printer defaults on page 1009", kSubstitutionPage, 1, false},
      {"a document on page 1009", kSubstitutionPage, 0, true},
      {"printer defaults on page 4004", kUserSubstitutionPage, 1, true},
      {"a document on page 4004", kUserSubstitutionPage, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmCallSrc, c.call_source);
    // The page of the previous row goes first, since OpenPage overwrites the handle and TearDown
    // destroys just the last one.
    if (page_window_ != nullptr) DestroyWindow(page_window_);
    OpenPage(c.page);
    DialogItem* devices = Ctl(kDeviceList);
    // The bits are cleared by hand so that their state afterwards comes from the event call below
    // and not from opening the page.
    devices->state = static_cast<uint16_t>(devices->state & ~kDialogItemGreyedMask);
    GreyedStateEventRecord record{devices, page_, 0};
    // The return value is 1 whether or not the list is greyed; the decision itself is in
    // record.handled and in the item's state bits.
    EXPECT_EQ(FontSubstitutionEvents(context_, kEventGreyedState, &record, nullptr), 1);
    EXPECT_EQ(record.handled, c.greyed ? 1u : 0u);
    EXPECT_EQ((devices->state & kDialogItemGreyedMask) != 0, c.greyed);
    // Carries the item's state over to the window, which is what the next check looks at.
    RefreshPageControls(context_, page_, 1);
    EXPECT_EQ(IsWindowEnabled(Window(kDeviceList)) == FALSE, c.greyed);
  }
  // Other controls and events are left to the rules.
  GreyedStateEventRecord record{Ctl(kTrueTypeList), page_, 0};
  // For another control the handler returns 0 and leaves handled at 0.
  EXPECT_EQ(FontSubstitutionEvents(context_, kEventGreyedState, &record, nullptr), 0);
  EXPECT_EQ(record.handled, 0u);
  GreyedStateEventRecord device_record{Ctl(kDeviceList), page_, 0};
  // The right control with another event number is turned down too, so both have to match.
  EXPECT_EQ(FontSubstitutionEvents(context_, kEventGreyedState + 1, &device_record, nullptr), 0);
}

TEST_F(FontSubstitutionPagesTest, OnPage4004TheDeviceListOnlyFollows) {
  // Many more device fonts than the list shows at once; "Office Sans"
  // prints with the sixth.
  std::vector<std::u16string> fonts = {kRoman};
  // "Font a" to "Font t" after TQ Roman make 21 fonts, and fonts[5] is "Font e".
  for (char16_t n = u'a'; n <= u't'; ++n) fonts.push_back(std::u16string(u"Font ") + n);
  // The fonts and the table are both in place before the page opens and fills its lists from them.
  UseDeviceFonts(fonts);
  void* pairs = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kSubstitutionPairBytes);
  auto* record = static_cast<uint8_t*>(pairs);
  for (size_t c = 0; c < 11; ++c) record[2 * c] = static_cast<uint8_t>(kOfficeSans[c]);
  for (size_t c = 0; c < fonts[5].size(); ++c) record[64 + 2 * c] = static_cast<uint8_t>(fonts[5][c]);
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 1, pairs));
  OpenPage(kUserSubstitutionPage);
  // Asserted first, because the point of the test is that a greyed list still follows the selected
  // face.
  ASSERT_NE(Ctl(kDeviceList)->state & kDialogItemGreyedMask, 0);

  PickFace(kOfficeSans);
  EXPECT_EQ(EditText(kUserSelectedFace), u"Office Sans" + std::u16string(21, u' '));
  EXPECT_EQ(SelectedDevice(), fonts[5]);
  // The top index equals the font's own index, so the list has scrolled until the font is its
  // first visible row.
  EXPECT_EQ(SendMessageW(Window(kDeviceList), LB_GETTOPINDEX, 0, 0), 5) << "scrolled to the device font";

  // Page 4004 has no Default: the table stays.
  ClickDefault();
  EXPECT_EQ(Table(), (Pairs{{kOfficeSans, fonts[5]}}));
}

// ---------------------------------------------------------------- drawing

TEST_F(FontSubstitutionPagesTest, EntriesDrawTheirTwoPartsInTheStateColours) {
  OpenPage(kSubstitutionPage);
  const auto long_face = static_cast<UINT>(EntryOf(kLongFace));
  // The colours are system colour indexes, turned into values by GetSysColor at each check. The
  // greyed row also carries ODS_SELECTED, to show that greyed wins over selected.
  struct Case {
    const char* what;
    bool greyed;
    UINT state;
    int background;
    int text;
  };
  const Case cases[] = {
      {"plain", false, 0, COLOR_WINDOW, COLOR_MENUTEXT},
      {"selected", false, ODS_SELECTED, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
      {"greyed", true, ODS_SELECTED, COLOR_BTNFACE, COLOR_GRAYTEXT},
  };
  constexpr int kWidth = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t id : {kTrueTypeList, kDeviceList}) {
      DialogItem* list = Ctl(id);
      // One bit is enough to grey an item, while ungreying clears the whole mask. Both lists are
      // set, as both are drawn below.
      list->state = static_cast<uint16_t>(c.greyed ? (list->state | 0x4) : (list->state & ~kDialogItemGreyedMask));
    }
    PaintSurface surface(kWidth, kRowHeight);
    // The record of calls is emptied before each drawing, so the counts below belong to a single
    // entry.
    ClearDrawCalls();
    DrawEntry(kTrueTypeList, long_face, surface, ODA_DRAWENTIRE, c.state);
    const std::vector<DrawCall> texts = CallsNamed("ExtTextOutW");
    ASSERT_EQ(texts.size(), 2u);
    // The first part takes 32 characters, the full face column and the blank before the separator;
    // the "> " is not drawn.
    EXPECT_EQ(texts[0].text, kLongFace + u" ");
    EXPECT_EQ(texts[1].text, kRoman);
    EXPECT_EQ(texts[0].colour, GetSysColor(c.text));
    EXPECT_EQ(texts[1].rect.left, kWidth / 2) << "the device font starts in the middle";
    // A point close to the right edge and near the top, away from the short text and from the rule
    // along the bottom, so it shows the plain background.
    EXPECT_EQ(surface.At(kWidth - 2, 2), GetSysColor(c.background));
    // A rule between the parts and one along the bottom.
    const std::vector<DrawCall> lines = CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    // The recorded rectangle holds a line's start and end: the upright rule runs at x = 199 from 0
    // to 16, the lower one at y = 15 across the full width of 400.
    EXPECT_TRUE(SameRect(lines[0].rect, RECT{kWidth / 2 - 1, 0, kWidth / 2 - 1, kRowHeight}));
    EXPECT_TRUE(SameRect(lines[1].rect, RECT{0, kRowHeight - 1, kWidth, kRowHeight - 1}));
    // The pixels are read as well, because a line drawn in the background colour would still be
    // recorded as a call.
    EXPECT_NE(surface.At(kWidth / 2 - 1, 3), GetSysColor(c.background));
    EXPECT_NE(surface.At(kWidth - 3, kRowHeight - 1), GetSysColor(c.background));
    EXPECT_EQ(GetTextColor(surface.dc), GetSysColor(COLOR_MENUTEXT)) << "the text colour goes back to menu text";

    ClearDrawCalls();
    // An entry of the device list has a single part, so there is one text and no rule. Entry 0 is
    // the model's first device font.
    DrawEntry(kDeviceList, 0, surface, ODA_DRAWENTIRE, c.state);
    ASSERT_EQ(CallsNamed("ExtTextOutW").size(), 1u);
    EXPECT_EQ(CallsNamed("ExtTextOutW")[0].text, kRoman);
    EXPECT_EQ(CallsNamed("ExtTextOutW")[0].colour, GetSysColor(c.text));
    EXPECT_TRUE(CallsNamed("LineTo").empty());
  }

  // Focus alone draws only the focus rectangle; an entry that is not there
  // draws nothing else either.
  PaintSurface surface(kWidth, kRowHeight);
  ClearDrawCalls();
  DrawEntry(kTrueTypeList, long_face, surface, ODA_FOCUS, ODS_FOCUS);
  // No list here has an entry 99, so even a request to draw everything leaves just the focus
  // rectangle, which ODS_FOCUS asks for. With the call above, that makes the two counted below.
  DrawEntry(kDeviceList, 99, surface, ODA_DRAWENTIRE, ODS_FOCUS);
  EXPECT_TRUE(CallsNamed("ExtTextOutW").empty());
  EXPECT_EQ(CallsNamed("DrawFocusRect").size(), 2u);
}

}  // namespace
}  // namespace tqdx::test
