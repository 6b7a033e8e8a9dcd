// Printer and driver information from the spooler, the context's cache of
// it, the remote tests and the printer-name change test.
#include <gtest/gtest.h>

#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/printer_info.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Office Printer";

class PrinterInfoTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr) << GetLastError();
  }
  void TearDown() override {
    for (DriverContext* context : contexts_) DestroyDriverContext(context, kReleaseFree);
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    standin::InjectAllocationFailure(-1);
    MachineRootTest::TearDown();
  }

  // A names-only context on `printer` whose printer-information cache is
  // still empty.
  DriverContext* EmptyContext(HANDLE printer) {
    DriverContext* context =
        CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    EXPECT_NE(context, nullptr);
    if (context == nullptr) return nullptr;
    contexts_.push_back(context);
    context->printer = printer;
    EXPECT_EQ(context->state->remote_flag, 0);
    EXPECT_EQ(context->state->attributes_cached, 0);
    return context;
  }

  void SetAttributes(DWORD attributes) {
    auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer_, 2));
    ASSERT_NE(info, nullptr);
    info->Attributes = attributes;
    info->pDevMode = nullptr;
    EXPECT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<BYTE*>(info), 0)) << GetLastError();
    HeapFree(GetProcessHeap(), 0, info);
  }

  void SetText(const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_SZ,
                              reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str())),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }

  HANDLE printer_ = nullptr;
  std::vector<DriverContext*> contexts_;
};

TEST_F(PrinterInfoTest, BuffersComeFromTheSpoolerOrNotAtAll) {
  auto* printer = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer_, 2));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(std::u16string(printer->pPrinterName), kPrinter);
  HeapFree(GetProcessHeap(), 0, printer);
  auto* driver = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(printer_, 3));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(std::u16string(driver->pName), tqdx::test::kTestDriverName);
  HeapFree(GetProcessHeap(), 0, driver);

  const long live = standin::LiveHeapBlocks();
  EXPECT_EQ(GetPrinterBuffer(nullptr, 2), nullptr);
  EXPECT_EQ(GetDriverBuffer(nullptr, 3), nullptr);
  EXPECT_EQ(GetPrinterBuffer(printer_, 99), nullptr);  // a level the spooler refuses
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GetPrinterBuffer(printer_, 2), nullptr);
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(GetDriverBuffer(printer_, 3), nullptr);
  EXPECT_EQ(standin::LiveHeapBlocks(), live);
}

TEST_F(PrinterInfoTest, CacheFillsOnlyEmptyFields) {
  DriverContext* context = EmptyContext(nullptr);
  ASSERT_NE(context, nullptr);
  std::u16string server = u"\\\\server";
  std::u16string name = u"First";
  std::u16string driver = u"Model A";
  PRINTER_INFO_2W info{};
  info.pServerName = server.data();
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.Attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
  CachePrinterInfo(&info, context);

  std::u16string other_name = u"Second";
  std::u16string other_driver = u"Model B";
  PRINTER_INFO_2W second{};
  second.pPrinterName = other_name.data();
  second.pDriverName = other_driver.data();
  second.Attributes = 0;
  CachePrinterInfo(&second, context);
  CachePrinterInfo(nullptr, context);
  CachePrinterInfo(&second, nullptr);

  const ContextState& state = *context->state;
  EXPECT_EQ(state.remote_flag, 1);
  EXPECT_EQ(std::u16string(state.printer_name), u"First");
  EXPECT_EQ(std::u16string(state.model_name), u"Model A");
  EXPECT_EQ(state.attributes, PRINTER_ATTRIBUTE_ENABLE_BIDI);
  EXPECT_EQ(IsRemotePrinter(context), 1);  // answered from the cache, no handle needed
  EXPECT_NE(IsPrinterBidiEnabled(context), 0u);

  DriverContext* local = EmptyContext(nullptr);
  ASSERT_NE(local, nullptr);
  CachePrinterInfo(&second, local);
  EXPECT_EQ(local->state->remote_flag, 2);
  EXPECT_EQ(IsRemotePrinter(local), 0);
}

TEST_F(PrinterInfoTest, AttributesAreFetchedOnceAndKept) {
  SetAttributes(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI);
  DriverContext* context = EmptyContext(printer_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(TestPrinterAttributes(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED, context),
            PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(IsPrinterBidiEnabled(context), PRINTER_ATTRIBUTE_ENABLE_BIDI);
  SetAttributes(PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(IsPrinterBidiEnabled(context), PRINTER_ATTRIBUTE_ENABLE_BIDI);  // never refreshed
  EXPECT_EQ(IsPrinterBidiEnabled(EmptyContext(printer_)), 0u);

  // A failed query caches 0.
  DriverContext* failed = EmptyContext(nullptr);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(TestPrinterAttributes(0xFFFFFFFF, failed), 0u);
  EXPECT_EQ(failed->state->attributes_cached, 1);
  EXPECT_EQ(TestPrinterAttributes(0xFFFFFFFF, nullptr), 0u);
}

TEST_F(PrinterInfoTest, RemoteTests) {
  DriverContext* local = EmptyContext(printer_);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(IsRemotePrinter(local), 0);
  EXPECT_EQ(local->state->remote_flag, 2);
  DriverContext* failed = EmptyContext(nullptr);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(IsRemotePrinter(failed), 0);
  EXPECT_EQ(failed->state->remote_flag, 2);
  EXPECT_EQ(IsRemotePrinter(nullptr), 0);

  // A failed query counts as local.
  EXPECT_EQ(IsRemotePrinterHandle(printer_), 0);
  EXPECT_EQ(IsLocalPrinterHandle(printer_), 1);
  EXPECT_EQ(IsRemotePrinterHandle(nullptr), 0);
  EXPECT_EQ(IsLocalPrinterHandle(nullptr), 1);
  EXPECT_EQ(QueryRemotePrinter(nullptr), 0);

  std::u16string server = u"\\\\server";
  std::u16string empty;
  PRINTER_INFO_2W info{};
  EXPECT_EQ(IsRemotePrinterInfo(nullptr), 0);
  EXPECT_EQ(IsRemotePrinterInfo(&info), 0);
  info.pServerName = empty.data();
  EXPECT_EQ(IsRemotePrinterInfo(&info), 0);
  info.pServerName = server.data();
  EXPECT_EQ(IsRemotePrinterInfo(&info), 1);
}

TEST_F(PrinterInfoTest, PrinterNameChange) {
  std::u16string name = kPrinter;
  std::u16string server = u"\\\\server";
  PRINTER_INFO_2W local{};
  local.pPrinterName = name.data();
  PRINTER_INFO_2W remote = local;
  remote.pServerName = server.data();

  EXPECT_EQ(HasPrinterNameChanged(printer_, nullptr), 0);
  EXPECT_EQ(HasPrinterNameChanged(printer_, &remote), 0);  // a connection
  EXPECT_EQ(HasPrinterNameChanged(printer_, &local), 1);   // nothing recorded

  struct Row {
    const char16_t* recorded;
    int32_t changed;
  };
  const std::u16string too_long(261, u'x');
  const Row rows[] = {
      {u"Office Printer", 0},
      {u"OFFICE printer", 0},
      {u"Office Printer 2", 1},
      {u"", 1},
      {too_long.c_str(), 1},  // fails to read: counts as missing
  };
  for (const Row& row : rows) {
    SetText(u"TQDXPrinterName", row.recorded);
    EXPECT_EQ(HasPrinterNameChanged(printer_, &local), row.changed) << std::u16string(row.recorded).size();
  }

  SetText(u"TQDXPrinterName", u"Old Name");
  SetText(u"ClientName", u"");
  EXPECT_EQ(HasPrinterNameChanged(printer_, &local), 1);  // an empty client name does not count
  SetText(u"ClientName", u"CLIENT-PC");
  EXPECT_EQ(HasPrinterNameChanged(printer_, &local), 0);
}

}  // namespace
