// The read operations of the statuses that carry files, jobs and stored
// lists: the setting file's preset texts (1), the job type with its texts
// and passwords (10), the user id (26), the extended commands (50) and the
// stored presets (56).
#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/setting_files.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/engine/status_read_support.h"
#include "code64/exclude/engine/status_readers.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/other/api_support.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

using namespace status_read;

namespace {

constexpr uint32_t kCapJobPasswordLength = 83;
constexpr uint32_t kCapPresetIds = 85;

// The usable lengths of the job texts.
constexpr size_t kUserIdChars = 8;
constexpr size_t kShortPasswordChars = 4;
constexpr size_t kLongPasswordChars = 8;
constexpr size_t kNameChars = 16;
constexpr size_t kMergeFileChars = 64;
constexpr size_t kOverlayChars = 259;

// The setting-file load of the API, and the characters of the preset texts.
constexpr uint32_t kSettingFileApiLoad = 0x8000;
constexpr DWORD kPresetNameChars = 36;
constexpr DWORD kPresetCommentChars = 512;
constexpr int32_t kSettingFileForeign = 1;
// The first API version whose preset read asks a number.
constexpr int32_t kPresetNumberApiVersion = 14;

// The built-in version marker of the driver's core.
constexpr char kCoreVersionMarker[] = "********CoreVersion=7.219********";

// The punch item of the constraint API, asked when tdmFuncSelectPunch
// lists no option.
constexpr ItemNumber kApiPunchItem = 746;

// The password form capability 83 gives: 4 or 8 digits.
int32_t PasswordForm(DriverContext* context) {
  const int32_t answer = AskCapability(context, kCapJobPasswordLength);
  return answer == -1 || answer == 0 ? 4 : answer;
}

// A job text pulled from the job-control plug-in first, as ANSI.
std::string PulledText(DriverContext* context, uint32_t mask, ItemNumber item) {
  PullJobControlStrings(context, mask);
  return ItemAnsiText(context, item);
}

// Overwrites a record copy that held passwords or names before it goes.
void WipeRecord(tqdxdrv::JobTypeRecord& record) { SecureZeroMemory(&record, sizeof record); }

void ReadItemFromIni(DriverContext* context, ItemNumber item) {
  ItemDescriptor* descriptor = nullptr;
  GetItemValue(context, item, &descriptor);
  if (descriptor != nullptr) ReadFieldFromIni(context, descriptor, GetSettingsIniPath(context), nullptr, nullptr);
}

// The preset name and comment into a preset record: each whole or empty.
void PutPresetTexts(tqdxdrv::PresetRecord& record, std::u16string_view name, std::u16string_view comment) {
  PutWholeText(record.name, ToAnsi(name));
  PutWholeText(record.comment, WithLineBreaks(ToAnsi(comment)));
}

std::u16string ReadIniText(const WCHAR* section, const WCHAR* key, DWORD chars, const WCHAR* file) {
  std::vector<WCHAR> buffer(chars + 1, 0);
  ReadIniString(section, key, u"", buffer.data(), chars + 1, file);
  return std::u16string(buffer.data());
}

// The core version: the text between '=' and the next '*' of the marker.
std::string_view CoreVersion() {
  const std::string_view marker = kCoreVersionMarker;
  const size_t start = marker.find('=');
  if (start == std::string_view::npos) return {};
  const size_t end = marker.find('*', start + 1);
  return marker.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
}

// Command 248: the punch choices as a multi-string. 0 with `size` the
// list's bytes (0 for none), -1 when the list cannot be had.
int32_t PunchChoiceListSize(DriverContext* context, uint32_t* size) {
  *size = 0;
  for (const ItemNumber item : {items::tdmFuncSelectPunch, kApiPunchItem}) {
    uint32_t needed = 0;
    const int32_t probe = ListAllowedOptionNames(context, item, 0, nullptr, &needed);
    if (probe == -1) return -1;
    if (needed > kPunchChoiceListLimit) return -1;
    if (needed <= 1) continue;  // only the final NUL: no option
    std::vector<char> list(needed, 0);
    uint32_t filled = 0;
    if (ListAllowedOptionNames(context, item, needed, list.data(), &filled) != 0) return -1;
    if (list[0] == 0) continue;
    *size = needed;
    return 0;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- status 1

int32_t ReadSettingFileStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kPresetRecordSize);
  if (context == nullptr) return -1;
  if (record == nullptr) return kSize;
  RecordView<tqdxdrv::PresetRecord> r(record, kSize);
  std::string_view path_text;
  WCHAR path[MAX_PATH + 1] = {};
  const bool converted =
      tqdxdrv::ReadRecordText(r->setting_file, &path_text) == 0 && !path_text.empty() &&
      MultiByteToWideChar(CP_ACP, 0, path_text.data(), static_cast<int>(path_text.size()), path, MAX_PATH) > 0;
  const DWORD attributes = converted ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (!converted || IsAbsolutePath(path) == 0 || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetError(context, kReadErrorBadFile);
    return -1;
  }
  // The file is loaded only to check that it is one of this printer's;
  // the context's settings are put back at once.
  PushDevmodeHistory(context);
  LoadSettingFile(context->printer, path, kSettingFileApiLoad, context);
  const bool foreign = GetSettingFileLoadStatus(context) == kSettingFileForeign;
  RestoreDevmodeHistory(context, 1);
  if (foreign) {
    SetError(context, kReadErrorForeignFile);
    return -1;
  }
  const WCHAR* section = GetPrinterName(context);
  const std::u16string name = ReadIniText(section, u"wdmPresetName", kPresetNameChars, path);
  const std::u16string comment = ReadIniText(section, u"wdmPresetComment", kPresetCommentChars, path);
  PutPresetTexts(*r, name, comment);
  r.Commit();
  return kSize;
}

// ---------------------------------------------------------------- statuses 10 and 26

int32_t ReadJobTypeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  if (context == nullptr) return -1;
  uint32_t size = 0;
  const uint32_t served = ServedVersion(context, status_id, version, &size);
  if (served == 0) return -1;
  if (record == nullptr) return static_cast<int32_t>(size);
  if (PasswordForm(context) == 8 && served == 1) {
    SetError(context, kStatusErrorNewerRecord);
    return -1;
  }
  ReadItemFromIni(context, items::tdmPrnMethod);
  ReadItemFromIni(context, items::tdmSharedPrnData);

  RecordView<tqdxdrv::JobTypeRecord> r(record, size);
  tqdxdrv::JobTypeRecord& job = *r;
  job.job_type = Get(context, items::tdmPrnMethod);
  const uint32_t flags = served == 1 ? 0x7Fu : served == 2 ? 0x1F9u : 0x7FF9u;
  job.field_flags = flags;
  // The text fields of the served version are cleared; the bytes after a
  // version 1 record's overlay name are padding and stay as the caller had
  // them.
  std::memset(job.user_id, 0, sizeof job.user_id);
  std::memset(job.job_password, 0, sizeof job.job_password);
  std::memset(job.stored_password, 0, sizeof job.stored_password);
  std::memset(job.owner_name, 0, sizeof job.owner_name);
  std::memset(job.document_name, 0, sizeof job.document_name);
  std::memset(job.merge_file_name, 0, sizeof job.merge_file_name);
  std::memset(job.overlay_file, 0, sizeof job.overlay_file);
  if (served >= 2) {
    std::memset(job.long_job_password, 0, sizeof job.long_job_password);
    std::memset(job.long_stored_password, 0, sizeof job.long_stored_password);
  }
  if (served >= 3) {
    std::memset(job.hold_document_name, 0, sizeof job.hold_document_name);
    std::memset(job.save_document_name, 0, sizeof job.save_document_name);
    std::memset(job.save_stored_password, 0, sizeof job.save_stored_password);
    std::memset(job.print_save_document_name, 0, sizeof job.print_save_document_name);
    std::memset(job.print_save_stored_password, 0, sizeof job.print_save_stored_password);
  }

  std::string user_id = PulledText(context, kJobItemUserId, items::tdmUserID);
  std::string job_password = PulledText(context, kJobItemPassword, items::tdmJOBPassword);
  std::string stored_password = PulledText(context, kJobItemStoredPassword, items::tdmStoredPassword);
  std::string owner = PulledText(context, kJobItemOwnerName, items::tdmOwnerName);
  std::string document = PulledText(context, kJobItemDocumentName, items::tdmDocumentName);
  const std::string merge_file = ItemAnsiText(context, items::tdmMergeFileName);
  const std::string overlay = ItemAnsiText(context, items::wdmOvlPath);

  PutTextIfFits(job.user_id, user_id, kUserIdChars);
  if ((flags & tqdxdrv::kJobFieldJobPassword) != 0) {
    PutTextIfFits(job.job_password, job_password, kShortPasswordChars);
  } else if ((flags & tqdxdrv::kJobFieldLongJobPassword) != 0) {
    PutTextIfFits(job.long_job_password, job_password, kLongPasswordChars);
  }
  if ((flags & tqdxdrv::kJobFieldStoredPassword) != 0) {
    PutTextIfFits(job.stored_password, stored_password, kShortPasswordChars);
  } else if ((flags & tqdxdrv::kJobFieldLongStoredPassword) != 0) {
    PutTextIfFits(job.long_stored_password, stored_password, kLongPasswordChars);
  }
  PutTextIfFits(job.owner_name, owner, kNameChars);
  PutTextIfFits(job.document_name, document, kNameChars);
  PutTextIfFits(job.merge_file_name, merge_file, kMergeFileChars);
  PutTextIfFits(job.overlay_file, overlay, kOverlayChars);
  if (served >= 3) {
    PutTextIfFits(job.hold_document_name, document, kNameChars);
    PutTextIfFits(job.save_document_name, document, kNameChars);
    PutTextIfFits(job.print_save_document_name, document, kNameChars);
    PutTextIfFits(job.save_stored_password, stored_password, kLongPasswordChars);
    PutTextIfFits(job.print_save_stored_password, stored_password, kLongPasswordChars);
    job.shared_printer_data = Get(context, items::tdmSharedPrnData);
  }
  r.Commit();
  // The copy on the stack held the passwords too.
  WipeRecord(job);
  Wipe(user_id);
  Wipe(job_password);
  Wipe(stored_password);
  Wipe(owner);
  Wipe(document);
  return static_cast<int32_t>(size);
}

int32_t ReadUserIdStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kJobTypeRecordSizeV1);
  if (context == nullptr) return -1;
  if (record == nullptr) return kSize;
  RecordView<tqdxdrv::JobTypeRecord> r(record, kSize);
  r->field_flags = 0;
  std::memset(r->user_id, 0, sizeof r->user_id);
  std::string user_id = PulledText(context, kJobItemUserId, items::tdmUserID);
  if (PutTextIfFits(r->user_id, user_id, kUserIdChars)) r->field_flags = tqdxdrv::kJobFieldUserId;
  Wipe(user_id);
  r.Commit();
  // The copy on the stack also held whatever passwords the caller's record
  // carried.
  WipeRecord(*r);
  return kSize;
}

// ---------------------------------------------------------------- status 50

int32_t ReadExtendedCommandStatus(DriverContext* context, int32_t /*status_id*/, void* record, uint32_t /*version*/) {
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kExtendedCommandRecordSize);
  if (context == nullptr) return -1;
  if (record == nullptr) return kSize;
  RecordView<tqdxdrv::ExtendedCommandRecord> r(record, kSize);
  tqdxdrv::ExtendedCommandValues& values = r->body.values;
  const int32_t api = GetActiveApiVersion();
  const int32_t command = r->command;
  switch (command) {
    case 0: {
      const ModelBlock* model = context->model != nullptr ? context->model : GetStaticModelBlock();
      const char16_t* text = model != nullptr ? model->driver_version : nullptr;
      PutWholeText(r->body.driver_version, ToAnsi(text != nullptr ? std::u16string_view(text) : std::u16string_view()));
      PutWholeText(r->text, CoreVersion());
      break;
    }
    case 245:
      if (api < 20) break;
      if (IsOutputFitToDefaultPaper(context)) {
        values.value = 1;
        values.second_value = static_cast<int16_t>(GetDefaultOutputPaper(context) & 0xFFFF);
      } else {
        values.value = 0;
        values.second_value = 0;
      }
      break;
    case 246: {
      if (api < 13) break;
      values.value = IsDialogControlEnabled(context, 1010, 2570, kUsableNotGreyed);
      std::string code = PulledText(context, kJobItemUserCode, items::tdmUserCode);
      PutTextIfFits(r->text, code, 8);
      Wipe(code);
      break;
    }
    case 247:
      if (api < 12) break;
      SetError(context, kReadErrorNotAvailable);
      return -1;
    case 248: {
      if (api < 12) break;
      const int32_t mode = values.value;
      if (mode != 0) {
        // Mode 1 names the caller's buffer by a 32-bit number, which cannot
        // carry an address of this process: the list is never written
        // through it. Mode 0 answers the size.
        SetError(context, kStatusErrorRefused);
        return -1;
      }
      uint32_t list_size = 0;
      if (PunchChoiceListSize(context, &list_size) != 0) return -1;
      if (list_size != 0) values.second_value = static_cast<int32_t>(list_size);
      break;
    }
    case 249:
    case 250:
    case 251:
    case 252:
    case 253: {
      if (api < 12) break;
      constexpr ItemNumber kItems[] = {items::tdmExtOutputIndexRotation, items::tdmFuncSelectReverseCover,
                                       items::tdmScaleCentering, items::tdmFuncSelectChapter, items::tdmFuncSelectBack};
      const ItemNumber item = kItems[command - 249];
      values.value = IsItemUsable(context, item, 0, kUsableNotExcluded | kUsableNotGreyed) != 0 ? Get(context, item) : 0;
      break;
    }
    case 254:
      if (api < 12) break;
      values.value = Get(context, items::tdmJobclasp);
      break;
    case 256: {
      if (api < 10) break;
      std::u16string id = GetItemTextByNumber(context, items::tdmTrackID);
      if (id.size() > 20) id.resize(20);
      // The id is always ended: a 20-character id gets its NUL too.
      PutTextIfFits(r->text, ToAnsi(id), sizeof r->text - 1);
      break;
    }
    default:
      // A command number this driver does not know answers nothing.
      SetError(context, kStatusErrorRefused);
      return -1;
  }
  r.Commit();
  return kSize;
}

// ---------------------------------------------------------------- status 56

int32_t ReadPresetStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version) {
  constexpr auto kSize = static_cast<int32_t>(tqdxdrv::kPresetRecordSize);
  if (context == nullptr || !CapabilityOffers(context, kCapPresetIds)) return -1;
  if (record == nullptr) return kSize;
  uint32_t size = 0;
  if (ServedVersion(context, status_id, version, &size) == 0) return -1;
  RecordView<tqdxdrv::PresetRecord> r(record, kSize);
  r->StatusRecordVersion = version;
  const int32_t number = r->preset_number;
  if (number == 0 && GetActiveApiVersion() < kPresetNumberApiVersion) {
    SetError(context, kStatusErrorRefused);
    return -1;
  }
  if (number != 0 && (number < 1 || number > GetPresetCount(context))) {
    SetError(context, kStatusErrorRefused);
    return -1;
  }
  // tdmPresetNo is a signed byte: -1 when no preset is selected.
  const int32_t n = number != 0 ? number : static_cast<int8_t>(Get(context, items::tdmPresetNo)) + 1;
  std::u16string name;
  std::u16string comment;
  if (n >= 1) {
    const WCHAR* section = GetPrinterSectionName(context);
    const WCHAR* ini = GetSettingsIniPath(context);
    WCHAR key[kPresetKeyChars] = {};
    FormatPresetKey(key, n - 1, 1);
    name = ReadIniText(section, key, kPresetNameChars, ini);
    FormatPresetKey(key, n - 1, 2);
    comment = ReadIniText(section, key, kPresetCommentChars, ini);
  }
  PutPresetTexts(*r, name, comment);
  r.Commit();
  return kSize;
}
