// Picture controls and the printer illustration: the hit test over the
// model's tray regions, the hover and click of the illustration, and the
// layered drawing of picture controls.
#include "code64/ui64/sheet/illustration.h"

#include <algorithm>
#include <iterator>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "item_numbers.h"
#include "platform/user/commctrl.h"
#include "platform/user/user.h"

namespace {

constexpr int32_t kFeatureGroupLocks = 2;

// Drawing flags of DrawPreviewPicture.
constexpr uint32_t kDrawOverDrawn = 0x01;     // later layers: transparent parts show the layers below
constexpr uint32_t kDrawAdjustColours = 0x02;  // the layer is drawn as the colour-adjusted background

// The context keeps the colour adjustments as their items hold them: 0 is
// neutral.
constexpr int32_t kNeutralAdjustment = 0;

// Pictures on which a module may draw (event 7), with the offsets the
// module draws at.
struct MarkList {
  // Both offsets go unchanged into the event 7 record; nothing in this file adds them to a
  // coordinate.
  int32_t x_offset;
  int32_t y_offset;
  const uint16_t* pictures;  // ended by 0
};
// The closing 0 must stay last: FindMarkList walks the array until it meets 0 and knows no other
// length.
constexpr uint16_t kMarkPicturesA[] = {6001, 6004, 6005, 6008, 6009, 6011, 6013, 6016, 6017, 6019, 6021, 6023,
                                       6025, 6027, 6029, 6031, 6033, 6037, 6040, 6043, 6046, 7414, 0};
constexpr uint16_t kMarkPicturesB[] = {6002, 6003, 6006, 6007, 6010, 6012, 6014, 6015, 6018, 6020, 6022, 6024, 6026,
                                       6028, 6030, 6032, 6034, 6035, 6036, 6038, 6039, 6041, 6042, 6044, 6045, 7415,
                                       0};
constexpr MarkList kMarkLists[] = {{50, 69, kMarkPicturesA}, {68, 50, kMarkPicturesB}};

// Answers a pointer into the static table, or null for a picture in neither list. Picture 6002,
// for example, is missing from the first list and found in the second, so the module is told the
// offsets 68 and 50.
const MarkList* FindMarkList(int32_t picture) {
  for (const MarkList& list : kMarkLists) {
    for (const uint16_t* at = list.pictures; *at != 0; ++at) {
      if (*at == picture) return &list;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- hit test

bool IsMappedValue(DriverContext* context, uint16_t item, int64_t wanted) {
  // The comparison uses only the low 32 bits of the mapped value, read as a signed number.
  return static_cast<int32_t>(GetItemValueMapped(context, item)) == wanted;
}

// The part every row format shares.
template <typename Row>
bool RowCounts(DriverContext* context, const Row& row) {
  // Item number 0 means "no condition", so a row with both numbers 0 counts in every state of the
  // settings.
  if (row.condition_item != 0 && !IsMappedValue(context, row.condition_item, 1)) return false;
  if (row.item != 0 && !IsMappedValue(context, row.item, row.required_value)) return false;
  return true;
}

// Works on a copy, so the static row keeps its base position. The shifts add up: with left 10 and
// right 30, two active shifts with dx 5 and 3 give 18 and 38. Both edges move together, so the
// size stays the same. The shift list ends at item 0, and a null list means no shift.
template <typename Row>
RECT ShiftedRectangle(DriverContext* context, const Row& row) {
  RECT rect{row.left, row.top, row.right, row.bottom};
  for (const RegionShift* shift = row.shifts; shift != nullptr && shift->item != 0; ++shift) {
    if (!IsMappedValue(context, shift->item, 1)) continue;
    rect.left += shift->dx;
    rect.right += shift->dx;
    rect.top += shift->dy;
    rect.bottom += shift->dy;
  }
  return rect;
}

// Rectangles measured from the right edge carry negative x values, the one
// nearer the edge in `left`.
bool RegionHolds(const RECT& rect, POINT point) {
  // The sign of x picks the rule. A region with left -20 and right -60 holds x = -60 but not x =
  // -20. A region stored the usual way round (left below right) cannot hold a negative x, so a
  // point left of the window misses it.
  if (point.y < rect.top || point.y >= rect.bottom) return false;
  if (point.x >= 0) return point.x >= rect.left && point.x < rect.right;
  return point.x >= rect.right && point.x < rect.left;
}

// The order of the table is its priority: where regions overlap, the first counting row wins. The
// extra test runs only for rows that passed the shared conditions.
template <typename Row, typename Extra>
const Row* HitTestRows(DriverContext* context, RECT* rectangle, POINT point, const Row* table, Extra also_counts) {
  for (const Row* row = table; row != nullptr && row->value != 0; ++row) {
    if (!RowCounts(context, *row) || !also_counts(*row)) continue;
    const RECT rect = ShiftedRectangle(context, *row);
    // Written before the point is tested, so a filled rectangle is no proof of a hit; callers must
    // look at the returned row. If no row counts, the rectangle keeps what the caller put in it.
    if (rectangle != nullptr) *rectangle = rect;
    if (RegionHolds(rect, point)) return row;
  }
  return nullptr;
}

// ---------------------------------------------------------------- hover and click

bool MeasuredFromRight(const DialogItem* control) { return control->control_id == kIllustrationExtensionsControl; }

// The tray list of the page that the illustration can select in: present
// and not greyed.
DialogItem* UsableList(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  // A greyed list is treated like a missing one, so its trays neither react to the pointer nor
  // accept a click.
  DialogItem* list = FindDialogItem(context, page, control_id);
  if (list == nullptr || (list->state & kDialogItemGreyedMask) != 0) return nullptr;
  return list;
}

// The illustration's own coordinates of a screen point.
POINT IllustrationPoint(const DialogItem* control, const RECT& window, int x, int y) {
  // With a window from x = 100 to x = 500, screen x 460 becomes 360 for control 2067 and -40 for
  // control 3203. The negative result is what makes RegionHolds use its right-edge rule. The y
  // value is measured from the top in both cases.
  return POINT{x - (MeasuredFromRight(control) ? window.right : window.left), y - window.top};
}

// Value 0 can stand for "no hit" because a row with value 0 ends every region table. The rectangle
// may be filled even then, so `value` must be checked first.
struct RegionHit {
  uint16_t value = 0;  // 0: nothing hit
  RECT rect{};
};

RegionHit HitSourceTray(DriverContext* context, POINT point) {
  RegionHit hit;
  if (const IllustrationRegion* row =
          HitTestIllustration(context, &hit.rect, point, GetSourceTrayRegionTable(GetModelCode()))) {
    hit.value = row->value;
  }
  return hit;
}

RegionHit HitOutputTray(DriverContext* context, POINT point) {
  RegionHit hit;
  // The model feature decides which table is searched. A miss in the alternate table does not fall
  // back to the plain one.
  if (HasModelFeature(kFeatureAltOutputTrayRegions)) {
    if (const IllustrationRegionEx* row = HitTestIllustrationConditional(
            context, &hit.rect, point, GetOutputTrayRegionTableAlt(GetModelCode()))) {
      hit.value = row->value;
    }
  } else if (const IllustrationRegion* row =
                 HitTestIllustration(context, &hit.rect, point, GetOutputTrayRegionTable(GetModelCode()))) {
    hit.value = row->value;
  }
  return hit;
}

// While the administrator has locked the paper source, only the locked
// tray may be chosen: its value as the list 2007 keeps it.
bool IsLockedToAnotherTray(DriverContext* context, uint16_t value) {
  // Both the feature group and the lock item must be non-zero before a lock applies; otherwise
  // every tray may be chosen.
  if (IsFeatureGroupEnabled(context, kFeatureGroupLocks, 0) == 0) return false;
  if (GetItemValue(context, items::tdmLock000InfoBitTray) == 0) return false;
  const ItemDescriptor* source = FindItem(context, items::dmDefaultSource);
  // The lock item holds the tray in another form than the region rows do. Mapping it through the
  // paper-source item makes the two comparable, and the comparison is then made in 16 bits.
  const ItemValue locked = MapItemValue(context, source, GetItemValue(context, items::wdmLock001Info));
  return static_cast<uint16_t>(locked) != value;
}

// The list is changed even if the page has no window; only the repaint and the notice to the sheet
// are skipped. PSM_CHANGED goes to the parent because the property sheet itself tracks which pages
// have changes, and it is sent, so the sheet has handled it before this returns.
void SelectTray(DriverContext* context, PageDescriptor* page, uint16_t list_id, uint16_t value) {
  SelectComboItemByData(context, page, list_id, static_cast<LPARAM>(value));
  if (page->window == nullptr) return;
  PostMessageW(page->window, WM_PAINT, 0, 0);
  SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// ---------------------------------------------------------------- layers

// The index of the picture's row in the bitmap placement table, 0 when
// it has none.
int32_t PlacementRowOf(int32_t picture) {
  // The index counts rows from 0, so a picture in the first row gives the same answer as one
  // without a row.
  int32_t index = 0;
  for (const BitmapPlacementRow* row = GetBitmapPlacementTable(); row != nullptr && row->bitmap_id != 0;
       ++row, ++index) {
    if (row->bitmap_id == picture) return index;
  }
  return 0;
}

}  // namespace

const IllustrationRegion* HitTestIllustration(DriverContext* context, RECT* rectangle, POINT point,
                                              const IllustrationRegion* table) {
  if (context == nullptr) return nullptr;
  return HitTestRows(context, rectangle, point, table, [](const IllustrationRegion&) { return true; });
}

const IllustrationRegionEx* HitTestIllustrationConditional(DriverContext* context, RECT* rectangle, POINT point,
                                                           const IllustrationRegionEx* table) {
  if (context == nullptr) return nullptr;
  return HitTestRows(context, rectangle, point, table, [context](const IllustrationRegionEx& row) {
    // Evaluated after the shared row conditions, so a row they rule out costs no evaluation of its
    // list.
    return row.field_conditions == nullptr ||
           EvalFieldConditionList(context, static_cast<const FieldTerm*>(row.field_conditions)) != 0;
  });
}

bool HoverIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y,
                       POINT* anchor) {
  if (context == nullptr || page == nullptr || control == nullptr) return false;
  // Cleared before the window and region checks, so that leaving a tray or failing a check below
  // does not keep the name of the tray hovered earlier.
  control->tooltip_id = 0;
  RECT window{};
  if (control->window == nullptr || !GetWindowRect(control->window, &window)) return false;
  const POINT point = IllustrationPoint(control, window, x, y);
  RegionHit hit;
  if (UsableList(context, page, kIllustrationSourceList) != nullptr) hit = HitSourceTray(context, point);
  // The output trays are tried only when no source tray was hit. The assignment replaces the whole
  // result, including any rectangle left over from the missed source rows.
  if (hit.value == 0 && UsableList(context, page, kIllustrationOutputList) != nullptr) {
    hit = HitOutputTray(context, point);
  }
  if (hit.value == 0) return false;
  control->tooltip_id = hit.value;
  if (anchor != nullptr) {
    // For right-edge regions `left` is the edge nearer the window's right side, so it is the
    // visual right. A window right of 500 with a region left of -20 gives x = 480; a window left
    // of 100 with a region right of 30 gives 130. On a miss the anchor is not written.
    anchor->x = MeasuredFromRight(control) ? window.right + hit.rect.left : window.left + hit.rect.right;
    anchor->y = window.top + hit.rect.top;
  }
  return true;
}

int ClickIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y) {
  if (context == nullptr || page == nullptr || control == nullptr) return 0;
  RECT window{};
  if (control->window == nullptr || !GetWindowRect(control->window, &window)) return 0;
  const POINT point = IllustrationPoint(control, window, x, y);
  if (UsableList(context, page, kIllustrationSourceList) != nullptr) {
    if (const RegionHit hit = HitSourceTray(context, point); hit.value != 0) {
      // Checked before anything is selected, and it leaves the whole function, so an output tray
      // under the same point is not selected either. A click on the locked tray itself passes.
      if (IsLockedToAnotherTray(context, hit.value)) return 0;
      SelectTray(context, page, kIllustrationSourceList, hit.value);
    }
  }
  // Unlike the hover, this does not depend on the source result: one click can set both lists.
  if (UsableList(context, page, kIllustrationOutputList) != nullptr) {
    if (const RegionHit hit = HitOutputTray(context, point); hit.value != 0) {
      SelectTray(context, page, kIllustrationOutputList, hit.value);
    }
  }
  // Also reached when the point lies in no region or neither list is usable.
  return 1;
}

void DrawIllustrationLayers(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc,
                            const RECT* target) {
  if (context == nullptr || context->state == nullptr || control == nullptr) return;
  const ItemNode* node = control->node;
  if (node == nullptr || GetNodeValueRecords(node) == nullptr) return;
  // Into a DC the target says where; into the window, the window must be
  // there.
  if (dc != nullptr ? target == nullptr : control->window == nullptr) return;

  SheetEngineState& engine = context->state->engine;
  PreviewState& preview = engine.preview;
  // The engine state is shared by the whole context, so both fields are put back at the end. No
  // return may be added between here and there, or the changed background, DC and adjustments
  // would stay in force.
  const COLORREF saved_background = engine.background_colour;
  const HDC saved_paint_dc = engine.paint_dc;

  // Three ways of drawing follow from this. A pick-one node without a linked control draws the
  // picture of its current value, a pick-one node with one draws its first offered picture, and
  // any other node stacks all its offered pictures.
  const bool pick_one = UiTypeOf(node->type_word.get()) == kUiPickOne;
  const bool single = pick_one && control->linked_control == 0;
  const auto current = single && control->descriptor != nullptr
                           ? static_cast<uint16_t>(GetItemValueByDescriptor(context, control->descriptor))
                           : uint16_t{0};

  uint32_t flags = 0;
  if (const auto* balance = static_cast<const ExtraRecordKind1*>(GetControlExtraByKind(control, kExtraBalance))) {
    for (int i = 0; i < 6; ++i) {
      // Despite the field's name these are item numbers for the colour-balance picture:
      // PrepareBalanceRecord in item_flags.cpp replaced the control ids earlier. A word left 0
      // gives the neutral adjustment.
      const uint16_t item = balance->control_ids[i];
      const auto value = item != 0 ? static_cast<int32_t>(GetItemValueMapped(context, item)) : 0;
      preview.colour_adjust[i] = value;
    }
    flags |= kDrawAdjustColours;
  }
  if (dc != nullptr) {
    engine.paint_dc = dc;
  } else if (GetControlExtraByKind(control, kExtraWatermark) != nullptr) {
    engine.background_colour = RGB(255, 255, 255);
  }

  // What a module drawing over the picture is told: the target at origin
  // (0, 0), or the control's client rectangle.
  RECT origin{};
  if (dc != nullptr) {
    // Only the size is kept: a target of (100, 50, 300, 250) becomes (0, 0, 200, 200).
    origin = RECT{0, 0, target->right - target->left, target->bottom - target->top};
  } else {
    GetClientRect(control->window, &origin);
  }

  BeginPreviewBuffer(context);
  bool marked = false;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    // Tested before `offered`, because value 0 ends the drawing while a value that is not offered
    // only skips its own layer.
    if (value == 0) break;
    // Skipped ahead of the broadcast, so modules are asked only about the picture of the current
    // value.
    if (single && static_cast<uint16_t>(value) != current) continue;

    LayerColourEventRecord colour{control, value, kNoLayerColour};
    BroadcastEvent(context, kEventLayerColour, &colour);
    if (colour.answer != kNoLayerColour) {
      // A module's answer replaces all six adjustments, including those read from the balance
      // items: the first takes the answer and the other five become neutral.
      preview.colour_adjust[0] = colour.answer;
      std::fill(std::begin(preview.colour_adjust) + 1, std::end(preview.colour_adjust), kNeutralAdjustment);
      flags |= kDrawAdjustColours;
      preview.adjusted_background = 1;
    }
    if (!offered) continue;

    const auto picture = static_cast<uint16_t>(value);
    if (dc != nullptr) {
      DrawPreviewPicture(context, page, control, nullptr, target, picture, flags, 1);
    } else {
      DrawPreviewPicture(context, page, control, control->window, nullptr, picture, flags, 0);
    }
    // Set only when a list is found, so a first layer without marks leaves the event to a later
    // one.
    if (!marked) {
      if (const MarkList* list = FindMarkList(value)) {
        marked = true;
        PictureMarkEventRecord mark{control, list->x_offset, list->y_offset, dc, &origin, PlacementRowOf(value)};
        BroadcastEvent(context, kEventPictureMarks, &mark);
      }
    }
    // Reached only after a layer was drawn; a pick-one value that is not offered lets the loop go
    // on to the next record.
    if (pick_one) break;
    // Assigned, not added: this drops the colour adjustment after the first drawn layer. A later
    // layer gets it again only through an answer to event 56.
    flags = kDrawOverDrawn;
  }
  // Sent after the layers and before the flush, and also when no layer was drawn.
  if (control->control_id == 0) {
    UnnamedPictureEventRecord unnamed{control, &origin, 0};
    BroadcastEvent(context, kEventUnnamedPicture, &unnamed);
  }
  if (dc != nullptr) {
    // The flush gets the real target, not the rectangle moved to (0, 0) that the modules were
    // given.
    FlushPreviewBuffer(context, nullptr, target);
  } else {
    FlushPreviewBuffer(context, control->window, nullptr);
  }

  // The adjustments and the page background belong to this drawing only;
  // a module's answer for a layer that was not drawn must not colour the
  // next drawing either.
  std::fill(std::begin(preview.colour_adjust), std::end(preview.colour_adjust), kNeutralAdjustment);
  preview.adjusted_background = 0;
  engine.background_colour = saved_background;
  engine.paint_dc = saved_paint_dc;
}
