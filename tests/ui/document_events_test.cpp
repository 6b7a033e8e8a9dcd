// Document events: which events are handled, the localised-string table
// that the start of a document sends to the graphics DLL (its wire form and
// the help-name module it is read from), and the print method that keeps
// the print-time pop-ups away.
#include "code64/ui64/entry/document_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/paths.h"
#include "code64/ui64/sheet/string_table.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

class DocumentEventsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(name_);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  void SetHelpFileName(const std::u16string& name) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(name.c_str())),
                              static_cast<DWORD>((name.size() + 1) * sizeof(char16_t))),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  void RemoveHelpFileName() { DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName")); }

  // Writes the print method into the settings ini the check reads.
  void SetStoredPrintMethod(const char16_t* value) {
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer_));
    const std::u16string folder(path);
    CreateDirectoryW(folder.substr(0, folder.rfind(u'\\')).c_str(), nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(name_.c_str(), u"PrnMethod", value, path));
  }

  std::u16string name_ = u"Event Printer";
  HANDLE printer_ = nullptr;
};

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// The text of entry `index` of a table's wire form, up to its terminator.
std::u16string WireText(const std::array<uint8_t, kLocalizedStringTableBytes>& bytes, size_t index) {
  std::u16string text;
  const uint8_t* at = bytes.data() + index * kLocalizedStringEntryBytes + 4;
  for (size_t c = 0; c < kLocalizedStringTextChars; ++c) {
    const char16_t ch = Le16(at + 2 * c);
    if (ch == 0) break;
    text.push_back(ch);
  }
  return text;
}

// ---------------------------------------------------------------- events

TEST_F(DocumentEventsTest, OnlyTheDocumentsStartsAndPagesAreHandled) {
  struct Case {
    int event;
    int answer;
  };
  const Case cases[] = {
      {0, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_RESETDCPOST, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_ENDDOC, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_ABORTDOC, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_DELETEDC, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_ESCAPE, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_ENDDOCPOST, DOCUMENTEVENT_UNSUPPORTED},
      {DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_SUCCESS},
      {DOCUMENTEVENT_QUERYFILTER, DOCUMENTEVENT_UNSUPPORTED},
      {15, DOCUMENTEVENT_UNSUPPORTED},
      // The event is an unsigned 16-bit number: the bits above the low word
      // do not change which event it is.
      {0x10005, DOCUMENTEVENT_SUCCESS},
      {0x10006, DOCUMENTEVENT_SUCCESS},
      {0x10001, DOCUMENTEVENT_SUCCESS},
      {0x1000D, DOCUMENTEVENT_SUCCESS},
      {-65531, DOCUMENTEVENT_SUCCESS},  // 0xFFFF0005
      {0x10000, DOCUMENTEVENT_UNSUPPORTED},
      {0x10007, DOCUMENTEVENT_UNSUPPORTED},
      {-1, DOCUMENTEVENT_UNSUPPORTED},  // low word 0xFFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event);
    EXPECT_EQ(DrvDocumentEventBody(printer_, nullptr, c.event, 0, nullptr, 0, nullptr), c.answer);
  }
  // The start of a document answers success whatever its steps find: no
  // printer, no device context.
  EXPECT_EQ(DrvDocumentEventBody(nullptr, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
  EXPECT_EQ(DrvDocumentEventBody(nullptr, nullptr, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
}

// ---------------------------------------------------------------- the localised-string table

TEST_F(DocumentEventsTest, TheTableTravelsAsFourEntriesOf526BytesWithTheEndEntryLast) {
  SetHelpFileName(u"TQDXUS.CHM");
  const std::array<uint8_t, kLocalizedStringTableBytes> bytes =
      EncodeLocalizedStringTable(LoadLocalizedStringTable(printer_));
  ASSERT_EQ(bytes.size(), 2104u);
  const uint16_t keys[] = {731, 733, 735};
  const uint16_t ids[] = {15000, 15001, 15002};
  const char16_t* texts[] = {u"Page", u"Page / Total", u"- Page -"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* entry = bytes.data() + i * kLocalizedStringEntryBytes;
    EXPECT_EQ(Le16(entry), keys[i]);
    EXPECT_EQ(Le16(entry + 2), ids[i]);
    EXPECT_EQ(WireText(bytes, i), texts[i]);
    // Past its text the field is zero: nothing of another send travels.
    const size_t used = (std::char_traits<char16_t>::length(texts[i]) + 1) * 2;
    for (size_t b = 4 + used; b < kLocalizedStringEntryBytes; ++b) ASSERT_EQ(entry[b], 0) << "byte " << b;
  }
  const uint8_t* end = bytes.data() + 3 * kLocalizedStringEntryBytes;
  for (size_t b = 0; b < kLocalizedStringEntryBytes; ++b) ASSERT_EQ(end[b], 0) << "end entry byte " << b;
}

TEST_F(DocumentEventsTest, TheHelpNameModuleIsABareFileNameInTheDriverDirectory) {
  WCHAR directory[MAX_PATH] = {};
  ASSERT_TRUE(GetDriverDirectoryForPrinter(printer_, directory, MAX_PATH));
  struct Case {
    const char16_t* help_file;  // null: no value
    const char16_t* module;     // null: refused
    const char16_t* first_text;
  };
  const Case cases[] = {
      {u"TQDXUS.CHM", u"TQDXUS.dll", u"Page"},
      {u"TQDXGM.hlp", u"TQDXGM.dll", u"Seite"},  // any extension becomes "dll"
      {u"TQDXUS.x", u"TQDXUS.dll", u"Page"},
      {u"MISSING.CHM", u"MISSING.dll", u""},      // no such module: empty texts
      {u"..\\x.chm", nullptr, u""},
      {u"C:\\x\\y.chm", nullptr, u""},
      {u"sub\\TQDXUS.CHM", nullptr, u""},
      {u"sub/TQDXUS.CHM", nullptr, u""},
      {u"C:TQDXUS.CHM", nullptr, u""},
      {u"\\\\server\\share\\TQDXUS.CHM", nullptr, u""},
      {u"TQDXUS..CHM", nullptr, u""},
      {u"TQDXUS", nullptr, u""},                  // no extension
      {u"TQDXUS.", nullptr, u""},
      {u".CHM", nullptr, u""},
      {u"", nullptr, u""},
      {nullptr, nullptr, u""},
  };
  for (const Case& c : cases) {
    const std::u16string shown = c.help_file != nullptr ? c.help_file : u"(no value)";
    SCOPED_TRACE(std::string(shown.begin(), shown.end()));
    if (c.help_file != nullptr) SetHelpFileName(c.help_file);
    else RemoveHelpFileName();
    WCHAR path[MAX_PATH] = {u'#'};
    const bool built = BuildHelpNameModulePath(printer_, path, MAX_PATH);
    EXPECT_EQ(built, c.module != nullptr);
    if (c.module != nullptr) EXPECT_EQ(std::u16string(path), std::u16string(directory) + c.module);
    else EXPECT_EQ(path[0], 0);
    const LocalizedStringTable table = LoadLocalizedStringTable(printer_);
    EXPECT_EQ(std::u16string(table[0].text), c.first_text);
    EXPECT_EQ(table[0].key, 731);
    EXPECT_EQ(table[3].key, 0);
  }
}

TEST_F(DocumentEventsTest, AHelpFileNameThatFillsThePathIsRefusedNotCut) {
  WCHAR directory[MAX_PATH] = {};
  ASSERT_TRUE(GetDriverDirectoryForPrinter(printer_, directory, MAX_PATH));
  const size_t room = MAX_PATH - std::char_traits<char16_t>::length(directory);
  // "A...A.CHM" that just fits as "A...A.dll" with its terminator, and one
  // character more.
  const std::u16string fits = std::u16string(room - 5, u'A') + u".CHM";
  const std::u16string too_long = std::u16string(room - 4, u'A') + u".CHM";
  WCHAR path[MAX_PATH] = {};
  SetHelpFileName(fits);
  EXPECT_TRUE(BuildHelpNameModulePath(printer_, path, MAX_PATH));
  EXPECT_EQ(std::char_traits<char16_t>::length(path), static_cast<size_t>(MAX_PATH - 1));
  SetHelpFileName(too_long);
  EXPECT_FALSE(BuildHelpNameModulePath(printer_, path, MAX_PATH));
  // A smaller buffer than the path refuses it too.
  SetHelpFileName(u"TQDXUS.CHM");
  EXPECT_FALSE(BuildHelpNameModulePath(printer_, path, 8));
  EXPECT_EQ(path[0], 0);
}

// ---------------------------------------------------------------- print method

TEST_F(DocumentEventsTest, MergeAndOverlayPrintMethodsAreToldByTheirFirstDigit) {
  EXPECT_EQ(IsMergeOrOverlayPrintMethodForUser(printer_), 0);  // nothing stored
  struct Case {
    const char16_t* stored;
    int32_t answer;
  };
  const Case cases[] = {
      {u"5", 1}, {u"7", 1}, {u"57", 1}, {u"75", 1}, {u"10", 0}, {u"0", 0}, {u"", 0}, {u"6", 0}, {u"x5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored, c.stored + std::char_traits<char16_t>::length(c.stored)));
    SetStoredPrintMethod(c.stored);
    EXPECT_EQ(IsMergeOrOverlayPrintMethodForUser(printer_), c.answer);
  }
  EXPECT_EQ(IsMergeOrOverlayPrintMethodForUser(nullptr), 0);
  EXPECT_EQ(IsMergeOrOverlayPrintMethodForUser(reinterpret_cast<HANDLE>(0x5151)), 0);
}

TEST_F(DocumentEventsTest, PopupsOpenAContextUnlessTheJobIsAMergeOrAnOverlay) {
  SetStoredPrintMethod(u"10");
  EXPECT_EQ(RunPrintTimePopups(printer_, kPopupBillingCode | kPopupAuthentication), 1);
  SetStoredPrintMethod(u"5");
  EXPECT_EQ(RunPrintTimePopups(printer_, kPopupBillingCode), 0);
  SetStoredPrintMethod(u"10");
  EXPECT_EQ(RunPrintTimePopups(nullptr, kPopupBillingCode), 0);  // no context without a printer

  // The start of a document asks for the pop-ups "UserCustomizePopup"
  // names and prints on whatever they do.
  DWORD popups = kPopupBillingCode | kPopupAuthentication;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"UserCustomizePopup"), REG_DWORD,
                            reinterpret_cast<LPBYTE>(&popups), sizeof popups),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(DrvDocumentEventBody(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr),
            DOCUMENTEVENT_SUCCESS);
}

}  // namespace
