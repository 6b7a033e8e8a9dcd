// Setting data files and their import: the copy of a data file into a
// setting file, the acceptance tests of imported files, data-copy names,
// path macros and the model's default setting file.
#include "code64/common/store/setting_imports.h"

#include <string>
#include <string_view>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

namespace {

// Counted in characters, so the work buffer is 61440 bytes. CopyWholeSection takes a read of 30718
// characters or more as cut, which leaves 30717 as the longest section it copies.
constexpr DWORD kSectionCopyChars = 30720;
constexpr int kExpressionBytes = 3072;
// FormatConditionKey writes the group and the alternative as one digit each, so neither limit may
// go above 10.
constexpr int kConditionGroups = 10;
constexpr int kConditionAlternatives = 10;
// The fields of a custom size are addressed as consecutive item numbers from wdmFreeSizeName, so
// this count relies on their numbering staying without gaps.
constexpr int kCustomSizeEntryItems = 5;
constexpr DWORD kValueChars = 1025;
constexpr char16_t kMissing[] = u"\x01";  // a default no ini value can hold
constexpr char16_t kConditionSection[] = u"condition";
constexpr char16_t kDisableSection[] = u"disable";
constexpr char kConditionOptionSymbol[] = "ZKP_ConditionOption";

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// The digits and the minus sign are ASCII, so widening byte by byte gives the right UTF-16 text.
std::u16string DecimalText(int32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}


// A zero-filled block of the process heap, freed with its owner.
class HeapText {
 public:
  // The allocation can fail without an exception; the owner has to test get() for null before
  // using the block.
  explicit HeapText(size_t chars)
      : text_(static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, chars * sizeof(WCHAR)))) {}
  ~HeapText() {
    if (text_ != nullptr) HeapFree(GetProcessHeap(), 0, text_);
  }
  // Not copyable, because two owners would free the same block twice.
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;
  WCHAR* get() const { return text_; }

 private:
  WCHAR* text_;
};

// Replaces the destination's copy of the section by the source's; false when
// the source's section does not fit the work buffer (it is not copied in
// part) or a write fails.
bool CopyWholeSection(const WCHAR* section, const WCHAR* destination, const WCHAR* source, WCHAR* buffer) {
  // The old section goes before the source is read, so a source without this section leaves the
  // destination without it too and no stale keys stay behind.
  WriteIniString(section, nullptr, nullptr, destination);
  const DWORD length = GetPrivateProfileSectionW(section, buffer, kSectionCopyChars, source);
  // Nothing to copy, whether the section is absent or has no entries, counts as success.
  if (length == 0) return true;
  // GetPrivateProfileSectionW answers the buffer size less 2 when it had to cut the text, here
  // 30718, so such a length can't be told from a cut one and is refused.
  if (length >= kSectionCopyChars - 2) return false;
  // The profile functions keep Unicode text only in a file that is already Unicode, so the file
  // has to be prepared before the section is written.
  CreateUnicodeIniFile(destination);
  // The section is written by the profile function directly, so the write is noted by hand here;
  // file contents kept for repeated loads are valid only until the driver writes an ini file.
  NoteIniWrite();
  const BOOL written = WritePrivateProfileSectionW(section, buffer, destination);
  // A call with only the file name makes Windows flush its cached copy of the ini, so later
  // readers see the new section. The answer comes from the write before it, not from this call.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, destination);
  return written != FALSE;
}

// ---------------------------------------------------------------- expressions

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one operand at `p`: its name and inversion; answers the position
// after it and its trailing blanks.
const char* ReadOperand(const char* p, std::string* name, bool* inverted) {
  while (IsBlank(*p)) ++p;
  *inverted = *p == '!';
  // Just one "!" is taken and the name must follow it at once: "!!A" reads the name "!A", and "!
  // A" reads an empty name, which EvalOperand answers with false.
  if (*inverted) ++p;
  name->clear();
  while (*p != 0 && !IsBlank(*p) && *p != '|' && *p != '&') name->push_back(*p++);
  while (IsBlank(*p)) ++p;
  return p;
}

// A plain operand is true when its value is excluded from the node, an inverted one when it is
// not. An empty or unknown name is false in both forms, so "!Unknown" doesn't become true.
bool EvalOperand(const std::string& name, bool inverted, const ItemNode* node, DriverContext* context) {
  const EnumNameRow* row = name.empty() ? nullptr : FindEnumNameByName(name.c_str());
  if (row == nullptr) return false;
  const bool excluded = IsValueExcluded(node, row->ui_value, context) != 0;
  return inverted ? !excluded : excluded;
}

// Null when the symbol or its node isn't there. The callers treat that differently:
// CheckConditionOptions accepts the file, EvalConditionOptionExpression answers false.
const ItemNode* ConditionOptionNode(DriverContext* context) {
  const SymbolRow* symbol = FindSymbolByName(kConditionOptionSymbol);
  if (symbol == nullptr) return nullptr;
  return LookupItemNodeBySymbol(static_cast<uint16_t>(symbol->id), context);
}

// Works strictly from left to right, with no precedence and no parentheses: "A|B&C" is read as
// (A|B)&C. Text after an operand that is neither "|" nor "&" ends the expression, so "A B" tests A
// alone.
bool EvalExpression(const char* text, const ItemNode* node, DriverContext* context) {
  std::string name;
  bool inverted = false;
  const char* p = ReadOperand(text, &name, &inverted);
  bool result = EvalOperand(name, inverted, node, context);
  while (*p == '|' || *p == '&') {
    const char join = *p;
    // The operand is read before the join is applied, so the position moves on even when its value
    // isn't needed.
    p = ReadOperand(p + 1, &name, &inverted);
    if (join == '|') {
      if (!result) result = EvalOperand(name, inverted, node, context);
    } else {
      // A false left side ends the whole expression at "&"; operands further right are not looked
      // at.
      if (!result) return false;
      result = EvalOperand(name, inverted, node, context);
    }
  }
  return result;
}

// Group 2 and alternative 0 give "ConditionOption2_0". With its terminator the key takes 19
// characters, which the caller's buffer must hold.
void FormatConditionKey(WCHAR* key, int group, int alternative) {
  const char16_t text[] = u"ConditionOption";
  size_t i = 0;
  for (; text[i] != 0; ++i) key[i] = text[i];
  key[i++] = static_cast<WCHAR>(u'0' + group);
  key[i++] = u'_';
  key[i++] = static_cast<WCHAR>(u'0' + alternative);
  key[i] = 0;
}

// ---------------------------------------------------------------- paths

bool Assign(WCHAR* path, size_t capacity, const std::u16string& text) {
  // The extra 1 is for the terminator. A text that doesn't fit leaves the path untouched; it is
  // never cut, since a shortened path would name another file.
  if (text.size() + 1 > capacity) return false;
  for (size_t i = 0; i < text.size(); ++i) path[i] = text[i];
  path[text.size()] = 0;
  return true;
}

// Folder + separator + name, or empty when the folder is.
std::u16string JoinPath(const std::u16string& folder, std::u16string_view separator, std::u16string_view name) {
  // A failed folder lookup arrives here as an empty text; passing it on as empty keeps it from
  // turning into a path such as "\name".
  if (folder.empty()) return {};
  return folder + std::u16string(separator) + std::u16string(name);
}

// Turns a getter's failure, an answer of 0 or less, into the empty text that JoinPath passes on.
std::u16string FolderText(int32_t (*get)(WCHAR*, size_t, DriverContext*), DriverContext* context) {
  WCHAR buffer[MAX_PATH] = {};
  return get(buffer, MAX_PATH, context) > 0 ? std::u16string(buffer) : std::u16string();
}

std::u16string SystemFolderText() {
  WCHAR buffer[MAX_PATH] = {};
  return GetSystemFolder(buffer, MAX_PATH) ? std::u16string(buffer) : std::u16string();
}

std::u16string WindowsFolderPath(std::u16string_view rest) {
  WCHAR buffer[MAX_PATH] = {};
  // A view need not end in a terminator, so the name is copied before its c_str is handed over.
  const std::u16string name(rest);
  BuildWindowsDirPath(buffer, MAX_PATH, name.c_str());
  return buffer;
}

// Callers join this folder with an empty separator, so the directory has to bring its own trailing
// backslash.
std::u16string DriverFolderText(DriverContext* context) {
  const WCHAR* folder = context != nullptr ? GetDriverDirectory(context) : nullptr;
  return IsDriveQualifiedPath(folder) ? std::u16string(folder) : std::u16string();
}

// The text after a macro, without one separator that follows it.
std::u16string_view AfterMacro(std::u16string_view path, size_t macro_length) {
  std::u16string_view rest = path.substr(macro_length);
  // "%windir%\a.qst" and "%windir%a.qst" both leave "a.qst"; a second backslash would stay.
  if (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
  return rest;
}

}  // namespace

// ---------------------------------------------------------------- data files

int32_t CopySettingFile(const WCHAR* destination, const WCHAR* source, uint32_t flags, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  if (!IsConfinedSettingPath(context, destination) || !IsConfinedSettingPath(context, source)) return 0;
  // Tested before anything is written, so a missing source leaves the destination's sections
  // alone.
  if (GetFileAttributesW(source) == INVALID_FILE_ATTRIBUTES) return 0;
  HeapText buffer(kSectionCopyChars);
  if (buffer.get() == nullptr) return 0;

  // Held until the return, so the section copies, the load, the save and the restoring of the
  // DEVMODE form one step. LoadSettingFile and SaveSettingFile take the same mutex, which nests
  // within a thread.
  DriverMutexLock lock(context);
  // These two sections travel as raw text, because CheckConditionOptions and IsModelNotDisabled
  // read them from the file itself; the copy then answers those tests as the source does.
  if (!CopyWholeSection(kConditionSection, destination, source, buffer.get()) ||
      !CopyWholeSection(kDisableSection, destination, source, buffer.get()))
    return 0;

  // The settings travel through the context's own DEVMODE, which the load overwrites. From here on
  // there must be no early return, or the restore at the end would be skipped.
  PushDevmodeHistory(context);
  int32_t result = 0;
  LoadSettingFile(context->printer, source, flags | kSettingLanguageSection, context);
  // A source that cannot be read leaves the DEVMODE as it was; saving it
  // would pass the current settings off as the file's.
  if (!IsSettingFileRefused(GetSettingFileLoadStatus(context)))
    result = SaveSettingFile(context->printer, destination, flags | kSettingLanguageSection, context);

  if (result != 0) {
    WCHAR section[kStatePathChars] = {};
    // A local copy, because the context's name buffer also serves to select sections and can hold
    // another name for a while.
    CopyTextTerminated(section, kStatePathChars, GetPrinterName(context));
    WCHAR readonly[16] = {};
    ReadIniString(GetLanguageSection(context), u"Readonly", kMissing, readonly, 16, source);
    // Read from the source's language section but written under the printer name. An entry that is
    // present but empty is copied; an absent one leaves the destination as saved.
    if (std::u16string_view(readonly) != kMissing) WriteIniString(section, u"Readonly", readonly, destination);

    const int32_t paper = GetFirstUseDefaultPaper(context);
    // Under variant 1 the setting-file copy puts the first-use paper into the
    // bound-book sizes.
    if (GetStaticModelBlock()->variant == 1 && (flags & kSettingPresetItems) != 0 && paper != 0) {
      for (const ItemNumber item : {items::tdmBodyPrint, items::tdmPfectBindFinSize}) {
        const WCHAR* key = GetItemName(context, item);
        if (IsEmpty(key)) continue;
        const int32_t stored = static_cast<int32_t>(ReadIniInt(section, key, 0, destination));
        // A stored 0, or no entry, stays as it is. With a first-use paper of 9, a stored 8 becomes
        // 9, while a stored 9 needs no write.
        if (stored != 0 && stored != paper) WriteIniString(section, key, DecimalText(paper).c_str(), destination);
      }
    }
  }
  // Reached after a refused load or a failed save as well, so the caller gets its own settings
  // back whatever the result.
  RestoreDevmodeHistory(context, 1);
  return result;
}

bool HasSettingFileVersion(const WCHAR* file, DriverContext* context) {
  if (!IsDriveQualifiedPath(file) || context == nullptr) return false;
  // The entry is looked up in the section named after the printer. A stored 65535 equals the
  // default and so counts as no version.
  return ReadIniInt(GetPrinterName(context), u"QstVersion", kSettingsVersionNone, file) !=
         static_cast<UINT>(kSettingsVersionNone);
}

int32_t IsIniKeyNonZero(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
  // The default marks an absent key, so a stored 32767 also answers 0.
  constexpr INT kAbsent = 0x7FFF;
  if (!IsDriveQualifiedPath(file) || IsEmpty(key)) return 0;
  const UINT value = ReadIniInt(section, key, kAbsent, file);
  return value != static_cast<UINT>(kAbsent) && value != 0 ? 1 : 0;
}

int32_t AddImportedPreset(const WCHAR* /*ini*/, const WCHAR* file, const WCHAR* name, const WCHAR* comment,
                          uint32_t flags, DriverContext* context) {
  if (context == nullptr || !IsConfinedSettingPath(context, file)) return 0;
  // With the check flag, a file that fails one of the three tests is not added, yet the answer is
  // 1, as for an added one. The answer 0 is left for a null context, an unconfined path or a
  // failed append.
  if ((flags & kImportCheckFile) != 0 &&
      (!IsModelNotDisabled(file, context) || !CheckConditionOptions(file, context) ||
       !CheckSettingFileModel(file, context)))
    return 1;
  // Only a negative result is a failure, so 0 from AppendPreset counts as success.
  return AppendPreset(context, file, IsEmpty(name) ? u"NoName" : name, IsEmpty(comment) ? u"" : comment) >= 0 ? 1 : 0;
}

int32_t AddImportedQualitySet(const WCHAR* /*ini*/, const WCHAR* file, const WCHAR* name, int32_t /*index*/,
                              DriverContext* context) {
  if (context == nullptr) return 0;
  return AddQualitySet(context, file, IsEmpty(name) ? u"NoName" : name) >= 0 ? 1 : 0;
}

int32_t ReadQualityNameKey(const WCHAR* file, const WCHAR* section, WCHAR* out) {
  if (out == nullptr) return 0;
  // The buffer must hold MAX_PATH characters, as no size is passed. It is emptied first, so it
  // holds an empty text after a refused argument, and an empty name answers 0 like a missing one.
  out[0] = 0;
  if (!IsDriveQualifiedPath(file) || IsEmpty(section)) return 0;
  ReadIniString(section, u"qualityname", u"", out, MAX_PATH, file);
  return out[0] != 0 ? 1 : 0;
}

int32_t AcceptSettingFile(const WCHAR* /*file*/, DriverContext* /*context*/) { return 1; }

bool EvalConditionOptionExpression(const char* expression, DriverContext* context) {
  const ItemNode* node = ConditionOptionNode(context);
  if (expression == nullptr || node == nullptr) return false;
  return EvalExpression(expression, node, context);
}

// Each group must hold, and a group holds when one of its alternatives does. With 0_0 false, 0_1
// true and 1_0 false as its only entries, group 0 passes, group 1 fails and the file is refused.
bool CheckConditionOptions(const WCHAR* file, DriverContext* context) {
  const ItemNode* node = ConditionOptionNode(context);
  if (node == nullptr) return true;
  if (!IsDriveQualifiedPath(file)) return false;
  bool result = true;
  for (int group = 0; group < kConditionGroups && result; ++group) {
    for (int alternative = 0; alternative < kConditionAlternatives; ++alternative) {
      WCHAR key[24] = {};
      FormatConditionKey(key, group, alternative);
      WCHAR wide[kExpressionBytes + 1] = {};
      ReadIniString(kConditionSection, key, kMissing, wide, kExpressionBytes + 1, file);
      // The first absent alternative ends its group, so later ones in that group are not read. If
      // it is alternative 0, the group sets no condition and the result stays true, which allows
      // gaps between group numbers.
      if (std::u16string_view(wide) == kMissing) break;
      char text[kExpressionBytes + 1] = {};
      ConvertWideToAnsi(text, wide, kExpressionBytes);
      result = EvalExpression(text, node, context);
      if (result) break;
    }
  }
  return result;
}

bool IsModelNotDisabled(const WCHAR* file, DriverContext* context) {
  if (!IsDriveQualifiedPath(file) || context == nullptr) return false;
  const WCHAR* model = GetModelName(context);
  if (IsEmpty(model)) return true;
  // The model name is the key: any non-zero value under it in the "disable" section turns the file
  // away, while an absent key reads as 0 and lets it pass.
  return ReadIniInt(kDisableSection, model, 0, file) == 0;
}

bool CheckSettingFileModel(const WCHAR* file, DriverContext* context) {
  if (context == nullptr) return false;
  // The test applies only while this item is non-zero; otherwise the file passes whatever its
  // extension.
  if (GetItemValue(context, items::tdmFunc2SelectTintBlockUI) == 0) return true;
  size_t length = 0;
  const WCHAR* extension = FindFileExtension(file, &length);
  if (extension == nullptr || length != 3) return false;
  const std::u16string_view ext(extension, length);
  const WCHAR* section = nullptr;
  // The two kinds of file keep the watermark selection in different sections, so the extension
  // decides where to look. Other extensions are refused.
  if (EqualsAsciiNoCase(ext, u"qsr")) {
    section = GetPrinterName(context);
  } else if (EqualsAsciiNoCase(ext, u"qsd")) {
    section = GetLanguageSectionAlias(context);
  } else {
    return false;
  }
  const WCHAR* key = GetItemName(context, items::tdmFuncSelectWaterMark);
  if (IsEmpty(key)) return true;
  // Passes only a file that selects no watermark; a missing entry reads as 0 and passes too.
  return ReadIniInt(section, key, 0, file) == 0;
}

bool MakeDataCopyPath(WCHAR* destination, const WCHAR* file, size_t size, uint32_t flags, DriverContext* context) {
  if (destination == nullptr || size == 0) return false;
  destination[0] = 0;
  // The preset flag wins when both are set; with neither, no copy name is made and the destination
  // stays empty.
  const WCHAR* extension = (flags & kSettingPresetItems) != 0    ? u"qsd"
                           : (flags & kSettingQualityItems) != 0 ? u"qsq"
                                                                 : nullptr;
  if (extension == nullptr || IsEmpty(file)) return false;
  WCHAR name[MAX_PATH] = {};
  // Only the name part is used, so the copy lands in the data root whatever folder the file came
  // from: "C:\in\a.qst" with the preset flag becomes "a.qsd" under the data root.
  if (!ReplaceFileExtension(name, FindFileNamePart(file), extension, MAX_PATH)) return false;
  const std::u16string path = JoinPath(FolderText(GetConfiguredDataRoot, context), u"\\", name);
  if (path.empty() || !Assign(destination, size, path)) {
    destination[0] = 0;
    return false;
  }
  return true;
}

bool MakeQualityFilePath(WCHAR* destination, const WCHAR* file, size_t size, DriverContext* context) {
  return MakeDataCopyPath(destination, file, size, kSettingQualityItems, context);
}

bool MakeQsdFileName(WCHAR* destination, const WCHAR* file, size_t size) {
  if (destination == nullptr || size == 0) return false;
  // The whole path is passed on, not just its name part as in MakeDataCopyPath.
  return ReplaceFileExtension(destination, file, u"qsd", size);
}

// ---------------------------------------------------------------- path macros

int32_t ExpandPathMacros(WCHAR* path, size_t capacity, int32_t mode, DriverContext* context) {
  if (path == nullptr || capacity == 0) return 0;
  // A path with a drive is taken as already expanded and returned unchanged.
  if (IsDriveQualifiedPath(path)) return 1;
  const std::u16string_view text(path);
  // Chooses the set of base folders: the driver directory and data root with mode 1 on Windows
  // version 5 or later, else the Windows and system folders.
  const bool driver_folders = mode == 1 && IsOsVersion5OrLater() != 0;
  const bool long_path = text.size() >= MAX_PATH;

  std::u16string result;
  if (StartsWithAsciiNoCase(text, u"%windir%")) {
    if (long_path) return 0;
    // 8 is the length of "%windir%", and of "%sysdir%" below.
    const std::u16string_view rest = AfterMacro(text, 8);
    result = driver_folders ? JoinPath(DriverFolderText(context), u"", rest) : WindowsFolderPath(rest);
  } else if (StartsWithAsciiNoCase(text, u"%sysdir%")) {
    if (long_path) return 0;
    const std::u16string_view rest = AfterMacro(text, 8);
    result = driver_folders ? JoinPath(FolderText(GetConfiguredDataRoot, context), u"\\", rest)
                            : JoinPath(SystemFolderText(), u"\\", rest);
  } else if (StartsWithAsciiNoCase(text, u"..\\")) {
    if (long_path) return 0;
    WCHAR built[MAX_PATH] = {};
    const std::u16string name(text);
    // The text keeps its "..\" here, and the mode plays no part in this case.
    BuildSystemRelativePath(built, MAX_PATH, name.c_str());
    result = built;
  } else if (StartsWithAsciiNoCase(text, u".\\")) {
    if (long_path) return 0;
    const std::u16string_view rest = text.substr(2);
    result = driver_folders ? JoinPath(DriverFolderText(context), u"", rest)
                            : JoinPath(SystemFolderText(), u"\\", rest);
  } else {
    // A bare name resolves like one with ".\" before it: "a.qst" and ".\a.qst" give the same path.
    result = driver_folders ? JoinPath(DriverFolderText(context), u"", text)
                            : JoinPath(SystemFolderText(), u"\\", text);
  }
  // The result is a string of its own, so the path that the text view points into can be
  // overwritten now. On failure the path still holds its unexpanded text.
  if (result.empty() || !Assign(path, capacity, result)) return 0;
  return 1;
}

int32_t ResolveSettingFilePath(WCHAR* path, size_t capacity, DriverContext* context) {
  if (ExpandPathMacros(path, capacity, 1, context) == 0) return 0;
  // Confinement is tested on the expanded path, since a macro or "..\" settles its folder only
  // then. After a refusal here the path already holds the expanded text, so callers must go by the
  // answer.
  return IsShortExtensionName(path) && IsConfinedSettingPath(context, path) ? 1 : 0;
}

int32_t ExpandSettingPathMacros(WCHAR* path, size_t capacity, DriverContext* context) {
  return ExpandPathMacros(path, capacity, 0, context);
}

bool MakeAbsoluteSettingPath(WCHAR* path, size_t capacity, DriverContext* context) {
  if (path == nullptr || capacity == 0 || path[0] == 0) return false;
  if (IsDriveQualifiedPath(path)) return true;
  // No macros are expanded here; a path without a drive is simply placed in the driver directory.
  const std::u16string joined = JoinPath(DriverFolderText(context), u"", path);
  return !joined.empty() && Assign(path, capacity, joined);
}

// ---------------------------------------------------------------- model defaults

int32_t ReadModelDefaultQst(WCHAR* out, DriverContext* context) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (context == nullptr) return 0;
  const WCHAR* data_file = GetDriverDataFilePath(context);
  if (!IsDriveQualifiedPath(data_file)) return 0;
  // The data ini serves every model of the package: a model's own section
  // (named by its driver) names its default setting file, and the language
  // section's name holds for a model that names none.
  if (const WCHAR* model = GetModelName(context); model != nullptr && model[0] != 0) {
    ReadIniString(model, u"DefaultQst", u"", out, MAX_PATH, data_file);
    // An empty entry counts like a missing one and falls through to the language section.
    if (out[0] != 0) return 1;
  }
  ReadIniString(GetLanguageSectionAlias(context), u"DefaultQst", u"", out, MAX_PATH, data_file);
  return out[0] != 0 ? 1 : 0;
}

bool GetModelDefaultSettingFile(DriverContext* context, WCHAR* path, size_t capacity) {
  // ReadModelDefaultQst writes up to MAX_PATH characters without being told the size, so a smaller
  // buffer must be refused first.
  if (path == nullptr || capacity < MAX_PATH) return false;
  // The order matters: the name is read, then made absolute, and only the finished path can be
  // tested for confinement. A failure at any step empties the path, so no refused name is left in
  // it.
  if (ReadModelDefaultQst(path, context) == 0 || !MakeAbsoluteSettingPath(path, capacity, context) ||
      !IsConfinedSettingPath(context, path)) {
    path[0] = 0;
    return false;
  }
  return true;
}

int32_t ImportBatchCustomSizes(const WCHAR* destination_ini, const WCHAR* data_file, DriverContext* context) {
  if (context == nullptr || !IsDriveQualifiedPath(destination_ini) || !IsDriveQualifiedPath(data_file)) return 0;
  WCHAR defaults[MAX_PATH] = {};
  if (!GetModelDefaultSettingFile(context, defaults, MAX_PATH)) return 0;
  const WCHAR* language = GetLanguageSection(context);
  if (IsEmpty(language)) return 0;

  DriverMutexLock lock(context);
  // Only the count comes from the data file; the sizes themselves come from the model's default
  // setting file. The count is held between 0 and the number of slots, so a damaged entry can't
  // address slots that don't exist.
  int32_t count = static_cast<int32_t>(ReadIniInt(language, u"FreeSizeCount", 0, data_file));
  if (count < 0) count = 0;
  if (count > kCustomSizeSlotCount) count = kCustomSizeSlotCount;
  for (int32_t slot = 0; slot < count; ++slot) {
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, slot, 0, context);
    for (int field = 0; field < kCustomSizeEntryItems; ++field) {
      const WCHAR* key = GetItemName(context, static_cast<ItemNumber>(items::wdmFreeSizeName + field));
      if (IsEmpty(key)) continue;
      WCHAR value[kValueChars] = {};
      ReadIniString(section, key, u"", value, kValueChars, defaults);
      // Empty and missing fields are not written, so the destination keeps what it has for them.
      if (value[0] != 0) WriteIniString(section, key, value, destination_ini);
    }
  }
  // Marks the batch import as done in the data file, also when the count was 0. The earlier
  // returns, such as a missing default setting file, leave the mark unset.
  WriteIniStringKeepTime(GetBatchInstallDoneKey(), GetBatchInstallDoneKey(), u"1", data_file);
  return 1;
}
