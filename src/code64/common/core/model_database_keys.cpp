#include "code64/common/core/model_database_keys.h"

#include <cstdio>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/paths.h"

size_t ReadModelDatabaseKey(const WCHAR* driver_data_ini, const WCHAR* model_name, int list, WCHAR* buffer,
                            size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = 0;
  if (!IsDriveQualifiedPath(driver_data_ini) || model_name == nullptr || model_name[0] == 0 || list < 0 ||
      list > kMaxModelKeyLists || capacity > 0xFFFF) {
    return 0;
  }
  WCHAR section[16] = u"Models";
  if (list > 0) {
    char digits[12] = {};
    std::snprintf(digits, sizeof digits, "%d", list);
    for (size_t i = 0; digits[i] != 0; ++i) section[6 + i] = static_cast<WCHAR>(digits[i]);
  }
  ReadIniString(section, model_name, u"", buffer, static_cast<DWORD>(capacity), driver_data_ini);
  buffer[capacity - 1] = 0;
  size_t start = 0;
  while (buffer[start] == u' ' || buffer[start] == u'\t') ++start;
  size_t length = 0;
  while (buffer[start + length] != 0) {
    buffer[length] = buffer[start + length];
    ++length;
  }
  buffer[length] = 0;
  return length;
}
