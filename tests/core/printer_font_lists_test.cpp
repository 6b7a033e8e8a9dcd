// The device-font, option-font and substitution lists in printer data: the
// first load from the compiled description, round trips, the pair values of
// the substitution tables, the change rule of full contexts, and stored
// lists whose sizes do not agree.
#include "code64/common/store/printer_font_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/core/font_list_store.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Font Printer";

// Two device fonts, one cartridge font and three substitution pairs. The counts the tests expect
// come from here: a font list of 3 (2 + 1) and a substitution table of 3.
constexpr char kDescription[] =
    "*OpenUI *ZKP_dmTTOption: FontTbl\n"
    "*ZKP_dmTTOption: IDList { DMTTOPTION_1 DMTTOPTION_2 }\n"
    "*TTFS x DMTTOPTION_2: IDList {\n"
    "  {\"Office Sans\" \"TQ Sans\"}\n"
    "  {\"Office Serif\" \"TQ Roman\"}\n"
    "  {\"Office Mono\" \"TQ Mono\"}\n"
    "}\n"
    "*CloseUI\n"
    "*DeviceFonts: IDList { {\"TQ Roman\" 1} {\"TQ Sans\" 2} }\n"
    "*FontCartridge: IDList { {\"TQ Script\" 101} }\n";

// Digits are ASCII, so widening each char is enough. Value names count from 1: prefix
// "TTFontTable" with n = 2 gives "TTFontTable2".
std::u16string Numbered(const char16_t* prefix, int n) {
  std::u16string name(prefix);
  for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
  return name;
}

// A 64-byte half: the name, NUL-padded.
std::vector<uint8_t> Half(const std::u16string& name) {
  // A name of 32 characters or more fills all 64 bytes and leaves no NUL; shorter ones end in
  // zeros. Comparing a stored value with a Half therefore checks the padding as well as the name.
  std::vector<uint8_t> half(kFontTableHalfBytes, 0);
  std::memcpy(half.data(), name.data(), std::min<size_t>(name.size() * 2, kFontTableHalfBytes));
  return half;
}

// Device-font records {id, name} as stored.
std::vector<uint8_t> FontRecords(int count, const std::u16string& prefix = u"Font") {
  // The id sits in the first byte and the name starts at byte 4, so record 0 is {1, "Font1"}. The
  // zero fill supplies the name's terminator. The name's length is not checked against the record,
  // so prefixes must stay short.
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kFontListRecordBytes, 0);
  for (int i = 0; i < count; ++i) {
    uint8_t* record = bytes.data() + static_cast<size_t>(i) * kFontListRecordBytes;
    record[0] = static_cast<uint8_t>(i + 1);
    const std::u16string name = Numbered(prefix.c_str(), i + 1);
    std::memcpy(record + 4, name.data(), name.size() * 2);
  }
  return bytes;
}

// A heap block of substitution pairs {face n, device n}, as a page hands it
// to the context.
void* PairBlock(int count, const char16_t* device_prefix = u"Device") {
  // A count of 0 still allocates one record, so the caller gets a real block to pass along with an
  // empty table. The tests never free a block after handing it over, and the zero fill terminates
  // both names of each pair.
  auto* block = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<size_t>(count > 0 ? count : 1) * kFontTableRecordBytes));
  for (int i = 0; i < count; ++i) {
    uint8_t* record = block + static_cast<size_t>(i) * kFontTableRecordBytes;
    const std::u16string face = Numbered(u"Face", i + 1);
    const std::u16string device = Numbered(device_prefix, i + 1);
    std::memcpy(record, face.data(), face.size() * 2);
    std::memcpy(record + kFontTableHalfBytes, device.data(), device.size() * 2);
  }
  return block;
}

// Gives each test its own printer and context. Tests change the context's lists through the
// library and the printer-data values through Store and Remove, then compare the two sides.
class PrinterFontListsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    // A names-only context given a working DEVMODE of its own (freed by the
    // context) and, where a test wants one, a compiled description.
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context_->devmode), context_);
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
  void TearDown() override {
    if (context_ != nullptr) {
      // Kept only as a key: after the context is destroyed the pointer is no longer dereferenced,
      // just used to ask whether lists are still registered under it.
      const void* owner = context_;
      // The fixture holds the image in image_ and frees it itself below, so the context has to let
      // go of it before it is destroyed.
      context_->description = nullptr;
      DestroyDriverContext(context_, kReleaseFree);
      EXPECT_EQ(CountFontLists(owner), 0) << "every list is freed with its context";
    }
    FreeCompiledImage(image_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // Parses the text, builds the image block and fixes it up; image_ and the context then share the
  // result. Call it at most once per test, because a second call would overwrite the only pointer
  // TearDown frees. A failed ASSERT here leaves this helper, not the calling test.
  void LoadDescription(const std::string& text = kDescription) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    unsigned char* block = BuildCompiledImage(state);
    ASSERT_NE(block, nullptr);
    image_ = FixUpDescription(block);
    context_->description = image_;
  }

  // Takes the bytes by value because SetPrinterDataW wants a non-const buffer; the caller's vector
  // stays untouched.
  void Store(const std::u16string& name, std::vector<uint8_t> bytes) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  void Remove(const std::u16string& name) { DeletePrinterDataW(printer_, const_cast<LPWSTR>(name.c_str())); }
  bool IsStored(const std::u16string& name) {
    DWORD type = 0;
    DWORD needed = 0;
    // Asking with no buffer makes an existing value answer that it needs more room, while a
    // missing one gives a different error. No data is copied.
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), &type, nullptr, 0, &needed) == ERROR_MORE_DATA;
  }
  // The first call learns the size, the second fetches the data. When the size stays 0 the result
  // is an empty vector, so use IsStored to ask whether a value exists.
  std::vector<uint8_t> Stored(const std::u16string& name) {
    DWORD type = 0;
    DWORD needed = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), &type, nullptr, 0, &needed);
    std::vector<uint8_t> bytes(needed);
    if (needed != 0) GetPrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()), &type, bytes.data(), needed, &needed);
    return bytes;
  }
  // Every printer-data value of the font lists, 1..8 of each pair name.
  std::vector<std::u16string> StoredFontValues() {
    // The order is fixed: the single values first, then each pair name with its numbers ascending.
    // Tests compare whole vectors against it, so reordering these loops breaks their expectations.
    // Pairs above 8 are not seen; the largest table written through this fixture has 5.
    std::vector<std::u16string> names;
    for (const char16_t* name : {u"DeviceFontNum", u"DeviceFont", u"OptionFontNum", u"OptionFont", u"FontTableNum",
                                 u"LastFontTableNum", u"DefFontTableNum"}) {
      if (IsStored(name)) names.push_back(name);
    }
    for (const char16_t* prefix : {u"TTFontTable", u"DevFontTable", u"TTFontDefTable", u"DevFontDefTable"}) {
      for (int i = 1; i <= 8; ++i) {
        if (IsStored(Numbered(prefix, i))) names.push_back(Numbered(prefix, i));
      }
    }
    return names;
  }

  int32_t Count(FontListKind kind) {
    int32_t count = 0;
    GetContextFontList(context_, kind, &count);
    return count;
  }
  // The index counts from 0 while the value names count from 1, so SubstitutePair(2, true) is the
  // name stored as DevFontTable3. The face is the first half of a record and the device font the
  // second.
  std::u16string SubstitutePair(int index, bool device) {
    int32_t count = 0;
    const uint8_t* pairs = GetContextFontList(context_, FontListKind::kSubstitution, &count);
    if (pairs == nullptr || index >= count) return u"<none>";
    const auto* name = reinterpret_cast<const char16_t*>(pairs + static_cast<size_t>(index) * kFontTableRecordBytes +
                                                         (device ? kFontTableHalfBytes : 0));
    return std::u16string(name);
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  CompiledDescription* image_ = nullptr;
};

TEST_F(PrinterFontListsTest, FirstLoadWritesTheDescriptionListsThenReadsPrinterData) {
  LoadDescription();
  ASSERT_EQ(LoadFontGroups(printer_, context_), 1);
  // No default-table value appears here: loading writes the working lists, and the default copy is
  // written by EnsureDefaultFontTable.
  EXPECT_EQ(StoredFontValues(),
            (std::vector<std::u16string>{u"DeviceFontNum", u"DeviceFont", u"OptionFontNum", u"OptionFont",
                                         u"FontTableNum", u"LastFontTableNum", u"TTFontTable1", u"TTFontTable2",
                                         u"TTFontTable3", u"DevFontTable1", u"DevFontTable2", u"DevFontTable3"}));
  // Counts are stored as two bytes, low byte first, so {2, 0} is 2.
  EXPECT_EQ(Stored(u"DeviceFontNum"), (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(Stored(u"DeviceFont").size(), 2 * kFontListRecordBytes);
  EXPECT_EQ(Stored(u"TTFontTable2"), Half(u"Office Serif"));
  EXPECT_EQ(Stored(u"LastFontTableNum"), (std::vector<uint8_t>{3, 0}));
  // Option fonts follow the device fonts in one numbering: indexes 0 and 1 are the two device
  // fonts, index 2 is the cartridge's "TQ Script".
  EXPECT_EQ(CountDeviceFonts(context_), 3);
  EXPECT_EQ(GetDeviceFontName(context_, 1), u"TQ Sans");
  EXPECT_EQ(GetDeviceFontName(context_, 2), u"TQ Script");
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Mono"), u"TQ Mono");

  // From now on the stored lists are the lists.
  Store(u"DeviceFont", FontRecords(2, u"Stored"));
  Store(u"DevFontTable3", Half(u"Stored Mono"));
  // Drops the lists in memory so that the next load has to fetch them again. The description is
  // still attached, so getting "Stored1" rather than "TQ Roman" shows that printer data wins.
  FreeFontTables(context_);
  ASSERT_EQ(LoadFontGroups(printer_, context_), 1);
  EXPECT_EQ(GetDeviceFontName(context_, 0), u"Stored1");
  EXPECT_EQ(FindFontSubstitute(context_, u"Office Mono"), u"Stored Mono");
}

// No description is loaded here. Having nothing to load, save or copy as a default counts as
// success, and not even a count of 0 may be written.
TEST_F(PrinterFontListsTest, AModelWithoutListsWritesNothing) {
  EXPECT_EQ(LoadFontGroups(printer_, context_), 1);
  EXPECT_TRUE(StoredFontValues().empty());
  EXPECT_EQ(CountDeviceFonts(context_), 0);
  EXPECT_EQ(Count(FontListKind::kSubstitution), 0);
  EXPECT_EQ(SaveFontTables(printer_, context_), 1);
  EXPECT_EQ(EnsureDefaultFontTable(printer_, context_), 1);
  EXPECT_TRUE(StoredFontValues().empty());
}

TEST_F(PrinterFontListsTest, StoredFontListSizesAreChecked) {
  LoadDescription();  // would be written if a count were missing
  struct Case {
    const char* what;
    std::vector<uint8_t> count;
    int records;
    size_t extra_bytes;
    int32_t result;
    int32_t loaded;
  };
  // The two mismatches are treated differently. Too few records shorten the list to the whole
  // records present: count 3 with two records and 30 odd bytes loads 2. More records than the
  // count refuse the list, as do counts below 1; {0xFE, 0xFF} is -2 as a signed 16-bit value.
  const Case cases[] = {
      {"count and records agree", {3, 0}, 3, 0, 1, 3},
      {"count above the records", {3, 0}, 2, 0, 1, 2},
      {"part of a record", {3, 0}, 2, 30, 1, 2},
      {"one-byte count", {1}, 1, 0, 1, 1},
      {"records beyond the count", {2, 0}, 3, 0, 0, 0},
      {"count of 0", {0, 0}, 1, 0, 0, 0},
      {"negative count", {0xFE, 0xFF}, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(u"DeviceFontNum", c.count);
    std::vector<uint8_t> records = FontRecords(c.records);
    records.resize(records.size() + c.extra_bytes, 0x41);
    Store(u"DeviceFont", records);
    // Lists are not freed between cases, so a refused load must also clear what the case before
    // left: "one-byte count" ends with 1 font, and the next case must bring that to 0.
    EXPECT_EQ(LoadDeviceFontGroup(printer_, context_), c.result);
    EXPECT_EQ(Count(FontListKind::kDeviceFonts), c.loaded);
    // The count item in the devmode must follow the number loaded, not the number stored: for a
    // stored 3 with two records it is 2.
    EXPECT_EQ(static_cast<int32_t>(GetItemValue(context_, items::tdmDeviceFontNum)), c.loaded);
    if (c.loaded > 0) {
      EXPECT_EQ(GetDeviceFontName(context_, c.loaded - 1), Numbered(u"Font", c.loaded));
    }
    EXPECT_EQ(Stored(u"DeviceFontNum"), c.count) << "a stored list is never replaced";
  }

  // A name that fills its 32 characters keeps a terminator.
  std::vector<uint8_t> records = FontRecords(1);
  const std::u16string full(32, u'F');
  // 32 characters of two bytes fill all 64 bytes of the name, leaving no room for a NUL. The
  // loaded name gives up its last character, hence 31 below.
  std::memcpy(records.data() + 4, full.data(), 64);
  Store(u"DeviceFontNum", {1, 0});
  Store(u"DeviceFont", records);
  ASSERT_EQ(LoadDeviceFontGroup(printer_, context_), 1);
  EXPECT_EQ(GetDeviceFontName(context_, 0), std::u16string(31, u'F'));

  // A count value of another size is no count: the description's list is
  // written in its place.
  Store(u"DeviceFontNum", {1, 0, 0, 0});
  ASSERT_EQ(LoadDeviceFontGroup(printer_, context_), 1);
  EXPECT_EQ(Stored(u"DeviceFontNum"), (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(GetDeviceFontName(context_, 0), u"TQ Roman");

  // Memory running out loads nothing and leaks nothing.
  FreeFontTables(context_);
  // Taken after the lists are freed, so the failed load must come back to exactly this number. The
  // stored list is valid at this point, which leaves the injected failure as the only reason for a
  // result of 0.
  const long blocks = standin::LiveHeapBlocks();
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(LoadDeviceFontGroup(printer_, context_), 0);
  EXPECT_EQ(Count(FontListKind::kDeviceFonts), 0);
  EXPECT_EQ(standin::LiveHeapBlocks(), blocks);
}

TEST_F(PrinterFontListsTest, ASubstitutionTableLoadsWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::vector<uint8_t> count;
    int pairs;                        // pairs stored
    std::u16string changed;           // a pair value stored differently
    std::vector<uint8_t> changed_to;  // empty: removed
    int32_t result;
    int32_t loaded;
  };
  // Unlike the font lists, a table is never shortened to what is there: count 4 with three pairs
  // loads none. A refused table and an empty one both load 0 pairs, and only the result tells them
  // apart. {0xFF, 0x7F} is 32767 and {0xFD, 0xFF} is -3. A half may be shorter than 64 bytes but
  // not longer.
  const Case cases[] = {
      {"every pair", {3, 0}, 3, u"", {}, 1, 3},
      {"empty table", {0, 0}, 3, u"", {}, 1, 0},
      {"missing half", {3, 0}, 3, u"DevFontTable2", {}, 0, 0},
      {"pair beyond the stored ones", {4, 0}, 3, u"", {}, 0, 0},
      {"largest count, three pairs stored", {0xFF, 0x7F}, 3, u"", {}, 0, 0},
      {"half longer than 64 bytes", {3, 0}, 3, u"TTFontTable3", std::vector<uint8_t>(70, 0x41), 0, 0},
      {"negative count", {0xFD, 0xFF}, 3, u"", {}, 0, 0},
      {"short half", {3, 0}, 3, u"TTFontTable1", {u'A', 0, u'b', 0}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slot 4 is cleared too, so the case with a count of 4 meets a pair that really is missing.
    for (int i = 1; i <= 4; ++i) {
      Remove(Numbered(u"TTFontTable", i));
      Remove(Numbered(u"DevFontTable", i));
    }
    for (int i = 1; i <= c.pairs; ++i) {
      Store(Numbered(u"TTFontTable", i), Half(Numbered(u"Face", i)));
      Store(Numbered(u"DevFontTable", i), Half(Numbered(u"Device", i)));
    }
    if (!c.changed.empty()) {
      if (c.changed_to.empty()) {
        Remove(c.changed);
      } else {
        Store(c.changed, c.changed_to);
      }
    }
    Store(u"FontTableNum", c.count);
    EXPECT_EQ(LoadFontTableGroup(printer_, context_), c.result);
    EXPECT_EQ(Count(FontListKind::kSubstitution), c.loaded);
    if (c.loaded > 0) {
      EXPECT_EQ(SubstitutePair(2, true), u"Device3");
    }
  }
  EXPECT_EQ(SubstitutePair(0, false), u"Ab");  // the short half of the last case

  // The pair reader names the error of the first pair it could not read
  // and stops there: a pair stored after a gap is not taken.
  std::vector<uint8_t> records(4 * kFontTableRecordBytes, 0xCC);
  EXPECT_EQ(ReadFontTableValues(printer_, records.data(), 4, 0), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(records[3 * kFontTableRecordBytes], 0);
  EXPECT_EQ(records[3 * kFontTableRecordBytes + kFontTableHalfBytes], 0);
  // One byte more than a half holds. The device half of the pair is valid, so the size alone
  // causes the error.
  Store(u"TTFontTable4", std::vector<uint8_t>(65, 0x41));
  Store(u"DevFontTable4", Half(u"x"));
  EXPECT_EQ(ReadFontTableValues(printer_, records.data(), 4, 0), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(ReadFontTableValues(printer_, nullptr, 4, 0), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Makes pair 4 whole again, so the missing device half of pair 2 is the only gap left.
  Store(u"TTFontTable4", Half(u"Face4"));
  Remove(u"DevFontTable2");
  records.assign(4 * kFontTableRecordBytes, 0xCC);
  EXPECT_EQ(ReadFontTableValues(printer_, records.data(), 4, 0), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(records.data() + kFontTableHalfBytes)), u"Device1");
  // Pair 2 is blank in both halves although its face is stored, and pairs 3 and 4 are blank
  // although they are complete.
  for (int pair = 1; pair < 4; ++pair) {
    EXPECT_EQ(records[pair * kFontTableRecordBytes], 0) << pair;
    EXPECT_EQ(records[pair * kFontTableRecordBytes + kFontTableHalfBytes], 0) << pair;
  }

  // A stored last count far beyond the pairs deletes the pairs there are
  // (a pair with one half left counts) and ends after them.
  Store(u"LastFontTableNum", {0xFF, 0x7F});
  EXPECT_EQ(DeleteFontTableValues(printer_), 1);
  for (int pair = 1; pair <= 4; ++pair) {
    EXPECT_FALSE(IsStored(Numbered(u"TTFontTable", pair))) << pair;
    EXPECT_FALSE(IsStored(Numbered(u"DevFontTable", pair))) << pair;
  }
}

TEST_F(PrinterFontListsTest, WritingAShorterTableDeletesTheOldPairs) {
  LoadDescription();
  ASSERT_EQ(EnsureDefaultFontTable(printer_, context_), 1);
  EXPECT_EQ(Stored(u"DefFontTableNum"), (std::vector<uint8_t>{3, 0}));
  EXPECT_EQ(Stored(u"DevFontDefTable1"), Half(u"TQ Sans"));

  // The context takes over the block. Five pairs are written first so that the table of three
  // leaves numbers 4 and 5 to clean up.
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 5, PairBlock(5)));
  ASSERT_EQ(WriteFontTableGroup(printer_, context_, 0), 1);
  EXPECT_TRUE(IsStored(u"DevFontTable5"));
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 3, PairBlock(3, u"Short")));
  ASSERT_EQ(WriteFontTableGroup(printer_, context_, 0), 1);
  EXPECT_EQ(Stored(u"FontTableNum"), (std::vector<uint8_t>{3, 0}));
  // The last count has to shrink along with the table, since DeleteFontTableValues works from it
  // when old pairs are removed.
  EXPECT_EQ(Stored(u"LastFontTableNum"), (std::vector<uint8_t>{3, 0}));
  EXPECT_EQ(Stored(u"DevFontTable3"), Half(u"Short3"));
  for (const char16_t* gone : {u"TTFontTable4", u"DevFontTable4", u"TTFontTable5", u"DevFontTable5"}) {
    EXPECT_FALSE(IsStored(gone)) << std::u16string(gone).size();
  }
  // The default pairs are not touched, and an existing default stays.
  Store(u"DevFontDefTable1", Half(u"Edited"));
  ASSERT_EQ(EnsureDefaultFontTable(printer_, context_), 1);
  EXPECT_EQ(Stored(u"DevFontDefTable1"), Half(u"Edited"));

  // Back to the default table.
  ASSERT_EQ(LoadDefaultFontTable(printer_, context_), 1);
  EXPECT_EQ(Count(FontListKind::kSubstitution), 3);
  // The default table comes from printer data, not from the description, so the edited name shows
  // up in the working table.
  EXPECT_EQ(SubstitutePair(0, true), u"Edited");
  EXPECT_EQ(SubstitutePair(2, false), u"Office Mono");

  // A table emptied by the page deletes every pair.
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 0, PairBlock(0)));
  ASSERT_EQ(WriteFontTableGroup(printer_, context_, 0), 1);
  // The count is stored as 0 rather than removed. A stored 0 is a table in its own right, so the
  // load below stays empty although the description offers three pairs.
  EXPECT_EQ(Stored(u"FontTableNum"), (std::vector<uint8_t>{0, 0}));
  EXPECT_FALSE(IsStored(u"TTFontTable1"));
  EXPECT_EQ(LoadFontTableGroup(printer_, context_), 1);
  EXPECT_EQ(Count(FontListKind::kSubstitution), 0);
}

TEST_F(PrinterFontListsTest, OnlyChangedListsOfAFullContextAreWritten) {
  LoadDescription();
  ASSERT_EQ(LoadFontGroups(printer_, context_), 1);
  // Taken after the load, so the lists just loaded are what later changes are measured against.
  SnapshotOriginalDevmode(context_);
  // StoredFontValues returns a finished vector, so deleting values while walking it is fine.
  auto remove_all = [this] {
    for (const std::u16string& name : StoredFontValues()) Remove(name);
  };

  // A names-only context writes its lists whether they changed or not.
  remove_all();
  EXPECT_EQ(SaveChangedFontGroups(printer_, context_), 1);
  // Six single values (the device and option counts and lists, the table count and the last count)
  // plus two halves for each of three pairs.
  EXPECT_EQ(StoredFontValues().size(), 12u);

  // The change rule belongs to full contexts; this context stands in for one.
  context_->state->kind = kContextFull;
  remove_all();
  // Printer data was emptied just before, so any value found afterwards would have been written by
  // this call. Writing nothing still returns 1.
  EXPECT_EQ(SaveChangedFontGroups(printer_, context_), 1);
  EXPECT_TRUE(StoredFontValues().empty());

  // The context takes over this block as well. Three fonts replace the description's two, so the
  // device list differs from the snapshot.
  void* fonts = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 3 * kFontListRecordBytes);
  std::vector<uint8_t> records = FontRecords(3);
  std::memcpy(fonts, records.data(), records.size());
  ASSERT_TRUE(SetContextFontList(context_, FontListKind::kDeviceFonts, 3, fonts));
  // Still three pairs, as in the snapshot, but with other names: a table counts as changed by its
  // contents, not only by its size.
  ASSERT_TRUE(SetFontSubstitutionTable(context_, 3, PairBlock(3, u"Other")));
  EXPECT_EQ(SaveChangedFontGroups(printer_, context_), 1);
  // The option-font values are absent because that list was not touched; each list is judged on
  // its own.
  EXPECT_EQ(StoredFontValues(),
            (std::vector<std::u16string>{u"DeviceFontNum", u"DeviceFont", u"FontTableNum", u"LastFontTableNum",
                                         u"TTFontTable1", u"TTFontTable2", u"TTFontTable3", u"DevFontTable1",
                                         u"DevFontTable2", u"DevFontTable3"}));
  EXPECT_EQ(Stored(u"DeviceFont"), records);
}

// Several processes write and read the substitution table at once: every
// table read back is one writer's whole table, never a count of one with the
// pairs of another.
TEST_F(PrinterFontListsTest, ConcurrentWritersNeverMixATable) {
  constexpr int kPeers = 4;
  constexpr int kRounds = 30;
  std::string printer;
  // Narrowing each character works because the printer name is plain ASCII. The name contains a
  // space, which is why it is quoted in the peer command.
  for (char16_t c : std::u16string(kPrinter)) printer.push_back(static_cast<char>(c));
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(tqdx::test::StartPeer("font-table-churn '" + printer + "' p" + std::to_string(i) + " " +
                                          std::to_string(kRounds)));
  }
  // All peers are started before the first wait, so their rounds can overlap. This test compares
  // no tables itself; a peer reports its outcome through the result, and 0 is the one accepted.
  for (int pid : peers) EXPECT_EQ(tqdx::test::WaitPeer(pid), 0);
}

}  // namespace
