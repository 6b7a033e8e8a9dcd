// A small loadable module for the module-loading tests: its DllMain counts
// attach and detach calls, reports them to an observer the test sets and
// asks the loader for its own file name while the loader runs it; it exports
// one function by name and one by ordinal.
#include <cstdlib>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

using Observer = void (*)(DWORD reason, HINSTANCE instance);

#define TEST_MODULE_VISIBLE __attribute__((visibility("default")))

extern "C" {
TEST_MODULE_VISIBLE int TestModuleAttachCount = 0;
TEST_MODULE_VISIBLE int TestModuleDetachCount = 0;
TEST_MODULE_VISIBLE HINSTANCE TestModuleInstance = nullptr;
TEST_MODULE_VISIBLE char16_t TestModuleFileName[MAX_PATH] = {};
// Declared first so that the constant table gets external C linkage.
TEST_MODULE_VISIBLE extern const StandInOrdinal StandInOrdinals[];
}

namespace {
Observer g_observer = nullptr;
}

TEST_MODULE_EXPORT void TestModuleSetObserver(Observer observer) { g_observer = observer; }

TEST_MODULE_EXPORT int TestModuleAdd(int a, int b) { return a + b; }

TEST_MODULE_EXPORT int TestModuleMultiply(int a, int b) { return a * b; }

// Ordinal 7 names an export; ordinal 9 names a symbol the module lacks.
const StandInOrdinal StandInOrdinals[] = {
    {7, "TestModuleMultiply"},
    {9, "TestModuleMissing"},
    {0, nullptr},
};

TEST_MODULE_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (g_observer != nullptr) g_observer(reason, instance);
  if (reason == DLL_PROCESS_ATTACH) {
    ++TestModuleAttachCount;
    TestModuleInstance = instance;
    DisableThreadLibraryCalls(instance);
    GetModuleFileNameW(instance, TestModuleFileName, MAX_PATH);
    // Lets a test see a refused attach.
    const char* fail = std::getenv("TQDX_TEST_MODULE_FAIL_ATTACH");
    if (fail != nullptr && *fail == '1') return FALSE;
  } else if (reason == DLL_PROCESS_DETACH) {
    ++TestModuleDetachCount;
  }
  return TRUE;
}
