// Contract of the standard controls' painting: controls made in a dialog
// in-process paint themselves into the dialog's raster, and what they show
// is read back pixel by pixel: check marks, grey disabled text, the focus
// rectangle, the selection of a list, the line breaks of a multi-line edit,
// the edge of a push button and the background brush the parent gives;
// icons, the window's own scroll bars, the caption and the selection of a
// multi-line edit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog_template.h"
#include "platform/user/resources.h"
#include "platform/user/user.h"
#include "user_fixture.h"

namespace {

namespace ui = standin::ui;

// The brushes a test's dialog answers WM_CTLCOLORSTATIC and
// WM_CTLCOLORDLG with (none: 0).
HBRUSH g_static_brush = nullptr;
HBRUSH g_dialog_brush = nullptr;

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CTLCOLORSTATIC && g_static_brush != nullptr) return reinterpret_cast<INT_PTR>(g_static_brush);
  if (message == WM_CTLCOLORDLG && g_dialog_brush != nullptr) return reinterpret_cast<INT_PTR>(g_dialog_brush);
  return FALSE;
}

int Luminance(DWORD rgb) { return (((rgb >> 16) & 0xFF) * 306 + ((rgb >> 8) & 0xFF) * 601 + (rgb & 0xFF) * 117) >> 10; }
bool Dark(DWORD rgb) { return Luminance(rgb) < 80; }
DWORD RgbOf(COLORREF colour) { return (DWORD(GetRValue(colour)) << 16) | (DWORD(GetGValue(colour)) << 8) | GetBValue(colour); }

struct ControlLine {
  const char16_t* class_name;
  const char16_t* text;
  DWORD style;
  short x, y, cx, cy;
  DWORD ex_style = 0;
};

class ControlPaintTest : public tqdx::test::UserTest {
 protected:
  static constexpr int kFirstId = 100;

  void TearDown() override {
    for (HBRUSH* brush : {&g_static_brush, &g_dialog_brush}) {
      if (*brush != nullptr) DeleteObject(*brush);
      *brush = nullptr;
    }
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    UserTest::TearDown();
  }

  // A modeless dialog with the controls (ids from kFirstId on), painted.
  void Show(const std::vector<ControlLine>& controls) {
    ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT, 0, 0, 200, 120, u"paint");
    builder.Font(8, u"MS Shell Dlg");
    DWORD id = kFirstId;
    for (const ControlLine& each : controls) {
      builder.Control(each.class_name, each.text, id++, WS_CHILD | WS_VISIBLE | each.style, each.x, each.y, each.cx,
                      each.cy, each.ex_style);
    }
    bytes_ = builder.Extended();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()), nullptr,
                                         DialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    Pump();
  }

  // Dispatches what is queued, the paints included.
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  HWND Control(int index) const { return GetDlgItem(dialog_, kFirstId + index); }

  // The raster pixel at a client point of a control.
  DWORD Pixel(HWND control, int x, int y) const {
    POINT point{x, y};
    ClientToScreen(control, &point);
    RECT dialog{};
    GetWindowRect(dialog_, &dialog);
    DWORD rgb = 0xDEAD;
    EXPECT_TRUE(standin::gdi::WindowPixel(dialog_, point.x - dialog.left, point.y - dialog.top, &rgb));
    return rgb;
  }

  // How many pixels of a client rectangle of a control pass `test`.
  int Count(HWND control, RECT area, const std::function<bool(DWORD)>& test) const {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) count += test(Pixel(control, x, y)) ? 1 : 0;
    }
    return count;
  }

  // The raster pixel at a point of the dialog's window (its frame included).
  DWORD WindowPoint(int x, int y) const {
    DWORD rgb = 0xDEAD;
    EXPECT_TRUE(standin::gdi::WindowPixel(dialog_, x, y, &rgb));
    return rgb;
  }

  static RECT Client(HWND control) {
    RECT rect{};
    GetClientRect(control, &rect);
    return rect;
  }

  HWND dialog_ = nullptr;
  std::vector<BYTE> bytes_;
};

// A check box and a radio button show a dark mark in their box when
// checked and none when not (the box stands at the left, centred on the
// control's height, 13 pixels a side inside a 2-pixel edge).
TEST_F(ControlPaintTest, CheckedBoxesShowTheirMark) {
  struct Case {
    const char* name;
    DWORD style;
    UINT check;
    bool marked;
  };
  const Case cases[] = {
      {"check box, checked", BS_AUTOCHECKBOX, BST_CHECKED, true},
      {"check box, unchecked", BS_AUTOCHECKBOX, BST_UNCHECKED, false},
      {"radio button, checked", BS_AUTORADIOBUTTON, BST_CHECKED, true},
      {"radio button, unchecked", BS_AUTORADIOBUTTON, BST_UNCHECKED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{u"Button", u"Option", c.style, 10, 10, 80, 12}});
    HWND box = Control(0);
    SendMessageW(box, BM_SETCHECK, c.check, 0);
    Pump();
    const RECT client = Client(box);
    const int top = (client.bottom - 13) / 2;
    const RECT inside{4, top + 4, 9, top + 9};
    const int dark = Count(box, inside, Dark);
    if (c.marked) {
      EXPECT_GE(dark, 5);
    } else {
      EXPECT_EQ(dark, 0);
    }
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// Text is drawn in the text colour when enabled and in the grey of
// disabled text when not; the parent's brush fills the background.
TEST_F(ControlPaintTest, StaticTextTakesItsStateAndItsParentsBrush) {
  struct Case {
    const char* name;
    DWORD style;
    bool parent_brush;
    DWORD ink;         // the text's colour
    DWORD background;  // a corner pixel away from the text
  };
  const DWORD grey = RgbOf(GetSysColor(COLOR_GRAYTEXT));
  const DWORD face = RgbOf(GetSysColor(COLOR_3DFACE));
  const Case cases[] = {
      {"enabled", SS_LEFT, false, 0x000000, face},
      {"disabled", SS_LEFT | WS_DISABLED, false, grey, face},
      {"parent's brush", SS_LEFT, true, 0x000000, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.parent_brush) g_static_brush = CreateSolidBrush(RGB(0, 255, 0));
    Show({{u"Static", u"Wide label", c.style, 10, 10, 100, 20}});
    HWND label = Control(0);
    const RECT client = Client(label);
    EXPECT_GT(Count(label, RECT{0, 0, client.right, 14}, [&](DWORD rgb) { return rgb == c.ink; }), 10);
    const DWORD other_ink = c.ink == grey ? 0x000000 : grey;
    EXPECT_EQ(Count(label, client, [&](DWORD rgb) { return rgb == other_ink; }), 0);
    EXPECT_EQ(Pixel(label, client.right - 2, client.bottom - 2), c.background);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    if (g_static_brush != nullptr) DeleteObject(g_static_brush);
    g_static_brush = nullptr;
  }
}

// The focused control shows the dotted focus rectangle: inside a push
// button's face (three pixels in), around the text of a check box.
TEST_F(ControlPaintTest, TheFocusedControlShowsTheFocusRectangle) {
  struct Case {
    const char* name;
    DWORD style;
    int row;  // the first of two client rows the rectangle's top line runs along
  };
  // A push button's focus rectangle lies one pixel inside its face, which
  // starts three pixels in (four for the default button, which a push
  // button with the focus may become).
  const Case cases[] = {
      {"push button", BS_PUSHBUTTON, 3},
      {"check box", BS_AUTOCHECKBOX, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{u"Button", u"Go", c.style, 10, 10, 50, 14}, {u"Button", u"Other", BS_PUSHBUTTON, 10, 40, 50, 14}});
    HWND first = Control(0);
    HWND other = Control(1);
    const RECT client = Client(first);
    int row = c.row;
    if (row < 0) {
      // The check box's text is vertically centred; the rectangle around it
      // starts one pixel above it.
      HDC dc = GetDC(first);
      TEXTMETRICW metrics{};
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(first, WM_GETFONT, 0, 0)));
      GetTextMetricsW(dc, &metrics);
      ReleaseDC(first, dc);
      row = (client.bottom - metrics.tmHeight) / 2 - 1;
    }
    const RECT line{0, row, client.right, row + 2};
    SetFocus(other);
    Pump();
    const int unfocused = Count(first, line, Dark);
    SetFocus(first);
    Pump();
    const int focused = Count(first, line, Dark);
    EXPECT_GE(focused - unfocused, 3) << "row " << row;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// A list box shows its selected entry on the highlight colour, the others
// on the window colour.
TEST_F(ControlPaintTest, AListBoxShowsItsSelectionInTheHighlightColour) {
  Show({{u"ListBox", u"", LBS_NOTIFY | WS_BORDER, 10, 10, 100, 60}});
  HWND list = Control(0);
  for (const char16_t* entry : {u"First", u"Second", u"Third"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  Pump();
  RECT row{};
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  const int x = Client(list).right - 3;
  const int middle = (row.top + row.bottom) / 2;
  EXPECT_EQ(Pixel(list, x, middle), RgbOf(GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_EQ(Pixel(list, x, middle - (row.bottom - row.top)), RgbOf(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(Pixel(list, x, middle + (row.bottom - row.top)), RgbOf(GetSysColor(COLOR_WINDOW)));
  // The entry's text shows in the highlight text colour (white on blue).
  EXPECT_GT(Count(list, row, [](DWORD rgb) { return rgb == 0xFFFFFF; }), 10);
}

// A multi-line edit breaks a long line between words at its width and
// shows the rest on the next row; with ES_AUTOHSCROLL the line stays one.
TEST_F(ControlPaintTest, AMultiLineEditWrapsALongLine) {
  struct Case {
    const char* name;
    DWORD style;
    bool second_row_inked;
  };
  const Case cases[] = {
      {"wraps", ES_MULTILINE, true},
      {"scrolls sideways", ES_MULTILINE | ES_AUTOHSCROLL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{u"Edit", u"alpha beta gamma delta epsilon zeta eta theta", c.style, 10, 10, 60, 40}});
    HWND edit = Control(0);
    HDC dc = GetDC(edit);
    TEXTMETRICW metrics{};
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(edit, dc);
    const RECT client = Client(edit);
    const RECT first_row{0, 0, client.right, metrics.tmHeight};
    const RECT second_row{0, metrics.tmHeight, client.right, 2 * metrics.tmHeight};
    EXPECT_GT(Count(edit, first_row, Dark), 10);
    EXPECT_EQ(Count(edit, second_row, Dark) > 10, c.second_row_inked);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// A push button shows a raised edge (light upper left, dark lower right),
// sunk while pressed; the default button has a dark outline around it.
TEST_F(ControlPaintTest, APushButtonShowsItsEdge) {
  struct Case {
    const char* name;
    DWORD style;
    bool pressed;
    DWORD left;   // the leftmost pixel at mid-height
    DWORD right;  // the rightmost pixel at mid-height
  };
  const DWORD light = RgbOf(GetSysColor(COLOR_3DLIGHT));
  const DWORD dark = RgbOf(GetSysColor(COLOR_3DDKSHADOW));
  const DWORD shadow = RgbOf(GetSysColor(COLOR_3DSHADOW));
  const DWORD frame = RgbOf(GetSysColor(COLOR_WINDOWFRAME));
  const Case cases[] = {
      {"raised", BS_PUSHBUTTON, false, light, dark},
      {"pressed", BS_PUSHBUTTON, true, shadow, shadow},
      {"default", BS_DEFPUSHBUTTON, false, frame, frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{u"Button", u"OK", c.style, 10, 10, 50, 14}});
    HWND button = Control(0);
    if (c.pressed) SendMessageW(button, BM_SETSTATE, TRUE, 0);
    Pump();
    const RECT client = Client(button);
    const int middle = client.bottom / 2;
    EXPECT_EQ(Pixel(button, 0, middle), c.left);
    EXPECT_EQ(Pixel(button, client.right - 1, middle), c.right);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// A dialog erases its background with the brush it answers to
// WM_CTLCOLORDLG (the face colour without one), around its controls, which
// keep what they painted; a group box shows the background through.
TEST_F(ControlPaintTest, ADialogErasesAroundItsControlsWithItsBrush) {
  struct Case {
    const char* name;
    bool own_brush;
    DWORD background;
  };
  const Case cases[] = {
      {"the face colour", false, RgbOf(GetSysColor(COLOR_3DFACE))},
      {"the dialog's brush", true, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.own_brush) g_dialog_brush = CreateSolidBrush(RGB(0, 0, 255));
    Show({{u"Button", u"Group", BS_GROUPBOX, 10, 10, 100, 60}, {u"Button", u"OK", BS_PUSHBUTTON, 130, 10, 50, 14}});
    HWND group = Control(0);
    HWND button = Control(1);
    const RECT inside = Client(group);
    EXPECT_EQ(Pixel(group, inside.right / 2, inside.bottom / 2), c.background);
    RECT dialog_client{};
    GetClientRect(dialog_, &dialog_client);
    EXPECT_EQ(Pixel(dialog_, dialog_client.right - 2, dialog_client.bottom - 2), c.background);
    EXPECT_EQ(Pixel(button, Client(button).right / 2, 3), RgbOf(GetSysColor(COLOR_3DFACE)));
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    if (g_dialog_brush != nullptr) DeleteObject(g_dialog_brush);
    g_dialog_brush = nullptr;
  }
}

// What the controls paint is the window system's own drawing: the record
// of drawing calls, which shows what a program drew, stays empty.
TEST_F(ControlPaintTest, TheControlsOwnPaintingIsNotRecorded) {
  standin::gdi::ClearDrawCalls();
  Show({{u"Static", u"Label", SS_LEFT, 10, 10, 60, 10},
        {u"Button", u"OK", BS_DEFPUSHBUTTON, 10, 24, 50, 14},
        {u"Edit", u"text", ES_AUTOHSCROLL, 10, 40, 60, 12, WS_EX_CLIENTEDGE},
        {u"ListBox", u"", WS_BORDER, 80, 10, 60, 40},
        {u"ComboBox", u"", CBS_DROPDOWNLIST, 80, 60, 60, 60},
        {u"ScrollBar", u"", SBS_HORZ, 10, 60, 60, 10}});
  EXPECT_TRUE(standin::gdi::DrawCalls().empty());
  // And yet the controls drew: the button's face is there.
  HWND button = Control(1);
  EXPECT_EQ(Pixel(button, Client(button).right / 2, 3), RgbOf(GetSysColor(COLOR_3DFACE)));
}

// A 4 x 4 icon of 24 bits: its left half red, its right half masked (the
// background shows through).
std::vector<BYTE> HalfRedIcon() {
  constexpr int kSide = 4;
  std::vector<BYTE> bytes(40, 0);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, kSide);
  put32(8, 2 * kSide);
  bytes[12] = 1;
  bytes[14] = 24;
  for (int row = 0; row < kSide; ++row) {  // colour rows: 12 bytes each, 32-bit aligned
    for (int x = 0; x < kSide; ++x) {
      const bool red = x < kSide / 2;
      bytes.push_back(0);
      bytes.push_back(0);
      bytes.push_back(red ? 0xFF : 0);
    }
  }
  for (int row = 0; row < kSide; ++row) {  // mask rows: one bit a pixel, 4 bytes a row
    bytes.push_back(0x30);
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(0);
  }
  return bytes;
}

// A static with SS_ICON and a push button with BS_ICON draw their icon: a
// module's icon from its picture (masked pixels show the background), a
// system icon as its shape.
TEST_F(ControlPaintTest, IconsShowTheirPicture) {
  HMODULE module = GetModuleHandleW(nullptr);
  ASSERT_TRUE(standin::AddResource(module, RT_ICON, MAKEINTRESOURCEW(77), HalfRedIcon()));
  struct Case {
    const char* name;
    const char16_t* class_name;
    DWORD style;
    HICON icon;
    int x, y;  // a point of the icon, from its top left
    std::function<bool(DWORD)> expected;
  };
  const DWORD face = RgbOf(GetSysColor(COLOR_3DFACE));
  auto red = [](DWORD rgb) { return rgb == 0xFF0000; };
  auto background = [face](DWORD rgb) { return rgb == face; };
  auto reddish = [](DWORD rgb) { return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) < 80; };
  auto yellow = [](DWORD rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 150 && (rgb & 0xFF) < 80; };
  HICON own = LoadIconW(module, MAKEINTRESOURCEW(77));
  ASSERT_NE(own, nullptr);
  const Case cases[] = {
      {"static, own icon: drawn part", u"Static", SS_ICON, own, 0, 0, red},
      {"static, own icon: masked part", u"Static", SS_ICON, own, 3, 0, background},
      {"static, error icon", u"Static", SS_ICON, LoadIconW(nullptr, IDI_ERROR), 6, 16, reddish},
      {"static, warning icon", u"Static", SS_ICON, LoadIconW(nullptr, IDI_WARNING), 8, 26, yellow},
      {"button, error icon", u"Button", BS_PUSHBUTTON | BS_ICON, LoadIconW(nullptr, IDI_ERROR), 6, 16, reddish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{c.class_name, u"", c.style, 10, 10, 60, 40}});
    HWND control = Control(0);
    const bool button = c.class_name[0] == u'B';
    SendMessageW(control, button ? BM_SETIMAGE : STM_SETICON, button ? IMAGE_ICON : reinterpret_cast<WPARAM>(c.icon),
                 button ? reinterpret_cast<LPARAM>(c.icon) : 0);
    Pump();
    // A static draws its icon at its top left; a button centres it.
    POINT at{c.x, c.y};
    if (button) {
      const RECT client = Client(control);
      const int side = c.icon == own ? 4 : GetSystemMetrics(SM_CXICON);
      at.x += (client.right - side) / 2;
      at.y += (client.bottom - side) / 2;
    }
    EXPECT_TRUE(c.expected(Pixel(control, at.x, at.y))) << std::hex << Pixel(control, at.x, at.y);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// A list or an edit with WS_VSCROLL / WS_HSCROLL shows its own bars beside
// its client area: arrow buttons with dark arrows and a thumb while there
// is something to scroll, grey arrows and no thumb while not.
TEST_F(ControlPaintTest, TheWindowsOwnScrollBarsAreDrawn) {
  struct Case {
    const char* name;
    const char16_t* class_name;
    DWORD style;
    int entries;  // list entries to add
    bool scrolls;
    const char16_t* text = u"";
  };
  std::u16string lines;
  for (int line = 0; line < 30; ++line) lines += u"line\r\n";
  const Case cases[] = {
      {"list with more entries than rows", u"ListBox", WS_VSCROLL | LBS_DISABLENOSCROLL, 30, true},
      {"list with room for its entries", u"ListBox", WS_VSCROLL | LBS_DISABLENOSCROLL, 2, false},
      // An edit's vertical bar follows its lines; its horizontal bar keeps
      // the range a window's own bars start with, 0 to 100 and no page.
      {"edit with more lines than it shows, both bars", u"Edit", ES_MULTILINE | WS_VSCROLL | WS_HSCROLL, 0, true,
       lines.c_str()},
  };
  const DWORD ink = RgbOf(GetSysColor(COLOR_BTNTEXT));
  const DWORD grey = RgbOf(GetSysColor(COLOR_GRAYTEXT));
  const DWORD face = RgbOf(GetSysColor(COLOR_3DFACE));
  const DWORD track = RgbOf(GetSysColor(COLOR_SCROLLBAR));
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{c.class_name, c.text, c.style, 10, 10, 80, 60}});
    HWND control = Control(0);
    for (int i = 0; i < c.entries; ++i) SendMessageW(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
    InvalidateRect(control, nullptr, TRUE);
    Pump();
    const RECT client = Client(control);
    const RECT up_arrow{client.right, 0, client.right + bar, bar};
    const RECT down_arrow{client.right, client.bottom - bar, client.right + bar, client.bottom};
    const auto is = [](DWORD want) { return [want](DWORD rgb) { return rgb == want; }; };
    EXPECT_GE(Count(control, up_arrow, is(c.scrolls ? ink : grey)), 3);
    EXPECT_GE(Count(control, down_arrow, is(c.scrolls ? ink : grey)), 3);
    EXPECT_EQ(Count(control, up_arrow, is(c.scrolls ? grey : ink)), 0);
    // The middle of the track: a thumb near the top while scrolling, the
    // track colour under it.
    const int middle_x = client.right + bar / 2;
    EXPECT_EQ(Pixel(control, middle_x, bar + 3), c.scrolls ? face : track);
    EXPECT_EQ(Pixel(control, middle_x, client.bottom - bar - 2), track);
    if (c.style & WS_HSCROLL) {
      const RECT left_arrow{0, client.bottom, bar, client.bottom + bar};
      EXPECT_GE(Count(control, left_arrow, is(c.scrolls ? ink : grey)), 3);
      EXPECT_EQ(Pixel(control, client.right + bar / 2, client.bottom + bar / 2), face);  // the corner
    }
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// A window with a caption shows a caption bar with its text above its
// client area.
TEST_F(ControlPaintTest, ACaptionShowsTheWindowsText) {
  Show({});
  RECT window{};
  GetWindowRect(dialog_, &window);
  POINT client_origin{0, 0};
  ClientToScreen(dialog_, &client_origin);
  const int frame = client_origin.x - window.left;
  const int caption_top = frame;
  const int caption_bottom = client_origin.y - window.top - 1;
  const DWORD active = RgbOf(GetSysColor(COLOR_ACTIVECAPTION));
  const DWORD inactive = RgbOf(GetSysColor(COLOR_INACTIVECAPTION));
  const DWORD bar = WindowPoint(window.right - window.left - frame - 3, caption_top + 2);
  EXPECT_TRUE(bar == active || bar == inactive) << std::hex << bar;
  const DWORD text = RgbOf(GetSysColor(bar == active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  int inked = 0;
  for (int y = caption_top; y < caption_bottom; ++y) {
    for (int x = frame; x < frame + 60; ++x) inked += WindowPoint(x, y) == text ? 1 : 0;
  }
  EXPECT_GT(inked, 10);  // "paint"
}

// A multi-line edit shows its selection in the highlight colour on every
// row the selection covers, the wrapped rows included, and only while it
// has the focus (always with ES_NOHIDESEL).
TEST_F(ControlPaintTest, AMultiLineEditShowsItsSelectionOnEachRow) {
  struct Case {
    const char* name;
    DWORD style;
    bool focus;
    int first, last;  // the selection
    bool first_row, later_rows;
  };
  // The line wraps after a few words; "eta theta" (37-46) lies on a later row.
  const Case cases[] = {
      {"across the wrap", ES_MULTILINE, true, 0, 46, true, true},
      {"on a wrapped row only", ES_MULTILINE, true, 37, 46, false, true},
      {"without the focus", ES_MULTILINE, false, 0, 46, false, false},
      {"without the focus, kept shown", ES_MULTILINE | ES_NOHIDESEL, false, 0, 46, true, true},
  };
  const DWORD highlight = RgbOf(GetSysColor(COLOR_HIGHLIGHT));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{u"Edit", u"alpha beta gamma delta epsilon zeta eta theta", c.style, 10, 10, 60, 40},
          {u"Button", u"Other", BS_PUSHBUTTON, 10, 60, 50, 14}});
    HWND edit = Control(0);
    SetFocus(c.focus ? edit : Control(1));
    SendMessageW(edit, EM_SETSEL, c.first, c.last);
    InvalidateRect(edit, nullptr, TRUE);
    Pump();
    HDC dc = GetDC(edit);
    TEXTMETRICW metrics{};
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(edit, dc);
    const RECT client = Client(edit);
    const auto lit = [highlight](DWORD rgb) { return rgb == highlight; };
    EXPECT_EQ(Count(edit, RECT{0, 0, client.right, metrics.tmHeight}, lit) > 20, c.first_row);
    EXPECT_EQ(Count(edit, RECT{0, metrics.tmHeight, client.right, client.bottom}, lit) > 20, c.later_rows);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// An image list of two 16 x 16 pictures: 0 red, 1 green with a magenta
// top-left quarter that the list's key colour masks.
HIMAGELIST TwoPictures() {
  constexpr int kSide = 16;
  std::vector<DWORD> bits(2 * kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < 2 * kSide; ++x) {
      const bool key = x >= kSide && x < kSide + kSide / 2 && y < kSide / 2;
      bits[static_cast<size_t>(y * 2 * kSide + x)] = x < kSide ? 0xFF0000 : key ? 0xFF00FF : 0x00FF00;
    }
  }
  HBITMAP strip = CreateBitmap(2 * kSide, kSide, 1, 32, bits.data());
  HIMAGELIST list = ImageList_Create(kSide, kSide, ILC_COLOR32 | ILC_MASK, 2, 0);
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  DeleteObject(strip);
  return list;
}

// List views, tree views and tabs draw an item's picture from their image
// list where their layout puts it; the key colour shows the background.
TEST_F(ControlPaintTest, ItemsShowTheirImageListsPicture) {
  struct Case {
    const char* name;
    const char16_t* class_name;
    DWORD style;
    int image;
    // Adds the list and one item with the picture; answers the box the
    // picture is centred in, in client coordinates.
    std::function<RECT(HWND, HIMAGELIST, int)> add;
    POINT offset;  // from the picture's top left
    DWORD expected;
  };
  auto list_view = [](HWND view, HIMAGELIST images, int image) {
    SendMessageW(view, LVM_SETIMAGELIST, 1, reinterpret_cast<LPARAM>(images));
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 100;
    column.pszText = const_cast<LPWSTR>(u"Name");
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.pszText = const_cast<LPWSTR>(u"Row");
    item.iImage = image;
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    RECT box{};
    box.left = LVIR_ICON;
    SendMessageW(view, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&box));
    return box;
  };
  auto tree_view = [](HWND tree, HIMAGELIST images, int image) {
    SendMessageW(tree, TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPWSTR>(u"Node");
    insert.item.iImage = image;
    insert.item.iSelectedImage = image;
    const auto node = SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
    // The message takes the item's handle in the rectangle's first bytes.
    RECT box{};
    const auto handle = reinterpret_cast<HTREEITEM>(node);
    std::memcpy(&box, &handle, sizeof handle);
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&box));
    // The picture stands in the 16 pixels before the label.
    return RECT{box.left - 16, box.top, box.left, box.bottom};
  };
  auto tab = [](HWND tabs, HIMAGELIST images, int image) {
    SendMessageW(tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPWSTR>(u"Tab");
    item.iImage = image;
    SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    RECT box{};
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&box));
    // The picture starts after the tab's padding (6 pixels).
    return RECT{box.left + 6, box.top, box.left + 22, box.bottom};
  };
  const DWORD window = RgbOf(GetSysColor(COLOR_WINDOW));
  const Case cases[] = {
      {"list view, red picture", u"SysListView32", LVS_REPORT, 0, list_view, {8, 8}, 0xFF0000},
      {"list view, green picture", u"SysListView32", LVS_REPORT, 1, list_view, {12, 12}, 0x00FF00},
      {"list view, key colour", u"SysListView32", LVS_REPORT, 1, list_view, {2, 2}, window},
      {"tree view", u"SysTreeView32", 0, 0, tree_view, {8, 8}, 0xFF0000},
      {"tab", u"SysTabControl32", 0, 1, tab, {12, 12}, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show({{c.class_name, u"", c.style, 10, 10, 120, 80}});
    HWND control = Control(0);
    HIMAGELIST images = TwoPictures();
    const RECT box = c.add(control, images, c.image);
    InvalidateRect(control, nullptr, TRUE);
    Pump();
    const int left = box.left + (box.right - box.left - 16) / 2;
    const int top = box.top + (box.bottom - box.top - 16) / 2;
    EXPECT_EQ(Pixel(control, left + c.offset.x, top + c.offset.y), c.expected)
        << std::hex << Pixel(control, left + c.offset.x, top + c.offset.y);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    ImageList_Destroy(images);
  }
}

}  // namespace
