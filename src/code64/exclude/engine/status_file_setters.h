// The status set operations whose work reaches beyond the context's setting
// items: loading a setting file (1), the job type with its user and password
// data (10) and the user id alone (26), the current watermark's definition
// in the stored stamp list (16), the extended command (50), the preset
// choice (56), the authentication user and mode (59, 60), the chapter list
// (67) and the user macro with its quality sets (262).
//
// Each has the shape of every set operation: 1 when accepted; any other
// value refuses (the engine then rolls the context back). The caller's
// record is read only up to the size of the record version it names, and
// every text field a set reads must end within its field (error 11
// otherwise). Passwords, user names and network keys are never logged, and
// the scratch copies that held them are wiped.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

int32_t SetSettingFileStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetJobTypeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetWatermarkDefinitionStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                     int32_t mode);
int32_t SetUserIdStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetExtendedCommandStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                 int32_t mode);
int32_t SetPresetStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetAuthenticationUserStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                    int32_t mode);
int32_t SetAuthenticationModeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                    int32_t mode);
int32_t SetChapterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetUserMacroStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);

// The verify operation of status 67: by the asked operation, the chapter
// switch (off whenever the list is empty), for a delete-all an empty list,
// and for an add the chapter entry items (kind, page text, and the tray and
// print setting the kind uses). 1 when they hold, -1 otherwise.
int32_t VerifyChapterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);

// The printer-data step of status 60: the authentication pair := {first,
// second}, each written to printer data through `printer`, the first one
// first. When a write fails the pair is put back (and the first value
// written again when the second write failed): false. True when both were
// stored.
bool StoreAuthenticationPair(HANDLE printer, DriverContext* context, uint32_t first, uint32_t second);
