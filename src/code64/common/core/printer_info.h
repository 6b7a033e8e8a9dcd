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

// mask AND the printer's Attributes, fetched and cached on first use (0
// when the query fails).
DWORD TestPrinterAttributes(DWORD mask, DriverContext* context);
// PRINTER_ATTRIBUTE_ENABLE_BIDI of the printer's Attributes.
DWORD IsPrinterBidiEnabled(DriverContext* context);

// 1 when the context's printer is reached through a print server; the
// answer is cached in the context.
int32_t IsRemotePrinter(DriverContext* context);
// 1 when pServerName of the printer's PRINTER_INFO_2 is set; 0 when the
// query fails.
int32_t QueryRemotePrinter(HANDLE printer);
int32_t IsRemotePrinterHandle(HANDLE printer);
// The negation of IsRemotePrinterHandle: a failed query counts as local.
int32_t IsLocalPrinterHandle(HANDLE printer);
int32_t IsRemotePrinterInfo(const PRINTER_INFO_2W* info);

// 1 when the printer data "ClientName" reads and is not empty (a value too
// long for its 520 bytes counts as present).
int32_t HasPrinterClientName(HANDLE printer);

// 1 when a local printer's name differs from the name recorded in printer
// data "TQDXPrinterName" (or none is recorded); 0 without information, for
// a remote printer, or when the printer data "ClientName" is set.
int32_t HasPrinterNameChanged(HANDLE printer, const PRINTER_INFO_2W* info);
