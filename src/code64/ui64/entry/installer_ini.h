// The installer inis and the small operations on them: the system
// installer ini "TQDX.ini" (one section per printer, left by an installer
// for the printer's first initialisation), the printer sections of the
// driver data ini "tqdxcfg2.ini", the work-folder and spool-folder keys,
// the install files the driver data ini lists, the copy of the driver's
// defaults into the settings ini, and the "BatchInstallDone" marks.
//
// Every installer key that is read is removed, so an installer ini is
// applied once; "*" and an absent key leave the setting unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"

// Import flags of ApplyInstallIni: 0 at initialisation; the refresh paths
// keep existing copies of the preset and quality files.
inline constexpr uint32_t kInstallIniKeepCopies = 0x1000;

// "TQDX.ini" of the system directory into a caller's buffer of at least
// MAX_PATH characters; the buffer, or null when it cannot be built.
WCHAR* BuildSystemInstallIniPath(WCHAR* buffer, size_t capacity);

// Whether the installer ini exists and the printer's section holds
// something to apply: on the context's system installer ini; on the system
// installer ini for a printer name; on the driver data ini of the printer's
// driver directory. 0 when memory runs out.
int32_t InstallIniHasSettings(DriverContext* context);
int32_t InstallIniHasSettings(const WCHAR* printer_name);
int32_t InstallIniHasSettings(const WCHAR* printer_name, HANDLE printer);
// 1 when "TQDX.ini" exists and the printer's section is neither empty nor
// IsInstallSectionEmpty.
int32_t HasInstallSection(HANDLE printer);
// 1 when the section has nothing to apply (see the key rules); a null
// section answers 0.
int32_t IsInstallSectionEmpty(const WCHAR* ini, const WCHAR* section);

// The installer-ini block of initialisation and of the refresh paths: the
// settings packages' default sections, the driver data ini's install
// files, the model's default preset and quality files. 1, or 0 when memory
// runs out.
int32_t ApplyInstallIni(DriverContext* context, uint32_t import_flags);
// "NumInstallfiles" / "Installfiles%u" of the section: each listed file of
// the driver directory replaces its target when it is newer or the target
// is missing. 1 (0 when memory runs out).
int32_t ApplyInstallFiles(const WCHAR* ini, const WCHAR* section, DriverContext* context);
// "SpoolDirectory" / "SpoolDirectoryAll": the folder of the intermediate
// files, machine-wide (registry) or per printer (printer data). 1 (0 when
// memory runs out).
int32_t ApplySpoolDirectoryKeys(const WCHAR* ini, const WCHAR* section, DriverContext* context);
// "TQDXDirectory" (the driver's data root, registry "_TQDXDirectory") and,
// on the server, "TQDXDirectoryClient" (printer data). 1 (0 when memory
// runs out).
int32_t ApplyWorkFolderKeys(HANDLE printer, const WCHAR* section, const WCHAR* ini);
// ApplyWorkFolderKeys on "tqdxcfg2.ini" of the driver directory and on
// "TQDX.ini" of the system directory; both answer 1.
int32_t ApplyDriverIniWorkFolderKeys(HANDLE printer, const WCHAR* section, DriverContext* context);
int32_t ApplySystemIniWorkFolderKeys(HANDLE printer, const WCHAR* section);

// The driver's defaults from "tqdxcfg2.ini" of the driver directory into a
// settings ini: only the settings version (`version_only`) or the stored
// lists; into the context's settings ini (`into_context_ini`) or the data
// root's. 1 (0 when memory runs out).
int32_t CopyDriverDefaults(HANDLE printer, int32_t version_only, DriverContext* context, int32_t into_context_ini);

// "BatchInstallDone": the printer-data value (4 bytes) and the key of a
// section of an ini.
int32_t WriteBatchInstallDoneValue(HANDLE printer, DWORD value);
int32_t ReadBatchInstallDoneValue(HANDLE printer, DWORD* value);
// 1 when the printer-data value reads and is not 0.
int32_t IsBatchInstallDone(HANDLE printer);
int32_t WriteBatchInstallDoneKey(const WCHAR* ini, const WCHAR* section, int32_t value);
// The key into the settings ini and, with `to_printer_data`, the
// printer-data value of the context's printer.
int32_t SetBatchInstallDone(const WCHAR* settings_ini, const WCHAR* section, int32_t value, int32_t to_printer_data,
                            DriverContext* context);
