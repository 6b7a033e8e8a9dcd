// Setting-file sections of the per-printer settings ini and the printer's
// first use: the first-use preferences of "QV00C170.ini" (UI language,
// default paper and unit), the keys that set-up writes into the printer's
// section, the copy, repair and refresh of the stored lists, the printer's
// default section, the chapter limits and the default font name.
//
// Every read-modify-write of a shared ini file here holds DriverMutex. The
// user code and its switches are secrets of the user who set them: they
// never enter the shared "QV00C170.ini" of the data root; they are kept in
// the per-user copy of that file in the per-user data folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/default_fonts.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/language_services.h"

class IniDocument;

inline constexpr char16_t kFirstUsePreferencesFileName[] = u"QV00C170.ini";
// The key of the UI language in a printer's section of that file.
inline constexpr char16_t kFirstUseLanguageKey[] = u"DispLang";
inline constexpr char16_t kDefaultSectionSuffix[] = u".DefaultSection";

// Extension events of the stored lists.
inline constexpr uint32_t kEventChapterSettings = 12;  // record ChapterSettingsRecord
inline constexpr uint32_t kEventCopyLists = 15;        // record CopyListsRecord

// The record of event 15: the modules copy their own lists from the source
// ini to the destination; `current` is 1 when the destination's lists are of
// the current version and only the modules' own need copying.
struct CopyListsRecord {
  const WCHAR* source;
  const WCHAR* destination;
  uint64_t current;
};
// The record of event 12: the chapters module hands its settings to the
// items and answers through the first word.
struct ChapterSettingsRecord {
  uint64_t words[3];
};

// ---------------------------------------------------------------- first-use preferences

// The preference words of a context.
struct FirstUsePreferences {
  uint16_t language;
  uint16_t paper;   // 1 Letter, 9 A4
  uint16_t unit;    // 0 metric, 1 inch
  uint16_t region;  // 1, 2, 5 or 0
  uint8_t user_code_switch;
  uint8_t user_code_fixed;
  WCHAR user_code[9];
};
inline constexpr uint16_t kPaperLetter = 1;
inline constexpr uint16_t kPaperA4 = 9;

// The context's preference words (zero until set); null without a context.
FirstUsePreferences* GetFirstUsePreferences(DriverContext* context);
// The default paper of the context's preferences; 0 when none were set.
uint16_t GetFirstUseDefaultPaper(DriverContext* context);
// Drops the context's preference words (when the context is freed).
void ForgetFirstUsePreferences(DriverContext* context);

// The region of a locale's country code (LOCALE_ICOUNTRY): its first digit
// when that is 1, 2 or 5, else 0.
uint16_t RegionFromCountryCode(const WCHAR* country_code);
// The region of the user's default locale; 0 when it is not known.
int32_t GetLocaleRegionCode(DriverContext* context);
// The language of the user's default locale: GetUserLocaleLanguage
// (language services).

// `printer_name` names the printer's section of "QV00C170.ini"; null means
// the context's printer.
//
// Takes the preferences that the installer left ("TqdxInstDone" 0 and
// "DispLang" present) into the preference words, once: the file then says
// 1. The user code comes from the per-user copy only. Values outside their
// ranges are repaired from the locale.
bool ReadFirstUsePreferences(const WCHAR* printer_name, DriverContext* context);
// Language, paper, unit and region from the user's locale.
void ReadLocalePreferences(const WCHAR* printer_name, DriverContext* context);
// The installer's preferences when there are any (else the locale's, which
// are written down), corrected by the help file's language, into the
// language, unit, region and paper items.
void ApplyFirstUsePreferences(const WCHAR* printer_name, DriverContext* context);
// Writes the context's language, paper and unit as new preferences, keeps
// the user code in the per-user copy, and takes them over at once. 1, or 0
// when the file's path cannot be built.
int32_t SaveFirstUsePreferences(const WCHAR* printer_name, DriverContext* context);
// The locale's region, unit and paper into the preference words and item
// tdmLocaleID; nothing changes when the locale's country is not known.
void ApplyLocaleDefaultPaper(DriverContext* context);
// The driver's defaults take the document paper the preference words hold
// (Letter on a machine whose locale uses it, else A4) on a model whose
// first-use paper is its default; nothing changes before the words are set.
void SelectDefaultDocumentPaper(DriverContext* context);

// ---------------------------------------------------------------- printer section

// Modes of InitPrinterSectionKeys.
inline constexpr int32_t kSectionKeysFromDataFile = 0;
inline constexpr int32_t kSectionKeysDefaultQst = 1;
inline constexpr int32_t kSectionKeysRefresh = 2;
inline constexpr int32_t kSectionKeysInstallQst = 3;
inline constexpr int32_t kSectionKeysBatchQst = 4;
// The set-up keys of the printer's section of the settings ini: mode 1 the
// "DefaultQst" key := value; modes 0 and 2 the work-folder and merge keys
// from the driver data file and "PresetRefresh", then the printer-data
// values of classes 3 and 1; modes 3 and 4 the install-file keys := value
// (a null value deletes them). 0 when a path, name or needed value is
// missing, else 1.
int32_t InitPrinterSectionKeys(DriverContext* context, int32_t mode, const WCHAR* value);
// "DrvDefJobMergePath" and "DrvDefPreviewPath" of the printer's section of
// the per-user settings ini := the per-user data folder's "QMP" and
// "PREVIEW". 0 when that ini or the printer name is unavailable.
int32_t SetDefaultWorkFolders(HANDLE printer);

// ---------------------------------------------------------------- stored lists

// 1 when the language section of the ini has no "QstVersion" (and *absent
// := 1) or one of another version series than the model's.
int32_t IsQstVersionOutdated(const WCHAR* ini, int32_t reserved, int32_t* absent, DriverContext* context);
// Copies the custom sizes, stamps and version keys of one settings ini into
// another (only the modules' lists when the destination is current). 1, or
// 0 when a path is missing.
int32_t CopyStoredLists(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context);
// The custom sizes and stamps of the language section: "FreeSizeCount" and
// "StampCount" as they stand, then for each entry (at most the slots and
// stamps there are) its "QstVersion" when not empty and the keys of its
// items, empty values included. Nothing without a language section.
//
// No more entries than the lists hold are followed (kCustomSizeSlotCount
// sizes, kStoredListLimit stamps, whatever the counts say); what lies past
// them is not copied. The destination is read once, changed in memory and
// written once.
void CopyCustomSizesAndStamps(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context);
// The same into a destination held in memory (written by the caller, with
// the other values it takes); `source` is the source ini read into memory,
// `source_ini` its path.
void CopyCustomSizesAndStamps(IniDocument& destination, const IniDocument& source, const WCHAR* source_ini,
                              DriverContext* context);
// "QstVersion" of the language section, written even when empty.
int32_t CopySettingVersionKey(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context);
// Puts the model's defaults under custom sizes and stamps whose entries are
// incomplete; existing entries stay.
void RepairStoredLists(DriverContext* context);
// Device values to printer data (local printers), the refresh keys, then
// every stored list re-saved. 1.
int32_t RefreshStoredLists(HANDLE printer, DriverContext* context);

// ---------------------------------------------------------------- default section

// The section name: printer name + ".DefaultSection" (false when it does
// not fit).
bool FormatDefaultSectionName(DriverContext* context, WCHAR* buffer, size_t capacity);
// Loads the printer's default section into the working DEVMODE when it
// exists (its "tdmMachineID" is not empty); answers whether it existed.
bool LoadDefaultSection(DriverContext* context);
// Saves the working DEVMODE as the printer's default section; 1 on success.
int32_t SaveDefaultSection(DriverContext* context);
// Brings the locked default settings up to date: the printer's
// ".DefaultSection" section of the settings ini when it exists, else the
// printer-data copy "LockDefaultData" with every value the model refuses
// replaced by its default, is written to both places. Without either
// nothing is written. The working DEVMODE is left as it was. 1, 0 when the
// context has no DEVMODE or memory runs out.
int32_t RefreshDefaultSection(DriverContext* context);

// ---------------------------------------------------------------- chapters and fonts

// Items wdmChapterMax and wdmChapterTrayMax := "ChapterMax" and
// "ChapterTrayMax" of the printer's section (0 when absent).
void LoadChapterLimits(DriverContext* context);
// Asks the chapters module for its settings (event 12); the low 32 bits of
// its answer.
int32_t RequestChapterSettings(DriverContext* context);

