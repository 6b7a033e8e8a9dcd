#include "code64/common/core/paths.h"

#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_copy.h"

const WCHAR* GetModelName(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return nullptr;
  ContextState& state = *context->state;
  if (state.model_name[0] == 0) {
    if (void* block = GetPrinterBuffer(context->printer, 2)) {
      CachePrinterInfo(static_cast<const PRINTER_INFO_2W*>(block), context);
      HeapFree(GetProcessHeap(), 0, block);
    }
  }
  if (state.model_name[0] == 0 && context->model != nullptr)
    CopyTextTerminated(state.model_name, kModelNameChars + 1, context->model->fallback_model_name);
  return state.model_name;
}

bool LanguageCodeBeforeExtension(const WCHAR* file_name, WCHAR code[3]) {
  if (file_name == nullptr) return false;
  size_t length = 0;
  size_t dot = SIZE_MAX;
  size_t name_start = 0;
  for (; file_name[length] != 0; ++length) {
    if (file_name[length] == u'\\') name_start = length + 1, dot = SIZE_MAX;
    if (file_name[length] == u'.') dot = length;
  }
  if (dot == SIZE_MAX || dot < name_start + 2) return false;
  code[0] = file_name[dot - 2];
  code[1] = file_name[dot - 1];
  code[2] = 0;
  return true;
}

namespace {

bool HelpCodeFromDriver(DriverContext* context, WCHAR code[3]) {
  auto* info = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(context->printer, 3));
  if (info == nullptr) return false;
  bool found = LanguageCodeBeforeExtension(info->pHelpFile, code);
  HeapFree(GetProcessHeap(), 0, info);
  return found;
}

bool HelpCodeFromPrinterData(DriverContext* context, WCHAR code[3]) {
  WCHAR name[MAX_PATH] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(context->printer, const_cast<LPWSTR>(u"HelpFileName"), &type, reinterpret_cast<BYTE*>(name),
                      sizeof(name) - sizeof(WCHAR), &needed) != ERROR_SUCCESS)
    return false;
  return LanguageCodeBeforeExtension(name, code);
}

}  // namespace

const WCHAR* GetHelpLanguageCode(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return nullptr;
  ContextState& state = *context->state;
  if (state.help_language_code[0] == 0) {
    WCHAR code[3] = {};
    bool found = context->printer != nullptr && (state.kind == kContextDescriptionAndDevmode
                                                     ? HelpCodeFromDriver(context, code)
                                                     : HelpCodeFromPrinterData(context, code));
    CopyTextTerminated(state.help_language_code, kLanguageCodeChars + 1, found ? code : u"us");
  }
  return state.help_language_code;
}
