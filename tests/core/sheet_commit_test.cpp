// Committing a property sheet: what goes back to the caller's DEVMODE
// (fMode, collation, job items), what the apply tells the common property
// sheet, that a failed store is reported, and the printer's own DEVMODE.
#include "code64/common/store/sheet_commit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// SetUp installs the printer under this name, and AFailedStoreIsReported opens a second handle to
// the same printer with it.
constexpr char16_t kPrinterName[] = u"Commit Printer";

// Failures come back as marker text instead of stopping the test. The markers are not empty, so a
// missing or unreadable item cannot pass for a cleared one.
std::u16string Text(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return u"<no item>";
  // GetItemText is given no length, so the item's text and its terminator must fit in these 1024
  // characters.
  std::vector<WCHAR> buffer(1024);
  if (!GetItemText(context, descriptor, buffer.data())) return u"<unread>";
  return buffer.data();
}

// A failed ASSERT leaves only this helper: the test is marked as failed, but the calling body runs
// on.
void SetText(DriverContext* context, ItemNumber item, const char16_t* text) {
  ItemDescriptor* descriptor = FindItem(context, item);
  ASSERT_NE(descriptor, nullptr);
  ASSERT_TRUE(SetItemText(context, descriptor, text));
}

// RecordSetResult fills this by position, so the fields must keep the order of the callback's
// parameters.
struct SetResultCall {
  HANDLE sheet;
  UINT function;
  LPARAM page;
  LPARAM result;
};
// The callback is a plain function pointer without room for a test object, so its calls are
// collected in a global. SetUp empties it, and the apply test empties it again for each case.
std::vector<SetResultCall> g_calls;

LONG_PTR CALLBACK RecordSetResult(HANDLE sheet, UINT function, LPARAM page, LPARAM result) {
  g_calls.push_back({sheet, function, page, result});
  return 1;
}

class SheetCommitTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    // The cache belongs to no handle or context. Emptying it here and in TearDown keeps one test's
    // descriptions out of the next.
    FreeDescriptionCache();
    g_calls.clear();
    printer_ = tqdx::test::InstallTestPrinter(kPrinterName);
    ASSERT_NE(printer_, nullptr);
    // The settings ini lives in the data root that printer set-up makes.
    ASSERT_TRUE(CreateDataRootFolder(printer_));
    context_ = Open(printer_);
    ASSERT_NE(context_, nullptr);
  }
  // This also runs when SetUp stopped at a failed ASSERT, hence the null checks. The context goes
  // first because it was created on the printer handle.
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    FreeDescriptionCache();
    MachineRootTest::TearDown();
  }

  // Yields either a context that has a DEVMODE or null; one without a DEVMODE is destroyed here.
  // The caller owns the result and must destroy it before closing the printer handle.
  static DriverContext* Open(HANDLE printer) {
    DriverContext* context =
        CreateDriverContext(printer, printer, nullptr, kContextFull | kContextNoMutex, kModeEntryPoint, 0, nullptr);
    if (context != nullptr && context->devmode == nullptr) {
      DestroyDriverContext(context, kReleaseFree);
      return nullptr;
    }
    return context;
  }

  // This is a view into the context's own bytes, not a copy: the tests write through it to change
  // what the driver sees.
  DEVMODEW* Devmode() const { return reinterpret_cast<DEVMODEW*>(context_->devmode); }

  // A caller's DEVMODE buffer of the size the driver hands out.
  static Bytes CallerBuffer() { return Bytes(kOutwardDevmodeSize, 0); }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// Any nonzero fMode clears the job items in the context, while the copy also needs an output
// buffer. For example, DM_UPDATE without a buffer copies nothing yet empties both items, and fMode
// 0 with a buffer leaves the buffer zero and keeps "4711" and "owner".
TEST_F(SheetCommitTest, WriteBackFollowsFmodeAndKeepsJobItemsInside) {
  struct Case {
    DWORD fmode;
    bool with_out;
    bool out_filled;
    bool job_items_cleared;
  };
  const Case cases[] = {
      {0, true, false, false},
      {DM_UPDATE, true, true, true},
      {DM_UPDATE, false, false, true},
      {DM_COPY, true, true, true},
      {DM_COPY | DM_UPDATE, true, true, true},
      {DM_COPY, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fmode " << c.fmode << " out " << c.with_out);
    // Both items are filled again in each round, because an earlier case may have emptied them.
    SetText(context_, items::tdmUserCode, u"4711");
    SetText(context_, items::tdmOwnerName, u"owner");
    Bytes out = CallerBuffer();
    // A fresh SheetCall drops the pointer to the previous round's buffer, which no longer exists.
    context_->state->sheet = SheetCall{};
    context_->state->sheet.kind = kSheetDocument;
    context_->state->sheet.fmode = c.fmode;
    context_->state->sheet.devmode_out = c.with_out ? reinterpret_cast<DEVMODEW*>(out.data()) : nullptr;

    EXPECT_EQ(WriteBackCallerDevmode(context_), 1);

    const auto* copied = reinterpret_cast<const DEVMODEW*>(out.data());
    // The buffer starts as zeros, so a nonzero dmSize shows that a DEVMODE was copied into it.
    EXPECT_EQ(copied->dmSize != 0, c.out_filled);
    if (c.out_filled) {
      EXPECT_EQ(copied->dmSize, kPublicDevmodeSize);
      EXPECT_EQ(copied->dmDriverExtra, kPrivateDevmodeExtra);
      EXPECT_EQ(std::u16string(copied->dmDeviceName), std::u16string(Devmode()->dmDeviceName));
    }
    EXPECT_EQ(Text(context_, items::tdmUserCode).empty(), c.job_items_cleared);
    EXPECT_EQ(Text(context_, items::tdmOwnerName).empty(), c.job_items_cleared);
  }
}

TEST_F(SheetCommitTest, CollationFieldsFollowTheSortItemUnlessTheCallerChose) {
  // Collation is offered while the hard disk is installed.
  SetItemValue(context_, items::tdmOutputOptionTypeHDD, 1);
  SetItemValue(context_, items::tdmFuncSelectSort, 1);
    // The expected collation rests on this value, so the test stops here if the item did not take
    // it.
    ASSERT_EQ(GetItemValue(context_, items::tdmFuncSelectSort), static_cast<ItemValue>(1));
  ASSERT_EQ(GetItemValue(context_, items::tdmFuncSelectSort), 1);
  Bytes in = CallerBuffer();
  std::memcpy(in.data(), context_->devmode, kOutwardDevmodeSize);
  auto* devmode_in = reinterpret_cast<DEVMODEW*>(in.data());
  // The caller explicitly asks for no collation, the opposite of the sort item's 1, so the result
  // shows which of the two won.
  devmode_in->dmFields |= DM_COLLATE;
  devmode_in->dmCollate = 0;

  struct Case {
    bool caller_collates;
    ItemValue call_source;
    int16_t expected_collate;
  };
  // The copy hands the caller the context's own collate field; the rule
  // overrides it with item 61 unless the caller chose and the DEVMODE did
  // not come from the driver's call source.
  Devmode()->dmCollate = 0;
  // Without a caller DEVMODE the sort item gives 1. With one, source 1 still gives 1, but source 0
  // lets the caller's choice stand and the copied 0 remains.
  const Case cases[] = {{false, 0, 1}, {true, 1, 1}, {true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "caller collates " << c.caller_collates << " source " << c.call_source);
    SetItemValue(context_, items::tdmCallSrc, c.call_source);
    ASSERT_EQ(GetItemValue(context_, items::tdmCallSrc), static_cast<ItemValue>(c.call_source));
    Bytes out = CallerBuffer();
    context_->state->sheet = SheetCall{};
    context_->state->sheet.fmode = DM_COPY;
    context_->state->sheet.devmode_in = c.caller_collates ? devmode_in : nullptr;
    context_->state->sheet.devmode_out = reinterpret_cast<DEVMODEW*>(out.data());
    ASSERT_EQ(WriteBackCallerDevmode(context_), 1);
    const auto* copied = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(copied->dmCollate, c.expected_collate);
    if (c.expected_collate == 1) {
      EXPECT_NE(copied->dmFields & DM_COLLATE, 0u);
    }
  }
}

TEST_F(SheetCommitTest, UpdateWithoutOutputSetsTheContextsCollation) {
  // Collation is offered while the hard disk is installed.
  SetItemValue(context_, items::tdmOutputOptionTypeHDD, 1);
  SetItemValue(context_, items::tdmFuncSelectSort, 1);
    ASSERT_EQ(GetItemValue(context_, items::tdmFuncSelectSort), static_cast<ItemValue>(1));
  Devmode()->dmCollate = 0;
  // Value and flag are both cleared first, so finding them set afterwards proves that the
  // write-back put them into the context's DEVMODE.
  Devmode()->dmFields &= ~DM_COLLATE;
  context_->state->sheet.fmode = DM_UPDATE;
  ASSERT_EQ(WriteBackCallerDevmode(context_), 1);
  EXPECT_EQ(Devmode()->dmCollate, 1);
  EXPECT_NE(Devmode()->dmFields & DM_COLLATE, 0u);
}

// A device sheet reports its result whatever fMode is, a document sheet only with a nonzero fMode,
// and without a callback there is nothing to call. The new values become the original ones in all
// four cases.
TEST_F(SheetCommitTest, ApplyTellsTheSheetAndTakesTheCommittedValuesAsOriginal) {
  struct Case {
    int32_t kind;
    DWORD fmode;
    bool callback;
    size_t calls;
  };
  const Case cases[] = {
      {kSheetDevice, 0, true, 1},
      {kSheetDevice, 0, false, 0},
      {kSheetDocument, DM_UPDATE | DM_COPY, true, 1},
      {kSheetDocument, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " fmode " << c.fmode << " callback " << c.callback);
    g_calls.clear();
    Bytes out = CallerBuffer();
    context_->state->sheet = SheetCall{};
    context_->state->sheet.kind = c.kind;
    context_->state->sheet.fmode = c.fmode;
    context_->state->sheet.devmode_out = reinterpret_cast<DEVMODEW*>(out.data());
    context_->state->sheet.com_prop_sheet = c.callback ? RecordSetResult : nullptr;
    // The handle is only compared: the recorder stores it, and it must come back unchanged.
    context_->state->sheet.com_prop_sheet_handle = reinterpret_cast<HANDLE>(0x5150);
    // Copies switch between 3 and 4, so each round commits a real change. With a fixed number, the
    // original value left by the round before would already match.
    const ItemValue copies = GetItemValue(context_, items::dmCopies) == 3 ? 4 : 3;
    SetItemValue(context_, items::dmCopies, copies);
    ASSERT_EQ(GetItemValue(context_, items::dmCopies), static_cast<ItemValue>(copies));

    EXPECT_EQ(ApplyDeviceSettings(context_), 1);

    EXPECT_EQ(context_->state->sheet.applied, 1);
    EXPECT_EQ(GetOriginalItemValue(context_, items::dmCopies), copies);
    ASSERT_EQ(g_calls.size(), c.calls);
    if (c.calls == 1) {
      EXPECT_EQ(g_calls[0].sheet, reinterpret_cast<HANDLE>(0x5150));
      EXPECT_EQ(g_calls[0].function, CPSFUNC_SET_RESULT);
      EXPECT_EQ(g_calls[0].page, 0);
      EXPECT_EQ(g_calls[0].result, CPSUI_OK);
    }
  }
}

// The key is dropped when authentication mode is 1 and secure mode is 0. The item and the edit
// start with different texts, so each must be emptied in its own right.
TEST_F(SheetCommitTest, DeviceApplyWithoutNetworkKeyEmptiesTheKeyAndItsEdit) {
  HWND edit = standin::CreateTextWindow(u"typed but not secure");
  DialogItem control{};
  control.control_id = kNetworkKeyControl;
  control.window = edit;
  PageDescriptor page{};
  page.page_id = kNetworkKeyPage;
  page.items = &control;
  page.item_count = 1;
  PageTable pages{1, &page};
  // The page table and its control live on this test's stack, so the context's own table is kept
  // here and put back right after the apply, before TearDown destroys the context.
  PageTable* own_pages = context_->pages;
  context_->pages = &pages;

  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 1);
    ASSERT_EQ(GetItemValue(context_, items::tdmPrnFuncAuthenticationMode), static_cast<ItemValue>(1));
  SetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode, 0);
    ASSERT_EQ(GetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode), static_cast<ItemValue>(0));
  SetText(context_, items::wdmAuthenticationNetworkKey, u"secret");
  context_->state->sheet.kind = kSheetDevice;
  ApplyDeviceSettings(context_);
  context_->pages = own_pages;

  EXPECT_EQ(Text(context_, items::wdmAuthenticationNetworkKey), u"");
  EXPECT_EQ(GetWindowTextLengthW(edit), 0);
  EXPECT_TRUE(DestroyWindow(edit));
}

TEST_F(SheetCommitTest, AFailedStoreIsReported) {
  // A handle without the right to administer the printer cannot write its
  // printer data: the device commit says so instead of claiming success.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &user, &defaults));
  // A handle with use access only is still enough to build a full context; it is the commit that
  // fails.
  DriverContext* context = Open(user);
  ASSERT_NE(context, nullptr);
  context->state->sheet.kind = kSheetDevice;
  EXPECT_EQ(CommitDeviceSettings(context), 0);
  // The same commit through the fixture's handle succeeds, which ties the failure above to the
  // handle's access.
  EXPECT_EQ(CommitDeviceSettings(context_), 1);
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(user);
}

TEST_F(SheetCommitTest, PrinterDevmodeIsTakenOnlyInTheModelsSizes) {
  // The copy starts from the context's DEVMODE, so its public and private sizes are the ones the
  // driver accepts.
  Bytes stored(context_->devmode, context_->devmode + kOutwardDevmodeSize);
  auto* devmode = reinterpret_cast<DEVMODEW*>(stored.data());
  devmode->dmCopies = 7;
  PRINTER_INFO_2W info{};
  Bytes block(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, block.data(), static_cast<DWORD>(block.size()), &needed));
  // The strings in info still point into block, so block must outlive both SetPrinterW calls.
  std::memcpy(&info, block.data(), sizeof info);
  // Only the pointer is set, so later edits through devmode reach the printer with the next
  // SetPrinterW, with no change to info.
  info.pDevMode = devmode;
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(HasPrinterDevmode(printer_), 1);

  // A value other than 7 is set first, so the 7 read below can only have come from the printer.
  Devmode()->dmCopies = 1;
  EXPECT_EQ(LoadPrinterDevmode(context_), 1);
  EXPECT_EQ(Devmode()->dmCopies, 7);

  // Another private size: nothing is copied.
  devmode->dmCopies = 9;
  // The buffer keeps its full length and only the declared private size changes. The load then
  // returns 0, and the context stays at 7 copies instead of taking the 9.
  devmode->dmDriverExtra = 16;
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(LoadPrinterDevmode(context_), 0);
  EXPECT_EQ(Devmode()->dmCopies, 7);
}

}  // namespace
