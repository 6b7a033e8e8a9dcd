// The handles of the constraint DLL's two APIs as an outside program meets
// them, through the exports of the loaded DLL: a handle closed by one
// thread while another thread is inside a call on it, and the value of a
// closed handle used again after new handles were opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api_printer_fixture.h"
#include "code64/common/core/context_cache.h"
#include "job_control_plugin.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/sync.h"
#include "platform/modules/standin_config.h"
#include "plugin_test_support.h"

#if defined(TQDX_EXC_PATH) && defined(TQDX_OVRJC64_PATH)

#if defined(__SANITIZE_ADDRESS__)
#define TQDX_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQDX_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TQDX_TEST_ADDRESS_SANITIZER
extern "C" void __sanitizer_purge_allocator();
#endif

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "Handle Lifetime Office";
constexpr char kOtherPrinter[] = "Handle Lifetime Annex";
constexpr char16_t kDllPath[] = u"C:\\HandleClient\\tqdxexc.dll";
// The mutex the job-control stand-in waits for while a test holds it.
constexpr char16_t kHoldMutex[] = u"Local\\TqdxHandleLifetimeHold";
constexpr char kBase[] =
    "@PJL SET APLPAGESIZE = A4\r\n@PJL SET APLPAGELAYOUT = PORTRAIT\r\n@PJL SET PAPER = A4\r\n"
    "@PJL SET TRAY = ALL\r\n@PJL SET COPIES = 2\r\n";

// A freed block comes back at the same address for the next allocation of
// its size in a plain build; the address sanitizer keeps freed blocks aside
// for a while, so its quarantine is emptied for the reuse to happen here
// too.
void LetFreedBlocksBeReused() {
#ifdef TQDX_TEST_ADDRESS_SANITIZER
  __sanitizer_purge_allocator();
#endif
}

// Both APIs' handles as one number: a settings-API handle, or the opaque
// pointer of the constraint API.
using Value = uintptr_t;

// The exports an outside program calls.
struct Exports {
  DWORD (*enable)(const char*) = nullptr;
  int (*disable)(DWORD) = nullptr;
  int (*init)(DWORD, void*) = nullptr;
  int (*get_devmode)(DWORD, DWORD, void*) = nullptr;
  int (*get_last_error)(DWORD) = nullptr;
  void* (*get_exclusive)(const char*) = nullptr;
  void (*free_exclusive)(void*) = nullptr;
  int (*set_command_base)(void*, const char*, int*) = nullptr;
  int (*get_command_base)(void*, int, char*, int*) = nullptr;
};

class HandleLifetimeTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpPackagePrinter(kPrinter);
    if (HasFatalFailure()) return;
    other_printer_ = InstallTestPrinter(Utf16(kOtherPrinter));
    ASSERT_NE(other_printer_, nullptr);
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolderByHandle(root, MAX_PATH, other_printer_), 0);
    CreateDirectoryW(root, nullptr);
    InstallJobControlPlugin(printer_);
    InstallModuleAt(TQDX_EXC_PATH, kDllPath);
    LoadDll();
  }
  void TearDown() override {
    ClearPluginRecord(u"HoldMutex");
    UnloadDll();
    if (other_printer_ != nullptr) ClosePrinter(other_printer_);
    ApiPrinterTest::TearDown();
  }

  void LoadDll() {
    dll_ = LoadLibraryW(kDllPath);
    ASSERT_NE(dll_, nullptr) << standin::LastModuleLoadDiagnostic();
    Take(exports_.enable, "TQDXDrvEnable");
    Take(exports_.disable, "TQDXDrvDisable");
    Take(exports_.init, "TQDXDrvInit");
    Take(exports_.get_devmode, "TQDXDrvGetDevmode");
    Take(exports_.get_last_error, "TQDXDrvGetLastError");
    Take(exports_.get_exclusive, "ExcGetExclusive");
    Take(exports_.free_exclusive, "ExcFreeExclusive");
    Take(exports_.set_command_base, "ExcSetCommandBase");
    Take(exports_.get_command_base, "ExcGetCommandBase");
  }
  // Closes the handles a test left open, unless `keep_open`, and unloads
  // the DLL.
  void UnloadDll(bool keep_open = false) {
    if (!keep_open && exports_.disable != nullptr && exports_.free_exclusive != nullptr) {
      for (DWORD handle : open_settings_) exports_.disable(handle);
      for (void* handle : open_constraint_) exports_.free_exclusive(handle);
    }
    open_settings_.clear();
    open_constraint_.clear();
    exports_ = {};
    if (dll_ != nullptr) FreeLibrary(dll_);
    dll_ = nullptr;
  }

  // Live heap blocks once the parked contexts of the test's own copy of
  // the driver are gone.
  static long SettledHeapBlocks() {
    ReleaseAgedContexts(true);
    return standin::LiveHeapBlocks();
  }

  template <typename Function>
  void Take(Function& entry, const char* name) {
    entry = standin::ProcAs<Function>(GetProcAddress(dll_, name));
    ASSERT_NE(entry, nullptr) << name;
  }

 public:
  // A settings-API handle negotiated at version 21, or 0.
  DWORD EnableSettings(const char* printer) {
    const DWORD handle = exports_.enable(printer);
    if (handle == 0) return 0;
    open_settings_.push_back(handle);
    ApiVersionRecord record{sizeof(ApiVersionRecord), 21};
    return exports_.init(handle, &record) == 1 ? handle : 0;
  }
  void DisableSettings(DWORD handle) {
    std::erase(open_settings_, handle);
    EXPECT_EQ(exports_.disable(handle), 1);
  }
  void* OpenConstraint(const char* printer) {
    void* handle = exports_.get_exclusive(printer);
    if (handle != nullptr) open_constraint_.push_back(handle);
    return handle;
  }
  void FreeConstraint(void* handle) {
    std::erase(open_constraint_, handle);
    exports_.free_exclusive(handle);
  }

 protected:
  HMODULE dll_ = nullptr;
  HANDLE other_printer_ = nullptr;
  Exports exports_;
  std::vector<DWORD> open_settings_;
  std::vector<void*> open_constraint_;
};

// One API's handle as the cases below drive it.
struct Api {
  const char* what;
  std::function<Value(HandleLifetimeTest*, const char*)> open;  // 0 on failure
  std::function<void(HandleLifetimeTest*, Value)> close;
};

Api SettingsApi() {
  return {"settings API",
          [](HandleLifetimeTest* test, const char* printer) -> Value { return test->EnableSettings(printer); },
          [](HandleLifetimeTest* test, Value value) { test->DisableSettings(static_cast<DWORD>(value)); }};
}
Api ConstraintApi() {
  return {"constraint API",
          [](HandleLifetimeTest* test, const char* printer) {
            return reinterpret_cast<Value>(test->OpenConstraint(printer));
          },
          [](HandleLifetimeTest* test, Value value) { test->FreeConstraint(reinterpret_cast<void*>(value)); }};
}

// ---------------------------------------------------------------- a close under a call

// A call that asks the job-control plug-in is kept inside the DLL (the
// stand-in waits for a mutex the test holds) while the test's own thread
// closes the handle. The call ends as it would have without the close, on
// memory that is still there; every call after the close is refused.
TEST_F(HandleLifetimeTest, AHandleClosedWhileAnotherThreadIsInsideACallOnItGoesWhenTheCallEnds) {
  char buffer[4096] = {};
  int length = 0;
  struct Case {
    Api api;
    // A call that reaches the job-control plug-in.
    std::function<int(const Exports&, Value)> call;
    // A call after the close: refused.
    std::function<int(const Exports&, Value)> later;
  };
  const Case cases[] = {
      {SettingsApi(),
       [&](const Exports& e, Value h) { return e.get_devmode(static_cast<DWORD>(h), 2, buffer); },
       [&](const Exports& e, Value h) {
         // No last error is kept for a handle that is gone.
         return e.get_devmode(static_cast<DWORD>(h), 4, buffer) == -1 ? e.get_last_error(static_cast<DWORD>(h)) : 0;
       }},
      {ConstraintApi(),
       [&](const Exports& e, Value h) { return e.set_command_base(reinterpret_cast<void*>(h), kBase, &length); },
       [&](const Exports& e, Value h) {
         return e.get_command_base(reinterpret_cast<void*>(h), sizeof buffer, buffer, &length);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api.what);
    // What the call answers when nothing disturbs it.
    const Value undisturbed = c.api.open(this, kPrinter);
    ASSERT_NE(undisturbed, 0u);
    const int expected = c.call(exports_, undisturbed);
    ASSERT_NE(expected, -1);
    c.api.close(this, undisturbed);

    const Value value = c.api.open(this, kPrinter);
    ASSERT_NE(value, 0u);
    HANDLE hold = CreateMutexW(nullptr, TRUE, kHoldMutex);
    ASSERT_NE(hold, nullptr);
    standin_config::WriteText(tqdx_jobcontrol::kModuleName, u"HoldMutex", kHoldMutex);
    const DWORD opens = PluginCount(u"OpenCalls");
    int answer = -99;
    std::thread caller([&] { answer = c.call(exports_, value); });
    // The caller is inside once the plug-in counted its open.
    bool inside = false;
    for (int waited = 0; waited < 60000 && !inside; ++waited) {
      inside = PluginCount(u"OpenCalls") > opens;
      if (!inside) Sleep(1);
    }
    c.api.close(this, value);
    ReleaseMutex(hold);
    caller.join();
    CloseHandle(hold);
    ClearPluginRecord(u"HoldMutex");
    EXPECT_TRUE(inside);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(c.later(exports_, value), -1);
  }
}

// ---------------------------------------------------------------- values of closed handles

// A closed handle's value is refused for good, also once a new handle (of
// another printer) may sit where the closed one was; the new handle is not
// touched by a call through the old value and works itself.
TEST_F(HandleLifetimeTest, AClosedHandlesValueIsRefusedForeverAndNeverNamesANewHandle) {
  char buffer[4096] = {};
  struct Case {
    Api api;
    // A call on the handle, and what it answers for a value that names none.
    std::function<int(const Exports&, Value)> call;
    int refused;
    // Whether the call left its mark on the handle (null: nothing to see).
    std::function<bool(const Exports&, Value)> marked;
  };
  const Case cases[] = {
      {SettingsApi(), [&](const Exports& e, Value h) { return e.get_devmode(static_cast<DWORD>(h), 4, buffer); }, -1,
       nullptr},
      {ConstraintApi(),
       [](const Exports& e, Value h) {
         int length = 0;
         return e.set_command_base(reinterpret_cast<void*>(h), kBase, &length);
       },
       -1,
       [&](const Exports& e, Value h) {
         int length = 0;
         e.get_command_base(reinterpret_cast<void*>(h), sizeof buffer, buffer, &length);
         return length > 0;
       }},
  };
  constexpr int kRounds = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api.what);
    std::vector<Value> closed;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      const Value old_value = c.api.open(this, kPrinter);
      ASSERT_NE(old_value, 0u);
      c.api.close(this, old_value);
      closed.push_back(old_value);
      LetFreedBlocksBeReused();
      const Value fresh = c.api.open(this, kOtherPrinter);
      ASSERT_NE(fresh, 0u);
      for (Value stale : closed) {
        EXPECT_NE(fresh, stale);
        EXPECT_EQ(c.call(exports_, stale), c.refused) << "through a closed value";
      }
      if (c.marked) {
        EXPECT_FALSE(c.marked(exports_, fresh));
      }
      EXPECT_NE(c.call(exports_, fresh), c.refused);
      if (c.marked) {
        EXPECT_TRUE(c.marked(exports_, fresh));
      }
      c.api.close(this, fresh);
    }
  }
  // Values never handed out, of either API.
  for (const Value never : {Value{0}, Value{0xFFFFFFFFu}, Value{0x7654321u}}) {
    SCOPED_TRACE(never);
    for (const Case& c : cases) EXPECT_EQ(c.call(exports_, never), c.refused) << c.api.what;
  }
}

// ---------------------------------------------------------------- a long-lived program

// A handle gives back every block it took, its driver context's among
// them: a program that keeps the DLL loaded and opens and closes handles of
// either API again and again leaves the process heap with as many live
// blocks as after its first handles.
TEST_F(HandleLifetimeTest, HandlesOpenedAndClosedAgainAndAgainGiveBackEveryBlock) {
  const Api apis[] = {SettingsApi(), ConstraintApi()};
  for (const Api& api : apis) {
    SCOPED_TRACE(api.what);
    const auto open_and_close = [&] {
      const Value value = api.open(this, kPrinter);
      ASSERT_NE(value, 0u);
      api.close(this, value);
    };
    for (int i = 0; i < 2; ++i) open_and_close();
    ASSERT_FALSE(HasFatalFailure());
    const long settled = SettledHeapBlocks();
    for (int i = 0; i < 8; ++i) open_and_close();
    EXPECT_EQ(SettledHeapBlocks(), settled);
  }
}

// ---------------------------------------------------------------- unloading

// A program that unloads the DLL with handles of either API still open
// leaves nothing behind: the DLL closes them on its way out.
TEST_F(HandleLifetimeTest, UnloadingTheDllClosesTheHandlesOfBothApisLeftOpen) {
  const Api apis[] = {SettingsApi(), ConstraintApi()};
  for (const Api& api : apis) {
    SCOPED_TRACE(api.what);
    UnloadDll();
    const long before = SettledHeapBlocks();
    LoadDll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(api.open(this, kPrinter), 0u);
    ASSERT_NE(api.open(this, kOtherPrinter), 0u);
    UnloadDll(true);
    EXPECT_EQ(SettledHeapBlocks(), before);
    LoadDll();
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
}  // namespace tqdx::test

#endif
