// The printer illustration of the shipped model as a user sees it: the Basic
// page of the language module opened on a printer of the shipped
// description, its illustration painted into the window's raster. The
// layers follow the installed options and what is chosen for the printed
// sheet (duplex, N-up, a stamp, a staple) and the paper source; each case
// compares the painted pixels with those of the plain printer, so that a
// layer that stops drawing, draws elsewhere or draws always fails. Every
// picture the illustration can draw ships in a module at its placement
// row's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/pictures.h"
#include "item_numbers.h"
#include "platform/gdi/gdi32.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kBasicPage = 1002;

// The key colour of the pictures: it must never reach the screen.
constexpr DWORD kKeyColour = 0xCC0033;

// UI values of dmDefaultSource.
constexpr ItemValue kSourceAuto = 2;
constexpr ItemValue kSourceTray2 = 5;

// The layers lie centred in the control at the size of the printer picture.
constexpr int kLayerWidth = 108;
constexpr int kLayerHeight = 91;

class PrinterIllustrationTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    WNDCLASSEXW sheet_class{};
    sheet_class.cbSize = sizeof sheet_class;
    sheet_class.lpfnWndProc = DefWindowProcW;
    sheet_class.lpszClassName = u"IllustrationSheetWindow";
    RegisterClassExW(&sheet_class);
    // A top-level window holds the page, so that what the page paints lands
    // in the window's raster.
    sheet_ = CreateWindowExW(0, u"IllustrationSheetWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 420, 400, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
  }

  void TearDown() override {
    if (IsWindow(sheet_)) DestroyWindow(sheet_);
    SheetTest::TearDown();
  }

  // The Basic page's layout as the language module ships it.
  std::vector<BYTE> BasicLayout() {
    HMODULE module = GetResourceModule(context_);
    HRSRC found = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(kBasicPage), RT_DIALOG) : nullptr;
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    return bytes != nullptr ? std::vector<BYTE>(bytes, bytes + SizeofResource(module, found)) : std::vector<BYTE>{};
  }

  // Opens the Basic page in the sheet window; the illustration's control.
  DialogItem* OpenBasicPage() {
    const std::vector<BYTE> layout = BasicLayout();
    EXPECT_FALSE(layout.empty()) << "the language module has no Basic page";
    if (layout.empty()) return nullptr;
    page_window_ = OpenPage(kBasicPage, layout, PropertyPageProc, sheet_);
    EXPECT_NE(page_window_, nullptr);
    if (page_window_ == nullptr) return nullptr;
    ShowWindow(page_window_, SW_SHOW);
    standin::ui::DispatchPending();
    DialogItem* control = ControlOf(Page(kBasicPage), kIllustrationPrinterControl);
    EXPECT_NE(control, nullptr);
    if (control == nullptr || control->window == nullptr) return nullptr;
    EXPECT_NE(control->node, nullptr) << "the illustration has no description node";
    return control;
  }

  // The illustration's pixels, painted afresh (row by row, 0x00RRGGBB).
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  };
  Picture Paint(DialogItem* control) {
    InvalidateRect(control->window, nullptr, TRUE);
    UpdateWindow(control->window);
    standin::ui::DispatchPending();
    RECT client{};
    GetClientRect(control->window, &client);
    POINT origin{0, 0};
    MapWindowPoints(control->window, sheet_, &origin, 1);
    Picture picture;
    picture.width = client.right;
    picture.height = client.bottom;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        DWORD rgb = 0;
        EXPECT_TRUE(standin::gdi::WindowPixel(sheet_, origin.x + x, origin.y + y, &rgb));
        picture.pixels.push_back(rgb);
      }
    }
    return picture;
  }

  // Every option installed, nothing chosen for the sheet, automatic source.
  void PlainPrinter() {
    Set(items::tdmSourceOptionType1Step, 1);
    SetMapped(items::tdm1StepOptionNum, 2);
    Set(items::tdmInOptionSupportDuplex, 1);
    Set(items::tdmOutputOptionTypeFin2000, 1);
    Set(items::tdmFuncSelectDuplex, 0);
    Set(items::tdmFuncSelectNup, 0);
    Set(items::tdmFuncSelectWaterMark, 0);
    Set(items::tdmFuncSelectStaple, 0);
    Set(items::tdmFuncSelectPunch, 0);
    Set(items::tdmNUPPOSTKind, 1);
    Set(items::tdmOutputTrayID, 0);
    Set(items::tdmOutputOptionTypeHDD, 0);
    Set(items::tdmPrnMethod, 0);
    Set(items::dmCopies, 1);
    SetMapped(items::dmDefaultSource, kSourceAuto);
  }

  HWND sheet_ = nullptr;
  HWND page_window_ = nullptr;
};

// A rectangle of the printer picture's own coordinates (the layers' common
// frame), or of the control's when `in_control`.
struct Box {
  int left, top, right, bottom;
  bool in_control = false;
};

TEST_F(PrinterIllustrationTest, TheLayersFollowTheOptionsAndWhatIsChosenForTheSheet) {
  struct Setting {
    ItemNumber item;
    ItemValue value;
    bool mapped = false;  // a UI value
  };
  struct Case {
    const char* what;
    std::vector<Setting> choose;
    std::vector<Box> changes;  // every pixel that differs from the plain printer lies in one of them
  };
  // Places of the layers: the sheet on the output slot, the sheet on the
  // finisher's tray, the duplex unit and the finisher's stapler and punch.
  const Box slot{57, 0, 102, 27};
  const Box finisher_tray{0, 0, 34, 17};
  const Box duplex_unit{27, 26, 34, 61};
  const Box stapler{8, 30, 18, 36};
  const Box punch{6, 46, 22, 49};
  const Case cases[] = {
      // Duplex: the back page behind the sheet, and the sheet's way through
      // the duplex unit.
      {"duplex", {{items::tdmFuncSelectDuplex, 1}}, {{60, 1, 102, 27}, duplex_unit}},
      {"N-up", {{items::tdmFuncSelectNup, 1}}, {{60, 1, 98, 23}}},
      {"four pages per sheet", {{items::tdmFuncSelectNup, 1}, {items::tdmNUPPOSTKind, 2}}, {{60, 1, 98, 23}}},
      {"stamp", {{items::tdmFuncSelectWaterMark, 1}}, {{68, 9, 90, 16}}},
      // The staple lies at its own place in the control, on the sheet's
      // corner; the stapler is at work.
      {"staple", {{items::tdmFuncSelectStaple, 1}}, {{93, 21, 106, 34, true}, stapler}},
      // Without the finisher a chosen staple is not drawn.
      {"staple without finisher",
       {{items::tdmFuncSelectStaple, 1}, {items::tdmOutputOptionTypeFin2000, 0}},
       {{0, 14, 34, 62}}},
      // Punched holes on the sheet's edge; the punch is at work.
      {"punch", {{items::tdmFuncSelectPunch, 1}}, {{60, 4, 64, 19}, punch}},
      // More than one copy: the other copies' sheets under the sheet.
      {"copies", {{items::dmCopies, 3}}, {slot}},
      // The finisher's tray: the sheet leaves the output slot and lies
      // there, with the arrow at its left in the control's corner.
      {"finisher's tray", {{items::tdmOutputTrayID, 1}}, {slot, finisher_tray, {0, 0, 32, 40, true}}},
      {"finisher's tray, everything chosen",
       {{items::tdmOutputTrayID, 1}, {items::tdmFuncSelectDuplex, 1}, {items::tdmFuncSelectNup, 1},
        {items::tdmFuncSelectWaterMark, 1}, {items::tdmFuncSelectPunch, 1}, {items::tdmFuncSelectStaple, 1},
        {items::dmCopies, 2}},
       {slot, finisher_tray, {0, 0, 32, 40, true}, duplex_unit, stapler, punch}},
      // The hard disk in the control's corner, with the document on it
      // while the job is held at the printer.
      {"hard disk", {{items::tdmOutputOptionTypeHDD, 1}}, {{0, 0, 24, 20, true}}},
      {"held job on the hard disk", {{items::tdmOutputOptionTypeHDD, 1}, {items::tdmPrnMethod, 8}},
       {{0, 0, 24, 20, true}}},
      // Without the disk a held job shows nothing of it.
      {"held job without the hard disk", {{items::tdmPrnMethod, 8}}, {}},
      // The arrow moves from the feeder to the second tray.
      {"tray 2 chosen", {{items::dmDefaultSource, kSourceTray2, true}}, {{128, 56, 136, 96, true}}},
      // The bypass tray opens and the arrow moves to it.
      {"bypass chosen", {{items::dmDefaultSource, 4}}, {{104, 39, 108, 45}, {128, 36, 136, 68, true}}},
      // Without the options the paper units, the duplex unit and the
      // finisher go; the printer itself stays.
      {"bare printer",
       {{items::tdmSourceOptionType1Step, 0}, {items::tdmInOptionSupportDuplex, 0},
        {items::tdmOutputOptionTypeFin2000, 0}},
       {{0, 14, 104, 90}}},
  };

  DialogItem* control = OpenBasicPage();
  ASSERT_NE(control, nullptr);
  PlainPrinter();
  const Picture plain = Paint(control);
  ASSERT_GT(plain.width, kLayerWidth);
  ASSERT_GT(plain.height, kLayerHeight);
  // The layers' frame: centred in the control.
  const int frame_x = plain.width / 2 - kLayerWidth / 2;
  const int frame_y = plain.height / 2 - kLayerHeight / 2;

  // The plain printer: the body's grey and the sheet's white where the
  // pictures put them, the page around them, and no key colour anywhere.
  const DWORD background = plain.At(0, 0);
  EXPECT_EQ(plain.At(frame_x + 50, frame_y + 37), 0xC0C0C0u) << "the printer's body";
  EXPECT_EQ(plain.At(frame_x + 90, frame_y + 20), 0xFFFFFFu) << "the printed sheet";
  EXPECT_EQ(plain.At(frame_x + 10, frame_y + 40), 0xE0E0E0u) << "the finisher";
  EXPECT_EQ(plain.At(frame_x + 50, frame_y + 86), 0xC0C0C0u) << "the third tray";
  EXPECT_EQ(plain.At(plain.width - 1, plain.height - 1), background);
  EXPECT_EQ(std::count(plain.pixels.begin(), plain.pixels.end(), kKeyColour), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlainPrinter();
    for (const Setting& s : c.choose) s.mapped ? SetMapped(s.item, s.value) : Set(s.item, s.value);
    const Picture chosen = Paint(control);
    ASSERT_EQ(chosen.pixels.size(), plain.pixels.size());
    std::vector<Box> boxes;
    for (Box box : c.changes) {
      if (!box.in_control) box = {box.left + frame_x, box.top + frame_y, box.right + frame_x, box.bottom + frame_y};
      boxes.push_back(box);
    }
    std::vector<int> changed_in(boxes.size(), 0);
    int outside = 0;
    for (int y = 0; y < plain.height; ++y) {
      for (int x = 0; x < plain.width; ++x) {
        if (chosen.At(x, y) == plain.At(x, y)) continue;
        const auto in = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) {
          return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        });
        if (in == boxes.end()) {
          ++outside;
        } else {
          ++changed_in[static_cast<size_t>(in - boxes.begin())];
        }
      }
    }
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_GT(changed_in[i], 8) << "the illustration does not show it in place " << i;
    EXPECT_EQ(outside, 0) << "pixels changed outside the layers' places";
    EXPECT_EQ(std::count(chosen.pixels.begin(), chosen.pixels.end(), kKeyColour), 0);
  }

  // Everything chosen at once draws every sheet layer: the stamp's dark
  // block shows on the two-up sheet, and the staple on its corner.
  PlainPrinter();
  Set(items::tdmFuncSelectDuplex, 1);
  Set(items::tdmFuncSelectNup, 1);
  Set(items::tdmFuncSelectWaterMark, 1);
  Set(items::tdmFuncSelectStaple, 1);
  const Picture all = Paint(control);
  EXPECT_EQ(all.At(frame_x + 75, frame_y + 14), 0x404040u) << "the stamp";
  EXPECT_EQ(all.At(frame_x + 78, frame_y + 20), 0x404040u) << "the N-up divider";
  EXPECT_EQ(all.At(frame_x + 99, frame_y + 10), 0x808080u) << "the back page";
  EXPECT_EQ(all.At(93 + 6, 21 + 5), 0x000000u) << "the staple";
}

// Every value of the illustration's description node is a picture that a
// module ships at the size of its placement row, and with everything
// installed and chosen each value but the other paper sources is drawn.
TEST_F(PrinterIllustrationTest, EveryLayerOfTheShippedIllustrationShipsAtItsPlacementSize) {
  DialogItem* control = OpenBasicPage();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(control->node, nullptr);
  PlainPrinter();
  Set(items::tdmFuncSelectDuplex, 1);
  Set(items::tdmFuncSelectNup, 1);
  Set(items::tdmFuncSelectWaterMark, 1);
  Set(items::tdmFuncSelectStaple, 1);

  int count = 0;
  const BitmapPlacementRow* placements = GetBitmapPlacementTable(&count);
  ASSERT_NE(placements, nullptr);
  std::vector<int32_t> values;
  std::vector<int32_t> offered;
  const ItemNode* node = control->node;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool is_offered = IsRecordValueOffered(context_, node, record, &value);
    if (value == 0) break;
    values.push_back(value);
    if (is_offered) offered.push_back(value);
  }
  ASSERT_GE(values.size(), 10u);
  for (int32_t value : values) {
    SCOPED_TRACE(value);
    PackedDib dib;
    ASSERT_TRUE(FindBitmapResource(context_, static_cast<uint16_t>(value), &dib)) << "no module ships it";
    const BitmapPlacementRow* row = std::find_if(placements, placements + count, [&](const BitmapPlacementRow& r) {
      return r.bitmap_id == value;
    });
    ASSERT_NE(row, placements + count) << "no placement row";
    EXPECT_EQ(dib.width, row->width);
    EXPECT_EQ(dib.height, row->height);
    EXPECT_LE(dib.bits, 8) << "a picture drawn with a key colour has a colour table";
    HBITMAP bitmap = LoadResourceBitmap(context_, static_cast<uint16_t>(value));
    EXPECT_NE(bitmap, nullptr);
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // Left out: the arrows of the sources not in use, the bypass tray open,
  // the hard disk (not installed), the punch, the further copies, the four
  // pages (two are chosen), and the sheet on the finisher's tray with its
  // layers and arrow (the sheets go to the output slot).
  std::set<int32_t> left_out;
  for (int32_t value : values) {
    if (std::find(offered.begin(), offered.end(), value) == offered.end()) left_out.insert(value);
  }
  const std::set<int32_t> expected{6822, 6823, 6824, 6826, 6024, 6007, 6008, 6023, 6013, 6025, 6012,
                                   6026, 6014, 6015, 6016, 6017, 6018, 6019, 6020, 6825};
  EXPECT_EQ(left_out, expected);
}

}  // namespace
}  // namespace tqdx::test
