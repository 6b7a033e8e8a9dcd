// The installer's identity keys of "TQDX.ini": which values each key
// accepts, what reaches the items, the job-control plug-in (the project's
// stand-in in the driver directory), printer data and "QV00C170.ini", that
// every key is consumed, and the "DrvInstSet" hand-over of the next full
// context.
#include "code64/ui64/entry/installer_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/context_setup_steps.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "platform/kernel/kernel.h"

namespace tqdx::test {
namespace {

// Serves both as the printer's name and as the section name in the ini files, so the helpers below
// look keys up under the name the model printer was set up with.
constexpr char16_t kPrinter[] = u"Installed Printer";
// Passed as the default of profile reads, so a missing key can be told from a key that is present
// with an empty value.
constexpr char16_t kAbsent[] = u"<absent>";
using Keys = std::vector<std::pair<const char16_t*, std::u16string>>;

class InstallerIdentityTest : public ModelPrinterTest {
 protected:
  // The order matters: the model printer has to be set up before the ini path is asked of
  // `context_` and before the plug-in is installed for `printer_`.
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinter);
    ini_ = GetSystemInstallIniPath(context_);
    ASSERT_FALSE(ini_.empty());
    // Writing a profile string creates a missing ini file but not its folder, so the folder is
    // made here.
    std::filesystem::create_directories(std::filesystem::path(HostPath(ini_)).parent_path());
    InstallJobControlPlugin(printer_);
    WCHAR user_ini[MAX_PATH] = {};
    ASSERT_TRUE(BuildUserCodeIniPath(user_ini, true));
    user_ini_ = user_ini;
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, hence the null check. A test
    // body that leaves early through an ASSERT may still have job control open; after a normal run
    // this is a second close.
    if (context_ != nullptr) CloseJobControl(context_);
    // The DLL kind outlives the test's own objects, so it is put back for the tests that follow
    // the one that switches to the constraint DLL.
    SetDriverDllKind(DriverDllKind::kInterface);
    ModelPrinterTest::TearDown();
  }

  // Removes the whole ini first, so neither keys nor a "DrvInstSet" mark of the previous case
  // survive. An empty value is written as an empty key; it does not delete the key, because the
  // pointer passed is never null.
  void WriteKeys(const Keys& keys) {
    std::filesystem::remove(HostPath(ini_));
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(WritePrivateProfileStringW(kPrinter, key, value.c_str(), ini_.c_str()));
  }
  // Reads from the installer ini unless another file is named. A key without a value gives an
  // empty string, a missing one gives kAbsent.
  std::u16string Key(const char16_t* key, const std::u16string& file = {}) {
    WCHAR text[512] = {};
    GetPrivateProfileStringW(kPrinter, key, kAbsent, text, 512, (file.empty() ? ini_ : file).c_str());
    return text;
  }
  // Every key left in the printer's section, as "key=value" lines.
  std::u16string SectionKeys() {
    WCHAR text[4096] = {};
    // With a null key name the call returns the names of the section's keys without their values,
    // each ended by a zero and the list by one more. A missing section gives the empty default.
    GetPrivateProfileStringW(kPrinter, nullptr, u"", text, 4096, ini_.c_str());
    std::u16string keys;
    // Steps over one name and its zero at a time and stops at the empty name that ends the list:
    // "A", "B" becomes "A,B".
    for (const WCHAR* key = text; *key != 0; key += std::char_traits<char16_t>::length(key) + 1) {
      if (!keys.empty()) keys += u",";
      keys += key;
    }
    return keys;
  }
  std::u16string Text(ItemNumber item) { return GetItemTextByNumber(context_, item); }
  void SetText(ItemNumber item, const std::u16string& text) {
    // The assertion is fatal only to this helper: the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(SetItemTextByNumber(context_, item, text.c_str()));
  }
  uint64_t Value(ItemNumber item) { return GetItemValue(context_, item); }
  // The job-item codes the plug-in was given, in order.
  static std::string WrittenCodes() {
    // The record is read as comma-separated entries, each with its code before a colon. A record
    // of "4:X,2:Y" gives "4,2", and an empty record gives an empty string.
    const std::u16string writes = PluginRecord(u"Writes");
    std::string codes;
    size_t start = 0;
    while (start < writes.size()) {
      size_t end = writes.find(u',', start);
      if (end == std::u16string::npos) end = writes.size();
      const std::u16string entry = writes.substr(start, end - start);
      const std::u16string code = entry.substr(0, entry.find(u':'));
      if (!codes.empty()) codes += ",";
      codes += std::string(code.begin(), code.end());
      // After the last entry `end` is the record's size, so this moves `start` past it and ends
      // the loop.
      start = end + 1;
    }
    return codes;
  }
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
  std::string PrinterText(const char16_t* name) {
    char bytes[64] = {};
    // One byte less than the buffer is offered, so the text stays zero-terminated. A result of 0
    // counts as absent, which keeps a stored empty text distinct from no value.
    return GetPrinterDataValue(printer_, bytes, sizeof bytes - 1, name) != 0 ? bytes : "<absent>";
  }
  int PrinterByte(const char16_t* name) {
    uint8_t value = 0;
    // -1 lies outside the range of a byte, so a missing value cannot be mistaken for a stored 0.
    return GetPrinterDataValue(printer_, &value, 1, name) != 0 ? value : -1;
  }

  std::u16string ini_;
  std::u16string user_ini_;
};

// The identity keys, each accepted or refused by its own rule; the values
// that were taken go to the plug-in (with the cleared ones handled apart),
// the ini is marked "DrvInstSet" when anything was taken, and no key stays.
TEST_F(InstallerIdentityTest, IdentityKeysAreCheckedAppliedPushedAndConsumed) {
  // One character over the accepted length; the next string is exactly at the limit.
  const std::u16string key33(33, u'K');
  const std::u16string key32(32, u'K');
  struct Case {
    const char* what;
    Keys keys;
    // 0 is expected when the section holds nothing but keep marks. A refused value still answers
    // 1, so the answer does not tell whether anything was taken.
    int32_t answer;
    std::u16string user_id, owner, network_key, auth_user;
    uint64_t auth_mode, secure_mode;  // both start at 0
    // As the cases show, 0x01 goes with the authentication mode, 0x02 with the secure mode, 0x04
    // with the network key and 0x10 with the user name; 0x08 and 0x20 are added when the key or
    // the name is cleared. A cleared user name therefore gives 0x01 + 0x10 + 0x20 = 0x31.
    uint8_t auth_mask;
    // The user id is code 4, the owner 2, the network key 11 and the user name 9. The two modes
    // are not expected here, even when they are taken.
    std::string writes;   // job-item codes given to the plug-in
    // Expected only for an emptied user name; an emptied network key is written as code 11
    // instead.
    std::u16string deleted;  // codes the plug-in dropped
    // The two cases with an empty mode expect no mark, although their masks show that the key was
    // handled.
    std::u16string drv_inst_set;
  };
  // Besides the single keys, the table fixes how they act on each other: a network key that is
  // taken forces both modes to 1, while a user name or an accepted secure mode forces the
  // authentication mode to 1, even over its own key with "0".
  const Case cases[] = {
      {"nothing but keep marks",
       {{u"SetAuthenticationNetworkKey", u"*"}, {u"SetAuthenticationSecureMode", u"*"},
        {u"SetAuthenticationUserName", u"*"}, {u"SetAuthenticationMode", u"*"}},
       0, u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0, 0, 0, "", u"", kAbsent},
      {"a user id of 8 letters and digits", {{u"SetUserID", u"ADMIN001"}}, 1, u"ADMIN001", u"Old Owner", u"OLDKEY",
       u"olduser", 0, 0, 0, "4", u"", u"1"},
      {"a user id of 9 letters", {{u"SetUserID", u"ABCDEFGHI"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0,
       0, 0, "", u"", kAbsent},
      {"a user id with a hyphen", {{u"SetUserID", u"AB-CD"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0, 0,
       0, "", u"", kAbsent},
      {"a user id of \"*\" is a value, and refused", {{u"SetUserID", u"*"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY",
       u"olduser", 0, 0, 0, "", u"", kAbsent},
      {"an owner of any characters, \"*\" too", {{u"SetOwnerID", u"*"}}, 1, u"OLDID", u"*", u"OLDKEY", u"olduser", 0,
       0, 0, "2", u"", u"1"},
      {"an owner of 16 characters", {{u"SetOwnerID", u"Sales Department"}}, 1, u"OLDID", u"Sales Department",
       u"OLDKEY", u"olduser", 0, 0, 0, "2", u"", u"1"},
      {"an owner of 17 characters", {{u"SetOwnerID", u"Sales Departments"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY",
       u"olduser", 0, 0, 0, "", u"", kAbsent},
      {"a network key of 32 letters", {{u"SetAuthenticationNetworkKey", key32}}, 1, u"OLDID", u"Old Owner", key32,
       u"olduser", 1, 1, 0x07, "11", u"", u"1"},
      {"a network key of 33 letters: refused, the modes as they were", {{u"SetAuthenticationNetworkKey", key33}}, 1,
       u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0, 0, 0, "", u"", kAbsent},
      {"a refused network key leaves the modes' own keys to apply",
       {{u"SetAuthenticationNetworkKey", key33}, {u"SetAuthenticationSecureMode", u"1"}}, 1, u"OLDID", u"Old Owner",
       u"OLDKEY", u"olduser", 1, 1, 0x03, "", u"", u"1"},
      {"a network key drops the secure-mode key unread",
       {{u"SetAuthenticationNetworkKey", u"NETKEY1"}, {u"SetAuthenticationSecureMode", u"0"}}, 1, u"OLDID",
       u"Old Owner", u"NETKEY1", u"olduser", 1, 1, 0x07, "11", u"", u"1"},
      {"a cleared network key is pushed on its own", {{u"SetAuthenticationNetworkKey", u""}}, 1, u"OLDID",
       u"Old Owner", u"", u"olduser", 1, 1, 0x0F, "11", u"", u"1"},
      {"secure mode 2 is refused, the authentication mode as it was", {{u"SetAuthenticationSecureMode", u"2"}}, 1,
       u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0, 0, 0, "", u"", kAbsent},
      {"secure mode 1 by value", {{u"SetAuthenticationSecureMode", u"1"}, {u"SetAuthenticationMode", u"0"}}, 1,
       u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 1, 1, 0x03, "", u"", u"1"},
      {"an empty secure mode is 0", {{u"SetAuthenticationSecureMode", u""}}, 1, u"OLDID", u"Old Owner", u"OLDKEY",
       u"olduser", 1, 0, 0x03, "", u"", kAbsent},
      {"an authentication user name", {{u"SetAuthenticationUserName", u"jsmith42"}}, 1, u"OLDID", u"Old Owner",
       u"OLDKEY", u"jsmith42", 1, 0, 0x11, "9", u"", u"1"},
      {"a cleared user name is dropped by the plug-in", {{u"SetAuthenticationUserName", u""}}, 1, u"OLDID",
       u"Old Owner", u"OLDKEY", u"", 1, 0, 0x31, "", u"9", u"1"},
      {"a user name with a blank: refused, the authentication mode as it was",
       {{u"SetAuthenticationUserName", u"j smith"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY", u"olduser", 0, 0, 0, "",
       u"", kAbsent},
      {"the authentication mode by value", {{u"SetAuthenticationMode", u"1"}}, 1, u"OLDID", u"Old Owner", u"OLDKEY",
       u"olduser", 1, 0, 0x01, "", u"", u"1"},
      {"an empty authentication mode is 0", {{u"SetAuthenticationMode", u""}}, 1, u"OLDID", u"Old Owner", u"OLDKEY",
       u"olduser", 0, 0, 0x01, "", u"", kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteKeys(c.keys);
    SetText(items::tdmUserID, u"OLDID");
    SetText(items::tdmOwnerName, u"Old Owner");
    SetText(items::wdmAuthenticationNetworkKey, u"OLDKEY");
    SetText(items::wdmAuthenticationUserName, u"olduser");
    // Both modes start at 0, so a 1 afterwards can only come from the import.
    SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 0);
    SetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode, 0);
    // Starts with all bits set, so an expected mask of 0 proves that the import resets the mask
    // even when it takes nothing.
    context_->state->install.imported_auth_mask = 0xFF;
    ClearPluginRecord(u"Writes");
    ClearPluginRecord(u"DeletedCodes");
    ASSERT_EQ(OpenJobControl(context_), 0);

    // A non-fatal check, so that job control is closed below even when the answer is wrong and the
    // next case can open it again.
    EXPECT_EQ(ImportUserIdentity(ini_.c_str(), kPrinter, context_), c.answer);
    CloseJobControl(context_);
    EXPECT_EQ(Text(items::tdmUserID), c.user_id);
    EXPECT_EQ(Text(items::tdmOwnerName), c.owner);
    EXPECT_EQ(Text(items::wdmAuthenticationNetworkKey), c.network_key);
    EXPECT_EQ(Text(items::wdmAuthenticationUserName), c.auth_user);
    EXPECT_EQ(Value(items::tdmPrnFuncAuthenticationMode), c.auth_mode);
    EXPECT_EQ(Value(items::tdmPrnFuncAuthenticationSecureMode), c.secure_mode);
    EXPECT_EQ(context_->state->install.imported_auth_mask, c.auth_mask);
    EXPECT_EQ(WrittenCodes(), c.writes);
    EXPECT_EQ(PluginRecord(u"DeletedCodes"), c.deleted);
    EXPECT_EQ(Key(u"DrvInstSet"), c.drv_inst_set);
    const std::u16string left = SectionKeys();
    // Refused values and keep marks must be gone as well; only the mark written by the import may
    // remain.
    EXPECT_TRUE(left.empty() || left == u"DrvInstSet") << Narrow(left);
  }
  // The network key never reaches printer data.
  EXPECT_EQ(PrinterText(u"wdmAuthenticationNetworkKey"), "<absent>");
}

// "SetUserCode": "*" and an absent key keep the code, an empty value clears
// it everywhere, digits set it, anything else is refused; the key goes in
// every case.
TEST_F(InstallerIdentityTest, SetUserCodeKeepsClearsSetsOrRefuses) {
  struct Case {
    const char* what;
    const char16_t* value;  // null: absent
    // `given` is 1 for any value other than "*", even a refused one; `from_installer` is 1 only
    // when the code was really cleared or set.
    int32_t given, from_installer;
    // All three items start at 1. A kept or refused code leaves the first two alone, but the print
    // log is expected to drop to 0 unless digits were taken.
    uint64_t use, fixed, print_log;
    std::u16string code;       // tdmLogCode and tdmUserCode
    std::u16string plugin;     // the plug-in's user code afterwards
    int stored_use;            // printer data "UserCodeUse"
    std::u16string ini_use;    // "UserCode" of the user's "QV00C170.ini" (it starts "1")
  };
  // The last case has nine digits, of which the first eight arrive: "123456789" is stored as
  // "12345678" and not refused.
  const Case cases[] = {
      {"absent", nullptr, 0, 0, 1, 1, 0, u"1111", u"old", -1, u"1"},
      {"kept", u"*", 0, 0, 1, 1, 0, u"1111", u"old", -1, u"1"},
      {"cleared", u"", 1, 1, 0, 0, 0, u"", u"", 0, u"0"},
      {"letters are refused", u"12a4", 1, 0, 1, 1, 0, u"1111", u"old", -1, u"1"},
      {"digits", u"4711", 1, 1, 1, 1, 1, u"4711", u"4711", 1, u"1"},
      {"a longer value is cut by the read", u"123456789", 1, 1, 1, 1, 1, u"12345678", u"12345678", 1, u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The absent case writes an unrelated key, so the section exists and only "SetUserCode" is
    // missing.
    WriteKeys(c.value != nullptr ? Keys{{u"SetUserCode", c.value}} : Keys{{u"Other", u"1"}});
    std::filesystem::remove(HostPath(user_ini_));
    WritePrivateProfileStringW(kPrinter, u"UserCode", u"1", user_ini_.c_str());
    WritePrivateProfileStringW(kPrinter, u"UserCodeFIX", u"1", user_ini_.c_str());
    // Deleted before each case, so -1 afterwards means that this import stored nothing.
    DeletePrinterDataValue(printer_, u"UserCodeUse");
    SetItemValue(context_, items::tdmLogCodeUse, 1);
    SetItemValue(context_, items::tdmUserCodeFIX, 1);
    SetItemValue(context_, items::tdmPrintLog, 1);
    SetText(items::tdmLogCode, u"1111");
    SetText(items::tdmUserCode, u"1111");
    // Differs from the items' "1111", so the check can tell an untouched plug-in from one that was
    // given the current code.
    SetPluginValue(1, u"old");
    // Neither 0 nor 1, so both expected results prove that the import wrote the field; `given`
    // starts at -1 for the same reason.
    context_->state->install.user_code_from_installer = 7;
    ASSERT_EQ(OpenJobControl(context_), 0);

    int32_t given = -1;
    // The return value is 1 even without the key; what happened is told by the out flag and the
    // state field.
    EXPECT_EQ(ImportInstallUserCode(ini_.c_str(), kPrinter, &given, context_), 1);
    CloseJobControl(context_);
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(context_->state->install.user_code_from_installer, c.from_installer);
    EXPECT_EQ(Value(items::tdmLogCodeUse), c.use);
    EXPECT_EQ(Value(items::tdmUserCodeFIX), c.fixed);
    EXPECT_EQ(Value(items::tdmPrintLog), c.print_log);
    EXPECT_EQ(Text(items::tdmLogCode), c.code);
    EXPECT_EQ(Text(items::tdmUserCode), c.code);
    EXPECT_EQ(PluginValue(1), c.plugin);
    EXPECT_EQ(PrinterByte(u"UserCodeUse"), c.stored_use);
    // "UserCode" is not deleted between cases and may hold an earlier case's code, so it is
    // compared only where this case stored something.
    if (c.stored_use >= 0) {
      EXPECT_EQ(PrinterText(u"UserCode"), Narrow(c.code));
    }
    EXPECT_EQ(Key(u"UserCode", user_ini_), c.ini_use);
    EXPECT_EQ(Key(u"SetUserCode"), kAbsent);
  }
  // Without an out flag the import still runs.
  WriteKeys({{u"SetUserCode", u"2024"}});
  // Job control was closed at the end of the loop and is not reopened, so this also shows that the
  // items are set without it.
  EXPECT_EQ(ImportInstallUserCode(ini_.c_str(), kPrinter, nullptr, context_), 1);
  EXPECT_EQ(Text(items::tdmLogCode), u"2024");
}

// "DrvInstSet" makes the next full context of the printer in the interface
// DLL hand the stored values to the plug-in once; the constraint DLL
// leaves the mark alone.
TEST_F(InstallerIdentityTest, DrvInstSetHandsTheStoredValuesOverOnceInTheInterfaceDllOnly) {
  WriteKeys({{u"SetUserID", u"CLERK7"}, {u"SetOwnerID", u"Front Desk"}});
  ASSERT_EQ(OpenJobControl(context_), 0);
  ASSERT_EQ(ImportUserIdentity(ini_.c_str(), kPrinter, context_), 1);
  CloseJobControl(context_);
  ASSERT_EQ(Key(u"DrvInstSet"), u"1");
  // The import has already pushed both values. Emptying them here means that a value seen later
  // can only come from the hand-over.
  SetPluginValue(4, u"");
  SetPluginValue(2, u"");

  // The constraint DLL has to come first, because the interface DLL's context clears the mark and
  // would leave nothing to observe.
  SetDriverDllKind(DriverDllKind::kConstraint);
  DriverContext* constraint = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
  ASSERT_NE(constraint, nullptr);
  DestroyDriverContext(constraint, kReleaseFree);
  EXPECT_EQ(Key(u"DrvInstSet"), u"1");
  EXPECT_EQ(PluginValue(4), u"");

  SetDriverDllKind(DriverDllKind::kInterface);
  DriverContext* full = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
  ASSERT_NE(full, nullptr);
  DestroyDriverContext(full, kReleaseFree);
  // The mark is set to "0" rather than removed.
  EXPECT_EQ(Key(u"DrvInstSet"), u"0");
  EXPECT_EQ(PluginValue(4), u"CLERK7");
  EXPECT_EQ(PluginValue(2), u"Front Desk");

  // Once: the next context finds the mark cleared.
  SetPluginValue(4, u"");
  // The user id was emptied again just before, so it would reappear if this context repeated the
  // hand-over.
  full = CreateFullContext(printer_, printer_, nullptr, kModeEntryPoint);
  ASSERT_NE(full, nullptr);
  DestroyDriverContext(full, kReleaseFree);
  EXPECT_EQ(PluginValue(4), u"");
}

}  // namespace
}  // namespace tqdx::test
