// Setting files: ini-format files that hold a saved set of setting-item
// values (user setting files "qst", preset, quality-set and stamp data files
// "qsd", "qsq", "qsr", the stored-list sections of the settings ini and the
// shared "QV00C172.txt"). One field loop reads or writes one section, with a
// header of version, machine, language and system kind, an administrator
// lock check on plain loads and the per-file extended items.
//
// Sections are chosen through the context's printer-name buffer: callers
// that want another section put its name there for the duration of the call
// (ScopedSectionName) and the transfer uses it.
//
// Secrets (job and stored passwords, authentication inputs, the user code)
// are never written into a setting file nor taken from one.
#pragma once

#include <cstdint>
#include <memory>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

class IniDocument;

// ---------------------------------------------------------------- flags

inline constexpr uint32_t kSettingLoad = 0x1;
inline constexpr uint32_t kSettingSave = 0x2;
inline constexpr uint32_t kSettingPresetItems = 0x4;
inline constexpr uint32_t kSettingPrinterWide = 0x8;
inline constexpr uint32_t kSettingQualityItems = 0x10;
inline constexpr uint32_t kSettingStampItems = 0x20;
inline constexpr uint32_t kSettingCustomSize = 0x80;
inline constexpr uint32_t kSettingExtendedItems = 0x100;
inline constexpr uint32_t kSettingSourceCustomSize = 0x200;
inline constexpr uint32_t kSettingQsdSection = 0x800;
inline constexpr uint32_t kSettingWorkItems = 0x1000;
inline constexpr uint32_t kSettingLanguageSection = 0x2000;
inline constexpr uint32_t kSettingNoMessage = 0x8000;
inline constexpr uint32_t kSettingUnderLanguage = 0x10000;
inline constexpr uint32_t kSettingProbeModelSection = 0x20000;

// ---------------------------------------------------------------- load status

// The status of the last transfer (GetSettingFileLoadStatus). A failed
// rewrite stores the system error code with kSettingFileSystemError added,
// so that ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND never read as the
// statuses 2 and 3.
inline constexpr int32_t kSettingFileLoaded = 0;
inline constexpr int32_t kSettingFileHeaderRefused = 1;
inline constexpr int32_t kSettingFileUnreadable = 2;
inline constexpr int32_t kSettingFileLockRefused = 3;
// The file is larger than a setting file may be (kMaxIniFileSize): nothing
// of it is read.
inline constexpr int32_t kSettingFileTooLarge = 4;
// The file is no text (IsSettingFileText): nothing of it is read.
inline constexpr int32_t kSettingFileNotText = 5;
// The file is cut short (IsIniTextCut): nothing of it is read.
inline constexpr int32_t kSettingFileCut = 6;
// A value of the section is longer than its setting holds, or a file name
// holds a character no file name may: nothing of the file is taken.
inline constexpr int32_t kSettingFileValueRefused = 7;
inline constexpr int32_t kSettingFileSystemError = 0x20000000;
// A load that took nothing from the file's section: its header or lock
// check refused it, or the file could not be read, is too large, is no
// text, is cut short or holds a value its setting cannot take.
inline constexpr bool IsSettingFileRefused(int32_t status) {
  return status == kSettingFileHeaderRefused || status == kSettingFileUnreadable ||
         status == kSettingFileLockRefused || status == kSettingFileTooLarge || status == kSettingFileNotText ||
         status == kSettingFileCut || status == kSettingFileValueRefused;
}
inline constexpr bool IsSettingFileSystemError(int32_t status) {
  return (status & kSettingFileSystemError) != 0;
}
inline constexpr DWORD SettingFileSystemErrorCode(int32_t status) {
  return IsSettingFileSystemError(status) ? static_cast<DWORD>(status & ~kSettingFileSystemError) : 0;
}

// ---------------------------------------------------------------- names

inline constexpr char16_t kQsdSectionName[] = u"TQDXQsdSection";
inline constexpr char16_t kPrinterSectionName[] = u"TQDXPrnSection";
inline constexpr char16_t kSettingsTextFileName[] = u"QV00C172.txt";
inline constexpr int32_t kSettingsVersionNone = 0xFFFF;

// ---------------------------------------------------------------- helpers

// Holds DriverMutex for its lifetime (the mutex nests within a thread).
class DriverMutexGuard {
 public:
  explicit DriverMutexGuard(DriverContext* context);
  ~DriverMutexGuard();
  DriverMutexGuard(const DriverMutexGuard&) = delete;
  DriverMutexGuard& operator=(const DriverMutexGuard&) = delete;

 private:
  DriverContext* context_;
};

// Puts a section name into the context's printer-name buffer and puts the
// printer name back at the end of its scope; the printer name is kept in
// the state's save field meanwhile. A name longer than the buffer is cut.
class ScopedSectionName {
 public:
  ScopedSectionName(DriverContext* context, const WCHAR* section_name);
  ~ScopedSectionName();
  ScopedSectionName(const ScopedSectionName&) = delete;
  ScopedSectionName& operator=(const ScopedSectionName&) = delete;

 private:
  DriverContext* context_;
  WCHAR saved_[kStatePathChars] = {};
};

// Items that never enter a setting file: job and stored passwords, the
// authentication inputs and the user code.
bool IsSecretItem(ItemNumber item);

// A drive-qualified path in canonical form, shorter than MAX_PATH: no "."
// or ".." component, no empty component, no "/", no ":" after the drive,
// no wildcard or other character a file name cannot hold, no component
// that ends in a dot or a blank.
bool IsCanonicalDrivePath(const std::u16string& path);

// A path that the driver may open, create or rewrite when it was read from
// an ini file: drive-qualified, in canonical form (no "." or ".."
// component, no empty component, no "/", no ":" after the drive) and inside
// the data root, the per-user data folder, the driver directory or the
// folder of the settings ini, with no symbolic link below that folder.
bool IsConfinedSettingPath(DriverContext* context, const WCHAR* path);

// ---------------------------------------------------------------- file checks

// Whether the file reads as text: a setting file is an ini text, so a NUL
// among its first bytes marks another kind of file (a program, a picture),
// which would otherwise be parsed whole for every setting asked of it.
// False when the file cannot be opened or read.
bool IsSettingFileText(const WCHAR* path);
// Whether a loaded ini text (`size` bytes) is cut short: its last entry or
// section header has no line end, or a line that is neither blank, a
// comment, a section header nor "key=value" shows a key cut off before its
// value. The driver's saves end every line.
bool IsIniTextCut(const char* text, uint32_t size);
// A job-merge file name: a name alone, without a folder, a drive or a
// character no file name may hold ("\ / : ; , * ? \" < > |").
bool IsJobMergeNameText(const WCHAR* name);

// ---------------------------------------------------------------- transfers

// Loads the file into the context's DEVMODE under DriverMutex; non-zero on
// success. A refused header (status 1) or lock check (status 3), a file
// larger than kMaxIniFileSize (status 4), a file that is no text (5) or is
// cut short (6), and a section with a value its setting cannot take (7)
// load nothing and answer 0; the printer-interface DLL tells the user why
// unless the flags hold kSettingNoMessage. Only
// the printer-interface DLL's plain load exchanges job items with the
// job-control plug-in; the constraint DLL's closing merge runs with
// tdmAdjustMode 0 when the file left it at 1, and puts 1 back after it.
int32_t LoadSettingFile(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context);

// Loads of several sections of one file made in a row (the ten custom-size
// slots) read the file once. While the scope is open on the thread it holds
// DriverMutex, and each look a load takes at `path` (its attributes,
// whether it opens and reads as text, its whole text) is taken at the first
// load and answered from there to the later ones, until the driver writes
// an ini file (IniWriteCount moves on), when the file is looked at again.
// Other files are read as without the scope. Scopes nest; the innermost
// counts.
class SettingFileReadOnce {
 public:
  SettingFileReadOnce(DriverContext* context, const WCHAR* path);
  ~SettingFileReadOnce();
  SettingFileReadOnce(const SettingFileReadOnce&) = delete;
  SettingFileReadOnce& operator=(const SettingFileReadOnce&) = delete;

  struct Kept;

 private:
  DriverMutexLock lock_;
  std::unique_ptr<Kept> kept_;
  Kept* outer_;
};
// Saves the DEVMODE's items into the file under DriverMutex; non-zero on
// success. A file larger than kMaxIniFileSize is left as it is: 0, with
// ERROR_FILE_TOO_LARGE as the system error of the status.
int32_t SaveSettingFile(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context);

// The field loop for one section; 1 on success, 0 on failure; sets the load
// status. In the constraint DLL a stamp transfer (kSettingStampItems) makes
// the watermark pattern items stamp members first, for the context's life.
int32_t TransferFields(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context);
// The extended items kept per file (authentication modes, lock items).
int32_t TransferExtendedFileFields(const WCHAR* path, uint32_t flags, DriverContext* context, ItemNumber first,
                                   ItemNumber last);
// Every named item of first..last read (flag 2 clear) or written (flag 2
// set) in the section. A load reads the file once and looks the keys up in
// memory; a save takes every key into the file read once and writes it
// once, with the bytes the profile writes of each key would leave. The font
// items 10004 to 10009 are saved as 0 and never changed. `key_buffer` is
// unused (kept for the callers' shape) and may be null.
int32_t TransferExtendedFieldRange(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section,
                                   WCHAR* key_buffer, ItemNumber first, ItemNumber last);
// The save of TransferExtendedFieldRange into an ini held in memory, which
// the caller writes once it took all it writes into the file.
int32_t SaveExtendedFieldRange(IniDocument& ini, uint32_t flags, DriverContext* context, const WCHAR* section,
                               ItemNumber first, ItemNumber last);
// The work items a section keeps beside the extended items.
inline constexpr ItemNumber kFirstWorkRangeItem = 1540;
inline constexpr ItemNumber kLastWorkRangeItem = 1630;
// Both ranges a section keeps besides its fields, the extended items
// (kFirstExtendedItem..kLastExtendedItem) and then the work items: through
// the file (a save writes it once), or into an ini held in memory.
int32_t TransferExtendedFieldRanges(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section);
int32_t SaveExtendedFieldRanges(IniDocument& ini, uint32_t flags, DriverContext* context, const WCHAR* section);
int32_t TransferPrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context);
int32_t LoadPrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context);
int32_t SavePrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context);
int32_t SaveExtendedFieldsToDefaultFile(DriverContext* context);
int32_t SaveSettingsTextFile(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context);

// Header entries: "QstVersion" and, unless version_only, "QstMachine",
// "QstLanguage" and "QstOSKind". Into the section buffer at *position when
// one is given, else into the file's section. 1, or 0 when a write fails.
class IniSectionBuffer;
int32_t WriteSettingHeader(const WCHAR* path, IniSectionBuffer* buffer, DriverContext* context, const WCHAR* section,
                           uint32_t* position, bool version_only);
// All four header entries into the section of an ini held in memory.
void WriteSettingHeader(IniDocument& ini, DriverContext* context, const WCHAR* section);
// Load: 1 when the header is accepted (or not tested for these flags);
// save: writes the header, 1 on success. A refused header warns (10023)
// only in the printer-interface DLL, and only with `show_message`. `section_text` is the in-memory
// section of a load (null: read through the file). `convert_from` (when
// given) receives the stored settings version of an accepted load that is
// an older minor version of the model's, else kSettingsVersionNone: the
// caller converts the items once they are read.
int32_t CheckSettingHeader(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section,
                           const char* section_text, IniSectionBuffer* buffer, uint32_t* position,
                           bool show_message, int32_t* convert_from = nullptr);
bool IsSameVersionSeries(int32_t a, int32_t b);
// "QstOSKind" of the printer-name section; 0xFFFF when absent.
int32_t ReadSettingFileOSKind(const WCHAR* path, DriverContext* context);
bool IsUnlistedExtendedField(const ItemDescriptor* descriptor);
bool IsCustomMediaField(DriverContext* context, const ItemDescriptor* descriptor);
// The administrator-lock check of a plain load; 1 when every locked item of
// the file's section holds the current value. A failure warns (12041) in
// the printer-interface DLL only; the constraint DLL reports it by the
// result alone.
int32_t CheckLockedValues(DriverContext* context, const WCHAR* path, const WCHAR* section, uint32_t flags);
// The same check under the name the driver settings API's file handlers
// know it by.
inline int32_t CheckSettingFileLocks(DriverContext* context, const WCHAR* path, const WCHAR* section,
                                     uint32_t flags) {
  return CheckLockedValues(context, path, section, flags);
}
