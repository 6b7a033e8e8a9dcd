// User codes: the code handed to the job-control plug-in (printer data when
// the server imposes it, else the user's own "QV00C170.ini"), the store's
// write modes, and the provider steps, off as shipped and, switched on,
// against the project's stand-in of a provider DLL.
#include "code64/common/store/user_codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/sheet_commit.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace tqdx::test {
namespace {

// This one string is the name of the installed printer and the section name in the user's ini.
// SetUpModelPrinter and each WriteIni or Ini call on the printer's section must agree on it, or
// the code under test would look in a section the test never wrote.
constexpr char16_t kPrinter[] = u"User Code Printer";
// Handed to GetPrivateProfileStringW as the default, so a missing key reads as this text while a
// key stored with no value reads as an empty string. The tables below rely on the difference: u""
// means written empty, kAbsent means never written.
constexpr char16_t kAbsent[] = u"<absent>";
constexpr char16_t kProviderPath[] = u"C:\\Program Files\\Site\\ovrucode.dll";
constexpr char16_t kStandIn[] = u"SOFTWARE\\TQDX StandIn\\ovrucode";

// Reads straight from the file through the profile API instead of through the store, so the
// expectations don't depend on the code they check. A value longer than 511 characters would be
// cut by the buffer.
std::u16string Ini(const std::u16string& path, const std::u16string& section, const char16_t* key) {
  WCHAR text[512] = {};
  GetPrivateProfileStringW(section.c_str(), key, kAbsent, text, 512, path.c_str());
  return text;
}
// Returns nothing because a fatal gtest assertion needs a void function. A failed write ends only
// this helper; the calling test runs on, already marked as failed.
void WriteIni(const std::u16string& path, const std::u16string& section, const char16_t* key, const char16_t* value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key, value, path.c_str()));
}

// Opens the key or creates it with its missing parents, so callers need not prepare the path. The
// size is in bytes, as the registry expects, not in characters.
void SetMachineValue(const std::u16string& key_path, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}
void SetMachineText(const std::u16string& key_path, const char16_t* name, const std::u16string& text) {
  // The byte count includes the terminating zero: "5150" is stored as (4 + 1) * 2 = 10 bytes, and
  // an empty text still takes 2.
  SetMachineValue(key_path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}
void SetMachineNumber(const std::u16string& key_path, const char16_t* name, DWORD value) {
  SetMachineValue(key_path, name, REG_DWORD, &value, sizeof value);
}

class UserCodesTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinter);
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(BuildUserCodeIniPath(path, true));
    user_ini_ = path;
    // Removes a file that an earlier test may have left. Tests that expect UserIniExists() to be
    // false depend on it.
    std::filesystem::remove(HostPath(user_ini_));
  }
  void TearDown() override {
    // The provider switch is set without a context, so it would outlive this fixture's printer.
    // Setting it back to 0 gives the next test the shipped state.
    SetUserCodeProviderSwitchForTesting(0);
    ModelPrinterTest::TearDown();
  }

  std::u16string Text(ItemNumber item) {
    // An item the model lacks reads as "<missing>", so a comparison with an empty code fails
    // instead of passing by accident.
    return FindItem(context_, item) != nullptr ? GetItemTextByNumber(context_, item) : u"<missing>";
  }
  void SetText(ItemNumber item, const std::u16string& text) {
    ASSERT_TRUE(SetItemTextByNumber(context_, item, text.c_str()));
  }
  uint64_t Value(ItemNumber item) { return GetItemValue(context_, item); }
  // The items of the user code at once: switch, code, fixed flag.
  void SetCode(uint8_t use, const std::u16string& code, uint8_t fixed) {
    SetItemValue(context_, items::tdmLogCodeUse, use);
    SetText(items::tdmLogCode, code);
    SetItemValue(context_, items::tdmUserCodeFIX, fixed);
  }
  std::u16string User(const char16_t* key) { return Ini(user_ini_, kPrinter, key); }
  // The code used last has a section of its own, outside the printer's, which is how a new printer
  // without an entry can still find it.
  std::u16string Recent() { return Ini(user_ini_, u"ORVEX UserCode", u"MRUUserCode"); }
  bool UserIniExists() { return std::filesystem::exists(HostPath(user_ini_)); }
  bool SharedIniExists() { return std::filesystem::exists(HostPath(InRoot(kFirstUsePreferencesFileName))); }

  // A one-byte or text printer-data value; absent: -1.
  int PrinterByte(const char16_t* name) {
    uint8_t value = 0;
    // An answer of 0 from the read counts as absent. -1 cannot clash with a stored value, since a
    // byte lies in 0 to 255.
    return GetPrinterDataValue(printer_, &value, 1, name) != 0 ? value : -1;
  }
  std::string PrinterBytes(const char16_t* name, DWORD size) {
    // One zero byte more than is read keeps the result terminated even when the stored data has no
    // terminator and fills the requested size. The returned string ends at the first zero, so
    // asking 9 bytes for a stored "5150" gives "5150".
    std::vector<char> bytes(size + 1, 0);
    if (GetPrinterDataValue(printer_, bytes.data(), size, name) == 0) return "<absent>";
    return bytes.data();
  }

  // The stand-in provider at kProviderPath, registered unless told not to.
  void InstallProvider(const std::u16string& registered = kProviderPath) {
    // The DLL is copied to kProviderPath whatever path is registered. The rows with a bare name or
    // a path through ".." therefore fail on the form of the registered path while a usable file is
    // in place. Overwriting is needed because table tests install once per case.
    const std::filesystem::path target = HostPath(kProviderPath);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(TQDX_OVRUCODE_PATH, target, std::filesystem::copy_options::overwrite_existing);
    SetMachineText(kUserCodeProviderKey, kUserCodeProviderValue, registered);
  }
  std::u16string ProviderCalls() { return ReadMachineText(kStandIn, u"Calls"); }
  DWORD LiveHandles() {
    // Stays 0 when the key or the value is missing, so a provider that was never loaded counts as
    // having no open handles.
    DWORD value = 0;
    DWORD size = sizeof value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStandIn, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    RegQueryValueExW(key, u"LiveHandles", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return value;
  }
  void ClearProviderCalls() { SetMachineText(kStandIn, u"Calls", u""); }

  std::u16string user_ini_;
};

// ---------------------------------------------------------------- the ini

// The job's user code comes from the user's own copy of "QV00C170.ini",
// which is created with its default keys the first time; the shared file of
// the data root is never touched.
TEST_F(UserCodesTest, JobUserCodeComesFromTheUsersOwnIni) {
  struct Case {
    const char* what;
    // Written to the printer's section before the load. With no keys here and a null `recent`,
    // nothing is written and the file really does not exist when the load begins.
    std::vector<std::pair<const char16_t*, const char16_t*>> printer_keys;  // the printer's section
    const char16_t* recent;                                                 // null: no MRU key
    uint64_t use;
    std::u16string code;
    uint64_t fixed;
    std::u16string stored_use, stored_code, stored_recent;  // the file afterwards
  };
  // The rows separate what the items get from what the file keeps. A stored switch of "7" loads as
  // 1 but stays "7" in the file, and the twelve digits "123456789012" load as "12345678" while the
  // file keeps all twelve. The last-used key is created empty only when the printer had no entry;
  // with an entry present a missing key stays missing.
  const Case cases[] = {
      {"no file yet", {}, nullptr, 0, u"", 0, u"0", u"", u""},
      {"a new printer takes the code used last", {}, u"2468", 0, u"2468", 0, u"0", u"2468", u"2468"},
      {"a new printer without a code used last", {}, u"", 0, u"", 0, u"0", u"", u""},
      {"the stored code",
       {{u"UserCode", u"1"}, {u"UserCodeString", u"4711"}, {u"UserCodeFIX", u"1"}},
       u"9999",
       1,
       u"4711",
       1,
       u"1",
       u"4711",
       u"9999"},
      {"a switch of any non-zero value is on", {{u"UserCode", u"7"}, {u"UserCodeString", u"55"}}, nullptr, 1, u"55",
       0, u"7", u"55", kAbsent},
      {"a long code is cut to the item",
       {{u"UserCode", u"0"}, {u"UserCodeString", u"123456789012"}},
       nullptr,
       0,
       u"12345678",
       0,
       u"0",
       u"123456789012",
       kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath(user_ini_));
    for (const auto& [key, value] : c.printer_keys) WriteIni(user_ini_, kPrinter, key, value);
    if (c.recent != nullptr) WriteIni(user_ini_, u"ORVEX UserCode", u"MRUUserCode", c.recent);
    // Seeds a code that no row expects, so a load that leaves the code items alone cannot pass.
    // The switch and the fixed flag start at 1, which the rows expecting 0 must see cleared.
    SetCode(1, u"0000", 1);
    SetText(items::tdmDllLogCode, u"0000");

    EXPECT_EQ(LoadJobUserCode(context_), 1);
    EXPECT_EQ(Value(items::tdmLogCodeUse), c.use);
    EXPECT_EQ(Text(items::tdmLogCode), c.code);
    // The load fills both code items alike; tdmDllLogCode was seeded separately for this check.
    EXPECT_EQ(Text(items::tdmDllLogCode), c.code);
    EXPECT_EQ(Value(items::tdmUserCodeFIX), c.fixed);
    EXPECT_EQ(User(u"UserCode"), c.stored_use);
    EXPECT_EQ(User(u"UserCodeString"), c.stored_code);
    EXPECT_EQ(Recent(), c.stored_recent);
  }
  EXPECT_FALSE(SharedIniExists());
}

// A server that imposes the code puts it in printer data, which then wins
// over the ini; a printer reached through a server loads nothing.
TEST_F(UserCodesTest, PrinterDataOfAnImposedCodeWinsAndTheHostHandsItOn) {
  // A rival code in the ini. If the load read the file in spite of the printer data, "1111" would
  // show up below.
  WriteIni(user_ini_, kPrinter, u"UserCode", u"1");
  WriteIni(user_ini_, kPrinter, u"UserCodeString", u"1111");
  const uint8_t on = 1;
  ASSERT_EQ(SetPrinterDataValue(printer_, &on, 1, u"ServerUse"), 1);
  ASSERT_EQ(SetPrinterDataValue(printer_, &on, 1, u"UserCodeUse"), 1);
  // Nine characters are stored with a length of 9, so the data has no terminating zero. The load
  // must stop by itself and cut the code to the eight characters the item takes.
  ASSERT_EQ(SetPrinterDataValue(printer_, "123456789", 9, u"UserCode"), 1);  // no terminator
  EXPECT_EQ(LoadJobUserCode(context_), 1);
  EXPECT_EQ(Value(items::tdmLogCodeUse), 1u);
  EXPECT_EQ(Text(items::tdmLogCode), u"12345678");

  // Without "UserCodeUse" and "UserCode" the switch is off and the code empty.
  DeletePrinterDataValue(printer_, u"UserCodeUse");
  DeletePrinterDataValue(printer_, u"UserCode");
  // "ServerUse" is still set, so the load stays with the printer data. The ini still holds the
  // switch "1" and the code "1111", and neither may come through as a fallback.
  EXPECT_EQ(LoadJobUserCode(context_), 1);
  EXPECT_EQ(Value(items::tdmLogCodeUse), 0u);
  EXPECT_EQ(Text(items::tdmLogCode), u"");

  // The job-control host hands the loaded code to the plug-in.
  InstallJobControlPlugin(printer_);
  ASSERT_EQ(SetPrinterDataValue(printer_, &on, 1, u"UserCodeUse"), 1);
  // The length 4 includes the terminator this time, unlike the nine bytes above; the load has to
  // accept both forms.
  ASSERT_EQ(SetPrinterDataValue(printer_, "777", 4, u"UserCode"), 1);
  EXPECT_EQ(PushServerUserCode(context_), 1);
  EXPECT_EQ(Text(items::tdmUserCode), u"777");
  EXPECT_EQ(PluginValue(1), u"777");
  // A switched-off code is not handed on.
  const uint8_t off = 0;
  ASSERT_EQ(SetPrinterDataValue(printer_, &off, 1, u"UserCodeUse"), 1);
  // Clears what the earlier push left, in the item and in the plug-in. Otherwise an old "777"
  // could not be told from a code handed on now.
  SetText(items::tdmUserCode, u"");
  SetPluginValue(1, u"");
  EXPECT_EQ(PushServerUserCode(context_), 1);
  EXPECT_EQ(PluginValue(1), u"");

  // A printer reached through a server loads nothing.
  context_->state->remote_flag = 1;
  SetCode(1, u"4242", 0);
  // The answer 0 comes with untouched items: the seeded "4242" and its switch stay, where a load
  // that ran would have replaced or emptied them.
  EXPECT_EQ(LoadJobUserCode(context_), 0);
  EXPECT_EQ(Text(items::tdmLogCode), u"4242");
  EXPECT_EQ(Value(items::tdmLogCodeUse), 1u);
}

// The device sheet's commit hands a user code the user changed to what the
// next job reads: the user's ini, which the job loads without the plug-in,
// and the job-control plug-in; a code the user left alone is not touched,
// so what the installer gave the plug-in stays.
TEST_F(UserCodesTest, TheDeviceCommitHandsAChangedUserCodeToTheJob) {
  InstallJobControlPlugin(printer_);
  SetPluginValue(1, u"4711");
  // The snapshot is what the commit compares the items with, so it must be taken before they are
  // changed. Nothing changes between the two calls here, hence the plug-in keeps "4711" and no ini
  // file appears.
  SnapshotOriginalDevmode(context_);
  EXPECT_EQ(CommitDeviceSettings(context_), 1);
  EXPECT_EQ(PluginValue(1), u"4711");
  EXPECT_FALSE(UserIniExists());

  struct Case {
    const char* what;
    uint8_t use;
    std::u16string code;
    std::u16string stored_use, stored_code, plugin, job;
  };
  // The rows build on each other: each starts from the code the row before it committed. The last
  // row changes only the switch, which leaves "5678" in the ini under a switch of "0" but empties
  // the plug-in's value.
  const Case cases[] = {
      {"typed and switched on", 1, u"1234", u"1", u"1234", u"1234", u"1234"},
      {"another code", 1, u"5678", u"1", u"5678", u"5678", u"5678"},
      {"switched off", 0, u"5678", u"0", u"5678", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lists of the previous snapshot are released before a new one is taken, and the new one
    // makes the last committed code the starting point of this row.
    FreeOriginalDevmodeLists(context_);
    SnapshotOriginalDevmode(context_);
    SetItemValue(context_, items::tdmLogCodeUse, c.use);
    SetText(items::tdmLogCode, c.code);
    EXPECT_EQ(CommitDeviceSettings(context_), 1);
    EXPECT_EQ(User(u"UserCode"), c.stored_use);
    EXPECT_EQ(User(u"UserCodeString"), c.stored_code);
    EXPECT_EQ(PluginValue(1), c.plugin);
    // What a job without the plug-in takes from the load.
    SetText(items::tdmUserCode, u"");
    // The answer says whether there was a code to take. In the switched-off row it is false, and
    // the item keeps the empty text set just above even though the ini still holds "5678".
    EXPECT_EQ(TakeLoadedJobUserCode(context_), !c.job.empty());
    EXPECT_EQ(Text(items::tdmUserCode), c.job);
  }
}

// Tells apart the two halves of a save by their traces in the file. A reset writes "0" to the
// switch and the fixed flag; a store writes switch, flag and code. Only the remembering mode adds
// the last-used code, and the answer is 0 when a store was asked for but had nothing to store, or
// when the mode is unknown.
TEST_F(UserCodesTest, SaveUserCodeResetsStoresAndRemembers) {
  struct Case {
    const char* what;
    int32_t mode;
    uint8_t use;
    const char16_t* code;
    int32_t answer;
    // Contents of the ini after the call. A row that expects "1", "1" and "1111" has left the
    // starting entry as it was.
    std::u16string use_key, fixed_key, code_key, recent;
  };
  // Every case starts from a stored code "1111" that is fixed and on.
  const Case cases[] = {
      {"reset, then store", kSaveUserCodeResetStore, 1, u"4711", 1, u"1", u"1", u"4711", kAbsent},
      {"store and remember", kSaveUserCodeRemember, 1, u"4711", 1, u"1", u"1", u"4711", u"4711"},
      {"reset with nothing to store", kSaveUserCodeResetStore, 0, u"4711", 0, u"0", u"0", u"", kAbsent},
      {"store without a code", kSaveUserCodeRemember, 1, u"", 0, u"1", u"1", u"1111", kAbsent},
      {"reset only", kSaveUserCodeResetOnly, 1, u"4711", 1, u"0", u"0", u"1111", kAbsent},
      {"an unknown mode", 9, 1, u"4711", 0, u"1", u"1", u"1111", kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath(user_ini_));
    WriteIni(user_ini_, kPrinter, u"UserCode", u"1");
    WriteIni(user_ini_, kPrinter, u"UserCodeFIX", u"1");
    WriteIni(user_ini_, kPrinter, u"UserCodeString", u"1111");
    // The item's fixed flag is 0, yet the rows that store expect "1" in the file. In the first row
    // the reset brings the key to "0" and the store raises it again, so the flag written does not
    // come from the item.
    SetCode(c.use, c.code, 0);
    EXPECT_EQ(SaveUserCode(context_, c.mode), c.answer);
    EXPECT_EQ(User(u"UserCode"), c.use_key);
    EXPECT_EQ(User(u"UserCodeFIX"), c.fixed_key);
    EXPECT_EQ(User(u"UserCodeString"), c.code_key);
    EXPECT_EQ(Recent(), c.recent);
  }
  // Checked once after the loop, since a shared file created by any of the cases would still be
  // there.
  EXPECT_FALSE(SharedIniExists());
}

// ---------------------------------------------------------------- the switch

TEST_F(UserCodesTest, SwitchedOffTheEntryStepsAnswerOneOneZeroZeroAndTouchNothing) {
  InstallProvider();
  // The provider is installed, registered and ready to give "5150". The items still holding "1234"
  // at the end therefore shows that it was not asked, not that it had nothing to offer.
  SetMachineText(kStandIn, u"Code", u"5150");
  SetCode(1, u"1234", 0);
  ASSERT_EQ(IsUserCodeProviderOn(), 0);
  EXPECT_EQ(InitUserCodeSettings(context_), 1);
  EXPECT_EQ(LoadUserCodeSettings(context_), 1);
  EXPECT_EQ(RefreshUserCodeProvider(context_), 0);
  EXPECT_EQ(SaveUserCodeSettings(context_), 0);
  EXPECT_EQ(Text(items::tdmLogCode), u"1234");
  EXPECT_EQ(Value(items::tdmLogCodeUse), 1u);
  EXPECT_EQ(Value(items::tdmUserCodeGet), 0u);
  EXPECT_FALSE(UserIniExists());
  EXPECT_EQ(ProviderCalls(), u"");
  // -1 means the value was not written at all. With the switch on, even a question that brings no
  // code leaves a 0 here.
  EXPECT_EQ(PrinterByte(u"DllUserCodeUse"), -1);
}

// Switched on, the provider is asked once per refresh and unloaded after:
// a code it gives becomes the printer's, "no data" empties the code, any
// other answer and a provider that cannot be used change nothing.
TEST_F(UserCodesTest, SwitchedOnTheProviderDecidesTheCode) {
  struct Case {
    const char* what;
    const char16_t* registered;  // the "ProviderDLL" value
    const char16_t* code;        // the provider's code (null: none)
    DWORD open_status, get_status;  // 0xFFFFFFFF: the stand-in's own answer
    int32_t refreshed;
    std::u16string log_code;
    uint64_t use, fixed;
    // Three outcomes: 1 when the provider gave a code, 0 when it was opened and asked but gave
    // none, -1 when it could not be opened, so that an old value would have stayed as it was.
    int provider_flag;  // "DllUserCodeUse" (-1 absent)
    std::u16string calls;
    std::u16string stored_code;  // "UserCodeString" of the user's ini
  };
  constexpr DWORD kOwn = 0xFFFFFFFFu;
  // "another answer" and "the open refused" both keep "1234" in the items but differ in the rest.
  // After a question that was put, the user's code is fixed and written to the ini; after a failed
  // open the flag stays 0 and the file has no code. "open:1" without "close" shows that a refused
  // open is not followed by a close.
  const Case cases[] = {
      {"a code", kProviderPath, u"5150", 0, kOwn, 1, u"5150", 1, 1, 1, u"open:1,get:32,close", u"5150"},
      {"no data", kProviderPath, nullptr, 0, kOwn, 0, u"", 0, 0, 0, u"open:1,get:32,close", u""},
      {"an empty code with success", kProviderPath, nullptr, 0, 0, 0, u"", 0, 0, 0, u"open:1,get:32,close", u""},
      {"another answer", kProviderPath, u"5150", 0, 5, 0, u"1234", 1, 1, 0, u"open:1,get:32,close", u"1234"},
      {"the open refused", kProviderPath, u"5150", 5, kOwn, 0, u"1234", 1, 0, -1, u"open:1", kAbsent},
      {"a missing DLL", u"C:\\Program Files\\Site\\gone.dll", u"5150", 0, kOwn, 0, u"1234", 1, 0, -1, u"", kAbsent},
      {"a bare name", u"ovrucode.dll", u"5150", 0, kOwn, 0, u"1234", 1, 0, -1, u"", kAbsent},
      {"a path through ..", u"C:\\Program Files\\Site\\..\\Site\\ovrucode.dll", u"5150", 0, kOwn, 0, u"1234", 1, 0,
       -1, u"", kAbsent},
      {"a folder", u"C:\\Program Files\\Site", u"5150", 0, kOwn, 0, u"1234", 1, 0, -1, u"", kAbsent},
  };
  SetUserCodeProviderSwitchForTesting(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath(user_ini_));
    // Removes the flag of the row before, without which the rows expecting -1 would read a
    // leftover 0 or 1.
    DeletePrinterDataValue(printer_, u"DllUserCodeUse");
    InstallProvider(c.registered);
    ClearProviderCalls();
    // A registry text cannot be null, so "no code" is written as an empty one. The two rows
    // without a code differ in the status of the question, and both must empty the items.
    SetMachineText(kStandIn, u"Code", c.code != nullptr ? c.code : u"");
    SetMachineNumber(kStandIn, u"OpenStatus", c.open_status);
    SetMachineNumber(kStandIn, u"GetStatus", c.get_status);
    // The fixed flag starts at 0, so a 1 after the refresh was set by the refresh. The two markers
    // are cleared next because a successful row before would have left them at 1.
    SetCode(1, u"1234", 0);
    SetItemValue(context_, items::tdmUserCodeGet, 0);
    SetItemValue(context_, items::tdmUserCodeDLL, 0);

    EXPECT_EQ(RefreshUserCodeProvider(context_), c.refreshed);
    EXPECT_EQ(Text(items::tdmLogCode), c.log_code);
    EXPECT_EQ(Value(items::tdmLogCodeUse), c.use);
    EXPECT_EQ(Value(items::tdmUserCodeFIX), c.fixed);
    // Both markers follow the answer of the refresh; the commit later uses tdmUserCodeGet to
    // decide whose code the items hold.
    EXPECT_EQ(Value(items::tdmUserCodeGet), static_cast<uint64_t>(c.refreshed));
    EXPECT_EQ(Value(items::tdmUserCodeDLL), static_cast<uint64_t>(c.refreshed));
    EXPECT_EQ(PrinterByte(u"DllUserCodeUse"), c.provider_flag);
    EXPECT_EQ(ProviderCalls(), c.calls);
    EXPECT_EQ(User(u"UserCodeString"), c.stored_code);
    EXPECT_EQ(GetModuleHandleW(kProviderPath), nullptr) << "the provider is unloaded after each question";
    EXPECT_EQ(LiveHandles(), 0u) << "every data handle is closed";
    // Only a code that was really given is also kept in the second code item, in the printer data
    // and as the code used last. The other rows make no statement about these three.
    if (c.refreshed != 0) {
      EXPECT_EQ(Text(items::tdmDllLogCode), c.log_code);
      EXPECT_EQ(PrinterBytes(u"DllUserCode", 9), "5150");
      EXPECT_EQ(Recent(), c.log_code);
    }
  }
  EXPECT_FALSE(SharedIniExists());
}

// What the settings commit stores is the provider's code; the items go
// back to the user's own, which a second refresh does not lose.
TEST_F(UserCodesTest, TheCommitStoresTheProvidersCodeAndKeepsTheUsersOwn) {
  SetUserCodeProviderSwitchForTesting(1);
  InstallProvider();
  SetMachineText(kStandIn, u"Code", u"5150");
  SetCode(1, u"1234", 0);
  ASSERT_EQ(RefreshUserCodeProvider(context_), 1);
  // The first refresh has already replaced "1234" in the items by "5150". If the second one took
  // the item's present text for the user's own code, "1234" would be lost and the check after the
  // save would find "5150".
  ASSERT_EQ(RefreshUserCodeProvider(context_), 1);
  EXPECT_EQ(SaveUserCodeSettings(context_), 1);
  EXPECT_EQ(User(u"UserCodeString"), u"5150");
  EXPECT_EQ(Text(items::tdmLogCode), u"1234");

  // The device sheet's commit takes the same step.
  ASSERT_EQ(RefreshUserCodeProvider(context_), 1);
  // The provider's code changes after the refresh, and the commit is still expected to store
  // "5150". It stores the code the refresh fetched and does not ask again.
  SetMachineText(kStandIn, u"Code", u"6160");
  // Overwrites what the save above stored, so the "5150" read below must have been written by the
  // device commit.
  WriteIni(user_ini_, kPrinter, u"UserCodeString", u"none");
  EXPECT_EQ(CommitDeviceSettings(context_), 1);
  EXPECT_EQ(User(u"UserCodeString"), u"5150");
  EXPECT_EQ(Text(items::tdmLogCode), u"1234");

  // Without the provider's code the items are stored as they are.
  SetItemValue(context_, items::tdmUserCodeGet, 0);
  SetCode(1, u"8080", 0);
  EXPECT_EQ(SaveUserCodeSettings(context_), 1);
  EXPECT_EQ(User(u"UserCodeString"), u"8080");
  EXPECT_EQ(User(u"UserCode"), u"1");
  EXPECT_EQ(User(u"UserCodeFIX"), u"1");
  EXPECT_EQ(Value(items::tdmUserCodeFIX), 1u);
}

// Switched on, initialisation reconciles the items with the user's ini.
TEST_F(UserCodesTest, SwitchedOnInitialisationReconcilesTheIni) {
  struct Case {
    const char* what;
    // Inputs of the case. The loop turns them into the remote flag, the tdmPrintLog item, the
    // installer's flag (in its ini and in the state) and the presence of the user's file.
    bool remote, installer_preset, installer_flag, file;
    std::vector<std::pair<const char16_t*, const char16_t*>> printer_keys;
    const char16_t* recent;
    uint64_t use;
    std::u16string code;
    std::u16string use_key, fixed_key, code_key, recent_key;
  };
  // Each case starts with the items at 1 and "3333". With no file the items stay and the new file
  // gets "0" and empty codes. A stored entry "4444" is loaded but switched off, in the item and in
  // the file, and becomes the code used last. With the installer's flag both sides stay as they
  // are. The server row empties the item and resets the keys but leaves "4444" stored.
  const Case cases[] = {
      {"the installer preset the code", false, true, false, true, {}, nullptr, 1, u"3333", u"1", u"1", u"3333",
       u"3333"},
      {"no file", false, false, false, false, {}, nullptr, 1, u"3333", u"0", u"0", u"", u""},
      {"no entry takes the code used last", false, false, false, true, {}, u"2222", 0, u"2222", u"0", u"0", u"2222",
       u"2222"},
      {"a stored entry is loaded switched off",
       false,
       false,
       false,
       true,
       {{u"UserCode", u"1"}, {u"UserCodeString", u"4444"}, {u"UserCodeFIX", u"1"}},
       u"2222",
       0,
       u"4444",
       u"0",
       u"0",
       u"4444",
       u"4444"},
      {"the installer's code stays",
       false,
       false,
       true,
       true,
       {{u"UserCode", u"1"}, {u"UserCodeString", u"4444"}},
       nullptr,
       1,
       u"3333",
       u"1",
       kAbsent,
       u"4444",
       kAbsent},
      {"a server printer without an imposed code",
       true,
       false,
       false,
       true,
       {{u"UserCode", u"1"}, {u"UserCodeString", u"4444"}, {u"UserCodeFIX", u"1"}},
       nullptr,
       0,
       u"",
       u"0",
       u"0",
       u"4444",
       kAbsent},
  };
  SetUserCodeProviderSwitchForTesting(1);
  const std::u16string installer_ini = GetSystemInstallIniPath(context_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath(user_ini_));
    std::filesystem::remove(HostPath(installer_ini));
    if (c.file) {
      // A line in an unrelated section makes the file exist without an entry for this printer.
      // That separates "no entry" from "no file", which give different results.
      WriteIni(user_ini_, u"other", u"x", u"1");
      for (const auto& [key, value] : c.printer_keys) WriteIni(user_ini_, kPrinter, key, value);
      if (c.recent != nullptr) WriteIni(user_ini_, u"ORVEX UserCode", u"MRUUserCode", c.recent);
    }
    if (c.installer_flag) WriteIni(installer_ini, kPrinter, u"DrvInstSet", u"1");
    // The tests use 1 for a printer reached through a server and 2 for the other kind.
    context_->state->remote_flag = c.remote ? 1 : 2;
    // The installer's mark is set in two places, the ini above and the loaded state here, and the
    // two must agree for the case to be consistent.
    context_->state->install.installer_user_code = c.installer_flag ? 1 : 0;
    // No code is imposed, so the remote case is handled as a server printer that leaves the choice
    // open; the step after the loop sets it to 1.
    SetItemValue(context_, items::tdmServerLogCode, 0);
    SetItemValue(context_, items::tdmPrintLog, c.installer_preset ? 1 : 0);
    SetCode(1, u"3333", 0);

    EXPECT_EQ(InitUserCodeSettings(context_), 1);
    EXPECT_EQ(Value(items::tdmLogCodeUse), c.use);
    EXPECT_EQ(Text(items::tdmLogCode), c.code);
    EXPECT_EQ(User(u"UserCode"), c.use_key);
    EXPECT_EQ(User(u"UserCodeFIX"), c.fixed_key);
    EXPECT_EQ(User(u"UserCodeString"), c.code_key);
    EXPECT_EQ(Recent(), c.recent_key);
  }

  // The merge's step: a server that imposes the code keeps it; otherwise the
  // ini is loaded.
  context_->state->remote_flag = 1;
  SetItemValue(context_, items::tdmServerLogCode, 1);
  SetCode(1, u"9090", 0);
  // The ini still holds "4444" from the last case, so a load would have shown. The answer is 1
  // although nothing was taken from the file.
  EXPECT_EQ(LoadUserCodeSettings(context_), 1);
  EXPECT_EQ(Text(items::tdmLogCode), u"9090");
  context_->state->remote_flag = 2;
  WriteIni(user_ini_, kPrinter, u"UserCode", u"1");
  WriteIni(user_ini_, kPrinter, u"UserCodeString", u"7070");
  // tdmServerLogCode is still 1 here. Only the remote flag has changed, and that is enough for the
  // ini to be read: an imposed code counts only on a printer reached through a server.
  EXPECT_EQ(LoadUserCodeSettings(context_), 1);
  EXPECT_EQ(Text(items::tdmLogCode), u"7070");
}

}  // namespace
}  // namespace tqdx::test
