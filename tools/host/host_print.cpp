// print: the host plays the application and the graphics engine. It loads
// the printer's graphics DLL through the engine stand-in, enables a device
// for the printer with its DEVMODE, prints a document of blank pages
// (banded when the device renders in raster mode) through the output
// library into a job file, and runs the job-stream checker on that file.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

constexpr int kMaxPages = 10000;
constexpr char16_t kOutputSettingsKey[] = u"SOFTWARE\\TQDX StandIn\\tqdxres";
constexpr char16_t kOutputFolderValue[] = u"OutputFolder";
constexpr char16_t kDefaultOutputFolder[] = u"C:\\TQDXJobs";
constexpr char16_t kDocumentName[] = u"Sample document";

int ParsePages(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw HostError("--pages takes a number from 1 to " + std::to_string(kMaxPages));
  }
  const int pages = std::stoi(text);
  if (pages < 1 || pages > kMaxPages) throw HostError("--pages takes a number from 1 to " + std::to_string(kMaxPages));
  return pages;
}

DWORD ParseJobId(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) == 0) {
    throw HostError("--job-id takes a positive number");
  }
  return static_cast<DWORD>(std::stoul(text));
}

// A spooler information block of a printer, fetched with the size query first.
std::vector<uint64_t> PrinterBlock(HANDLE printer, bool driver) {
  DWORD needed = 0;
  if (driver) {
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  } else {
    GetPrinterW(printer, 2, nullptr, 0, &needed);
  }
  std::vector<uint64_t> block((needed + 7) / 8 + 1);
  const auto bytes = reinterpret_cast<LPBYTE>(block.data());
  const auto size = static_cast<DWORD>(block.size() * 8);
  const BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, 2, bytes, size, &needed)
                         : GetPrinterW(printer, 2, bytes, size, &needed);
  if (!ok) {
    throw HostError(std::string(driver ? "GetPrinterDriverW" : "GetPrinterW") + " failed: " +
                    ErrorText(GetLastError()));
  }
  return block;
}

// The output library's job folder for this run: the one given, else the
// one configured, else its default. A folder given for the run is put back
// to what it was afterwards.
class OutputFolder {
 public:
  explicit OutputFolder(const std::string& given) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOutputSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
      throw HostError("cannot open the output library's settings");
    }
    WCHAR value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(WCHAR);
    had_value_ = RegQueryValueExW(key_, kOutputFolderValue, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) ==
                     ERROR_SUCCESS &&
                 type == REG_SZ;
    if (had_value_) previous_ = standin::WideView(value);
    folder_ = had_value_ && !previous_.empty() ? previous_ : std::u16string(kDefaultOutputFolder);
    if (!given.empty()) {
      folder_ = Wide(given);
      if (folder_.size() < 3 || folder_[1] != u':' || folder_[2] != u'\\') {
        throw HostError("--output-dir takes a Windows path of the machine, such as C:\\Jobs");
      }
      Set(folder_);
      changed_ = true;
    }
  }
  ~OutputFolder() {
    if (changed_) {
      if (had_value_) {
        Set(previous_);
      } else {
        RegDeleteValueW(key_, kOutputFolderValue);
      }
    }
    RegCloseKey(key_);
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::u16string& path() const { return folder_; }

 private:
  void Set(const std::u16string& folder) {
    RegSetValueExW(key_, kOutputFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  }

  HKEY key_ = nullptr;
  bool had_value_ = false;
  bool changed_ = false;
  std::u16string previous_;
  std::u16string folder_;
};

// A device of the loaded driver with its surface, given back in reverse.
class Device {
 public:
  Device(standin::gdi::DriverLoader& loader, HANDLE printer, DEVMODEW* devmode) : loader_(loader) {
    standin::gdi::PdevArguments arguments;
    arguments.devmode = devmode;
    arguments.gdiinfo = &gdiinfo_;
    arguments.devinfo = &devinfo_;
    arguments.printer = printer;
    SetLastError(0);
    hdev_ = loader.EnablePdev(arguments);
    if (hdev_ == nullptr) {
      throw HostError("the driver enabled no device for the printer: " + ErrorText(GetLastError()));
    }
    pdev_ = standin::gdi::DevicePdev(hdev_);
    std::optional<HSURF> surface = loader.Call<INDEX_DrvEnableSurface>(pdev_);
    if (!surface.has_value() || *surface == nullptr) {
      throw HostError("the driver made no drawing surface for the device (printable area " +
                      std::to_string(gdiinfo_.ulHorzRes) + " x " + std::to_string(gdiinfo_.ulVertRes) + " dots)");
    }
    surface_ = *surface;
    so_ = EngLockSurface(surface_);
    if (so_ == nullptr) throw HostError("the device's surface cannot be locked");
  }
  ~Device() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (surface_ != nullptr) loader_.Call<INDEX_DrvDisableSurface>(pdev_);
    if (hdev_ != nullptr) loader_.DisablePdev(hdev_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  SURFOBJ* surface() const { return so_; }
  bool banding() const {
    standin::gdi::SurfaceState state;
    return standin::gdi::QuerySurface(surface_, &state) && state.banding;
  }
  const GDIINFO& gdiinfo() const { return gdiinfo_; }

 private:
  standin::gdi::DriverLoader& loader_;
  GDIINFO gdiinfo_{};
  DEVINFO devinfo_{};
  HDEV hdev_ = nullptr;
  DHPDEV pdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

void Require(bool ok, const std::string& what) {
  if (!ok) throw HostError(what + " failed: " + ErrorText(GetLastError()));
}

// One page: started, banded when the device renders into bands (the bands
// stay blank), then sent.
void PrintPage(const standin::gdi::DriverLoader& loader, const Device& device, int page) {
  SURFOBJ* so = device.surface();
  const std::string what = "page " + std::to_string(page) + ": ";
  Require(loader.Call<INDEX_DrvStartPage>(so).value_or(FALSE), what + "DrvStartPage");
  if (!device.banding()) {
    Require(loader.Call<INDEX_DrvSendPage>(so).value_or(FALSE), what + "DrvSendPage");
    return;
  }
  POINTL origin{};
  Require(loader.Call<INDEX_DrvStartBanding>(so, &origin).value_or(FALSE), what + "DrvStartBanding");
  for (int band = 0; origin.x != -1 || origin.y != -1; ++band) {
    if (band > 100000) throw HostError(what + "the bands never end");
    Require(loader.Call<INDEX_DrvNextBand>(so, &origin).value_or(FALSE), what + "DrvNextBand");
  }
}

// The job-stream checker beside this program; its readable dump ends with
// the summary and the verdict, which are shown.
int RunChecker(const std::string& job_file) {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  const std::filesystem::path checker =
      length > 0 ? std::filesystem::path(self).parent_path() / "tqdxjobcheck" : std::filesystem::path();
  if (checker.empty() || !std::filesystem::exists(checker)) {
    throw HostError("the job-stream checker (tqdxjobcheck) is not beside tqdxhost");
  }
  const std::string command = "'" + checker.string() + "' --dump '" + job_file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw HostError("cannot run " + checker.string());
  std::vector<std::string> lines;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) lines.emplace_back(line);
  const int status = pclose(pipe);
  size_t summary = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" document(s), ") != std::string::npos) summary = i;
  }
  for (size_t i = summary; i < lines.size(); ++i) std::fputs(lines[i].c_str(), stdout);
  if (status == -1 || !WIFEXITED(status)) throw HostError("the job-stream checker did not finish");
  return WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int RunPrint(const std::vector<std::string>& words) {
  Arguments args(words, {"pages", "output-dir", "job-id"});
  if (args.positional().size() != 1) throw HostError("print takes the printer's name");
  const std::string printer_name = args.positional()[0];
  const int pages = ParsePages(args.Option("pages", "1"));
  const DWORD job_id = ParseJobId(args.Option("job-id", "1"));
  OutputFolder output(args.Option("output-dir", ""));

  std::u16string wide_name = Wide(printer_name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide_name.data(), &printer, &defaults)) {
    throw HostError("cannot open printer \"" + printer_name + "\": " + ErrorText(GetLastError()));
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> printer_guard(printer, ClosePrinter);
  std::vector<uint64_t> printer_info = PrinterBlock(printer, false);
  std::vector<uint64_t> driver_info = PrinterBlock(printer, true);
  DEVMODEW* devmode = reinterpret_cast<PRINTER_INFO_2W*>(printer_info.data())->pDevMode;
  const char16_t* driver_path = reinterpret_cast<DRIVER_INFO_2W*>(driver_info.data())->pDriverPath;
  if (driver_path == nullptr || driver_path[0] == 0) throw HostError("the printer's driver names no graphics DLL");

  standin::gdi::DriverLoader loader;
  if (!loader.Load(standin::WideView(driver_path))) {
    throw HostError("cannot load " + Narrow(standin::WideView(driver_path)) + ": " + ErrorText(GetLastError()) +
                    " " + standin::LastModuleLoadDiagnostic());
  }
  {
    Device device(loader, printer, devmode);
    const GDIINFO& info = device.gdiinfo();
    std::printf("device: %u x %u dots at %u dpi, %s mode\n", info.ulHorzRes, info.ulVertRes, info.ulLogPixelsX,
                device.banding() ? "raster" : "vector");
    std::u16string document = kDocumentName;
    SURFOBJ* so = device.surface();
    Require(loader.Call<INDEX_DrvStartDoc>(so, document.data(), job_id).value_or(FALSE), "DrvStartDoc");
    for (int page = 1; page <= pages; ++page) PrintPage(loader, device, page);
    Require(loader.Call<INDEX_DrvEndDoc>(so, FLONG{0}).value_or(FALSE), "DrvEndDoc");
  }
  loader.Unload();

  const std::u16string job_file = output.path() + u"\\job" + Wide(std::to_string(job_id)) + u".prn";
  std::string host_path;
  DWORD error = 0;
  if (!standin::MapWindowsPath(job_file, host_path, &error)) {
    throw HostError("cannot map " + Narrow(job_file) + ": " + ErrorText(error));
  }
  std::printf("job file: %s (%s)\n", Narrow(job_file).c_str(), host_path.c_str());
  return RunChecker(host_path);
}

}  // namespace tqdx::host
