// The frame of the entry points: printer initialisation marks only the
// contexts of its own thread, the entry gate, and the table by which each
// entry point opens and releases its context.
#include "code64/ui64/entry/entry_contexts.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "code64/ui64/entry/printer_events.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

class EntryTest : public tqdx::test::MachineRootTest {};

// Asks for kModeEntryPoint with no other mode, so a conversion-running bit found afterwards was
// not passed in from here. The caller gives the context back through DestroyDriverContext.
DriverContext* NamesOnlyContext() {
  return CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
}

// A null context counts as unmarked, which is why the main thread asserts that its context exists
// before it expects false.
bool MarkedAsInitialising(DriverContext* context) {
  return context != nullptr && (context->state->mode & kModeConversionRunning) != 0;
}

TEST_F(EntryTest, PrinterInitialisationMarksOnlyItsOwnThreadsContexts) {
  // Two promises hold the threads in step: guard_held tells the main thread that the guard stands,
  // and other_done keeps it standing until the main thread has made its own context. Without both,
  // the main thread's check could run outside the guard's lifetime and prove nothing.
  std::promise<void> guard_held;
  std::promise<void> other_done;
  std::shared_future<void> other_done_future = other_done.get_future().share();
  // Each flag starts at the opposite of its expected value, so an assignment that never ran fails
  // the test. They are read after join, which orders the thread's writes before the reads.
  bool inside_marked = false;
  bool nested_marked = false;
  bool after_marked = true;
  std::thread initialiser([&] {
    {
      PrinterInitInProgress outer;
      {
        PrinterInitInProgress inner;
        DriverContext* nested = NamesOnlyContext();
        nested_marked = MarkedAsInitialising(nested);
        DestroyDriverContext(nested, kReleaseFree);
      }
      // Signalled after the inner guard has ended, so the main thread's check also runs while the
      // outer guard stands alone.
      guard_held.set_value();
      other_done_future.wait();
      // Still inside the outer guard after the inner one ended.
      DriverContext* inside = NamesOnlyContext();
      inside_marked = MarkedAsInitialising(inside);
      DestroyDriverContext(inside, kReleaseFree);
    }
    DriverContext* after = NamesOnlyContext();
    after_marked = MarkedAsInitialising(after);
    DestroyDriverContext(after, kReleaseFree);
  });
  guard_held.get_future().wait();
  DriverContext* other = NamesOnlyContext();
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(MarkedAsInitialising(other));
  EXPECT_FALSE(IsPrinterInitInProgress());
  DestroyDriverContext(other, kReleaseFree);
  // Has to come before join: the initialiser waits for it inside its guard, and joining first
  // would block both threads.
  other_done.set_value();
  initialiser.join();
  EXPECT_TRUE(nested_marked);
  EXPECT_TRUE(inside_marked);
  EXPECT_FALSE(after_marked);
}

TEST_F(EntryTest, EntryGateAndContextsOfALocalPrinter) {
  HANDLE printer = tqdx::test::InstallTestPrinter(u"Gate Printer");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(RefreshPrinterSetupByHandle(printer), 1);
  // The gate lives for one turn, so the first weight's gate is gone before the second is built.
  for (EntryGate::Weight weight : {EntryGate::Weight::kFull, EntryGate::Weight::kCapabilities}) {
    EntryGate gate(printer, weight);
    ASSERT_NE(gate.info(), nullptr);
    EXPECT_TRUE(gate.passed());
  }
  struct Case {
    EntryKind kind;
    int32_t mode;
  };
  const Case cases[] = {
      {EntryKind::kDocumentProperties, kModeDocumentProperties},
      {EntryKind::kDeviceCapabilities, kModeDeviceCapabilities},
      {EntryKind::kQueryPrint, kModeEntryPoint},
      {EntryKind::kDocumentSheet, kModeEntryPoint},
  };
  for (const Case& c : cases) {
    DriverContext* context = OpenEntryContext(c.kind, printer, 0, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context->description, nullptr);
    // Comparing with the whole of c.mode demands all its bits, not just one of them.
    EXPECT_EQ(context->state->mode & c.mode, c.mode);
    // No initialisation guard stands in this thread, so the bit set in the test above must be
    // clear here.
    EXPECT_EQ(context->state->mode & kModeConversionRunning, 0);
    CloseEntryContext(c.kind, context);
  }
  ClosePrinter(printer);
}

TEST_F(EntryTest, GatesOfAPrinterThatCannotBeReadFail) {
  // This value did not come from opening a printer.
  HANDLE bogus = reinterpret_cast<HANDLE>(0x5151);
  EntryGate gate(bogus);
  EXPECT_FALSE(gate.passed());
  EXPECT_EQ(gate.info(), nullptr);
  EXPECT_FALSE(gate.AfterContextOpened(nullptr));
  EXPECT_EQ(OpenEntryContext(EntryKind::kDocumentProperties, nullptr, DM_OUT_BUFFER, nullptr), nullptr);
}

// The installation entry points answer missing arguments with their
// protocols' failures.
TEST_F(EntryTest, InstallationEntryPointsRefuseMissingArguments) {
  // Cleared first, so the code read afterwards was set by the call itself.
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevModeBody(nullptr, nullptr, nullptr, nullptr, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinterBody(1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DrvPrinterEventBody(nullptr, PRINTER_EVENT_ADD_CONNECTION, 0, 0));
  EXPECT_FALSE(DrvPrinterEventBody(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0));
  // The same null name that fails the two events above is accepted for a deletion.
  EXPECT_TRUE(DrvPrinterEventBody(nullptr, PRINTER_EVENT_DELETE, 0, 0));
}

}  // namespace
