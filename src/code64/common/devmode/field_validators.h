// The tests a value passes before the driver relies on it in a DEVMODE
// field: first the compiled model description through the rule engine (is
// the value in the item's list and not excluded by a rule), then, for
// items the description does not describe, the built-in ranges and the
// model's known-value lists. Refused values are corrected here or by the
// caller; nothing reports an error.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/field_checks.h"
#include "code64/common/core/paper_slots.h"

// ---------------------------------------------------------------- rule-engine checks

// The answers (kFieldRefused ...) and CheckFieldValue are declared with
// the checks the paper geometry asks (core/field_checks.h).

// As CheckFieldValue, with the list test that never changes a setting; 3
// also for a node whose type word is TypeUnknown alone.
int32_t CheckFieldValueInList(ItemNumber item, int32_t value, DriverContext* context);
// As CheckFieldValueInList; a refused value of a list item with a value map
// is accepted when the map has it, the preset number is kept or set to 0,
// and any other item is reset to its model default (answer 1).
int32_t CheckFieldValueAndCorrect(ItemNumber item, int32_t value, DriverContext* context);
// 2 or 3 as CheckFieldValue; otherwise 1, after correcting a refused value
// in the context's DEVMODE: the preset number is kept when it maps to a
// preset (0-127 or "current") and set to 0 otherwise; a value a rule
// excludes stays while the administrator-lock page merges; after a common
// area was applied the zoom is clamped into its range; anything else takes
// its model default.
int32_t ValidateFieldValue(ItemNumber item, int32_t value, DriverContext* context);
// Items 89 and 90 with a Numeric node: a value below the node's minimum
// becomes the minimum, one above its maximum the maximum. Any other item
// (or node type) is reset to its model default.
void ClampScaleOrReset(DriverContext* context, ItemDescriptor* descriptor, ItemNumber item, int32_t value);

// 1 when a preset number read through the item's value map names a preset
// (0-127) or the current settings (255, also as the sign-extended -1).
int32_t IsPresetNumberKept(uint32_t mapped);

// ---------------------------------------------------------------- public-field tests
// 1 accepted, 0 refused. The rule engine decides when the description
// describes the field's item; otherwise the built-in test does.

int32_t IsDefaultSourceValid(int32_t value, DriverContext* context);  // 1-15 or the list of item 13
int32_t IsOrientationValid(int32_t value, DriverContext* context);    // 1 or 2
// IsPaperSizeValid (refused without a rule) is in core/field_checks.h.
int32_t IsPrintQualityValid(int32_t value, DriverContext* context);   // the model's resolutions
int32_t IsDuplexValid(int32_t value, DriverContext* context);         // 1-3
int32_t IsColorValid(int32_t value, DriverContext* context);          // 1 or 2
int32_t IsTTOptionValid(int32_t value, DriverContext* context);       // 1-4
int32_t IsIcmMethodValid(int32_t value, DriverContext* context);      // 1-4 or the list of item 27
int32_t IsIcmIntentValid(int32_t value, DriverContext* context);      // 1-2 or the list of item 28
int32_t IsMediaTypeValid(int32_t value, DriverContext* context);      // 1-3 or the list of item 29
int32_t IsDitherTypeValid(int32_t value, DriverContext* context);     // 1-4, 10 or the list of item 30
int32_t IsFormNameValid(const WCHAR* form_name, DriverContext* context);  // always

// The print qualities (dpi) the model knows.
bool IsKnownPrintQuality(int32_t value);

// ---------------------------------------------------------------- paper predicates

// 1 when the non-zero paper is the paper of one of the custom-size and
// free-size slots (384-393, 256, 448).
int32_t IsPaperInSlotTable(int32_t paper, DriverContext* context);
// IsUserSizePaper, 1 for the custom sizes 384-393 and the free sizes 256
// and 448, is the slot table's (core/paper_slots.h).
// 1 for the output paper 1024 (same as the document).
int32_t IsDocumentPaperCode(int32_t paper, DriverContext* context);
// 1 for 1-118 or a value of the known-value list of dmPaperSize.
int32_t IsPaperSizeInRange(int32_t paper, DriverContext* context);
// The custom-size slot of dmPaperSize / tdmOutPaperSize when it is one of
// the papers 384-393, else -1.
int32_t GetDocPaperCustomSlot(DriverContext* context);
int32_t GetOutPaperCustomSlot(DriverContext* context);

// 1 for the DMRES codes -1 to -4.
int32_t IsDmresCode(int32_t value);
