// Printer drivers of the stand-in spooler: the driver records, the driver
// directory and the driver information of a printer.
#include <cstring>
#include <filesystem>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler_internal.h"

namespace standin::spool {
namespace {

// A dependent-file list longer than this is refused rather than walked on.
constexpr size_t kMaxDependentFiles = 4096;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Both null and the empty string mean this machine; the functions below refuse any other server
// name.
bool IsLocalServer(const char16_t* name) { return name == nullptr || *name == 0; }

// A name of exactly MAX_PATH characters still passes; an empty one or one with a control character
// does not.
bool IsValidDriverName(std::u16string_view name) {
  if (name.empty() || name.size() > MAX_PATH) return false;
  for (char16_t c : name) {
    if (c < 0x20) return false;
  }
  return true;
}

// Judges by shape alone: a colon in second place or a leading slash of either kind. A name such as
// "sub\x.dll" is therefore not absolute and ends up below the version folder.
bool IsAbsoluteWindowsPath(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

// Where a driver file lives: a bare name in the version folder of the
// environment's driver directory, a full path where it says.
std::u16string DriverFilePath(const std::u16string& version_folder, const char16_t* file) {
  std::u16string_view name = WideView(file);
  // An empty name stays empty instead of turning into the path of the version folder, so an
  // optional file that was not given is stored as not given.
  if (name.empty()) return {};
  if (IsAbsoluteWindowsPath(name)) return std::u16string(name);
  return version_folder + u"\\" + std::u16string(name);
}

// Best effort: a path that does not map to the host, or a folder that cannot be created, is passed
// over silently and does not fail the driver's installation.
void MakeHostFolder(const std::u16string& windows_folder) {
  std::string host;
  if (!MapWindowsPath(windows_folder, host)) return;
  std::error_code ignored;
  std::filesystem::create_directories(host, ignored);
}

// Expects level 2 or 3 and a non-null buffer, both checked by AddPrinterDriverExW. On an error the
// record may be partly filled and must be dropped.
DWORD ReadDriverInfo(DWORD level, const BYTE* data, const Environment& environment, DriverRecord& driver) {
  DRIVER_INFO_3W info{};
  // Only as many bytes as the level's structure has are read, since a level 2 caller's buffer may
  // end there; the level 3 fields then stay zero. Copying also avoids relying on the alignment of
  // the byte buffer.
  std::memcpy(&info, data, level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  driver.name = std::u16string(WideView(info.pName));
  if (!IsValidDriverName(driver.name)) return ERROR_INVALID_PARAMETER;
  if (WideLength(info.pDriverPath) == 0 || WideLength(info.pDataFile) == 0 || WideLength(info.pConfigFile) == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  driver.environment = environment.name;
  // Version 0 counts as 3, so such a driver's bare file names resolve into the subfolder "3" of
  // the driver directory. Versions 1 to 99 are kept as given, and 100 is refused.
  driver.version = info.cVersion == 0 ? 3 : info.cVersion;
  if (driver.version > 99) return ERROR_INVALID_PARAMETER;
  const std::u16string version_folder =
      DriverDirectory(environment) + u"\\" + Utf8ToUtf16(std::to_string(driver.version));
  driver.driver_path = DriverFilePath(version_folder, info.pDriverPath);
  driver.data_file = DriverFilePath(version_folder, info.pDataFile);
  driver.config_file = DriverFilePath(version_folder, info.pConfigFile);
  if (level == 3) {
    driver.help_file = DriverFilePath(version_folder, info.pHelpFile);
    if (const char16_t* item = info.pDependentFiles) {
      // The list is a run of terminated strings closed by an empty one. With "a.dll" and "b.dll"
      // the pointer advances 6 characters twice, past each name and its terminator, and then
      // stands on the closing zero.
      while (*item != 0) {
        // Tested before the append, so 4096 files are accepted and a 4097th refuses the whole
        // driver.
        if (driver.dependent_files.size() == kMaxDependentFiles) return ERROR_INVALID_PARAMETER;
        driver.dependent_files.push_back(DriverFilePath(version_folder, item));
        item += WideLength(item) + 1;
      }
    }
    driver.monitor = std::u16string(WideView(info.pMonitorName));
    driver.default_datatype = std::u16string(WideView(info.pDefaultDataType));
  }
  // Reached only once the whole input is accepted. The caller takes the spooler lock later, so the
  // folder remains even if recording the driver then fails.
  MakeHostFolder(version_folder);
  return ERROR_SUCCESS;
}

// The block must have been sized by DriverInfoSize for the same level, because the fields are
// placed by their offsets in that level's structure.
void FillDriverInfo(InfoBlock& block, DWORD level, const DriverRecord& driver) {
  if (level == 1) {
    block.SetText(offsetof(DRIVER_INFO_1W, pName), driver.name);
    return;
  }
  // DRIVER_INFO_2W is the head of DRIVER_INFO_3W.
  block.SetDword(offsetof(DRIVER_INFO_3W, cVersion), driver.version);
  block.SetText(offsetof(DRIVER_INFO_3W, pName), driver.name);
  block.SetText(offsetof(DRIVER_INFO_3W, pEnvironment), driver.environment);
  block.SetText(offsetof(DRIVER_INFO_3W, pDriverPath), driver.driver_path);
  block.SetText(offsetof(DRIVER_INFO_3W, pDataFile), driver.data_file);
  block.SetText(offsetof(DRIVER_INFO_3W, pConfigFile), driver.config_file);
  // A level 2 block ends before these fields, so they may be set for level 3 only.
  if (level == 3) {
    block.SetText(offsetof(DRIVER_INFO_3W, pHelpFile), driver.help_file);
    block.SetMultiText(offsetof(DRIVER_INFO_3W, pDependentFiles), driver.dependent_files);
    block.SetText(offsetof(DRIVER_INFO_3W, pMonitorName), driver.monitor);
    block.SetText(offsetof(DRIVER_INFO_3W, pDefaultDataType), driver.default_datatype);
  }
}

// Size 0 also marks an unsupported level; GetPrinterDriverW tests for it before it builds a block.
size_t DriverInfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(DRIVER_INFO_1W);
    case 2: return sizeof(DRIVER_INFO_2W);
    case 3: return sizeof(DRIVER_INFO_3W);
    default: return 0;
  }
}

}  // namespace
}  // namespace standin::spool

using namespace standin;
using namespace standin::spool;

extern "C" {

BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
  (void)dwFileCopyFlags;  // the files are expected in place; nothing is copied
  if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
  if (Level != 2 && Level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (pDriverInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (GetCallerRole() != CallerRole::Administrator) return Fail(ERROR_ACCESS_DENIED);
  // The level 2 head is enough to find the environment at either level, and ReadDriverInfo needs
  // the environment to resolve bare file names.
  DRIVER_INFO_2W head;
  std::memcpy(&head, pDriverInfo, sizeof head);
  const Environment* environment = FindEnvironment(head.pEnvironment);
  if (environment == nullptr) return Fail(ERROR_INVALID_ENVIRONMENT);
  DriverRecord driver;
  if (DWORD error = ReadDriverInfo(Level, pDriverInfo, *environment, driver); error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // Held from the lookup to the save, so the choice between "added" and "changed" still fits when
  // the record is written.
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  // A driver that is installed already is replaced: a change of it.
  DriverRecord installed;
  const DWORD change = LoadDriver(*environment, driver.name, installed) ? PRINTER_CHANGE_SET_PRINTER_DRIVER
                                                                        : PRINTER_CHANGE_ADD_PRINTER_DRIVER;
  // The change is counted first, and if that fails the driver is not saved; no saved driver goes
  // unannounced.
  if (!RecordSpoolerChange(change) || !SaveDriver(*environment, driver)) return Fail(kErrorWriteFault);
  return TRUE;
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  return AddPrinterDriverExW(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
  if (pDriverName == nullptr || *pDriverName == 0) return Fail(ERROR_INVALID_PARAMETER);
  const Environment* environment = FindEnvironment(pEnvironment);
  if (environment == nullptr) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (GetCallerRole() != CallerRole::Administrator) return Fail(ERROR_ACCESS_DENIED);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  DriverRecord driver;
  if (!LoadDriver(*environment, WideView(pDriverName), driver)) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // Printers run the local environment's drivers only.
  if (environment == FindEnvironment(nullptr)) {
    // The lock is still held, so another holder cannot give a printer this driver between the test
    // and the deletion.
    for (const auto& printer : LoadAllPrinters()) {
      if (EqualsNoCase(printer.driver, driver.name)) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
    }
  }
  if (!RecordSpoolerChange(PRINTER_CHANGE_DELETE_PRINTER_DRIVER)) return Fail(kErrorWriteFault);
  return DeleteDriver(*environment, driver.name) ? TRUE : Fail(kErrorWriteFault);
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsLocalServer(pName)) return Fail(ERROR_INVALID_NAME);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  const Environment* environment = FindEnvironment(pEnvironment);
  if (environment == nullptr) return Fail(ERROR_INVALID_ENVIRONMENT);
  const std::u16string directory = DriverDirectory(*environment);
  // The size is in bytes and includes the terminator: a directory of 30 characters needs 62.
  const DWORD bytes = static_cast<DWORD>((directory.size() + 1) * sizeof(char16_t));
  *pcbNeeded = bytes;
  // The needed size is stored by now, so a caller can pass a null buffer, read the size from the
  // failed call and try again.
  if (pDriverDirectory == nullptr || cbBuf < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pDriverDirectory, directory.c_str(), bytes);
  return TRUE;
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
  if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  DriverRecord driver;
  {
    // The lock covers only the lookups; the driver record is a local copy, so the block is built
    // and copied out after the lock is released.
    SpoolLock lock;
    if (!lock.held()) return Fail(kErrorWriteFault);
    std::string folder;
    PrinterRecord printer;
    // The printer is resolved before the environment and the level are checked, so a bad handle is
    // the error reported when several arguments are wrong.
    if (DWORD error = ResolvePrinter(hPrinter, nullptr, folder, printer); error != ERROR_SUCCESS) {
      return Fail(error);
    }
    const Environment* environment = FindEnvironment(pEnvironment);
    if (environment == nullptr) return Fail(ERROR_INVALID_ENVIRONMENT);
    if (DriverInfoSize(Level) == 0) return Fail(ERROR_INVALID_LEVEL);
    // The printer's driver name is looked up in the environment asked for, so a working printer
    // can still fail here when that environment has no driver of this name.
    if (!LoadDriver(*environment, printer.driver, driver)) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  InfoBlock block(DriverInfoSize(Level));
  FillDriverInfo(block, Level, driver);
  return block.CopyTo(pDriverInfo, cbBuf, pcbNeeded);
}

}  // extern "C"
