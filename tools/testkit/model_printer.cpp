/*
 * Sets up a printer with its driver and model description through Win32 spooler calls and plain
 * file copies. The entry points for particular models settle the names and the description, then
 * InstallPrinterWithDescription copies files into the driver directory, registers the driver and
 * adds the printer that names it. Copies go to host paths mapped from Windows paths, so a
 * throwaway machine root is switched to before the install begins. Temporary roots are gathered in
 * one list for the process and deleted when it exits.
 */
#include "model_printer.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"

namespace tqdx::testkit {

std::string ModelDataPath(const std::string& relative) { return std::string(TQDX_DATA_DIR) + "/" + relative; }

bool InstallModelDescription(const std::u16string& file, const std::string& source) {
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  std::u16string environment = u"Windows x64";
  if (!GetPrinterDriverDirectoryW(nullptr, environment.data(), 1, reinterpret_cast<LPBYTE>(directory),
                                  sizeof(directory), &needed)) {
    return false;
  }
  std::string host;
  DWORD error = 0;
  // The subfolder 3 has to agree with the cVersion of 3 that InstallPrinterWithDescription
  // registers the driver under.
  if (!standin::MapWindowsPath(std::u16string(directory) + u"\\3\\" + file, host, &error)) return false;
  std::error_code ec;
  // An error here is not tested on its own: without the folder the copy below fails and reports it
  // through the same ec.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  // An empty source means the kModelDataFile description from the data folder, whatever name it is
  // installed under. An earlier copy is overwritten, so installing twice works.
  return std::filesystem::copy_file(source.empty() ? ModelDataPath("model/" + standin::Utf16ToUtf8(kModelDataFile)) : source, host,
                                    std::filesystem::copy_options::overwrite_existing, ec) &&
         !ec;
}

namespace {

// A printer on one of the package's models, with the model's description
// from the data folder when it has one.
HANDLE InstallPrinterOfModel(const std::u16string& printer_name, const std::u16string& driver_name,
                             const std::u16string& data_file, const std::u16string& help_file) {
  const std::string description = ModelDataPath("model/" + standin::Utf16ToUtf8(data_file));
  // A missing description becomes an empty string, which skips the copy, so the printer is still
  // installed.
  return InstallPrinterWithDescription(printer_name, driver_name, data_file,
                                       std::filesystem::exists(description) ? description : std::string(), help_file);
}

}  // namespace

HANDLE InstallModelPrinter(const std::u16string& printer_name, const std::u16string& help_file) {
  return InstallPrinterOfModel(printer_name, kModelDriverName, kModelDataFile, help_file);
}

HANDLE InstallColourModelPrinter(const std::u16string& printer_name, const std::u16string& help_file) {
  return InstallPrinterOfModel(printer_name, kColourModelDriverName, kColourModelDataFile, help_file);
}

HANDLE InstallPrinterWithDescription(const std::u16string& printer_name, const std::u16string& driver_name_in,
                                     const std::u16string& data_file_in, const std::string& description,
                                     const std::u16string& help_file) {
  if (!description.empty() && !InstallModelDescription(data_file_in, description)) return nullptr;
  // The resource modules lie beside the driver's files, as the package
  // installs them; a build without them installs the printer anyway.
  for (const char16_t* module : kModelResourceModules) {
    InstallModelDescription(module, std::string(TQDX_RESOURCE_MODULE_DIR) + "/" + standin::Utf16ToUtf8(module));
  }
  // The spooler structures take pointers to mutable text, so the const arguments are copied into
  // locals that outlive both calls.
  std::u16string driver_name = driver_name_in;
  std::u16string environment = u"Windows x64";
  std::u16string driver_path = u"tqdxgr.dll";
  std::u16string data_file = data_file_in;
  std::u16string config_file = u"tqdxui.dll";
  std::u16string help = help_file;
  // The length is given because a plain literal would stop at the first null: 11 characters and
  // two nulls make 13, the second null ending the list.
  std::u16string dependents(u"tqdxexc.dll\0\0", 13);
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = driver_name.data();
  driver.pEnvironment = environment.data();
  driver.pDriverPath = driver_path.data();
  driver.pDataFile = data_file.data();
  driver.pConfigFile = config_file.data();
  driver.pHelpFile = help.data();
  driver.pDependentFiles = dependents.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return nullptr;

  std::u16string name = printer_name;
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver_name.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

namespace {

// The temporary roots a process made, removed when it ends; a forked child
// that ends leaves them to the process that made them.
class TemporaryRoots {
 public:
  ~TemporaryRoots() {
    if (getpid() != owner_) return;
    std::error_code ignored;
    for (const std::string& root : roots_) std::filesystem::remove_all(root, ignored);
  }
  void Add(std::string root) { roots_.push_back(std::move(root)); }

 private:
  // Taken when Roots() is first called; a child forked later inherits the value, so its own
  // getpid() differs.
  pid_t owner_ = getpid();
  std::vector<std::string> roots_;
};

TemporaryRoots& Roots() {
  static TemporaryRoots roots;
  return roots;
}

}  // namespace

bool UseTemporaryMachineRoot(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return false;
  // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real folder
  // name.
  std::string pattern = (temp / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  // Recorded before the steps that can still fail, so the folder is removed even then.
  Roots().Add(pattern);
  // The variable hands the same root to processes started from this one.
  return standin::SetMachineRoot(pattern) && setenv(standin::kMachineRootVariable, pattern.c_str(), 1) == 0;
}

HANDLE InstallModelPrinterInTemporaryRoot(const std::string& prefix, const std::u16string& printer_name) {
  if (!UseTemporaryMachineRoot(prefix)) return nullptr;
  return InstallModelPrinter(printer_name);
}

}  // namespace tqdx::testkit
