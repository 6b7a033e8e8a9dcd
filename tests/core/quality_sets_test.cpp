// Quality sets and stamps: the count tables of SaveStamp and DeleteStamp,
// counts above the list limit, adding quality sets, refused list paths, and
// concurrent additions from several processes.
#include "code64/common/store/quality_sets.h"

#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

constexpr char16_t kPrinter[] = u"Quality Printer";

class QualitySetsTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(kPrinter);
    ini_ = GetSettingsIniPath(context_);
  }
  std::u16string Stamp(int n) {
    WCHAR key[32] = {};
    FormatStampKey(key, n, 0, context_);
    return key;
  }
  // The stamp kind stored in a stamp section (-1 when absent).
  int StoredKind(int n) {
    return static_cast<int>(ReadIniInt(Stamp(n).c_str(), u"tdmWmKind", -1, ini_.c_str()));
  }
  void SaveStampOfKind(int n, uint32_t kind) {
    SetItemValue(context_, items::tdmWmKind, kind);
    ASSERT_NE(SaveStamp(context_, n), 0) << n;
  }

  std::u16string ini_;
};

TEST_F(QualitySetsTest, SaveStampRaisesTheCountOnlyBeyondTheList) {
  struct Case {
    int count_before, index, count_after;
  } cases[] = {{0, 0, 1}, {2, 4, 5}, {2, 1, 2}, {2, 2, 3}, {3, 256, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count_before << " " << c.index);
    SetStampCount(context_, c.count_before);
    ASSERT_NE(SaveStamp(context_, c.index), 0);
    EXPECT_EQ(GetStampCount(context_), c.count_after);
    EXPECT_EQ(GetItemValue(context_, items::tdmWmID), static_cast<ItemValue>(c.index));
    EXPECT_NE(ReadIniInt(Stamp(c.index).c_str(), u"QstVersion", 0, ini_.c_str()), 0u);
    EXPECT_EQ(ReadIniInt(Stamp(c.index).c_str(), u"QstMachine", 0, ini_.c_str()), 0u) << "version only";
  }
  EXPECT_EQ(SaveStamp(context_, -1), 0);
}

TEST_F(QualitySetsTest, DeleteStampMovesLaterStampsDown) {
  struct Case {
    int index;
    int count_after;
    std::vector<int> kinds_after;  // stored kinds of sections 0.. after the delete
  } cases[] = {
      {0, 2, {2, 3, 3}},  // 1 and 2 move down; section 2 stays in the file
      {1, 2, {1, 3, 3}},
      {2, 2, {1, 2, 3}},  // the last one only lowers the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SetStampCount(context_, 0);
    SaveStampOfKind(0, 1);
    SaveStampOfKind(1, 2);
    SaveStampOfKind(2, 3);
    ASSERT_EQ(GetStampCount(context_), 3);
    SetItemValue(context_, items::tdmWmKind, 0);
    ASSERT_NE(DeleteStamp(context_, c.index), 0);
    EXPECT_EQ(GetStampCount(context_), c.count_after);
    for (size_t n = 0; n < c.kinds_after.size(); ++n) EXPECT_EQ(StoredKind(static_cast<int>(n)), c.kinds_after[n]);
    EXPECT_EQ(GetItemValue(context_, items::tdmWmKind), 0u) << "the DEVMODE is restored";
  }
}

TEST_F(QualitySetsTest, DeleteStampRejectsIndexesOutsideTheList) {
  for (int count : {0, 2}) {
    SetStampCount(context_, count);
    for (int index : {-1, count, count + 5}) {
      EXPECT_EQ(DeleteStamp(context_, index), 0) << count << " " << index;
      EXPECT_EQ(GetStampCount(context_), count);
    }
  }
}

// The counts come from the shared settings ini: a count of 2^31 - 1 is
// taken as the list limit of 256, so that the refreshes and deletions that
// follow it end, and no index past the limit is made.
TEST_F(QualitySetsTest, CountsAboveTheLimitAreTakenAsTheLimit) {
  const std::u16string section = GetPrinterSectionName(context_);
  const std::u16string language = GetLanguageSection(context_);
  auto set_counts = [&](const char16_t* count) {
    WriteIniString(language.c_str(), u"StampCount", count, ini_.c_str());
    WriteIniString(section.c_str(), u"QualityCount", count, ini_.c_str());
  };
  for (const char16_t* count : {u"2147483647", u"257", u"4294967295"}) {
    SCOPED_TRACE(std::string(count, count + std::char_traits<char16_t>::length(count)));
    set_counts(count);
    const int32_t expected = count[0] == u'4' ? 0 : kStoredListLimit;  // a negative count reads as none
    EXPECT_EQ(GetStampCount(context_), expected);
    EXPECT_EQ(GetQualityCount(context_), expected);
  }

  set_counts(u"2147483647");
  EXPECT_EQ(AddStamp(context_), -1) << "no stamp past the limit";
  EXPECT_EQ(AddQualitySet(context_, (data_root_ + u"\\extra.qsd").c_str(), u"Extra"), -1);
  EXPECT_EQ(SaveStamp(context_, kStampIndexNoCount + 1), 0);
  EXPECT_EQ(SaveStamp(context_, 0x7FFFFFFF), 0);
  WCHAR past_stamp[32] = {};
  FormatStampKey(past_stamp, kStampIndexNoCount + 1, 0, context_);
  EXPECT_EQ(ReadIniInt(past_stamp, u"QstVersion", 0, ini_.c_str()), 0u);

  // Deleting stamp 250 moves stamps 251 to 255 down and leaves a count of
  // 255, one less than the limit.
  for (int n = 250; n < kStoredListLimit; ++n) SaveStampOfKind(n, n == 250 ? 1 : 2);
  set_counts(u"2147483647");
  SetItemValue(context_, items::tdmWmKind, 0);
  ASSERT_NE(DeleteStamp(context_, 250), 0);
  EXPECT_EQ(ReadIniInt(language.c_str(), u"StampCount", 0, ini_.c_str()), 255u);
  EXPECT_EQ(StoredKind(250), 2);
  EXPECT_EQ(GetItemValue(context_, items::tdmWmKind), 0u);

  // The refresh follows at most 256 sets: the first and the last within
  // the limit are saved again (their system kind comes back), the one past
  // it is never written.
  const std::u16string printer_section = GetPrinterName(context_);
  const std::u16string first = data_root_ + u"\\first.qsd";
  const std::u16string last = data_root_ + u"\\last.qsd";
  const std::u16string past = data_root_ + u"\\past.qsd";
  WriteIniString(section.c_str(), u"QualityList0", first.c_str(), ini_.c_str());
  WriteIniString(section.c_str(), u"QualityList255", last.c_str(), ini_.c_str());
  WriteIniString(section.c_str(), u"QualityList256", past.c_str(), ini_.c_str());
  for (const int index : {0, 255, 256}) ASSERT_NE(SaveQualitySetByIndex(context_, index), 0) << index;
  for (const std::u16string& file : {first, last, past})
    WriteIniString(printer_section.c_str(), u"QstOSKind", nullptr, file.c_str());
  set_counts(u"2147483647");
  RefreshQualitySets(context_);
  for (const std::u16string& file : {first, last})
    EXPECT_NE(ReadIniInt(printer_section.c_str(), u"QstOSKind", 0xFFFF, file.c_str()), 0xFFFFu);
  EXPECT_EQ(ReadIniInt(printer_section.c_str(), u"QstOSKind", 0xFFFF, past.c_str()), 0xFFFFu);
}

TEST_F(QualitySetsTest, StampSectionFollowsTheUiLanguage) {
  SaveStampOfKind(0, 2);
  SetItemValue(context_, items::tdmWmKind, 0);
  ASSERT_NE(ApplyStamp(context_, 0), 0);
  EXPECT_EQ(GetItemValue(context_, items::tdmWmKind), 2u);
  const std::u16string before = Stamp(0);
  SetItemValue(context_, items::tdmLanguageID, GetItemValue(context_, items::tdmLanguageID) == 1 ? 2 : 1);
  EXPECT_NE(Stamp(0), before);
  SetItemValue(context_, items::tdmWmKind, 0);
  ApplyStamp(context_, 0);
  EXPECT_EQ(GetItemValue(context_, items::tdmWmKind), 0u);
}

TEST_F(QualitySetsTest, AddQualitySetWritesEntriesAndCount) {
  const std::u16string path = data_root_ + u"\\fine.qsd";
  EXPECT_EQ(AddQualitySet(context_, path.c_str(), u"Fine"), 0);
  EXPECT_EQ(GetQualityCount(context_), 1);
  WCHAR text[MAX_PATH] = {};
  ReadIniString(GetPrinterSectionName(context_), u"QualityList0", u"", text, MAX_PATH, ini_.c_str());
  EXPECT_EQ(std::u16string(text), path);
  ReadIniString(GetPrinterSectionName(context_), u"QualityList0Name", u"", text, MAX_PATH, ini_.c_str());
  EXPECT_EQ(std::u16string(text), u"Fine");

  // A saved set loads back with its name.
  ItemDescriptor* name = FindItem(context_, items::wdmUserSetName);
  ASSERT_NE(name, nullptr);
  SetItemText(context_, name, u"Fine");
  ASSERT_NE(SaveQualitySetByIndex(context_, 0), 0);
  SetItemText(context_, name, u"");
  EXPECT_NE(ApplyQualitySetByIndex(context_, 0), 0);
  GetItemText(context_, name, text);
  EXPECT_EQ(std::u16string(text), u"Fine");
}

// A user's new set gets a file of its own, its keys and the count; a full
// list takes none and leaves no file behind.
TEST_F(QualitySetsTest, AUserSetIsAddedWithAFileOfItsOwnOrNotAtAll) {
  ItemDescriptor* name = FindItem(context_, items::wdmUserSetName);
  ASSERT_NE(name, nullptr);
  SetItemText(context_, name, u"Mine");
  struct Case {
    const char* what;
    int32_t limit;
    int32_t index;
    int32_t count;
  } cases[] = {{"room for it", 8, 0, 1}, {"the next one", 8, 1, 2}, {"a full list", 2, -1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AddUserQualitySet(context_, c.limit), c.index);
    EXPECT_EQ(GetQualityCount(context_), c.count);
  }
  WCHAR text[MAX_PATH] = {};
  ReadIniString(GetPrinterSectionName(context_), u"QualityList1", u"", text, MAX_PATH, ini_.c_str());
  EXPECT_EQ(std::u16string(text), InRoot(u"user0001.qst"));
  EXPECT_EQ(GetFileAttributesW(InRoot(u"user0002.qst").c_str()), INVALID_FILE_ATTRIBUTES);
  SetItemText(context_, name, u"");
  EXPECT_NE(ApplyQualitySetByIndex(context_, 1), 0);
  GetItemText(context_, name, text);
  EXPECT_EQ(std::u16string(text), u"Mine");
}

TEST_F(QualitySetsTest, ListPathsOutsideTheDriverFoldersAreNeitherLoadedNorWritten) {
  const std::u16string section = GetPrinterSectionName(context_);
  const std::u16string outside = u"C:\\elsewhere\\evil.qsd";
  CreateDirectoryW(u"C:\\elsewhere", nullptr);
  EXPECT_EQ(AddQualitySet(context_, outside.c_str(), u"Evil"), -1);
  for (const std::u16string& path : {outside, data_root_ + u"\\..\\evil.qsd", std::u16string(u"\\\\host\\s\\e.qsd")}) {
    WriteIniString(section.c_str(), u"QualityList0", path.c_str(), ini_.c_str());
    EXPECT_EQ(SaveQualitySetByIndex(context_, 0), 0);
    EXPECT_EQ(ApplyQualitySetByIndex(context_, 0), 0);
    EXPECT_EQ(ApplyQualityDataFileByIndex(context_, 0), 0);
  }
  EXPECT_EQ(GetFileAttributesW(outside.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(QualitySetsTest, RefusedQualityHeaderOverwritesNothing) {
  const std::u16string path = data_root_ + u"\\set.qsd";
  ASSERT_EQ(AddQualitySet(context_, path.c_str(), u"Set"), 0);
  ASSERT_NE(SaveQualitySetByIndex(context_, 0), 0);
  // The set's file now claims another model; its data copy exists.
  WriteIniString(GetPrinterName(context_), u"QstMachine", u"99", path.c_str());
  WCHAR data_path[MAX_PATH] = {};
  ASSERT_TRUE(BuildQualityDataPath(context_, path.c_str(), data_path, MAX_PATH));
  WriteIniString(GetLanguageSection(context_), u"qualityname", u"Copy", data_path);
  EXPECT_EQ(ApplyQualitySetByIndex(context_, 0), 0);
  EXPECT_EQ(GetSettingFileLoadStatus(context_), kSettingFileHeaderRefused);
  EXPECT_EQ(ReadIniInt(GetPrinterName(context_), u"QstMachine", 0, path.c_str()), 99u);
}

// The quality set of the user print macro is loaded by the merge; the
// administrator-lock page also takes the set's name from the list.
TEST_F(QualitySetsTest, UserMacroQualitySetNameFollowsUnderTheLockPage) {
  const std::u16string path = data_root_ + u"\\macro.qsd";
  ASSERT_EQ(AddQualitySet(context_, path.c_str(), u"Photo"), 0);
  ItemDescriptor* name = FindItem(context_, items::wdmUserSetName);
  ASSERT_NE(name, nullptr);
  SetItemText(context_, name, u"Photo");
  ASSERT_NE(SaveQualitySetByIndex(context_, 0), 0);
  // The list names the set anew; only the list holds the new name.
  WriteIniString(GetPrinterSectionName(context_), u"QualityList0Name", u"Portraits", ini_.c_str());
  SetItemValue(context_, items::tdmUseUserMacro, 1);
  SetItemValue(context_, items::tdmUserPrintMacro, 32);  // the first quality set
  struct Case {
    const char* name;
    uint32_t merge_flags;
    bool renamed;
  } cases[] = {
      {"administrator-lock page", kMergeFlagsAdminLockPage, true},
      {"document sheet", kMergeInBuffer | kMergeSheet, false},
      {"setting file", kMergeFlagsSettingFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetItemText(context_, name, u"");
    SetMergeFlags(context_, c.merge_flags);
    LoadQualityListSetting(context_);
    WCHAR text[64] = {};
    GetItemText(context_, name, text);
    const std::u16string loaded = text;
    EXPECT_EQ(loaded == u"Portraits", c.renamed) << std::string(loaded.begin(), loaded.end());
  }
}

// Several processes add quality sets and stamps at once; none is lost.
TEST_F(QualitySetsTest, ConcurrentAdditionsFromSeveralProcessesLoseNone) {
  constexpr int kPeers = 4;
  constexpr int kEach = 8;
  std::string printer;
  for (char16_t c : std::u16string(kPrinter)) printer.push_back(static_cast<char>(c));
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i)
    peers.push_back(tqdx::test::StartPeer("settings-add-lists '" + printer + "' " + std::to_string(kEach)));
  std::vector<int> codes;
  for (int pid : peers) codes.push_back(tqdx::test::WaitPeer(pid));
  for (int code : codes) {
    ASSERT_EQ(code, 0);
  }
  EXPECT_EQ(GetQualityCount(context_), kPeers * kEach);
  EXPECT_EQ(GetStampCount(context_), kPeers * kEach);
}

}  // namespace
