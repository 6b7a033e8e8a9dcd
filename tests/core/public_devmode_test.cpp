// The public DEVMODE fields of a context: the model's defaults for a blank
// or garbled DEVMODE, each field kept only when the description offers it
// (with its dmFields bit), collation, the common header of the private part
// and the fields and items derived from the settings.
#include "code64/common/devmode/public_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "dll_kind.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

class PublicDevmodeTest : public tqdx::test::DescribedContextTest {
 protected:
  void Blank() { std::memset(buffer_, 0, kPrivateDevmodeSize); }
  DEVMODEW* Dm() { return AsDevmode(buffer_); }
};

std::u16string Text(const WCHAR* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return std::u16string(text, length);
}

// The public field of an item as a number (signed for the 16-bit fields).
int64_t Field(const DEVMODEW& dm, ItemNumber item) {
  switch (item) {
    case items::dmSpecVersion: return dm.dmSpecVersion;
    case items::dmSize: return dm.dmSize;
    case items::dmOrientation: return dm.dmOrientation;
    case items::dmPaperSize: return dm.dmPaperSize;
    case items::dmPaperLength: return dm.dmPaperLength;
    case items::dmPaperWidth: return dm.dmPaperWidth;
    case items::dmScale: return dm.dmScale;
    case items::dmCopies: return dm.dmCopies;
    case items::dmDefaultSource: return dm.dmDefaultSource;
    case items::dmPrintQuality: return dm.dmPrintQuality;
    case items::dmColor: return dm.dmColor;
    case items::dmDuplex: return dm.dmDuplex;
    case items::dmYResolution: return dm.dmYResolution;
    case items::dmTTOption: return dm.dmTTOption;
    case items::dmICMMethod: return dm.dmICMMethod;
    case items::dmMediaType: return dm.dmMediaType;
    case items::dmDitherType: return dm.dmDitherType;
    default: ADD_FAILURE() << "no accessor for item " << item; return 0;
  }
}

void SetField(DEVMODEW& dm, ItemNumber item, int32_t value) {
  const auto v16 = static_cast<SHORT>(value);
  const auto w16 = static_cast<WORD>(value);
  const auto v32 = static_cast<DWORD>(value);
  switch (item) {
    case items::dmSpecVersion: dm.dmSpecVersion = w16; break;
    case items::dmSize: dm.dmSize = w16; break;
    case items::dmOrientation: dm.dmOrientation = v16; break;
    case items::dmPaperSize: dm.dmPaperSize = v16; break;
    case items::dmPaperLength: dm.dmPaperLength = v16; break;
    case items::dmPaperWidth: dm.dmPaperWidth = v16; break;
    case items::dmScale: dm.dmScale = v16; break;
    case items::dmCopies: dm.dmCopies = v16; break;
    case items::dmDefaultSource: dm.dmDefaultSource = v16; break;
    case items::dmPrintQuality: dm.dmPrintQuality = v16; break;
    case items::dmColor: dm.dmColor = v16; break;
    case items::dmDuplex: dm.dmDuplex = v16; break;
    case items::dmYResolution: dm.dmYResolution = v16; break;
    case items::dmTTOption: dm.dmTTOption = v16; break;
    case items::dmICMMethod: dm.dmICMMethod = v32; break;
    case items::dmMediaType: dm.dmMediaType = v32; break;
    case items::dmDitherType: dm.dmDitherType = v32; break;
    default: ADD_FAILURE() << "no accessor for item " << item; break;
  }
}

std::string Node(const char* field, const char* type) {
  return std::string("*OpenUI *ZKP_") + field + ": " + type + "\n*CloseUI\n";
}
// A Numeric node whose value record has the range [min, max].
std::string Range(const char* field, int min, int max) {
  return std::string("*OpenUI *ZKP_") + field + ": Numeric\n*NumericValue: 1 \"1 " + std::to_string(min) + " " +
         std::to_string(min) + " " + std::to_string(max) + "\"\n*CloseUI\n";
}

// ---------------------------------------------------------------- defaults

// Without description nodes every checked field takes the model's default,
// from a blank DEVMODE and from one whose public part is all ones; dmFields
// ends as the model's bits plus DM_COLLATE (the shipped allowed values offer
// the sort type with a hard disk installed), the device name is kept (cut to
// its field) and the form name is the default one.
TEST_F(PublicDevmodeTest, WithoutNodesEveryCheckedFieldTakesTheModelDefault) {
  // The sort type is offered while the hard disk is installed.
  SetItemValue(context_, items::tdmOutputOptionTypeHDD, 1);
  ASSERT_EQ(IsCollateSupported(context_), 1);
  for (const uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(fill));
    Blank();
    std::memset(buffer_, fill, kPublicDevmodeSize);
    SetItemValue(context_, items::tdmOutputOptionTypeHDD, 1);
    // The caller's dmCollate is not trusted: it follows the sort item.
    const uint32_t sort = fill == 0 ? 0 : 1;
    SetItemValue(context_, items::tdmFuncSelectSort, sort);
    ASSERT_EQ(ValidatePublicFields(1, context_), 1);

    const DEVMODEW& dm = *Dm();
    EXPECT_EQ(dm.dmSpecVersion, 0x401);
    EXPECT_EQ(dm.dmDriverVersion, 0x400);
    EXPECT_EQ(dm.dmSize, 220);
    EXPECT_EQ(dm.dmDriverExtra, 1016);
    EXPECT_EQ(dm.dmOrientation, 1);
    EXPECT_EQ(dm.dmPaperSize, 9);
    EXPECT_EQ(dm.dmPaperLength, 0);
    EXPECT_EQ(dm.dmPaperWidth, 0);
    EXPECT_EQ(dm.dmScale, 100);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmDefaultSource, 7);
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmYResolution, 600);
    EXPECT_EQ(dm.dmTTOption, 3);
    EXPECT_EQ(dm.dmColor, 1);
    EXPECT_EQ(dm.dmDuplex, 1);
    EXPECT_EQ(dm.dmICMMethod, 1u);
    EXPECT_EQ(dm.dmICMIntent, 1u);
    EXPECT_EQ(dm.dmMediaType, 1u);
    EXPECT_EQ(dm.dmDitherType, 1u);
    EXPECT_EQ(Text(dm.dmFormName, CCHFORMNAME), u"A4");
    EXPECT_EQ(dm.dmCollate, static_cast<SHORT>(sort));
    EXPECT_EQ(dm.dmFields, 0x7F03u | DM_COLLATE);
    EXPECT_EQ(dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME), 0u);
    // Fields the driver ignores are kept as they are.
    EXPECT_EQ(dm.dmLogPixels, fill == 0 ? 0 : 0xFFFF);
    EXPECT_EQ(dm.dmPanningHeight, fill == 0 ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(dm.dmDeviceName[0], fill == 0 ? 0 : 0xFFFF);
    EXPECT_EQ(dm.dmDeviceName[CCHDEVICENAME - 1], 0);
  }
}

TEST_F(PublicDevmodeTest, OnlyModesOneAndTwoValidate) {
  for (const int32_t mode : {0, 1, 2, 3}) {
    Blank();
    InitPublicFields(Dm(), mode, context_);
    EXPECT_EQ(Dm()->dmSize, mode == 1 || mode == 2 ? 220 : 0) << mode;
  }
}

TEST_F(PublicDevmodeTest, NothingToValidateWithoutADevmode) {
  EXPECT_EQ(ValidatePublicFields(1, nullptr), 0);
  context_->devmode = nullptr;
  EXPECT_EQ(ValidatePublicFields(1, context_), 0);
  InitCommonHeader(context_);
  SyncPublicFieldsFromItems(nullptr, context_, 1);
  FinishDevmodeDefaults(nullptr, context_);
  context_->devmode = buffer_;
}

// ---------------------------------------------------------------- checks with nodes

enum class Bit { kClear, kSet };

struct FieldCase {
  const char* what;
  std::string nodes;  // description blocks besides dmFields'
  ItemNumber item;
  int32_t value;
  DWORD fields_before;  // dmFields keeps its value: it has a node
  int32_t expected;
  DWORD bit;  // 0: the bit is not looked at
  Bit bit_after;
  ItemNumber other_item = 0;  // a second field set before the check
  int32_t other_value = 0;
};

// Each field against nodes of the right and the wrong type, values on both
// sides of its limits, and the dmFields bit the check or the reset leaves.
TEST_F(PublicDevmodeTest, FieldsAreKeptOnlyWhenTheirNodeOffersThem) {
  const FieldCase cases[] = {
      {"orientation landscape", Node("dmOrientation", "PickOne"), items::dmOrientation, 2, 0, 2, DM_ORIENTATION,
       Bit::kSet},
      {"orientation 3", Node("dmOrientation", "PickOne"), items::dmOrientation, 3, 0, 1, DM_ORIENTATION, Bit::kSet},
      {"orientation, Boolean node", Node("dmOrientation", "Boolean"), items::dmOrientation, 2, 0, 1, DM_ORIENTATION,
       Bit::kSet},
      {"paper 118", Node("dmPaperSize", "PickPage"), items::dmPaperSize, 118, 0, 118, DM_PAPERSIZE, Bit::kSet},
      {"paper 119", Node("dmPaperSize", "PickPage"), items::dmPaperSize, 119, 0, 9, DM_PAPERSIZE, Bit::kSet},
      {"paper 255", Node("dmPaperSize", "PickPage"), items::dmPaperSize, 255, 0, 9, DM_PAPERSIZE, Bit::kSet},
      {"paper free size 256", Node("dmPaperSize", "PickPage"), items::dmPaperSize, 256, 0, 256, DM_PAPERSIZE,
       Bit::kSet},
      {"paper 0", Node("dmPaperSize", "PickPage"), items::dmPaperSize, 0, 0, 9, DM_PAPERSIZE, Bit::kSet},
      {"paper, PickOne node", Node("dmPaperSize", "PickOne"), items::dmPaperSize, 5, 0, 9, DM_PAPERSIZE, Bit::kSet},
      {"length 0 leaves its bit", Node("dmPaperLength", "Numeric"), items::dmPaperLength, 0, DM_PAPERLENGTH, 0,
       DM_PAPERLENGTH, Bit::kSet},
      {"length negative", Node("dmPaperLength", "Numeric"), items::dmPaperLength, -5, DM_PAPERLENGTH, 0,
       DM_PAPERLENGTH, Bit::kClear},
      {"length with a width", Node("dmPaperLength", "Numeric"), items::dmPaperLength, 2970, 0, 2970, DM_PAPERLENGTH,
       Bit::kSet, items::dmPaperWidth, 2100},
      {"length without a width", Node("dmPaperLength", "Numeric"), items::dmPaperLength, 2970, DM_PAPERLENGTH, 2970,
       DM_PAPERLENGTH, Bit::kClear},
      {"width with a length", Node("dmPaperLength", "Numeric") + Node("dmPaperWidth", "Numeric"),
       items::dmPaperWidth, 2100, 0, 2100, DM_PAPERWIDTH, Bit::kSet, items::dmPaperLength, 2970},
      {"scale at the maximum", Range("dmScale", 25, 400), items::dmScale, 400, 0, 400, DM_SCALE, Bit::kClear},
      {"scale above the range", Range("dmScale", 25, 400), items::dmScale, 401, DM_SCALE, 100, DM_SCALE, Bit::kSet},
      {"scale from a list", Node("dmScale", "PickOne"), items::dmScale, 50, 0, 50, DM_SCALE, Bit::kClear},
      {"copies at the maximum", Range("dmCopies", 1, 999), items::dmCopies, 999, 0, 999, DM_COPIES, Bit::kSet},
      {"copies 0 within the range", Range("dmCopies", 0, 10), items::dmCopies, 0, 0, 1, DM_COPIES, Bit::kSet},
      {"copies, PickOne node", Node("dmCopies", "PickOne"), items::dmCopies, 5, 0, 1, DM_COPIES, Bit::kSet},
      {"source 15", Node("dmDefaultSource", "PickSlot"), items::dmDefaultSource, 15, 0, 15, DM_DEFAULTSOURCE,
       Bit::kSet},
      {"source 16", Node("dmDefaultSource", "PickSlot"), items::dmDefaultSource, 16, 0, 7, DM_DEFAULTSOURCE,
       Bit::kSet},
      {"source, PickOne node", Node("dmDefaultSource", "PickOne"), items::dmDefaultSource, 2, 0, 7, DM_DEFAULTSOURCE,
       Bit::kSet},
      {"source 256", Node("dmDefaultSource", "PickSlot"), items::dmDefaultSource, 256, 0, 256, DM_DEFAULTSOURCE,
       Bit::kSet},
      {"quality DMRES -3 outside a positive range", Range("dmPrintQuality", 300, 1200), items::dmPrintQuality, -3, 0,
       -3, DM_PRINTQUALITY, Bit::kSet},
      {"quality -5", Range("dmPrintQuality", 300, 1200), items::dmPrintQuality, -5, 0, 600, DM_PRINTQUALITY,
       Bit::kSet},
      {"quality above the range", Range("dmPrintQuality", 300, 1200), items::dmPrintQuality, 1201, 0, 600,
       DM_PRINTQUALITY, Bit::kSet},
      {"quality from a list", Node("dmPrintQuality", "PickOne"), items::dmPrintQuality, 300, 0, 300, DM_PRINTQUALITY,
       Bit::kSet},
      {"quality DMRES, Boolean node", Node("dmPrintQuality", "Boolean"), items::dmPrintQuality, -1, 0, 600,
       DM_PRINTQUALITY, Bit::kSet},
      {"colour", Node("dmColor", "PickOne"), items::dmColor, 2, 0, 2, DM_COLOR, Bit::kSet},
      {"colour 0", Node("dmColor", "PickOne"), items::dmColor, 0, 0, 1, DM_COLOR, Bit::kClear},
      {"duplex, Boolean node", Node("dmDuplex", "Boolean"), items::dmDuplex, 2, 0, 2, DM_DUPLEX, Bit::kSet},
      {"duplex 0", Node("dmDuplex", "PickOne"), items::dmDuplex, 0, 0, 1, DM_DUPLEX, Bit::kSet},
      {"duplex, Numeric node", Node("dmDuplex", "Numeric"), items::dmDuplex, 2, 0, 1, DM_DUPLEX, Bit::kSet},
      {"y resolution in range", Range("dmYResolution", 100, 600), items::dmYResolution, 600, 0, 600, DM_YRESOLUTION,
       Bit::kSet},
      {"y resolution follows the print quality", Range("dmYResolution", 100, 600) + Node("dmPrintQuality", "PickOne"),
       items::dmYResolution, 1200, 0, 300, 0, Bit::kClear, items::dmPrintQuality, 300},
      {"y resolution without a print-quality node", Range("dmYResolution", 100, 600), items::dmYResolution, 1200, 0,
       600, 0, Bit::kClear, items::dmPrintQuality, 300},
      {"TrueType option", Node("dmTTOption", "PickOne"), items::dmTTOption, 4, 0, 4, DM_TTOPTION, Bit::kSet},
      {"TrueType option -1", Node("dmTTOption", "PickOne"), items::dmTTOption, -1, 0, 3, DM_TTOPTION, Bit::kSet},
      {"ICM method", Node("dmICMMethod", "PickOne"), items::dmICMMethod, 3, 0, 3, DM_ICMMETHOD, Bit::kSet},
      {"ICM method 0 keeps its bit", Node("dmICMMethod", "PickOne"), items::dmICMMethod, 0, DM_ICMMETHOD, 1,
       DM_ICMMETHOD, Bit::kSet},
      {"media type sets no bit", Node("dmMediaType", "PickOne"), items::dmMediaType, 5, 0, 5, DM_MEDIATYPE,
       Bit::kClear},
      {"dither type 0", Node("dmDitherType", "PickOne"), items::dmDitherType, 0, 0, 1, DM_DITHERTYPE, Bit::kClear},
      {"DEVMODE version with a node", Node("dmSpecVersion", "PickOne"), items::dmSpecVersion, 0x300, 0, 0x300, 0,
       Bit::kClear},
      {"DEVMODE version without a node", "", items::dmSpecVersion, 0x300, 0, 0x401, 0, Bit::kClear},
      {"size with a node is the layout's", Node("dmSize", "PickOne"), items::dmSize, 148, 0, 220, 0, Bit::kClear},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    Describe("*FileVersion: 7.82\n" + Node("dmFields", "PickOne") + c.nodes);
    Blank();
    DEVMODEW& dm = *Dm();
    SetField(dm, c.item, c.value);
    if (c.other_item != 0) SetField(dm, c.other_item, c.other_value);
    dm.dmFields = c.fields_before;

    ASSERT_EQ(ValidatePublicFields(1, context_), 1);
    EXPECT_EQ(Field(dm, c.item), c.expected);
    if (c.bit != 0) {
      EXPECT_EQ((dm.dmFields & c.bit) != 0, c.bit_after == Bit::kSet);
    }
  }
}

// The form name is kept with a node and a first character; a full field
// without a terminator is cut at its last character, never read past.
TEST_F(PublicDevmodeTest, FormNameNeedsANodeAndAText) {
  struct Case {
    const char* what;
    bool node;
    std::u16string name;
    std::u16string expected;
    bool bit;
  };
  const std::u16string full(CCHFORMNAME, u'L');
  const Case cases[] = {
      {"kept", true, u"Letter", u"Letter", true},
      {"empty", true, u"", u"A4", false},
      {"no node", false, u"Letter", u"A4", false},
      {"unterminated", true, full, full.substr(0, CCHFORMNAME - 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Describe("*FileVersion: 7.82\n" + Node("dmFields", "PickOne") + (c.node ? Node("dmFormName", "PickOne") : ""));
    Blank();
    DEVMODEW& dm = *Dm();
    std::memcpy(dm.dmFormName, c.name.data(), c.name.size() * sizeof(WCHAR));
    // The byte after the field must not count as part of the name.
    dm.dmLogPixels = 0x4141;
    dm.dmFields = c.bit ? 0 : DM_FORMNAME;

    ValidatePublicFields(1, context_);
    EXPECT_EQ(Text(dm.dmFormName, CCHFORMNAME), c.expected);
    EXPECT_EQ((dm.dmFields & DM_FORMNAME) != 0, c.bit);
  }
}

// ---------------------------------------------------------------- collation

TEST_F(PublicDevmodeTest, CollationFollowsSupportTheCallersMarkAndTheSortItem) {
  struct Case {
    bool supported;
    bool marked;  // DM_COLLATE before
    SHORT collate;
    uint32_t sort;  // tdmFuncSelectSort
    SHORT expected;
    bool bit;
  };
  const Case cases[] = {
      {true, true, 1, 0, 1, true},   // the caller's choice stays
      {true, true, 0, 1, 0, true},
      {true, true, 7, 1, 1, true},   // not a collation value: from the sort item
      {true, false, 0, 1, 1, true},  // unmarked: from the sort item
      {true, false, 1, 0, 0, true},
      {false, true, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.supported << c.marked << c.collate << c.sort);
    Blank();
    DEVMODEW& dm = *Dm();
    dm.dmFields = DM_ORIENTATION | (c.marked ? DM_COLLATE : 0);
    dm.dmCollate = c.collate;
    SetItemValue(context_, items::tdmFuncSelectSort, c.sort);

    ApplyCollateSupport(&dm, c.supported, context_);
    EXPECT_EQ(dm.dmCollate, c.expected);
    EXPECT_EQ((dm.dmFields & DM_COLLATE) != 0, c.bit);
    EXPECT_NE(dm.dmFields & DM_ORIENTATION, 0u);
  }
}

// ---------------------------------------------------------------- common header

TEST_F(PublicDevmodeTest, CommonHeaderCarriesTheModelNamesAndAnEmptyCommonArea) {
  // The constraint DLL fills no common area: no tag (not even the rest of
  // one an earlier header left) and version 0.
  const struct {
    DriverDllKind kind;
    std::string tag;
    uint8_t version;
  } cases[] = {
      {DriverDllKind::kInterface, std::string("QCOMMON", 8), 5},
      {DriverDllKind::kGraphics, std::string("QCOMMON", 8), 5},
      {DriverDllKind::kConstraint, std::string(8, '\0'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const tqdx::test::ScopedDllKind kind(c.kind);
    std::memset(buffer_, 0xEE, kOutwardDevmodeSize);
    std::memcpy(buffer_ + devmode_at::kQcomMark, "QCOMMON", 8);
    WritePrivateHeader(Dm(), context_);
    InitCommonHeader(context_);

    const auto bytes = [&](uint32_t at, size_t n) { return std::string(reinterpret_cast<char*>(buffer_ + at), n); };
    EXPECT_EQ(bytes(devmode_at::kIniFileName, 16), std::string("tqdxcfg.ini") + std::string(5, '\0'));
    EXPECT_EQ(bytes(devmode_at::kCdcVerStr, 16), std::string("01.00") + std::string(11, '\0'));
    EXPECT_EQ(bytes(devmode_at::kQPJLVerStr, 16), std::string("01.00") + std::string(11, '\0'));
    EXPECT_EQ(bytes(devmode_at::kQcomMark, 8), c.tag);
    EXPECT_EQ(buffer_[devmode_at::kQcomVersion], c.version);
    EXPECT_EQ(bytes(devmode_at::kQcomMember, 64), std::string(64, '\0'));
    // The private header that follows is left as it was.
    EXPECT_EQ(GetDevmodePrivateTag(Dm()), kModelPrivateTag);
    EXPECT_EQ(IsIniFileNameLengthValid(Dm()), 1);
  }
}

// ---------------------------------------------------------------- derived fields

TEST_F(PublicDevmodeTest, DerivedSyncSetsEnvironmentBytesAndWorkingItems) {
  struct Case {
    int32_t type;
    bool ui_mode;
    bool bidi;
    bool remote;
    bool driver_type_text;
  };
  const Case cases[] = {
      {1, true, true, true, true},
      {2, false, false, false, false},
      {3, true, false, true, true},
      {4, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Blank();
    // The printer's attributes and server test as the context caches them.
    context_->state->attributes_cached = 1;
    context_->state->attributes = c.bidi ? PRINTER_ATTRIBUTE_ENABLE_BIDI : 0;
    context_->state->remote_flag = c.remote ? 1 : 2;
    SetItemValue(context_, items::tdmUIModeChange, c.ui_mode ? 3 : 0);
    SetItemValue(context_, items::tdmDriverType, 1);
    SetItemValue(context_, items::tdmPosCutForeEdge, 1200);  // one inch
    SetItemValue(context_, items::wdmUIStart, 1);
    std::memset(GetItemFieldAddress(context_, FindItem(context_, items::tdmOther)), 0, 33);

    SyncPublicFieldsFromItems(Dm(), context_, c.type);
    EXPECT_EQ(buffer_[devmode_at::kEnvironment + 7], c.ui_mode ? 1 : 0);
    EXPECT_EQ(buffer_[devmode_at::kEnvironment + 8], c.bidi ? 1 : 0);
    EXPECT_EQ(GetDevmodeServerClientMode(Dm()), c.remote ? 1 : 0);
    const char* text = reinterpret_cast<const char*>(GetItemValue(context_, items::tdmOther));
    EXPECT_EQ(std::string(text), c.driver_type_text ? "a203030007d01a60" : "");
    EXPECT_EQ(GetItemValue(context_, items::wdmPosCutForeEdgeMM), 254u);
    EXPECT_EQ(GetItemValue(context_, items::wdmUIStart), 0u);
    EXPECT_EQ(GetItemValue(context_, items::tdmExtOutputEMFSpool), 1u);
  }
}

// Fresh defaults end with the common header and the derived items.
TEST_F(PublicDevmodeTest, FinishingDefaultsWritesTheHeaderAndDerivedItems) {
  WritePrivateHeader(Dm(), context_);
  ValidatePublicFields(1, context_);
  FinishDevmodeDefaults(Dm(), context_);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer_ + devmode_at::kQcomMark)), "QCOMMON");
  EXPECT_EQ(GetItemValue(context_, items::tdmExtOutputEMFSpool), 1u);
  EXPECT_EQ(Dm()->dmFields, 0x7F03u | (IsCollateSupported(context_) != 0 ? DM_COLLATE : 0u));
  EXPECT_EQ(IsDevmodeValid(Dm()), 1);
}

}  // namespace
