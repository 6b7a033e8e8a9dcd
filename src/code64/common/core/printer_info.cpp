#include "code64/common/core/printer_info.h"

#include "code64/common/core/text_copy.h"

namespace {

template <typename Fetch>
void* FetchBlock(Fetch fetch) {
  DWORD needed = 0;
  if (fetch(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed);
  if (block == nullptr) return nullptr;
  DWORD again = 0;
  if (!fetch(static_cast<BYTE*>(block), needed, &again)) {
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  return block;
}

}  // namespace

void* GetPrinterBuffer(HANDLE printer, DWORD level) {
  return FetchBlock([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(printer, level, buffer, size, needed) != FALSE;
  });
}

void* GetDriverBuffer(HANDLE printer, DWORD level) {
  return FetchBlock([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed) != FALSE;
  });
}

void CachePrinterInfo(const PRINTER_INFO_2W* info, DriverContext* context) {
  if (info == nullptr || context == nullptr || context->state == nullptr) return;
  ContextState& state = *context->state;
  if (state.remote_flag == 0) state.remote_flag = (info->pServerName != nullptr && info->pServerName[0] != 0) ? 1 : 2;
  if (state.printer_name[0] == 0 && info->pPrinterName != nullptr)
    CopyTextTerminated(state.printer_name, kStatePathChars, info->pPrinterName);
  // A driver name longer than the model-name field is cut there; the model
  // names of the model list are far shorter.
  if (state.model_name[0] == 0 && info->pDriverName != nullptr)
    CopyTextTerminated(state.model_name, kModelNameChars + 1, info->pDriverName);
  if (!state.attributes_cached) {
    state.attributes = info->Attributes;
    state.attributes_cached = 1;
  }
}
