// Merging the fields of an incoming DEVMODE: the public fields the caller
// marks, checked one by one and repaired when the model refuses them, the
// items that follow from them, the graphics DLL's handling of custom sizes,
// and a DEVMODE handed back that changes nothing.
#include "code64/common/store/field_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/module_state.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens a context on an installed test printer, with the model's description and a filled DEVMODE,
// for each test. Blank adds a second kind, zero-filled and with a description only if the test
// supplies one, to reach the fallback ranges. Contexts kept in the members are destroyed by
// TearDown, so a test that opens one must store it there.
class FieldMergeTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    // Emptied before the context is opened, so ctx_ can't be given a description cached by an
    // earlier test.
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Merge Printer");
    ASSERT_NE(printer_, nullptr);
    ctx_ = Open();
    ASSERT_NE(ctx_, nullptr);
    // The expected defaults come from the model's description. Without it the merges would use the
    // fallback ranges and the tests would fail with misleading values.
    ASSERT_NE(ctx_->description, nullptr);
  }
  void TearDown() override {
    // The DLL kind is not tied to a context, so a test that set the graphics kind would change the
    // tests after it. Resetting it here also covers a test that an ASSERT ended early.
    SetDriverDllKind(DriverDllKind::kInterface);
    if (blank_ != nullptr) {
      // The fixture owns the description of blank_ through image_. It is detached first so that
      // destroying the context can't release the block that FreeCompiledImage is given right
      // after.
      blank_->description = nullptr;
      DestroyDriverContext(blank_, kReleaseFree);
    }
    FreeCompiledImage(image_);
    for (DriverContext* context : {ctx_, other_}) {
      if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
    }
    ClearContextCaches();
    FreeDescriptionCache();
    // The contexts were opened with this handle, so it is closed only after they and the caches
    // are gone.
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }

  DriverContext* Open() {
    // printer_ serves as both handles. Each call makes a separate context of the same printer,
    // which lets a test hand the DEVMODE of one to the other.
    return CreateDriverContext(printer_, printer_, nullptr, kContextDescriptionAndDevmode | kContextNoMutex,
                               kModeEntryPoint, 0, nullptr);
  }
  // A names-only context with a zero-filled DEVMODE and, when given, a
  // description of its own.
  DriverContext* Blank(const std::string& description = {}) {
    // The result goes to blank_ at once, so TearDown destroys the context even if a later step
    // here returns null. Call this once per test: a second call would overwrite blank_ and image_
    // and lose the first pair.
    blank_ = tqdx::test::NewBlankDevmodeContext();
    if (blank_ == nullptr) return nullptr;
    // The rule engine works on this stack, so it has to exist before a merge evaluates conditions
    // of the description.
    blank_->state->condition_stack = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    if (!description.empty()) {
      // The text goes through three steps: parsed into a state, compiled into one block, and fixed
      // up into the form that the context can use. The size is passed explicitly, so the
      // terminator of the string is not parsed.
      ParseState* state = ParseDescriptionBytes(description.data(), static_cast<uint32_t>(description.size()));
      if (state == nullptr) return nullptr;
      unsigned char* block = BuildCompiledImage(state);
      if (block == nullptr) return nullptr;
      image_ = FixUpDescription(block);
      blank_->description = image_;
    }
    return blank_;
  }

  // Points into the context itself, not at a copy. Writing through it sets the held value a merge
  // starts from, and the same pointer shows the result afterwards.
  static DEVMODEW* Dm(DriverContext* context) { return AsDevmode(context->devmode); }
  // A scratch copy of the context's outward DEVMODE, as the merge makes
  // one, whose public fields a test then sets.
  static Bytes Scratch(DriverContext* context) {
    return Bytes(context->devmode, context->devmode + kOutwardDevmodeSize);
  }
  static int32_t Get(DriverContext* context, ItemNumber item) {
    return static_cast<int32_t>(GetItemValue(context, item));
  }
  static void Set(DriverContext* context, ItemNumber item, int32_t value) {
    SetItemValue(context, item, static_cast<uint32_t>(value));
  }

  HANDLE printer_ = nullptr;
  DriverContext* ctx_ = nullptr;
  DriverContext* other_ = nullptr;
  DriverContext* blank_ = nullptr;
  CompiledDescription* image_ = nullptr;
};

// ---------------------------------------------------------------- paper

TEST_F(FieldMergeTest, FreeSizeOfTheCallerBecomesACustomSize) {
  struct Case {
    int32_t paper_size_bit_item;  // item 473
    int32_t short_over;           // item 85
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << "473=" << c.paper_size_bit_item << " 85=" << c.short_over);
    Set(ctx_, items::tdmHidden2Func24, c.paper_size_bit_item);
    Set(ctx_, items::tdmFuncSelectFreeShortOver, c.short_over);
    Bytes input = Scratch(ctx_);
    DEVMODEW* in = AsDevmode(input.data());
    // All three marks are set together with paper 256, and the sizes are in tenths of a
    // millimetre: 2970 by 2100 is an upright A4 given as a free size.
    in->dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    in->dmPaperSize = 256;
    in->dmPaperLength = 2970;
    in->dmPaperWidth = 2100;
    MergePublicFields(Dm(ctx_), in, ctx_);
    const DEVMODEW* dm = Dm(ctx_);
    EXPECT_EQ(dm->dmPaperSize, 256);
    if (c.short_over != 0) {
      // Too long for the public fields: taken as a paper, sizes unmarked.
      EXPECT_EQ(dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
      EXPECT_NE(dm->dmFields & DM_PAPERSIZE, 0u);
      continue;
    }
    EXPECT_EQ(dm->dmPaperLength, 2970);
    EXPECT_EQ(dm->dmPaperWidth, 2100);
    EXPECT_EQ(dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DWORD{DM_PAPERLENGTH | DM_PAPERWIDTH});
    // Item 473 decides whether the paper mark stays next to the size marks. The size marks
    // themselves are there in both cases.
    EXPECT_EQ((dm->dmFields & DM_PAPERSIZE) != 0, c.paper_size_bit_item != 0);
    // The items hold the caller's size; the held A4 (9921 x 14031) already
    // is that size in 0.1 mm and is kept rather than rounded through it.
    EXPECT_EQ(ToDisplayUnits(kUnitTenthMillimetre, Get(ctx_, items::tdmPaperFreeSizeLength), 1200), 2970);
    EXPECT_EQ(ToDisplayUnits(kUnitTenthMillimetre, Get(ctx_, items::tdmPaperFreeSizeWidth), 1200), 2100);
    // At 1200 dots per inch 14031 dots are 14031 * 254 / 1200 = 2969.9 tenths of a millimetre,
    // shown as 2970, and 9921 dots are 2099.9, shown as 2100.
    EXPECT_EQ(Get(ctx_, items::tdmPaperFreeSizeLength), 14031);
    EXPECT_EQ(Get(ctx_, items::tdmPaperFreeSizeWidth), 9921);
  }
}

TEST_F(FieldMergeTest, OrientationOrFormNameAloneLeaveThePaper) {
  DEVMODEW* dm = Dm(ctx_);
  // The expected results below are worked out from an upright A4 with its name, so the test stops
  // here if the printer starts with anything else.
  ASSERT_EQ(dm->dmPaperSize, 9);
  ASSERT_EQ(dm->dmPaperLength, 2970);
  ASSERT_EQ(std::u16string(dm->dmFormName), u"A4");

  // Orientation (with a form name): the listed size turns, the name is not
  // taken.
  Bytes input = Scratch(ctx_);
  DEVMODEW* in = AsDevmode(input.data());
  // The orientation mark makes the difference: with it the name "Letter" is ignored, while further
  // down the same name marked alone is taken.
  in->dmFields = DM_ORIENTATION | DM_FORMNAME;
  in->dmOrientation = 2;
  std::memcpy(in->dmFormName, u"Letter", sizeof(u"Letter"));
  MergePublicFields(dm, in, ctx_);
  EXPECT_EQ(dm->dmOrientation, 2);
  // A4 is 2970 long and 2100 wide when upright. Orientation 2 swaps the two although the caller
  // marked no size.
  EXPECT_EQ(dm->dmPaperLength, 2100);
  EXPECT_EQ(dm->dmPaperWidth, 2970);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"A4");

  // The form name alone: taken only over a name; an empty one empties.
  struct Case {
    const char16_t* before;
    const char16_t* given;
    const char16_t* after;
    bool marked;
  };
  // In the last row the held name is empty, so "Letter" is dropped and the field stays unmarked.
  // An empty name from the caller does get through, and clears the mark as well.
  const Case cases[] = {
      {u"A4", u"Letter", u"Letter", true},
      {u"A4", u"", u"", false},
      {u"", u"Letter", u"", false},
  };
  for (const Case& c : cases) {
    // The copies below leave out the terminator, so the zero fill supplies it. It also removes
    // what a longer name from the row before would leave behind.
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    std::memcpy(dm->dmFormName, c.before, std::char_traits<char16_t>::length(c.before) * 2);
    std::memset(in->dmFormName, 0, sizeof(in->dmFormName));
    std::memcpy(in->dmFormName, c.given, std::char_traits<char16_t>::length(c.given) * 2);
    in->dmFields = DM_FORMNAME;
    MergePublicFields(dm, in, ctx_);
    EXPECT_EQ(std::u16string(dm->dmFormName), c.after);
    EXPECT_EQ((dm->dmFields & DM_FORMNAME) != 0, c.marked);
  }
  // A name filling the whole field stays terminated.
  for (WCHAR& ch : in->dmFormName) ch = u'x';
  // The last row left the held name empty, and a name is taken only over a name. Without "A4" put
  // back the merge would ignore the long one and the test would prove nothing.
  std::memcpy(dm->dmFormName, u"A4", sizeof(u"A4"));
  MergePublicFields(dm, in, ctx_);
  EXPECT_EQ(dm->dmFormName[CCHFORMNAME - 1], 0);
  // CCHFORMNAME is 32 in Windows, so 31 characters remain and the last place holds the terminator.
  EXPECT_EQ(std::u16string(dm->dmFormName).size(), size_t{CCHFORMNAME - 1});
}

// ---------------------------------------------------------------- checked fields

TEST_F(FieldMergeTest, RefusedPublicFieldsTakeTheModelsDefaults) {
  struct Case {
    const char* what;
    DWORD bit;
    int32_t value;
    int32_t expected;
    bool marked;  // the field's bit afterwards
  };
  // A refused value always gives way to a default, but the mark depends on the field. Duplex 9
  // becomes 1 and stays marked; ICM method 9 becomes 1 and loses its mark. Source 2 is a legal
  // number but not an installed tray, so it ends at 7 just as 99 does.
  const Case cases[] = {
      {"source tray kept", DM_DEFAULTSOURCE, 4, 4, true},
      {"source tray not installed", DM_DEFAULTSOURCE, 2, 7, true},
      {"source tray refused", DM_DEFAULTSOURCE, 99, 7, true},
      {"orientation refused", DM_ORIENTATION, 5, 1, true},
      {"paper refused", DM_PAPERSIZE, 119, 9, true},
      {"paper kept", DM_PAPERSIZE, 8, 8, true},
      {"copies 0", DM_COPIES, 0, 1, true},
      {"copies 1000", DM_COPIES, 1000, 1, true},
      {"copies 999", DM_COPIES, 999, 999, true},
      {"scale under the node's range", DM_SCALE, 10, 100, false},
      {"scale kept but never marked", DM_SCALE, 400, 400, false},
      {"duplex refused", DM_DUPLEX, 9, 1, true},
      {"colour refused", DM_COLOR, 7, 1, true},
      {"TrueType kept", DM_TTOPTION, 1, 1, true},
      {"ICM method kept", DM_ICMMETHOD, 2, 2, true},
      {"ICM method refused", DM_ICMMETHOD, 9, 1, false},
      {"dither 10", DM_DITHERTYPE, 10, 10, true},
      {"dither refused", DM_DITHERTYPE, 5, 1, false},
  };
  // Taken before the first row and copied back for each one, so that a default written by one row
  // can't pass for the result of the next.
  const Bytes fresh = Scratch(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memcpy(ctx_->devmode, fresh.data(), fresh.size());
    Bytes input = fresh;
    DEVMODEW* in = AsDevmode(input.data());
    in->dmFields = c.bit;
    // Most public fields are 16 bits wide and use this narrowed copy. The ICM and dither fields
    // are DWORDs and take the value of the row directly.
    auto value = static_cast<SHORT>(c.value);
    int32_t got = 0;
    DEVMODEW* dm = Dm(ctx_);
    switch (c.bit) {
      case DM_DEFAULTSOURCE: in->dmDefaultSource = value; break;
      case DM_ORIENTATION: in->dmOrientation = value; break;
      case DM_PAPERSIZE: in->dmPaperSize = value; break;
      case DM_COPIES: in->dmCopies = value; break;
      case DM_SCALE: in->dmScale = value; break;
      case DM_DUPLEX: in->dmDuplex = value; break;
      case DM_COLOR: in->dmColor = value; break;
      case DM_TTOPTION: in->dmTTOption = value; break;
      case DM_ICMMETHOD: in->dmICMMethod = static_cast<DWORD>(c.value); break;
      case DM_DITHERTYPE: in->dmDitherType = static_cast<DWORD>(c.value); break;
      // FAIL ends the test. A row with a new bit needs a branch in this switch and in the one that
      // reads the result, where a missing branch would leave got at 0.
      default: FAIL();
    }
    // The held mark is cleared first, so a mark found after the merge must have been set by it.
    dm->dmFields &= ~c.bit;
    MergePublicFields(dm, in, ctx_);
    switch (c.bit) {
      case DM_DEFAULTSOURCE: got = dm->dmDefaultSource; break;
      case DM_ORIENTATION: got = dm->dmOrientation; break;
      case DM_PAPERSIZE: got = dm->dmPaperSize; break;
      case DM_COPIES: got = dm->dmCopies; break;
      case DM_SCALE: got = dm->dmScale; break;
      case DM_DUPLEX: got = dm->dmDuplex; break;
      case DM_COLOR: got = dm->dmColor; break;
      case DM_TTOPTION: got = dm->dmTTOption; break;
      case DM_ICMMETHOD: got = static_cast<int32_t>(dm->dmICMMethod); break;
      case DM_DITHERTYPE: got = static_cast<int32_t>(dm->dmDitherType); break;
      default: break;
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ((dm->dmFields & c.bit) != 0, c.marked);
    // The y resolution follows the print quality in every merge.
    EXPECT_EQ(dm->dmYResolution, dm->dmPrintQuality);
    EXPECT_NE(dm->dmFields & DM_YRESOLUTION, 0u);
  }

  // Without a description the fallback ranges apply: scale 1-1000, copies
  // 1-999, TrueType option 1-4 (refused: the model's 3, unmarked).
  DriverContext* blank = Blank();
  ASSERT_NE(blank, nullptr);
  struct Range {
    DWORD bit;
    SHORT value;
    SHORT expected;
  };
  // 1000 is the last scale accepted and 1001 falls to 100. The model's node would already refuse
  // 1000, since it ends at 400; the wider range applies because this context has no description.
  for (const Range& r : {Range{DM_SCALE, 1000, 1000}, Range{DM_SCALE, 1001, 100}, Range{DM_SCALE, 0, 100},
                         Range{DM_COPIES, 999, 999}, Range{DM_COPIES, 1000, 1}, Range{DM_COPIES, 0, 1},
                         Range{DM_TTOPTION, 4, 4}, Range{DM_TTOPTION, 9, 3}}) {
    Bytes input(kOutwardDevmodeSize, 0);
    DEVMODEW* in = AsDevmode(input.data());
    in->dmFields = r.bit;
    // The reference selects the input field that belongs to the bit, so one assignment serves
    // three fields. The comparison below picks the held field in the same way.
    SHORT& given = r.bit == DM_SCALE ? in->dmScale : r.bit == DM_COPIES ? in->dmCopies : in->dmTTOption;
    given = r.value;
    DEVMODEW* dm = Dm(blank);
    MergePublicFields(dm, in, blank);
    EXPECT_EQ(r.bit == DM_SCALE ? dm->dmScale : r.bit == DM_COPIES ? dm->dmCopies : dm->dmTTOption, r.expected)
        << r.value;
    // Checked in the rows that accept a scale as well: 1000 is taken over, yet its mark never
    // appears.
    EXPECT_EQ(dm->dmFields & DM_SCALE, 0u);
    if (r.bit == DM_TTOPTION) {
      // The rows share one context. TrueType 4 is accepted and marked; 9 comes next and becomes 3,
      // so the merge must also remove the mark left by the row before.
      EXPECT_EQ((dm->dmFields & DM_TTOPTION) != 0, r.value == r.expected);
    }
  }
}

TEST_F(FieldMergeTest, UnmarkedFieldsStayAndScaleIsNeverMarked) {
  DEVMODEW* dm = Dm(ctx_);
  dm->dmScale = 77;
  dm->dmCopies = 5;
  // The mark is put in by hand because the caller doesn't mark the scale at all. It has to be gone
  // afterwards, while the held 77 stays: removing the mark does not depend on merging a scale.
  dm->dmFields |= DM_SCALE;
  Bytes input = Scratch(ctx_);
  DEVMODEW* in = AsDevmode(input.data());
  in->dmFields = DM_ORIENTATION;
  in->dmScale = 300;
  in->dmCopies = 9;
  MergePublicFields(dm, in, ctx_);
  EXPECT_EQ(dm->dmScale, 77);
  EXPECT_EQ(dm->dmCopies, 5);
  EXPECT_EQ(dm->dmFields & DM_SCALE, 0u);
}

TEST_F(FieldMergeTest, PrintQualityIsAKnownResolution) {
  struct Case {
    SHORT given;
    SHORT expected;
  };
  // The model describes no print quality of its own: a DMRES code and an
  // unknown value become its 600 dpi; the resolution item follows.
  for (const Case& c : {Case{1200, 1200}, Case{300, 300}, Case{-2, 600}, Case{7, 600}, Case{150, 600}}) {
    Bytes input = Scratch(ctx_);
    DEVMODEW* in = AsDevmode(input.data());
    in->dmFields = DM_PRINTQUALITY;
    in->dmPrintQuality = c.given;
    // The public merge has to run first, since it turns the caller's number into a usable one. The
    // private merge below then carries that to the resolution item: the input still says 7, and
    // the item gets 600.
    MergePublicFields(Dm(ctx_), in, ctx_);
    EXPECT_EQ(Dm(ctx_)->dmPrintQuality, c.expected) << c.given;
    EXPECT_EQ(Dm(ctx_)->dmYResolution, c.expected) << c.given;
    MergePrivateFields(Dm(ctx_), in, ctx_);
    EXPECT_EQ(Get(ctx_, items::tdmDstResolutionW), c.expected) << c.given;
  }

  // With a node of its own a DMRES code takes the node's default.
  DriverContext* blank = Blank(
      "*OpenUI *ZKP_dmPrintQuality: Numeric\n*NumericValue: 0 \"0 300 72 1200 1 0 1 1\"\n*CloseUI\n");
  ASSERT_NE(blank, nullptr);
  Bytes input(kOutwardDevmodeSize, 0);
  DEVMODEW* in = AsDevmode(input.data());
  in->dmPrintQuality = -2;
  // The answer is a set of field bits, and the quality bit in it says that the field counts as
  // set. The held field is changed by the same call, from the code -2 to the node's default 300.
  EXPECT_NE(MergePrintQuality(Dm(blank), in, blank) & DM_PRINTQUALITY, 0u);
  EXPECT_EQ(Dm(blank)->dmPrintQuality, 300);
  in->dmPrintQuality = 1000;  // inside the node's range
  MergePrintQuality(Dm(blank), in, blank);
  // With a node its range decides: 1000 lies between 72 and 1200 and stays as it is.
  EXPECT_EQ(Dm(blank)->dmPrintQuality, 1000);
}

// ---------------------------------------------------------------- private fields

TEST_F(FieldMergeTest, DuplexTypeFollowsTheBindingEdge) {
  DriverContext* blank = Blank();
  ASSERT_NE(blank, nullptr);
  struct Case {
    SHORT duplex;
    SHORT orientation;
    int32_t on, type;              // before
    int32_t on_after, type_after;  // after
  };
  // The type moves inside its group of three: 1 to 3, 17 to 19 or 20 to 22. Duplex 2 with
  // orientation 2 takes the first (18 to 17, 21 to 20), with orientation 1 the third (17 to 19, 20
  // to 22). For duplex 3 the orientations swap roles, though 18 stays 18 there. With duplex off
  // and type 0 the group from 1 to 3 is used. Duplex 1 switches the item off and keeps the type.
  const Case cases[] = {
      {2, 2, 1, 18, 1, 17}, {2, 2, 1, 21, 1, 20}, {2, 2, 1, 2, 1, 1},   {2, 2, 1, 20, 1, 20},
      {3, 1, 1, 19, 1, 17}, {2, 1, 1, 17, 1, 19}, {2, 1, 1, 20, 1, 22}, {2, 1, 1, 1, 1, 3},
      {3, 2, 1, 18, 1, 18}, {3, 1, 0, 0, 1, 1},   {3, 2, 0, 0, 1, 3},   {1, 1, 1, 17, 0, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duplex << "/" << c.orientation << "/" << c.on << "/" << c.type);
    DEVMODEW* dm = Dm(blank);
    dm->dmFields = DM_DUPLEX;
    dm->dmDuplex = c.duplex;
    dm->dmOrientation = c.orientation;
    Set(blank, items::tdmFuncSelectDuplex, c.on);
    Set(blank, items::tdmDuplexType, c.type);
    Bytes input(kOutwardDevmodeSize, 0);
    // The input carries only the mark; its dmDuplex stays 0. The results follow the held DEVMODE,
    // which is where a private merge reads the duplex value.
    AsDevmode(input.data())->dmFields = DM_DUPLEX;
    MergePrivateFields(dm, AsDevmode(input.data()), blank);
    EXPECT_EQ(Get(blank, items::tdmFuncSelectDuplex), c.on_after);
    EXPECT_EQ(Get(blank, items::tdmDuplexType), c.type_after);
  }
  // Duplex off stays on while the model's custom function 0 is set.
  Set(blank, items::wdmCustomFunc0, 1);
  // The last row of the table switched duplex off. It is turned on again so that the held duplex
  // value 1 would have something to switch off.
  Set(blank, items::tdmFuncSelectDuplex, 1);
  Dm(blank)->dmDuplex = 1;
  Bytes input(kOutwardDevmodeSize, 0);
  AsDevmode(input.data())->dmFields = DM_DUPLEX;
  MergePrivateFields(Dm(blank), AsDevmode(input.data()), blank);
  EXPECT_EQ(Get(blank, items::tdmFuncSelectDuplex), 1);
}

TEST_F(FieldMergeTest, MediaTypeReachesItsItemOnlyWhenBothSidesMarkIt) {
  DEVMODEW* dm = Dm(ctx_);
  Set(ctx_, items::tdmMediaType, 1);
  dm->dmMediaType = 0x10101;  // the item takes the low 16 bits
  Bytes input = Scratch(ctx_);
  DEVMODEW* in = AsDevmode(input.data());
  in->dmFields = DM_MEDIATYPE;
  // First round: only the caller marks the media type, so the item has to keep its 1.
  dm->dmFields &= ~DM_MEDIATYPE;
  MergePrivateFields(dm, in, ctx_);
  EXPECT_EQ(Get(ctx_, items::tdmMediaType), 1);
  dm->dmFields |= DM_MEDIATYPE;
  MergePrivateFields(dm, in, ctx_);
  // 0x10101 loses its upper half and arrives as 0x101, which is 257.
  EXPECT_EQ(Get(ctx_, items::tdmMediaType), 0x101);
}

// ---------------------------------------------------------------- whole merges

TEST_F(FieldMergeTest, DevmodeHandedBackMergesToNothing) {
  // The settings of a context, item by item: the value of a bit item, the
  // bytes of any other field.
  auto items_of = [](DriverContext* context) {
    std::vector<Bytes> values;
    // One entry per row of the item table, in table order, so that an index in two snapshots means
    // the same item.
    for (int32_t row = 0; row < context->items->count; ++row) {
      const ItemDescriptor* descriptor = &context->items->rows[row];
      const uint8_t* field = GetItemFieldAddress(context, descriptor);
      // An item without a field, and wdmCtrlWorkPrompt, get an empty entry. They drop out of the
      // comparison but keep the indexes of the rows after them aligned.
      if (field == nullptr || descriptor->item == items::wdmCtrlWorkPrompt) {
        values.emplace_back();
      } else if (IsBitType(TypeCodeOf(descriptor->size_type))) {
        // A bit item is read by value, because the byte at its address can hold bits of other
        // items and a difference there would be blamed on the wrong one.
        values.push_back({static_cast<uint8_t>(ReadItemField(context, descriptor))});
      } else {
        values.emplace_back(field, field + FieldSizeOf(descriptor->size_type));
      }
    }
    return values;
  };
  auto expect_unchanged = [&](DriverContext* context, const Bytes& input, uint32_t flags) {
    const std::vector<Bytes> before = items_of(context);
    // The public part is compared byte by byte as well, since the item snapshots don't show a
    // changed field mark.
    const Bytes outward(context->devmode, context->devmode + kPublicDevmodeSize);
    // Inside a lambda a failed ASSERT returns only from the lambda, so the caller goes on with its
    // next flags.
    ASSERT_EQ(MergeDevmode(context, AsDevmode(input.data()), flags, input.size()), 1);
    const std::vector<Bytes> after = items_of(context);
    for (size_t row = 0; row < before.size(); ++row) {
      EXPECT_EQ(after[row], before[row]) << "item " << context->items->rows[row].item;
    }
    EXPECT_EQ(Bytes(context->devmode, context->devmode + kPublicDevmodeSize), outward);
  };
  auto as_input = [](DriverContext* context) {
    Bytes input = Scratch(context);
    // The copy is stamped with the model's own machine id and driver type, so it arrives as a
    // DEVMODE of this model whatever the context held in those two places.
    input[devmode_at::kMachineId] = kModelMachineId;
    input[devmode_at::kDriverType] = kModelDriverType;
    return input;
  };

  // A second context of the printer gets the first one's DEVMODE back, as
  // an application hands back a DEVMODE it was given.
  other_ = Open();
  ASSERT_NE(other_, nullptr);
  // All rounds use the same receiving context. That works because each round is expected to change
  // nothing, so the next one starts from the same settings.
  for (uint32_t flags : {kMergeInBuffer, kMergeFlagsDriverDefault, kMergeFlagsDeviceCaps, kMergeFlagsQueryPrint,
                         kMergeFlagsSettingFile}) {
    SCOPED_TRACE(flags);
    expect_unchanged(other_, as_input(ctx_), flags);
  }
  // A sheet merge also derives public fields from the items; what it hands
  // out comes back unchanged.
  const uint32_t sheet = kMergeSheet | kMergeInBuffer | kMergeInPrompt;
  // A merge without a DEVMODE comes first, so that the derived public fields settle. Only then can
  // the DEVMODE be handed back and compared; otherwise the derivation itself would count as a
  // change.
  ASSERT_EQ(MergeDevmode(ctx_, nullptr, sheet), 1);
  expect_unchanged(ctx_, as_input(ctx_), sheet);
}

TEST_F(FieldMergeTest, HostileFieldsAreRepairedOrRefused) {
  // The values sit at type limits and next to known edges: 119 follows the last paper in range,
  // 257 follows the free size 256, 1000 is one over the most copies, and 1025 follows the document
  // code 1024.
  const SHORT shorts[] = {-32768, -4, -1, 0, 119, 255, 257, 1000, 1025, 32767};
  // Every field marked, and every field but the paper (sizes alone ask for
  // a custom size).
  for (DWORD fields : {0xFFFFFFFFu, ~DWORD{DM_PAPERSIZE}})
  for (SHORT v : shorts) {
    SCOPED_TRACE(testing::Message() << std::hex << fields << std::dec << " " << v);
    Bytes input = Scratch(ctx_);
    DEVMODEW* in = AsDevmode(input.data());
    in->dmFields = fields;
    in->dmOrientation = in->dmPaperSize = in->dmPaperLength = in->dmPaperWidth = v;
    in->dmScale = in->dmCopies = in->dmDefaultSource = in->dmPrintQuality = v;
    in->dmColor = in->dmDuplex = in->dmYResolution = in->dmTTOption = in->dmCollate = v;
    // The cast through int32_t makes the sign extension plain: -1 becomes 0xFFFFFFFF in these
    // DWORD fields, not 0xFFFF.
    in->dmICMMethod = in->dmICMIntent = in->dmMediaType = in->dmDitherType = static_cast<DWORD>(static_cast<int32_t>(v));
    // Fills the name to its last character, so for a value other than 0 it arrives without a
    // terminator. The check on the last character below depends on this.
    for (WCHAR& ch : in->dmFormName) ch = static_cast<WCHAR>(v);
    // The merge succeeds in every round: bad fields are repaired, not answered with a failure. The
    // context is not reset in between, so each value also meets what the one before left behind.
    ASSERT_EQ(MergeDevmode(ctx_, in, kMergeInBuffer, input.size()), 1);
    const DEVMODEW* dm = Dm(ctx_);
    EXPECT_TRUE(dm->dmOrientation == 1 || dm->dmOrientation == 2);
    // A paper may be good in two ways: known to the description, or held in the slot table, as 256
    // is after a custom size was taken.
    EXPECT_TRUE(IsPaperSizeValid(dm->dmPaperSize, ctx_) || IsPaperInSlotTable(dm->dmPaperSize, ctx_)) << dm->dmPaperSize;
    EXPECT_GE(dm->dmPaperLength, 0);
    EXPECT_GE(dm->dmPaperWidth, 0);
    // The bounds are those of the model's node, 25 to 400, not the fallback range from 1 to 1000.
    EXPECT_TRUE(dm->dmScale >= 25 && dm->dmScale <= 400) << dm->dmScale;
    EXPECT_TRUE(dm->dmCopies >= 1 && dm->dmCopies <= 999) << dm->dmCopies;
    EXPECT_EQ(IsDefaultSourceValid(dm->dmDefaultSource, ctx_), 1) << dm->dmDefaultSource;
    EXPECT_EQ(IsPrintQualityValid(dm->dmPrintQuality, ctx_), 1) << dm->dmPrintQuality;
    EXPECT_EQ(dm->dmYResolution, dm->dmPrintQuality);
    EXPECT_TRUE(dm->dmDuplex >= 1 && dm->dmDuplex <= 3) << dm->dmDuplex;
    EXPECT_TRUE(dm->dmColor == 1 || dm->dmColor == 2) << dm->dmColor;
    EXPECT_TRUE(dm->dmCollate == 0 || dm->dmCollate == 1);
    EXPECT_EQ(dm->dmFormName[CCHFORMNAME - 1], 0);
    EXPECT_EQ(IsDevmodeValid(dm), 1);
  }
}

// ---------------------------------------------------------------- graphics DLL

TEST_F(FieldMergeTest, GraphicsDllTurnsCustomSizesForLandscape) {
  // From here on the merges act as the graphics DLL. The interface kind is set again further down
  // for the contrast, and TearDown restores it in the end.
  SetDriverDllKind(DriverDllKind::kGraphics);
  DEVMODEW* dm = Dm(ctx_);
  struct Case {
    SHORT paper, orientation;
    DWORD fields;
    SHORT paper_after, length_after, width_after;
  };
  const DWORD sized = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION;
  // The caller gives 2970 by 2100 in each row; with orientation 2 the held size becomes 2100 by
  // 2970. The last row names paper 9 but doesn't mark it, so the marked sizes win and the paper
  // turns into 256.
  const Case cases[] = {
      {256, 1, sized | DM_PAPERSIZE, 256, 2970, 2100},
      {256, 2, sized | DM_PAPERSIZE, 256, 2100, 2970},
      // A user size marked as a paper is still taken with the caller's sizes.
      {385, 2, sized | DM_PAPERSIZE, 385, 2100, 2970},
      // Sizes without a paper mark: stored as the free size.
      {9, 1, sized, 256, 2970, 2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << "/" << c.orientation);
    Bytes input = Scratch(ctx_);
    DEVMODEW* in = AsDevmode(input.data());
    in->dmFields = c.fields;
    in->dmPaperSize = c.paper;
    in->dmOrientation = c.orientation;
    in->dmPaperLength = 2970;
    in->dmPaperWidth = 2100;
    MergePublicFields(dm, in, ctx_);
    EXPECT_EQ(dm->dmPaperSize, c.paper_after);
    EXPECT_EQ(dm->dmPaperLength, c.length_after);
    EXPECT_EQ(dm->dmPaperWidth, c.width_after);
    // The free size item gets the turned length as well: 2100 for the two landscape rows. That
    // holds for the user size 385 too.
    EXPECT_EQ(ToDisplayUnits(kUnitTenthMillimetre, Get(ctx_, items::tdmPaperFreeSizeLength), 1200), c.length_after);
  }

  // The interface DLL keeps the caller's sizes as they are and takes a
  // marked user size from its slot.
  SetDriverDllKind(DriverDllKind::kInterface);
  Bytes input = Scratch(ctx_);
  DEVMODEW* in = AsDevmode(input.data());
  in->dmFields = sized;
  in->dmPaperSize = 256;
  in->dmOrientation = 2;
  in->dmPaperLength = 2970;
  in->dmPaperWidth = 2100;
  MergePublicFields(dm, in, ctx_);
  // Orientation 2 is marked here as in the graphics rows, yet nothing is swapped: turning a custom
  // size belongs to the graphics kind.
  EXPECT_EQ(dm->dmPaperLength, 2970);
  EXPECT_EQ(dm->dmPaperWidth, 2100);

  // A later merge of the orientation alone turns a held custom size once,
  // when the orientation changes, and the same merge again changes nothing.
  SetDriverDllKind(DriverDllKind::kGraphics);
  in->dmFields = DM_ORIENTATION;
  in->dmOrientation = 1;
  // The held state is set by hand to a landscape custom size, so the marked orientation 1 is a
  // real change. The sizes in the input are no longer marked and play no part.
  dm->dmOrientation = 2;
  dm->dmPaperLength = 2100;
  dm->dmPaperWidth = 2970;
  // Round 0 changes the orientation from 2 to 1 and swaps 2100 by 2970 into 2970 by 2100. In round
  // 1 the orientation already matches; a merge that swapped on the value alone would turn the size
  // back.
  for (int round = 0; round < 2; ++round) {
    MergePublicFields(dm, in, ctx_);
    EXPECT_EQ(dm->dmPaperLength, 2970) << round;
    EXPECT_EQ(dm->dmPaperWidth, 2100) << round;
  }
}

}  // namespace
