// The functions of a remote-configuration DLL of the printer package
// ("ZXBIDISS.dll" or "ROZIZIDU.dll" of the system directory) as the driver
// calls them. Every function answers 0 for success and any other value for
// failure, except ZXGetServerType, whose answer's low byte is the server's
// type. Sizes are 32-bit. The printer name is the local queue name in
// UTF-16; every other text is 8-bit text of the ANSI code page, and the
// server name is the server printer's name in that form.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Buffer sizes the driver hands over, in bytes.
inline constexpr DWORD kRemoteServerNameBytes = 520;  // 260 UTF-16 characters
inline constexpr DWORD kRemoteServerInfoBytes = 512;
inline constexpr DWORD kRemoteConnectionInfoBytes = 512;

// Server types: a client of a configuration server, the configuration
// server itself, and a server whose information is to be cleared (the
// driver clears it as a client's and then goes no further).
inline constexpr uint8_t kRemoteServerClient = 17;
inline constexpr uint8_t kRemoteServerHost = 18;
inline constexpr uint8_t kRemoteServerCleared = 19;

// The printer-data key every printer-data request names.
inline constexpr char kRemotePrinterDataKey[] = "PrinterDriverData";
// The export of the printer-interface DLL that ZXSetDevmode is pointed at.
inline constexpr WCHAR kRemoteSetDevmodeFunction[] = u"DrvConvertDevMode";

using ZXRegFileGetSizeFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* source, DWORD one,
                                     const char* server_name, DWORD* size);
// Never called; exported all the same.
using ZXRegFileGetDataFn = DWORD (*)();
using ZXGetPrinterDataFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* server_name, const char* key,
                                     const char* value_name, DWORD size, BYTE* buffer);
using ZXGetPrinterDataSizeFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* server_name,
                                         const char* key, const char* value_name, DWORD* size);
using ZXDevmodeFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* server_name, DWORD size,
                              BYTE* devmode);
using ZXDevmodeSizeFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* server_name, DWORD* size);
using ZXSetDevmodeFn = DWORD (*)(DWORD server_type, const WCHAR* printer_name, const WCHAR* interface_dll_path,
                                 const WCHAR* function_name, DWORD zero1, DWORD zero2);
// Never called; exported all the same.
using ZXSaveDevmodeClearFn = DWORD (*)();
using ZXGetDataFileFn = DWORD (*)(HANDLE connection, DWORD server_type, const char* source, const char* destination,
                                  DWORD zero1, DWORD zero2, DWORD size);
using ZXPrintConfigDisConnectFn = DWORD (*)(HANDLE connection, BYTE* connection_info, DWORD server_type);
using ZXPrintConfigConnectFn = DWORD (*)(DWORD server_type, HANDLE* connection, BYTE* connection_info);
using ZXPrintConfigConnectExFn = DWORD (*)(DWORD server_type, HANDLE* connection, BYTE* connection_info,
                                           BYTE* server_info, DWORD* spare);
using ZXSaveInformationClearFn = DWORD (*)(const WCHAR* printer_name, DWORD server_type);
using ZXClientOSTypeFn = DWORD (*)(HANDLE connection, DWORD server_type, OSVERSIONINFOW* version);
// The printer name, the sizes of the two buffers (kRemoteServerNameBytes,
// kRemoteServerInfoBytes), the server-name buffer (UTF-16) and the
// server-information buffer.
using ZXGetServerTypeFn = DWORD (*)(const WCHAR* printer_name, DWORD name_bytes, DWORD info_bytes, WCHAR* server_name,
                                    BYTE* server_info);

// The export names in the order of the link record's function slots.
inline constexpr const char* kRemoteConfigFunctionNames[] = {
    "ZXRegFileGetSize",        "ZXRegFileGetData",       "ZXGetPrinterData", "ZXGetPrinterDataSize",
    "ZXDevmode",               "ZXDevmodeSize",          "ZXSetDevmode",     "ZXSaveDevmodeClear",
    "ZXGetDataFile",           "ZXPrintConfigDisConnect", "ZXPrintConfigConnect", "ZXPrintConfigConnectEx",
    "ZXSaveInformationClear",  "ZXClientOSType",         "ZXGetServerType"};
inline constexpr int kRemoteConfigFunctionCount = 15;
static_assert(sizeof(kRemoteConfigFunctionNames) / sizeof(kRemoteConfigFunctionNames[0]) ==
              kRemoteConfigFunctionCount);
