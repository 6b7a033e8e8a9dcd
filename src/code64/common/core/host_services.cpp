#include "code64/common/core/host_services.h"

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/store/registry_values.h"
#include "platform/win32.h"

namespace {

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

int32_t LanguageOfFileName(const WCHAR* file_name) {
  WCHAR code[3] = {};
  if (file_name == nullptr || !LanguageCodeBeforeExtension(file_name, code)) return kLanguageUs;
  return LanguageFromCode(code);
}

}  // namespace

int32_t LanguageFromCode(const WCHAR* code) {
  if (code == nullptr || code[0] == 0 || code[1] == 0) return kLanguageUs;
  for (const LanguageRow* row = GetLanguageTable(); row != nullptr && row->language != kLanguageTableEnd; ++row) {
    if (row->code != nullptr && Lower(row->code[0]) == Lower(code[0]) && Lower(row->code[1]) == Lower(code[1])) {
      return row->language;
    }
  }
  return kLanguageUs;
}

int32_t GetLanguageFromDriverHelpFile(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return kLanguageUs;
  auto* info = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(context->printer, 3));
  if (info == nullptr) return kLanguageUs;
  const int32_t language = LanguageOfFileName(info->pHelpFile);
  HeapFree(GetProcessHeap(), 0, info);
  return language;
}

int32_t GetLanguageFromHelpFileName(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return kLanguageUs;
  WCHAR name[MAX_PATH + 1] = {};
  if (!ReadPrinterHelpFileNameValue(name, MAX_PATH * sizeof(WCHAR), context->printer)) return kLanguageUs;
  return LanguageOfFileName(name);
}

// Completed by the plug-in host of the printer-interface DLL; until then no
// watermark plug-in is listed or found.
int32_t IsWatermarkPluginEnabled(DriverContext* /*context*/) { return 0; }
int32_t FindWatermarkPluginPath(DriverContext* /*context*/, char* /*path*/) { return 0; }
// Completed by the UI-control plug-in host; until then no plug-in answers.
void ProbeUiControlPlugins(DriverContext* /*context*/) {}

// Completed by the one-time preset refresh of the printer-interface DLL;
// until then the stored presets are left as they are.
void RefreshPresetsOnce(DriverContext* /*context*/, int32_t /*mode*/) {}

int32_t RefreshUserCodeProvider(DriverContext* /*context*/) { return 0; }
int32_t LoadUserCodeSettings(DriverContext* /*context*/) { return 1; }
