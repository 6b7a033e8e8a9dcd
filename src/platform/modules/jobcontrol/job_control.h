// The job-control plug-in stand-in ("OVRJC64.DLL" of the driver directory).
//
// It keeps job values (user code, owner, passwords, user id, document name,
// authentication data, billing code, ...) by job-item code and offers a
// transform service for passwords. Its exports:
//   JCGetInterface (version, out table) -> 0: version 517 gives the table of
//     job values, version 642 the transform service; any other version, or
//     one switched off, answers 0x20000001.
//   JCDisposeInterface (table) -> 0, or ERROR_INVALID_PARAMETER for a table
//     it did not give.
//
// Its answers come from HKLM "SOFTWARE\TQDX StandIn\OVRJC64":
//   subkey "PrinterValues": each printer's own job values, one REG_SZ per
//     printer and job-item code, named "<printer>,<code>" with the code in
//     decimal ("1" user code, "2" owner, "3" job password, "4" user id,
//     "5" document name, "8" stored password, "9" authentication user name,
//     "10" authentication password, "11" network key, "16" billing code,
//     ...); SetValue writes the connection's printer's value, DeleteValue
//     marks it deleted (a REG_NONE value), so what one printer's installer
//     or user set never shows on another printer;
//   subkey "Values": the values set for every printer, named by the code in
//     decimal; a printer without its own value (and not deleted) reads these.
//   "Interfaces"      (REG_DWORD, default 3): bit 0 grants 517, bit 1 642
//   "OpenStatus"      (REG_DWORD, default 0): what Open answers
//   "TransformStatus" (REG_DWORD, default 0): what every transform answers
//   "Capabilities"    (REG_DWORD, default 0): the word of GetValueEx
//   "HostileSize"     (REG_DWORD, default 0): a test switch; when set, a
//     text value it holds is said to take this many bytes, and a read fills
//     every byte it is given with the value's characters repeated, leaving
//     out the final zero
//   "HoldMutex"       (REG_SZ, default none): a test switch; when set, Open
//     waits, after recording the call, until it can own the mutex of that
//     name and releases it again, so a caller stays inside the plug-in for
//     as long as another thread holds that mutex (a mutex that does not
//     exist keeps no one waiting)
// and it records, under the same key, what it was asked, never a value:
//   "GetInterfaceCalls", "OpenCalls", "CloseCalls", "DisposeCalls"
//   (REG_DWORD counts), "LiveTables" and "LiveConnections" (REG_DWORD:
//   given and not given back), "LastPrinter" (REG_SZ), and, in order and
//   comma-separated (REG_SZ): "ReadCodes" (the codes whose value was read),
//   "Writes" (code:kind:size of each value set), "DeletedCodes",
//   "Languages" (primary:sub-language of each language record) and
//   "TransformModes" (the modes of the transform handles opened).
//
// The transform service works on 8-bit text, one byte out per byte in; only
// bytes 0x21 to 0x7E change, rotated within that range:
//   mode 4 reverses the bytes;
//   mode 1 rotates the byte at position i by (i mod 7) + 1;
//   mode 2 rotates every byte by 1 + (the sum of the UTF-16 units of the two
//     texts given with set parameter 256) mod 93; without them it fails
//     with ERROR_INVALID_FUNCTION.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/modules/jobcontrol/job_control_interface.h"

namespace tqdx_jobcontrol {

inline constexpr char16_t kModuleName[] = u"OVRJC64";  // settings key below "SOFTWARE\TQDX StandIn"
inline constexpr char16_t kValuesKey[] = u"SOFTWARE\\TQDX StandIn\\OVRJC64\\Values";
inline constexpr char16_t kPrinterValuesKey[] = u"SOFTWARE\\TQDX StandIn\\OVRJC64\\PrinterValues";

// The name of a printer's own value of a job-item code; a printer name
// holds no comma.
inline std::u16string PrinterValueName(std::u16string_view printer, uint32_t code) {
  const std::string digits = std::to_string(code);
  std::u16string name(printer);
  name += u',';
  name.append(digits.begin(), digits.end());
  return name;
}

// The longest value or transform input the stand-in takes, in bytes.
inline constexpr DWORD kMaxValueBytes = 0x10000;


// The rotation of mode 2 for the two texts.
inline uint32_t SecureShift(std::u16string_view user, std::u16string_view key) {
  uint32_t sum = 0;
  for (char16_t c : user) sum += c;
  for (char16_t c : key) sum += c;
  return 1 + sum % 93;
}

// The transform of `input` in a mode (1, 2 or 4); `shift` is mode 2's.
inline std::string TransformBytes(DWORD mode, std::string_view input, uint32_t shift = 0) {
  auto rotate = [](char c, uint32_t by) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x21 || byte > 0x7E) return c;
    return static_cast<char>(0x21 + (byte - 0x21 + by) % 94);
  };
  std::string output(input);
  if (mode == 4) return std::string(input.rbegin(), input.rend());
  for (size_t i = 0; i < output.size(); ++i) {
    output[i] = rotate(output[i], mode == 1 ? static_cast<uint32_t>(i % 7) + 1 : shift);
  }
  return output;
}

}  // namespace tqdx_jobcontrol
