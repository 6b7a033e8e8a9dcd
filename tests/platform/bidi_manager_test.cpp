// The contract of the bidirectional-manager stand-in that the driver relies
// on: its entry fills all eight slots, connections open by printer name as
// the scripted device says, gets deliver what fits and answer the entries
// delivered (or what the script makes them answer), scripted failures set
// the last errors the driver looks for and successes leave the last error
// alone, queries go with their connection, the address entry cuts and
// terminates, and the device-script text is refused line by line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bidi_manager_standin.h"
#include "code64/common/store/bidi_api.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"

namespace tqdx::test {
namespace {

constexpr char16_t kPrinter[] = u"Office\\Bidi";
constexpr char16_t kModulePath[] = u"C:\\Drivers\\qo4lnk64.dll";

class BidiManagerTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InstallModuleFile(HostPath(kModulePath));
    module_ = LoadLibraryW(kModulePath);
    ASSERT_NE(module_, nullptr) << standin::LastModuleLoadDiagnostic();
    auto initialize = standin::ProcAs<InitializeBidiApiFn>(GetProcAddress(module_, kBidiInitializeEntry));
    ASSERT_NE(initialize, nullptr);
    ASSERT_EQ(initialize(&table_), 1);
    EXPECT_EQ(initialize(nullptr), 0);
  }
  void TearDown() override {
    if (connection_ != nullptr) table_.close_printer(connection_);
    if (module_ != nullptr) FreeLibrary(module_);
    MachineRootTest::TearDown();
  }

  // Opens the scripted printer; the query with the given flags.
  HANDLE Open() {
    int32_t ok = 0;
    EXPECT_EQ(table_.open_printer(kPrinter, &connection_, &ok), 1);
    EXPECT_EQ(ok, 1);
    return connection_;
  }
  HANDLE Query(uint32_t flags = 0x2011C) {
    HANDLE query = nullptr;
    uintptr_t value = 1;
    EXPECT_EQ(table_.open_query(Open(), &query, flags, &value), 1);
    EXPECT_NE(query, nullptr);
    return query;
  }

  HMODULE module_ = nullptr;
  BidiApiTable table_{};
  HANDLE connection_ = nullptr;
};

TEST_F(BidiManagerTest, FillsEverySlot) {
  EXPECT_NE(table_.open_printer, nullptr);
  EXPECT_NE(table_.close_printer, nullptr);
  EXPECT_NE(table_.open_query, nullptr);
  EXPECT_NE(table_.open_class_query, nullptr);
  EXPECT_NE(table_.get_model_name, nullptr);
  EXPECT_NE(table_.unused, nullptr);
  EXPECT_NE(table_.get_item, nullptr);
  EXPECT_NE(table_.get_class_item, nullptr);
  EXPECT_NE(GetProcAddress(module_, kBidiAddressEntry), nullptr);
  EXPECT_EQ(ManagerCount(u"InitializeCalls"), 2u);
}

// A connection opens for a printer with a scripted device as its "Connect"
// says; each opened connection is counted until it is closed.
TEST_F(BidiManagerTest, ConnectionsFollowTheScript) {
  struct Row {
    const char* script;
    int32_t result;
    int32_t ok;
  };
  const Row rows[] = {{"model \"M\"", 1, 1}, {"fail no-ok", 1, 0}, {"fail connect", 0, 0}, {nullptr, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script != nullptr ? row.script : "no device");
    if (row.script != nullptr) {
      ScriptDevice(kPrinter, row.script);
    } else {
      ASSERT_TRUE(tqdx_bidi::RemoveScriptedDevice(kPrinter));
    }
    HANDLE connection = reinterpret_cast<HANDLE>(1);
    int32_t ok = 5;
    EXPECT_EQ(table_.open_printer(kPrinter, &connection, &ok), row.result);
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(ManagerCount(u"LiveConnections"), row.result != 0 ? 1u : 0u);
    EXPECT_EQ(connection != nullptr, row.result != 0);
    if (connection != nullptr) table_.close_printer(connection);
    EXPECT_EQ(ManagerCount(u"LiveConnections"), 0u);
  }
  EXPECT_EQ(ManagerRecord(u"LastPrinter"), "Office\\Bidi");
  table_.close_printer(reinterpret_cast<HANDLE>(0x42));  // not one it gave: ignored
  EXPECT_EQ(ManagerCount(u"LiveConnections"), 0u);
}

TEST_F(BidiManagerTest, ModelNameFitsOrFills) {
  ScriptDevice(kPrinter, "model \"TQDX 4500\"");
  WCHAR name[33];
  std::memset(name, 0xFF, sizeof(name));
  EXPECT_EQ(table_.get_model_name(Open(), 0, name, 33), 1);
  EXPECT_EQ(std::u16string(name), u"TQDX 4500");
  // A name that fills the buffer comes without its terminator.
  WCHAR small[4];
  std::memset(small, 0xFF, sizeof(small));
  EXPECT_EQ(table_.get_model_name(connection_, 0, small, 4), 1);
  EXPECT_EQ(std::u16string(small, 4), u"TQDX");
  // A manager whose inner calls failed leaves their error behind.
  ScriptDevice(kPrinter, "model \"TQDX 4500\"\nleave-error 102");
  SetLastError(0);
  EXPECT_EQ(table_.get_model_name(connection_, 0, name, 33), 1);
  EXPECT_EQ(GetLastError(), ERROR_SEM_IS_SET);
  ScriptDevice(kPrinter, "model \"TQDX 4500\"\nfail model-name");
  EXPECT_EQ(table_.get_model_name(connection_, 0, name, 33), 0);
  EXPECT_EQ(table_.get_model_name(reinterpret_cast<HANDLE>(0x42), 0, name, 33), 0);
}

// A scripted query failure answers 0 with the scripted last error (with
// ERROR_SEM_IS_SET the query is there all the same); without one it leaves
// the last error as it is, as every success does.
TEST_F(BidiManagerTest, QueryFailuresSetOnlyTheirOwnErrors) {
  struct Row {
    const char* script;
    int32_t result;
    DWORD error;  // 77: left as it was
    bool handle;
  };
  const Row rows[] = {
      {"", 1, 77, true},
      {"fail query error 102", 0, ERROR_SEM_IS_SET, true},
      {"fail query error 5", 0, ERROR_ACCESS_DENIED, false},
      {"fail query", 0, 77, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    ScriptDevice(kPrinter, row.script);
    HANDLE connection = Open();
    HANDLE query = nullptr;
    SetLastError(77);
    EXPECT_EQ(table_.open_query(connection, &query, 0x104, nullptr), row.result);
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(query != nullptr, row.handle);
    table_.close_printer(connection);
    connection_ = nullptr;
  }
  EXPECT_EQ(ManagerRecord(u"QueryFlags"), "0x104,0x104,0x104,0x104");

  ScriptDevice(kPrinter, "fail class-query error 102");
  HANDLE class_query = nullptr;
  SetLastError(0);
  EXPECT_EQ(table_.open_class_query(Open(), &class_query, 15, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_SEM_IS_SET);
  EXPECT_NE(class_query, nullptr);
}

// Size requests, deliveries that fit or are cut, a device that names more
// than it delivers, scripted answers and items that are not there.
TEST_F(BidiManagerTest, GetsDeliverWhatFits) {
  ScriptDevice(kPrinter,
               "tray 3 paper 23 type 1 attribute 0x4\n"
               "tray 4 paper 22\n"
               "two-colour 1\n"
               "claim 11 64\n"
               "memory 524288\n"
               "answer 90 255\n"
               "memory-type 2\n"
               "fail class-size error 5\n");
  HANDLE query = Query();
  struct Row {
    uint32_t code;
    uint32_t buffer_size;  // 0: a size request
    int32_t answer;
    uint32_t needed;
  };
  const Row rows[] = {
      {1, 0, 1, 8},      // size request
      {1, 8, 2, 8},      // two entries
      {1, 6, 1, 8},      // one whole entry fits
      {23, 64, 2, 8},    // the attribute words
      {11, 64, 1, 64},   // names 64 bytes, delivers 4
      {90, 64, 255, 1},  // the scripted answer
      {81, 64, 0, 0},    // not there
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "item " << row.code << " into " << row.buffer_size);
    std::vector<uint32_t> buffer(16, 0xCCCCCCCCu);
    uint32_t needed = 0xFFFF;
    SetLastError(77);
    const int32_t answer =
        table_.get_item(query, row.code, row.buffer_size != 0 ? buffer.data() : nullptr, row.buffer_size, &needed);
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(needed, row.needed);
    if (answer != 0) {
      EXPECT_EQ(GetLastError(), 77u) << "a success leaves the last error";
    }
  }
  std::vector<uint32_t> trays(4, 0xCCCCCCCCu);
  uint32_t needed = 0;
  table_.get_item(query, 1, trays.data(), 6, &needed);
  EXPECT_EQ(trays[0], 3u);
  EXPECT_EQ(trays[1] & 0xFFFF0000u, 0xCCCC0000u) << "nothing beyond the six bytes given";

  HANDLE class_query = nullptr;
  ASSERT_EQ(table_.open_class_query(connection_, &class_query, 15, 1), 1);
  SetLastError(0);
  EXPECT_EQ(table_.get_class_item(class_query, 15, 258, nullptr, 0, &needed), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(needed, 4u);
  uint32_t memory_type = 0;
  EXPECT_EQ(table_.get_class_item(class_query, 15, 258, &memory_type, 4, &needed), 1);
  EXPECT_EQ(memory_type, 2u);
  EXPECT_EQ(ManagerRecord(u"ItemsAsked"), "1,1,1,23,11,90,81,1,15.258,15.258");

  // The queries go with their connection.
  table_.close_printer(connection_);
  connection_ = nullptr;
  EXPECT_EQ(table_.get_item(query, 1, nullptr, 0, &needed), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(BidiManagerTest, AddressIsCutAndTerminated) {
  auto get_address = standin::ProcAs<GetWinPrinterAddressFn>(GetProcAddress(module_, kBidiAddressEntry));
  ASSERT_NE(get_address, nullptr);
  ScriptDevice(kPrinter, "address printer.example.com");
  char buffer[8];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(get_address("Office\\Bidi", 0, sizeof(buffer), buffer, 0), 1);
  EXPECT_STREQ(buffer, "printer");
  ScriptDevice(kPrinter, "model \"M\"");
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(get_address("Office\\Bidi", 0, sizeof(buffer), buffer, 0), 0);
  EXPECT_EQ(get_address("Nobody", 0, sizeof(buffer), buffer, 0), 0);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(8, 'x'));
}

// The script's statements become the items the driver asks for; a line the
// reader does not understand is refused with its number.
TEST_F(BidiManagerTest, ScriptsBecomeItems) {
  tqdx_bidi::DeviceScript device;
  std::string error;
  ASSERT_TRUE(
      tqdx_bidi::ParseDeviceScript("# office\n"
                                   "tray 3 paper 23\r\n"
                                   "tray 0x4 type 3 attribute 0x208\n"
                                   "media 100 \"Blue\" charset 2\n"
                                   "media 101 \"Green\"\n"
                                   "class-item 7 0a0B\n"
                                   "item 1 05000000\n",
                                   &device, &error))
      << error;
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(device.items[u"1"], (Bytes{5, 0, 0, 0})) << "a raw item wins";
  EXPECT_EQ(device.items[u"20"], (Bytes{23, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device.items[u"21"], (Bytes{0, 0, 0, 0, 3, 0, 0, 0}));
  EXPECT_EQ(device.items[u"23"], (Bytes{0, 0, 0, 0, 8, 2, 0, 0}));
  EXPECT_EQ(device.items[u"81"], (Bytes{100, 0, 0, 0, 101, 0, 0, 0}));
  EXPECT_EQ(device.items[u"82"], (Bytes{'B', 'l', 'u', 'e', 0, 'G', 'r', 'e', 'e', 'n', 0}));
  EXPECT_EQ(device.items[u"83"], (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device.items[u"15.7"], (Bytes{0x0A, 0x0B}));

  const char* refused[] = {
      "model",        "tray",         "tray 3 paper", "tray 3 colour 2",   "memory 12x",  "two-colour 256",
      "other plain",  "media 1 Blue", "item 1 0",     "fail query error",  "fail now",    "claim 1",
      "model \"open", "\"quoted\" 1", "unknown 1",    "memory 4294967296", "leave-error",
  };
  for (const char* line : refused) {
    EXPECT_FALSE(tqdx_bidi::ParseDeviceScript(std::string("model \"M\"\n") + line, &device, &error)) << line;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << line << ": " << error;
  }
}

}  // namespace
}  // namespace tqdx::test
