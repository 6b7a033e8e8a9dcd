// The preset and quality-file lists of a default setting file: the files
// an installer or the model's settings backup names under
// "NumDeficonfiles"/"Deficonfiles" n and
// "NumDefqualityfiles"/"Defqualityfiles" n, imported into the printer's
// stored preset and quality-set lists. Installation, printer
// initialisation and preset pruning share them, in every driver DLL.
//
// Listed paths are outside input: a listed file is taken only when
// ResolveSettingFilePath confines it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"

// Import flags of ImportDefaultPresets and ImportDefaultQualityFiles.
inline constexpr uint32_t kImportAddToList = 0x1;       // add the listed files (emptying the list first)
inline constexpr uint32_t kImportRefreshFiles = 0x2;    // refresh the listed files and their "qsr" copies
inline constexpr uint32_t kImportCopyAfterAdd = 0x10;   // copy each added file to its "qsr" copy
inline constexpr uint32_t kImportDeleteCopy = 0x20;     // delete the "qsr" copy after each entry
inline constexpr uint32_t kImportModelChecks = 0x40;    // presets: only files that pass the model checks
inline constexpr uint32_t kImportMerge = 0x80;          // presets: merge with the presets that stay
inline constexpr uint32_t kImportInstallation = 0x100;  // the installation import
inline constexpr uint32_t kImportKeepCopies = 0x1000;   // with 0x2: keep existing "qsr" copies

// Presets a printer holds at most.
inline constexpr int32_t kMaxPresets = 16;

// One stored preset, as preset pruning reads it from the settings ini.
struct PresetRecord {
  WCHAR companion[MAX_PATH];  // the preset file's name with the extension "qsd"
  WCHAR file[MAX_PATH];       // "PresetList%d"
  WCHAR name[513];            // "PresetList%dName"
  WCHAR comment[513];         // "PresetList%dComment"
  uint8_t drop;               // set when the preset is to be dropped
};

int32_t ImportDefaultPresets(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                             DriverContext* context, int32_t kept_count, const PresetRecord* kept);
int32_t ImportDefaultQualityFiles(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                                  DriverContext* context);
// 1 with the index of the first kept preset that the listed copy or its
// name duplicates, else 0.
int32_t IsDuplicatePreset(const WCHAR* copy, const WCHAR* name, int32_t kept_count, const PresetRecord* kept,
                          int32_t* index);
// "setname" and "setcomment" of the file's section (MAX_PATH characters
// each; empty when absent).
void ReadPresetLabels(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment);
// A value of an ini into `out` (MAX_PATH characters); false when an
// argument is missing or the value is empty.
bool ReadIniPathValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out);
// "DefaultQst" (MAX_PATH characters) of the printer's section of
// "TQDX.ini", or of the printer's section of the settings ini; true when
// found, false also when the ini path is not drive-qualified. The model's
// is ReadModelDefaultQst of the settings store.
bool ReadInstallDefaultQst(WCHAR* out, DriverContext* context);
bool ReadPrinterDefaultQst(WCHAR* out, DriverContext* context);
