// The device's answers to the bidirectional query turned into setting
// items of the extended section (installed trays with their paper, media,
// orientation and functions, installed options, memory, versions,
// two-colour printing and custom paper types), and the tables that map the
// device's codes to the driver's items and values.
//
// The device is outside input: a list holds no more entries than both the
// get's answer and the size it named allow (missing per-tray or per-type
// entries count as not reported), a size above 1 MiB counts as not
// delivered, and texts are cut to their fields and terminated.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/bidi_api.h"

// The full query over an open connection and query; on failure the
// extended section is as it was before. 1 or 0.
int32_t RunFullQuery(DriverContext* context, const BidiApiTable* table, HANDLE connection, HANDLE query);
// The system and emulation versions only; the system-version step's
// result.
int32_t RunVersionQuery(DriverContext* context, const BidiApiTable* table, HANDLE connection, HANDLE query);

// Device tray code -> the driver's tray value, or 0.
uint16_t MapDeviceTrayCode(int32_t code);
// Device tray code -> the tray's items, or 0.
uint16_t MapDeviceTrayPresentItem(int32_t code);
uint16_t MapDeviceTrayOrientItem(int32_t code);
uint16_t MapDeviceTrayPaperItem(int32_t code);
uint16_t MapDeviceTrayMediaItem(int32_t code);
uint16_t MapDeviceTrayLockItem(int32_t code);
// Device paper-size code -> paper value (0 for none), with the orientation
// (0 as listed, 1 rotated).
uint16_t MapDevicePaperSize(int32_t code, int32_t* orientation);
// Device paper-type code -> media-type value, or 0.
uint16_t MapDevicePaperType(int32_t code);

// ---------------------------------------------------------------- device items

// Items of the query.
inline constexpr uint32_t kDeviceItemTrays = 1;              // list of tray codes
inline constexpr uint32_t kDeviceItemOptions = 2;            // list of option codes
inline constexpr uint32_t kDeviceItemSystemVersion = 8;      // blob
inline constexpr uint32_t kDeviceItemMemory = 11;            // 32-bit size in bytes
inline constexpr uint32_t kDeviceItemTrayPaper = 20;         // per tray, paper-size code
inline constexpr uint32_t kDeviceItemTrayMedia = 21;         // per tray, paper-type code
inline constexpr uint32_t kDeviceItemTrayAttributes = 23;    // per tray, attribute word
inline constexpr uint32_t kDeviceItemCustomMedia = 80;       // one entry per custom paper type
inline constexpr uint32_t kDeviceItemCustomMediaTypes = 81;  // per type, paper-type code
inline constexpr uint32_t kDeviceItemCustomMediaNames = 82;  // 8-bit names, each ended by 0
inline constexpr uint32_t kDeviceItemCustomMediaCharsets = 83;
inline constexpr uint32_t kDeviceItemTwoColor = 90;  // one byte
// Items of the class query (class kBidiItemClass).
inline constexpr uint32_t kDeviceClassItemEmulationVersion = 2;  // blob
inline constexpr uint32_t kDeviceClassItemMemoryType = 258;      // 32-bit
inline constexpr uint32_t kDeviceClassItemOther = 259;           // text

// A size the device names above this counts as not delivered.
inline constexpr uint32_t kMaxDeviceItemSize = 1u << 20;

// Bits of the tray attribute word.
inline constexpr uint32_t kTrayAttributeLocked = 0x001;
inline constexpr uint32_t kTrayAttributeCover = 0x004;
inline constexpr uint32_t kTrayAttributeMultiPurpose = 0x008;
inline constexpr uint32_t kTrayAttributeReverseCover = 0x200;

// Bits of tdmBidiFunc, the tray functions found.
inline constexpr uint8_t kBidiFuncCover = 0x01;
inline constexpr uint8_t kBidiFuncMultiPurpose = 0x02;
inline constexpr uint8_t kBidiFuncChapterSet1 = 0x04;
inline constexpr uint8_t kBidiFuncChapterSet2 = 0x08;
inline constexpr uint8_t kBidiFuncChapterSet3 = 0x10;
inline constexpr uint8_t kBidiFuncReverseCover = 0x40;

// ---------------------------------------------------------------- extension events

// The full query's questions and notices to the extension modules.
inline constexpr uint32_t kEventTrayFunction = 8;        // TrayFunctionEventRecord
inline constexpr uint32_t kEventTrayFunctionBits = 9;    // TrayFunctionBitsEventRecord
inline constexpr uint32_t kEventTrayDetailsRead = 10;    // no record
inline constexpr uint32_t kEventTrayDetailsWanted = 21;  // TrayDetailsEventRecord
inline constexpr uint32_t kEventDeviceQueryDone = 22;    // no record

// Event 21: a non-zero `enable` asks for the trays' paper, media and
// functions.
struct TrayDetailsEventRecord {
  uint32_t enable;
  uint32_t reserved;
};
// Event 8: kind 1-3 asks whether the tray serves chapter-separator set 1-3,
// kind 0 whether event 9 should follow; the low 16 bits of `answer` count.
struct TrayFunctionEventRecord {
  uint64_t attributes;
  uint64_t kind;
  uint64_t answer;
};
// Event 9: a module may set bits of the tray-function byte.
struct TrayFunctionBitsEventRecord {
  uint64_t attributes;
  uint64_t tray_value;
  uint8_t* function_bits;
};
