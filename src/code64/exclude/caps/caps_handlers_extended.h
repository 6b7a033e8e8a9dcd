// The capability handlers of the extended ids 257 to 282 and of the three
// listed ids of the driver settings API: the adjust object, the raw ranges
// of the colour adjustments, the print and balance macros with their names,
// the stored quality sets, the toner save, the colour matching with its ICM
// lists, the matching modes with the stored colour profiles, and the
// colour machine, option-flag and header-footer lock answers. Each handler
// answers for the handle's context as the dispatcher calls it (gates
// passed, printer open); -1 on failure.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/quality_sets.h"
#include "platform/win32.h"

inline constexpr uint32_t CAP_ADJUST_OBJECT = 257;
inline constexpr uint32_t CAP_BRIGHTNESS_MAX = 258;
inline constexpr uint32_t CAP_BRIGHTNESS_MIN = 259;
inline constexpr uint32_t CAP_CONTRAST_MAX = 260;
inline constexpr uint32_t CAP_CONTRAST_MIN = 261;
inline constexpr uint32_t CAP_SATURATION_MAX = 262;
inline constexpr uint32_t CAP_SATURATION_MIN = 263;
inline constexpr uint32_t CAP_COLOR_BALANCE_MAX = 264;
inline constexpr uint32_t CAP_COLOR_BALANCE_MIN = 265;
inline constexpr uint32_t CAP_PRINT_MACRO_CODES = 266;
inline constexpr uint32_t CAP_PRINT_MACRO_NAMES = 267;
inline constexpr uint32_t CAP_BALANCE_MACRO_CODES = 268;
inline constexpr uint32_t CAP_BALANCE_MACRO_NAMES = 269;
inline constexpr uint32_t CAP_USER_MACRO = 270;
inline constexpr uint32_t CAP_QUALITY_SET_IDS = 271;
inline constexpr uint32_t CAP_QUALITY_SET_NAMES = 272;
inline constexpr uint32_t CAP_ECO_COLOR = 273;
inline constexpr uint32_t CAP_TONER_SAVE_PAGE = 274;
inline constexpr uint32_t CAP_TONER_SAVE_CODES = 275;
inline constexpr uint32_t CAP_COLOR_MATCHING = 276;
inline constexpr uint32_t CAP_ICM_TYPE_CODES = 277;
inline constexpr uint32_t CAP_ICM_INTENT_CODES = 278;
inline constexpr uint32_t CAP_ICM_INTENT_NAMES = 279;
inline constexpr uint32_t CAP_PRINTER_SIDE = 280;
inline constexpr uint32_t CAP_MATCHING_MODE_CODES = 281;
inline constexpr uint32_t CAP_MATCHING_MODE_NAMES = 282;
inline constexpr uint32_t CAP_COLOR_MACHINE = 0x30000;
inline constexpr uint32_t CAP_API_FUNC_BIT10 = 0x40000;
inline constexpr uint32_t CAP_HEADER_FOOTER_LOCKED = 0x50000;

// The quality-set ids are the print macros that name the sets: a set's
// index offset by 32. The first entry is the quality-set slot 128 the handle
// prepares when it opens.
inline constexpr int32_t kQualitySetEntryOffset = kFirstUserQualityMacro;
inline constexpr int32_t kQualitySetSlot = 128;
inline constexpr int32_t kQualitySetSlotEntry = kQualitySetSlot + kQualitySetEntryOffset;
// The resource string that names the slot ("the application's quality
// settings"), stored with the slot when the handle prepares it and given
// to the slot entry of the name list when it has no stored name.
inline constexpr UINT kQualitySetSlotNameString = 922;
// Bytes of a quality set's name item (wdmUserSetName).
inline constexpr int32_t kQualitySetNameBytes = 33;
// The entries the matching-mode codes give the stored colour profiles.
inline constexpr int32_t kColourProfileEntryBase = 200;

int32_t CapAdjustObject(DriverContext* context, uint32_t id, void* buffer);
// 258-265: the description's raw bound of the colour adjustment item, its
// low 16 bits; 65535 when the item has no numeric range.
int32_t CapColourAdjustBound(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrintMacroCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrintMacroNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBalanceMacroCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBalanceMacroNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapUserMacro(DriverContext* context, uint32_t id, void* buffer);
int32_t CapQualitySetIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapQualitySetNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEcoColor(DriverContext* context, uint32_t id, void* buffer);
int32_t CapTonerSavePage(DriverContext* context, uint32_t id, void* buffer);
int32_t CapTonerSaveCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorMatching(DriverContext* context, uint32_t id, void* buffer);
int32_t CapIcmTypeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapIcmIntentCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapIcmIntentNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrinterSide(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMatchingModeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMatchingModeNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorMachine(DriverContext* context, uint32_t id, void* buffer);
int32_t CapApiFuncBit10(DriverContext* context, uint32_t id, void* buffer);
int32_t CapHeaderFooterLocked(DriverContext* context, uint32_t id, void* buffer);
