// The working DEVMODE of a context: fresh defaults, the gate an incoming
// DEVMODE passes, what a merge keeps of it and of the context, and
// allocation failure.
#include "code64/common/store/devmode_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/common_area.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DevmodeSetupTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    InitDriverLocks();
    FreeDescriptionCache();
    printer_ = tqdx::test::InstallTestPrinter(u"Setup Printer");
    ASSERT_NE(printer_, nullptr);
    context_ = CreateDriverContext(printer_, printer_, nullptr, kContextFull | kContextNoMutex, kModeEntryPoint, 0,
                                   nullptr);
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(context_->devmode, nullptr);
  }
  void TearDown() override {
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    FreeDescriptionCache();
    MachineRootTest::TearDown();
  }

  Bytes Whole() const { return Bytes(context_->devmode, context_->devmode + kPrivateDevmodeSize); }
  Bytes Outward() const { return Bytes(context_->devmode, context_->devmode + kOutwardDevmodeSize); }
  // The context's DEVMODE as a caller would hand it back: a DEVMODE of this
  // model, whose identity bytes are the model's even where the context's
  // defaults left them open.
  Bytes OwnAsInput() const {
    Bytes input = Outward();
    input[devmode_at::kMachineId] = kModelMachineId;
    input[devmode_at::kDriverType] = kModelDriverType;
    return input;
  }
  void Restore(const Bytes& whole) { std::memcpy(context_->devmode, whole.data(), whole.size()); }
  DEVMODEW* Own() const { return AsDevmode(context_->devmode); }
  ItemValue Value(ItemNumber item) { return GetItemValue(context_, item); }

  // The result of merging `input` into the context as it is now, with the
  // context put back afterwards.
  Bytes MergedWith(const DEVMODEW* input, uint32_t flags, size_t size = kIncomingSizeUnknown) {
    const Bytes before = Whole();
    EXPECT_EQ(MergeDevmode(context_, input, flags, size), 1);
    const Bytes after = Whole();
    Restore(before);
    return after;
  }

  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// ---------------------------------------------------------------- defaults

TEST_F(DevmodeSetupTest, FreshDefaultsAreTheModelsAndRebuildTheSame) {
  const uint8_t* dm = context_->devmode;
  EXPECT_EQ(std::memcmp(dm + devmode_at::kSignature, "TQDX", 4), 0);
  EXPECT_EQ(le::Read32(dm + devmode_at::kJobclasp), 0u);
  EXPECT_EQ(GetDevmodePrivateTag(Own()), kModelPrivateTag);
  EXPECT_EQ(GetDevmodePrivateSize(Own()), kPrivateDevmodeExtra);
  EXPECT_EQ(GetDevmodePrivateVersion(Own()), kModelPrivateVersion);
  for (uint32_t section = 1; section <= 3; ++section) {
    EXPECT_EQ(StoredSectionStart(dm, section), LayoutSectionStart(section));
  }
  EXPECT_EQ(std::memcmp(dm + devmode_at::kQcomMark, "QCOMMON", 8), 0);
  EXPECT_EQ(dm[devmode_at::kQcomVersion], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm + devmode_at::kIniFileName)), "tqdxcfg.ini");
  EXPECT_EQ(Own()->dmSpecVersion, 0x401);
  EXPECT_EQ(Own()->dmSize, kPublicDevmodeSize);
  EXPECT_EQ(Own()->dmDriverExtra, kPrivateDevmodeExtra);
  EXPECT_EQ(IsDevmodeValid(Own()), 1);
  // The description's identity defaults make a fresh DEVMODE this model's own.
  EXPECT_EQ(IsDevmodeCurrent(Own()), 1);

  // Environment bytes of fresh settings made by the printer's settings.
  EXPECT_EQ(GetCallSrc(context_), 1);
  EXPECT_EQ(GetOSKind(context_), IsOsVersion5OrLater() != 0 ? 2 : 1);
  EXPECT_EQ(GetDevmodeBatchInst(Own()), 1);
  EXPECT_EQ(GetPrintLog(context_), 0);
  EXPECT_EQ(GetBiDirect(context_), 0);
  EXPECT_EQ(GetNoPermission(context_), 0);
  EXPECT_EQ(GetServerClientMode(context_), 0);
  EXPECT_EQ(GetUserCodeGet(context_), 0);
  EXPECT_EQ(GetDevmodePropertyType(Own()), 0);

  // Items: the preset number below its model default, the driver version
  // text, the help file's language ("TQDXUS.CHM": us), the default fonts.
  EXPECT_EQ(static_cast<int32_t>(static_cast<int8_t>(Value(items::tdmPresetNo))),
            static_cast<int8_t>(GetItemDefaultValue(items::tdmPresetNo, context_) - 119));
  WCHAR text[64] = {};
  ASSERT_TRUE(GetItemText(context_, FindItem(context_, items::wdmDriverVersion), text));
  EXPECT_EQ(std::u16string(text), u"7.82");
  EXPECT_EQ(Value(items::tdmLanguageID), 1u);
  EXPECT_EQ(Value(items::tdmDspLanguageID), 1u);
  ASSERT_TRUE(GetItemText(context_, FindItem(context_, items::tdmHFFontName), text));
  EXPECT_EQ(std::u16string(text), u"Arial");

  // A zeroed buffer given the defaults again is byte for byte the same.
  // The font lists the DEVMODE refers to are let go before it is wiped, as
  // every holder of a list does.
  const Bytes first = Outward();
  ReleaseContextFontLists(context_);
  std::memset(context_->devmode, 0, kPrivateDevmodeSize);
  SetDevmodeDefaults(context_);
  EXPECT_EQ(Outward(), first);

  // Every kind that builds a DEVMODE builds this one for a printer without
  // a stored DEVMODE of its own.
  for (uint16_t kind : {kContextDescriptionAndDevmode, kContextDefaultsOnly}) {
    DriverContext* other = CreateDriverContext(printer_, printer_, nullptr, kind | kContextNoMutex, kModeEntryPoint,
                                               0, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Bytes(other->devmode, other->devmode + kOutwardDevmodeSize), first) << kind;
    DestroyDriverContext(other, kReleaseFree);
  }
}

// ---------------------------------------------------------------- the gate

TEST_F(DevmodeSetupTest, IncomingDevmodeIsCheckedBeforeItIsRead) {
  struct Case {
    const char* what;
    uint16_t size;
    uint16_t extra;
    size_t buffer;
    int32_t sound;
  };
  const Case cases[] = {
      {"current form", 220, 1016, 1236, 1},
      {"public only", 220, 0, 220, 1},
      {"smallest public form", 188, 1016, 1204, 1},
      {"size unknown", 220, 1016, kIncomingSizeUnknown, 1},
      {"public part too large", 221, 0, 1236, 0},
      {"public part too small", 187, 0, 1236, 0},
      {"zero DEVMODE", 0, 0, 1236, 0},
      // A private part of another size still lets the public fields in.
      {"larger private part", 220, 1017, 1237, 1},
      {"largest private part, size unknown", 220, 65535, kIncomingSizeUnknown, 1},
      {"larger private part past the caller's buffer", 220, 1017, 1236, 0},
      {"largest private part past the caller's buffer", 220, 65535, 4096, 0},
      {"past the caller's buffer", 220, 1016, 1235, 0},
      {"header cut", 220, 0, 70, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes input(std::max<size_t>(sizeof(DEVMODEW), 4096), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(input.data());
    dm->dmSize = c.size;
    dm->dmDriverExtra = c.extra;
    EXPECT_EQ(IsIncomingDevmodeSound(dm, c.buffer), c.sound);
    // An unsound input is no input at all.
    if (c.sound == 0) {
      EXPECT_EQ(MergedWith(dm, kMergeInBuffer, c.buffer), MergedWith(nullptr, kMergeInBuffer));
    }
  }
  EXPECT_EQ(IsIncomingDevmodeSound(nullptr), 0);
}

// A DEVMODE whose private part is not of this driver's size keeps its
// public fields; its private part is never read and the context keeps its
// own.
TEST_F(DevmodeSetupTest, LargerPrivatePartKeepsThePublicFieldsOnly) {
  const Bytes untouched = MergedWith(nullptr, kMergeInBuffer);
  ASSERT_EQ(AsDevmode(const_cast<uint8_t*>(untouched.data()))->dmOrientation, 1);
  for (uint16_t extra : {uint16_t{1017}, uint16_t{5000}, uint16_t{65535}}) {
    SCOPED_TRACE(extra);
    Bytes input = OwnAsInput();
    input.resize(kPublicDevmodeSize + size_t{extra}, 0xA5);
    // The bytes where this driver's private part would be are another's.
    std::fill(input.begin() + kPublicDevmodeSize, input.end(), 0xA5);
    DEVMODEW* dm = AsDevmode(input.data());
    dm->dmDriverExtra = extra;
    dm->dmOrientation = 2;
    dm->dmCopies = 3;
    dm->dmFields |= DM_ORIENTATION | DM_COPIES;

    const Bytes after = MergedWith(dm, kMergeInBuffer, input.size());
    const DEVMODEW* merged = AsDevmode(const_cast<uint8_t*>(after.data()));
    EXPECT_EQ(merged->dmOrientation, 2);
    EXPECT_EQ(merged->dmCopies, 3);
    EXPECT_EQ(merged->dmDriverExtra, kPrivateDevmodeExtra);
    EXPECT_EQ(std::memcmp(after.data() + devmode_at::kSignature, "TQDX", 4), 0);
    EXPECT_EQ(after[devmode_at::kMachineId], untouched[devmode_at::kMachineId]);
    // One byte short of what the DEVMODE claims: refused whole.
    EXPECT_EQ(MergedWith(dm, kMergeInBuffer, input.size() - 1), untouched);
  }
}

TEST_F(DevmodeSetupTest, NoEntryBitMeansNothingHappens) {
  SetItemValue(context_, items::wdmCtrlWorkPrompt, 0);
  Bytes input = Outward();
  input[devmode_at::kMachineId] = 124;
  const Bytes before = Whole();
  for (uint32_t flags : {0u, kMergeInPrompt, kMergeInPrompt | kMergeKeepNotify | kMergeRenderStartDoc}) {
    EXPECT_EQ(MergeDevmode(context_, AsDevmode(input.data()), flags), 1) << flags;
    EXPECT_EQ(Whole(), before) << flags;
  }
}

// ---------------------------------------------------------------- what is kept

TEST_F(DevmodeSetupTest, PrivatePartIsTakenOnlyFromThisModelsCurrentOrConvertibleDevmode) {
  const Bytes own = OwnAsInput();
  const Bytes untouched = MergedWith(nullptr, kMergeInBuffer);
  // A private field that the input changes, and where it lands.
  constexpr char kMarker[] = "Marker text";
  struct Case {
    const char* what;
    uint8_t machine_id;
    uint32_t version;
    uint32_t tag;
    bool taken;
  };
  const Case cases[] = {
      {"current", kModelMachineId, kModelPrivateVersion, kModelPrivateTag, true},
      {"older minor version", kModelMachineId, kModelPrivateVersion - 1, kModelPrivateTag, true},
      {"later release", kModelMachineId, 401, kModelPrivateTag, true},
      {"older major version", kModelMachineId, 234, kModelPrivateTag, false},
      {"another model", 124, kModelPrivateVersion, kModelPrivateTag, false},
      {"another tag", kModelMachineId, kModelPrivateVersion, 0x12345678u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes input = own;
    DEVMODEW* dm = AsDevmode(input.data());
    SetDevmodeHFString(dm, kMarker);
    input[devmode_at::kMachineId] = c.machine_id;
    le::Write32(input.data() + devmode_at::kPrivateVersion, c.version);
    le::Write32(input.data() + devmode_at::kPrivateTag, c.tag);
    // Section starts of the input are never used.
    le::Write16(input.data() + kSectionStartPositions[1], 7);

    const Bytes after = MergedWith(dm, kMergeInBuffer);
    char text[kHFStringBytes] = {};
    GetDevmodeHFString(AsDevmode(after.data()), text);
    if (!c.taken) {
      EXPECT_EQ(after, untouched);
      continue;
    }
    EXPECT_EQ(std::string(text, strnlen(text, sizeof(text))), kMarker);
    const uint32_t version = le::Read32(after.data() + devmode_at::kPrivateVersion);
    // An older minor version is converted once, up to the model's version;
    // a later release is used as it is.
    EXPECT_EQ(version, c.version == 401 ? 401u : kModelPrivateVersion);
    EXPECT_EQ(StoredSectionStart(after.data(), 2), LayoutSectionStart(2));
    EXPECT_EQ(after[devmode_at::kMachineId], kModelMachineId);
  }
}

TEST_F(DevmodeSetupTest, EnvironmentAndCarriedFieldsSurviveAnyInput) {
  Bytes input = OwnAsInput();
  for (uint32_t i = 0; i < kEnvironmentByteCount; ++i) input[devmode_at::kEnvironment + i] = 0xA5;
  le::Write32(input.data() + devmode_at::kFrontFunc, 0xDEADBEEFu);
  le::Write32(input.data() + devmode_at::kSupportFunc2, 0xFFFFFFFFu);
  const Bytes own = Outward();
  ASSERT_EQ(le::Read32(own.data() + devmode_at::kSupportFunc2) & 3u, 0u);

  const Bytes after = MergedWith(AsDevmode(input.data()), kMergeInBuffer | kMergeKeepNotify);
  // The environment of the context stays; the user-code bytes come from the
  // input (their provider is switched off); UI mode, bidi support and the
  // install marks are derived again.
  const uint32_t from_input[] = {items::tdmUserCodeFIX, items::tdmUserCodeGet, items::tdmUserCodeDLL};
  const uint32_t derived[] = {items::tdmPLInstalled, items::tdmVXInstalled, items::tdmPresentUIMode,
                              items::tdmBidiSupport};
  for (uint32_t item = items::tdmPLInstalled; item <= items::tdmBidiFunc; ++item) {
    const uint32_t at = devmode_at::kEnvironment + (item - items::tdmPLInstalled);
    if (std::find(std::begin(derived), std::end(derived), item) != std::end(derived)) continue;
    const bool input_wins = std::find(std::begin(from_input), std::end(from_input), item) != std::end(from_input);
    EXPECT_EQ(after[at], input_wins ? 0xA5 : own[at]) << item;
  }
  EXPECT_EQ(le::Read32(after.data() + devmode_at::kFrontFunc), le::Read32(own.data() + devmode_at::kFrontFunc));
  // The two notification bits are the context's, the rest the input's.
  EXPECT_EQ(le::Read32(after.data() + devmode_at::kSupportFunc2), 0xFFFFFFFCu);
  // The text/bitmap support bit follows the model, whatever the input says.
  EXPECT_EQ(GetDevmodeQualityFunc(AsDevmode(after.data())) >> 13 & 1u,
            GetItemDefaultValue(items::tdmQualityFuncTextBitmapSupport, context_) != 0 ? 1u : 0u);
}

TEST_F(DevmodeSetupTest, PromptBitSetsTheWorkItemAndTheFlagsWord) {
  struct Case {
    uint32_t flags;
    ItemValue prompt;  // after the merge, from 7
  };
  const Case cases[] = {
      {kMergeInBuffer, 0},
      {kMergeFlagsAdminLockPage, 1},
      {kMergeFlagsSettingFile, 7},  // a setting-file load leaves it alone
      {kMergeSheet | kMergeInPrompt, 1},
  };
  for (const Case& c : cases) {
    SetItemValue(context_, items::wdmCtrlWorkPrompt, 7);
    const ItemValue start = Value(items::wdmCtrlWorkPrompt);
    ASSERT_EQ(MergeDevmode(context_, nullptr, c.flags), 1);
    EXPECT_EQ(Value(items::wdmCtrlWorkPrompt), c.flags == kMergeFlagsSettingFile ? start : c.prompt) << c.flags;
    EXPECT_EQ(GetMergeFlags(context_), c.flags);
  }
}

// A DEVMODE that asks for the defaults resets the settings, never what the
// administrator set for the printer: its installed options, its locks and
// the values the locked settings are held to.
TEST_F(DevmodeSetupTest, ResetToDefaultsKeepsThePrintersOptionsAndLocks) {
  // This monochrome model prints black and white only, so the lock holds
  // its media type, at plain paper rather than its default.
  const ItemValue default_media = static_cast<ItemValue>(GetItemDefaultValue(items::tdmMediaType, context_));
  constexpr ItemValue kPlainPaper = 1;
  ASSERT_NE(default_media, kPlainPaper);
  ASSERT_EQ(Value(items::tdmSourceOptionTypeDuplex), 0u);
  ASSERT_EQ(Value(items::tdmLock000InfoBitMedia), 0u);
  SetItemValue(context_, items::tdmSourceOptionTypeDuplex, 1);
  SetItemValue(context_, items::tdmLock000InfoBitMedia, 1);
  SetItemValue(context_, items::tdmMediaType, kPlainPaper);
  ASSERT_EQ(SavePrinterDataFields(printer_, context_, kStorageClassDevice, kSaveForce), 1);
  ASSERT_EQ(SaveLockData(printer_, context_), 1);

  for (uint8_t kind : {kCommonKindDefaults, kCommonKindDefaultsAndDevice}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SetItemValue(context_, items::dmCopies, 9);
    Bytes input = OwnAsInput();
    input[devmode_at::kQcomMember + common_member::kKind] = kind;
    input[devmode_at::kQcomMember + common_member::kValid] = 1;
    ASSERT_EQ(MergeDevmode(context_, AsDevmode(input.data()), kMergeInBuffer, input.size()), 1);
    EXPECT_EQ(Value(items::dmCopies), static_cast<ItemValue>(GetItemDefaultValue(items::dmCopies, context_)))
        << "the settings were reset";
    EXPECT_EQ(Value(items::tdmSourceOptionTypeDuplex), 1u);
    EXPECT_EQ(Value(items::tdmLock000InfoBitMedia), 1u);
    EXPECT_EQ(Value(items::tdmMediaType), kPlainPaper);
  }
}

// ---------------------------------------------------------------- failures

TEST_F(DevmodeSetupTest, AllocationFailureLeavesTheDevmodeAsItWas) {
  Bytes older = OwnAsInput();
  le::Write32(older.data() + devmode_at::kPrivateVersion, kModelPrivateVersion - 1);
  SetDevmodeHFString(AsDevmode(older.data()), "changed");
  const Bytes before = Outward();
  // The scratch copy, then (for a version conversion) the saved copy.
  for (int successes : {0, 1}) {
    standin::InjectAllocationFailure(successes);
    EXPECT_EQ(MergeDevmode(context_, AsDevmode(older.data()), kMergeInBuffer), 0) << successes;
    standin::InjectAllocationFailure(0, 0);
    EXPECT_EQ(Outward(), before) << successes;
  }
  // Without memory no context DEVMODE is set up.
  standin::InjectAllocationFailure(0);
  EXPECT_EQ(InitSessionDevmode(context_, kContextDefaultsOnly), nullptr);
  standin::InjectAllocationFailure(0, 0);
}

}  // namespace
