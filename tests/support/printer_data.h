// Printer data of a printer as the tests set it up and read it back
// through the spooler: texts, numbers of up to four bytes (a value written
// as REG_DWORD or REG_BINARY, as the driver itself writes some of them),
// and their removal.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/win32.h"

namespace tqdx::test {

// What PrinterDataText answers for a value that cannot be read.
inline constexpr char16_t kPrinterDataAbsent[] = u"<absent>";

inline std::u16string PrinterDataText(HANDLE printer, const char16_t* name) {
  WCHAR value[600] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value),
                      sizeof(value) - sizeof(WCHAR), &needed) != ERROR_SUCCESS) {
    return kPrinterDataAbsent;
  }
  return value;
}
inline void SetPrinterDataText(HANDLE printer, const char16_t* name, const std::u16string& text) {
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            static_cast<DWORD>(ERROR_SUCCESS));
}

// A number's first four bytes (a shorter value zero-extended), and its type
// when asked; none when the value cannot be read.
inline std::optional<DWORD> PrinterDataNumber(HANDLE printer, const char16_t* name, DWORD* type_out = nullptr) {
  BYTE value[8] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, value, sizeof value, &needed) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type_out != nullptr) *type_out = type;
  DWORD number = 0;
  std::memcpy(&number, value, needed < sizeof number ? needed : sizeof number);
  return number;
}
inline void SetPrinterDataNumber(HANDLE printer, const char16_t* name, DWORD value, DWORD type = REG_DWORD) {
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, reinterpret_cast<LPBYTE>(&value), sizeof value),
            static_cast<DWORD>(ERROR_SUCCESS));
}

inline void DeletePrinterData(HANDLE printer, const char16_t* name) {
  DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
}

}  // namespace tqdx::test
