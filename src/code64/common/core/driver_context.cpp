#include "code64/common/core/driver_context.h"

#include <cstring>
#include <functional>

#include "code64/common/core/api_session.h"
#include "code64/common/core/condition_stack.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/context_setup_steps.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/core/devmode_sizes.h"

namespace {

const ModelListRow kModelList[] = {
    {u"TQDX Office 4500", nullptr, 1}, {u"TQDX Office 3500", nullptr, 0}, {u"TQDX Office 5500", nullptr, 0},
    {u"TQDX Office 6500", nullptr, 0}, {u"TQDX Office 7500C", nullptr, 0}, {u"TQDX Office 8500", nullptr, 0},
};

const ModelBlock kModelBlock = {
    u"tqdxcfg.ini", u"US", u"tqdxcfg2.ini", u"QVINST.INI", 3022, 10204, 6600, 20408,
    static_cast<int16_t>(sizeof(kModelList) / sizeof(kModelList[0])), kModelList, kModelFlagHtmlHelp, u"7.82",
    u"tqdxres.DLL", u"QX710d64.dll", 1, 90, 600, 999,
};

// How many PrinterInitInProgress guards this thread holds.
thread_local int t_printer_init_depth = 0;

template <typename T>
T* HeapNew(size_t count = 1) {
  return static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T) * count));
}

void HeapDelete(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// The property-sheet engine's resources live as long as the context: its
// brushes, the context-help menu and its two buffers.
void FreeSheetEngineState(SheetEngineState& engine) {
  for (HBRUSH& brush : {std::ref(engine.button_face_brush), std::ref(engine.white_brush)}) {
    if (brush != nullptr) DeleteObject(brush);
    brush = nullptr;
  }
  if (engine.context_menu != nullptr) DestroyMenu(engine.context_menu);
  engine.context_menu = nullptr;
  HeapDelete(engine.chapter_table);
  engine.chapter_table = nullptr;
  HeapDelete(engine.saved_devmode);
  engine.saved_devmode = nullptr;
  HeapDelete(engine.preset_settings);
  engine.preset_settings = nullptr;
  // A preview buffer or a handed-over picture still held when the context
  // ends (a drawing cut short) goes with it.
  PreviewState& preview = engine.preview;
  if (preview.buffer_dc != nullptr) {
    if (preview.buffer_previous != nullptr) SelectObject(preview.buffer_dc, preview.buffer_previous);
    DeleteDC(preview.buffer_dc);
  }
  if (preview.buffer_bitmap != nullptr) DeleteObject(preview.buffer_bitmap);
  if (preview.handed_bitmap != nullptr) DeleteObject(preview.handed_bitmap);
  preview = PreviewState{};
}

// Frees everything a context owns; safe on a partly built context, whose
// missing parts are null.
void FreeContextParts(DriverContext* context) {
  ContextState* state = context->state;
  // The modules hear that the context goes (event 2) while it is still
  // whole: they may read its items, DEVMODE and history in their answer.
  // Only then are their rows and the context's parts freed.
  if (state != nullptr) FreeExtensionCallbacks(context);
  if (state != nullptr) {
    FreeOriginalDevmodeLists(context);
    HeapDelete(state->original_devmode);
    HeapDelete(state->default_section_devmode);
    state->original_devmode = nullptr;
    state->default_section_devmode = nullptr;
  }
  // The context's references to its font lists are always dropped, whatever
  // the release kind: lists are reference-counted, so another holder keeps
  // its own.
  FreeFontTables(context);
  // Every kind of DLL loads the resource modules on a context's first
  // string, so every kind frees them with it.
  FreeResourceModules(context);
  FreeConditionStack(context);

  if (ItemTable* items = context->items) {
    if (items->rows != nullptr) {
      // The side blocks of all descriptors are one allocation, owned through
      // the first row.
      HeapDelete(items->rows[0].side);
      HeapDelete(items->rows);
    }
    HeapDelete(items);
  }
  if (PageTable* pages = context->pages; pages != nullptr && pages != GetModelTemplate()->pages) {
    if (pages->pages != nullptr) {
      for (int i = 0; i < pages->count; ++i) HeapDelete(pages->pages[i].items);
      HeapDelete(pages->pages);
    }
    HeapDelete(pages);
  }
  HeapDelete(context->model);
  HeapDelete(context->devmode);

  if (state != nullptr) {
    FreeSheetEngineState(state->engine);
    for (uint8_t*& entry : state->history) {
      HeapDelete(entry);
      entry = nullptr;
    }
    FreeHistoryFontTable(context);
    HeapDelete(state);
  }
  HeapDelete(context);
}

bool CopyItemTable(DriverContext* context) {
  const ItemTable* source = GetTemplateItemTable();
  auto* table = HeapNew<ItemTable>();
  if (table == nullptr) return false;
  context->items = table;
  table->rows = HeapNew<ItemDescriptor>(static_cast<size_t>(source->count));
  auto* sides = HeapNew<ItemSideBlock>(static_cast<size_t>(source->count));
  if (table->rows == nullptr || sides == nullptr) {
    HeapDelete(sides);
    return false;
  }
  table->count = source->count;
  std::memcpy(table->rows, source->rows, sizeof(ItemDescriptor) * static_cast<size_t>(source->count));
  for (int i = 0; i < source->count; ++i) {
    sides[i] = *source->rows[i].side;
    ItemDescriptor& row = table->rows[i];
    row.state &= kStateFromEntryMask;
    row.events = 0;
    row.side = &sides[i];
  }
  return true;
}

bool CopyPageTable(DriverContext* context) {
  const PageTable* source = GetModelTemplate()->pages;
  if (GetDriverDllKind() == DriverDllKind::kGraphics) {
    context->pages = const_cast<PageTable*>(source);  // shared, never touched
    return true;
  }
  auto* table = HeapNew<PageTable>();
  if (table == nullptr) return false;
  context->pages = table;
  if (source->count <= 0) return true;
  table->pages = HeapNew<PageDescriptor>(static_cast<size_t>(source->count));
  if (table->pages == nullptr) return false;
  table->count = source->count;
  for (int i = 0; i < source->count; ++i) {
    PageDescriptor& page = table->pages[i];
    page = source->pages[i];
    page.items = nullptr;
    if (source->pages[i].item_count > 0) {
      page.items = HeapNew<DialogItem>(static_cast<size_t>(page.item_count));
      if (page.items == nullptr) return false;
      std::memcpy(page.items, source->pages[i].items, sizeof(DialogItem) * static_cast<size_t>(page.item_count));
    }
  }
  return true;
}

// Steps 5-16 of creation; false leaves a partly built context for the caller
// to free whole.
bool BuildContext(DriverContext* context, uint16_t flags, int32_t mode, const PRINTER_INFO_2W* info) {
  const uint16_t kind = flags & kContextKindMask;
  if (!CopyItemTable(context) || !CopyPageTable(context)) return false;
  context->model = HeapNew<ModelBlock>();
  if (context->model == nullptr) return false;
  *context->model = *GetModelTemplate()->model;

  context->state = HeapNew<ContextState>();
  if (context->state == nullptr) return false;
  ContextState& state = *context->state;
  CachePrinterInfo(info, context);
  for (uint8_t*& entry : state.history) {
    entry = HeapNew<uint8_t>(kPrivateDevmodeSize);
    if (entry == nullptr) return false;
  }
  state.use_mutex = (flags & kContextNoMutex) ? 0 : 1;
  state.test_administrator = (flags & kContextAssumeAdministrator) ? 0 : 1;
  state.kind = kind;
  state.creation_flags = flags;
  state.mode = mode;

  if (kind == kContextFull || kind == kContextDescriptionAndDevmode || kind == kContextDefaultsOnly)
    GetModelName(context);
  if (const ModelListRow* entry = FindModelEntry(context, state.model_name)) state.model_entry_flags = entry->flags;
  // The constraint DLL has no help to show: its contexts take their UI
  // language from tdmLanguageID once the DEVMODE exists (below), never from
  // the name of a help file.
  const bool constraint = IsConstraintBuild();
  if (!constraint) GetHelpLanguageCode(context);
  state.original_devmode = HeapNew<uint8_t>(kPrivateDevmodeSize);
  state.default_section_devmode = HeapNew<uint8_t>(kPrivateDevmodeSize);
  if (state.original_devmode == nullptr || state.default_section_devmode == nullptr) return false;
  if (!LoadExtensionCallbacks(context)) return false;

  if (kind > kContextDefaultsOnly) return true;  // names, tables and paths only
  if (!LoadContextDescription(context)) return false;
  if (AllocConditionStack(context) != 0) return false;
  if (!SetUpContextDevmode(context, flags)) return false;
  if (constraint) GetContextLanguageCode(context);
  if (kind == kContextFull && GetDriverDllKind() == DriverDllKind::kInterface) RunFirstUseInstallerStep(context);
  SnapshotOriginalDevmode(context);
  return true;
}

}  // namespace

const ModelBlock* GetStaticModelBlock() { return &kModelBlock; }

const DriverContext* GetModelTemplate() {
  static const DriverContext kTemplate = {
      nullptr,
      nullptr,
      const_cast<ItemTable*>(GetTemplateItemTable()),
      const_cast<PageTable*>(GetStaticPageTable()),
      GetSymbolTable(),
      GetEnumNameTable(0),
      GetEnumNameTable(1),
      GetMessageNameTable(),
      const_cast<ModelBlock*>(&kModelBlock),
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &kTemplate;
}

PrinterInitInProgress::PrinterInitInProgress() { ++t_printer_init_depth; }
PrinterInitInProgress::~PrinterInitInProgress() { --t_printer_init_depth; }
bool IsPrinterInitInProgress() { return t_printer_init_depth > 0; }

WCHAR* AllocPrinterName(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return nullptr;
  WCHAR* copy = nullptr;
  if (info->pPrinterName != nullptr) {
    size_t length = 0;
    while (info->pPrinterName[length] != 0) ++length;
    copy = HeapNew<WCHAR>(length + 1);
    if (copy != nullptr) std::memcpy(copy, info->pPrinterName, length * sizeof(WCHAR));
  }
  HeapDelete(info);
  return copy;
}

const ModelListRow* FindModelEntry(DriverContext* context, const WCHAR* model_name) {
  if (context == nullptr || context->model == nullptr || model_name == nullptr) return nullptr;
  for (int i = 0; i < context->model->model_count; ++i) {
    const WCHAR* name = context->model->models[i].name;
    size_t k = 0;
    while (name[k] != 0 && name[k] == model_name[k]) ++k;
    if (name[k] == 0 && model_name[k] == 0) return &context->model->models[i];
  }
  return nullptr;
}

void SnapshotOriginalDevmode(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr || context->state == nullptr ||
      context->state->original_devmode == nullptr)
    return;
  std::memcpy(context->state->original_devmode, context->devmode, kPrivateDevmodeSize);
  // The copy holds its own references to the font lists it names.
  HoldBufferFontLists(context, context->state->original_devmode);
}

void FreeOriginalDevmodeLists(DriverContext* context) {
  if (context->state != nullptr && context->state->original_devmode != nullptr)
    ReleaseBufferFontLists(context, context->state->original_devmode);
}

DriverContext* CreateDriverContext(HANDLE printer, HANDLE caller, void* /*reserved*/, uint16_t flags, int32_t mode,
                                   int32_t fmode, const PRINTER_INFO_2W* printer_info) {
  if (IsPrinterInitInProgress()) mode |= kModeConversionRunning;
  void* fetched = nullptr;
  if (printer_info == nullptr && printer != nullptr) {
    fetched = GetPrinterBuffer(printer, 2);
    printer_info = static_cast<const PRINTER_INFO_2W*>(fetched);
  }
  if (mode & kModeRequestedRefresh) mode = (mode & ~kModeRequestedRefresh) | kModeRefresh;

  DriverContext* context = FindCachedContext(printer, caller, flags, mode, fmode, printer_info);
  if (context != nullptr) {
    // A parked context serves this request now: it works through this
    // request's handles, never the earlier caller's (which may be closed by
    // now, and differ whenever flag 0x1000 let another handle match).
    context->printer = printer;
    context->caller = caller;
  } else {
    context = HeapNew<DriverContext>();
    if (context != nullptr) {
      *context = *GetModelTemplate();
      context->printer = printer;
      context->caller = caller;
      context->items = nullptr;
      context->pages = nullptr;
      context->model = nullptr;
      if (!BuildContext(context, flags, mode, printer_info)) {
        // Never hand out a half-built context.
        FreeContextParts(context);
        context = nullptr;
      }
    }
  }
  HeapDelete(fetched);
  return context;
}

DriverContext* CreateFullContext(HANDLE printer, HANDLE caller, void* reserved, int32_t mode) {
  return CreateDriverContext(printer, caller, reserved, kContextFull, mode, 0, nullptr);
}

DriverContext* CreateContextOfKind(HANDLE printer, HANDLE caller, void* reserved, uint16_t flags, int32_t mode) {
  return CreateDriverContext(printer, caller, reserved, flags, mode, 0, nullptr);
}

DriverContext* CreateFullContextFromInfo(HANDLE printer, HANDLE caller, void* reserved, int32_t mode,
                                         const PRINTER_INFO_2W* printer_info) {
  return CreateDriverContext(printer, caller, reserved, kContextFull, mode, 0, printer_info);
}

DriverContext* CreateFullContextFromInfoEx(HANDLE printer, HANDLE caller, void* reserved, int32_t mode,
                                           int32_t fmode, const PRINTER_INFO_2W* printer_info) {
  return CreateDriverContext(printer, caller, reserved, kContextFull, mode, fmode, printer_info);
}

void DestroyDriverContext(DriverContext* context, uint16_t release_kind) {
  if (context == nullptr) return;
  if (release_kind == kReleasePark || release_kind == kReleaseParkDeviceCapabilities) {
    DriverContext* evicted = nullptr;
    switch (ParkContext(context, release_kind, &evicted)) {
      case ParkResult::kParkedInEmptySlot:
        return;
      case ParkResult::kParkedEvicting:
        context = evicted;
        break;
      case ParkResult::kNotParked:
        break;
    }
  }
  FreeContextParts(context);
}

void ReleaseDriverContext(DriverContext* context) { DestroyDriverContext(context, kReleasePark); }

void ReleaseDriverContextAs(DriverContext* context, uint16_t release_kind) {
  DestroyDriverContext(context, release_kind);
}

ApiSessionBlock* GetApiSession(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return nullptr;
  return context->state->api_session;
}
