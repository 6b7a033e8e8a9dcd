// Forms of the stand-in spooler: the built-in list, forms added and
// removed, the refusals of AddFormW and DeleteFormW, and the two-call size
// pattern of EnumFormsW.
#include "platform/spooler/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler.h"
#include "test_printer.h"

namespace {

// Runs the form calls against a fresh machine root with one test printer, opened in SetUp and
// closed in TearDown before the root goes. Tests build a FORM_INFO_1W with Form, pass it to
// AddFormW through Add and read the result back with List, so the list is the measure of what a
// call changed. Added forms belong to the machine and not to a handle, which is why counts start
// from the 43 built-in forms and grow across printers.
class SpoolerFormsTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(u"Office");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  struct Listed {
    std::u16string name;
    DWORD flags;
    SIZEL size;
    RECTL area;
  };
  // Walks the size pattern in three calls: no buffer, one byte short, exact size. The names are
  // copied into strings because pName points into the local buffer, which is gone when this
  // returns.
  std::vector<Listed> List(HANDLE printer) {
    DWORD needed = 0;
    DWORD returned = 0;
    EXPECT_FALSE(EnumFormsW(printer, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buffer(needed);
    // The size argument is taken by value before the call writes needed again, so the call below
    // uses the size this refusal reported.
    EXPECT_FALSE(EnumFormsW(printer, 1, buffer.data(), needed - 1, &needed, &returned));
    EXPECT_TRUE(EnumFormsW(printer, 1, buffer.data(), needed, &needed, &returned)) << GetLastError();
    std::vector<Listed> forms;
    const auto* infos = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
      forms.push_back({infos[i].pName, infos[i].Flags, infos[i].Size, infos[i].ImageableArea});
    }
    return forms;
  }
  // The imageable area covers the whole sheet, so the record is valid until a test spoils one
  // field. The name is not copied: the caller's string must outlive the record.
  static FORM_INFO_1W Form(const char16_t* name, LONG width, LONG length, DWORD flags = FORM_USER) {
    FORM_INFO_1W info{};
    info.Flags = flags;
    info.pName = const_cast<LPWSTR>(name);
    info.Size = {width, length};
    info.ImageableArea = {0, 0, width, length};
    return info;
  }
  // Takes the record by value to have a writable copy to point at. A null printer selects
  // printer_, so a null handle cannot be tested through here.
  BOOL Add(FORM_INFO_1W info, HANDLE printer = nullptr) {
    return AddFormW(printer != nullptr ? printer : printer_, 1, reinterpret_cast<LPBYTE>(&info));
  }

  HANDLE printer_ = nullptr;
};

TEST_F(SpoolerFormsTest, BuiltInFormsComeInPaperCodeOrderThenAddedForms) {
  std::vector<Listed> forms = List(printer_);
  ASSERT_EQ(forms.size(), 43u);
  struct Expected {
    size_t position;  // paper code - 1
    const char16_t* name;
    LONG width;
    LONG length;
  };
  // Sizes are in thousandths of a millimetre: Letter is 215900 wide, which is 215.9 mm or 8.5
  // inches. A4 has paper code 9 and so stands at index 8.
  for (const Expected& e : {Expected{0, u"Letter", 215900, 279400}, Expected{8, u"A4", 210000, 297000},
                            Expected{10, u"A5", 148000, 210000}, Expected{19, u"Envelope #10", 104775, 241300}}) {
    SCOPED_TRACE(std::string(e.name, e.name + std::char_traits<char16_t>::length(e.name)));
    EXPECT_EQ(forms[e.position].name, e.name);
    EXPECT_EQ(forms[e.position].flags, FORM_BUILTIN);
    EXPECT_EQ(forms[e.position].size.cx, e.width);
    EXPECT_EQ(forms[e.position].size.cy, e.length);
    EXPECT_EQ(forms[e.position].area.right, e.width);
    EXPECT_EQ(forms[e.position].area.bottom, e.length);
  }

  // The area is inset by 5000 on each edge (120000 - 5000 = 115000, 180000 - 5000 = 175000), which
  // shows that it is stored apart from the size.
  FORM_INFO_1W card = Form(u"Office Card", 120000, 180000, FORM_PRINTER);
  card.ImageableArea = {5000, 5000, 115000, 175000};
  ASSERT_TRUE(Add(card));
  ASSERT_TRUE(Add(Form(u"Badge", 50000, 80000)));
  forms = List(printer_);
  ASSERT_EQ(forms.size(), 45u);
  // Added forms follow in the order they were added; sorted by name, Badge would come first.
  EXPECT_EQ(forms[43].name, u"Office Card");
  EXPECT_EQ(forms[43].flags, FORM_PRINTER);
  EXPECT_EQ(forms[43].area.left, 5000);
  EXPECT_EQ(forms[43].area.bottom, 175000);
  EXPECT_EQ(forms[44].name, u"Badge");
  EXPECT_EQ(forms[44].flags, FORM_USER);

  // Every printer of the machine sees them.
  HANDLE other = tqdx::test::InstallTestPrinter(u"Lobby");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(List(other).size(), 45u);
  // The name differs in case from the one added and the handle is another printer's, yet the form
  // goes and Badge moves from index 44 to 43.
  ASSERT_TRUE(DeleteFormW(other, const_cast<LPWSTR>(u"office card")));
  ClosePrinter(other);
  forms = List(printer_);
  ASSERT_EQ(forms.size(), 44u);
  EXPECT_EQ(forms[43].name, u"Badge");
}

TEST_F(SpoolerFormsTest, AddFormRefusesWhatNoFormCanBe) {
  ASSERT_TRUE(Add(Form(u"Badge", 50000, 80000)));
  const std::u16string longest(kMaxFormNameChars, u'n');
  const std::u16string too_long(kMaxFormNameChars + 1, u'n');
  FORM_INFO_1W area_outside = Form(u"Outside", 50000, 80000);
  area_outside.ImageableArea.right = 50001;
  FORM_INFO_1W area_reversed = Form(u"Reversed", 50000, 80000);
  // All four edges lie within the sheet; left 100 beyond right 50 is the sole reason to refuse it.
  area_reversed.ImageableArea = {100, 200, 50, 80000};
  struct Case {
    const char* what;
    FORM_INFO_1W info;
    DWORD error;  // 0: added
  };
  const Case cases[] = {
      {"the longest name", Form(longest.c_str(), 1000, 1000), 0},
      {"a name too long", Form(too_long.c_str(), 1000, 1000), ERROR_INVALID_FORM_NAME},
      {"an empty name", Form(u"", 1000, 1000), ERROR_INVALID_FORM_NAME},
      {"no name", Form(nullptr, 1000, 1000), ERROR_INVALID_FORM_NAME},
      {"a control character", Form(u"Tab\tName", 1000, 1000), ERROR_INVALID_FORM_NAME},
      {"an added form's name in other case", Form(u"BADGE", 1000, 1000), ERROR_FILE_EXISTS},
      {"a built-in form's name", Form(u"a4", 1000, 1000), ERROR_FILE_EXISTS},
      {"no width", Form(u"Flat", 0, 1000), ERROR_INVALID_FORM_SIZE},
      {"a negative length", Form(u"Flat", 1000, -1), ERROR_INVALID_FORM_SIZE},
      {"imageable area outside", area_outside, ERROR_INVALID_FORM_SIZE},
      {"imageable area reversed", area_reversed, ERROR_INVALID_FORM_SIZE},
      {"built-in flags", Form(u"Mine", 1000, 1000, FORM_BUILTIN), ERROR_INVALID_PARAMETER},
      {"unknown flags", Form(u"Mine", 1000, 1000, 8), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the code of the previous case, so a refusal that sets no error cannot pass on an old
    // one.
    SetLastError(0);
    EXPECT_EQ(Add(c.info), c.error == 0 ? TRUE : FALSE);
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // 43 built-in forms, Badge and the longest name make 45; no refused case left a form behind.
  EXPECT_EQ(List(printer_).size(), 45u);

  // The record itself is valid, so the level is what gets refused.
  FORM_INFO_1W badge = Form(u"Other", 1000, 1000);
  EXPECT_FALSE(AddFormW(printer_, 2, reinterpret_cast<LPBYTE>(&badge)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(AddFormW(printer_, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DWORD needed = 0;
  DWORD returned = 0;
  EXPECT_FALSE(EnumFormsW(printer_, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(EnumFormsW(nullptr, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SpoolerFormsTest, OnlyAddedFormsAreRemovedAndOnlyByAdministrators) {
  ASSERT_TRUE(Add(Form(u"Badge", 50000, 80000)));
  // A built-in form and an unknown name are refused with different errors.
  EXPECT_FALSE(DeleteFormW(printer_, const_cast<LPWSTR>(u"A4")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeleteFormW(printer_, const_cast<LPWSTR>(u"Nowhere")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);

  // The rights tested are those of the handle: printer_ deletes the same form further down, in the
  // same process.
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE user = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &user, &use));
  EXPECT_FALSE(DeleteFormW(user, const_cast<LPWSTR>(u"Badge")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Add(Form(u"Card", 1000, 1000), user));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // 43 plus Badge: neither the refused delete nor the refused add changed the list.
  EXPECT_EQ(List(user).size(), 44u);  // listing needs no rights
  ClosePrinter(user);

  ASSERT_TRUE(DeleteFormW(printer_, const_cast<LPWSTR>(u"Badge")));
  EXPECT_EQ(List(printer_).size(), 43u);
}

}  // namespace
