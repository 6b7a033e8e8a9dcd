// The driver's reading of the spooler's forms: a listing is the spooler's
// own list, and inside a SpoolerFormsScope the handle that listed first is
// answered from that one listing (a settings call names its form several
// times), while other handles and the time after the scope see the spooler.
#include "code64/common/core/spooler_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/spooler/spooler.h"
#include "test_printer.h"

namespace {

class SpoolerFormsScopeTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &other_, nullptr));
  }
  void TearDown() override {
    if (other_ != nullptr) ClosePrinter(other_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  // Adds a user form of 100 x 150 mm named `name`.
  void AddForm(const char16_t* name) {
    FORM_INFO_1W info{};
    info.Flags = FORM_USER;
    info.pName = const_cast<LPWSTR>(name);
    info.Size = {100000, 150000};
    info.ImageableArea = {0, 0, 100000, 150000};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&info)));
  }

  static std::vector<std::u16string> Names(const std::vector<QueryForm>& forms) {
    std::vector<std::u16string> names;
    for (const QueryForm& form : forms) names.emplace_back(form.name);
    return names;
  }

  // The form name MatchFormNameToPaper gives paper `paper`; empty when it
  // names none.
  static std::u16string FormOfPaper(HANDLE printer, short paper) {
    DEVMODEW devmode{};
    devmode.dmFields = DM_PAPERSIZE;
    devmode.dmPaperSize = paper;
    if (!MatchFormNameToPaper(printer, &devmode)) return {};
    return devmode.dmFormName;
  }

  HANDLE printer_ = nullptr;
  HANDLE other_ = nullptr;
};

TEST_F(SpoolerFormsScopeTest, WithoutAScopeEveryListingAsksTheSpooler) {
  const std::vector<std::u16string> before = Names(EnumSpoolerForms(printer_));
  ASSERT_GE(before.size(), 9u);
  EXPECT_EQ(before[8], u"A4");
  EXPECT_EQ(FormOfPaper(printer_, 9), u"A4");
  AddForm(u"Office card");
  const std::vector<std::u16string> after = Names(EnumSpoolerForms(printer_));
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), u"Office card");
}

TEST_F(SpoolerFormsScopeTest, AScopeAnswersItsFirstHandleFromOneListing) {
  const std::vector<std::u16string> before = Names(EnumSpoolerForms(printer_));
  {
    SpoolerFormsScope scope;
    EXPECT_EQ(FormOfPaper(printer_, 9), u"A4");  // the scope's listing is taken here
    AddForm(u"Office card");
    EXPECT_EQ(Names(EnumSpoolerForms(printer_)), before);
    // Another handle is not the one that listed: it asks the spooler.
    const std::vector<std::u16string> other = Names(EnumSpoolerForms(other_));
    ASSERT_EQ(other.size(), before.size() + 1);
    EXPECT_EQ(other.back(), u"Office card");
    {
      // An inner scope lists for itself.
      SpoolerFormsScope inner;
      EXPECT_EQ(Names(EnumSpoolerForms(printer_)), other);
    }
    EXPECT_EQ(Names(EnumSpoolerForms(printer_)), before);
  }
  // After the scope the spooler answers again.
  EXPECT_EQ(Names(EnumSpoolerForms(printer_)).size(), before.size() + 1);
}

// A scope given its owner's kept built-in forms keeps them from its first
// listing; later scopes name a built-in paper's form from them, while the
// added forms, which come and go behind the owner's back, are still listed
// afresh by each scope.
TEST_F(SpoolerFormsScopeTest, KeptBuiltInFormsNameTheirPapersWhileAddedFormsAreListedAfresh) {
  const std::vector<QueryForm> listed = EnumSpoolerForms(printer_);
  size_t built_ins = 0;
  while (built_ins < listed.size() && (listed[built_ins].flags & FORM_BUILTIN) != 0) ++built_ins;
  ASSERT_GE(built_ins, 9u);
  std::vector<QueryForm> kept;
  {
    SpoolerFormsScope scope(&kept);
    EXPECT_EQ(FormOfPaper(printer_, 9), u"A4");
  }
  ASSERT_EQ(Names(kept), Names(std::vector<QueryForm>(listed.begin(), listed.begin() + built_ins)));

  // A form is added between the scopes: the next scope of the owner lists
  // it, and a paper at its position (no built-in form) names nothing.
  AddForm(u"Office card");
  const auto added_paper = static_cast<short>(listed.size() + 1);
  {
    SpoolerFormsScope scope(&kept);
    EXPECT_EQ(FormOfPaper(printer_, 9), u"A4");
    EXPECT_EQ(FormOfPaper(printer_, static_cast<short>(built_ins)), std::u16string(listed[built_ins - 1].name));
    EXPECT_EQ(FormOfPaper(printer_, added_paper), u"");
    const std::vector<std::u16string> now = Names(EnumSpoolerForms(printer_));
    ASSERT_EQ(now.size(), listed.size() + 1);
    EXPECT_EQ(now.back(), u"Office card");
  }
  EXPECT_EQ(kept.size(), built_ins);
}

}  // namespace
