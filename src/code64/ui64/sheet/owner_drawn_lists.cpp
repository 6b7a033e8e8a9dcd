// Owner-drawn lists: the picture or text list (type 47), the entries of the
// owner-drawn combo box (type 48), the check list (type 49) and the preset
// list (type 50). Entries stand for the values of the bound item; their
// item data is the value. Check marks and selections are read from the
// items on every draw.
//
// A preset entry shows the illustration of the settings its preset would
// give. It is drawn from a scratch copy of the working DEVMODE: the preset
// and its rules are applied to the copy while the entry is drawn, and the
// working DEVMODE, the items' change marks, the pending events and the
// DEVMODE history are left exactly as they were.
#include "code64/ui64/sheet/owner_drawn_lists.h"

#include <cstring>
#include <iterator>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/pages/preset_pages.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "code64/ui64/sheet/value_lists.h"
#include "item_numbers.h"
#include "platform/user/property_sheets.h"

namespace {

constexpr WPARAM kSpace = 32;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;

// Check boxes of the check list: unchecked and checked, plain and greyed.
constexpr uint16_t kBoxUnchecked = 7001;
constexpr uint16_t kBoxUncheckedGreyed = 7002;
constexpr uint16_t kBoxChecked = 7003;
constexpr uint16_t kBoxCheckedGreyed = 7004;
// Placement codes of the pictures: a check box over the entry's
// background, and an entry's picture filling its cell.
constexpr uint32_t kPlaceOverBackground = 1;
constexpr uint32_t kPlacePictureCell = 9;
// Resource bitmap ids run from 1 to 0xFFFF; a larger picture word would
// be read as an address.
constexpr ULONG_PTR kLargestBitmapId = 0xFFFF;

// The settings a selected preset entry draws with from the working
// DEVMODE rather than from its preset.
constexpr ItemNumber kKeptForSelectedPreset[] = {items::dmDefaultSource, items::tdmMediaType, items::tdmOutputTrayID,
                                                 items::dmColor, items::tdmColor};

bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }

// An entry of a list whose value the rules grey.
bool IsEntryRefused(DriverContext* context, const DialogItem* control, ULONG_PTR value) {
  return control->node != nullptr && IsValueRefused(control->node, static_cast<uint16_t>(value), context) != 0;
}

bool CanFill(DriverContext* context, const DialogItem* control) {
  return context != nullptr && context->state != nullptr && control != nullptr && control->descriptor != nullptr &&
         control->window != nullptr;
}

// The item-drawing record of a WM_DRAWITEM that is meant for this control.
const DRAWITEMSTRUCT* DrawItemOf(const DialogItem* control, UINT message, LPARAM lparam) {
  if (message != WM_DRAWITEM || control == nullptr || lparam == 0) return nullptr;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
  if (item->hDC == nullptr) return nullptr;
  if (item->hwndItem != nullptr && control->window != nullptr && item->hwndItem != control->window) return nullptr;
  return item;
}

bool DrawsContent(const DRAWITEMSTRUCT* item) { return (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0; }
bool IsSelected(const DRAWITEMSTRUCT* item) { return (item->itemState & ODS_SELECTED) != 0; }

void DrawFocusIfAsked(const DRAWITEMSTRUCT* item) {
  if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0) {
    RECT area = item->rcItem;
    DrawFocusRect(item->hDC, &area);
  }
}

// The text of an entry of a list or combo box, whatever its length; empty
// for an entry that does not exist.
std::u16string EntryText(HWND window, bool combo, UINT entry) {
  const auto index = static_cast<WPARAM>(entry);
  const LRESULT length = SendMessageW(window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT copied = SendMessageW(window, combo ? CB_GETLBTEXT : LB_GETTEXT, index,
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied > 0 && copied <= length ? static_cast<size_t>(copied) : 0);
  return text;
}

// The picture a refused value is drawn with, when the control's kind-4
// record asks for one and the rules refuse the value; else 0.
uint16_t RefusedPictureOf(DriverContext* context, const DialogItem* control, ULONG_PTR value) {
  const auto* record = static_cast<const ExtraRecordKind4*>(GetControlExtraByKind(control, kExtraRefusedPicture));
  if (record == nullptr || record->refuse_with_message == 0 || record->image_id == 0 || control->node == nullptr) {
    return 0;
  }
  return IsValueRefused(control->node, static_cast<uint16_t>(value), context) != 0 ? record->image_id : 0;
}

int VerticalCentre(const RECT& area, int text_height) {
  return (area.bottom - area.top - text_height) / 2 + area.top;
}

// An entry's text after a square picture at its left whose side is the
// entry's height; the picture is drawn through the drawing-DC slot.
void DrawTextAfterPicture(DriverContext* context, PageDescriptor* page, DialogItem* control,
                          const DRAWITEMSTRUCT* item, const std::u16string& text, int text_height,
                          uint16_t image_id) {
  const RECT& area = item->rcItem;
  const int side = area.bottom - area.top;
  ExtTextOutW(item->hDC, area.left + side, VerticalCentre(area, text_height), ETO_CLIPPED | ETO_OPAQUE, &area,
              text.c_str(), static_cast<UINT>(text.size()), nullptr);
  const RECT square{area.left, area.top, area.left + side, area.bottom};
  SheetEngineState& engine = context->state->engine;
  engine.drawing_dc = item->hDC;
  DrawPreviewPicture(context, page, control, nullptr, &square, image_id, 0, 1);
  engine.drawing_dc = nullptr;
}

void DrawPlainText(const DRAWITEMSTRUCT* item, const std::u16string& text, int text_height) {
  const RECT& area = item->rcItem;
  ExtTextOutW(item->hDC, area.left, VerticalCentre(area, text_height), ETO_CLIPPED | ETO_OPAQUE, &area,
              text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void FillEntry(HDC dc, const RECT& area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

EntryColours EntryColoursOf(const DialogItem* control, const DRAWITEMSTRUCT* item) {
  return OwnerDrawColours(IsGreyed(control), IsSelected(item));
}

// Draws an entry's text over the DC's background colour: in grey after the
// refused picture when the rules refuse the entry's value, after
// `value_picture` (0: none) in the foreground colour, else plain in the
// foreground colour.
// The DC keeps the text colour it is left with; the caller restores it.
void DrawEntryText(DriverContext* context, PageDescriptor* page, DialogItem* control, const DRAWITEMSTRUCT* item,
                   const std::u16string& text, int foreground, uint16_t value_picture) {
  HDC dc = item->hDC;
  SIZE extent{};
  MeasureText(dc, text.c_str(), &extent);
  if (const uint16_t refused_picture = RefusedPictureOf(context, control, item->itemData); refused_picture != 0) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextAfterPicture(context, page, control, item, text, extent.cy, refused_picture);
  } else if (value_picture != 0) {
    SetTextColor(dc, GetSysColor(foreground));
    DrawTextAfterPicture(context, page, control, item, text, extent.cy, value_picture);
  } else {
    SetTextColor(dc, GetSysColor(foreground));
    DrawPlainText(item, text, extent.cy);
  }
}

// WM_CTLCOLORLISTBOX of the control's own list: the button-face brush
// while it is greyed, else white, as the page's message result.
LONG_PTR AnswerListColour(DriverContext* context, PageDescriptor* page, const DialogItem* control, LPARAM lparam) {
  if (control->window == nullptr || reinterpret_cast<HWND>(lparam) != control->window) return 0;
  HBRUSH brush = IsGreyed(control) ? context->state->engine.button_face_brush
                                   : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
  if (page != nullptr && page->window != nullptr) {
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(brush));
  }
  return 1;
}

// The check list's item numbers: a plain array, ended by 0. The item of
// an entry, or 0 when the array is shorter.
ItemNumber CheckListItemAt(const DialogItem* control, LRESULT entry) {
  const auto* items = static_cast<const uint16_t*>(control->extra);
  if (items == nullptr || entry < 0) return 0;
  for (LRESULT i = 0; items[i] != 0; ++i) {
    if (i == entry) return items[i];
  }
  return 0;
}

// Rebuilds a list's entries from the values the control's node offers,
// with their labels or with empty texts, while `limit` (when not negative)
// is not reached.
void FillListEntries(DriverContext* context, DialogItem* control, bool with_labels, int32_t limit) {
  HWND window = control->window;
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  const ItemNode* node = control->node;
  WCHAR* label = context->state->scratch;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    if (limit >= 0 && SendMessageW(window, LB_GETCOUNT, 0, 0) >= limit) break;
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    if (value == 0) break;
    if (!offered) continue;
    label[0] = 0;
    if (with_labels) LoadResourceString(context, static_cast<UINT>(value), label, kScratchTextChars, 0);
    const LRESULT entry = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    if (entry >= 0) SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(value));
  }
}

// The working state a preset entry's drawing must leave as it found it.
// While it lives the context works on a scratch copy of the DEVMODE, which
// holds references of its own on the DEVMODE's font lists.
class ScratchSettings {
 public:
  explicit ScratchSettings(DriverContext* context) : context_(context) {
    ContextState* state = context->state;
    items_ = SnapshotItemDescriptors(context);
    copy_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kPrivateDevmodeSize));
    if (items_ == nullptr || copy_ == nullptr) return;
    std::memcpy(copy_, context->devmode, kPrivateDevmodeSize);
    HoldBufferFontLists(context, copy_);
    working_ = context->devmode;
    pending_events_ = state->pending_events;
    modified_ = state->modified;
    load_status_ = state->setting_file_load_status;
    context->devmode = copy_;
  }
  ~ScratchSettings() {
    if (working_ != nullptr) {
      ReleaseBufferFontLists(context_, copy_);
      context_->devmode = working_;
      ContextState* state = context_->state;
      state->pending_events = pending_events_;
      state->modified = modified_;
      state->setting_file_load_status = load_status_;
    }
    if (items_ != nullptr) RestoreItemDescriptors(context_, items_);
    if (copy_ != nullptr) HeapFree(GetProcessHeap(), 0, copy_);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  bool active() const { return working_ != nullptr; }

 private:
  DriverContext* context_;
  ItemTable* items_ = nullptr;
  uint8_t* copy_ = nullptr;
  uint8_t* working_ = nullptr;
  int32_t pending_events_ = 0;
  int32_t modified_ = 0;
  int32_t load_status_ = 0;
};

// Applies the entry's preset (and the rules of the list's item) to the
// scratch copy. A selected entry keeps the working source, media, output
// tray and colour, so that it shows what printing would use.
void ApplyEntryPreset(DriverContext* context, DialogItem* control, const DRAWITEMSTRUCT* item) {
  ItemValue kept[std::size(kKeptForSelectedPreset)];
  for (size_t i = 0; i < std::size(kKeptForSelectedPreset); ++i) {
    kept[i] = GetItemValueMapped(context, kKeptForSelectedPreset[i]);
  }
  const std::u16string key = EntryText(control->window, false, item->itemID);
  if (!key.empty()) ApplyPreset(context, key.c_str());
  if (item->itemAction != ODA_SELECT && IsSelected(item)) {
    for (size_t i = 0; i < std::size(kKeptForSelectedPreset); ++i) {
      SetItemValueMapped(context, kKeptForSelectedPreset[i], kept[i]);
    }
  }
  // No page: rules run for a drawing open no dialog.
  ApplyControlRules(context, nullptr, control->node, control->action_number);
}

// The name band at the bottom of a preset entry and the illustration of
// the linked control above it.
void DrawPresetFace(DriverContext* context, PageDescriptor* page, DialogItem* control, const DRAWITEMSTRUCT* item) {
  SheetEngineState& engine = context->state->engine;
  const COLORREF saved_background = engine.background_colour;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF background = IsGreyed(control) ? face : IsSelected(item) ? highlight : kWhite;
  engine.background_colour = background;

  WCHAR* name = context->state->scratch;
  // The entry's text is the preset's key; the band shows the preset's name.
  ReadPresetEntryText(context, control->window, static_cast<int32_t>(item->itemID), kPresetKindName, name);
  const COLORREF text_colour = background == highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                               : background == face    ? GetSysColor(COLOR_GRAYTEXT)
                                                       : kBlack;
  HDC dc = item->hDC;
  HFONT font = page != nullptr && page->window != nullptr
                   ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                   : nullptr;
  HGDIOBJ previous_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  SIZE extent{};
  MeasureText(dc, name, &extent);
  RECT band = item->rcItem;
  band.top = band.bottom - (extent.cy + 4);
  if (band.top < item->rcItem.top) band.top = item->rcItem.top;
  FillSolidRect(dc, &band, background);
  const COLORREF previous_colour = SetTextColor(dc, text_colour);
  const int previous_mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, name, -1, &band, DT_END_ELLIPSIS | DT_NOPREFIX | DT_CENTER);
  SetBkMode(dc, previous_mode);
  SetTextColor(dc, previous_colour);
  if (previous_font != nullptr) SelectObject(dc, previous_font);

  if (control->linked_control != 0) {
    if (DialogItem* linked = FindDialogItem(context, page, control->linked_control); linked != nullptr) {
      const RECT picture{item->rcItem.left, item->rcItem.top, item->rcItem.right, band.top};
      DrawIllustrationLayers(context, page, linked, dc, &picture);
    }
  }
  engine.background_colour = saved_background;
}

}  // namespace

LONG_PTR FillOwnerDrawnList(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!CanFill(context, control)) return 0;
  // A list that draws its entries as pictures keeps each value's label as
  // the entry's text: the picture alone does not name the choice, and the
  // label is what the list's keyboard search and a screen reader read.
  // The user quality sets' list offers the sets the printer has stored (in
  // slot order), never the empty slots after them: a set is saved into a
  // slot through the save dialog, which lists the slots.
  const bool quality_sets = control->descriptor != nullptr && control->descriptor->item == items::tdmUserPrintMacro;
  FillListEntries(context, control, (control->flags & kDialogItemPictureEntries) != 0,
                  quality_sets ? GetQualityCount(context) : -1);
  return ShowListSelection(context, page, control);
}

LONG_PTR DrawComboEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        WPARAM /*wparam*/, LPARAM lparam) {
  const DRAWITEMSTRUCT* item = DrawItemOf(control, message, lparam);
  if (item == nullptr || context == nullptr || context->state == nullptr) return 0;
  HDC dc = item->hDC;
  if (DrawsContent(item)) {
    const EntryColours colours = EntryColoursOf(control, item);
    const COLORREF previous_background = SetBkColor(dc, GetSysColor(colours.background));
    const COLORREF previous_text = GetTextColor(dc);

    // The hovered entry of an open list prepares its tooltip beside the
    // list, in page coordinates.
    HWND combo = control->window;
    if (IsSelected(item) && combo != nullptr && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0) {
      RECT frame{};
      GetWindowRect(combo, &frame);
      POINT at{frame.right, item->rcItem.top + frame.bottom};
      if (page != nullptr && page->window != nullptr) ScreenToClient(page->window, &at);
      ShowHoverTooltip(context, control, page != nullptr ? page->window : nullptr, at.x, at.y,
                       static_cast<int32_t>(item->itemID));
    }

    // A combo entry shows its value's picture, when the value has one.
    const std::u16string text = combo != nullptr ? EntryText(combo, true, item->itemID) : std::u16string();
    DrawEntryText(context, page, control, item, text, colours.foreground,
                  GetValueImageId(control, static_cast<uint16_t>(item->itemData)));
    SetTextColor(dc, previous_text);
    SetBkColor(dc, previous_background);
  }
  DrawFocusIfAsked(item);
  return 1;
}

LONG_PTR DrawListEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       WPARAM /*wparam*/, LPARAM lparam) {
  if (context == nullptr || context->state == nullptr || control == nullptr) return 0;
  if (message == WM_CTLCOLORLISTBOX) return AnswerListColour(context, page, control, lparam);
  const DRAWITEMSTRUCT* item = DrawItemOf(control, message, lparam);
  if (item == nullptr) return 0;
  HDC dc = item->hDC;
  if (DrawsContent(item) && item->itemData != 0) {
    const EntryColours colours = EntryColoursOf(control, item);
    const COLORREF fill = GetSysColor(colours.background);
    FillEntry(dc, item->rcItem, fill);
    if ((control->flags & kDialogItemPictureEntries) != 0) {
      // The entry's value names its picture: through the value-image table
      // when the control has a row for the value (values that are the
      // labels' string ids), else the value is the picture id itself.
      ULONG_PTR picture = item->itemData;
      if (item->itemData <= kLargestBitmapId) {
        const uint16_t listed = GetValueImageId(control, static_cast<uint16_t>(item->itemData));
        if (listed != 0) picture = listed;
      }
      if (picture <= kLargestBitmapId) {
        SheetEngineState& engine = context->state->engine;
        const COLORREF saved = engine.background_colour;
        engine.background_colour = fill;
        RECT area = item->rcItem;
        DrawPictureBitmap(context, page, control, dc, &area, 0, 0, picture, kPlacePictureCell, 1);
        engine.background_colour = saved;
      }
    } else {
      const COLORREF previous_background = SetBkColor(dc, fill);
      const COLORREF previous_text = GetTextColor(dc);
      const std::u16string text = control->window != nullptr ? EntryText(control->window, false, item->itemID)
                                                             : std::u16string();
      DrawEntryText(context, page, control, item, text, colours.foreground, 0);
      SetTextColor(dc, previous_text);
      SetBkColor(dc, previous_background);
    }
  }
  DrawFocusIfAsked(item);
  return 1;
}

LONG_PTR OnCheckListMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            WPARAM wparam, LPARAM lparam) {
  if (context == nullptr || context->state == nullptr || control == nullptr) return 0;
  if (message == WM_CTLCOLORLISTBOX) return AnswerListColour(context, page, control, lparam);

  if ((message == WM_CHAR && wparam == kSpace) || message == WM_LBUTTONUP) {
    const LRESULT selected = control->window != nullptr ? SendMessageW(control->window, LB_GETCURSEL, 0, 0) : -1;
    const ItemNumber toggled = CheckListItemAt(control, selected);
    // A greyed entry is drawn greyed and does not toggle either.
    const bool refused =
        selected >= 0 && IsEntryRefused(context, control,
                                        static_cast<ULONG_PTR>(SendMessageW(control->window, LB_GETITEMDATA,
                                                                            static_cast<WPARAM>(selected), 0)));
    if (selected >= 0 && toggled != 0 && !IsGreyed(control) && !refused) {
      SetItemValueMapped(context, toggled, GetItemValueMapped(context, toggled) == 0 ? 1 : 0);
      InvalidateRect(control->window, nullptr, FALSE);
    }
    if (page != nullptr && page->window != nullptr) {
      SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    }
    // The list box handles the key or click as well.
    return 0;
  }

  if (message != WM_DRAWITEM || LOWORD(wparam) != control->control_id) return 0;
  const DRAWITEMSTRUCT* item = DrawItemOf(control, message, lparam);
  if (item == nullptr) return 0;
  HDC dc = item->hDC;
  if (DrawsContent(item) && item->itemData != 0) {
    const ItemNumber entry_item = CheckListItemAt(control, static_cast<LRESULT>(item->itemID));
    const bool checked = entry_item != 0 && GetItemValueMapped(context, entry_item) != 0;
    const bool greyed = IsGreyed(control) || IsEntryRefused(context, control, item->itemData);
    const uint16_t box = greyed ? (checked ? kBoxCheckedGreyed : kBoxUncheckedGreyed)
                                : (checked ? kBoxChecked : kBoxUnchecked);
    const COLORREF fill = GetSysColor(greyed ? COLOR_BTNFACE : COLOR_WINDOW);
    FillEntry(dc, item->rcItem, fill);

    WCHAR* label = context->state->scratch;
    LoadResourceString(context, static_cast<UINT>(item->itemData), label, kScratchTextChars, 1);
    SIZE extent{};
    MeasureText(dc, label, &extent);
    const COLORREF previous_background = SetBkColor(dc, fill);
    const COLORREF previous_text = SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    const RECT& area = item->rcItem;
    int length = 0;
    while (label[length] != 0) ++length;
    ExtTextOutW(dc, area.left + 2 * extent.cy, VerticalCentre(area, extent.cy), ETO_CLIPPED | ETO_OPAQUE, &area,
                label, static_cast<UINT>(length), nullptr);
    RECT cell = item->rcItem;
    DrawPictureBitmap(context, page, control, dc, &cell, 0, 0, box, kPlaceOverBackground, 1);
    SetTextColor(dc, previous_text);
    SetBkColor(dc, previous_background);
  }
  DrawFocusIfAsked(item);
  return 1;
}

LONG_PTR FillPresetList(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (!CanFill(context, control)) return 0;
  // A list that lays its presets side by side gives each column the width
  // of the model's cell, so a whole cell, its name band included, shows.
  const ListCellSizeRow* cell = FindListCellSize(control->control_id);
  if (cell != nullptr && cell->width > 0 &&
      (static_cast<DWORD>(GetWindowLongW(control->window, GWL_STYLE)) & LBS_MULTICOLUMN) != 0) {
    SendMessageW(control->window, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(cell->width), 0);
  }
  FillListEntries(context, control, true, GetPresetCount(context));
  return ShowListSelection(context, page, control);
}

LONG_PTR OnPresetListCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                             LPARAM /*lparam*/) {
  if (!CanFill(context, control) || HIWORD(wparam) != LBN_SELCHANGE) return 0;
  HWND list = control->window;
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  const std::u16string key = EntryText(list, false, static_cast<UINT>(selected));
  const auto chosen = static_cast<uint32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));

  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  PushDevmodeHistory(context);
  if (!key.empty()) ApplyPreset(context, key.c_str());
  SetItemValueByDescriptor(context, control->descriptor, chosen);

  if (ApplyControlChange(context, page, control, 0, 0) == 1) {
    // The rules refused the preset: the settings from before it come
    // back, and the first entry's preset is taken instead.
    RestoreDevmodeHistory(context, 1);
    MessageBeep(static_cast<UINT>(-1));
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0) {
      const std::u16string first = EntryText(list, false, 0);
      if (!first.empty()) ApplyPreset(context, first.c_str());
      SetItemValueByDescriptor(context, control->descriptor,
                               static_cast<uint32_t>(SendMessageW(list, LB_GETITEMDATA, 0, 0)));
    }
    if (GetItemValueMapped(context, items::tdmHiddenFunc13) != 0 ||
        GetItemValueMapped(context, items::tdmHiddenFunc14) != 0) {
      ApplyControlRules(context, page, control->node, control->action_number);
    }
    ShowListSelection(context, page, control);
  } else {
    RestoreDevmodeHistory(context, 0);
  }
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR DrawPresetEntry(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                         WPARAM /*wparam*/, LPARAM lparam) {
  const DRAWITEMSTRUCT* item = DrawItemOf(control, message, lparam);
  if (item == nullptr || context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  if (DrawsContent(item) && control->window != nullptr) {
    ScratchSettings scratch(context);
    if (scratch.active()) {
      ApplyEntryPreset(context, control, item);
      if (item->itemData != 0) DrawPresetFace(context, page, control, item);
    }
  }
  DrawFocusIfAsked(item);
  return 1;
}
