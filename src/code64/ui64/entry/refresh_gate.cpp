/*
 * Brings a printer's stored settings up to date before they are used. RefreshPrinterSetup feeds
 * RunGate, which first settles a remote connection, then either refreshes a client's data root or,
 * in a shared environment, compares the user's settings ini with the shared one. The two are
 * compared by install stamps kept in the printer's section of each ini; the outcome decides
 * whether list files are copied, settings refreshed or initialised anew, and the batch defaults
 * carried over. Stamps and version keys are written after the work they vouch for, so an attempt
 * that fails early is repeated the next time. Work on the ini files runs under DriverMutexLock,
 * and the contexts created here are released here. HandlePrinterRename stands apart and moves a
 * renamed local printer to its new section.
 */
#include "code64/ui64/entry/refresh_gate.h"

#include <cstdio>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/core/registry_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/batch_imports.h"
#include "code64/ui64/entry/installer_ini.h"
#include "code64/ui64/entry/model_database.h"
#include "code64/ui64/entry/printer_init.h"

namespace {

// Keys of the printer's section of a settings ini.
constexpr char16_t kInstTimeKey[] = u"DrvInstTime";
// Written to the data root only, together with DrvInstTime, when the place is kStampFirst. A user
// stamp below this one makes CompareUserSettingsStamp ask for a whole new user copy.
constexpr char16_t kFirstInstTimeKey[] = u"DrvFirstInstTime";
constexpr char16_t kInstTypeKey[] = u"DrvInstType";
constexpr char16_t kInstVersionKey[] = u"DrvInstVersion";
constexpr char16_t kQstVersionKey[] = u"QstVersion";
constexpr char16_t kBatchInstQstKey[] = u"BatchInstQst";
constexpr char16_t kIniCorrectDoneKey[] = u"TSIniCorrectDone";
constexpr char16_t kQualityCountKey[] = u"QualityCount";
constexpr char16_t kQualityListKey[] = u"QualityList";

// The printer data that names a client's data root.
constexpr char16_t kClientDirectoryValue[] = u"_TQDXDirectoryClient";

// Sections of a preset file besides the one named by the printer.
constexpr char16_t kConditionSection[] = u"condition";
constexpr char16_t kDisableSection[] = u"disable";

// First read sizes of the section copies (they grow until a section fits).
constexpr DWORD kListFileSectionChars = 61440;
constexpr DWORD kBidiSectionChars = 30720;

// Stamps are 14 digits, compared as text.
constexpr size_t kStampDigits = 14;
constexpr DWORD kStampReadChars = 64;
constexpr DWORD kVersionReadChars = 64;

// Creation flags of the gate's contexts: a full context that counts as
// administrator, with or without taking DriverMutex itself.
constexpr uint16_t kGateContext = kContextFull | kContextAssumeAdministrator;
constexpr uint16_t kGateContextNoMutex = kContextFull | kContextNoMutex | kContextAssumeAdministrator;
// For CopyBatchInstQstToUser, which already holds DriverMutex when it creates its context; the
// context therefore does not take the mutex itself.
constexpr uint16_t kBatchCopyContext = kContextDescriptionAndDevmode | kContextNoMutex | kContextAssumeAdministrator;

constexpr int32_t kFeatureGroupPrintNotification = 1;
constexpr int32_t kFeatureGroupLocks = 2;

// ApplyModelDefaultSettings outside an initialisation.
constexpr int32_t kNoInitMode = -1;

// CopyDriverDefaults arguments.
constexpr int32_t kVersionOnly = 1;
constexpr int32_t kAllLists = 0;
constexpr int32_t kIntoDataRoot = 0;
constexpr int32_t kIntoContextIni = 1;

// Answers of CheckUserIniCorrection and CorrectUserIniPaths.
constexpr int32_t kCorrectionNone = 0;
constexpr int32_t kCorrectionFailed = 1;
constexpr int32_t kCorrectionNeeded = 2;
// RunGate treats the answers differently: kCorrectionFailed ends the gate with 0, while this one
// lets it go on and forces a new user copy whatever the stamps say.
constexpr int32_t kCorrectionNoList = 3;

// Answers an empty text, never null, when the model block or its version is absent, so the
// comparisons and ini writes below can use the result unchecked.
const WCHAR* DriverVersion() {
  const ModelBlock* model = GetStaticModelBlock();
  return model != nullptr && model->driver_version != nullptr ? model->driver_version : u"";
}

// Builds the numbered keys of a stored list, counted from 0: "QualityList" with index 3 gives
// "QualityList3", and the label of that entry is the same key with "Name" added.
std::u16string IndexedKey(const char16_t* prefix, int32_t index, const char16_t* suffix = u"") {
  return std::u16string(prefix) + DecimalText(static_cast<uint32_t>(index)) + suffix;
}

// A value read from an ini; empty when absent.
std::u16string ReadValue(const WCHAR* ini, const WCHAR* section, const WCHAR* key, DWORD chars) {
  std::u16string value(chars, u'\0');
  const DWORD length = ReadIniString(section, key, u"", value.data(), chars, ini);
  // A reported length that reaches the buffer size is dropped to an empty text, so callers treat
  // it like an absent value.
  value.resize(length < chars ? length : 0);
  return value;
}

// A key that is there, whatever its value (an absent key reads as the
// marker, which no value the driver writes begins with).
bool IsKeyPresent(const WCHAR* ini, const WCHAR* section, const WCHAR* key) {
  // Four characters are enough, since only the first two are tested. A key with an empty value
  // reads as "" and counts as present, a case that ReadValue cannot tell from an absent key.
  WCHAR probe[4] = {};
  ReadIniString(section, key, u"\x01", probe, 4, ini);
  return !(probe[0] == 0x01 && probe[1] == 0);
}

// A count of a stored list, 0 when absent or negative, at most `limit`.
int32_t ReadListCount(const WCHAR* ini, const WCHAR* section, const WCHAR* key, int32_t limit) {
  // The cast turns a stored -1, which arrives as 4294967295, back into -1 and so into 0. With a
  // limit of 50 a stored 70 gives 50, which bounds the loops of the callers whatever the ini
  // holds.
  const auto value = static_cast<int32_t>(ReadIniInt(section, key, 0, ini));
  if (value < 0) return 0;
  return value > limit ? limit : value;
}

// The settings ini of a place: the per-user copy for place 1, else the
// data root's (a client's data root from the printer information when it
// is given).
bool BuildPlaceIni(WCHAR* buffer, int32_t place, HANDLE printer, const PRINTER_INFO_2W* info) {
  // Only kStampUser selects the per-user ini. kStampFirst goes to the data root just as
  // kStampShared does; the difference between those two lies in the keys StampInstall writes.
  const int32_t mode = place == kStampUser ? 1 : 0;
  const bool built = info != nullptr ? BuildSettingsIniPathFromInfo(buffer, MAX_PATH, mode, printer, info)
                                     : BuildSettingsIniPath(buffer, MAX_PATH, mode, printer);
  if (built && IsDriveQualifiedPath(buffer)) return true;
  // The buffer is emptied on failure so that a caller may test the path instead of the answer, as
  // RefreshFromDriverPackage does.
  buffer[0] = 0;
  return false;
}

// An empty name counts as a failure: it would otherwise be used as the section name for every
// later read and write.
bool CopySectionName(WCHAR* buffer, HANDLE printer, const PRINTER_INFO_2W* info) {
  const bool copied = info != nullptr ? CopyPrinterNameFromInfo(info, buffer, kStatePathChars)
                                      : CopyPrinterName(printer, buffer, kStatePathChars);
  return copied && buffer[0] != 0;
}

// The folder part of a path (without its last "\"); false without one.
bool FolderOf(const WCHAR* path, std::u16string* folder) {
  const WCHAR* name = FindFileNamePart(path);
  if (name == nullptr || name == path) return false;
  // For "C:\data\a.ini" the name starts at offset 8, so 7 characters are taken and the folder is
  // "C:\data". The test above rules out an offset of 0, for which the subtraction would wrap.
  folder->assign(path, static_cast<size_t>(name - path - 1));
  return true;
}

// A file name that stays in the folder it is joined to: not empty, no
// separator or drive, not "." or "..", no control character.
bool IsPlainFileName(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  // Only the exact names "." and ".." are refused here; a longer name that merely starts with
  // dots, such as "..a", goes on to the character check.
  if (name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0))) return false;
  for (const WCHAR* p = name; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':' || *p < 0x20) return false;
  }
  return true;
}

// The per-user data folder's file of the same name as `file`; false for a
// name that would leave that folder or a path that does not fit.
bool BuildUserFileFor(const WCHAR* file, HANDLE printer, WCHAR* target) {
  // Only the name part of `file` is used, so two listed files of the same name in different
  // folders lead to the same user file.
  const WCHAR* name = FindFileNamePart(file);
  if (!IsPlainFileName(name)) return false;
  return BuildUserDataPath(target, MAX_PATH, name, printer)[0] != 0;
}

// The current time in UTC as 14 digits yyyymmddhhmmss: local time would
// misorder the stamps when the clocks go back.
void FormatStamp(WCHAR (&stamp)[kStampDigits + 1]) {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char digits[32];
  // Each field is padded with zeros to a fixed width, which is what makes text order equal time
  // order: 7:05 becomes "0705" and sorts before "1030". The remainders keep each field within its
  // width, so there are exactly 14 digits to copy.
  std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u", now.wYear % 10000u, now.wMonth % 100u,
                now.wDay % 100u, now.wHour % 100u, now.wMinute % 100u, now.wSecond % 100u);
  for (size_t i = 0; i <= kStampDigits; ++i) stamp[i] = i < kStampDigits ? static_cast<WCHAR>(digits[i]) : 0;
}

// Compares the first 14 characters of two stamps as text.
int CompareStamps(const std::u16string& a, const std::u16string& b) {
  // An empty stamp sorts before any other. A missing first-install stamp therefore never makes a
  // user stamp look too old.
  return a.substr(0, kStampDigits).compare(b.substr(0, kStampDigits));
}

bool SameTextNoCase(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// A context of names and paths of the printer, for the path checks of the
// copies that run without one; freed with the object.
class PathContext {
 public:
  // Creation can fail, so users test get() for null before they rely on the path checks. Copying
  // is disabled because two owners would each destroy the same context.
  PathContext(HANDLE printer, const PRINTER_INFO_2W* info)
      : context_(CreateDriverContext(printer, printer, nullptr, kContextNamesOnly | kContextNoMutex,
                                     kModeEntryPoint, 0, info)) {}
  ~PathContext() { DestroyDriverContext(context_, kReleaseFree); }
  PathContext(const PathContext&) = delete;
  PathContext& operator=(const PathContext&) = delete;
  DriverContext* get() const { return context_; }

 private:
  DriverContext* context_;
};

// Releases a context the gate created: freed, never parked, since the
// settings it read may be refreshed right after.
void ReleaseGateContext(DriverContext* context) { ReleaseDriverContextAs(context, kReleaseInstall); }

// The locked default section follows the driver's defaults when setting
// locks are in force with their default bit.
void RefreshLockedDefault(DriverContext* context) {
  if (IsFeatureGroupEnabled(context, kFeatureGroupLocks, 0) != 0 && GetLockInfo(context) != 0 &&
      IsLockDefaultEnabled(context) != 0) {
    RefreshDefaultSection(context);
  }
}

// Copies a list file to the per-user data folder under its own name when
// both paths are ones the driver may use; the source lies in a folder that
// everyone may write.
void CopyListFileToUser(const WCHAR* source, HANDLE printer, DriverContext* paths) {
  WCHAR target[MAX_PATH] = {};
  // The user path is built only after the source has passed, and it is checked in its turn before
  // anything is copied. A refused file is skipped without an answer, so the rest of the list still
  // gets its turn.
  if (!IsConfinedSettingPath(paths, source) || !BuildUserFileFor(source, printer, target) ||
      !IsConfinedSettingPath(paths, target))
    return;
  RefreshFileCopy(target, source, 2);
}

// The sections of a list file that a user copy of it needs.
void CopyListFileSections(const WCHAR* from, const WCHAR* to, const WCHAR* printer_section, bool preset) {
  // The section named by the printer is needed for presets and quality sets alike; the condition
  // and disable sections are copied for presets only.
  CopyIniSection(from, printer_section, to, printer_section, kListFileSectionChars);
  if (!preset) return;
  CopyIniSection(from, kConditionSection, to, kConditionSection, kListFileSectionChars);
  CopyIniSection(from, kDisableSection, to, kDisableSection, kListFileSectionChars);
}

// The connection check of the gate: a connection never initialised on
// this machine is initialised (mode 7) and given its user copy; one whose
// stored settings come from another driver version is refreshed. False
// when the first initialisation failed.
bool CheckConnection(HANDLE printer, const PRINTER_INFO_2W* info) {
  WCHAR ini[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  // Without a usable path or section there is nothing to check against, so the gate carries on
  // instead of failing.
  if (!BuildPlaceIni(ini, kStampShared, printer, info) || !CopySectionName(section, printer, info)) return true;

  // An absent key reads as 0 and so marks a connection that has not been initialised here yet.
  if (ReadIniInt(section, GetBatchInstallDoneKey(), 0, ini) == 0) {
    {
      // The inner braces end this object's life right after InitializePrinter, before the stamping
      // and the user copy begin.
      PrinterInitInProgress initialising;
      InitializePrinter(printer, nullptr, kInitFirstConnection);
    }
    StampInstall(printer, kInstallTypeInitialise, kStampShared);
    // StampInstall answers without writing when the environment is not a shared one. Writing the
    // version here as well covers that case, so the version comparison below finds it at the next
    // connection check.
    WriteIniString(section, kInstVersionKey, DriverVersion(), ini);
    int32_t result = CopyListFilesToUserFolder(printer);
    if (result != 0) result = RefreshUserSettings(printer, kStampNewCopy);
    // CopyBatchInstQstToUser reports failure as 1, the reverse of the two steps before it, hence
    // the translation. Each step runs only when the one before it succeeded.
    if (result != 0 && CopyBatchInstQstToUser(printer, info) == 1) result = 0;
    return result != 0;
  }

  const std::u16string version = ReadValue(ini, section, kInstVersionKey, kVersionReadChars);
  if (SameTextNoCase(version.c_str(), DriverVersion())) return true;
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kGateContext, kModeEntryPoint);
  // Without a context nothing was refreshed: the version stays, so that the
  // next gate tries again.
  if (context == nullptr) return true;
  // The installer's ini is applied before the stored lists are refreshed, and the version is
  // recorded only once the context has been released and the work is over.
  ApplyInstallIni(context, kInstallIniKeepCopies);
  RefreshStoredLists(nullptr, context);
  ApplyDataRootSecurity(context);
  ReleaseGateContext(context);
  WriteIniString(section, kInstVersionKey, DriverVersion(), ini);
  return true;
}

int32_t RunGate(HANDLE printer, int32_t flags, const PRINTER_INFO_2W* info) {
  // The connection check needs the full flag, printer information and a remote printer. When any
  // of them is missing the gate goes straight on to the environment test.
  if ((flags & kRefreshFull) != 0 && info != nullptr && IsRemotePrinterInfo(info) != 0 &&
      !CheckConnection(printer, info))
    return 0;

  // Outside a shared environment there is no user copy to keep in step, so the answer of the
  // client folder refresh is the answer of the gate.
  if (IsSharedEnvironmentCached(printer) == 0) return RefreshClientFolderSetup(printer, info);

  WCHAR profile[MAX_PATH] = {};
  // Without a profile folder there is no place for a user copy; the gate answers success and
  // leaves the settings as they are.
  if (!GetProfileFolder(profile, MAX_PATH, printer)) return 1;

  int32_t correction = kCorrectionNone;
  {
    // One lock spans the check and the correction, so the ini that was judged is the one that gets
    // corrected. CorrectUserIniPaths takes the lock again inside this one, so the lock has to
    // allow nesting on the same thread.
    DriverMutexLock lock(nullptr);
    correction = CheckUserIniCorrection(printer, info);
    if (correction == kCorrectionNeeded) correction = CorrectUserIniPaths(printer, info);
  }
  if (correction == kCorrectionFailed) return 0;

  int32_t code = kStampCurrent;
  if (CompareUserSettingsStamp(printer, &code, info) == 0) return 0;
  // The shared ini is stamped first and the user's own stamp follows in RefreshUserSettings. The
  // user stamp is then not older than the shared one, and the next comparison finds the copy
  // current.
  if (code == kStampNoShared) {
    StampInstall(printer, kInstallTypeInitialise, kStampShared);
    code = kStampNewCopy;
  }
  // This outranks the stamps: a user ini without a usable list is rebuilt even when its stamp is
  // newer than the shared one.
  if (correction == kCorrectionNoList) code = kStampNewCopy;

  // The list files must be in the user's folder before the settings are refreshed, so a failure
  // here ends the gate before the user copy receives a new stamp.
  if (code == kStampNewCopy && CopyListFilesToUserFolder(printer) == 0) return 0;
  if (code >= kStampNewCopy && code <= 4) {
    if (RefreshUserSettings(printer, code) == 0) return 0;
    // The batch defaults come last, on top of the settings that were just refreshed. Here 1 means
    // failure, unlike the calls above.
    if (CopyBatchInstQstToUser(printer, info) == 1) return 0;
  }
  return 1;
}

}  // namespace

// Information passed in stays the caller's; only a buffer fetched here is freed, and only after
// RunGate has finished with it. If the fetch gives null the gate still runs, but without the
// connection check and the path correction.
int32_t RefreshPrinterSetup(HANDLE printer, int32_t flags, const PRINTER_INFO_2W* info) {
  PRINTER_INFO_2W* fetched = nullptr;
  if (info == nullptr) {
    fetched = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
    info = fetched;
  }
  const int32_t answer = RunGate(printer, flags, info);
  if (fetched != nullptr) HeapFree(GetProcessHeap(), 0, fetched);
  return answer;
}

int32_t RefreshPrinterSetupByHandle(HANDLE printer) { return RefreshPrinterSetup(printer, kRefreshFull, nullptr); }

int32_t StampInstall(HANDLE printer, int32_t install_type, int32_t place) {
  // Stamps matter only for the comparison in a shared environment. Elsewhere the answer is success
  // with nothing written, so callers need not test for it.
  if (IsSharedEnvironmentCached(printer) == 0) return 1;
  WCHAR stamp[kStampDigits + 1] = {};
  FormatStamp(stamp);
  WCHAR ini[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (!CopySectionName(section, printer, nullptr) || !BuildPlaceIni(ini, place, printer, nullptr)) return 0;
  DriverMutexLock lock(nullptr);
  WriteIniString(section, kInstTimeKey, stamp, ini);
  // Both keys get the same stamp. A user copy stamped before this moment is then below the
  // first-install time and is replaced as a whole rather than refreshed.
  if (place == kStampFirst) WriteIniString(section, kFirstInstTimeKey, stamp, ini);
  // Only the low 16 bits are stored, so a type of -1 would be written as 65535.
  WriteIniString(section, kInstTypeKey, DecimalText(static_cast<uint32_t>(install_type) & 0xFFFFu).c_str(), ini);
  WriteIniString(section, kInstVersionKey, DriverVersion(), ini);
  return 1;
}

// The answer says only whether a comparison was possible; the finding itself goes to `*code`. 0
// comes back for a null `code` or when a path or the section name cannot be built.
int32_t CompareUserSettingsStamp(HANDLE printer, int32_t* code, const PRINTER_INFO_2W* info) {
  if (code == nullptr) return 0;
  *code = kStampCurrent;
  WCHAR user[MAX_PATH] = {};
  WCHAR shared[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (!BuildPlaceIni(user, kStampUser, printer, info) || !BuildPlaceIni(shared, kStampShared, printer, info) ||
      !CopySectionName(section, printer, info))
    return 0;
  // The user's file is tested first, so when both files are missing the finding is a new copy and
  // not a missing shared stamp.
  if (!IsFilePresent(user)) {
    *code = kStampNewCopy;
    return 1;
  }
  if (!IsFilePresent(shared)) {
    *code = kStampNoShared;
    return 1;
  }
  DriverMutexLock lock(nullptr);
  const std::u16string user_time = ReadValue(user, section, kInstTimeKey, kStampReadChars);
  const std::u16string first_time = ReadValue(shared, section, kFirstInstTimeKey, kStampReadChars);
  const std::u16string shared_time = ReadValue(shared, section, kInstTimeKey, kStampReadChars);
  // With short numbers for stamps, take a first install at 10 and a shared stamp at 20. A user
  // stamp of 5 needs a new copy, 15 needs a refresh or, with the admin change set, a
  // reinitialisation, and 20 or 25 is current.
  if (user_time.empty() || CompareStamps(user_time, first_time) < 0) {
    *code = kStampNewCopy;
  } else if (shared_time.empty()) {
    *code = kStampNoShared;
  } else if (CompareStamps(shared_time, user_time) <= 0) {
    *code = kStampCurrent;
  } else {
    *code = IsAdminChangeSet(printer, nullptr) != 0 ? kStampReinitialise : kStampRefresh;
  }
  return 1;
}

int32_t RefreshClientFolderSetup(HANDLE printer, const PRINTER_INFO_2W* info) {
  // The information is preferred when it is given; the handle is asked only without it. A printer
  // that is not remote has no client folder to refresh, which counts as success.
  const int32_t remote = info != nullptr ? IsRemotePrinterInfo(info) : IsRemotePrinterHandle(printer);
  if (remote == 0) return 1;
  // Of the answers, -1 fails the refresh and 0 means nothing is left to do; any other value leads
  // to the full comparison with the driver package.
  switch (ResolveWorkFolder(printer, kClientDirectoryValue, nullptr, 0)) {
    case -1:
      return 0;
    case 0:
      return 1;
    default:
      return RefreshFromDriverPackage(printer, nullptr, nullptr);
  }
}

// A caller may name the ini and the section itself; what is null is derived from the printer. The
// path is checked in both cases, so a relative path ends the call with 0.
int32_t RefreshFromDriverPackage(HANDLE printer, const WCHAR* settings_ini, const WCHAR* section) {
  WCHAR ini[MAX_PATH] = {};
  WCHAR name[kStatePathChars] = {};
  if (settings_ini != nullptr) {
    CopyTextTerminated(ini, MAX_PATH, settings_ini);
  } else {
    BuildPlaceIni(ini, kStampShared, printer, nullptr);
  }
  if (!IsDriveQualifiedPath(ini)) return 0;
  if (section != nullptr) {
    CopyTextTerminated(name, kStatePathChars, section);
  } else if (!CopySectionName(name, printer, nullptr)) {
    return 0;
  }

  const UINT stored = ReadIniInt(name, kQstVersionKey, kSettingsVersionNone, ini);
  // A section without a stored version is handled like a comparison result of 2, the case that
  // needs a full initialisation.
  const int32_t compared =
      stored == kSettingsVersionNone ? 2 : CompareDriverVersions(stored, kModelPrivateVersion);
  // Nothing is done only when the settings version compares as 0 and the driver version text also
  // matches. The same settings version under another driver version still gets the shorter refresh
  // below.
  if (compared == 0) {
    const std::u16string version = ReadValue(ini, name, kInstVersionKey, kVersionReadChars);
    if (SameTextNoCase(version.c_str(), DriverVersion())) return 1;
  }
  // Initialisation runs before the context is created, so the context is built from the state that
  // initialisation leaves behind.
  if (compared == 2 && InitializePrinter(printer, nullptr, kInitConnection) == 0) return 0;

  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kGateContextNoMutex, kModeEntryPoint);
  if (context == nullptr) return 0;
  SyncJobControlAtConversion(context);
  // Result 1 refreshes the stored lists and the locked default as well; result 0 needs only the
  // installer's ini and the version defaults. Result 2 has no branch because InitializePrinter has
  // already done its work.
  if (compared == 1) {
    ApplyInstallIni(context, kInstallIniKeepCopies);
    RefreshStoredLists(printer, context);
    CopyDriverDefaults(printer, kVersionOnly, context, kIntoDataRoot);
    RefreshLockedDefault(context);
  } else if (compared == 0) {
    ApplyInstallIni(context, kInstallIniKeepCopies);
    CopyDriverDefaults(printer, kVersionOnly, context, kIntoDataRoot);
  }
  // Both versions are written only after the refresh. The failure exits above leave the old values
  // in place, so the next call compares and tries again.
  WriteIniString(name, kQstVersionKey, DecimalText(kModelPrivateVersion).c_str(), ini);
  WriteIniString(name, kInstVersionKey, DriverVersion(), ini);
  ApplyDataRootSecurity(context);
  ReleaseGateContext(context);
  return 1;
}

int32_t CopyListFilesToUserFolder(HANDLE printer) {
  WCHAR user[MAX_PATH] = {};
  WCHAR shared[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  std::u16string user_folder;
  if (!BuildPlaceIni(user, kStampUser, printer, nullptr) || !FolderOf(user, &user_folder) ||
      !BuildPlaceIni(shared, kStampShared, printer, nullptr) || !CopySectionName(section, printer, nullptr))
    return 0;
  // The folder has to exist before the first file is copied into it.
  CreateFolder(user_folder.c_str());
  PathContext paths(printer, nullptr);
  if (paths.get() == nullptr) return 0;

  DriverMutexLock lock(nullptr);
  const int32_t presets = ReadListCount(shared, section, kPresetList.count_key, kPresetMaxCount);
  for (int32_t i = 0; i < presets; ++i) {
    const std::u16string file =
        ReadValue(shared, section, IndexedKey(kPresetList.key_prefix, i).c_str(), MAX_PATH);
    WCHAR companion[MAX_PATH] = {};
    // What is copied is the companion file whose path is derived from the entry, not the entry's
    // own path. An empty entry or a path that cannot be derived is skipped, and the loop goes on.
    if (!file.empty() && MakeQsdFileName(companion, file.c_str(), MAX_PATH)) {
      CopyListFileToUser(companion, printer, paths.get());
    }
  }
  const int32_t qualities = ReadListCount(shared, section, kQualityCountKey, kStoredListLimit);
  for (int32_t i = 0; i < qualities; ++i) {
    const std::u16string file = ReadValue(shared, section, IndexedKey(kQualityListKey, i).c_str(), MAX_PATH);
    WCHAR companion[MAX_PATH] = {};
    if (!file.empty() && BuildQsqFilePath(companion, file.c_str(), MAX_PATH)) {
      CopyListFileToUser(companion, printer, paths.get());
    }
  }
  return 1;
}

int32_t RefreshUserSettings(HANDLE printer, int32_t code) {
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kGateContextNoMutex, kModeEntryPoint);
  if (context == nullptr) return 0;

  // Full initialisation is the default action. Only codes outside the three tested below are worth
  // a version comparison, which may settle for less work.
  int32_t action = 2;
  if (code != kStampNewCopy && code != kStampReinitialise && code != 4) {
    DriverMutexLock lock(nullptr);
    WCHAR user[MAX_PATH] = {};
    WCHAR shared[MAX_PATH] = {};
    BuildPlaceIni(user, kStampUser, printer, nullptr);
    BuildPlaceIni(shared, kStampShared, printer, nullptr);
    const WCHAR* language = GetContextLanguageCode(context);
    // These versions are read from the section named by the context's language code, not from the
    // printer's section that RefreshFromDriverPackage uses by default.
    const UINT user_version = ReadIniInt(language, kQstVersionKey, kSettingsVersionNone, user);
    const UINT shared_version = ReadIniInt(language, kQstVersionKey, kSettingsVersionNone, shared);
    // Without a version on both sides there is nothing to compare. The call succeeds without
    // refreshing, and the user stamp is not renewed.
    if (user_version == kSettingsVersionNone || shared_version == kSettingsVersionNone) {
      ReleaseGateContext(context);
      return 1;
    }
    action = CompareDriverVersions(user_version, shared_version);
  }

  SyncJobControlAtConversion(context);
  if (IsFeatureGroupEnabled(context, kFeatureGroupPrintNotification, 0) != 0) {
    QueryPrintNotification(context, kPrintNotificationCapabilityOnly);
  }
  // Action 1 also refreshes the stored lists and the locked default, action 2 initialises anew and
  // fills the user's ini with the defaults, and any other result applies only the installer's ini
  // and the version defaults.
  switch (action) {
    case 1:
      ApplyInstallIni(context, kInstallIniKeepCopies);
      RefreshStoredLists(printer, context);
      CopyDriverDefaults(printer, kVersionOnly, context, kIntoDataRoot);
      RefreshLockedDefault(context);
      break;
    case 2:
      if (InitializePrinter(printer, nullptr, kInitUserRefresh) == 0) {
        ReleaseGateContext(context);
        return 0;
      }
      // The user copy receives the driver's defaults.
      CopyDriverDefaults(printer, kAllLists, context, kIntoContextIni);
      break;
    default:
      ApplyInstallIni(context, kInstallIniKeepCopies);
      CopyDriverDefaults(printer, kVersionOnly, context, kIntoDataRoot);
      break;
  }

  SetDefaultWorkFolders(printer);
  // The user stamp comes after the refresh. A failed initialisation has returned by then, so the
  // old stamp stays and the next gate finds the copy outdated again.
  if (StampInstall(printer, kInstallTypeInitialise, kStampUser) == 0) {
    ReleaseGateContext(context);
    return 0;
  }
  ApplyDataRootSecurity(context);
  ReleaseGateContext(context);
  return 1;
}

int32_t CheckUserIniCorrection(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (info == nullptr) return kCorrectionNone;
  WCHAR user[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (!BuildPlaceIni(user, kStampUser, printer, info) || !CopySectionName(section, printer, info))
    return kCorrectionFailed;
  if (!IsFilePresent(user)) return kCorrectionNoList;
  // The order of the tests matters: a finished correction is recognised first, and only then does
  // a stored preset count call for one. An ini with neither goes back as one without a list, and
  // RunGate builds it anew.
  if (!ReadValue(user, section, kIniCorrectDoneKey, kVersionReadChars).empty()) return kCorrectionNone;
  if (!ReadValue(user, section, kPresetList.count_key, kVersionReadChars).empty()) return kCorrectionNeeded;
  return kCorrectionNoList;
}

// Can be repeated after a partial run. The done key is written last, and entries that were already
// moved no longer name the shared folder, so a second run leaves them alone and continues with the
// rest.
int32_t CorrectUserIniPaths(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (info == nullptr) return kCorrectionNone;
  WCHAR user[MAX_PATH] = {};
  WCHAR shared[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (!BuildPlaceIni(user, kStampUser, printer, info) || !BuildPlaceIni(shared, kStampShared, printer, info) ||
      !CopySectionName(section, printer, info))
    return kCorrectionFailed;
  std::u16string shared_folder;
  if (!FolderOf(shared, &shared_folder)) return kCorrectionNoList;
  PathContext paths(printer, info);
  if (paths.get() == nullptr) return kCorrectionFailed;

  DriverMutexLock lock(nullptr);
  // Moves each list entry that still names a file of the shared folder to
  // the user's own copy of that file. 0 moved or left, else the answer.
  auto correct = [&](const std::u16string& key, bool preset) -> int32_t {
    const std::u16string file = ReadValue(user, section, key.c_str(), MAX_PATH);
    std::u16string folder;
    if (file.empty() || !FolderOf(file.c_str(), &folder)) return kCorrectionNoList;
    // With a shared folder "C:\data", the entry "C:\data\p1" is changed to the file p1 in the
    // per-user folder, while "C:\other\p1" stays as it is. Letter case makes no difference.
    if (SameTextNoCase(folder.c_str(), shared_folder.c_str())) {
      WCHAR moved[MAX_PATH] = {};
      if (!BuildUserFileFor(file.c_str(), printer, moved)) return kCorrectionNoList;
      // Both paths are checked before the first write, so a refused entry keeps its old value and
      // no section is copied. This answer makes the gate fail instead of building a new copy.
      if (!IsConfinedSettingPath(paths.get(), moved) || !IsConfinedSettingPath(paths.get(), file.c_str()))
        return kCorrectionFailed;
      WriteIniString(section, key.c_str(), moved, user);
      CopyListFileSections(file.c_str(), moved, section, preset);
    }
    // Applies to entries that were not moved too. An empty label is accepted; only a missing key
    // marks the list as unusable.
    if (!IsKeyPresent(user, section, (key + u"Name").c_str())) return kCorrectionNoList;
    return kCorrectionNone;
  };

  const int32_t presets = ReadListCount(user, section, kPresetList.count_key, kPresetMaxCount);
  for (int32_t i = 0; i < presets; ++i) {
    // The first entry that does not pass ends the correction. The done key then stays unwritten,
    // and entries corrected before it keep their new paths.
    if (const int32_t answer = correct(IndexedKey(kPresetList.key_prefix, i), true); answer != kCorrectionNone)
      return answer;
  }
  const int32_t qualities = ReadListCount(user, section, kQualityCountKey, kStoredListLimit);
  for (int32_t i = 0; i < qualities; ++i) {
    if (const int32_t answer = correct(IndexedKey(kQualityListKey, i), false); answer != kCorrectionNone)
      return answer;
  }
  if (SetDefaultWorkFolders(printer) == 0) return kCorrectionNoList;
  WriteIniString(section, kIniCorrectDoneKey, u"1", user);
  return kCorrectionNone;
}

// Answers 1 on failure and 0 otherwise; 0 also covers missing information and a shared ini that
// names no batch file. Callers must not read the answer like that of the other steps.
int32_t CopyBatchInstQstToUser(HANDLE printer, const PRINTER_INFO_2W* info) {
  if (info == nullptr) return 0;
  WCHAR user[MAX_PATH] = {};
  WCHAR shared[MAX_PATH] = {};
  WCHAR section[kStatePathChars] = {};
  if (!BuildPlaceIni(user, kStampUser, printer, info) || !BuildPlaceIni(shared, kStampShared, printer, info) ||
      !CopySectionName(section, printer, info))
    return 1;

  DriverMutexLock lock(nullptr);
  const std::u16string batch = ReadValue(shared, section, kBatchInstQstKey, MAX_PATH);
  if (batch.empty()) return 0;
  WriteIniString(section, kBatchInstQstKey, batch.c_str(), user);
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kBatchCopyContext, kModeEntryPoint);
  if (context == nullptr) return 1;

  // The default file is named by the shared copy, which everyone may write.
  if (IsConfinedSettingPath(context, batch.c_str())) {
    const WCHAR* language = GetLanguageSection(context);
    ApplyBatchSettingFile(batch.c_str(), language, context);
    ImportCustomSizesFromFile(batch.c_str(), language, context);
    ImportStampsFromFile(batch.c_str(), language, context);
  }
  // Saved whether or not the batch file was accepted; a refused file only means that its settings
  // are not applied to the context.
  SavePrinterDataFields(printer, context, kStorageClassWork, 0);

  // The user's lists name the user's own copies of the listed files.
  auto copy_label = [&](const std::u16string& key) {
    // A label missing from the shared ini leaves the user's label as it is, whereas an empty one
    // is copied as empty.
    if (!IsKeyPresent(shared, section, key.c_str())) return;
    WriteIniString(section, key.c_str(), ReadValue(shared, section, key.c_str(), kScratchTextChars).c_str(), user);
  };
  auto copy_list = [&](const char16_t* count_key, const char16_t* prefix, int32_t limit, bool preset) {
    if (IsKeyPresent(shared, section, count_key)) {
      WriteIniString(section, count_key, ReadValue(shared, section, count_key, kVersionReadChars).c_str(), user);
    } else {
      WriteIniString(section, count_key, nullptr, user);
    }
    // The limit bounds the loop, not the stored count, which is copied as text. With a limit of 50
    // and a count of 70, entries 0 to 49 are handled; ReadListCount caps the count again when it
    // is read back.
    const int32_t entries = ReadListCount(shared, section, count_key, limit);
    for (int32_t i = 0; i < entries; ++i) {
      const std::u16string key = IndexedKey(prefix, i);
      const std::u16string file = ReadValue(shared, section, key.c_str(), MAX_PATH);
      WCHAR moved[MAX_PATH] = {};
      // Skipped entries do not shift the others: if entry 1 is refused, entries 0 and 2 are still
      // written under their own numbers.
      if (file.empty() || !BuildUserFileFor(file.c_str(), printer, moved) ||
          !IsConfinedSettingPath(context, moved))
        continue;
      WriteIniString(section, key.c_str(), moved, user);
      // The source path comes from the shared ini, so the file is read only when that path passes
      // the check itself; the target was checked above.
      if (IsConfinedSettingPath(context, file.c_str())) CopyListFileSections(file.c_str(), moved, section, preset);
      copy_label(key + u"Name");
      if (preset) copy_label(key + u"Comment");
    }
  };
  copy_list(kPresetList.count_key, kPresetList.key_prefix, kPresetMaxCount, true);
  copy_list(kQualityCountKey, kQualityListKey, kStoredListLimit, false);

  ReleaseGateContext(context);
  return 0;
}

// Answers 1 only when a new name was taken over. A missing context or state, a remote printer, a
// client name, an unchanged name or a failed stamp all give 0.
int32_t HandlePrinterRename(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return 0;
  HANDLE printer = context->printer;
  if (IsRemotePrinter(context) != 0 || ContextHasClientName(context) != 0) return 0;

  WCHAR name[kStatePathChars] = {};
  CopyTextTerminated(name, kStatePathChars, GetPrinterName(context));
  if (name[0] == 0) return 0;
  WCHAR old_name[kStatePathChars] = {};
  const bool recorded = LoadPrinterNameValue(printer, old_name, context) != 0;
  // Without a recorded name the work below runs as for a rename, but the copy of the old section
  // is left out because there is no old name to copy from.
  if (recorded && SameTextNoCase(old_name, name)) return 0;

  // Installation work: the settings paths resolve to the data root while
  // it runs, also in a shared environment.
  ContextState& state = *context->state;
  const int32_t saved_mode = state.mode;
  WCHAR saved_ini[MAX_PATH] = {};
  CopyTextTerminated(saved_ini, MAX_PATH, state.settings_ini_path);
  state.mode |= kModeConversionRunning;
  // Emptying the stored path keeps the one found under the old mode from being used while the
  // conversion flag is set. No exit lies between here and the restoring lines, so the saved mode
  // and path are put back on every route.
  state.settings_ini_path[0] = 0;

  InitPrinterSectionKeys(context, kSectionKeysFromDataFile, nullptr);
  if (recorded && old_name[0] != 0) {
    WCHAR bidi[MAX_PATH] = {};
    if (BuildDataRootPath(bidi, MAX_PATH, kBidiDataIniName, context)[0] != 0) {
      DriverMutexLock lock(context);
      // Source and target are the same file; only the section name changes, so data kept under the
      // old printer name is found under the new one.
      CopyIniSection(bidi, old_name, bidi, name, kBidiSectionChars);
    }
  }
  ApplyModelDefaultSettings(kImportCopyAfterAdd, kNoInitMode, context);
  RepairStoredLists(context);
  SaveFirstUsePreferences(name, context);

  state.mode = saved_mode;
  CopyTextTerminated(state.settings_ini_path, MAX_PATH, saved_ini);

  // The names are recorded only after the stamp. If stamping fails, the old name stays on record
  // and the next call sees the rename again.
  if (StampInstall(printer, kInstallTypeInitialise, kStampFirst) == 0) return 0;
  WritePrinterNameValue(printer);
  WriteDriverNameValue(printer);
  return 1;
}

int32_t HasClientName(HANDLE printer) { return HasPrinterClientName(printer); }

int32_t ContextHasClientName(DriverContext* context) {
  // A null context answers 0, the same as a printer without a client name.
  return context != nullptr ? HasClientName(context->printer) : 0;
}
