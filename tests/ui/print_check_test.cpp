// The print-time check: matching a job's paper to the spooler's forms, the
// model paper a form prints on, the message composer and the answers of
// DevQueryPrintEx.
#include "code64/ui64/entry/print_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/user/resources.h"
#include "platform/user/user.h"

namespace {

using tqdx::test::DescribedContextTest;
using tqdx::test::ModelPrinterTest;

// Forms of the built-in list the cases use, by position (paper code).
constexpr SHORT kLetterPosition = 1;
// Positions count from 1, as dmPaperSize does, so the A4 form is element 8 of the list
// EnumSpoolerForms returns.
constexpr SHORT kA4Position = 9;
constexpr SHORT kA5Position = 11;
// An added form is listed after the built-in ones, so the first one a test adds gets position 44.
// The expected positions and list sizes below rest on this count.
constexpr size_t kBuiltinFormCount = 43;

// Describes a form in thousandths of a millimetre, the spooler's unit, with the whole sheet as its
// imageable area. The record only borrows the name pointer, so the name has to stay alive until
// the form has been added.
FORM_INFO_1W FormInfo(const char16_t* name, LONG width, LONG length, DWORD flags = FORM_USER) {
  FORM_INFO_1W info{};
  info.Flags = flags;
  info.pName = const_cast<LPWSTR>(name);
  info.Size = {width, length};
  info.ImageableArea = {0, 0, width, length};
  return info;
}

class PrintCheckTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Office");
  }
  // Passes on the spooler's answer, so a test can assert that its form exists before it relies on
  // a match.
  bool AddForm(const char16_t* name, LONG width, LONG length, DWORD flags = FORM_USER) {
    FORM_INFO_1W info = FormInfo(name, width, length, flags);
    return AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) != FALSE;
  }
  // The public part of the printer's current DEVMODE, as a job carries it.
  DEVMODEW JobDevmode() {
    DEVMODEW devmode{};
    // Copies sizeof(DEVMODEW) bytes and so leaves out the driver's private data behind the public
    // part. The result is a separate copy: what a match writes into it does not reach the context.
    std::memcpy(&devmode, context_->devmode, sizeof devmode);
    return devmode;
  }
};

// Each case sets only the fields named in its dmFields mask as valid, so the table shows the order
// of the three lookups. Size counts only when both size fields are flagged and nonzero; otherwise
// the position decides, and the name is tried when the position is not in the list.
TEST_F(PrintCheckTest, JobPaperMatchesFormsBySizeThenPositionThenName) {
  ASSERT_TRUE(AddForm(u"Office Card", 120000, 180000));
  const SHORT added_position = static_cast<SHORT>(kBuiltinFormCount + 1);
  struct Case {
    const char* what;
    DWORD fields;
    SHORT width;   // tenths of a millimetre
    SHORT length;
    SHORT paper;
    const char16_t* form_name;
    int result;
    const char16_t* matched;  // the form's name (results 0)
    SHORT position;           // dmPaperSize afterwards
  };
  // The tolerance case is 10 tenths of a millimetre off A4 on both sides (2110 for 2100, 2960 for
  // 2970) and still matches; the next test shows that 2111 does not. In the A5 size case
  // dmPaperSize says A4, yet the size wins and the position is rewritten to 11.
  const Case cases[] = {
      {"A4 by size", DM_PAPERWIDTH | DM_PAPERLENGTH, 2100, 2970, 0, u"", kFormMatched, u"A4", kA4Position},
      {"within the tolerance", DM_PAPERWIDTH | DM_PAPERLENGTH, 2110, 2960, 0, u"", kFormMatched, u"A4", kA4Position},
      {"the first of equal forms", DM_PAPERWIDTH | DM_PAPERLENGTH, 2159, 2794, 0, u"", kFormMatched, u"Letter",
       kLetterPosition},
      {"an added form by size", DM_PAPERWIDTH | DM_PAPERLENGTH, 1200, 1800, 0, u"", kFormMatched, u"Office Card",
       added_position},
      {"size fields win over position", DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE, 1480, 2100, kA4Position, u"",
       kFormMatched, u"A5", kA5Position},
      {"one size field: by position", DM_PAPERWIDTH | DM_PAPERSIZE, 1480, 0, kA5Position, u"", kFormMatched, u"A5",
       kA5Position},
      {"a zero length: by position", DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE, 1480, 0, kA4Position, u"",
       kFormMatched, u"A4", kA4Position},
      {"position past the list: by name", DM_PAPERSIZE | DM_FORMNAME, 0, 0, 200, u"Office Card", kFormMatched,
       u"Office Card", added_position},
      {"by name", DM_FORMNAME, 0, 0, 0, u"A5", kFormMatched, u"A5", kA5Position},
      {"a name no form has", DM_FORMNAME, 0, 0, 0, u"Nowhere", kFormUnusable, nullptr, 0},
      {"name compared as it is", DM_FORMNAME, 0, 0, 0, u"a5", kFormUnusable, nullptr, 0},
      {"no paper fields", 0, 2100, 2970, kA4Position, u"A4", kFormUnusable, nullptr, 0},
      {"position 0", DM_PAPERSIZE, 0, 0, 0, u"", kFormUnusable, nullptr, 0},
      {"a negative position", DM_PAPERSIZE, 0, 0, -3, u"", kFormUnusable, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A match writes the position, name and size back into the DEVMODE, so every case needs a
    // fresh one.
    DEVMODEW devmode = JobDevmode();
    devmode.dmFields = c.fields;
    devmode.dmPaperWidth = c.width;
    devmode.dmPaperLength = c.length;
    devmode.dmPaperSize = c.paper;
    // The copy below adds no terminator and takes at most CCHFORMNAME - 1 units; the zeros written
    // here end the name.
    std::memset(devmode.dmFormName, 0, sizeof devmode.dmFormName);
    std::u16string_view(c.form_name).copy(devmode.dmFormName, CCHFORMNAME - 1);
    const DEVMODEW before = devmode;
    QueryForm form;
    EXPECT_EQ(MatchFormToDevmode(printer_, &devmode, &form), c.result);
    // Cases without a match have a null matched name, which must not reach the string comparisons
    // below. For them the whole DEVMODE has to be as it was.
    if (c.result != kFormMatched) {
      EXPECT_EQ(std::memcmp(&devmode, &before, sizeof devmode), 0) << "the DEVMODE changed without a match";
      continue;
    }
    EXPECT_EQ(std::u16string(form.name), c.matched);
    EXPECT_EQ(devmode.dmPaperSize, c.position);
    EXPECT_EQ(std::u16string(devmode.dmFormName), c.matched);
    EXPECT_NE(devmode.dmFields & DM_FORMNAME, 0u);
    // The form's size replaces the job's own: a job asking for 2110 x 2960 leaves with 2100 x
    // 2970. The division by 100 turns thousandths of a millimetre into tenths.
    EXPECT_EQ(devmode.dmPaperWidth, form.size.cx / 100);
    EXPECT_EQ(devmode.dmPaperLength, form.size.cy / 100);
  }
}

// The first two sizes miss A4 by 11 tenths of a millimetre on one side, just past the tolerance.
// dmPaperSize names A4 in every round, which shows that a size without a form is reported as
// custom and does not fall back to the position.
TEST_F(PrintCheckTest, APaperNoFormHasBecomesAUserFormOfItsSize) {
  for (const auto& [width, length] : std::vector<std::pair<SHORT, SHORT>>{{2111, 2970}, {2100, 2981}, {999, 999}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << length);
    DEVMODEW devmode = JobDevmode();
    devmode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE;
    devmode.dmPaperWidth = width;
    devmode.dmPaperLength = length;
    devmode.dmPaperSize = kA4Position;
    QueryForm form;
    // A leftover character, so that the check for an empty name below proves that the function
    // cleared it.
    form.name[0] = u'x';
    ASSERT_EQ(MatchFormToDevmode(printer_, &devmode, &form), kFormCustom);
    EXPECT_EQ(form.flags, FORM_USER);
    EXPECT_EQ(form.size.cx, width * 100);
    EXPECT_EQ(form.size.cy, length * 100);
    EXPECT_EQ(form.imageable_area.left, 0);
    EXPECT_EQ(form.imageable_area.top, 0);
    EXPECT_EQ(form.imageable_area.right, width * 100);
    EXPECT_EQ(form.imageable_area.bottom, length * 100);
    EXPECT_EQ(form.name[0], 0);
    EXPECT_EQ(devmode.dmPaperSize, kA4Position);
  }
}

// With all CCHFORMNAME units filled, nothing inside the field ends the name, so the lookup has to
// bound its read by the field's length. No form has such a name, hence the unusable result.
TEST_F(PrintCheckTest, AFormNameFillingTheFieldIsReadWithinIt) {
  DEVMODEW devmode = JobDevmode();
  devmode.dmFields = DM_FORMNAME;
  for (WCHAR& c : devmode.dmFormName) c = u'A';  // no terminator
  QueryForm form;
  EXPECT_EQ(MatchFormToDevmode(printer_, &devmode, &form), kFormUnusable);
}

// The form is found by size: 1000 tenths of a millimetre are its 100000 thousandths. QueryForm
// keeps the full name of 41 characters, while dmFormName gets the first 31 and a terminator,
// ending in "The DEV".
TEST_F(PrintCheckTest, ALongFormNameIsCutToTheDevmodeField) {
  const char16_t* name = u"A Form Name Longer Than The DEVMODE Field";
  ASSERT_TRUE(AddForm(name, 100000, 100000));
  DEVMODEW devmode = JobDevmode();
  devmode.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  devmode.dmPaperWidth = 1000;
  devmode.dmPaperLength = 1000;
  QueryForm form;
  ASSERT_EQ(MatchFormToDevmode(printer_, &devmode, &form), kFormMatched);
  EXPECT_EQ(std::u16string(form.name), name);
  EXPECT_EQ(std::u16string(devmode.dmFormName), std::u16string(name).substr(0, CCHFORMNAME - 1));
}

TEST_F(PrintCheckTest, TheSpoolerFormsListBuiltInFormsByPaperCodeThenAddedOnes) {
  ASSERT_TRUE(AddForm(u"Office Card", 120000, 180000, FORM_PRINTER));
  const std::vector<QueryForm> forms = EnumSpoolerForms(printer_);
  ASSERT_EQ(forms.size(), kBuiltinFormCount + 1);
  EXPECT_EQ(std::u16string(forms[kA4Position - 1].name), u"A4");
  EXPECT_EQ(forms[kA4Position - 1].flags, FORM_BUILTIN);
  EXPECT_EQ(forms[kA4Position - 1].size.cx, 210000);
  EXPECT_EQ(std::u16string(forms.back().name), u"Office Card");
  EXPECT_EQ(forms.back().flags, FORM_PRINTER);
  EXPECT_TRUE(EnumSpoolerForms(nullptr).empty());

  // A list longer than the first call's room is listed whole all the same.
  constexpr int kAdded = 300;
  // Each form gets a width of its own, so the last entry can be told by its size as well as its
  // name: 100000 + 299 = 100299.
  for (int i = 0; i < kAdded; ++i) {
    const std::u16string name = u"Added form with a long name number " + standin::Utf8ToUtf16(std::to_string(i));
    ASSERT_TRUE(AddForm(name.c_str(), 100000 + i, 150000));
  }
  DWORD needed = 0;
  DWORD returned = 0;
  // A call without a buffer must fail and report the bytes needed. The assertion after it guards
  // the setup: with a list of 16384 bytes or less, the case of a list outgrowing the first call
  // would not be tested.
  ASSERT_FALSE(EnumFormsW(printer_, 1, nullptr, 0, &needed, &returned));
  ASSERT_GT(needed, 16384u);
  const std::vector<QueryForm> all = EnumSpoolerForms(printer_);
  ASSERT_EQ(all.size(), kBuiltinFormCount + 1 + kAdded);
  EXPECT_EQ(std::u16string(all.back().name), u"Added form with a long name number 299");
  EXPECT_EQ(all.back().size.cx, 100299);
}

// The paper list of a model of its own (tenths of a millimetre): a large
// paper first, two of equal excess for some forms, a small one last.
constexpr char kPaperDescription[] =
    "*OpenUI *ZKP_dmPaperSize: PickPage\n"
    "*ZKP_dmPaperSize DMPAPERSIZE_1: \"BIG\"\n"
    "*ZKP_dmPaperSize DMPAPERSIZE_5: \"TALL\"\n"
    "*ZKP_dmPaperSize DMPAPERSIZE_7: \"WIDE\"\n"
    "*ZKP_dmPaperSize DMPAPERSIZE_9: \"SMALL\"\n"
    "*DefaultZKP_dmPaperSize: DMPAPERSIZE_9\n"
    "*PageMMValue Big DMPAPERSIZE_1: \"4000 4000\"\n"
    "*PageMMValue Tall DMPAPERSIZE_5: \"2000 3000\"\n"
    "*PageMMValue Wide DMPAPERSIZE_7: \"3000 2000\"\n"
    "*PageMMValue Small DMPAPERSIZE_9: \"1000 1000\"\n"
    "*CloseUI\n";

// These tests give the model a paper list through a description text and pass forms straight to
// the paper search, so no spooler form list is involved.
class ModelPaperTest : public DescribedContextTest {
 protected:
  // Turns a paper's name into the value the search returns. An unknown name gives -2, not -1, so
  // it cannot pass for the "no paper fits" answer.
  static int32_t Ui(const char* name) {
    const EnumNameRow* row = FindEnumNameByName(name);
    EXPECT_NE(row, nullptr) << name;
    return row == nullptr ? -2 : row->ui_value;
  }
  static QueryForm Form(LONG width, LONG length, DWORD flags) {
    QueryForm form;
    form.flags = flags;
    form.size = {width, length};
    form.imageable_area = {0, 0, width, length};
    return form;
  }
};

// Papers are in tenths of a millimetre and forms in thousandths, so SMALL is 100000 x 100000 and
// takes 100001 but not 100002. For the latter TALL and WIDE have equal excess, and TALL is listed
// first. The form of 250000 x 190000 goes to WIDE: TALL is only 200000 wide, and BIG, though
// earlier, is larger. Forms are not turned, or TALL would hold this one too and win the tie.
TEST_F(ModelPaperTest, AFormPrintsOnTheSmallestPaperNotSmallerThanIt) {
  Describe(kPaperDescription);
  struct Case {
    const char* what;
    LONG width;  // thousandths of a millimetre
    LONG length;
    const char* paper;  // null: none fits
  };
  const Case cases[] = {
      {"within 1 of a paper, though it is last", 100001, 99999, "DMPAPERSIZE_9"},
      {"2 over a paper: the next larger; a tie keeps the earlier", 100002, 100000, "DMPAPERSIZE_5"},
      {"a later smaller paper beats an earlier larger one", 250000, 190000, "DMPAPERSIZE_7"},
      {"only the large paper holds it", 350000, 350000, "DMPAPERSIZE_1"},
      {"larger than every paper", 500000, 100000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t expected = c.paper == nullptr ? -1 : Ui(c.paper);
    EXPECT_EQ(FindFittingModelPaper(Form(c.width, c.length, FORM_BUILTIN), context_), expected);
    // For a printer form the yes or no answer must agree with the search. A user form is judged by
    // another rule and is accepted even at 500000 x 100000, which no paper holds.
    EXPECT_EQ(HasFittingModelPaper(Form(c.width, c.length, FORM_PRINTER), context_), c.paper != nullptr);
    // The driver has no forms of its own, so no user form clashes with one.
    EXPECT_TRUE(HasFittingModelPaper(Form(c.width, c.length, FORM_USER), context_));
  }
}

TEST_F(ModelPaperTest, AModelWithoutAPaperListHasNoPaperForAForm) {
  // DMPAPERSIZE_7 appears here as a value of another item, which must not be taken for an entry of
  // the paper list.
  Describe("*OpenUI *ZKP_dmColor: PickOne\n*ZKP_dmColor: IDList { DMPAPERSIZE_7 }\n*CloseUI\n");
  EXPECT_EQ(FindFittingModelPaper(Form(100000, 100000, FORM_BUILTIN), context_), -1);
  EXPECT_FALSE(HasFittingModelPaper(Form(100000, 100000, FORM_BUILTIN), context_));
}

// The A4 cases differ only in dmDefaultSource: fed by hand (4) the form passes because a model
// paper holds it, while from a tray (1) or the form source (15) it fails. A custom size passes
// even at 5000 x 5000, larger than every paper, whereas form 26 fails although it is fed by hand.
TEST_F(PrintCheckTest, TheVerdictFollowsTheMatchAndTheFeed) {
  struct Case {
    const char* what;
    DWORD fields;
    SHORT width;
    SHORT length;
    SHORT paper;
    SHORT source;
    bool fits;
  };
  const Case cases[] = {
      {"a custom size that a model paper holds", DM_PAPERWIDTH | DM_PAPERLENGTH, 1500, 1500, 0, 0, true},
      {"a custom size larger than every paper", DM_PAPERWIDTH | DM_PAPERLENGTH, 5000, 5000, 0, 0, true},
      {"a spooler form fed by hand onto a model paper", DM_PAPERSIZE | DM_DEFAULTSOURCE, 0, 0, kA4Position, 4, true},
      {"an envelope fed by hand", DM_PAPERSIZE | DM_DEFAULTSOURCE, 0, 0, kA5Position, 6, true},
      {"a hand-fed form no model paper holds", DM_PAPERSIZE | DM_DEFAULTSOURCE, 0, 0, 26, 4, false},
      {"a spooler form from a tray: not a driver form", DM_PAPERSIZE | DM_DEFAULTSOURCE, 0, 0, kA4Position, 1, false},
      {"the form source", DM_PAPERSIZE | DM_DEFAULTSOURCE, 0, 0, kA4Position, 15, false},
      {"no usable paper fields", 0, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The loop edits the context's DEVMODE in place, so each case takes a new context and inherits
    // nothing from the one before.
    DriverContext* context = NewContext();
    ASSERT_NE(context, nullptr);
    auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
    devmode->dmFields = c.fields;
    devmode->dmPaperWidth = c.width;
    devmode->dmPaperLength = c.length;
    devmode->dmPaperSize = c.paper;
    devmode->dmDefaultSource = c.source;
    EXPECT_EQ(IsJobFormPrintable(printer_, context), c.fits);
  }
}

class QueryMessageTest : public tqdx::test::MachineRootTest {};

TEST_F(QueryMessageTest, DirectivesTakeTheirArgumentsAndNothingElse) {
  constexpr UINT kStringId = 4711;
  // The resource text contains a %s on purpose: it shows that a string inserted by %! is not
  // itself expanded and does not use up the next argument.
  ASSERT_TRUE(standin::AddStringResource(nullptr, kStringId, u"Paper %s is not loaded"));
  using A = QueryMessageArgument;
  struct Case {
    const char16_t* format;
    std::vector<A> arguments;
    std::u16string expected;
  };
  // A %s with null, empty or missing text gives one space, but a %! whose string does not exist
  // gives nothing. Missing numbers count as 0. An unknown directive loses only its percent sign,
  // and letters are case-sensitive, so %D is unknown. The same 32 bits print as signed with %d and
  // unsigned with %u: 0x80000000 gives -2147483648.
  const Case cases[] = {
      {u"plain text", {}, u"plain text"},
      {u"%s on %s", {A::Text(u"A4"), A::Text(u"Tray 2")}, u"A4 on Tray 2"},
      {u"[%s]", {A::Text(nullptr)}, u"[ ]"},
      {u"[%s]", {A::Text(u"")}, u"[ ]"},
      {u"[%s]", {}, u"[ ]"},
      {u"%s", {A::Text(u"%d%s%n")}, u"%d%s%n"},
      {u"%d|%u", {A::Number(static_cast<uint32_t>(-5)), A::Number(0xFFFFFFFFu)}, u"-5|4294967295"},
      {u"%x|%X", {A::Number(0xBEEF), A::Number(0xBEEF)}, u"beef|BEEF"},
      {u"%d", {A::Number(0x80000000u)}, u"-2147483648"},
      {u"%c%c", {A::Number(u'O'), A::Number(u'K')}, u"OK"},
      {u"100%%", {}, u"100%"},
      {u"%q%D%~%\t", {}, u"qD~\t"},
      {u"end%", {}, u"end"},
      {u"%d %x", {}, u"0 0"},
      {u"%!", {A::Number(kStringId)}, u"Paper %s is not loaded"},
      {u"%!: %s", {A::Number(kStringId), A::Text(u"A3")}, u"Paper %s is not loaded: A3"},
      {u"[%!]", {A::Number(kStringId + 1)}, u"[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
    WCHAR buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    size_t needed = 0;
    const size_t written = FormatQueryMessage(nullptr, buffer, std::size(buffer), &needed, c.format, c.arguments);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // The return value leaves out the terminator and the needed size includes it: "A4 on Tray 2"
    // gives 12 and 13.
    EXPECT_EQ(written, c.expected.size());
    EXPECT_EQ(needed, c.expected.size() + 1);
  }
}

TEST_F(QueryMessageTest, ASmallBufferGetsWhatFitsAndTheNeededSize) {
  using A = QueryMessageArgument;
  const std::vector<A> arguments = {A::Text(u"Letter")};
  struct Case {
    const char16_t* format;
    size_t capacity;
    std::u16string expected;  // what the buffer holds
    size_t needed;
  };
  // The capacity includes the terminator, so 5 units hold "Pape", while the needed size stays that
  // of the full text, 12 + 1 = 13. The emoji takes two units: a capacity of 4 has room for three,
  // which would split the pair, so the text stops at "ab".
  const Case cases[] = {
      {u"Paper %s", 5, u"Pape", 13},
      {u"Paper %s", 13, u"Paper Letter", 13},
      {u"Paper %s", 12, u"Paper Lette", 13},
      {u"Paper %s", 1, u"", 13},
      {u"ab\U0001F600cd", 4, u"ab", 7},  // half a surrogate pair is never written
      {u"ab\U0001F600cd", 5, u"ab\U0001F600", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Four extra units behind the stated capacity keep their '#' unless the composer writes too
    // far.
    std::vector<WCHAR> buffer(c.capacity + 4, u'#');
    size_t needed = 0;
    const size_t written = FormatQueryMessage(nullptr, buffer.data(), c.capacity, &needed, c.format, arguments);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(written, c.expected.size());
    EXPECT_EQ(needed, c.needed);
    for (size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], u'#') << "written past the capacity";
  }
  // No buffer, or no room: only the needed size.
  WCHAR untouched = u'#';
  size_t needed = 0;
  // With a capacity of 0 not even a terminator is written. A null buffer is likewise only
  // measured, whatever capacity is given: "Letter" needs 6 + 1 = 7.
  EXPECT_EQ(FormatQueryMessage(nullptr, &untouched, 0, &needed, u"Paper %s", arguments), 0u);
  EXPECT_EQ(untouched, u'#');
  EXPECT_EQ(needed, 13u);
  EXPECT_EQ(FormatQueryMessage(nullptr, nullptr, 40, &needed, u"%s", arguments), 0u);
  EXPECT_EQ(needed, 7u);
}

TEST_F(PrintCheckTest, DevQueryPrintExAnswers) {
  // Jobs carry the whole DEVMODE the driver handed out.
  auto job_buffer = [this] {
    return std::vector<uint8_t>(context_->devmode, context_->devmode + kOutwardDevmodeSize);
  };
  // Each job has its own bytes, because the edits below must not reach the plain one. The DEVMODE
  // pointers point into these vectors, which therefore have to outlive the loop.
  std::vector<uint8_t> job_bytes = job_buffer();
  std::vector<uint8_t> unfit_bytes = job_buffer();
  std::vector<uint8_t> hostile_bytes = job_buffer();
  auto* job = reinterpret_cast<DEVMODEW*>(job_bytes.data());
  auto* unfit = reinterpret_cast<DEVMODEW*>(unfit_bytes.data());
  unfit->dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
  // Flagged size fields would win over the position, so they are cleared to make form 26 the paper
  // that is matched.
  unfit->dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
  unfit->dmPaperSize = 26;  // a spooler form larger than every model paper
  unfit->dmDefaultSource = 4;
  // Sizes that claim more than there is.
  auto* hostile = reinterpret_cast<DEVMODEW*>(hostile_bytes.data());
  hostile->dmSize = 0xFFFF;
  hostile->dmDriverExtra = 0xFFFF;
  // A handle no printer was opened under. It also shows whether the check ran: the answer is FALSE
  // when it did and TRUE when the gate kept it from reaching the printer.
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7fff1230));

  struct Case {
    const char* what;
    bool has_record;
    WORD size;
    HANDLE printer;
    DEVMODEW* devmode;
    bool shared_system;  // the refresh gate does not let the check run
    BOOL expected;
  };
  // FALSE is expected only for a missing record, a record whose cbSize ends before pszErrorStr, or
  // a handle without a printer. An unfit paper still answers TRUE, although the verdict test finds
  // the same form and feed not printable.
  const Case cases[] = {
      {"no record", false, sizeof(DEVQUERYPRINT_INFO), printer_, job, false, FALSE},
      {"a record too small for its fields", true, offsetof(DEVQUERYPRINT_INFO, pszErrorStr), printer_, job, false,
       FALSE},
      {"no DEVMODE", true, sizeof(DEVQUERYPRINT_INFO), printer_, nullptr, false, TRUE},
      {"the printer's own DEVMODE", true, sizeof(DEVQUERYPRINT_INFO), printer_, job, false, TRUE},
      {"a paper the check finds unfit", true, sizeof(DEVQUERYPRINT_INFO), printer_, unfit, false, TRUE},
      {"a DEVMODE with hostile sizes", true, sizeof(DEVQUERYPRINT_INFO), printer_, hostile, false, TRUE},
      {"no printer behind the handle", true, sizeof(DEVQUERYPRINT_INFO), bogus, job, false, FALSE},
      {"the gate holds the check back", true, sizeof(DEVQUERYPRINT_INFO), bogus, job, true, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::VersionSettings version;
    if (c.shared_system) {
      version = {5, 0, 2195, VER_NT_WORKSTATION, VER_SUITE_TERMINAL};
    }
    // The version is set before the caches are reset, so the next terminal-server query is worked
    // out from this case's settings.
    standin::SetVersionSettings(version);
    // Each case is a process of its own: the terminal-server answer is kept
    // per process.
    ResetEnvironmentCaches();
    WCHAR error_text[64];
    std::fill(std::begin(error_text), std::end(error_text), u'#');
    DEVQUERYPRINT_INFO info{};
    info.cbSize = c.size;
    info.Level = 1;
    info.hPrinter = c.printer;
    info.pDevMode = c.devmode;
    info.pszErrorStr = error_text;
    info.cchErrorStr = static_cast<DWORD>(std::size(error_text));
    // An arbitrary mark: finding it unchanged after the call proves that no needed length was
    // reported either.
    info.cchNeeded = 0x5A5A;
    EXPECT_EQ(DevQueryPrintExBody(c.has_record ? &info : nullptr), c.expected);
    // No error text is given on any path.
    EXPECT_EQ(error_text[0], u'#');
    EXPECT_EQ(info.cchNeeded, 0x5A5Au);
  }
  // The last case leaves terminal-server settings behind. They apply to the whole process, so they
  // and the cached answer are put back for the tests that follow.
  standin::SetVersionSettings({});
  ResetEnvironmentCaches();
}

}  // namespace
