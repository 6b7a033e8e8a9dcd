#include "code64/common/store/printer_data_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>
#include <cstring>
#include <iterator>
#include <string>
#include <memory>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/heap_block.h"
#include "code64/common/store/ini_buffer.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_font_lists.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "item_numbers.h"

// ---------------------------------------------------------------- the stored values

namespace {

constexpr PrinterDataValue Binary(const char16_t* name, ItemNumber item, uint16_t size,
                                  const char16_t* section = nullptr) {
  return {name, item, item, kMediumPrinterData, StoredValueKind::kItem, 0, REG_BINARY, size, section};
}
constexpr PrinterDataValue Dword(const char16_t* name, ItemNumber item, const char16_t* section) {
  return {name, item, item, kMediumPrinterData, StoredValueKind::kItem, 0, REG_DWORD, 4, section};
}
constexpr PrinterDataValue BinaryGroup(const char16_t* name, ItemNumber first, ItemNumber last, uint32_t type,
                                       uint16_t size) {
  return {name, first, last, kMediumPrinterData, StoredValueKind::kGroup, type, REG_BINARY, size, nullptr};
}
constexpr PrinterDataValue BinaryLegacy(const char16_t* name, ItemNumber item) {
  return {name, item, item, kMediumPrinterData, StoredValueKind::kLegacy, 0, REG_BINARY, 4, nullptr};
}
constexpr PrinterDataValue IniKey(const char16_t* name, ItemNumber item) {
  return {name, item, item, kMediumIniKey, StoredValueKind::kItem, 0, 0, 0, nullptr};
}
constexpr PrinterDataValue IniGroup(const char16_t* name, ItemNumber first, ItemNumber last, uint32_t type) {
  return {name, first, last, kMediumIniKey, StoredValueKind::kGroup, type, 0, 0, nullptr};
}
constexpr PrinterDataValue IniLegacy(const char16_t* name, ItemNumber item) {
  return {name, item, item, kMediumIniKey, StoredValueKind::kLegacy, 0, 0, 0, nullptr};
}

constexpr char16_t kBinName[] = u"BINNAME";
constexpr char16_t kPrintLog[] = u"PRINTLOG";
constexpr char16_t kOption[] = u"OPTION";
constexpr char16_t kTrayField[] = u"TRAYFIELD";
constexpr char16_t kOrientation[] = u"ORIENTATION";
constexpr char16_t kPaperSize[] = u"PAPERSIZE";
constexpr char16_t kMediaType[] = u"MEDIATYPE";
constexpr char16_t kLock[] = u"LOCK";
constexpr char16_t kOther[] = u"OTHER";
constexpr char16_t kCoverMark[] = u"COVER_MARK";
constexpr char16_t kAdvanced[] = u"ADVANCED";

// Every value name the driver stores, in item order. Bit items are stored
// as 4-byte values 0 or 1, texts as the field's bytes (8-bit text,
// NUL-padded); the group values carry the whole field their members share.
// Values are raw: an item with a value map stores its stored value.
constexpr PrinterDataValue kStoredValues[] = {
    IniKey(u"PrnMethod", 209),
    IniGroup(u"tdmAction", 211, 226, kTypeUnsigned16),
    IniLegacy(u"ACT_SECUREPRINT", 211),
    IniLegacy(u"ACT_PROOFPRINT", 212),
    IniLegacy(u"ACT_LOCALSTORAGEPRINT", 213),
    IniLegacy(u"ACT_FILEMERGEPRINT", 215),
    IniLegacy(u"ACT_REMOTEPRINT", 216),
    IniLegacy(u"ACT_FORMOVERLAY", 217),
    IniLegacy(u"ACT_PAUSEPRINT", 218),
    IniLegacy(u"ACT_SAVEPRINT", 219),
    IniLegacy(u"ACT_PRINTANDSAVE", 220),
    IniKey(u"APIUseFlag", 245),
    IniKey(u"FrontFunc", 350),
    IniKey(u"SharedPrnData", 609),
    IniKey(u"OverlayDataPath", 976),
    // The per-object colour values of the user quality pages, each under
    // its own name.
    IniKey(u"wdmICMIntentText", items::wdmICMIntentText),
    IniKey(u"wdmICMIntentLine", items::wdmICMIntentLine),
    IniKey(u"wdmICMIntentImage", items::wdmICMIntentImage),
    IniKey(u"wdmColorMatchingText", items::wdmColorMatchingText),
    IniKey(u"wdmColorMatchingLine", items::wdmColorMatchingLine),
    IniKey(u"wdmColorMatchingImage", items::wdmColorMatchingImage),
    IniKey(u"wdmColorModeText", items::wdmColorModeText),
    IniKey(u"wdmColorModeLine", items::wdmColorModeLine),
    IniKey(u"wdmColorModeImage", items::wdmColorModeImage),
    IniKey(u"wdmDitherTypeText", items::wdmDitherTypeText),
    IniKey(u"wdmDitherTypeLine", items::wdmDitherTypeLine),
    IniKey(u"wdmDitherTypeImage", items::wdmDitherTypeImage),
    IniKey(u"wdmBrightnessText", items::wdmBrightnessText),
    IniKey(u"wdmBrightnessLine", items::wdmBrightnessLine),
    IniKey(u"wdmBrightnessImage", items::wdmBrightnessImage),
    IniKey(u"wdmContrastText", items::wdmContrastText),
    IniKey(u"wdmContrastLine", items::wdmContrastLine),
    IniKey(u"wdmContrastImage", items::wdmContrastImage),
    IniKey(u"wdmSaturationText", items::wdmSaturationText),
    IniKey(u"wdmSaturationLine", items::wdmSaturationLine),
    IniKey(u"wdmSaturationImage", items::wdmSaturationImage),
    IniKey(u"wdmColorBalanceRText", items::wdmColorBalanceRText),
    IniKey(u"wdmColorBalanceRLine", items::wdmColorBalanceRLine),
    IniKey(u"wdmColorBalanceRImage", items::wdmColorBalanceRImage),
    IniKey(u"wdmColorBalanceGText", items::wdmColorBalanceGText),
    IniKey(u"wdmColorBalanceGLine", items::wdmColorBalanceGLine),
    IniKey(u"wdmColorBalanceGImage", items::wdmColorBalanceGImage),
    IniKey(u"wdmColorBalanceBText", items::wdmColorBalanceBText),
    IniKey(u"wdmColorBalanceBLine", items::wdmColorBalanceBLine),
    IniKey(u"wdmColorBalanceBImage", items::wdmColorBalanceBImage),
    IniKey(u"ChapterMax", 1017),
    IniKey(u"ChapterTrayMax", 1018),
    IniKey(u"wdmQualityFuncColorRevisionText", items::wdmQualityFuncColorRevisionText),
    IniKey(u"wdmQualityFuncColorRevisionLine", items::wdmQualityFuncColorRevisionLine),
    IniKey(u"wdmQualityFuncColorRevisionImage", items::wdmQualityFuncColorRevisionImage),
    IniKey(u"ImageFormJob", 1193),
    IniKey(u"ImageFormNumber", 1194),
    IniKey(u"ImageFormName", 1195),
    IniKey(u"ImageFormOrient", 1196),
    Binary(u"Tray1", 1540, 17, kBinName),
    Binary(u"Tray2", 1541, 17, kBinName),
    Binary(u"Tray3", 1542, 17, kBinName),
    Binary(u"Tray4", 1543, 17, kBinName),
    Binary(u"Tray5", 1544, 17, kBinName),
    Binary(u"Tray6", 1545, 17, kBinName),
    Binary(u"Tray7", 1546, 17, kBinName),
    Binary(u"Tray8", 1547, 17, kBinName),
    Binary(u"Tray9", 1548, 17, kBinName),
    Binary(u"CustomMediaMax", 1581, 2),
    Binary(u"CustomMediaDataNum", 1582, 2),
    Binary(u"ServerUse", 10001, 1, kPrintLog),
    Binary(u"UserCodeUse", 10002, 1, kPrintLog),
    Binary(u"UserCode", 10003, 9, kPrintLog),
    Binary(u"RAM", 10012, 4, kOption),
    Binary(u"RAMType", 10013, 1, kOption),
    Binary(u"Duplex", 10014, 4, kOption),
    Binary(u"LCT1", 10018, 4, kOption),
    Binary(u"BankTray", 10020, 4, kOption),
    Binary(u"MultiTray", 10021, 4, kOption),
    Binary(u"1Step", 10023, 4, kOption),
    Binary(u"MailBox1", 10049, 4, kOption),
    Binary(u"UpperBin", 10056, 4, kOption),
    Binary(u"MailBox2", 10057, 4, kOption),
    Binary(u"Fin2000", 10058, 4, kOption),
    Binary(u"Fin500", 10060, 4, kOption),
    Binary(u"FinKing", 10061, 4, kOption),
    Binary(u"HDD", 10070, 4, kOption),
    Binary(u"1StepNum", 10110, 4, kOption),
    Binary(u"Tray1Field", 10111, 4, kTrayField),
    Binary(u"Tray2Field", 10112, 4, kTrayField),
    Binary(u"Tray3Field", 10113, 4, kTrayField),
    Binary(u"Tray4Field", 10114, 4, kTrayField),
    Binary(u"LCT1Field", 10136, 4, kTrayField),
    Binary(u"MultiField", 10139, 4, kTrayField),
    Binary(u"Tray1Orient", 10143, 4, kOrientation),
    Binary(u"Tray2Orient", 10144, 4, kOrientation),
    Binary(u"Tray3Orient", 10145, 4, kOrientation),
    Binary(u"Tray4Orient", 10146, 4, kOrientation),
    Binary(u"LCT1Orient", 10168, 4, kOrientation),
    Binary(u"MultiOrient", 10171, 4, kOrientation),
    Binary(u"Tray1Paper", 10175, 2, kPaperSize),
    Binary(u"Tray2Paper", 10176, 2, kPaperSize),
    Binary(u"Tray3Paper", 10177, 2, kPaperSize),
    Binary(u"Tray4Paper", 10178, 2, kPaperSize),
    Binary(u"LCT1Paper", 10200, 2, kPaperSize),
    Binary(u"MultiPaper", 10203, 2, kPaperSize),
    Binary(u"Tray1Media", 10207, 2, kMediaType),
    Binary(u"Tray2Media", 10208, 2, kMediaType),
    Binary(u"Tray3Media", 10209, 2, kMediaType),
    Binary(u"Tray4Media", 10210, 2, kMediaType),
    Binary(u"LCT1Media", 10232, 2, kMediaType),
    Binary(u"MultiMedia", 10235, 2, kMediaType),
    Binary(u"Tray1Lock", 10239, 4, kLock),
    Binary(u"Tray2Lock", 10240, 4, kLock),
    Binary(u"Tray3Lock", 10241, 4, kLock),
    Binary(u"Tray4Lock", 10242, 4, kLock),
    Binary(u"LCT1Lock", 10264, 4, kLock),
    Binary(u"MultiLock", 10267, 4, kLock),
    Binary(u"DllUserCode", 10273, 9, kPrintLog),
    Binary(u"Other", 10274, 33, kOther),
    Dword(u"Logging", 10275, kPrintLog),
    Binary(u"CoverTray", 10276, 2, kCoverMark),
    Binary(u"MarkTray", 10277, 2, kCoverMark),
    Binary(u"FoldingUnit", 10290, 4, kOption),
    Binary(u"FoldingFolder", 10297, 4, kOption),
    Binary(u"PerfectBinder", 10322, 4, kOption),
    Binary(u"AuthenticationMode", 10354, 4, kAdvanced),
    Binary(u"AuthenticationSecureMode", 10355, 4, kAdvanced),
    Binary(u"TakeOver", 10356, 4),
    Binary(u"ReduceFont", 10358, 4, kAdvanced),
    BinaryGroup(u"tdmLockInfo", 10386, 10417, kTypeUnsigned32, 4),
    BinaryLegacy(u"LockDriver", 10386),
    BinaryGroup(u"tdmLock000InfoBit", 10418, 10425, kTypeUnsigned8, 1),
    BinaryLegacy(u"LockDefault", 10418),
    BinaryLegacy(u"LockSourceTray", 10419),
    BinaryLegacy(u"LockMediaType", 10420),
    BinaryLegacy(u"LockNup", 10421),
    BinaryLegacy(u"LockNupAll", 10422),
    BinaryLegacy(u"LockDuplex", 10423),
    BinaryLegacy(u"LockPrintType", 10424),
    BinaryLegacy(u"LockResolution", 10425),
    BinaryGroup(u"tdmLock001InfoBit", 10426, 10433, kTypeUnsigned8, 1),
    BinaryLegacy(u"LockColor", 10426),
    Binary(u"LockResolutionBoth", 10442, 2),
};

bool Holds(const PrinterDataValue& row, ItemNumber item) { return item >= row.first_item && item <= row.last_item; }

// The printer-data group (a lock group) that holds the item, or null.
const PrinterDataValue* FindPrinterDataGroupOf(ItemNumber item) {
  for (const PrinterDataValue& row : kStoredValues) {
    if (row.kind == StoredValueKind::kGroup && row.medium == kMediumPrinterData && Holds(row, item)) return &row;
  }
  return nullptr;
}

}  // namespace

const PrinterDataValue* GetPrinterDataValueTable(int32_t* count) {
  if (count != nullptr) *count = static_cast<int32_t>(std::size(kStoredValues));
  return kStoredValues;
}

const PrinterDataValue* FindPrinterDataValue(const WCHAR* name) {
  if (name == nullptr) return nullptr;
  for (const PrinterDataValue& row : kStoredValues) {
    if (EqualsAsciiNoCase(row.name, name)) return &row;
  }
  return nullptr;
}

const PrinterDataValue* FindStoredValueOfItem(ItemNumber item) {
  for (const PrinterDataValue& row : kStoredValues) {
    if (row.kind != StoredValueKind::kLegacy && Holds(row, item)) return &row;
  }
  return nullptr;
}

const PrinterDataValue* FindGroupStartingAt(ItemNumber item) {
  for (const PrinterDataValue& row : kStoredValues) {
    if (row.kind == StoredValueKind::kGroup && row.first_item == item) return &row;
  }
  return nullptr;
}

// ---------------------------------------------------------------- neighbours

namespace {

// Extended items that the setting files do not name (outside id list 5).
bool IsUnlistedExtendedField(const ItemDescriptor* descriptor) {
  const auto item = static_cast<int32_t>(descriptor->item);
  return item >= kFirstExtendedItem && item <= kLastExtendedItem && IsItemInIdList(5, item) == 0;
}

bool CustomMediaApplies(DriverContext* context) {
  return IsFeatureGroupEnabled(context, 5, 0) != 0 && HasModelFeature(12) != 0 && HasModelEntryFlag(context, 1) != 0;
}

bool IsCustomMediaItem(ItemNumber item) {
  return item >= items::wdmCustomMediaDataNum && item <= items::wdmMedia16NameCharSet;
}

// The custom-media items on a model with custom media types.
bool IsCustomMediaField(DriverContext* context, const ItemDescriptor* descriptor) {
  return IsCustomMediaItem(static_cast<ItemNumber>(descriptor->item)) && HasModelFeature(12) != 0 &&
         HasModelEntryFlag(context, 1) != 0;
}

}  // namespace

// ---------------------------------------------------------------- the codec

namespace {

constexpr uint32_t kTypeWideString = 13;    // UTF-16 text stored as REG_SZ
constexpr uint32_t kTypeAnsiAsWide = 14;    // 8-bit text stored as UTF-16 REG_SZ
constexpr uint32_t kTypeWideString2 = 15;   // UTF-16 text stored as REG_SZ

// Values up to this size are read through a buffer on the stack.
constexpr DWORD kScratchBytes = 1044;
// Characters of an ini number: 15 and the terminator.
constexpr DWORD kNumberChars = 16;
// The empty-allowed texts read with a default of size + 9 '*'.
constexpr uint32_t kEmptyAllowedExtra = 9;

bool IsAnsiType(uint32_t type) { return type == kTypeAnsiText || type == kTypeAnsiText2; }
bool IsWideType(uint32_t type) { return type == kTypeWideText || type == kTypeWideText2; }
bool IsRegSzType(uint32_t type) {
  return type == kTypeWideString || type == kTypeAnsiAsWide || type == kTypeWideString2;
}

// Bytes of an integer type code; 0 for any other type.
uint32_t IntegerSize(uint32_t type) {
  switch (type) {
    case kTypeSigned8:
    case kTypeUnsigned8:
      return 1;
    case kTypeSigned16:
    case kTypeUnsigned16:
      return 2;
    case kTypeSigned32:
    case kTypeUnsigned32:
      return 4;
    default:
      return 0;
  }
}

bool HasKey(const ItemDescriptor* descriptor) { return descriptor->key != nullptr && descriptor->key[0] != 0; }

const WCHAR* FieldName(const ItemDescriptor* descriptor) {
  return descriptor->side != nullptr ? descriptor->side->field_name : nullptr;
}

ItemNumber ItemOf(const ItemDescriptor* descriptor) { return static_cast<ItemNumber>(descriptor->item); }

// A descriptor bound for one call to another key, type code or medium;
// the binding is undone when the holder goes.
class TemporaryBinding {
 public:
  explicit TemporaryBinding(ItemDescriptor* descriptor)
      : descriptor_(descriptor), key_(descriptor->key), size_type_(descriptor->size_type),
        medium_(descriptor->medium) {}
  ~TemporaryBinding() { Restore(); }
  TemporaryBinding(const TemporaryBinding&) = delete;
  TemporaryBinding& operator=(const TemporaryBinding&) = delete;

  void Bind(const WCHAR* key, uint32_t type_code) {
    descriptor_->key = key;
    descriptor_->size_type = (size_type_ & ~(uint64_t{0x3F} << 24)) | (uint64_t{type_code & 0x3F} << 24);
  }
  void BindKey(const WCHAR* key) { descriptor_->key = key; }
  void Restore() {
    descriptor_->key = key_;
    descriptor_->size_type = size_type_;
    descriptor_->medium = medium_;
  }

 private:
  ItemDescriptor* descriptor_;
  const char16_t* key_;
  uint64_t size_type_;
  uint64_t medium_;
};


// The registry type a field is written with.
DWORD RegistryTypeOf(const ItemDescriptor* descriptor) {
  if (IsRegSzType(TypeCodeOf(descriptor->size_type))) return REG_SZ;
  const PrinterDataValue* row = FindStoredValueOfItem(ItemOf(descriptor));
  return row != nullptr && row->kind == StoredValueKind::kItem && row->registry_type == REG_DWORD ? REG_DWORD
                                                                                                    : REG_BINARY;
}

// A value of a field stored as bytes may come as REG_BINARY or REG_DWORD
// (both carry the bytes as they are); a text value must be REG_SZ.
bool IsAcceptedRegistryType(DWORD stored, DWORD expected) {
  if (expected == REG_SZ) return stored == REG_SZ;
  return stored == REG_BINARY || stored == REG_DWORD;
}

// The printer's data as one enumeration gave it, for the field reads of a
// load pass: one spooler call answers every field read of the pass instead
// of one call per field. The pass holds DriverMutex while it reads, so no
// other driver writes the data meanwhile; it takes the values at its first
// field read and gives them up before any step that may run other code or
// write the data itself (a module's hook, a grouped value, the custom
// media), so the next read asks the spooler again and the driver's own
// writes are always read back. A change by another program shows in the
// next pass. Answers as GetPrinterDataW does; when the enumeration fails,
// every read asks GetPrinterDataW itself.
class PrinterDataSnapshot {
 public:
  explicit PrinterDataSnapshot(HANDLE printer) : printer_(printer), outer_(current_) { current_ = this; }
  ~PrinterDataSnapshot() { current_ = outer_; }
  PrinterDataSnapshot(const PrinterDataSnapshot&) = delete;
  PrinterDataSnapshot& operator=(const PrinterDataSnapshot&) = delete;

  // The innermost snapshot of the thread when it is of `printer`.
  static PrinterDataSnapshot* Of(HANDLE printer) {
    return current_ != nullptr && current_->printer_ == printer ? current_ : nullptr;
  }

  void Drop() {
    state_ = State::kNotTaken;
    reads_ = 0;
    block_.reset();
    names_.clear();
    index_.clear();
  }

  DWORD Get(const WCHAR* name, DWORD* type, uint8_t* data, DWORD capacity, DWORD* needed) {
    // A lone read is one call either way: the values are enumerated from
    // the second read on.
    if (state_ == State::kNotTaken && ++reads_ > 1) Take();
    if (state_ != State::kTaken) {
      return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, data, capacity, needed);
    }
    *needed = 0;
    const PRINTER_ENUM_VALUESW* row = Find(name);
    if (row == nullptr) return ERROR_FILE_NOT_FOUND;
    *needed = row->cbData;
    if (type != nullptr) *type = row->dwType;
    if (capacity < row->cbData) return ERROR_MORE_DATA;
    if (row->cbData > 0) std::memcpy(data, row->pData, row->cbData);
    return ERROR_SUCCESS;
  }

 private:
  enum class State { kNotTaken, kTaken, kUnusable };
  // The block of the usual printer's values; a larger one is asked for once
  // when the values do not fit.
  static constexpr DWORD kFirstBlockBytes = 16 * 1024;
  // A name's place in names_ (folded as the spooler compares names) and its
  // row, sorted by name and then by stored order.
  struct Entry {
    uint32_t offset;
    uint32_t length;
    uint32_t row;
  };

  std::u16string_view NameOf(const Entry& entry) const {
    return std::u16string_view(names_).substr(entry.offset, entry.length);
  }

  const PRINTER_ENUM_VALUESW* Find(const WCHAR* name) const {
    std::u16string_view wanted(name);
    WCHAR folded[128];
    std::u16string long_folded;
    if (wanted.size() <= std::size(folded)) {
      for (size_t i = 0; i < wanted.size(); ++i) folded[i] = standin::FoldCase(wanted[i]);
      wanted = std::u16string_view(folded, wanted.size());
    } else {
      long_folded.reserve(wanted.size());
      for (const char16_t c : wanted) long_folded.push_back(standin::FoldCase(c));
      wanted = long_folded;
    }
    // The first of names equal but for case is the one the spooler finds.
    const auto found = std::lower_bound(index_.begin(), index_.end(), wanted,
                                        [this](const Entry& entry, std::u16string_view key) {
                                          return NameOf(entry) < key;
                                        });
    if (found == index_.end() || NameOf(*found) != wanted) return nullptr;
    return reinterpret_cast<const PRINTER_ENUM_VALUESW*>(block_.get()) + found->row;
  }

  void Take() {
    state_ = State::kUnusable;
    DWORD size = kFirstBlockBytes;
    DWORD count = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Rows hold pointers: the block is allocated for them.
      block_ = std::make_unique_for_overwrite<uint64_t[]>((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
      DWORD needed = 0;
      const DWORD result = EnumPrinterDataExW(printer_, u"PrinterDriverData", reinterpret_cast<LPBYTE>(block_.get()),
                                              size, &needed, &count);
      if (result == ERROR_MORE_DATA && needed > size) {
        size = needed;
        continue;
      }
      if (result != ERROR_SUCCESS) break;
      const auto* rows = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(block_.get());
      index_.reserve(count);
      size_t characters_of_all = 0;
      for (DWORD i = 0; i < count; ++i) characters_of_all += rows[i].cbValueName / sizeof(WCHAR);
      names_.reserve(characters_of_all);
      for (DWORD i = 0; i < count; ++i) {
        const size_t characters = rows[i].cbValueName / sizeof(WCHAR);
        const std::u16string_view name(rows[i].pValueName, characters > 0 ? characters - 1 : 0);
        index_.push_back(Entry{static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()), i});
        for (const char16_t c : name) names_.push_back(standin::FoldCase(c));
      }
      std::stable_sort(index_.begin(), index_.end(),
                       [this](const Entry& a, const Entry& b) { return NameOf(a) < NameOf(b); });
      state_ = State::kTaken;
      return;
    }
    block_.reset();
  }

  static thread_local PrinterDataSnapshot* current_;
  HANDLE printer_;
  PrinterDataSnapshot* outer_;
  State state_ = State::kNotTaken;
  int reads_ = 0;
  std::unique_ptr<uint64_t[]> block_;
  std::u16string names_;
  std::vector<Entry> index_;
};

thread_local PrinterDataSnapshot* PrinterDataSnapshot::current_ = nullptr;

// Reads the value named by the descriptor's key into the zero-filled
// buffer. Refused: a missing value, one longer than the capacity, an empty
// one and one of another kind of registry type.
bool ReadStoredBytes(HANDLE printer, const ItemDescriptor* descriptor, uint8_t* buffer, DWORD capacity,
                     DWORD expected_type, int32_t pass, void* remote_link) {
  DWORD type = 0;
  DWORD size = 0;
  if ((pass & kLoadPassRemote) != 0 && remote_link != nullptr) {
    // The link is the printer-interface DLL's (host_services.h).
    if (FetchRemoteValueThroughLink(printer, descriptor->key, &type, buffer, capacity, &size, expected_type,
                                    remote_link) == 0) {
      return false;
    }
  } else if (PrinterDataSnapshot* snapshot = PrinterDataSnapshot::Of(printer); snapshot != nullptr) {
    if (snapshot->Get(descriptor->key, &type, buffer, capacity, &size) != ERROR_SUCCESS) return false;
  } else if (GetPrinterDataW(printer, const_cast<LPWSTR>(descriptor->key), &type, buffer, capacity, &size) !=
             ERROR_SUCCESS) {
    return false;
  }
  if (size == 0 || size > capacity || !IsAcceptedRegistryType(type, expected_type)) {
    std::memset(buffer, 0, capacity);
    return false;
  }
  return true;
}

// The 8-bit text of a field as UTF-16 in `text` (size + 1 characters).
void AnsiFieldToWide(const uint8_t* field, uint32_t size, WCHAR* text, char* scratch) {
  std::memcpy(scratch, field, size);
  scratch[size] = 0;
  ConvertAnsiToWide(text, scratch, static_cast<int>(size + 1));
}

// The UTF-16 text of a field (at most size / 2 characters) in `text`.
void WideFieldToText(const uint8_t* field, uint32_t size, WCHAR* text) {
  uint32_t i = 0;
  for (; i < size / 2; ++i) {
    WCHAR c;
    std::memcpy(&c, field + 2 * i, sizeof(c));
    if (c == 0) break;
    text[i] = c;
  }
  text[i] = 0;
}

// Reads a key's text from the in-memory section or the file; answers the
// number of characters read, or the default's length when it is missing.
// Where a field's ini text is read from: an in-memory section (a section
// pointer of FindIniSection, resuming at *resume), a pass that reads the
// file once, or else the file key by key.
struct IniSource {
  const WCHAR* path;
  const char* section;
  uint32_t* resume;
  IniReadPass* pass;
};

uint32_t ReadIniText(DriverContext* context, const ItemDescriptor* descriptor, const IniSource& source,
                     const WCHAR* default_text, WCHAR* buffer, uint32_t capacity) {
  const char* ini_section = source.section;
  uint32_t* resume = source.resume;
  if (ini_section != nullptr) {
    uint32_t position = 0;
    int32_t length = GetIniBufferString(descriptor->key, default_text, buffer, capacity, ini_section,
                                        resume != nullptr ? resume : &position);
    return length > 0 ? static_cast<uint32_t>(length) : 0;
  }
  const WCHAR* section = descriptor->group != nullptr ? descriptor->group : GetPrinterName(context);
  if (source.pass != nullptr) return source.pass->ReadString(section, descriptor->key, default_text, buffer, capacity);
  return ReadIniString(section, descriptor->key, default_text, buffer, capacity, source.path);
}

// The integer a number text gives for the type, cut to the field.
uint32_t CutToField(int64_t value, uint32_t bytes) {
  switch (bytes) {
    case 1:
      return static_cast<uint32_t>(value) & 0xFFu;
    case 2:
      return static_cast<uint32_t>(value) & 0xFFFFu;
    default:
      return static_cast<uint32_t>(value);
  }
}

// Texts of types 7, 8, 10 and 11 from the ini.
int32_t ReadIniItemText(DriverContext* context, ItemDescriptor* descriptor, const IniSource& source) {
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (IsEmptyAllowedItem(ItemOf(descriptor)) != 0) {
    // A default that no stored text can be tells a missing key from an
    // empty text, which these items accept.
    const uint32_t run = size + kEmptyAllowedExtra;
    HeapBlock missing((run + 1) * sizeof(WCHAR));
    HeapBlock text((run + 2) * sizeof(WCHAR));
    if (!missing.ok() || !text.ok()) return 0;
    for (uint32_t i = 0; i < run; ++i) missing.as<WCHAR>()[i] = u'*';
    ReadIniText(context, descriptor, source, missing.as<WCHAR>(), text.as<WCHAR>(), run + 1);
    if (std::memcmp(text.as<WCHAR>(), missing.as<WCHAR>(), (run + 1) * sizeof(WCHAR)) == 0) return 0;
    text.as<WCHAR>()[size] = 0;
    return SetItemText(context, descriptor, text.as<WCHAR>()) ? 1 : 0;
  }
  HeapBlock text((size + 1) * sizeof(WCHAR));
  if (!text.ok()) return 0;
  if (ReadIniText(context, descriptor, source, u"", text.as<WCHAR>(), size) == 0) return 0;
  return SetItemText(context, descriptor, text.as<WCHAR>()) ? 1 : 0;
}

// Texts of types 13 to 15 from the ini, written whole into the field.
int32_t ReadIniRegSzText(DriverContext* context, ItemDescriptor* descriptor, const IniSource& source) {
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  const uint32_t capacity = type == kTypeAnsiAsWide ? size : size / 2;
  if (capacity == 0) return 0;
  HeapBlock text((capacity + 1) * sizeof(WCHAR));
  HeapBlock field(size);
  if (!text.ok() || !field.ok()) return 0;
  if (ReadIniText(context, descriptor, source, u"", text.as<WCHAR>(), capacity) == 0) return 0;
  if (type == kTypeAnsiAsWide) {
    ConvertWideToAnsi(field.as<char>(), text.as<WCHAR>(), static_cast<int>(size));
  } else {
    for (uint32_t i = 0; i < capacity && text.as<WCHAR>()[i] != 0; ++i) {
      std::memcpy(field.as<uint8_t>() + 2 * i, &text.as<WCHAR>()[i], sizeof(WCHAR));
    }
  }
  WriteItemField(context, descriptor, reinterpret_cast<uintptr_t>(field.as<uint8_t>()));
  return 1;
}

}  // namespace

int64_t ParseIniDecimal(const WCHAR* text) {
  if (text == nullptr) return 0;
  constexpr int kLimit = 15;
  int i = 0;
  while (i < kLimit && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < kLimit && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint64_t value = 0;  // at most 15 digits: no overflow
  for (; i < kLimit && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int32_t ReadFieldFromPrinterData(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor, int32_t pass,
                                 void* remote_link) {
  if (descriptor == nullptr) return 0;
  if (!HasKey(descriptor)) return 1;
  uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return 0;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  const DWORD expected = RegistryTypeOf(descriptor);

  if (IsBitType(type)) {
    uint8_t value[4] = {};
    if (!ReadStoredBytes(printer, descriptor, value, sizeof(value), expected, pass, remote_link)) return 0;
    WriteItemField(context, descriptor, le::Read32(value) != 0 ? 1 : 0);
    return 1;
  }
  if (size == 0) return 0;
  if (IntegerSize(type) > size) return 0;  // a type that does not fit its field

  // Type 14 is stored as UTF-16 text of up to twice the field's bytes, with
  // room for a terminator after it.
  const DWORD capacity = type == kTypeAnsiAsWide ? 2 * size : size;
  const size_t bytes = static_cast<size_t>(capacity) + sizeof(WCHAR);
  alignas(8) uint8_t scratch[kScratchBytes + sizeof(WCHAR)] = {};
  HeapBlock large(bytes > sizeof(scratch) ? bytes : 0);
  uint8_t* buffer = bytes > sizeof(scratch) ? large.as<uint8_t>() : scratch;
  if (buffer == nullptr) return 0;
  if (!ReadStoredBytes(printer, descriptor, buffer, capacity, expected, pass, remote_link)) return 0;

  // Copied as they are: no changed mark and no events.
  if (type == kTypeAnsiAsWide) {
    HeapBlock wide(bytes);
    HeapBlock text(size);
    if (!wide.ok() || !text.ok()) return 0;
    std::memcpy(wide.as<uint8_t>(), buffer, capacity);
    ConvertWideToAnsi(text.as<char>(), wide.as<WCHAR>(), static_cast<int>(size));
    std::memcpy(field, text.as<uint8_t>(), size);
    return 1;
  }
  std::memcpy(field, buffer, size);
  return 1;
}

int32_t WriteFieldToPrinterData(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return 0;
  if (!HasKey(descriptor)) return 1;
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return 0;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  const DWORD registry_type = RegistryTypeOf(descriptor);

  auto store = [&](const void* data, DWORD bytes) {
    return SetPrinterDataW(printer, const_cast<LPWSTR>(descriptor->key), registry_type,
                           static_cast<BYTE*>(const_cast<void*>(data)), bytes) == ERROR_SUCCESS
               ? 1
               : 0;
  };

  uint8_t number[4] = {};
  if (IsBitType(type)) {
    le::Write32(number, ReadItemField(context, descriptor) != 0 ? 1u : 0u);
    return store(number, sizeof(number));
  }
  if (const uint32_t bytes = IntegerSize(type); bytes != 0) {
    if (bytes > size) return 0;
    le::Write32(number, static_cast<uint32_t>(ReadItemField(context, descriptor)));
    return store(number, bytes);
  }
  if (size == 0) return 0;
  if (type == kTypeAnsiAsWide) {
    HeapBlock scratch(size + 1);
    HeapBlock text((size + 1) * sizeof(WCHAR));
    if (!scratch.ok() || !text.ok()) return 0;
    AnsiFieldToWide(field, size, text.as<WCHAR>(), scratch.as<char>());
    return store(text.as<WCHAR>(), static_cast<DWORD>((lstrlenW(text.as<WCHAR>()) + 1) * sizeof(WCHAR)));
  }
  // Texts and every other byte field: the field's bytes.
  return store(field, size);
}

namespace {

int32_t ReadFieldFromIniSource(DriverContext* context, ItemDescriptor* descriptor, const IniSource& source) {
  if (descriptor == nullptr) return 0;
  if (!IsDriveQualifiedPath(source.path) || !HasKey(descriptor)) return 1;
  if (GetItemFieldAddress(context, descriptor) == nullptr) return 0;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);

  if (IsBitType(type) || IntegerSize(type) != 0) {
    if (IntegerSize(type) > size) return 0;
    WCHAR text[kNumberChars] = {};
    if (ReadIniText(context, descriptor, source, u"", text, kNumberChars) == 0) return 0;
    const int64_t value = ParseIniDecimal(text);
    if (IsBitType(type)) {
      WriteItemField(context, descriptor, CutToField(value, size) != 0 ? 1 : 0);
    } else {
      WriteItemField(context, descriptor, CutToField(value, IntegerSize(type)));
    }
    return 1;
  }
  if (size == 0) return 0;
  if (IsAnsiType(type) || IsWideType(type)) return ReadIniItemText(context, descriptor, source);
  if (IsRegSzType(type)) return ReadIniRegSzText(context, descriptor, source);
  return 0;  // byte strings have no text form
}

}  // namespace

int32_t ReadFieldFromIni(DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path,
                         const char* ini_section, uint32_t* resume) {
  return ReadFieldFromIniSource(context, descriptor, {ini_path, ini_section, resume, nullptr});
}

int32_t ReadFieldFromIni(DriverContext* context, ItemDescriptor* descriptor, IniReadPass& pass) {
  return ReadFieldFromIniSource(context, descriptor, {pass.path(), nullptr, nullptr, &pass});
}

uint32_t IniTextCapacity(const ItemDescriptor* descriptor) {
  if (descriptor == nullptr) return 0;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (IsAnsiType(type) || type == kTypeAnsiAsWide) return size;
  if (IsWideType(type) || IsRegSzType(type)) return size / 2;
  return 0;
}

namespace {

// The text a field is written as in an ini: a number in decimal (signed
// types with their sign, bits as 0 or 1), a text as it stands. False when
// the field has no text form or cannot be read.
bool FieldIniText(DriverContext* context, ItemDescriptor* descriptor, std::u16string* text) {
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return false;
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (IsBitType(type) || IntegerSize(type) != 0) {
    if (IntegerSize(type) > size) return false;
    const auto value = static_cast<uint32_t>(ReadItemField(context, descriptor));
    char number[24];
    switch (type) {
      case kTypeSigned8:
      case kTypeSigned16:
      case kTypeSigned32:
        std::snprintf(number, sizeof(number), "%d", static_cast<int32_t>(value));
        break;
      default:  // unsigned types, and bits as 0 or 1
        std::snprintf(number, sizeof(number), "%u", value);
        break;
    }
    text->assign(number, number + std::strlen(number));
    return true;
  }
  if (size == 0) return false;
  HeapBlock wide((size + 1) * sizeof(WCHAR));
  HeapBlock scratch(size + 1);
  if (!wide.ok() || !scratch.ok()) return false;
  if (IsAnsiType(type) || type == kTypeAnsiAsWide) {
    AnsiFieldToWide(field, size, wide.as<WCHAR>(), scratch.as<char>());
  } else if (IsWideType(type) || type == kTypeWideString || type == kTypeWideString2) {
    WideFieldToText(field, size, wide.as<WCHAR>());
  } else {
    return false;  // byte strings have no text form
  }
  text->assign(wide.as<WCHAR>());
  return true;
}

// The section a field is written in: its group name, else the printer's.
const WCHAR* FieldIniSection(DriverContext* context, const ItemDescriptor* descriptor) {
  return descriptor->group != nullptr ? descriptor->group : GetPrinterName(context);
}

}  // namespace

int32_t WriteFieldToIni(HANDLE /*printer*/, DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path,
                        IniSectionBuffer* section_buffer, uint32_t* write_offset) {
  if (descriptor == nullptr) return 0;
  if (!IsDriveQualifiedPath(ini_path) || !HasKey(descriptor)) return 1;
  std::u16string text;
  if (!FieldIniText(context, descriptor, &text)) return 0;
  if (section_buffer != nullptr) {
    uint32_t offset = 0;
    return AppendIniKeyValue(write_offset != nullptr ? write_offset : &offset, descriptor->key, text.c_str(),
                             section_buffer);
  }
  return WriteIniString(FieldIniSection(context, descriptor), descriptor->key, text.c_str(), ini_path) ? 1 : 0;
}

int32_t WriteFieldToIni(DriverContext* context, ItemDescriptor* descriptor, IniDocument& ini) {
  if (descriptor == nullptr) return 0;
  if (!HasKey(descriptor)) return 1;
  std::u16string text;
  if (!FieldIniText(context, descriptor, &text)) return 0;
  const WCHAR* section = FieldIniSection(context, descriptor);
  if (section == nullptr) return 0;
  ini.Write(section, descriptor->key, text);
  return 1;
}

int32_t WriteFieldToStore(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor, const WCHAR* ini_path) {
  if (descriptor == nullptr) return 0;
  if (descriptor->medium == kMediumIniKey) {
    const WCHAR* path = ini_path != nullptr ? ini_path : GetSettingsIniPath(context);
    return WriteFieldToIni(printer, context, descriptor, path, nullptr, nullptr);
  }
  if (descriptor->medium == kMediumPrinterData && SectionOf(descriptor->size_type) == kStorageClassDevice) {
    return WriteFieldToPrinterData(printer, context, descriptor);
  }
  return 1;
}

// ---------------------------------------------------------------- grouped values

namespace {

// Reads a field from where WriteFieldToStore keeps it as the descriptor is
// bound now: printer data for a class-2 item of medium 1, the settings ini
// for an item of medium 2. A group value is so read back from the store its
// first load wrote it to, whatever class its members have or a chapter-module
// pass rebound them to. 0 when the field has no store or nothing is stored.
int32_t ReadStoredField(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor) {
  switch (GetItemStoreLocation(descriptor)) {
    case StoreLocation::kPrinterData:
      return ReadFieldFromPrinterData(printer, context, descriptor, kLoadPassNormal, nullptr);
    case StoreLocation::kSettingsIni:
      return ReadFieldFromIni(context, descriptor, GetSettingsIniPath(context), nullptr, nullptr);
    case StoreLocation::kNone:
      break;
  }
  return 0;
}

}  // namespace

int32_t LoadGroupedFieldValue(HANDLE printer, DriverContext* context, ItemDescriptor* first,
                              int32_t /*storage_class*/, uint32_t type_code, const WCHAR* value_name,
                              ItemNumber first_item, ItemNumber last_item) {
  if (first == nullptr || context == nullptr) return 0;
  TemporaryBinding binding(first);
  binding.Bind(value_name, type_code);
  // The group is read from and written to the one store its binding names;
  // a group that has none is never stored, so its members are read each
  // time and nothing is written.
  const bool stored = GetItemStoreLocation(first) != StoreLocation::kNone;
  if (stored && ReadStoredField(printer, context, first) != 0) return 1;

  // No group value yet: take the members' older values, then store the
  // group so that it exists from now on.
  binding.Restore();
  for (uint32_t item = first_item; item <= last_item; ++item) {
    ItemDescriptor* member = FindItem(context, static_cast<ItemNumber>(item));
    if (member == nullptr || !HasKey(member)) continue;
    ReadStoredField(printer, context, member);
  }
  if (!stored) return 1;
  binding.Bind(value_name, type_code);
  WriteFieldToStore(printer, context, first, nullptr);
  return 1;
}

int32_t SaveGroupedFieldValue(HANDLE printer, DriverContext* context, ItemDescriptor* first, int32_t /*storage_class*/,
                              uint32_t type_code, const WCHAR* value_name) {
  if (first == nullptr || context == nullptr) return 0;
  TemporaryBinding binding(first);
  binding.Bind(value_name, type_code);
  return WriteFieldToStore(printer, context, first, nullptr);
}

int32_t ReadFieldByAltName(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor) {
  if (descriptor == nullptr || FieldName(descriptor) == nullptr) return 0;
  TemporaryBinding binding(descriptor);
  binding.BindKey(FieldName(descriptor));
  return ReadFieldFromPrinterData(printer, context, descriptor, kLoadPassNormal, nullptr);
}

int32_t WriteFieldByAltName(HANDLE printer, DriverContext* context, ItemDescriptor* descriptor) {
  if (descriptor == nullptr || FieldName(descriptor) == nullptr) return 0;
  TemporaryBinding binding(descriptor);
  binding.BindKey(FieldName(descriptor));
  return WriteFieldToPrinterData(printer, context, descriptor);
}

// ---------------------------------------------------------------- where items live

int32_t GetStorageClass(const ItemDescriptor* descriptor) {
  return descriptor != nullptr ? static_cast<int32_t>(SectionOf(descriptor->size_type)) : 0;
}

StoreLocation GetItemStoreLocation(const ItemDescriptor* descriptor) {
  if (descriptor == nullptr || !HasKey(descriptor)) return StoreLocation::kNone;
  if (descriptor->medium == kMediumIniKey) return StoreLocation::kSettingsIni;
  if (descriptor->medium == kMediumPrinterData && SectionOf(descriptor->size_type) == kStorageClassDevice) {
    return StoreLocation::kPrinterData;
  }
  return StoreLocation::kNone;
}

// ---------------------------------------------------------------- passes

namespace {

// Positions of the item table the load pass walks: from item 35, without
// the private header fields and the environment bytes (items 720-745).
constexpr int32_t kFirstLoadedPosition = 34;
constexpr int32_t kFirstHeaderPosition = 719;
constexpr int32_t kLastHeaderPosition = 744;

// Mode-word bits under which the settings-ini items are not loaded.
constexpr int32_t kModeSkipsIniItems = 0x3010000;

constexpr uint16_t kActionLockDataChanged = 312;

bool InRange(ItemNumber item, ItemNumber first, ItemNumber last) { return item >= first && item <= last; }

// Moves on whenever the chapter module binds an item to the settings ini:
// the positions a load pass acts on may then be more.
std::atomic<uint64_t> g_rebinds{0};

// The chapter module's choice for an item in its pass; false leaves the
// item out. A rebound item is kept in the settings ini under its field name
// from now on.
bool OfferToChapterModule(DriverContext* context, uint32_t event, int32_t pass, ItemDescriptor* descriptor) {
  PrinterDataFieldEventRecord record{pass, descriptor, kFieldAnswerNone};
  BroadcastEvent(context, event, &record);
  if (record.answer != kFieldAnswerRebind) return false;
  descriptor->key = FieldName(descriptor);
  descriptor->medium = kMediumIniKey;
  ++g_rebinds;
  return true;
}

// A class-2 field equal to its original-values copy (all bytes; the bit of
// a one-bit item).
bool IsUnchangedSinceLoad(DriverContext* context, const ItemDescriptor* descriptor) {
  if (IsBitType(TypeCodeOf(descriptor->size_type))) {
    return ReadItemField(context, descriptor) == ReadOriginalItemField(context, descriptor);
  }
  const uint8_t* now = GetItemFieldAddress(context, descriptor);
  const uint8_t* then = GetOriginalFieldAddress(context, descriptor);
  return now != nullptr && then != nullptr && std::memcmp(now, then, FieldSizeOf(descriptor->size_type)) == 0;
}

bool HasItemTable(DriverContext* context) {
  return context != nullptr && context->state != nullptr && context->items != nullptr && context->items->rows != nullptr;
}

// A context without a working DEVMODE (names, tables and paths only) has no
// field to load into or save from.
bool HasFields(DriverContext* context) { return context->devmode != nullptr; }

}  // namespace

namespace {

// The selection in force on this thread, for one context.
thread_local DriverContext* t_selection_context = nullptr;
thread_local StoredFieldSelection* t_selection = nullptr;

StoredFieldSelection* ActiveSelection(DriverContext* context) {
  return context != nullptr && context == t_selection_context ? t_selection : nullptr;
}

// The fields of the steps that set several items from one read.
constexpr ItemNumber kFirstPrnInfoItem = items::wdmPrnInfoFunc0;
constexpr ItemNumber kLastPrnInfoItem = items::wdmPrnInfoFuncSupport7;

constexpr DWORD kUserNameChars = 256;

// The user the calling thread runs as; empty when it cannot be told.
std::u16string CurrentUserName() {
  WCHAR name[kUserNameChars + 1] = {};
  DWORD size = kUserNameChars + 1;
  if (!GetUserNameW(name, &size)) return {};
  return std::u16string(name);
}

// StoredFieldBytes into `bytes`, reusing its storage.
void CopyFieldBytes(DriverContext* context, ItemNumber item, std::vector<uint8_t>* bytes) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) {
    bytes->clear();
    return;
  }
  if (IsBitType(TypeCodeOf(descriptor->size_type))) {
    const auto value = static_cast<uint32_t>(ReadItemField(context, descriptor));
    bytes->resize(sizeof value);
    std::memcpy(bytes->data(), &value, sizeof value);
    return;
  }
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) {
    bytes->clear();
    return;
  }
  bytes->assign(field, field + FieldSizeOf(descriptor->size_type));
}

// Whether the item's field holds exactly `bytes` (as StoredFieldBytes gives
// them).
bool FieldHolds(DriverContext* context, ItemNumber item, const std::vector<uint8_t>& bytes) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return bytes.empty();
  if (IsBitType(TypeCodeOf(descriptor->size_type))) {
    const auto value = static_cast<uint32_t>(ReadItemField(context, descriptor));
    return bytes.size() == sizeof value && std::memcmp(bytes.data(), &value, sizeof value) == 0;
  }
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return bytes.empty();
  return bytes.size() == FieldSizeOf(descriptor->size_type) && std::memcmp(bytes.data(), field, bytes.size()) == 0;
}

// Which stored fields one load pass reads under a selection, and what it
// records in the selection's view at its end.
//
// A field left alone gets what its read would have given it besides its
// value (which it holds already): the item is marked written when the read
// would have stored a value. To know that for the next pass, a field that
// is read is watched: its changed mark is cleared before the read and
// looked at after it (and put back when the read stored nothing).
class PassReads {
 public:
  PassReads(DriverContext* context, StoredFieldSelection* selection)
      : context_(context), selection_(selection), ini_writes_(IniWriteCount()) {}
  PassReads(const PassReads&) = delete;
  PassReads& operator=(const PassReads&) = delete;

  bool narrowed() const { return selection_ != nullptr && !selection_->read_all; }
  // Whether the view's user-function switches were read for the user the
  // thread runs as now.
  bool SameUser() const {
    return narrowed() && selection_->view != nullptr && selection_->view->user_name == CurrentUserName();
  }

  // Whether the pass reads the field of `item`; a field left alone is
  // marked as its read would have marked it.
  bool Reads(ItemNumber item) {
    if (selection_ == nullptr) return true;
    Ask(item);
    if (!Vouched(item)) return true;
    Touch(item);
    return false;
  }
  // Whether a step that sets items first..last from one read runs;
  // `same_source` is false when the step would read another source than
  // last time (its fields then cannot be vouched for).
  bool ReadsRange(ItemNumber first, ItemNumber last, bool same_source = true) {
    if (selection_ == nullptr) return true;
    bool all_vouched = same_source;
    for (uint32_t item = first; item <= last; ++item) {
      Ask(static_cast<ItemNumber>(item));
      if (!Vouched(static_cast<ItemNumber>(item))) all_vouched = false;
    }
    if (!all_vouched) return true;
    for (uint32_t item = first; item <= last; ++item) Touch(static_cast<ItemNumber>(item));
    return false;
  }

  // The positions of the item table whose items a load pass acts on (the
  // switch and lock ranges, the printer-data and settings-ini fields),
  // kept in the view for as long as the table and its bindings stay.
  const std::vector<int32_t>* LoadPositions(int32_t storage_class) {
    if (selection_ == nullptr || selection_->view == nullptr) return nullptr;
    if (storage_class != kStorageClassAll && (storage_class < 1 || storage_class > 3)) return nullptr;
    StoredFieldView& view = *selection_->view;
    const size_t slot = storage_class == kStorageClassAll ? 0 : static_cast<size_t>(storage_class);
    const ItemTable* table = context_->items;
    if (view.load_positions_table == table->rows && view.load_positions_count == table->count &&
        view.load_positions_rebinds == g_rebinds.load()) {
      return &view.load_positions[slot];
    }
    for (std::vector<int32_t>& positions : view.load_positions) positions.clear();
    for (int32_t position = kFirstLoadedPosition; position < table->count; ++position) {
      if (position >= kFirstHeaderPosition && position <= kLastHeaderPosition) continue;
      const ItemDescriptor& descriptor = table->rows[position];
      const ItemNumber item = ItemOf(&descriptor);
      const bool acted_on =
          InRange(item, items::wdmSpecial1, items::wdmSpecial16) ||
          InRange(item, items::wdmLock000Info, items::wdmLock015Info) ||
          InRange(item, items::wdmSpecial1Func0, items::wdmSpecial2Func7) ||
          InRange(item, items::wdmPrnInfoFunc0, items::wdmItem1303) || descriptor.medium == kMediumIniKey ||
          (SectionOf(descriptor.size_type) == kStorageClassDevice && descriptor.medium == kMediumPrinterData);
      if (!acted_on) continue;
      view.load_positions[0].push_back(position);
      const uint32_t item_class = SectionOf(descriptor.size_type);
      if (item_class >= 1 && item_class <= 3) view.load_positions[item_class].push_back(position);
    }
    view.load_positions_table = table->rows;
    view.load_positions_count = table->count;
    view.load_positions_rebinds = g_rebinds.load();
    return &view.load_positions[slot];
  }

  // Around a read of items first..last.
  void BeforeRead(ItemNumber first, ItemNumber last) {
    if (selection_ == nullptr) return;
    for (uint32_t item = first; item <= last; ++item) {
      ItemDescriptor* descriptor = FindItem(context_, static_cast<ItemNumber>(item));
      if (descriptor == nullptr) continue;
      watched_.push_back({static_cast<ItemNumber>(item), descriptor->state & kStateChangedMask});
      descriptor->state &= ~kStateChangedMask;
    }
  }
  void AfterRead() {
    for (const Watched& watched : watched_) {
      ItemDescriptor* descriptor = FindItem(context_, watched.item);
      const bool stored = (descriptor->state & kStateChangedMask) == kStateChanged;
      if (!stored) descriptor->state |= watched.changed_bits;
      read_.push_back({watched.item, stored});
    }
    watched_.clear();
  }

  // The view brought up to date: each item asked now holds what the store
  // gave it (or, left alone, what the view vouched for). An ini written
  // during the pass makes what was read before it uncertain: those entries
  // vouch for nothing.
  void Record(bool user_functions_read) {
    if (selection_ == nullptr || selection_->view == nullptr) return;
    StoredFieldView& view = *selection_->view;
    const bool steady = IniWriteCount() == ini_writes_;
    for (const ReadItem& read : read_) {
      StoredFieldEntry& entry = view.Entry(read.item);
      entry.written = false;
      entry.loads_into_field = read.stored;
    }
    for (const ItemNumber item : asked_) {
      StoredFieldEntry& entry = view.Entry(item);
      CopyFieldBytes(context_, item, &entry.bytes);
      entry.ini_writes = steady ? ini_writes_ : kStoredFieldStale;
    }
    if (user_functions_read) view.user_name = CurrentUserName();
  }

 private:
  struct Watched {
    ItemNumber item;
    uint64_t changed_bits;
  };
  struct ReadItem {
    ItemNumber item;
    bool stored;
  };

  void Ask(ItemNumber item) { asked_.push_back(item); }

  bool Vouched(ItemNumber item) const {
    if (selection_->read_all || selection_->view == nullptr) return false;
    if (std::binary_search(selection_->always.begin(), selection_->always.end(), item)) return false;
    const StoredFieldEntry* entry = selection_->view->Find(item);
    return entry != nullptr && entry->ini_writes == IniWriteCount() && FieldHolds(context_, item, entry->bytes);
  }

  void Touch(ItemNumber item) {
    const StoredFieldEntry* entry = selection_->view->Find(item);
    if (entry != nullptr && entry->loads_into_field) MarkItemFieldWritten(context_, FindItem(context_, item));
  }

  DriverContext* context_;
  StoredFieldSelection* selection_;
  uint64_t ini_writes_;
  std::vector<ItemNumber> asked_;
  std::vector<Watched> watched_;
  std::vector<ReadItem> read_;
};

// The load of LoadPrinterDataFields, its settings-ini keys read through
// `ini`.
int32_t LoadFieldsThrough(HANDLE printer, DriverContext* context, int32_t storage_class, int32_t pass,
                          void* remote_link, IniReadPass& ini) {
  if (!HasItemTable(context)) return 0;
  if (!HasFields(context)) return 1;
  ContextState* state = context->state;
  PassReads reads(context, ActiveSelection(context));
  // A full pass holds the mutex throughout; a narrowed one from its first
  // read of the store.
  std::optional<DriverMutexLock> hold;
  const auto lock = [&hold, context] {
    if (!hold) hold.emplace(context);
  };
  if (!reads.narrowed()) lock();
  const bool ini_items = state->kind != kContextDescriptionAndDevmode && (state->mode & kModeSkipsIniItems) == 0;
  const bool locks = IsFeatureGroupEnabled(context, 2, 0) != 0;
  const bool custom_media = CustomMediaApplies(context);
  ItemDescriptor* action_group = nullptr;
  bool user_functions = false;
  // The plain field reads of the walk below take the printer's values from
  // one enumeration; every other step that reaches the store or a module
  // gives it up first.
  std::optional<PrinterDataSnapshot> snapshot(std::in_place, printer);

  // One position of the item table: what the pass does for its item.
  const auto visit = [&](int32_t position) {
    ItemDescriptor* descriptor = &context->items->rows[position];
    if ((pass & kLoadPassChapter) != 0) {
      lock();
      snapshot->Drop();
      if (!OfferToChapterModule(context, kEventLoadFieldChoice, pass, descriptor)) return;
    }
    const auto item_class = static_cast<int32_t>(SectionOf(descriptor->size_type));
    if (storage_class != kStorageClassAll && item_class != storage_class) return;
    const ItemNumber item = ItemOf(descriptor);

    if (InRange(item, items::wdmSpecial1, items::wdmSpecial16)) {
      if (item_class == kStorageClassWork && HasModelFeature(item - items::wdmSpecial1) != 0) user_functions = true;
      return;
    }
    if (locks && InRange(item, items::wdmLock000Info, items::wdmLock015Info)) {
      // The lock-information items copy settings the context holds: no
      // read of the store.
      if (item == items::wdmLock000Info) {
        snapshot->Drop();
        DispatchModuleAction(context, kActionLockDataChanged);
      }
      return;
    }
    if (InRange(item, items::wdmSpecial1Func0, items::wdmSpecial2Func7)) {
      SetItemValue(context, item, HasModelFeature(item - items::wdmSpecial1Func0) != 0 ? 1 : 0);
      return;
    }
    if (InRange(item, items::wdmPrnInfoFunc0, items::wdmItem1303)) {
      if (item == items::wdmPrnInfoFunc0 && reads.ReadsRange(kFirstPrnInfoItem, kLastPrnInfoItem)) {
        lock();
        snapshot->Drop();
        reads.BeforeRead(kFirstPrnInfoItem, kLastPrnInfoItem);
        LoadPrnInfoFunctions(context);
        reads.AfterRead();
      }
      return;
    }
    if (item_class == kStorageClassDevice && descriptor->medium == kMediumPrinterData) {
      // Printer data is not followed by the view: always read.
      lock();
      if (const PrinterDataValue* group = locks ? FindPrinterDataGroupOf(item) : nullptr) {
        if (item == group->first_item) {
          snapshot->Drop();
          LoadGroupedFieldValue(printer, context, descriptor, item_class, group->group_type, group->name,
                                group->first_item, group->last_item);
        }
      } else if (custom_media && IsCustomMediaItem(item)) {
        if (item == items::wdmCustomMediaDataNum) {
          snapshot->Drop();
          LoadCustomMedia(printer, context);
        }
      } else {
        ReadFieldFromPrinterData(printer, context, descriptor, pass, remote_link);
      }
      return;
    }
    if (descriptor->medium != kMediumIniKey || !ini_items) return;
    if (item_class != kStorageClassDevice && InRange(item, items::tdmActionSecurity, items::tdmAction15)) {
      if (item == items::tdmActionSecurity) action_group = descriptor;
      return;
    }
    if (!reads.Reads(item)) return;
    lock();
    reads.BeforeRead(item, item);
    ReadFieldFromIni(context, descriptor, ini);
    reads.AfterRead();
  };
  // A narrowed pass (outside the chapter module's passes, which may bind
  // more items to the settings ini) visits only the positions a pass acts
  // on; a full one walks the whole table.
  const std::vector<int32_t>* positions =
      reads.narrowed() && (pass & kLoadPassChapter) == 0 ? reads.LoadPositions(storage_class) : nullptr;
  if (positions != nullptr) {
    for (const int32_t position : *positions) visit(position);
  } else {
    const int32_t count = context->items->count;
    for (int32_t position = kFirstLoadedPosition; position < count; ++position) {
      if (position >= kFirstHeaderPosition && position <= kLastHeaderPosition) continue;
      visit(position);
    }
  }
  snapshot.reset();

  if (action_group != nullptr && reads.ReadsRange(items::tdmActionSecurity, items::tdmAction15)) {
    if (const PrinterDataValue* group = FindGroupStartingAt(items::tdmActionSecurity)) {
      lock();
      reads.BeforeRead(items::tdmActionSecurity, items::tdmAction15);
      LoadGroupedFieldValue(printer, context, action_group, GetStorageClass(action_group), group->group_type,
                            group->name, group->first_item, group->last_item);
      reads.AfterRead();
    }
  }
  PrinterDataPassEventRecord done{storage_class, pass};
  BroadcastEvent(context, kEventPrinterDataLoaded, &done);
  if (locks && GetItemValue(context, items::tdmLock000InfoBitDefault) != 0) {
    lock();
    ReadLockDefaultData(printer, context);
  }
  // The switches come from the user's own section of the user-information
  // file when the file says so: another user reads another section.
  const bool user_functions_read =
      user_functions && reads.ReadsRange(items::wdmSpecial1, items::wdmSpecial16, reads.SameUser());
  if (user_functions_read) {
    lock();
    reads.BeforeRead(items::wdmSpecial1, items::wdmSpecial16);
    LoadUserFunctionSwitches(context);
    reads.AfterRead();
  }
  if (user_functions) LoadUserSettingsSwitch(context);
  reads.Record(user_functions_read);
  return 1;
}

}  // namespace

ScopedStoredFieldSelection::ScopedStoredFieldSelection(DriverContext* context, StoredFieldSelection* selection)
    : previous_context_(t_selection_context), previous_selection_(t_selection) {
  t_selection_context = context;
  t_selection = selection;
}

ScopedStoredFieldSelection::~ScopedStoredFieldSelection() {
  t_selection_context = previous_context_;
  t_selection = previous_selection_;
}

namespace {

// The host files the view's fields come from, the settings ini first: the
// settings-ini keys and the grouped action value, the printer information
// of the driver data ini, the user-function switches of the user-information
// file the driver data ini names. (Printer data is read by every load.) A
// path that cannot be mapped gives an empty host, which no witness vouches
// for.
std::vector<std::string> StoreFileHosts(DriverContext* context) {
  std::vector<std::string> hosts;
  const auto add = [&hosts](const WCHAR* windows_path) {
    std::string host;
    if (windows_path == nullptr || windows_path[0] == 0) return;
    if (!standin::MapWindowsPath(windows_path, host)) host.clear();
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) != hosts.end()) return;
    hosts.push_back(std::move(host));
  };
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  if (settings_ini == nullptr || settings_ini[0] == 0) {
    hosts.emplace_back();
  } else {
    add(settings_ini);
  }
  add(GetDriverDataFilePath(context));
  WCHAR data_ini[MAX_PATH] = {};
  BuildContextDriverDirPath(data_ini, MAX_PATH, context->model != nullptr ? context->model->driver_data_ini_name : u"",
                            context);
  add(data_ini);
  WCHAR info_file[MAX_PATH] = {};
  if (GetUserInformationFilePath(context, info_file, MAX_PATH)) add(info_file);
  return hosts;
}

}  // namespace

bool RenewStoreWitness(DriverContext* context, StoredFieldView* view) {
  if (context == nullptr || view == nullptr) return false;
  std::vector<standin::FileWitness>& files = view->store_files;
  bool unchanged = !files.empty();
  // The witnesses' watches are asked together: the change queue is read
  // once for all of them.
  const standin::QueueReadOnce once;
  for (standin::FileWitness& before : files) {
    standin::FileWitness now = standin::WitnessHostFile(before.host, &before);
    if (!standin::FileUnchanged(before, now)) {
      unchanged = false;
      break;
    }
    before = std::move(now);
  }
  if (unchanged) return true;
  files.clear();
  for (const std::string& host : StoreFileHosts(context)) files.push_back(standin::WitnessHostFile(host));
  for (StoredFieldEntry& entry : view->entries()) entry.ini_writes = kStoredFieldStale;
  view->user_name.clear();
  return false;
}

std::vector<uint8_t> StoredFieldBytes(DriverContext* context, ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return {};
  if (IsBitType(TypeCodeOf(descriptor->size_type))) {
    const auto value = static_cast<uint32_t>(ReadItemField(context, descriptor));
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
  }
  const uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return {};
  return std::vector<uint8_t>(field, field + FieldSizeOf(descriptor->size_type));
}

int32_t WriteViewedFieldToStore(HANDLE printer, DriverContext* context, ItemNumber item, StoredFieldView* view) {
  ItemDescriptor* descriptor = FindItem(context, item);
  StoredFieldEntry* entry = view != nullptr ? view->Find(item) : nullptr;
  const uint64_t before = IniWriteCount();
  const uint64_t own_before = IniWriteCountOfThisThread();
  std::vector<uint8_t> bytes = StoredFieldBytes(context, item);
  if (entry != nullptr && entry->written && entry->ini_writes == before && entry->bytes == bytes) return 1;
  // Whether the settings ini still holds what the view's witness found:
  // a change by another program since makes every field uncertain.
  standin::FileWitness* ini_witness = nullptr;
  if (view != nullptr && !view->store_files.empty()) {
    standin::FileWitness& kept = view->store_files.front();
    if (standin::FileUnchanged(kept, standin::WitnessHostFile(kept.host, &kept))) ini_witness = &kept;
  }
  const int32_t written = WriteFieldToStore(printer, context, descriptor, GetSettingsIniPath(context));
  if (view == nullptr || descriptor == nullptr || descriptor->medium != kMediumIniKey) return written;
  entry = &view->Entry(item);
  // The other entries stay current only when this write was the only ini
  // write since they were (no other thread wrote one meanwhile) and no other
  // program had written the file.
  const uint64_t after = IniWriteCount();
  const bool own_write_only =
      ini_witness != nullptr && written != 0 && after - before == IniWriteCountOfThisThread() - own_before;
  if (own_write_only) {
    *ini_witness = standin::WitnessHostFile(ini_witness->host);
  } else {
    view->store_files.clear();
  }
  for (StoredFieldEntry& other : view->entries()) {
    if (&other != entry && other.ini_writes == before) other.ini_writes = own_write_only ? after : kStoredFieldStale;
  }
  // A number read back from the key stores itself into the field; what a
  // text reads back is left to the next load to find out.
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  const bool number = IsBitType(type) || IntegerSize(type) != 0;
  entry->written = own_write_only && number;
  entry->loads_into_field = entry->written;
  entry->bytes = std::move(bytes);
  entry->ini_writes = entry->written ? after : kStoredFieldStale;
  return written;
}

int32_t LoadPrinterDataFields(HANDLE printer, DriverContext* context, int32_t storage_class, int32_t pass,
                              void* remote_link) {
  IniReadPass ini(GetSettingsIniPath(context));
  return LoadFieldsThrough(printer, context, storage_class, pass, remote_link, ini);
}

int32_t LoadPrinterDataClass(HANDLE printer, DriverContext* context, int32_t storage_class, int32_t pass) {
  return LoadPrinterDataFields(printer, context, storage_class, pass, nullptr);
}

int32_t LoadPrinterDataScope(HANDLE printer, int32_t scope, DriverContext* context) {
  switch (scope) {
    case -1:
      LoadPrinterDataFields(printer, context, kStorageClassAll, kLoadPassNormal, nullptr);
      LoadFontGroups(printer, context);
      break;
    case 1: {
      // Both classes read the settings ini through one pass.
      IniReadPass ini(GetSettingsIniPath(context));
      LoadFieldsThrough(printer, context, kStorageClassWork, kLoadPassNormal, nullptr, ini);
      LoadFieldsThrough(printer, context, kStorageClassDocument, kLoadPassNormal, nullptr, ini);
      break;
    }
    case 2:
      LoadPrinterDataFields(printer, context, kStorageClassDevice, kLoadPassNormal, nullptr);
      LoadFontGroups(printer, context);
      break;
    default:
      break;
  }
  return 1;
}

int32_t ReloadPrinterSettings(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  HANDLE printer = context->printer;
  LoadPrinterDataScope(printer, -1, context);
  if (GetItemValue(context, items::tdmServerClientMode) == 1 || !IsBidiIniFlagSet(context)) return 1;
  // The device data moves into printer data only once it has been loaded:
  // a failed load must not be followed by clearing the file.
  if (LoadBidiIniData(context) == 0) return 1;
  if (GetDriverDllKind() == DriverDllKind::kGraphics) return 1;  // it only reads the file
  if (ProbeBidiPrinterData(context)) {
    SavePrinterDataFields(printer, context, kStorageClassDevice, kSaveForce | kSaveModeDeviceQuery);
    ClearBidiIniSection(context);
  }
  return 1;
}

int32_t SavePrinterDataFields(HANDLE printer, DriverContext* context, int32_t storage_class, uint32_t save_flags) {
  if (!HasItemTable(context)) return 0;
  if (!HasFields(context)) return 1;
  ContextState* state = context->state;
  bool stored = true;  // every value written; a failure does not stop the others
  const bool force = (save_flags & kSaveForce) != 0;
  const bool marked_only = (save_flags & kSaveMarkedOnly) != 0;
  const uint32_t mode = save_flags & ~(kSaveForce | kSaveMarkedOnly);
  {
    DriverMutexLock hold(context);
    const WCHAR* ini_path = GetSettingsIniPath(context);
    const bool locks = IsFeatureGroupEnabled(context, 2, 0) != 0;
    const bool custom_media = CustomMediaApplies(context);
    const bool skip_unchanged = state->kind == kContextFull && storage_class == kStorageClassDevice &&
                                state->original_devmode != nullptr && !force;
    ItemDescriptor* action_group = nullptr;

    const int32_t count = context->items->count;
    for (int32_t position = 0; position < count; ++position) {
      ItemDescriptor* descriptor = &context->items->rows[position];
      const ItemNumber item = ItemOf(descriptor);
      if (mode == kSaveModeCustomFunctions && !InRange(item, items::wdmCustomFunc0, items::wdmCustomFunc31)) continue;
      if (marked_only && (descriptor->state & kStateChangedMask) == 0) continue;
      if (mode == kSaveModeDeviceQuery) {
        if (!IsUnlistedExtendedField(descriptor) && !IsCustomMediaField(context, descriptor)) continue;
        // The custom-media list is written whole below.
        if (custom_media && IsCustomMediaItem(item) && descriptor->medium != kMediumIniKey) continue;
      }
      if (mode == kSaveModeChapter && !OfferToChapterModule(context, kEventSaveFieldChoice, static_cast<int32_t>(mode),
                                                            descriptor)) {
        continue;
      }
      const auto item_class = static_cast<int32_t>(SectionOf(descriptor->size_type));
      if (item_class != storage_class || IsItemInIdList(2, item) != 0) continue;
      if (const PrinterDataValue* group = locks ? FindPrinterDataGroupOf(item) : nullptr) {
        if (item == group->first_item &&
            SaveGroupedFieldValue(printer, context, descriptor, item_class, group->group_type, group->name) == 0) {
          stored = false;
        }
        continue;
      }
      if ((item == items::tdmLogCodeUse || item == items::tdmLogCode) && IsRemotePrinter(context) != 0 &&
          GetItemValue(context, items::tdmServerLogCode) == 0) {
        continue;
      }
      if (skip_unchanged && IsUnchangedSinceLoad(context, descriptor)) continue;
      if (InRange(item, items::tdmActionSecurity, items::tdmAction15)) {
        if (item == items::tdmActionSecurity) action_group = descriptor;
        continue;
      }
      if (WriteFieldToStore(printer, context, descriptor, ini_path) == 0) stored = false;
    }

    if (action_group != nullptr) {
      if (const PrinterDataValue* group = FindGroupStartingAt(items::tdmActionSecurity)) {
        if (SaveGroupedFieldValue(printer, context, action_group, storage_class, group->group_type, group->name) == 0) {
          stored = false;
        }
      }
    }
    if (mode == kSaveModeDeviceQuery && custom_media) SaveCustomMedia(printer, context);
    PrinterDataPassEventRecord done{storage_class, static_cast<int32_t>(mode)};
    BroadcastEvent(context, kEventPrinterDataSaved, &done);
  }
  if (storage_class == kStorageClassWork && mode == kSaveModeNormal &&
      SavePrinterDataFields(printer, context, kStorageClassWork, kSaveModeChapter) == 0) {
    stored = false;
  }
  return stored ? 1 : 0;
}

int32_t SaveDocumentPrinterData(HANDLE printer, DriverContext* context) {
  const int32_t work = SavePrinterDataFields(printer, context, kStorageClassWork, kSaveModeNormal);
  const int32_t document = SavePrinterDataFields(printer, context, kStorageClassDocument, kSaveModeNormal);
  return work != 0 && document != 0 ? 1 : 0;
}

int32_t SaveDeviceSettingsData(HANDLE printer, DriverContext* context) {
  const int32_t fields = SavePrinterDataFields(printer, context, kStorageClassDevice, kSaveModeNormal);
  const int32_t fonts = SaveChangedFontGroups(printer, context);
  return fields != 0 && fonts != 0 ? 1 : 0;
}

int32_t SaveDevicePrinterData(HANDLE printer, DriverContext* context) {
  SavePrinterDataFields(printer, context, kStorageClassDevice, kSaveModeNormal);
  SaveFontTables(printer, context);
  return 1;
}
