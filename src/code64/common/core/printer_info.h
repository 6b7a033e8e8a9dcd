// Printer and driver information from the spooler, fetched with the
// two-call size pattern, and the context's cache of it.
#pragma once

#include "code64/common/core/driver_context.h"

// Heap blocks (HeapFree them) with GetPrinterW / GetPrinterDriverW of the
// level, or null: the size is asked with an empty buffer first and the
// fetch proceeds only when that fails with ERROR_INSUFFICIENT_BUFFER.
void* GetPrinterBuffer(HANDLE printer, DWORD level);
void* GetDriverBuffer(HANDLE printer, DWORD level);

// Fills the context's empty cache fields from PRINTER_INFO_2: remote flag,
// printer name, model name, Attributes.
void CachePrinterInfo(const PRINTER_INFO_2W* info, DriverContext* context);
