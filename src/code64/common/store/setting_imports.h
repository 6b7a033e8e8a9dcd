// Setting data files and their import: turning a data file into a setting
// file with its "condition" and "disable" sections, the acceptance tests of
// the installer's preset import, the data-copy names, the path macros of
// setting-file names and the model's default setting file.
//
// Paths that come from ini files (installer lists, "DefaultQst", macro
// results) are opened, created or rewritten only when they pass
// IsConfinedSettingPath: inside the driver's folders, canonical and free of
// links below them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"

// Flags of CopySettingFile and the import (besides the setting-file flags
// that CopySettingFile passes on).
inline constexpr uint32_t kImportCheckFile = 0x40;  // AddImportedPreset: skip files that fail the checks

// ---------------------------------------------------------------- data files

// Copies the source's "condition" and "disable" sections over the
// destination's, then its items (the language section of the source, read
// with flags | 0x2000) into the destination's printer-name section with the
// full header, keeps "Readonly", and on this model with flag 4 puts the
// first-use default paper into "tdmBodyPrint" and "tdmPfectBindFinSize".
// The working DEVMODE is left as it was. Non-zero on success; 0 when the
// source is absent, either path is refused or memory runs out.
int32_t CopySettingFile(const WCHAR* destination, const WCHAR* source, uint32_t flags, DriverContext* context);

// "QstVersion" is present in the printer-name section of the file.
bool HasSettingFileVersion(const WCHAR* file, DriverContext* context);
// 1 when the key is present (read with the default 0x7FFF) and not 0.
int32_t IsIniKeyNonZero(const WCHAR* file, const WCHAR* section, const WCHAR* key);

// Appends the file as a preset (empty name "NoName", empty comment ""). With
// kImportCheckFile a file that fails IsModelNotDisabled,
// CheckConditionOptions or CheckSettingFileModel is skipped (answer 1).
// 0 when the path is refused or the list takes no more presets; else 1.
int32_t AddImportedPreset(const WCHAR* ini, const WCHAR* file, const WCHAR* name, const WCHAR* comment,
                          uint32_t flags, DriverContext* context);
// AddQualitySet with the name, or "NoName"; 1 (0 when the set is refused).
int32_t AddImportedQualitySet(const WCHAR* ini, const WCHAR* file, const WCHAR* name, int32_t index,
                              DriverContext* context);
// "qualityname" of the section into `out` (MAX_PATH characters); 1 when it
// is present and not empty.
int32_t ReadQualityNameKey(const WCHAR* file, const WCHAR* section, WCHAR* out);
// The default preset and quality import takes every file: 1.
int32_t AcceptSettingFile(const WCHAR* file, DriverContext* context);

// The "condition" section: for each group "ConditionOption" g "_" a (g and a
// 0-9), the first alternative whose expression holds ends the group; the
// file passes when every group evaluated so far holds. True without the
// condition-option item in the description.
bool CheckConditionOptions(const WCHAR* file, DriverContext* context);
// One condition expression: operands of value names of the enumeration
// table, each optionally inverted by "!", joined by "|" and "&" and read
// left to right. An operand holds when its value is excluded for the
// condition-option item; an unknown name never holds.
bool EvalConditionOptionExpression(const char* expression, DriverContext* context);
// The "disable" section has no non-zero value under the model name.
bool IsModelNotDisabled(const WCHAR* file, DriverContext* context);
// With the tint-block UI on, a "qsr" file (printer-name section) or "qsd"
// file (language section) passes when its watermark switch is 0 or
// absent; any other extension fails. With it off every file passes.
bool CheckSettingFileModel(const WCHAR* file, DriverContext* context);

// The data root, "\" and the file's name part with the extension "qsq";
// false (and an empty destination) when it cannot be built.
bool MakeQualityFilePath(WCHAR* destination, const WCHAR* file, size_t size, DriverContext* context);
// The same with the extension chosen by the flags: 4 "qsd", 0x10 "qsq".
bool MakeDataCopyPath(WCHAR* destination, const WCHAR* file, size_t size, uint32_t flags, DriverContext* context);
// The path with its extension replaced by "qsd".
bool MakeQsdFileName(WCHAR* destination, const WCHAR* file, size_t size);

// ---------------------------------------------------------------- path macros

// Expands a leading "%windir%", "%sysdir%", "..\" or ".\" (any case) in
// place, or places a bare name in the driver directory (mode 1 on Windows
// 2000 or later) or the system directory (otherwise); a drive-qualified
// path is left as it is. 1 when the result is not empty; 0 for a path of
// MAX_PATH characters or more with a macro, or a result that does not fit.
int32_t ExpandPathMacros(WCHAR* path, size_t capacity, int32_t mode, DriverContext* context);
// Mode 1, then 1 when the name has a stem and an extension of 1 to 3
// characters and the result is a path the driver may use
// (IsConfinedSettingPath).
int32_t ResolveSettingFilePath(WCHAR* path, size_t capacity, DriverContext* context);
// Mode 0.
int32_t ExpandSettingPathMacros(WCHAR* path, size_t capacity, DriverContext* context);
// A relative path is put in the driver directory; a drive-qualified one
// stays. True when the result is drive-qualified.
bool MakeAbsoluteSettingPath(WCHAR* path, size_t capacity, DriverContext* context);

// ---------------------------------------------------------------- model defaults

// "DefaultQst" of the language section of the driver data file into `out`
// (MAX_PATH characters); 1 when the data file's path is drive-qualified and
// the value is not empty.
int32_t ReadModelDefaultQst(WCHAR* out, DriverContext* context);
// The model's default setting file as a path the driver may read: the
// "DefaultQst" value made absolute and confined. False when there is none.
bool GetModelDefaultSettingFile(DriverContext* context, WCHAR* path, size_t capacity);

// Copies the five entries of each custom size below the data file's
// "FreeSizeCount" (at most ten) from the model's default setting file into
// the destination ini where they are not empty, then marks the data file
// ("BatchInstallDone" = "1") keeping its last-write time. 1, or 0 when a
// path or name is missing or refused.
int32_t ImportBatchCustomSizes(const WCHAR* destination_ini, const WCHAR* data_file, DriverContext* context);
