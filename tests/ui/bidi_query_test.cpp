// The bidirectional device query against the project's stand-in manager in
// the printer's driver directory and a scripted device: what a successful
// query records and where, what every failure clears and keeps, the model
// match with and without a "Models%d" list, the switch, the version query,
// the silent query the common area asks for, and the printer's network
// address that the web-page link opens.
#include "code64/common/store/bidi_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bidi_manager_standin.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/common_area.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/ui64/entry/bidi_services.h"
#include "code64/ui64/entry/document_properties.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/profile.h"
#include "platform/win32.h"
#include "printer_data.h"
#include "test_printer.h"

namespace tqdx::test {
namespace {

constexpr char16_t kPrinter[] = u"Bidi Office";
constexpr char16_t kNone[] = u"<none>";
constexpr char kDevice[] =
    "model \"TQDX 4500\"\n"
    "address 10.0.0.20\n"
    "tray 3 paper 23 type 1\n"
    "option 1\n"
    "memory 524288\n"
    "system-version 01 02\n"
    "emulation-version 0a 0b 0c 0d\n";

int g_query_events = 0;
int32_t CountQueryEvents(DriverContext*, uint32_t code, void*, void*) {
  if (code == kEventDeviceQuery) ++g_query_events;
  return 0;
}

class BidiQueryTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    g_query_events = 0;
    printer_ = InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    SetBidiAttribute(true);
    context_ = NewContext(printer_);
    ASSERT_NE(context_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    CreateDirectoryW(root, nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_NE(BuildDataRootPath(path, MAX_PATH, kBidiIniFileName, context_)[0], 0);
    state_file_ = path;
    driver_data_ini_ = GetDriverDataFilePath(context_);
    settings_ini_ = GetSettingsIniPath(context_);
    manager_path_ = GetDriverFilePath(context_, u"qo4lnk64.dll");
    InstallModuleFile(HostPath(manager_path_));
    SetModelKey(u"Models", u"TQDX 4500");
    // As printer initialisation leaves the state.
    SetData(kBidiFlagValue, 0);
    SetData(kBidiExFlagValue, 0);
    ScriptDevice(kPrinter, kDevice);
  }
  void TearDown() override {
    UnregisterDeviceQueryHandler();
    for (DriverContext* context : contexts_) DestroyDriverContext(context, kReleaseFree);
    if (use_printer_ != nullptr) ClosePrinter(use_printer_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  DriverContext* NewContext(HANDLE printer) {
    DriverContext* context =
        CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
    if (context != nullptr) {
      contexts_.push_back(context);
      context->state->extension_modules[0].event = CountQueryEvents;
    }
    return context;
  }
  // A context of a user who may not write printer data.
  DriverContext* UserContext() {
    std::u16string name(kPrinter);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (use_printer_ == nullptr) {
      EXPECT_TRUE(OpenPrinterW(name.data(), &use_printer_, &defaults));
    }
    return NewContext(use_printer_);
  }

  void SetBidiAttribute(bool on) {
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    info->Attributes =
        on ? (info->Attributes | PRINTER_ATTRIBUTE_ENABLE_BIDI) : (info->Attributes & ~PRINTER_ATTRIBUTE_ENABLE_BIDI);
    ASSERT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
  }
  void SetModelKey(const char16_t* section, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, kTestDriverName, value, driver_data_ini_.c_str()));
  }
  void SetSwitch(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(GetContextLanguageCode(context_), key, value, settings_ini_.c_str()));
  }
  // The state's printer-data values, binary as the driver writes them.
  void SetData(const char16_t* name, DWORD value) { SetPrinterDataNumber(printer_, name, value, REG_BINARY); }
  std::optional<DWORD> Data(const char16_t* name) { return PrinterDataNumber(printer_, name); }
  std::u16string FileKey(const char16_t* key) {
    WCHAR text[64] = {};
    GetPrivateProfileStringW(kPrinter, key, kNone, text, 64, state_file_.c_str());
    return text;
  }
  uint32_t Value(ItemNumber item, DriverContext* context = nullptr) {
    return static_cast<uint32_t>(GetItemValue(context != nullptr ? context : context_, item));
  }
  // The manager is freed and every connection it gave is closed.
  void ExpectManagerReleased() {
    EXPECT_EQ(ManagerCount(u"LiveConnections"), 0u);
    EXPECT_EQ(GetModuleHandleW(manager_path_.c_str()), nullptr);
  }

  HANDLE printer_ = nullptr;
  HANDLE use_printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string state_file_;
  std::u16string driver_data_ini_;
  std::u16string settings_ini_;
  std::u16string manager_path_;
  std::vector<DriverContext*> contexts_;
};

// A successful query records the state in printer data, clears the file's
// section, sets tdmBiDirect and brings the device's answers; the manager is
// released at its end.
TEST_F(BidiQueryTest, SuccessIsRecordedInPrinterData) {
  ASSERT_TRUE(WritePrivateProfileStringW(kPrinter, kBidiFlagValue, u"0", state_file_.c_str()));
  SetBiDirectOff(context_);
  EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiSilent), 1);
  EXPECT_EQ(GetBiDirect(context_), 1);
  EXPECT_EQ(Data(kBidiFlagValue), 1u);
  uint8_t func = 0xEE;
  EXPECT_EQ(ReadBidiFunc(printer_, &func), 1);
  EXPECT_EQ(func, GetBidiFunc(context_));
  EXPECT_EQ(FileKey(kBidiFlagValue), kNone) << "printer data holds the state";
  EXPECT_EQ(Value(items::tdmPrinterMemory), 512u);
  EXPECT_EQ(Value(items::tdmSourceOptionTypeDuplex), 1u);
  // The full query, with custom paper types on this model.
  EXPECT_EQ(ManagerRecord(u"QueryFlags"), "0x202011C");
  EXPECT_EQ(ManagerRecord(u"LastPrinter"), "Bidi Office");
  ExpectManagerReleased();

  // With the wait window the same.
  EXPECT_EQ(QueryDeviceConfigurationWithWait(context_, nullptr), 1);
  ExpectManagerReleased();
}

// Every failure clears tdmBiDirect and the version items and answers 0; the
// recorded state stays as it was, and the manager is released.
TEST_F(BidiQueryTest, FailuresClearTheVersionsAndKeepTheState) {
  struct Row {
    const char* what;
    std::function<void()> arrange;
  };
  auto device = [](std::string script) { return [script] { ScriptDevice(kPrinter, script); }; };
  const Row rows[] = {
      {"connection refused", device("model \"TQDX 4500\"\nfail connect")},
      {"connection without ok", device("model \"TQDX 4500\"\nfail no-ok")},
      {"no model name", device("model \"TQDX 4500\"\nfail model-name")},
      {"another model", device("model \"TQDX 9000\"")},
      {"a name that fills the buffer", device("model \"TQDX 4500 TQDX 4500 TQDX 4500 TQDX 4500 TQDX\"")},
      {"query refused", device("model \"TQDX 4500\"\nfail query error 5")},
      {"query refused after the manager left ERROR_SEM_IS_SET behind",
       device("model \"TQDX 4500\"\nmemory 1024\nleave-error 102\nfail query")},
      {"no device", [] { ASSERT_TRUE(tqdx_bidi::RemoveScriptedDevice(kPrinter)); }},
      {"no manager", [this] { std::filesystem::remove(HostPath(manager_path_)); }},
      {"a manager without its entries", [this] { InstallModuleFile(HostPath(manager_path_), TQDX_QV00C150_PATH); }},
      {"no database key", [this] { SetModelKey(u"Models", nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InstallModuleFile(HostPath(manager_path_));
    SetModelKey(u"Models", u"TQDX 4500");
    ScriptDevice(kPrinter, kDevice);
    SetData(kBidiFlagValue, 1);
    ASSERT_EQ(WriteBidiFunc(printer_, 0x41), 1);
    row.arrange();
    SetBiDirectOn(context_);
    SetItemValue(context_, items::tdmSystemVersion, 7);
    SetItemValue(context_, items::tdmEmulationVersion, 9);
    SetItemValue(context_, items::tdmPrinterMemory, 77);
    EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiSilent), 0);
    EXPECT_EQ(GetBiDirect(context_), 0);
    EXPECT_EQ(Value(items::tdmSystemVersion), 0u);
    EXPECT_EQ(Value(items::tdmEmulationVersion), 0u);
    EXPECT_EQ(Value(items::tdmPrinterMemory), 77u) << "the full query never started";
    EXPECT_EQ(Data(kBidiFlagValue), 1u);
    uint8_t func = 0;
    EXPECT_EQ(ReadBidiFunc(printer_, &func), 1);
    EXPECT_EQ(func, 0x41);
    ExpectManagerReleased();
  }
}

// A query whose open answers 0 with ERROR_SEM_IS_SET is open.
TEST_F(BidiQueryTest, SemaphoreSetCountsAsOpen) {
  ScriptDevice(kPrinter, std::string(kDevice) + "fail query error 102\n");
  EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiSilent), 1);
  EXPECT_EQ(Value(items::tdmPrinterMemory), 512u);
}

// Without bidirectional support on the printer the manager is not even
// loaded.
TEST_F(BidiQueryTest, PrinterWithoutBidirectionalSupportIsNotAsked) {
  SetBidiAttribute(false);
  DriverContext* context = NewContext(printer_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(QueryDeviceConfiguration(context, nullptr, kBidiSilent), 0);
  EXPECT_EQ(QueryDeviceVersions(context, nullptr), 0);
  EXPECT_EQ(ManagerCount(u"InitializeCalls"), 0u);
}

// The device's model name against the "Models%d" list of the model, or
// without one against the database key; with a list and the check off no
// entry can match.
TEST_F(BidiQueryTest, ModelMatch) {
  struct Row {
    std::vector<const char16_t*> lists;  // Models1, Models2, ...
    const char16_t* check;               // bIsBIDISupportForTQDXModel, null: absent
    const char* device;
    int32_t answer;
  };
  const Row rows[] = {
      {{}, nullptr, "TQDX 4500", 1},
      {{}, u"1", "tqdx 4500", 0},  // case counts
      {{}, u"0", "TQDX 9000", 1},
      {{u"TQDX 3500", u"TQDX 9000"}, u"1", "TQDX 9000", 1},
      {{u"TQDX 3500", u"TQDX 9000"}, u"1", "TQDX 4500", 0},
      {{u"TQDX 4500"}, u"0", "TQDX 4500", 0},
      {{u"", u"TQDX 9000"}, u"1", "TQDX 4500", 1},  // Models1 empty: no list
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.device << " with " << row.lists.size() << " lists");
    for (int i = 1; i <= 3; ++i) SetModelKey((u"Models" + std::u16string(1, u'0' + i)).c_str(), nullptr);
    for (size_t i = 0; i < row.lists.size(); ++i) {
      SetModelKey((u"Models" + std::u16string(1, static_cast<char16_t>(u'1' + i))).c_str(), row.lists[i]);
    }
    SetSwitch(u"bIsBIDISupportForTQDXModel", row.check);
    ScriptDevice(kPrinter, std::string("model \"") + row.device + "\"\nmemory 1024\n");
    EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiSilent), row.answer);
  }
}

// Switched off, the query counts as done without the manager and the
// version query changes nothing.
TEST_F(BidiQueryTest, SwitchedOffQueryIsDone) {
  SetSwitch(u"bIsBIDISupportForTQDX", u"0");
  SetBiDirectOn(context_);
  SetItemValue(context_, items::tdmSystemVersion, 7);
  EXPECT_EQ(QueryDeviceConfiguration(context_, nullptr, kBidiShowWaitWindow), 1);
  EXPECT_EQ(GetBiDirect(context_), 0);
  EXPECT_EQ(QueryDeviceVersions(context_, nullptr), 1);
  EXPECT_EQ(Value(items::tdmSystemVersion), 7u);
  EXPECT_EQ(ManagerCount(u"InitializeCalls"), 0u);
  EXPECT_EQ(Data(kBidiFlagValue), 0u);
}

// The version query changes only the two versions; when the device cannot
// be asked they become unknown.
TEST_F(BidiQueryTest, VersionQueryChangesOnlyTheVersions) {
  SetItemValue(context_, items::tdmPrinterMemory, 77);
  SetBiDirectOff(context_);
  EXPECT_EQ(QueryDeviceVersions(context_, nullptr), 1);
  EXPECT_EQ(ManagerRecord(u"QueryFlags"), "0x104");
  EXPECT_EQ(Value(items::tdmSystemVersion), 0x0201u);
  EXPECT_EQ(Value(items::tdmPrinterMemory), 77u);
  EXPECT_EQ(GetBiDirect(context_), 0);
  EXPECT_EQ(Data(kBidiFlagValue), 0u);
  ExpectManagerReleased();

  ScriptDevice(kPrinter, "model \"TQDX 4500\"\nfail model-name");
  EXPECT_EQ(QueryDeviceVersions(context_, nullptr), 0);
  EXPECT_EQ(Value(items::tdmSystemVersion), 0u);
  EXPECT_EQ(Value(items::tdmPrinterMemory), 77u);
}

// A local user who may not write printer data keeps the state in the file,
// marked as taken over: the next opening asks nothing and takes no trays.
// Reached as a client, nothing is kept in the file.
TEST_F(BidiQueryTest, ReadOnlyPrinterDataKeepsTheStateInTheFile) {
  DriverContext* user = UserContext();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(QueryDeviceConfiguration(user, nullptr, kBidiSilent), 1);
  EXPECT_EQ(Data(kBidiFlagValue), 0u);
  EXPECT_EQ(FileKey(kBidiFlagValue), u"1");
  EXPECT_EQ(FileKey(kBidiExFlagValue), u"1");
  EXPECT_EQ(FileKey(u"tdmPrinterMemory"), u"512");

  DriverContext* next = UserContext();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(LoadBidiIniData(next), 1);
  EXPECT_EQ(Value(items::tdmPrinterMemory, next), 512u);
  EXPECT_EQ(EnsureDeviceConfiguration(next, nullptr), 1);
  EXPECT_EQ(g_query_events, 0);
  SetItemValue(next, items::tdmCoverInputTray, 2);
  SetItemValue(next, items::tdmCoverDefTray, 3);
  ApplyDeviceDefaultTrays(next);
  EXPECT_EQ(Value(items::tdmCoverInputTray, next), 2u);

  ClearBidiIniSection(next);
  DriverContext* client = UserContext();
  ASSERT_NE(client, nullptr);
  SetItemValue(client, items::tdmServerClientMode, 1);
  EXPECT_EQ(QueryDeviceConfiguration(client, nullptr, kBidiSilent), 1);
  EXPECT_EQ(FileKey(kBidiFlagValue), kNone);
}

// The common area's request reaches the query through the handler the DLL
// registers; without it no device is asked.
TEST_F(BidiQueryTest, CommonAreaAsksTheDeviceThroughTheHandler) {
  EXPECT_EQ(QueryDeviceConfigurationSilent(context_), 0);
  EXPECT_EQ(ManagerCount(u"InitializeCalls"), 0u);
  RegisterDeviceQueryHandler();
  EXPECT_EQ(QueryDeviceConfigurationSilent(context_), 1);

  // An application's DEVMODE whose member block asks for a device query.
  std::vector<uint8_t> settings(GetDevmodeSize());
  auto* devmode = reinterpret_cast<DEVMODEW*>(settings.data());
  WCHAR name[32] = u"Bidi Office";
  ASSERT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name, devmode, nullptr, DM_OUT_BUFFER), IDOK);
  SetData(kBidiFlagValue, 0);
  std::vector<uint8_t> request = settings;
  request[devmode_at::kQcomMember + common_member::kKind] = kCommonKindDeviceQuery;
  request[devmode_at::kQcomMember + common_member::kValid] = 1;
  const DWORD asked_before = ManagerCount(u"InitializeCalls");
  ASSERT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name, devmode, reinterpret_cast<DEVMODEW*>(request.data()),
                                      DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_GT(ManagerCount(u"InitializeCalls"), asked_before);
  EXPECT_EQ(Data(kBidiFlagValue), 1u);
  EXPECT_EQ(settings[devmode_at::kQcomMember + common_member::kValid], 0) << "the request is spent";
}

// The address is taken only as a terminated host name or IP address; the
// buffer is zeroed when the manager gives anything else, and not written at
// all when the manager lacks its address entry.
TEST_F(BidiQueryTest, PortAddressIsAHostOrNothing) {
  struct Row {
    const char* address;  // null: none scripted
    int answer;
    std::string text;
  };
  const std::string long_label(70, 'a');
  const Row rows[] = {
      {"10.0.0.20", 1, "10.0.0.20"},
      {"printer.example.com:8080", 1, "printer.example.com:8080"},
      {"\"[fe80::1]\"", 1, "[fe80::1]"},
      {long_label.c_str(), 1, std::string(63, 'a')},  // cut to the buffer, still a host
      {"javascript:alert(1)", 0, ""},
      {"\"a b\"", 0, ""},
      {"http://10.0.0.20/", 0, ""},
      {"10.0.0.300", 0, ""},
      {nullptr, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address != nullptr ? row.address : "none");
    ScriptDevice(kPrinter, row.address != nullptr ? std::string("address ") + row.address : "model \"M\"");
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetPrinterPortAddress(context_, buffer, sizeof(buffer)), row.answer);
    EXPECT_EQ(std::string(buffer), row.text);
  }
  InstallModuleFile(HostPath(manager_path_), TQDX_QV00C150_PATH);
  char buffer[64];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(GetPrinterPortAddress(context_, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(64, 'x'));
}

TEST_F(BidiQueryTest, DatabaseKeyIsCut) {
  WCHAR key[kBidiModelNameChars + 1];
  EXPECT_EQ(GetModelDatabaseKey(context_, key), 9u);
  EXPECT_EQ(std::u16string(key), u"TQDX 4500");
  SetModelKey(u"Models", u"0123456789012345678901234567890123456789");
  EXPECT_EQ(GetModelDatabaseKey(context_, key), kBidiModelNameChars);
  EXPECT_EQ(std::u16string(key), u"012345678901234567890123456789012");
  SetModelKey(u"Models", nullptr);
  EXPECT_EQ(GetModelDatabaseKey(context_, key), 0u);
  EXPECT_EQ(key[0], 0);
}

}  // namespace
}  // namespace tqdx::test
