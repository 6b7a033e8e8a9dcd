// Value labels: a tray's state painted on one line of a static control. The
// tray's name comes first (the label's own text on the initial-settings
// page), then, unless only the name is wanted, a separator, the paper size
// loaded in the tray (cut with an ellipsis when it does not fit; "Not
// known" while the printer has not reported it), the tray's orientation
// icon and its media type.
//
// A tray is read through its own items (orientation, paper size and media
// type of trays 0 to 31); a tray number outside that range paints nothing,
// as it names no tray.
#include "code64/ui64/sheet/value_labels.h"

#include <iterator>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/pictures.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"

namespace {

constexpr uint16_t kInitialSettingsPage = 1010;
// Controls of the option page whose items' value maps name paper sizes
// and media types.
constexpr uint16_t kPaperSizeControl = 2168;
constexpr uint16_t kMediaTypeControl = 2170;
constexpr UINT kSeparatorString = 854;
constexpr UINT kNotKnownText = 14550;
// Orientation icons.
constexpr uint16_t kIconA = 6193;
constexpr uint16_t kIconB = 6194;
constexpr uint32_t kPlaceOverBackground = 1;
// Trays from this one on have no orientation icon and no media type.
constexpr int32_t kFirstTrayWithoutIcon = 29;
constexpr int kTextChars = 260;

constexpr TrayLabelRow kTrayLabelTable[] = {
    {2410, 0},  {2412, 1},  {2413, 2},  {2411, 28}, {2458, 0},  {2459, 1},  {2460, 2},  {2461, 28}, {2462, 0},
    {2463, 1},  {2464, 2},  {2465, 28}, {2518, 0},  {2519, 1},  {2520, 2},  {2521, 28}, {2538, 3},  {2539, 25},
    {2540, 27}, {2541, 3},  {2542, 25}, {2543, 27}, {2544, 3},  {2545, 25}, {2546, 27}, {2547, 3},  {2548, 25},
    {2549, 27}, {2566, 25}, {2567, 25}, {2568, 25}, {2569, 25}, {2770, 4},  {2768, 4},  {2717, 4},  {2809, 29},
    {2718, 4},  {2810, 29}, {2772, 0},  {2782, 1},  {2783, 2},  {2786, 3},  {2787, 25}, {2784, 25}, {2788, 27},
    {2785, 28}, {2720, 4},  {2812, 29}, {2754, 0},  {2760, 1},  {2761, 2},  {2764, 3},  {2765, 25}, {2762, 25},
    {2766, 27}, {2763, 28}, {2719, 4},  {2811, 29}, {0, 0},
};
constexpr int kTrayLabelRows = static_cast<int>(std::size(kTrayLabelTable)) - 1;
static_assert(kTrayLabelRows == 58);

bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }
bool IsHidden(const DialogItem* control) { return (control->state & kDialogItemHiddenMask) != 0; }

int Length(const WCHAR* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Appends `tail` to the text in a buffer of `capacity` characters, cut to
// fit.
void Append(WCHAR* text, int capacity, const WCHAR* tail) {
  int at = Length(text);
  for (int i = 0; tail[i] != 0 && at + 1 < capacity; ++i) text[at++] = tail[i];
  text[at] = 0;
}

int WidthOf(HDC dc, const WCHAR* text) {
  SIZE extent{};
  MeasureText(dc, text, &extent);
  return extent.cx;
}

// The label of a stored value of one of the tray's items, through the
// tray item's own value map (paper sizes, media types): the option page's
// lists that show the chosen tray bind working items without a map, whose
// raw codes would name unrelated strings. The given control only says
// whether the model shows that part of a tray at all.
void LoadTrayValueLabel(DriverContext* context, const DialogItem* shown_by, ItemNumber item, WCHAR* text) {
  text[0] = 0;
  ItemDescriptor* descriptor = FindItem(context, item);
  if (shown_by == nullptr || descriptor == nullptr) return;
  const ItemValue ui_value = MapItemValue(context, descriptor, GetItemValue(context, item));
  LoadResourceString(context, static_cast<UINT>(ui_value), text, kTextChars, 1);
}

// The tray's paper size as a label shows it: a size the printer has not
// reported has no name of its own and reads "Not known".
void LoadTrayPaperLabel(DriverContext* context, const DialogItem* shown_by, int32_t tray, WCHAR* text) {
  LoadTrayValueLabel(context, shown_by, static_cast<ItemNumber>(items::tdmTray1Paper + tray), text);
  if (shown_by != nullptr && text[0] == 0) LoadResourceString(context, kNotKnownText, text, kTextChars, 0);
}

// The room the orientation icon takes: the text's height, or the icon's
// own width when it is wider, so that the media text after it starts clear
// of it.
int IconRoom(DriverContext* context, uint16_t icon, int text_height) {
  PackedDib dib;
  if (FindBitmapResource(context, icon, &dib) && dib.width > text_height) return dib.width;
  return text_height;
}

uint16_t OrientationIcon(DriverContext* context, int32_t tray) {
  const bool turned = GetItemValue(context, static_cast<ItemNumber>(items::tdmTrayOrient0 + tray)) != 0;
  const bool feed_one = GetItemValue(context, items::tdmMachineTypeFeed) == 1;
  if (turned) return feed_one ? kIconB : kIconA;
  return feed_one ? kIconA : kIconB;
}

void PaintLabel(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc, int32_t tray,
                int variant) {
  RECT client{};
  GetClientRect(control->window, &client);
  const COLORREF previous_text = SetTextColor(dc, GetSysColor(IsGreyed(control) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  HFONT font = page != nullptr && page->window != nullptr
                   ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                   : nullptr;
  HGDIOBJ previous_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &client, face);
  DeleteObject(face);
  const COLORREF previous_background = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));

  // The tray's name.
  WCHAR* name = context->state->scratch;
  name[0] = 0;
  if (page != nullptr && page->page_id == kInitialSettingsPage) {
    GetWindowTextW(control->window, name, kScratchTextChars);
  } else {
    LoadResourceString(context, static_cast<UINT>(GetDialogItemValue(context, control)), name, kScratchTextChars, 1);
    // A label bound to no tray value names its tray by its own caption.
    if (name[0] == 0) GetWindowTextW(control->window, name, kScratchTextChars);
    if (variant != kTrayLabelNameOnly) {
      WCHAR separator[kTextChars];
      LoadResourceString(context, kSeparatorString, separator, kTextChars, 1);
      Append(name, kScratchTextChars, separator);
    }
  }
  SIZE extent{};
  MeasureText(dc, name, &extent);
  const int height = client.bottom - client.top;
  const int text_top = (height - extent.cy) / 2 + client.top;
  ExtTextOutW(dc, client.left, text_top, ETO_CLIPPED, &client, name, static_cast<UINT>(Length(name)), nullptr);

  if (variant != kTrayLabelNameOnly) {
    RECT rest = client;
    rest.left += extent.cx;
    const bool has_icon = tray < kFirstTrayWithoutIcon;
    const DialogItem* media_control = FindDialogItem(context, nullptr, kMediaTypeControl);
    const bool shows_media = variant == kTrayLabelFull && media_control != nullptr && has_icon;
    WCHAR media[kTextChars + 1] = {u'/', 0};
    if (shows_media) {
      WCHAR label[kTextChars];
      LoadTrayValueLabel(context, media_control, static_cast<ItemNumber>(items::tdmTray1Media + tray), label);
      Append(media, kTextChars + 1, label);
    }

    const uint16_t icon = OrientationIcon(context, tray);
    const int icon_room = has_icon ? IconRoom(context, icon, extent.cy) : 0;

    // The paper size takes what the icon and the media text leave, and
    // no more than it needs.
    if (const DialogItem* paper_control = FindDialogItem(context, nullptr, kPaperSizeControl)) {
      int reserve = icon_room;
      if (shows_media) reserve += WidthOf(dc, media);
      WCHAR paper[kTextChars];
      LoadTrayPaperLabel(context, paper_control, tray, paper);
      const int remaining = rest.right - rest.left;
      const int paper_width = WidthOf(dc, paper);
      if (paper_width < remaining - reserve) reserve = remaining - paper_width;
      const int shift = (height - extent.cy) / 2;
      RECT paper_area{rest.left, rest.top + shift, rest.right - reserve, rest.bottom + shift};
      DrawTextW(dc, paper, -1, &paper_area, DT_END_ELLIPSIS | DT_NOPREFIX);
      rest.left = rest.right - reserve;
    }

    if (has_icon) {
      RECT icon_area{rest.left, rest.top, rest.left + icon_room, rest.bottom};
      DrawPictureBitmap(context, page, control, dc, &icon_area, 0, (height - extent.cy) / 2, icon,
                        kPlaceOverBackground, 1);
      rest.left += icon_room;
      if (shows_media) {
        ExtTextOutW(dc, rest.left, text_top, ETO_CLIPPED, &client, media, static_cast<UINT>(Length(media)), nullptr);
      }
    }
  }

  SetBkColor(dc, previous_background);
  SetTextColor(dc, previous_text);
  if (previous_font != nullptr) SelectObject(dc, previous_font);
}

}  // namespace

std::u16string TrayStateText(DriverContext* context, int32_t tray) {
  if (context == nullptr || context->state == nullptr || tray < 0 || tray >= kTrayCount) return {};
  std::u16string text;
  if (const DialogItem* paper_control = FindDialogItem(context, nullptr, kPaperSizeControl)) {
    WCHAR paper[kTextChars];
    LoadTrayPaperLabel(context, paper_control, tray, paper);
    text = paper;
  }
  const DialogItem* media_control = FindDialogItem(context, nullptr, kMediaTypeControl);
  if (media_control != nullptr && tray < kFirstTrayWithoutIcon) {
    WCHAR media[kTextChars];
    LoadTrayValueLabel(context, media_control, static_cast<ItemNumber>(items::tdmTray1Media + tray), media);
    text += u"/";
    text += media;
  }
  return text;
}

int32_t TrayOfLabel(uint16_t control_id) {
  for (int i = 0; i < kTrayLabelRows; ++i) {
    if (static_cast<uint16_t>(kTrayLabelTable[i].control_id) == control_id) return kTrayLabelTable[i].tray;
  }
  return -1;
}

const TrayLabelRow* GetTrayLabelTable(int* count) {
  if (count != nullptr) *count = kTrayLabelRows;
  return kTrayLabelTable;
}

LONG_PTR DrawValueLabel(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        int32_t tray, int variant) {
  if (context == nullptr || context->state == nullptr || control == nullptr || control->window == nullptr) return 0;
  // Only trays 0 to 31 have items of their own.
  if (tray < 0 || tray >= kTrayCount) return 0;
  if (variant < kTrayLabelFull || variant > kTrayLabelNameOnly) return 0;
  if (message == WM_ERASEBKGND) {
    // The paint covers the whole label; no separate erase.
    PostMessageW(control->window, WM_PAINT, 0, 0);
    return 1;
  }
  if (message != WM_PAINT) return 0;
  PAINTSTRUCT paint{};
  BeginPaint(control->window, &paint);
  HDC dc = GetControlDC(context, control->window);
  if (dc != nullptr) {
    PaintLabel(context, page, control, dc, tray, variant);
    ReleaseControlDC(context, control->window, dc);
  }
  EndPaint(control->window, &paint);
  return 1;
}

LONG_PTR PaintTrayLabelFull(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            int32_t tray) {
  return DrawValueLabel(context, page, control, message, tray, kTrayLabelFull);
}

LONG_PTR PaintTrayLabelNoMedia(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               int32_t tray) {
  return DrawValueLabel(context, page, control, message, tray, kTrayLabelNoMedia);
}

LONG_PTR PaintTrayLabelNameOnly(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                int32_t tray) {
  return DrawValueLabel(context, page, control, message, tray, kTrayLabelNameOnly);
}

LONG_PTR PaintTrayLabelByControlId(DriverContext* context, PageDescriptor* page, DialogItem* control,
                                   UINT message) {
  if (control == nullptr) {
    // An erase of the page paints its first visible listed label.
    if (message != WM_ERASEBKGND || page == nullptr) return 0;
    for (int i = 0; i < kTrayLabelRows && control == nullptr; ++i) {
      DialogItem* found = FindDialogItem(context, page, static_cast<uint16_t>(kTrayLabelTable[i].control_id));
      if (found != nullptr && !IsHidden(found)) control = found;
    }
    if (control == nullptr) return 0;
    message = WM_PAINT;
  }
  if (IsHidden(control)) return 0;
  const int32_t tray = TrayOfLabel(control->control_id);
  return tray < 0 ? 0 : PaintTrayLabelFull(context, page, control, message, tray);
}
