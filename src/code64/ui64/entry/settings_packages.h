// Settings packages: when the user saves a setting file F from the
// setting-file dialog, a package beside it carries the printer's complete
// configuration for an installation scenario.
//
//   <data root>\tqdx\<time text><stem>\Q<code>1.qsb   backup of the settings
//   ...\Q<code><i>.qsd                                 one file per preset i
//   ...\Q<code + 1><i>.qsq                             one file per quality set i
//   F with the extension "lst"                         the list of the package
//
// The time text is the local time "YYYYMMDDhhmmss", the code six base-36
// characters of the same time and the index digit i is '0'-'9', 'A'-'Z'
// (36 files of each kind at most). The files use the UI language's code
// as their settings section, so they do not depend on the printer's name.
// At installation the default setting file's container sections are
// handed out to the individual preset and quality files.
//
// The package lies in the data root, which anyone may write: nothing is
// deleted through a link, and the list file of F only ever deletes a
// package folder of that shape in the data root's "tqdx" folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/base36_codes.h"
#include "code64/common/core/driver_context.h"

// Characters of the time code and of the time text.
inline constexpr size_t kPackageCodeChars = 6;
inline constexpr size_t kPackageTimeTextChars = 14;
// Index digits run '0'-'9', 'A'-'Z': the most presets or quality sets one
// package holds.
inline constexpr int32_t kPackageIndexLimit = 36;

// Events sent to the extension modules while a setting is locked, each
// with the address of a variable that points at the package path buffer:
// after the preset files, after the quality files.
inline constexpr uint32_t kEventPackagePresetsWritten = 63;
inline constexpr uint32_t kEventPackageQualitiesWritten = 64;

// ---------------------------------------------------------------- names

// The codes step with IncrementBase36Code and DecrementBase36Code
// (base36_codes.h).

// The code of a local time: V = ((((year - 1970) * 372 + (month - 1) * 31 +
// (day - 1)) * 24 + hour) * 60 + minute) * 60 + second in 32-bit unsigned
// arithmetic, written as its six lowest base-36 digits, most significant
// first, and terminated.
void FormatPackageTimeCode(const SYSTEMTIME& time, WCHAR code[kPackageCodeChars + 1]);
// "%04d%02d%02d%02d%02d%02d" of the local time, terminated.
void FormatPackageTimeText(const SYSTEMTIME& time, WCHAR text[kPackageTimeTextChars + 1]);

// The package folder and backup name of a save of `file`: the data root's
// "tqdx" folder, the folder of the time text and the file's stem (its name
// without the text from its last "."), cut so that the whole path fits
// MAX_PATH characters, and "Q<code>1.qsb". `backup` (MAX_PATH characters)
// receives the path once the data root is known and the path fits; 1 when
// every folder exists afterwards. 0 with an empty path without a data root
// or when even the stemless path would not fit; 0 with the path when a
// folder cannot be made or is a link.
int32_t CreatePackageBackupPath(const WCHAR* file, WCHAR* backup, DriverContext* context);

// Writes the package of `file` whose backup (saved already with the
// language section) `backup` names: the scenario keys into `file`, the
// lists and copied sections into the backup, the preset and quality files
// and the list file. `backup` (MAX_PATH characters) names each file in turn
// and names the backup again at the end. 1, or 0 at the first step that
// fails (a missing or empty preset, quality, custom-size or stamp section,
// a failed write, more than kPackageIndexLimit presets or quality sets).
int32_t ExportSettingPackage(const WCHAR* file, WCHAR* backup, DriverContext* context);

// "DriverType", "QstFileOSVersion", "DriverVersion" and "DrvInst" of the
// section "ScenarioInstallData" of `file`; 1 when every write succeeded.
int32_t WriteScenarioInstallData(const WCHAR* file, DriverContext* context);

// ---------------------------------------------------------------- removal

// Deletes the plain files of the folder that holds `path` (never a link or
// a sub-folder) and, when at least one went, the folder: the removal's
// result. 0 and nothing changed for a path without "\", a missing or empty
// folder, and a folder that is or lies below a link.
int32_t DeleteFolderOfFile(const WCHAR* path);

// The package of a deleted setting file: when F's list file is a package
// list, the folder of its "DefaultQst" when that is a backup of a package
// folder of the data root (<data root>\tqdx\<14 digits>...\Q??????1.qsb)
// goes, then the list file. 1 (0 only without a file).
int32_t DeletePackageBackup(const WCHAR* file, DriverContext* context);
// Whether `path` names a backup of a package folder in the data root that
// `data_root` names (without its trailing "\").
bool IsPackageBackupPath(const WCHAR* path, const WCHAR* data_root);

// ---------------------------------------------------------------- installation

// Hands the container sections of the model's default setting file out:
// for each "Deficonfiles" k (1 to "NumDeficonfiles") of its language
// section, the sections "condition", "disable" and the language code that
// the file "Deficonfiles0" names holds under that name followed by the
// preset file's name replace those sections of the preset file; the
// quality files ("Defqualityfiles") take their language section the same
// way. Paths that the files name are used only when the driver may use
// them (IsConfinedSettingPath). 1 (0 without a context).
int32_t DistributeDefaultFileSections(DriverContext* context);
