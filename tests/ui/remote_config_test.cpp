// Remote configuration against the remote-configuration DLL stand-ins of
// the system directory and a scripted configuration server: the state
// values, the server types, the two download exchanges and what they fetch
// and refuse, the printer-data values and the DEVMODE taken from the
// server, the apply step that makes a download the printer's own, and the
// rules for the data root, links and names the server controls.
#include "code64/ui64/entry/remote_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bidi_manager_standin.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/entry/printer_init.h"
#include "install_fixture.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/remote_config/remote_server.h"
#include "platform/modules/remote_config/server_script.h"
#include "platform/modules/standin_config.h"
#include "platform/win32.h"
#include "printer_data.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"Remote Office";
constexpr char16_t kServerPrinter[] = u"Server Office";
constexpr char16_t kServerTqdx[] = u"C:\\RemoteServer\\_tqdx";
constexpr char16_t kServerPresets[] = u"C:\\RemoteServer\\_tqdx\\Server Office";
constexpr char kServer[] = "type 18\nprinter \"Server Office\"\n";

// A link to the scripted server made by hand, connected as to a
// configuration server named "Server Office"; disconnected and unloaded at
// the end of its scope.
class ConnectedLink {
 public:
  explicit ConnectedLink(DriverContext* context) {
    loaded_ = LoadRemoteConfigLink(&link_, context);
    DWORD spare = 0;
    connected_ = loaded_ && link_.connect_ex(kRemoteServerHost, &link_.connection, link_.connection_information,
                                             link_.server_information, &spare) == 0;
    link_.server_type = kRemoteServerHost;
    std::strcpy(link_.server_name_ansi, "Server Office");
  }
  ~ConnectedLink() {
    if (connected_) link_.disconnect(link_.connection, link_.connection_information, kRemoteServerHost);
    UnloadRemoteConfigLink(&link_);
  }
  ConnectedLink(const ConnectedLink&) = delete;
  ConnectedLink& operator=(const ConnectedLink&) = delete;
  bool ok() const { return connected_; }
  RemoteConfigLink* get() { return &link_; }

 private:
  RemoteConfigLink link_{};
  bool loaded_ = false;
  bool connected_ = false;
};

class RemoteConfigTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_NE(BuildDriverDirPath(path, MAX_PATH, u"QV00C150.dll", printer_)[0], 0);
    InstallModuleFile(HostPath(path), TQDX_QV00C150_PATH);
    SetShared(true);
    dll_ = SystemPath(kRemoteConfigDllName);
    InstallModuleFile(HostPath(dll_), TQDX_ZXBIDISS_PATH);
    SetSwitch(kZxbidiSwitchValue, 1);
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                   nullptr);
    ASSERT_NE(context_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    root_ = root;
    ASSERT_TRUE(MakeFolders(root_));
    settings_ini_ = GetSettingsIniPath(context_);
    ASSERT_TRUE(MakeFolders(settings_ini_.substr(0, settings_ini_.rfind(u'\\'))));
    ini_name_ = settings_ini_.substr(settings_ini_.rfind(u'\\') + 1);
    download_ = root_ + u"\\" + kPrinter;
    ScriptServer(kServer);
    // As the interface DLL's attach does.
    RegisterRemoteConfigHandlers();
  }
  void TearDown() override {
    UnregisterRemoteConfigHandlers();
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    ResetEnvironmentCaches();
    MachineRootTest::TearDown();
  }

  static std::u16string SystemPath(const char16_t* name) {
    WCHAR path[MAX_PATH] = {};
    BuildSystemDirPath(path, MAX_PATH, name);
    return path;
  }
  // A terminal server: the driver's test DLL says so.
  static void SetShared(bool shared) {
    const DWORD answer = shared ? 1 : 0;
    standin_config::WriteValue(u"QV00C150", u"Answer", REG_DWORD, &answer, sizeof answer);
    ResetEnvironmentCaches();
  }
  static void SetSwitchBytes(const char16_t* name, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRemoteSwitchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  static void SetSwitch(const char16_t* name, DWORD value) { SetSwitchBytes(name, &value, sizeof value); }
  static void RemoveSwitch(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRemoteSwitchKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
  static void ScriptServer(const std::string& text) {
    tqdx_remote::ServerScript server;
    std::string error;
    ASSERT_TRUE(tqdx_remote::ParseServerScript(text, &server, &error)) << error;
    ASSERT_TRUE(tqdx_remote::WriteScriptedServer(server));
    tqdx_remote::ClearServerRecords();
  }
  // The calls the stand-ins recorded of one function: each its arguments.
  static std::vector<std::vector<std::u16string>> Calls(const char* function) {
    std::vector<std::vector<std::u16string>> calls;
    const std::u16string name(function, function + std::char_traits<char>::length(function));
    for (auto& line : tqdx_remote::ReadServerLog()) {
      if (line.front() != name) continue;
      line.erase(line.begin());
      calls.push_back(std::move(line));
    }
    return calls;
  }
  static DWORD LiveConnections() {
    HKEY key = nullptr;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_remote::kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    RegQueryValueExW(key, u"LiveConnections", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return value;
  }
  std::optional<DWORD> Data(const char16_t* name) { return PrinterDataNumber(printer_, name); }
  void SetData(const char16_t* name, DWORD value) { SetPrinterDataNumber(printer_, name, value, REG_BINARY); }
  bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::u16string ServerIni() const { return std::u16string(kServerTqdx) + u"\\" + ini_name_; }
  std::u16string DownloadedIni() const { return download_ + u"\\" + ini_name_; }

  // A file the driver saves for the server printer: its settings under the
  // server printer's section, moved onto the server's drive.
  void SaveServerFile(const std::u16string& server_path, uint32_t flags) {
    const std::u16string seed = root_ + u"\\seed.qst";
    {
      ScopedSectionName section(context_, kServerPrinter);
      ASSERT_NE(SaveSettingFile(printer_, seed.c_str(), flags, context_), 0);
    }
    ASSERT_TRUE(MakeFolders(server_path.substr(0, server_path.rfind(u'\\'))));
    fs::rename(HostPath(seed), HostPath(server_path));
  }
  // The server: its state file, its settings ini naming one preset and one
  // quality set, and those files (7 copies, brightness 5).
  void ServeConfiguration() {
    ASSERT_TRUE(MakeFolders(kServerPresets));
    {
      ScopedSectionName section(context_, kServerPrinter);
      ASSERT_NE(SaveBidiIniData(context_), 0);
    }
    fs::rename(HostPath(root_ + u"\\QV00C171.ini"), HostPath(std::u16string(kServerTqdx) + u"\\QV00C171.ini"));
    SetItemValue(context_, items::dmCopies, 7);
    SaveServerFile(std::u16string(kServerPresets) + u"\\user0001.qst", kSettingPresetItems);
    SetItemValue(context_, items::dmCopies, 1);
    SetItemValue(context_, items::tdmBrightness, 5);
    SaveServerFile(std::u16string(kServerPresets) + u"\\quality1.qsq", kSettingQualityItems);
    SetItemValue(context_, items::tdmBrightness, 0);
    const std::u16string ini = ServerIni();
    WriteKey(ini, kServerPrinter, u"Count", u"1");
    WriteKey(ini, kServerPrinter, u"PresetList0", u"C:\\_tqdx\\Server Office\\user0001.qst");
    WriteKey(ini, kServerPrinter, u"PresetList0Name", u"Server preset");
    WriteKey(ini, kServerPrinter, u"PresetList0Comment", u"from the server");
    WriteKey(ini, kServerPrinter, u"QualityCount", u"1");
    WriteKey(ini, kServerPrinter, u"QualityList0", u"C:\\_tqdx\\Server Office\\quality1.qsq");
    WriteKey(ini, kServerPrinter, u"QualityList0Name", u"Server quality");
    // A stamp of the language section, with an empty version that is not
    // taken.
    const std::u16string language = GetContextLanguageCode(context_);
    WriteKey(ini, language, u"StampCount", u"1");
    WriteKey(ini, u"Stamp0" + language, u"QstVersion", u"");
    WriteKey(ini, u"Stamp0" + language, u"wdmWmCharName", u"SERVER STAMP");
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string dll_;
  std::u16string root_;
  std::u16string settings_ini_;
  std::u16string ini_name_;
  std::u16string download_;
};

// ---------------------------------------------------------------- state

TEST_F(RemoteConfigTest, TheStateFollowsTheEnvironmentTheSwitchTheDllAndTheConnection) {
  struct Case {
    const char* name;
    bool shared;
    int switch_value;  // -1: no switch value
    bool dll;
    int connection;  // -1: none, -2: two bytes of 1
    int32_t state;
  };
  const Case cases[] = {
      {"not a terminal server", false, 1, true, 1, kRemoteConfigOff},
      {"no switch", true, -1, true, 1, kRemoteConfigOff},
      {"switch 0", true, 0, true, 1, kRemoteConfigOff},
      {"switch 2", true, 2, true, 1, kRemoteConfigOff},
      {"no DLL", true, 1, false, 1, kRemoteConfigOff},
      {"never downloaded", true, 1, true, -1, kRemoteConfigDue},
      {"a connection of another value", true, 1, true, 2, kRemoteConfigDue},
      {"a connection of two bytes", true, 1, true, -2, kRemoteConfigDue},
      {"connected", true, 1, true, 1, kRemoteConfigConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetShared(c.shared);
    if (c.switch_value < 0) {
      RemoveSwitch(kZxbidiSwitchValue);
    } else {
      SetSwitch(kZxbidiSwitchValue, static_cast<DWORD>(c.switch_value));
    }
    if (c.dll) {
      InstallModuleFile(HostPath(dll_), TQDX_ZXBIDISS_PATH);
    } else {
      DeleteFileW(dll_.c_str());
    }
    DeletePrinterData(printer_, kNubrexConnectionValue);
    if (c.connection == -2) {
      const WORD one = 1;
      SetPrinterDataW(printer_, const_cast<LPWSTR>(kNubrexConnectionValue), REG_BINARY,
                      reinterpret_cast<LPBYTE>(const_cast<WORD*>(&one)), sizeof one);
    } else if (c.connection >= 0) {
      SetData(kNubrexConnectionValue, static_cast<DWORD>(c.connection));
    }
    EXPECT_EQ(GetRemoteConfigState(context_), c.state);
    // Only a printer that may be configured ever loads the DLL.
    if (c.state == kRemoteConfigOff) {
      EXPECT_EQ(SyncZxbidiSettings(context_), 0);
      EXPECT_EQ(FetchRemoteDevmode(context_, std::vector<uint8_t>(GetDevmodeSize()).data(), GetDevmodeSize(), nullptr),
                0);
      EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
    }
  }
  // The other DLL's switch does not count for this model.
  SetShared(true);
  InstallModuleFile(HostPath(dll_), TQDX_ZXBIDISS_PATH);
  SetSwitch(kZxbidiSwitchValue, 0);
  SetSwitch(kNubrexSwitchValue, 1);
  EXPECT_EQ(GetRemoteConfigState(context_), kRemoteConfigOff);
}

// ---------------------------------------------------------------- server types

TEST_F(RemoteConfigTest, OnlyClientAndConfigurationServersAreTakenAndType19IsClearedThenRefused) {
  ServeConfiguration();
  struct Case {
    uint32_t type;
    int32_t synced;
    int32_t cleared;
    const char16_t* cleared_as;  // the type ZXSaveInformationClear gets; null: not called
    int32_t devmode;
  };
  const Case cases[] = {
      {17, 1, 1, u"17", 0},
      {18, 1, 1, u"18", 1},
      {19, 0, 0, u"17", 0},
      {5, 0, 0, nullptr, 0},
  };
  std::vector<uint8_t> server_devmode(GetDevmodeSize(), 0x5A);
  std::string devmode = "devmode";
  for (uint8_t byte : server_devmode) devmode += byte == 0x5A ? " 5a" : " 00";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ScriptServer("type " + std::to_string(c.type) + "\nprinter \"Server Office\"\n" + devmode + "\n");
    DeletePrinterData(printer_, kNubrexConnectionValue);
    EXPECT_EQ(SyncZxbidiSettings(context_), c.synced);
    EXPECT_EQ(Data(kNubrexConnectionValue).has_value(), c.synced == 1);
    const auto clears = Calls("ZXSaveInformationClear");
    ASSERT_EQ(clears.size(), c.cleared_as != nullptr ? 1u : 0u);
    if (c.cleared_as != nullptr) {
      EXPECT_EQ(clears[0][0], kPrinter);
      EXPECT_EQ(clears[0][1], c.cleared_as);
    }
    // A refused server is never connected to.
    EXPECT_EQ(Calls("ZXPrintConfigConnectEx").size(), c.synced == 1 ? 1u : 0u);

    tqdx_remote::ClearServerRecords();
    EXPECT_EQ(ClearRemoteServerInformation(context_), c.cleared);
    EXPECT_EQ(Calls("ZXSaveInformationClear").size(), c.cleared_as != nullptr ? 1u : 0u);
    EXPECT_TRUE(Calls("ZXPrintConfigConnectEx").empty());

    // The server's DEVMODE comes only from a configuration server; the
    // caller learns the type whatever came of it.
    tqdx_remote::ClearServerRecords();
    std::vector<uint8_t> buffer(GetDevmodeSize(), 0);
    uint8_t type = 0;
    EXPECT_EQ(FetchRemoteDevmode(context_, buffer.data(), GetDevmodeSize(), &type), c.devmode);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(buffer == server_devmode, c.devmode == 1);
    EXPECT_TRUE(Calls("ZXSaveInformationClear").empty());
    EXPECT_EQ(LiveConnections(), 0u);
    EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);
  }
}

TEST_F(RemoteConfigTest, AServerDevmodeOfAnotherSizeIsNotTaken) {
  for (const uint32_t size : {GetDevmodeSize() - 1, GetDevmodeSize() + 1, 0u}) {
    SCOPED_TRACE(size);
    ScriptServer(std::string(kServer) + "devmode 01 02 03\ndevmode-size " + std::to_string(size) + "\n");
    std::vector<uint8_t> buffer(GetDevmodeSize(), 0xEE);
    EXPECT_EQ(FetchRemoteDevmode(context_, buffer.data(), GetDevmodeSize(), nullptr), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(GetDevmodeSize(), 0xEE));
    EXPECT_TRUE(Calls("ZXDevmode").empty());
  }
}

// ---------------------------------------------------------------- the feature-7 exchange

TEST_F(RemoteConfigTest, ADownloadIsTakenOnceAndAppliedOnce) {
  ServeConfiguration();
  ScriptServer(std::string(kServer) + "data RAM binary 00 00 02 00\n");
  ASSERT_EQ(GetRemoteConfigState(context_), kRemoteConfigDue);
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);

  // The state and the files.
  EXPECT_EQ(GetRemoteConfigState(context_), kRemoteConfigConnected);
  EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesDownloaded);
  EXPECT_EQ(ReadKey(DownloadedIni(), kNubrexSection, kNubrexFlagKey), u"1");
  WCHAR copy[MAX_PATH] = {};
  ASSERT_TRUE(BuildRemoteSettingsCopyPath(printer_, copy, MAX_PATH));
  EXPECT_EQ(std::u16string(copy), DownloadedIni());
  for (const char16_t* file : {u"QV00C171.ini", u"user0001.qst", u"quality1.qsq"}) {
    EXPECT_TRUE(Exists(download_ + u"\\" + file)) << standin::Utf16ToUtf8(file);
  }
  // The server's printer-data value is the printer's now, in its data and
  // in the context that loaded it.
  EXPECT_EQ(Data(u"RAM"), 0x20000u);
  EXPECT_EQ(GetItemValue(context_, items::tdmPrinterMemory), 0x20000);
  EXPECT_EQ(Data(u"PresetRefresh"), 1u);
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetRefresh"), u"1");

  // What the server was asked: the state file from the system drive of a
  // current server (no server name), the DLL's destinations unexpanded, and
  // the DEVMODE set through the interface DLL of the driver directory.
  const auto sizes = Calls("ZXRegFileGetSize");
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(sizes[0][1], u"%SystemDrive%\\_tqdx\\QV00C171.ini");
  EXPECT_EQ(sizes[0][3], u"-");
  EXPECT_EQ(sizes[1][1], u"%SystemDrive%\\_tqdx\\" + ini_name_);
  EXPECT_EQ(sizes[2][1], u"C:\\_tqdx\\Server Office\\user0001.qst");
  const auto files = Calls("ZXGetDataFile");
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0][2], u"%SystemDrive%\\_tqdx\\Remote Office\\QV00C171.ini");
  const auto set = Calls("ZXSetDevmode");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0][1], kPrinter);
  EXPECT_EQ(set[0][2], std::u16string(GetDriverDirectory(context_)) + u"tqdxui.dll");
  EXPECT_EQ(set[0][3], u"DrvConvertDevMode");
  EXPECT_EQ(Calls("ZXPrintConfigDisConnect").size(), 1u);
  EXPECT_EQ(LiveConnections(), 0u);
  EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);

  // Connected: no second exchange.
  tqdx_remote::ClearServerRecords();
  EXPECT_EQ(SyncZxbidiSettings(context_), 1);
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());

  // The apply step makes the download the printer's own, once.
  ASSERT_EQ(ApplyRemoteConfiguration(context_), 1);
  EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesApplied);
  EXPECT_EQ(ReadKey(DownloadedIni(), kNubrexSection, kNubrexFlagKey), u"2");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"Count"), u"1");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetList0"), root_ + u"\\user0001.qst");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetList0Name"), u"Server preset");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetList0Comment"), u"from the server");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"QualityList0"), root_ + u"\\quality1.qsq");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"QualityList0Name"), u"Server quality");
  const std::u16string language = GetContextLanguageCode(context_);
  EXPECT_EQ(ReadKey(settings_ini_, language, u"StampCount"), u"1");
  EXPECT_EQ(ReadKey(settings_ini_, u"Stamp0" + language, u"wdmWmCharName"), u"SERVER STAMP");
  EXPECT_EQ(ReadKey(settings_ini_, u"Stamp0" + language, u"QstVersion"), kAbsent);
  // The files hold the server's settings under this printer's section.
  EXPECT_EQ(ReadKey(root_ + u"\\user0001.qst", kPrinter, u"dmCopies"), u"7");
  EXPECT_EQ(ReadKey(root_ + u"\\quality1.qsq", kPrinter, u"tdmBrightness"), u"5");
  // The server's bidirectional state is the printer's.
  EXPECT_EQ(ReadKey(root_ + u"\\QV00C171.ini", kPrinter, kBidiFlagValue), u"1");
  // The working settings are back as they were.
  EXPECT_EQ(GetItemValue(context_, items::dmCopies), 1);
  EXPECT_EQ(GetItemValue(context_, items::tdmBrightness), 0);

  EXPECT_EQ(ApplyRemoteConfiguration(context_), 0);
}

TEST_F(RemoteConfigTest, PrinterInitialisationDownloadsThroughTheRegisteredHandler) {
  ServeConfiguration();
  // Without the interface DLL's handler (the graphics and constraint DLLs)
  // nothing is downloaded.
  UnregisterRemoteConfigHandlers();
  EXPECT_EQ(SyncRemoteConfiguration(7, 0, context_), 0);
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
  RegisterRemoteConfigHandlers();
  EXPECT_EQ(SyncRemoteConfiguration(0, 0, context_), 0);  // the model has no feature 0
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
  EXPECT_EQ(InitializePrinter(printer_, nullptr, kInitRebuild), 1);
  EXPECT_EQ(GetRemoteConfigState(context_), kRemoteConfigConnected);
  EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesDownloaded);
  // A connection that finds the printer configured clears the server's
  // information and downloads nothing.
  tqdx_remote::ClearServerRecords();
  EXPECT_EQ(InitializePrinter(printer_, nullptr, kInitConnection), 1);
  EXPECT_EQ(Calls("ZXSaveInformationClear").size(), 1u);
  EXPECT_TRUE(Calls("ZXGetDataFile").empty());
}

TEST_F(RemoteConfigTest, AFailingDisconnectFailsOnlyTheFeature7Download) {
  ServeConfiguration();
  ScriptServer(std::string(kServer) + "answer ZXPrintConfigDisConnect 5\n");
  EXPECT_EQ(SyncZxbidiSettings(context_), 0);
  EXPECT_EQ(GetRemoteConfigState(context_), kRemoteConfigDue);
  EXPECT_FALSE(Data(kNubrexIniValue).has_value());
  EXPECT_TRUE(Calls("ZXSetDevmode").empty());
  EXPECT_EQ(ReadKey(DownloadedIni(), kNubrexSection, kNubrexFlagKey), kAbsent);
  // Every file came all the same.
  EXPECT_TRUE(Exists(download_ + u"\\user0001.qst"));

  // The feature-0 exchange ignores the answer.
  tqdx_remote::ClearServerRecords();
  EXPECT_EQ(SyncNubrexSettings(context_), 1);
  EXPECT_EQ(GetRemoteConfigState(context_), kRemoteConfigConnected);
  EXPECT_FALSE(Data(kNubrexIniValue).has_value());
  EXPECT_EQ(Calls("ZXPrintConfigConnect").size(), 1u);
  EXPECT_TRUE(Calls("ZXPrintConfigConnectEx").empty());
  EXPECT_TRUE(Calls("ZXSetDevmode").empty());
  EXPECT_EQ(LiveConnections(), 0u);
  // Its download folder is the data root's "tqdx", and the state file was
  // applied at once.
  const auto files = Calls("ZXGetDataFile");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0][2], u"%SystemDrive%\\_tqdx\\tqdx\\QV00C171.ini");
  EXPECT_TRUE(Exists(root_ + u"\\tqdx\\QV00C171.ini"));
  EXPECT_EQ(ReadKey(root_ + u"\\QV00C171.ini", kPrinter, kBidiFlagValue), u"1");
}

TEST_F(RemoteConfigTest, TheFeature0DllWithItsTwelveFunctionsServesOnlyTheFeature0Exchange) {
  ServeConfiguration();
  InstallModuleFile(HostPath(dll_), TQDX_ROZIZIDU_PATH);
  EXPECT_EQ(SyncZxbidiSettings(context_), 0);
  EXPECT_EQ(ClearRemoteServerInformation(context_), 0);
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
  EXPECT_EQ(SyncNubrexSettings(context_), 1);
  EXPECT_EQ(GetModuleHandleW(dll_.c_str()), nullptr);
}

// ---------------------------------------------------------------- what the server controls

TEST_F(RemoteConfigTest, AListedNameThatIsNotAPlainFileNameWritesNothing) {
  ServeConfiguration();
  ASSERT_TRUE(MakeFile(std::u16string(kServerTqdx) + u"\\evil.qst", "[Server Office]\r\n"));
  struct Case {
    const char16_t* listed;
    bool refused;  // false: the tail is a plain name, and the server has no such file
  };
  const Case cases[] = {
      {u"C:\\_tqdx\\Server Office\\..", true},
      {u"C:\\_tqdx\\Server Office/../../evil.qst", true},
      {u"C:\\_tqdx\\Server Office\\C:evil.qst", true},
      {u"C:\\_tqdx\\Server Office\\", true},
      {u"evil.qst", true},
      {u"C:\\_tqdx\\Server Office\\evil.qst.", true},
      {u"C:\\_tqdx\\Server Office\\a..b.qst", true},
      {u"C:\\_tqdx\\x\\..\\..\\evil.qst", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.listed));
    WriteKey(ServerIni(), kServerPrinter, u"PresetList0", c.listed);
    DeletePrinterData(printer_, kNubrexConnectionValue);
    tqdx_remote::ClearServerRecords();
    EXPECT_EQ(SyncZxbidiSettings(context_), c.refused ? 0 : 1);
    EXPECT_EQ(GetRemoteConfigState(context_), c.refused ? kRemoteConfigDue : kRemoteConfigConnected);
    // A refused entry stops the download: only the state file and the
    // settings ini came, and nothing was asked or written for the entry.
    EXPECT_EQ(Calls("ZXRegFileGetSize").size(), c.refused ? 2u : 4u);
    EXPECT_EQ(Calls("ZXGetDataFile").size(), c.refused ? 2u : 3u);
  }
  EXPECT_FALSE(Exists(download_ + u"\\evil.qst"));
  EXPECT_FALSE(Exists(root_ + u"\\evil.qst"));
  EXPECT_FALSE(Exists(u"C:\\evil.qst"));
}

TEST_F(RemoteConfigTest, AnApplyOfATamperedCopyWritesNothing) {
  ServeConfiguration();
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);
  WriteKey(settings_ini_, kPrinter, u"Count", u"0");
  for (const char16_t* tail : {u"..", u"evil.qst.", u"a/b.qst", u"x:y.qst", u"a\tb.qst"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(tail));
    WriteKey(DownloadedIni(), kServerPrinter, u"QualityList0", (u"C:\\_tqdx\\" + std::u16string(tail)).c_str());
    EXPECT_EQ(ApplyRemoteConfiguration(context_), 0);
    EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"Count"), u"0");
    EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"QualityCount"), kAbsent);
    EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesDownloaded);
  }
}

// A caller whose printer handle may not change the printer data (an
// application's document properties) cannot record an apply: nothing is
// applied, both marks stay at "downloaded" and the error is the spooler's.
// An open with the rights then applies and moves both.
TEST_F(RemoteConfigTest, AnApplyThatCannotRecordItselfLeavesBothMarksDownloaded) {
  ServeConfiguration();
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user_printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &user_printer, &use));
  DriverContext* user_context = CreateDriverContext(user_printer, user_printer, nullptr, kContextDescriptionAndDevmode,
                                                    kModeEntryPoint, 0, nullptr);
  ASSERT_NE(user_context, nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(ApplyRemoteConfiguration(user_context), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DestroyDriverContext(user_context, kReleaseFree);
  ClosePrinter(user_printer);
  EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesDownloaded);
  EXPECT_EQ(ReadKey(DownloadedIni(), kNubrexSection, kNubrexFlagKey), u"1");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetList0"), kAbsent);

  ASSERT_EQ(ApplyRemoteConfiguration(context_), 1);
  EXPECT_EQ(Data(kNubrexIniValue), kRemoteFilesApplied);
  EXPECT_EQ(ReadKey(DownloadedIni(), kNubrexSection, kNubrexFlagKey), u"2");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"PresetList0"), root_ + u"\\user0001.qst");
}

TEST_F(RemoteConfigTest, TheServersCountsAreBoundedByTheListsOwnLimits) {
  ServeConfiguration();
  const std::u16string ini = ServerIni();
  WriteKey(ini, kServerPrinter, u"Count", u"40");
  for (int i = 1; i < 40; ++i) {
    const std::u16string key = u"PresetList" + standin::Utf8ToUtf16(std::to_string(i));
    WriteKey(ini, kServerPrinter, key.c_str(), u"C:\\_tqdx\\Server Office\\user0001.qst");
  }
  WriteKey(ini, kServerPrinter, u"QualityCount", u"-3");
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);
  // The state file, the settings ini and sixteen presets.
  EXPECT_EQ(Calls("ZXRegFileGetSize").size(), 2u + 16u);
  ASSERT_EQ(ApplyRemoteConfiguration(context_), 1);
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"Count"), u"16");
  EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"QualityCount"), u"0");
}

TEST_F(RemoteConfigTest, OnlyADriverSourceNamesTheServerPrinter) {
  ASSERT_TRUE(MakeFolders(download_));
  ASSERT_TRUE(MakeFolders(u"C:\\RemoteServer\\Driver"));
  ASSERT_TRUE(MakeFile(u"C:\\RemoteServer\\Driver\\x.qsr", "[Server Office]\r\n"));
  ConnectedLink link(context_);
  ASSERT_TRUE(link.ok());
  struct Case {
    const char16_t* source;
    const char16_t* server_name;
  };
  const Case cases[] = {
      {u"%%Driver%%\\x.qsr", u"Server Office"},
      {u"%%driver%%\\x.qsr", u"Server Office"},
      {u"%SystemDrive%\\_tqdx\\x.qsr", u"-"},
      {u"C:\\x.qsr", u"-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.source));
    tqdx_remote::ClearServerRecords();
    EXPECT_EQ(DownloadRemoteFile(link.get(), c.source, u"%SystemDrive%\\_tqdx\\Remote Office\\x.qsr", u"x.qsr"), 1);
    const auto sizes = Calls("ZXRegFileGetSize");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0][3], c.server_name);
  }
  EXPECT_TRUE(Exists(download_ + u"\\x.qsr"));
}

TEST_F(RemoteConfigTest, TextsThatDoNotConvertWholeReachNoServer) {
  ServeConfiguration();
  // A server printer name the code page cannot hold: nothing is cleared.
  ScriptServer("type 18\nprinter \"Server \xE4\xB8\xAD\"\n");
  EXPECT_EQ(SyncZxbidiSettings(context_), 0);
  EXPECT_TRUE(Calls("ZXSaveInformationClear").empty());
  // A destination longer than the DLL's buffer is not cut.
  ConnectedLink link(context_);
  ASSERT_TRUE(link.ok());
  tqdx_remote::ClearServerRecords();
  const std::u16string long_name = u"%SystemDrive%\\_tqdx\\" + std::u16string(250, u'n');
  EXPECT_EQ(DownloadRemoteFile(link.get(), u"%SystemDrive%\\_tqdx\\QV00C171.ini", long_name.c_str(), u"QV00C171.ini"),
            0);
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
}

// ---------------------------------------------------------------- printer data through the link

TEST_F(RemoteConfigTest, AServerValueOfAnotherSizeKeepsTheField) {
  struct Case {
    const char* value;  // the server's "RAM", or null for none
    bool taken;
  };
  const Case cases[] = {
      {"binary 00 00 04 00", true},
      {"binary 00 04", false},
      {"binary 00 00 04 00 00", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "none");
    SetData(u"RAM", 0x100);
    SetItemValue(context_, items::tdmPrinterMemory, 0x100);
    ScriptServer(std::string(kServer) + (c.value != nullptr ? std::string("data RAM ") + c.value + "\n" : ""));
    ConnectedLink link(context_);
    ASSERT_TRUE(link.ok());
    tqdx_remote::ClearServerRecords();
    LoadPrinterDataFields(printer_, context_, kStorageClassDevice, kLoadPassRemote, link.get());
    EXPECT_EQ(GetItemValue(context_, items::tdmPrinterMemory), c.taken ? 0x40000 : 0x100);
    EXPECT_EQ(Data(u"RAM"), c.taken ? 0x40000u : 0x100u);
    // The value of another size was never asked for.
    bool asked = false;
    for (const auto& call : Calls("ZXGetPrinterData")) asked = asked || call[3] == u"RAM";
    EXPECT_EQ(asked, c.taken);
  }
}

// ---------------------------------------------------------------- the data root and links

TEST_F(RemoteConfigTest, OnlyTheDefaultDataRootTakesRemoteConfiguration) {
  ServeConfiguration();
  ASSERT_TRUE(MakeFolders(u"C:\\Elsewhere"));
  SetDriverRegistryText(u"_TQDXDirectory", u"C:\\Elsewhere");
  DriverContext* moved = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                             kModeEntryPoint, 0, nullptr);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(SyncZxbidiSettings(moved), 0);
  EXPECT_EQ(GetRemoteConfigState(moved), kRemoteConfigDue);
  EXPECT_TRUE(tqdx_remote::ReadServerLog().empty());
  DestroyDriverContext(moved, kReleaseFree);
}

TEST_F(RemoteConfigTest, AMissingStateFileLeavesAnEmptyOneButNeverThroughALink) {
  ServeConfiguration();
  DeleteFileW((std::u16string(kServerTqdx) + u"\\QV00C171.ini").c_str());
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);
  EXPECT_EQ(FileText(download_ + u"\\QV00C171.ini"), "");
  // The empty copy clears this printer's section of the local state file.
  WriteKey(root_ + u"\\QV00C171.ini", kPrinter, kBidiFlagValue, u"1");
  ASSERT_EQ(ApplyRemoteConfiguration(context_), 1);
  EXPECT_EQ(ReadKey(root_ + u"\\QV00C171.ini", kPrinter, kBidiFlagValue), kAbsent);

  // A link in the download folder is never written through.
  const std::u16string target = u"C:\\Elsewhere\\target.ini";
  ASSERT_TRUE(MakeFolders(u"C:\\Elsewhere"));
  ASSERT_TRUE(MakeFile(target, "kept"));
  const std::u16string state_copy = download_ + u"\\QV00C171.ini";
  DeleteFileW(state_copy.c_str());
  fs::create_symlink(HostPath(target), HostPath(state_copy));
  EXPECT_EQ(CreateEmptyLocalFile(u"%SystemDrive%\\_tqdx\\Remote Office\\QV00C171.ini"), 0);
  EXPECT_EQ(FileText(target), "kept");
  // Nor through a linked folder.
  fs::remove(HostPath(state_copy));
  ASSERT_TRUE(MakeFolders(u"C:\\Elsewhere\\folder"));
  fs::create_directory_symlink(HostPath(u"C:\\Elsewhere\\folder"), HostPath(root_ + u"\\linked"));
  EXPECT_EQ(CreateEmptyLocalFile(u"%SystemDrive%\\_tqdx\\linked\\QV00C171.ini"), 0);
  EXPECT_FALSE(Exists(u"C:\\Elsewhere\\folder\\QV00C171.ini"));
  // Only a system-drive path is taken at all.
  EXPECT_EQ(CreateEmptyLocalFile((download_ + u"\\QV00C171.ini").c_str()), 0);
  EXPECT_EQ(CreateEmptyLocalFile(u"%SystemDrive%\\_tqdx\\Remote Office\\QV00C171.ini"), 1);
}

TEST_F(RemoteConfigTest, ThePrintersSettingsIniInTheDataRootTakesNothing) {
  ServeConfiguration();
  ASSERT_EQ(SyncZxbidiSettings(context_), 1);
  SetShared(false);
  // Outside a terminal server the settings ini is the data root's own; the
  // link is made by hand, as the state needs a terminal server.
  DriverContext* local = CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode,
                                             kModeEntryPoint, 0, nullptr);
  ASSERT_NE(local, nullptr);
  ASSERT_EQ(std::u16string(GetSettingsIniPath(local)), root_ + u"\\" + ini_name_);
  RemoteConfigLink link{};
  std::char_traits<char16_t>::copy(link.server_name, kServerPrinter, std::char_traits<char16_t>::length(kServerPrinter));
  EXPECT_EQ(ApplyRemoteSettingsIni(&link, local), 0);
  EXPECT_EQ(ReadKey(root_ + u"\\" + ini_name_, kPrinter, u"PresetList0"), kAbsent);
  DestroyDriverContext(local, kReleaseFree);
}

TEST_F(RemoteConfigTest, CleanedPrinterNamesLoseOnlyTheCharactersFileNamesCannotHold) {
  struct Case {
    std::u16string name;
    bool ok;
    std::u16string cleaned;
  };
  const Case cases[] = {
      {u"\\\\server\\queue", true, u"serverqueue"},
      {u"a\"b*c/d<e>f?g|h:i", true, u"abcdefgh:i"},
      {std::u16string(MAX_PATH, u'x'), false, std::u16string(MAX_PATH, u'x')},
  };
  for (const Case& c : cases) {
    std::vector<WCHAR> name(c.name.begin(), c.name.end());
    if (c.ok) name.push_back(0);
    EXPECT_EQ(StripInvalidFileNameChars(name.data(), MAX_PATH), c.ok);
    EXPECT_EQ(std::u16string(name.data(), c.cleaned.size()), c.cleaned);
  }
  // A name that leaves no folder of its own names no download folder.
  for (const char16_t* name : {u"", u"..", u"/./", u"a\u0001b"}) {
    WCHAR folder[MAX_PATH] = {};
    EXPECT_FALSE(CleanPrinterFolderName(name, folder, MAX_PATH)) << standin::Utf16ToUtf8(name);
    EXPECT_EQ(folder[0], 0);
  }
}

// ---------------------------------------------------------------- the state file before Windows 2000

TEST_F(RemoteConfigTest, TheStateFileIsOpenedUpForEveryoneBeforeWindows2000) {
  standin::SetVersionSettings({4, 0, 1381, VER_NT_WORKSTATION, 0});
  ResetEnvironmentCaches();
  // The data root of those systems is the system directory.
  WCHAR path[MAX_PATH] = {};
  ASSERT_NE(BuildDataRootPath(path, MAX_PATH, u"QV00C171.ini", context_)[0], 0);
  const std::u16string state = path;
  EXPECT_EQ(state, SystemPath(u"QV00C171.ini"));
  DeleteFileW(state.c_str());
  EXPECT_TRUE(ApplyDataRootSecurity(context_));
  EXPECT_EQ(FileText(state), "\r\n");
  // An existing file keeps its text.
  ASSERT_TRUE(MakeFile(state, "[x]\r\n"));
  EXPECT_TRUE(PrepareBidiIniFile(context_));
  EXPECT_EQ(FileText(state), "[x]\r\n");
  // A link there is left alone.
  DeleteFileW(state.c_str());
  ASSERT_TRUE(MakeFolders(u"C:\\Elsewhere"));
  ASSERT_TRUE(MakeFile(u"C:\\Elsewhere\\target.ini", "kept"));
  fs::create_symlink(HostPath(u"C:\\Elsewhere\\target.ini"), HostPath(state));
  EXPECT_FALSE(PrepareBidiIniFile(context_));
  EXPECT_EQ(FileText(u"C:\\Elsewhere\\target.ini"), "kept");
  standin::SetVersionSettings({});
}

}  // namespace
}  // namespace tqdx::test

namespace tqdx::test {
namespace {

// A downloaded settings ini of 21 bytes that names 256 stamps and holds
// none: the apply takes every stamp the list can hold, each with its keys
// empty as the copy brings them, and no more; the count is copied as it
// stands and read as the list's limit.
TEST_F(RemoteConfigTest, ACopyThatCountsStampsItDoesNotHoldStoresEmptyStampsUpToTheListsLimit) {
  const std::u16string language = GetContextLanguageCode(context_);
  ASSERT_TRUE(MakeFolders(download_));
  ConnectedLink link(context_);
  ASSERT_TRUE(link.ok());
  std::char_traits<char16_t>::copy(link.get()->server_name, kServerPrinter,
                                   std::char_traits<char16_t>::length(kServerPrinter) + 1);
  struct Case {
    const char* count;
    const char16_t* stored;
  };
  for (const Case c : {Case{"256", u"256"}, Case{"100000", u"100000"}}) {
    SCOPED_TRACE(c.count);
    fs::remove(HostPath(settings_ini_));
    const std::string copy = "[" + standin::Utf16ToUtf8(language) + "]\nStampCount=" + c.count;
    std::ofstream(HostPath(DownloadedIni()), std::ios::binary | std::ios::trunc) << copy;
    ASSERT_EQ(ApplyRemoteSettingsIni(link.get(), context_), 1);
    EXPECT_EQ(ReadKey(settings_ini_, language, u"StampCount"), c.stored);
    for (const char16_t* stamp : {u"Stamp0", u"Stamp255"}) {
      const std::u16string section = stamp + language;
      EXPECT_EQ(ReadKey(settings_ini_, section, u"wdmWmCharName"), u"");
      EXPECT_EQ(ReadKey(settings_ini_, section, u"tdmWmKind"), u"");
      EXPECT_EQ(ReadKey(settings_ini_, section, u"QstVersion"), kAbsent);
    }
    EXPECT_EQ(ReadKey(settings_ini_, u"Stamp256" + language, u"tdmWmKind"), kAbsent);
    // The printer's own lists take the copy's (none).
    EXPECT_EQ(ReadKey(settings_ini_, kPrinter, u"Count"), u"0");
    EXPECT_EQ(GetStampCount(context_), 256);
  }
}

}  // namespace
}  // namespace tqdx::test
