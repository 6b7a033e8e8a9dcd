// The spooler's document-properties and device-capabilities calls: they
// reach the printer's configuration DLL, loaded for the one call as the
// spooler's client library does.
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/spooler/printer_interface.h"

namespace {

// The printer handle of one call: the caller's, or one opened by name and
// closed at the end.
class CallPrinter {
 public:
  // A handle from the caller takes precedence; the name is then not opened and the destructor
  // leaves the handle alone. With neither handle nor name, get() returns null.
  CallPrinter(HANDLE printer, LPWSTR name) : handle_(printer) {
    if (handle_ == nullptr && name != nullptr) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
      // Only a successful open sets owned_. On failure the handle is put back to null, so callers
      // can rely on get() alone to detect it.
      if (OpenPrinterW(name, &handle_, &defaults)) owned_ = true;
      else handle_ = nullptr;
    }
  }
  ~CallPrinter() {
    if (owned_) ClosePrinter(handle_);
  }
  // A copy would close the same printer handle a second time.
  CallPrinter(const CallPrinter&) = delete;
  CallPrinter& operator=(const CallPrinter&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// The printer's configuration DLL, loaded for one call.
class ConfigDll {
 public:
  // Any failure leaves module_ null, which Entry then reports as a missing function; the
  // constructor itself does not signal it.
  explicit ConfigDll(HANDLE printer) {
    if (printer == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return;
    }
    DWORD needed = 0;
    // This first call has no buffer and is expected to fail; it only fetches the size. A size
    // below the fixed structure means there is no usable record.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_3W)) return;
    // Whole 64-bit words give the structure and its pointers the alignment they need. The size is
    // rounded up: 100 bytes become 13 words, or 104 bytes.
    std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()),
                           static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed))
      return;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
    if (info->pConfigFile == nullptr || info->pConfigFile[0] == 0) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return;
    }
    // The file name lies in block, which is freed when the constructor returns, so the library has
    // to be loaded here.
    module_ = LoadLibraryW(info->pConfigFile);
  }
  ~ConfigDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ConfigDll(const ConfigDll&) = delete;
  ConfigDll& operator=(const ConfigDll&) = delete;

  // Function must match the export's real signature, as nothing checks the cast. The pointer may
  // be called only while this object lives, because the destructor releases the library.
  template <typename Function>
  Function Entry(const char* name) const {
    if (module_ == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace

extern "C" {

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                         DEVMODEW* pDevModeInput, DWORD fMode) {
  CallPrinter printer(hPrinter, pDeviceName);
  if (printer.get() == nullptr) return -1;
  // Declared after the printer, so it is destroyed first: the DLL is released before an owned
  // printer handle is closed, and both only after the entry point has returned.
  ConfigDll dll(printer.get());
  auto entry = dll.Entry<PFN_DrvDocumentProperties>("DrvDocumentProperties");
  if (entry == nullptr) return -1;
  return entry(hWnd, printer.get(), pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}

LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                                 DEVMODEW* pDevModeInput) {
  CallPrinter printer(hPrinter, pDeviceName);
  // Failure is 0 here, not the -1 that the other two calls return.
  if (printer.get() == nullptr) return 0;
  ConfigDll dll(printer.get());
  auto entry = dll.Entry<PFN_DrvAdvancedDocumentProperties>("DrvAdvancedDocumentProperties");
  if (entry == nullptr) return 0;
  return entry(hWnd, printer.get(), pDeviceName, pDevModeOutput, pDevModeInput);
}

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR /*pPort*/, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode) {
  if (pDevice == nullptr || *pDevice == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The driver's entry point takes the names and the DEVMODE as writable;
  // it reads them only.
  auto* name = const_cast<LPWSTR>(pDevice);
  // The null handle makes CallPrinter open the device by name, so the handle lasts only for this
  // call.
  CallPrinter printer(nullptr, name);
  if (printer.get() == nullptr) return -1;
  ConfigDll dll(printer.get());
  auto entry = dll.Entry<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  if (entry == nullptr) return -1;
  return static_cast<int>(entry(printer.get(), name, fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
}

}  // extern "C"
