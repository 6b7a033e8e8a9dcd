// Each driver DLL exports only the names of its published interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> DefinedDynamicSymbols(const char* library) {
  std::set<std::string> names;
  std::string command = std::string("nm -D --defined-only --format=posix '") + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    std::string name = text.substr(0, text.find(' '));
    if (!name.empty()) names.insert(name);
  }
  pclose(pipe);
  return names;
}

// Symbols the linker itself defines in every shared object.
const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};

struct DllExports {
  const char* path;
  std::set<std::string> allowed;
};

const DllExports kDlls[] = {
    {TQDX_UI_PATH,
     {"DrvDocumentPropertySheets", "DrvDevicePropertySheets", "DrvDocumentEvent", "DrvPrinterEvent",
      "DrvConvertDevMode", "DrvDeviceCapabilities", "DevQueryPrintEx", "DrvUpgradePrinter",
      "DrvDocumentProperties", "DrvAdvancedDocumentProperties", "PrinterProperties", "DllMain"}},
    {TQDX_GR_PATH, {"DrvEnableDriver", "DrvDisableDriver", "DrvQueryDriverInfo", "DllMain"}},
    {TQDX_EXC_PATH,
     {"ExcGetExclusive", "ExcFreeExclusive", "ExcGetIniFileName", "ExcGetDriverDevmode", "ExcGetPrinterOption",
      "ExcGetPrinterValue", "ExcGetWaterMarkList", "ExcSetCommandBase", "ExcGetCommandBase", "ExcUpdateCommand",
      "ExcGetCommandChange", "ExcGetCommandValue", "TQDXDrvCheckAPIVer", "TQDXDrvInit", "TQDXDrvEnable",
      "TQDXDrvDisable", "TQDXDrvGetCaps", "TQDXDrvGetStatus", "TQDXDrvSetStatus", "TQDXDrvGetDevmode",
      "TQDXDrvGetDevmodeEx", "TQDXDrvSaveQualityData", "TQDXDrvRestoreQualityData", "TQDXDrvGetLastError",
      "DllMain"}},
};

TEST(Exports, EachDllExportsOnlyItsPublishedNames) {
  for (const auto& dll : kDlls) {
    SCOPED_TRACE(dll.path);
    std::set<std::string> exported = DefinedDynamicSymbols(dll.path);
    ASSERT_TRUE(exported.count("DllMain")) << "symbol table could not be read";
    for (const auto& name : exported) {
      EXPECT_TRUE(dll.allowed.count(name) || kLinkerSymbols.count(name)) << "unexpected export " << name;
    }
  }
}

// The printer-interface DLL answers every entry point the spooler and the
// applications look up by name.
TEST(Exports, InterfaceDllExportsEveryEntryPoint) {
  const std::set<std::string> exported = DefinedDynamicSymbols(kDlls[0].path);
  for (const auto& name : kDlls[0].allowed) EXPECT_TRUE(exported.count(name)) << "missing export " << name;
}

// The constraint DLL answers every name its clients look up: both APIs'
// exports and its process attach and detach.
TEST(Exports, ConstraintDllExportsEveryEntryPoint) {
  const std::set<std::string> exported = DefinedDynamicSymbols(kDlls[2].path);
  for (const auto& name : kDlls[2].allowed) EXPECT_TRUE(exported.count(name)) << "missing export " << name;
}

}  // namespace
