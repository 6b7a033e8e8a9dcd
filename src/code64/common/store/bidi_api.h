// The function table of the bidirectional-communication manager DLL
// ("qo4lnk64.dll" in the driver directory): its entry
// "OrvexInitializeBidiApiV2W" fills the eight slots of a table the driver
// passes. Each query fills a table of its own, so concurrent queries of one
// process never share one.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Opens a connection to the printer; opened when the result is non-zero and
// `ok` is non-zero.
using OpenBidiPrinterFn = int32_t (*)(const WCHAR* printer_name, HANDLE* connection, int32_t* ok);
using CloseBidiPrinterFn = void (*)(HANDLE connection);
// Opens a query; non-zero = open (a zero result with the last error
// ERROR_SEM_IS_SET also counts as open). `value` is not read.
using OpenBidiQueryFn = int32_t (*)(HANDLE connection, HANDLE* query, uint32_t flags, uintptr_t* value);
// Opens a class query; as OpenBidiQueryFn.
using OpenBidiClassQueryFn = int32_t (*)(HANDLE connection, HANDLE* class_query, uint16_t class_id, uint32_t one);
// The device's model name into `buffer` (`chars` UTF-16 characters);
// non-zero = delivered.
using GetBidiModelNameFn = int32_t (*)(HANDLE connection, uint32_t reserved, WCHAR* buffer, uint32_t chars);
using BidiUnusedFn = void (*)();
// With a null buffer and size 0 only `needed` is filled; with a buffer the
// number of 32-bit entries delivered (lists), non-zero for a delivered blob.
using GetBidiItemFn = int32_t (*)(HANDLE query, uint32_t code, void* buffer, uint32_t size, uint32_t* needed);
// Non-zero = delivered; a size request answering 0 with the last error
// ERROR_ACCESS_DENIED counts as a success.
using GetBidiClassItemFn = int32_t (*)(HANDLE class_query, uint16_t class_id, uint32_t code, void* buffer,
                                       uint32_t size, uint32_t* needed);

struct BidiApiTable {
  uint64_t reserved;  // filled or left by the manager; not read
  OpenBidiPrinterFn open_printer;
  CloseBidiPrinterFn close_printer;
  OpenBidiQueryFn open_query;
  OpenBidiClassQueryFn open_class_query;
  GetBidiModelNameFn get_model_name;
  BidiUnusedFn unused;
  GetBidiItemFn get_item;
  GetBidiClassItemFn get_class_item;
};

// "OrvexInitializeBidiApiV2W": fills the table; non-zero on success.
using InitializeBidiApiFn = int32_t (*)(BidiApiTable* table);
// "PMGetWinPrnAddr": the printer's network address as 8-bit text.
using GetWinPrinterAddressFn = int32_t (*)(const char* printer_name, uint32_t reserved, uint32_t size, char* buffer,
                                           uint32_t reserved2);

inline constexpr char kBidiInitializeEntry[] = "OrvexInitializeBidiApiV2W";
inline constexpr char kBidiAddressEntry[] = "PMGetWinPrnAddr";
inline constexpr char16_t kBidiManagerName[] = u"qo4lnk64.dll";
inline constexpr char16_t kBidiManagerName9x[] = u"qolink32.dll";
// The class of the class items the full query asks.
inline constexpr uint16_t kBidiItemClass = 15;
