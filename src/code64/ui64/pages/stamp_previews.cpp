// The stamp and anti-copy-pattern miniatures. Each draws into a memory
// picture of the page's working size (the picture's size less 2 on each
// axis), starting from the page area of the composition surface or from
// white, and copies the picture back over that area. Where the picture
// cannot show the ink's colour (a display of few colours), the text and
// its frame go in black onto a white mask that is merged through a brush
// of the colour at the end.
#include "code64/ui64/pages/stamp_previews.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/model/image_queries.h"
#include "code64/ui64/pages/stamp_preview_layout.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/pictures.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

constexpr uint16_t kPrintedPatternControl = 2931;  // the page as printed
constexpr uint16_t kCopiedPatternControl = 2943;   // a copy of the page

// Raster operations of the mask merge.
constexpr DWORD kPatternAndDestination = 0x00A000C9;
constexpr DWORD kPatternOrDestination = 0x00FA0089;

// The words of the stamp preview record, each an item number (0: none).
enum class Slot {
  kText = 0,
  kFontName = 1,
  kFontStyle = 2,
  kEffect = 3,
  kColour = 4,
  kDensity = 5,
  kAngle = 6,
  kFontPoint = 7,
  kImage = 8,
  kScale = 9,
  kPosition = 10,
  kTile = 11,
  kOpaque = 12,
};

constexpr int64_t kStampText = 1;
constexpr int64_t kStampImage = 2;
constexpr int64_t kEffectFrame = 1;
constexpr int64_t kEffectCircle = 2;
constexpr int64_t kEffectOutline = 3;
constexpr int64_t kStyleBold = 1;
constexpr int64_t kStyleItalic = 2;
constexpr int64_t kStyleBoldItalic = 3;
constexpr LONG kBoldWeight = 700;
// Where the stamp's text sits in its box, which is 2 wider and 10 taller
// than the text.
constexpr PreviewPoint kStampTextOrigin{1, 5};
constexpr int32_t kStampExtraWidth = 2;
constexpr int32_t kStampExtraHeight = 10;

// ---------------------------------------------------------------- GDI ownership

class OwnedObject {
 public:
  explicit OwnedObject(HGDIOBJ object) : object_(object) {}
  ~OwnedObject() {
    if (object_ != nullptr) DeleteObject(object_);
  }
  OwnedObject(const OwnedObject&) = delete;
  OwnedObject& operator=(const OwnedObject&) = delete;
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_;
};

// An object selected into a DC for a scope; the one it replaced goes back.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  bool ok() const { return previous_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A memory DC like `like`; the bitmap selected into it goes back out
// before the DC is deleted.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  bool Select(HGDIOBJ bitmap) {
    if (dc_ == nullptr || bitmap == nullptr || previous_ != nullptr) return false;
    previous_ = SelectObject(dc_, bitmap);
    return previous_ != nullptr;
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// A width x height bitmap like `like`'s in a memory DC of its own.
class MemoryPicture {
 public:
  MemoryPicture(HDC like, int32_t width, int32_t height)
      : bitmap_(CreateCompatibleBitmap(like, width, height)), dc_(like), width_(width), height_(height) {
    ok_ = dc_.Select(bitmap_.get());
  }
  bool ok() const { return ok_; }
  HDC dc() const { return dc_.get(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  OwnedObject bitmap_;  // declared first: deleted after the DC lets it go
  MemoryDc dc_;
  int32_t width_;
  int32_t height_;
  bool ok_ = false;
};

// Where the text, frame and circle are drawn: into the picture in the
// ink's colour or, when the picture shows another colour for it and a
// mask can be made, in black on a white mask of the picture's size.
class Ink {
 public:
  Ink(const MemoryPicture& picture, COLORREF colour) : picture_(picture), colour_(colour) {
    if (GetNearestColor(picture.dc(), colour) == colour) return;
    mask_ = std::make_unique<MemoryPicture>(picture.dc(), picture.width(), picture.height());
    if (!mask_->ok()) {
      mask_.reset();  // no second picture: the colour is drawn directly
      return;
    }
    PatBlt(mask_->dc(), 0, 0, picture.width(), picture.height(), WHITENESS);
  }

  HDC dc() const { return mask_ != nullptr ? mask_->dc() : picture_.dc(); }
  COLORREF colour() const { return mask_ != nullptr ? RGB(0, 0, 0) : colour_; }

  // Colours the masked shapes into the picture: opaque over what it shows,
  // or combined with it (the picture's white takes the colour).
  void Merge(bool opaque) const {
    if (mask_ == nullptr) return;
    OwnedObject brush(CreateSolidBrush(colour_));
    if (brush.get() == nullptr) return;
    const HDC mask = mask_->dc();
    const HDC picture = picture_.dc();
    const int32_t width = picture_.width();
    const int32_t height = picture_.height();
    Selection selected(mask, brush.get());
    if (opaque) {
      BitBlt(picture, 0, 0, width, height, mask, 0, 0, SRCAND);
      PatBlt(mask, 0, 0, width, height, DSTINVERT);
      PatBlt(mask, 0, 0, width, height, kPatternAndDestination);
      BitBlt(picture, 0, 0, width, height, mask, 0, 0, SRCPAINT);
    } else {
      PatBlt(mask, 0, 0, width, height, kPatternOrDestination);
      BitBlt(picture, 0, 0, width, height, mask, 0, 0, SRCAND);
    }
  }

 private:
  const MemoryPicture& picture_;
  COLORREF colour_;
  std::unique_ptr<MemoryPicture> mask_;
};

// ---------------------------------------------------------------- values

uint16_t SlotItem(const ExtraRecordKind8& record, Slot slot) { return record.words[static_cast<int>(slot)]; }

int64_t SlotValue(DriverContext* context, const ExtraRecordKind8& record, Slot slot) {
  const uint16_t item = SlotItem(record, slot);
  return item != 0 ? static_cast<int64_t>(GetItemValue(context, item)) : 0;
}

std::u16string SlotText(DriverContext* context, const ExtraRecordKind8& record, Slot slot) {
  const uint16_t item = SlotItem(record, slot);
  return item != 0 ? GetItemTextByNumber(context, item) : std::u16string();
}

int64_t Value(DriverContext* context, ItemNumber item) { return static_cast<int64_t>(GetItemValue(context, item)); }

// The miniature's scale from the paper and the printer; false when the
// values give none.
bool ScaleOf(DriverContext* context, PreviewScale* scale) {
  return MakePreviewScale(Value(context, items::tdmDstPaperWidthDot), Value(context, items::tdmDstPaperLengthDot),
                          Value(context, items::tdmDstResolutionW), scale);
}

// The composition surface the engine composes the picture in; null while
// nothing has been drawn.
HDC CompositionSurface(DriverContext* context) { return context->state->engine.preview.buffer_dc; }

// ---------------------------------------------------------------- fonts and text

// The preview control's dialog font, any character set and pitch.
LOGFONTW DialogFontOf(const DialogItem* control) {
  LOGFONTW font{};
  HWND parent = control->window != nullptr ? GetParent(control->window) : nullptr;
  if (parent != nullptr) {
    if (auto* dialog_font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0))) {
      if (GetObjectW(dialog_font, sizeof font, &font) != static_cast<int>(sizeof font)) font = LOGFONTW{};
    }
  }
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfPitchAndFamily = 0;
  return font;
}

void SetFace(LOGFONTW* font, const std::u16string& face) {
  const size_t length = std::min(face.size(), size_t{LF_FACESIZE - 1});
  std::copy_n(face.begin(), length, font->lfFaceName);
  std::fill(font->lfFaceName + length, font->lfFaceName + LF_FACESIZE, u'\0');
}

void SetStyle(LOGFONTW* font, int64_t style) {
  if (style == kStyleBold || style == kStyleBoldItalic) font->lfWeight = kBoldWeight;
  if (style == kStyleItalic || style == kStyleBoldItalic) font->lfItalic = 1;
}

// The text's width and height in the DC's font, the width widened to what
// its characters' ABC widths cover; 0 x 0 when nothing is to be drawn.
SIZE MeasureStampText(HDC dc, const std::u16string& text) {
  SIZE extent{};
  if (text.empty() || !GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent) ||
      extent.cx <= 0 || extent.cy <= 0) {
    return SIZE{0, 0};
  }
  std::vector<ABC> widths(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!GetCharABCWidthsW(dc, text[i], text[i], &widths[i])) return extent;
  }
  return SIZE{MeasuredTextWidth(extent.cx, widths), extent.cy};
}

PreviewPoint Shifted(PreviewPoint point, PreviewPoint by) {
  auto add = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
  };
  return PreviewPoint{add(point.x, by.x), add(point.y, by.y)};
}

int32_t StepAfter(int32_t size) { return static_cast<int32_t>(std::min<int64_t>(int64_t{size} + 1, INT32_MAX)); }

void TextAt(HDC dc, PreviewPoint at, const std::u16string& text) {
  TextOutW(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------- the stamp

struct StampLook {
  int64_t effect = 0;
  int32_t angle = 0;
  bool tile = false;
  int64_t position = 0;
};

void DrawStampCopy(HDC dc, const std::u16string& text, const PreviewBox& box, PreviewPoint at, int64_t effect) {
  TextAt(dc, Shifted(box.origin, at), text);
  if (effect == kEffectFrame) {
    const PreviewPoint first = Shifted(box.corners[0], at);
    MoveToEx(dc, first.x, first.y, nullptr);
    for (int corner : {1, 2, 3, 0}) {
      const PreviewPoint to = Shifted(box.corners[corner], at);
      LineTo(dc, to.x, to.y);
    }
  } else if (effect == kEffectCircle) {
    const PreviewPoint far = Shifted(at, PreviewPoint{box.width, box.height});
    const int32_t middle = Shifted(at, PreviewPoint{0, box.height / 2}).y;
    Arc(dc, at.x, at.y, far.x, far.y, far.x, middle, far.x, middle);
  }
}

void DrawStampText(DriverContext* context, const DialogItem* control, const ExtraRecordKind8& record,
                   const MemoryPicture& picture, const PreviewScale& scale, bool opaque) {
  const std::u16string text = SlotText(context, record, Slot::kText);
  if (text.empty()) return;
  StampLook look;
  look.effect = SlotItem(record, Slot::kEffect) != 0 ? SlotValue(context, record, Slot::kEffect) : 0;
  look.angle = NormalisePreviewAngle(SlotValue(context, record, Slot::kAngle));
  look.tile = SlotValue(context, record, Slot::kTile) == 1;
  look.position = SlotValue(context, record, Slot::kPosition);

  LOGFONTW font = DialogFontOf(control);
  if (SlotItem(record, Slot::kFontName) != 0) SetFace(&font, SlotText(context, record, Slot::kFontName));
  if (SlotItem(record, Slot::kFontStyle) != 0) SetStyle(&font, SlotValue(context, record, Slot::kFontStyle));
  if (SlotItem(record, Slot::kFontPoint) != 0) {
    font.lfHeight = PreviewFontHeight(SlotValue(context, record, Slot::kFontPoint), scale, look.angle);
  }
  font.lfEscapement = look.angle * 10;

  const Ink ink(picture, StampTint(SlotValue(context, record, Slot::kDensity),
                                   SlotValue(context, record, Slot::kColour)));
  const HDC dc = ink.dc();
  OwnedObject font_object(CreateFontIndirectW(&font));
  OwnedObject pen(CreatePen(PS_SOLID, 1, ink.colour()));
  if (font_object.get() == nullptr || pen.get() == nullptr) return;
  {
    Selection font_selected(dc, font_object.get());
    Selection pen_selected(dc, pen.get());
    SetTextColor(dc, ink.colour());
    SetBkMode(dc, TRANSPARENT);
    const SIZE size = MeasureStampText(dc, text);
    if (size.cx <= 0 || size.cy <= 0) return;
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(int64_t{size.cx} + kStampExtraWidth, INT32_MAX));
    const int32_t h = static_cast<int32_t>(std::min<int64_t>(int64_t{size.cy} + kStampExtraHeight, INT32_MAX));
    const PreviewBox box = look.effect == kEffectCircle ? BuildCircleBox(w, h, look.angle)
                                                        : BuildTextBox(w, h, look.angle, kStampTextOrigin);
    const std::vector<PreviewPoint> places =
        look.tile ? PlanPreviewTiles(picture.width(), picture.height(), StepAfter(box.width), StepAfter(box.height))
                  : std::vector<PreviewPoint>{
                        PlacePreviewBox(look.position, picture.width(), picture.height(), box.width, box.height)};
    const bool outline = look.effect == kEffectOutline;
    if (outline) BeginPath(dc);
    for (const PreviewPoint& at : places) DrawStampCopy(dc, text, box, at, look.effect);
    if (outline) {
      EndPath(dc);
      StrokePath(dc);
    }
  }
  ink.Merge(opaque);
}

void DrawStampImage(DriverContext* context, const ExtraRecordKind8& record, const MemoryPicture& picture,
                    const PreviewScale& scale) {
  const std::u16string path = SlotText(context, record, Slot::kImage);
  if (path.empty()) return;
  int bitmap_w = 0;
  int bitmap_h = 0;
  OwnedObject image(LoadBitmapFile(path.c_str(), &bitmap_w, &bitmap_h));
  if (image.get() == nullptr) return;
  const SIZE size = MiniatureSize(bitmap_w, bitmap_h, SlotValue(context, record, Slot::kScale), scale,
                                  picture.width(), picture.height());
  if (size.cx <= 0 || size.cy <= 0) return;
  MemoryDc source(picture.dc());
  if (!source.Select(image.get())) return;
  if (SlotValue(context, record, Slot::kTile) == 1) {
    // Stretched once, then copied edge to edge.
    const MemoryPicture miniature(picture.dc(), size.cx, size.cy);
    if (!miniature.ok()) return;
    StretchBlt(miniature.dc(), 0, 0, size.cx, size.cy, source.get(), 0, 0, bitmap_w, bitmap_h, SRCCOPY);
    for (const PreviewPoint& at : PlanPreviewTiles(picture.width(), picture.height(), size.cx, size.cy)) {
      BitBlt(picture.dc(), at.x, at.y, size.cx, size.cy, miniature.dc(), 0, 0, SRCCOPY);
    }
    return;
  }
  const PreviewPoint at = PlacePreviewBox(SlotValue(context, record, Slot::kPosition), picture.width(),
                                          picture.height(), size.cx, size.cy);
  StretchBlt(picture.dc(), at.x, at.y, size.cx, size.cy, source.get(), 0, 0, bitmap_w, bitmap_h, SRCCOPY);
}

// ---------------------------------------------------------------- the anti-copy pattern

void FillWithTint(const MemoryPicture& picture, COLORREF colour) {
  OwnedObject brush(CreateSolidBrush(colour));
  if (brush.get() == nullptr) return;
  const RECT all{0, 0, picture.width(), picture.height()};
  FillRect(picture.dc(), &all, static_cast<HBRUSH>(brush.get()));
}

void DrawPatternText(DriverContext* context, const DialogItem* control, const MemoryPicture& picture,
                     const PreviewScale& scale, COLORREF colour) {
  const std::u16string text = GetItemTextByNumber(context, items::tdmCopyProtectChar);
  if (text.empty()) return;
  const int32_t angle = NormalisePreviewAngle(Value(context, items::tdmCopyProtectAngle));
  const bool reverse = Value(context, items::tdmCopyProtectFuncSelectReverse) == 1;
  const bool repeat = Value(context, items::tdmCopyProtectFuncSelectRepeat) == 1;
  const bool outline = Value(context, items::tdmCopyProtectFuncSelectOutline) != 0;

  LOGFONTW font = DialogFontOf(control);
  SetFace(&font, GetItemTextByNumber(context, items::tdmCopyProtectFontName));
  SetStyle(&font, Value(context, items::tdmCopyProtectFontStyle));
  font.lfHeight = PreviewFontHeight(Value(context, items::tdmCopyProtectFontPoint), scale, angle);
  font.lfEscapement = angle * 10;
  LOGFONTW turned_font = font;
  turned_font.lfEscapement = TurnedEscapement(font.lfEscapement);

  const Ink ink(picture, colour);
  const HDC dc = ink.dc();
  OwnedObject normal(CreateFontIndirectW(&font));
  OwnedObject turned(reverse ? CreateFontIndirectW(&turned_font) : nullptr);
  // The outlines are stroked in the ink, as the stamp's are.
  OwnedObject pen(CreatePen(PS_SOLID, 1, ink.colour()));
  if (normal.get() == nullptr || (reverse && turned.get() == nullptr) || pen.get() == nullptr) return;
  {
    Selection font_selected(dc, normal.get());
    Selection pen_selected(dc, pen.get());
    SetTextColor(dc, ink.colour());
    SetBkMode(dc, TRANSPARENT);
    const SIZE size = MeasureStampText(dc, text);
    if (size.cx <= 0 || size.cy <= 0) return;
    const PreviewBox box = BuildTextBox(size.cx, size.cy, angle, PreviewPoint{0, 0});
    std::vector<PatternCopy> copies;
    if (repeat) {
      const PreviewBox turned_box =
          reverse ? BuildTextBox(size.cx, size.cy, NormalisePreviewAngle(int64_t{angle} + 180), PreviewPoint{0, 0})
                  : box;
      copies = PlanPatternRows(picture.width(), picture.height(), box, turned_box,
                               Value(context, items::tdmCopyProtectLinePitch), reverse);
    } else {
      const PreviewPoint at = PlacePreviewBox(Value(context, items::tdmCopyProtectPosi), picture.width(),
                                              picture.height(), box.width, box.height);
      copies.push_back(PatternCopy{Shifted(box.origin, at), false});
    }
    if (outline) BeginPath(dc);
    bool turned_selected = false;
    for (const PatternCopy& copy : copies) {
      if (copy.reversed != turned_selected) {
        SelectObject(dc, copy.reversed ? turned.get() : normal.get());
        turned_selected = copy.reversed;
      }
      TextAt(dc, copy.at, text);
    }
    if (outline) {
      EndPath(dc);
      StrokePath(dc);
    }
  }
  ink.Merge(true);
}

bool UsablePicture(DriverContext* context, const DialogItem* control, const RECT* page, int width, int height) {
  return context != nullptr && context->state != nullptr && control != nullptr && page != nullptr && width > 2 &&
         height > 2 && CompositionSurface(context) != nullptr;
}

}  // namespace

void DrawWatermarkPreview(DriverContext* context, DialogItem* control, HDC /*dc*/, const RECT* page, int width,
                          int height) {
  if (!UsablePicture(context, control, page, width, height)) return;
  const auto* record = static_cast<const ExtraRecordKind8*>(GetControlExtraByKind(control, kExtraWatermark));
  if (record == nullptr || Value(context, items::tdmFuncSelectWaterMark) == 0) return;
  // A printer resolution or paper side of 0 gives the miniature no scale:
  // nothing is drawn.
  PreviewScale scale;
  if (!ScaleOf(context, &scale)) return;

  const HDC surface = CompositionSurface(context);
  const int32_t w = width - 2;
  const int32_t h = height - 2;
  const RECT area = StampPictureArea(*page, w, h);
  const MemoryPicture picture(surface, w, h);
  if (!picture.ok()) return;
  const bool opaque = SlotValue(context, *record, Slot::kOpaque) != 0;
  if (opaque) {
    BitBlt(picture.dc(), 0, 0, w, h, surface, area.left, area.top, SRCCOPY);
  } else {
    PatBlt(picture.dc(), 0, 0, w, h, WHITENESS);
  }
  const int64_t kind = Value(context, items::tdmWmKind);
  if (kind == kStampText) {
    DrawStampText(context, control, *record, picture, scale, opaque);
  } else if (kind == kStampImage && SlotItem(*record, Slot::kImage) != 0) {
    DrawStampImage(context, *record, picture, scale);
  }
  // White is transparent unless the stamp is opaque.
  BitBlt(surface, area.left, area.top, w, h, picture.dc(), 0, 0, opaque ? SRCCOPY : SRCAND);
}

void DrawCopyPatternPreview(DriverContext* context, DialogItem* control, HDC /*dc*/, const RECT* page, int width,
                            int height) {
  if (!UsablePicture(context, control, page, width, height)) return;
  const uint16_t id = control->control_id;
  if (id != kPrintedPatternControl && id != kCopiedPatternControl) return;
  if (Value(context, items::tdmFuncSelectCopyProtect) == 0) return;
  PreviewScale scale;
  if (!ScaleOf(context, &scale)) return;

  const HDC surface = CompositionSurface(context);
  const int32_t w = width - 2;
  const int32_t h = height - 2;
  const RECT area = CopyPatternPictureArea(*page, w, h);
  const MemoryPicture picture(surface, w, h);
  if (!picture.ok()) return;
  BitBlt(picture.dc(), 0, 0, w, h, surface, area.left, area.top, SRCCOPY);

  // A copy made under the copy guard shows the pattern at the model's own
  // density.
  const bool guard = Value(context, items::tdmCopyProtectFuncSelectCopyGuard) != 0;
  const int64_t density = id == kCopiedPatternControl && guard
                              ? GetItemDefaultValue(items::tdmCopyProtectDensity, context)
                              : Value(context, items::tdmCopyProtectDensity);
  const COLORREF colour = CopyPatternTint(density, Value(context, items::tdmCopyProtectColor));
  if (id == kPrintedPatternControl) {
    // As printed, the pattern hides in the tint.
    FillWithTint(picture, colour);
  } else {
    if (guard) FillWithTint(picture, colour);
    DrawPatternText(context, control, picture, scale, colour);
  }
  BitBlt(surface, area.left, area.top, w, h, picture.dc(), 0, 0, SRCCOPY);
}
