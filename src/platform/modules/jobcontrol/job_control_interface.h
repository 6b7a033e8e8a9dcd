// The interface of the job-control plug-in ("OVRJC64.DLL"), as its exports
// JCGetInterface (version, out table) and JCDisposeInterface (table) give
// it: the table of job values (version 517) and the transform service for
// passwords (version 642). Shared by the driver, which calls it, and the
// project's stand-in of the plug-in, which serves it.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

inline constexpr char16_t kJobControlModule[] = u"OVRJC64.DLL";
inline constexpr DWORD kJobControlVersion = 517;
inline constexpr DWORD kJobTransformVersion = 642;

// Results of the slots besides 0 (success).
inline constexpr DWORD kJobValueTooSmall = 0x20000001;  // also: item or version not supported
inline constexpr DWORD kJobNoValue = 13;

// Value kind of a UTF-16 text ended by a zero character.
inline constexpr DWORD kJobValueText = 1;
// Transform modes.
inline constexpr DWORD kTransformModePlain = 1;
inline constexpr DWORD kTransformModeSecure = 2;
inline constexpr DWORD kTransformModeProtect = 4;
// Set-parameter kind of the two authentication texts (user name, key).
inline constexpr DWORD kTransformAuthenticationTexts = 256;

// The table of job values (version 517), in slot order; each slot answers
// 0 on success. `connection` is what Open gave.
struct JobControlInterface {
  DWORD (*open)(const char16_t* printer_name, HANDLE* connection);
  DWORD (*close)(HANDLE connection);
  DWORD (*get_value)(HANDLE connection, DWORD code, DWORD kind, void* buffer, DWORD size, DWORD* needed);
  DWORD (*set_value)(HANDLE connection, DWORD code, DWORD kind, const void* data, DWORD size);
  DWORD (*delete_value)(HANDLE connection, DWORD code);
  DWORD (*set_parameter)(HANDLE connection, DWORD kind, const void* record);
  DWORD (*switch_mode)(HANDLE connection, DWORD entered, DWORD left);
  DWORD (*get_value_ex)(HANDLE connection, DWORD code, DWORD kind, DWORD value_size, void* buffer, DWORD size,
                        DWORD* needed);
  DWORD (*query_item)(HANDLE connection, DWORD code, DWORD* flags);
};

// The transform service (version 642), in slot order; each slot answers 0
// on success. A transform with no output buffer only tells the length.
struct JobTransformInterface {
  DWORD (*open)(DWORD mode, HANDLE* handle);
  DWORD (*close)(HANDLE handle);
  DWORD (*set_parameter)(HANDLE handle, DWORD kind, const char16_t* const* texts, DWORD size);
  DWORD (*transform)(HANDLE handle, const uint8_t* input, DWORD input_length, uint8_t* output, DWORD output_size,
                     DWORD* output_length);
};

using JobControlGetInterface = DWORD (*)(DWORD version, void** table);
using JobControlDisposeInterface = DWORD (*)(void* table);
