// The spooler's installation entry points: the driver default and the
// conversion follow-up of DrvConvertDevMode, the printer events with their
// identity changes, the print-time pop-up setting of the installer inis,
// the server DEVMODE a remotely configured printer starts from, and the
// upgrade.
#include "code64/ui64/entry/printer_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/ui64/entry/installer_ini.h"
#include "install_fixture.h"
#include "job_control_plugin.h"
#include "platform/security/security.h"

namespace tqdx::test {
namespace {

constexpr char16_t kPrinterName[] = u"Event Printer";
constexpr char16_t kServerPrinterName[] = u"\\\\SERVER\\Event Printer";
// A value only printer initialisation writes.
constexpr char16_t kInitialisedMark[] = u"TQDXPrinterName";

// SetUp checks that the initialisation mark is absent, so every test starts on a printer that
// nothing has initialised yet. A mark found later in a test was therefore written by the call
// under test, or by an earlier call of the same test unless that test deleted it in between.
class PrinterEventsTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(kPrinterName);
    InstallJobControlPlugin(printer_);
    ASSERT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);
  }
  void TearDown() override {
    // Comes before the base clean-up, which would otherwise run under the client's identity if a
    // test ended while still impersonating.
    RevertToSelf();
    ModelPrinterTest::TearDown();
  }
  // The model's current DEVMODE (GetDevmodeSize() bytes).
  std::vector<uint8_t> CurrentDevmode() const {
    // A copy, so that tests can alter versions, sizes and ids without touching the DEVMODE the
    // context holds.
    return std::vector<uint8_t>(context_->devmode, context_->devmode + GetDevmodeSize());
  }
  static void SetPrivateVersion(std::vector<uint8_t>& devmode, uint32_t version) {
    // Copied bytewise because the field lies at a byte offset in a plain buffer. The buffer must
    // reach at least four bytes past kPrivateVersion; nothing here checks it.
    std::memcpy(devmode.data() + devmode_at::kPrivateVersion, &version, sizeof version);
  }
  static uint32_t PrivateVersion(const uint8_t* devmode) {
    uint32_t version = 0;
    std::memcpy(&version, devmode + devmode_at::kPrivateVersion, sizeof version);
    return version;
  }
  // An output buffer whose header names the model's layout, as the spooler
  // hands it to a conversion.
  std::vector<uint8_t> OutputBuffer() const {
    std::vector<uint8_t> out(GetDevmodeSize(), 0);
    // Only the public header is filled in and the private part stays zero, so a private version
    // found in the buffer afterwards was put there by the conversion.
    std::memcpy(out.data(), context_->devmode, sizeof(DEVMODEW));
    return out;
  }
  // A null `in` passes no input DEVMODE and an empty `out` passes a null output pointer. `size`
  // goes through untouched, so it may be null too. The name is copied first because the entry
  // point takes a writable string.
  BOOL Convert(const char16_t* name, std::vector<uint8_t>* in, std::vector<uint8_t>& out, LONG* size, DWORD mode) {
    std::u16string copy = name;
    return DrvConvertDevModeBody(copy.data(), in != nullptr ? reinterpret_cast<DEVMODEW*>(in->data()) : nullptr,
                                 out.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(out.data()), size, mode);
  }
  BOOL Event(const char16_t* name, int event) {
    std::u16string copy = name;
    return DrvPrinterEventBody(copy.data(), event, 0, 0);
  }
  // Gives the printer a section in its settings ini, which is what sets the follow-up tests apart
  // from the one for a printer never set up. An ASSERT that fails here ends this helper alone, not
  // the calling test.
  void MakeSettingsIni() {
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer_));
    WriteKey(path, kPrinterName, u"Count", u"0");
  }
};

TEST_F(PrinterEventsTest, DriverDefaultIntoAShortBufferAsksForTheWholeDevmode) {
  // Nothing at all, the public part alone, and one byte short of the 1236 needed. The last is the
  // boundary: a check that is off by one would let 1235 through.
  for (LONG given : {0, 220, 1235}) {
    SCOPED_TRACE(given);
    std::vector<uint8_t> out(1236, 0);
    LONG size = given;
    // Cleared so that the error read below comes from this call and not from the round before.
    SetLastError(0);
    EXPECT_FALSE(Convert(kPrinterName, nullptr, out, &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 1236);
  }
  // Here the stated size is sufficient but there is no buffer behind it, which has to be refused
  // in the same way as a short one.
  std::vector<uint8_t> none;
  LONG size = 1236;
  EXPECT_FALSE(Convert(kPrinterName, nullptr, none, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A caller asking for the size calls again with a larger buffer, so the refused calls must leave
  // no initialisation behind, neither finished nor marked as in progress.
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);
  EXPECT_FALSE(IsPrinterInitInProgress());
}

// The steps build on each other: the server's name must leave the printer uninitialised for the
// second step, and the DEVMODE handed out by the second is the one stored for the third.
TEST_F(PrinterEventsTest, DriverDefaultInitialisesOnlyANewLocalPrinter) {
  // A server's printer: the model's defaults, nothing initialised.
  std::vector<uint8_t> out(1236, 0);
  LONG size = 1236;
  EXPECT_TRUE(Convert(kServerPrinterName, nullptr, out, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);

  // A new printer: initialised, its DEVMODE handed out.
  std::fill(out.begin(), out.end(), 0);
  EXPECT_TRUE(Convert(kPrinterName, nullptr, out, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kPrinterName);
  EXPECT_FALSE(IsPrinterInitInProgress());

  // Set up before, with a stored DEVMODE: the defaults again, no second
  // initialisation.
  DeletePrinterData(printer_, kInitialisedMark);
  ASSERT_EQ(WriteBatchInstallDoneValue(printer_, 1), 1);
  BYTE buffer[8192] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer_, 2, buffer, sizeof buffer, &needed));
  // `out` still holds the DEVMODE handed out by the call above. It has to be stored in the printer
  // before the fill below wipes the buffer.
  reinterpret_cast<PRINTER_INFO_2W*>(buffer)->pDevMode = reinterpret_cast<DEVMODEW*>(out.data());
  ASSERT_TRUE(SetPrinterW(printer_, 2, buffer, 0));
  std::fill(out.begin(), out.end(), 0);
  EXPECT_TRUE(Convert(kPrinterName, nullptr, out, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);

  // A name that cannot be opened fails the call, and the in-progress state must not stay set after
  // the failure.
  EXPECT_FALSE(Convert(u"No Such Printer", nullptr, out, &size, CDM_DRIVER_DEFAULT));
  EXPECT_FALSE(IsPrinterInitInProgress());
}

TEST_F(PrinterEventsTest, ConversionOfAPrinterNeverSetUpNeedsNoFollowUp) {
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(BuildSettingsIniPath(path, MAX_PATH, 0, printer_));
  // The missing ini is the condition under test. It is checked again after the conversion, which
  // must not create the file as a side effect.
  ASSERT_EQ(FileText(path), "<absent>");
  std::vector<uint8_t> in = CurrentDevmode();
  std::vector<uint8_t> out = OutputBuffer();
  LONG size = 1236;
  EXPECT_TRUE(Convert(kPrinterName, &in, out, &size, CDM_CONVERT));
  EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);
  EXPECT_EQ(FileText(path), "<absent>");
}

// Each row changes the input's private version only. Whatever path the follow-up takes, the result
// is the same: version 334 in the output and the initialisation mark on the printer.
TEST_F(PrinterEventsTest, ConversionFollowUpBringsEveryVersionToTheCurrentOne) {
  MakeSettingsIni();
  struct Case {
    uint32_t version;
    bool installer_ini;
  };
  const Case cases[] = {
      {334, false},  // current
      {333, false},  // an older minor version: upgraded
      {234, false},  // an older major version: set up again from the defaults
      {334, true},   // an installer left settings for the printer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << (c.installer_ini ? " with installer ini" : ""));
    // The row before wrote the mark, so without this the check at the end of the round would pass
    // on an old value.
    DeletePrinterData(printer_, kInitialisedMark);
    // The loop does not remove this key itself, so the row that needs it stands last and the
    // version rows run without installer settings.
    if (c.installer_ini) WriteKey(SystemInstallIni(), kPrinterName, u"SetUserID", u"USER01");
    std::vector<uint8_t> in = CurrentDevmode();
    SetPrivateVersion(in, c.version);
    std::vector<uint8_t> out = OutputBuffer();
    LONG size = 1236;
    EXPECT_TRUE(Convert(kPrinterName, &in, out, &size, CDM_CONVERT));
    EXPECT_EQ(PrivateVersion(out.data()), 334u);
    EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
    EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kPrinterName);
    EXPECT_FALSE(IsPrinterInitInProgress());
  }
}

// An installer's settings are applied by an initialisation that hands out
// the model's whole DEVMODE; an output of the 188-byte public form gets
// that DEVMODE in its own, smaller layout.
TEST_F(PrinterEventsTest, ConversionIntoASmallerLayoutStaysWithinTheOutput) {
  MakeSettingsIni();
  WriteKey(SystemInstallIni(), kPrinterName, u"SetUserID", u"USER01");
  std::vector<uint8_t> in = CurrentDevmode();
  // The buffer is exactly as long as the smaller layout, so copying the model's whole DEVMODE into
  // it would write past its end.
  std::vector<uint8_t> out(kOldFormDevmodeSize, 0);
  // These 68 bytes are the device name (64) and the two 2-byte version fields; the sizes that
  // follow are set by hand below.
  std::memcpy(out.data(), in.data(), 68);  // up to dmSize and dmDriverExtra
  auto* header = reinterpret_cast<DEVMODEW*>(out.data());
  header->dmSize = 188;
  // dmSize and dmDriverExtra together give exactly the buffer's length: 188 plus the rest of
  // kOldFormDevmodeSize.
  header->dmDriverExtra = static_cast<WORD>(kOldFormDevmodeSize - 188);
  LONG size = kOldFormDevmodeSize;
  EXPECT_TRUE(Convert(kPrinterName, &in, out, &size, CDM_CONVERT));
  EXPECT_EQ(size, kOldFormDevmodeSize);
  // Still 188 after the initialisation, so the output kept its own header layout instead of
  // receiving the model's.
  EXPECT_EQ(header->dmSize, 188);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kPrinterName);
}

// An application's DEVMODE of the public part alone carries no private
// version: the follow-up reads nothing past what the input holds and
// finishes as for a current one.
TEST_F(PrinterEventsTest, ConversionOfAPublicOnlyDevmodeReadsNothingBeyondIt) {
  MakeSettingsIni();
  std::vector<uint8_t> in(220, 0);
  std::memcpy(in.data(), context_->devmode, 220);
  // The copied header still announces the model's private bytes, which this 220-byte buffer does
  // not hold. Zero makes the header agree with the buffer.
  reinterpret_cast<DEVMODEW*>(in.data())->dmDriverExtra = 0;
  std::vector<uint8_t> out = OutputBuffer();
  LONG size = 1236;
  EXPECT_TRUE(Convert(kPrinterName, &in, out, &size, CDM_CONVERT));
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kPrinterName);
  EXPECT_FALSE(IsPrinterInitInProgress());
}

TEST_F(PrinterEventsTest, OtherConversionModesAnswerTheWorker) {
  std::vector<uint8_t> in = CurrentDevmode();
  std::vector<uint8_t> out(1236, 0);
  LONG size = 1236;
  EXPECT_TRUE(Convert(kPrinterName, &in, out, &size, CDM_CONVERT351));
  // 1204 is 1236 less 32, the difference between a public part of 220 bytes and one of 188.
  EXPECT_EQ(size, 1204);
  // 8 is none of the CDM_ modes, so the call is refused even though its buffers and size are good.
  EXPECT_FALSE(Convert(kPrinterName, &in, out, &size, 8));
  EXPECT_FALSE(Convert(kPrinterName, &in, out, nullptr, CDM_CONVERT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);
}

// Whatever the event and its outcome, the spooler's thread is back under
// its client when the driver answers.
TEST_F(PrinterEventsTest, EveryEventGivesTheClientsIdentityBack) {
  // The unknown name shows how the events differ: adding a connection and initialising fail for
  // it, while deleting a connection succeeds, as there is nothing left to clean up.
  struct Case {
    const char16_t* name;
    int event;
    bool set_up_before;
    BOOL answer;
  };
  const Case cases[] = {
      {kServerPrinterName, PRINTER_EVENT_ADD_CONNECTION, false, TRUE},
      {u"No Such Printer", PRINTER_EVENT_ADD_CONNECTION, false, FALSE},
      {kServerPrinterName, PRINTER_EVENT_DELETE_CONNECTION, false, TRUE},
      {u"No Such Printer", PRINTER_EVENT_DELETE_CONNECTION, false, TRUE},
      {kPrinterName, PRINTER_EVENT_INITIALIZE, false, TRUE},
      {kPrinterName, PRINTER_EVENT_INITIALIZE, true, TRUE},  // nothing more to do
      {u"No Such Printer", PRINTER_EVENT_INITIALIZE, false, FALSE},
      {kPrinterName, PRINTER_EVENT_DELETE, false, TRUE},
      {kPrinterName, PRINTER_EVENT_CACHE_REFRESH, false, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Written in both directions, so that the row marked as set up before does not carry over into
    // the rows after it. It comes before the impersonation and thus runs under the test's own
    // identity.
    WriteBatchInstallDoneValue(printer_, c.set_up_before ? 1 : 0);
    standin::ImpersonateUser(u"Client", false);
    EXPECT_EQ(Event(c.name, c.event), c.answer);
    // Two checks, because an event could end with no impersonation at all or under a user other
    // than the one it was called with.
    EXPECT_TRUE(standin::IsImpersonating());
    EXPECT_EQ(standin::ImpersonatedUser(), u"Client");
    EXPECT_FALSE(IsPrinterInitInProgress());
    RevertToSelf();
  }
}

TEST_F(PrinterEventsTest, NewConnectionIsSetUpAsTheSpooler) {
  // The client may not change the server's printer; the connection's
  // set-up does, as the spooler.
  WriteKey(SystemInstallIni(), kServerPrinterName, u"UserCustomizePopup", u"5");
  standin::ImpersonateUser(u"Client", false);
  EXPECT_TRUE(Event(kServerPrinterName, PRINTER_EVENT_ADD_CONNECTION));
  RevertToSelf();
  // The setting is moved, not copied: the text "5" becomes the number 5 in the printer's data and
  // the key leaves the installer ini.
  EXPECT_EQ(PrinterDataNumber(printer_, u"UserCustomizePopup"), 5u);
  EXPECT_EQ(ReadKey(SystemInstallIni(), kServerPrinterName, u"UserCustomizePopup"), kAbsent);
  // A connection does not rewrite the server's own printer values.
  EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark), kAbsent);
}

TEST_F(PrinterEventsTest, InitializeEventTable) {
  // The two results are independent. With installer settings pending the pop-up value is copied
  // although no initialisation runs, and on a printer set up before neither happens.
  struct Case {
    const char* what;
    bool batch_done;
    bool installer_section;
    bool initialised;
    bool popup_copied;
  };
  const Case cases[] = {
      {"new printer", false, false, true, true},
      {"set up before", true, false, false, false},
      {"installer settings pending", false, true, false, true},
  };
  const std::u16string ini = SystemInstallIni();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeletePrinterData(printer_, kInitialisedMark);
    DeletePrinterData(printer_, u"UserCustomizePopup");
    WriteBatchInstallDoneValue(printer_, c.batch_done ? 1 : 0);
    // Each row starts from an empty section, so that neither SetUserID nor a pop-up key from
    // another row decides its outcome.
    WriteKey(ini, kPrinterName, nullptr, nullptr);
    WriteKey(ini, kPrinterName, u"UserCustomizePopup", u"3");
    if (c.installer_section) WriteKey(ini, kPrinterName, u"SetUserID", u"USER01");
    EXPECT_TRUE(Event(kPrinterName, PRINTER_EVENT_INITIALIZE));
    EXPECT_EQ(PrinterDataText(printer_, kInitialisedMark) != kAbsent, c.initialised);
    EXPECT_EQ(PrinterDataNumber(printer_, u"UserCustomizePopup").has_value(), c.popup_copied);
    EXPECT_FALSE(IsPrinterInitInProgress());
  }
}

TEST_F(PrinterEventsTest, RemovedConnectionsAndPrintersLeaveNoValuesInThePlugin) {
  const std::u16string settings_ini = GetSettingsIniPath(context_);
  WriteKey(settings_ini, kPrinterName, u"BatchInstallDone", u"1");
  WriteKey(settings_ini, kPrinterName, u"DrvInstVersion", u"7.82");
  // Cleared after the set-up, so that the codes and writes compared below belong to this one
  // event.
  ClearPluginRecord(u"DeletedCodes");
  ClearPluginRecord(u"Writes");
  EXPECT_TRUE(Event(kPrinterName, PRINTER_EVENT_DELETE_CONNECTION));
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"2,3,4,5,8,9,10");
  // rfind with position 0 matches at the very start only, so this asks whether the first recorded
  // write is for code 1. That code is written rather than deleted, hence its absence from the list
  // above.
  EXPECT_EQ(PluginRecord(u"Writes").rfind(u"1:", 0), 0u);  // the emptied user code
  // The keys are reset, not removed: the flag goes back to 0 and the version becomes empty, both
  // still present in the section.
  EXPECT_EQ(ReadKey(settings_ini, kPrinterName, u"BatchInstallDone"), u"0");
  EXPECT_EQ(ReadKey(settings_ini, kPrinterName, u"DrvInstVersion"), u"");
  // Whatever plugin connections the event opened must be closed again by the time it returns.
  EXPECT_EQ(PluginCount(u"LiveConnections"), 0u);

  // Emptied once more, so that the list below shows the codes of the printer's deletion without
  // those of the connection's.
  ClearPluginRecord(u"DeletedCodes");
  EXPECT_TRUE(Event(kPrinterName, PRINTER_EVENT_DELETE));
  EXPECT_EQ(PluginRecord(u"DeletedCodes"), u"256,257,258");
  EXPECT_EQ(PluginCount(u"LiveConnections"), 0u);
}

TEST_F(PrinterEventsTest, CustomizePopupTable) {
  const std::u16string ini = SystemInstallIni();
  struct Case {
    const char16_t* text;  // null: no key
    int32_t copied;
    DWORD stored;          // with 77 before
  };
  // Text that is not a plain 32-bit number is stored as 0, neither cut short nor wrapped. "12a"
  // does not become 12; 4294967301 is 2^32 + 5 and does not become 5; 184467440737095516161 is ten
  // times 2^64 plus 1 and does not become 1. "*" is the one text that leaves both the stored value
  // and the key alone.
  const Case cases[] = {
      {nullptr, 0, 77},
      {u"*", 0, 77},
      {u"12", 1, 12},
      {u"0", 1, 0},
      {u"4294967295", 1, 0xFFFFFFFFu},
      {u"4294967296", 1, 0},  // beyond 32 bits: not a choice of pop-ups
      {u"4294967301", 1, 0},
      {u"184467440737095516161", 1, 0},
      {u"abc", 1, 0},
      {u"12a", 1, 0},
      {u"-1", 1, 0},
      {u"", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // 77 occurs in no row's text, so finding it afterwards means that the printer's value was not
    // touched.
    SetPrinterDataNumber(printer_, u"UserCustomizePopup", 77);
    WriteKey(ini, kPrinterName, nullptr, nullptr);
    WriteKey(ini, kPrinterName, u"Other", u"1");
    if (c.text != nullptr) WriteKey(ini, kPrinterName, u"UserCustomizePopup", c.text);
    // Set after the last write to the ini, which would change the time itself. The check at the
    // end of the round then shows that taking the key out leaves the file's time as it was.
    ASSERT_TRUE(SetLastWriteTime(ini, 2001));
    EXPECT_EQ(CopyUserCustomizePopup(printer_, kPrinterName, ini.c_str()), c.copied);
    DWORD type = 0;
    EXPECT_EQ(PrinterDataNumber(printer_, u"UserCustomizePopup", &type), c.stored);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // True for the "*" row alone: a key that was copied is removed, and the first row has no key
    // to keep.
    const bool kept = c.text != nullptr && c.copied == 0;
    EXPECT_EQ(ReadKey(ini, kPrinterName, u"UserCustomizePopup") != kAbsent, kept);
    EXPECT_EQ(ReadKey(ini, kPrinterName, u"Other"), u"1");
    EXPECT_TRUE(HasLastWriteTime(ini, 2001));
  }
  // A printer whose data cannot be written keeps the key.
  HANDLE reader = OpenPrinterAs(kPrinterName, PRINTER_ACCESS_USE);
  ASSERT_NE(reader, nullptr);
  WriteKey(ini, kPrinterName, u"UserCustomizePopup", u"9");
  EXPECT_EQ(CopyUserCustomizePopup(reader, kPrinterName, ini.c_str()), 0);
  EXPECT_EQ(ReadKey(ini, kPrinterName, u"UserCustomizePopup"), u"9");
  ClosePrinter(reader);
}

TEST_F(PrinterEventsTest, RemotePrintersByName) {
  EXPECT_EQ(IsRemotePrinterByName(kPrinterName), 0);
  EXPECT_EQ(IsRemotePrinterByName(kServerPrinterName), 1);
  // An unknown name and a null one give the same answer as a local printer, so 0 does not tell
  // that the printer exists.
  EXPECT_EQ(IsRemotePrinterByName(u"No Such Printer"), 0);
  EXPECT_EQ(IsRemotePrinterByName(nullptr), 0);
}

TEST_F(PrinterEventsTest, UpgradeRewritesTheDriverFileValues) {
  std::u16string name = kPrinterName;
  DRIVER_UPGRADE_INFO_1 upgrade{name.data(), nullptr};
  SetLastError(0);
  // The structure is valid here and the level alone is wrong; the next two calls have the right
  // level but no structure, then an unknown printer.
  EXPECT_FALSE(DrvUpgradePrinterBody(2, reinterpret_cast<LPBYTE>(&upgrade)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinterBody(1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::u16string unknown = u"No Such Printer";
  DRIVER_UPGRADE_INFO_1 missing{unknown.data(), nullptr};
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinterBody(1, reinterpret_cast<LPBYTE>(&missing)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Still absent after the three refused calls, which shows that they wrote nothing and that the
  // value found below comes from the successful upgrade.
  EXPECT_EQ(PrinterDataText(printer_, u"SPLUserModePrinterDriver"), kAbsent);
  EXPECT_TRUE(DrvUpgradePrinterBody(1, reinterpret_cast<LPBYTE>(&upgrade)));
  EXPECT_NE(PrinterDataText(printer_, u"SPLUserModePrinterDriver"), kAbsent);
}

// An accepted DEVMODE comes out current with its settings kept, even from an older minor version.
// A refused one must leave the output buffer alone.
TEST_F(PrinterEventsTest, ServerDevmodeIsTakenOnlyWhenItIsThisDriversOwn) {
  struct Case {
    const char* what;
    uint32_t version;      // 0: the model's
    bool other_model;
    WORD driver_version;   // XORed into dmDriverVersion
    WORD driver_extra;     // 0: the model's
    int32_t taken;
  };
  const Case cases[] = {
      {"current", 0, false, 0, 0, 1},
      {"older minor version", 333, false, 0, 0, 1},
      {"older major version", 234, false, 0, 0, 0},
      {"another model", 0, true, 0, 0, 0},
      {"another model's older minor version", 333, true, 0, 0, 0},
      {"another driver version", 0, false, 1, 0, 0},
      {"another layout", 0, false, 0, 1012, 0},
      {"a size beyond the buffer", 0, false, 0, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> server = CurrentDevmode();
    auto* header = reinterpret_cast<DEVMODEW*>(server.data());
    // A value to recognise the server's DEVMODE by; if it were replaced with defaults, the copies
    // in the output would give it away.
    header->dmCopies = 9;
    if (c.version != 0) SetPrivateVersion(server, c.version);
    // Flipping a bit yields an id different from the model's whatever that id is, so the test
    // needs no second model's number.
    if (c.other_model) server[devmode_at::kMachineId] ^= 0x40;
    header->dmDriverVersion ^= c.driver_version;
    // 0xFFFF announces 65535 private bytes, far more than the vector holds, so the size has to be
    // rejected before anything is read by it.
    if (c.driver_extra != 0) header->dmDriverExtra = c.driver_extra;
    // A non-zero pattern, so that a refused DEVMODE which wrote even a single byte, zeros
    // included, shows in the comparison below.
    std::vector<uint8_t> out(GetDevmodeSize(), 0xCD);
    // A new context for each row, so that no row sees what an earlier one left in it.
    DriverContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(TakeServerDevmode(kPrinterName, server.data(), context, reinterpret_cast<DEVMODEW*>(out.data())),
              c.taken);
    if (c.taken != 0) {
      EXPECT_EQ(IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(out.data())), 1);
      EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmCopies, 9);
    } else {
      EXPECT_EQ(out, std::vector<uint8_t>(GetDevmodeSize(), 0xCD));
    }
  }
}

}  // namespace
}  // namespace tqdx::test
