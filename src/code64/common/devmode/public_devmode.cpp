/*
 * Fills, checks and completes the DEVMODE held by the driver context. One constant table gives the
 * public fields their offset, width, default and dmFields bit, a second one gives their checks,
 * and both are indexed by item number minus 1. ValidatePublicFields walks the rows in order and
 * resets what fails; InitPublicFields runs it last, after defaults and the printer's own DEVMODE
 * have been loaded. FinishDevmodeDefaults runs the handlers of the undescribed items, then
 * SyncDerivedFields, then InitCommonHeader. That order matters because the derived fields are
 * computed from settings the earlier steps may still change.
 */
#include "code64/common/devmode/public_devmode.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "code64/common/core/custom_size_loads.h"
#include "code64/common/core/custom_size_slots.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/spooler_forms.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/devmode_defaults.h"
#include "code64/common/devmode/field_handlers.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/listed_values.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- the model's defaults

using Kind = PublicFieldKind;
using Bit = PublicFieldBit;

constexpr int32_t kDefaultDriverExtra = static_cast<int32_t>(kPrivateDevmodeExtra);

#define TQDX_FIELD(field) static_cast<uint16_t>(offsetof(DEVMODEW, field))

// One row per public field, in field order; the row of item n is n - 1.
constexpr std::array<PublicFieldDefault, kPublicFieldCount> kPublicDefaults = {{
    {items::dmDeviceName, TQDX_FIELD(dmDeviceName), Kind::kKept, 0, 0, Bit::kLeave},
    {items::dmSpecVersion, TQDX_FIELD(dmSpecVersion), Kind::kWord, 0x401, 0, Bit::kLeave},
    {items::dmDriverVersion, TQDX_FIELD(dmDriverVersion), Kind::kWord, 0x400, 0, Bit::kLeave},
    {items::dmSize, TQDX_FIELD(dmSize), Kind::kWord, kPublicDevmodeSize, 0, Bit::kLeave},
    {items::dmDriverExtra, TQDX_FIELD(dmDriverExtra), Kind::kWord, kDefaultDriverExtra, 0, Bit::kLeave},
    {items::dmFields, TQDX_FIELD(dmFields), Kind::kDword, kDefaultPublicFields, 0, Bit::kLeave},
    {items::dmOrientation, TQDX_FIELD(dmOrientation), Kind::kShort, 1, DM_ORIENTATION, Bit::kSet},
    {items::dmPaperSize, TQDX_FIELD(dmPaperSize), Kind::kShort, 9, DM_PAPERSIZE, Bit::kSet},
    {items::dmPaperLength, TQDX_FIELD(dmPaperLength), Kind::kShort, 0, DM_PAPERLENGTH, Bit::kClear},
    {items::dmPaperWidth, TQDX_FIELD(dmPaperWidth), Kind::kShort, 0, DM_PAPERWIDTH, Bit::kClear},
    {items::dmScale, TQDX_FIELD(dmScale), Kind::kShort, 100, DM_SCALE, Bit::kLeave},
    {items::dmCopies, TQDX_FIELD(dmCopies), Kind::kShort, 1, DM_COPIES, Bit::kSet},
    {items::dmDefaultSource, TQDX_FIELD(dmDefaultSource), Kind::kShort, 7, DM_DEFAULTSOURCE, Bit::kSet},
    {items::dmPrintQuality, TQDX_FIELD(dmPrintQuality), Kind::kShort, 600, DM_PRINTQUALITY, Bit::kSet},
    {items::dmColor, TQDX_FIELD(dmColor), Kind::kShort, 1, DM_COLOR, Bit::kLeave},
    {items::dmDuplex, TQDX_FIELD(dmDuplex), Kind::kShort, 1, DM_DUPLEX, Bit::kSet},
    {items::dmYResolution, TQDX_FIELD(dmYResolution), Kind::kShort, 600, DM_YRESOLUTION, Bit::kLeave},
    {items::dmTTOption, TQDX_FIELD(dmTTOption), Kind::kShort, 3, DM_TTOPTION, Bit::kSet},
    {items::dmCollate, TQDX_FIELD(dmCollate), Kind::kShort, 0, DM_COLLATE, Bit::kLeave},
    {items::dmFormName, TQDX_FIELD(dmFormName), Kind::kFormName, 0, DM_FORMNAME, Bit::kClear},
    {items::dmLogPixels, TQDX_FIELD(dmLogPixels), Kind::kWord, 0, 0, Bit::kLeave},
    {items::dmBitsPerPel, TQDX_FIELD(dmBitsPerPel), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmPelsWidth, TQDX_FIELD(dmPelsWidth), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmPelsHeight, TQDX_FIELD(dmPelsHeight), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmDisplayFlags, TQDX_FIELD(dmNup), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmDisplayFrequency, TQDX_FIELD(dmDisplayFrequency), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmICMMethod, TQDX_FIELD(dmICMMethod), Kind::kDword, 1, DM_ICMMETHOD, Bit::kLeave},
    {items::dmICMIntent, TQDX_FIELD(dmICMIntent), Kind::kDword, 1, DM_ICMINTENT, Bit::kLeave},
    {items::dmMediaType, TQDX_FIELD(dmMediaType), Kind::kDword, 1, DM_MEDIATYPE, Bit::kLeave},
    {items::dmDitherType, TQDX_FIELD(dmDitherType), Kind::kDword, 1, DM_DITHERTYPE, Bit::kLeave},
    {items::dmReserved1, TQDX_FIELD(dmReserved1), Kind::kKept, 0, 0, Bit::kLeave},
    {items::dmReserved2, TQDX_FIELD(dmReserved2), Kind::kKept, 0, 0, Bit::kLeave},
    {items::dmPanningWidth, TQDX_FIELD(dmPanningWidth), Kind::kDword, 0, 0, Bit::kLeave},
    {items::dmPanningHeight, TQDX_FIELD(dmPanningHeight), Kind::kDword, 0, 0, Bit::kLeave},
}};

#undef TQDX_FIELD

// Row and CheckField index by item number minus 1, so an inserted or swapped row would give a
// field the default of its neighbour. dmPaperSize, item 8, has to sit at index 7. Evaluated at
// compile time, so a misplaced row stops the build.
constexpr bool RowsInItemOrder() {
  for (int i = 0; i < kPublicFieldCount; ++i)
    if (kPublicDefaults[static_cast<size_t>(i)].item != i + 1) return false;
  return true;
}
// The assertion covers the defaults alone. kPublicChecks carries no item numbers, so its order has
// to be kept in step by hand.
static_assert(RowsInItemOrder(), "the row of public item n is n - 1");

// Matches the default paper size 9, which is A4 in the Windows paper numbers. The two defaults
// have to change together.
constexpr WCHAR kDefaultFormName[] = u"A4";
// The custom size of the document paper (the user-defined paper).
constexpr int32_t kCustomPaper = 256;
constexpr WCHAR kCdcVersionText[] = u"01.00";
constexpr WCHAR kQpjlVersionText[] = u"01.00";

// Seven letters and the closing zero fill the eight bytes exactly, so copying the whole array also
// writes the end of the text.
constexpr char kQcomMark[8] = "QCOMMON";
constexpr uint8_t kQcomVersion = 5;
constexpr uint32_t kHeaderTextBytes = 16;
constexpr uint32_t kQcomBlockBytes = 32;

// Environment bytes the derived-field sync writes (item 728 + n at 1218 + n).
constexpr uint32_t kPresentUIModeByte = devmode_at::kEnvironment + 7;      // item 735
constexpr uint32_t kBidiSupportByte = devmode_at::kEnvironment + 8;        // item 736
constexpr uint32_t kServerClientModeByte = devmode_at::kEnvironment + 9;  // item 737

constexpr uint32_t kDerivedFieldsEvent = 53;

// ---------------------------------------------------------------- field access

uint8_t* FieldAt(DEVMODEW* devmode, const PublicFieldDefault& row) {
  // The offsets count bytes, so the pointer is turned into a byte pointer before the addition.
  return reinterpret_cast<uint8_t*>(devmode) + row.offset;
}

// The field's value: signed for 16-bit signed fields, zero-extended else.
int64_t ReadField(DEVMODEW* devmode, const PublicFieldDefault& row) {
  const uint8_t* at = FieldAt(devmode, row);
  switch (row.kind) {
    case Kind::kShort:
      // The sign has to survive for the DMRES codes of dmPrintQuality: 0xFFFC reads as -4 here,
      // while zero extension would give 65532 and the code would not be recognised.
      return static_cast<int16_t>(le::Read16(at));
    case Kind::kWord:
      return le::Read16(at);
    case Kind::kDword:
      return le::Read32(at);
    case Kind::kFormName:
    // Text and kept fields have no number and read as 0. Their checks either accept without
    // looking at the value or look at the text itself.
    case Kind::kKept:
      break;
  }
  return 0;
}

void WriteField(DEVMODEW* devmode, const PublicFieldDefault& row, int32_t value) {
  uint8_t* at = FieldAt(devmode, row);
  switch (row.kind) {
    case Kind::kShort:
    case Kind::kWord:
      // Signed and unsigned fields share this path because the low 16 bits are the same for both.
      // Higher bits of the value are dropped.
      le::Write16(at, static_cast<uint16_t>(value));
      break;
    case Kind::kDword:
      le::Write32(at, static_cast<uint32_t>(value));
      break;
    case Kind::kFormName:
    case Kind::kKept:
      break;
  }
}

// kLeave matches neither test and leaves dmFields alone. A row whose bit is 0, such as dmSize,
// changes nothing under kSet or kClear either, so callers need not single out such rows.
void ApplyBit(DEVMODEW* devmode, DWORD bit, Bit action) {
  if (action == Bit::kSet) devmode->dmFields |= bit;
  if (action == Bit::kClear) devmode->dmFields &= ~bit;
}

// A text field of CCHDEVICENAME / CCHFORMNAME characters ends at its last
// character at the latest, so that nothing reads past it.
template <size_t N>
void TerminateTextField(WCHAR (&field)[N]) {
  field[N - 1] = 0;
}

// ---------------------------------------------------------------- checks

// What a check knows of the field it decides on.
struct FieldCheck {
  DEVMODEW* devmode;
  DriverContext* context;
  // Refers to a row of the constant table, which outlives the check.
  const PublicFieldDefault& row;
  // Read once when the check is built; a later reset of the field does not show here.
  int64_t value;
  bool has_node;
  uint16_t type;  // UI type with the flags cleared; 0 without a node
};

// The Numeric node's range holds the value.
bool InNodeRange(const FieldCheck& check) {
  // The type test has to come before the cast, because the value list is a NumericRecord only for
  // a Numeric node.
  if (check.type != kUiNumeric) return false;
  const auto* range = static_cast<const NumericRecord*>(GetItemValueList(check.row.item, check.context));
  if (range == nullptr) return false;
  // Both ends belong to the range.
  return check.value >= range->minimum.get() && check.value <= range->maximum.get();
}

bool PickOnePositive(const FieldCheck& check) { return check.type == kUiPickOne && check.value > 0; }
bool PickOneNonZero(const FieldCheck& check) { return check.type == kUiPickOne && check.value != 0; }
bool PositiveOrInRange(const FieldCheck& check) { return PickOnePositive(check) || InNodeRange(check); }
bool IsDmres(int64_t value) { return value >= -4 && value <= -1; }

// The fields that use this check in CheckField have no dmFields bit, so accepting them leaves both
// the field and dmFields untouched. dmCollate is listed with it too but takes a path of its own.
bool CheckAlways(const FieldCheck&) { return true; }
bool CheckHasNode(const FieldCheck& check) { return check.has_node; }
// The context's buffer has one layout, so its size fields keep only the
// layout's sizes, also when the description has a node for them.
bool CheckLayoutSize(const FieldCheck& check) {
  // The row's default doubles as the one accepted value, so a refusal writes back the very size
  // that was expected here.
  return check.has_node && check.value == check.row.value;
}
bool CheckOrientation(const FieldCheck& check) {
  return check.type == kUiPickOne && (check.value == 1 || check.value == 2);
}
bool CheckPaperSize(const FieldCheck& check) {
  // Papers 119 to 255 are refused: 118 passes, 200 does not, and 256, where the driver-defined
  // papers of Windows begin, passes again. Above 256 no upper limit is tested here.
  return check.type == kUiPickPage && ((check.value >= 1 && check.value <= 118) || check.value >= 256);
}
// A side of 0 passes, meaning that no size is given. CheckField treats it apart from a positive
// side when it comes to the dmFields bit.
bool CheckPaperSide(const FieldCheck& check) { return check.type == kUiNumeric && check.value >= 0; }
bool CheckScale(const FieldCheck& check) { return PositiveOrInRange(check); }
// The extra test keeps 0 copies out even if the node's range should begin at 0.
bool CheckCopies(const FieldCheck& check) { return InNodeRange(check) && check.value > 0; }
bool CheckDefaultSource(const FieldCheck& check) {
  // The same shape as the paper test: the standard sources 1 to 15 and the driver-defined ones
  // from 256, with 16 to 255 refused.
  return check.type == kUiPickSlot && ((check.value >= 1 && check.value <= 15) || check.value >= 256);
}
bool CheckPrintQuality(const FieldCheck& check) {
  if (check.type != kUiPickOne && check.type != kUiNumeric) return false;
  // A resolution is positive in a PickOne list or lies in a Numeric range. The negative DMRES
  // codes fail both tests, so they are let in separately, for either node type.
  return PositiveOrInRange(check) || IsDmres(check.value);
}
bool CheckColor(const FieldCheck& check) { return PickOnePositive(check); }
bool CheckDuplex(const FieldCheck& check) {
  // Windows numbers the duplex modes from 1 for single-sided, so 0 is refused also for a Boolean
  // node, where it might look like a plain off.
  return (check.type == kUiPickOne || check.type == kUiBoolean) && check.value > 0;
}
bool CheckYResolution(const FieldCheck& check) { return PositiveOrInRange(check); }
bool CheckTTOption(const FieldCheck& check) { return PickOnePositive(check); }
// Only the first character is looked at. Whether the name ends inside its field is taken care of
// after the walk in ValidatePublicFields.
bool CheckFormName(const FieldCheck& check) { return check.has_node && check.devmode->dmFormName[0] != 0; }
bool CheckPickOneNonZero(const FieldCheck& check) { return PickOneNonZero(check); }

using CheckFn = bool (*)(const FieldCheck&);

// The check of each field, in field order (the row of item n is n - 1).
constexpr std::array<CheckFn, kPublicFieldCount> kPublicChecks = {{
    CheckAlways,          // dmDeviceName
    CheckHasNode,         // dmSpecVersion
    CheckHasNode,         // dmDriverVersion
    CheckLayoutSize,      // dmSize
    CheckLayoutSize,      // dmDriverExtra
    CheckHasNode,         // dmFields
    CheckOrientation,     // dmOrientation
    CheckPaperSize,       // dmPaperSize
    CheckPaperSide,       // dmPaperLength
    CheckPaperSide,       // dmPaperWidth
    CheckScale,           // dmScale
    CheckCopies,          // dmCopies
    CheckDefaultSource,   // dmDefaultSource
    CheckPrintQuality,    // dmPrintQuality
    CheckColor,           // dmColor
    CheckDuplex,          // dmDuplex
    CheckYResolution,     // dmYResolution
    CheckTTOption,        // dmTTOption
    CheckAlways,          // dmCollate: the collation step
    CheckFormName,        // dmFormName
    CheckAlways,          // dmLogPixels
    CheckAlways,          // dmBitsPerPel
    CheckAlways,          // dmPelsWidth
    CheckAlways,          // dmPelsHeight
    CheckAlways,          // dmDisplayFlags
    CheckAlways,          // dmDisplayFrequency
    CheckPickOneNonZero,  // dmICMMethod
    CheckPickOneNonZero,  // dmICMIntent
    CheckPickOneNonZero,  // dmMediaType
    CheckPickOneNonZero,  // dmDitherType
    CheckAlways,          // dmReserved1
    CheckAlways,          // dmReserved2
    CheckAlways,          // dmPanningWidth
    CheckAlways,          // dmPanningHeight
}};

// Gathers value, node presence and type in one place, so that the checks stay plain tests which
// write nothing.
FieldCheck MakeCheck(DEVMODEW* devmode, DriverContext* context, const PublicFieldDefault& row) {
  return FieldCheck{devmode, context, row, ReadField(devmode, row), GetItemNode(row.item, context) != nullptr,
                    GetItemUiType(row.item, context)};
}

// Runs the field's check; a kept field may set or clear its bit, a refused
// one is reset. Answers whether the field was kept.
bool CheckField(DEVMODEW* devmode, DriverContext* context, const PublicFieldDefault& row) {
  const FieldCheck check = MakeCheck(devmode, context, row);
  if (!kPublicChecks[row.item - 1](check)) {
    // The reset also applies the row's reset_bit, so a refused dmPaperLength loses its mark while
    // a refused dmOrientation gains one for its default.
    ResetPublicField(devmode, row.item);
    return false;
  }
  switch (row.item) {
    case items::dmPaperLength:
    case items::dmPaperWidth: {
      // A size counts only together with the other side.
      if (check.value > 0) {
        // Read straight from the DEVMODE. The length comes first in the walk, so it sees a width
        // that has not been checked yet, while the width sees a length that is already checked or
        // reset.
        const int16_t other = row.item == items::dmPaperLength ? devmode->dmPaperWidth : devmode->dmPaperLength;
        // A length of 2970 with a width of 2100 is marked. The same length with a width of 0 loses
        // its bit, so that half a size is not taken for a custom paper.
        ApplyBit(devmode, row.bit, other > 0 ? Bit::kSet : Bit::kClear);
      }
      break;
    }
    case items::dmScale:
    case items::dmMediaType:
      break;  // the driver does not mark these fields
    default:
      // A kept field is marked whatever its reset_bit says. A kept dmColor gets DM_COLOR, while a
      // reset one leaves the bit as it found it.
      ApplyBit(devmode, row.bit, Bit::kSet);
      break;
  }
  return true;
}

// Tests no range, so it takes item numbers 1 to 34 only. FindPublicFieldDefault is the form for an
// item number that may lie outside.
const PublicFieldDefault& Row(ItemNumber item) { return kPublicDefaults[item - 1]; }

}  // namespace

// ---------------------------------------------------------------- defaults

const PublicFieldDefault* FindPublicFieldDefault(ItemNumber item) {
  return item >= 1 && item <= kPublicFieldCount ? &Row(item) : nullptr;
}

const WCHAR* GetDefaultFormName() { return kDefaultFormName; }
const WCHAR* GetModelCdcVersionText() { return kCdcVersionText; }
const WCHAR* GetModelQpjlVersionText() { return kQpjlVersionText; }

void ResetPublicField(DEVMODEW* devmode, ItemNumber item) {
  const PublicFieldDefault* row = FindPublicFieldDefault(item);
  if (devmode == nullptr || row == nullptr) return;
  switch (row->kind) {
    case Kind::kKept:
      // Returns ahead of the bit step, so a kept field changes neither its content nor dmFields.
      return;
    case Kind::kFormName: {
      const WCHAR* name = GetDefaultFormName();
      if (name == nullptr || name[0] == 0) return;
      // The whole field is cleared first, so nothing of a longer earlier name remains behind the
      // new one. The copy stops one character short of the field, which leaves the last one as the
      // closing zero.
      std::memset(devmode->dmFormName, 0, sizeof(devmode->dmFormName));
      for (int i = 0; i < CCHFORMNAME - 1 && name[i] != 0; ++i) devmode->dmFormName[i] = name[i];
      break;
    }
    default:
      WriteField(devmode, *row, row->value);
      break;
  }
  // For the form name this clears DM_FORMNAME although a name was just written. The default name
  // is there to be read, but it is the marked paper size that counts.
  ApplyBit(devmode, row->bit, row->reset_bit);
}

void SkipUnusedPublicField(int32_t /*value*/, DriverContext* /*context*/) {}

// ---------------------------------------------------------------- checks

int IsCollateSupported(DriverContext* context) { return IsSortSelectable(context) != 0 ? 1 : 0; }

void ApplyCollateSupport(DEVMODEW* devmode, bool supported, DriverContext* context) {
  if (devmode == nullptr) return;
  // Without collation support both the value and its mark go, whatever the incoming DEVMODE said.
  if (!supported) {
    devmode->dmFields &= ~DM_COLLATE;
    devmode->dmCollate = 0;
    return;
  }
  // A marked dmCollate stays when it is one of the two collation values.
  if ((devmode->dmFields & DM_COLLATE) != 0 && (devmode->dmCollate == 0 || devmode->dmCollate == 1)) return;
  // Reached when the field is unmarked or holds something other than 0 or 1, such as 5. The sort
  // item then decides, and any non-zero setting of it is reduced to 1.
  devmode->dmCollate = GetItemValue(context, items::tdmFuncSelectSort) != 0 ? 1 : 0;
  devmode->dmFields |= DM_COLLATE;
}

int ValidatePublicFields(int32_t /*mode*/, DriverContext* context) {
  // The answer 0 means there was no DEVMODE to check. Fields that had to be reset do not show in
  // the answer, which is 1 then too.
  uint8_t* buffer = GetContextDevmode(context);
  if (buffer == nullptr) return 0;
  DEVMODEW* devmode = AsDevmode(buffer);

  // The device name is kept; it only loses what would run past its field.
  TerminateTextField(devmode->dmDeviceName);
  // The order of the rows matters: dmPrintQuality, item 14, is already checked when dmYResolution,
  // item 17, may copy it.
  for (const PublicFieldDefault& row : kPublicDefaults) {
    switch (row.item) {
      case items::dmYResolution:
        // A refused y resolution has been reset to 600 by the time CheckField returns. With a
        // print quality of 1200 it then becomes 1200; when the description has no node for
        // dmPrintQuality it stays at 600.
        if (!CheckField(devmode, context, row) && GetItemNode(items::dmPrintQuality, context) != nullptr) {
          // Without a resolution of its own the y resolution follows the
          // print quality, checked once more.
          CheckField(devmode, context, Row(items::dmPrintQuality));
          devmode->dmYResolution = devmode->dmPrintQuality;
        }
        break;
      case items::dmCollate:
        // Goes past CheckField, since whether collation is allowed depends on the sort settings
        // and not on a node of dmCollate.
        ApplyCollateSupport(devmode, IsCollateSupported(context) != 0, context);
        break;
      default:
        CheckField(devmode, context, row);
        break;
    }
  }
  // Done after the walk because a kept form name was tested for its first character only and may
  // fill the field without a closing zero.
  TerminateTextField(devmode->dmFormName);
  return 1;
}

// Works on the context's DEVMODE and does not use the pointer passed in. Mode 1 only validates
// what is there, mode 2 rebuilds it first, and any other mode does nothing.
void InitPublicFields(DEVMODEW* /*devmode*/, int32_t mode, DriverContext* context) {
  if (mode == 2) {
    // The model's defaults go in first and the printer's DEVMODE is adopted over them. Swapping
    // the two calls would let the defaults overwrite the adopted settings.
    SetItemDefaults(context);
    AdoptPrinterDevmode(context);
  }
  // Comes last because adopted values are not yet known to suit the model.
  if (mode == 1 || mode == 2) ValidatePublicFields(mode, context);
}

// ---------------------------------------------------------------- common header

void InitCommonHeader(DriverContext* context) {
  uint8_t* buffer = GetContextDevmode(context);
  if (buffer == nullptr) return;
  // A missing model and a model without a name are treated alike, so the conversion below is not
  // handed a null pointer.
  const WCHAR* ini_name = context->model != nullptr ? context->model->settings_ini_name : nullptr;
  ConvertWideToAnsi(reinterpret_cast<char*>(buffer + devmode_at::kIniFileName), ini_name != nullptr ? ini_name : u"",
                    kHeaderTextBytes);
  ConvertWideToAnsi(reinterpret_cast<char*>(buffer + devmode_at::kCdcVerStr), GetModelCdcVersionText(),
                    kHeaderTextBytes);
  ConvertWideToAnsi(reinterpret_cast<char*>(buffer + devmode_at::kQPJLVerStr), GetModelQpjlVersionText(),
                    kHeaderTextBytes);
  // The constraint DLL fills no common area, so its DEVMODEs carry no
  // common-area tag (all eight bytes zero, nothing left of an earlier tag)
  // and version 0.
  if (IsConstraintBuild()) {
    std::memset(buffer + devmode_at::kQcomMark, 0, sizeof(kQcomMark));
    buffer[devmode_at::kQcomVersion] = 0;
  } else {
    std::memcpy(buffer + devmode_at::kQcomMark, kQcomMark, sizeof(kQcomMark));
    buffer[devmode_at::kQcomVersion] = kQcomVersion;
  }
  // Both blocks are emptied in either kind of build, so nothing of an earlier common area stays
  // behind a newly written tag.
  std::memset(buffer + devmode_at::kQcomMember, 0, kQcomBlockBytes);
  std::memset(buffer + devmode_at::kQcomCaps, 0, kQcomBlockBytes);
}

// ---------------------------------------------------------------- derived fields

void NameFormOfPaper(DEVMODEW* devmode, DriverContext* context) {
  // When a form matches the paper the work is done. What follows is the way for papers the driver
  // itself defines.
  if (devmode == nullptr || context == nullptr || MatchFormNameToPaper(context->printer, devmode)) return;
  // A custom size is named whether its number or its length and width mark
  // it in dmFields.
  const int32_t paper = devmode->dmPaperSize;
  // A standard paper without a matching form, such as 9, stops here and keeps the name it has.
  // Only 256 and the custom sizes go on.
  if (paper != kCustomPaper && !IsCustomSizePaper(paper)) return;
  // The slots are initialised before the walk, which may load the name of a custom paper.
  InitCustomSizeSlots(context);
  WCHAR name[CCHFORMNAME] = {};
  bool named = false;
  WalkPaperList(context, items::dmPaperSize, [&](int32_t, const ListedValue& value) {
    // The walk is not stopped from inside, so `named` turns the remaining entries into no-ops. An
    // entry with an empty name leaves it false, and a later entry for the same paper can still
    // supply the name.
    if (named || value.row->stored_value != paper) return;
    LoadListedPaperName(context, value, name, CCHFORMNAME);
    named = name[0] != 0;
  });
  // Without a name in the list the existing form name stays, which is better than replacing it
  // with an empty one.
  if (!named) return;
  name[CCHFORMNAME - 1] = 0;
  // The local buffer is as long as the field and was zeroed at the start, so copying all of it
  // also wipes the tail of the previous name.
  std::memcpy(devmode->dmFormName, name, sizeof(devmode->dmFormName));
}

void SyncDerivedFields(DEVMODEW* devmode, DriverContext* context, int32_t type) {
  if (devmode == nullptr || context == nullptr) return;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(devmode);

  // The steps up to the papers work on public fields of the same DEVMODE, so they finish before
  // the items further down are written and the event goes out.
  SyncPrintQualityFromResolution(devmode, context);
  NameFormOfPaper(devmode, context);
  UpdateSourcePaper(devmode->dmPaperSize, items::dmPaperSize, context, bytes);
  // The item's value is narrowed to a signed 16-bit number, the width in which dmPaperSize holds
  // the document paper.
  UpdateOutputPaper(static_cast<int16_t>(GetItemValue(context, items::tdmOutPaperSize)), items::tdmOutPaperSize,
                    context, bytes);

  // Reduced to 0 or 1 before it is stored. Cutting the item's value down to one byte instead would
  // turn a setting of 256 into 0.
  bytes[kPresentUIModeByte] = GetItemValue(context, items::tdmUIModeChange) != 0 ? 1 : 0;
  bytes[kBidiSupportByte] = IsPrinterBidiEnabled(context) != 0 ? 1 : 0;
  bytes[kServerClientModeByte] = IsRemotePrinter(context) != 0 ? 1 : 0;

  // The other types leave the driver type text as it is. FinishDevmodeDefaults passes type 1 and
  // so has it filled.
  if (type == 1 || type == 3 || type == 4) FillDriverTypeText(context);

  // Computed anew from tdmPosCutForeEdge on each sync, so a value written directly to
  // wdmPosCutForeEdgeMM does not last. Change the source item instead.
  SetItemValue(context, items::wdmPosCutForeEdgeMM,
               static_cast<ItemValue>(static_cast<int64_t>(GetItemValueTenthMm(items::tdmPosCutForeEdge, context))));
  SetItemValue(context, items::wdmUIStart, 0);
  // Sent after the derived values above are in place, so that receivers find them up to date.
  BroadcastEvent(context, kDerivedFieldsEvent, nullptr);
  // Written after the event, so the item ends at 1 whatever a receiver may have done to it.
  SetItemValue(context, items::tdmExtOutputEMFSpool, 1);
}

void SyncPublicFieldsFromItems(DEVMODEW* devmode, DriverContext* context, int32_t type) {
  if (devmode == nullptr || context == nullptr) return;
  // Runs before the duplex and media type steps, so these two see the DEVMODE as the derived
  // fields and the event have left it.
  SyncDerivedFields(devmode, context, type);
  SyncDevmodeDuplex(devmode, context);
  SyncDevmodeMediaType(devmode, context);
}

void FinishDevmodeDefaults(DEVMODEW* devmode, DriverContext* context) {
  if (devmode == nullptr || context == nullptr) return;
  // Mode 1 makes the handlers build defaults instead of checking a merge. They come before the
  // sync because it reads items, such as the output paper, that a validation or handler may still
  // change.
  RunFieldHandlers(devmode, context, 1);
  SyncDerivedFields(devmode, context, 1);
  // Touches the header texts, the tag and the two common blocks but no setting, so it can follow
  // once the fields are final.
  InitCommonHeader(context);
}
