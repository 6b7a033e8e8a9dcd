// The read operations of the statuses read from stored lists: the current
// watermark's definition (16), a tray's slot items and custom-size limits
// (63) and the chapter list (67).
#include <array>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_sections.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/engine/status_read_support.h"
#include "code64/exclude/engine/status_readers.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/modules/chapter_settings_op.h"
#include "code64/exclude/other/api_support.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

using namespace status_read;

namespace {

constexpr uint32_t kCapInputTrayIds = 2;
constexpr uint32_t kCapTwoPlaneStampKinds = 77;
constexpr uint32_t kCapWatermarkOrder = 78;

// The stamp slot that holds the current watermark's definition.
constexpr int32_t kCurrentStampSlot = 256;
// Watermark kinds.
constexpr int32_t kWatermarkText = 1;
constexpr int32_t kWatermarkImage = 2;
constexpr int32_t kWatermarkOverlay = 3;
constexpr int32_t kWatermarkSecure = 128;

// Tray 4, the bypass tray, has two slots: the manual tray's (27) and the
// multi-purpose tray's (28). The family's bypass tray is the multi-purpose
// tray, whose items the device reports; only a printer with the manual tray
// installed reads the manual tray's slot.
constexpr int32_t kSharedSlotTray = 4;
constexpr size_t kManualSlot = 27;
constexpr size_t kMultiPurposeSlot = 28;

// The tray-limit alternates of the model: rows {tray value as the dialog
// shows it, flag item}, ended by a row of tray 0. This model has none.
struct TrayLimitAlternate {
  uint16_t shown_tray;
  uint16_t flag_item;
};
constexpr TrayLimitAlternate kTrayLimitAlternates[] = {{0, 0}};

// A list read from a capability: more entries than any tray list holds.
constexpr int32_t kTrayListCapacity = 256;

// The model's own custom-size limit table while wdmPrnInfoFuncSupport0 is
// set (keyed by wdmPrnInfoFunc0), else the default table; null when the
// model names a table it does not have.
const FreeSizeLimitRow* ChooseLimitTable(DriverContext* context) {
  if (Get(context, items::wdmPrnInfoFuncSupport0) == 0) return GetFreeSizeLimitTable();
  const int32_t code = Get(context, items::wdmPrnInfoFunc0);
  for (const ModelFreeSizeTableRow* row = GetModelFreeSizeTable(); row != nullptr && row->table != nullptr; ++row) {
    if (row->code != 0 && row->code == code) return row->table;
  }
  return nullptr;
}

// Whether the alternates table lists the tray with its flag item on.
bool HasAlternatePair(DriverContext* context, int32_t tray) {
  if (HasTrayLimitAlternates(context) == 0) return false;
  ItemDescriptor* source = nullptr;
  GetItemValue(context, items::dmDefaultSource, &source);
  for (const TrayLimitAlternate& row : kTrayLimitAlternates) {
    if (row.shown_tray == 0) break;
    if (static_cast<int32_t>(UnmapItemValue(context, source, row.shown_tray)) != tray) continue;
    ItemNumber flag = row.flag_item;
    if (IsFeatureGroupEnabled(context, 2, 0) != 0 && IsTrayLocked(context) != 0) {
      flag = items::tdmLockInfoLockSmallPaperTray;
    }
    if (Get(context, flag) != 0) return true;
  }
  return false;
}

int32_t ToDisplayLength(DriverContext* context, int32_t value) { return DisplayLength(context, value); }

bool IsOfKind(int32_t kind, std::initializer_list<int32_t> kinds) {
  for (const int32_t k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

// Fills the watermark record from the loaded stamp (see the status 16 read).
void FillWatermark(DriverContext* context, tqdxdrv::WatermarkRecord& r, int32_t kind, uint32_t served) {
  const bool secure_text = kind == kWatermarkSecure && !GetItemTextByNumber(context, items::wdmWmChar).empty();
  const bool text = kind == kWatermarkText;
  const bool image = kind == kWatermarkImage;
  r.kind = kind;
  r.position = text || image || secure_text ? Get(context, items::wdmWmPosi) : 0;
  r.opaque = IsOfKind(kind, {1, 2, 3}) || secure_text ? Get(context, items::wdmWmOpaque) : 0;
  r.pages = Get(context, items::wdmWmPage);
  const bool lettered = text || secure_text;
  r.font_style = lettered ? Get(context, items::wdmWmFontStyle) : 0;
  r.effect = lettered ? Get(context, items::wdmWmEffect) : 0;
  r.color_id = lettered ? Get(context, items::wdmWmColor) : 0;
  r.density = lettered ? Get(context, items::wdmWmDensity) : 0;
  r.size = lettered ? Get(context, items::wdmWmFontPoint) : image ? Get(context, items::wdmWmFontScale) : 0;
  r.angle = lettered ? Get(context, items::wdmWmAngle) : 0;
  PutWholeText(r.text, lettered ? ItemAnsiText(context, items::wdmWmChar) : std::string());
  PutWholeText(r.font_name, lettered ? ItemAnsiText(context, items::wdmWmFontName) : std::string());
  const bool with_file = kind == kWatermarkImage || kind == kWatermarkOverlay || kind == kWatermarkSecure;
  // A stored name longer than the field leaves it empty: a cut name would
  // name another file.
  PutWholeText(r.image_file, with_file ? ItemAnsiText(context, items::wdmWmImage) : std::string());
  if (served >= 2) {
    // The tile pattern of a secure-pattern text; 0 for every other kind.
    r.line_pitch = secure_text ? Get(context, items::wdmWmLinePitch) : 0;
    r.text_pattern = secure_text ? Get(context, items::wdmWmTextPattern) : 0;
    r.tile_pattern = secure_text ? Get(context, items::wdmWmTilePattern) : 0;
    r.tile_color_id = secure_text ? Get(context, items::wdmWmTileColor) : 0;
    r.tile_density = secure_text ? Get(context, items::wdmWmTileDensity) : 0;
    r.tile_mask = secure_text ? Get(context, items::wdmWmTileMask) : 0;
    // The set stores 2 for a rotated tile; any nonzero value reads as
    // rotated.
    r.tile_flags = secure_text && Get(context, items::wdmWmTileRotate) != 0 ? tqdxdrv::kWatermarkTileRotatedFlag : 0;
    r.secure_pattern = kind == kWatermarkSecure ? Get(context, items::wdmWmSecretPattern) : 0;
    std::memset(r.reserved_404, 0, sizeof r.reserved_404);
  }
  if (served >= 3) {
    r.two_plane_print = 0;
    r.print_order = 0;
    if (text || image) {
      if (CapabilityOffers(context, kCapTwoPlaneStampKinds)) {
        std::array<int32_t, 2> kinds{};
        const int32_t count = ReadCapabilityList(context, kCapTwoPlaneStampKinds, kinds.data(),
                                                 static_cast<int32_t>(kinds.size()));
        const int32_t wanted = text ? 1 : 2;
        bool listed = false;
        for (int32_t i = 0; i < count; ++i) listed = listed || kinds[static_cast<size_t>(i)] == wanted;
        if (listed) r.two_plane_print = Get(context, items::wdmItem1113);
      }
      if (CapabilityOffers(context, kCapWatermarkOrder)) r.print_order = Get(context, items::wdmWMFuncSelectOrder);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- status 16

int32_t ReadWatermarkDefinitionStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  if (context == nullptr) return -1;
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  WCHAR section[64] = {};
  FormatStampKey(section, kCurrentStampSlot, 0, context);
  const char16_t* kind_key = GetItemName(context, items::tdmWmKind);
  WCHAR stored_kind[16] = {};
  if (kind_key == nullptr || !ReadIniStringIfPresent(section, kind_key, stored_kind,
                                                     static_cast<DWORD>(std::size(stored_kind)),
                                                     GetSettingsIniPath(context))) {
    SetError(context, kReadErrorNoStamp);
    return -1;
  }
  // The stamp is loaded only between a push and a restore of the history:
  // the context's settings stay as they were on every exit.
  PushDevmodeHistory(context);
  SetItemTextByNumber(context, items::wdmWmChar, u"");
  SetItemTextByNumber(context, items::wdmWmImage, u"");
  ApplyStamp(context, kCurrentStampSlot);
  const int32_t kind = Get(context, items::tdmWmKind);
  int32_t result = static_cast<int32_t>(size);
  if (kind == kWatermarkSecure && served == 1) {
    SetError(context, kStatusErrorNewerRecord);
    result = -1;
  } else {
    RecordView<tqdxdrv::WatermarkRecord> r(record, size);
    FillWatermark(context, *r, kind, served);
    r.Commit();
  }
  RestoreDevmodeHistory(context, 1);
  return result;
}

// ---------------------------------------------------------------- status 63

int32_t WalkTrayLimitRows(DriverContext* context, const FreeSizeLimitRow* table, int32_t tray, bool jump_to_alternate,
                          LengthConverter to_display, int32_t orientation1[4], int32_t other[4]) {
  if (table == nullptr || to_display == nullptr) return 0;
  int32_t filled = 0;
  bool jumped = false;
  for (const FreeSizeLimitRow* row = table; row->tray != 0; ++row) {
    if (row->tray != tray) continue;
    if (jump_to_alternate && !jumped) {
      jumped = true;
      // Two rows on, never past the end row; the pair must be the tray's.
      for (int step = 0; step < 2 && row->tray != 0; ++step) ++row;
      if (row->tray != tray) return filled;
    }
    if (row->platform != 2 && row->platform != 3) continue;
    const int32_t bit = row->orientation == 1 ? 1 : 2;
    if ((filled & bit) != 0) continue;
    int32_t* out = bit == 1 ? orientation1 : other;
    out[0] = to_display(context, row->metric_length_max);
    out[1] = to_display(context, row->metric_length_min);
    out[2] = to_display(context, row->metric_width_max);
    out[3] = to_display(context, row->metric_width_min);
    filled |= bit;
    if (filled == 3) break;
  }
  return filled;
}

int32_t ReadTrayInfoStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t version) {
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kTrayInfoRecordSize);
  if (context == nullptr) return -1;
  if (record == nullptr) return kSize;
  RecordView<tqdxdrv::TrayInfoRecord> r(record, kSize);
  r->StatusRecordVersion = version;
  const int32_t tray = r->tray;
  std::array<int32_t, kTrayListCapacity> trays{};
  const int32_t count = ReadCapabilityList(context, kCapInputTrayIds, trays.data(), kTrayListCapacity);
  bool listed = false;
  for (int32_t i = 0; i < count; ++i) listed = listed || trays[static_cast<size_t>(i)] == tray;
  if (!listed) {
    SetError(context, kStatusErrorRefused);
    return -1;
  }
  r->paper = r->orientation = r->media = r->lock = 0;
  r->orientation1_limits = {};
  r->other_limits = {};
  const size_t skipped_slot =
      Get(context, items::tdmSourceOptionTypeManual) != 0 ? kMultiPurposeSlot : kManualSlot;
  for (size_t slot = 0; slot < StatusReadCodeList.size(); ++slot) {
    if (StatusReadCodeList[slot] != tray) continue;
    if (tray == kSharedSlotTray && slot == skipped_slot) continue;
    const auto offset = static_cast<ItemNumber>(slot);
    r->paper = Get(context, static_cast<ItemNumber>(items::tdmTray1Paper + offset));
    r->orientation = Get(context, static_cast<ItemNumber>(items::tdmTrayOrient0 + offset));
    r->media = Get(context, static_cast<ItemNumber>(items::tdmTray1Media + offset));
    r->lock = Get(context, static_cast<ItemNumber>(items::tdmTrayLock0 + offset));
  }
  const FreeSizeLimitRow* table = ChooseLimitTable(context);
  if (table == nullptr) return -1;
  int32_t first[4] = {};
  int32_t second[4] = {};
  WalkTrayLimitRows(context, table, tray, HasAlternatePair(context, tray), ToDisplayLength, first, second);
  r->orientation1_limits = {first[0], first[1], first[2], first[3]};
  r->other_limits = {second[0], second[1], second[2], second[3]};
  r.Commit();
  return kSize;
}

// ---------------------------------------------------------------- status 67

int32_t ReadChapterStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  if (context == nullptr) return -1;
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  RecordView<tqdxdrv::ChapterStatusRecord> r(record, size);
  // The chapter list as the settings ini holds it now.
  ResetChapterState(context);
  RequestChapterSettings(context);
  const int32_t count = Get(context, items::wdmChapterNum);
  const int32_t number = r->chapter_number;
  if (number < 0 || number > count) {
    SetError(context, kStatusErrorRefused);
    return -1;
  }
  SendChapterRecheckEvent(context);
  SaveIniClassFields(context);
  r->chapter_switch = Get(context, items::tdmFuncSelectChapter);
  r->chapter_count = count;
  if (number != 0) {
    ChapterOpRecord entry{};
    entry.Val0 = number - 1;
    if (ChapterSettingsOp(context, kChapterOpReadEntry, &entry) == 1) {
      r->start_page = static_cast<int32_t>(entry.Val1);
      r->kind = entry.Val2;
      r->tray = entry.Val3;
      r->print = entry.Val4;
      if (served >= 2 && entry.Val2 == 3) r->end_page = entry.Val5;
    }
  }
  r.Commit();
  return static_cast<int32_t>(size);
}
