#include "model_printer.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/base/machine_root.h"

namespace tqdx::testkit {

std::string ModelDataPath(const std::string& relative) { return std::string(TQDX_DATA_DIR) + "/" + relative; }

bool InstallModelDescription(const std::u16string& file) {
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  std::u16string environment = u"Windows x64";
  if (!GetPrinterDriverDirectoryW(nullptr, environment.data(), 1, reinterpret_cast<LPBYTE>(directory),
                                  sizeof(directory), &needed)) {
    return false;
  }
  std::string host;
  DWORD error = 0;
  if (!standin::MapWindowsPath(std::u16string(directory) + u"\\3\\" + file, host, &error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  return std::filesystem::copy_file(ModelDataPath("model/TQDX4500.TDD"), host,
                                    std::filesystem::copy_options::overwrite_existing, ec) &&
         !ec;
}

HANDLE InstallModelPrinter(const std::u16string& printer_name, const std::u16string& help_file) {
  if (std::filesystem::exists(ModelDataPath("model/TQDX4500.TDD"))) InstallModelDescription();
  std::u16string driver_name = kModelDriverName;
  std::u16string environment = u"Windows x64";
  std::u16string driver_path = u"tqdxgr.dll";
  std::u16string data_file = u"TQDX4500.TDD";
  std::u16string config_file = u"tqdxui.dll";
  std::u16string help = help_file;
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

bool UseTemporaryMachineRoot(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  return standin::SetMachineRoot(pattern);
}

}  // namespace tqdx::testkit
