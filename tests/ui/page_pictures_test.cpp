// The pictures the shipped pages draw, read back from the window's raster:
// the stamp preview and the two anti-copy previews over their page picture,
// the density sample's layers, a check-list box and the notice picture.
// Each case compares the mean colour of a region, so a picture that does
// not ship, or a preview that stops drawing a setting, fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/resource_modules.h"
#include "platform/user/resources.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "item_numbers.h"
#include "feature_page_fixture.h"

namespace tqdx::test {
namespace {

constexpr const char16_t* kFace = u"DejaVu Sans";

// The mean colour of a region, each channel 0-255.
struct Mean {
  double red = 0;
  double green = 0;
  double blue = 0;
  int pixels = 0;
};

std::string Describe(const Mean& mean) {
  return "mean (" + std::to_string(static_cast<int>(mean.red)) + ", " + std::to_string(static_cast<int>(mean.green)) +
         ", " + std::to_string(static_cast<int>(mean.blue)) + ") of " + std::to_string(mean.pixels) + " pixels";
}

class PagePicturesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    // A4 at 600 dots per inch: 8 whole inches on the short side.
    Set(items::tdmDstResolutionW, 600);
    Set(items::tdmDstPaperWidthDot, 4960);
    Set(items::tdmDstPaperLengthDot, 7016);
  }

  void SetText(ItemNumber item, const std::u16string& text) {
    ASSERT_TRUE(SetItemTextByNumber(context_, item, text.c_str())) << item;
  }

  // Opens a page over the language module's layout of it: a sheet page run
  // by the page procedure inside a sheet window, a dialog by the
  // description's dialog procedure; shown and painted. `top` receives the
  // top-level window whose raster shows the page.
  HWND OpenShipped(uint16_t page_id, bool sheet_page, HWND* top) {
    HMODULE module = GetResourceModule(context_);
    HRSRC found = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(page_id), RT_DIALOG) : nullptr;
    EXPECT_NE(found, nullptr) << "layout " << page_id;
    if (found == nullptr) return nullptr;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const std::vector<BYTE> layout(bytes, bytes + SizeofResource(module, found));
    HWND parent = nullptr;
    if (sheet_page) {
      sheets_.push_back(std::make_unique<RecordingSheet>(600, 600));
      parent = sheets_.back()->window();
      ShowWindow(parent, SW_SHOWNA);
    }
    HWND window = OpenPage(page_id, layout, sheet_page ? PropertyPageProc : DescriptionDialogProc, parent);
    EXPECT_NE(window, nullptr) << "page " << page_id;
    *top = parent != nullptr ? parent : window;
    if (window != nullptr) Repaint(window);
    return window;
  }

  static void Repaint(HWND window) {
    ShowWindow(window, SW_SHOWNA);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    standin::ui::DispatchPending();
  }

  // The mean colour of a rectangle given in screen coordinates, read from
  // the raster of the top-level window `top`.
  static Mean MeanOf(HWND top, const RECT& screen) {
    RECT origin{};
    GetWindowRect(top, &origin);
    Mean mean;
    for (LONG y = screen.top; y < screen.bottom; ++y) {
      for (LONG x = screen.left; x < screen.right; ++x) {
        DWORD rgb = 0;
        if (!standin::gdi::WindowPixel(top, x - origin.left, y - origin.top, &rgb)) continue;
        mean.red += (rgb >> 16) & 0xFF;
        mean.green += (rgb >> 8) & 0xFF;
        mean.blue += rgb & 0xFF;
        ++mean.pixels;
      }
    }
    if (mean.pixels > 0) {
      mean.red /= mean.pixels;
      mean.green /= mean.pixels;
      mean.blue /= mean.pixels;
    }
    return mean;
  }

  // A control's client area in screen coordinates.
  static RECT ClientOnScreen(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
  }

  // A rectangle of that size centred in another.
  static RECT CentredIn(const RECT& outer, int width, int height) {
    const LONG cx = (outer.left + outer.right) / 2;
    const LONG cy = (outer.top + outer.bottom) / 2;
    return RECT{cx - width / 2, cy - height / 2, cx - width / 2 + width, cy - height / 2 + height};
  }

  std::vector<std::unique_ptr<RecordingSheet>> sheets_;

  void TextStamp(ItemValue colour) {
    Set(items::tdmFuncSelectWaterMark, 1);
    Set(items::tdmWmKind, 1);
    SetText(items::wdmWmChar, u"CONFIDENTIAL");
    SetText(items::wdmWmFontName, kFace);
    Set(items::wdmWmFontPoint, 144);
    Set(items::wdmWmDensity, 100);
    Set(items::wdmWmColor, colour);
    Set(items::wdmWmAngle, 0);
    Set(items::wdmWmEffect, 0);
    Set(items::wdmWmPosi, 0);
    // Repeated over the page, so that the stamp's colour dominates it.
    Set(items::wdmWmPosiTile, 1);
    Set(items::wdmWmOpaque, 0);
  }

  void CopyPattern(bool on, ItemValue colour, bool copy_guard) {
    Set(items::tdmFuncSelectCopyProtect, on ? 1 : 0);
    SetText(items::tdmCopyProtectChar, u"COPY");
    SetText(items::tdmCopyProtectFontName, kFace);
    Set(items::tdmCopyProtectFontPoint, 144);
    Set(items::tdmCopyProtectAngle, 0);
    Set(items::tdmCopyProtectDensity, 2);
    Set(items::tdmCopyProtectColor, colour);
    Set(items::tdmCopyProtectFuncSelectCopyGuard, copy_guard ? 1 : 0);
    Set(items::tdmCopyProtectFuncSelectRepeat, 1);
    Set(items::tdmCopyProtectFuncSelectReverse, 0);
    Set(items::tdmCopyProtectFuncSelectOutline, 0);
    Set(items::tdmCopyProtectLinePitch, 0);
    Set(items::tdmCopyProtectPosi, 0);
  }
};

// What a region's mean colour must show.
enum class Expect {
  kWhitePage,   // the page picture's white sheet
  kRedTinted,   // red clearly above green and blue
  kBlueTinted,  // blue clearly above red and green
};

void ExpectMean(const Mean& mean, Expect expect) {
  ASSERT_GT(mean.pixels, 0);
  switch (expect) {
    case Expect::kWhitePage:
      EXPECT_GT(mean.red, 235) << Describe(mean);
      EXPECT_GT(mean.green, 235) << Describe(mean);
      EXPECT_GT(mean.blue, 235) << Describe(mean);
      break;
    case Expect::kRedTinted:
      EXPECT_GT(mean.red, mean.green + 15) << Describe(mean);
      EXPECT_GT(mean.red, mean.blue + 15) << Describe(mean);
      break;
    case Expect::kBlueTinted:
      EXPECT_GT(mean.blue, mean.red + 40) << Describe(mean);
      EXPECT_GT(mean.blue, mean.green + 40) << Describe(mean);
      break;
  }
}

TEST_F(PagePicturesTest, PreviewsDrawTheSheetAndTheChosenStampOrPattern) {
  struct Case {
    const char* name;
    uint16_t page_id;
    bool sheet_page;
    uint16_t control_id;
    bool stamp;         // a red text stamp chosen
    bool pattern;       // a blue anti-copy pattern chosen
    bool copy_guard;    // its copy guard on
    Expect centre;      // the middle of the page picture
  };
  const Case cases[] = {
      {"Basic page, no stamp", 1002, true, 2039, false, false, false, Expect::kWhitePage},
      {"Basic page, red stamp", 1002, true, 2039, true, false, false, Expect::kRedTinted},
      {"anti-copy as printed, off", 4017, false, 2931, false, false, false, Expect::kWhitePage},
      {"anti-copy as printed, blue", 4017, false, 2931, false, true, false, Expect::kBlueTinted},
      {"anti-copy as copied, blue with the copy guard", 4017, false, 2943, false, true, true, Expect::kBlueTinted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stamp) {
      TextStamp(1);
    } else {
      Set(items::tdmFuncSelectWaterMark, 0);
    }
    CopyPattern(c.pattern, 3, c.copy_guard);
    HWND top = nullptr;
    HWND page = OpenShipped(c.page_id, c.sheet_page, &top);
    ASSERT_NE(page, nullptr);
    HWND preview = GetDlgItem(page, c.control_id);
    ASSERT_NE(preview, nullptr);
    const RECT client = ClientOnScreen(preview);
    // The page picture (50 x 69) is centred in the control: its middle
    // shows the sheet and what is drawn on it, its grey edge the picture.
    ExpectMean(MeanOf(top, CentredIn(client, 30, 40)), c.centre);
    const RECT picture = CentredIn(client, 50, 69);
    const Mean edge = MeanOf(top, RECT{picture.left, picture.top + 10, picture.left + 1, picture.bottom - 10});
    EXPECT_LT(edge.red, 200) << "the page picture's left edge: " << Describe(edge);
    DestroyWindow(page);
  }
}

TEST_F(PagePicturesTest, TheDensitySampleDrawsItsThreeLayers) {
  HWND top = nullptr;
  HWND page = OpenShipped(4024, false, &top);
  ASSERT_NE(page, nullptr);
  HWND sample = GetDlgItem(page, 3039);
  ASSERT_NE(sample, nullptr);
  // The layers are composed at the sample's own size (64 x 64) and shown
  // stretched over the control: a rectangle of the sample in the control.
  const RECT client = ClientOnScreen(sample);
  auto in_control = [&](int left, int top_edge, int right, int bottom) {
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    return RECT{client.left + left * width / 64, client.top + top_edge * height / 64, client.left + right * width / 64,
                client.top + bottom * height / 64};
  };
  // The photograph's black block, the first line of text, the sheet beside
  // the lines' frame; the text and the lines lie over the photograph's
  // layer, so each is seen only when its layer was drawn.
  const Mean photo = MeanOf(top, in_control(38, 18, 44, 28));
  const Mean text = MeanOf(top, in_control(8, 36, 56, 38));
  const Mean line = MeanOf(top, in_control(4, 40, 5, 52));
  const Mean paper = MeanOf(top, in_control(1, 58, 3, 62));
  EXPECT_LT(photo.red, 60) << Describe(photo);
  EXPECT_LT(text.red, 60) << Describe(text);
  EXPECT_LT(line.red, 120) << Describe(line);
  EXPECT_GT(paper.red, 235) << Describe(paper);
}

TEST_F(PagePicturesTest, CheckListBoxesShowTheirState) {
  // The hidden-functions list: its first entry is item 351.
  struct Case {
    const char* name;
    ItemValue value;
    bool greyed;
    double most_red;   // the box's inside: at most this red on average
    double least_red;  // and at least this
  };
  const Case cases[] = {
      {"off", 0, false, 256, 235},          // white inside its frame
      {"on", 1, false, 200, 0},             // the black tick
      {"on, greyed", 1, true, 200, 100},    // the grey tick on the grey face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(static_cast<ItemNumber>(351), c.value);
    HWND top = nullptr;
    HWND page = OpenShipped(1065, false, &top);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 3090);
    ASSERT_NE(list, nullptr);
    if (c.greyed) {
      // As the rules grey it.
      DialogItem* control = ControlOf(Page(1065), 3090);
      ASSERT_NE(control, nullptr);
      control->state |= kDialogItemGreyedMask;
      Repaint(page);
    }
    RECT entry{};
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&entry)), LB_ERR);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&entry), 2);
    // The box is 13 x 13 at (1, 1) of the entry; its inside is 11 x 11.
    const Mean inside = MeanOf(top, RECT{entry.left + 3, entry.top + 3, entry.left + 12, entry.top + 12});
    EXPECT_LE(inside.red, c.most_red) << Describe(inside);
    EXPECT_GE(inside.red, c.least_red) << Describe(inside);
    DestroyWindow(page);
  }
}

TEST_F(PagePicturesTest, TheNoticeIconShowsTheNoticePicture) {
  // The staple list greyed (no finisher) with a refusal message gets the
  // notice icon at its left, which paints the notice picture: a blue disc
  // with a white letter.
  DialogItem staple = Control(2011, kTypeCombo, items::tdmStapleType);
  staple.refusal_message_id = 2004;
  UsePages({{1002, {staple}}});
  PageDescriptor* page = Page(1002);
  HWND window = OpenPage(page);
  ASSERT_NE(window, nullptr);
  // The icon finds the context through its page, as on a real page.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(context_));
  BindDialogItems(context_);
  DialogItem* control = ControlOf(page, 2011);
  MoveWindow(control->window, 100, 60, 120, 24, FALSE);
  Set(items::tdmInOptionSupportDuplex, 0);
  Set(items::tdmOutOptionSupportSimple, 0);
  MakeCurrent(page);
  RefreshPageControls(context_, page, 1);
  HWND icon = nullptr;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetWindowLongPtrW(child, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(control) && child != control->window) {
      icon = child;
    }
  }
  ASSERT_NE(icon, nullptr);
  Repaint(window);
  const RECT client = ClientOnScreen(icon);
  const Mean disc = MeanOf(window, RECT{client.left + 2, client.top + 2, client.left + 14, client.top + 14});
  EXPECT_GT(disc.blue, disc.red + 40) << Describe(disc);
  // The letter's stem is white.
  const Mean letter = MeanOf(window, RECT{client.left + 7, client.top + 6, client.left + 9, client.top + 11});
  EXPECT_GT(letter.red, 235) << Describe(letter);
}

TEST_F(PagePicturesTest, PictureEntriesShowTheirBlackLines) {
  // The rotation dialog's N-up layout list shows each layout as a picture
  // entry. Its first picture (rotate into place) is a sheet in a black
  // frame with black text lines; they must not be taken for the key colour.
  Set(items::tdmNUPType, 1);
  HWND top = nullptr;
  HWND page = OpenShipped(4028, false, &top);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, 2941);
  ASSERT_NE(list, nullptr);
  ASSERT_GT(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  RECT entry{};
  ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&entry)), LB_ERR);
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&entry), 2);
  // The picture (40 x 28) lies at the entry's top-left.
  const RECT picture{entry.left, entry.top, entry.left + 40, entry.top + 28};
  const Mean frame = MeanOf(top, RECT{picture.left + 2, picture.top, picture.right - 2, picture.top + 1});
  const Mean text = MeanOf(top, RECT{picture.left + 4, picture.top + 5, picture.left + 16, picture.top + 6});
  EXPECT_LT(frame.red, 60) << "the frame: " << Describe(frame);
  EXPECT_LT(text.red, 60) << "a text line: " << Describe(text);
}

TEST_F(PagePicturesTest, FinishingListsDrawEachValueAsItsSheetPicture) {
  // The N-up and duplex layout lists of the Edit page and the staple and
  // punch lists of the Finishing page show each value as a sheet picture
  // drawn at the entry's top-left: the first page's head, the binding edge,
  // the staples and the holes in dark blue on a white sheet in a black
  // frame. A value's entry is found by its
  // item data (the label's string id); each case reads one region of the
  // picture, given in picture coordinates, and a spot of blank paper.
  enum class Look { kPaper, kFrame, kMark };
  struct Case {
    const char* name;
    uint16_t page_id;
    uint16_t control_id;
    bool landscape;
    LPARAM value;
    RECT region;
    Look look;
    POINT paper;  // a 4 x 3 spot of the sheet between its text lines
  };
  const Case cases[] = {
      // The N-up list: the first page's head bar shows where the layout
      // puts it, and the other pages' heads stay paper.
      {"two-up, first page at the left", 1003, 2085, false, 2102, {8, 11, 20, 13}, Look::kMark, {28, 15}},
      {"two-up, first page at the right", 1003, 2085, false, 2103, {8, 11, 20, 13}, Look::kPaper, {28, 15}},
      {"four-up, first page at the top left", 1003, 2085, false, 2105, {15, 7, 21, 9}, Look::kMark, {15, 11}},
      {"four-up, the second page's head is paper", 1003, 2085, false, 2105, {27, 7, 33, 9}, Look::kPaper, {15, 11}},
      {"four-up, landscape: turned pages", 1003, 2085, true, 2109, {7, 12, 9, 19}, Look::kMark, {11, 13}},
      {"nine-up, first page at the top left", 1003, 2085, false, 15413, {15, 7, 19, 9}, Look::kMark, {15, 10}},
      {"one-sided: plain frame on the left", 1003, 2087, false, 2111, {8, 6, 9, 34}, Look::kFrame, {19, 9}},
      {"bound on the left", 1003, 2087, false, 2114, {8, 6, 11, 34}, Look::kMark, {19, 9}},
      {"bound on the left: the right edge stays a frame", 1003, 2087, false, 2114, {33, 6, 34, 34}, Look::kFrame, {19, 9}},
      {"bound on the right", 1003, 2087, false, 2113, {31, 6, 34, 34}, Look::kMark, {19, 9}},
      {"bound at the top, landscape", 1003, 2087, true, 2115, {6, 6, 34, 9}, Look::kMark, {18, 13}},
      {"no staple: the corner is paper", 1004, 2100, false, 2141, {12, 7, 14, 9}, Look::kPaper, {18, 12}},
      {"one staple, top left", 1004, 2100, false, 2142, {12, 7, 14, 9}, Look::kMark, {18, 12}},
      {"one staple, top right", 1004, 2100, false, 2143, {26, 7, 28, 9}, Look::kMark, {18, 12}},
      {"two staples along the left edge", 1004, 2100, false, 2144, {10, 7, 12, 11}, Look::kMark, {18, 12}},
      {"two staples along the top edge, landscape", 1004, 2100, true, 2150, {7, 10, 13, 12}, Look::kMark, {18, 17}},
      {"no holes: the left edge is paper", 1004, 2102, false, 2161, {9, 12, 12, 15}, Look::kPaper, {18, 12}},
      {"two holes on the left", 1004, 2102, false, 2162, {9, 12, 12, 15}, Look::kMark, {18, 12}},
      {"two holes on the top", 1004, 2102, false, 2165, {14, 4, 17, 7}, Look::kMark, {18, 12}},
      {"three holes on the top, landscape", 1004, 2102, true, 2168, {9, 9, 12, 12}, Look::kMark, {18, 17}},
  };
  Set(items::tdmOutputOptionTypeFin2000, 1);
  Set(items::tdmSourceOptionTypeDuplex, 1);
  Set(items::tdmInOptionSupportDuplex, 1);
  Set(items::tdmFuncSelectDuplex, 1);
  Set(items::tdmFuncSelectStaple, 1);
  Set(items::tdmFuncSelectPunch, 1);
  // N-up on; the list offers the layouts of the kind chosen, so each case
  // sets the kind of its layout and the first layout of that kind (which
  // both orientations store alike).
  Set(items::tdmFuncSelectNup, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.control_id == 2085) {
      const bool two_up = c.value == 2102 || c.value == 2103;
      const bool nine_up = c.value == 15413;
      Set(items::tdmNUPPOSTKind, two_up ? 1 : nine_up ? 3 : 2);
      Set(items::tdmNUPType, two_up ? 1 : nine_up ? 65 : 33);
    }
    Set(items::dmOrientation, c.landscape ? 2 : 1);
    HWND top = nullptr;
    HWND page = OpenShipped(c.page_id, true, &top);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, c.control_id);
    ASSERT_NE(list, nullptr);
    LRESULT index = LB_ERR;
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
      if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == c.value) index = i;
    }
    ASSERT_NE(index, LB_ERR) << "no entry of value " << c.value;
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    Repaint(page);
    RECT entry{};
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&entry)), LB_ERR);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&entry), 2);
    const Mean paper =
        MeanOf(top, RECT{entry.left + c.paper.x, entry.top + c.paper.y, entry.left + c.paper.x + 4, entry.top + c.paper.y + 3});
    EXPECT_GT(paper.red, 235) << "the sheet: " << Describe(paper);
    EXPECT_GT(paper.blue, 235) << "the sheet: " << Describe(paper);
    const Mean region = MeanOf(top, RECT{entry.left + c.region.left, entry.top + c.region.top,
                                         entry.left + c.region.right, entry.top + c.region.bottom});
    switch (c.look) {
      case Look::kPaper:
        EXPECT_GT(region.red, 235) << Describe(region);
        break;
      case Look::kFrame:
        EXPECT_LT(region.red, 60) << Describe(region);
        EXPECT_LT(region.blue, 60) << Describe(region);
        break;
      case Look::kMark:
        EXPECT_LT(region.red, 60) << Describe(region);
        EXPECT_GT(region.blue, region.red + 100) << Describe(region);
        break;
    }
    DestroyWindow(page);
  }
}

TEST_F(PagePicturesTest, TheColourBalanceSampleDrawsItsPhotograph) {
  // The colour balance page's sample shows a grey photograph (96 x 56),
  // composed at its own size and shown stretched over the control: a light
  // sky over a dark hill, and text below. With the page's settings at their
  // defaults its greys are drawn as they are.
  HWND top = nullptr;
  HWND page = OpenShipped(1038, true, &top);
  ASSERT_NE(page, nullptr);
  HWND sample = GetDlgItem(page, 2249);
  ASSERT_NE(sample, nullptr);
  const RECT client = ClientOnScreen(sample);
  auto at = [&](int left, int top_edge, int right, int bottom) {
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    return RECT{client.left + left * width / 96, client.top + top_edge * height / 56,
                client.left + right * width / 96, client.top + bottom * height / 56};
  };
  const Mean sky = MeanOf(top, at(6, 5, 60, 9));
  const Mean hill = MeanOf(top, at(44, 29, 90, 33));
  const Mean text = MeanOf(top, at(6, 40, 80, 42));
  EXPECT_GT(sky.red, 200) << "the sky: " << Describe(sky);
  EXPECT_LT(hill.red, 60) << "the hill: " << Describe(hill);
  EXPECT_LT(text.red, 60) << "the text: " << Describe(text);
  DestroyWindow(page);
}

}  // namespace
}  // namespace tqdx::test
