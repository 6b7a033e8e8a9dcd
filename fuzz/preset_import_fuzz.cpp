// The preset pages read two kinds of outside input: the result buffer of
// the open-file dialog (a selection in the terminator-separated form or in
// the older blank-separated form, of any length and with or without
// terminators) and the preset keys of the everyone-writable settings ini.
// Any buffer, name offset and file count, and any settings ini, never
// crash, overflow or loop the import, the list edits or the name checks.
//
// Input: byte 0 picks the form (bit 0), the selected-file count (bits 1-5)
// and whether the chosen files are imported (bit 6); bytes 1-2 the name
// offset; bytes 3-4 the length of the dialog buffer in bytes; then the
// buffer (UTF-16, cut or padded to the dialog's 1025 characters); the rest
// is the settings ini. A machine root with an installed printer is made once
// at start-up.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/presets.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr size_t kHeaderBytes = 5;

struct Setup {
  DriverContext* context = nullptr;
  std::string host_ini;
  std::u16string data_root;
  Setup() {
    const tqdx::fuzz::FuzzPrinter made = tqdx::fuzz::OpenFuzzPrinter("tqdx-preset-import-fuzz-");
    context = made.context;
    if (context == nullptr || made.data_root.empty()) return;
    data_root = made.data_root;
    if (!standin::MapWindowsPath(GetSettingsIniPath(context), host_ini)) host_ini.clear();
  }
};

// Removes the user files an import made, so that every input starts alike.
void RemoveUserFiles(const std::u16string& root) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((root + u"\\user*.qst").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DeleteFileW((root + u"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.context == nullptr || setup.host_ini.empty() || size < kHeaderBytes) return 0;
  DriverContext* context = setup.context;
  const bool terminated = (data[0] & 0x01) != 0;
  const int32_t selected = (data[0] >> 1) & 0x1F;
  const bool import = (data[0] & 0x40) != 0;
  const uint32_t offset = data[1] | (static_cast<uint32_t>(data[2]) << 8);
  size_t buffer_bytes = data[3] | (static_cast<size_t>(data[4]) << 8);
  if (buffer_bytes > size - kHeaderBytes) buffer_bytes = size - kHeaderBytes;

  // The dialog's buffer: exactly its 1025 characters, whatever was given.
  std::vector<WCHAR> buffer(kScratchTextChars, u'x');
  const size_t chars = std::min(buffer_bytes / 2, buffer.size());
  std::memcpy(buffer.data(), data + kHeaderBytes, chars * sizeof(WCHAR));
  {
    std::ofstream out(setup.host_ini, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + kHeaderBytes + buffer_bytes),
              static_cast<std::streamsize>(size - kHeaderBytes - buffer_bytes));
  }

  const std::vector<std::u16string> paths = SplitImportSelection(buffer.data(), buffer.size(), terminated, selected,
                                                                 offset);
  for (const std::u16string& path : paths) {
    PresetNameFromFileName(path);
    JoinImportPath(setup.data_root, PresetNameFromFileName(path));
    // Only files of the machine root exist; the rest are skipped as
    // unreadable.
    if (import) ImportPresetFile(context, path.c_str());
  }

  // The list as the ini gives it: names, the duplicate search, the save
  // check and the edits the maintenance page makes.
  const std::vector<PresetEntry> entries = ListPresets(context);
  std::vector<std::u16string> names;
  for (const PresetEntry& entry : entries) names.push_back(entry.name);
  const int32_t count = GetPresetCount(context);
  const std::u16string typed = paths.empty() ? std::u16string() : PresetNameFromFileName(paths.front());
  FindRepeatedPresetName(names, -1, typed);
  FindRepeatedPresetName(names, count > 0 ? static_cast<int32_t>(offset % static_cast<uint32_t>(count)) : 0, typed);
  const int32_t found = FindPresetByName(context, typed.c_str(), static_cast<int32_t>(offset & 0xF));
  uint32_t writable = 0;
  for (int32_t n = 0; n < count; ++n) writable |= IsPresetWritable(context, n) != 0 ? 1u << n : 0u;
  int32_t target = 0;
  DecidePresetSave(118 + static_cast<int32_t>(offset % 18), found, count, writable, &target);
  WCHAR text[kScratchTextChars] = {};
  for (int32_t n = 0; n < kPresetMaxCount; ++n) {
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n, kPresetKindPath);
    ReadPresetKeyText(context, key, n % 3, text, kScratchTextChars);
  }
  if (count > 2) SwapPresetEntries(context, 1, count - 1);
  if (count > 1) RemovePresetEntry(context, static_cast<int32_t>(1 + offset % static_cast<uint32_t>(count - 1)));
  if (import) RemoveUserFiles(setup.data_root);
  return 0;
}
