// Document properties without a sheet: what each fMode hands back, that
// the caller's output is written only when every step passed, and the
// DEVMODE check every new context of the entry points gets.
#include "code64/ui64/entry/document_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/property_sheets.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// A non-zero fill, so a byte that still holds it after a call counts as unwritten. Zeros would
// hide a call that merely cleared the buffer.
constexpr uint8_t kSentinel = 0xA5;

// The buffer is exactly as long as the DEVMODE the entry points report, so a complete answer fills
// it from end to end.
std::vector<uint8_t> Sentinel() { return std::vector<uint8_t>(GetDevmodeSize(), kSentinel); }
DEVMODEW* AsDevmode(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
// One changed byte is enough to fail, which also catches an answer that was started and then given
// up. Only a write of 0xA5 itself would go unnoticed.
bool Untouched(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b != kSentinel) return false;
  return true;
}

class DocumentPropertiesTest : public tqdx::test::MachineRootTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use printer_ without
  // checking it again.
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(u"Document Printer");
    ASSERT_NE(printer_, nullptr);
  }
  // gtest runs this even when SetUp failed, so the handle may still be null. It is closed before
  // the base class takes down its part.
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  // The printer's settings as an application first gets them.
  std::vector<uint8_t> CurrentSettings() {
    // EXPECT and not ASSERT, because an ASSERT can only return from a void function. A failed call
    // is reported, yet the caller still gets a buffer, then zero-filled or partly written.
    std::vector<uint8_t> out(GetDevmodeSize());
    EXPECT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(out), nullptr, DM_OUT_BUFFER), IDOK);
    return out;
  }

  HANDLE printer_ = nullptr;
  // Must stay the same text as the name SetUp installs, since the calls pass this name together
  // with the handle.
  WCHAR name_[32] = u"Document Printer";
};

TEST_F(DocumentPropertiesTest, EachModeAnswersAndWritesAsTheCallerAsked) {
  std::vector<uint8_t> input = CurrentSettings();
  // The cases below tell the printer's own value from the caller's by 1 against 7, so the starting
  // value has to be confirmed first.
  ASSERT_EQ(AsDevmode(input)->dmCopies, 1);
  AsDevmode(input)->dmCopies = 7;
  // By the DEVMODE convention a field counts only when its dmFields bit is set; without the bit
  // the 7 could rightly be ignored.
  AsDevmode(input)->dmFields |= DM_COPIES;

  // When `written` is false, `copies` and `no_permission` are not looked at, so those rows hold
  // plain zeros.
  struct Case {
    const char* what;
    DWORD fmode;
    bool give_output;
    LONG answer;
    bool written;
    short copies;
    uint8_t no_permission;
  };
  const LONG size = static_cast<LONG>(GetDevmodeSize());
  // The answer is the byte count when fmode is 0 or no output buffer is given, and IDOK otherwise.
  // Output is written only when an output flag and a buffer come together; DM_IN_BUFFER alone
  // answers IDOK and writes nothing.
  const Case cases[] = {
      {"size request", 0, true, size, false, 0, 0},
      {"no output DEVMODE", DM_IN_BUFFER | DM_OUT_BUFFER, false, size, false, 0, 0},
      {"output alone ignores the input", DM_OUT_BUFFER, true, IDOK, true, 1, 0},
      {"input merged", DM_IN_BUFFER | DM_OUT_BUFFER, true, IDOK, true, 7, 0},
      {"input kept, nothing asked out", DM_IN_BUFFER, true, IDOK, false, 0, 0},
      {"without permission", DM_IN_BUFFER | DM_OUT_BUFFER | DM_NOPERMISSION, true, IDOK, true, 7, 1},
      {"default output", DM_IN_BUFFER | DM_OUT_DEFAULT, true, IDOK, true, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out = Sentinel();
    // The input pointer is passed in every row, also where fmode lacks DM_IN_BUFFER. The
    // output-only row therefore shows that the flag decides and not the pointer: it must give 1
    // copy, not 7.
    EXPECT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name_, c.give_output ? AsDevmode(out) : nullptr,
                                        AsDevmode(input), c.fmode),
              c.answer);
    if (!c.written) {
      EXPECT_TRUE(Untouched(out));
      continue;
    }
    const DEVMODEW* result = AsDevmode(out);
    // The public and private sizes together must account for the whole buffer, so the answer is in
    // the full current layout and not in a shorter one.
    EXPECT_EQ(result->dmSize + result->dmDriverExtra, GetDevmodeSize());
    EXPECT_EQ(IsDevmodeCurrent(result), 1);
    EXPECT_EQ(result->dmCopies, c.copies);
    // Only the row with DM_NOPERMISSION expects 1 here; the same request without that flag must
    // leave it at 0.
    EXPECT_EQ(GetDevmodeNoPermission(result), c.no_permission);
  }
}

// A caller's merged settings are that call's only: the next caller that
// gives no DEVMODE gets the printer's settings, also from a reused context.
TEST_F(DocumentPropertiesTest, ACallersSettingsDoNotReachTheNextCaller) {
  std::vector<uint8_t> input = CurrentSettings();
  AsDevmode(input)->dmCopies = 7;
  AsDevmode(input)->dmFields |= DM_COPIES;
  std::vector<uint8_t> merged(GetDevmodeSize());
  // ASSERT, because the check at the end proves nothing unless the 7 copies really went through a
  // merge first.
  ASSERT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(merged), AsDevmode(input),
                                      DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  ASSERT_EQ(AsDevmode(merged)->dmCopies, 7);
  // This call passes no input, so a 7 in its result could only be left over from the call before.
  std::vector<uint8_t> next = CurrentSettings();
  EXPECT_EQ(AsDevmode(next)->dmCopies, 1);
}

TEST_F(DocumentPropertiesTest, FailuresLeaveTheCallersOutputUntouched) {
  std::vector<uint8_t> input = CurrentSettings();
  struct Case {
    const char* what;
    HANDLE printer;
    DWORD fmode;
  };
  // The second value is not null but was never opened by this test, so it gets past a plain null
  // check and has to fail when the printer is used.
  const Case cases[] = {
      {"no printer", nullptr, DM_IN_BUFFER | DM_OUT_BUFFER},
      {"a closed printer handle", reinterpret_cast<HANDLE>(0x7777), DM_IN_BUFFER | DM_OUT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out = Sentinel();
    // cbOut, the field before fMode, starts at 0, so the size found after the call must have been
    // stored by it.
    DOCUMENTPROPERTYHEADER header{sizeof(header), 0, c.printer, name_, AsDevmode(input), AsDevmode(out), 0, c.fmode};
    EXPECT_EQ(DocumentPropertiesNoUi(&header, nullptr, true), -1);
    // The needed size is reported even though the request fails; only the output DEVMODE stays
    // unwritten.
    EXPECT_EQ(header.cbOut, GetDevmodeSize());
    EXPECT_TRUE(Untouched(out));
    EXPECT_EQ(DrvDocumentPropertiesBody(nullptr, c.printer, name_, AsDevmode(out), AsDevmode(input), c.fmode), -1);
    // This entry reports failure as 0 where the others give -1. Both calls share the buffer
    // already checked above, so the one check after them covers both.
    EXPECT_EQ(DrvAdvancedDocumentPropertiesBody(nullptr, c.printer, name_, AsDevmode(out), AsDevmode(input)), 0);
    EXPECT_TRUE(Untouched(out));
  }
}

TEST_F(DocumentPropertiesTest, AnOutputLayoutThatCannotBeWrittenLeavesTheOutputAsItWas) {
  // A readable input of a public size between the known layouts: the
  // output would take its layout, which the conversion refuses half-way.
  std::vector<uint8_t> input(GetDevmodeSize(), 0);
  AsDevmode(input)->dmSize = 196;
  AsDevmode(input)->dmDriverExtra = 0;
  std::vector<uint8_t> out = Sentinel();
  const LONG answer =
      DrvDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(out), AsDevmode(input), DM_IN_BUFFER | DM_OUT_BUFFER);
  // Either outcome is accepted, but nothing in between: IDOK with an output that passes the
  // soundness check, or -1 with every byte as it was.
  if (answer == IDOK) {
    EXPECT_EQ(IsIncomingDevmodeSound(AsDevmode(out), out.size()), 1);
  } else {
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(Untouched(out));
  }
}

TEST_F(DocumentPropertiesTest, AnUnreadableInputIsTreatedAsNone) {
  std::vector<uint8_t> current = CurrentSettings();
  struct Case {
    const char* what;
    WORD size;
    WORD extra;
  };
  const Case cases[] = {
      {"public size too large", 0xFFFF, 0},
      {"public size too small", 10, 0},
      {"public size too small for the smallest layout", 186, 1016},
      {"private size beyond the layout", 220, 0xF000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // If this filler were merged, dmCopies would come out as 0x5A5A, which is 23130, so the
    // comparison with the printer's own copies exposes an input that was used after all.
    std::vector<uint8_t> input(GetDevmodeSize(), 0x5A);
    AsDevmode(input)->dmSize = c.size;
    AsDevmode(input)->dmDriverExtra = c.extra;
    std::vector<uint8_t> out = Sentinel();
    // A bad input is no error for the caller: the answer is IDOK and the output holds the
    // printer's settings.
    EXPECT_EQ(DrvDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(out), AsDevmode(input),
                                        DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(IsDevmodeCurrent(AsDevmode(out)), 1);
    EXPECT_EQ(AsDevmode(out)->dmCopies, AsDevmode(current)->dmCopies);
  }
}

TEST_F(DocumentPropertiesTest, APromptedRequestWithoutASheetIsNeverAnUnwrittenAnswer) {
  // Without scripted input the sheet ends as cancelled (or cannot be shown
  // when there is no page): never an arbitrary word, nothing written.
  std::vector<uint8_t> out = Sentinel();
  const LONG answer =
      DrvDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(answer == IDCANCEL || answer == -1) << answer;
  // The same buffer goes through both entries, so the last check covers the pair. A sheet that is
  // not confirmed gives 0 here.
  EXPECT_EQ(DrvAdvancedDocumentPropertiesBody(nullptr, printer_, name_, AsDevmode(out), nullptr), 0);
  EXPECT_TRUE(Untouched(out));
}

TEST_F(DocumentPropertiesTest, SheetsEntryWithoutASheetAnswersTheRequest) {
  std::vector<uint8_t> out = Sentinel();
  DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, name_, nullptr, AsDevmode(out), 0, 0};
  // With a null info pointer the LPARAM itself is taken as the header. Its fMode is still 0, so
  // this is a size request.
  EXPECT_EQ(DrvDocumentPropertySheetsBody(nullptr, reinterpret_cast<LPARAM>(&header)),
            static_cast<LONG>(GetDevmodeSize()));
  EXPECT_TRUE(Untouched(out));
  header.fMode = DM_OUT_BUFFER;
  EXPECT_EQ(DrvDocumentPropertySheetsBody(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(IsDevmodeCurrent(AsDevmode(out)), 1);
  EXPECT_EQ(DrvDocumentPropertySheetsBody(nullptr, 0), -1);
  // With a PROPSHEETUI_INFO the header is its lParamInit, never the LPARAM.
  PROPSHEETUI_INFO info{};
  // The zeroed info carries a null lParamInit, so the answer is -1 although the LPARAM points to a
  // usable header.
  EXPECT_EQ(DrvDocumentPropertySheetsBody(&info, reinterpret_cast<LPARAM>(&header)), -1);
}

// ---------------------------------------------------------------- EnsureUsableDevmode

TEST_F(DocumentPropertiesTest, EnsureUsableDevmodeKeepsConvertsOrResets) {
  // `spoil` damages one property of a good DEVMODE. A plain function pointer is enough because the
  // lambdas capture nothing.
  struct Case {
    const char* what;
    void (*spoil)(DEVMODEW*);
    bool keeps_copies;
  };
  // A minor version of 330 is converted with the settings kept, while 100 is reset. A wrong size
  // or tag resets too, as the private part cannot be read by the current layout. The XOR with 0xFF
  // flips each bit of the tag byte, so it differs whatever its value was.
  const Case cases[] = {
      {"current", [](DEVMODEW*) {}, true},
      {"older minor version", [](DEVMODEW* d) { le::Write32(reinterpret_cast<uint8_t*>(d) + devmode_at::kPrivateVersion, 330); },
       true},
      {"version too old to convert",
       [](DEVMODEW* d) { le::Write32(reinterpret_cast<uint8_t*>(d) + devmode_at::kPrivateVersion, 100); }, false},
      {"another private size", [](DEVMODEW* d) { d->dmDriverExtra = 16; }, false},
      {"another public size", [](DEVMODEW* d) { d->dmSize = 188; }, false},
      {"another model's private part",
       [](DEVMODEW* d) { reinterpret_cast<uint8_t*>(d)[devmode_at::kPrivateTag] ^= 0xFF; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row opens its own context, because the spoiling and the repair both change the DEVMODE
    // in place.
    DriverContext* context = OpenEntryContext(EntryKind::kDocumentProperties, printer_, 0, nullptr);
    ASSERT_NE(context, nullptr);
    // This pointer is read again after EnsureUsableDevmode, so the test relies on the repair
    // working inside the same buffer.
    auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
    // 9 is a marker unlike the printer's 1 copy: still 9 afterwards means the settings were kept,
    // anything else means they were reset.
    devmode->dmCopies = 9;
    c.spoil(devmode);
    EnsureUsableDevmode(context);
    EXPECT_EQ(devmode->dmSize + devmode->dmDriverExtra, GetDevmodeSize());
    EXPECT_EQ(IsDevmodeCurrent(devmode), 1);
    // Comparing the two booleans checks both directions, so a reset that kept the 9 fails as
    // surely as a conversion that lost it.
    EXPECT_EQ(devmode->dmCopies == 9, c.keeps_copies);
    DestroyDriverContext(context, kReleaseFree);
  }
}

}  // namespace
