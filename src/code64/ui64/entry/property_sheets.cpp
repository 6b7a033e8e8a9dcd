#include "code64/ui64/entry/property_sheets.h"

#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "platform/kernel/modules.h"

namespace {

LONG NotSupported(LONG answer) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return answer;
}

}  // namespace

LONG DrvDocumentPropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam) {
  // Seam: the document sheet comes with the property-sheet engine.
  if (info != nullptr) return NotSupported(-1);
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lparam);
  if (header == nullptr) return -1;
  if (header->fMode == 0 || header->pdmOut == nullptr) return DocumentPropertiesNoUi(header, nullptr, false);
  EntryGate gate(header->hPrinter);
  if (!gate.passed()) return -1;
  return DocumentPropertiesNoUi(header, gate.info(), gate.name_changed());
}

// Seam: the device sheet comes with the property-sheet engine.
LONG DrvDevicePropertySheetsBody(PPROPSHEETUI_INFO /*info*/, LPARAM /*lparam*/) { return NotSupported(-1); }

// Seam: the printer properties open the device sheet, which comes with the
// property-sheet engine.
BOOL PrinterPropertiesBody(HWND /*window*/, HANDLE /*printer*/) { return NotSupported(FALSE); }

LONG CallCommonPropertySheetUI(HWND window, PFNPROPSHEETUI entry, LPARAM lparam, DWORD* result) {
  HMODULE module = LoadLibraryW(u"compstui.dll");
  if (module == nullptr) return -1;
  using Function = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, DWORD*);
  auto function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, "CommonPropertySheetUIW")));
  LONG answer = -1;
  if (function != nullptr) answer = function(window, entry, lparam, result);
  FreeLibrary(module);
  return answer;
}
