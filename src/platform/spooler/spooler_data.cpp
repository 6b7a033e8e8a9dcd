// Printer data of the stand-in spooler: named typed values kept beside the
// printer's record. A write is one read-modify-write under the spooler
// lock, so writers in different processes never lose each other's values;
// a value set as it is stored already leaves the file untouched.
//
// The handle keeps the folder of its printer and the process keeps the
// values it read or wrote last (ReadValueFile, SaveAndKeepValueFile), each
// under a watch: a read answered from them takes no lock and reads no file.
// The files are replaced whole by a rename, so a read without the lock
// never sees a partial file.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "platform/base/file_watch.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler_internal.h"

using namespace standin;
using namespace standin::spool;

namespace {

// Finds the handle's printer and checks its rights; the lock must be held.
DWORD OpenData(HANDLE handle, bool write, std::string& data_path) {
  PrinterHandle* printer_handle = nullptr;
  std::string folder;
  DWORD error = KeptPrinterFolder(handle, &printer_handle, folder);
  if (error == ERROR_FILE_NOT_FOUND) error = ResolvePrinterFolder(handle, &printer_handle, folder);
  if (error != ERROR_SUCCESS) return error;
  const bool administer = (printer_handle->access & PRINTER_ACCESS_ADMINISTER) != 0;
  if (write && (!administer || !MayChangeThroughHandle(*printer_handle))) return ERROR_ACCESS_DENIED;
  data_path = PrinterDataPath(folder);
  return ERROR_SUCCESS;
}

// The values of the handle's printer for a read: from what the handle and
// the process keep when both still hold, else read under the lock. A data
// file that changed since it was kept (or is gone) may belong to a printer
// deleted or added again meanwhile, so it is read under the lock, where no
// other call changes the printers.
DWORD ReadData(HANDLE handle, std::shared_ptr<const ValueMap>& values) {
  DWORD error = ERROR_SUCCESS;
  {
    // The queue is read once for both watches; the read under the lock
    // below reads it again.
    QueueReadOnce once;
    std::string folder;
    error = KeptPrinterFolder(handle, nullptr, folder);
    if (error == ERROR_SUCCESS) {
      bool kept = false;
      // The handle's watches vouch that the folder is still its printer's,
      // so a quiet watch of the data file vouches for the values kept.
      values = ReadWatchedValueFile(PrinterDataPath(folder), &kept);
      if (kept) return ERROR_SUCCESS;
    } else if (error != ERROR_FILE_NOT_FOUND) {
      return error;
    }
  }
  SpoolLock lock;
  if (!lock.held()) return kErrorWriteFault;
  std::string path;
  if (error = OpenData(handle, false, path); error != ERROR_SUCCESS) return error;
  values = ReadValueFile(path);
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  if (pValueName == nullptr || pcbNeeded == nullptr) return ERROR_INVALID_PARAMETER;
  if (pData == nullptr && nSize != 0) return ERROR_INVALID_PARAMETER;
  *pcbNeeded = 0;
  std::shared_ptr<const ValueMap> values;
  if (DWORD error = ReadData(hPrinter, values); error != ERROR_SUCCESS) return error;
  const StoredValue* value = values->Find(WideView(pValueName));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (value->data.size() > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  *pcbNeeded = static_cast<DWORD>(value->data.size());
  if (pType != nullptr) *pType = value->type;
  if (nSize < value->data.size()) return ERROR_MORE_DATA;
  if (!value->data.empty()) std::memcpy(pData, value->data.data(), value->data.size());
  return ERROR_SUCCESS;
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  if (pValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (pData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  SpoolLock lock;
  if (!lock.held()) return kErrorWriteFault;
  std::string path;
  if (DWORD error = OpenData(hPrinter, true, path); error != ERROR_SUCCESS) return error;
  // A value stored already as given leaves the file as it is.
  const ValueChange change = SetValueInFile(path, WideView(pValueName), Type, pData, cbData);
  return change == ValueChange::kFailed ? kErrorWriteFault : ERROR_SUCCESS;
}

DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  if (pValueName == nullptr) return ERROR_INVALID_PARAMETER;
  SpoolLock lock;
  if (!lock.held()) return kErrorWriteFault;
  std::string path;
  if (DWORD error = OpenData(hPrinter, true, path); error != ERROR_SUCCESS) return error;
  switch (EraseValueInFile(path, WideView(pValueName))) {
    case ValueChange::kMissing: return ERROR_FILE_NOT_FOUND;
    case ValueChange::kFailed: return kErrorWriteFault;
    default: return ERROR_SUCCESS;
  }
}

DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
                       LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  if (pcbValueName == nullptr || pcbData == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<const ValueMap> values;
  if (DWORD error = ReadData(hPrinter, values); error != ERROR_SUCCESS) return error;
  const auto& all = values->values();
  auto name_bytes = [](const StoredValue& value) { return (value.name.size() + 1) * sizeof(char16_t); };
  if (all.empty()) return ERROR_NO_MORE_ITEMS;
  if (cbValueName == 0 && cbData == 0) {
    // The sizing call: the largest name and data of all values.
    size_t longest_name = 0;
    size_t longest_data = 0;
    for (const auto& value : all) {
      longest_name = std::max(longest_name, name_bytes(value));
      longest_data = std::max(longest_data, value.data.size());
    }
    if (longest_name > 0xFFFFFFFFu || longest_data > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
    *pcbValueName = static_cast<DWORD>(longest_name);
    *pcbData = static_cast<DWORD>(longest_data);
    return ERROR_SUCCESS;
  }
  if (dwIndex >= all.size()) return ERROR_NO_MORE_ITEMS;
  const StoredValue& value = all[dwIndex];
  if (name_bytes(value) > 0xFFFFFFFFu || value.data.size() > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  *pcbValueName = static_cast<DWORD>(name_bytes(value));
  *pcbData = static_cast<DWORD>(value.data.size());
  if (pType != nullptr) *pType = value.type;
  // A null data pointer asks for the name alone.
  if (pValueName == nullptr || cbValueName < name_bytes(value) || (pData != nullptr && cbData < value.data.size())) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(pValueName, value.name.c_str(), name_bytes(value));
  if (pData != nullptr && !value.data.empty()) std::memcpy(pData, value.data.data(), value.data.size());
  return ERROR_SUCCESS;
}

DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                         LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  if (pKeyName == nullptr || *pKeyName == 0 || pcbEnumValues == nullptr || pnEnumValues == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (pEnumValues == nullptr && cbEnumValues != 0) return ERROR_INVALID_PARAMETER;
  *pcbEnumValues = 0;
  *pnEnumValues = 0;
  std::shared_ptr<const ValueMap> values;
  if (DWORD error = ReadData(hPrinter, values); error != ERROR_SUCCESS) return error;
  if (!EqualsNoCase(WideView(pKeyName), u"PrinterDriverData")) return ERROR_FILE_NOT_FOUND;
  const auto& all = values->values();
  // The rows first, then each value's name and its bytes, each name and
  // each value's bytes aligned for the widest integer a caller may read.
  constexpr size_t kAlign = alignof(std::max_align_t);
  const auto aligned = [](size_t at) { return (at + kAlign - 1) & ~(kAlign - 1); };
  size_t total = all.size() * sizeof(PRINTER_ENUM_VALUESW);
  for (const auto& value : all) {
    total = aligned(total) + (value.name.size() + 1) * sizeof(char16_t);
    total = aligned(total) + value.data.size();
  }
  if (total > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  *pcbEnumValues = static_cast<DWORD>(total);
  if (cbEnumValues < total) return ERROR_MORE_DATA;
  size_t at = all.size() * sizeof(PRINTER_ENUM_VALUESW);
  for (size_t i = 0; i < all.size(); ++i) {
    const StoredValue& value = all[i];
    PRINTER_ENUM_VALUESW row{};
    const size_t name_bytes = (value.name.size() + 1) * sizeof(char16_t);
    at = aligned(at);
    row.pValueName = reinterpret_cast<LPWSTR>(pEnumValues + at);
    row.cbValueName = static_cast<DWORD>(name_bytes);
    std::memcpy(pEnumValues + at, value.name.c_str(), name_bytes);
    at = aligned(at + name_bytes);
    row.dwType = value.type;
    row.pData = pEnumValues + at;
    row.cbData = static_cast<DWORD>(value.data.size());
    if (!value.data.empty()) std::memcpy(pEnumValues + at, value.data.data(), value.data.size());
    at += value.data.size();
    std::memcpy(pEnumValues + i * sizeof(PRINTER_ENUM_VALUESW), &row, sizeof row);
  }
  *pnEnumValues = static_cast<DWORD>(all.size());
  return ERROR_SUCCESS;
}

}  // extern "C"
