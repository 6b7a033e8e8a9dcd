// Print-server connections of the stand-in spooler, where the machine plays
// both the server and its client, and the spooler's impersonation calls a
// driver makes around work it does as the spooler itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/spooler/spooler.h"

namespace {

using standin::CallerRole;

constexpr char16_t kDriver[] = u"Connection Driver";

std::u16string Str(const char16_t* text) { return std::u16string(standin::WideView(text)); }

class SpoolerConnectionsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    std::u16string name = kDriver;
    std::u16string env = u"Windows x64";
    std::u16string driver = u"cgr.dll";
    std::u16string data = u"C.TDD";
    std::u16string config = u"cui.dll";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driver.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    AddQueue(u"Office");
  }

  // A local printer with a DEVMODE of its own and one printer-data value.
  void AddQueue(std::u16string name) {
    std::u16string port = u"LPT1:";
    std::u16string driver = kDriver;
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmSpecVersion = 0x0401;
    devmode.dmCopies = 4;
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pDevMode = &devmode;
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr) << GetLastError();
    ASSERT_EQ(SetDword(printer, u"QueueValue", 7), ERROR_SUCCESS);
    ClosePrinter(printer);
  }

  static HANDLE Open(std::u16string name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    return OpenPrinterW(name.data(), &printer, &defaults) ? printer : nullptr;
  }

  static BOOL Connect(std::u16string name) { return AddPrinterConnectionW(name.data()); }
  static BOOL Disconnect(std::u16string name) { return DeletePrinterConnectionW(name.data()); }

  static DWORD SetDword(HANDLE printer, std::u16string name, DWORD value) {
    return SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
  }

  // A REG_DWORD printer-data value; ~0u when it cannot be read.
  static DWORD GetDword(HANDLE printer, std::u16string name) {
    DWORD value = 0;
    DWORD needed = 0;
    DWORD type = 0;
    if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) !=
        ERROR_SUCCESS)
      return ~0u;
    return value;
  }

  static std::vector<uint64_t> PrinterBlock(HANDLE printer, DWORD level) {
    DWORD needed = 0;
    GetPrinterW(printer, level, nullptr, 0, &needed);
    std::vector<uint64_t> block(needed / 8 + 1);
    if (!GetPrinterW(printer, level, reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8),
                     &needed))
      block.clear();
    return block;
  }

  // The names EnumPrintersW lists at level 2 for the flags.
  static std::vector<std::u16string> Enumerated(DWORD flags) {
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<uint64_t> block(needed / 8 + 1);
    std::vector<std::u16string> names;
    if (!EnumPrintersW(flags, nullptr, 2, reinterpret_cast<LPBYTE>(block.data()),
                       static_cast<DWORD>(block.size() * 8), &needed, &count))
      return {u"(failed)"};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(Str(info[i].pPrinterName));
    return names;
  }
};

TEST_F(SpoolerConnectionsTest, AConnectionHandleShowsTheServersPrinterWithTheQueuesDriverDevmodeAndData) {
  ASSERT_TRUE(Connect(u"\\\\PrintSrv\\office")) << GetLastError();
  HANDLE local = Open(u"Office", PRINTER_ALL_ACCESS);
  HANDLE remote = Open(u"\\\\printsrv\\OFFICE", PRINTER_ALL_ACCESS);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(remote, nullptr) << GetLastError();

  // The connection keeps the server as it was connected and the queue's
  // own spelling.
  std::vector<uint64_t> local_block = PrinterBlock(local, 2);
  std::vector<uint64_t> block = PrinterBlock(remote, 2);
  ASSERT_FALSE(block.empty());
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  const auto* queue = reinterpret_cast<const PRINTER_INFO_2W*>(local_block.data());
  EXPECT_EQ(Str(info->pServerName), u"\\\\PrintSrv");
  EXPECT_EQ(Str(info->pPrinterName), u"\\\\PrintSrv\\Office");
  EXPECT_EQ(info->Attributes & (PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL), PRINTER_ATTRIBUTE_NETWORK);
  EXPECT_EQ(queue->pServerName, nullptr);
  EXPECT_EQ(queue->Attributes & (PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL), PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(Str(info->pDriverName), kDriver);
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmCopies, 4);
  EXPECT_EQ(std::memcmp(info->pDevMode, queue->pDevMode, sizeof(DEVMODEW)), 0);

  std::vector<uint64_t> one = PrinterBlock(remote, 1);
  EXPECT_EQ(Str(reinterpret_cast<const PRINTER_INFO_1W*>(one.data())->pName), u"\\\\PrintSrv\\Office");
  std::vector<uint64_t> four = PrinterBlock(remote, 4);
  const auto* info4 = reinterpret_cast<const PRINTER_INFO_4W*>(four.data());
  EXPECT_EQ(Str(info4->pPrinterName), u"\\\\PrintSrv\\Office");
  EXPECT_EQ(Str(info4->pServerName), u"\\\\PrintSrv");
  EXPECT_EQ(info4->Attributes & PRINTER_ATTRIBUTE_NETWORK, PRINTER_ATTRIBUTE_NETWORK);

  // One set of printer data: the queue's, seen and (by an administrator)
  // changed through the connection.
  EXPECT_EQ(GetDword(remote, u"QueueValue"), 7u);
  EXPECT_EQ(SetDword(remote, u"FromClient", 9), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(local, u"FromClient"), 9u);

  // Storing what the connection showed changes the queue's settings but
  // neither renames it nor makes it a network printer.
  auto* settings = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  settings->pDevMode->dmCopies = 2;
  ASSERT_TRUE(SetPrinterW(remote, 2, reinterpret_cast<LPBYTE>(block.data()), 0)) << GetLastError();
  local_block = PrinterBlock(local, 2);
  queue = reinterpret_cast<const PRINTER_INFO_2W*>(local_block.data());
  EXPECT_EQ(Str(queue->pPrinterName), u"Office");
  EXPECT_EQ(queue->Attributes & (PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_LOCAL), PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(queue->pDevMode->dmCopies, 2);
  block = PrinterBlock(remote, 2);
  EXPECT_EQ(Str(reinterpret_cast<const PRINTER_INFO_2W*>(block.data())->pPrinterName), u"\\\\PrintSrv\\Office");
  ClosePrinter(remote);
  ClosePrinter(local);
}

TEST_F(SpoolerConnectionsTest, TheServersPrinterDataIsReadOnlyForUsers) {
  ASSERT_TRUE(Connect(u"\\\\PrintSrv\\Office"));
  // A handle an administrator opened does not let a plain user write later.
  HANDLE admin_handle = Open(u"\\\\PrintSrv\\Office", PRINTER_ALL_ACCESS);
  ASSERT_NE(admin_handle, nullptr);
  standin::SetCallerRole(CallerRole::User);
  EXPECT_EQ(Open(u"\\\\PrintSrv\\Office", PRINTER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE user_handle = Open(u"\\\\PrintSrv\\Office", PRINTER_ACCESS_USE);
  ASSERT_NE(user_handle, nullptr) << GetLastError();
  for (HANDLE handle : {admin_handle, user_handle}) {
    EXPECT_EQ(SetDword(handle, u"QueueValue", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeletePrinterDataW(handle, std::u16string(u"QueueValue").data()), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetDword(handle, u"QueueValue"), 7u);
  }
  std::vector<uint64_t> block = PrinterBlock(admin_handle, 2);
  EXPECT_FALSE(SetPrinterW(admin_handle, 2, reinterpret_cast<LPBYTE>(block.data()), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetPrinterW(admin_handle, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeletePrinter(admin_handle));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The user may still connect and disconnect.
  EXPECT_TRUE(Connect(u"\\\\Other\\Office"));
  EXPECT_TRUE(Disconnect(u"\\\\Other\\Office"));

  // An administrator's thread serving a plain user's request is the user.
  standin::SetCallerRole(CallerRole::Administrator);
  EXPECT_EQ(SetDword(admin_handle, u"QueueValue", 1), ERROR_SUCCESS);
  standin::ImpersonateUser(u"Client", false);
  EXPECT_EQ(SetDword(admin_handle, u"QueueValue", 2), ERROR_ACCESS_DENIED);
  standin::ImpersonateUser(u"", false);
  ClosePrinter(user_handle);
  ClosePrinter(admin_handle);
}

TEST_F(SpoolerConnectionsTest, ConnectionsAreListedAddedOnceAndRemoved) {
  AddQueue(u"Annex");
  EXPECT_EQ(Enumerated(PRINTER_ENUM_CONNECTIONS), std::vector<std::u16string>{});
  ASSERT_TRUE(Connect(u"\\\\Srv2\\Office"));
  ASSERT_TRUE(Connect(u"\\\\Srv1\\annex"));
  // Adding one that exists succeeds and adds nothing.
  EXPECT_TRUE(Connect(u"\\\\SRV2\\OFFICE"));
  EXPECT_EQ(Enumerated(PRINTER_ENUM_CONNECTIONS),
            (std::vector<std::u16string>{u"\\\\Srv1\\Annex", u"\\\\Srv2\\Office"}));
  EXPECT_EQ(Enumerated(PRINTER_ENUM_LOCAL), (std::vector<std::u16string>{u"Annex", u"Office"}));
  EXPECT_EQ(Enumerated(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS),
            (std::vector<std::u16string>{u"Annex", u"Office", u"\\\\Srv1\\Annex", u"\\\\Srv2\\Office"}));

  ASSERT_TRUE(Disconnect(u"\\\\srv2\\office"));
  EXPECT_FALSE(Disconnect(u"\\\\Srv2\\Office"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(Enumerated(PRINTER_ENUM_CONNECTIONS), std::vector<std::u16string>{u"\\\\Srv1\\Annex"});

  // A connection whose queue was deleted is not listed and does not open,
  // but can still be removed.
  HANDLE annex = Open(u"Annex", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(DeletePrinter(annex));
  ClosePrinter(annex);
  EXPECT_EQ(Enumerated(PRINTER_ENUM_CONNECTIONS), std::vector<std::u16string>{});
  EXPECT_EQ(Open(u"\\\\Srv1\\Annex", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_TRUE(Disconnect(u"\\\\Srv1\\Annex"));
}

TEST_F(SpoolerConnectionsTest, NamesThatAreNoServersPrinterAreRefused) {
  const std::u16string long_server = u"\\\\" + std::u16string(64, u'S') + u"\\Office";
  const std::u16string names[] = {
      u"",
      u"Office\\Srv",
      u"\\\\\\Office",           // no server
      u"\\\\Srv",                // no queue
      u"\\\\Srv\\",              // empty queue
      u"\\\\Srv\\Nowhere",       // no such queue
      u"\\\\Srv\\Off\\ice",      // a queue name cannot hold a backslash
      u"\\\\Srv\\Off,ice",       // nor a comma
      u"\\\\S rv\\Office",       // a blank in the server's name
      u"\\\\Srv/x\\Office",      // a slash in it
      long_server,
  };
  for (const auto& name : names) {
    SCOPED_TRACE(standin::Utf16ToUtf8(name));
    std::u16string copy = name;
    SetLastError(0);
    EXPECT_FALSE(AddPrinterConnectionW(copy.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_FALSE(DeletePrinterConnectionW(copy.data()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(Open(name, PRINTER_ACCESS_USE), nullptr);
  }
  EXPECT_FALSE(AddPrinterConnectionW(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  const std::u16string longest = u"\\\\" + std::u16string(63, u'S') + u"\\Office";
  EXPECT_TRUE(Connect(longest)) << GetLastError();
  EXPECT_EQ(Enumerated(PRINTER_ENUM_CONNECTIONS), std::vector<std::u16string>{longest});
}

TEST_F(SpoolerConnectionsTest, RevertToPrinterSelfAndImpersonatePrinterClientPairUp) {
  // Not impersonating: nothing to go back to.
  EXPECT_FALSE(standin::IsImpersonating());
  SetLastError(0);
  EXPECT_EQ(RevertToPrinterSelf(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_FALSE(ImpersonatePrinterClient(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A handle that is no token is refused and left open.
  HANDLE printer = Open(u"Office", PRINTER_ACCESS_USE);
  ASSERT_NE(printer, nullptr);
  EXPECT_FALSE(ImpersonatePrinterClient(printer));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(standin::IsImpersonating());
  EXPECT_TRUE(ClosePrinter(printer));

  // The spooler's thread serves a plain user: the driver reverts to the
  // spooler (the administrator process) for a write to the server's printer
  // and goes back to the client, whose token is then closed.
  ASSERT_TRUE(Connect(u"\\\\Srv\\Office"));
  HANDLE remote = Open(u"\\\\Srv\\Office", PRINTER_ALL_ACCESS);
  ASSERT_NE(remote, nullptr);
  standin::ImpersonateUser(u"Client", false);
  EXPECT_TRUE(standin::IsImpersonating());
  EXPECT_EQ(standin::ImpersonatedUser(), u"Client");
  EXPECT_EQ(SetDword(remote, u"Written", 1), ERROR_ACCESS_DENIED);
  HANDLE token = RevertToPrinterSelf();
  ASSERT_NE(token, nullptr);
  EXPECT_FALSE(standin::IsImpersonating());
  EXPECT_EQ(standin::ImpersonatedUser(), u"");
  EXPECT_EQ(SetDword(remote, u"Written", 1), ERROR_SUCCESS);
  ASSERT_TRUE(ImpersonatePrinterClient(token));
  EXPECT_EQ(standin::ImpersonatedUser(), u"Client");
  EXPECT_EQ(SetDword(remote, u"Written", 2), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CloseHandle(token)) << "ImpersonatePrinterClient closes the token";
  EXPECT_FALSE(ImpersonatePrinterClient(token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // An administrator client comes back as an administrator.
  standin::ImpersonateUser(u"Operator", true);
  token = RevertToPrinterSelf();
  ASSERT_NE(token, nullptr);
  ASSERT_TRUE(ImpersonatePrinterClient(token));
  EXPECT_EQ(standin::ImpersonatedUser(), u"Operator");
  EXPECT_EQ(SetDword(remote, u"Written", 3), ERROR_SUCCESS);
  EXPECT_TRUE(RevertToSelf());
  ClosePrinter(remote);
}

}  // namespace
