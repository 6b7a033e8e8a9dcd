// DEVMODE versions and conversion: which public and private sizes are
// copied where (and that no read leaves the source, whatever its size
// fields say), the spooler's conversion modes with their last errors and
// needed sizes, the version comparison, and the model's conversion rule
// walked step by step.
#include "code64/common/devmode/devmode_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/store/devmode_setup.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr WORD kDriverVersion = 0x0782;
constexpr uint8_t kPrivateMark = 0x5A;   // every private byte of a source
constexpr uint8_t kPublicMark = 0x11;    // every public byte of a source
constexpr uint8_t kUntouched = 0xC3;     // every byte of a destination
constexpr uint32_t kPrivateProbe = 600;  // a private offset no header word covers

// A DEVMODE buffer of exactly `allocated` bytes (so that a read past it is
// caught) whose header says the given sizes; public bytes kPublicMark,
// private bytes kPrivateMark (section starts included, which so point
// nowhere).
std::unique_ptr<uint8_t[]> MakeSource(size_t allocated, WORD size, WORD version, WORD extra, WORD driver_version) {
  auto bytes = std::make_unique<uint8_t[]>(allocated);
  std::memset(bytes.get(), kPublicMark, allocated);
  for (size_t i = size; i < allocated; ++i) bytes[i] = kPrivateMark;
  auto* devmode = reinterpret_cast<DEVMODEW*>(bytes.get());
  devmode->dmSize = size;
  devmode->dmSpecVersion = version;
  devmode->dmDriverExtra = extra;
  devmode->dmDriverVersion = driver_version;
  return bytes;
}

// A destination of the current layout filled with kUntouched.
Bytes MakeDestination() {
  Bytes bytes(kOutwardDevmodeSize, kUntouched);
  auto* devmode = AsDevmode(bytes.data());
  devmode->dmSize = kPublicDevmodeSize;
  devmode->dmDriverExtra = kPrivateDevmodeExtra;
  devmode->dmDriverVersion = kDriverVersion;
  devmode->dmSpecVersion = 0x1234;
  return bytes;
}

class DevmodeConvertTest : public tqdx::test::MachineRootTest {};

// ---------------------------------------------------------------- sizes

TEST_F(DevmodeConvertTest, ConversionTableOfPublicAndPrivateSizes) {
  constexpr size_t kUnknown = kIncomingSizeUnknown;
  constexpr WORD kOther = kDriverVersion + 1;
  struct Case {
    const char* name;
    size_t allocated;  // the real buffer
    WORD size, version, extra, driver_version;
    size_t known;  // the size the caller gives, or kUnknown
    int32_t convert, merge;
  };
  const Case cases[] = {
      {"current", 1236, 220, 0x401, 1016, kDriverVersion, kUnknown, 1236, 1236},
      {"current, buffer known", 1236, 220, 0x401, 1016, kDriverVersion, 1236, 1236, 1236},
      {"188 form", 1204, 188, 0x320, 1016, kDriverVersion, kUnknown, 1204, 1204},
      {"188 form of another driver version", 1204, 188, 0x320, 1016, kOther, kUnknown, 1204, 1204},
      {"188 form with a short private part", 688, 188, 0x320, 500, kDriverVersion, kUnknown, 688, 688},
      {"212 form", 1228, 212, 0x400, 1016, kDriverVersion, kUnknown, -1, 1228},
      {"200 bytes saying 0x320", 1216, 200, 0x320, 1016, kDriverVersion, kUnknown, 1216, 1216},
      {"200 bytes saying 0x401", 1216, 200, 0x401, 1016, kDriverVersion, kUnknown, -1, 1216},
      {"public only", 220, 220, 0x401, 0, kDriverVersion, kUnknown, 220, -1},
      {"another driver version", 1236, 220, 0x401, 1016, kOther, kUnknown, 1236, -1},
      {"foreign private size", 720, 220, 0x401, 500, kDriverVersion, kUnknown, 720, -1},
      // Hostile size fields: nothing is read past the real buffer.
      {"dmSize 0", 220, 0, 0x320, 0, kDriverVersion, kUnknown, -1, -1},
      {"dmSize 100 saying 0x320", 1116, 100, 0x320, 1016, kDriverVersion, kUnknown, -1, -1},
      {"dmSize 60000 saying 0x320", 1236, 60000, 0x320, 1016, kDriverVersion, kUnknown, -1, -1},
      {"dmSize 221", 1237, 221, 0x401, 1016, kDriverVersion, kUnknown, -1, -1},
      {"dmDriverExtra 65535", 1236, 220, 0x401, 65535, kDriverVersion, kUnknown, 1236, -1},
      {"dmDriverExtra 1017", 1237, 220, 0x401, 1017, kDriverVersion, kUnknown, 1236, -1},
      {"buffer shorter than its sizes", 1000, 220, 0x401, 1016, kDriverVersion, 1000, -1, -1},
      {"buffer shorter than the header", 60, 188, 0x320, 0, kDriverVersion, 60, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool merge : {false, true}) {
      SCOPED_TRACE(merge ? "merge" : "convert");
      // A header-sized buffer is never smaller than what the header says
      // for the cases above that read it; the one shorter buffer is only
      // read through its known size.
      auto source = MakeSource(std::max<size_t>(c.allocated, 72), c.size, c.version, c.extra, c.driver_version);
      Bytes destination = MakeDestination();
      const Bytes before = destination;
      const auto* in = reinterpret_cast<const DEVMODEW*>(source.get());
      DEVMODEW* out = AsDevmode(destination.data());
      const int32_t result = merge ? ConvertDevModeForMerge(in, out, c.known) : ConvertDevMode(in, out, c.known);
      EXPECT_EQ(result, merge ? c.merge : c.convert);

      // The destination keeps its layout whatever happened.
      EXPECT_EQ(out->dmSize, kPublicDevmodeSize);
      EXPECT_EQ(out->dmDriverExtra, kPrivateDevmodeExtra);
      EXPECT_EQ(out->dmDriverVersion, kDriverVersion);

      const bool public_copied = destination[100] == kPublicMark;
      const bool private_copied = destination[kPublicDevmodeSize + kPrivateProbe] == kPrivateMark;
      if (result > static_cast<int32_t>(kPublicDevmodeSize) || (result > 0 && c.size < kPublicDevmodeSize)) {
        EXPECT_TRUE(public_copied);
        EXPECT_EQ(private_copied, c.extra > kPrivateProbe);
        EXPECT_EQ(out->dmSpecVersion, 0x401);
        // The bytes both layouts have and no more.
        if (c.size < kPublicDevmodeSize) {
          EXPECT_EQ(destination[c.size], kUntouched);
        }
        // Section starts are the layout's, never the source's.
        EXPECT_EQ(HasLayoutSectionStarts(out), 1);
      } else if (result > 0) {
        EXPECT_TRUE(public_copied);
        EXPECT_FALSE(private_copied);
      } else if (merge && public_copied) {
        // A refused private part: the source's public fields, the
        // destination's own private part.
        EXPECT_EQ(std::memcmp(destination.data() + kPublicDevmodeSize, before.data() + kPublicDevmodeSize,
                              kPrivateDevmodeExtra),
                  0);
      } else {
        EXPECT_EQ(destination, before);
      }
    }
  }
}

// The section starts of a copied private part are the layout's, written
// where the destination's own private part has them: for the 188-byte
// form that is 32 bytes earlier than in the current layout, and the bytes
// at the current layout's positions are ordinary fields there.
TEST_F(DevmodeConvertTest, SectionStartsAlwaysComeFromTheLayout) {
  auto source = MakeSource(1236, 220, 0x401, 1016, kDriverVersion);
  uint8_t* private_part = source.get() + kPublicDevmodeSize;
  for (uint32_t position : kSectionStartPositions) le::Write16(source.get() + position, 0xBEEF);
  LONG size = kOldFormDevmodeSize;
  Bytes output(kOldFormDevmodeSize, kUntouched);
  ASSERT_EQ(
      ConvertDevModeForSpooler(u"P", AsDevmode(source.get()), AsDevmode(output.data()), &size, kConvertModeOldForm), 1);
  constexpr uint32_t kOldFormPublic = 188;
  for (uint32_t section = 1; section <= 3; ++section) {
    const uint32_t at = kSectionStartPositions[section - 1] - kPublicDevmodeSize;
    EXPECT_EQ(le::Read16(output.data() + kOldFormPublic + at), LayoutSectionStart(section));
    // The current layout's positions in the 188-byte form are private
    // bytes of the source, carried unchanged.
    EXPECT_EQ(output[kSectionStartPositions[section - 1]], private_part[kSectionStartPositions[section - 1] - 188]);
  }

  // A short private part that still reaches the words gets them too.
  auto short_source = MakeSource(188 + 400, 188, 0x320, 400, kDriverVersion);
  for (uint32_t position : kSectionStartPositions) le::Write16(short_source.get() + position - 32, 0xBEEF);
  Bytes destination = MakeDestination();
  EXPECT_EQ(ConvertDevModeForMerge(AsDevmode(short_source.get()), AsDevmode(destination.data()), 588), 588);
  EXPECT_EQ(HasLayoutSectionStarts(AsDevmode(destination.data())), 1);
}

TEST_F(DevmodeConvertTest, CopyToOutputTakesTheSmallerLayouts) {
  auto own = MakeSource(1236, 220, 0x401, 1016, kDriverVersion);
  // No reference: the bytes as they are.
  Bytes raw(kOutwardDevmodeSize, kUntouched);
  EXPECT_EQ(CopyDevModeToOutput(AsDevmode(own.get()), nullptr, AsDevmode(raw.data())), 1);
  EXPECT_EQ(std::memcmp(raw.data(), own.get(), kOutwardDevmodeSize), 0);
  EXPECT_EQ(CopyDevModeToOutput(AsDevmode(own.get()), nullptr, nullptr), -1);

  struct Case {
    const char* name;
    WORD size, version, extra, driver_version;  // the reference
    int32_t result;
    WORD out_size, out_version, out_extra, out_driver_version;
  };
  const Case cases[] = {
      {"same layout", 220, 0x401, 1016, 0x600, 1, 220, 0x401, 1016, kDriverVersion},
      {"188 public only", 188, 0x320, 0, 0x600, 1, 188, 0x320, 0, 0x600},
      {"212 with a larger private part", 212, 0x400, 2000, 0x600, 1, 212, 0x400, 1016, kDriverVersion},
      {"hostile public size", 10, 0x320, 0, 0x600, 0, 10, 0x320, 0, 0x600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reference = MakeSource(1236, c.size, c.version, c.extra, c.driver_version);
    Bytes out(kOutwardDevmodeSize, kUntouched);
    auto* devmode = AsDevmode(out.data());
    EXPECT_EQ(CopyDevModeToOutput(AsDevmode(own.get()), AsDevmode(reference.get()), devmode), c.result);
    EXPECT_EQ(devmode->dmSize, c.out_size);
    EXPECT_EQ(devmode->dmDriverExtra, c.out_extra);
    EXPECT_EQ(devmode->dmDriverVersion, c.out_driver_version);
    if (c.result == 1) {
      EXPECT_EQ(devmode->dmSpecVersion, c.out_version);
      // Nothing beyond the layout the output was given.
      const size_t end = static_cast<size_t>(c.out_size) + c.out_extra;
      if (end < out.size()) {
        EXPECT_EQ(out[end], kUntouched);
      }
    }
  }
}

// ---------------------------------------------------------------- spooler

TEST_F(DevmodeConvertTest, SpoolerModesAnswerWithTheirLastErrorsAndSizes) {
  constexpr DWORD kNoError = 0xDEAD;
  constexpr LONG kAny = 5000;
  struct Case {
    const char* name;
    DWORD mode;
    LONG size;
    bool output;
    int32_t result;
    LONG size_after;
    DWORD error;
  };
  const Case cases[] = {
      {"convert", kConvertModeCurrent, 1236, true, 1, 1236, kNoError},
      {"convert, one byte short", kConvertModeCurrent, 1235, true, 0, 1235, ERROR_INVALID_PARAMETER},
      {"convert, no output", kConvertModeCurrent, kAny, false, 0, kAny, ERROR_INVALID_PARAMETER},
      {"convert, negative size", kConvertModeCurrent, -1, true, 0, -1, ERROR_INVALID_PARAMETER},
      {"old form", kConvertModeOldForm, 1204, true, 1, 1204, kNoError},
      {"old form, 1203 bytes", kConvertModeOldForm, 1203, true, 0, 1204, ERROR_INSUFFICIENT_BUFFER},
      {"old form, no output", kConvertModeOldForm, kAny, false, 0, 1204, ERROR_INSUFFICIENT_BUFFER},
      {"default", kConvertModeDriverDefault, kAny, true, 2, 1236, kNoError},
      {"default, 1235 bytes", kConvertModeDriverDefault, 1235, true, 0, 1236, ERROR_INSUFFICIENT_BUFFER},
      {"default, no output", kConvertModeDriverDefault, kAny, false, 0, 1236, ERROR_INSUFFICIENT_BUFFER},
      {"unknown mode", 3, kAny, true, 2, kAny, kNoError},
  };
  auto input = MakeSource(1236, 220, 0x401, 1016, kDriverVersion);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes output = MakeDestination();
    const Bytes before = output;
    LONG size = c.size;
    SetLastError(kNoError);
    EXPECT_EQ(ConvertDevModeForSpooler(u"P", AsDevmode(input.get()), c.output ? AsDevmode(output.data()) : nullptr,
                                       &size, c.mode),
              c.result);
    EXPECT_EQ(size, c.size_after);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.result == 1 && c.mode == kConvertModeOldForm) {
      const DEVMODEW* out = AsDevmode(output.data());
      EXPECT_EQ(out->dmSize, 188);
      EXPECT_EQ(out->dmSpecVersion, 0x320);
      EXPECT_EQ(out->dmDriverVersion, 0x350);
      EXPECT_EQ(out->dmDriverExtra, 1016);
      EXPECT_EQ(output[188 + kPrivateProbe], kPrivateMark);
    } else if (c.result == 1) {
      EXPECT_EQ(output[kPublicDevmodeSize + kPrivateProbe], kPrivateMark);
    } else {
      EXPECT_EQ(output, before) << "the output is written only by a conversion";
    }
  }

  LONG size = kAny;
  SetLastError(kNoError);
  EXPECT_EQ(ConvertDevModeForSpooler(u"P", AsDevmode(input.get()), nullptr, nullptr, kConvertModeCurrent), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Bytes output = MakeDestination();
  EXPECT_EQ(ConvertDevModeForSpooler(u"P", nullptr, AsDevmode(output.data()), &size, kConvertModeCurrent), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- versions

TEST_F(DevmodeConvertTest, VersionComparison) {
  struct Case {
    uint32_t stored, model;
    int32_t expected;
  };
  const Case cases[] = {
      {334, 334, 0}, {330, 334, 1}, {300, 334, 1}, {335, 334, 0}, {401, 334, 0},
      {234, 334, 2}, {299, 250, 2}, {299, 334, 2}, {0, 0, 2},     {399, 334, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDriverVersions(c.stored, c.model), c.expected) << c.stored << " against " << c.model;
  }
  EXPECT_EQ(CheckDevmodeVersion(nullptr), -1);
}

// A description whose conversion rule marks every step it runs in an item
// of its own; `step332_extra` adds assignments to the step 332.
std::string ConversionDescription(const std::string& step332_extra) {
  return "*FileVersion: 7.82\n"
         "*Judge 1=Step331: ZKP_wdmConvertVersion == 331\n"
         "*Judge 2=Step332: ZKP_wdmConvertVersion == 332\n"
         "*Judge 3=Step333: ZKP_wdmConvertVersion == 333\n"
         "*Judge 4=Step334: ZKP_wdmConvertVersion == 334\n"
         "*Action 1=Mark331: { ZKP_dmCopies 31 }\n"
         "*Action 2=Mark332: { ZKP_dmScale 32 " +
         step332_extra +
         " }\n"
         "*Action 3=Mark333: { ZKP_tdmScaleH 33 }\n"
         "*Action 4=Mark334: { ZKP_tdmScaleV 34 }\n"
         "*Transact 1=ConvertSteps: { Step331 Mark331 Step332 Mark332 Step333 Mark333 Step334 Mark334 }\n"
         "*Exclusive: { { ZKP_ConvertDevmode NULL NULL NULL NULL ConvertSteps NULL NULL } }\n";
}

class ConversionRuleTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    context_ = tqdx::test::NewBlankDevmodeContext();
    ASSERT_NE(context_, nullptr);
    WritePrivateHeader(AsDevmode(context_->devmode), context_);
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
  void TearDown() override {
    if (context_ != nullptr) {
      context_->description = nullptr;
      DestroyDriverContext(context_, kReleaseFree);
    }
    FreeCompiledImage(image_);
    MachineRootTest::TearDown();
  }

  void Load(const std::string& text) {
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    unsigned char* block = BuildCompiledImage(state);
    ASSERT_NE(block, nullptr);
    FreeCompiledImage(image_);
    image_ = FixUpDescription(block);
    context_->description = image_;
  }

  int32_t Get(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }
  // The marks of the steps 331-334 (0 for a step that did not run).
  std::vector<int32_t> Marks() {
    return {Get(items::dmCopies), Get(items::dmScale), Get(items::tdmScaleH), Get(items::tdmScaleV)};
  }

  DriverContext* context_ = nullptr;
  CompiledDescription* image_ = nullptr;
};

TEST_F(ConversionRuleTest, StepsRunFromTheStoredVersionUpToTheModels) {
  Load(ConversionDescription(""));
  struct Case {
    uint32_t stored;
    std::vector<int32_t> marks;
  };
  const Case cases[] = {
      {330, {31, 32, 33, 34}},  // four steps: 331, 332, 333, 334
      {332, {0, 0, 33, 34}},
      {333, {0, 0, 0, 34}},
      {334, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    for (ItemNumber item : {items::dmCopies, items::dmScale, items::tdmScaleH, items::tdmScaleV}) {
      SetItemValue(context_, item, 0);
    }
    EXPECT_EQ(ConvertDevmodeVersion(c.stored, 334, context_), 1);
    EXPECT_EQ(Marks(), c.marks);
  }

  // Through the upgrade of a DEVMODE: the context is stamped with the
  // model's version.
  for (ItemNumber item : {items::dmCopies, items::dmScale, items::tdmScaleH, items::tdmScaleV}) {
    SetItemValue(context_, item, 0);
  }
  Bytes old(context_->devmode, context_->devmode + kOutwardDevmodeSize);
  le::Write32(old.data() + devmode_at::kPrivateVersion, 330);
  EXPECT_EQ(UpgradeDevmodeVersion(AsDevmode(old.data()), context_), 1);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{31, 32, 33, 34}));
  EXPECT_EQ(GetDevmodePrivateVersion(AsDevmode(context_->devmode)), 334u);
  // No conversion is due for another major version.
  le::Write32(old.data() + devmode_at::kPrivateVersion, 234);
  EXPECT_EQ(UpgradeDevmodeVersion(AsDevmode(old.data()), context_), 0);
}

TEST_F(ConversionRuleTest, TheRuleMayEndTheWalkEarly) {
  Load(ConversionDescription("ZKP_wdmConvertVersion 340"));
  EXPECT_EQ(ConvertDevmodeVersion(330, 334, context_), 1);
  EXPECT_EQ(Marks(), (std::vector<int32_t>{31, 32, 0, 0}));
}

// The step item holds every version a walk passes through, so the rule
// can tell the steps apart.
TEST_F(ConversionRuleTest, TheStepItemHoldsWholeVersions) {
  for (uint32_t version : {331u, 334u, 399u}) {
    SetItemValue(context_, items::wdmConvertVersion, version);
    EXPECT_EQ(GetItemValue(context_, items::wdmConvertVersion), version);
  }
}

TEST_F(ConversionRuleTest, WithoutTheRuleNothingChangesButTheVersion) {
  Load("*FileVersion: 7.82\n*Judge 1=Unused: ZKP_dmCopies == 2\n");
  Bytes old(context_->devmode, context_->devmode + kOutwardDevmodeSize);
  le::Write32(old.data() + devmode_at::kPrivateVersion, 330);
  le::Write32(context_->devmode + devmode_at::kPrivateVersion, 330);
  Bytes before(context_->devmode, context_->devmode + kPrivateDevmodeSize);
  EXPECT_EQ(ConvertDevmodeVersion(330, 334, context_), 0);
  EXPECT_EQ(UpgradeDevmodeVersion(AsDevmode(old.data()), context_), 0);
  le::Write32(before.data() + devmode_at::kPrivateVersion, 334);
  EXPECT_EQ(Bytes(context_->devmode, context_->devmode + kPrivateDevmodeSize), before);
}

// ---------------------------------------------------------------- the model's rule

// The model printer's own conversion rule, through the merge of a DEVMODE
// that an older release wrote: before 3.32 N-up had no switch (a chosen
// N-up type turns it on), before 3.34 heavy paper (258) was a media type of
// its own (it becomes thick paper, 257); since then 258 is special paper.
class ModelConversionTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Converted");
  }
  ItemValue Value(ItemNumber item) { return GetItemValue(context_, item); }
};

TEST_F(ModelConversionTest, OlderSettingsAreConvertedWhenMerged) {
  constexpr uint32_t kHeavy = 258;  // special paper in current settings
  constexpr uint32_t kThick = 257;
  struct Case {
    uint32_t version;
    ItemValue nup_switch, media;
  };
  const Case cases[] = {
      {330, 1, kThick},  // steps 331 to 334
      {332, 0, kThick},  // the switch came with 3.32
      {333, 0, kThick},
      {334, 0, kHeavy},  // current: not converted, the code is special paper
  };
  const Bytes own(context_->devmode, context_->devmode + kPrivateDevmodeSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::memcpy(context_->devmode, own.data(), own.size());
    const std::vector<std::pair<ItemNumber, uint32_t>> written = {{items::tdmNUPType, 1},
                                                                  {items::tdmNUPPOSTKind, 1},
                                                                  {items::tdmFuncSelectNup, 0},
                                                                  {items::tdmMediaType, kHeavy}};
    for (const auto& [item, value] : written) SetItemValue(context_, item, value);
    Bytes old(context_->devmode, context_->devmode + kOutwardDevmodeSize);
    old[devmode_at::kMachineId] = kModelMachineId;
    old[devmode_at::kDriverType] = kModelDriverType;
    le::Write32(old.data() + devmode_at::kPrivateVersion, c.version);
    std::memcpy(context_->devmode, own.data(), own.size());

    ASSERT_EQ(MergeDevmode(context_, AsDevmode(old.data()), kMergeInBuffer, old.size()), 1);
    EXPECT_EQ(GetDevmodePrivateVersion(AsDevmode(context_->devmode)), GetModelPrivateVersion());
    EXPECT_EQ(Value(items::tdmFuncSelectNup), c.nup_switch);
    EXPECT_EQ(Value(items::tdmMediaType), c.media);
    EXPECT_EQ(Value(items::tdmNUPType), 1u);
  }
}

}  // namespace
