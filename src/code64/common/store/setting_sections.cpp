// Setting-file sections of the settings ini and the printer's first use:
// first-use preferences, the printer section's set-up keys, the stored
// lists' copy, repair and refresh, the default section, chapter limits and
// the default font name.
#include "code64/common/store/setting_sections.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"

namespace {

constexpr char16_t kMissing[] = u"\x01";  // a default no ini value can hold
// Returned when "TqdxInstDone" is missing. ReadFirstUsePreferences accepts the value 0 alone, so a
// missing key is refused in the same way as a stored 1.
constexpr INT kInstDoneAbsent = 0x7FFF;
constexpr DWORD kValueChars = 4096;
// The five item numbers run on from wdmFreeSizeName, so entry n of a custom size is
// wdmFreeSizeName + n and entry 0 is the name.
constexpr int kCustomSizeEntryItems = 5;
constexpr int32_t kMaxStamps = kStoredListLimit;  // stamps 0 to 255; index 256 is the "no count" index
static_assert(kMaxStamps == kStampIndexNoCount);
// What a copy reads of its source ini: the language section, the custom
// sizes and stamps, the list sections and a few more fit many times over;
// sections and lines past these are ignored.
constexpr IniDocument::Bounds kCopiedIniBounds{4096, 1u << 18};
// Used for the extended field ranges of the default section; the TransferFields call beside each
// use takes the plain load or save flag.
constexpr uint32_t kPrinterWideLoad = kSettingPrinterWide | kSettingLoad;
constexpr uint32_t kPrinterWideSave = kSettingPrinterWide | kSettingSave;

// The entries of a stamp section.
constexpr ItemNumber kStampKeyItems[] = {117, 958, 959, 960, 961, 962, 963,  964,  965, 966, 967, 118, 968, 969,
                                         970, 971, 972, 973, 974, 975, 952, 953,  954,  955, 956, 1113, 1130};
static_assert(std::size(kStampKeyItems) == 27);

// The language-section keys that travel with the stored lists.
constexpr const char16_t* kLanguageListKeys[] = {u"QstVersion", u"bIsBIDISupportForTQDXModel",
                                                 u"bIsBIDISupportForTQDXFont", u"bIsBIDISupportForTQDX"};

// The printer-section keys that set-up fills, by kind.
struct SectionKeyRow {
  const char16_t* key;
  // Tells InitPrinterSectionKeys where the value comes from. Kind 0 is copied from the driver data
  // file and kind 2 is written as "1" or "0"; kinds 1, 3 and 4 take the caller's value.
  int kind;
};
// A key may stand in two rows, because a mode writes the rows of its own kind. "DefaultQst" has
// kinds 1 and 3 and "BatchInstQst" kinds 3 and 4, so kSectionKeysInstallQst sets both keys and
// kSectionKeysBatchQst sets just the second.
constexpr SectionKeyRow kSectionKeys[] = {
    {u"MergeKey", 0},
    {u"MergeSubKey", 0},
    {u"MergeFilePath", 0},
    {u"MergeFileName", 0},
    {u"DrvDefJobMergeFileName", 0},
    {u"DrvDefJobMergeFileExt", 0},
    {u"DrvDefJobMergePath", 0},
    {u"APIJobMergeFileName", 0},
    {u"APIJobMergePath", 0},
    {u"APIUseFlag", 0},
    {u"DriverJobMergeFileName", 0},
    {u"DriverJobMergePath", 0},
    {u"SAVEPrnMethod", 0},
    {u"SAVEACT_FILEMERGEPRINT", 0},
    {u"APIAPLName", 0},
    {u"APIAPLInfo", 0},
    {u"DefaultQst", 1},
    {u"PresetRefresh", 2},
    {u"DefaultQst", 3},
    {u"BatchInstQst", 3},
    {u"BatchInstQst", 4},
    {u"DrvDefPreviewPath", 0},
};
static_assert(std::size(kSectionKeys) == 22);

// Keys of the first-use preferences file.
constexpr char16_t kInstDoneKey[] = u"TqdxInstDone";
constexpr const char16_t* kLanguageKey = kFirstUseLanguageKey;
constexpr char16_t kPaperKey[] = u"DefPaper";
constexpr char16_t kUnitKey[] = u"DefUnit";
// The user-code keys: kept in the per-user copy only, and removed from the
// shared file when an older release left them there.
constexpr char16_t kUserCodeKey[] = u"UserCode";
constexpr char16_t kUserCodeFixedKey[] = u"UserCodeFIX";
constexpr char16_t kUserCodeTextKey[] = u"UserCodeString";
constexpr const char16_t* kSharedUserCodeKeys[] = {kUserCodeKey, kUserCodeFixedKey, kUserCodeTextKey,
                                                   u"MRUUserCode"};

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// Decimal digits and the minus sign are ASCII, so widening char by char gives correct UTF-16.
std::u16string DecimalText(int64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// A directory counts as existing too, and a path whose attributes cannot be read counts as absent.
bool FileExists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// ---------------------------------------------------------------- preference words

struct PreferenceEntry {
  // The state block the words were made for. A context whose state pointer differs from this one
  // does not own the entry.
  const ContextState* state;
  FirstUsePreferences words;
};

// Guards lookup, insertion and removal in the table. It is released before GetFirstUsePreferences
// returns, so it does not cover what callers do with the words through the pointer.
std::mutex g_preferences_lock;
// The table is built on first use, so it does not depend on the order of static initialisation. A
// std::map keeps its entries in place while others come and go, which is what lets
// GetFirstUsePreferences hand out a pointer into it.
std::map<const DriverContext*, PreferenceEntry>& PreferenceTable() {
  static std::map<const DriverContext*, PreferenceEntry> table;
  return table;
}

// The user locale's country code (LOCALE_ICOUNTRY); false when the system
// does not tell it.
bool QueryUserCountryCode(WCHAR* buffer, size_t capacity) {
  // A zero capacity has to be refused here: GetLocaleInfoW takes a size of 0 as a question about
  // the needed length and would report success without writing anything.
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  // Clamped because the API takes an int; a larger size_t could turn negative in the cast.
  const int size = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, size) > 0) return true;
  buffer[0] = 0;
  return false;
}

// The locale's region; false when the locale's country is not known.
bool QueryLocaleRegion(uint16_t* region) {
  WCHAR country[8] = {};
  if (!QueryUserCountryCode(country, std::size(country)) || country[0] == 0) return false;
  *region = RegionFromCountryCode(country);
  return true;
}

// The three regions are the non-zero results of RegionFromCountryCode. Region 0, which also stands
// for an unknown country, leads to A4.
bool UsesLetterPaper(int32_t region) { return region == 1 || region == 2 || region == 5; }

// The shared preferences file of the data root (the per-user copy, which
// holds the user code, is BuildUserCodeIniPath's).
bool SharedPreferencesPath(DriverContext* context, WCHAR* path) {
  // Failure shows as an empty path in the buffer, so the first character is the test.
  return BuildDataRootPath(path, MAX_PATH, kFirstUsePreferencesFileName, context)[0] != 0;
}

// A given printer name goes before the context's own section name. The result can still be empty,
// so callers check it before they use it.
const WCHAR* PreferenceSection(const WCHAR* printer_name, DriverContext* context) {
  return !IsEmpty(printer_name) ? printer_name : GetPreferenceSectionName(context);
}

void WritePreference(const WCHAR* section, const WCHAR* key, int64_t value, const WCHAR* path) {
  WriteIniString(section, key, DecimalText(value).c_str(), path);
}

// The user code kept for this user; zeros when there is none.
void ReadUserCode(const WCHAR* section, FirstUsePreferences* words) {
  // Cleared before the lookup, so that the early return below leaves zeros and not the values of
  // an earlier read.
  words->user_code_switch = 0;
  words->user_code_fixed = 0;
  words->user_code[0] = 0;
  WCHAR path[MAX_PATH] = {};
  if (!BuildUserCodeIniPath(path, false) || !FileExists(path)) return;
  // The switch is kept as one byte, so 0 and 1 survive the cast but a stored 256 would read as 0.
  words->user_code_switch = static_cast<uint8_t>(ReadIniInt(section, kUserCodeKey, 0, path));
  words->user_code_fixed = static_cast<uint8_t>(ReadIniInt(section, kUserCodeFixedKey, 0, path));
  ReadIniString(section, kUserCodeTextKey, u"", words->user_code, std::size(words->user_code), path);
}

// ---------------------------------------------------------------- ini copies

// Copies one value as it is (a missing key arrives empty).
void CopyValue(const WCHAR* section, const WCHAR* key, const WCHAR* destination, const WCHAR* source,
               bool skip_empty) {
  if (IsEmpty(key)) return;
  WCHAR value[kValueChars] = {};
  ReadIniString(section, key, u"", value, kValueChars, source);
  // With skip_empty the destination keeps its own entry; without it, an empty source value
  // overwrites that entry.
  if (skip_empty && value[0] == 0) return;
  WriteIniString(section, key, value, destination);
}

// Brings a stored count into 0 to bound, so it can drive a loop directly. With a bound of 256, a
// stored 300 gives 256 and a stored -1 gives 0.
int32_t ReadCount(const WCHAR* section, const WCHAR* key, const WCHAR* path, int32_t bound) {
  const int32_t count = static_cast<int32_t>(ReadIniInt(section, key, 0, path));
  if (count < 0) return 0;
  return count > bound ? bound : count;
}

bool IsEntryEmpty(const WCHAR* section, const WCHAR* key, const WCHAR* path) {
  // Room for one character and the terminator is enough, since the test is only whether anything
  // was read. A missing key and an empty value look the same.
  WCHAR value[2] = {};
  return ReadIniString(section, key, u"", value, std::size(value), path) == 0;
}

bool CustomSizesIncomplete(DriverContext* context, const WCHAR* ini) {
  // Goes through every slot whatever "FreeSizeCount" says, so a single empty entry in any slot
  // makes RepairStoredLists rebuild the sizes.
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, slot, 0, context);
    // Starts at 1 to leave out the name: a custom size without a name is still complete.
    for (int field = 1; field < kCustomSizeEntryItems; ++field) {
      const WCHAR* key = GetItemName(context, static_cast<ItemNumber>(items::wdmFreeSizeName + field));
      // An item without a key name cannot be stored in the ini, so it is passed over and not
      // counted as missing.
      if (!IsEmpty(key) && IsEntryEmpty(section, key, ini)) return true;
    }
  }
  return false;
}

bool StampsIncomplete(DriverContext* context, const WCHAR* ini, int32_t count) {
  for (int32_t stamp = 0; stamp < count; ++stamp) {
    WCHAR section[32] = {};
    FormatStampKey(section, stamp, 0, context);
    // The kind is read first because it decides which entries may be empty. Without a key name for
    // it the kind is taken as 0.
    const WCHAR* kind_key = GetItemName(context, items::tdmWmKind);
    const int32_t kind = IsEmpty(kind_key) ? 0 : static_cast<int32_t>(ReadIniInt(section, kind_key, 0, ini));
    for (const ItemNumber item : kStampKeyItems) {
      // wdmWmChar and wdmWmCharName are demanded for kind 1 only, and the two image items below
      // for kind 2 only. A kind 2 stamp with an empty wdmWmChar is therefore complete, and a stamp
      // of kind 0 needs none of the four.
      if ((item == items::wdmWmChar || item == items::wdmWmCharName) && kind != 1) continue;
      if ((item == items::wdmWmImage || item == items::wdmWmImageName) && kind != 2) continue;
      const WCHAR* key = GetItemName(context, item);
      if (!IsEmpty(key) && IsEntryEmpty(section, key, ini)) return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- first-use preferences

FirstUsePreferences* GetFirstUsePreferences(DriverContext* context) {
  if (context == nullptr) return nullptr;
  std::lock_guard guard(g_preferences_lock);
  // The first call for a context inserts an entry of zeros. The returned pointer stays good until
  // ForgetFirstUsePreferences erases that entry.
  PreferenceEntry& entry = PreferenceTable()[context];
  // A context at the address of a freed one starts without preferences.
  if (entry.state != context->state) entry = PreferenceEntry{context->state, {}};
  return &entry.words;
}

uint16_t GetFirstUseDefaultPaper(DriverContext* context) {
  std::lock_guard guard(g_preferences_lock);
  // Looks up without inserting, so asking for the paper does not create an entry. The answer 0
  // means that no paper is known: no entry, an entry of another state, or words not filled in yet.
  const auto found = PreferenceTable().find(context);
  if (context == nullptr || found == PreferenceTable().end() || found->second.state != context->state) return 0;
  return found->second.words.paper;
}

// Ends the life of the words: a pointer that GetFirstUsePreferences gave for this context must not
// be used afterwards. A context without an entry is no error.
void ForgetFirstUsePreferences(DriverContext* context) {
  std::lock_guard guard(g_preferences_lock);
  PreferenceTable().erase(context);
}

uint16_t RegionFromCountryCode(const WCHAR* country_code) {
  if (country_code == nullptr) return 0;
  // The leading character alone decides: "1" gives 1, "52" gives 5, and "44" or an empty code
  // gives 0.
  const WCHAR first = country_code[0];
  return first == u'1' || first == u'2' || first == u'5' ? static_cast<uint16_t>(first - u'0') : 0;
}

int32_t GetLocaleRegionCode(DriverContext* /*context*/) {
  uint16_t region = 0;
  // An unknown country and a country outside the three regions both answer 0; callers that must
  // tell them apart use QueryLocaleRegion.
  return QueryLocaleRegion(&region) ? region : 0;
}

namespace {

// Language, paper, unit and region of the user's locale.
FirstUsePreferences LocalePreferences(DriverContext* context) {
  FirstUsePreferences locale = {};
  const int32_t language = GetUserLocaleLanguage();
  // The driver help file supplies the language when the user's locale gives none the driver can
  // use.
  locale.language = static_cast<uint16_t>(language != kNoLanguage ? language : GetLanguageFromDriverHelpFile(context));
  const int32_t region = GetLocaleRegionCode(context);
  // Paper, unit and region follow from this one test and so agree with each other. Region 1 gives
  // Letter, unit 1 and region 1; region 0 gives A4, unit 0 and region 0.
  const bool letter = UsesLetterPaper(region);
  locale.paper = letter ? kPaperLetter : kPaperA4;
  locale.unit = letter ? 1 : 0;
  locale.region = static_cast<uint16_t>(letter ? region : 0);
  return locale;
}

}  // namespace

void ReadLocalePreferences(const WCHAR* /*printer_name*/, DriverContext* context) {
  FirstUsePreferences* words = GetFirstUsePreferences(context);
  if (words == nullptr) return;
  // The four words are copied one by one because assigning the whole structure would wipe the user
  // code held beside them.
  const FirstUsePreferences locale = LocalePreferences(context);
  words->language = locale.language;
  words->paper = locale.paper;
  words->unit = locale.unit;
  words->region = locale.region;
}

// Takes over preferences that wait in the shared file, once: "TqdxInstDone" must be 0 and is set
// to 1 on success, so a second call returns false until SaveFirstUsePreferences writes 0 again.
// The region word is not filled in here; ApplyFirstUsePreferences does that.
bool ReadFirstUsePreferences(const WCHAR* printer_name, DriverContext* context) {
  FirstUsePreferences* words = GetFirstUsePreferences(context);
  WCHAR path[MAX_PATH] = {};
  if (words == nullptr || !SharedPreferencesPath(context, path) || !FileExists(path)) return false;
  const WCHAR* section = PreferenceSection(printer_name, context);
  if (IsEmpty(section)) return false;

  // Held from the test of the mark until it is set, so that another holder of the lock cannot take
  // the same preferences in between.
  DriverMutexLock lock(context);
  if (ReadIniInt(section, kInstDoneKey, kInstDoneAbsent, path) != 0) return false;
  WCHAR present[4] = {};
  // Reading with a default that no value can equal tells a missing language key from an empty one.
  // Without the key the section was not filled in, and the words stay as they are.
  ReadIniString(section, kLanguageKey, kMissing, present, std::size(present), path);
  if (std::u16string_view(present) == kMissing) return false;

  // The file is everyone's to write: a value outside its range gives way to
  // the locale's.
  const FirstUsePreferences locale = LocalePreferences(context);
  const int32_t language = static_cast<int32_t>(ReadIniInt(section, kLanguageKey, 0, path));
  const int32_t paper = static_cast<int32_t>(ReadIniInt(section, kPaperKey, 0, path));
  const int32_t unit = static_cast<int32_t>(ReadIniInt(section, kUnitKey, 0, path));
  // Each value is judged on its own: a bad language falls back to the locale's while a valid paper
  // and unit from the file are kept.
  words->language = IsKnownLanguage(language) != 0 ? static_cast<uint16_t>(language) : locale.language;
  words->paper = paper == kPaperLetter || paper == kPaperA4 ? static_cast<uint16_t>(paper) : locale.paper;
  words->unit = unit == 0 || unit == 1 ? static_cast<uint16_t>(unit) : locale.unit;
  ReadUserCode(section, words);
  // Set after the values have been read, since from here on the preferences count as taken.
  WriteIniString(section, kInstDoneKey, u"1", path);
  return true;
}

// Settles the words in steps, each able to override the one before: the waiting preferences or
// else the locale's, then the language of the driver help file, then the paper forced by the model
// variant. The result goes into the working DEVMODE at the end, so a new rule belongs before the
// SetItemValue calls there.
void ApplyFirstUsePreferences(const WCHAR* printer_name, DriverContext* context) {
  FirstUsePreferences* words = GetFirstUsePreferences(context);
  if (words == nullptr || context->devmode == nullptr) return;
  const WCHAR* section = PreferenceSection(printer_name, context);
  WCHAR path[MAX_PATH] = {};
  // Without a usable path or section the preferences are still worked out and applied; just the
  // writing back is left out.
  const bool writable = SharedPreferencesPath(context, path) && !IsEmpty(section);

  if (ReadFirstUsePreferences(printer_name, context)) {
    SetItemValue(context, items::tdmLogCodeUse, words->user_code_switch);
    if (ItemDescriptor* descriptor = FindItem(context, items::tdmLogCode))
      SetItemText(context, descriptor, words->user_code);
    SetItemValue(context, items::tdmUserCodeFIX, words->user_code_fixed);
    words->region = static_cast<uint16_t>(GetLocaleRegionCode(context));
  } else {
    // With nothing waiting, the locale's values are used and written to the file. "TqdxInstDone"
    // is not touched, so these values do not become waiting preferences.
    ReadLocalePreferences(printer_name, context);
    if (writable) {
      DriverMutexLock lock(context);
      WritePreference(section, kLanguageKey, words->language, path);
      WritePreference(section, kPaperKey, words->paper, path);
      WritePreference(section, kUnitKey, words->unit, path);
    }
  }

  // The help file's language wins over the stored or locale language. A non-zero one replaces the
  // language alone; 0 also resets the paper to A4 and the unit to 0.
  const int32_t help_language = GetLanguageFromDriverHelpFile(context);
  if (help_language != words->language) {
    DriverMutexLock lock(context);
    if (help_language != 0) {
      words->language = static_cast<uint16_t>(help_language);
      if (writable) WritePreference(section, kLanguageKey, words->language, path);
    } else {
      words->language = 0;
      words->paper = kPaperA4;
      words->unit = 0;
      if (writable) {
        WritePreference(section, kLanguageKey, 0, path);
        WritePreference(section, kPaperKey, kPaperA4, path);
        WritePreference(section, kUnitKey, 0, path);
      }
    }
  }
  // Variant 0 uses A4 whatever the file or the locale said. This has to follow the steps above,
  // which may have chosen Letter.
  if (GetStaticModelBlock()->variant == 0) {
    words->paper = kPaperA4;
    if (writable) WritePreference(section, kPaperKey, kPaperA4, path);
  }

  SetItemValue(context, items::tdmLanguageID, words->language);
  SetItemValue(context, items::tdmDspLanguageID, words->language);
  SetItemValue(context, items::tdmLocaleID, words->region);
  SetItemValue(context, items::tdmDspUnit, words->unit);
  // The same paper goes into three items, so the document, tdmPfectBindFinSize and tdmBodyPrint
  // start out alike.
  SetItemValue(context, items::dmPaperSize, words->paper);
  SetItemValue(context, items::tdmPfectBindFinSize, words->paper);
  SetItemValue(context, items::tdmBodyPrint, words->paper);
}

int32_t SaveFirstUsePreferences(const WCHAR* printer_name, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  WCHAR path[MAX_PATH] = {};
  const WCHAR* section = PreferenceSection(printer_name, context);
  if (!SharedPreferencesPath(context, path) || IsEmpty(section)) return 0;
  {
    DriverMutexLock lock(context);
    const int32_t region = static_cast<int32_t>(GetItemValue(context, items::tdmLocaleID));
    WritePreference(section, kLanguageKey, static_cast<int64_t>(GetItemValue(context, items::tdmLanguageID)), path);
    // The paper is derived from the region item and not from the current paper size: a tdmLocaleID
    // of 5 stores Letter and 0 stores A4, even if the document is set to something else.
    WritePreference(section, kPaperKey, UsesLetterPaper(region) ? kPaperLetter : kPaperA4, path);
    WritePreference(section, kUnitKey, static_cast<int64_t>(GetItemValue(context, items::tdmDspUnit)), path);
    for (const char16_t* key : kSharedUserCodeKeys) WriteIniString(section, key, nullptr, path);
    SaveUserCodeInSection(context, section, kSaveUserCodeResetStore);
    // Written last, because 0 releases the preferences to ReadFirstUsePreferences, which must find
    // the other keys in place.
    WriteIniString(section, kInstDoneKey, u"0", path);
  }
  // Brings the context's words in line with what was just stored, and in doing so turns the mark
  // back to 1. It comes after the block above because it takes the driver lock itself.
  ReadFirstUsePreferences(printer_name, context);
  return 1;
}

void ApplyLocaleDefaultPaper(DriverContext* context) {
  uint16_t region = 0;
  // An unknown country leaves the words and the DEVMODE as they are, unlike ReadLocalePreferences,
  // which then settles on A4.
  if (context == nullptr || !QueryLocaleRegion(&region)) return;
  FirstUsePreferences* words = GetFirstUsePreferences(context);
  const bool letter = UsesLetterPaper(region);
  words->region = letter ? region : 0;
  words->unit = letter ? 1 : 0;
  // Paper and unit stay in the words; of the DEVMODE only the region item is changed here.
  // SelectDefaultDocumentPaper can carry the paper over later.
  words->paper = letter ? kPaperLetter : kPaperA4;
  SetItemValue(context, items::tdmLocaleID, words->region);
}

void SelectDefaultDocumentPaper(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr || GetStaticModelBlock()->variant != 1) return;
  const uint16_t paper = GetFirstUseDefaultPaper(context);
  // 0 stands for no known preference, and the document then keeps its paper.
  if (paper != 0) SetItemValue(context, items::dmPaperSize, paper);
}

// ---------------------------------------------------------------- printer section

int32_t InitPrinterSectionKeys(DriverContext* context, int32_t mode, const WCHAR* value) {
  if (context == nullptr) return 0;
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  // Every mode needs the ini and the printer section, so nothing is written in any mode without
  // both.
  if (!IsDriveQualifiedPath(ini) || IsEmpty(section)) return 0;

  switch (mode) {
    case kSectionKeysDefaultQst: {
      if (value == nullptr) return 0;
      DriverMutexLock lock(context);
      for (const SectionKeyRow& row : kSectionKeys) {
        if (row.kind == 1) WriteIniString(section, row.key, value, ini);
      }
      return 1;
    }
    case kSectionKeysFromDataFile:
    case kSectionKeysRefresh: {
      const WCHAR* data_file = GetDriverDataFilePath(context);
      const WCHAR* language = GetLanguageSection(context);
      if (!IsDriveQualifiedPath(data_file) || IsEmpty(language)) return 0;
      const bool version5 = IsOsVersion5OrLater() != 0;
      {
        DriverMutexLock lock(context);
        for (const SectionKeyRow& row : kSectionKeys) {
          if (row.kind == 0) {
            std::u16string key = row.key;
            // The data file holds these two paths once per system family, while the ini has a
            // single key. On version 5 or later "DrvDefJobMergePath2k" is read and its value is
            // written as "DrvDefJobMergePath".
            if (key == u"DrvDefJobMergePath" || key == u"DrvDefPreviewPath") key += version5 ? u"2k" : u"nt";
            WCHAR text[MAX_PATH] = {};
            ReadIniString(language, key.c_str(), u"", text, MAX_PATH, data_file);
            if (mode == kSectionKeysFromDataFile || text[0] == 0) WriteIniString(section, row.key, text, ini);
          } else if (row.kind == 2) {
            DWORD refresh = 0;
            // A refresh switches the key on without asking the printer data. Set-up takes the
            // printer's value of the same name, and a value that cannot be read counts as off.
            const bool on = mode == kSectionKeysRefresh ||
                            (GetPrinterDataValue(context->printer, &refresh, sizeof refresh, row.key) != 0 &&
                             refresh != 0);
            WriteIniString(section, row.key, on ? u"1" : u"0", ini);
          }
        }
      }
      // The saves run after the block above has released the driver lock.
      SavePrinterDataFields(context->printer, context, kStorageClassWork, kSaveModeNormal);
      SavePrinterDataFields(context->printer, context, kStorageClassDocument, kSaveModeNormal);
      return 1;
    }
    case kSectionKeysInstallQst:
    case kSectionKeysBatchQst: {
      // Unlike kSectionKeysDefaultQst, these modes do not refuse a null value but pass it on to
      // WriteIniString.
      const int kind = mode == kSectionKeysInstallQst ? 3 : 4;
      DriverMutexLock lock(context);
      for (const SectionKeyRow& row : kSectionKeys) {
        if (row.kind == kind) WriteIniString(section, row.key, value, ini);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// Works from the printer handle alone, so it can run where no driver context exists. The ini path,
// the printer name and the user's data folder must all be found before anything is written.
int32_t SetDefaultWorkFolders(HANDLE printer) {
  WCHAR ini[MAX_PATH] = {};
  WCHAR name[kStatePathChars] = {};
  WCHAR folder[MAX_PATH] = {};
  if (!BuildSettingsIniPath(ini, MAX_PATH, 1, printer) || !IsDriveQualifiedPath(ini) ||
      !CopyPrinterName(printer, name, kStatePathChars) || name[0] == 0 || !GetUserDataFolder(folder, MAX_PATH))
    return 0;
  // The result is not needed, because the folder may exist already. QMP and PREVIEW below it are
  // only named in the ini, not created here.
  CreateDirectoryW(folder, nullptr);
  const std::u16string base = folder;
  const std::u16string merge = base + u"\\QMP";
  const std::u16string preview = base + u"\\PREVIEW";
  // Both paths are measured before the first write, so a path that is too long cannot leave one
  // key set and the other not.
  if (merge.size() >= MAX_PATH || preview.size() >= MAX_PATH) return 0;
  WriteIniString(name, u"DrvDefJobMergePath", merge.c_str(), ini);
  WriteIniString(name, u"DrvDefPreviewPath", preview.c_str(), ini);
  return 1;
}

// ---------------------------------------------------------------- stored lists

int32_t IsQstVersionOutdated(const WCHAR* ini, int32_t /*reserved*/, int32_t* absent, DriverContext* context) {
  const int32_t version =
      static_cast<int32_t>(ReadIniInt(GetLanguageCode(context), u"QstVersion", kSettingsVersionNone, ini));
  if (version == kSettingsVersionNone) {
    // The flag is set but never cleared here, so the caller has to start it at 0. A missing
    // version also counts as outdated.
    if (absent != nullptr) *absent = 1;
    return 1;
  }
  // Versions of the same series as the model's count as current; they need not be equal.
  return IsSameVersionSeries(version, kModelPrivateVersion) ? 0 : 1;
}

// The counts are read from source_ini and the entries from source, so source has to be loaded from
// that same file.
void CopyCustomSizesAndStamps(IniDocument& destination, const IniDocument& source, const WCHAR* source_ini,
                              DriverContext* context) {
  const WCHAR* language = GetLanguageSection(context);
  if (IsEmpty(language)) return;
  // Copies one value as it is (a missing key arrives empty).
  const auto copy = [&](const WCHAR* section, const WCHAR* key, bool skip_empty) {
    if (IsEmpty(key)) return;
    std::u16string value;
    source.Read(section, key, &value, kValueChars);
    if (skip_empty && value.empty()) return;
    destination.Write(section, key, value);
  };
  // A count is copied as it stands; no more entries than its bound are
  // followed.
  const auto copy_count = [&](const WCHAR* key, int32_t bound) {
    copy(language, key, false);
    // Counts above the bound are copied unchanged but not followed: a "StampCount" of 300 arrives
    // as 300, with 256 stamp sections behind it.
    return ReadCount(language, key, source_ini, bound);
  };

  const int32_t sizes = copy_count(u"FreeSizeCount", kCustomSizeSlotCount);
  for (int32_t slot = 0; slot < sizes; ++slot) {
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, slot, 0, context);
    // Copied only where present, so that a section without a version does not gain an empty one.
    // The entries below are copied even when empty, which clears old values in the destination.
    copy(section, u"QstVersion", true);
    for (int field = 0; field < kCustomSizeEntryItems; ++field) {
      copy(section, GetItemName(context, static_cast<ItemNumber>(items::wdmFreeSizeName + field)), false);
    }
  }

  const int32_t stamps = copy_count(u"StampCount", kMaxStamps);
  for (int32_t stamp = 0; stamp < stamps; ++stamp) {
    WCHAR section[32] = {};
    FormatStampKey(section, stamp, 0, context);
    copy(section, u"QstVersion", true);
    for (const ItemNumber item : kStampKeyItems) copy(section, GetItemName(context, item), false);
  }
}

void CopyCustomSizesAndStamps(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context) {
  if (IsEmpty(GetLanguageSection(context))) return;
  IniDocument destination;
  IniDocument source;
  // If either file fails to load, the function returns before the save and the destination file
  // stays untouched.
  if (!destination.Load(destination_ini) || !source.Load(source_ini, kCopiedIniBounds)) return;
  CopyCustomSizesAndStamps(destination, source, source_ini, context);
  // All changes are gathered in memory and written in one go.
  destination.Save(destination_ini);
}

int32_t CopyStoredLists(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context) {
  if (context == nullptr || !IsDriveQualifiedPath(destination_ini) || !IsDriveQualifiedPath(source_ini)) return 0;
  const WCHAR* language = GetLanguageSection(context);
  if (IsEmpty(language)) return 0;
  DriverMutexLock lock(context);

  int32_t absent = 0;
  // A destination of the current version series keeps its lists. Receivers of the event still hear
  // of it, with 1 in the record's last field where a real copy sends 0.
  if (FileExists(destination_ini) && IsQstVersionOutdated(destination_ini, 0, &absent, context) == 0) {
    CopyListsRecord record{source_ini, destination_ini, 1};
    BroadcastEvent(context, kEventCopyLists, &record);
    return 1;
  }

  CopyCustomSizesAndStamps(destination_ini, source_ini, context);

  CopyListsRecord record{source_ini, destination_ini, 0};
  BroadcastEvent(context, kEventCopyLists, &record);
  // The version key is among these and follows the lists, so a copy that stops earlier does not
  // mark the destination as current.
  for (const char16_t* key : kLanguageListKeys) CopyValue(language, key, destination_ini, source_ini, false);
  return 1;
}

int32_t CopySettingVersionKey(const WCHAR* destination_ini, const WCHAR* source_ini, DriverContext* context) {
  if (context == nullptr || !IsDriveQualifiedPath(destination_ini) || !IsDriveQualifiedPath(source_ini)) return 0;
  const WCHAR* language = GetLanguageSection(context);
  if (IsEmpty(language)) return 0;
  DriverMutexLock lock(context);
  CopyValue(language, u"QstVersion", destination_ini, source_ini, false);
  return 1;
}

void RepairStoredLists(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return;
  DriverMutexLock lock(context);

  // One incomplete slot is enough to put the whole set back to the model's defaults, the count
  // included.
  if (CustomSizesIncomplete(context, ini)) {
    const int32_t defaults = GetDefaultFreeSizeCount(context);
    // LoadDefaultCustomSize and SaveCustomSize work through the DEVMODE, so its contents are
    // pushed first and restored after the loop. A return between the two would leave the history
    // unbalanced.
    PushDevmodeHistory(context);
    SetFreeSizeCount(context, defaults);
    for (int32_t slot = 0; slot < defaults && slot < kCustomSizeSlotCount; ++slot) {
      LoadDefaultCustomSize(context, slot);
      SaveCustomSize(context, slot);
    }
    RestoreDevmodeHistory(context, 1);
  }

  int32_t count = GetStampCount(context);
  if (count > kMaxStamps) count = kMaxStamps;
  int32_t defaults = GetDefaultStampCount(context);
  if (defaults > kMaxStamps) defaults = kMaxStamps;
  // Leaves before the push below, so complete stamps cost no DEVMODE change. A count of 0 goes on
  // to the rebuild, as there is nothing to check.
  if (count >= 1 && !StampsIncomplete(context, ini, count)) return;
  PushDevmodeHistory(context);
  // The count is raised to the model's default but not lowered, so stamps added beyond the
  // defaults keep their places.
  if (count < defaults) {
    SetStampCount(context, defaults);
    count = defaults;
  }
  for (int32_t stamp = 0; stamp < count; ++stamp) {
    // Stamps past the defaults start from default stamp 0: with 3 defaults and a count of 5,
    // stamps 3 and 4 both use it.
    ApplyDefaultStamp(context, stamp < defaults ? stamp : 0);
    ApplyStamp(context, stamp);
    SaveStamp(context, stamp);
  }
  RestoreDevmodeHistory(context, 1);
}

int32_t RefreshStoredLists(HANDLE printer, DriverContext* context) {
  if (context == nullptr) return 0;
  // The device class is left out for a remote printer; the refreshes below run either way, and
  // their results do not change the answer.
  if (IsRemotePrinter(context) != 1) SavePrinterDataFields(printer, context, kStorageClassDevice, kSaveModeNormal);
  InitPrinterSectionKeys(context, kSectionKeysRefresh, nullptr);
  RefreshPresets(context);
  RefreshQualitySets(context);
  RefreshStamps(context);
  RefreshCustomSizes(context);
  return 1;
}

// ---------------------------------------------------------------- default section

bool FormatDefaultSectionName(DriverContext* context, WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  const WCHAR* printer = GetPrinterName(context);
  if (IsEmpty(printer)) return false;
  const std::u16string name = std::u16string(printer) + kDefaultSectionSuffix;
  // The extra 1 is for the terminator: a name of 31 characters needs a capacity of 32. A name that
  // does not fit is refused, not cut, because a shortened name would address another section.
  if (name.size() + 1 > capacity) return false;
  return CopyTextTerminated(buffer, capacity, name.c_str());
}

bool LoadDefaultSection(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return false;
  const WCHAR* ini = GetSettingsIniPath(context);
  WCHAR section[kStatePathChars] = {};
  const WCHAR* machine_key = GetItemName(context, items::tdmMachineID);
  if (!IsDriveQualifiedPath(ini) || IsEmpty(machine_key) || !FormatDefaultSectionName(context, section, kStatePathChars))
    return false;

  DriverMutexLock lock(context);
  WCHAR machine[kStatePathChars] = {};
  // A stored machine item is the proof that the section exists. It is tested before any transfer,
  // so on false the working DEVMODE is unchanged.
  if (ReadIniString(section, machine_key, u"", machine, kStatePathChars, ini) == 0) return false;
  {
    // TransferFields has no section parameter, so the context's section name is replaced for the
    // length of this block. The extended ranges get the section as an argument and need no swap.
    ScopedSectionName swap(context, section);
    TransferFields(context->printer, ini, kSettingLoad, context);
  }
  TransferExtendedFieldRanges(ini, kPrinterWideLoad, context, section);
  return true;
}

int32_t SaveDefaultSection(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* ini = GetSettingsIniPath(context);
  WCHAR section[kStatePathChars] = {};
  if (!IsDriveQualifiedPath(ini) || !FormatDefaultSectionName(context, section, kStatePathChars)) return 0;

  DriverMutexLock lock(context);
  int32_t fields = 0;
  {
    ScopedSectionName swap(context, section);
    fields = TransferFields(context->printer, ini, kSettingSave, context);
  }
  const int32_t ranges = TransferExtendedFieldRanges(ini, kPrinterWideSave, context, section);
  // The ranges are saved even when the fields failed, and success needs both.
  return fields != 0 && ranges != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- chapters and fonts

void LoadChapterLimits(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  if (!IsDriveQualifiedPath(ini) || IsEmpty(section)) return;
  // A missing key gives 0, which replaces whatever the item held before.
  SetItemValue(context, items::wdmChapterMax, ReadIniInt(section, u"ChapterMax", 0, ini));
  SetItemValue(context, items::wdmChapterTrayMax, ReadIniInt(section, u"ChapterTrayMax", 0, ini));
}

int32_t RequestChapterSettings(DriverContext* context) {
  // The first word goes out as 1 and comes back as the answer, so the result is 1 when no receiver
  // changes it.
  ChapterSettingsRecord record{{1, 0, 0}};
  BroadcastEvent(context, kEventChapterSettings, &record);
  return static_cast<int32_t>(record.words[0] & 0xFFFFFFFFu);
}

namespace {

// The item ranges whose values the default-section refresh checks against
// the model.
struct ItemRange {
  ItemNumber first;
  // Inclusive: ValidateItemRange checks this item too.
  ItemNumber last;
};
constexpr ItemRange kValidatedRanges[] = {{35, 719}, {10001, 10442}, {1540, 1630}};

// Each item of the range that has a descriptor keeps its value when the
// model allows it and gets its default otherwise.
void ValidateItemRange(DriverContext* context, ItemNumber first, ItemNumber last) {
  for (uint32_t item = first; item <= last; ++item) {
    const auto number = static_cast<ItemNumber>(item);
    ItemDescriptor* descriptor = FindItem(context, number);
    // Item numbers without a descriptor are gaps in the range for this model and are passed over.
    if (descriptor == nullptr) continue;
    ValidateFieldValue(number, static_cast<int32_t>(ReadItemField(context, descriptor)), context);
  }
}

}  // namespace

// Borrows the working DEVMODE to bring the locked default up to date, then gives it back. The
// source is the default section of the ini, or failing that the printer's stored copy; the result
// goes to the lock copy, the printer and the ini. The answer is 1 even when neither source exists,
// and 0 only when the work could not start.
int32_t RefreshDefaultSection(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr ||
      context->state->default_section_devmode == nullptr) {
    return 0;
  }
  // The lock copy has the working buffer's size.
  const uint32_t size = GetDevmodeBufferSize();
  // One size serves all the copies below, so a buffer of another size than the private DEVMODE is
  // refused before anything is copied.
  if (size != kPrivateDevmodeSize) return 0;
  std::unique_ptr<uint8_t[]> saved(new (std::nothrow) uint8_t[size]);
  if (!saved) return 0;
  std::memcpy(saved.get(), context->devmode, size);
  uint8_t* lock_devmode = context->state->default_section_devmode;
  // The ini section goes first; the stored copy is read only when the section cannot be loaded.
  bool have_defaults = LoadDefaultSection(context);
  if (!have_defaults && ReadLockDefaultData(context->printer, context) != 0) {
    std::memcpy(context->devmode, lock_devmode, size);
    // Only the printer's stored copy is checked against the model; values loaded from the ini
    // section are taken without this step.
    for (const ItemRange& range : kValidatedRanges) ValidateItemRange(context, range.first, range.last);
    have_defaults = true;
  }
  // Without a section and a stored copy there is no locked default to
  // bring up to date; the lock copy of the context is not one.
  if (have_defaults) {
    // The lock copy is updated before the two writes, so that the context, the printer data and
    // the ini section end up with the same values.
    std::memcpy(lock_devmode, context->devmode, size);
    WriteLockDefaultData(context->printer, context);
    SaveDefaultSection(context);
  }
  // Undoes the loading and checking above for the caller. A return added after the first copy must
  // restore the DEVMODE as well.
  std::memcpy(context->devmode, saved.get(), size);
  return 1;
}
