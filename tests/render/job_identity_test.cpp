// The job identity a document takes from the job-control plug-in (the
// project's stand-in, installed in the driver directory): the items read
// and cut to their fields, passwords through the transform service, the
// owner of the job, every way the query can end early without a change,
// and no secret written anywhere but the job.
#include <cstring>
#include <fstream>
#include <iterator>

#include "code64/common/core/model_tables.h"
#include "code64/gr64/escapes.h"
#include "code64/gr64/job_identity.h"
#include "job_control_plugin.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/jobcontrol/job_control.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using tqdx_jobcontrol::TransformBytes;

constexpr char16_t kPluginPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\OVRJC64.DLL";

// A password as the transform service gives it back: the protecting
// transform (or the secure one), then the plain one.
std::string Protected(const std::string& text) { return TransformBytes(1, TransformBytes(4, text)); }

class JobIdentityTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(InstallOutputLibrary()) << "the output library is not built";
    ASSERT_TRUE(Install("OVRJC64.so", kPluginPath)) << "the job-control plug-in is not built";
    device_ = &Enable(A4Monochrome());
    ASSERT_NE(device_->so, nullptr);
  }
  void TearDown() override {
    standin::SetUserName(u"User");
    RenderTest::TearDown();
  }

  DriverContext* context() const { return device_->pdev->context; }

  ULONG Escape(ULONG escape, const std::string& text) {
    std::vector<uint8_t> in(text.begin(), text.end());
    in.push_back(0);
    return DrvEscape(device_->so, escape, static_cast<ULONG>(in.size()), in.data(), 0, nullptr);
  }
  int32_t Query() { return QueryJobIdentity(context(), printer_, 5, kJobIdentityItemMask); }

  // The text of a text item, up to its first zero.
  static std::string TextOf(DriverContext* context, ItemNumber item) {
    ItemDescriptor* descriptor = FindItem(context, item);
    const auto* field = reinterpret_cast<const char*>(GetItemFieldAddress(context, descriptor));
    if (field == nullptr) return "<missing>";
    return std::string(field, strnlen(field, FieldSizeOf(descriptor->size_type)));
  }
  std::string Text(ItemNumber item) const { return TextOf(context(), item); }

  // A device on a full context of the model printer, whose compiled
  // description composes the job-start text.
  TestDevice& EnableModelDevice() { return Enable({}, nullptr, OpenPrinterContext); }

  // Nothing of the query is left behind: tables, connections, the module.
  void ExpectAllGivenBack() const {
    EXPECT_EQ(PluginCount(u"LiveTables"), 0u);
    EXPECT_EQ(PluginCount(u"LiveConnections"), 0u);
    EXPECT_EQ(GetModuleHandleW(kPluginPath), nullptr);
  }

  TestDevice* device_ = nullptr;
};

TEST_F(JobIdentityTest, JobItemsArriveInTheirSettingsCutToTheirFields) {
  SetPluginValue(1, u"U1234567");
  SetPluginValue(2, u"Owner From Plugin");  // 17 characters: the field keeps 16
  SetPluginValue(4, u"uid42");
  SetPluginValue(5, u"Minutes");
  SetPluginValue(16, u"BILL-7");
  SetPluginValue(9, std::u16string(300, u'n'));  // read whole, then cut
  SetPluginValue(11, u"netkey");
  // Telephone number and line are never asked for: what the escapes set stays.
  SetPluginValue(6, u"999");
  SetPluginValue(7, u"9");
  ASSERT_EQ(Escape(kEscapeTelNo, "0123"), 1u);
  ASSERT_EQ(Escape(kEscapeTelLine, "4"), 1u);

  EXPECT_EQ(Query(), 1);
  EXPECT_EQ(Text(items::tdmUserCode), "U1234567");
  EXPECT_EQ(Text(items::tdmOwnerName), "Owner From Plugi");
  EXPECT_EQ(Text(items::tdmUserID), "uid42");
  EXPECT_EQ(Text(items::tdmDocumentName), "Minutes");
  EXPECT_EQ(Text(items::wdmBillingCode), "BILL-7");
  EXPECT_EQ(Text(items::wdmAuthenticationUserName), std::string(128, 'n'));
  EXPECT_EQ(Text(items::wdmAuthenticationNetworkKey), "netkey");
  EXPECT_EQ(Text(items::tdmTelNo), "0123");
  EXPECT_EQ(GetItemValue(context(), items::tdmTelLine), 4u);
  // Read in the order of the item table, for the printer of the device.
  EXPECT_EQ(PluginRecord(u"ReadCodes"), u"1,2,4,5,16,9,11");
  EXPECT_EQ(PluginRecord(u"LastPrinter"), u"Office");
  EXPECT_EQ(PluginCount(u"OpenCalls"), 1u);
  EXPECT_EQ(PluginCount(u"CloseCalls"), 1u);
  ExpectAllGivenBack();
}

TEST_F(JobIdentityTest, PasswordsPassThroughTheTransformService) {
  ASSERT_TRUE(HasModelFeature(kFeatureLongJobPasswords)) << "the model keeps the long password items";
  SetPluginValue(3, u"1357");
  SetPluginValue(8, u"2468");
  SetPluginValue(9, u"alice");
  SetPluginValue(10, u"Pa55word!");
  SetPluginValue(11, u"key1");
  struct Case {
    const char* name;
    DWORD secure_mode;
    std::string authentication;
    std::u16string modes;
  };
  const uint32_t shift = tqdx_jobcontrol::SecureShift(u"alice", u"key1");
  const Case cases[] = {
      {"protected", 0, Protected("Pa55word!"), u"4,1,4,1,4,1"},
      {"secure with the user name and key", 1, TransformBytes(1, TransformBytes(2, "Pa55word!", shift)),
       u"4,1,4,1,2,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR name[] = u"AuthenticationSecureMode";
    DWORD mode = c.secure_mode;
    ASSERT_EQ(SetPrinterDataW(printer_, name, REG_DWORD, reinterpret_cast<LPBYTE>(&mode), sizeof(mode)),
              ERROR_SUCCESS);
    EXPECT_EQ(IsAuthenticationSecureMode(printer_), static_cast<int32_t>(c.secure_mode));
    ClearPluginRecord(u"TransformModes");
    EXPECT_EQ(Query(), 1);
    EXPECT_EQ(Text(items::wdmJOBPassword), Protected("1357"));
    EXPECT_EQ(Text(items::wdmStoredPassword), Protected("2468"));
    EXPECT_EQ(Text(items::wdmAuthenticationPassword), c.authentication);
    EXPECT_EQ(Text(items::tdmJOBPassword), "");
    EXPECT_EQ(Text(items::tdmStoredPassword), "");
    EXPECT_EQ(PluginRecord(u"TransformModes"), c.modes);
    ExpectAllGivenBack();
  }
}

// The password items are emptied before they are read: a value the plug-in
// does not hold, or a transform that fails, leaves them empty.
TEST_F(JobIdentityTest, PasswordsTheServiceCannotGiveEndEmpty) {
  ASSERT_EQ(Escape(kEscapeJobPassword, "1111"), 1u);
  ASSERT_EQ(Escape(kEscapeStoredPassword, "2222"), 1u);
  ASSERT_EQ(Escape(kEscapeAuthenticationPassword, "oldauth"), 1u);
  SetPluginValue(3, u"1357");
  SetPluginValue(10, u"Pa55word!");
  SetPluginSetting(u"TransformStatus", 31);
  EXPECT_EQ(Query(), 1);
  EXPECT_EQ(Text(items::wdmJOBPassword), "");     // the transform failed
  EXPECT_EQ(Text(items::wdmStoredPassword), "");  // the plug-in holds none
  EXPECT_EQ(Text(items::wdmAuthenticationPassword), "");
  ExpectAllGivenBack();
}

TEST_F(JobIdentityTest, QueryThatCannotConnectChangesNothing) {
  struct Case {
    const char* name;
    DWORD interfaces;
    DWORD open_status;
    const char16_t* user;
    bool remove_plugin;
  };
  const Case cases[] = {
      {"no job-value table", 2, 0, u"User", false},
      {"no transform service", 1, 0, u"User", false},
      {"no interface at all", 0, 0, u"User", false},
      {"connection refused", 3, 5, u"User", false},
      {"no owner of the job", 3, 0, u"", false},
      {"no plug-in", 3, 0, u"User", true},
  };
  SetPluginValue(1, u"Other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Escape(kEscapeUserCode, "Keep"), 1u);
    SetPluginSetting(u"Interfaces", c.interfaces);
    SetPluginSetting(u"OpenStatus", c.open_status);
    standin::SetUserName(c.user);
    if (c.remove_plugin) std::filesystem::remove(HostPath(kPluginPath));
    EXPECT_EQ(Query(), 0);
    EXPECT_EQ(Text(items::tdmUserCode), "Keep");
    ExpectAllGivenBack();
  }
}

TEST_F(JobIdentityTest, OwnerOfTheJob) {
  struct Case {
    const char16_t* spooler_owner;
    const char16_t* user;
    const char16_t* owner;  // null: none
  };
  const Case cases[] = {
      {u"alice", u"bob", u"alice"}, {u"UNKNOWN", u"bob", u"bob"}, {u"", u"bob", u"bob"},
      {nullptr, u"bob", u"bob"},    {u"UNKNOWN", u"", nullptr},  {u"alice", u"", u"alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spooler_owner != nullptr ? "owner given" : "no owner"));
    standin::SetUserName(c.user);
    WCHAR owner[257] = {u'x'};
    EXPECT_EQ(ChooseJobOwner(c.spooler_owner, owner, std::size(owner)), c.owner != nullptr);
    EXPECT_EQ(std::u16string(owner), c.owner != nullptr ? c.owner : u"");
  }
  // A short buffer keeps what fits, terminated.
  WCHAR small[4];
  EXPECT_TRUE(ChooseJobOwner(u"alexandra", small, std::size(small)));
  EXPECT_EQ(std::u16string(small), u"ale");
}

// The owner of a real job of the spooler: a name is kept, "UNKNOWN" or no
// name gives way to the current user, and without either the query stops.
TEST_F(JobIdentityTest, OwnerOfARealJob) {
  std::u16string document = u"Report";
  DOC_INFO_1W doc{document.data(), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  struct Case {
    const char16_t* spooler_owner;  // null: the job names none
    const char16_t* user;
    const char16_t* owner;  // null: none, and the query stops
  };
  const Case cases[] = {
      {u"alice", u"bob", u"alice"}, {u"UNKNOWN", u"bob", u"bob"}, {nullptr, u"bob", u"bob"},
      {u"alice", u"", u"alice"},    {u"UNKNOWN", u"", nullptr},  {nullptr, u"", nullptr},
  };
  SetPluginValue(1, u"Code9");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spooler_owner != nullptr ? "named " : "unnamed ") + (c.user[0] ? "with" : "without") +
                 " a user");
    ASSERT_TRUE(standin::SetJobOwner(printer_, job, c.spooler_owner));
    standin::SetUserName(c.user);
    ASSERT_EQ(Escape(kEscapeUserCode, "Keep"), 1u);
    WCHAR read[257] = {u'x'};
    EXPECT_EQ(ReadSpoolerJobOwner(printer_, job, read, std::size(read)), c.spooler_owner != nullptr);
    EXPECT_EQ(std::u16string(read), c.spooler_owner != nullptr ? c.spooler_owner : u"");
    WCHAR owner[257] = {};
    EXPECT_EQ(ChooseJobOwner(c.spooler_owner != nullptr ? read : nullptr, owner, std::size(owner)),
              c.owner != nullptr);
    EXPECT_EQ(std::u16string(owner), c.owner != nullptr ? c.owner : u"");
    EXPECT_EQ(QueryJobIdentity(context(), printer_, job, kJobIdentityItemMask), c.owner != nullptr ? 1 : 0);
    EXPECT_EQ(Text(items::tdmUserCode), c.owner != nullptr ? "Code9" : "Keep");
    ExpectAllGivenBack();
  }
  // A job the spooler does not hold names no owner; a short buffer keeps
  // what fits.
  WCHAR read[8] = {u'x'};
  EXPECT_FALSE(ReadSpoolerJobOwner(printer_, job + 1, read, std::size(read)));
  EXPECT_EQ(read[0], 0);
  ASSERT_TRUE(standin::SetJobOwner(printer_, job, u"alexandra-long"));
  EXPECT_TRUE(ReadSpoolerJobOwner(printer_, job, read, std::size(read)));
  EXPECT_EQ(std::u16string(read), u"alexand");
  EXPECT_TRUE(AbortPrinter(printer_));
}

// Through a document of the model printer: the owner the application set
// survives the settings reload unless the plug-in gives one, and reaches
// the job-start text.
TEST_F(JobIdentityTest, JobHeaderCarriesTheOwnerOfTheJob) {
  struct Case {
    const char* name;
    const char16_t* plugin_owner;  // null: the plug-in holds none
    std::string owner;
  };
  const Case cases[] = {{"the application's owner", nullptr, "App Owner"},
                        {"the plug-in's owner", u"Plugin Owner", "Plugin Owner"}};
  DWORD job = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plugin_owner != nullptr) SetPluginValue(2, c.plugin_owner);
    TestDevice& d = EnableModelDevice();
    ASSERT_NE(d.so, nullptr);
    for (const auto& [escape, text] : {std::pair<ULONG, std::string>{kEscapeOwnerName, "App Owner"},
                                       {kEscapeDocumentName, "Kept Name"}}) {
      std::string in = text + '\0';
      ASSERT_EQ(DrvEscape(d.so, escape, static_cast<ULONG>(in.size()), in.data(), 0, nullptr), 1u);
    }
    ASSERT_TRUE(DrvStartDoc(d.so, nullptr, ++job));
    EXPECT_EQ(TextOf(d.pdev->context, items::tdmOwnerName), c.owner);
    EXPECT_EQ(TextOf(d.pdev->context, items::tdmDocumentName), "Kept Name");
    ASSERT_TRUE(PrintPages(d.so, 1));
    ASSERT_TRUE(DrvEndDoc(d.so, 0));
    const std::string stream = ReadJob(job);
    const auto blocks = SplitBlocks(stream);
    ASSERT_FALSE(blocks.empty());
    EXPECT_NE(blocks[0].payload.find("@PJL SET USERNAME = \"" + c.owner + "\""), std::string::npos)
        << blocks[0].payload;
    EXPECT_TRUE(CheckJob(stream).valid()) << Errors(CheckJob(stream));
    ExpectAllGivenBack();
    Disable(d);
  }
}

// Passwords from the plug-in and from escapes are written nowhere in the
// machine (files, registry, printer data) but into the job itself.
TEST_F(JobIdentityTest, SecretsAreWrittenNowhereButTheJob) {
  SetPluginValue(3, u"13572468");
  SetPluginValue(10, u"Pa55word!Long");
  ASSERT_EQ(Escape(kEscapeAuthenticationNetworkKey, "NetKeyQ9Z"), 1u);
  ASSERT_EQ(Escape(kEscapeStoredPassword, "Pin80386"), 1u);
  ASSERT_TRUE(DrvStartDoc(device_->so, nullptr, 33));
  ASSERT_TRUE(PrintPages(device_->so, 1));
  ASSERT_TRUE(DrvEndDoc(device_->so, 0));
  EXPECT_TRUE(CheckJob(ReadJob(33)).valid());
  Disable(*device_);

  std::vector<std::string> secrets = {"NetKeyQ9Z", "Pin80386", Protected("13572468"), Protected("Pa55word!Long")};
  for (size_t i = 0, n = secrets.size(); i < n; ++i) {
    std::string wide;
    for (char c : secrets[i]) wide += std::string{c, '\0'};
    secrets.push_back(wide);
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
    if (!entry.is_regular_file() || entry.path().extension() == ".prn") continue;
    ++files;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const std::string& secret : secrets) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    }
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace tqdx::test
