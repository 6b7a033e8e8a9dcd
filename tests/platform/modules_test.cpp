#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/modules/jobcontrol/job_control.h"
#include "platform/registry/registry.h"

namespace {

using Observer = void (*)(DWORD reason, HINSTANCE instance);

struct ObservedCall {
  DWORD reason;
  HINSTANCE instance;
};
std::vector<ObservedCall> g_observed;
void Observe(DWORD reason, HINSTANCE instance) { g_observed.push_back({reason, instance}); }

intptr_t BuiltinProbe() { return 42; }
intptr_t BuiltinOrdinal() { return 7; }

std::u16string FileName(HMODULE module) {
  char16_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(buffer, n < MAX_PATH ? n : 0);
}

class ModulesTest : public tqdx::test::MachineRootTest {
 protected:
  static constexpr const char16_t* kSystemCopy = u"C:\\Windows\\System32\\TESTMOD.DLL";

  void SetUp() override {
    MachineRootTest::SetUp();
    g_observed.clear();
    Install(kSystemCopy);
  }

  void Install(const std::u16string& windows_path) {
    std::filesystem::path host = HostPath(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(TQDX_TEST_MODULE_PATH, host);
  }

  void WriteFile(const std::u16string& windows_path, const std::string& content) {
    std::ofstream(HostPath(windows_path), std::ios::binary) << content;
  }

  template <typename T>
  static T* Variable(HMODULE module, const char* name) {
    return reinterpret_cast<T*>(GetProcAddress(module, name));
  }
};

TEST_F(ModulesTest, LoadsByBareNameOrPathWithOneCountedRecord) {
  HMODULE bare = LoadLibraryW(u"testmod");
  ASSERT_NE(bare, nullptr) << standin::LastModuleLoadDiagnostic();
  int* attaches = Variable<int>(bare, "TestModuleAttachCount");
  int* detaches = Variable<int>(bare, "TestModuleDetachCount");
  ASSERT_NE(attaches, nullptr);
  ASSERT_NE(detaches, nullptr);
  EXPECT_EQ(*attaches, 1);
  EXPECT_EQ(*Variable<HINSTANCE>(bare, "TestModuleInstance"), reinterpret_cast<HINSTANCE>(bare));
  // The module asked the loader for its own name from its DllMain.
  EXPECT_EQ(std::u16string(Variable<char16_t>(bare, "TestModuleFileName")), u"C:\\Windows\\System32\\TESTMOD.DLL");

  for (const char16_t* alias : {u"TestMod.dll", u"c:/windows/system32/testmod.dll",
                                u"C:\\Windows\\system32\\TESTMOD.DLL", u"C:\\Windows\\..\\Windows\\System32\\testmod"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(alias));
    EXPECT_EQ(LoadLibraryW(alias), bare);
    EXPECT_EQ(GetModuleHandleW(alias), bare);
  }
  EXPECT_EQ(*attaches, 1);
  EXPECT_EQ(FileName(bare), u"C:\\Windows\\System32\\TESTMOD.DLL");

  // Five references: the last FreeLibrary runs the detach, then unloads.
  auto set_observer = standin::ProcAs<void (*)(Observer)>(GetProcAddress(bare, "TestModuleSetObserver"));
  ASSERT_NE(set_observer, nullptr);
  set_observer(Observe);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(FreeLibrary(bare));
  EXPECT_EQ(*detaches, 0);
  EXPECT_TRUE(g_observed.empty());
  ASSERT_TRUE(FreeLibrary(bare));
  ASSERT_EQ(g_observed.size(), 1u);
  EXPECT_EQ(g_observed[0].reason, DLL_PROCESS_DETACH);
  EXPECT_EQ(g_observed[0].instance, reinterpret_cast<HINSTANCE>(bare));

  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(bare));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(bare, "TestModuleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // A new load is a fresh instance of the module.
  HMODULE again = LoadLibraryW(u"TESTMOD.DLL");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*Variable<int>(again, "TestModuleAttachCount"), 1);
  EXPECT_EQ(*Variable<int>(again, "TestModuleDetachCount"), 0);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModulesTest, CopiesAtOtherPathsAreOtherModules) {
  const std::u16string driver_path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxtest.dll";
  Install(driver_path);
  HMODULE system = LoadLibraryW(u"testmod");
  HMODULE driver = LoadLibraryExW(driver_path.c_str(), nullptr, 0);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(driver, nullptr);
  EXPECT_NE(system, driver);
  EXPECT_EQ(FileName(driver), driver_path);
  EXPECT_EQ(GetModuleHandleW(u"tqdxtest"), driver);
  EXPECT_EQ(*Variable<int>(driver, "TestModuleAttachCount"), 1);
  // Not on the search path by bare name.
  EXPECT_TRUE(FreeLibrary(driver));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"tqdxtest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(system));
}

TEST_F(ModulesTest, WindowsDirectoryIsSearchedAfterTheSystemDirectory) {
  Install(u"C:\\Windows\\winonly.dll");
  HMODULE module = LoadLibraryW(u"WINONLY");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FileName(module), u"C:\\Windows\\winonly.dll");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModulesTest, ExportsByNameAndOrdinal) {
  HMODULE module = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(module, nullptr);
  auto add = standin::ProcAs<int (*)(int, int)>(GetProcAddress(module, "TestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  auto multiply = standin::ProcAs<int (*)(int, int)>(GetProcAddress(module, MAKEINTRESOURCEA(7)));
  ASSERT_NE(multiply, nullptr);
  EXPECT_EQ(multiply(4, 5), 20);

  struct Missing {
    LPCSTR name;
    const char* what;
  };
  for (const Missing& missing : {Missing{"TestModuleNothing", "unknown name"},
                                 Missing{"testmoduleadd", "names are case-sensitive"},
                                 Missing{"CreateMutexW", "a symbol of a library the module uses"},
                                 Missing{"malloc", "a symbol of the C library"},
                                 Missing{MAKEINTRESOURCEA(8), "unknown ordinal"},
                                 Missing{MAKEINTRESOURCEA(9), "ordinal of a missing name"},
                                 Missing{MAKEINTRESOURCEA(0), "ordinal 0"}}) {
    SCOPED_TRACE(missing.what);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, missing.name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModulesTest, LoadFailuresReportTheirCause) {
  WriteFile(u"C:\\Windows\\System32\\notelf.dll", "MZ\x90\0 this is not a loadable object");
  WriteFile(u"C:\\Windows\\System32\\broken.dll", std::string("\x7f" "ELF\x02\x01\x01", 7) + "truncated");
  WriteFile(u"C:\\Windows\\System32\\empty.dll", "");
  std::filesystem::create_directories(HostPath(u"C:\\Windows\\System32\\folder.dll"));

  struct Case {
    const char16_t* name;
    DWORD error;
  };
  for (const Case& c : {Case{u"nothere.dll", ERROR_MOD_NOT_FOUND},
                        Case{u"C:\\Windows\\System32\\nothere.dll", ERROR_MOD_NOT_FOUND},
                        Case{u"D:\\lib\\testmod.dll", ERROR_MOD_NOT_FOUND},
                        Case{u"folder.dll", ERROR_MOD_NOT_FOUND},
                        Case{u"notelf", ERROR_BAD_EXE_FORMAT},
                        Case{u"broken.dll", ERROR_BAD_EXE_FORMAT},
                        Case{u"empty.dll", ERROR_BAD_EXE_FORMAT},
                        Case{u"", ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(c.name));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A host path names a file inside the machine root, never the host file.
  std::u16string host_style = standin::Utf8ToUtf16(std::string(TQDX_TEST_MODULE_PATH));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(host_style.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryExW(u"testmod", nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

TEST_F(ModulesTest, RefusedAttachUnloadsTheModule) {
  setenv("TQDX_TEST_MODULE_FAIL_ATTACH", "1", 1);
  SetLastError(0);
  HMODULE refused = LoadLibraryW(u"testmod");
  unsetenv("TQDX_TEST_MODULE_FAIL_ATTACH");
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(GetModuleHandleW(u"testmod"), nullptr);

  HMODULE module = LoadLibraryW(u"testmod");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(*Variable<int>(module, "TestModuleAttachCount"), 1);
  EXPECT_EQ(*Variable<int>(module, "TestModuleDetachCount"), 0);
  EXPECT_TRUE(FreeLibrary(module));
}

// A data-file load of a shared object is refused (opening it would run it);
// resource_modules_test covers data loads.
TEST_F(ModulesTest, UnresolvedLoadsSkipDllMainUntilAPlainLoad) {
  HMODULE data = LoadLibraryExW(u"testmod", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(standin::ModuleLoadFlags(data), DONT_RESOLVE_DLL_REFERENCES);
  EXPECT_EQ(standin::ModuleHostPath(data), HostPath(kSystemCopy));
  int* attaches = Variable<int>(data, "TestModuleAttachCount");
  ASSERT_NE(attaches, nullptr);
  EXPECT_EQ(*attaches, 0);
  EXPECT_EQ(LoadLibraryExW(u"testmod", nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE), data);
  EXPECT_EQ(*attaches, 0);
  EXPECT_EQ(LoadLibraryW(u"testmod"), data);
  EXPECT_EQ(*attaches, 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(GetModuleHandleW(u"testmod"), nullptr);
}

TEST_F(ModulesTest, BuiltinModulesNeedNoFile) {
  HMODULE registered = standin::RegisterBuiltinModule(
      u"standintest", {{"Probe", reinterpret_cast<FARPROC>(&BuiltinProbe)},
                       {"#3", reinterpret_cast<FARPROC>(&BuiltinOrdinal)}});
  ASSERT_NE(registered, nullptr);
  for (const char16_t* name : {u"standintest", u"STANDINTEST.DLL", u"C:\\Windows\\System32\\standintest.dll",
                               u"c:\\windows\\system32\\StandInTest"}) {
    SCOPED_TRACE(standin::Utf16ToUtf8(name));
    EXPECT_EQ(LoadLibraryW(name), registered);
    EXPECT_EQ(GetModuleHandleW(name), registered);
  }
  EXPECT_EQ(FileName(registered), u"C:\\Windows\\system32\\standintest.dll");
  FARPROC probe = GetProcAddress(registered, "Probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 42);
  FARPROC by_ordinal = GetProcAddress(registered, MAKEINTRESOURCEA(3));
  ASSERT_NE(by_ordinal, nullptr);
  EXPECT_EQ(by_ordinal(), 7);
  EXPECT_EQ(GetProcAddress(registered, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // Only the system directory holds it.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\Program Files\\standintest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Built-in modules stay resident whatever the count.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(FreeLibrary(registered));
  EXPECT_EQ(GetModuleHandleW(u"standintest"), registered);
}

TEST_F(ModulesTest, ModuleFileNameOfImageAndShortBuffers) {
  EXPECT_EQ(FileName(nullptr), u"C:\\Windows\\system32\\spoolsv.exe");
  EXPECT_EQ(FileName(GetModuleHandleW(nullptr)), u"C:\\Windows\\system32\\spoolsv.exe");
  standin::SetProcessImagePath(u"C:\\Windows\\explorer.exe");
  EXPECT_EQ(FileName(nullptr), u"C:\\Windows\\explorer.exe");

  const std::u16string image = u"C:\\Windows\\explorer.exe";
  char16_t buffer[64];
  // Exactly long enough, one short, and tiny.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(image.size() + 1)), image.size());
  EXPECT_EQ(std::u16string(buffer), image);
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(image.size())), image.size());
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), image.substr(0, image.size() - 1));
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 1), 1u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], 0);
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // A handle the loader did not give out.
  int not_a_module = 0;
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module), buffer, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // The platform reset restores the default image.
  standin::ResetPlatformState();
  EXPECT_EQ(FileName(nullptr), u"C:\\Windows\\system32\\spoolsv.exe");
}

// The job-control plug-in stand-in keeps the contract the graphics DLL
// relies on: sizes asked with no buffer, short buffers refused with the
// size, missing values, connections and transform handles checked, and
// every table given back.
TEST_F(ModulesTest, JobControlStandInKeepsItsContract) {
  namespace jc = tqdx_jobcontrol;
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  const auto built = std::filesystem::path(exe).parent_path().parent_path() / "lib" / "OVRJC64.so";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "the job-control plug-in is not built";
  const std::u16string windows_path = u"C:\\Plugins\\OVRJC64.DLL";
  std::filesystem::create_directories(std::filesystem::path(HostPath(windows_path)).parent_path());
  std::filesystem::copy_file(built, HostPath(windows_path));
  HMODULE module = LoadLibraryW(windows_path.c_str());
  ASSERT_NE(module, nullptr) << standin::LastModuleLoadDiagnostic();
  auto get = standin::ProcAs<JobControlGetInterface>(GetProcAddress(module, "JCGetInterface"));
  auto dispose = standin::ProcAs<JobControlDisposeInterface>(GetProcAddress(module, "JCDisposeInterface"));
  ASSERT_TRUE(get && dispose);

  void* granted = nullptr;
  void* service = nullptr;
  void* other = &granted;
  ASSERT_EQ(get(kJobControlVersion, &granted), 0u);
  ASSERT_EQ(get(kJobTransformVersion, &service), 0u);
  EXPECT_EQ(get(999, &other), kJobValueTooSmall);
  EXPECT_EQ(other, nullptr);
  const auto* table = static_cast<const JobControlInterface*>(granted);
  const auto* transform = static_cast<const JobTransformInterface*>(service);

  HANDLE connection = nullptr;
  ASSERT_EQ(table->open(u"Office", &connection), 0u);
  const std::u16string ann = u"Ann";
  EXPECT_EQ(table->set_value(connection, 2, 1, ann.c_str(), 8), 0u);
  DWORD needed = 0;
  char16_t text[8] = {};
  EXPECT_EQ(table->get_value(connection, 2, 1, nullptr, 0, &needed), 0u);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(table->get_value(connection, 2, 1, text, 6, &needed), kJobValueTooSmall);
  EXPECT_EQ(needed, 8u);
  EXPECT_EQ(std::u16string(text), u"");
  EXPECT_EQ(table->get_value(connection, 2, 112, text, 8, &needed), 0u);  // a request number reads text too
  EXPECT_EQ(std::u16string(text), u"Ann");
  DWORD flags = 0;
  EXPECT_EQ(table->query_item(connection, 2, &flags), 0u);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(table->get_value(connection, 3, 1, nullptr, 0, &needed), kJobNoValue);
  EXPECT_EQ(table->query_item(connection, 3, &flags), 0u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(table->get_value(connection, 99, 1, nullptr, 0, &needed), kJobValueTooSmall);
  const DWORD language = 0x411;
  DWORD number = 0;
  EXPECT_EQ(table->set_value(connection, 258, 4, &language, 4), 0u);
  EXPECT_EQ(table->get_value(connection, 258, 4, &number, 4, &needed), 0u);
  EXPECT_EQ(number, 0x411u);
  // Values belong to the connection's printer: another printer reads only
  // the values set for every printer, and a printer's deleted value does
  // not fall back to those.
  HKEY all = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, jc::kValuesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &all, nullptr),
            ERROR_SUCCESS);
  const std::u16string everyone = u"All";
  ASSERT_EQ(RegSetValueExW(all, u"2", 0, REG_SZ, reinterpret_cast<const BYTE*>(everyone.c_str()), 8), ERROR_SUCCESS);
  RegCloseKey(all);
  HANDLE other_printer = nullptr;
  ASSERT_EQ(table->open(u"Front Desk", &other_printer), 0u);
  EXPECT_EQ(table->get_value(other_printer, 2, 1, text, 8, &needed), 0u);
  EXPECT_EQ(std::u16string(text), u"All");
  EXPECT_EQ(table->get_value(connection, 2, 1, text, 8, &needed), 0u);
  EXPECT_EQ(std::u16string(text), u"Ann");
  EXPECT_EQ(table->delete_value(connection, 2), 0u);
  EXPECT_EQ(table->query_item(connection, 2, &flags), 0u);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(table->query_item(other_printer, 2, &flags), 0u);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(table->close(other_printer), 0u);
  EXPECT_EQ(table->close(connection), 0u);
  EXPECT_EQ(table->close(connection), ERROR_INVALID_HANDLE);
  EXPECT_EQ(table->get_value(connection, 2, 1, nullptr, 0, &needed), ERROR_INVALID_HANDLE);

  // The transform service: modes checked, the secure mode only with its
  // texts, sizes as for values.
  HANDLE handle = nullptr;
  EXPECT_EQ(transform->open(3, &handle), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(transform->open(2, &handle), 0u);
  const std::string input = "Pa55word";
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  uint8_t output[16] = {};
  DWORD length = 0;
  EXPECT_EQ(transform->transform(handle, bytes, 8, output, sizeof(output), &length), ERROR_INVALID_FUNCTION);
  const char16_t* const texts[2] = {u"alice", u"key1"};
  EXPECT_EQ(transform->set_parameter(handle, kTransformAuthenticationTexts, texts, sizeof(texts)), 0u);
  EXPECT_EQ(transform->transform(handle, bytes, 8, nullptr, 0, &length), 0u);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(transform->transform(handle, bytes, 8, output, 7, &length), kJobValueTooSmall);
  EXPECT_EQ(transform->transform(handle, bytes, 8, output, 8, &length), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(output), length),
            jc::TransformBytes(2, input, jc::SecureShift(u"alice", u"key1")));
  EXPECT_EQ(transform->close(handle), 0u);
  EXPECT_EQ(transform->transform(handle, bytes, 8, nullptr, 0, &length), ERROR_INVALID_HANDLE);

  EXPECT_EQ(dispose(&flags), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(dispose(granted), 0u);
  EXPECT_EQ(dispose(service), 0u);
  EXPECT_EQ(FreeLibrary(module), TRUE);
}

}  // namespace
