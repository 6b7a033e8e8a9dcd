// A settings package's list file lies beside a setting file, anywhere the
// user keeps one, and the package folder it names lies in the data root,
// which anyone may write. Any contents of the list, fed to the removal of a
// deleted setting file's package (and, with the first byte's low bit, as
// the model's default setting file to the installation's hand-out of its
// container sections), never crash, overflow or loop, and never delete
// anything outside a package folder of the data root: files outside it,
// and a folder reached through a link in the packages' folder, are checked
// after every input. A machine root with an installed printer is made once
// at start-up; each input (after its first byte) becomes the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/entry/settings_packages.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";
constexpr char16_t kSettingFile[] = u"C:\\data\\f.qst";

std::string Host(const std::u16string& path) {
  std::string host;
  if (!standin::MapWindowsPath(path, host)) std::abort();
  return host;
}

void Touch(const std::u16string& path) {
  std::ofstream out(Host(path), std::ios::binary | std::ios::trunc);
  out << "[s]\nk=v\n";
}

bool Present(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::u16string root;
  std::string host_list;
  std::string host_defaults;
  // Files no list may ever take away.
  std::u16string guarded[3];

  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-package-list-fuzz-", kPrinterName);
    if (printer == nullptr) std::abort();
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) std::abort();
    WCHAR folder[MAX_PATH] = {};
    if (GetConfiguredDataRoot(folder, MAX_PATH, context) <= 0) std::abort();
    root = folder;
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + u"\\tqdx").c_str(), nullptr);
    CreateDirectoryW(u"C:\\data", nullptr);
    CreateDirectoryW(u"C:\\victim", nullptr);
    CreateDirectoryW(u"C:\\linked", nullptr);
    guarded[0] = u"C:\\victim\\Q0000001.qsb";
    guarded[1] = u"C:\\linked\\Q0000001.qsb";
    guarded[2] = root + u"\\keep.qst";
    for (const std::u16string& file : guarded) Touch(file);
    // A link in the packages' folder, named like a package folder.
    if (symlink(Host(u"C:\\linked").c_str(), Host(root + u"\\tqdx\\20240101000000link").c_str()) != 0) std::abort();
    host_list = Host(u"C:\\data\\f.lst");

    // The model's default setting file, in the driver directory.
    const std::u16string data_ini = GetDriverDataFilePath(context);
    const std::u16string defaults = std::u16string(GetDriverDirectory(context)) + u"fuzzdefault.qst";
    if (!WritePrivateProfileStringW(GetLanguageSectionAlias(context), u"DefaultQst", u"fuzzdefault.qst",
                                    data_ini.c_str())) {
      std::abort();
    }
    host_defaults = Host(defaults);
  }

  // A package folder that a list may rightly name, made again each time.
  void MakePackage() const {
    const std::u16string folder = root + u"\\tqdx\\20240101000000pkg";
    CreateDirectoryW(folder.c_str(), nullptr);
    Touch(folder + u"\\Q0000001.qsb");
    Touch(folder + u"\\Q0000000.qsd");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  setup.MakePackage();
  const auto* text = reinterpret_cast<const char*>(data + 1);
  const auto length = static_cast<std::streamsize>(size - 1);
  {
    std::ofstream out(setup.host_list, std::ios::binary | std::ios::trunc);
    out.write(text, length);
  }
  DeletePackageBackup(kSettingFile, setup.context);
  if ((data[0] & 0x1) != 0) {
    std::ofstream out(setup.host_defaults, std::ios::binary | std::ios::trunc);
    out.write(text, length);
    out.close();
    DistributeDefaultFileSections(setup.context);
  }
  for (const std::u16string& file : setup.guarded) {
    if (!Present(file)) std::abort();
  }
  return 0;
}
