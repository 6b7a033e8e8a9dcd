// Driver contexts: creation of the kinds that need no description, release,
// the two caches of parked contexts with their ageing, and the driver mutex.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/security/security.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Office Printer";
constexpr uint16_t kNamesOnly = kContextNamesOnly;

// Each test gets its own locks, an installed printer and a fake clock, so the age of a parked
// context changes only when the test moves the clock. Contexts are made through Create, marked,
// released and asked for again; the mark tells whether the caches handed the same one back.
class DriverContextTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr) << GetLastError();
    standin::UseFakeClock(1000);
  }
  void TearDown() override {
    // Parked contexts still carry the printer handle, so they are dropped first, while the handle
    // is open and the driver locks exist.
    ClearContextCaches();
    DeleteDriverLocks();
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // The default flags allow a released context to be handed back, which the cache tests depend on.
  // printer_ serves as both the printer and the caller handle; tests that need two different
  // handles call CreateDriverContext themselves.
  DriverContext* Create(uint16_t flags = kNamesOnly | kContextReuseDespiteFlags, int32_t mode = kModeEntryPoint) {
    return CreateDriverContext(printer_, printer_, nullptr, flags, mode, 0, nullptr);
  }

  // Marks a context so that a later request can tell whether it got it back.
  static void Mark(DriverContext* context, int32_t mark) { context->state->recorded_fmode = mark; }
  // A newly built context reads 0 here, so tests use non-zero marks to tell a reused context from
  // a fresh one.
  static int32_t MarkOf(const DriverContext* context) { return context->state->recorded_fmode; }

  HANDLE printer_ = nullptr;
};

TEST_F(DriverContextTest, NamesOnlyContextHoldsTablesAndNamesButNoSettings) {
  DriverContext* context = Create(kNamesOnly);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->devmode, nullptr);
  EXPECT_EQ(context->description, nullptr);
  ASSERT_NE(context->items, nullptr);
  EXPECT_EQ(context->items->count, 2086);
  EXPECT_NE(context->items->rows, GetModelTemplate()->items->rows);  // its own copy
  EXPECT_EQ(context->symbols, GetModelTemplate()->symbols);        // shared
  ASSERT_NE(context->model, nullptr);
  EXPECT_NE(context->model, GetModelTemplate()->model);
  EXPECT_EQ(std::u16string(context->state->printer_name), kPrinter);
  EXPECT_EQ(std::u16string(context->state->model_name), tqdx::test::kTestDriverName);
  EXPECT_EQ(context->state->model_entry_flags, 1);  // the first row of the model list
  EXPECT_EQ(context->state->remote_flag, 2);
  EXPECT_EQ(context->state->use_mutex, 1);
  EXPECT_EQ(context->state->test_administrator, 1);
  EXPECT_EQ(context->state->kind, kNamesOnly);
  // The history buffers are there even though this kind has no DEVMODE, so code that walks the
  // history needs no check for the kind.
  for (uint8_t* entry : context->state->history) EXPECT_NE(entry, nullptr);
  DestroyDriverContext(context, kReleaseFree);
}

TEST_F(DriverContextTest, ContextsThatNeedADescriptionAreRefusedWithoutLeaking) {
  // The printer's model description is gone and none is held in memory.
  LPWSTR path = GetDescriptionFilePath(printer_);
  ASSERT_NE(path, nullptr);
  ASSERT_TRUE(DeleteFileW(path));
  GlobalFree(path);
  // A description still held in memory could satisfy the requests although its file is gone.
  // Dropping it before the heap count is taken also keeps its blocks out of the comparison.
  FreeDescriptionCache();
  const long before = standin::LiveHeapBlocks();
  for (uint16_t kind : {kContextFull, kContextDescriptionAndDevmode, kContextNoModelName, kContextDefaultsOnly}) {
    EXPECT_EQ(Create(kind), nullptr) << kind;
  }
  // Creation fails only after some blocks may have been taken; an equal count shows that each
  // refused request gave its blocks back.
  EXPECT_EQ(standin::LiveHeapBlocks(), before);
}

// Round n lets n allocations succeed and fails the next one, so the failure moves one step deeper
// into creation each time. Both outcomes are accepted, no context or a whole one, but the heap
// must end as it began.
TEST_F(DriverContextTest, AllocationFailureAtAnyStepGivesNoContextAndNoLeak) {
  const long before = standin::LiveHeapBlocks();
  int failures_seen = 0;
  for (int successes = 0; successes < 40; ++successes) {
    standin::InjectAllocationFailure(successes, 1);
    DriverContext* context = Create(kNamesOnly);
    // When creation needs fewer allocations than the round allows, the failure is still pending.
    // It is switched off here so that it can't strike the destruction or a later round.
    standin::InjectAllocationFailure(-1);
    if (context == nullptr) {
      ++failures_seen;
    } else {
      // A context that was handed out is whole.
      EXPECT_NE(context->items, nullptr);
      EXPECT_NE(context->state, nullptr);
      EXPECT_NE(context->state->original_devmode, nullptr);
      DestroyDriverContext(context, kReleaseFree);
    }
    EXPECT_EQ(standin::LiveHeapBlocks(), before) << "after " << successes << " successes";
  }
  // Guards the sweep itself: if the injected failures never reached creation, every round would
  // succeed and the checks above would prove nothing about failure.
  EXPECT_GT(failures_seen, 5);
}

TEST_F(DriverContextTest, HelpLanguageComesFromThePrinterDataOrDefaultsToUs) {
  DriverContext* plain = Create(kNamesOnly);
  EXPECT_EQ(std::u16string(plain->state->help_language_code), u"us");
  DestroyDriverContext(plain, kReleaseFree);

  // The language is the two letters before the extension, kept in the case they are stored in:
  // TQDXJP.CHM gives JP, while the default is lower-case us. The size passed is in bytes with the
  // terminator, 11 characters or 22 bytes.
  char16_t help[] = u"TQDXJP.CHM";
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                            reinterpret_cast<BYTE*>(help), sizeof help),
            ERROR_SUCCESS);
  // The code is read when a context is built, so the changed printer data needs a new one. The
  // first was freed rather than parked and can't be handed back here.
  DriverContext* japanese = Create(kNamesOnly);
  EXPECT_EQ(std::u16string(japanese->state->help_language_code), u"JP");
  DestroyDriverContext(japanese, kReleaseFree);
}

TEST_F(DriverContextTest, ParkedContextIsReusedByAMatchingRequest) {
  DriverContext* first = Create();
  Mark(first, 41);
  // Releasing parks the context with its state untouched, which is why the mark is still there
  // when the next request with the same handles and flags takes it out.
  ReleaseDriverContext(first);
  DriverContext* again = Create();
  EXPECT_EQ(MarkOf(again), 41);
  DestroyDriverContext(again, kReleaseFree);
}

// Each row parks a context made with one set of flags and asks with another. Having 0x800 on both
// sides is not enough: 0x900 parked against 0x800 asked differs in 0x100, and 0xA00 against 0x800
// in 0x200, and either difference forces a new context.
TEST_F(DriverContextTest, ReuseFollowsTheRequestFlags) {
  struct Case {
    uint16_t parked_flags;
    uint16_t request_flags;
    bool reused;
  };
  const Case cases[] = {
      {kNamesOnly | 0x800, kNamesOnly | 0x800, true},
      {kNamesOnly | 0x800, kNamesOnly, false},                    // other bits without 0x800
      {kNamesOnly | 0x900, kNamesOnly | 0x900, true},             // 0x900 may reuse
      {kNamesOnly | 0x100, kNamesOnly | 0x100, false},            // 0x100 alone never reuses
      {kNamesOnly | 0x900, kNamesOnly | 0x800, false},            // made without the mutex
      {kNamesOnly | 0xA00, kNamesOnly | 0x800, false},            // administrator assumed
      {kNamesOnly | 0x800, kNamesOnly | 0xA00, false},
      {kNamesOnly | 0x1800, kNamesOnly | 0x1800, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.parked_flags << " -> " << c.request_flags);
    DriverContext* parked = Create(c.parked_flags);
    ASSERT_NE(parked, nullptr);
    Mark(parked, 7);
    ReleaseDriverContext(parked);
    DriverContext* request = Create(c.request_flags);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(MarkOf(request) == 7, c.reused);
    DestroyDriverContext(request, kReleaseFree);
    // A refused context stays parked and could answer a later row. The one made with 0xA00 is
    // refused by its own row, and the last but one row asks for 0xA00 and expects a fresh context.
    ClearContextCaches();
  }
}

TEST_F(DriverContextTest, OtherPrinterHandleIsReusedOnlyWithFlag0x1000) {
  HANDLE second = nullptr;
  std::u16string name = kPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &second, nullptr));
  for (uint16_t extra : {0x800, 0x1800}) {
    DriverContext* parked = Create(kNamesOnly | extra);
    Mark(parked, 9);
    ReleaseDriverContext(parked);
    DriverContext* request = CreateDriverContext(second, second, nullptr, kNamesOnly | extra, kModeEntryPoint, 0, nullptr);
    // Both handles belong to the same printer, yet with 0x800 alone the handle itself must match.
    // 0x1800 adds 0x1000, which lifts that condition.
    EXPECT_EQ(MarkOf(request) == 9, extra == 0x1800);
    DestroyDriverContext(request, kReleaseFree);
    ClearContextCaches();
  }
  ClosePrinter(second);
}

// A reused context must take over the handles of the new request, since those it was parked with
// belong to the earlier caller, who may have closed them. The first case changes only the caller
// handle, so it needs no 0x1000.
TEST_F(DriverContextTest, ReusedContextWorksThroughTheRequestsHandles) {
  HANDLE second = nullptr;
  std::u16string name = kPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &second, nullptr));
  struct Case {
    const char* what;
    uint16_t flags;
    HANDLE printer;
    HANDLE caller;
  };
  const Case cases[] = {
      {"another caller handle", kNamesOnly | 0x800, printer_, second},
      {"another printer handle (0x1000)", kNamesOnly | 0x1800, second, second},
      {"another printer and caller handle", kNamesOnly | 0x1800, second, printer_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverContext* parked = CreateDriverContext(printer_, printer_, nullptr, c.flags, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(parked, nullptr);
    Mark(parked, 9);
    ReleaseDriverContext(parked);
    DriverContext* request = CreateDriverContext(c.printer, c.caller, nullptr, c.flags, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(request, nullptr);
    // Fatal on purpose: a freshly built context would hold the right handles anyway, and the two
    // checks below would pass without testing reuse.
    ASSERT_EQ(MarkOf(request), 9);  // the parked one came back
    EXPECT_EQ(request->printer, c.printer);
    EXPECT_EQ(request->caller, c.caller);
    DestroyDriverContext(request, kReleaseFree);
    ClearContextCaches();
  }
  ClosePrinter(second);
}

// What a module read from its context when it heard that the context goes.
struct FreedContextReading {
  int events = 0;
  ItemValue copies = 0;
  // Starts at a value other than the one the test writes, so a reading that never took place can't
  // pass for a good one.
  uint8_t history_byte = 0xFF;
};
// The callback has no access to the test's locals, so it leaves its reading here; the test clears
// it before each release.
FreedContextReading g_freed_reading;

int32_t ReadContextAtRelease(DriverContext* context, uint32_t code, void*, void*) {
  if (code != kEventContextFreed) return 0;
  ++g_freed_reading.events;
  // Reads an item from the DEVMODE and then a history buffer, so both must still be allocated when
  // the event is sent. Release code therefore has to notify the modules before it frees any part
  // of the context.
  g_freed_reading.copies = GetItemValue(context, items::dmCopies);
  g_freed_reading.history_byte = context->state->history[2][0];
  return 0;
}

// Covers three ways a context can end: freed directly, freed by an install release, and parked
// first and freed by ageing. In each the module must hear of it exactly once, with the settings
// still readable.
TEST_F(DriverContextTest, ModulesReadTheWholeContextWhenItIsFreed) {
  enum class Release { kAtOnce, kInstall, kAgedOut };
  for (Release release : {Release::kAtOnce, Release::kInstall, Release::kAgedOut}) {
    SCOPED_TRACE(static_cast<int>(release));
    DriverContext* context = Create(kContextFull);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->devmode, nullptr);
    SetItemValue(context, items::dmCopies, 7);
    context->state->history[2][0] = 0x5A;
    context->state->extension_modules[0].event = ReadContextAtRelease;
    g_freed_reading = FreedContextReading{};
    switch (release) {
      case Release::kAtOnce:
        DestroyDriverContext(context, kReleaseFree);
        break;
      case Release::kInstall:
        DestroyDriverContext(context, kReleaseInstall);
        break;
      case Release::kAgedOut:
        ReleaseDriverContext(context);
        EXPECT_EQ(g_freed_reading.events, 0);  // parked, not freed
        // With true, parked contexts are freed whatever their age. The clock has not moved since
        // this one was parked, so by age alone it would stay.
        EXPECT_EQ(ReleaseAgedContexts(true), 1);
        break;
    }
    EXPECT_EQ(g_freed_reading.events, 1);
    EXPECT_EQ(g_freed_reading.copies, 7u);
    EXPECT_EQ(g_freed_reading.history_byte, 0x5A);
  }
}

// A context gives back every block it took, its settings copies and lists
// and the font lists it loaded from printer data among them: building and
// dropping contexts of a printer again and again in one process leaves the
// process heap with as many live blocks as after the first ones (which may
// leave what the process keeps for every context, such as the compiled
// description), whether the context is freed at once or parked and aged
// out.
TEST_F(DriverContextTest, ContextsBuiltAgainAndAgainGiveBackEveryBlock) {
  const struct {
    const char* what;
    uint16_t kind;
    bool parked;
  } cases[] = {
      {"full, freed", kContextFull, false},
      {"full, parked and aged out", kContextFull, true},
      {"description and DEVMODE, freed", kContextDescriptionAndDevmode, false},
      {"names only, parked and aged out", kNamesOnly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto build_and_drop = [&] {
      DriverContext* context = Create(c.kind);
      ASSERT_NE(context, nullptr);
      if (c.kind == kContextFull) {
        // The device fonts were loaded from printer data into a block the
        // context holds.
        int32_t fonts = 0;
        EXPECT_NE(GetContextFontList(context, FontListKind::kDeviceFonts, &fonts), nullptr);
        EXPECT_GT(fonts, 0);
      }
      if (c.parked) {
        ReleaseDriverContext(context);
        // Empties the cache before the next round; otherwise that round would be handed this
        // context back and build nothing.
        EXPECT_EQ(ReleaseAgedContexts(true), 1);
      } else {
        DestroyDriverContext(context, kReleaseFree);
      }
    };
    for (int i = 0; i < 2; ++i) build_and_drop();
    // A fatal assertion inside the lambda returns from the lambda only, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());
    const long settled = standin::LiveHeapBlocks();
    // Eight more rounds make even a small leak plain: one block lost per context would leave the
    // count eight higher.
    for (int i = 0; i < 8; ++i) build_and_drop();
    EXPECT_EQ(standin::LiveHeapBlocks(), settled);
  }
}

TEST_F(DriverContextTest, TakingAParkedContextAllocatesNothing) {
  std::u16string name = kPrinter;
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  const uint16_t flags = kNamesOnly | kContextReuseDespiteFlags;
  DriverContext* context = CreateDriverContext(printer_, printer_, nullptr, flags, kModeEntryPoint, 0, &info);
  Mark(context, 3);
  // Switched on only after the context is built, so it covers parking and lookup alone. If either
  // needed memory, the request would come back null or without its mark.
  standin::InjectAllocationFailure(0, 1000);  // every allocation would fail
  ReleaseDriverContext(context);
  DriverContext* again = CreateDriverContext(printer_, printer_, nullptr, flags, kModeEntryPoint, 0, &info);
  standin::InjectAllocationFailure(-1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(MarkOf(again), 3);
  DestroyDriverContext(again, kReleaseFree);
}

TEST_F(DriverContextTest, ThirdParkedContextEvictsTheOlder) {
  DriverContext* a = Create();
  DriverContext* b = Create();
  DriverContext* c = Create();
  Mark(a, 1);
  Mark(b, 2);
  Mark(c, 3);
  ReleaseDriverContext(a);
  // Gives the parked contexts distinct times, 1000 for a and 1010 for b, so it is clear which one
  // must go when c arrives at 1020. The steps stay far below the 500 ms limit, so ageing plays no
  // part.
  standin::AdvanceFakeClock(10);
  ReleaseDriverContext(b);
  standin::AdvanceFakeClock(10);
  ReleaseDriverContext(c);  // a is the older: freed, c takes its slot
  DriverContext* first = Create();
  DriverContext* second = Create();
  DriverContext* fresh = Create();
  // The sum leaves the order open: 2 + 3 is 5, while a surviving a would give 3 or 4.
  EXPECT_EQ(MarkOf(first) + MarkOf(second), 5);  // b and c, in slot order
  EXPECT_EQ(MarkOf(fresh), 0);
  for (DriverContext* context : {first, second, fresh}) DestroyDriverContext(context, kReleaseFree);
}

TEST_F(DriverContextTest, ParkedContextAgesOutAfter500MillisecondsAcrossTheTickWrap) {
  // The last two starts make the tick count pass zero while the context is parked. From 0xFFFFFF00
  // it is parked at 0xFFFFFF0A, and 500 ms later the clock reads 0xFE; the age comes out right
  // only as an unsigned 32-bit difference, not by comparing the two times.
  for (DWORD start : {1000u, 0xFFFFFF00u, 0xFFFFFE10u}) {
    SCOPED_TRACE(start);
    standin::UseFakeClock(start);
    DriverContext* context = Create();
    Mark(context, 5);
    ReleaseDriverContext(context);
    standin::AdvanceFakeClock(10);
    context = Create();  // young: handed back, even when the tick count wrapped meanwhile
    EXPECT_EQ(MarkOf(context), 5);
    // Parking again starts a new age, so the 500 and 501 ms below count from this release and not
    // from the first.
    ReleaseDriverContext(context);
    standin::AdvanceFakeClock(500);
    EXPECT_EQ(ReleaseAgedContexts(false), 0);  // 500 ms is still young
    standin::AdvanceFakeClock(1);
    DriverContext* request = Create();  // the lookup ages the parked one out first
    EXPECT_EQ(MarkOf(request), 0);
    DestroyDriverContext(request, kReleaseFree);
    // Nothing is left even when age is ignored: the lookup freed the old context, and the request
    // was freed without being parked.
    EXPECT_EQ(ReleaseAgedContexts(true), 0);
  }
}

TEST_F(DriverContextTest, DeviceCapabilityContextsUseTheirOwnCache) {
  DriverContext* caps = Create(kNamesOnly | 0x800, kModeDeviceCapabilities);
  Mark(caps, 11);
  ReleaseDriverContextAs(caps, kReleaseParkDeviceCapabilities);
  // The general request comes first, with the same flags and handles, so it would take the parked
  // context if the two caches were one.
  DriverContext* general = Create(kNamesOnly | 0x800, kModeEntryPoint);
  EXPECT_EQ(MarkOf(general), 0);
  DriverContext* caps_again = Create(kNamesOnly | 0x800, kModeDeviceCapabilities);
  EXPECT_EQ(MarkOf(caps_again), 11);
  DestroyDriverContext(general, kReleaseFree);
  DestroyDriverContext(caps_again, kReleaseFree);
}

TEST_F(DriverContextTest, ReleaseKindsOtherThanParkFreeAtOnce) {
  for (uint16_t kind : {kReleaseInstall, kReleaseFree, uint16_t{7}}) {
    DriverContext* context = Create();
    ReleaseDriverContextAs(context, kind);
    // A result of 0 when age is ignored shows that nothing was parked; the unnamed kind 7 is
    // treated like the named ones.
    EXPECT_EQ(ReleaseAgedContexts(true), 0) << kind;
  }
}

TEST_F(DriverContextTest, JobMergeContextIsNeverParked) {
  DriverContext* context = Create();
  // Give the context a working DEVMODE so the job-merge word can be set.
  context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
  // A names-only context has no DEVMODE, and the zeroed buffer has no section starts. They are
  // written low byte first, so a start of 0x0123 would be stored as 0x23, 0x01.
  for (int s = 0; s < 3; ++s) {
    context->devmode[kSectionStartPositions[s]] = static_cast<uint8_t>(kDefaultSectionStarts[s] & 0xFF);
    context->devmode[kSectionStartPositions[s] + 1] = static_cast<uint8_t>(kDefaultSectionStarts[s] >> 8);
  }
  // This item alone keeps the context out of the cache; with the flags Create uses, it would
  // otherwise be parked on release.
  SetItemValue(context, items::tdmJobclasp, 1);
  ReleaseDriverContext(context);
  EXPECT_EQ(ReleaseAgedContexts(true), 0);
}

TEST_F(DriverContextTest, DriverMutexIsTakenUnlessTheContextSkipsIt) {
  DriverContext* without = Create(kNamesOnly | kContextNoMutex);
  LockDriverMutex(without);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName), nullptr);  // never created
  UnlockDriverMutex(without);

  // Comes after the check above, because this context's first lock creates the named mutex and
  // OpenMutexW would then find it.
  DriverContext* with = Create(kNamesOnly);
  LockDriverMutex(with);
  LockDriverMutex(with);  // nested by the owning thread
  DWORD other_wait = WAIT_FAILED;
  // A mutex belongs to a thread, and its owner can always take it again, so only another thread
  // can see that it is held. The zero timeout asks without blocking.
  std::thread([&] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName);
    other_wait = WaitForSingleObject(mutex, 0);
    CloseHandle(mutex);
  }).join();
  EXPECT_EQ(other_wait, WAIT_TIMEOUT);
  UnlockDriverMutex(with);
  // Each lock needs its own unlock; after the first one the mutex would still be held.
  UnlockDriverMutex(with);
  std::thread([&] {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName);
    other_wait = WaitForSingleObject(mutex, 0);
    // A successful wait makes this thread the owner. Ending the thread without releasing would
    // leave the mutex abandoned, and the next waiter would get WAIT_ABANDONED.
    if (other_wait == WAIT_OBJECT_0) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }).join();
  EXPECT_EQ(other_wait, WAIT_OBJECT_0);
  DestroyDriverContext(without, kReleaseFree);
  DestroyDriverContext(with, kReleaseFree);
}

// Processes of every user share the mutex, so it is made with a null DACL:
// everyone may open and wait on it.
// Everyone may wait on and release the mutex, and that is all its DACL
// grants (a null DACL would also grant rewriting the DACL and the owner).
TEST_F(DriverContextTest, DriverMutexGrantsEveryoneOnlyTheRightsOfAWaiter) {
  DriverContext* context = Create(kNamesOnly);
  // The lock is what creates the mutex. It still exists after the unlock, so it can be opened by
  // name below.
  LockDriverMutex(context);
  UnlockDriverMutex(context);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName);
  ASSERT_NE(mutex, nullptr);
  alignas(8) uint8_t buffer[256] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetKernelObjectSecurity(mutex, DACL_SECURITY_INFORMATION, buffer, sizeof buffer, &needed));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // The DACL returned points into buffer, so it needs no freeing and is valid only as long as
  // buffer is.
  ASSERT_TRUE(GetSecurityDescriptorDacl(buffer, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  // A DACL that is present but null grants everyone full access, so the present flag alone is not
  // enough.
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  LPVOID entry = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &entry));
  const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // SYNCHRONIZE allows waiting and MUTEX_MODIFY_STATE allows ReleaseMutex. The comparison is
  // exact, so a further right such as WRITE_DAC would fail the test.
  EXPECT_EQ(ace->Mask, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  PSID everyone = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  // The SID is stored inside the entry itself and SidStart is its first DWORD, so the address of
  // that field is the address of the SID.
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), everyone));
  FreeSid(everyone);
  CloseHandle(mutex);
  DestroyDriverContext(context, kReleaseFree);
}

}  // namespace
