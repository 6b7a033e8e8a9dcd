// The calls the spooler makes into a printer's printer-interface DLL when it
// adds, connects, removes and upgrades printers: the printer events, the
// driver's default DEVMODE and the upgrade to new driver files. The host
// makes them as the spooler does and prints what each answered; a driver
// that answers FALSE is reported with a note, never hidden and never a
// failure of the host.
#pragma once

#include <string>

#include "platform/spooler/printer_interface.h"

namespace tqdx::host {

// The configuration DLL of a printer's driver (pConfigFile of its
// DRIVER_INFO_3), loaded for the calls and freed afterwards.
class PrinterInterfaceDll {
 public:
  // Throws HostError when the printer's driver names no configuration DLL
  // or the DLL cannot be loaded.
  PrinterInterfaceDll(HANDLE printer, const std::string& printer_name);
  ~PrinterInterfaceDll();
  PrinterInterfaceDll(const PrinterInterfaceDll&) = delete;
  PrinterInterfaceDll& operator=(const PrinterInterfaceDll&) = delete;

  // The DLL's export, or null when it has none.
  FARPROC Entry(const char* name) const;
  const std::string& file() const { return file_; }

 private:
  HMODULE module_ = nullptr;
  std::string file_;
};

// "PRINTER_EVENT_INITIALIZE" and the like.
std::string PrinterEventName(int event);

// DrvPrinterEvent(name, event, 0, 0) on a thread that impersonates the
// calling user, as the spooler serves a client; prints the answer (a note
// when it is FALSE, when the DLL has no DrvPrinterEvent, or when the driver
// left the thread without the client's impersonation). True when the driver
// answered TRUE.
bool RunPrinterEvent(const PrinterInterfaceDll& dll, const std::u16string& printer_name, int event);

// The driver's default DEVMODE (DrvConvertDevMode with CDM_DRIVER_DEFAULT:
// a size query, then the call with a buffer of that size) stored as the
// printer's own (SetPrinterW level 2). Prints what happened; a driver that
// gives no default is a note and answers false. A DEVMODE that the printer
// does not take is a HostError.
bool StoreDriverDefaultDevmode(const PrinterInterfaceDll& dll, HANDLE printer, const std::u16string& printer_name);

// DrvUpgradePrinter(1, {name, old driver directory}); prints the answer
// (a note when FALSE or missing). True when the driver answered TRUE.
bool UpgradePrinter(const PrinterInterfaceDll& dll, const std::u16string& printer_name,
                    const std::u16string& old_driver_directory);

}  // namespace tqdx::host
