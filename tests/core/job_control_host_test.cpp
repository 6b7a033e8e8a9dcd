// The job-control plug-in host against the project's stand-in of the plug-in
// installed in the printer's driver directory: which codes, kinds and sizes
// each mask sends, what a read stores (cut and terminated, whatever size
// the plug-in names), that the plug-in is unloaded on every failure, and
// that no secret reaches printer data.
#include "code64/common/store/job_control_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_items.h"
#include "code64/common/model/image_queries.h"
#include "item_numbers.h"
#include "job_control_plugin.h"
#include "model_context.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/jobcontrol/job_control.h"

namespace tqdx::test {
namespace {

class JobControlHostTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Job Control Printer");
    plugin_path_ = DriverDirectory() + u"OVRJC64.DLL";
    InstallPlugin();
  }
  void TearDown() override {
    if (context_ != nullptr) CloseJobControl(context_);
    ModelPrinterTest::TearDown();
  }

  std::u16string DriverDirectory() {
    BYTE buffer[4096] = {};
    DWORD needed = 0;
    EXPECT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer, sizeof(buffer), &needed));
    std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
    return path.substr(0, path.rfind(u'\\') + 1);
  }
  void InstallPlugin() {
    const std::filesystem::path target = HostPath(plugin_path_);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(TQDX_OVRJC64_PATH, target, std::filesystem::copy_options::overwrite_existing);
  }

  void SetText(ItemNumber item, const std::u16string& text) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    ASSERT_NE(descriptor, nullptr) << item;
    ASSERT_TRUE(SetItemText(context_, descriptor, text.c_str())) << item;
  }
  std::u16string Text(ItemNumber item) {
    const ItemDescriptor* descriptor = FindItem(context_, item);
    if (descriptor == nullptr) return u"<missing>";
    std::vector<WCHAR> text(FieldSizeOf(descriptor->size_type) + 1, 0);
    GetItemText(context_, descriptor, text.data());
    return text.data();
  }
  uint32_t FieldChars(ItemNumber item) { return FieldSizeOf(FindItem(context_, item)->size_type); }

  // Nothing of the plug-in is left: tables, connections, the module.
  void ExpectUnloaded() const {
    EXPECT_EQ(PluginCount(u"LiveTables"), 0u);
    EXPECT_EQ(PluginCount(u"LiveConnections"), 0u);
    EXPECT_EQ(GetModuleHandleW(plugin_path_.c_str()), nullptr);
  }

  std::u16string plugin_path_;
};

// Each mask sends its rows in the table's order (16 before 9 to 11), texts
// in buffers of twice the item's bytes, the telephone line and the two
// fixed texts in 32 bytes, the language as a 4-byte number.
TEST_F(JobControlHostTest, EachMaskSendsItsCodesKindsAndSizes) {
  const auto text_size = [this](ItemNumber item) { return std::to_string(FieldChars(item) * 2); };
  struct Case {
    uint32_t mask;
    std::string writes;
  };
  const Case cases[] = {
      {0x1, "1:1:" + text_size(items::tdmUserCode)},
      {0x40, "7:1:32"},
      {0x300, "256:1:32,257:1:32"},
      {0x400, "258:4:4"},
      {0x4001, "1:1:" + text_size(items::tdmUserCode) + ",16:1:" + text_size(items::wdmBillingCode)},
      {0x3800, "9:1:" + text_size(items::wdmAuthenticationUserName) + ",10:1:" +
                   text_size(items::wdmAuthenticationPassword) + ",11:1:" +
                   text_size(items::wdmAuthenticationNetworkKey)},
      {0x8000, ""},  // a bit no row has
  };
  for (const Case& c : cases) {
    ClearPluginRecord(u"Writes");
    EXPECT_EQ(WriteJobItemsOnce(context_, c.mask), 0) << std::hex << c.mask;
    const std::u16string writes = PluginRecord(u"Writes");
    EXPECT_EQ(std::string(writes.begin(), writes.end()), c.writes) << std::hex << c.mask;
    ExpectUnloaded();
  }
  // The values as the plug-in keeps them.
  SetText(items::tdmUserCode, u"4711");
  SetItemValue(context_, items::tdmTelLine, 37);
  SetItemValue(context_, items::tdmLanguageID, 0);  // Japanese
  EXPECT_EQ(WriteJobItemsOnce(context_, 0x541), 0);
  EXPECT_EQ(PluginValue(1), u"4711");
  EXPECT_EQ(PluginValue(7), u"37");
  EXPECT_EQ(PluginValue(256), u"TQDX");
  EXPECT_EQ(PluginValue(258), u"1041");  // 0x411
}

TEST_F(JobControlHostTest, LanguageIdsComeFromTheLanguageTable) {
  struct Case {
    int32_t language;
    uint16_t id;
  };
  const Case cases[] = {
      {0, 0x411},   // Japanese: the table names no sub-language, the default one is sent
      {1, 0x409},   // us
      {16, 0x804},  // sub-language 2
      {17, 0x404},  // sub-language 1
      {6, 0x40C},
      {19, 0x409},  // no row: the fallback language
      {0x7F, 0x409},
  };
  for (const Case& c : cases) EXPECT_EQ(JobControlLanguageId(c.language), c.id) << c.language;

  SetItemValue(context_, items::tdmLanguageID, 16);
  ASSERT_EQ(OpenJobControl(context_), 0);
  EXPECT_EQ(SendLanguageToJobControl(context_), 0);
  EXPECT_EQ(CloseJobControl(context_), 0);
  EXPECT_EQ(PluginRecord(u"Languages"), u"4:2");
}

// A read stores what the item holds: a longer text is cut, a size the
// plug-in names above 64 KiB is refused, and a value the plug-in leaves
// unterminated still ends inside the item.
TEST_F(JobControlHostTest, ReadsAreCutAndTerminatedWhateverSizeThePluginNames) {
  const uint32_t chars = FieldChars(items::tdmUserCode);
  ASSERT_GE(chars, 4u);
  const std::u16string long_code(200, u'7');
  struct Case {
    DWORD hostile_size;
    std::u16string stored;
    std::u16string expected;
    int32_t answer;
  };
  const Case cases[] = {
      {0, u"1234", u"1234", 0},
      {0, long_code, long_code.substr(0, chars - 1), 0},
      {0x10000, u"12", u"<filled>", 0},
      {0x10001, u"12", u"before", kJobItemSizeRefused},
      {0xFFFFFFFF, u"12", u"before", kJobItemSizeRefused},
      {4, u"123456", u"12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostile_size);
    SetText(items::tdmUserCode, u"before");
    SetPluginValue(1, c.stored);
    SetPluginSetting(u"HostileSize", c.hostile_size);
    ASSERT_EQ(OpenJobControl(context_), 0);
    EXPECT_EQ(ReadJobItem(context_, 1), c.answer);
    EXPECT_EQ(CloseJobControl(context_), 0);
    std::u16string expected = c.expected;
    if (expected == u"<filled>") {
      // The plug-in fills the whole buffer with "1212...": the item keeps
      // as many characters as it holds.
      expected.clear();
      for (uint32_t i = 0; i + 1 < chars; ++i) expected.push_back(i % 2 == 0 ? u'1' : u'2');
    }
    EXPECT_EQ(Text(items::tdmUserCode), expected.substr(0, chars - 1));
    ExpectUnloaded();
  }
}

TEST_F(JobControlHostTest, ReadsLeaveTheSettingsWhereThePluginHoldsNothingOrCannotBeRead) {
  SetText(items::tdmOwnerName, u"Ann");
  SetPluginValue(1, u"55");
  // Codes 256 to 258 are only sent: nothing is asked for them.
  EXPECT_EQ(ReadJobItemsOnce(context_, 0x700), 0);
  EXPECT_EQ(PluginRecord(u"ReadCodes"), u"");
  // The plug-in holds no owner: the owner stays; the user code is read.
  EXPECT_EQ(ReadJobItemsOnce(context_, 0x3), 0);
  EXPECT_EQ(Text(items::tdmOwnerName), u"Ann");
  EXPECT_EQ(Text(items::tdmUserCode), u"55");
  EXPECT_EQ(PluginRecord(u"ReadCodes"), u"1");
  // The telephone line comes as decimal text.
  SetPluginValue(7, u"42");
  EXPECT_EQ(ReadJobItemsOnce(context_, 0x40), 0);
  EXPECT_EQ(GetItemValue(context_, items::tdmTelLine), 42u);
  for (int32_t code : {256, 257, 258, 12, 99}) {
    ASSERT_EQ(OpenJobControl(context_), 0);
    EXPECT_EQ(ReadJobItem(context_, code), kJobItemUnsupported) << code;
    CloseJobControl(context_);
  }
  ExpectUnloaded();
}

// Without an open connection nothing reaches the plug-in and every item
// operation answers 0.
TEST_F(JobControlHostTest, ItemOperationsWithoutAConnectionDoNothing) {
  SetText(items::tdmUserCode, u"9");
  EXPECT_EQ(DeleteJobControlValue(context_, 9), 0);
  EXPECT_EQ(SendLanguageToJobControl(context_), 0);
  EXPECT_EQ(ReadJobItem(context_, 1), 0);
  EXPECT_EQ(WriteJobItem(context_, 1, kJobEventWrite), 0);
  EXPECT_EQ(WriteJobItemsToPlugin(context_, 0x1), 0);
  EXPECT_EQ(PluginCount(u"GetInterfaceCalls"), 0u);
  EXPECT_EQ(PluginRecord(u"Writes"), u"");
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"");

  ASSERT_EQ(OpenJobControl(context_), 0);
  EXPECT_EQ(OpenJobControl(context_), 0);  // the open connection is kept
  EXPECT_EQ(PluginCount(u"OpenCalls"), 1u);
  EXPECT_EQ(DeleteJobControlValue(context_, 9), 0);
  EXPECT_EQ(CloseJobControl(context_), 0);
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"9");
  ExpectUnloaded();
}

TEST_F(JobControlHostTest, ClearAndWriteResetsTheTelephoneLineToItsDefault) {
  SetItemValue(context_, items::tdmTelLine, 99);
  SetText(items::tdmOwnerName, u"Ann");
  ASSERT_EQ(OpenJobControl(context_), 0);
  EXPECT_EQ(ClearAndWriteJobItems(context_, 0x42), 0);
  CloseJobControl(context_);
  const auto default_line = static_cast<uint32_t>(GetItemDefaultValue(items::tdmTelLine, context_));
  EXPECT_EQ(GetItemValue(context_, items::tdmTelLine), default_line);
  const std::string decimal = std::to_string(default_line);
  EXPECT_EQ(PluginValue(7), std::u16string(decimal.begin(), decimal.end()));
  EXPECT_EQ(Text(items::tdmOwnerName), u"");
  EXPECT_EQ(PluginValue(2), u"");
}

// Every way the load or the connection can fail leaves the plug-in
// unloaded, its tables given back, and the settings unchanged.
TEST_F(JobControlHostTest, AFailedLoadOrOpenStillUnloads) {
  struct Case {
    const char* what;
    const char16_t* setting;
    DWORD value;
    bool remove_plugin;
    int32_t answer;
  };
  const Case cases[] = {
      {"open refused", u"OpenStatus", 5, false, 5},
      {"no interface granted", u"Interfaces", 0, false, static_cast<int32_t>(kJobValueTooSmall)},
      {"no plug-in", nullptr, 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPluginSetting(u"OpenStatus", 0);
    SetPluginSetting(u"Interfaces", 3);
    if (c.setting != nullptr) SetPluginSetting(c.setting, c.value);
    if (c.remove_plugin) std::filesystem::remove(HostPath(plugin_path_));
    SetText(items::tdmUserCode, u"kept");
    SetPluginValue(1, u"other");
    const int32_t answer = ReadJobItemsOnce(context_, 0x789F);
    if (c.answer == -1) {
      EXPECT_NE(answer, 0);
    } else {
      EXPECT_EQ(answer, c.answer);
    }
    EXPECT_EQ(Text(items::tdmUserCode), u"kept");
    ExpectUnloaded();
    EXPECT_EQ(CanConnectJobControl(context_), 0);
    ExpectUnloaded();
    // OpenJobControl answers the failure; CloseJobControl unloads.
    EXPECT_NE(OpenJobControl(context_), 0);
    EXPECT_EQ(WriteJobItemsToPlugin(context_, 0x1), 0);
    EXPECT_EQ(CloseJobControl(context_), 0);
    ExpectUnloaded();
    if (c.remove_plugin) InstallPlugin();
  }
  SetPluginSetting(u"OpenStatus", 0);
  SetPluginSetting(u"Interfaces", 3);
  EXPECT_EQ(CanConnectJobControl(context_), 1);
  ExpectUnloaded();
}

// At conversion the plug-in gets the fixed name, the driver version and the
// language; its capability word is read between the two mode switches.
TEST_F(JobControlHostTest, ConversionSendsTheFixedItemsAndTheCapabilityWordIsRead) {
  SetItemValue(context_, items::tdmLanguageID, 1);
  EXPECT_EQ(SyncJobControlAtConversion(context_), 0);
  EXPECT_EQ(PluginRecord(u"Writes"), u"256:1:32,257:1:32,258:4:4");
  EXPECT_EQ(PluginValue(258), u"1033");  // 0x409
  ExpectUnloaded();

  SetPluginSetting(u"Capabilities", 0x55);
  ASSERT_EQ(OpenJobControl(context_), 0);
  const JobControlHost& host = context_->state->job_control;
  EXPECT_EQ(host.version, kJobControlVersion);
  EXPECT_EQ(GetJobItemCapability(host.table, host.connection), 0x55u);
  EXPECT_EQ(GetJobItemCapability(host.table, nullptr), 0u);  // a refused call gives no word
  CloseJobControl(context_);
  ExpectUnloaded();
}

// Passwords and the network key stay out of printer data, which every user
// of the printer reads; the other job items go there and come back.
TEST_F(JobControlHostTest, NoSecretReachesPrinterData) {
  struct Row {
    ItemNumber item;
    const char16_t* value_name;
    bool secret;
  };
  const Row rows[] = {
      {items::tdmUserCode, u"tdmUserCode", false},
      {items::tdmOwnerName, u"tdmOwnerName", false},
      {items::tdmJOBPassword, u"tdmJOBPassword", true},
      {items::tdmStoredPassword, u"tdmStoredPassword", true},
      {items::wdmAuthenticationUserName, u"wdmAuthenticationUserName", false},
      {items::wdmAuthenticationPassword, u"wdmAuthenticationPassword", true},
      {items::wdmAuthenticationNetworkKey, u"wdmAuthenticationNetworkKey", true},
  };
  // A password an older release left in printer data is dropped.
  const std::u16string stale = u"stale";
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"tdmJOBPassword"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(stale.c_str())),
                  static_cast<DWORD>((stale.size() + 1) * 2));
  for (const Row& row : rows) SetText(row.item, u"s3");
  EXPECT_EQ(SaveJobItemsToPrinterData(context_, 0x7FFF), 0);
  for (const Row& row : rows) {
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD status = GetPrinterDataW(printer_, const_cast<LPWSTR>(row.value_name), &type, nullptr, 0, &needed);
    EXPECT_EQ(status == ERROR_FILE_NOT_FOUND, row.secret) << std::u16string(row.value_name).size() << " " << status;
  }
  DriverContext* fresh = NewContext();
  ASSERT_NE(fresh, nullptr);
  for (const Row& row : rows) SetItemText(fresh, FindItem(fresh, row.item), u"");
  EXPECT_EQ(LoadJobItemsFromPrinterData(fresh, 0x7FFF), 0);
  for (const Row& row : rows) {
    std::vector<WCHAR> text(FieldSizeOf(FindItem(fresh, row.item)->size_type) + 1, 0);
    GetItemText(fresh, FindItem(fresh, row.item), text.data());
    EXPECT_EQ(std::u16string(text.data()), row.secret ? u"" : u"s3") << row.item;
  }
}

}  // namespace
}  // namespace tqdx::test
