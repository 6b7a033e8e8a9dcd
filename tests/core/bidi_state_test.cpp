// The bidirectional state: where a printer's state is read from and written
// to (the file section of a local printer that has the key, else printer
// data; a caller who may not write printer data), the decision whether the
// device must be asked again when the printing preferences open, the
// one-time takeover of the device's default trays, the two-colour state and
// the round trip of the device settings through "QV00C171.ini".
#include "code64/common/store/bidi_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/kernel/profile.h"
#include "printer_data.h"

namespace tqdx::test {
namespace {

constexpr char16_t kPrinter[] = u"Bidi Printer";
constexpr char16_t kNone[] = u"<none>";

// What the extension modules do with the two events of the state.
struct ModuleAnswers {
  int32_t query_answer = 0;  // written into event 17's record
  bool answer_query = false;
  uint32_t forced = 0;  // event 65's first word
  int query_events = 0;
  HWND query_window = nullptr;
};
ModuleAnswers g_modules;

int32_t AnswerStateEvents(DriverContext*, uint32_t code, void* argument, void*) {
  if (code == kEventDeviceQuery) {
    auto* record = static_cast<DeviceQueryEventRecord*>(argument);
    ++g_modules.query_events;
    g_modules.query_window = record->window;
    if (!g_modules.answer_query) return 0;
    record->answer = g_modules.query_answer;
    return 1;
  }
  if (code == kEventDeviceQueryForced && g_modules.forced != 0) {
    static_cast<uint32_t*>(argument)[0] = g_modules.forced;
    return 1;
  }
  return 0;
}

class BidiStateTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    g_modules = ModuleAnswers{};
    SetUpModelPrinter(kPrinter);
    WCHAR path[MAX_PATH] = {};
    ASSERT_NE(BuildDataRootPath(path, MAX_PATH, kBidiIniFileName, context_)[0], 0);
    state_file_ = path;
    settings_ini_ = GetSettingsIniPath(context_);
    language_ = GetContextLanguageCode(context_);
    // As printer initialisation leaves it.
    SetData(kBidiFlagValue, 0);
    SetData(kBidiExFlagValue, 0);
    std::u16string name(kPrinter);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(name.data(), &use_printer_, &defaults));
  }
  void TearDown() override {
    for (DriverContext* context : use_contexts_) DestroyDriverContext(context, kReleaseFree);
    if (use_printer_ != nullptr) ClosePrinter(use_printer_);
    ModelPrinterTest::TearDown();
  }

  // A context of the printer for an administrator (printer data writable)
  // or for a user (printer data read-only), local or reached as a client,
  // whose modules answer the state's events as the test says.
  DriverContext* Context(bool writable, bool client) {
    DriverContext* context = writable ? NewContext() : OpenModelContext(use_printer_);
    EXPECT_NE(context, nullptr);
    if (context == nullptr) return nullptr;
    if (!writable) use_contexts_.push_back(context);
    SetItemValue(context, items::tdmServerClientMode, client ? 1 : 0);
    context->state->extension_modules[0].event = AnswerStateEvents;
    return context;
  }

  void SetFileKey(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(kPrinter, key, value, state_file_.c_str()));
  }
  std::u16string FileKey(const char16_t* key) {
    WCHAR text[64] = {};
    GetPrivateProfileStringW(kPrinter, key, kNone, text, 64, state_file_.c_str());
    return text;
  }
  // The state's printer-data values, binary as the driver writes them.
  void SetData(const char16_t* name, DWORD value) { SetPrinterDataNumber(printer_, name, value, REG_BINARY); }
  std::optional<DWORD> Data(const char16_t* name) { return PrinterDataNumber(printer_, name); }
  void SetSwitch(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(language_.c_str(), key, value, settings_ini_.c_str()));
  }
  static uint32_t Value(DriverContext* context, ItemNumber item) {
    return static_cast<uint32_t>(GetItemValue(context, item));
  }

  std::u16string state_file_;
  std::u16string settings_ini_;
  std::u16string language_;
  HANDLE use_printer_ = nullptr;
  std::vector<DriverContext*> use_contexts_;
};

// Both switches read 1 unless their key in the UI language's section says
// otherwise; only exactly 1 is on.
TEST_F(BidiStateTest, SwitchesAreOnOnlyForOne) {
  struct Row {
    const char16_t* value;  // null: no key
    int32_t on;
  };
  const Row rows[] = {{nullptr, 1}, {u"1", 1}, {u"0", 0}, {u"2", 0}, {u"-1", 0}, {u"x", 0}};
  struct Switch {
    const char16_t* key;
    int32_t (*read)(DriverContext*);
  };
  const Switch switches[] = {{u"bIsBIDISupportForTQDX", IsBidiSupported},
                             {u"bIsBIDISupportForTQDXModel", IsBidiModelCheckOn}};
  for (const Switch& one : switches) {
    for (const Row& row : rows) {
      SetSwitch(one.key, row.value);
      EXPECT_EQ(one.read(context_), row.on)
          << std::string(one.key, one.key + std::char_traits<char16_t>::length(one.key)) << " = "
          << (row.value != nullptr ? std::string(row.value, row.value + std::char_traits<char16_t>::length(row.value))
                                   : "none");
      SetSwitch(one.key, nullptr);
    }
  }
}

// Where the takeover mark is read and written: a local printer whose file
// section has "BidiExFlag" keeps it there, every other printer in printer
// data; a caller who cannot keep a mark in printer data is told the trays
// were taken over, so that no takeover goes unrecorded.
TEST_F(BidiStateTest, TakeoverMarkFollowsTheStoreChoice) {
  struct Row {
    bool client;
    const char16_t* file;  // "BidiExFlag" of the file, null: no key
    DWORD data;            // printer data "BidiExFlag"
    bool writable;
    int32_t taken_over;  // IsBidiExFlagSet
    int32_t marked;      // MarkBidiExFlag's answer
    const char16_t* file_after;
    DWORD data_after;
  };
  const Row rows[] = {
      // local, no key: printer data
      {false, nullptr, 0, true, 0, 1, kNone, 1},
      {false, nullptr, 1, true, 1, 1, kNone, 1},
      {false, nullptr, 0, false, 1, 0, kNone, 0},
      // local with the key: the file, whatever printer data says
      {false, u"0", 1, true, 0, 1, u"1", 1},
      {false, u"1", 0, true, 1, 1, u"1", 0},
      {false, u"0", 0, false, 1, 1, u"1", 0},
      {false, u"1", 0, false, 1, 1, u"1", 0},
      // a client never reads or writes the file
      {true, u"1", 0, true, 0, 1, u"1", 1},
      {true, u"0", 1, true, 1, 1, u"0", 1},
      {true, nullptr, 0, false, 1, 0, kNone, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.client ? "client" : "local") << " file "
                                    << (row.file != nullptr ? char(row.file[0]) : '-') << " data " << row.data
                                    << (row.writable ? " writable" : " read-only"));
    SetFileKey(kBidiExFlagValue, row.file);
    SetData(kBidiExFlagValue, row.data);
    DriverContext* context = Context(row.writable, row.client);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(IsBidiExFlagSet(context), row.taken_over);
    EXPECT_EQ(MarkBidiExFlag(context), row.marked);
    EXPECT_EQ(FileKey(kBidiExFlagValue), row.file_after);
    EXPECT_EQ(Data(kBidiExFlagValue), row.data_after);
  }
}

// When the printing preferences open the device is asked (event 17) unless
// the state says its configuration is known: the file's "BidiFlag" for a
// local printer that has the key, else printer data, unless a module forces
// a new query (event 65). A known configuration sets tdmBiDirect by the
// switch and, from printer data, tdmBidiFunc.
TEST_F(BidiStateTest, DeviceIsAskedWhenTheStateDoesNotKnowIt) {
  struct Row {
    bool client;
    const char16_t* file;  // "BidiFlag" of the file
    DWORD data;            // printer data "BidiFlag"
    uint32_t forced;
    bool asked;
  };
  const Row rows[] = {
      {false, u"1", 0, 0, false},    {false, u"1", 0, 1, false},  // the file decides; 65 is not asked
      {false, u"0", 1, 0, true},                                  // "0" in the file asks despite printer data
      {false, nullptr, 1, 0, false}, {false, nullptr, 1, 7, true}, {false, nullptr, 0, 0, true},
      {true, u"1", 0, 0, true},      {true, u"0", 1, 0, false},  // a client reads printer data only
  };
  SetData(kBidiFuncValue, 0);
  ASSERT_EQ(WriteBidiFunc(printer_, 0x41), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.client ? "client" : "local") << " file "
                                    << (row.file != nullptr ? char(row.file[0]) : '-') << " data " << row.data
                                    << " forced " << row.forced);
    SetFileKey(kBidiFlagValue, row.file);
    SetData(kBidiFlagValue, row.data);
    g_modules = ModuleAnswers{};
    g_modules.answer_query = true;
    g_modules.query_answer = 1;
    g_modules.forced = row.forced;
    DriverContext* context = Context(true, row.client);
    ASSERT_NE(context, nullptr);
    SetBiDirectOff(context);
    SetBidiFunc(context, 0);
    const HWND window = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(EnsureDeviceConfiguration(context, window), 1);
    EXPECT_EQ(g_modules.query_events, row.asked ? 1 : 0);
    if (row.asked) {
      EXPECT_EQ(g_modules.query_window, window);
      EXPECT_EQ(GetBiDirect(context), 0);
    } else {
      EXPECT_EQ(GetBiDirect(context), 1);
      // The tray functions come from printer data only when it decided.
      EXPECT_EQ(GetBidiFunc(context), row.file == nullptr || row.client ? 0x41 : 0);
    }
  }
}

// The answer of a query asked through event 17 is the module's; without a
// module that takes the event nothing is asked and the answer is 0.
TEST_F(BidiStateTest, RequestAnswersWhatTheModuleAnswers) {
  DriverContext* context = Context(true, false);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(RequestDeviceQuery(context, nullptr), 0);
  EXPECT_EQ(EnsureDeviceConfiguration(context, nullptr), 0) << "unknown state, no module";
  g_modules.answer_query = true;
  g_modules.query_answer = 0;
  EXPECT_EQ(EnsureDeviceConfiguration(context, nullptr), 0) << "the query failed";
  g_modules.query_answer = 1;
  EXPECT_EQ(RequestDeviceQuery(context, nullptr), 1);
  EXPECT_EQ(IsDeviceQueryForced(context), 0);
  g_modules.forced = 0x80000000u;
  EXPECT_NE(IsDeviceQueryForced(context), 0);
}

// With the device query switched off nothing is asked and tdmBiDirect stays
// as it was.
TEST_F(BidiStateTest, SwitchedOffQueryChangesNothing) {
  SetSwitch(u"bIsBIDISupportForTQDX", u"0");
  g_modules.answer_query = true;
  DriverContext* context = Context(true, false);
  ASSERT_NE(context, nullptr);
  for (uint8_t bidirect : {0, 1}) {
    SetBiDirect(context, bidirect);
    EXPECT_EQ(EnsureDeviceConfiguration(context, nullptr), 1);
    EXPECT_EQ(GetBiDirect(context), bidirect);
  }
  EXPECT_EQ(g_modules.query_events, 0);
  SetSwitch(u"bIsBIDISupportForTQDX", u"1");
  SetFileKey(kBidiFlagValue, u"1");
  EXPECT_EQ(EnsureDeviceConfiguration(context, nullptr), 1);
  EXPECT_EQ(GetBiDirect(context), 1) << "known and switched on";
}

// The device's default trays go into the cover, back-cover, MP,
// reverse-cover and chapter tray settings once; the chapter tray is also
// kept in the printer's section of the settings ini.
TEST_F(BidiStateTest, DefaultTraysAreTakenOverOnce) {
  DriverContext* context = Context(true, false);
  ASSERT_NE(context, nullptr);
  // The feed unit with both its trays (2 and 3, tray values 3 and 2).
  SetItemValue(context, items::tdmSourceOptionType1Step, 1);
  SetItemValue(context, items::tdm1StepOptionNum, 2);
  auto reported = [&] {
    SetItemValue(context, items::tdmCoverDefTray, 3);
    SetItemValue(context, items::tdmMPDefTray, 2);
    SetItemValue(context, items::tdmReverseCoverDefTray, 4);
    SetItemValue(context, items::tdmChapterDefTray1, 2);
  };
  const ItemNumber taken[] = {items::tdmCoverInputTray, items::tdmBackCoverInputTray, items::tdmMPInputTray,
                              items::tdmReverseCoverInputTray, items::wdmChapterTray};
  for (ItemNumber item : taken) SetItemValue(context, item, 1);
  reported();
  ApplyDeviceDefaultTrays(context);
  EXPECT_EQ(Value(context, items::tdmCoverInputTray), 3u);
  EXPECT_EQ(Value(context, items::tdmBackCoverInputTray), 3u);
  EXPECT_EQ(Value(context, items::tdmMPInputTray), 2u);
  EXPECT_EQ(Value(context, items::tdmReverseCoverInputTray), 4u);
  EXPECT_EQ(Value(context, items::wdmChapterTray), 2u);
  WCHAR text[16] = {};
  GetPrivateProfileStringW(GetPrinterSectionName(context), u"wdmChapterTray", kNone, text, 16, settings_ini_.c_str());
  EXPECT_EQ(std::u16string(text), u"2");

  // Marked as taken over: nothing moves any more.
  ASSERT_EQ(MarkBidiExFlag(context), 1);
  for (ItemNumber item : taken) SetItemValue(context, item, 1);
  ApplyDeviceDefaultTrays(context);
  for (ItemNumber item : taken) EXPECT_EQ(Value(context, item), 1u) << item;

  // A tray the model does not have (262, none at all) or that the rules
  // exclude now (the feed unit's trays without the unit) is not taken.
  SetData(kBidiExFlagValue, 0);
  DriverContext* fresh = Context(true, false);
  ASSERT_NE(fresh, nullptr);
  SetItemValue(fresh, items::tdmSourceOptionType1Step, 0);
  for (ItemNumber item : taken) SetItemValue(fresh, item, 1);
  SetItemValue(fresh, items::tdmCoverDefTray, 262);
  SetItemValue(fresh, items::tdmMPDefTray, 3);
  SetItemValue(fresh, items::tdmReverseCoverDefTray, 0);
  SetItemValue(fresh, items::tdmChapterDefTray1, 2);
  ApplyDeviceDefaultTrays(fresh);
  for (ItemNumber item : taken) EXPECT_EQ(Value(fresh, item), 1u) << item;

  // A user whose mark could not be recorded gets no takeover either.
  SetData(kBidiExFlagValue, 0);
  DriverContext* user = Context(false, false);
  ASSERT_NE(user, nullptr);
  reported();
  ApplyDeviceDefaultTrays(user);
  EXPECT_NE(Value(user, items::tdmCoverInputTray), 3u);
}

// The two-colour state: into the file for a local printer whose file key is
// set, else into bit 0 of "BidiFuncData" (the other bits kept); no other
// item is taken.
TEST_F(BidiStateTest, TwoColourStateFollowsTheStoreChoice) {
  struct Row {
    bool client;
    const char16_t* file;
    const char16_t* file_after;
    DWORD data_after;
  };
  const Row rows[] = {
      {false, u"1", u"0", 0x7}, {false, u"0", u"0", 0x6}, {false, nullptr, kNone, 0x6}, {true, u"1", u"1", 0x6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.client ? "client" : "local") << " "
                                    << (row.file != nullptr ? char(row.file[0]) : '-'));
    SetFileKey(kBidiTwoColorKey, row.file);
    SetData(kBidiFuncDataValue, 0x7);
    DriverContext* context = Context(true, row.client);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(SetBidiFuncData(context, items::tdmBidiFuncDataTwoColorPrint, 0), 1);
    EXPECT_EQ(FileKey(kBidiTwoColorKey), row.file_after);
    EXPECT_EQ(Data(kBidiFuncDataValue), row.data_after);
  }
  DriverContext* context = Context(true, false);
  SetFileKey(kBidiTwoColorKey, nullptr);
  SetData(kBidiFuncDataValue, 0);
  EXPECT_EQ(SetBidiFuncData(context, items::tdmBidiFuncDataTwoColorPrint, 1), 1);
  EXPECT_EQ(Data(kBidiFuncDataValue), 1u);
  EXPECT_EQ(SetBidiFuncData(context, items::tdmBiDirect, 0), 0);
  EXPECT_EQ(Data(kBidiFuncDataValue), 1u);
  EXPECT_EQ(FileKey(kBidiTwoColorKey), kNone);
}

// A user who may not write printer data keeps the device's answers in the
// file: saved with the state keys, loaded back into another context,
// cleared, and loaded from a server's copy under another section name.
TEST_F(BidiStateTest, DeviceSettingsRoundTripThroughTheFile) {
  DriverContext* saved = Context(false, false);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(ProbeBidiPrinterData(saved), 0);
  SetItemValue(saved, items::tdmPrinterMemory, 512);
  SetItemValue(saved, items::tdmTrayField1, 1);
  SetBidiFunc(saved, 0x43);
  ASSERT_NE(SaveBidiIniData(saved), 0);
  EXPECT_EQ(FileKey(kBidiFlagValue), u"1");
  EXPECT_EQ(FileKey(kBidiFuncValue), u"67");
  EXPECT_EQ(FileKey(kBidiExFlagValue), u"1");
  EXPECT_EQ(FileKey(u"tdmPrinterMemory"), u"512");
  EXPECT_EQ(HasBidiIniFlag(saved), 1);
  EXPECT_EQ(IsBidiIniExFlagSet(saved), 1);

  DriverContext* loaded = Context(true, false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Value(loaded, items::tdmPrinterMemory), 0u);
  EXPECT_NE(LoadBidiIniData(loaded), 0);
  EXPECT_EQ(Value(loaded, items::tdmPrinterMemory), 512u);
  EXPECT_EQ(Value(loaded, items::tdmTrayField1), 1u);
  EXPECT_EQ(GetBidiFunc(loaded), 0x43);
  // Kept in the file, the state counts as taken over.
  EXPECT_EQ(IsBidiExFlagSet(loaded), 1);

  // A server's copy names the server's printer.
  const std::u16string server_copy = data_root_ + u"\\server_bidi.ini";
  ASSERT_TRUE(CopyFileW(state_file_.c_str(), server_copy.c_str(), FALSE));
  ClearBidiIniSection(saved);
  EXPECT_EQ(FileKey(kBidiFlagValue), kNone);
  EXPECT_EQ(HasBidiIniFlag(saved), 0);
  DriverContext* remote = Context(true, false);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(LoadBidiIniDataFromFile(remote, server_copy.c_str()), 1);
  EXPECT_EQ(Value(remote, items::tdmPrinterMemory), 512u);
  EXPECT_EQ(GetBidiFunc(remote), 0x43);
}

// The printer-data accessors read what they wrote; a value that cannot be
// read counts as clear and leaves the output alone.
TEST_F(BidiStateTest, PrinterDataAccessors) {
  EXPECT_EQ(WriteBidiFlag(printer_, 3), 1);
  EXPECT_EQ(IsBidiPrinterDataFlagSet(printer_), 1);
  EXPECT_EQ(WriteBidiExFlag(printer_, 2), 1);
  EXPECT_EQ(IsBidiPrinterDataExFlagSet(printer_), 0);
  EXPECT_EQ(WriteBidiFunc(printer_, 0x7F), 1);
  uint8_t func = 0;
  EXPECT_EQ(ReadBidiFunc(printer_, &func), 1);
  EXPECT_EQ(func, 0x7F);
  DWORD type = 0;
  DWORD needed = 0;
  GetPrinterDataW(printer_, const_cast<LPWSTR>(kBidiFuncValue), &type, nullptr, 0, &needed);
  EXPECT_EQ(needed, 1u) << "one byte";
  DWORD stored = 0;
  EXPECT_EQ(ReadBidiFlag(printer_, &stored), 1);
  EXPECT_EQ(stored, 3u);
  EXPECT_EQ(WriteBidiFlag(use_printer_, 0), 0) << "a user may not write printer data";
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(kBidiExFlagValue)), ERROR_SUCCESS);
  DWORD untouched = 9;
  EXPECT_EQ(ReadBidiExFlag(printer_, &untouched), 0);
  EXPECT_EQ(untouched, 9u);
  EXPECT_EQ(IsBidiPrinterDataExFlagSet(printer_), 0);
}

}  // namespace
}  // namespace tqdx::test
