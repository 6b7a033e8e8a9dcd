/*
 * Brings the watermark plug-in's page into a property sheet and lets the plug-in go again.
 * LoadTbuiPlugin asks the registry for the DLL and loads it, then AddWatermarkPage works down a
 * chain: exports, interface table, instance, page, sheet. Each handle goes into the
 * WatermarkPluginHost inside the context's state as soon as it is obtained, so UnloadTbuiPlugin
 * can undo a chain that stopped at any step. The two flags in the host also steer the release, so
 * they must describe the module being held.
 */
#include "code64/ui64/entry/plugins.h"

#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/plugin_registry.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"
#include "platform/user/property_sheets.h"
#include "platform/win32.h"

namespace {

WatermarkPluginHost* HostOf(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? &context->state->watermark_plugin : nullptr;
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
  // Gives null when the DLL lacks the export. The signature is the caller's claim alone, since
  // GetProcAddress cannot check it.
  return standin::ProcAs<Function>(GetProcAddress(module, name));
}

// The plug-in builds its page from the request and hands it to the sheet;
// false when any step fails (the caller then releases the plug-in).
bool AddWatermarkPage(DriverContext* context, WatermarkPluginHost& host) {
  // The plug-in serves only the models of the model list.
  if (FindModelEntry(context, GetModelName(context)) == nullptr) return false;
  host.get_interface = Export<TbuiGetInterfaceFn>(host.module, kTbuiGetInterfaceName);
  host.dispose_interface = Export<TbuiDisposeInterfaceFn>(host.module, kTbuiDisposeInterfaceName);
  if (host.get_interface == nullptr || host.dispose_interface == nullptr) return false;
  TbuiInterface* table = nullptr;
  if (host.get_interface(kPluginInterfaceVersion, &table) != 0 || table == nullptr) return false;
  host.table = table;
  if (table->create_instance == nullptr || table->create_page == nullptr) return false;
  // Starts as null because success is judged by this pointer alone: a call that stores nothing
  // counts as a failure.
  void* instance = nullptr;
  table->create_instance(&instance);
  if (instance == nullptr) return false;
  host.instance = instance;

  const TbuiPageRequest request = BuildTbuiPageRequest(context);
  HPROPSHEETPAGE page = nullptr;
  if (table->create_page(&request, &page, instance) != 0 || page == nullptr) return false;
  const SheetCall& sheet = context->state->sheet;
  if (sheet.com_prop_sheet == nullptr ||
      sheet.com_prop_sheet(sheet.com_prop_sheet_handle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page),
                           0) == 0) {
    // A page no sheet took is the caller's to free.
    DestroyPropertySheetPage(page);
    // The page is destroyed before this return because the caller then frees the module, and the
    // page may still refer to code inside it.
    return false;
  }
  return true;
}

}  // namespace

TbuiPageRequest BuildTbuiPageRequest(DriverContext* context) {
  TbuiPageRequest request{};
  request.size = sizeof(TbuiPageRequest);
  request.printer_name = GetPrinterName(context);
  request.may_change = GetItemValue(context, items::tdmNoPermission) == 0 ? 1 : 0;
  const uint8_t* devmode = GetContextDevmode(context);
  // Only the lowest bit of the machine type counts, and a context without a DEVMODE is reported as
  // not colour.
  request.colour = devmode != nullptr && (GetDevmodeMachineType(AsDevmode(devmode)) & 1) != 0 ? 1 : 0;
  request.authentication_mode = static_cast<uint32_t>(GetItemValue(context, items::tdmPrnFuncAuthenticationMode));
  // The model list of this build carries no identification words: all
  // three go out as 0.
  request.request_kind = kTbuiRequestKind;
  request.request_level = kTbuiRequestLevel;
  return request;
}

int32_t LoadTbuiPlugin(DriverContext* context) {
  WatermarkPluginHost* host = HostOf(context);
  if (host == nullptr) return 0;
  // A plug-in still held from an earlier page goes first.
  UnloadTbuiPlugin(context);

  char path[MAX_PATH] = {};
  // Both flags may change only after the old plug-in is gone: UnloadTbuiPlugin does nothing when
  // either is 0, so a printer switched to disabled would otherwise keep the old DLL loaded.
  host->enabled = IsWatermarkPluginEnabled(context) != 0 ? 1 : 0;
  host->found = FindWatermarkPluginPath(context, path) != 0 ? 1 : 0;
  if (host->enabled != 0 && host->found != 0) {
    // Cleared before loading so that, if AddWatermarkPage stops halfway, the release finds null
    // for each step that was not reached.
    host->module = nullptr;
    host->get_interface = nullptr;
    host->dispose_interface = nullptr;
    host->table = nullptr;
    host->instance = nullptr;
    WCHAR wide[MAX_PATH] = {};
    ConvertAnsiToWide(wide, path, MAX_PATH);
    host->module = LoadLibraryW(wide);
    if (host->module != nullptr && AddWatermarkPage(context, *host)) return 1;
  }
  UnloadTbuiPlugin(context);
  return 0;
}

void UnloadTbuiPlugin(DriverContext* context) {
  WatermarkPluginHost* host = HostOf(context);
  if (host == nullptr || host->enabled == 0 || host->found == 0 || host->module == nullptr) return;
  // Released in reverse order of creation: the instance needs the table's function, and both need
  // the module's code, so FreeLibrary comes last.
  if (host->table != nullptr) {
    if (host->instance != nullptr && host->table->release_instance != nullptr) {
      host->table->release_instance(host->instance);
    }
    host->instance = nullptr;
    if (host->dispose_interface != nullptr) host->dispose_interface(host->table);
    host->table = nullptr;
  }
  FreeLibrary(host->module);
  host->module = nullptr;
  host->get_interface = nullptr;
  host->dispose_interface = nullptr;
  host->instance = nullptr;
}
