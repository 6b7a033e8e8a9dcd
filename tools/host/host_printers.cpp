// Printer commands of the host: add-printer, add-connection,
// remove-printer, list, show. Adding, connecting and removing make the
// printer events the spooler makes in the printer's printer-interface DLL
// (host_driver_calls.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_dictionary.h"
#include "item_numbers.h"
#include "code64/common/core/model_database_keys.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/common/store/printer_data_store.h"
#include "host.h"
#include "host_driver_calls.h"
#include "host_remote.h"
#include "host_stored.h"
#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

// The largest installer ini add-printer places.
constexpr size_t kMaxInstallIniBytes = 1 << 20;
// The installer ini's name in the system directory.
constexpr char16_t kInstallIniName[] = u"TQDX.ini";

// An open printer handle, closed when it goes out of scope.
class Printer {
 public:
  Printer(const std::string& name, ACCESS_MASK access) {
    std::u16string wide = Wide(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(wide.data(), &handle_, &defaults)) {
      throw HostError(std::string("cannot open printer \"") + name + "\": " + ErrorText(GetLastError()));
    }
  }
  ~Printer() { ClosePrinter(handle_); }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Runs a spooler query with the two-call size pattern; the block is 8-byte
// aligned for the structures inside it.
template <typename Query>
std::vector<uint64_t> FetchBlock(const char* what, Query query) {
  DWORD needed = 0;
  if (query(nullptr, 0, &needed)) return {};
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    std::vector<uint64_t> block((needed + 7) / 8 + 1);
    if (query(reinterpret_cast<LPBYTE>(block.data()), static_cast<DWORD>(block.size() * 8), &needed)) return block;
  }
  throw HostError(std::string(what) + " failed: " + ErrorText(GetLastError()));
}

std::string Show(const char16_t* text) { return text == nullptr ? std::string() : Narrow(standin::WideView(text)); }

std::string AttributeText(DWORD attributes) {
  static constexpr std::pair<DWORD, const char*> kNames[] = {
      {PRINTER_ATTRIBUTE_QUEUED, "QUEUED"},
      {PRINTER_ATTRIBUTE_DIRECT, "DIRECT"},
      {PRINTER_ATTRIBUTE_DEFAULT, "DEFAULT"},
      {PRINTER_ATTRIBUTE_SHARED, "SHARED"},
      {PRINTER_ATTRIBUTE_NETWORK, "NETWORK"},
      {PRINTER_ATTRIBUTE_HIDDEN, "HIDDEN"},
      {PRINTER_ATTRIBUTE_LOCAL, "LOCAL"},
      {PRINTER_ATTRIBUTE_ENABLE_DEVQ, "ENABLE_DEVQ"},
      {PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS, "KEEPPRINTEDJOBS"},
      {PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, "DO_COMPLETE_FIRST"},
      {PRINTER_ATTRIBUTE_WORK_OFFLINE, "WORK_OFFLINE"},
      {PRINTER_ATTRIBUTE_ENABLE_BIDI, "ENABLE_BIDI"},
      {PRINTER_ATTRIBUTE_RAW_ONLY, "RAW_ONLY"},
      {PRINTER_ATTRIBUTE_PUBLISHED, "PUBLISHED"},
  };
  std::string names;
  for (const auto& [bit, name] : kNames) {
    if (attributes & bit) names += names.empty() ? name : std::string(" ") + name;
  }
  return Hex32(attributes) + (names.empty() ? "" : std::string(" (") + names + ")");
}

void Line(const char* label, const std::string& value) { std::printf("  %-18s %s\n", label, value.c_str()); }

std::string Quoted(std::u16string_view text) { return ShownText(text); }

std::string DevmodeText(const DEVMODEW* devmode) {
  if (devmode == nullptr) return "none";
  std::u16string device(devmode->dmDeviceName, CCHDEVICENAME);
  device.resize(standin::WideLength(device.c_str()));
  char text[160];
  std::snprintf(text, sizeof text, "%u + %u bytes, dmSpecVersion 0x%04X, driver version 0x%04X, fields %s, device ",
                devmode->dmSize, devmode->dmDriverExtra, devmode->dmSpecVersion, devmode->dmDriverVersion,
                Hex32(devmode->dmFields).c_str());
  return text + Quoted(device);
}

void ShowPrinter(HANDLE printer) {
  auto block = FetchBlock("GetPrinterW", [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  });
  if (block.empty()) throw HostError("GetPrinterW returned no block");
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  std::printf("Printer %s\n", Quoted(standin::WideView(info->pPrinterName)).c_str());
  Line("Server:", info->pServerName == nullptr ? "(local)" : Show(info->pServerName));
  Line("Share name:", Show(info->pShareName));
  Line("Port:", Show(info->pPortName));
  Line("Driver:", Show(info->pDriverName));
  Line("Comment:", Show(info->pComment));
  Line("Location:", Show(info->pLocation));
  Line("Separator file:", Show(info->pSepFile));
  Line("Print processor:", Show(info->pPrintProcessor));
  Line("Data type:", Show(info->pDatatype));
  Line("Parameters:", Show(info->pParameters));
  Line("Attributes:", AttributeText(info->Attributes));
  Line("Priority:", std::to_string(info->Priority));
  Line("Default priority:", std::to_string(info->DefaultPriority));
  Line("Start time:", std::to_string(info->StartTime));
  Line("Until time:", std::to_string(info->UntilTime));
  Line("Status:", Hex32(info->Status));
  Line("Jobs:", std::to_string(info->cJobs));
  Line("DEVMODE:", DevmodeText(info->pDevMode));
}

void ShowDriver(HANDLE printer) {
  auto block = FetchBlock("GetPrinterDriverW", [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(printer, nullptr, 3, buffer, size, needed);
  });
  if (block.empty()) throw HostError("GetPrinterDriverW returned no block");
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  std::printf("Driver %s\n", Quoted(standin::WideView(info->pName)).c_str());
  Line("Version:", std::to_string(info->cVersion));
  Line("Environment:", Show(info->pEnvironment));
  Line("Driver file:", Show(info->pDriverPath));
  Line("Config file:", Show(info->pConfigFile));
  Line("Data file:", Show(info->pDataFile));
  Line("Help file:", Show(info->pHelpFile));
  const char* label = "Dependent files:";
  int count = 0;
  for (const char16_t* item = info->pDependentFiles; item != nullptr && *item != 0;
       item += standin::WideLength(item) + 1) {
    Line(label, Show(item));
    label = "";
    ++count;
  }
  if (count == 0) Line(label, "(none)");
  Line("Monitor:", Show(info->pMonitorName));
  Line("Default data type:", Show(info->pDefaultDataType));
}

void ShowPrinterData(HANDLE printer) {
  const std::vector<PrinterDataEntry> values = ReadPrinterData(printer);
  std::printf("Printer data (%zu values)\n", values.size());
  size_t width = 0;
  for (const auto& value : values) width = std::max(width, Narrow(value.name).size());
  width = std::min<size_t>(width, 40);
  for (const auto& value : values) {
    std::string name = Narrow(value.name);
    std::string type = RegistryTypeName(value.type);
    std::printf("  %-*s  %-12s %s\n", static_cast<int>(width), name.c_str(), type.c_str(),
                PrinterDataReadable(value.type, value.data, 4).c_str());
  }
}

// The printer's section of the data root's settings ini, where the driver
// keeps what it stored for the printer (install stamps, default setting
// file, preset and quality lists, ...), read through the profile functions
// as the driver reads it.
void ShowSettingsIni(HANDLE printer) {
  auto block = FetchBlock("GetPrinterW", [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  });
  if (block.empty()) throw HostError("GetPrinterW returned no block");
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  std::u16string section(standin::WideView(info->pPrinterName));
  SanitizeSectionName(section.data());
  WCHAR ini[MAX_PATH] = {};
  if (!BuildSettingsIniPath(ini, MAX_PATH, 0, printer) || ini[0] == 0) {
    std::printf("Settings ini: its path cannot be built\n");
    return;
  }
  const std::string shown = Narrow(standin::WideView(ini));
  if (GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES) {
    std::printf("Settings ini %s: not written\n", shown.c_str());
    return;
  }
  const std::vector<std::u16string> lines = ProfileSectionLines(section, ini);
  std::printf("Settings ini %s, section %s (%zu keys)\n", shown.c_str(), Quoted(section).c_str(), lines.size());
  for (const auto& line : lines) {
    std::string out;
    for (char c : Narrow(line)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    std::printf("  %s\n", out.c_str());
  }
}

// ---------------------------------------------------------------- stored lists of the feature pages

// Most entries each list below shows, as the driver follows them: 256
// stamps and quality sets, 16 colour profiles (the identifiers that show
// them), the substitution pairs a signed 16-bit count holds.
constexpr int kStoredListShown = 256;
constexpr int kProfilesShown = 16;
constexpr int kFontPairsShown = 32767;
// Characters of a stored text read (the driver's own lists read at most
// 259; the longest item text is 520).
constexpr DWORD kStoredTextChars = 1025;
// Bytes of a name of a substitution pair: 32 wide characters.
constexpr DWORD kFontNameBytes = 64;

// The settings ini the driver keeps the printer's stored lists in, with
// the printer's section name; false (and a line saying so under `title`)
// when the ini was never written.
bool FindSettingsIni(HANDLE printer, const char* title, std::u16string* section, WCHAR (&ini)[MAX_PATH]) {
  auto block = FetchBlock("GetPrinterW", [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  });
  if (block.empty()) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  section->assign(standin::WideView(info->pPrinterName));
  SanitizeSectionName(section->data());
  if (!BuildSettingsIniPath(ini, MAX_PATH, 0, printer) || GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES) {
    std::printf("%s: none (no settings ini)\n", title);
    return false;
  }
  return true;
}

std::u16string IniText(const std::u16string& section, const std::u16string& key, const WCHAR* ini) {
  std::vector<WCHAR> text(kStoredTextChars, 0);
  GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", text.data(), kStoredTextChars, ini);
  return std::u16string(standin::WideView(text.data()));
}

// A number of the ini as the driver reads it: the default when the key is
// missing, a text without digits 0.
int IniNumber(const std::u16string& section, const char16_t* key, int default_value, const WCHAR* ini) {
  return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key, default_value, ini));
}

std::u16string Numbered(const char* prefix, int number, const std::u16string& suffix = {}) {
  return Wide(prefix + std::to_string(number)) + suffix;
}

// The language sections of the settings ini: its sections named by a
// two-letter language code, where the stamps of each
// UI language are counted.
std::vector<std::u16string> LanguageSections(const WCHAR* ini, const std::u16string& printer_section) {
  auto is_letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  std::vector<std::u16string> sections;
  for (const std::u16string& name : ProfileSectionNames(ini)) {
    if (name.size() == 2 && is_letter(name[0]) && is_letter(name[1]) && name != printer_section) {
      sections.push_back(name);
    }
  }
  return sections;
}

// The printer's presets as the preset pages list them: "Count" and, for
// each index below it (at most 16), the name, the comment and the setting
// file of its "PresetList%d" keys in the printer's section of the settings
// ini.
void ShowPresets(HANDLE printer) {
  std::u16string section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Presets", &section, ini)) return;
  const int count = std::clamp(IniNumber(section, u"Count", 0, ini), 0, 16);
  std::printf("Presets (%d)\n", count);
  for (int i = 0; i < count; ++i) {
    const std::u16string key = Numbered("PresetList", i);
    std::printf("  %2d  %s  comment %s  file %s\n", i, Quoted(IniText(section, key + u"Name", ini)).c_str(),
                Quoted(IniText(section, key + u"Comment", ini)).c_str(), Quoted(IniText(section, key, ini)).c_str());
  }
}

// " (NAME)" with the enumerated name of a stored value of the item, through
// the item's value map; empty when the item names no such value.
std::string StoredValueName(ItemNumber item, int32_t stored) {
  const ItemDescriptor* descriptor = FindItem(nullptr, item);
  const ValueMapRow* row = descriptor != nullptr && descriptor->side != nullptr ? descriptor->side->value_map : nullptr;
  for (; row != nullptr && row->ui != 0; ++row) {
    if (row->stored != stored) continue;
    const EnumNameRow* name = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(row->ui));
    return name != nullptr && name->name != nullptr ? std::string(" (") + name->name + ")" : std::string();
  }
  return {};
}

// The administrator locks of the printer as its printer data holds them:
// each lock that is on, with the value it holds the setting to. A lock's
// on/off bit lives in the lock word the driver writes ("tdmLock000InfoBit",
// "tdmLock001InfoBit"); the older value of the lock's own name counts only
// while that word is missing, as when the driver reads them.
void ShowLocks(HANDLE printer) {
  struct LockShown {
    ItemNumber bit;         // the lock's on/off bit
    const char16_t* flag;   // the older on/off value of its own
    const char* what;
    const char16_t* data;   // the locked value; null when the lock has none of its own
    ItemNumber item;        // the setting the value belongs to
  };
  static constexpr LockShown kLocks[] = {
      {items::tdmLock000InfoBitDefault, u"LockDefault", "document default", nullptr, 0},
      {items::tdmLock000InfoBitTray, u"LockSourceTray", "paper source", u"LockTrayData", items::dmDefaultSource},
      {items::tdmLock000InfoBitMedia, u"LockMediaType", "media type", u"LockMediaData", items::tdmMediaType},
      {items::tdmLock000InfoBitNupKind, u"LockNup", "N-up", u"LockNUPTypeData", items::tdmNUPType},
      {items::tdmLock000InfoBitDuplex, u"LockDuplex", "duplex", u"LockDuplexTypeData", items::tdmDuplexType},
      {items::tdmLock000InfoBitPrintType, u"LockPrintType", "print type", u"LockPrnMethodData", items::tdmPrnMethod},
      {items::tdmLock000InfoBitResolution, u"LockResolution", "resolution", u"LockResolutionBoth",
       items::tdmLockDstResolutionBoth},
      {items::tdmLock001InfoBitColor, u"LockColor", "colour", u"LockColorData", items::dmColor},
  };
  auto read = [&](const char16_t* name, uint8_t* bytes, DWORD size) -> DWORD {
    DWORD type = 0;
    DWORD needed = 0;
    std::memset(bytes, 0, size);
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, bytes, size, &needed) != ERROR_SUCCESS) return 0;
    return needed;
  };
  std::vector<std::string> lines;
  // Whether the lock is on: its bit in the lock word, else its older value.
  auto is_on = [&](const LockShown& lock) {
    uint8_t flag[8];
    const PrinterDataValue* word = FindStoredValueOfItem(lock.bit);
    const ItemDescriptor* bit = FindItem(nullptr, lock.bit);
    if (word != nullptr && bit != nullptr && IsBitType(TypeCodeOf(bit->size_type))) {
      const DWORD size = read(word->name, flag, sizeof(flag));
      const uint32_t index = TypeCodeOf(bit->size_type) - kTypeFirstBit;
      if (size > 0) return index / 8 < size && index / 8 < sizeof(flag) && (flag[index / 8] >> (index % 8) & 1) != 0;
    }
    const DWORD flag_size = read(lock.flag, flag, sizeof(flag));
    bool on = false;
    for (DWORD i = 0; i < flag_size && i < sizeof(flag); ++i) on = on || flag[i] != 0;
    return on;
  };
  for (const LockShown& lock : kLocks) {
    if (!is_on(lock)) continue;
    std::string line = std::string("  ") + lock.what + " locked";
    uint8_t value[4];
    if (lock.data != nullptr && read(lock.data, value, sizeof(value)) > 0) {
      const int32_t stored = static_cast<int32_t>(value[0] | value[1] << 8 | value[2] << 16 |
                                                  static_cast<uint32_t>(value[3]) << 24);
      line += " to " + std::to_string(stored) + StoredValueName(lock.item, stored);
    }
    lines.push_back(line);
  }
  if (lines.empty()) {
    std::printf("Administrator locks: none\n");
    return;
  }
  std::printf("Administrator locks (%zu)\n", lines.size());
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// The stamps of the stamp list on the Edit page, per UI language: "StampCount"
// of the language section and, for each stamp, its section "Stamp" n + the
// language code with the stamp's kind, its name (the text stamp's or the
// image's) and its text or image file.
void ShowStamps(HANDLE printer) {
  std::u16string printer_section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Stamps", &printer_section, ini)) return;
  bool any = false;
  for (const std::u16string& language : LanguageSections(ini, printer_section)) {
    const int count = std::clamp(IniNumber(language, u"StampCount", 0, ini), 0, kStoredListShown);
    if (count == 0) continue;
    any = true;
    std::printf("Stamps (%d, language %s)\n", count, Quoted(language).c_str());
    for (int i = 0; i < count; ++i) {
      const std::u16string section = Numbered("Stamp", i, language);
      const int kind = IniNumber(section, u"tdmWmKind", 0, ini);
      switch (kind) {
        case 1:
          std::printf("  %2d  %s  text stamp  text %s\n", i, Quoted(IniText(section, u"wdmWmCharName", ini)).c_str(),
                      Quoted(IniText(section, u"wdmWmChar", ini)).c_str());
          break;
        case 2:
        case 3:
          std::printf("  %2d  %s  %s  file %s\n", i, Quoted(IniText(section, u"wdmWmImageName", ini)).c_str(),
                      kind == 2 ? "image stamp" : "overlay", Quoted(IniText(section, u"wdmWmImage", ini)).c_str());
          break;
        default:
          // A stamp of another kind (or none) has no name the list shows.
          std::printf("  %2d  kind %d, not listed\n", i, kind);
          break;
      }
    }
  }
  if (!any) std::printf("Stamps: none\n");
}

// The TrueType substitution table in printer data: "FontTableNum" (a signed
// 16-bit count) and the names of each pair, "TTFontTable" n and
// "DevFontTable" n (n from 1), 32 wide characters each, as the driver
// loads the table. A pair that cannot be read ends the list, as it makes
// the driver refuse the whole table.
void ShowFontSubstitution(HANDLE printer) {
  auto read = [&](const std::u16string& name, uint8_t* bytes, DWORD size) -> DWORD {
    DWORD type = 0;
    DWORD needed = 0;
    std::memset(bytes, 0, size);
    std::u16string value = name;
    if (GetPrinterDataW(printer, value.data(), &type, bytes, size, &needed) != ERROR_SUCCESS) return 0;
    return std::min(needed, size);
  };
  uint8_t count_bytes[2];
  if (read(u"FontTableNum", count_bytes, sizeof(count_bytes)) == 0) {
    std::printf("TrueType substitution: none (no table)\n");
    return;
  }
  const int count = static_cast<int16_t>(count_bytes[0] | count_bytes[1] << 8);
  if (count <= 0) {
    std::printf("TrueType substitution: %s\n", count == 0 ? "none" : "none (a negative count)");
    return;
  }
  auto name_of = [](const uint8_t* bytes, DWORD size) {
    std::u16string name;
    for (DWORD i = 0; i + 1 < size; i += 2) {
      const auto c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      if (c == 0) break;
      name.push_back(c);
    }
    return name;
  };
  std::printf("TrueType substitution pairs (%d)\n", count);
  for (int i = 1; i <= std::min(count, kFontPairsShown); ++i) {
    uint8_t face[kFontNameBytes];
    uint8_t device[kFontNameBytes];
    const DWORD face_size = read(Numbered("TTFontTable", i), face, sizeof(face));
    const DWORD device_size = read(Numbered("DevFontTable", i), device, sizeof(device));
    if (face_size == 0 || device_size == 0) {
      std::printf("  %2d  cannot be read\n", i);
      return;
    }
    std::printf("  %2d  %s > %s\n", i, Quoted(name_of(face, face_size)).c_str(),
                Quoted(name_of(device, device_size)).c_str());
  }
}

// The ten custom paper sizes of the custom-size registration, per UI
// language: each section "FreeSize" n + the language code (n 0-9) the
// driver saved, with the size's name, its width and length (stored in
// 1/1200 inch, shown in millimetres too), tray and orientation.
void ShowCustomSizes(HANDLE printer) {
  std::u16string printer_section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Custom paper sizes", &printer_section, ini)) return;
  const std::vector<std::u16string> sections = ProfileSectionNames(ini);
  bool any = false;
  for (const std::u16string& language : LanguageSections(ini, printer_section)) {
    std::vector<int> slots;
    for (int n = 0; n < kCustomSizeSlotCount; ++n) {
      const std::u16string section = Numbered("FreeSize", n, language);
      if (std::find(sections.begin(), sections.end(), section) != sections.end()) slots.push_back(n);
    }
    if (slots.empty()) continue;
    any = true;
    std::printf("Custom paper sizes (%zu, language %s)\n", slots.size(), Quoted(language).c_str());
    for (int n : slots) {
      const std::u16string section = Numbered("FreeSize", n, language);
      const int width = IniNumber(section, u"wdmFreeSizeWidth", 0, ini);
      const int length = IniNumber(section, u"wdmFreeSizeLength", 0, ini);
      const int tray = IniNumber(section, u"wdmFreeSizeTray", 0, ini);
      const int orientation = IniNumber(section, u"wdmFreeSizeOrient", 0, ini);
      // 1/1200 inch in millimetres, to a tenth.
      auto millimetres = [](int value) { return static_cast<double>(value) * 25.4 / 1200.0; };
      const std::string turned = orientation == 1   ? "portrait"
                                 : orientation == 2 ? "landscape"
                                                    : "orientation " + std::to_string(orientation);
      std::printf("  %2d  %s  %.1f x %.1f mm (%d x %d in 1/1200 inch)  tray %d%s  %s\n", n,
                  Quoted(IniText(section, u"wdmFreeSizeName", ini)).c_str(), millimetres(width), millimetres(length),
                  width, length, tray, StoredValueName(items::wdmFreeSizeTray, tray).c_str(), turned.c_str());
    }
  }
  if (!any) std::printf("Custom paper sizes: none\n");
}

// The chapter list of the printer's section of the settings ini as the
// driver loads it: "wdmChapterNum" records within "ChapterMax" (0-511),
// each with its page ("wdmChapterPage" n, n from 1; the range text
// "wdmChapterPageRange" n for a range), kind, tray and print setting. A
// record out of range or not after the one before it ends the list, as it
// ends the driver's.
void ShowChapters(HANDLE printer) {
  std::u16string section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Chapters", &section, ini)) return;
  const int most = std::clamp(IniNumber(section, u"ChapterMax", 0, ini), 0, kChapterMaxLimit);
  const int count = std::clamp(IniNumber(section, u"wdmChapterNum", 0, ini), 0, most);
  std::vector<std::string> lines;
  std::string ended;
  int previous = 0;
  for (int n = 1; n <= count; ++n) {
    const int page = IniNumber(section, Numbered("wdmChapterPage", n).c_str(), 0, ini);
    const int kind = IniNumber(section, Numbered("wdmChapterKind", n).c_str(), 0, ini);
    const int tray = IniNumber(section, Numbered("wdmChapterTray", n).c_str(), 0, ini);
    const int print = IniNumber(section, Numbered("wdmChapterPrint", n).c_str(), 0, ini);
    if (page < 1 || page > kChapterPageMax || page <= previous || kind < 0 || kind > kChapterKindRange ||
        print < 0 || print > 2 || tray < INT16_MIN || tray > INT16_MAX) {
      ended = "  record " + std::to_string(n) + " cannot be read: the list ends before it";
      break;
    }
    previous = page;
    const std::string pages = kind == kChapterKindRange
                                  ? "pages " + Quoted(IniText(section, Numbered("wdmChapterPageRange", n), ini))
                                  : "page " + std::to_string(page);
    char line[160];
    std::snprintf(line, sizeof line, "  %2d  %s  kind %d  tray %d%s  print %d", n, pages.c_str(), kind, tray,
                  StoredValueName(items::wdmChapterTray, tray).c_str(), print);
    lines.push_back(line);
  }
  if (lines.empty()) {
    std::printf("Chapters: none (at most %d)\n", most);
  } else {
    std::printf("Chapters (%zu of at most %d)\n", lines.size(), most);
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (!ended.empty()) std::printf("%s\n", ended.c_str());
}

// The printer's colour profiles of the colour-matching list, per UI
// language: "CmmCount", "CmmMax" and "CmmDefault" of the printer's list
// section "<printer>.ColorMatching" + language code, taken as the driver
// takes them (at most 16, the count and the model's profiles at most the
// maximum), and each profile's name and file from its section
// "<printer>.ColorMatching" n + the language code.
void ShowColorProfiles(HANDLE printer) {
  std::u16string printer_section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Colour profiles", &printer_section, ini)) return;
  const std::u16string prefix = printer_section + u".ColorMatching";
  auto is_letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  bool any = false;
  for (const std::u16string& name : ProfileSectionNames(ini)) {
    if (name.size() != prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0 ||
        !is_letter(name[prefix.size()]) || !is_letter(name[prefix.size() + 1])) {
      continue;
    }
    const std::u16string language = name.substr(prefix.size());
    const int most = std::clamp(IniNumber(name, u"CmmMax", kProfilesShown, ini), 0, kProfilesShown);
    const int count = std::clamp(IniNumber(name, u"CmmCount", 0, ini), 0, most);
    if (count == 0) continue;
    any = true;
    const int model = std::clamp(IniNumber(name, u"CmmDefault", 4, ini), 0, most);
    std::printf("Colour profiles (%d of at most %d, the first %d the model's, language %s)\n", count, most, model,
                Quoted(language).c_str());
    for (int i = 0; i < count; ++i) {
      const std::u16string section = prefix + Numbered("", i, language);
      std::printf("  %2d  %s  file %s\n", i, Quoted(IniText(section, u"tdmColorMatchingMode", ini)).c_str(),
                  Quoted(IniText(section, u"wdmColorProfilePath", ini)).c_str());
    }
  }
  if (!any) std::printf("Colour profiles: none\n");
}

// The user quality sets of the print-quality page: "QualityCount" of the
// printer's section and, for each set, the name ("QualityList" n "Name")
// and the setting file ("QualityList" n) the set is saved to.
void ShowQualitySets(HANDLE printer) {
  std::u16string section;
  WCHAR ini[MAX_PATH] = {};
  if (!FindSettingsIni(printer, "Quality sets", &section, ini)) return;
  const int count = std::clamp(IniNumber(section, u"QualityCount", 0, ini), 0, kStoredListShown);
  if (count == 0) {
    std::printf("Quality sets: none\n");
    return;
  }
  std::printf("Quality sets (%d)\n", count);
  for (int i = 0; i < count; ++i) {
    std::printf("  %2d  %s  file %s\n", i, Quoted(IniText(section, Numbered("QualityList", i, u"Name"), ini)).c_str(),
                Quoted(IniText(section, Numbered("QualityList", i), ini)).c_str());
  }
}

// The model's sections of the model database "ovrdb.ini" in the system
// directory, under the keys the driver data ini gives the printer's model
// (its "Models1", "Models2", ... list, else its "Models" key), as the
// driver registered them when it initialised the printer.
void ShowModelDatabase(HANDLE printer) {
  WCHAR data_ini[MAX_PATH] = {};
  WCHAR model[MAX_PATH] = {};
  WCHAR database[MAX_PATH] = {};
  if (!CopyDriverDataFilePath(printer, data_ini, MAX_PATH) || !CopyModelName(printer, model, MAX_PATH) ||
      BuildSystemDirPath(database, MAX_PATH, kModelDatabaseFileName)[0] == 0) {
    std::printf("Model database: its paths cannot be built\n");
    return;
  }
  std::vector<std::u16string> keys;
  WCHAR key[MAX_PATH] = {};
  for (int list = 1; list <= kMaxModelKeyLists && ReadModelDatabaseKey(data_ini, model, list, key, MAX_PATH) != 0;
       ++list) {
    keys.emplace_back(key);
  }
  if (keys.empty() && ReadModelDatabaseKey(data_ini, model, 0, key, MAX_PATH) != 0) keys.emplace_back(key);
  const std::string shown = Narrow(standin::WideView(database));
  if (keys.empty()) {
    std::printf("Model database %s: no key for the model in %s\n", shown.c_str(),
                Narrow(standin::WideView(data_ini)).c_str());
    return;
  }
  for (const std::u16string& section : keys) {
    std::u16string text(4096, u'\0');
    const DWORD length =
        GetPrivateProfileSectionW(section.c_str(), text.data(), static_cast<DWORD>(text.size()), database);
    text.resize(length);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find(u'\0', pos);
      if (end == std::u16string::npos) end = text.size();
      if (end > pos) lines.push_back(Narrow(std::u16string_view(text).substr(pos, end - pos)));
      pos = end + 1;
    }
    std::printf("Model database %s, section %s (%zu keys)\n", shown.c_str(), Quoted(section).c_str(), lines.size());
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  }
}

// The plug-ins listed for the printer's driver directory (registry, then
// "TQDXPLUG.ini"), by category, as the driver reads them, and the plug-in
// ids the printer enables in its printer data.
void ShowPlugins(HANDLE printer) {
  // The list's texts are in the ANSI code page.
  auto shown = [](const char* text) {
    if (text == nullptr) return std::string("(none)");
    WCHAR wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH - 1);
    return Narrow(standin::WideView(wide));
  };
  WCHAR directory[MAX_PATH] = {};
  std::string ansi;
  if (GetDriverDirectoryForPrinter(printer, directory, MAX_PATH)) {
    ansi = Narrow(standin::WideView(directory));
    if (!ansi.empty() && ansi.back() == '\\') ansi.pop_back();
  }
  std::printf("Plug-ins (the registry, then %s\\%s)\n", ansi.c_str(), kPluginListFileName);
  for (const char* category : {kWatermarkPluginCategory, kUiControlPluginCategory, kOutputFilterPluginCategory}) {
    PluginList* list = ansi.empty() ? nullptr : ReadPluginList(category, ansi.c_str());
    if (list == nullptr) {
      std::printf("  %-12s (none)\n", category);
      continue;
    }
    for (uint32_t i = 0; i < list->count; ++i) {
      const PluginEntry* entry = list->entries[i];
      std::printf("  %-12s %s  name %s  path %s  ForceRAW %u  PerPrinter %u\n", category, shown(entry->id).c_str(),
                  entry->name != nullptr ? Quoted(Wide(shown(entry->name))).c_str() : "(none)",
                  shown(entry->install_path).c_str(), entry->force_raw, entry->per_printer);
    }
    FreePluginList(list);
  }
  DWORD count = 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"PluginIDCount"), &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof(count), &needed) != ERROR_SUCCESS) {
    count = 0;
  }
  std::string enabled;
  for (DWORD n = 0; n < std::min<DWORD>(count, kMaxPluginIds); ++n) {
    const std::u16string name = u"PluginID" + Wide(std::to_string(n));
    WCHAR id[131] = {};
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(name.c_str()), &type, reinterpret_cast<LPBYTE>(id),
                        sizeof(id) - sizeof(WCHAR), &needed) != ERROR_SUCCESS) {
      break;
    }
    enabled += (enabled.empty() ? "" : ", ") + Narrow(standin::WideView(id));
  }
  std::printf("  Enabled for the printer: %s\n", enabled.empty() ? "(none)" : enabled.c_str());
}

// The system directory's installer ini as a Windows path and a host path.
std::pair<std::u16string, std::string> InstallIniPaths() {
  WCHAR system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw HostError("cannot find the system directory");
  const std::u16string windows = std::u16string(standin::WideView(system)) + u"\\" + kInstallIniName;
  std::string host;
  DWORD error = 0;
  if (!standin::MapWindowsPath(windows, host, &error)) {
    throw HostError("cannot map " + Narrow(windows) + ": " + ErrorText(error));
  }
  return {windows, host};
}

// A section of an installer's ini with its lines.
struct InstallerSection {
  std::u16string name;
  std::vector<std::u16string> lines;
};

// The sections of an installer's ini, read as the driver reads an ini:
// through the profile functions, on a copy in the machine's temporary
// folder, so that the file counts in whichever encoding the driver takes.
// HostError when the file cannot be read or is too large.
std::vector<InstallerSection> ReadInstallerIni(const std::string& file) {
  std::string bytes;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) || !standin::ReadWholeFile(file, bytes)) {
    throw HostError("cannot read the installer ini " + file);
  }
  if (bytes.size() > kMaxInstallIniBytes) {
    throw HostError("the installer ini " + file + " is larger than " + std::to_string(kMaxInstallIniBytes) +
                    " bytes");
  }
  WCHAR temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH) throw HostError("cannot find the machine's temporary folder");
  CreateDirectoryW(temp, nullptr);
  const std::u16string copy = std::u16string(standin::WideView(temp)) + u"tqdxhost-install-" +
                              Wide(std::to_string(GetCurrentProcessId())) + u".ini";
  std::string host;
  DWORD map_error = 0;
  if (!standin::MapWindowsPath(copy, host, &map_error) || !standin::WriteFileAtomically(host, bytes.data(), bytes.size())) {
    throw HostError("cannot copy the installer ini " + file + " into " + Narrow(copy));
  }
  std::vector<InstallerSection> sections;
  for (std::u16string& name : ProfileSectionNames(copy.c_str())) {
    std::vector<std::u16string> lines = ProfileSectionLines(name, copy.c_str());
    sections.push_back(InstallerSection{std::move(name), std::move(lines)});
  }
  DeleteFileW(copy.c_str());
  return sections;
}

// Merges an installer's sections into the system directory's "TQDX.ini",
// which the driver reads when it initialises a printer: each section the
// file names replaces the section of that name, the other printers'
// sections stay as they are.
void MergeInstallIni(const std::string& file, const std::vector<InstallerSection>& sections,
                     const std::string& printer_name) {
  const auto [windows, host] = InstallIniPaths();
  std::string names;
  bool has_printer = false;
  for (const InstallerSection& section : sections) {
    std::u16string list;
    for (const std::u16string& line : section.lines) list += line + u'\0';
    list += u'\0';
    if (!WritePrivateProfileSectionW(section.name.c_str(), list.c_str(), windows.c_str())) {
      throw HostError("cannot write the section " + Quoted(section.name) + " into " + Narrow(windows) + ": " +
                      ErrorText(GetLastError()));
    }
    names += (names.empty() ? "" : ", ") + Quoted(section.name);
    if (standin::EqualsNoCase(section.name, Wide(printer_name)) && !section.lines.empty()) has_printer = true;
  }
  std::printf("installer ini %s merged into %s (%s)\n", file.c_str(), Narrow(windows).c_str(),
              names.empty() ? "no sections" : ((sections.size() == 1 ? "section " : "sections ") + names).c_str());
  if (!has_printer) std::printf("note: the installer ini has no keys for \"%s\"\n", printer_name.c_str());
}

// Whether a name is a print server's printer, "\\SERVER\QUEUE".
bool IsServerPrinterName(const std::string& name) { return name.size() > 2 && name[0] == '\\' && name[1] == '\\'; }

}  // namespace

int RunAddPrinter(const std::vector<std::string>& words) {
  Arguments args(words, {"port", "driver", "data", "install-ini"});
  if (args.positional().size() != 1) {
    throw HostError("usage: add-printer NAME [--port PORT] [--driver NAME] [--install-ini FILE]");
  }
  standin::EnsureMachineLayout();
  const std::string name = args.positional()[0];
  const std::string install_ini = args.Option("install-ini", "");
  const std::string port = args.Option("port", "LPT1:");
  std::string driver = args.Option("driver", "");
  if (driver.empty()) driver = PackageDriverName(DataFolder(args));

  std::u16string wide_name = Wide(name);
  std::u16string wide_port = Wide(port);
  std::u16string wide_driver = Wide(driver);
  std::u16string processor = u"winprint";
  std::u16string datatype = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = wide_name.data();
  info.pPortName = wide_port.data();
  info.pDriverName = wide_driver.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  info.Priority = 1;
  info.DefaultPriority = 1;
  // The installer ini is read before anything changes and merged only
  // once the printer is added: an add that fails (a printer of that name,
  // an unknown driver) leaves the system's installer ini, with the
  // sections other printers still wait for, as it was.
  std::vector<InstallerSection> install_sections;
  if (!install_ini.empty()) install_sections = ReadInstallerIni(install_ini);
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (added == nullptr)
    throw HostError(std::string("cannot add printer \"") + name + "\": " + ErrorText(GetLastError()));
  std::unique_ptr<void, BOOL (*)(HANDLE)> printer(added, ClosePrinter);
  std::printf("printer \"%s\" added on driver \"%s\", port %s\n", name.c_str(), driver.c_str(), port.c_str());
  if (!install_ini.empty()) {
    try {
      MergeInstallIni(install_ini, install_sections, name);
    } catch (const HostError& error) {
      // Without its installer ini the printer would be set up otherwise
      // than asked: it goes again.
      DeletePrinter(printer.get());
      throw HostError(std::string(error.what()) + "; printer \"" + name + "\" removed again");
    }
  }

  // The spooler has the driver initialise the new printer, then asks it for
  // its default DEVMODE, which becomes the printer's.
  std::unique_ptr<PrinterInterfaceDll> dll;
  try {
    dll = std::make_unique<PrinterInterfaceDll>(printer.get(), name);
  } catch (const HostError& error) {
    throw HostError(std::string("printer \"") + name + "\" is added but not initialised: " + error.what());
  }
  RunPrinterEvent(*dll, wide_name, PRINTER_EVENT_INITIALIZE);
  StoreDriverDefaultDevmode(*dll, printer.get(), wide_name);
  return 0;
}

int RunAddConnection(const std::vector<std::string>& words) {
  Arguments args(words, {});
  if (args.positional().size() != 1 || !IsServerPrinterName(args.positional()[0])) {
    throw HostError("usage: add-connection \\\\SERVER\\QUEUE");
  }
  standin::EnsureMachineLayout();
  const std::string name = args.positional()[0];
  std::u16string wide_name = Wide(name);
  if (!AddPrinterConnectionW(wide_name.data())) {
    throw HostError("cannot add the connection \"" + name + "\": " + ErrorText(GetLastError()));
  }
  std::printf("connection \"%s\" added\n", name.c_str());
  Printer printer(name, PRINTER_ACCESS_USE);
  std::unique_ptr<PrinterInterfaceDll> dll;
  try {
    dll = std::make_unique<PrinterInterfaceDll>(printer.get(), name);
  } catch (const HostError& error) {
    throw HostError(std::string("connection \"") + name + "\" is added but not announced to its driver: " +
                    error.what());
  }
  RunPrinterEvent(*dll, wide_name, PRINTER_EVENT_ADD_CONNECTION);
  return 0;
}

int RunRemovePrinter(const std::vector<std::string>& words) {
  Arguments args(words, {});
  if (args.positional().size() != 1) throw HostError("usage: remove-printer NAME");
  const std::string name = args.positional()[0];
  const std::u16string wide_name = Wide(name);
  // The driver hears of the removal first; a driver that cannot be reached
  // does not keep a printer from going.
  auto tell_driver = [&](HANDLE printer, int event) {
    try {
      PrinterInterfaceDll dll(printer, name);
      RunPrinterEvent(dll, wide_name, event);
    } catch (const HostError& error) {
      std::printf("note: %s not sent: %s\n", PrinterEventName(event).c_str(), error.what());
    }
  };
  if (IsServerPrinterName(name)) {
    std::u16string connection = wide_name;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    const bool opened = OpenPrinterW(connection.data(), &printer, &use) != FALSE;
    const DWORD open_error = GetLastError();
    if (opened) {
      tell_driver(printer, PRINTER_EVENT_DELETE_CONNECTION);
      ClosePrinter(printer);
    }
    if (!DeletePrinterConnectionW(connection.data())) {
      throw HostError("cannot remove the connection \"" + name + "\": " + ErrorText(GetLastError()));
    }
    // A connection whose printer is gone on the server has no driver to
    // tell.
    if (!opened) {
      std::printf("note: %s not sent: the connection's printer cannot be opened: %s\n",
                  PrinterEventName(PRINTER_EVENT_DELETE_CONNECTION).c_str(), ErrorText(open_error).c_str());
    }
    std::printf("connection \"%s\" removed\n", name.c_str());
    return 0;
  }
  Printer printer(name, PRINTER_ALL_ACCESS);
  tell_driver(printer.get(), PRINTER_EVENT_DELETE);
  if (!DeletePrinter(printer.get())) {
    throw HostError(std::string("cannot delete printer \"") + name + "\": " + ErrorText(GetLastError()));
  }
  std::printf("printer \"%s\" removed\n", name.c_str());
  return 0;
}

int RunList(const std::vector<std::string>& words) {
  Arguments args(words, {});
  if (!args.positional().empty()) throw HostError("list takes no arguments");
  DWORD count = 0;
  auto block = FetchBlock("EnumPrintersW", [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer, size, needed, &count);
  });
  if (count == 0) {
    std::printf("no printers\n");
    return 0;
  }
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  size_t name_width = 7;
  size_t driver_width = 6;
  for (DWORD i = 0; i < count; ++i) {
    name_width = std::max(name_width, Show(printers[i].pPrinterName).size());
    driver_width = std::max(driver_width, Show(printers[i].pDriverName).size());
  }
  std::printf("%-*s  %-*s  %s\n", static_cast<int>(name_width), "Printer", static_cast<int>(driver_width), "Driver",
              "Port");
  for (DWORD i = 0; i < count; ++i) {
    std::printf("%-*s  %-*s  %s\n", static_cast<int>(name_width), Show(printers[i].pPrinterName).c_str(),
                static_cast<int>(driver_width), Show(printers[i].pDriverName).c_str(),
                Show(printers[i].pPortName).c_str());
  }
  return 0;
}

int RunShow(const std::vector<std::string>& words) {
  Arguments args(words, {});
  if (args.positional().size() != 1) throw HostError("usage: show NAME");
  Printer printer(args.positional()[0], PRINTER_ACCESS_USE);
  ShowPrinter(printer.get());
  ShowDriver(printer.get());
  ShowPrinterData(printer.get());
  ShowSettingsIni(printer.get());
  ShowPresets(printer.get());
  ShowLocks(printer.get());
  ShowStamps(printer.get());
  ShowFontSubstitution(printer.get());
  ShowColorProfiles(printer.get());
  ShowQualitySets(printer.get());
  ShowCustomSizes(printer.get());
  ShowChapters(printer.get());
  ShowRemoteConfigState(printer.get());
  ShowPlugins(printer.get());
  ShowModelDatabase(printer.get());
  return 0;
}

}  // namespace tqdx::host
