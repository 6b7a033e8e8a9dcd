#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/base/file_lock.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/registry/registry.h"

namespace {

constexpr char16_t kLibraryPath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxres.DLL";
constexpr char16_t kFilterPath[] = u"C:\\Program Files\\TQDX\\Filter\\tqdxfilt.dll";
constexpr char kLibraryPathAnsi[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tqdxres.DLL";
constexpr char kFilterPathAnsi[] = "C:\\Program Files\\TQDX\\Filter\\tqdxfilt.dll";

class OutputLibraryTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
#if defined(TQDX_OUTPUT_LIBRARY_PATH) && defined(TQDX_FILTER_PLUGIN_PATH)
    Install(TQDX_OUTPUT_LIBRARY_PATH, kLibraryPath);
    Install(TQDX_FILTER_PLUGIN_PATH, kFilterPath);
#else
    GTEST_SKIP() << "the output-library stand-ins are not built";
#endif
    library_ = LoadLibraryW(kLibraryPath);
    ASSERT_NE(library_, nullptr) << standin::LastModuleLoadDiagnostic();
    start_doc_ex_ = Export<PFN_DrvSplStartDoc>(library_, "DrvSplStartDocEx");
    start_doc_ = Export<PFN_DrvSplStartDoc>(library_, "DrvSplStartDoc");
    write_ = Export<PFN_DrvSplWritePrinter>(library_, "DrvSplWritePrinter");
    start_page_ = Export<PFN_DrvSplChannelCall>(library_, "DrvSplStartPage");
    end_page_ = Export<PFN_DrvSplChannelCall>(library_, "DrvSplEndPage");
    end_doc_ = Export<PFN_DrvSplChannelCall>(library_, "DrvSplEndDoc");
    close_ = Export<PFN_DrvSplChannelCall>(library_, "DrvSplClose");
    for (void* function : {reinterpret_cast<void*>(start_doc_ex_), reinterpret_cast<void*>(start_doc_),
                           reinterpret_cast<void*>(write_), reinterpret_cast<void*>(start_page_),
                           reinterpret_cast<void*>(end_page_), reinterpret_cast<void*>(end_doc_),
                           reinterpret_cast<void*>(close_)}) {
      ASSERT_NE(function, nullptr);
    }
  }
  void TearDown() override {
    if (library_ != nullptr) FreeLibrary(library_);
    MachineRootTest::TearDown();
  }

  void Install(const char* built, const std::u16string& windows_path) {
    std::filesystem::path host = HostPath(windows_path);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(built, host);
  }

  template <typename Function>
  static Function Export(HMODULE module, const char* name) {
    return standin::ProcAs<Function>(GetProcAddress(module, name));
  }

  std::string ReadJobFile(const std::u16string& windows_path) {
    std::string content;
    EXPECT_TRUE(standin::ReadWholeFile(HostPath(windows_path), content)) << standin::Utf16ToUtf8(windows_path);
    return content;
  }

  static void SetSetting(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TQDX StandIn\\tqdxres", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  BOOL WriteAll(HANDLE channel, const std::string& bytes, DWORD* written) {
    return write_(channel, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), written);
  }

  HMODULE library_ = nullptr;
  PFN_DrvSplStartDoc start_doc_ex_ = nullptr;
  PFN_DrvSplStartDoc start_doc_ = nullptr;
  PFN_DrvSplWritePrinter write_ = nullptr;
  PFN_DrvSplChannelCall start_page_ = nullptr;
  PFN_DrvSplChannelCall end_page_ = nullptr;
  PFN_DrvSplChannelCall end_doc_ = nullptr;
  PFN_DrvSplChannelCall close_ = nullptr;
};

// Binary bytes of every value, longer than one piece of the graphics DLL.
std::string JobBytes(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

TEST_F(OutputLibraryTest, DocumentSequenceWritesExactlyTheBytesGiven) {
  int printer = 0;
  HANDLE channel = start_doc_ex_(&printer, 7);
  ASSERT_NE(channel, nullptr);
  const std::string pieces[] = {JobBytes(4096, 1), std::string(), JobBytes(3, 2), JobBytes(10000, 3)};
  std::string expected;
  EXPECT_TRUE(start_page_(channel));
  for (const std::string& piece : pieces) {
    DWORD written = 12345;
    ASSERT_TRUE(WriteAll(channel, piece, &written));
    EXPECT_EQ(written, piece.size());
    expected += piece;
  }
  EXPECT_TRUE(end_page_(channel));
  EXPECT_TRUE(start_page_(channel));
  EXPECT_TRUE(end_page_(channel));
  EXPECT_TRUE(end_doc_(channel));
  DWORD written = 1;
  EXPECT_FALSE(WriteAll(channel, "late", &written));  // the document has ended
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(close_(channel));

  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job7.prn"), expected);
  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job7.log"),
            "StartDocEx job=7\r\nStartPage\r\nWrite 4096\r\nWrite 0\r\nWrite 3\r\nWrite 10000\r\nEndPage\r\n"
            "StartPage\r\nEndPage\r\nEndDoc\r\nWrite 4 after the end of the document\r\nClose\r\n");

  // A later job of the same id replaces the files; DrvSplStartDoc does the
  // same as the Ex form.
  channel = start_doc_(&printer, 7);
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(WriteAll(channel, "second", nullptr));
  EXPECT_TRUE(close_(channel));  // closing ends the document too
  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job7.prn"), "second");
  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job7.log"), "StartDoc job=7\r\nWrite 6\r\nClose\r\n");

  // A closed or foreign channel is refused.
  for (HANDLE stale : {channel, static_cast<HANDLE>(&printer), static_cast<HANDLE>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(WriteAll(stale, "x", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(start_page_(stale));
    EXPECT_FALSE(close_(stale));
  }
}

TEST_F(OutputLibraryTest, FolderAndWriteLimitComeFromTheSettings) {
  const std::u16string folder = u"C:\\Spool Out\\Jobs\\";
  SetSetting(u"OutputFolder", REG_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  const DWORD limit = 10;
  SetSetting(u"WriteLimit", REG_DWORD, &limit, sizeof(limit));

  HANDLE channel = start_doc_ex_(nullptr, 4000000000u);
  ASSERT_NE(channel, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(WriteAll(channel, "123456", &written));
  EXPECT_EQ(written, 6u);
  ASSERT_TRUE(WriteAll(channel, "789ABC", &written));  // a short write
  EXPECT_EQ(written, 4u);
  SetLastError(0);
  EXPECT_FALSE(WriteAll(channel, "D", &written));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(write_(channel, nullptr, 1, &written));
  EXPECT_TRUE(end_doc_(channel));
  EXPECT_TRUE(close_(channel));
  EXPECT_EQ(ReadJobFile(u"C:\\Spool Out\\Jobs\\job4000000000.prn"), "123456789A");
  EXPECT_EQ(ReadJobFile(u"C:\\Spool Out\\Jobs\\job4000000000.log"),
            "StartDocEx job=4000000000\r\nWrite 6\r\nWrite 6 took 4\r\nWrite 1 refused: the job is full\r\n"
            "EndDoc\r\nClose\r\n");

  // A folder that cannot be made fails the start of the document.
  std::filesystem::create_directories(HostPath(u"C:\\Blocked"));
  std::ofstream(HostPath(u"C:\\Blocked\\file")) << "x";
  const std::u16string blocked = u"C:\\Blocked\\file\\below";
  SetSetting(u"OutputFolder", REG_SZ, blocked.c_str(), static_cast<DWORD>((blocked.size() + 1) * sizeof(char16_t)));
  EXPECT_EQ(start_doc_ex_(nullptr, 1), nullptr);
}

TEST_F(OutputLibraryTest, FilterTableIsPackedAndPassesTheJobOn) {
  HMODULE filter = LoadLibraryW(kFilterPath);
  ASSERT_NE(filter, nullptr) << standin::LastModuleLoadDiagnostic();
  auto get = Export<PFN_ITQDXGetInterface>(filter, "ITQDXGetInterface");
  auto dispose = Export<PFN_ITQDXDisposeInterface>(filter, "ITQDXDisposeInterface");
  ASSERT_NE(get, nullptr);
  ASSERT_NE(dispose, nullptr);
  FilterInterface* table = reinterpret_cast<FilterInterface*>(1);
  EXPECT_FALSE(get(255, &table));
  EXPECT_EQ(table, nullptr);
  ASSERT_TRUE(get(256, &table));
  ASSERT_NE(table, nullptr);

  // Read the table as the graphics DLL lays it out: a 32-bit word, then
  // seven pointers at 4-byte steps of 8 bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(table);
  DWORD word = 0;
  std::memcpy(&word, bytes, sizeof(word));
  EXPECT_EQ(word, 256u);
  auto slot = [&](int index) {
    void (*pointer)() = nullptr;
    std::memcpy(&pointer, bytes + 4 + 8 * index, sizeof(pointer));
    EXPECT_NE(pointer, nullptr) << "slot " << index;
    return pointer;
  };
  auto open = reinterpret_cast<BOOL (*)(HANDLE*, char**)>(slot(0));
  auto close = reinterpret_cast<BOOL (*)(HANDLE)>(slot(1));
  auto start_document = reinterpret_cast<BOOL (*)(HANDLE, HANDLE, DWORD)>(slot(2));
  auto end_document = reinterpret_cast<BOOL (*)(HANDLE)>(slot(3));
  auto start_page = reinterpret_cast<BOOL (*)(HANDLE)>(slot(4));
  auto end_page = reinterpret_cast<BOOL (*)(HANDLE)>(slot(5));
  auto write = reinterpret_cast<BOOL (*)(HANDLE, const void*, DWORD, DWORD*)>(slot(6));

  char filter_name[sizeof(kFilterPathAnsi)];
  char library_name[sizeof(kLibraryPathAnsi)];
  std::memcpy(filter_name, kFilterPathAnsi, sizeof(filter_name));
  std::memcpy(library_name, kLibraryPathAnsi, sizeof(library_name));
  char* names[] = {filter_name, library_name, nullptr};
  HANDLE channel = nullptr;
  ASSERT_TRUE(open(&channel, names));
  ASSERT_NE(channel, nullptr);
  int printer = 0;
  ASSERT_TRUE(start_document(channel, &printer, 9));
  ASSERT_TRUE(start_page(channel));
  const std::string job = JobBytes(5000, 9);
  DWORD written = 0;
  ASSERT_TRUE(write(channel, job.data(), static_cast<DWORD>(job.size()), &written));
  EXPECT_EQ(written, job.size());
  ASSERT_TRUE(end_page(channel));
  ASSERT_TRUE(end_document(channel));
  ASSERT_TRUE(close(channel));
  EXPECT_TRUE(dispose(table));
  EXPECT_FALSE(close(channel));

  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job9.prn"), job);
  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job9.filter.log"),
            "Open output library\r\nStartDoc job=9\r\nStartPage\r\nWrite 5000\r\nEndPage\r\nEndDoc\r\nClose\r\n");
  EXPECT_EQ(ReadJobFile(u"C:\\TQDXJobs\\job9.log"),
            "StartDocEx job=9\r\nStartPage\r\nWrite 5000\r\nEndPage\r\nEndDoc\r\nClose\r\n");

  // Without a library after the filter, or with one that does not load,
  // the open slot fails.
  char missing_name[] = "C:\\nowhere\\tqdxres.DLL";
  char* alone[] = {filter_name, nullptr};
  char* broken[] = {filter_name, missing_name, nullptr};
  for (char** chain : {alone, broken}) {
    channel = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(open(&channel, chain));
    EXPECT_EQ(channel, nullptr);
  }
  EXPECT_TRUE(FreeLibrary(filter));
}

}  // namespace
