// Drawing services shared by the control painters, and the owner-drawn face
// of push buttons, slider arrows and step buttons. Every pen and brush is
// made for the call and deleted before it returns; nothing is cached.
#include "code64/ui64/sheet/drawing_utils.h"

#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/file_dialog_pages.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
// The label of control text id 0.
constexpr uint16_t kTextIdEllipsis = 0;
constexpr WCHAR kEllipsisLabel[] = u"...";
// Placement flags of a corner glyph: opaque, and aligned to the quarter's
// right and bottom edges as its corner asks.
constexpr uint32_t kGlyphOpaque = 0x04;
constexpr uint32_t kGlyphRight = 0x20;
constexpr uint32_t kGlyphBottom = 0x80;

int Length(const WCHAR* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

void Line(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  LineTo(dc, x2, y2);
}

// Two L-shapes of 1-pixel pens around the face: top-left, then
// bottom-right.
void DrawBorderPair(HDC dc, const RECT& face, int top_left_colour, int bottom_right_colour) {
  HPEN top_left = CreatePen(PS_SOLID, 1, GetSysColor(top_left_colour));
  HPEN bottom_right = CreatePen(PS_SOLID, 1, GetSysColor(bottom_right_colour));
  HGDIOBJ previous = SelectObject(dc, top_left);
  Line(dc, face.left, face.bottom - 2, face.left, face.top, face.right - 2, face.top);
  SelectObject(dc, bottom_right);
  Line(dc, face.left, face.bottom - 1, face.right - 1, face.bottom - 1, face.right - 1, face.top);
  SelectObject(dc, previous);
  DeleteObject(top_left);
  DeleteObject(bottom_right);
}

void DrawBorder3d(HDC dc, RECT& face, bool pressed) {
  if (pressed) {
    DrawBorderPair(dc, face, COLOR_BTNSHADOW, COLOR_BTNFACE);
    InflateRect(&face, -1, -1);
    DrawBorderPair(dc, face, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
  } else {
    DrawBorderPair(dc, face, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    InflateRect(&face, -1, -1);
    DrawBorderPair(dc, face, COLOR_BTNFACE, COLOR_BTNSHADOW);
  }
}

// The glyph of each half by its style bits: the left half counts up from
// bitmap 220, the right half down from 222; 0 for none.
uint16_t LeftGlyph(uint32_t style) {
  switch (style & kFaceLeftGlyphMask) {
    case 0x10: return kFaceGlyphBitmapA;
    case 0x20: return kFaceGlyphBitmapB;
    case 0x30: return kFaceGlyphBitmapC;
    default: return 0;
  }
}
uint16_t RightGlyph(uint32_t style) {
  switch (style & kFaceRightGlyphMask) {
    case 0x40: return kFaceGlyphBitmapC;
    case 0x80: return kFaceGlyphBitmapB;
    case 0xC0: return kFaceGlyphBitmapA;
    default: return 0;
  }
}

// Each half shows its glyph in its two outer corners, one quarter of the
// face at a time; the face then keeps clear of the glyphs.
void DrawCornerGlyphs(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc, RECT& face,
                      uint32_t style) {
  const int mid_x = (face.left + face.right) / 2;
  const int mid_y = (face.top + face.bottom) / 2;
  if (const uint16_t glyph = LeftGlyph(style); glyph != 0) {
    const RECT upper{face.left, face.top, mid_x, mid_y};
    const RECT lower{face.left, mid_y, mid_x, face.bottom};
    DrawPictureBitmap(context, page, control, dc, &upper, 0, 0, glyph, kGlyphOpaque, 1);
    DrawPictureBitmap(context, page, control, dc, &lower, 0, face.bottom - mid_y, glyph, kGlyphOpaque | kGlyphBottom,
                      1);
  }
  if (const uint16_t glyph = RightGlyph(style); glyph != 0) {
    const RECT upper{mid_x, face.top, face.right, mid_y};
    const RECT lower{mid_x, mid_y, face.right, face.bottom};
    DrawPictureBitmap(context, page, control, dc, &upper, face.right - mid_x, 0, glyph, kGlyphOpaque | kGlyphRight,
                      1);
    DrawPictureBitmap(context, page, control, dc, &lower, face.right - mid_x, face.bottom - mid_y, glyph,
                      kGlyphOpaque | kGlyphRight | kGlyphBottom, 1);
  }
  face.left += 4;
  face.right -= 4;
  face.top += 2;
  face.bottom -= 2;
}

// The label of the control whose face is painted: its text id, kept in the
// context by the caller.
void LoadFaceLabel(DriverContext* context, WCHAR* label) {
  LoadControlLabel(context,
                   context != nullptr && context->state != nullptr ? context->state->control_text_id : kNoCaption,
                   label);
}

// An arrow in place of a "<" or ">" label: a triangle in a square of the
// text box's width, centred on its vertical middle.
void DrawArrow(HDC dc, RECT box, bool left, bool focused, COLORREF outline) {
  box.right -= 1;
  if (focused) box.left -= 1;
  const int side = box.right - box.left;
  box.top = (box.top + box.bottom) / 2 - side / 2;
  box.bottom = box.top + side;
  const int middle = (box.top + box.bottom) / 2;
  POINT points[3];
  if (left) {
    points[0] = {box.left, middle};
    points[1] = {box.left + side, box.bottom};
    points[2] = {box.left + side, box.top};
  } else {
    points[0] = {box.left, box.top};
    points[1] = {box.left, box.bottom};
    points[2] = {box.left + side, middle};
  }
  HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_MENUTEXT));
  HPEN pen = CreatePen(PS_SOLID, 1, outline);
  HGDIOBJ previous_brush = SelectObject(dc, fill);
  HGDIOBJ previous_pen = SelectObject(dc, pen);
  Polygon(dc, points, 3);
  SelectObject(dc, previous_pen);
  SelectObject(dc, previous_brush);
  DeleteObject(pen);
  DeleteObject(fill);
}

void DrawLabelText(HDC dc, HWND window, const WCHAR* label, const RECT& box) {
  constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS;
  RECT area = box;
  if (IsWindowEnabled(window)) {
    DrawTextW(dc, label, -1, &area, kFormat);
    return;
  }
  // Embossed: a white shadow one pixel down and right, grey text on top.
  const COLORREF previous = SetTextColor(dc, kWhite);
  RECT shadow = box;
  OffsetRect(&shadow, 1, 1);
  DrawTextW(dc, label, -1, &shadow, kFormat);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, label, -1, &area, kFormat);
  SetTextColor(dc, previous);
}

}  // namespace

uint16_t GetHighWord(WPARAM wparam, LPARAM /*lparam*/) { return static_cast<uint16_t>((wparam >> 16) & 0xFFFF); }

int IsScrollFromControl(WPARAM /*ignored*/, LPARAM lparam, HWND control_window) {
  return reinterpret_cast<HWND>(lparam) == control_window ? 1 : 0;
}

void MeasureText(HDC dc, const WCHAR* text, SIZE* size) {
  if (size == nullptr) return;
  *size = SIZE{};
  if (text != nullptr) {
    GetTextExtentPoint32W(dc, text, Length(text), size);
    return;
  }
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(dc, &metrics)) {
    size->cx = metrics.tmAveCharWidth;
    size->cy = metrics.tmHeight;
  }
}

HDC GetControlDC(DriverContext* context, HWND window) {
  if (context != nullptr && context->state != nullptr && context->state->engine.paint_dc != nullptr) {
    return context->state->engine.paint_dc;
  }
  HDC dc = GetDC(window);
  if (dc == nullptr) return nullptr;
  RECT client{};
  if (GetClientRect(window, &client)) IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  return dc;
}

void ReleaseControlDC(DriverContext* context, HWND window, HDC dc) {
  // A DC handed out from the paint field belongs to the painter.
  if (context != nullptr && context->state != nullptr && context->state->engine.paint_dc != nullptr) return;
  if (dc != nullptr) ReleaseDC(window, dc);
}

void LoadControlLabel(DriverContext* context, uint16_t text_id, WCHAR* label) {
  label[0] = 0;
  if (text_id == kTextIdEllipsis) {
    for (int i = 0; i <= Length(kEllipsisLabel); ++i) label[i] = kEllipsisLabel[i];
  } else if (text_id != kNoCaption) {
    LoadResourceString(context, text_id, label, kControlLabelChars, 1);
  }
}

void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
  if (dc == nullptr || rect == nullptr) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ previous_brush = SelectObject(dc, brush);
  HGDIOBJ previous_pen = SelectObject(dc, pen);
  Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
  SelectObject(dc, previous_pen);
  SelectObject(dc, previous_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

int DrawControlFace(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window, HDC dc,
                    const RECT* rect, uint32_t style, int pressed, int focused) {
  if (dc == nullptr || rect == nullptr) return 0;
  const COLORREF text_colour = GetTextColor(dc);

  // The button face, framed in whatever pen the DC holds.
  HBRUSH face_brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  HGDIOBJ previous_brush = SelectObject(dc, face_brush);
  Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
  SelectObject(dc, previous_brush);
  DeleteObject(face_brush);
  RECT face = *rect;
  if (focused != 0) InflateRect(&face, -1, -1);

  switch (style & kFaceBorderMask) {
    case kFaceBorder3d: DrawBorder3d(dc, face, pressed != 0); break;
    case kFaceCornerGlyphs: DrawCornerGlyphs(context, page, control, dc, face, style); break;
    default: break;
  }

  int width = 0;
  if (window != nullptr) {
    WCHAR label[kControlLabelChars];
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ previous_font = font != nullptr ? SelectObject(dc, font) : nullptr;
    LoadFaceLabel(context, label);
    SIZE extent{};
    MeasureText(dc, label, &extent);
    width = extent.cx;
    const int previous_mode = SetBkMode(dc, TRANSPARENT);
    RECT box = face;
    const int inset = ((face.bottom - face.top) - extent.cy) / 2;
    box.top += inset;
    box.bottom -= inset;
    const bool is_left = label[0] == u'<' && label[1] == 0;
    const bool is_right = label[0] == u'>' && label[1] == 0;
    if (is_left || is_right) {
      DrawArrow(dc, box, is_left, focused != 0, text_colour);
    } else if (label[0] != 0) {
      DrawLabelText(dc, window, label, box);
    }
    SetBkMode(dc, previous_mode);
    if (previous_font != nullptr) SelectObject(dc, previous_font);
  }

  if (focused != 0) {
    InflateRect(&face, -2, -2);
    DrawFocusRect(dc, &face);
  }
  return width;
}

EntryColours OwnerDrawColours(bool greyed, bool selected) {
  if (greyed) return {COLOR_BTNFACE, COLOR_GRAYTEXT};
  if (selected) return {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
  return {COLOR_WINDOW, COLOR_MENUTEXT};
}
