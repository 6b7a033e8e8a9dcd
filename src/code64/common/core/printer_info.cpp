#include "code64/common/core/printer_info.h"

#include "code64/common/core/text_copy.h"

namespace {

// A block of this size holds the printer and driver records of the
// shipped models (the printer's with its DEVMODE) whole.
constexpr DWORD kFirstFetchBytes = 4096;

// The record `fetch` gives, in a zero-filled process-heap block the caller
// frees. The record is asked for straight away into a block of
// kFirstFetchBytes, and sized first only when it does not fit: one call to
// the spooler instead of two for a record of the usual size.
template <typename Fetch>
void* FetchBlock(Fetch fetch) {
  DWORD needed = 0;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kFirstFetchBytes);
  if (block == nullptr) return nullptr;
  if (fetch(static_cast<BYTE*>(block), kFirstFetchBytes, &needed)) return block;
  const DWORD error = GetLastError();
  HeapFree(GetProcessHeap(), 0, block);
  if (error != ERROR_INSUFFICIENT_BUFFER || needed <= kFirstFetchBytes) return nullptr;
  block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed);
  if (block == nullptr) return nullptr;
  DWORD again = 0;
  if (!fetch(static_cast<BYTE*>(block), needed, &again)) {
    HeapFree(GetProcessHeap(), 0, block);
    return nullptr;
  }
  return block;
}

constexpr DWORD kRecordedNameChars = 261;

// 1 when the printer data "ClientName" is present and not empty.
bool PrinterHasClientName(HANDLE printer) {
  WCHAR name[MAX_PATH + 1] = {};
  DWORD type = 0;
  DWORD needed = 0;
  DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ClientName"), &type, reinterpret_cast<BYTE*>(name),
                                 sizeof(name) - sizeof(WCHAR), &needed);
  // A name too long for the buffer is present and not empty.
  return status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && needed >= sizeof(WCHAR) && name[0] != 0);
}

// The printer data "TQDXPrinterName", read into 522 bytes (261 characters);
// a longer value fails to read. The driver's registration values
// (ReadPrinterNameValue) take this over.
bool ReadRecordedPrinterName(HANDLE printer, WCHAR (&name)[kRecordedNameChars]) {
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"TQDXPrinterName"), &type, reinterpret_cast<BYTE*>(name),
                      sizeof(name), &needed) != ERROR_SUCCESS)
    return false;
  name[kRecordedNameChars - 1] = 0;  // a value without its NUL stays inside the buffer
  return true;
}

}  // namespace

int32_t HasPrinterClientName(HANDLE printer) { return PrinterHasClientName(printer) ? 1 : 0; }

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

DWORD TestPrinterAttributes(DWORD mask, DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  ContextState& state = *context->state;
  if (!state.attributes_cached) {
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(context->printer, 2));
    state.attributes = info != nullptr ? info->Attributes : 0;
    state.attributes_cached = 1;
    if (info != nullptr) HeapFree(GetProcessHeap(), 0, info);
  }
  return mask & state.attributes;
}

DWORD IsPrinterBidiEnabled(DriverContext* context) {
  return TestPrinterAttributes(PRINTER_ATTRIBUTE_ENABLE_BIDI, context);
}

int32_t IsRemotePrinterInfo(const PRINTER_INFO_2W* info) {
  return info != nullptr && info->pServerName != nullptr && info->pServerName[0] != 0 ? 1 : 0;
}

int32_t QueryRemotePrinter(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return 0;
  int32_t remote = IsRemotePrinterInfo(info);
  HeapFree(GetProcessHeap(), 0, info);
  return remote;
}

int32_t IsRemotePrinterHandle(HANDLE printer) { return QueryRemotePrinter(printer); }

int32_t IsLocalPrinterHandle(HANDLE printer) { return IsRemotePrinterHandle(printer) ? 0 : 1; }

int32_t IsRemotePrinter(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  ContextState& state = *context->state;
  if (state.remote_flag == 0) state.remote_flag = QueryRemotePrinter(context->printer) ? 1 : 2;
  return state.remote_flag == 1 ? 1 : 0;
}

int32_t HasPrinterNameChanged(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (info == nullptr || IsRemotePrinterInfo(info) || PrinterHasClientName(printer)) return 0;
  WCHAR recorded[kRecordedNameChars] = {};
  if (!ReadRecordedPrinterName(printer, recorded)) return 1;
  return lstrcmpiW(recorded, info->pPrinterName) != 0 ? 1 : 0;
}
