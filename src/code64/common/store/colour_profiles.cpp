// The stored list of colour-matching profiles in the settings ini.
#include "code64/common/store/colour_profiles.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/setting_files.h"

namespace {

std::u16string Widen(const char* text) {
  std::u16string wide;
  for (const char* p = text; *p != 0; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return wide;
}


// The most entries a search of the list visits.
constexpr int32_t kProfileScanLimit = 256;

int32_t ReadListValue(DriverContext* context, const WCHAR* key, int32_t default_value) {
  return static_cast<int32_t>(ReadIniInt(GetLanguageSection(context), key, default_value, GetSettingsIniPath(context)));
}

}  // namespace

int32_t GetColorProfileCount(DriverContext* context) {
  const int32_t count = ReadListValue(context, u"CmmCount", 0);
  return count < 0 ? 0 : count;
}
int32_t GetBuiltInColorProfileCount(DriverContext* context) {
  return ReadListValue(context, u"CmmDefault", kDefaultBuiltInProfiles);
}
int32_t GetMaxColorProfileCount(DriverContext* context) {
  return ReadListValue(context, u"CmmMax", kDefaultMaxProfiles);
}

void FormatColorProfileKey(WCHAR* buffer, int32_t index, DriverContext* context) {
  char text[32];
  std::snprintf(text, sizeof text, "ColorMatching%d", index);
  const std::u16string key = Widen(text) + GetLanguageCode(context);
  size_t i = 0;
  for (; i < key.size() && i + 1 < 40; ++i) buffer[i] = key[i];
  buffer[i] = 0;
}

bool ReadColorProfile(DriverContext* context, int32_t index, int32_t* mode, WCHAR* path, DWORD capacity) {
  if (context == nullptr || path == nullptr || capacity == 0) return false;
  path[0] = 0;
  if (index < 0 || index >= GetColorProfileCount(context)) return false;
  WCHAR section[40] = {};
  FormatColorProfileKey(section, index, context);
  const WCHAR* ini = GetSettingsIniPath(context);
  if (mode != nullptr) *mode = static_cast<int32_t>(ReadIniInt(section, u"tdmColorMatchingMode", 0, ini));
  return ReadIniString(section, u"wdmColorProfilePath", u"", path, capacity, ini) > 0;
}

bool FindUserColorProfile(DriverContext* context, int32_t matching, WCHAR* path, DWORD capacity) {
  if (context == nullptr || path == nullptr || capacity == 0) return false;
  path[0] = 0;
  if (matching < kFirstUserColorProfile || matching > kLastUserColorProfile) return false;
  // The list is read from the everyone-writable settings ini: its count is
  // taken no further than the list's own maximum, itself bounded.
  const int32_t count = std::min({GetColorProfileCount(context), GetMaxColorProfileCount(context), kProfileScanLimit});
  for (int32_t index = 0; index < count; ++index) {
    int32_t mode = 0;
    if (ReadColorProfile(context, index, &mode, path, capacity) && mode == matching) return true;
  }
  path[0] = 0;
  return false;
}

int32_t AddColorProfile(DriverContext* context, int32_t mode, const WCHAR* path) {
  if (context == nullptr || path == nullptr || path[0] == 0 || path[1] != u':') return -1;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'/' || (p[0] == u'\\' && p[1] == u'.' && p[2] == u'.')) return -1;
  }
  DriverMutexGuard guard(context);
  const int32_t index = GetColorProfileCount(context);
  if (index >= GetMaxColorProfileCount(context)) return -1;
  WCHAR section[40] = {};
  FormatColorProfileKey(section, index, context);
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!WriteIniString(section, u"tdmColorMatchingMode", DecimalText(mode).c_str(), ini) ||
      !WriteIniString(section, u"wdmColorProfilePath", path, ini) ||
      !WriteIniString(GetLanguageSection(context), u"CmmCount", DecimalText(index + 1).c_str(), ini))
    return -1;
  return index;
}

int32_t ColorProfileActions(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) {
  // Placeholder until the colour-profile pages are built.
  return 0;
}

int32_t ColorProfileEvents(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                           void* /*private_data*/) {
  return 0;
}
