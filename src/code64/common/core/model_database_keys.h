// The model's keys in the model database ("ovrdb.ini" of the system
// directory), as the driver data ini lists them: the value of key <model
// name> in section "Models" (the model's one key), or in the sections
// "Models1", "Models2", ... (one key each; the list ends at the first
// section without the model). The printer-interface DLL registers and
// checks the model under these keys, its device query matches the device's
// model name against them, and the host shows what the database holds.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// The model database's file name in the system directory.
inline constexpr char16_t kModelDatabaseFileName[] = u"ovrdb.ini";
// Lists "Models1" .. "Models999" are read; one without an end stops there.
inline constexpr int kMaxModelKeyLists = 999;

// Key <model name> of section "Models" (`list` 0) or "Models<list>" (1 to
// kMaxModelKeyLists) of the driver data ini into `buffer` (`capacity`
// characters with the terminator; a longer value is cut), leading blanks
// skipped. Answers its length; 0 when it is empty or missing, the ini is not
// drive-qualified or `list` is out of range.
size_t ReadModelDatabaseKey(const WCHAR* driver_data_ini, const WCHAR* model_name, int list, WCHAR* buffer,
                            size_t capacity);
