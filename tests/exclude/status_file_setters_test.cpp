// The status sets that reach beyond the context's items: setting-file load,
// job type and user id, watermark definition, extended commands, preset,
// authentication, chapters and user macro. Every set goes through the
// engine on an open handle; the caller's record sits at the very end of an
// allocation of its version's size, so that a read past it is caught.
#include "code64/exclude/engine/status_file_setters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/core/model_tables.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/setting_files.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/support/api_queries.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "platform/gdi/gdi32.h"
#include "platform/security/security.h"
#include "platform/spooler/spooler.h"

namespace tqdx::test {
namespace {

using tqdxdrv::AuthenticationModeRecord;
using tqdxdrv::ChapterStatusRecord;
using tqdxdrv::ExtendedCommandRecord;
using tqdxdrv::JobTypeRecord;
using tqdxdrv::PresetRecord;
using tqdxdrv::WatermarkRecord;

// The authentication test opens this printer again by name with other access rights. The name is
// plain ASCII, which lets that test widen it to UTF-16 one character at a time.
constexpr char kPrinter[] = "File Status Office";

// A record copied to the end of an allocation of exactly `size` bytes.
class TightRecord {
 public:
  // A size below that of the record type cuts the record: a version 1 job type record keeps its
  // first 392 bytes, and the later fields do not exist in the allocation. A setter that reads one
  // of them runs off the end instead of finding a harmless zero. The record is copied as raw
  // bytes, so its type must be trivially copyable.
  template <class Record>
  TightRecord(const Record& record, size_t size) : bytes_(new uint8_t[size]), size_(size) {
    std::memcpy(bytes_.get(), &record, std::min(size, sizeof record));
  }
  void* get() { return bytes_.get(); }
  template <class Record>
  Record As() const {
    Record record{};
    std::memcpy(&record, bytes_.get(), std::min(size_, sizeof record));
    return record;
  }

 private:
  // The unique_ptr makes the class movable but not copyable, so a table of these records has to be
  // filled from temporaries, as the table of unterminated texts is.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

// Clears the whole field first, so a text shorter than the width is padded with NULs. A text as
// long as the field or longer is cut at the width and gets no terminator: four characters in a
// five-byte field leave one NUL, five characters leave none.
void Fill(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width));
}
// Takes the width from the array type, so a call cannot disagree with the record's layout. A
// pointer does not bind here and needs the overload with an explicit width.
template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
  Fill(field, N, text);
}

// The tests share one pattern: build a zeroed record, fill the fields under test, take a Capture,
// send the record with Set or SetTight, then compare result, error and items. A refusal is also
// compared with the Capture, because it has to leave the settings as they were.
class StatusFileSettersTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
    // A fatal failure inside SetUpOpenPrinter leaves only that helper, not this method. Without
    // the check the next statement would work on a context that may not have been opened.
    if (HasFatalFailure()) return;
    // The printer has its hard disk: the secure, stored, held and saved
    // print types these records ask for wait on it.
    SetItemValue(context_, items::tdmOutputOptionTypeHDD, 1);
  }
  void TearDown() override {
    // Some tests switch the caller's role, and the role is not a member of this fixture. It goes
    // back to administrator before the base class tears down, so neither the cleanup nor a later
    // test runs as a plain user.
    standin::SetCallerRole(standin::CallerRole::Administrator);
    ApiPrinterTest::TearDown();
  }

  // A set through the export with the record at the end of `size` bytes;
  // the result and the last error.
  struct Outcome {
    // The tests expect 0 for a set that was carried out and -1 for one that was refused.
    int32_t result;
    // Read after successful sets too. It is 0 then, because SetTight clears it before the call.
    int32_t error;
  };
  // Takes the record by non-const reference and hands the engine its real buffer, so whatever a
  // setter writes back lands in that allocation. The bitmap is local and is lost on return; a test
  // that wants to look at the changed bits has to call ApiSetStatus itself.
  Outcome SetTight(int32_t id, TightRecord& record) {
    // A bitmap as clients pass it: with it the engine also stores a chapter
    // list the set changed.
    std::array<uint8_t, kWideBitmapBytes> changed{};
    // The error belongs to the handle and outlives a call. Cleared here, a code left by an earlier
    // refusal cannot be taken for the outcome of this set.
    SetApiLastError(handle_, 0);
    const int32_t result = ApiSetStatus(handle_, id, record.get(), changed.data(), 0);
    return {result, ApiGetLastError(handle_)};
  }
  // Sends a copy, so the caller's record keeps its values and can be changed in one field and sent
  // again. The default size is that of the full record type; a record of an older version has to
  // be sent with its own size, or the bytes after its end would be readable.
  template <class Record>
  Outcome Set(int32_t id, const Record& record, size_t size = sizeof(Record)) {
    TightRecord tight(record, size);
    return SetTight(id, tight);
  }

  // A chapter list of up to 10 (its length comes from the printer's section
  // of the settings ini) and a version-2 record that adds a chapter on the
  // chapter tray; the caller sets its start page.
  void PrepareChapterAdd(ChapterStatusRecord* add) {
    // ASSERT_TRUE needs a function that returns void, hence the record comes back through a
    // pointer. A failure here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(WritePrivateProfileStringW(GetPrinterSectionName(context_), u"ChapterMax", u"10",
                                           GetSettingsIniPath(context_)));
    *add = ChapterStatusRecord{};
    add->StatusRecordVersion = 2;
    add->chapter_switch = 1;
    add->operation = 1;
    add->kind = 1;
    // Taken from the context, so the tray in the record matches the printer under test and not a
    // fixed number.
    add->tray = static_cast<int32_t>(GetItemValue(context_, items::wdmChapterTray));
  }

  // Narrows each UTF-16 unit to one char. That keeps ASCII texts intact, and the expected texts in
  // these tests are ASCII.
  std::string Text(ItemNumber item) const {
    const std::u16string text = GetItemTextByNumber(context_, item);
    return std::string(text.begin(), text.end());
  }
  // Converted to a signed value so that it compares with the plain int numbers in the tables.
  int32_t Item(ItemNumber item) const { return static_cast<int32_t>(GetItemValue(context_, item)); }

  // A Windows path in the printer's data root and its host path.
  std::u16string DataPath(const std::u16string& name) const {
    // Gives an absolute path, which the setting-file status insists on: the same file named
    // without its folder is refused with error 10.
    WCHAR root[MAX_PATH] = {};
    GetDataRootFolderByHandle(root, MAX_PATH, printer_);
    return std::u16string(root) + u"\\" + name;
  }
  void WriteFile(const std::u16string& path, const std::string& text) const {
    // HostPath turns the Windows path into one the host's streams can open. Binary mode keeps line
    // ends as they are, so an edited setting file differs from the saved one only where the test
    // changed it.
    std::ofstream(HostPath(path), std::ios::binary) << text;
  }

  // Texts that a test does not fill stay empty, and a field takes part only if its bit is in
  // flags. Version 3 is the default because the table of job types also uses the document and long
  // stored password fields.
  static JobTypeRecord Job(int32_t type, uint32_t flags, uint32_t version = 3) {
    JobTypeRecord record{};
    record.StatusRecordVersion = version;
    record.job_type = type;
    record.field_flags = flags;
    return record;
  }
  static size_t JobSize(uint32_t version) {
    // Any version other than 1 or 2 gets the version 3 size.
    return version == 1 ? tqdxdrv::kJobTypeRecordSizeV1
                        : version == 2 ? tqdxdrv::kJobTypeRecordSizeV2 : tqdxdrv::kJobTypeRecordSizeV3;
  }
};

// ---------------------------------------------------------------- status 10

TEST_F(StatusFileSettersTest, JobTypeChecksEachTypesFieldsAndCodes) {
  // The password form the driver offers decides how long a long password
  // may be.
  const int32_t form_answer = ApiGetCaps(handle_, 83, nullptr);
  // The answers -1, 0 and 4 count as the short form. The case with the long password "54321" then
  // expects -1 and error 7, while an answer such as 8 makes the same case expect success. The
  // four-digit "4321" passes either way.
  const bool short_form = form_answer == -1 || form_answer == 0 || form_answer == 4;
  struct Case {
    const char* name;
    int32_t type;
    uint32_t flags;
    // The table is initialised by position: user id, short job password, owner, document, long
    // stored password, and then the long job password from the next line. The "hold" case
    // therefore puts "doc" in the document, not the owner.
    std::string user_id, job_password, owner, document, long_stored;
    std::string long_job;
    int32_t result;
    int32_t error;
  };
  // The bits used are 0x1 for the user id, 0x2 for the short job password, 0x8 for the owner, 0x80
  // for the long job password, 0x200 and 0x1000 for the document, and 0x800 for the long stored
  // password. The same mistake can give another error under another job type: a dash in the id is
  // 7 for normal print but 11 for hold, and a letter in the password is 7 for locked print but 11
  // for save.
  const Case cases[] = {
      {"normal print", 0, 0, "", "", "", "", "", "", 0, 0},
      {"normal print, id with a dash", 0, 0x1, "a-b", "", "", "", "", "", -1, 7},
      {"locked print", 1, 0x1 | 0x2, "user1", "1234", "", "", "", "", 0, 0},
      {"locked print, letter in password", 1, 0x1 | 0x2, "user1", "12a4", "", "", "", "", -1, 7},
      {"locked print, 3-digit password", 1, 0x1 | 0x2, "user1", "123", "", "", "", "", -1, 7},
      {"locked print, empty id", 1, 0x1 | 0x2, "", "1234", "", "", "", "", -1, 7},
      {"locked print, long password of 4", 1, 0x1 | 0x80, "user1", "", "", "", "", "4321", 0, 0},
      {"locked print, long password of 5", 1, 0x1 | 0x80, "user1", "", "", "", "", "54321", short_form ? -1 : 0,
       short_form ? 7 : 0},
      {"stored print, quote in owner", 3, 0x8, "", "", "a\"b", "", "", "", -1, 7},
      {"locked print, both passwords, long one bad", 1, 0x1 | 0x2 | 0x80, "user1", "1234", "", "", "", "12x4", -1, 7},
      {"locked print, both passwords, short one bad", 1, 0x1 | 0x2 | 0x80, "user1", "12x4", "", "", "", "5678", -1, 7},
      {"locked print, both passwords: the long one is kept", 1, 0x1 | 0x2 | 0x80, "user1", "1234", "", "", "", "5678",
       0, 0},
      {"hold, dash in id", 8, 0x1, "ab-c", "", "", "", "", "", -1, 11},
      {"hold, empty id", 8, 0x1, "", "", "", "", "", "", -1, 7},
      {"hold, quote in document", 8, 0x1 | 0x200, "abc", "", "", "x\"y", "", "", -1, 11},
      {"hold", 8, 0x1 | 0x200, "abc", "", "", "doc", "", "", 0, 0},
      // Save (9) and print and save (10) check their stored password and
      // document name.
      {"save, 3-character password", 9, 0x1 | 0x800, "abc", "", "", "", "123", "", -1, 7},
      {"save, letter in password", 9, 0x1 | 0x800, "abc", "", "", "", "12a45", "", -1, 11},
      {"save", 9, 0x1 | 0x800, "abc", "", "", "", "12345", "", 0, 0},
      {"print and save, quote in document", 10, 0x1 | 0x1000, "abc", "", "", "\"", "", "", -1, 11},
      {"unknown job type", 6, 0, "", "", "", "", "", "", -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobTypeRecord record = Job(c.type, c.flags);
    Fill(record.user_id, c.user_id);
    Fill(record.job_password, c.job_password);
    Fill(record.owner_name, c.owner);
    Fill(record.document_name, c.document);
    Fill(record.long_stored_password, c.long_stored);
    Fill(record.long_job_password, c.long_job);
    // Accepted cases leave their values in the context for the cases after them, so the state to
    // compare with is taken anew each time and not once before the loop.
    const SetState before = Capture();
    const Outcome outcome = Set(10, record);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.error, c.error);
    if (c.result == -1) {
      // The check covers more than the field at fault. With a good short password and the bad long
      // one "12x4", for example, neither the user id nor the short password may have been stored
      // before the refusal.
      EXPECT_TRUE(Capture() == before);
      continue;
    }
    EXPECT_EQ(Item(items::tdmPrnMethod), c.type);
    // A field without its bit is not compared, since the item then keeps what an earlier case or
    // the printer gave it.
    if ((c.flags & 0x1) != 0) {
      EXPECT_EQ(Text(items::tdmUserID), c.user_id);
    }
    // With both password bits the long password is written last.
    if ((c.flags & 0x80) != 0) {
      EXPECT_EQ(Text(items::tdmJOBPassword), c.long_job);
    } else if ((c.flags & 0x2) != 0) {
      EXPECT_EQ(Text(items::tdmJOBPassword), c.job_password);
    }
    if ((c.flags & 0x200) != 0) {
      EXPECT_EQ(Text(items::tdmDocumentName), c.document);
    }
    if ((c.flags & 0x800) != 0) {
      EXPECT_EQ(Text(items::tdmStoredPassword), c.long_stored);
    }
  }
}

TEST_F(StatusFileSettersTest, JobTypeReadsOnlyItsVersionsFieldsAndFlags) {
  // A version 1 record is 392 bytes: the long password bit is not its own
  // and the bytes after the record are never read (it ends the allocation).
  // With the 8-digit password form a version 1 record cannot carry the
  // password at all and is refused.
  const int32_t form_answer = ApiGetCaps(handle_, 83, nullptr);
  const bool long_form = form_answer == 8;
  // Bit 0x80 is set on purpose although version 1 has no long password. If the setter honoured it,
  // it would read past the 392 bytes; the set has to ignore the bit and take "1234" from the short
  // field.
  JobTypeRecord record = Job(1, 0x1 | 0x2 | 0x80, 1);
  Fill(record.user_id, "abc");
  Fill(record.job_password, "1234");
  const Outcome outcome = Set(10, record, JobSize(1));
  if (long_form) {
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, 7);
  } else {
    ASSERT_EQ(outcome.result, 0) << "error " << outcome.error;
    EXPECT_EQ(Text(items::tdmUserID), "abc");
    EXPECT_EQ(Text(items::tdmJOBPassword), "1234");
  }

  // Version 2 keeps the long job password (bit 0x80) but not the version 3
  // document bits.
  JobTypeRecord second = Job(1, 0x1 | 0x80, 2);
  Fill(second.user_id, "abc");
  // Differs from the "1234" above, so finding "9876" in the item shows that this set wrote it and
  // that it is not a leftover.
  Fill(second.long_job_password, "9876");
  ASSERT_EQ(Set(10, second, JobSize(2)).result, 0);
  EXPECT_EQ(Text(items::tdmJOBPassword), "9876");
  // An unsupported bit is passed over, not refused: the set succeeds and the document name stays
  // whatever it was.
  JobTypeRecord hold = Job(8, 0x1 | 0x200, 2);
  Fill(hold.user_id, "abc");
  Fill(hold.document_name, "zzz");
  ASSERT_EQ(Set(10, hold, JobSize(2)).result, 0);
  EXPECT_NE(Text(items::tdmDocumentName), "zzz");
}

TEST_F(StatusFileSettersTest, UnterminatedSetTextsAreRefusedWithError11AndChangeNothing) {
  JobTypeRecord job = Job(0, 0x1);
  // Fills the field to its last byte, so there is no NUL within its width. The letters and digits
  // chosen in this test are ones the setter accepts in a terminated text, which leaves the missing
  // terminator as the reason for error 11.
  std::memset(job.user_id, 'A', sizeof job.user_id);
  JobTypeRecord locked = Job(1, 0x1 | 0x2);
  Fill(locked.user_id, "abc");
  std::memset(locked.job_password, '1', sizeof locked.job_password);
  JobTypeRecord user = Job(0, 0, 1);
  std::memset(user.user_id, 'B', sizeof user.user_id);
  PresetRecord file{};
  file.StatusRecordVersion = 1;
  std::memset(file.setting_file, 'C', sizeof file.setting_file);
  ExtendedCommandRecord tracking{};
  tracking.StatusRecordVersion = 1;
  tracking.command = 256;
  std::memset(tracking.text, 'D', sizeof tracking.text);

  struct Case {
    const char* name;
    int32_t id;
    TightRecord record;
  };
  // Not const, because SetTight needs a record it may write to. Each entry has its own tight
  // allocation, so a text scan that runs on past an unterminated field and out of the record is
  // noticed.
  Case cases[] = {
      {"job type user id", 10, TightRecord(job, JobSize(3))},
      {"job password", 10, TightRecord(locked, JobSize(3))},
      {"user id", 26, TightRecord(user, tqdxdrv::kJobTypeRecordSizeV1)},
      {"setting file", 1, TightRecord(file, sizeof file)},
      {"tracking id", 50, TightRecord(tracking, sizeof tracking)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SetState before = Capture();
    const Outcome outcome = SetTight(c.id, c.record);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, 11);
    EXPECT_TRUE(Capture() == before);
  }
}

// ---------------------------------------------------------------- status 26

TEST_F(StatusFileSettersTest, UserIdMustBeAlphanumericAndPresentForLockedPrint) {
  // Status 26 uses the version 1 job type layout but does not depend on the field bits: they are 0
  // here, and the id is stored all the same.
  JobTypeRecord record = Job(0, 0, 1);
  Fill(record.user_id, "Abc123");
  ASSERT_EQ(Set(26, record, tqdxdrv::kJobTypeRecordSizeV1).result, 0);
  EXPECT_EQ(Text(items::tdmUserID), "Abc123");

  Fill(record.user_id, "a b");
  EXPECT_EQ(Set(26, record, tqdxdrv::kJobTypeRecordSizeV1).error, 7);
  EXPECT_EQ(Text(items::tdmUserID), "Abc123");

  // An empty id is refused while the job type needs one (the job type is
  // read from its store at every set).
  SetItemValue(context_, items::tdmPrnMethod, 1);
  // Changing the item in the context is not enough. Without this write the setter would go by the
  // job type already in the settings ini, and the empty id might be accepted.
  WriteFieldToStore(printer_, context_, FindItem(context_, items::tdmPrnMethod), GetSettingsIniPath(context_));
  Fill(record.user_id, "");
  EXPECT_EQ(Set(26, record, tqdxdrv::kJobTypeRecordSizeV1).error, 7);
  SetItemValue(context_, items::tdmPrnMethod, 0);
  WriteFieldToStore(printer_, context_, FindItem(context_, items::tdmPrnMethod), GetSettingsIniPath(context_));
  // The very record refused a moment ago is accepted once the stored job type is 0, and it clears
  // "Abc123". The refusal above therefore came from the job type and not from the empty text as
  // such.
  EXPECT_EQ(Set(26, record, tqdxdrv::kJobTypeRecordSizeV1).result, 0);
  EXPECT_EQ(Text(items::tdmUserID), "");
}

// ---------------------------------------------------------------- status 1

TEST_F(StatusFileSettersTest, SettingFileLoadChecksThePathAndTheHeader) {
  // A file saved from the current settings with another orientation.
  const int32_t orientation = Item(items::dmOrientation);
  // Gives 1 for 2 and 2 for anything else, so the value saved in the file differs from the current
  // one and a load can be seen.
  const int32_t other = orientation == 2 ? 1 : 2;
  SetItemValue(context_, items::dmOrientation, static_cast<ItemValue>(other));
  const std::u16string good = DataPath(u"good.qst");
  ASSERT_NE(SaveSettingFile(printer_, good.c_str(), 0, context_), 0);
  // Puts the context back after saving. The file now holds the other orientation while the context
  // holds the old one, so only a real load makes them equal.
  SetItemValue(context_, items::dmOrientation, static_cast<ItemValue>(orientation));

  // A file of another machine's header.
  const std::u16string foreign = DataPath(u"foreign.qst");
  std::ifstream in(HostPath(good), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t machine = text.find("QstMachine=");
  ASSERT_NE(machine, std::string::npos);
  // Inserts a 9 directly after the equals sign, so the machine value changes whatever it was, and
  // the rest of the header stays valid.
  text.replace(machine, std::string("QstMachine=").size(), "QstMachine=9");
  WriteFile(foreign, text);

  const auto ansi = [](const std::u16string& path) { return std::string(path.begin(), path.end()); };
  struct Case {
    const char* name;
    std::string path;
    int32_t method;
    int32_t result;
    int32_t error;
  };
  // The good file comes last because it changes the context. It is also used in the row before,
  // with print method 3, where error 7 can only come from the job type.
  const Case cases[] = {
      {"relative path", "good.qst", 0, -1, 10},
      {"missing file", ansi(DataPath(u"missing.qst")), 0, -1, 10},
      {"foreign header", ansi(foreign), 0, -1, 1001},
      {"stored print job", ansi(good), 3, -1, 7},
      {"good file", ansi(good), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetItemValue(context_, items::tdmPrnMethod, static_cast<ItemValue>(c.method));
    // The method is written to the settings ini as well as to the context, as in the user id test.
    // This happens before the Capture, so the preparation does not look like a change made by the
    // set.
    WriteFieldToStore(printer_, context_, FindItem(context_, items::tdmPrnMethod), GetSettingsIniPath(context_));
    PresetRecord record{};
    record.StatusRecordVersion = 1;
    Fill(record.setting_file, c.path);
    const SetState before = Capture();
    const Outcome outcome = Set(1, record);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.error, c.error);
    if (c.result == -1) {
      EXPECT_TRUE(Capture() == before);
    } else {
      EXPECT_EQ(Item(items::dmOrientation), other);
    }
  }
}

// ---------------------------------------------------------------- status 50

TEST_F(StatusFileSettersTest, ExtendedCommandsByCommandAndVersion) {
  ExtendedCommandRecord record{};
  record.StatusRecordVersion = 1;

  // Commands 248-253 only read: error 12 from version 12, nothing below.
  for (int32_t command = 248; command <= 253; ++command) {
    SCOPED_TRACE(command);
    record.command = command;
    EXPECT_EQ(Set(50, record).error, 12);
  }
  // A second handle at API version 11, just below the version where the read-only commands report
  // error 12. The call goes straight to ApiSetStatus because Set works on the fixture's own
  // handle.
  const DriverApiHandle old = Open(11);
  ASSERT_NE(old, 0u);
  record.command = 248;
  EXPECT_EQ(ApiSetStatus(old, 50, &record, nullptr, 0), 0);
  // (The negotiation sets the process's active version.)
  ASSERT_EQ(Init(handle_, 21), 1);

  // The tracking id keeps its first 20 characters, terminated.
  record.command = 256;
  // 26 letters are sent and the item ends at T, the twentieth. An overlong tracking id is cut,
  // unlike the unterminated one in the earlier test, which is refused.
  Fill(record.text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ASSERT_EQ(Set(50, record).result, 0);
  EXPECT_EQ(Text(items::tdmTrackID), "ABCDEFGHIJKLMNOPQRST");

  // Command 254's value must pass the item's check, which this model's
  // description does not give it; an unknown command is refused and
  // changes nothing.
  record.command = 254;
  record.body.values.value = 77;
  EXPECT_EQ(Set(50, record).error, 7);
  EXPECT_EQ(Item(items::tdmJobclasp), 0);
  const SetState before = Capture();
  // 255 lies between the known commands 254 and 256, so a setter that only checked the range of
  // the number would let it through.
  for (const int32_t unknown : {999, -1, 255}) {
    record.command = unknown;
    EXPECT_EQ(Set(50, record).error, 7);
  }
  EXPECT_TRUE(Capture() == before);

  // Stamp slot 256 is not a stored stamp to make current.
  record.command = 247;
  record.body.values.value = 256;
  EXPECT_EQ(Set(50, record).error, 7);
  EXPECT_TRUE(Capture() == before);
}

TEST_F(StatusFileSettersTest, UserCodeNeedsAnAdministratorAndUpToEightDigits) {
  // The user-code command works where the printer's setup page offers it.
  const bool offered = IsDialogControlEnabled(context_, 1010, 2570, kUsableNotGreyed) != 0;
  struct Case {
    const char* name;
    bool admin;
    std::string code;
    int32_t error;
  };
  // The plain user sends "1234", a code of acceptable length and digits, so the role is the one
  // ground for error 14. A letter gives 11, while a wrong length, empty or nine digits, gives 7.
  const Case cases[] = {
      {"letter", true, "12a4", 11},
      {"nine digits", true, "123456789", 7},
      {"empty", true, "", 7},
      {"not an administrator", false, "1234", 14},
      {"eight digits", true, "12345678", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::SetCallerRole(c.admin ? standin::CallerRole::Administrator : standin::CallerRole::User);
    ExtendedCommandRecord record{};
    record.StatusRecordVersion = 1;
    record.command = 246;
    Fill(record.text, c.code);
    const Outcome outcome = Set(50, record);
    // Restored before the expectations, so neither the continue below nor a failed check carries
    // the user role into the next case.
    standin::SetCallerRole(standin::CallerRole::Administrator);
    if (!offered) {
      EXPECT_EQ(outcome.error, 7);
      continue;
    }
    EXPECT_EQ(outcome.error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(Text(items::tdmUserCode), c.code);
    }
  }
}

// ---------------------------------------------------------------- status 56

TEST_F(StatusFileSettersTest, PresetNumberMustBeListedAndVersion1IsRefused) {
  const int32_t count = GetPresetCount(context_);
  PresetRecord record{};
  record.StatusRecordVersion = 1;
  record.preset_number = 1;
  EXPECT_EQ(Set(56, record).error, 7);
  record.StatusRecordVersion = 2;
  // Preset numbers start at 1. With three presets the accepted range is 1 to 3, and the values
  // tried here are 0, 4 and -1.
  for (const int32_t number : {0, count + 1, -1}) {
    SCOPED_TRACE(number);
    record.preset_number = number;
    EXPECT_EQ(Set(56, record).error, 7);
  }
  if (count >= 1) {
    record.preset_number = count;
    ASSERT_EQ(Set(56, record).result, 0);
    // The item counts from 0, so choosing preset 3 of 3 stores 2. The cast limits the comparison
    // to the item's low byte.
    EXPECT_EQ(static_cast<uint8_t>(Item(items::tdmPresetNo)), count - 1);
  }
}

// ---------------------------------------------------------------- status 60

TEST_F(StatusFileSettersTest, AuthenticationPairIsPutBackWhenItsWriteFails) {
  SetItemValue(context_, items::tdmPrnFuncAuthenticationMode, 0);
  SetItemValue(context_, items::tdmPrnFuncAuthenticationSecureMode, 0);
  // A printer opened for use only cannot write printer data.
  HANDLE reader = nullptr;
  const std::u16string name(kPrinter, kPrinter + std::strlen(kPrinter));
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &reader, &use));
  // Asks for 1 and 1 while both items are 0, so a value left behind by the failed write would show
  // in either of them.
  EXPECT_FALSE(StoreAuthenticationPair(reader, context_, 1, 1));
  EXPECT_EQ(Item(items::tdmPrnFuncAuthenticationMode), 0);
  EXPECT_EQ(Item(items::tdmPrnFuncAuthenticationSecureMode), 0);
  // The checks between opening and closing a handle do not end the test when they fail, so
  // ClosePrinter is still reached.
  ClosePrinter(reader);

  HANDLE writer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &writer, &all));
  EXPECT_TRUE(StoreAuthenticationPair(writer, context_, 1, 0));
  EXPECT_EQ(Item(items::tdmPrnFuncAuthenticationMode), 1);
  EXPECT_EQ(Item(items::tdmPrnFuncAuthenticationSecureMode), 0);
  DWORD type = 0;
  DWORD needed = 0;
  std::array<uint8_t, 16> data{};
  // Success shows that the value exists in the printer's data after the store. The bytes
  // themselves are not compared.
  EXPECT_EQ(GetPrinterDataW(writer, const_cast<LPWSTR>(u"AuthenticationMode"), &type, data.data(),
                            static_cast<DWORD>(data.size()), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(writer);
}

TEST_F(StatusFileSettersTest, AuthenticationModeRefusals) {
  const int32_t offered = ApiGetCaps(handle_, 82, nullptr);
  AuthenticationModeRecord record{};
  record.StatusRecordVersion = 1;
  record.mode = 1;
  if (offered == -1 || offered == 0) {
    // Without the authentication function nothing is set.
    EXPECT_EQ(Set(60, record).error, 7);
    return;
  }
  struct Case {
    const char* name;
    bool admin;
    int32_t mode;
    std::string key;
    int32_t error;
  };
  // The role is tested with the otherwise known mode 1. The key with a tab needs mode 2: where the
  // capability answers less than 2, that mode is refused with error 7, and only from 2 on does the
  // key's own error 11 come through.
  const Case cases[] = {
      {"not an administrator", false, 1, "", 14},
      {"unknown mode", true, 3, "", 7},
      {"control character in key", true, 2, "ab\tc", offered >= 2 ? 11 : 7},
      {"off", true, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin::SetCallerRole(c.admin ? standin::CallerRole::Administrator : standin::CallerRole::User);
    record.mode = c.mode;
    Fill(record.network_key, c.key);
    EXPECT_EQ(Set(60, record).error, c.error);
    standin::SetCallerRole(standin::CallerRole::Administrator);
  }
}

// ---------------------------------------------------------------- status 67

TEST_F(StatusFileSettersTest, ChapterSwitchOnWithoutChaptersStaysOff) {
  ChapterStatusRecord record{};
  record.StatusRecordVersion = 2;
  record.chapter_switch = 1;
  record.operation = 0;
  ASSERT_EQ(GetChapterCount(context_), 0);
  // Passed directly to ApiSetStatus, because the test looks at bit 67 afterwards. The set succeeds
  // and is reported in the bitmap even though the switch stays at 0.
  std::array<uint8_t, kWideBitmapBytes> changed{};
  SetApiLastError(handle_, 0);
  ASSERT_EQ(ApiSetStatus(handle_, 67, &record, changed.data(), 0), 0);
  EXPECT_EQ(Item(items::tdmFuncSelectChapter), 0);
  EXPECT_TRUE(TestIdBit(changed.data(), changed.size(), 67));

  for (const int32_t bad : {2, -1}) {
    record.chapter_switch = bad;
    EXPECT_EQ(Set(67, record).error, 7);
  }
}

TEST_F(StatusFileSettersTest, ChapterAddDeleteAndDeleteAll) {
  ChapterStatusRecord add{};
  ASSERT_NO_FATAL_FAILURE(PrepareChapterAdd(&add));
  for (const int32_t page : {5, 9}) {
    add.start_page = page;
    const Outcome outcome = Set(67, add);
    ASSERT_EQ(outcome.result, 0) << "error " << outcome.error;
  }
  EXPECT_EQ(GetChapterCount(context_), 2);
  EXPECT_EQ(Item(items::tdmFuncSelectChapter), 1);
  // The chapter items show the entry added last, not the first one in the list.
  EXPECT_EQ(Text(items::wdmChapterPage), "9");

  // Pages outside 1-30000 and a chapter number beyond the list are refused
  // and leave the list as it was.
  SetItemValue(context_, items::tdmFuncSelectDuplex, 0);
  const SetState two = Capture();
  add.start_page = 30001;
  EXPECT_EQ(Set(67, add).error, 7);
  // Printing a chapter on both sides needs duplex on.
  add.start_page = 12;
  add.kind = 0;
  // The page is back at a valid 12 here, so error 15 comes from printing on both sides without
  // duplex and not from the page.
  add.print = 2;
  EXPECT_EQ(Set(67, add).error, 15);
  ChapterStatusRecord remove{};
  remove.StatusRecordVersion = 2;
  remove.chapter_switch = 1;
  remove.operation = 2;
  remove.chapter_number = 3;
  EXPECT_EQ(Set(67, remove).error, 7);
  EXPECT_TRUE(Capture() == two);
  EXPECT_EQ(GetChapterCount(context_), 2);

  // Deletion counts from 1 while GetChapterRecord counts from 0. Removing chapter 1 takes out page
  // 5, and page 9 moves up to index 0.
  remove.chapter_number = 1;
  ASSERT_EQ(Set(67, remove).result, 0);
  EXPECT_EQ(GetChapterCount(context_), 1);
  EXPECT_EQ(GetChapterRecord(context_, 0)->page, 9);

  ChapterStatusRecord clear{};
  clear.StatusRecordVersion = 1;
  // The record asks for the switch to be on, yet it ends at 0, because deleting the whole list
  // leaves nothing for it to apply to.
  clear.chapter_switch = 1;
  clear.operation = 3;
  ASSERT_EQ(Set(67, clear, tqdxdrv::kChapterRecordSizeV1).result, 0);
  EXPECT_EQ(GetChapterCount(context_), 0);
  EXPECT_EQ(Item(items::tdmFuncSelectChapter), 0);
}

// A client that asks for no changed-status report still keeps its
// chapters: each set reloads the list from the settings ini, so a set that
// did not store what it added would lose it at the next one.
TEST_F(StatusFileSettersTest, ChaptersAddedWithoutAReportSurviveTheNextSet) {
  ChapterStatusRecord add{};
  ASSERT_NO_FATAL_FAILURE(PrepareChapterAdd(&add));
  for (const int32_t page : {5, 9}) {
    add.start_page = page;
    ASSERT_EQ(ApiSetStatus(handle_, 67, &add, nullptr, 0), 0) << "page " << page;
  }
  // A first chapter that was not stored would be gone when the second set reloads the list, and
  // the count would be 1.
  EXPECT_EQ(GetChapterCount(context_), 2);
}

TEST_F(StatusFileSettersTest, ChapterVerifyComparesByOperation) {
  // The items are set by hand and no chapter is added through the engine, so this test covers just
  // the comparison. The page item is a text, "12", while the record carries the number 12.
  SetItemValue(context_, items::wdmChapterMax, 10);
  SetItemValue(context_, items::wdmChapterNum, 1);
  SetItemValue(context_, items::tdmFuncSelectChapter, 1);
  SetItemValue(context_, items::wdmChapterKind, 0);
  SetItemTextByNumber(context_, items::wdmChapterPage, u"12");
  SetItemValue(context_, items::wdmChapterTray, 3);
  SetItemValue(context_, items::wdmChapterPrint, 1);
  const struct Case {
    const char* name;
    int32_t chapter_switch, operation, page, kind, tray, print;
    int32_t expected;
  } cases[] = {
      {"switch only", 1, 0, 0, 0, 0, 0, 1},
      {"switch differs", 0, 0, 0, 0, 0, 0, -1},
      {"added entry", 1, 1, 12, 0, 3, 1, 1},
      {"other page", 1, 1, 13, 0, 3, 1, -1},
      {"other tray", 1, 1, 12, 0, 4, 1, -1},
      {"other print", 1, 1, 12, 0, 3, 2, -1},
      {"other kind", 1, 1, 12, 1, 3, 1, -1},
      {"delete all with a chapter left", 1, 3, 0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChapterStatusRecord record{};
    record.StatusRecordVersion = 2;
    record.chapter_switch = c.chapter_switch;
    record.operation = c.operation;
    record.start_page = c.page;
    record.kind = c.kind;
    record.tray = c.tray;
    record.print = c.print;
    EXPECT_EQ(VerifyChapterStatus(context_, 67, &record, nullptr, 0), c.expected);
  }
  // With no chapters the switch must be off, whatever was asked.
  SetItemValue(context_, items::wdmChapterNum, 0);
  ChapterStatusRecord off{};
  off.StatusRecordVersion = 2;
  off.chapter_switch = 1;
  EXPECT_EQ(VerifyChapterStatus(context_, 67, &off, nullptr, 0), -1);
  SetItemValue(context_, items::tdmFuncSelectChapter, 0);
  EXPECT_EQ(VerifyChapterStatus(context_, 67, &off, nullptr, 0), 1);
}

// ---------------------------------------------------------------- status 16

TEST_F(StatusFileSettersTest, WatermarkDefinitionGoesToStampSlot256AndLeavesTheContext) {
  // The face has to be installed first; a definition that names an unknown font is refused with
  // error 8.
  standin::gdi::AddFontFamily(u"Api Sans", TRUETYPE_FONTTYPE);
  WatermarkRecord record{};
  record.StatusRecordVersion = 1;
  record.kind = 1;
  record.size = 36;
  record.density = 50;
  Fill(record.text, "DRAFT");
  Fill(record.font_name, "Api Sans");
  const std::string text_before = Text(items::wdmWmChar);
  ASSERT_NE(text_before, "DRAFT");
  const Outcome outcome = Set(16, record, tqdxdrv::kWatermarkRecordSizeV1);
  ASSERT_EQ(outcome.result, 0) << "error " << outcome.error;
  // The context keeps its own watermark; slot 256 holds the new one.
  EXPECT_EQ(Text(items::wdmWmChar), text_before);
  // Loads the slot into the context and so overwrites its watermark items. It has to come after
  // the check that the set itself left them alone.
  ASSERT_NE(ApplyStamp(context_, 256), 0);
  EXPECT_EQ(Text(items::wdmWmChar), "DRAFT");
  EXPECT_EQ(Text(items::wdmWmFontName), "Api Sans");
  EXPECT_EQ(Item(items::wdmWmFontPoint), 36);
}

TEST_F(StatusFileSettersTest, WatermarkDefinitionRefusals) {
  standin::gdi::AddFontFamily(u"Api Sans", TRUETYPE_FONTTYPE);
  struct Case {
    const char* name;
    int32_t kind, size, angle, opaque, position;
    std::string font, file;
    bool unterminated;
    int32_t error;
  };
  // Each row departs from a valid definition in one respect, so its error names that check. The
  // row with image size 29 also names a missing file but gets 7 instead of 10: the size is checked
  // before the file is looked for.
  const Case cases[] = {
      {"unknown kind", 999, 36, 0, 0, 0, "Api Sans", "", false, 7},
      {"font not installed", 1, 36, 0, 0, 0, "No Such Face", "", false, 8},
      {"text too small", 1, 5, 0, 0, 0, "Api Sans", "", false, 7},
      {"angle of a full turn", 1, 36, 360, 0, 0, "Api Sans", "", false, 7},
      {"opaque 2", 1, 36, 0, 2, 0, "Api Sans", "", false, 7},
      {"unterminated text", 1, 36, 0, 0, 0, "Api Sans", "", true, 11},
      {"image file missing", 2, 100, 0, 0, 0, "", "C:\\missing.bmp", false, 10},
      {"image too small", 2, 29, 0, 0, 0, "", "C:\\missing.bmp", false, 7},
      {"secure pattern in a version 1 record", 128, 36, 0, 0, 0, "Api Sans", "", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatermarkRecord record{};
    record.StatusRecordVersion = 1;
    record.kind = c.kind;
    record.size = c.size;
    record.angle = c.angle;
    record.opaque = c.opaque;
    record.position = c.position;
    record.density = 50;
    Fill(record.text, "DRAFT");
    // Replaces "DRAFT" across the full field after Fill, so no NUL is left in it.
    if (c.unterminated) std::memset(record.text, 'X', sizeof record.text);
    Fill(record.font_name, c.font);
    Fill(record.image_file, c.file);
    const SetState before = Capture();
    const Outcome outcome = Set(16, record, tqdxdrv::kWatermarkRecordSizeV1);
    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_TRUE(Capture() == before);
  }
}

// ---------------------------------------------------------------- statuses 59, 60 and 262

TEST_F(StatusFileSettersTest, AuthenticationStatusesNeedTheFunctionOffered) {
  // This model offers no authentication: neither status sets anything.
  ASSERT_EQ(ApiGetCaps(handle_, 89, nullptr), 0);
  tqdxdrv::AuthenticationUserRecord user{};
  user.StatusRecordVersion = 1;
  Fill(user.user_name, "alice");
  Fill(user.password, "secret");
  const SetState before = Capture();
  EXPECT_EQ(Set(59, user).error, 7);
  EXPECT_TRUE(Capture() == before);
}

TEST_F(StatusFileSettersTest, UserMacroOffSwitchesTheMacroOff) {
  // Switched on first, so that the 0 at the end is the work of the set.
  SetItemValue(context_, items::tdmUseUserMacro, 1);
  tqdxdrv::UserMacroRecord record{};
  record.StatusRecordVersion = 1;
  record.use_user_macro = 0;
  // The two macro numbers repeat what the context already holds, so the switch is the one thing
  // this record changes.
  record.print_macro = Item(items::tdmPrintMacro);
  record.balance_macro = Item(items::tdmBalanceMacro);
  const Outcome outcome = Set(262, record);
  ASSERT_EQ(outcome.result, 0) << "error " << outcome.error;
  EXPECT_EQ(Item(items::tdmUseUserMacro), 0);
}

}  // namespace
}  // namespace tqdx::test
