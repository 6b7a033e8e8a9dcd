// The spooler's installation calls into a printer's printer-interface DLL,
// made by the host (see host_driver_calls.h).
#include "host_driver_calls.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/security/security.h"
#include "platform/spooler/impersonation.h"

namespace tqdx::host {
namespace {

// The smallest DEVMODE the spooler keeps (the header through dmFields) and
// the largest one a DEVMODE's two size fields can describe.
constexpr size_t kSmallestDevmode = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
// That is 131070 bytes, small enough for the cast to LONG that the size check makes.
constexpr size_t kLargestDevmode = 0xFFFF + 0xFFFF;

// The error is passed in because callers must take it right after the driver call, before another
// call can replace it. It is shown only for FALSE, as it means nothing after a success.
std::string Answer(BOOL answer, DWORD error) {
  return answer ? std::string("TRUE") : "FALSE (" + ErrorText(error) + ")";
}

// The DRIVER_INFO_3 of the printer's driver in a buffer of its size; empty
// when it cannot be read.
std::vector<uint64_t> DriverBlock(HANDLE printer) {
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; only the size it reports matters.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return {};
  // Eight-byte elements give the structure's pointers their alignment. The size is rounded up, so
  // 13 bytes take 2 elements. The strings it points to lie in the same block and last only as long
  // as the vector.
  std::vector<uint64_t> block((needed + 7) / 8);
  if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()),
                         static_cast<DWORD>(block.size() * 8), &needed)) {
    return {};
  }
  return block;
}

// The calling user as a client of the spooler: the thread impersonates the
// process's user (an administrator while the caller role is one) for the
// lifetime of the object.
class ClientImpersonation {
 public:
  ClientImpersonation() {
    WCHAR name[257] = {};
    DWORD size = 257;
    // A failed lookup or an empty name falls back to "client", so there is always a name to
    // impersonate and for Kept() to compare with.
    user_ = GetUserNameW(name, &size) && name[0] != 0 ? std::u16string(standin::WideView(name)) : u"client";
    standin::ImpersonateUser(user_, standin::GetCallerRole() == standin::CallerRole::Administrator);
  }
  ~ClientImpersonation() { RevertToSelf(); }
  ClientImpersonation(const ClientImpersonation&) = delete;
  ClientImpersonation& operator=(const ClientImpersonation&) = delete;
  // Whether the thread impersonates the client again after a driver call.
  bool Kept() const { return standin::ImpersonatedUser() == user_; }

 private:
  std::u16string user_;
};

}  // namespace

// Throws when the driver cannot be read, names no configuration DLL or has one that will not load.
// The destructor does not run in these cases, so FreeLibrary only ever gets a loaded module.
PrinterInterfaceDll::PrinterInterfaceDll(HANDLE printer, const std::string& printer_name) {
  const std::vector<uint64_t> block = DriverBlock(printer);
  const auto* info = block.empty() ? nullptr : reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  if (info == nullptr) {
    throw HostError("cannot read the driver of \"" + printer_name + "\": " + ErrorText(GetLastError()));
  }
  if (info->pConfigFile == nullptr || info->pConfigFile[0] == 0) {
    throw HostError("the driver of \"" + printer_name + "\" names no configuration DLL");
  }
  // Copied because pConfigFile points into `block`, which ends with the constructor, and set
  // before the load so that the error can name the file.
  file_ = Narrow(standin::WideView(info->pConfigFile));
  module_ = LoadLibraryW(info->pConfigFile);
  if (module_ == nullptr) {
    throw HostError("cannot load the configuration DLL " + file_ + " of \"" + printer_name +
                    "\": " + ErrorText(GetLastError()));
  }
}

// Entry points taken from the module are invalid after this, so the object must outlive each call
// made through them.
PrinterInterfaceDll::~PrinterInterfaceDll() { FreeLibrary(module_); }

// Gives null for a function the DLL does not export; the callers below turn that into a note and a
// false result.
FARPROC PrinterInterfaceDll::Entry(const char* name) const { return GetProcAddress(module_, name); }

// Values without a case still get a readable name: 99 becomes "printer event 99".
std::string PrinterEventName(int event) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION: return "PRINTER_EVENT_ADD_CONNECTION";
    case PRINTER_EVENT_DELETE_CONNECTION: return "PRINTER_EVENT_DELETE_CONNECTION";
    case PRINTER_EVENT_INITIALIZE: return "PRINTER_EVENT_INITIALIZE";
    case PRINTER_EVENT_DELETE: return "PRINTER_EVENT_DELETE";
    default: return "printer event " + std::to_string(event);
  }
}

// A missing entry point or a refusal is printed as a note and returned as false, not thrown, so
// the caller decides whether to go on.
bool RunPrinterEvent(const PrinterInterfaceDll& dll, const std::u16string& printer_name, int event) {
  const auto entry = standin::ProcAs<PFN_DrvPrinterEvent>(dll.Entry("DrvPrinterEvent"));
  const std::string what = PrinterEventName(event);
  if (entry == nullptr) {
    std::printf("note: %s has no DrvPrinterEvent; %s not sent\n", dll.file().c_str(), what.c_str());
    return false;
  }
  std::u16string name = printer_name;
  BOOL answer = FALSE;
  DWORD error = 0;
  bool kept = true;
  {
    // The block limits the impersonation to the driver call; the results go to variables outside
    // it, and the thread has reverted before anything is printed.
    ClientImpersonation client;
    // Cleared so that a driver answering FALSE without setting an error is not reported with a
    // stale one.
    SetLastError(ERROR_SUCCESS);
    answer = entry(name.data(), event, 0, 0);
    error = GetLastError();
    // Must be asked while `client` exists, since its destructor reverts the thread, and after the
    // error is read, so that it cannot disturb that value.
    kept = client.Kept();
  }
  std::printf("%s: the driver answered %s\n", what.c_str(), Answer(answer, error).c_str());
  if (!answer) std::printf("note: the driver refused %s for \"%s\"\n", what.c_str(), Narrow(printer_name).c_str());
  if (!kept) {
    std::printf("note: the driver left the thread without the client's impersonation after %s\n", what.c_str());
  }
  return answer != FALSE;
}

// Asks the driver for its default DEVMODE in two calls, size then content, checks it and stores it
// through the printer's level 2 information. Trouble with the driver gives a note and false; a
// failure to read or write the printer throws HostError.
bool StoreDriverDefaultDevmode(const PrinterInterfaceDll& dll, HANDLE printer, const std::u16string& printer_name) {
  const auto entry = standin::ProcAs<PFN_DrvConvertDevMode>(dll.Entry("DrvConvertDevMode"));
  if (entry == nullptr) {
    std::printf("note: %s has no DrvConvertDevMode; the printer keeps no default DEVMODE\n", dll.file().c_str());
    return false;
  }
  std::u16string name = printer_name;
  // The size query: no buffer, and the driver names the size it needs.
  LONG size = 0;
  SetLastError(ERROR_SUCCESS);
  BOOL answer = entry(name.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
  DWORD error = GetLastError();
  // Success here is FALSE with ERROR_INSUFFICIENT_BUFFER and a size within the limits. A TRUE
  // answer is refused too, as is a driver that leaves the size at 0.
  if (answer || error != ERROR_INSUFFICIENT_BUFFER || size < static_cast<LONG>(kSmallestDevmode) ||
      size > static_cast<LONG>(kLargestDevmode)) {
    std::printf("note: the driver gave no default DEVMODE: the size query answered %s with the size %d; "
                "the printer keeps no default DEVMODE\n",
                Answer(answer, error).c_str(), static_cast<int>(size));
    return false;
  }
  // Kept apart because the next call gets the address of `size` and may change it; the check of
  // the result must use the size that was allocated for.
  const LONG needed = size;
  std::vector<uint64_t> buffer((static_cast<size_t>(needed) + 7) / 8, 0);
  auto* devmode = reinterpret_cast<DEVMODEW*>(buffer.data());
  SetLastError(ERROR_SUCCESS);
  answer = entry(name.data(), nullptr, devmode, &size, CDM_DRIVER_DEFAULT);
  error = GetLastError();
  if (!answer) {
    std::printf("note: the driver gave no default DEVMODE: DrvConvertDevMode(CDM_DRIVER_DEFAULT) answered %s; "
                "the printer keeps no default DEVMODE\n",
                Answer(answer, error).c_str());
    return false;
  }
  // The driver's DEVMODE must lie inside the buffer it was given.
  const size_t length = static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
  // With 1000 bytes asked for, 220 + 900 claims 1120 and is refused, since storing it would read
  // past the driver's data.
  if (devmode->dmSize < kSmallestDevmode || length > static_cast<size_t>(needed)) {
    std::printf("note: the driver's default DEVMODE claims %zu bytes (dmSize %u) in a buffer of %d; not stored\n",
                length, devmode->dmSize, static_cast<int>(needed));
    return false;
  }

  DWORD info_size = 0;
  // The printer's present information is read first because SetPrinterW at level 2 takes the whole
  // structure; the other members go back as they were.
  GetPrinterW(printer, 2, nullptr, 0, &info_size);
  // The extra element keeps the block from being empty even when the size query reports 0, a case
  // the next test refuses.
  std::vector<uint64_t> block((info_size + 7) / 8 + 1);
  if (info_size < sizeof(PRINTER_INFO_2W) ||
      !GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                   &info_size)) {
    throw HostError("cannot read printer \"" + Narrow(printer_name) + "\": " + ErrorText(GetLastError()));
  }
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  // The pointer is only borrowed: `buffer` and `block` must both live until SetPrinterW returns.
  info->pDevMode = devmode;
  if (!SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0)) {
    throw HostError("cannot store the default DEVMODE of \"" + Narrow(printer_name) + "\": " +
                    ErrorText(GetLastError()));
  }
  std::printf("CDM_DRIVER_DEFAULT: %d bytes asked for, a DEVMODE of %u + %u bytes stored as the printer's default\n",
              static_cast<int>(needed), devmode->dmSize, devmode->dmDriverExtra);
  return true;
}

// Unlike RunPrinterEvent, this calls the driver without impersonating a client.
bool UpgradePrinter(const PrinterInterfaceDll& dll, const std::u16string& printer_name,
                    const std::u16string& old_driver_directory) {
  const auto entry = standin::ProcAs<PFN_DrvUpgradePrinter>(dll.Entry("DrvUpgradePrinter"));
  if (entry == nullptr) {
    std::printf("note: %s has no DrvUpgradePrinter; \"%s\" not upgraded\n", dll.file().c_str(),
                Narrow(printer_name).c_str());
    return false;
  }
  // The structure carries mutable pointers, so both strings are copied, and the copies must last
  // through the call.
  std::u16string name = printer_name;
  std::u16string old_directory = old_driver_directory;
  DRIVER_UPGRADE_INFO_1 info{name.data(), old_directory.data()};
  SetLastError(ERROR_SUCCESS);
  // The level 1 tells the driver that the pointer is to a DRIVER_UPGRADE_INFO_1; the two must
  // change together.
  const BOOL answer = entry(1, reinterpret_cast<LPBYTE>(&info));
  const DWORD error = GetLastError();
  std::printf("printer \"%s\" upgraded: DrvUpgradePrinter answered %s\n", Narrow(printer_name).c_str(),
              Answer(answer, error).c_str());
  if (!answer) std::printf("note: the driver refused the upgrade of \"%s\"\n", Narrow(printer_name).c_str());
  return answer != FALSE;
}

}  // namespace tqdx::host
