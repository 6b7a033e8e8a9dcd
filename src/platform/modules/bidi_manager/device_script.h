// Scripted devices of the bidirectional-manager stand-in: a small text
// format that says what a printer's device answers, read into a
// DeviceScript and written into the machine's registry where the stand-in
// reads it (bidi_device.h). The host's "device" command and the tests use
// it.
//
// One statement per line; "#" starts a comment; numbers are decimal or
// "0x" hexadecimal; texts are in double quotes (8-bit, no quote inside).
//   model "TEXT"                  the device's model name
//   address TEXT                  its network address (word or quoted)
//   tray CODE [paper N] [type N] [attribute N]
//                                 an installed tray (device tray code) with
//                                 its paper-size code, paper-type code and
//                                 attribute word (each 0 when not given)
//   option CODE                   an installed option
//   memory BYTES                  the memory size
//   memory-type N                 the memory type
//   system-version HEX...         the system-version blob, bytes in hex
//   emulation-version HEX...      the emulation-version blob
//   other "TEXT"                  the device's other text
//   two-colour N                  the two-colour byte
//   media CODE "NAME" [charset N] a custom paper type
//   item CODE HEX...              any item, bytes in hex
//   class-item CODE HEX...        any item of class 15
//   claim [class] CODE SIZE       the device names SIZE for the item
//   answer [class] CODE VALUE     a delivering get of the item answers VALUE
//   fail connect | no-ok | model-name
//                                 the connection is refused / given without
//                                 ok / the model name is not given
//   fail query [error N]          opening a query fails (with last error N)
//   fail class-query [error N]    opening a class query fails
//   fail class-size error N       size requests of class items answer 0
//                                 with last error N
//   leave-error N                 the connection and the model name, when
//                                 they succeed, leave last error N behind
//                                 (as a manager whose inner calls failed)
// The trays become items 1 (codes), 20 (paper), 21 (type) and 23
// (attribute); the options item 2; the memory item 11; the system version
// item 8; two-colour item 90; the custom paper types items 80 (one entry
// each), 81 (codes), 82 (names, each ended by a zero byte) and 83
// (charsets); the memory type, emulation version and other text the class
// items 15.258, 15.2 and 15.259.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqdx_bidi {

inline constexpr unsigned kItemClass = 15;

struct DeviceScript {
  std::optional<std::string> model;
  std::optional<std::string> address;
  uint32_t connect = 1;  // 1 opens, 0 refused, 2 without ok
  bool model_name_fails = false;
  bool query_fails = false;
  uint32_t query_error = 0;
  bool class_query_fails = false;
  uint32_t class_query_error = 0;
  uint32_t class_size_error = 0;
  uint32_t leave_error = 0;
  // Items by value name ("1", "15.258"), with their bytes.
  std::map<std::u16string, std::vector<uint8_t>> items;
  std::map<std::u16string, uint32_t> claims;
  std::map<std::u16string, uint32_t> answers;
};

// Reads the script; false with the line's number and what is wrong in
// `error` when a line is not understood.
bool ParseDeviceScript(std::string_view text, DeviceScript* device, std::string* error);

// Replaces the printer's device in the registry with the script's; false
// when the registry refuses a write.
bool WriteScriptedDevice(std::u16string_view printer, const DeviceScript& device);
// Removes the printer's device; true also when there was none.
bool RemoveScriptedDevice(std::u16string_view printer);

// Forgets what the stand-in recorded of its calls.
void ClearManagerRecords();

}  // namespace tqdx_bidi
