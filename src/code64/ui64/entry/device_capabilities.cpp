#include "code64/ui64/entry/device_capabilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paper_extent.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/listed_values.h"
#include "code64/common/rules/resolution_list.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "item_numbers.h"

namespace {

constexpr DWORD kFailed = static_cast<DWORD>(-1);

// A full DEVMODE's dmColor asking for monochrome.
constexpr int16_t kMonochrome = 1;

// The administrator locks count only with this feature group on.
constexpr int32_t kFeatureGroupLocks = 2;
// "tdmLock000InfoBit": N-up locked unless the override bit is set too, and
// duplex forced; "tdmLock001InfoBit": colour locked.
constexpr uint32_t kLockBitNup = 0x08;
constexpr uint32_t kLockBitNupOverride = 0x10;
constexpr uint32_t kLockBitDuplexForced = 0x20;
constexpr uint32_t kLockBitColor = 0x01;
// Bit 0 of the DEVMODE's machine-type byte (tdmMachineTypeColor).
constexpr uint32_t kMachineTypeColor = 0x01;
// Bit 0 of tdmFrontFunc: TrueType fonts may be replaced by device fonts.
constexpr uint64_t kFrontFuncDeviceFonts = 0x1;

// The trays whose paper may be reported ready.
constexpr int kTrayCount = 32;

// DC_SIZE on the Windows 9x platform, whose public DEVMODE is the short one.
constexpr DWORD kWin9xPublicDevmodeSize = 148;
// DC_PERSONALITY: the one language the printer takes.
constexpr char16_t kPersonality[] = u"TQDX";
constexpr size_t kPersonalityBytes = 64;
// DC_PRINTRATE: the key of the driver data ini, in the model's section.
constexpr char16_t kPrintRateKey[] = u"PPM";

DWORD AsAnswer(int32_t value) { return static_cast<DWORD>(value); }

// ---------------------------------------------------------------- gathered lists

using PaperName = std::array<WCHAR, kPaperNameChars>;
using BinName = std::array<WCHAR, kBinNameChars>;
static_assert(sizeof(PaperName) == kPaperNameChars * sizeof(WCHAR));
static_assert(sizeof(BinName) == kBinNameChars * sizeof(WCHAR));

// A gathered list's answer: its count (-1 for a failed walk or no entry),
// the entries copied out when there is an output.
template <typename Entry>
int32_t Deliver(bool walked, const std::vector<Entry>& entries, Entry* output) {
  if (!walked || entries.empty()) return -1;
  if (output != nullptr) std::copy(entries.begin(), entries.end(), output);
  return static_cast<int32_t>(entries.size());
}

// The same for a list of zero-filled names of N characters each.
template <size_t N>
int32_t DeliverNames(bool walked, const std::vector<std::array<WCHAR, N>>& names, WCHAR* output) {
  if (!walked || names.empty()) return -1;
  if (output != nullptr) std::memcpy(output, names.data(), names.size() * sizeof(names[0]));
  return static_cast<int32_t>(names.size());
}

// ---------------------------------------------------------------- printer values

// The printer's PRINTER_INFO_2, freed with the holder.
class PrinterInfo2 {
 public:
  explicit PrinterInfo2(HANDLE printer) : info_(static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2))) {}
  ~PrinterInfo2() {
    if (info_ != nullptr) HeapFree(GetProcessHeap(), 0, info_);
  }
  PrinterInfo2(const PrinterInfo2&) = delete;
  PrinterInfo2& operator=(const PrinterInfo2&) = delete;
  const PRINTER_INFO_2W* get() const { return info_; }
  // The stored DEVMODE when it is a whole one of this model, else null.
  const DEVMODEW* ModelDevmode() const {
    return info_ != nullptr && IsFullModelDevmode(info_->pDevMode) ? info_->pDevMode : nullptr;
  }

 private:
  PRINTER_INFO_2W* info_;
};

uint8_t LockBits(HANDLE printer, ItemNumber item) {
  uint8_t bits = 0;
  ReadLockInfoBitValue(printer, &bits, item);
  return bits;
}

bool LocksOn() { return IsFeatureGroupEnabled(nullptr, kFeatureGroupLocks, 0) != 0; }

// DC_DUPLEX: the installed duplex unit of printer data, or a duplex the
// administrator forces; -1 when the printer data cannot be read.
DWORD DuplexAnswer(HANDLE printer) {
  const PrinterDataValue* stored = FindStoredValueOfItem(items::tdmSourceOptionTypeDuplex);
  uint32_t installed = 0;
  if (stored == nullptr || GetPrinterDataValue(printer, &installed, sizeof installed, stored->name) == 0) {
    return kFailed;
  }
  if (installed != 0) return 1;
  return LocksOn() && TestByteBit(LockBits(printer, items::tdmLock000InfoBitDefault), kLockBitDuplexForced) ? 1 : 0;
}

// DC_PRINTRATE: "PPM" of the model's section of the driver data ini; a
// missing or negative rate is 0.
DWORD PrintRateAnswer(HANDLE printer) {
  WCHAR ini[MAX_PATH] = {};
  WCHAR section[MAX_PATH] = {};
  if (!CopyDriverDataFilePath(printer, ini, MAX_PATH) || !CopyModelName(printer, section, MAX_PATH)) return 0;
  const auto rate = static_cast<int32_t>(ReadIniInt(section, kPrintRateKey, 0, ini));
  return rate > 0 ? static_cast<DWORD>(rate) : 0;
}

DWORD PersonalityAnswer(void* output) {
  if (output != nullptr) {
    std::memset(output, 0, kPersonalityBytes);
    static_assert(sizeof kPersonality <= kPersonalityChars * sizeof(WCHAR));
    std::memcpy(output, kPersonality, sizeof kPersonality);
  }
  return 1;
}

DWORD ColorDeviceAnswer(HANDLE printer) {
  const PrinterInfo2 info(printer);
  const DEVMODEW* stored = info.ModelDevmode();
  if (stored == nullptr) return kFailed;
  return static_cast<DWORD>(IsColorDeviceForDevmode(LockBits(printer, items::tdmLock001InfoBitColor), stored));
}

// ---------------------------------------------------------------- context answers

bool MergesCallerDevmode(WORD capability) {
  return capability != DC_TRUETYPE && capability != DC_DATATYPE_PRODUCED;
}

DWORD AnswerFromContext(DriverContext* context, WORD capability, void* output) {
  switch (capability) {
    case DC_FIELDS:
      return context->devmode != nullptr ? reinterpret_cast<const DEVMODEW*>(context->devmode)->dmFields : kFailed;
    case DC_PAPERS:
      return AsAnswer(ListPaperNumbers(context, static_cast<WORD*>(output)));
    case DC_PAPERSIZE:
      return AsAnswer(ListPaperSizes(context, static_cast<POINT*>(output)));
    case DC_BINS:
      return AsAnswer(ListBinNumbers(context, static_cast<WORD*>(output)));
    case DC_BINNAMES:
      return AsAnswer(ListBinNames(context, static_cast<WCHAR*>(output)));
    case DC_ENUMRESOLUTIONS:
      return AsAnswer(ListResolutionPairs(context, static_cast<LONG*>(output)));
    case DC_PAPERNAMES:
      return AsAnswer(ListPaperNames(context, static_cast<WCHAR*>(output)));
    case DC_MEDIAREADY:
      return AsAnswer(ListReadyMedia(context, static_cast<WCHAR*>(output)));
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      return GetPaperExtentPoints(context, static_cast<POINTS*>(output), capability);
    case DC_TRUETYPE:
      return (GetItemValue(context, items::tdmFrontFunc) & kFrontFuncDeviceFonts) != 0 ? DCTT_BITMAP | DCTT_SUBDEV
                                                                                          : DCTT_BITMAP;
    case DC_COLLATE:
      return IsSortSelectable(context) != 0 ? 1 : 0;
    case DC_STAPLE:
      return HasAllowedValue(context, items::tdmStapleType) != 0 ? 1 : 0;
    default:  // DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED
      return kFailed;
  }
}

// The answers that need the printer's context: the light entry gate, a
// context parked in the device-capabilities cache afterwards, and the
// caller's DEVMODE merged first. The caller's settings are only tried on
// the context and taken back before it is parked: the next call, which may
// come without a DEVMODE, must find the printer's own settings there.
DWORD ContextAnswer(HANDLE printer, WORD capability, void* output, DEVMODEW* devmode) {
  const EntryGate gate(printer, EntryGate::Weight::kCapabilities);
  if (!gate.passed()) return kFailed;
  DriverContext* context = OpenEntryContext(EntryKind::kDeviceCapabilities, printer, 0, gate.info());
  if (context == nullptr) return kFailed;
  const bool merge = MergesCallerDevmode(capability);
  const bool tried = merge && devmode != nullptr;
  if (tried) PushDevmodeHistory(context);
  DWORD answer = kFailed;
  if (!merge || MergeDevmode(context, devmode, GetEntryMergeFlags(EntryKind::kDeviceCapabilities, 0)) != 0) {
    answer = AnswerFromContext(context, capability, output);
  }
  if (tried) RestoreDevmodeHistory(context, 1);
  CloseEntryContext(EntryKind::kDeviceCapabilities, context);
  return answer;
}

}  // namespace

// ---------------------------------------------------------------- lists
// Each list is gathered whole before any entry goes out: a walk that fails
// or falls back half-way never leaves more entries in the caller's buffer
// than the count it answers.

int32_t ListPaperNumbers(DriverContext* context, WORD* output) {
  std::vector<WORD> papers;
  const int32_t count = WalkPaperList(context, items::dmPaperSize, [&](int32_t, const ListedValue& value) {
    papers.push_back(static_cast<WORD>(value.row->stored_value));
  });
  return Deliver(count > 0, papers, output);
}

int32_t ListPaperSizes(DriverContext* context, POINT* output) {
  if (FindListNode(context, items::dmPaperSize, kUiPickPage) == nullptr) return -1;
  InitCustomSizeSlots(context);
  std::vector<POINT> sizes;
  const int32_t count = WalkPaperList(context, items::dmPaperSize, [&](int32_t, const ListedValue& value) {
    int32_t width = 0;
    int32_t length = 0;
    GetListedPaperSize(context, value, &width, &length);
    sizes.push_back(POINT{width, length});
  });
  return Deliver(count > 0, sizes, output);
}

int32_t ListPaperNames(DriverContext* context, WCHAR* output) {
  if (FindListNode(context, items::dmPaperSize, kUiPickPage) == nullptr) return -1;
  InitCustomSizeSlots(context);
  std::vector<PaperName> names;
  const int32_t count = WalkPaperList(context, items::dmPaperSize, [&](int32_t, const ListedValue& value) {
    PaperName& name = names.emplace_back();
    if (output != nullptr) LoadListedPaperName(context, value, name.data(), kPaperNameChars);
  });
  return DeliverNames(count > 0, names, output);
}

int32_t ListBinNumbers(DriverContext* context, WORD* output) {
  std::vector<WORD> bins;
  const int32_t count = WalkBinList(context, [&](int32_t, const ListedValue& value) {
    bins.push_back(static_cast<WORD>(value.row->stored_value));
  });
  return Deliver(count > 0, bins, output);
}

int32_t ListBinNames(DriverContext* context, WCHAR* output) {
  std::vector<BinName> names;
  const int32_t count = WalkBinList(context, [&](int32_t, const ListedValue& value) {
    BinName& name = names.emplace_back();
    if (output != nullptr) LoadListedLabel(context, value.ui_value, name.data(), kBinNameChars);
  });
  return DeliverNames(count > 0, names, output);
}

int32_t ListResolutionPairs(DriverContext* context, LONG* output) {
  std::vector<int32_t> pairs;
  int32_t count = EnumerateResolutions(context, kResolutionPairs, pairs);
  if (count == 0) {
    pairs.assign({kCapsDefaultResolution, kCapsDefaultResolution});
    count = 1;
  }
  if (output != nullptr) std::copy(pairs.begin(), pairs.end(), output);
  return count;
}

int32_t ListReadyMedia(DriverContext* context, WCHAR* output) {
  struct ReadyPaper {
    int32_t paper;
    uint16_t mapped;
  };
  std::array<ReadyPaper, kTrayCount> papers{};
  int32_t count = 0;
  for (int tray = 0; tray < kTrayCount; ++tray) {
    if (GetItemValue(context, static_cast<ItemNumber>(items::tdmTrayField0 + tray)) == 0) continue;
    const auto paper_item = static_cast<ItemNumber>(items::tdmTray1Paper + tray);
    const auto paper = static_cast<int32_t>(GetItemValue(context, paper_item));
    if (paper == 0) continue;
    bool collected = false;
    for (int32_t i = 0; i < count && !collected; ++i) collected = papers[i].paper == paper;
    if (collected) continue;
    papers[count++] = {paper, static_cast<uint16_t>(GetItemValueMapped(context, paper_item))};
  }
  if (output == nullptr) return count;
  bool slots_loaded = false;
  for (int32_t i = 0; i < count; ++i) {
    PaperName name{};
    if (IsCustomSizePaper(papers[i].paper)) {
      if (!slots_loaded) InitCustomSizeSlots(context);
      slots_loaded = true;
      LoadSlotName(context, papers[i].paper, name.data(), kPaperNameChars);
    } else {
      LoadResourceString(context, papers[i].mapped, name.data(), kPaperNameChars, 1);
    }
    std::memcpy(output + static_cast<size_t>(i) * kPaperNameChars, name.data(), sizeof name);
  }
  return count;
}

// ---------------------------------------------------------------- single values

DWORD GetPaperExtentPoints(DriverContext* context, POINTS* output, WORD index) {
  if (index != DC_MINEXTENT && index != DC_MAXEXTENT) return 0;
  const bool largest = index == DC_MAXEXTENT;
  int32_t width = 0;
  int32_t length = 0;
  GetModelPaperExtent(context, largest, &width, &length);
  // The listed papers count as well: a listed paper's DEVMODE carries its
  // own size, and A3 is wider than any custom size. A custom-size slot not
  // registered yet lists no size and counts for nothing.
  std::vector<POINT> sizes(static_cast<size_t>(std::max(ListPaperSizes(context, nullptr), 0)));
  if (!sizes.empty() && ListPaperSizes(context, sizes.data()) == static_cast<int32_t>(sizes.size())) {
    for (const POINT& size : sizes) {
      if (size.x <= 0 || size.y <= 0) continue;
      width = largest ? std::max<int32_t>(width, size.x) : std::min<int32_t>(width, size.x);
      length = largest ? std::max<int32_t>(length, size.y) : std::min<int32_t>(length, size.y);
    }
  }
  if (output != nullptr) {
    output->x = static_cast<SHORT>(width);
    output->y = static_cast<SHORT>(length);
  }
  return (static_cast<DWORD>(static_cast<uint16_t>(length)) << 16) | static_cast<uint16_t>(width);
}

int32_t ListNupPages(HANDLE printer, DWORD* output) {
  int32_t rows = 0;
  const NupRow* table = GetNupTable(&rows);
  const uint8_t bits = LockBits(printer, items::tdmLock000InfoBitDefault);
  const bool locked = LocksOn() && TestByteBit(bits, kLockBitNup) != 0 && TestByteBit(bits, kLockBitNupOverride) == 0;
  if (!locked) {
    if (output != nullptr) {
      for (int32_t i = 0; i < rows; ++i) output[i] = static_cast<DWORD>(table[i].pages_per_sheet);
    }
    return rows;
  }
  // Locked: two entries, one page per sheet and the locked N-up of the
  // printer's own settings. A caller sizes its buffer by the answer without
  // an output, so both entries are always written: when the settings name
  // no other row of the table, the second is one page per sheet again.
  constexpr int32_t kLockedEntries = 2;
  if (output == nullptr) return kLockedEntries;
  const PrinterInfo2 info(printer);
  const DEVMODEW* stored = info.ModelDevmode();
  if (stored == nullptr) return 0;
  const int32_t kind = GetDevmodeNupPostKind(stored);
  const NupRow* single = nullptr;
  const NupRow* kept = nullptr;
  for (int32_t i = 0; i < rows; ++i) {
    if (table[i].index == 0 && single == nullptr) single = &table[i];
    if (kind != 0 && table[i].index == kind && kept == nullptr) kept = &table[i];
  }
  if (single == nullptr) return 0;
  if (kept == nullptr) kept = single;
  output[0] = static_cast<DWORD>(single->pages_per_sheet);
  output[1] = static_cast<DWORD>(kept->pages_per_sheet);
  return kLockedEntries;
}

int IsFullModelDevmode(const DEVMODEW* devmode) {
  if (devmode == nullptr) return 0;
  const PublicFieldDefault* version = FindPublicFieldDefault(items::dmDriverVersion);
  return devmode->dmSize == GetPublicDevmodeSize() && devmode->dmDriverExtra == GetPrivateDevmodeSize() &&
                 version != nullptr && devmode->dmDriverVersion == static_cast<WORD>(version->value) &&
                 IsDevmodeCurrent(devmode) != 0
             ? 1
             : 0;
}

int IsColorDeviceForDevmode(uint8_t color_lock_bits, const DEVMODEW* devmode) {
  if (IsFullModelDevmode(devmode) == 0) return 0;
  if (TestByteBit(GetDevmodeMachineType(devmode), kMachineTypeColor) == 0) return 0;
  if (LocksOn() && TestByteBit(color_lock_bits, kLockBitColor) != 0 && GetDevmodeColor(devmode) == kMonochrome) {
    return 0;
  }
  return 1;
}

int TestByteBit(uint32_t value, uint32_t mask) { return (value & mask & 0xFFu) != 0 ? 1 : 0; }

// ---------------------------------------------------------------- the entry point

DWORD DrvDeviceCapabilitiesBody(HANDLE printer, LPWSTR /*device_name*/, WORD capability, LPVOID output,
                                DEVMODEW* devmode) {
  switch (capability) {
    case DC_FIELDS:
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
    case DC_TRUETYPE:
    case DC_PAPERNAMES:
    case DC_BINADJUST:
    case DC_EMF_COMPLIANT:
    case DC_DATATYPE_PRODUCED:
    case DC_COLLATE:
    case DC_MEDIAREADY:
    case DC_STAPLE:
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      return ContextAnswer(printer, capability, output, devmode);
    case DC_DUPLEX:
      return DuplexAnswer(printer);
    case DC_SIZE:
      return IsWin9xPlatform() != 0 ? kWin9xPublicDevmodeSize : GetPublicDevmodeSize();
    case DC_EXTRA:
      return GetDevmodeSize() - GetPublicDevmodeSize();
    case DC_VERSION:
      return kCapsDriverSpecVersion;
    case DC_DRIVER:
      return kCapsDriverVersion;
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_ORIENTATION:
      return kCapsOrientationAngle;
    case DC_COPIES:
      return kCapsMaxCopies;
    case DC_PERSONALITY:
      return PersonalityAnswer(output);
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM:
      return PrintRateAnswer(printer);
    case DC_PRINTRATEUNIT:
      return PRINTRATEUNIT_PPM;
    case DC_COLORDEVICE:
      return ColorDeviceAnswer(printer);
    case DC_NUP:
      return AsAnswer(ListNupPages(printer, static_cast<DWORD*>(output)));
    default:  // DC_MANUFACTURER, DC_MODEL, DC_PRINTERMEM and unknown indexes
      SetLastError(ERROR_NOT_SUPPORTED);
      return kFailed;
  }
}
