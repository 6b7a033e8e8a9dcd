// The security-watermark plug-in stand-in: instances and a property-sheet
// page for the printer-properties sheet (see plugin_standins.h).
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/modules/plugins/plugin_interfaces.h"
#include "platform/modules/plugins/plugin_standins.h"
#include "platform/modules/standin_config.h"
#include "platform/user/dialog_template.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace {

using tqdx_plugins::kWatermarkModule;

// The longest printer name looked at, in characters.
constexpr size_t kMaxPrinterChars = 1024;

struct Instance {
  std::u16string printer;
};

HMODULE g_self = nullptr;
std::mutex g_lock;
std::unordered_set<Instance*>& Instances() {
  static std::unordered_set<Instance*> instances;
  return instances;
}

void WriteText(const char16_t* name, const std::u16string& text) {
  standin_config::WriteText(kWatermarkModule, name, text);
}

void Record(const std::u16string& call) { standin_config::RecordCall(kWatermarkModule, call); }

void AddToCount(const char16_t* name, int delta) { standin_config::AddToCount(kWatermarkModule, name, delta); }

std::u16string Decimal(DWORD value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

bool IsLive(Instance* instance) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Instances().count(instance) != 0;
}

// The page's dialog: a caption, the switch of the security watermark and
// the printer's name. Kept for the life of the module, since pages point at
// it.
const std::vector<BYTE>& PageTemplate() {
  static const std::vector<BYTE> bytes =
      standin::ui::DialogTemplateBuilder(WS_CHILD | DS_CONTROL, 0, 0, 252, 218, u"Security Watermark")
          .Control(0x82, u"Security watermark for the documents of this printer", static_cast<DWORD>(-1),
                   WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 7, 238, 10)
          .Control(0x80, u"Print a security watermark", tqdx_plugins::kWatermarkPageCheckId,
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 24, 238, 10)
          .Control(0x82, u"", tqdx_plugins::kWatermarkPagePrinterId, WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 41, 238, 10)
          .Extended();
  return bytes;
}

INT_PTR CALLBACK PageProcedure(HWND window, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      Record(u"page-init");
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
      auto* instance = page != nullptr ? reinterpret_cast<Instance*>(page->lParam) : nullptr;
      if (instance != nullptr && IsLive(instance)) {
        SetDlgItemTextW(window, tqdx_plugins::kWatermarkPagePrinterId, instance->printer.c_str());
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header != nullptr && header->code == PSN_APPLY) {
        Record(u"page-apply");
        SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

DWORD CreateInstance(void** instance) {
  Record(u"instance");
  if (instance == nullptr) return ERROR_INVALID_PARAMETER;
  *instance = nullptr;
  if (standin_config::ReadDword(kWatermarkModule, u"NoInstance", 0) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  auto* created = new Instance();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Instances().insert(created);
  }
  AddToCount(u"LiveInstances", 1);
  *instance = created;
  return 0;
}

DWORD ReleaseInstance(void* instance) {
  Record(u"release");
  auto* found = static_cast<Instance*>(instance);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (found == nullptr || Instances().erase(found) == 0) return ERROR_INVALID_HANDLE;
  }
  delete found;
  AddToCount(u"LiveInstances", -1);
  return 0;
}

DWORD CreatePage(const TbuiPageRequest* request, HPROPSHEETPAGE* page, void* instance) {
  Record(u"page");
  if (page == nullptr) return ERROR_INVALID_PARAMETER;
  *page = nullptr;
  auto* owner = static_cast<Instance*>(instance);
  if (request == nullptr || !IsLive(owner)) return ERROR_INVALID_PARAMETER;
  // What the driver asked with, the pointer left out.
  TbuiPageRequest recorded = *request;
  recorded.printer_name = nullptr;
  standin_config::WriteValue(kWatermarkModule, u"Request", REG_BINARY, &recorded, sizeof(recorded));
  std::u16string printer;
  if (request->printer_name != nullptr) {
    for (size_t i = 0; i < kMaxPrinterChars && request->printer_name[i] != 0; ++i) printer += request->printer_name[i];
  }
  WriteText(u"RequestPrinter", printer);
  owner->printer = printer;

  const DWORD status = standin_config::ReadDword(kWatermarkModule, u"CreatePageStatus", 0);
  if (status != 0) return status;
  PROPSHEETPAGEW description{};
  description.dwSize = sizeof(description);
  description.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  description.hInstance = reinterpret_cast<HINSTANCE>(g_self);
  description.pResource = reinterpret_cast<const DLGTEMPLATE*>(PageTemplate().data());
  description.pszTitle = u"Security Watermark";
  description.pfnDlgProc = &PageProcedure;
  description.lParam = reinterpret_cast<LPARAM>(owner);
  *page = CreatePropertySheetPageW(&description);
  return *page != nullptr ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

TbuiInterface g_table = {nullptr, &CreateInstance, &ReleaseInstance, &CreatePage};

}  // namespace

STANDIN_EXPORT DWORD TBUIGetInterface(DWORD version, TbuiInterface** table) {
  Record(u"get:" + Decimal(version));
  if (table == nullptr) return ERROR_INVALID_PARAMETER;
  *table = nullptr;
  const DWORD status = standin_config::ReadDword(kWatermarkModule, u"GetInterfaceStatus", 0);
  if (status != 0) return status;
  if (version != kPluginInterfaceVersion) return ERROR_INVALID_FUNCTION;
  *table = &g_table;
  AddToCount(u"LiveTables", 1);
  return 0;
}

STANDIN_EXPORT DWORD TBUIDisposeInterface(TbuiInterface* table) {
  Record(u"dispose");
  if (table != &g_table) return ERROR_INVALID_PARAMETER;
  AddToCount(u"LiveTables", -1);
  return 0;
}

STANDIN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) g_self = reinterpret_cast<HMODULE>(instance);
  return TRUE;
}
