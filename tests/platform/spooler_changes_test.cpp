// Change notifications of the stand-in spooler: which changes of printers
// and drivers signal a notification and are reported by kind, that reads
// and refused changes signal nothing, changes made by another process, the
// machine root left behind, the arguments that are refused, and the count
// of calls that reach the spooler's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr char16_t kDriver[] = u"Change Driver";
constexpr char16_t kPrinter[] = u"Watched Printer";
// Both a filter to watch with and a mask to sort reported kinds by. Job changes are left out
// because the spooler refuses them.
constexpr DWORD kAll = PRINTER_CHANGE_PRINTER | PRINTER_CHANGE_PRINTER_DRIVER;
// Every kind a notification of kAll reports.
constexpr DWORD kEveryKind = PRINTER_CHANGE_ADD_PRINTER | PRINTER_CHANGE_SET_PRINTER | PRINTER_CHANGE_DELETE_PRINTER |
                             PRINTER_CHANGE_PRINTER_DRIVER;

// Gives each test one driver, one printer using it and an open handle to that printer, on which
// the notifications are opened.
class SpoolerChangesTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    // The driver has to come first, because the spooler refuses a printer whose driver it does not
    // know.
    ASSERT_TRUE(InstallDriver(kDriver, u"FIRST.TDD"));
    printer_ = AddPrinter(kPrinter, kDriver);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    // Notifications are closed before the printer handle they were opened on, and both before the
    // machine root goes away.
    for (HANDLE change : changes_) FindClosePrinterChangeNotification(change);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // The strings are taken by value because the structure wants writable pointers. The copies live
  // until the call returns. Installing the same name again counts as setting the driver, not
  // adding one, even with another version.
  static bool InstallDriver(std::u16string name, std::u16string data, DWORD version = 3) {
    std::u16string environment = u"Windows x64", driver = u"tgr.dll", config = u"tui.dll";
    DRIVER_INFO_2W info{version, name.data(), environment.data(), driver.data(), data.data(), config.data()};
    return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) != FALSE;
  }
  // Returns an open handle that the caller has to close, or null when the spooler refuses the
  // printer.
  static HANDLE AddPrinter(std::u16string name, std::u16string driver) {
    std::u16string port = u"LPT1:";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }
  // Fills in the driver name alone and leaves the other members null or zero. The command 0 makes
  // SetPrinterW apply the structure; a control command such as pause goes without one.
  static bool SetDriver(HANDLE printer, std::u16string driver) {
    PRINTER_INFO_2W info{};
    info.pDriverName = driver.data();
    return SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
  }

  // The notification is opened on the fixture's printer but also reports changes to other printers
  // and to drivers. A failed call is recorded without ending the test, and its invalid handle is
  // kept off the list that TearDown closes.
  HANDLE Watch(DWORD filter) {
    HANDLE change = FindFirstPrinterChangeNotification(printer_, filter, 0, nullptr);
    EXPECT_NE(change, INVALID_HANDLE_VALUE) << GetLastError();
    if (change != INVALID_HANDLE_VALUE) changes_.push_back(change);
    return change;
  }
  // Polls with a time-out of 0 and does not use up the signal, which stays until Next is called. A
  // failed wait also counts as not signalled, so a false result alone does not prove the handle
  // good.
  static bool Signalled(HANDLE change) { return WaitForSingleObject(change, 0) == WAIT_OBJECT_0; }
  // The kinds reported, and the notification armed again.
  static DWORD Next(HANDLE change) {
    // A value no case expects, so a call that succeeds without writing the kinds cannot pass for
    // one that reports 0.
    DWORD kinds = 0xDEADBEEF;
    EXPECT_TRUE(FindNextPrinterChangeNotification(change, &kinds, nullptr, nullptr));
    return kinds;
  }

  HANDLE printer_ = nullptr;
  // Holds what Watch opened. A test that closes a notification itself must open it without Watch,
  // or TearDown would close it a second time.
  std::vector<HANDLE> changes_;
};

TEST_F(SpoolerChangesTest, EachChangeIsReportedByItsKindToTheWatchersOfThatKind) {
  // This driver and the second printer are made before any notification is opened, so their own
  // changes are not reported in the loop.
  ASSERT_TRUE(InstallDriver(u"Spare Driver", u"SPARE.TDD"));
  HANDLE other = AddPrinter(u"Other Printer", kDriver);
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* name;
    // Returns true when the step went as the case expects, which for the refused changes means
    // that the call failed.
    std::function<bool()> change;
    DWORD kinds;  // 0: nothing is reported
  };
  // The cases run in order and build on each other. "New Driver" is added by the first and removed
  // by the fourth. By the last case the watched printer has moved to the spare driver and the
  // other printer is deleted, so it is "New Printer", added in between, that keeps kDriver in use
  // and makes its removal fail.
  const Case cases[] = {
      {"a new driver", [] { return InstallDriver(u"New Driver", u"NEW.TDD"); }, PRINTER_CHANGE_ADD_PRINTER_DRIVER},
      {"a driver installed again", [] { return InstallDriver(kDriver, u"SECOND.TDD"); },
       PRINTER_CHANGE_SET_PRINTER_DRIVER},
      {"a driver in another version", [] { return InstallDriver(kDriver, u"SECOND.TDD", 4); },
       PRINTER_CHANGE_SET_PRINTER_DRIVER},
      {"a driver removed",
       [] { return DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"New Driver")) != FALSE; },
       PRINTER_CHANGE_DELETE_PRINTER_DRIVER},
      {"a printer moved to another driver", [&] { return SetDriver(printer_, u"Spare Driver"); },
       PRINTER_CHANGE_SET_PRINTER},
      {"a printer paused", [&] { return SetPrinterW(printer_, 0, nullptr, PRINTER_CONTROL_PAUSE) != FALSE; },
       PRINTER_CHANGE_SET_PRINTER},
      {"a new printer",
       [] {
         // Closing the handle leaves the printer installed, and a later case needs it there.
         HANDLE added = AddPrinter(u"New Printer", kDriver);
         return added != nullptr && ClosePrinter(added);
       },
       PRINTER_CHANGE_ADD_PRINTER},
      // Another printer of the machine counts too.
      {"another printer deleted", [&] { return DeletePrinter(other) != FALSE; }, PRINTER_CHANGE_DELETE_PRINTER},
      // Reads and printer data change nothing that is watched.
      {"reads",
       [&] {
         // Both calls pass no buffer and so just ask for a size. A size other than 0 shows that
         // the last read did find its data.
         DWORD needed = 0;
         GetPrinterW(printer_, 2, nullptr, 0, &needed);
         GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
         return needed != 0;
       },
       0},
      {"printer data",
       [&] {
         DWORD value = 7;
         return SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Value"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                                sizeof value) == ERROR_SUCCESS;
       },
       0},
      // A change the spooler refuses is not made, and not reported.
      {"a printer on an unknown driver", [] { return AddPrinter(u"Orphan", u"No Such Driver") == nullptr; }, 0},
      {"a driver change to an unknown driver", [&] { return !SetDriver(printer_, u"No Such Driver"); }, 0},
      {"a driver in use removed",
       [] { return !DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(kDriver)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round opens three new notifications, which start from the present state, so changes of
    // earlier rounds do not count. For a driver installed again, all and drivers must signal while
    // printers stays quiet.
    HANDLE all = Watch(kAll);
    HANDLE printers = Watch(PRINTER_CHANGE_PRINTER);
    HANDLE drivers = Watch(PRINTER_CHANGE_PRINTER_DRIVER);
    ASSERT_FALSE(Signalled(all));
    ASSERT_TRUE(c.change());
    EXPECT_EQ(Signalled(all), c.kinds != 0);
    EXPECT_EQ(Signalled(printers), (c.kinds & PRINTER_CHANGE_PRINTER) != 0);
    EXPECT_EQ(Signalled(drivers), (c.kinds & PRINTER_CHANGE_PRINTER_DRIVER) != 0);
    // Compares the whole mask, so an extra kind reported next to the right one fails too.
    EXPECT_EQ(Next(all), c.kinds);
    // Armed again: quiet until the next change.
    EXPECT_FALSE(Signalled(all));
    // A second read straight after the first gives 0, because the first one took the pending
    // kinds.
    EXPECT_EQ(Next(all), 0u);
  }
}

TEST_F(SpoolerChangesTest, ChangesOfAnotherProcessAreSeen) {
  HANDLE change = Watch(PRINTER_CHANGE_PRINTER_DRIVER);
  // The peer is a process of its own, so the change can reach this one just through the shared
  // machine root. The driver is already installed, hence a set and not an add.
  ASSERT_EQ(tqdx::test::RunPeer("spooler-add-driver 'Change Driver' 'C:\\other\\SECOND.TDD'"), 0);
  EXPECT_TRUE(Signalled(change));
  EXPECT_EQ(Next(change), PRINTER_CHANGE_SET_PRINTER_DRIVER);
  // A wait with a time-out ends without a change; one with a change
  // pending returns at once.
  EXPECT_EQ(WaitForSingleObject(change, 30), WAIT_TIMEOUT);
  ASSERT_EQ(tqdx::test::RunPeer("spooler-add-driver 'Peer Driver' 'PEER.TDD'"), 0);
  // The peer has finished by now, so the change is already pending. If it were missed, this wait
  // would hang and not merely fail.
  EXPECT_EQ(WaitForSingleObject(change, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(Next(change), PRINTER_CHANGE_ADD_PRINTER_DRIVER);
}

// A notification that polled already answers from the counts it read
// while the file's watch is quiet: a change made to the file behind the
// spooler's back, in place or by a file put in its place, is still seen.
TEST_F(SpoolerChangesTest, ChangesWrittenBehindAPolledNotificationAreSeen) {
  // The file the spooler keeps its change counts in, which the cases below write directly without
  // any spooler call.
  const std::string path = standin::MachineRoot() + "/spool/changes";
  // Counts as the spooler keeps them, with the driver counts bumped once more.
  auto bumped = [&] {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Offset 8 * 5 = 40 is the start of the sixth eight-byte slot, and changing its first byte is
    // enough to change that count. A file of 40 bytes or fewer comes back unchanged, and the
    // signal expected below would then be missing.
    if (bytes.size() > 8 * 5) ++bytes[8 * 5];
    return bytes;
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
  };
  const Case cases[] = {
      {"rewritten in place", [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }},
      {"replaced by a rename",
       [&](const std::string& bytes) {
         // The temporary stream is closed at the end of this statement, so the new file is
         // complete before the rename. The rename puts a different file under the same name, which
         // a watch tied to the old file itself would not notice.
         std::ofstream(path + ".new", std::ios::binary) << bytes;
         std::filesystem::rename(path + ".new", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new notification starts from the counts as they stand, so the second round does not see
    // the first round's bump.
    HANDLE change = Watch(PRINTER_CHANGE_PRINTER_DRIVER);
    ASSERT_FALSE(Signalled(change));
    ASSERT_FALSE(Signalled(change));
    // The argument is built before the writer runs. That order matters, since opening the file for
    // writing in place empties it.
    c.write(bumped());
    EXPECT_TRUE(Signalled(change));
    EXPECT_EQ(Next(change), static_cast<DWORD>(PRINTER_CHANGE_SET_PRINTER_DRIVER));
    EXPECT_FALSE(Signalled(change));
  }
}

TEST_F(SpoolerChangesTest, NotificationOfAMachineRootLeftBehindStaysSignalled) {
  HANDLE change = Watch(kAll);
  const std::string own_root = standin::MachineRoot();
  // A sibling of the fixture's root, not a folder inside it, so the test removes it itself.
  const std::string other_root = root() + "-other";
  ASSERT_TRUE(standin::SetMachineRoot(other_root));
  EXPECT_TRUE(Signalled(change));
  // The counts of another root say nothing about what happened in the old one, so all the kinds
  // are reported and not a guess at some.
  EXPECT_EQ(Next(change), kEveryKind);
  // Reading the kinds does not quiet it while the root differs, unlike an ordinary change.
  EXPECT_TRUE(Signalled(change));
  // Switches back before the other root is deleted, so the machine root in use is never the one
  // being removed.
  ASSERT_TRUE(standin::SetMachineRoot(own_root));
  std::filesystem::remove_all(other_root);

  // The change counts made anew (a root emptied and set up again) are
  // another incarnation: whatever was kept must be read again.
  EXPECT_EQ(Next(change), 0u);
  // With the file gone, installing the driver starts the counts anew. One driver was added, yet
  // all the kinds are reported, because old and new counts cannot be compared.
  std::filesystem::remove(own_root + "/spool/changes");
  ASSERT_TRUE(InstallDriver(u"Fresh Driver", u"FRESH.TDD"));
  EXPECT_TRUE(Signalled(change));
  EXPECT_EQ(Next(change), kEveryKind);
}

TEST_F(SpoolerChangesTest, RefusedArgumentsGiveNoNotification) {
  // Two handles to one printer: this one deletes it, while the second stays open and so refers to
  // a printer that no longer exists.
  HANDLE deleted = AddPrinter(u"Gone Printer", kDriver);
  ASSERT_NE(deleted, nullptr);
  HANDLE stale = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Gone Printer"), &stale, &defaults));
  ASSERT_TRUE(DeletePrinter(deleted));
  // Used for its address alone, as a pointer that is not null.
  int options = 0;
  struct Case {
    const char* name;
    HANDLE printer;
    DWORD filter;
    DWORD flags;
    void* options;
    DWORD error;
  };
  // Each case has one thing wrong. In the mixed filter a single job kind refuses the whole
  // request; the printer kinds are not watched without it.
  const Case cases[] = {
      {"no kind", printer_, 0, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"options", printer_, kAll, 1, nullptr, ERROR_INVALID_PARAMETER},
      {"notify options", printer_, kAll, 0, &options, ERROR_INVALID_PARAMETER},
      {"job changes", printer_, PRINTER_CHANGE_JOB, 0, nullptr, ERROR_NOT_SUPPORTED},
      {"printer and job changes", printer_, PRINTER_CHANGE_PRINTER | PRINTER_CHANGE_ADD_JOB, 0, nullptr,
       ERROR_NOT_SUPPORTED},
      {"no handle", nullptr, kAll, 0, nullptr, ERROR_INVALID_HANDLE},
      {"a deleted printer", stale, kAll, 0, nullptr, ERROR_INVALID_PRINTER_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the code left by the case before, which may be the same one expected here.
    SetLastError(0);
    EXPECT_EQ(FindFirstPrinterChangeNotification(c.printer, c.filter, c.flags, c.options), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The other calls take notifications only.
  DWORD kinds = 0;
  // The handle is open and valid but of the wrong sort, so it is refused just as a bad handle
  // would be.
  EXPECT_FALSE(FindNextPrinterChangeNotification(printer_, &kinds, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClosePrinterChangeNotification(printer_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Opened without Watch because the test closes it itself.
  HANDLE change = FindFirstPrinterChangeNotification(printer_, kAll, 0, nullptr);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClosePrinterChangeNotification(change));
  EXPECT_FALSE(FindClosePrinterChangeNotification(change));
  // Waiting on the closed handle must fail outright; a time-out would mean that it still counts as
  // an open, quiet notification.
  EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_FAILED);
  ClosePrinter(stale);
}

TEST_F(SpoolerChangesTest, WaitingOnANotificationDoesNotReachTheSpooler) {
  HANDLE change = Watch(kAll);
  // Read after the notification is opened, so the calls that took are not counted.
  const uint64_t calls = standin::SpoolerCallCount();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Signalled(change));
  EXPECT_EQ(standin::SpoolerCallCount(), calls);
  DWORD needed = 0;
  // The counter-check: a real spooler call moves the count by exactly one. Without it, a counter
  // that never moved would pass the test above.
  GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
  EXPECT_EQ(standin::SpoolerCallCount(), calls + 1);
}

}  // namespace
