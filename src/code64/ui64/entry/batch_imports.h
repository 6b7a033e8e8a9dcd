// Batch-install imports: the default setting file an installer leaves for
// a printer in "TQDX.ini" (or, without one, the model's own settings
// backup named by the driver data ini) applied to the printer's stored
// settings, with the preset and quality files it lists, its custom paper
// sizes and stamps, and the marks that make the work run once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
// The list imports and default-file readers these imports build on.
#include "code64/common/store/default_setting_lists.h"

// The installer's identity keys and "DefaultQst" of "TQDX.ini": 0 when the
// file does not exist, when the section has settings but no "DefaultQst",
// or when memory runs out; else 1.
int32_t ImportInstallIni(DriverContext* context);
// The installer's default setting file applied to the printer; 1 when it
// was applied.
int32_t ApplyBatchInstallDefaults(uint32_t import_flags, DriverContext* context, int32_t mode6);
// The model's own settings backup (".qsb" only) applied as the default; 1
// (0 when memory runs out). `mode` is InitializePrinter's (-1 none).
int32_t ApplyModelDefaultSettings(uint32_t import_flags, int32_t mode, DriverContext* context);
// The item ranges, presets and quality files of a default setting file; 1
// when both list imports answered non-zero.
int32_t ImportDefaultSettingLists(const WCHAR* file, const WCHAR* section, uint32_t import_flags,
                                  DriverContext* context);
// Loads a setting file's items and printer-section fields; 1, or 0 when
// the file was refused whole (LoadSettingFile) and nothing was taken.
int32_t ApplyBatchSettingFile(const WCHAR* file, const WCHAR* section, DriverContext* context);
// The custom paper sizes and stamps stored in a setting file; 1.
int32_t ImportCustomSizesFromFile(const WCHAR* file, const WCHAR* section, DriverContext* context);
int32_t ImportStampsFromFile(const WCHAR* file, const WCHAR* section, DriverContext* context);
// A name with a stem and a 1-3 character extension, and a file that opens
// and reads as text (no NUL among its first 512 bytes); IsSettingsBackupFile
// also wants the extension "qsb" (any case).
bool IsSettingFilePresent(const WCHAR* path);
bool IsSettingsBackupFile(const WCHAR* path);
