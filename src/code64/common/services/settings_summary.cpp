// The settings summary: entries in list order, each passing the visibility
// tables in a fixed order (A to J, with the installed-option, input-tray
// and paper-size labels between G and H) before its line is written.
#include "code64/common/services/settings_summary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/item_value_texts.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/installable_options.h"
#include "code64/common/core/plugin_install.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- the visibility tables
// Keyed by the entry's label; the same for every list. A label that no
// table names is always shown.

// "item = first" or, with a second value, "item = first or item = second".
// Item 0 is a setting this model does not have; it reads as 0.
constexpr int32_t kNoValue = -0x7FFFFFFF;
struct ItemIs {
  ItemNumber item = 0;
  int32_t first = kNoValue;
  int32_t second = kNoValue;
};

// A row for the labels first..last: shown only when `a` and, when it names
// a value, `b` hold.
struct LabelRow {
  uint16_t first;
  uint16_t last;
  ItemIs a;
  ItemIs b{};
};

// Table A, one item's value.
constexpr LabelRow kTableA[] = {
    {1006, 1007, {items::tdmScaleType, 3}},
    {1008, 1008, {items::tdmScaleType, 1}},
    {1010, 1011, {items::tdmFuncSelectCover, 1}},
    {1127, 1128, {items::tdmFuncSelectBack, 1}},
    {13097, 13097, {items::tdmFuncSelectBack, 1}},
    {1016, 1017, {items::tdmFuncSelectMark, 1}},
    {1140, 1142, {items::tdmFuncSelectReverseCover, 1}},
    {1020, 1020, {items::tdmFuncSelectNup, 1}},
    {1037, 1042, {items::tdmFuncSelectMargin, 1}},
    {1045, 1046, {items::tdmFuncSelectMargin, 1}},
    {1051, 1053, {items::tdmFuncSelectMargin, 1}},
    {13077, 13077, {items::tdmFuncSelectMargin, 1}},
    {1147, 1147, {items::tdmExtOutput2SeparationSheet, 1}},
    // The operation-panel priority switch: this model has none, so it reads
    // as 0 and these lines always show.
    {13123, 13128, {0, 0}},
    {13363, 13363, {0, 0}},
    {13567, 13567, {0, 0}},
    {13164, 13179, {items::tdmFuncSelectCopyProtect, 1}},
    {13379, 13381, {items::dmPaperSize, 256}},
    {13383, 13385, {items::tdmOutPaperSize, 448}},
    {13400, 13400, {items::tdmPrnMethod, 5}},
    {13386, 13386, {items::tdmPrnMethod, 2}},
    {13387, 13387, {items::tdmPrnMethod, 1}},
    {13396, 13396, {items::tdmPrnMethod, 1}},
    {13391, 13392, {items::tdmPrnMethod, 3}},
    {13397, 13397, {items::tdmPrnMethod, 3}},
    {13388, 13388, {items::tdmPrnMethod, 8}},
    {13393, 13393, {items::tdmPrnMethod, 8}},
    {13389, 13389, {items::tdmPrnMethod, 9}},
    {13394, 13394, {items::tdmPrnMethod, 9}},
    {13398, 13398, {items::tdmPrnMethod, 9}},
    {13401, 13401, {items::tdmPrnMethod, 9}},
    {13390, 13390, {items::tdmPrnMethod, 10}},
    {13395, 13395, {items::tdmPrnMethod, 10}},
    {13399, 13399, {items::tdmPrnMethod, 10}},
    {13402, 13402, {items::tdmPrnMethod, 10}},
    {13452, 13454, {items::wdmImageFormJob, 1}},
    {13657, 13658, {items::tdmFunc2SelectFolding, 1}},
    {13862, 13864, {items::tdmFunc2SelectPerfectBind, 1}},
    {13866, 13866, {items::tdmFunc2SelectPerfectBind, 1}},
    {13870, 13870, {items::tdmFunc2SelectPerfectBind, 1}},
    {13877, 13886, {items::tdmFunc2SelectPerfectBind, 1}},
    {13888, 13888, {items::tdmFunc2SelectPerfectBind, 1}},
    {13896, 13896, {items::tdmFunc2SelectPerfectBind, 1}},
    {14113, 14113, {items::tdmFunc2SelectCutForeEdge, 1}},
};

// Table B, two items' values.
constexpr ItemIs kStampOn{items::tdmFuncSelectWaterMark, 1};
constexpr LabelRow kTableB[] = {
    {1104, 1104, {items::tdmColorMatching, 1}, {items::tdmICMType, 0}},
    {1022, 1029, kStampOn, {items::tdmWmKind, 1}},
    {13075, 13075, kStampOn, {items::tdmWmKind, 1}},
    // The text stamp's font style, effect, colour, density and size lines,
    // whose labels are strings of their own: shown with the text stamp on.
    {16000, 16004, kStampOn, {items::tdmWmKind, 1}},
    {1034, 1034, kStampOn, {items::tdmWmKind, 2}},
    {13076, 13076, kStampOn, {items::tdmWmKind, 2}},
    {1035, 1036, kStampOn, {items::tdmWmKind, 3}},
    {13287, 13289, {items::tdmFuncSelectTonerSave, 1}, {items::tdmTonerSaveDensityType, 256}},
    {13654, 13654, {items::tdmFunc2SelectFolding, 1}, {items::tdmFoldingType, 5}},
    {13655, 13655, {items::tdmFunc2SelectFolding, 1}, {items::tdmFoldingType, 6}},
    {13656, 13656, {items::tdmFunc2SelectFolding, 1}, {items::tdmFoldingType, 7}},
};

// Table C, by occurrence: the n-th entry of a label is judged by its row
// for occurrence n; entries past the label's last row are shown.
struct OccurrenceRow {
  uint16_t label;
  uint16_t occurrence;  // 1-based
  ItemIs a;
  ItemIs b{};
};
constexpr ItemIs kMarginOn{items::tdmFuncSelectMargin, 1};
constexpr OccurrenceRow kTableC[] = {
    {1125, 1, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}},
    {1125, 2, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}},
    {1125, 3, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}},
    {1125, 4, {items::tdmColorMatching, 1}, {items::tdmICMType, 1}},
    {1021, 1, kStampOn, {items::tdmWmKind, 1}},
    {1021, 2, kStampOn, {items::tdmWmKind, 2}},
    {1030, 1, kStampOn, {items::tdmWmKind, 1}},
    {1030, 2, kStampOn, {items::tdmWmKind, 2}},
    {1031, 1, kStampOn, {items::tdmWmKind, 1}},
    {1031, 2, kStampOn, {items::tdmWmKind, 2}},
    {1032, 1, kStampOn, {items::tdmWmKind, 1}},
    {1032, 2, kStampOn, {items::tdmWmKind, 2}},
    {1033, 1, kStampOn, {items::tdmWmKind, 1}},
    {1033, 2, kStampOn, {items::tdmWmKind, 2}},
    {1033, 3, kStampOn, {items::tdmWmKind, 3}},
    {1203, 1, kStampOn, {items::tdmWmKind, 1}},
    {243, 1, {items::tdmColorMatching, 0}},
    {243, 2, {items::tdmColorMatching, 0}},
    {243, 3, {items::tdmColorMatching, 0}},
    {243, 4, {items::tdmColorMatching, 0}},
    {1113, 1, {items::tdmColorMatching, 1}},
    {1113, 2, {items::tdmColorMatching, 1}},
    {1113, 3, {items::tdmColorMatching, 1}},
    {1113, 4, {items::tdmColorMatching, 1}},
    {1043, 1, kMarginOn, {items::tdmHFFuncSelectDate, 1}},
    {1043, 2, kMarginOn, {items::tdmHFFuncSelectPage, 1}},
    {1043, 3, kMarginOn, {items::tdmHFFuncSelectString, 1}},
    {1044, 1, kMarginOn, {items::tdmHFFuncSelectDate, 1}},
    {1044, 2, kMarginOn, {items::tdmHFFuncSelectPage, 1}},
    {1044, 3, kMarginOn, {items::tdmHFFuncSelectString, 1}},
    {1201, 1, {items::tdmFuncSelectNup, 1}},
    {1201, 2, {items::tdmFuncSelectNup, 1}},
};
// The labels that Table C counts, one counter each.
constexpr std::array<uint16_t, 12> kCountedLabels = {1125, 1021, 1030, 1031, 1032, 1033,
                                                     1203, 243,  1113, 1043, 1044, 1201};

// Table D, the margin shift lines.
constexpr LabelRow kTableD[] = {
    {1047, 1047, kMarginOn, {items::tdmShiftDir, 1, 3}},
    {1048, 1048, kMarginOn, {items::tdmShiftDir, 2, 4}},
    {1049, 1049, kMarginOn, {items::tdmShiftDir, 1, 2}},
    {1050, 1050, kMarginOn, {items::tdmShiftDir, 3, 4}},
};

// Table E, the media line of the four insertion features: the row whose
// control the entry's value names decides, by that feature's switch. The
// summary lists name a media list by the list's own control symbol, whatever
// setting the list binds.
struct InsertionRow {
  uint16_t page;
  uint16_t control;
  ItemNumber feature;
};
constexpr uint16_t kInsertionMediaLabel = 1145;
constexpr InsertionRow kTableE[] = {
    {1030, 2861, items::tdmFuncSelectCover},
    {1031, 2863, items::tdmFuncSelectMark},
    {1043, 2865, items::tdmFuncSelectBack},
    {4014, 2855, items::tdmFuncSelectReverseCover},
};

// Table F, by system kind.
constexpr LabelRow kTableF[] = {
    {1057, 1057, {items::tdmOSKind, 1}},
    {1148, 1148, {items::tdmOSKind, 1, 2}},
    {13182, 13182, {items::tdmOSKind, 1, 2}},
    {1103, 1104, {items::tdmOSKind, 2, 3}},
    {1113, 1113, {items::tdmOSKind, 2, 3}},
    {1125, 1125, {items::tdmOSKind, 2, 3}},
    {13455, 13455, {items::tdmOSKind, 2, 3}},
};

// The colour balance lines: shown while the model offers the user quality
// sheet's colour balance page, which a colour model has and the rules of a
// monochrome model exclude.
constexpr uint16_t kColourBalanceLabels[] = {1112, 1114, 1115, 1121, 1122, 1123, 1124};
constexpr uint16_t kColourBalancePage = 1038;

bool ShownWithColourBalance(DriverContext* context, uint16_t label) {
  if (std::find(std::begin(kColourBalanceLabels), std::end(kColourBalanceLabels), label) ==
      std::end(kColourBalanceLabels)) {
    return true;
  }
  const PageDescriptor* page = FindDialogPage(context, kColourBalancePage);
  return page == nullptr || page->symbol_id == 0 || IsItemExcludedById(context, page->symbol_id) == 0;
}

// Table G, settings that may hold nothing. A version the printer has not
// reported reads "Not known" after its label; a line of another such
// setting is left out, rather than written as an empty line a reader
// cannot place.
struct LabelItem {
  uint16_t label;
  ItemNumber item;
  bool reads_not_known = false;
};
constexpr LabelItem kTableG[] = {
    {13333, items::tdmSystemVersion, true},
    {13334, items::tdmEmulationVersion, true},
    {13335, items::tdmUserCode},
};
constexpr UINT kNotKnownText = 14550;

// Table H, the job-merge plug-in.
constexpr uint16_t kJobMergeLabel = 13420;

// Table I, with feature 8 and feature group 3: lines hidden while the
// tint-block page is on.
constexpr int32_t kTintBlockFeature = 8;
constexpr int32_t kTintBlockFeatureGroup = 3;
constexpr uint16_t kTableI[] = {13420, 13423, 13424};

// Table J, items that the model rules may exclude as a whole.
constexpr LabelItem kTableJ[] = {
    {1058, items::tdmEmulation},          {13420, items::tdmActionMarge},
    {13421, items::tdmActionProof},       {13422, items::tdmActionSecurity},
    {13423, items::tdmActionStored},      {13424, items::tdmActionOverlay},
    {13425, items::tdmActionPause},       {13426, items::tdmActionSave},
    {13427, items::tdmActionPrintAndSave}, {13451, items::wdmImageFormJob},
    {13456, items::tdmPrnFuncAuthenticationMode}, {13457, items::tdmPrnFuncAuthenticationSecureMode},
    {13460, items::tdmBalanceMacro},
};

// A value of an input-tray list that is never offered.
constexpr int32_t kAlwaysExcludedValue = 2478;

// ---------------------------------------------------------------- tests

int32_t StoredValue(DriverContext* context, ItemNumber item) {
  return item != 0 ? static_cast<int32_t>(GetItemValue(context, item)) : 0;
}

bool Holds(DriverContext* context, const ItemIs& test) {
  if (test.first == kNoValue) return true;
  const int32_t value = StoredValue(context, test.item);
  return value == test.first || (test.second != kNoValue && value == test.second);
}

// The first row of the table for the label decides; none: shown.
template <size_t N>
bool ShownByLabelTable(DriverContext* context, const LabelRow (&table)[N], uint16_t label) {
  for (const LabelRow& row : table) {
    if (label >= row.first && label <= row.last) return Holds(context, row.a) && Holds(context, row.b);
  }
  return true;
}

template <size_t N>
const LabelItem* FindLabelItem(const LabelItem (&table)[N], uint16_t label) {
  for (const LabelItem& row : table) {
    if (row.label == label) return &row;
  }
  return nullptr;
}

// The occurrence counters of Table C, fresh for every composition.
class OccurrenceCounters {
 public:
  // Counts the entry and answers whether its occurrence's row (if any)
  // lets it show.
  bool Shown(DriverContext* context, uint16_t label) {
    for (size_t i = 0; i < kCountedLabels.size(); ++i) {
      if (kCountedLabels[i] != label) continue;
      const uint32_t occurrence = ++counts_[i];
      for (const OccurrenceRow& row : kTableC) {
        if (row.label == label && row.occurrence == occurrence) return Holds(context, row.a) && Holds(context, row.b);
      }
      return true;  // past the label's last row
    }
    return true;
  }

 private:
  std::array<uint32_t, kCountedLabels.size()> counts_{};
};

bool ShownByInsertionTable(DriverContext* context, const SummaryEntry& entry) {
  if (entry.label != kInsertionMediaLabel || entry.value_symbol == 0) return true;
  for (const InsertionRow& row : kTableE) {
    if (static_cast<uint16_t>(GetControlOwnSymbol(context, row.page, row.control)) == entry.value_symbol) {
      return StoredValue(context, row.feature) == 1;
    }
  }
  return true;
}

// A setting that holds nothing: a text item with an empty text, any other
// item whose field is all zero bytes (as a failed device query leaves the
// version blobs); an item the context lacks holds nothing either.
bool HoldsNothing(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return true;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  if (type == kTypeAnsiText || type == kTypeWideText || type == kTypeAnsiText2 || type == kTypeWideText2) {
    return GetItemTextByNumber(context, item).empty();
  }
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return true;
  if (type >= 16) return ReadItemField(context, descriptor) == 0;  // one bit of a shared field
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  for (uint32_t i = 0; i < size; ++i) {
    if (field[i] != 0) return false;
  }
  return true;
}

bool ShownByRuleExclusion(DriverContext* context, uint16_t label) {
  const LabelItem* row = FindLabelItem(kTableJ, label);
  if (row == nullptr) return true;
  const ItemNode* node = GetItemNode(row->item, context);
  return node == nullptr || IsValueDisabled(node, 0, context) == 0;
}

bool ShownByTintBlock(DriverContext* context, uint16_t label) {
  if (HasModelFeature(kTintBlockFeature) == 0 || IsFeatureGroupEnabled(context, kTintBlockFeatureGroup, 0) == 0) {
    return true;
  }
  for (uint16_t hidden : kTableI) {
    if (hidden == label) return StoredValue(context, items::tdmFunc2SelectTintBlockUI) == 0;
  }
  return true;
}

// A tray value that the rules do not offer: the value that is never
// offered, every value while the rules exclude the list as a whole, and,
// for a choice list, the values its rules exclude.
bool IsTrayValueExcluded(DriverContext* context, const ItemNode* node, int32_t value) {
  if (node == nullptr) return false;
  if (value == kAlwaysExcludedValue) return true;
  if (IsValueDisabled(node, 0, context) != 0) return true;
  return IsPickNode(node) != 0 && IsValueDisabled(node, static_cast<uint16_t>(value), context) != 0;
}

// The rule node of the input-tray list: the bound node of its control,
// else the node of the tray table's item.
const ItemNode* TrayListNode(DriverContext* context) {
  PageDescriptor* page = FindDialogPage(context, kSummaryTrayListPage);
  const DialogItem* control = page != nullptr ? FindDialogItem(context, page, kSummaryTrayListControl) : nullptr;
  if (control != nullptr && control->node != nullptr) return control->node;
  return GetTrayListNode(context);
}

// ---------------------------------------------------------------- the text

// The text under composition. Every piece is cut to the room left, less
// the terminator and the two characters a line break needs, so a line
// break always fits and nothing overruns the capacity.
class SummaryText {
 public:
  SummaryText(DriverContext* context, size_t capacity) : context_(context), capacity_(capacity) {
    text_.reserve(capacity);
  }

  size_t Room() const { return capacity_ > text_.size() ? capacity_ - text_.size() : 0; }

  void AppendString(UINT string_id, int decorate = 0) {
    Fill([&](WCHAR* at, int limit) { LoadResourceString(context_, string_id, at, limit, decorate); });
  }
  void AppendValue(uint16_t symbol_id) {
    Fill([&](WCHAR* at, int limit) { FormatItemValue(context_, symbol_id, at, limit); });
  }
  // A line break is written whole or not at all.
  void LineBreak() {
    if (Room() >= 3) text_.append(u"\r\n");
  }
  void AppendEtc() {
    const std::u16string_view etc = kSummaryEtcText;
    const size_t room = Room();
    if (room > 1) text_.append(etc.substr(0, room - 1));
  }

  std::u16string Take() { return std::move(text_); }

 private:
  // Room for a piece's characters and its terminator, two characters kept
  // free for the line break.
  int PieceLimit() const {
    const size_t room = Room();
    return room > 3 ? static_cast<int>(std::min<size_t>(room - 2, 0x7FFFFFFF)) : 0;
  }

  template <typename Loader>
  void Fill(Loader load) {
    const int limit = PieceLimit();
    if (limit < 2) return;
    const size_t used = text_.size();
    text_.resize(used + static_cast<size_t>(limit), u'\0');
    load(text_.data() + used, limit);
    // The loaders terminate within the limit; keep what they wrote.
    text_.resize(used + std::char_traits<char16_t>::length(text_.data() + used));
  }

  DriverContext* context_;
  size_t capacity_;
  std::u16string text_;
};

// The installed options: the label line, then one line per option row
// that is on.
void WriteInstalledOptions(DriverContext* context, SummaryText& text, uint16_t label) {
  text.AppendString(label);
  text.LineBreak();
  for (const OptionRow* row = GetOptionRowTable(GetModelCode()); row != nullptr && row->key != 0; ++row) {
    if (!IsOptionRowOn(context, row)) continue;
    text.AppendString(row->key);
    text.LineBreak();
  }
}

// The input trays: the label line, then for every tray value the list
// offers that has a labelled tray row, its name, paper size, media type
// and lock, one line each.
void WriteInputTrays(DriverContext* context, SummaryText& text, uint16_t label) {
  text.AppendString(label);
  text.LineBreak();
  const ItemNode* node = TrayListNode(context);
  if (node == nullptr) return;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    const int32_t value = GetValueRecordValue(node, record, nullptr);
    if (value == 0) break;
    if (value < 0 || value > 0xFFFF || IsTrayValueExcluded(context, node, value)) continue;
    // The tray is named as the tray table names it (the list value is the
    // name's string id); the tray table's row gives its items.
    const TrayRow* row = FindTrayRow(GetListedTrayValue(context, static_cast<ItemValue>(value)));
    if (row == nullptr || row->label == 0) continue;
    const uint32_t tray = row->tray_index;
    const ItemNumber paper = GetTrayItem(TrayField::kPaper, tray);
    const ItemNumber media = GetTrayItem(TrayField::kMedia, tray);
    const ItemNumber lock = GetTrayItem(TrayField::kLock, tray);
    if (paper == 0 || media == 0 || lock == 0) continue;
    text.AppendString(static_cast<UINT>(value));
    text.LineBreak();
    text.AppendString(kSummaryTrayPaperLabel);
    text.AppendString(static_cast<UINT>(GetItemValueMapped(context, paper)), 1);
    text.LineBreak();
    text.AppendString(kSummaryTrayMediaLabel);
    text.AppendString(static_cast<UINT>(GetItemValueMapped(context, media)), 1);
    text.LineBreak();
    text.AppendString(kSummaryTrayLockLabel);
    text.AppendString(GetItemValue(context, lock) != 0 ? kSummaryOnText : kSummaryOffText);
    text.LineBreak();
  }
}

// Whether a symbol names a setting this printer has and offers now: an
// item of the context whose value reads as more than a bare number (one
// without a description node has no names, range or unit) and that the
// rules do not exclude as a whole.
bool NamesOfferedSetting(DriverContext* context, uint16_t symbol) {
  if (!HasFormattedValue(context, symbol)) return false;
  const ItemDescriptor* descriptor = FindItemBySymbol(context, symbol);
  const ItemNode* node = GetItemNode(static_cast<ItemNumber>(descriptor->item), context);
  return node == nullptr || IsValueDisabled(node, 0, context) == 0;
}

// The symbols a line reads, as settings of this printer. The lists name
// many settings by the control that shows them; such a symbol reads through
// the setting that control binds. A symbol that names no setting the
// printer offers (a control its layouts do not place, a setting without a
// description node, one the rules exclude) is dropped: of a switch and a
// value the other one shows alone, and a line left with neither is left
// out, as it could only show a bare number.
struct LineSymbols {
  uint16_t switch_symbol = 0;
  uint16_t value_symbol = 0;
  bool Empty() const { return switch_symbol == 0 && value_symbol == 0; }
};

LineSymbols OfferedSymbols(DriverContext* context, const SummaryEntry& entry) {
  LineSymbols symbols;
  if (entry.switch_symbol != 0) {
    const uint16_t resolved = ResolveControlSymbol(context, entry.switch_symbol);
    if (NamesOfferedSetting(context, resolved)) symbols.switch_symbol = resolved;
  }
  if (entry.value_symbol != 0) {
    const uint16_t resolved = ResolveControlSymbol(context, entry.value_symbol);
    if (NamesOfferedSetting(context, resolved)) symbols.value_symbol = resolved;
  }
  return symbols;
}

// Label and value of a shown line: the value symbol's text while the
// switch (if any) is on, else the switch's own text; a line with neither
// symbol is a heading.
void WriteLine(DriverContext* context, SummaryText& text, uint16_t label, const LineSymbols& symbols) {
  text.AppendString(label);
  const int32_t on = symbols.switch_symbol != 0
                         ? static_cast<int32_t>(GetItemValueBySymbol(context, symbols.switch_symbol))
                         : 1;
  if (on == 1 && symbols.value_symbol != 0) {
    text.AppendValue(symbols.value_symbol);
  } else if (symbols.switch_symbol != 0) {
    text.AppendValue(symbols.switch_symbol);
  }
}

// What an entry comes to once the visibility tables have judged it.
enum class EntryShows { kNothing, kLine, kHeading, kNotKnown, kInstalledOptions, kInputTrays };

struct EntryDecision {
  EntryShows shows = EntryShows::kNothing;
  uint16_t label = 0;
  LineSymbols symbols;
};

// Runs the visibility tables over one entry, in their fixed order.
EntryDecision Decide(DriverContext* context, const SummaryEntry& entry, OccurrenceCounters& occurrences) {
  EntryDecision decision;
  uint16_t label = entry.label;
  // A table runs only while the entry is still shown, so a hidden entry
  // advances no later table's counter.
  if (!ShownByLabelTable(context, kTableA, label)) return decision;
  if (!ShownByLabelTable(context, kTableB, label)) return decision;
  if (!occurrences.Shown(context, label)) return decision;
  if (!ShownByLabelTable(context, kTableD, label)) return decision;
  if (!ShownByInsertionTable(context, entry)) return decision;
  if (!ShownByLabelTable(context, kTableF, label)) return decision;
  if (!ShownWithColourBalance(context, label)) return decision;
  decision.label = label;
  const LabelItem* may_hold_nothing = FindLabelItem(kTableG, label);
  if (may_hold_nothing != nullptr && HoldsNothing(context, may_hold_nothing->item)) {
    decision.shows = may_hold_nothing->reads_not_known ? EntryShows::kNotKnown : EntryShows::kNothing;
    return decision;
  }
  if (label == kSummaryInstalledOptionsLabel) {
    decision.shows = EntryShows::kInstalledOptions;
    return decision;
  }
  if (label == kSummaryInputTraysLabel) {
    decision.shows = EntryShows::kInputTrays;
    return decision;
  }
  if (label == kSummaryMetricPaperLabel || label == kSummaryInchPaperLabel) {
    label = UsesInchPaperDefaults(context) ? kSummaryInchPaperLabel : kSummaryMetricPaperLabel;
  }
  if (label == kJobMergeLabel && IsPluginInstalled(kPluginJobMerge, context) != 1) return decision;
  if (!ShownByTintBlock(context, label)) return decision;
  if (!ShownByRuleExclusion(context, label)) return decision;
  decision.label = label;
  if (entry.switch_symbol == 0 && entry.value_symbol == 0) {
    decision.shows = EntryShows::kHeading;
    return decision;
  }
  if (may_hold_nothing != nullptr) {
    // A version or user-code line holds its line even when it reads no
    // setting of the model: it is the line's place on the version page.
    decision.symbols = {ResolveControlSymbol(context, entry.switch_symbol),
                        ResolveControlSymbol(context, entry.value_symbol)};
  } else {
    decision.symbols = OfferedSymbols(context, entry);
  }
  if (!decision.symbols.Empty()) decision.shows = EntryShows::kLine;
  return decision;
}

// An entry with neither symbol: a heading of the lines that follow it, or
// of the heading right after it. The installed options and the input trays
// are headings with lines of their own, so they end the lines of the
// heading before them too.
bool IsHeadingEntry(const SummaryEntry& entry) { return entry.switch_symbol == 0 && entry.value_symbol == 0; }

// A heading heads the entries up to the next heading. When it heads
// entries and none of them shows, it is left out with them; a heading
// followed straight by another heads that one and goes with it; a heading
// at the end of the list stays.
void LeaveOutEmptyHeadings(std::span<const SummaryEntry> entries, std::vector<EntryDecision>& decisions) {
  for (size_t i = entries.size(); i-- > 0;) {
    if (decisions[i].shows != EntryShows::kHeading) continue;
    size_t next = i + 1;
    bool shown = false;
    for (; next < entries.size() && !IsHeadingEntry(entries[next]); ++next) {
      shown = shown || decisions[next].shows != EntryShows::kNothing;
    }
    if (next == i + 1) {
      if (next < entries.size() && decisions[next].shows == EntryShows::kNothing) decisions[i].shows = EntryShows::kNothing;
    } else if (!shown) {
      decisions[i].shows = EntryShows::kNothing;
    }
  }
}

}  // namespace

std::u16string ComposeSettingsSummary(DriverContext* context, std::span<const SummaryEntry> entries,
                                      size_t capacity) {
  if (context == nullptr || capacity == 0) return {};
  std::vector<EntryDecision> decisions;
  decisions.reserve(entries.size());
  OccurrenceCounters occurrences;
  for (const SummaryEntry& entry : entries) decisions.push_back(Decide(context, entry, occurrences));
  LeaveOutEmptyHeadings(entries, decisions);
  // The last entry that writes anything: no line break follows its line.
  size_t last = entries.size();
  while (last > 0 && decisions[last - 1].shows == EntryShows::kNothing) --last;

  SummaryText text(context, capacity);
  for (size_t w = 0; w < entries.size(); ++w) {
    const EntryDecision& decision = decisions[w];
    switch (decision.shows) {
      case EntryShows::kNothing:
        continue;
      case EntryShows::kNotKnown:
        text.AppendString(decision.label);
        text.AppendString(kNotKnownText);
        break;
      case EntryShows::kInstalledOptions:
        WriteInstalledOptions(context, text, decision.label);
        continue;
      case EntryShows::kInputTrays:
        WriteInputTrays(context, text, decision.label);
        continue;
      case EntryShows::kHeading:
      case EntryShows::kLine:
        break;
    }
    if (decision.shows != EntryShows::kNotKnown) WriteLine(context, text, decision.label, decision.symbols);
    if (w + 1 >= last) break;  // no line break after the last line
    text.LineBreak();
    if (text.Room() < kSummaryCutRoom) {
      text.AppendEtc();
      break;
    }
  }
  return text.Take();
}
