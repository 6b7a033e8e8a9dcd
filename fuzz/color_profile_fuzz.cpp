// Colour profiles come from outside twice: the profile files users pick,
// and the profile list of the everyone-writable settings ini. Any bytes as
// a profile file, and any text as the settings ini, never crash, overflow
// or loop, and the list's counts stay within the sixteen profile values.
// A machine root with an installed printer is made once at start-up.
//
// Input: the first byte picks what the rest is (bit 0: the settings ini,
// else a profile file) and, in its other bits, the entry the list
// operations work on.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/store/colour_profiles.h"
#include "item_numbers.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  DriverContext* context = nullptr;
  std::u16string profile;
  std::string host_profile;
  std::string host_ini;
  Setup() {
    const tqdx::fuzz::FuzzPrinter made = tqdx::fuzz::OpenFuzzPrinter("tqdx-color-profile-fuzz-");
    context = made.context;
    if (context == nullptr || made.data_root.empty()) return;
    profile = made.data_root + u"\\fuzz.qcm";
    standin::MapWindowsPath(profile, host_profile);
    standin::MapWindowsPath(GetSettingsIniPath(context), host_ini);
  }
};

void Write(const std::string& host_path, const uint8_t* data, size_t size) {
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The list operations on whatever the ini holds.
void RunList(DriverContext* context, int32_t entry) {
  const int32_t max = GetColorProfileMax(context);
  const int32_t count = GetColorProfileCount(context);
  const int32_t built_in = GetColorProfileDefaultCount(context);
  if (max < 0 || max > kProfileIdentifierCount || count < 0 || count > max || built_in < 0 || built_in > max) {
    std::abort();
  }
  for (int32_t n = -1; n <= count; ++n) {
    WCHAR name[kProfileTextChars] = {};
    WCHAR path[kProfileTextChars] = {};
    ReadColorProfile(context, n, name, kProfileTextChars, path, kProfileTextChars);
    LoadColorProfileEntry(context, n);
  }
  for (int32_t value = kFirstUserColorProfile - 1; value <= kLastUserColorProfile + 1; ++value) {
    WCHAR path[16] = {};
    FindUserColorProfile(context, value, path, 16);
  }
  // Labels into a small buffer with a guard after it.
  for (uint64_t identifier = kFirstProfileIdentifier; identifier <= kLastProfileIdentifier; ++identifier) {
    WCHAR label[8 + 4] = {};
    label[8] = u'#';
    LabelDecorationEventRecord record{identifier, label, 8};
    ColorProfileEvents(context, kLabelDecorationEvent, &record, nullptr);
    if (label[8] != u'#') std::abort();
  }
  for (uint16_t item = 1379; item <= 1381; ++item) GetColorProfileComputedItem(context, item);
  SetItemValue(context, items::tdmColorMatchingMode, static_cast<ItemValue>(kFirstUserColorProfile + entry));
  ColorProfileActions(context, kActionModifyProfile, nullptr);
  ColorProfileActions(context, kActionAddProfile, nullptr);
  DeleteColorProfileEntry(context, entry);
  if (GetColorProfileCount(context) > GetColorProfileMax(context)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.context == nullptr || setup.host_ini.empty() || size < 1) return 0;
  const bool ini = (data[0] & 1) != 0;
  const int32_t entry = static_cast<int32_t>(data[0] >> 1) % 20 - 2;
  if (ini) {
    Write(setup.host_ini, data + 1, size - 1);
    RunList(setup.context, entry);
  } else {
    Write(setup.host_profile, data + 1, size - 1);
    IsValidColorProfileFile(setup.profile.c_str());
    SetItemTextByNumber(setup.context, items::wdmItem1644, setup.profile.c_str());
    GetColorProfileComputedItem(setup.context, items::wdmJudgeHookUcf22);
  }
  return 0;
}
