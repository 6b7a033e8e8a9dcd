// The DEVMODE's defaults and the state of its merges: the merge flags and
// the plug-in state of a context's latest merge, the model's defaults of
// the items and fields, the environment bytes of fresh settings and the
// structural check of an incoming DEVMODE. The set-up from the printer and
// the merge itself read the store (store/devmode_setup).
#include "code64/common/devmode/devmode_defaults.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "code64/common/core/default_fonts.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/field_handlers.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/image_queries.h"
#include "item_numbers.h"

namespace {

constexpr uint32_t kDevmodeBytes = kOutwardDevmodeSize;
constexpr int32_t kPresetNoBase = 119;
constexpr int32_t kStoredListIdRow = 2;
constexpr int32_t kWorkSectionFirstRow = 745;
constexpr uint32_t kWorkSection = 3;
constexpr size_t kHeaderFieldsEnd = 72;  // the public header up to dmDriverExtra
constexpr uint8_t kEnvironmentCallSrcUserDefault = 1;
constexpr int32_t kLockFeatureGroup = 2;

// ---------------------------------------------------------------- merge state

struct MergeState {
  uint32_t flags = 0;
  bool watermark_enabled = false;
  bool watermark_installed = false;
};

// Kept per context beside its state block; an entry is reset whenever a
// context's DEVMODE is set up, so a context never sees the state of an
// earlier one at the same address. The table is an ordinary static so that
// unloading the DLL frees it.
std::mutex g_merge_state_lock;
std::unordered_map<const DriverContext*, MergeState>& MergeStates() {
  static std::unordered_map<const DriverContext*, MergeState> states;
  return states;
}

MergeState ReadMergeState(const DriverContext* context) {
  std::lock_guard<std::mutex> lock(g_merge_state_lock);
  auto found = MergeStates().find(context);
  return found != MergeStates().end() ? found->second : MergeState{};
}

template <typename Change>
void UpdateMergeState(const DriverContext* context, Change change) {
  if (context == nullptr) return;
  std::lock_guard<std::mutex> lock(g_merge_state_lock);
  change(MergeStates()[context]);
}


// The items an administrator lock holds, each beside the test of its lock.
// The constraint DLL's defaults leave these items as they are while their
// lock is on.
struct LockedItemRow {
  int (*is_locked)(DriverContext* context);
  ItemNumber item;
};
constexpr LockedItemRow kLockedItems[] = {
    {IsTrayLocked, items::dmDefaultSource},
    {IsMediaLocked, items::tdmMediaType},
    {IsNupKindLocked, items::tdmNUPPOSTKind},
    {IsDuplexLocked, items::tdmFuncSelectDuplex},
    {IsPrintTypeLocked, items::tdmLockPrnMethod},
    {IsResolutionLocked, items::tdmLockDstResolutionBoth},
    {IsColorLocked, items::dmColor},
    {IsColorLocked, items::tdmColor},
    {IsHeaderFooterLocked, items::tdmFuncSelectMargin},
};

// The locked items of the constraint DLL's defaults, read before any item
// (the lock bits included) is reset.
std::vector<ItemNumber> ItemsKeptByLocks(DriverContext* context) {
  std::vector<ItemNumber> kept;
  if (!IsConstraintBuild() || IsFeatureGroupEnabled(context, kLockFeatureGroup, 0) == 0) return kept;
  for (const LockedItemRow& row : kLockedItems) {
    if (row.is_locked(context) != 0) kept.push_back(row.item);
  }
  return kept;
}


ItemValue DefaultOf(DriverContext* context, ItemNumber item) {
  return static_cast<ItemValue>(static_cast<int64_t>(GetItemDefaultValue(item, context)));
}

}  // namespace

// ---------------------------------------------------------------- merge state

uint32_t GetMergeFlags(const DriverContext* context) { return ReadMergeState(context).flags; }

void SetMergeFlags(const DriverContext* context, uint32_t flags) {
  UpdateMergeState(context, [flags](MergeState& state) { state.flags = flags; });
}

void FreeMergeState(const DriverContext* context) {
  std::lock_guard<std::mutex> lock(g_merge_state_lock);
  MergeStates().erase(context);
}

void ResetMergeState(const DriverContext* context) {
  UpdateMergeState(context, [](MergeState& state) { state = MergeState{}; });
}

void SetWatermarkState(const DriverContext* context, bool enabled, bool installed) {
  UpdateMergeState(context, [&](MergeState& state) {
    state.watermark_enabled = enabled;
    state.watermark_installed = installed;
  });
}

bool IsWatermarkEnabledState(const DriverContext* context) { return ReadMergeState(context).watermark_enabled; }
bool IsWatermarkInstalledState(const DriverContext* context) { return ReadMergeState(context).watermark_installed; }


void SetDevmodeDefaults(DriverContext* context) {
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  if (devmode == nullptr) return;
  SetItemDefaults(context);
  SetDriverVersionItem(context);
  InitPublicFields(devmode, 1, context);
  FinishDevmodeDefaults(devmode, context);
  SetEnvironmentFlags(context);
  const auto language = static_cast<ItemValue>(GetLanguageFromHelpFileName(context));
  SetItemValue(context, items::tdmLanguageID, language);
  SetItemValue(context, items::tdmDspLanguageID, language);
}


void SetItemDefaults(DriverContext* context) {
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  if (devmode == nullptr || context->items == nullptr) return;
  const std::vector<ItemNumber> kept = ItemsKeptByLocks(context);
  WritePrivateHeader(devmode, context);
  // The texts below are looked up in the language module of the language
  // the defaults start with, which need not be installed: looked for once.
  const ResourceModuleMissScope once(context);
  for (int32_t row = 0; row < context->items->count; ++row) {
    ItemDescriptor* descriptor = &context->items->rows[row];
    const auto item = static_cast<ItemNumber>(descriptor->item);
    if (item == 0) continue;
    if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
    if (item == items::tdmPresetNo) {
      const int64_t preset = static_cast<int64_t>(GetItemDefaultValue(item, context)) - kPresetNoBase;
      SetItemValueByDescriptor(context, descriptor, static_cast<ItemValue>(preset));
      continue;
    }
    if (IsItemInIdList(kStoredListIdRow, item) != 0) continue;
    SetItemValueOrText(context, item, DefaultOf(context, item));
  }
  // The constraint DLL installs no help file of its own: the printer's
  // "HelpFileName" names the language there.
  const auto language = static_cast<ItemValue>(IsConstraintBuild() ? GetLanguageFromHelpFileName(context)
                                                                    : GetLanguageFromDriverHelpFile(context));
  SetItemValue(context, items::tdmLanguageID, language);
  SetItemValue(context, items::tdmDspLanguageID, language);
  WCHAR font[MAX_PATH] = {};
  GetDefaultFontName(context, font, MAX_PATH);
  SetItemTextByNumber(context, items::tdmHFFontName, font);
  SetItemTextByNumber(context, items::tdmCopyProtectFontName, font);
  SetAuthCharsets(context, 1 | 2);
  LoadDriverId(context);
  SetItemToAnsiCharset(context, items::tdmCharSet);
}

void SetWorkSectionDefaults(DriverContext* context) {
  if (GetContextDevmode(context) == nullptr || context->items == nullptr) return;
  // Every context build sets these texts up from the language module, in
  // the language the DEVMODE has so far: a module that is not installed is
  // looked for once for the whole run, not once per text.
  const ResourceModuleMissScope once(context);
  for (int32_t row = kWorkSectionFirstRow; row < context->items->count; ++row) {
    const ItemDescriptor& descriptor = context->items->rows[row];
    if (SectionOf(descriptor.size_type) != kWorkSection) continue;
    const auto item = static_cast<ItemNumber>(descriptor.item);
    SetItemValueOrText(context, item, DefaultOf(context, item));
  }
  SetDriverVersionItem(context);
}

void SetDriverVersionItem(DriverContext* context) {
  if (context == nullptr || context->model == nullptr || context->model->driver_version == nullptr) return;
  SetItemTextByNumber(context, items::wdmDriverVersion, context->model->driver_version);
}

void AdoptPrinterDevmode(DriverContext* context) {
  uint8_t* own = GetContextDevmode(context);
  if (own == nullptr || context->printer == nullptr) return;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(context->printer, 2));
  if (info == nullptr) return;
  const DEVMODEW* stored = info->pDevMode;
  const DEVMODEW* current = AsDevmode(own);
  // The spooler hands the stored DEVMODE in the same block; its sizes must
  // be exactly the context's before a byte past the public part is read.
  if (stored != nullptr && stored->dmSize != 0 && stored->dmDriverExtra != 0 && stored->dmDriverVersion != 0 &&
      stored->dmSize == current->dmSize && stored->dmDriverExtra == current->dmDriverExtra &&
      stored->dmDriverVersion == current->dmDriverVersion &&
      static_cast<uint32_t>(stored->dmSize) + stored->dmDriverExtra == kDevmodeBytes && IsDevmodeCurrent(stored)) {
    std::memcpy(own, stored, kDevmodeBytes);
  }
  HeapFree(GetProcessHeap(), 0, info);
}

void SetPluginInstallMarks(DriverContext* context) {
  SetVXInstalled(context, IsPluginInstalled(kPluginJobMerge, context) != 0 ? 1 : 0);
  SetPLInstalled(context, IsPluginInstalled(kPluginPreview, context) != 0 ? 1 : 0);
}

void SetEnvironmentFlags(DriverContext* context) {
  if (GetContextDevmode(context) == nullptr) return;
  SetCallSrc(context, kEnvironmentCallSrcUserDefault);
  SetOSKind(context, IsOsVersion5OrLater() != 0 ? 2 : 1);
  SetTSE(context, IsSharedEnvironmentCached(context->printer) != 0 ? 1 : 0);
  SetAdmin(context, IsAdminForContext(context) != 0 ? 1 : 0);
  SetBatchInst(context, 1);
  SetPrintLog(context, 0);
  SetBiDirect(context, 0);
  SetNoPermission(context, 0);
  SetPresentUIMode(context, GetItemValue(context, items::tdmUIModeChange) != 0 ? 1 : 0);
  SetBidiSupport(context, IsPrinterBidiEnabled(context) != 0 ? 1 : 0);
  SetServerClientMode(context, IsRemotePrinter(context) != 0 ? 1 : 0);
  SetUserCodeFIX(context, GetItemValue(context, items::tdmLogCodeUse) != 0 ? 1 : 0);
  SetUserCodeGet(context, 0);
  if (IsConstraintBuild()) {
    // Programs that negotiate settings run no job-merge or preview plug-in:
    // the constraint DLL never consults their install marks here.
    SetVXInstalled(context, 0);
    SetPLInstalled(context, 0);
  } else {
    SetPluginInstallMarks(context);
  }
  SetPropertyType(context, 0);
  SetUserCodeDLL(context, 0);
}

void ResetItemToDefault(DriverContext* context, ItemDescriptor* descriptor) {
  if (context == nullptr || descriptor == nullptr) return;
  SetItemValueByDescriptor(context, descriptor, DefaultOf(context, static_cast<ItemNumber>(descriptor->item)));
}


int32_t IsIncomingDevmodeSound(const DEVMODEW* devmode, size_t size) {
  if (devmode == nullptr) return 0;
  if (size != kIncomingSizeUnknown && size < kHeaderFieldsEnd) return 0;
  const uint32_t public_size = devmode->dmSize;
  const uint32_t extra = devmode->dmDriverExtra;
  if (public_size < kSmallestPublicDevmodeSize || public_size > kPublicDevmodeSize) return 0;
  // A private part of another size (another driver's, another release's) is
  // no reason to refuse the public fields: the merge reads only a private
  // part of this driver's size and replaces any other by the context's own.
  if (size != kIncomingSizeUnknown && public_size + extra > size) return 0;
  return 1;
}
