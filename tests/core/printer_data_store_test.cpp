// The printer-data store: the table of stored values against the item
// dictionary, the value codec to printer data and to ini text for every
// field shape, refused and repaired stored values, grouped values with their
// legacy names, and the load and save passes by class and mode.
#include "code64/common/store/printer_data_store.h"

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/ini_buffer.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/base/text.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Store Printer";
// Handed to the profile read as its default, so a missing key comes back as this marker and an
// empty value as an empty string; tests can tell "not written" from "written empty".
constexpr char16_t kMissing[] = u"<missing>";

// What one printer data name holds. A name that isn't stored leaves bytes empty and status other
// than ERROR_SUCCESS, so tests look at status before they trust type and bytes.
struct StoredValue {
  DWORD status = ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::vector<uint8_t> bytes;
};

// Each test gets its own printer, context, zeroed working DEVMODE and ini paths. The helpers reach
// a value on three sides: in the DEVMODE field (Field, Value, Text), in printer data (Stored,
// Store) and in an ini (IniText, WriteIni). Tests set one side, run the store's code and look at
// another.
class PrinterDataStoreTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(kPrinter);
    ASSERT_NE(printer_, nullptr);
    // A names-only context given a working DEVMODE of its own; the context
    // frees it at release.
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(context_, nullptr);
    // Zeroed memory gives items a known start, which tests with exact group numbers count on: two
    // lock bits set must give 0x21 and nothing more. The header is written only after this, into
    // the same block.
    context_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    ASSERT_NE(context_->devmode, nullptr);
    WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context_->devmode), context_);
    ini_ = GetSettingsIniPath(context_);
    // The ini codec does nothing, yet answers 1, for a path without a drive letter, so without
    // this check a bad path would show up later as puzzling missing keys. The size test comes
    // first to keep ini_[1] in range.
    ASSERT_EQ(ini_.size() > 2 && ini_[1] == u':', true) << "settings ini is not drive-qualified";
    // The installation creates the data root; the settings ini lies in it.
    CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr);
    // The printer's name is the ini section that IniText, WriteIni and LoadSection work in, so an
    // empty name would make all three miss.
    section_ = GetPrinterName(context_);
    ASSERT_FALSE(section_.empty());
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp ended it early, hence the null checks. The
    // context goes first because it was created on the printer handle, which must still be open
    // while the context is released.
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  ItemDescriptor* Item(ItemNumber item) {
    ItemDescriptor* descriptor = FindItem(context_, item);
    // ASSERT can't be used in a function that returns a value, so an unknown item is recorded as a
    // failure and null is still returned to the caller.
    EXPECT_NE(descriptor, nullptr) << item;
    return descriptor;
  }
  uint8_t* Field(ItemNumber item) { return GetItemFieldAddress(context_, Item(item)); }
  uint32_t Size(ItemNumber item) { return FieldSizeOf(Item(item)->size_type); }
  // The cast puts signed items into the same unsigned form as the expected values: -2 reads as
  // 0xFFFFFFFE and is compared with static_cast<uint32_t>(-2).
  uint32_t Value(ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context_, item)); }
  void Set(ItemNumber item, uint32_t value) { SetItemValue(context_, item, value); }
  std::u16string Text(ItemNumber item) {
    // Size counts bytes while the buffer counts wide characters, so this holds an 8-bit text that
    // fills its field without a terminator, plus one zero. For wide text it is about twice what is
    // needed.
    std::vector<WCHAR> text(Size(item) + 1, 0);
    GetItemText(context_, Item(item), text.data());
    return text.data();
  }
  void SetText(ItemNumber item, const char16_t* text) { SetItemText(context_, Item(item), text); }

  // Asks twice: first with no buffer to learn the size and type, then with a buffer of just that
  // size. The name needs a const_cast because the API takes a non-const string, here and in the
  // other printer data calls.
  StoredValue Stored(const char16_t* name) {
    StoredValue value;
    DWORD needed = 0;
    value.status = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, nullptr, 0, &needed);
    // ERROR_MORE_DATA is the normal answer to the size query for a value with data. Any other
    // failure, such as a name that isn't stored, is returned at once with no bytes.
    if (value.status != ERROR_MORE_DATA && value.status != ERROR_SUCCESS) return value;
    value.bytes.resize(needed);
    value.status =
        GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, value.bytes.data(), needed, &needed);
    return value;
  }
  bool IsStored(const char16_t* name) { return Stored(name).status == ERROR_SUCCESS; }
  void Store(const char16_t* name, DWORD type, std::vector<uint8_t> bytes) {
    // A failed ASSERT returns from this helper only, so the calling test records the failure and
    // goes on.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  std::u16string IniText(const char16_t* key, const std::u16string& file) {
    WCHAR text[600] = {};
    GetPrivateProfileStringW(section_.c_str(), key, kMissing, text, 600, file.c_str());
    return text;
  }
  std::u16string IniText(const char16_t* key) { return IniText(key, ini_); }
  void WriteIni(const char16_t* key, const char16_t* value, const std::u16string& file) {
    // A null value removes the key from the section. The case tables use this to express a missing
    // key, and it also clears what an earlier case left behind.
    ASSERT_TRUE(WritePrivateProfileStringW(section_.c_str(), key, value, file.c_str()));
  }
  void WriteIni(const char16_t* key, const char16_t* value) { WriteIni(key, value, ini_); }

  // Loads a whole ini file and answers its printer section's pointer.
  const char* LoadSection(const std::u16string& file) {
    // Frees the buffer of the previous load first, so the section pointer from an earlier call
    // must not be used any more. On the first call text_ is still null.
    FreeIniBuffer(text_);
    text_ = LoadIniBuffer(file.c_str());
    return text_ != nullptr ? FindIniSection(section_.c_str(), text_) : nullptr;
  }
  void FreeLoadedIni() {
    FreeIniBuffer(text_);
    // Cleared so that a later LoadSection doesn't free the same buffer a second time.
    text_ = nullptr;
  }

  // The chapter module's answer to the per-item events of its passes: the
  // chapter items are kept in the settings ini, all others left out.
  static int32_t ChapterModuleEvent(DriverContext* /*context*/, uint32_t event, void* argument, void* /*data*/) {
    // Answers only the two events that ask where an item is kept, one for load and one for save.
    // Other events get 0 and leave the record untouched.
    if (event != kEventLoadFieldChoice && event != kEventSaveFieldChoice) return 0;
    auto* record = static_cast<PrinterDataFieldEventRecord*>(argument);
    const auto item = static_cast<ItemNumber>(record->descriptor->item);
    // The range test relies on the chapter items having consecutive numbers from wdmChapterNum to
    // wdmChapterUseTray8. An item numbered inside that range would be kept in the ini as well.
    record->answer = item >= items::wdmChapterNum && item <= items::wdmChapterUseTray8 ? kFieldAnswerRebind
                                                                                      : kFieldAnswerLeave;
    return 1;
  }
  void InstallChapterModule() {
    ASSERT_NE(context_->state->extension_modules, nullptr);
    // Replaces only the event handler in the module's slot of this context, so another test's
    // context is not affected.
    context_->state->extension_modules[kModuleCoversAndChapters].event = ChapterModuleEvent;
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
  std::u16string ini_;
  std::u16string section_;
  char* text_ = nullptr;
};

// ---------------------------------------------------------------- the table

TEST_F(PrinterDataStoreTest, StoredValueTableAgreesWithTheDictionary) {
  // The check runs both ways: first each stored dictionary item must find its row, then each row
  // must fit the dictionary items it names. One direction alone would miss either an item without
  // a row or a row without an item.
  int32_t count = 0;
  const PrinterDataValue* table = GetPrinterDataValueTable(&count);
  ASSERT_GT(count, 0);

  // Every stored key of the dictionary has its row, with the same medium,
  // section and stored size.
  const ItemTable* items = GetTemplateItemTable();
  for (int16_t i = 0; i < items->count; ++i) {
    const ItemDescriptor& entry = items->rows[i];
    // Items without a key or without a medium are not stored under a name of their own, so no row
    // is looked up for them.
    if (entry.key == nullptr || entry.medium == kMediumNone) continue;
    const auto item = static_cast<ItemNumber>(entry.item);
    const PrinterDataValue* row = FindPrinterDataValue(entry.key);
    ASSERT_NE(row, nullptr) << item;
    // A row spans a range of items, so an item has to lie within it and need not be its first.
    EXPECT_TRUE(item >= row->first_item && item <= row->last_item) << item;
    EXPECT_EQ(row->medium, entry.medium) << item;
    // A null section and an empty one count as the same, as either side may leave it out.
    EXPECT_EQ(std::u16string(row->section ? row->section : u""), std::u16string(entry.group ? entry.group : u""))
        << item;
    if (row->medium == kMediumPrinterData && row->kind == StoredValueKind::kItem) {
      EXPECT_EQ(SectionOf(entry.size_type), 2u) << item;
      // A single bit is stored as a four-byte number whatever the size of the field it sits in.
      // Other items are stored at their field's size, so a two-byte item has a stored size of 2.
      const uint32_t bytes = IsBitType(TypeCodeOf(entry.size_type)) ? 4 : FieldSizeOf(entry.size_type);
      EXPECT_EQ(row->stored_size, bytes) << item;
    }
  }

  for (int32_t i = 0; i < count; ++i) {
    const PrinterDataValue& row = table[i];
    if (i > 0) {
      // Equal first items are allowed, which lets a group's row stand beside the row of its first
      // member.
      EXPECT_LE(table[i - 1].first_item, row.first_item) << "item order";
    }
    const ItemDescriptor* first = FindItem(nullptr, row.first_item);
    ASSERT_NE(first, nullptr);
    // Only "Logging" is a REG_DWORD value.
    EXPECT_EQ(row.registry_type == REG_DWORD, std::u16string(row.name) == u"Logging");
    // Rows other than groups carry their first item's own key as name. Group rows have a name of
    // their own and go on to the checks below.
    if (row.kind != StoredValueKind::kGroup) {
      ASSERT_NE(first->key, nullptr) << row.first_item;
      EXPECT_EQ(std::u16string(first->key), std::u16string(row.name));
      continue;
    }
    // A group value is the whole field its members share, coded with an
    // integer type of the field's size.
    const uint32_t type_bytes = row.group_type == kTypeUnsigned8 ? 1 : row.group_type == kTypeUnsigned16 ? 2 : 4;
    // A size mismatch here would make the group value cover too little of the field or reach into
    // the next one.
    EXPECT_EQ(FieldSizeOf(first->size_type), type_bytes) << row.first_item;
    if (row.medium == kMediumPrinterData) {
      EXPECT_EQ(row.stored_size, type_bytes);
    }
    for (uint32_t item = row.first_item; item <= row.last_item; ++item) {
      const ItemDescriptor* member = FindItem(nullptr, static_cast<ItemNumber>(item));
      ASSERT_NE(member, nullptr);
      // Sharing offset and section and being bits is what lets one integer stand for all members
      // at once: loading or storing that integer moves them together.
      EXPECT_EQ(member->offset, first->offset) << item;
      EXPECT_EQ(SectionOf(member->size_type), SectionOf(first->size_type)) << item;
      EXPECT_TRUE(IsBitType(TypeCodeOf(member->size_type))) << item;
    }
  }
}

// ---------------------------------------------------------------- printer data

struct PrinterDataCase {
  // One field shape: what is set in the DEVMODE and the exact type and bytes that must then be in
  // printer data. Numbers are stored low byte first, so 0xBEEF becomes EF BE.
  const char* name;
  ItemNumber item;
  uint32_t value;
  const char16_t* text;  // text items
  DWORD registry_type;
  std::vector<uint8_t> stored;
};

TEST_F(PrinterDataStoreTest, PrinterDataRoundTripForEveryFieldShape) {
  // Text is stored as the whole 17-byte field: five letters followed by twelve zero bytes.
  std::vector<uint8_t> upper(17, 0);
  std::memcpy(upper.data(), "Upper", 5);
  const PrinterDataCase cases[] = {
      {"u8", items::tdmServerLogCode, 200, nullptr, REG_BINARY, {200}},
      {"u16", items::tdmTray1Paper, 0xBEEF, nullptr, REG_BINARY, {0xEF, 0xBE}},
      {"u32 above 2^31", items::tdmPrinterMemory, 0xFFFFFFF0u, nullptr, REG_BINARY, {0xF0, 0xFF, 0xFF, 0xFF}},
      {"i16 negative", items::tdmCoverDefTray, static_cast<uint32_t>(-2), nullptr, REG_BINARY, {0xFE, 0xFF}},
      {"u32 as REG_DWORD", items::tdmLogging, 7, nullptr, REG_DWORD, {7, 0, 0, 0}},
      {"bit 4 set", items::tdmSourceOptionTypeLCT1, 1, nullptr, REG_BINARY, {1, 0, 0, 0}},
      {"bit 28 cleared", items::tdmTrayField28, 0, nullptr, REG_BINARY, {0, 0, 0, 0}},
      {"8-bit text", items::wdmPrintPostTray1Name, 0, u"Upper", REG_BINARY, upper},
  };
  for (const PrinterDataCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    // Bit items need their own preparation, because a wrong write or read could disturb the other
    // bits of the field without changing the item's own value.
    const bool bit = IsBitType(TypeCodeOf(descriptor->size_type));
    // A bit shares its field: its neighbours start opposite to it.
    if (bit) std::memset(Field(c.item), c.value != 0 ? 0x00 : 0xFF, Size(c.item));
    if (c.text != nullptr) {
      SetText(c.item, c.text);
    } else {
      Set(c.item, c.value);
    }
    ASSERT_EQ(WriteFieldToPrinterData(printer_, context_, descriptor), 1);
    // Read through the API and not through the store's own reader, so an error made alike by
    // writer and reader would still be seen.
    StoredValue stored = Stored(descriptor->key);
    EXPECT_EQ(stored.type, c.registry_type);
    EXPECT_EQ(stored.bytes, c.stored);

    // Taken after the write and before the field is spoiled; for a bit item it is the picture the
    // whole field must return to, neighbours included.
    std::vector<uint8_t> before(Field(c.item), Field(c.item) + Size(c.item));
    // Spoils the field so that a read which does nothing is noticed. Plain fields get 0x5A
    // throughout; a bit field gets its neighbours' earlier pattern back, and the next line turns
    // the bit itself to the opposite of the expected value.
    std::memset(Field(c.item), bit ? (c.value != 0 ? 0x00 : 0xFF) : 0x5A, Size(c.item));
    if (bit) Set(c.item, !c.value);
    ASSERT_EQ(ReadFieldFromPrinterData(printer_, context_, descriptor, kLoadPassNormal, nullptr), 1);
    if (c.text != nullptr) {
      EXPECT_EQ(Text(c.item), std::u16string(c.text));
    } else {
      EXPECT_EQ(Value(c.item), c.value);
    }
    if (bit) {
      // Equality of the whole field shows that the read changed the one bit and left its
      // neighbours alone.
      EXPECT_EQ(std::vector<uint8_t>(Field(c.item), Field(c.item) + Size(c.item)), before);
    }
  }
}

// One stored value and whether the reader takes it. For a refused value field_after stays empty,
// since the field is then compared with its filler bytes.
struct RefusalCase {
  const char* name;
  ItemNumber item;
  DWORD type;
  std::vector<uint8_t> bytes;
  bool accepted;
  std::vector<uint8_t> field_after;  // when accepted
};

TEST_F(PrinterDataStoreTest, WrongSizesAndTypesAreRefusedOrRepaired) {
  // Seventeen letters fill the text field to its last byte with no terminator, and that is still
  // accepted. Eighteen are refused and not cut.
  std::vector<uint8_t> seventeen(17, 'A');
  // The expected field for a two-byte stored text: 'A', 'b' and fifteen zero bytes, so the reader
  // pads and leaves nothing of the old field behind.
  std::vector<uint8_t> ab(17, 0);
  ab[0] = 'A';
  ab[1] = 'b';
  const RefusalCase cases[] = {
      {"shorter value zero-extended", items::tdmTray1Paper, REG_BINARY, {5}, true, {5, 0}},
      {"REG_DWORD bytes accepted", items::tdmTray1Paper, REG_DWORD, {0x34, 0x12}, true, {0x34, 0x12}},
      {"longer than the field", items::tdmTray1Paper, REG_BINARY, {1, 2, 3}, false, {}},
      {"empty value", items::tdmTray1Paper, REG_BINARY, {}, false, {}},
      {"text type for a number", items::tdmTray1Paper, REG_SZ, {'5', 0}, false, {}},
      {"huge value", items::tdmTray1Paper, REG_BINARY, std::vector<uint8_t>(100000, 1), false, {}},
      {"bit: any non-zero 4-byte value", items::tdmSourceOptionTypeDuplex, REG_BINARY, {0, 1, 0, 0}, true,
       {0x77 | 0x01, 0x77, 0x77, 0x77}},
      {"bit: 8 bytes", items::tdmSourceOptionTypeDuplex, REG_BINARY, std::vector<uint8_t>(8, 1), false, {}},
      {"bit: text", items::tdmSourceOptionTypeDuplex, REG_SZ, {'1', 0}, false, {}},
      {"text filling the field", items::wdmPrintPostTray1Name, REG_BINARY, seventeen, true, seventeen},
      {"short text padded", items::wdmPrintPostTray1Name, REG_BINARY, {'A', 'b'}, true, ab},
      {"text longer than the field", items::wdmPrintPostTray1Name, REG_BINARY, std::vector<uint8_t>(18, 'A'),
       false, {}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    Store(descriptor->key, c.type, c.bytes);
    // The filler 0x77 makes every byte the reader writes or leaves visible. A stored {5} for a
    // two-byte field must give {5, 0}; if the upper byte weren't cleared, 0x77 would remain there.
    std::memset(Field(c.item), 0x77, Size(c.item));
    const std::vector<uint8_t> untouched(Size(c.item), 0x77);
    EXPECT_EQ(ReadFieldFromPrinterData(printer_, context_, descriptor, kLoadPassNormal, nullptr), c.accepted ? 1 : 0);
    std::vector<uint8_t> field(Field(c.item), Field(c.item) + Size(c.item));
    // A refused value must leave the whole field as it was, not half written, so the context keeps
    // what it had.
    EXPECT_EQ(field, c.accepted ? c.field_after : untouched);
  }
}

TEST_F(PrinterDataStoreTest, AlternateNameIsTheFieldName) {
  // This item has no key of its own, so its value can only be reached in printer data by its field
  // name.
  ItemDescriptor* user_code = Item(items::tdmUserCode);
  Store(u"tdmUserCode", REG_BINARY, {'4', '2', 0});
  EXPECT_EQ(ReadFieldByAltName(printer_, context_, user_code), 1);
  EXPECT_EQ(Text(items::tdmUserCode), u"42");
  EXPECT_EQ(user_code->key, nullptr);  // the binding lasted for the call

  SetText(items::tdmUserCode, u"7");
  EXPECT_EQ(WriteFieldByAltName(printer_, context_, user_code), 1);
  // The whole nine-byte field is stored, the '7' and eight zeros, so nothing of the longer "42"
  // read before is left behind it.
  EXPECT_EQ(Stored(u"tdmUserCode").bytes, (std::vector<uint8_t>{'7', 0, 0, 0, 0, 0, 0, 0, 0}));

  // An item without a field name has no alternate name.
  EXPECT_EQ(ReadFieldByAltName(printer_, context_, Item(746)), 0);
}

// ---------------------------------------------------------------- ini text

struct IniCase {
  // One item and the decimal or plain text it must have in the ini. Signed types are written with
  // their sign: 0x80000000 in a four-byte signed field becomes -2147483648, while 0xFFFFFFFF in an
  // unsigned one becomes 4294967295.
  const char* name;
  ItemNumber item;
  const char16_t* key;  // bound for the test when the item has none
  uint32_t value;
  const char16_t* text;  // text items
  const char16_t* written;
};

TEST_F(PrinterDataStoreTest, IniRoundTripThroughFileAndMemory) {
  const IniCase cases[] = {
      {"u8", items::tdmPrnMethod, nullptr, 250, nullptr, u"250"},
      {"u16", items::wdmChapterMax, nullptr, 65535, nullptr, u"65535"},
      {"u32 above 2^31", items::tdmFrontFunc, nullptr, 0xFFFFFFFFu, nullptr, u"4294967295"},
      {"i8 negative", items::tdmBrightness, u"Brightness", static_cast<uint32_t>(-5), nullptr, u"-5"},
      {"i16 negative", items::tdmShiftMarginX, u"ShiftX", static_cast<uint32_t>(-300), nullptr, u"-300"},
      {"i32 negative", items::tdmDiskSpace, u"DiskSpace", 0x80000000u, nullptr, u"-2147483648"},
      {"bit set", items::tdmActionProof, nullptr, 1, nullptr, u"1"},
      {"bit clear", items::tdmActionSave, nullptr, 0, nullptr, u"0"},
      {"8-bit text", items::wdmImageFormName, nullptr, 0, u"Form A", u"Form A"},
      {"wide text", items::dmFormName, u"FormName", 0, u"Letter Wide", u"Letter Wide"},
  };
  // Keeps everything up to and including the last backslash, so the second file lies beside the
  // settings ini. Using a file of its own proves that the buffered text arrives there and isn't
  // read from the settings ini.
  const std::u16string memory_file = ini_.substr(0, ini_.rfind(u'\\') + 1) + u"section.ini";
  IniSectionBuffer buffer;
  uint32_t offset = 0;
  // The section has to be begun before the first buffered write. From then on the same offset goes
  // by address to each write, and its final value tells WriteIniSectionBuffer where the text ends.
  ASSERT_EQ(BeginIniSection(&offset, section_.c_str(), &buffer), 1);

  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    // The key given here stays on the descriptor, so the read loop below finds it without binding
    // it again.
    if (c.key != nullptr) descriptor->key = c.key;
    if (c.text != nullptr) {
      SetText(c.item, c.text);
    } else {
      Set(c.item, c.value);
    }
    // Without a buffer the value goes straight to the file. The next call sends the same value
    // into the section buffer, which reaches a file only through WriteIniSectionBuffer.
    ASSERT_EQ(WriteFieldToIni(printer_, context_, descriptor, ini_.c_str(), nullptr, nullptr), 1);
    ASSERT_EQ(WriteFieldToIni(printer_, context_, descriptor, ini_.c_str(), &buffer, &offset), 1);
    EXPECT_EQ(IniText(descriptor->key), std::u16string(c.written));
  }
  ASSERT_EQ(WriteIniSectionBuffer(context_, memory_file.c_str(), section_.c_str(), &buffer, offset), 1);
  const char* section = LoadSection(memory_file);
  ASSERT_NE(section, nullptr);

  // Passed by address and kept over all cases, which are read in the same order as they were
  // written.
  uint32_t resume = 0;
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    // With a null source the value is read from the settings ini; with a section pointer it comes
    // from the loaded text. Both must give the same result.
    for (const char* source : {static_cast<const char*>(nullptr), section}) {
      if (c.text != nullptr) {
        SetText(c.item, u"x");
      } else {
        // Starts from a value that differs from the expected one, so a read that does nothing
        // fails: 250 starts at 249, and 0 starts at 1 because a bit can't hold 0 minus 1.
        Set(c.item, c.value == 0 ? 1 : c.value - 1);
      }
      ASSERT_EQ(ReadFieldFromIni(context_, descriptor, ini_.c_str(), source, &resume), 1);
      if (c.text != nullptr) {
        EXPECT_EQ(Text(c.item), std::u16string(c.text));
      } else {
        EXPECT_EQ(Value(c.item), c.value);
      }
    }
  }
  FreeLoadedIni();
}

// One ini text, the item's value before the read, and the answer and value after it. Cases with
// result 0 expect the start value back.
struct NumberCase {
  const char* name;
  ItemNumber item;
  const char16_t* text;  // none: the key is missing
  uint32_t start;
  int32_t result;
  uint32_t value;
};

TEST_F(PrinterDataStoreTest, IniNumbersAreReadAsDecimalsCutToTheField) {
  // The text is read as a decimal and then cut to the field. 4294967297 is 2^32 + 1 and gives 1;
  // 65537 in two bytes gives 1; -1 in one byte gives 255. Of the long number only fourteen zeros
  // and the 1 are taken. A bit tests the number after the cut, so 256 sets it in a two-byte field
  // but is 0 in a one-byte field.
  const NumberCase cases[] = {
      {"number then letters", items::tdmFrontFunc, u"12abc", 77, 1, 12},
      {"letters alone", items::tdmFrontFunc, u"abc", 77, 1, 0},
      {"blanks and a sign", items::tdmFrontFunc, u"  -3", 77, 1, static_cast<uint32_t>(-3)},
      {"beyond 32 bits", items::tdmFrontFunc, u"4294967297", 77, 1, 1},
      {"only 15 characters count", items::tdmFrontFunc, u"0000000000000012345", 77, 1, 1},
      {"u16 cut", items::wdmChapterMax, u"65537", 77, 1, 1},
      {"u8 cut", items::tdmPrnMethod, u"-1", 7, 1, 255},
      {"bit of a 2-byte field: 65536 is 0", items::tdmActionProof, u"65536", 1, 1, 0},
      {"bit: any non-zero value", items::tdmActionProof, u"256", 0, 1, 1},
      {"bit of a 1-byte field: 256 is 0", items::tdmLock000InfoBitDefault, u"256", 1, 1, 0},
      {"empty value leaves the item", items::tdmFrontFunc, u"", 77, 0, 77},
      {"missing key leaves the item", items::tdmFrontFunc, nullptr, 77, 0, 77},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    // A null text removes the key. That matters because several cases use the same item, and an
    // earlier number would otherwise still be there for the missing-key case.
    WriteIni(descriptor->key, c.text);
    Set(c.item, c.start);
    // Letters alone count as the number 0 with answer 1, while an empty or missing text answers 0
    // and leaves the item. Callers can thus tell a stored zero from nothing stored.
    EXPECT_EQ(ReadFieldFromIni(context_, descriptor, ini_.c_str(), nullptr, nullptr), c.result);
    EXPECT_EQ(Value(c.item), c.value);
  }
}

// One text item with an ini text that is missing, empty or filled, and what the read answers and
// leaves.
struct EmptyTextCase {
  const char* name;
  ItemNumber item;
  const char16_t* key;
  const char16_t* text;  // none: missing
  int32_t result;
  const char16_t* after;
};

TEST_F(PrinterDataStoreTest, EmptyTextsClearOnlyTheItemsThatAllowThem) {
  // An empty value clears only an item whose dictionary entry allows it. For the other text item
  // an empty value is treated like a missing key: answer 0, and "old" stays.
  const EmptyTextCase cases[] = {
      {"empty-allowed, missing", items::tdmCopyProtectChar, u"CopyProtect", nullptr, 0, u"old"},
      {"empty-allowed, empty", items::tdmCopyProtectChar, u"CopyProtect", u"", 1, u""},
      {"empty-allowed, text", items::tdmCopyProtectChar, u"CopyProtect", u"AB", 1, u"AB"},
      {"other text, empty", items::wdmImageFormName, nullptr, u"", 0, u"old"},
  };
  for (const EmptyTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemDescriptor* descriptor = Item(c.item);
    if (c.key != nullptr) descriptor->key = c.key;
    WriteIni(descriptor->key, c.text);
    // Loaded after the write, because the buffer is a copy of the file at that moment and wouldn't
    // show a later change.
    const char* section = LoadSection(ini_);
    for (const char* source : {static_cast<const char*>(nullptr), section}) {
      // Set again for each source, as the first read may already have cleared or replaced the
      // text.
      SetText(c.item, u"old");
      uint32_t resume = 0;
      EXPECT_EQ(ReadFieldFromIni(context_, descriptor, ini_.c_str(), source, &resume), c.result);
      EXPECT_EQ(Text(c.item), std::u16string(c.after));
    }
  }
  FreeLoadedIni();
}

TEST_F(PrinterDataStoreTest, IniPathsThatAreNotDriveQualifiedAreNoOps) {
  ItemDescriptor* descriptor = Item(items::tdmFrontFunc);
  Set(items::tdmFrontFunc, 5);
  // An empty path, a relative one and a network share: none has a colon as its second character.
  for (const char16_t* path : {u"", u"relative.ini", u"\\\\server\\share\\x.ini"}) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
    // The answer is 1 although nothing is written, so a caller can't tell from it that the value
    // reached a file.
    EXPECT_EQ(WriteFieldToIni(printer_, context_, descriptor, path, nullptr, nullptr), 1);
    EXPECT_EQ(ReadFieldFromIni(context_, descriptor, path, nullptr, nullptr), 1);
  }
  EXPECT_EQ(IniText(u"FrontFunc"), kMissing);
  // The read answers 1 as well but leaves the item, so the 5 set above must still be there.
  EXPECT_EQ(Value(items::tdmFrontFunc), 5u);
}

// ---------------------------------------------------------------- grouped values

struct LockGroupCase {
  // What is stored under the group's name and under one older name, and the field that must
  // result. The legacy value is a four-byte 1; the group takes it over as one bit of its own size.
  const char* name;
  const char16_t* group;
  std::vector<uint8_t> group_value;  // empty: missing
  const char16_t* legacy;
  ItemNumber member;  // an item of the group's field
  std::vector<uint8_t> field_after;  // also the group value stored after the load
};

TEST_F(PrinterDataStoreTest, LegacyLockNamesAreReadOnlyWhileTheGroupValueIsMissing) {
  const LockGroupCase cases[] = {
      {"LockDefault", u"tdmLock000InfoBit", {}, u"LockDefault", items::tdmLock000InfoBitDefault, {0x01}},
      {"group wins", u"tdmLock000InfoBit", {0x02}, u"LockDefault", items::tdmLock000InfoBitDefault, {0x02}},
      {"LockDriver", u"tdmLockInfo", {}, u"LockDriver", items::tdmLockInfoLockInfo, {0x01, 0, 0, 0}},
      {"LockColor", u"tdmLock001InfoBit", {}, u"LockColor", items::tdmLock001InfoBitColor, {0x01}},
  };
  for (const LockGroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases use the same group, and a load writes the group value itself, so it is removed
    // before each case to make "missing" true.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(c.group));
    if (!c.group_value.empty()) Store(c.group, REG_BINARY, c.group_value);
    Store(c.legacy, REG_BINARY, {1, 0, 0, 0});
    // Starts with no lock bit set, so the bits seen afterwards come from the stores.
    std::memset(Field(c.member), 0, Size(c.member));

    EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassDevice, kLoadPassNormal), 1);
    // With the group missing, LockDefault = 1 sets bit 0 and the field becomes 0x01. With the
    // group stored as 0x02 the legacy 1 is not merged in, otherwise the result would be 0x03.
    EXPECT_EQ(std::vector<uint8_t>(Field(c.member), Field(c.member) + Size(c.member)), c.field_after);
    StoredValue group = Stored(c.group);
    EXPECT_EQ(group.type, static_cast<DWORD>(REG_BINARY));
    // The load also stores the group value, so the next load finds it and no longer turns to the
    // legacy name.
    EXPECT_EQ(group.bytes, c.field_after);
  }
  // The group bindings lasted for the load only.
  EXPECT_EQ(std::u16string(Item(items::tdmLock000InfoBitDefault)->key), u"LockDefault");
  EXPECT_EQ(TypeCodeOf(Item(items::tdmLockInfoLockInfo)->size_type), 16u);
}

TEST_F(PrinterDataStoreTest, ActionGroupFallsBackToTheActionKeysOnce) {
  // Only the older per-action key: the bit is taken and the group written.
  WriteIni(u"ACT_PROOFPRINT", u"1");
  EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassDocument, kLoadPassNormal), 1);
  EXPECT_EQ(Value(items::tdmActionProof), 1u);
  EXPECT_EQ(Value(items::tdmActionSecurity), 0u);
  // Proof is bit 1 of the group, so one older key holding 1 becomes the group value 2.
  EXPECT_EQ(IniText(u"tdmAction"), u"2");
  EXPECT_EQ(std::u16string(Item(items::tdmActionSecurity)->key), u"ACT_SECUREPRINT");

  // From now on the group value decides; the older keys stay but are not read.
  WriteIni(u"tdmAction", u"5");
  EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassDocument, kLoadPassNormal), 1);
  // The value 5 is bits 0 and 2, security and stored. Proof, bit 1, goes to 0 although
  // ACT_PROOFPRINT still says 1, which shows that the older key was not read.
  EXPECT_EQ(Value(items::tdmActionSecurity), 1u);
  EXPECT_EQ(Value(items::tdmActionProof), 0u);
  EXPECT_EQ(Value(items::tdmActionStored), 1u);
  EXPECT_EQ(IniText(u"ACT_PROOFPRINT"), u"1");
}

// A group value is read back from the store its first load wrote it to, so
// the next load takes it as it stands and writes nothing: a stored value
// changed behind the context's back is what the field gets, and neither the
// settings ini nor the stored value is written again. The lock group's
// first member is also seen bound to the settings ini, as the chapter
// module's pass binds the items it keeps (read from printer data by its
// class, such a group was never found and was rewritten on every load). A
// group bound to no store (a class-1 item of medium 1, which no shipped
// item is) is never written.
struct GroupStoreCase {
  // One group of bit items with the medium its first member is given for the load. That medium and
  // the storage class together decide where the group value lives.
  const char* name;
  ItemNumber first;
  ItemNumber last;
  int32_t storage_class;
  const char16_t* group;
  uint32_t type;
  uint64_t medium;      // the first member's medium for the load
  StoreLocation store;  // where the group value lives
};

TEST_F(PrinterDataStoreTest, AGroupValueIsReadBackFromWhereItWasWrittenAndNotWrittenAgain) {
  const GroupStoreCase cases[] = {
      {"lock group in printer data", items::tdmLock000InfoBitDefault, items::tdmLock000InfoBitResolution,
       kStorageClassDevice, u"tdmLock000InfoBit", kTypeUnsigned8, kMediumPrinterData, StoreLocation::kPrinterData},
      {"lock group bound to the settings ini", items::tdmLock000InfoBitDefault,
       items::tdmLock000InfoBitResolution, kStorageClassDevice, u"tdmLock000InfoBit", kTypeUnsigned8,
       kMediumIniKey, StoreLocation::kSettingsIni},
      {"action group in the settings ini", items::tdmActionSecurity, items::tdmAction15, kStorageClassDocument,
       u"tdmAction", kTypeUnsigned16, kMediumIniKey, StoreLocation::kSettingsIni},
      {"action group bound to no store", items::tdmActionSecurity, items::tdmAction15, kStorageClassDocument,
       u"tdmAction", kTypeUnsigned16, kMediumPrinterData, StoreLocation::kNone},
  };
  for (const GroupStoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared from both stores, because the cases share their group names and the first load has
    // to find nothing in either place.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(c.group));
    WriteIni(c.group, nullptr);
    ItemDescriptor* first = Item(c.first);
    const uint64_t medium = first->medium;
    // The load takes the binding from the first member's medium, so changing this one descriptor
    // moves the whole group to another store.
    first->medium = c.medium;
    const uint64_t size_type = first->size_type;
    const char16_t* key = first->key;
    // With all members 0 the first load stores 0, and the 2 put in afterwards can't be mistaken
    // for it.
    std::memset(Field(c.first), 0, Size(c.first));
    const auto load = [&] {
      return LoadGroupedFieldValue(printer_, context_, first, c.storage_class, c.type, c.group, c.first, c.last);
    };

    // The first load finds no group value and stores the members' values
    // where the binding names.
    ASSERT_EQ(load(), 1);
    // Compared for equality and not just for true, so a value that also lands in the wrong store
    // fails the case.
    EXPECT_EQ(IsStored(c.group), c.store == StoreLocation::kPrinterData);
    EXPECT_EQ(IniText(c.group) != kMissing, c.store == StoreLocation::kSettingsIni);

    // Changed behind the context's back, the stored value is what the next
    // load gives the field; nothing is written.
    if (c.store == StoreLocation::kPrinterData) Store(c.group, REG_BINARY, {0x02});
    if (c.store == StoreLocation::kSettingsIni) WriteIni(c.group, u"2");
    // Taken after the test's own ini write, so only the second load lies between the two readings
    // of the counter.
    const uint64_t ini_writes = IniWriteCount();
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(IniWriteCount(), ini_writes);
    // Without a store there is nothing to read back, and the field keeps the zero it was given.
    EXPECT_EQ(Field(c.first)[0], c.store == StoreLocation::kNone ? 0 : 2);
    if (c.store == StoreLocation::kPrinterData) EXPECT_EQ(Stored(c.group).bytes, std::vector<uint8_t>{0x02});
    if (c.store == StoreLocation::kSettingsIni) EXPECT_EQ(IniText(c.group), u"2");
    if (c.store == StoreLocation::kNone) {
      EXPECT_FALSE(IsStored(c.group));
      EXPECT_EQ(IniText(c.group), kMissing);
    }
    // The binding lasted for the load only.
    EXPECT_EQ(first->medium, c.medium);
    // A load binds the first member to the group's integer type and name while it works. Both have
    // to be the member's own again, or later reads of that item would treat it as the whole group.
    EXPECT_EQ(first->size_type, size_type);
    EXPECT_EQ(first->key, key);
    // The test's own change is undone here, since the next case uses the same descriptor and saves
    // its medium anew.
    first->medium = medium;
  }
}

// ---------------------------------------------------------------- load passes

struct LoadCase {
  // The class, context kind and mode of one pass, and which of three sample items it is expected
  // to fill.
  const char* name;
  int32_t storage_class;
  uint16_t kind;
  int32_t mode;
  bool device;    // class 2, printer data
  bool document;  // class 1, settings ini
  bool work;      // class 3, settings ini
};

TEST_F(PrinterDataStoreTest, LoadPassesTakeTheirClassFromItsMedium) {
  // The bytes 00 01 00 00 are 256, low byte first. This and the two ini values stand for one class
  // each, so a value that appears shows which class was read.
  Store(u"RAM", REG_BINARY, {0x00, 0x01, 0, 0});
  WriteIni(u"PrnMethod", u"3");
  WriteIni(u"ChapterMax", u"9");
  const LoadCase cases[] = {
      {"all classes", kStorageClassAll, kContextNamesOnly, kModeEntryPoint, true, true, true},
      {"class 2", kStorageClassDevice, kContextNamesOnly, kModeEntryPoint, true, false, false},
      {"class 1", kStorageClassDocument, kContextNamesOnly, kModeEntryPoint, false, true, false},
      {"class 3", kStorageClassWork, kContextNamesOnly, kModeEntryPoint, false, false, true},
      {"kind 1 reads no ini items", kStorageClassAll, kContextDescriptionAndDevmode, kModeEntryPoint, true, false,
       false},
      {"device capabilities read no ini items", kStorageClassAll, kContextNamesOnly, kModeDeviceCapabilities, true,
       false, false},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind and mode are changed on the one context instead of creating a new one for each case, so
    // they must be set before the load looks at them.
    context_->state->kind = c.kind;
    context_->state->mode = c.mode;
    // Zeroed before each pass, since the items would otherwise still hold what the pass before had
    // read.
    for (ItemNumber item : {items::tdmPrinterMemory, items::tdmPrnMethod, items::wdmChapterMax}) Set(item, 0);
    // A pass that skips a class still answers 1, so only the items show what was read.
    EXPECT_EQ(LoadPrinterDataClass(printer_, context_, c.storage_class, kLoadPassNormal), 1);
    EXPECT_EQ(Value(items::tdmPrinterMemory), c.device ? 256u : 0u);
    EXPECT_EQ(Value(items::tdmPrnMethod), c.document ? 3u : 0u);
    EXPECT_EQ(Value(items::wdmChapterMax), c.work ? 9u : 0u);
  }
}

// Each load pass reads the printer's data as it stands then: a value
// another process changed between two passes, and one this process deleted
// through its own handle, are what the next pass's fields get.
TEST_F(PrinterDataStoreTest, LoadPassesReadThePrinterDataAsItStands) {
  const auto load = [&] {
    // An item whose value isn't stored is left alone by the load, so without this reset a deleted
    // value would still show its old number.
    for (ItemNumber item : {items::tdmPrinterMemory, items::tdmLogging}) Set(item, 0);
    EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassDevice, kLoadPassNormal), 1);
  };
  Store(u"RAM", REG_BINARY, {0x00, 0x01, 0, 0});
  load();
  EXPECT_EQ(Value(items::tdmPrinterMemory), 256u);

  const std::string name = standin::Utf16ToUtf8(kPrinter);
  // The other process uses the name in lower case while the item's key is RAM, so this also needs
  // value names to match without regard to case.
  ASSERT_EQ(tqdx::test::RunPeer("spooler-set-dword \"" + name + "\" ram 512"), 0);
  load();
  EXPECT_EQ(Value(items::tdmPrinterMemory), 512u) << "another process's value";
  // A new number is stored before the delete, so the last result tells the outcomes apart: 512
  // would be a value kept from the pass before, 1024 a missed delete, and 0 is what must come.
  ASSERT_EQ(tqdx::test::RunPeer("spooler-set-dword \"" + name + "\" RAM 1024"), 0);
  // The temporary string lives until the call is over, and its data() gives the non-const pointer
  // the API asks for.
  ASSERT_EQ(DeletePrinterDataW(printer_, std::u16string(u"ram").data()), static_cast<DWORD>(ERROR_SUCCESS));
  load();
  EXPECT_EQ(Value(items::tdmPrinterMemory), 0u) << "the value deleted since";
}

TEST_F(PrinterDataStoreTest, LoadSetsTheModelFunctionBits) {
  EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassWork, kLoadPassNormal), 1);
  // The function items are numbered in one unbroken run, so an item's distance from the first one
  // is the feature number: the first asks for feature 0, the next for feature 1.
  for (ItemNumber item = items::wdmSpecial1Func0; item <= items::wdmSpecial2Func7; ++item) {
    EXPECT_EQ(Value(item), static_cast<uint32_t>(HasModelFeature(item - items::wdmSpecial1Func0))) << item;
  }
}

// ---------------------------------------------------------------- save passes

TEST_F(PrinterDataStoreTest, DeviceSaveWritesValuesAndGroupsButNoLegacyNames) {
  // The highest bit set checks that the number isn't treated as signed on its way; it is stored as
  // 00 00 00 80.
  Set(items::tdmPrinterMemory, 0x80000000u);
  Set(items::tdmLogging, 3);
  Set(items::tdmLock000InfoBitDefault, 1);
  Set(items::tdmLock000InfoBitDuplex, 1);
  SetText(items::wdmPrintPostTray2Name, u"Side");
  EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveModeNormal), 1);

  EXPECT_EQ(Stored(u"RAM").bytes, (std::vector<uint8_t>{0, 0, 0, 0x80}));
  EXPECT_EQ(Stored(u"Logging").type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(Stored(u"Tray2").bytes.size(), 17u);
  // Default is bit 0 (0x01) and duplex is bit 5 (0x20), together 0x21 in a single byte.
  EXPECT_EQ(Stored(u"tdmLock000InfoBit").bytes, (std::vector<uint8_t>{0x21}));
  // The group is written though none of its bits was set here, so a later load finds it and
  // doesn't go back to the LockDriver name.
  EXPECT_EQ(Stored(u"tdmLockInfo").bytes.size(), 4u);
  for (const char16_t* legacy : {u"LockDefault", u"LockDuplex", u"LockDriver", u"LockColor"}) {
    // The label takes ten characters of each name. "LockColor" has nine, so its terminator is the
    // tenth; a shorter name added to this list would be read past its end.
    EXPECT_FALSE(IsStored(legacy)) << std::string(legacy, legacy + 10);
  }
  // Nothing of the other classes.
  EXPECT_EQ(IniText(u"PrnMethod"), kMissing);
  EXPECT_EQ(IniText(u"ChapterMax"), kMissing);
}

TEST_F(PrinterDataStoreTest, DeviceQueryModeWritesOnlyTheDeviceResults) {
  // This mode stores what was learned from the device and leaves the user code, authentication and
  // tray name values unwritten, as the two lists below show.
  EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveModeDeviceQuery), 1);
  for (const char16_t* written : {u"RAM", u"Tray1Paper", u"LCT1Lock", u"tdmLockInfo"}) {
    EXPECT_TRUE(IsStored(written)) << std::string(written, written + 4);
  }
  for (const char16_t* left : {u"ServerUse", u"UserCodeUse", u"AuthenticationMode", u"AuthenticationSecureMode",
                               u"Tray1", u"Tray9"}) {
    EXPECT_FALSE(IsStored(left)) << std::string(left, left + 5);
  }
  // The custom media's records go with their count and their number, so a
  // later load reads back what the device defined.
  for (const char16_t* custom : {u"CustomMediaDataNum", u"CustomMediaMax"}) {
    EXPECT_TRUE(IsStored(custom)) << std::string(custom, custom + 12);
  }
}

// Where the printer is, whether it has a server log code, and whether the user code values may
// then be stored.
struct RemoteCase {
  const char* name;
  int32_t remote_flag;  // 1 remote, 2 local
  uint32_t server_log_code;
  bool written;
};

TEST_F(PrinterDataStoreTest, RemotePrinterWithoutServerLogCodeKeepsItsUserCodeValues) {
  const RemoteCase cases[] = {
      {"local", 2, 0, true},
      {"remote without server code", 1, 0, false},
      {"remote with server code", 1, 1, true},
  };
  for (const RemoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, because the local case stores both and they would still be there
    // when the remote case expects them to be absent.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"UserCodeUse"));
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"UserCode"));
    context_->state->remote_flag = c.remote_flag;
    Set(items::tdmServerLogCode, c.server_log_code);
    EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveModeNormal), 1);
    EXPECT_EQ(IsStored(u"UserCodeUse"), c.written);
    EXPECT_EQ(IsStored(u"UserCode"), c.written);
    // Only the user code values are held back; the rest of the device class is still saved.
    EXPECT_TRUE(IsStored(u"ServerUse"));
  }
}

TEST_F(PrinterDataStoreTest, FullContextsWriteOnlyChangedDeviceValuesUnlessForced) {
  context_->state->kind = kContextFull;
  // Set before the copy below, so this value counts as unchanged. The two items set after the copy
  // differ from the original and count as changed.
  Set(items::tdmTray1Paper, 9);
  // This copy is the baseline a full context compares its values with when it saves.
  std::memcpy(context_->state->original_devmode, context_->devmode, kPrivateDevmodeSize);
  Set(items::tdmPrinterMemory, 64);
  Set(items::tdmSourceOptionTypeBank, 1);

  EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveModeNormal), 1);
  EXPECT_TRUE(IsStored(u"RAM"));
  EXPECT_TRUE(IsStored(u"BankTray"));
  EXPECT_FALSE(IsStored(u"Tray1Paper"));
  EXPECT_FALSE(IsStored(u"Duplex"));  // an unchanged bit of the same field

  // With the force flag the comparison is passed over, so the unchanged paper and duplex values
  // are stored too.
  EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveForce | kSaveModeNormal), 1);
  EXPECT_EQ(Stored(u"Tray1Paper").bytes, (std::vector<uint8_t>{9, 0}));
  EXPECT_TRUE(IsStored(u"Duplex"));
}

TEST_F(PrinterDataStoreTest, DocumentSaveWritesTheActionGroupNotTheActionKeys) {
  Set(items::tdmPrnMethod, 2);
  Set(items::tdmActionSecurity, 1);
  Set(items::tdmActionPause, 1);
  EXPECT_EQ(SaveDocumentPrinterData(printer_, context_), 1);
  EXPECT_EQ(IniText(u"PrnMethod"), u"2");
  // Security is bit 0 and pause is bit 7, so the group value is 1 + 128 = 129.
  EXPECT_EQ(IniText(u"tdmAction"), u"129");
  EXPECT_EQ(IniText(u"ACT_SECUREPRINT"), kMissing);
  EXPECT_EQ(IniText(u"ACT_PAUSEPRINT"), kMissing);
  // The document save covers class 1 only, so the device value isn't stored along with it.
  EXPECT_FALSE(IsStored(u"RAM"));
}

TEST_F(PrinterDataStoreTest, WorkSaveIsFollowedByTheChapterModulePass) {
  // The round without the module has to come first: the second one leaves chapter keys in the ini
  // and the chapter items bound to it, and both would spoil the checks for missing keys.
  for (bool module : {false, true}) {
    SCOPED_TRACE(module ? "with the chapter module" : "without a module answering");
    if (module) {
      InstallChapterModule();
    } else {
      context_->state->extension_modules[kModuleCoversAndChapters].event = NoModuleEvent;
    }
    Set(items::wdmChapterMax, 12);
    Set(items::wdmChapterNum, 3);
    Set(items::wdmChapterUseTray1, static_cast<uint32_t>(-1));
    EXPECT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassWork, kSaveModeNormal), 1);
    // This item has the ini as its own medium and is written in both rounds, unlike the chapter
    // items, which need the module's answer.
    EXPECT_EQ(IniText(u"ChapterMax"), u"12");
    EXPECT_EQ(IniText(u"wdmChapterNum"), module ? u"3" : kMissing);
    EXPECT_EQ(IniText(u"wdmChapterUseTray1"), module ? u"-1" : kMissing);
    // Unlike a group's binding, the one made on the module's answer stays on the item after the
    // pass.
    EXPECT_EQ(Item(items::wdmChapterNum)->medium, module ? kMediumIniKey : kMediumPrinterData);
    // A work item whose medium is printer data has no store at all; only the rebinding gives it
    // one.
    EXPECT_EQ(GetItemStoreLocation(Item(items::wdmChapterNum)),
              module ? StoreLocation::kSettingsIni : StoreLocation::kNone);
    // This item lies outside the range the module answers for, so it stays without a store in both
    // rounds.
    EXPECT_EQ(GetItemStoreLocation(Item(items::wdmDesignUseTray1)), StoreLocation::kNone);
  }
  // The chapter pass of a load reads them back from the ini.
  Set(items::wdmChapterNum, 0);
  Set(items::wdmChapterUseTray1, 0);
  // The module from the second round is still installed and answers again for this pass. The items
  // were set to 0 first, so the 3 and the -1 can only come from the ini.
  EXPECT_EQ(LoadPrinterDataClass(printer_, context_, kStorageClassWork, kLoadPassChapter), 1);
  EXPECT_EQ(Value(items::wdmChapterNum), 3u);
  EXPECT_EQ(Value(items::wdmChapterUseTray1), static_cast<uint32_t>(-1));
}

TEST_F(PrinterDataStoreTest, PassesLeaveAContextWithoutDevmodeAlone) {
  // Created like the fixture's context but never given a DEVMODE, so there are no fields to load
  // into or to save from.
  DriverContext* names_only =
      CreateDriverContext(printer_, printer_, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  ASSERT_NE(names_only, nullptr);
  Store(u"RAM", REG_BINARY, {1, 0, 0, 0});
  EXPECT_EQ(LoadPrinterDataClass(printer_, names_only, kStorageClassAll, kLoadPassNormal), 1);
  // Forced, so that nothing can be left out merely because it is unchanged; the missing DEVMODE
  // has to be what stops the save.
  EXPECT_EQ(SavePrinterDataFields(printer_, names_only, kStorageClassDevice, kSaveForce), 1);
  EXPECT_EQ(SaveDocumentPrinterData(printer_, names_only), 1);
  // The group values are good witnesses, as normal device and document saves write them even when
  // no bit is set.
  EXPECT_FALSE(IsStored(u"tdmLockInfo"));
  EXPECT_EQ(IniText(u"tdmAction"), kMissing);
  // The fixture releases only context_, so this second context has to be released here.
  DestroyDriverContext(names_only, kReleaseFree);
}

TEST_F(PrinterDataStoreTest, ReloadLeavesABidiIniItCouldNotLoad) {
  WCHAR bidi_ini[MAX_PATH] = {};
  ASSERT_NE(BuildDataRootPath(bidi_ini, MAX_PATH, u"QV00C171.ini", context_)[0], 0);
  // The ini says 1 and printer data says 0 for the same name, so the value found at the end tells
  // whether the reload wrote to the ini.
  WriteIni(u"BidiFlag", u"1", bidi_ini);
  Store(u"BidiFlag", REG_BINARY, {0, 0, 0, 0});
  Store(u"RAM", REG_BINARY, {0x10, 0, 0, 0});

  EXPECT_EQ(ReloadPrinterSettings(context_), 1);
  // Shows that the reload did take values from printer data, so the untouched ini isn't the result
  // of a reload that did nothing.
  EXPECT_EQ(Value(items::tdmPrinterMemory), 0x10u);
  EXPECT_EQ(IniText(u"BidiFlag", bidi_ini), u"1");
}

}  // namespace
