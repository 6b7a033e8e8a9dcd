/*
 * Exercises mutexes and critical sections through the Win32 calls that create, wait on, release
 * and close them. Helper threads stand in for competing owners, because a second wait by the
 * owning thread would just nest. Peer processes started through tqdx::test cover what must hold
 * between processes, and report by exit code or by files under the test's root folder. Many cases
 * share one mutex name, so each must close its handles before the next can create a new object
 * under it. The critical section cases run on one section held by their own fixture.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/sync.h"
#include "platform/security/security.h"

namespace {

constexpr const char16_t* kDriverMutexName = u"Global\\TqdxMutexTse";
// The text of kDriverMutexName in single quotes, for a peer's command line. The two must change
// together, or the test and its peer would work on different objects.
constexpr const char* kDriverMutexArg = "'Global\\TqdxMutexTse'";

// Closes a handle at the end of a scope.
struct HandleCloser {
  // Owned by this object and may be null. The struct must not be copied, since each copy would
  // close the same handle.
  HANDLE handle;
  ~HandleCloser() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

// Waits on another thread; a wait that acquires releases again, so the
// helper thread never ends holding the mutex.
DWORD WaitFromOtherThread(HANDLE mutex, DWORD milliseconds) {
  DWORD result = WAIT_FAILED;
  // The join ends the thread before the return, so result is written by then and the captured
  // references are still alive.
  std::thread([&] {
    result = WaitForSingleObject(mutex, milliseconds);
    // WAIT_ABANDONED also gives ownership, so it needs a release just as WAIT_OBJECT_0 does.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(mutex);
  }).join();
  return result;
}

using tqdx::test::WaitForFile;

class SyncTest : public tqdx::test::MachineRootTest {};

// The process-local behaviour is the same for unnamed and named mutexes.
class MutexKindTest : public SyncTest, public ::testing::WithParamInterface<const char16_t*> {
 protected:
  // Turns the empty parameter into a null name, which makes an unnamed mutex. The caller owns the
  // returned handle.
  HANDLE Create(BOOL initial_owner = FALSE) {
    const char16_t* name = GetParam();
    return CreateMutexW(nullptr, initial_owner, *name == 0 ? nullptr : name);
  }
};

// This thread acquires twice, so the waiter may get in only after the second release. It reports
// the release count it saw on entry: 2 is right, while 1 would mean that a single release had let
// it in.
TEST_P(MutexKindTest, NestedAcquisitionNeedsAsManyReleases) {
  HandleCloser mutex{Create()};
  ASSERT_NE(mutex.handle, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex.handle, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_OBJECT_0);

  std::atomic<int> releases{0};
  std::promise<int> seen;
  std::thread waiter([&] {
    if (WaitForSingleObject(mutex.handle, INFINITE) != WAIT_OBJECT_0) {
      // Keeps the get() below from blocking forever when the wait fails; -1 can't be mistaken for
      // a count.
      seen.set_value(-1);
      return;
    }
    seen.set_value(releases.load());
    ReleaseMutex(mutex.handle);
  });
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_TIMEOUT);
  // Stored before the release, so a waiter let in by that release is sure to read the new count.
  // The same order is needed for 2 below.
  releases = 1;
  ASSERT_TRUE(ReleaseMutex(mutex.handle));
  // Gives the waiter time to get in wrongly after one release; without the pause such a fault
  // could go unseen.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_TIMEOUT);
  releases = 2;
  ASSERT_TRUE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(seen.get_future().get(), 2);
  waiter.join();

  // Cleared first, so that the code checked below must come from this ReleaseMutex. By now the
  // waiter has let go and nobody owns the mutex.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST_P(MutexKindTest, OnlyTheOwnerReleasesAndOthersTimeOut) {
  HandleCloser mutex{Create()};
  ASSERT_NE(mutex.handle, nullptr);
  // Nobody owns the mutex yet, and releasing a free one fails the same way as releasing one held
  // by another thread.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  // Two signals fix the order: taken says the owner thread has finished its wait, and finish lets
  // it release. Between them this thread can test against a mutex that stays held.
  std::promise<void> taken;
  std::promise<void> finish;
  std::thread owner([&] {
    WaitForSingleObject(mutex.handle, INFINITE);
    taken.set_value();
    finish.get_future().wait();
    ReleaseMutex(mutex.handle);
  });
  taken.get_future().wait();
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_TIMEOUT);
  // The zero timeout above only polls; this one goes through the path that blocks until the time
  // runs out.
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 60), WAIT_TIMEOUT);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  finish.set_value();
  owner.join();
  // The owner released before it ended, so this is WAIT_OBJECT_0 and not WAIT_ABANDONED. The limit
  // keeps a lost release from hanging the test.
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
}

TEST_P(MutexKindTest, InitialOwnerOwnsANewMutex) {
  HandleCloser mutex{Create(TRUE)};
  ASSERT_NE(mutex.handle, nullptr);
  // Shows that the object is new. For an existing name the request for initial ownership would
  // have no effect, and the checks below would mean nothing.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_OBJECT_0);
}

TEST_P(MutexKindTest, ThreadEndingWhileOwningAbandonsTheMutex) {
  HandleCloser mutex{Create()};
  ASSERT_NE(mutex.handle, nullptr);
  // The lambda returns without a release on purpose: the end of the thread is what abandons the
  // mutex.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex.handle, INFINITE), WAIT_OBJECT_0); }).join();
  // The abandoned state is reported once and the wait still acquires. After the release below, the
  // next wait returns plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 5000), WAIT_ABANDONED);
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_TIMEOUT);  // owned by this thread now
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MutexKindTest, ::testing::Values(u"", u"Global\\TqdxMutexTse"),
                         [](const auto& info) { return *info.param == 0 ? "Unnamed" : "Named"; });

// What GetKernelObjectSecurity answers for a mutex, decoded.
struct MutexSecurity {
  // Stays false when the size query or the read fails; the other fields then keep their defaults
  // and say nothing about the mutex.
  bool ok = false;
  std::u16string owner;
  bool dacl_present = false;
  // True only for a DACL that is present but null, which grants everyone access. An absent DACL
  // leaves both flags false.
  bool dacl_null = false;
  // One SID text per entry, in DACL order; empty for a null DACL.
  std::vector<std::u16string> grantees;
};

MutexSecurity ReadMutexSecurity(HANDLE mutex) {
  MutexSecurity result;
  constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  // The first call only asks for the size, so failing with ERROR_INSUFFICIENT_BUFFER is the one
  // good outcome. Success or another error ends the read with ok still false.
  if (GetKernelObjectSecurity(mutex, kParts, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return result;
  }
  // Rounds up to whole 32-bit words, which also aligns the descriptor: 50 bytes give (50 + 3) / 4
  // = 13 words, or 52 bytes.
  std::vector<uint32_t> buffer((needed + 3) / 4);
  if (!GetKernelObjectSecurity(mutex, kParts, buffer.data(), needed, &needed)) return result;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  EXPECT_TRUE(GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted));
  // The SID pointer leads into buffer, so it is turned into text before the buffer goes away.
  if (owner != nullptr) result.owner = standin::SidToText(owner);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted));
  result.dacl_present = present != FALSE;
  result.dacl_null = present && dacl == nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    EXPECT_TRUE(GetAce(dacl, i, &ace));
    // Each entry is read as an access-allowed ACE, whose SID begins in place at SidStart.
    result.grantees.push_back(standin::SidToText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
  }
  result.ok = true;
  return result;
}

TEST_F(SyncTest, MutexKeepsTheDescriptorItWasCreatedWith) {
  SECURITY_DESCRIPTOR null_dacl{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&null_dacl, SECURITY_DESCRIPTOR_REVISION));
  // TRUE with a null pointer means present but null, which differs from having no DACL.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&null_dacl, TRUE, nullptr, FALSE));
  PSID everyone = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  // Room to spare: the ACL header takes 8 bytes and the single entry 20, made of 8 bytes before
  // the SID and 12 for a SID with one subauthority.
  alignas(4) uint8_t acl[64] = {};
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(acl), sizeof acl, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(reinterpret_cast<PACL>(acl), ACL_REVISION, MUTEX_ALL_ACCESS, everyone));
  SECURITY_DESCRIPTOR everyone_dacl{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&everyone_dacl, SECURITY_DESCRIPTOR_REVISION));
  // The descriptor keeps only a pointer to acl, so the array must outlive each creation that uses
  // it.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&everyone_dacl, TRUE, reinterpret_cast<PACL>(acl), FALSE));

  struct Case {
    const char* what;
    PSECURITY_DESCRIPTOR descriptor;
    bool null_dacl;
    std::vector<std::u16string> grantees;  // "" stands for the creating user
  };
  const Case cases[] = {
      {"no descriptor: the creator and SYSTEM", nullptr, false, {u"", u"S-1-5-18"}},
      {"null DACL", &null_dacl, true, {}},
      {"DACL for everyone", &everyone_dacl, false, {u"S-1-1-0"}},
  };
  for (const char16_t* name : {u"", u"Global\\SecuredMutex"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (*name == 0 ? " (unnamed)" : " (named)"));
      SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), c.descriptor, FALSE};
      // This handle and the second one below close at the end of each pass. That ends the name, so
      // the next case gets a new object with its own descriptor and not the previous one.
      HandleCloser mutex{CreateMutexW(&attributes, FALSE, *name == 0 ? nullptr : name)};
      ASSERT_NE(mutex.handle, nullptr);
      const MutexSecurity security = ReadMutexSecurity(mutex.handle);
      ASSERT_TRUE(security.ok);
      EXPECT_TRUE(security.dacl_present);
      EXPECT_EQ(security.dacl_null, c.null_dacl);
      ASSERT_EQ(security.grantees.size(), c.grantees.size());
      for (size_t i = 0; i < c.grantees.size(); ++i) {
        // An empty expected entry is compared with the owner read from the mutex. With no
        // descriptor, entry 0 must be the owner and entry 1 S-1-5-18.
        EXPECT_EQ(security.grantees[i], c.grantees[i].empty() ? security.owner : c.grantees[i]);
      }
      // Without this, an empty owner would match an empty grantee and the comparison above would
      // prove nothing.
      if (c.descriptor == nullptr) {
        EXPECT_FALSE(security.owner.empty());
      }
      if (*name == 0) continue;
      // The name's object keeps its first descriptor, for every opener.
      HandleCloser again{CreateMutexW(nullptr, FALSE, name)};
      ASSERT_NE(again.handle, nullptr);
      // The second create passed no descriptor, yet in the null DACL case it must still read back
      // a null DACL.
      EXPECT_EQ(ReadMutexSecurity(again.handle).dacl_null, c.null_dacl);
    }
  }
  FreeSid(everyone);

  // A descriptor that is not one is refused; so are handles of no object.
  SECURITY_DESCRIPTOR broken{};
  SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), &broken, FALSE};
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(&attributes, FALSE, kDriverMutexName), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
  DWORD needed = 0;
  EXPECT_FALSE(GetKernelObjectSecurity(nullptr, DACL_SECURITY_INFORMATION, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, AnotherProcessSeesTheDescriptorOfANamedMutex) {
  SECURITY_DESCRIPTOR null_dacl{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&null_dacl, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&null_dacl, TRUE, nullptr, FALSE));
  // The peer is expected to exit with 0 while the name has a null DACL and with 1 when it has the
  // default one.
  const std::string probe = std::string("mutex-dacl ") + kDriverMutexArg;
  {
    SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), &null_dacl, FALSE};
    // Must stay open while the peer runs, as the name lasts only as long as a handle does. The end
    // of the block closes it and frees the name for the second half.
    HandleCloser mutex{CreateMutexW(&attributes, FALSE, kDriverMutexName)};
    ASSERT_NE(mutex.handle, nullptr);
    EXPECT_EQ(tqdx::test::RunPeer(probe), 0);
  }
  // A new object of the name has the descriptor it is created with now.
  HandleCloser mutex{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(mutex.handle, nullptr);
  EXPECT_EQ(tqdx::test::RunPeer(probe), 1);
}

TEST_F(SyncTest, BadHandlesFail) {
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  // Opening needs a name, whereas creating accepts null and makes an unnamed mutex.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One character over the limit: MAX_PATH is 260, so the name has 261.
  std::u16string too_long(MAX_PATH + 1, u'x');
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, too_long.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(SyncTest, NamesIdentifyOneObjectCaseSensitively) {
  HandleCloser first{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(first.handle, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  SetLastError(0);
  // Asks for ownership of a mutex that already exists. The request is ignored, which the wait from
  // another thread below confirms.
  HandleCloser second{CreateMutexW(nullptr, TRUE, kDriverMutexName)};
  ASSERT_NE(second.handle, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(second.handle, first.handle);
  // Both handles are one object; initial ownership is not taken for an
  // existing mutex.
  EXPECT_EQ(WaitFromOtherThread(first.handle, 0), WAIT_OBJECT_0);
  // Acquired through one handle, seen as busy through the other and released through that one:
  // ownership belongs to the thread and the object, not to a handle.
  ASSERT_EQ(WaitForSingleObject(first.handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitFromOtherThread(second.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(second.handle));

  HandleCloser opened{OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kDriverMutexName)};
  ASSERT_NE(opened.handle, nullptr);
  ASSERT_EQ(WaitForSingleObject(opened.handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitFromOtherThread(first.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(first.handle));

  // Other spellings are other objects.
  for (const char16_t* other : {u"Global\\tqdxmutextse", u"TqdxMutexTse", u"Local\\TqdxMutexTse"}) {
    SCOPED_TRACE(testing::PrintToString(standin::Utf16ToUtf8(other)));
    // Set to a nonzero code, so that ERROR_SUCCESS below can only come from the creation clearing
    // it.
    SetLastError(ERROR_INVALID_DATA);
    // Owned from the start while first stays free, which proves two objects. It closes on each
    // pass, so each spelling is compared only with the open Global name, not with the other
    // spellings.
    HandleCloser distinct{CreateMutexW(nullptr, TRUE, other)};
    ASSERT_NE(distinct.handle, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitFromOtherThread(first.handle, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(distinct.handle));
  }
}

TEST_F(SyncTest, LongNamesWithSeparatorsStayDistinct) {
  // Names whose host encoding exceeds a file name's length share a long
  // prefix and differ only at the end.
  std::u16string base;
  for (int i = 0; i < 85; ++i) base += u"a\\b";
  const std::u16string first_name = base + u"1";
  const std::u16string second_name = base + u"2";
  // 85 times 3 characters is 255, and the final digit makes 256, which is 260 - 4 and so still
  // within the allowed length.
  ASSERT_EQ(first_name.size(), MAX_PATH - 4);
  HandleCloser first{CreateMutexW(nullptr, TRUE, first_name.c_str())};
  ASSERT_NE(first.handle, nullptr);
  HandleCloser same{CreateMutexW(nullptr, FALSE, first_name.c_str())};
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HandleCloser second{CreateMutexW(nullptr, FALSE, second_name.c_str())};
  ASSERT_NE(second.handle, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // same shares the object that first owns, while second is free although its name differs in the
  // last character only.
  EXPECT_EQ(WaitFromOtherThread(same.handle, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitFromOtherThread(second.handle, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(first.handle));
}

TEST_F(SyncTest, ClosingTheLastHandleEndsTheName) {
  SetLastError(0);
  // Also checks the starting state: a handle left open under this name would make the test fail
  // here.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kDriverMutexName);
  ASSERT_NE(mutex, nullptr);
  ASSERT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kDriverMutexName), nullptr);
  HandleCloser again{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(again.handle, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST_F(SyncTest, AnotherProcessSeesTheOpenName) {
  EXPECT_EQ(tqdx::test::RunPeer(std::string("mutex-probe ") + kDriverMutexArg), 0);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kDriverMutexName);
  ASSERT_NE(mutex, nullptr);
  // The peer's exit code is 3 while the name is open and 0 when it doesn't exist, as before the
  // creation and after the close.
  EXPECT_EQ(tqdx::test::RunPeer(std::string("mutex-probe ") + kDriverMutexArg), 3);
  CloseHandle(mutex);
  EXPECT_EQ(tqdx::test::RunPeer(std::string("mutex-probe ") + kDriverMutexArg), 0);
}

TEST_F(SyncTest, WaitSucceedsOnlyAfterAnotherProcessReleases) {
  HandleCloser mutex{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(mutex.handle, nullptr);
  // Files in this folder carry the handshake: the peer writes held once it owns the mutex, the
  // test writes go, and released must exist by the time the wait succeeds.
  const std::string folder = root() + "/peer-hold";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  int peer = tqdx::test::StartPeer(std::string("mutex-hold ") + kDriverMutexArg + " " + folder);
  ASSERT_GT(peer, 0);
  // Without this the waits below could run before the peer owns the mutex, and would acquire it.
  ASSERT_TRUE(WaitForFile(folder + "/held"));

  EXPECT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 100), WAIT_TIMEOUT);
  std::ofstream(folder + "/go") << "1";
  // The peer holds on a while after the signal; the wait blocks until then.
  EXPECT_EQ(WaitForSingleObject(mutex.handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(access((folder + "/released").c_str(), F_OK), 0);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(tqdx::test::WaitPeer(peer), 0);
}

TEST_F(SyncTest, ProcessesIncrementASharedCounterWithoutLostUpdates) {
  constexpr int kRounds = 150;
  const std::string counter = root() + "/counter";
  // The temporary stream closes at the end of the statement, so the 0 is on disk before a peer
  // starts.
  std::ofstream(counter) << 0;
  const std::string command =
      std::string("mutex-count ") + kDriverMutexArg + " " + counter + " " + std::to_string(kRounds);
  int peer1 = tqdx::test::StartPeer(command);
  int peer2 = tqdx::test::StartPeer(command);
  ASSERT_GT(peer1, 0);
  ASSERT_GT(peer2, 0);

  HandleCloser mutex{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(mutex.handle, nullptr);
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(WaitForSingleObject(mutex.handle, INFINITE), WAIT_OBJECT_0);
    long value = 0;
    std::ifstream(counter) >> value;
    // Widens the gap between read and write. If two processes were inside at once, both would read
    // the same value and one increment would be lost.
    std::this_thread::yield();
    // The stream closes within this statement, so the new value is written out before the release
    // lets the next process read it.
    std::ofstream(counter, std::ios::trunc) << value + 1;
    ASSERT_TRUE(ReleaseMutex(mutex.handle));
  }
  // Both peers must have finished before the total is read: three processes with 150 rounds each
  // make 450.
  EXPECT_EQ(tqdx::test::WaitPeer(peer1), 0);
  EXPECT_EQ(tqdx::test::WaitPeer(peer2), 0);
  long total = 0;
  std::ifstream(counter) >> total;
  EXPECT_EQ(total, 3 * kRounds);
}

TEST_F(SyncTest, ProcessDyingWhileOwningAbandonsTheMutex) {
  // Open before the peer starts, so the object outlives the peer and can report the abandonment.
  HandleCloser mutex{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(mutex.handle, nullptr);
  ASSERT_EQ(tqdx::test::RunPeer(std::string("mutex-abandon ") + kDriverMutexArg), 0);
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 10000), WAIT_ABANDONED);
  EXPECT_EQ(WaitFromOtherThread(mutex.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
}

TEST_F(SyncTest, AMutexThatDiedWithItsLastProcessStartsFresh) {
  // Nobody else has the name open while the peer dies owning it, so the
  // object ends with the peer; a later creation gets a new, free mutex.
  ASSERT_EQ(tqdx::test::RunPeer(std::string("mutex-abandon ") + kDriverMutexArg), 0);
  HandleCloser mutex{CreateMutexW(nullptr, FALSE, kDriverMutexName)};
  ASSERT_NE(mutex.handle, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // WAIT_OBJECT_0 instead of WAIT_ABANDONED shows that nothing of the dead owner's state was
  // carried over.
  EXPECT_EQ(WaitForSingleObject(mutex.handle, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
}

class CriticalSectionTest : public tqdx::test::MachineRootTest {
 protected:
  // The section is set up after the base fixture and deleted before the base is torn down, so it
  // lives entirely inside the base's lifetime.
  void SetUp() override {
    MachineRootTest::SetUp();
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section_, 4000));
  }
  void TearDown() override {
    DeleteCriticalSection(&section_);
    MachineRootTest::TearDown();
  }

  // Tells whether the section is free for others; a try by the owning thread would succeed as a
  // nested entry. It leaves again on success, so the section's state is unchanged.
  BOOL TryFromOtherThread() {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&section_);
      if (entered) LeaveCriticalSection(&section_);
    }).join();
    return entered;
  }

  CRITICAL_SECTION section_{};
};

// Two entries need two leaves. The count goes from 2 to 1 at the first leave, stays at 1 through
// the stray one, and reaches 0 at the last, when another thread can get in.
TEST_F(CriticalSectionTest, IsRecursiveForItsOwner) {
  EnterCriticalSection(&section_);
  EXPECT_TRUE(TryEnterCriticalSection(&section_));
  EXPECT_FALSE(TryFromOtherThread());
  LeaveCriticalSection(&section_);
  EXPECT_FALSE(TryFromOtherThread());
  // A leave from a thread that does not hold it changes nothing.
  std::thread([&] { LeaveCriticalSection(&section_); }).join();
  EXPECT_FALSE(TryFromOtherThread());
  LeaveCriticalSection(&section_);
  EXPECT_TRUE(TryFromOtherThread());
}

TEST_F(CriticalSectionTest, ExcludesOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&section_);
        // The nested entry checks that the inner leave doesn't open the section while the outer
        // entry still holds it.
        EnterCriticalSection(&section_);
        ++counter;
        LeaveCriticalSection(&section_);
        LeaveCriticalSection(&section_);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads with 20000 rounds make 80000; increments that overlapped could leave the sum short.
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST_F(CriticalSectionTest, UnsetOrDeletedSectionsAreIgnored) {
  CRITICAL_SECTION zeroed{};
  // Must return without blocking even though the section was never initialized; the try that
  // follows reports that it was not entered.
  EnterCriticalSection(&zeroed);
  EXPECT_FALSE(TryEnterCriticalSection(&zeroed));
  LeaveCriticalSection(&zeroed);
  DeleteCriticalSection(&zeroed);
  EnterCriticalSection(nullptr);

  CRITICAL_SECTION deleted{};
  InitializeCriticalSection(&deleted);
  DeleteCriticalSection(&deleted);
  EXPECT_FALSE(TryEnterCriticalSection(&deleted));
  // A second delete of the same section must do no harm.
  DeleteCriticalSection(&deleted);
}

}  // namespace
