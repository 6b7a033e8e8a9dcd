// Setting files: the plain save's layout, round trip and stored bytes, the
// header table, the lock checks, refused paths and sizes, secrets and the
// load status.
#include "code64/common/store/setting_files.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/ini_buffer.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Settings Printer";

class SettingFilesTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(kPrinter);
    model_ = GetModelName(context_);
  }
  std::string Read(const std::u16string& path) {
    std::ifstream in(HostPath(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::u16string& path, const std::string& text) {
    std::ofstream(HostPath(path), std::ios::binary) << text;
  }
  uint32_t Value(DriverContext* c, ItemNumber item) { return static_cast<uint32_t>(GetItemValue(c, item)); }
  // The text with the entry of `key` given `value`, or removed when
  // `value` is null; the text must hold the entry.
  static std::string WithEntry(std::string text, const std::string& key, const char* value) {
    const size_t at = text.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    const size_t end = text.find("\r\n", at + 2);
    text.replace(at, end - at, value != nullptr ? "\r\n" + key + "=" + value : std::string());
    return text;
  }
  std::string Header(int version, int machine, int language) {
    std::string model(model_.begin(), model_.end());
    return "[" + model + "]\r\nQstVersion=" + std::to_string(version) + "\r\nQstMachine=" + std::to_string(machine) +
           "\r\nQstLanguage=" + std::to_string(language) + "\r\nQstOSKind=0\r\ndmOrientation=2\r\n";
  }

  std::u16string model_;
};

TEST_F(SettingFilesTest, PlainSaveWritesModelSectionWithHeaderAndRoundTripsByteExact) {
  const std::u16string first = InRoot(u"first.qst");
  const std::u16string second = InRoot(u"second.qst");
  ASSERT_NE(SaveSettingFile(printer_, first.c_str(), 0, context_), 0);
  const std::string text = Read(first);
  const std::string model(model_.begin(), model_.end());
  const std::string expected_start = "[" + model + "]\r\nQstVersion=334\r\nQstMachine=123\r\nQstLanguage=" +
                                     std::to_string(Value(context_, items::tdmLanguageID)) +
                                     "\r\nQstOSKind=" + std::to_string(Value(context_, items::tdmOSKind)) + "\r\n";
  ASSERT_EQ(text.substr(0, expected_start.size()), expected_start);
  // Entries follow in dictionary order, the DEVMODE header items included.
  const size_t orientation = text.find("\r\ndmOrientation=");
  const size_t paper = text.find("\r\ndmPaperSize=");
  ASSERT_NE(orientation, std::string::npos);
  ASSERT_NE(paper, std::string::npos);
  EXPECT_LT(orientation, paper);
  EXPECT_EQ(text.find("\r\n["), std::string::npos) << "one section only";

  // Another context with other values loads the file and saves the same bytes.
  DriverContext* other = NewContext();
  ASSERT_NE(other, nullptr);
  SetItemValue(other, items::dmOrientation, Value(context_, items::dmOrientation) == 1 ? 2 : 1);
  ASSERT_NE(LoadSettingFile(printer_, first.c_str(), 0, other), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(other), kSettingFileLoaded);
  EXPECT_EQ(static_cast<uint8_t>(Value(other, items::tdmPresetNo)), 255u);
  EXPECT_EQ(Value(other, items::dmOrientation), Value(context_, items::dmOrientation));
  ASSERT_NE(SaveSettingFile(printer_, second.c_str(), 0, other), 0);
  // Byte for byte the same, except the entries that a plain load sets on
  // purpose (preset number, colour-matching reset, public field bits and
  // the region of the user's locale).
  auto without_reset = [](std::string t) {
    for (const char* key : {"\r\ndmFields=", "\r\ndmICMMethod=", "\r\ndmICMIntent=", "\r\ntdmPresetNo=",
                            "\r\ntdmColorMatching=", "\r\ntdmICMType=", "\r\ntdmICMIntent=",
                            "\r\ntdmLocaleID="}) {
      const size_t at = t.find(key);
      if (at != std::string::npos) t.erase(at + 2, t.find("\r\n", at + 2) - at);
    }
    return t;
  };
  EXPECT_EQ(without_reset(Read(second)), without_reset(text));
}

// A plain save of known settings (the model's defaults with a few values
// set) holds exactly the bytes of the stored file: the model-name section
// with the header, every entry in dictionary order with its value text, CR
// LF line ends and nothing else. A change of the dictionary or the model's
// defaults changes the file on purpose: run the test with
// TQDX_WRITE_EXPECTED=1 to store the new save, and review its diff.
TEST_F(SettingFilesTest, PlainSaveOfKnownSettingsEqualsTheStoredFile) {
  const std::string expected_path = std::string(TQDX_SOURCE_DIR) + "/tests/core/data/plain_save.qst";
  SetItemValue(context_, items::dmCopies, 3);
  SetItemValue(context_, items::dmOrientation, 2);
  SetItemValue(context_, items::tdmHFFontPoint, 12);
  SetItemText(context_, FindItem(context_, items::tdmHFString), u"Confidential");
  SetItemText(context_, FindItem(context_, items::tdmHFFontName), u"Serif");
  const std::u16string path = InRoot(u"known.qst");
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  const std::string saved = Read(path);

  const char* write = std::getenv("TQDX_WRITE_EXPECTED");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream(expected_path, std::ios::binary | std::ios::trunc) << saved;
  }
  std::ifstream in(expected_path, std::ios::binary);
  ASSERT_TRUE(in.good()) << expected_path;
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(expected.empty());
  if (saved == expected) return;
  // The first line that differs tells what changed.
  std::istringstream saved_lines(saved);
  std::istringstream expected_lines(expected);
  std::string saved_line;
  std::string expected_line;
  for (int line = 1;; ++line) {
    const bool more_saved = static_cast<bool>(std::getline(saved_lines, saved_line));
    const bool more_expected = static_cast<bool>(std::getline(expected_lines, expected_line));
    if (!more_saved && !more_expected) break;
    ASSERT_EQ(saved_line, expected_line) << "line " << line << " of " << expected_path;
  }
  FAIL() << "the saved bytes differ from " << expected_path;
}

TEST_F(SettingFilesTest, HeaderTable) {
  const int language = static_cast<int>(Value(context_, items::tdmLanguageID));
  struct Case {
    int version, machine, language;
    bool loads;
  } cases[] = {
      {334, 123, language, true},  {399, 123, language, true},  {300, 123, language, true},
      {299, 123, language, false}, {400, 123, language, false}, {334, 124, language, false},
      {334, 123, language + 1, false},
  };
  const std::u16string path = InRoot(u"header.qst");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.machine << " " << c.language);
    SetItemValue(context_, items::dmOrientation, 1);
    Write(path, Header(c.version, c.machine, c.language));
    const int32_t result = LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
    EXPECT_EQ(result != 0 || GetSettingFileLoadStatus(context_) == kSettingFileLoaded, c.loads);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), c.loads ? kSettingFileLoaded : kSettingFileHeaderRefused);
    // A refused header loads nothing.
    EXPECT_EQ(Value(context_, items::dmOrientation), c.loads ? 2u : 1u);
    if (!c.loads) {
      EXPECT_EQ(result, 0);
    }
  }
  // A file without the header entries is refused too.
  Write(path, "[" + std::string(model_.begin(), model_.end()) + "]\r\ndmOrientation=2\r\n");
  EXPECT_EQ(LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileHeaderRefused);
}

TEST_F(SettingFilesTest, FileWithoutModelSectionIsReadFromPrinterSection) {
  const std::u16string path = InRoot(u"printer.qst");
  const int language = static_cast<int>(Value(context_, items::tdmLanguageID));
  Write(path, "[Settings Printer]\r\nQstVersion=334\r\nQstMachine=123\r\nQstLanguage=" + std::to_string(language) +
                  "\r\ndmOrientation=2\r\n");
  SetItemValue(context_, items::dmOrientation, 1);
  LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
  EXPECT_EQ(Value(context_, items::dmOrientation), 2u);
  EXPECT_EQ(std::u16string(GetPrinterName(context_)), kPrinter) << "the printer name is put back";
}

TEST_F(SettingFilesTest, TrayLockRefusesDifferingOrMissingSourceButNotStampLoads) {
  const std::u16string path = InRoot(u"locked.qst");
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  const std::string saved = Read(path);
  SetItemValue(context_, items::tdmLock000InfoBitTray, 1);
  ASSERT_NE(IsTrayLocked(context_), 0);

  EXPECT_NE(LoadSettingFile(printer_, path.c_str(), 0, context_), 0) << "same tray passes";
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);

  SetItemValue(context_, items::dmDefaultSource, Value(context_, items::dmDefaultSource) + 1);
  SetItemValue(context_, items::dmOrientation, 1);
  EXPECT_EQ(LoadSettingFile(printer_, path.c_str(), 0, context_), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLockRefused);
  EXPECT_EQ(Value(context_, items::dmOrientation), 1u) << "a refused file loads nothing";

  std::string without = saved;
  const size_t at = without.find("dmDefaultSource=");
  ASSERT_NE(at, std::string::npos);
  without.erase(at, without.find("\r\n", at) + 2 - at);
  Write(path, without);
  EXPECT_EQ(LoadSettingFile(printer_, path.c_str(), 0, context_), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLockRefused);

  // A preset or stamp load runs no lock test.
  Write(path, saved);
  LoadSettingFile(printer_, path.c_str(), kSettingPresetItems, context_);
  EXPECT_NE(GetSettingFileLoadStatus(context_), kSettingFileLockRefused);
}

// Under the header/footer lock the texts of the header string and font
// pass when the file holds the same text (an empty text included, as a save
// writes it) and fail when it holds another or none.
TEST_F(SettingFilesTest, HeaderFooterLockComparesTheTexts) {
  const std::u16string path = InRoot(u"header_footer.qst");
  ItemDescriptor* string_item = FindItem(context_, items::tdmHFString);
  ItemDescriptor* font_item = FindItem(context_, items::tdmHFFontName);
  ASSERT_NE(string_item, nullptr);
  ASSERT_NE(font_item, nullptr);
  SetItemValue(context_, items::tdmLock001InfoBitHeaderFooter, 1);
  ASSERT_NE(IsHeaderFooterLocked(context_), 0);
  struct Case {
    const char* name;
    const char16_t* saved_string;  // the texts at the save (and kept for the load)
    const char16_t* saved_font;
    const char* edited_key;  // an entry changed in the file afterwards, or none
    const char* edited_value;  // its new value, or null to remove it
    bool loads;
  } cases[] = {
      {"empty texts just saved", u"", u"", nullptr, nullptr, true},
      {"texts just saved", u"Confidential", u"Serif", nullptr, nullptr, true},
      {"another header string", u"Confidential", u"Serif", "tdmHFString", "Draft", false},
      {"another font", u"Confidential", u"Serif", "tdmHFFontName", "Sans", false},
      {"a text where none is set", u"", u"", "tdmHFString", "Draft", false},
      {"header string missing", u"", u"", "tdmHFString", nullptr, false},
      {"font missing", u"Confidential", u"Serif", "tdmHFFontName", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetItemText(context_, string_item, c.saved_string);
    SetItemText(context_, font_item, c.saved_font);
    ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
    if (c.edited_key != nullptr) Write(path, WithEntry(Read(path), c.edited_key, c.edited_value));
    SetItemValue(context_, items::dmOrientation, 1);
    const std::string orientation_file = WithEntry(Read(path), "dmOrientation", "2");
    Write(path, orientation_file);

    const int32_t result = LoadSettingFile(printer_, path.c_str(), 0, context_);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), c.loads ? kSettingFileLoaded : kSettingFileLockRefused);
    EXPECT_EQ(Value(context_, items::dmOrientation), c.loads ? 2u : 1u);
    if (!c.loads) {
      EXPECT_EQ(result, 0);
    }
  }
}

TEST_F(SettingFilesTest, RefusesPathsThatAreNotDriveQualified) {
  for (const char16_t* path : {u"\\\\server\\share\\a.qst", u"relative\\a.qst", u"a.qst", u""}) {
    SCOPED_TRACE(testing::Message() << std::string(path, path + std::char_traits<char16_t>::length(path)));
    SetSettingFileLoadStatus(context_, kSettingFileLockRefused);
    EXPECT_EQ(LoadSettingFile(printer_, path, 0, context_), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
    EXPECT_EQ(SaveSettingFile(printer_, path, 0, context_), 0);
  }
}

TEST_F(SettingFilesTest, NoSecretInAnySavedFile) {
  const struct {
    ItemNumber item;
    const char16_t* text;
  } secrets[] = {{items::tdmJOBPassword, u"SECRETJOB"},   {items::tdmStoredPassword, u"SECRETSTO"},
                 {items::wdmJOBPassword, u"SECRETWJB"},   {items::wdmStoredPassword, u"SECRETWST"},
                 {items::tdmUserCode, u"SECRETUSR"},      {items::tdmLogCode, u"SECRETLOG"}};
  for (const auto& s : secrets) {
    ItemDescriptor* descriptor = FindItem(context_, s.item);
    ASSERT_NE(descriptor, nullptr) << s.item;
    SetItemText(context_, descriptor, s.text);
  }
  const uint32_t modes[] = {0, 2, 0x8000, kSettingPresetItems, kSettingPresetItems | kSettingSave,
                            kSettingQsdSection, kSettingUnderLanguage, kSettingLanguageSection, kSettingStampItems,
                            kSettingWorkItems, kSettingExtendedItems};
  int n = 0;
  for (uint32_t mode : modes) {
    const std::u16string path = InRoot(u"secret" + std::u16string(1, static_cast<char16_t>(u'a' + n++)) + u".qst");
    SaveSettingFile(printer_, path.c_str(), mode, context_);
    SaveSettingsTextFile(printer_, path.c_str(), mode, context_);
    const std::string text = Read(path) + Read(InRoot(kSettingsTextFileName));
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << "mode " << mode;
    EXPECT_EQ(text.find("Password="), std::string::npos) << "mode " << mode;
  }
}

TEST_F(SettingFilesTest, LoadStatusKeepsSystemErrorsApartFromStatuses) {
  // A missing file is unreadable: status 2.
  EXPECT_EQ(LoadSettingFile(printer_, InRoot(u"missing.qst").c_str(), 0, context_), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileUnreadable);
  // A rewrite into a missing folder fails with the path error, which must
  // not read as the lock refusal (3).
  EXPECT_EQ(SaveSettingFile(printer_, InRoot(u"nofolder\\a.qst").c_str(), 0, context_), 0);
  const int32_t status = GetSettingFileLoadStatus(context_);
  EXPECT_TRUE(IsSettingFileSystemError(status));
  EXPECT_NE(status, kSettingFileLockRefused);
  EXPECT_NE(status, kSettingFileUnreadable);
  EXPECT_NE(SettingFileSystemErrorCode(status), 0u);
}

// A setting file larger than 16 MiB is neither loaded nor rewritten: the
// load answers the status of its own, the save a system error, and the file
// keeps its bytes.
TEST_F(SettingFilesTest, OverSizeFileIsRefusedWithItsStatus) {
  const std::u16string path = InRoot(u"huge.qst");
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  const std::string saved = WithEntry(Read(path), "dmOrientation", "2");
  const std::string huge = saved + std::string(kMaxIniFileSize + 1 - saved.size(), ';');
  Write(path, huge);
  SetItemValue(context_, items::dmOrientation, 1);

  for (const uint32_t flags : {0u, kSettingNoMessage, kSettingPresetItems | kSettingNoMessage, kSettingStampItems}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(LoadSettingFile(printer_, path.c_str(), flags, context_), 0);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileTooLarge);
    EXPECT_TRUE(IsSettingFileRefused(GetSettingFileLoadStatus(context_)));
    EXPECT_EQ(Value(context_, items::dmOrientation), 1u) << "nothing is loaded";
  }
  EXPECT_EQ(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  EXPECT_EQ(SettingFileSystemErrorCode(GetSettingFileLoadStatus(context_)), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(Read(path) == huge) << "the file keeps its bytes";

  // At the limit the file loads.
  Write(path, huge.substr(0, kMaxIniFileSize));
  LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
  EXPECT_EQ(Value(context_, items::dmOrientation), 2u);
}

TEST_F(SettingFilesTest, PathConfinement) {
  WCHAR user[MAX_PATH] = {};
  ASSERT_TRUE(GetUserDataFolder(user, MAX_PATH));
  const std::u16string driver = GetDriverDirectory(context_);
  struct Case {
    std::u16string path;
    bool allowed;
  } cases[] = {
      {InRoot(u"set.qst"), true},
      {std::u16string(user) + u"\\set.qst", true},
      {driver + u"set.qst", true},
      {InRoot(u"..\\set.qst"), false},
      {InRoot(u".\\set.qst"), false},
      {InRoot(u"sub\\\\set.qst"), false},
      {InRoot(u"set.qst:stream"), false},
      {InRoot(u"sub/../../set.qst"), false},
      {u"C:\\Windows\\set.qst", false},
      {u"\\\\server\\share\\set.qst", false},
      {u"set.qst", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsConfinedSettingPath(context_, c.path.c_str()), c.allowed)
        << std::string(c.path.begin(), c.path.end());
  }
}

TEST_F(SettingFilesTest, LinkBelowTheDataRootIsRefused) {
  const std::string outside = root() + "/outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, HostPath(InRoot(u"link")));
  EXPECT_FALSE(IsConfinedSettingPath(context_, InRoot(u"link\\set.qst").c_str()));
  CreateDirectoryW(InRoot(u"real").c_str(), nullptr);
  EXPECT_TRUE(IsConfinedSettingPath(context_, InRoot(u"real\\set.qst").c_str()));
}

// A plain load of settings whose document or output paper is a custom size
// writes that size back into its section of the settings ini and into the
// loading context's slot.
TEST_F(SettingFilesTest, PlainLoadOfACustomSizePaperWritesItsSection) {
  struct Case {
    const char* name;
    ItemNumber paper_item;
    uint32_t paper;
    int slot;
  };
  const Case cases[] = {
      {"document paper", items::dmPaperSize, 386, 2},
      {"output paper", items::tdmOutPaperSize, 391, 7},
  };
  const std::u16string ini = GetSettingsIniPath(context_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are saved on a context that stores the custom size first.
    DriverContext* saver = NewContext();
    ASSERT_NE(saver, nullptr);
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, c.slot, 0, saver);
    ItemDescriptor* name = FindItem(saver, items::wdmFreeSizeName);
    ASSERT_NE(name, nullptr);
    SetItemText(saver, name, u"Poster");
    SetItemValue(saver, items::wdmFreeSizeWidth, 12000);
    SetItemValue(saver, items::wdmFreeSizeLength, 18000);
    SetItemValue(saver, items::wdmFreeSizeTray, 2);
    SetItemValue(saver, items::wdmFreeSizeOrient, 1);
    ASSERT_NE(SaveCustomSize(saver, c.slot), 0);
    SetItemValue(saver, c.paper_item, c.paper);
    const std::u16string path = InRoot(u"custom" + std::u16string(1, static_cast<char16_t>(u'0' + c.slot)) + u".qst");
    ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, saver), 0);

    // The size's section is gone (another machine, or deleted since).
    ASSERT_TRUE(WritePrivateProfileStringW(section, nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeWidth", -1, ini.c_str()), -1);

    DriverContext* other = NewContext();
    ASSERT_NE(other, nullptr);
    LoadSettingFile(printer_, path.c_str(), 0, other);
    EXPECT_EQ(GetSettingFileLoadStatus(other), kSettingFileLoaded);
    EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeWidth", -1, ini.c_str()), 12000);
    EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeLength", -1, ini.c_str()), 18000);
    EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeTray", -1, ini.c_str()), 2);
    WCHAR stored_name[64] = {};
    GetPrivateProfileStringW(section, u"wdmFreeSizeName", u"", stored_name, 64, ini.c_str());
    EXPECT_EQ(std::u16string(stored_name), u"Poster");
    const CustomSizeSlot& slot = GetCustomSizeSlots(other)[c.slot];
    EXPECT_EQ(slot.width, 12000);
    EXPECT_EQ(slot.length, 18000);
    EXPECT_STREQ(slot.size_name, "Poster");
  }
}

// A file of an older minor version has its items brought up to date by the
// model's conversion rule (before 3.34 heavy paper was a media type of its
// own, printed as thick paper now), and the loaded DEVMODE is merged: a
// value of the file that the model no longer lists is repaired.
TEST_F(SettingFilesTest, OlderMinorVersionIsConvertedAndTheLoadIsMerged) {
  constexpr uint32_t kHeavy = 258;  // special paper in current settings
  constexpr uint32_t kThick = 257;
  constexpr uint32_t kPlain = 1;
  const std::u16string path = InRoot(u"older.qst");
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  const std::string saved = WithEntry(Read(path), "tdmMediaType", std::to_string(kHeavy).c_str());

  struct Case {
    const char* version;
    uint32_t media;
  } cases[] = {{"333", kThick}, {"330", kThick}, {"334", kHeavy}, {"339", kHeavy}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Write(path, WithEntry(saved, "QstVersion", c.version));
    SetItemValue(context_, items::tdmMediaType, kPlain);
    LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
    EXPECT_EQ(Value(context_, items::tdmMediaType), c.media);
  }
}

// The conversion of an older section rewrites only what the section gave:
// the N-up switch that the conversion turns on for an older N-up type is
// turned on by a whole settings file of that release, never by a stamp
// section of it, which holds neither.
TEST_F(SettingFilesTest, ConversionOfAnOlderSectionTouchesOnlyItsItems) {
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string path = InRoot(u"nup.qst");
  SetItemValue(context_, items::tdmNUPType, 1);
  SetItemValue(context_, items::tdmFuncSelectNup, 0);
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  ASSERT_NE(SaveStamp(context_, 0), 0);
  WCHAR stamp[32] = {};
  FormatStampKey(stamp, 0, 0, context_);
  ASSERT_TRUE(WritePrivateProfileStringW(stamp, u"QstVersion", u"331", ini.c_str()));
  Write(path, WithEntry(Read(path), "QstVersion", "331"));

  ASSERT_NE(ApplyStamp(context_, 0), 0);
  EXPECT_EQ(Value(context_, items::tdmFuncSelectNup), 0u) << "a stamp holds no N-up setting";
  EXPECT_EQ(Value(context_, items::tdmNUPType), 1u);

  LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
  EXPECT_EQ(Value(context_, items::tdmFuncSelectNup), 1u) << "the file's own N-up type is converted";
}

}  // namespace

// A loaded text is cut short when an entry lost its value or its line end;
// comments, blank lines and a last comment without its line end are whole.
TEST(SettingFileTextTest, CutTextsAreTold) {
  const struct {
    const char* text;
    bool cut;
  } cases[] = {
      {"[P]\r\nQstVersion=334\r\ndmCopies=3\r\n", false},
      {"\xEF\xBB\xBF[P]\nQstVersion=334\n\n; note\n", false},
      {"[P]\r\ndmCopies=3\r\n;;;;", false},
      {"[P]\r\ndmCopies=3\r\n  \t", false},
      {"[P]\r\nQstVersion=334\r\ntdmHFFontName=Ari", true},
      {"[P]\r\nQstVersion=334\r\ntdmHFFo", true},
      {"[P]\r\ntdmHFFo\r\ndmCopies=3\r\n", true},
      {"[P]\r\nQstVersion=334\r\n[Q", true},
      // Lines end at CR, at LF and at both, in any mix.
      {"[P]\rQstVersion=334\rdmCopies=3\r", false},
      {"[P]\n\rQstVersion=334\r\r\n\ndmCopies=3\n", false},
      {"[P]\rQstVersion=334\ntdmHFFo\rdmCopies=3\n", true},
      {"[P]\nQstVersion=334\rdmCopies=3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsIniTextCut(c.text, static_cast<uint32_t>(std::strlen(c.text))), c.cut);
  }
}

// A file whose section holds a text longer than its field, or a merge file
// name that is more than a name, is refused whole: nothing of it is taken,
// not even the values before the long one. The longest text the field
// holds loads. A file that is no text, and one cut short, are refused with
// their statuses; a UTF-16 text is a text.
TEST_F(SettingFilesTest, FileWithAValueItsSettingCannotTakeIsRefusedWhole) {
  const std::u16string path = InRoot(u"values.qst");
  ASSERT_NE(SaveSettingFile(printer_, path.c_str(), 0, context_), 0);
  const std::string saved = WithEntry(Read(path), "dmOrientation", "2");
  const ItemDescriptor* font = FindItem(context_, items::tdmHFFontName);
  ASSERT_NE(font, nullptr);
  const uint32_t capacity = IniTextCapacity(font);
  ASSERT_GT(capacity, 1u);
  const struct {
    const char* what;
    std::string text;
    int32_t status;
  } cases[] = {
      {"a font name one longer than its field",
       WithEntry(saved, "tdmHFFontName", std::string(capacity + 1, 'S').c_str()), kSettingFileValueRefused},
      {"a font name of 70000 characters", WithEntry(saved, "tdmCopyProtectFontName", std::string(70000, 'S').c_str()),
       kSettingFileValueRefused},
      {"a merge file name with a folder", WithEntry(saved, "tdmMergeFileName", "..\\..\\evil"),
       kSettingFileValueRefused},
      {"a merge file name with a drive", WithEntry(saved, "tdmMergeFileName", "C:evil"), kSettingFileValueRefused},
      {"the file cut in half", saved.substr(0, saved.size() / 2), kSettingFileCut},
      {"a program", std::string("MZ\0\0\x90\0", 6) + saved, kSettingFileNotText},
      {"the font name as long as its field", WithEntry(saved, "tdmHFFontName", std::string(capacity, 'S').c_str()),
       kSettingFileLoaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, c.text);
    SetItemValue(context_, items::dmOrientation, 1);
    LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
    EXPECT_EQ(GetSettingFileLoadStatus(context_), c.status);
    EXPECT_EQ(Value(context_, items::dmOrientation), c.status == kSettingFileLoaded ? 2u : 1u);
    EXPECT_EQ(IsSettingFileRefused(c.status), c.status != kSettingFileLoaded);
  }

  // The same file in UTF-16 (its ASCII bytes each followed by a NUL).
  std::string wide = "\xFF\xFE";
  for (char c : saved) wide.append({c, '\0'});
  Write(path, wide);
  SetItemValue(context_, items::dmOrientation, 1);
  EXPECT_TRUE(IsSettingFileText(path.c_str()));
  LoadSettingFile(printer_, path.c_str(), kSettingNoMessage, context_);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileLoaded);
  EXPECT_EQ(Value(context_, items::dmOrientation), 2u);
}
