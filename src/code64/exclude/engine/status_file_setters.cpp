/*
 * Turns the caller's records for whole-record statuses (setting file, job type, user id,
 * watermark, extended commands, preset, authentication, chapters, user macro) into item values in
 * the driver context. Each setter works on a wiped local copy of the record, checks it against
 * capabilities, rules and text limits, then writes the items and, where needed, passes them on to
 * the job-control plug-in, the printer's stored data or a stamp slot. The context's items are the
 * shared state, so the order of writes and rule checks matters. The watermark and chapter sets
 * change items before their last check, so they rely on the rollback that DispatchSetStatus
 * promises for a failed set.
 */
#include "code64/exclude/engine/status_file_setters.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/chapters.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "code64/exclude/engine/status_readers.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/modules/chapter_settings_op.h"
#include "code64/exclude/other/api_support.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_files.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

using tqdxdrv::kUnterminatedTextError;

// A plain return of this value leaves the last error as it was; a refusal that has a code to
// report goes through Refuse.
constexpr int32_t kRefused = -1;
constexpr int32_t kAccepted = 1;

// Error codes the operations set themselves.
constexpr int32_t kErrorFontMissing = 8;
constexpr int32_t kErrorFileNotUsable = 10;
constexpr int32_t kErrorBadCharacters = 11;
constexpr int32_t kErrorReadOnlyCommand = 12;
constexpr int32_t kErrorNotAdministrator = 14;
constexpr int32_t kErrorConflict = 15;
constexpr int32_t kErrorAllocation = 100;
constexpr int32_t kErrorForeignSettingFile = 1001;

// Capabilities the operations ask.
constexpr uint32_t kCapStampIds = 32;
// Answers with a list of watermark kinds rather than a yes or no, so it is read through
// ReadCapabilityList and searched for 1 and 2.
constexpr uint32_t kCapTwoPlaneStampKinds = 77;
constexpr uint32_t kCapWatermarkOrder = 78;
constexpr uint32_t kCapAuthentication = 82;
constexpr uint32_t kCapJobPasswordLength = 83;
constexpr uint32_t kCapAuthenticationMode = 89;
constexpr uint32_t kCapUserNameLength = 90;
constexpr uint32_t kCapPasswordLength = 91;
constexpr uint32_t kCapPrintMacroCodes = 266;
constexpr uint32_t kCapBalanceMacroCodes = 268;

constexpr uint32_t kUsableFlags = 3;
// The slot that both a watermark set and a stamp selection save into. It is a target only: command
// 247 refuses it as a stamp to select.
constexpr int32_t kStampCurrentSlot = 256;

void SetError(DriverContext* context, int32_t code) { SetContextApiLastError(context, code); }
int32_t Refuse(DriverContext* context, int32_t code) {
  SetError(context, code);
  return kRefused;
}

// Item values are compared as signed numbers in this code, so the cast is made once here.
int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }
// Going through uint32_t keeps the 32 bits of a negative value as they are, without sign extension
// should ItemValue be wider: -1 is stored as 0xFFFFFFFF.
void Set(DriverContext* context, ItemNumber item, int32_t value) {
  SetItemValue(context, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
}
using set_ops::Allows;

// Overwrites bytes that held secrets in a way the compiler keeps.
void Wipe(void* data, size_t size) { SecureZeroMemory(data, size); }

// The caller's record copied into a zeroed local record, only up to the
// size of the record version it names (an older record is shorter than the
// structure); wiped when it goes, since records carry passwords.
template <class Record>
class RecordCopy {
 public:
  RecordCopy() = default;
  // Not copyable, so that no second copy of a password-carrying record comes about by accident.
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;
  ~RecordCopy() { Wipe(&record_, sizeof record_); }

  // False when the version is refused at the active API version.
  bool Load(int32_t id, const void* source) {
    if (source == nullptr) return false;
    // The choice yields both the version to work with and the number of bytes that version has; a
    // zero in either means the record is refused before anything is read into the copy.
    const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(id, source);
    if (choice.version == 0 || choice.size == 0) return false;
    version_ = choice.version;
    // Bytes past the chosen version's size stay zero, so a field that an older record does not
    // have reads as 0. The minimum also keeps the copy inside the local structure.
    std::memcpy(&record_, source, std::min<size_t>(choice.size, sizeof record_));
    return true;
  }
  const Record& operator*() const { return record_; }
  const Record* operator->() const { return &record_; }
  // 0 until Load has succeeded, otherwise the resolved version that the setters use to decide
  // which later fields count.
  uint32_t version() const { return version_; }

 private:
  Record record_{};
  uint32_t version_ = 0;
};

// A UTF-16 scratch text that is wiped when it goes.
class WideText {
 public:
  WideText() = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  ~WideText() { Clear(); }
  // The ANSI text in UTF-16 (never longer than the text in bytes).
  void Assign(std::string_view text) {
    Clear();
    // A string_view need not end in a NUL, while the conversion takes a C string, so a terminated
    // copy is made first.
    const std::string terminated(text);
    // One unit for each byte plus the NUL is enough, as a double-byte character becomes a single
    // unit: "abc" gets 4 units.
    buffer_.assign(text.size() + 1, 0);
    ConvertAnsiToWide(buffer_.data(), terminated.c_str(), static_cast<int>(buffer_.size()));
    Wipe(const_cast<char*>(terminated.data()), terminated.size());
  }
  // Never null: an unused object gives an empty text, which is also how an item is cleared.
  const WCHAR* c_str() const { return buffer_.empty() ? u"" : buffer_.data(); }
  // Counts up to the first NUL instead of using the buffer size, which is larger than the text
  // whenever double-byte characters shrank in the conversion.
  size_t length() const { return buffer_.empty() ? 0 : std::char_traits<char16_t>::length(buffer_.data()); }

 private:
  void Clear() {
    // The wipe has to come before clear, which drops the elements without erasing their memory.
    if (!buffer_.empty()) Wipe(buffer_.data(), buffer_.size() * sizeof(WCHAR));
    buffer_.clear();
  }
  std::vector<WCHAR> buffer_;
};

// An ANSI text stored into a text item; the item's own size bounds the copy.
void SetText(DriverContext* context, ItemNumber item, std::string_view text) {
  // The UTF-16 form lives just for this call and is wiped on return, which matters because
  // passwords are stored through here too.
  WideText wide;
  wide.Assign(text);
  SetItemTextByNumber(context, item, wide.c_str());
}

// The characters of a text item's current text; the copy read for the
// count is wiped, since the item may hold a password.
size_t ItemTextLength(DriverContext* context, ItemNumber item) {
  std::u16string text = GetItemTextByNumber(context, item);
  const size_t length = text.size();
  Wipe(text.data(), text.size() * sizeof(char16_t));
  return length;
}

// A fixed record text field: its text before the NUL, or false (error 11
// set) when the field holds no NUL.
template <size_t N>
bool ReadText(DriverContext* context, const char (&field)[N], std::string_view* text) {
  // The view owns no characters, so it may be used only as long as the record copy it was read
  // from.
  if (tqdxdrv::ReadRecordText(field, text) != 0) {
    SetError(context, kUnterminatedTextError);
    return false;
  }
  return true;
}

bool IsDecimal(std::string_view text) {
  // True for an empty text as well, so callers that need digits to be present test the length
  // themselves.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsAlphanumeric(std::string_view text) {
  // Plain ASCII ranges, independent of the locale. An empty text passes, so callers that need an
  // id also test for emptiness.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}
bool HasQuote(std::string_view text) { return text.find('"') != std::string_view::npos; }

// A capability asked for the context: its row's handler, the way the
// frame's dispatch answers it; 0 without a row or handler. Whatever the
// handler leaves in the last error is not this set's answer.
int32_t AskCapability(DriverContext* context, uint32_t id, void* buffer) {
  const CapabilityRow* row = GetCapsRow(id);
  if (row == nullptr || row->enabled == 0 || row->handler == nullptr) return 0;
  ApiSessionBlock* session = GetApiSession(context);
  // Saved because the handler runs on the same context and may set the session's last error while
  // answering.
  const int32_t before = session != nullptr ? session->last_error : 0;
  const int32_t answer = row->handler(context, id, buffer);
  if (session != nullptr) session->last_error = before;
  return answer;
}
bool CapabilityOffers(DriverContext* context, uint32_t id) {
  // Both -1 (failure) and 0 count as not offered; any other answer, even another negative one,
  // counts as offered.
  const int32_t answer = AskCapability(context, id, nullptr);
  return answer != -1 && answer != 0;
}

// The value list of a capability (32-bit entries). Count below 1: an empty
// list and `*failed`. `*no_memory` when the list could not be allocated.
std::vector<int32_t> ReadCapabilityList(DriverContext* context, uint32_t id, bool* failed, bool* no_memory) {
  *failed = false;
  *no_memory = false;
  // The capability is asked twice: with a null buffer for the number of entries, then with a
  // buffer for the entries themselves.
  const int32_t count = AskCapability(context, id, nullptr);
  if (count < 1) {
    *failed = true;
    return {};
  }
  std::vector<int32_t> list;
  try {
    // Room for a few more entries than counted: a handler must never write
    // past what it announced, and this keeps a miscount inside the buffer.
    list.assign(static_cast<size_t>(count) + 8, 0);
  } catch (const std::bad_alloc&) {
    *no_memory = true;
    *failed = true;
    return {};
  }
  const int32_t filled = AskCapability(context, id, list.data());
  if (filled < 1) {
    *failed = true;
    return {};
  }
  // Trims the spare entries so that their zeros are never taken for offered values. With a count
  // of 5 the buffer has 13 entries; whether the handler reports 5 or 7 filled, 5 remain.
  list.resize(static_cast<size_t>(std::min(filled, count)));
  return list;
}
bool ListHolds(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void WriteToStore(DriverContext* context, ItemNumber item) {
  // Takes no value: the item is written as the context holds it, so Set or SetText must come
  // before this.
  WriteFieldToStore(context->printer, context, FindItem(context, item), GetSettingsIniPath(context));
}

}  // namespace

// ---------------------------------------------------------------- status 1

int32_t SetSettingFileStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::PresetRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  // The method is the job type that SetJobTypeStatus writes; while it is 3, 5 or 7 no setting file
  // is taken.
  const int32_t method = Value(context, items::tdmPrnMethod);
  if (method == 3 || method == 5 || method == 7) return kRefused;

  std::string_view name;
  if (!ReadText(context, asked->setting_file, &name)) return kRefused;
  std::array<WCHAR, MAX_PATH> path{};
  // Keeps room for the NUL: with MAX_PATH at 260, a name of 259 bytes goes on and one of 260 is
  // refused.
  if (name.size() >= path.size()) return Refuse(context, kErrorFileNotUsable);
  {
    const std::string terminated(name);
    ConvertAnsiToWide(path.data(), terminated.c_str(), static_cast<int>(path.size()));
  }
  // A relative path is refused with the same code as a missing file, so the result does not depend
  // on the process's current directory.
  if (IsAbsolutePath(path.data()) == 0 || !IsFilePresent(path.data())) return Refuse(context, kErrorFileNotUsable);

  // The lock check needs both the feature group and at least one locked setting; otherwise the
  // file is loaded without asking.
  if (IsFeatureGroupEnabled(context, 2, 0) != 0 && IsAnySettingLocked(context) != 0) {
    std::array<WCHAR, MAX_PATH> section{};
    const WCHAR* printer_name = GetPrinterName(context);
    if (printer_name != nullptr) {
      // A longer printer name is cut to leave the last element zero, so the section name stays
      // terminated. Without a printer name the section is empty.
      const size_t length = std::min(std::char_traits<char16_t>::length(printer_name), section.size() - 1);
      std::copy_n(printer_name, length, section.data());
    }
    if (CheckSettingFileLocks(context, path.data(), section.data(), 0) != 1) return kRefused;
  }

  // The chapter list is marked as loaded first, so that the chapters the
  // file brings are not replaced by the stored list afterwards.
  RequestChapterSettings(context);
  // The result is judged further down, after the shift items and the job-control strings have been
  // brought in line with whatever the load left in the context.
  const int32_t loaded = LoadSettingFile(context->printer, path.data(), 0, context);
  // With the margin function off after the load, shift values from the file must not stay behind.
  if (Value(context, items::tdmFuncSelectMargin) == 0) ResetShiftItems(context);

  // The user code goes the opposite way from the other strings: it is pulled from the job-control
  // plug-in, while the ones below are pushed to it from the items as they stand after the load.
  PullJobControlStrings(context, kJobItemUserCode);
  PushJobControlString(context,
                       kJobItemOwnerName | kJobItemPassword | kJobItemUserId | kJobItemDocumentName | kJobItemStoredPassword |
                           kJobItemAuthUserName);

  // The refused header is tested before the general failure, so that such a file reports 1001 and
  // not the less exact 10.
  const int32_t load_status = GetSettingFileLoadStatus(context);
  if (load_status == kSettingFileHeaderRefused) return Refuse(context, kErrorForeignSettingFile);
  // A file that could not be read loaded nothing: not an accepted set.
  if (loaded == 0 && load_status != kSettingFileLoaded) return Refuse(context, kErrorFileNotUsable);
  // Comes last, so the printer's stored document data is touched only once the load counts as
  // accepted.
  SaveDocumentPrinterData(context->printer, context);
  return kAccepted;
}

// ---------------------------------------------------------------- statuses 10 and 26

namespace {

// The user-id rule: with the user-id flag the record's id must be non-empty
// and alphanumeric; without it the current id (pulled from the job-control
// plug-in) must be non-empty.
bool PassesUserIdRule(DriverContext* context, bool given, std::string_view user_id) {
  if (given) return !user_id.empty() && IsAlphanumeric(user_id);
  // The pull must come before the length is read, since the item may not yet hold what the plug-in
  // has.
  PullJobControlStrings(context, kJobItemUserId);
  return ItemTextLength(context, items::tdmUserID) > 0;
}

// A long password: empty (when allowed) or `min` to `max` digits, at most 4
// with the short password form.
bool IsLongPassword(std::string_view text, bool allow_empty, int32_t form) {
  if (text.empty()) return allow_empty;
  // Form 4 leaves exactly four digits, any other form four to eight: "12345" passes with form 8
  // and fails with form 4.
  const size_t limit = form == 4 ? 4 : 8;
  return text.size() >= 4 && text.size() <= limit && IsDecimal(text);
}

// Views into the record copy of SetJobTypeStatus. A field whose flags are not set keeps an empty
// view, which is why the checks ask for the flag before judging the text.
struct JobTexts {
  std::string_view user_id, job_password, stored_password, owner_name, document_name, merge_file, overlay,
      long_job_password, long_stored_password;
};

}  // namespace

int32_t SetJobTypeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::JobTypeRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const int32_t answer = AskCapability(context, kCapJobPasswordLength, nullptr);
  // Without a usable answer the short form of four digits applies.
  const int32_t form = answer == -1 || answer == 0 ? 4 : answer;
  // With form 8 a version 1 record is refused outright, whatever its flags say.
  if (form == 8 && asked.version() == 1) return kRefused;

  const int32_t type = asked->job_type;
  if (!Allows(context, items::tdmPrnMethod, type)) return kRefused;
  if (type == 3) {
    const int32_t out_paper = Value(context, items::tdmOutPaperSize);
    // An output size of 1024 means the paper is taken from dmPaperSize; any other output size is
    // itself the paper to test. Job type 3 is then refused for a user-size paper when the alert
    // rule answers 1.
    const int32_t paper = out_paper != 1024 ? out_paper : Value(context, items::dmPaperSize);
    if (IsUserSizePaper(paper, context) != 0 && CheckItemAlertMessage(context, items::tdmPrnMethod, 10075, 3, 1) == 1) {
      return kRefused;
    }
  }
  uint32_t flags = asked->field_flags;
  // Drops flag bits above those the older record version defines, so stray bits cannot name fields
  // that were never copied. Flags of 0x1FF become 0x7F in version 1 and stay 0x1FF in version 2.
  if (asked.version() == 1) flags &= 0x7Fu;
  if (asked.version() == 2) flags &= 0x1FFu;
  const auto has = [flags](uint32_t bit) { return (flags & bit) != 0; };

  // Every text a flag names must end within its field.
  JobTexts texts;
  // Ties each text field to the flags that make it count. The document name and the long stored
  // password serve several job types, so one field answers to several flags.
  const struct {
    uint32_t flags;
    const char* field;
    size_t width;
    std::string_view* text;
  } fields[] = {
      {tqdxdrv::kJobFieldUserId, asked->user_id, sizeof asked->user_id, &texts.user_id},
      {tqdxdrv::kJobFieldJobPassword, asked->job_password, sizeof asked->job_password, &texts.job_password},
      {tqdxdrv::kJobFieldStoredPassword, asked->stored_password, sizeof asked->stored_password,
       &texts.stored_password},
      {tqdxdrv::kJobFieldOwnerName, asked->owner_name, sizeof asked->owner_name, &texts.owner_name},
      {tqdxdrv::kJobFieldDocumentName | tqdxdrv::kJobFieldHoldDocumentName | tqdxdrv::kJobFieldSaveDocumentName |
           tqdxdrv::kJobFieldPrintSaveDocumentName,
       asked->document_name, sizeof asked->document_name, &texts.document_name},
      {tqdxdrv::kJobFieldMergeFileName, asked->merge_file_name, sizeof asked->merge_file_name, &texts.merge_file},
      {tqdxdrv::kJobFieldOverlayFile, asked->overlay_file, sizeof asked->overlay_file, &texts.overlay},
      {tqdxdrv::kJobFieldLongJobPassword, asked->long_job_password, sizeof asked->long_job_password,
       &texts.long_job_password},
      {tqdxdrv::kJobFieldLongStoredPassword | tqdxdrv::kJobFieldSaveStoredPassword |
           tqdxdrv::kJobFieldPrintSaveStoredPassword,
       asked->long_stored_password, sizeof asked->long_stored_password, &texts.long_stored_password},
  };
  // Runs before the job type is looked at, so an unterminated text refuses the set even when its
  // flag has no meaning for the type. Fields without a flag are not read and may hold anything.
  for (const auto& field : fields) {
    if ((flags & field.flags) == 0) continue;
    if (tqdxdrv::ReadRecordText(field.field, field.width, field.text) != 0) {
      return Refuse(context, kUnterminatedTextError);
    }
  }

  using namespace tqdxdrv;
  // Decided among the checks and used among the writes, so the usability question is asked once,
  // before the new job type is in place.
  bool write_shared = false;
  // This switch only judges the request; the asked values are written by the second switch, after
  // the last check has passed.
  switch (type) {
    case 0:
      // Job types 0 and 3 also take an empty user id, which clears it, while types 1 and 2 need
      // one.
      if (has(kJobFieldUserId) && !texts.user_id.empty() && !IsAlphanumeric(texts.user_id)) return kRefused;
      break;
    case 1:
      if (!PassesUserIdRule(context, has(kJobFieldUserId), texts.user_id)) return kRefused;
      // When both passwords are given both are written, the long one last
      // (it is the one the job keeps), so each must pass its own check.
      if (has(kJobFieldJobPassword) && (texts.job_password.size() != 4 || !IsDecimal(texts.job_password))) {
        return kRefused;
      }
      if (has(kJobFieldLongJobPassword) && !IsLongPassword(texts.long_job_password, false, form)) return kRefused;
      // With neither password in the record, the one the plug-in already holds has to do, and it
      // must have at least four characters.
      if (!has(kJobFieldJobPassword) && !has(kJobFieldLongJobPassword)) {
        PullJobControlStrings(context, kJobItemPassword);
        if (ItemTextLength(context, items::tdmJOBPassword) < 4) return kRefused;
      }
      break;
    case 2:
      if (!PassesUserIdRule(context, has(kJobFieldUserId), texts.user_id)) return kRefused;
      break;
    case 3:
      if (has(kJobFieldUserId) && !texts.user_id.empty() && !IsAlphanumeric(texts.user_id)) return kRefused;
      // The short stored password is either empty, which removes it, or exactly four digits; the
      // long form below follows the device's limit instead.
      if (has(kJobFieldStoredPassword) && !texts.stored_password.empty() &&
          (texts.stored_password.size() != 4 || !IsDecimal(texts.stored_password))) {
        return kRefused;
      }
      if (has(kJobFieldLongStoredPassword) && !IsLongPassword(texts.long_stored_password, true, form)) {
        return kRefused;
      }
      if (has(kJobFieldOwnerName) && HasQuote(texts.owner_name)) return kRefused;
      if (has(kJobFieldDocumentName) && HasQuote(texts.document_name)) return kRefused;
      break;
    case 5:
      if (has(kJobFieldMergeFileName) && IsFileNamePart(asked->merge_file_name) == 0) return kRefused;
      break;
    case 7:
      // Job type 7 is refused while the watermark function is on.
      if (Value(context, items::tdmFuncSelectWaterMark) != 0) return kRefused;
      if (has(kJobFieldOverlayFile)) {
        // A path in the record must name an overlay file; without one, a path already held by the
        // item is required.
        if (texts.overlay.empty() || IsSettingsExportFileName(asked->overlay_file) == 0) return kRefused;
      } else if (ItemTextLength(context, items::wdmOvlPath) == 0) {
        return kRefused;
      }
      break;
    case 8:
    case 9:
    case 10: {
      if (has(kJobFieldUserId)) {
        if (texts.user_id.empty()) return kRefused;
        // Unlike types 0 to 3, these types report bad characters with a code of their own, while
        // an empty id is still refused without one.
        if (!IsAlphanumeric(texts.user_id)) return Refuse(context, kErrorBadCharacters);
      } else if (!PassesUserIdRule(context, false, {})) {
        return kRefused;
      }
      // The three types share the document name field but each has its own flag for it, so a flag
      // meant for another type has no effect.
      const uint32_t document_flag = type == 8   ? kJobFieldHoldDocumentName
                                     : type == 9 ? kJobFieldSaveDocumentName
                                                 : kJobFieldPrintSaveDocumentName;
      if (has(document_flag) && HasQuote(texts.document_name)) return Refuse(context, kErrorBadCharacters);
      // Type 8 has neither a stored password nor shared printer data.
      if (type == 8) break;
      const uint32_t password_flag = type == 9 ? kJobFieldSaveStoredPassword : kJobFieldPrintSaveStoredPassword;
      if (has(password_flag)) {
        const std::string_view password = texts.long_stored_password;
        // The length is judged before the characters: "12a" is refused without a code, "12ab" with
        // the bad-characters code. An empty password passes both tests.
        if (!password.empty() && (password.size() < 4 || password.size() > 8)) return kRefused;
        if (!IsDecimal(password)) return Refuse(context, kErrorBadCharacters);
      }
      // When the item is not usable the field is ignored rather than refused, and write_shared
      // stays false.
      if (has(kJobFieldSharedPrinterData) &&
          IsItemUsable(context, items::tdmSharedPrnData, 0, kUsableFlags) != 0) {
        if (!Allows(context, items::tdmSharedPrnData, asked->shared_printer_data)) return kRefused;
        write_shared = true;
      }
      break;
    }
    default:
      return kRefused;
  }

  std::array<char, MAX_PATH> overlay_path{};
  // The last check before anything is written. It also fills overlay_path, and that path is what
  // gets stored, not the caller's text.
  if (type == 7 && has(kJobFieldOverlayFile) && IsFileCreatable(asked->overlay_file, overlay_path.data()) != 1) {
    return kRefused;
  }

  // From here on nothing refuses, so the type and the texts that belong to it are written
  // together.
  Set(context, items::tdmPrnMethod, type);
  WriteToStore(context, items::tdmPrnMethod);

  // Only types 0 to 3, 5 and 7 to 10 get this far, so this leaves out 5 and 7, whose checks do not
  // look at the user id.
  if (has(kJobFieldUserId) && (type <= 3 || type >= 8)) {
    SetText(context, items::tdmUserID, texts.user_id);
    PushJobControlString(context, kJobItemUserId);
  }
  switch (type) {
    case 1:
      if (has(kJobFieldJobPassword)) {
        SetText(context, items::tdmJOBPassword, texts.job_password);
        PushJobControlString(context, kJobItemPassword);
      }
      if (has(kJobFieldLongJobPassword)) {
        SetText(context, items::tdmJOBPassword, texts.long_job_password);
        PushJobControlString(context, kJobItemPassword);
      }
      break;
    case 3:
      if (has(kJobFieldStoredPassword)) {
        SetText(context, items::tdmStoredPassword, texts.stored_password);
        PushJobControlString(context, kJobItemStoredPassword);
      }
      if (has(kJobFieldOwnerName)) {
        SetText(context, items::tdmOwnerName, texts.owner_name);
        PushJobControlString(context, kJobItemOwnerName);
      }
      if (has(kJobFieldDocumentName)) {
        SetText(context, items::tdmDocumentName, texts.document_name);
        PushJobControlString(context, kJobItemDocumentName);
      }
      if (has(kJobFieldLongStoredPassword)) {
        SetText(context, items::tdmStoredPassword, texts.long_stored_password);
        PushJobControlString(context, kJobItemStoredPassword);
      }
      break;
    case 5:
      if (has(kJobFieldMergeFileName)) SetText(context, items::tdmMergeFileName, texts.merge_file);
      break;
    case 7:
      if (has(kJobFieldOverlayFile)) {
        // Makes sure the path ends within the array before it is read as a C string.
        overlay_path.back() = 0;
        SetText(context, items::wdmOvlPath, overlay_path.data());
        WriteToStore(context, items::wdmOvlPath);
      }
      break;
    case 8:
      if (has(kJobFieldHoldDocumentName)) SetText(context, items::tdmDocumentName, texts.document_name);
      break;
    case 9:
    case 10: {
      const bool save = type == 9;
      if (has(save ? kJobFieldSaveDocumentName : kJobFieldPrintSaveDocumentName)) {
        SetText(context, items::tdmDocumentName, texts.document_name);
      }
      if (has(save ? kJobFieldSaveStoredPassword : kJobFieldPrintSaveStoredPassword)) {
        SetText(context, items::tdmStoredPassword, texts.long_stored_password);
      }
      if (write_shared) {
        Set(context, items::tdmSharedPrnData, asked->shared_printer_data);
        WriteToStore(context, items::tdmSharedPrnData);
      }
      break;
    }
    default:
      break;
  }
  return kAccepted;
}

int32_t SetUserIdStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::JobTypeRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  std::string_view user_id;
  // Uses the job type record but ignores its field flags: the user id is always read, so a caller
  // must fill it in.
  if (!ReadText(context, asked->user_id, &user_id)) return kRefused;
  if (!user_id.empty() && !IsAlphanumeric(user_id)) return kRefused;
  const int32_t method = Value(context, items::tdmPrnMethod);
  // An empty id clears the stored one, except while the job type is 1 or 2, which cannot do
  // without an id.
  if (user_id.empty() && (method == 1 || method == 2)) return kRefused;
  SetText(context, items::tdmUserID, user_id);
  PushJobControlString(context, kJobItemUserId);
  return kAccepted;
}

// ---------------------------------------------------------------- status 16

int32_t SetWatermarkDefinitionStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::WatermarkRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const uint32_t version = asked.version();
  const int32_t kind = asked->kind;
  // Only the texts the kind uses are read; each must end within its field.
  std::string_view text;
  std::string_view font;
  std::string_view file;
  if ((kind == 1 || kind == 128) && !ReadText(context, asked->text, &text)) return kRefused;
  const bool is_text = kind == 1;
  const bool is_image = kind == 2;
  // Kind 128 comes with or without a text. Without one, its font, size, colour and tile fields are
  // neither checked nor written.
  const bool is_pattern = kind == 128 && !text.empty();
  if ((is_text || is_pattern) && !ReadText(context, asked->font_name, &font)) return kRefused;
  if ((kind == 2 || kind == 3 || kind == 128) && !ReadText(context, asked->image_file, &file)) return kRefused;

  bool two_plane_text = false;
  bool two_plane_image = false;
  // The two-plane fields count only from record version 3 on. A failed query gives an empty list
  // and so leaves both flags false; only a lack of memory ends the set here.
  if (version == 3 && (kind == 1 || kind == 2)) {
    bool failed = false;
    bool no_memory = false;
    const std::vector<int32_t> kinds = ReadCapabilityList(context, kCapTwoPlaneStampKinds, &failed, &no_memory);
    if (no_memory) {
      SetError(context, kErrorAllocation);
      return 0;
    }
    two_plane_text = ListHolds(kinds, 1);
    two_plane_image = ListHolds(kinds, 2);
  }
  if (IsValueAllowedForKey(items::tdmWmKind, kind) == 0) return kRefused;
  // Kind 128 needs three things at once: API version 3, a record of at least version 2 and the
  // flag in the API ini.
  if (kind == 128 &&
      (GetActiveApiVersion() < 3 || version < 2 || (ReadApiIniFlags(context) & kApiFunc1WatermarkKind128) == 0)) {
    return kRefused;
  }
  // From here on a refusal leaves changed items behind, and putting them back is up to the
  // engine's rollback.
  SetText(context, items::wdmWmChar, {});
  SetText(context, items::wdmWmImage, {});

  const bool textual = is_text || is_pattern;
  if ((textual || is_image) && IsValueAllowedForKey(items::wdmWmPosi, asked->position) == 0) return kRefused;
  // A kind 128 without text skips this check, as its opaque value is not written either.
  if (((kind >= 1 && kind <= 3) || is_pattern) && asked->opaque != 0 && asked->opaque != 1) return kRefused;
  if (asked->pages != 0 && asked->pages != 1) return kRefused;
  // A separate copy, because the two-plane case replaces the asked colour. The item and its RGB
  // parts must be set from this value and not from the record.
  int32_t colour = asked->color_id;
  if (textual) {
    if (IsValueAllowedForKey(items::wdmWmFontStyle, asked->font_style) == 0) return kRefused;
    if (IsValueAllowedForKey(items::wdmWmEffect, asked->effect) == 0) return kRefused;
    if (is_text && version == 3 && two_plane_text) {
      colour = 0;
      // The two-plane text prints in the printer's own colour: the caller
      // sees that in its record.
      std::memcpy(static_cast<uint8_t*>(record) + offsetof(tqdxdrv::WatermarkRecord, color_id), &colour,
                  sizeof colour);
    } else if (is_text) {
      if (IsValueAllowedForKey(items::wdmWmColor, colour) == 0) return kRefused;
    } else if (colour != 0 && colour != 4 && colour != 5) {
      return kRefused;
    }
    if (asked->density < 0 || asked->density > 100) return kRefused;
  }
  // One record field with two meanings and ranges: for text it becomes the font point size, from 6
  // to 999; for an image it becomes the scale, from 30 to 999.
  if (textual && (asked->size < 6 || asked->size > 999)) return kRefused;
  if (is_image && (asked->size < 30 || asked->size > 999)) return kRefused;
  if (textual) {
    // Whole degrees from 0 to 359; 360 is refused rather than folded to 0.
    if (asked->angle < 0 || asked->angle >= 360) return kRefused;
    if (is_text && text.empty()) return kRefused;
    const std::string face(font);
    // An empty font name gets the same code as a font that is not installed, so it is caught
    // before the lookup.
    if (face.empty() || IsFontInstalled(context, face.c_str()) == 0) return Refuse(context, kErrorFontMissing);
  }
  if (kind == 2 || kind == 3) {
    if (file.empty() || IsApiFileUsable(context, kind, asked->image_file) == 0) {
      return Refuse(context, kErrorFileNotUsable);
    }
  }
  // For kind 128 only the length of the file text is checked, not whether the file is usable, and
  // an empty text is fine.
  if (kind == 128 && file.size() > 32) return kRefused;
  // A turned text is allowed only at positions 0 and 64: an angle of 45 passes with position 64
  // and is refused with position 1.
  if (textual && asked->position != 0 && asked->position != 64 && asked->angle != 0) return kRefused;
  if (is_pattern) {
    if (asked->line_pitch < 0 || asked->line_pitch >= 1000) return kRefused;
    if (IsValueAllowedForKey(items::wdmWmTextPattern, asked->text_pattern) == 0 ||
        IsValueAllowedForKey(items::wdmWmTilePattern, asked->tile_pattern) == 0 ||
        IsValueAllowedForKey(items::wdmWmTileColor, asked->tile_color_id) == 0) {
      return kRefused;
    }
    if (asked->tile_density < 0 || asked->tile_density > 100) return kRefused;
    if (IsValueAllowedForKey(items::wdmWmTileMask, asked->tile_mask) == 0) return kRefused;
  }
  if (kind == 128 && IsValueAllowedForKey(items::wdmWmSecretPattern, asked->secure_pattern) == 0) return kRefused;
  // When the version or the capability is lacking, the two-plane and order fields are ignored, not
  // refused, and their items stay untouched.
  const bool two_plane = version == 3 && ((is_text && two_plane_text) || (is_image && two_plane_image));
  const bool order = version == 3 && (is_text || is_image) && CapabilityOffers(context, kCapWatermarkOrder);
  if (two_plane && asked->two_plane_print != 0 && asked->two_plane_print != 1) return kRefused;
  if (order && asked->print_order != 0 && asked->print_order != 1) return kRefused;

  // The definition is built in the context's own items on top of a saved state. SaveStamp takes no
  // values and works from those items, so it must run before the history is restored.
  PushDevmodeHistory(context);
  Set(context, items::tdmWmKind, kind);
  if (textual) Set(context, items::wdmWmUnit, 0);
  if (textual || is_image) {
    Set(context, items::wdmWmPosi, asked->position);
    Set(context, items::wdmWmOpaque, asked->opaque);
    Set(context, items::wdmWmPage, asked->pages);
    Set(context, items::wdmWmStartPage, 1);
    Set(context, items::wdmWmEndPage, 1);
  }
  // Looks the colour up by the low byte of the id, so 0x105 finds entry 5. An id without an entry
  // gives 0, 0, 0.
  const auto set_rgb = [context](int32_t id, ItemNumber red, ItemNumber green, ItemNumber blue) {
    const ColourEntry* entry = FindColourEntry(id & 0xFF);
    Set(context, red, entry != nullptr ? entry->red : 0);
    Set(context, green, entry != nullptr ? entry->green : 0);
    Set(context, blue, entry != nullptr ? entry->blue : 0);
  };
  if (textual) {
    Set(context, items::wdmWmFontStyle, asked->font_style);
    Set(context, items::wdmWmEffect, asked->effect);
    Set(context, items::wdmWmColor, colour);
    set_rgb(colour, items::wdmWmColorR, items::wdmWmColorG, items::wdmWmColorB);
    Set(context, items::wdmWmDensity, asked->density);
    Set(context, items::wdmWmFontPoint, asked->size);
    Set(context, items::wdmWmAngle, asked->angle);
    SetText(context, items::wdmWmChar, text);
    SetText(context, items::wdmWmFontName, font);
  }
  // An image's size goes to the scale item, and the font point item that text uses is left alone.
  if (is_image) Set(context, items::wdmWmFontScale, asked->size);
  if (kind == 2 || kind == 3 || kind == 128) SetText(context, items::wdmWmImage, file);
  if (is_pattern) {
    Set(context, items::wdmWmLinePitch, asked->line_pitch);
    Set(context, items::wdmWmTextPattern, asked->text_pattern);
    Set(context, items::wdmWmTilePattern, asked->tile_pattern);
    Set(context, items::wdmWmTileColor, asked->tile_color_id);
    set_rgb(asked->tile_color_id, items::wdmWmTileColorR, items::wdmWmTileColorG, items::wdmWmTileColorB);
    Set(context, items::wdmWmTileDensity, asked->tile_density);
    Set(context, items::wdmWmTileMask, asked->tile_mask);
    // The flag bit becomes the item value 2, not 1; without the flag the item is 0.
    Set(context, items::wdmWmTileRotate, (asked->tile_flags & tqdxdrv::kWatermarkTileRotatedFlag) != 0 ? 2 : 0);
  }
  // Applies with and without a text. Without one, an empty string is written and the security
  // pattern is the part that counts.
  if (kind == 128) {
    SetText(context, items::wdmWmChar, text);
    Set(context, items::wdmWmSecretPattern, asked->secure_pattern);
  }
  if (two_plane) Set(context, items::wdmItem1113, asked->two_plane_print);
  if (order) Set(context, items::wdmWMFuncSelectOrder, asked->print_order);
  SaveStamp(context, kStampCurrentSlot);
  RestoreDevmodeHistory(context, 1);
  return kAccepted;
}

// ---------------------------------------------------------------- status 50

int32_t SetExtendedCommandStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::ExtendedCommandRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const int32_t api = GetActiveApiVersion();
  const int32_t command = asked->command;
  // Read for every command, but only 247 and 254 use it; 246 and 256 take their input from the
  // text field.
  const int32_t value = asked->body.values.value;

  if (command == 246) {
    // Below the API version that a command needs, it is accepted and does nothing: command 246 at
    // version 12 returns 1 without a change. The other commands follow the same rule with limits
    // of 12 or 10.
    if (api < 13) return kAccepted;
    if (IsDialogControlEnabled(context, 1010, 2570, kUsableNotGreyed) == 0) return kRefused;
    if (IsUserAdmin() == 0) return Refuse(context, kErrorNotAdministrator);
    std::string_view code;
    if (!ReadText(context, asked->text, &code)) return kRefused;
    // One to eight digits. A wrong length is refused without a code, a character that is not a
    // digit with the bad-characters code.
    if (code.empty() || code.size() > 8) return kRefused;
    if (!IsDecimal(code)) return Refuse(context, kErrorBadCharacters);
    std::array<uint8_t, 18> held{};
    // Only the result matters: it decides whether the code is pushed to the plug-in or stored as
    // printer data. The bytes read are wiped at once.
    const int32_t plugin_holds = ReadJobControlValue(context->printer, 1, 1, held.data());
    Wipe(held.data(), held.size());
    SetText(context, items::tdmUserCode, code);
    if (plugin_holds == 0) {
      PushJobControlString(context, kJobItemUserCode);
      return kAccepted;
    }
    // A user code rather than a password: kept as text that peers read.
    WideText wide;
    wide.Assign(code);
    // A REG_SZ size is in bytes and includes the terminator: "1234" takes (4 + 1) * 2 = 10 bytes.
    const auto bytes = static_cast<DWORD>((wide.length() + 1) * sizeof(WCHAR));
    if (SetPrinterDataTyped(context->printer, wide.c_str(), bytes, REG_SZ, u"JCUserCode") == 0) return kRefused;
    return kAccepted;
  }
  if (command == 247) {
    if (api < 12) return kAccepted;
    // The current slot is where the chosen stamp is saved below, so it cannot be the source as
    // well.
    if (value == kStampCurrentSlot) return kRefused;
    bool failed = false;
    bool no_memory = false;
    const std::vector<int32_t> stamps = ReadCapabilityList(context, kCapStampIds, &failed, &no_memory);
    if (no_memory) return Refuse(context, kErrorAllocation);
    // Being in the list is not enough: an id below 1 would turn into a negative index in the call
    // below.
    if (failed || !ListHolds(stamps, value) || value < 1) return kRefused;
    PushDevmodeHistory(context);
    SetText(context, items::wdmWmChar, {});
    SetText(context, items::wdmWmImage, {});
    // Stamp ids start at 1 here while ApplyStamp counts from 0, so id 5 applies index 4. As in the
    // watermark set, the saving comes before the history is restored.
    ApplyStamp(context, value - 1);
    SaveStamp(context, kStampCurrentSlot);
    RestoreDevmodeHistory(context, 1);
    return kAccepted;
  }
  if (command >= 248 && command <= 253) {
    if (api < 12) return kAccepted;
    // These commands can only be read, so a set is refused with a code that says so.
    return Refuse(context, kErrorReadOnlyCommand);
  }
  if (command == 254) {
    if (api < 12) return kAccepted;
    if (!Allows(context, items::tdmJobclasp, value)) return kRefused;
    Set(context, items::tdmJobclasp, value);
    return kAccepted;
  }
  if (command == 256) {
    if (api < 10) return kAccepted;
    std::string_view id;
    if (!ReadText(context, asked->text, &id)) return kRefused;
    // The first 20 characters, never ending inside a double-byte character.
    size_t kept = 0;
    while (kept < id.size()) {
      // A lead byte counts as two only when another byte follows. With 19 single bytes kept, a
      // double-byte character would make 21, so the text ends at 19.
      const size_t step = IsDBCSLeadByte(static_cast<BYTE>(id[kept])) && kept + 1 < id.size() ? 2 : 1;
      if (kept + step > 20) break;
      kept += step;
    }
    SetText(context, items::tdmTrackID, id.substr(0, kept));
    return kAccepted;
  }
  // The version (0) and the fit-to-paper answer (245) are only read: a set
  // of them changes nothing. Any other command number is not this driver's.
  if (command == 0 || command == 245) return kAccepted;
  return kRefused;
}

// ---------------------------------------------------------------- status 56

int32_t SetPresetStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::PresetRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const int32_t number = asked->preset_number;
  // Presets are numbered from 1 in the record and from 0 in the item and the apply call: with
  // three presets, 3 is accepted and stored as 2. Without any presets every number is refused.
  if (number < 1 || number > GetPresetCount(context)) return kRefused;
  Set(context, items::tdmPresetNo, number - 1);
  ApplyPresetByIndex(context, number - 1);
  // The preset number is itself a preset member, so the preset's file
  // brings back the number it was saved with; the chosen preset is the one
  // now applied.
  Set(context, items::tdmPresetNo, number - 1);
  // Follows the second write of the number, so that the chosen preset is in the item when the
  // fields are saved.
  SaveIniClassFields(context);
  return kAccepted;
}

// ---------------------------------------------------------------- statuses 59 and 60

namespace {

// Every byte of the text passes the input filter of `kind`; a double-byte
// lead byte never does.
bool PassesInputFilter(std::string_view text, int32_t kind) {
  return std::all_of(text.begin(), text.end(), [kind](char c) {
    const auto byte = static_cast<BYTE>(c);
    return IsDBCSLeadByte(byte) == 0 && IsValidInputChar(byte, kind) != 0;
  });
}

}  // namespace

int32_t SetAuthenticationUserStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::AuthenticationUserRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  if (!CapabilityOffers(context, kCapAuthenticationMode)) return kRefused;
  // The device's limits are needed for both texts, so the set is refused when either is missing,
  // even if the password would be empty.
  const int32_t name_limit = AskCapability(context, kCapUserNameLength, nullptr);
  const int32_t password_limit = AskCapability(context, kCapPasswordLength, nullptr);
  if (name_limit == -1 || name_limit == 0 || password_limit == -1 || password_limit == 0) return kRefused;

  std::string_view name;
  if (!ReadText(context, asked->user_name, &name)) return kRefused;
  // The limit is compared with the length in bytes; since the filter below rejects double-byte
  // lead bytes, bytes and characters come to the same.
  if (name.empty() || name.size() > static_cast<size_t>(name_limit)) return kRefused;
  if (!PassesInputFilter(name, 1)) return Refuse(context, kErrorBadCharacters);

  // The current mode through the status's own read; the read runs inside
  // this set, on the printer the set opened.
  tqdxdrv::AuthenticationUserRecord current{};
  // The reader takes a record that names its version, so this must be filled in before the call.
  current.StatusRecordVersion = 1;
  ApiSessionBlock* session = GetApiSession(context);
  const int32_t before = session != nullptr ? session->last_error : 0;
  const int32_t read = ReadAuthenticationStatus(context, status_id, &current, 1);
  // An error left by the inner read is not the set's answer, so the earlier one is put back before
  // the result is judged.
  if (session != nullptr) session->last_error = before;
  const int32_t mode = current.mode;
  // The mode is taken out first, then the rest of the record is erased, since it has room for a
  // name and a password.
  Wipe(&current, sizeof current);
  if (read == -1) return kRefused;

  std::string_view password;
  if (!ReadText(context, asked->password, &password)) return kRefused;
  // Applies at API version 12 exactly; at other versions an empty password passes here in mode 2
  // as well.
  if (GetActiveApiVersion() == 12 && mode == 2 && password.empty()) return kRefused;
  if (password.size() > static_cast<size_t>(password_limit)) return kRefused;
  if (!PassesInputFilter(password, 2)) return Refuse(context, kErrorBadCharacters);

  // Both items are written before the single push, so the plug-in receives a matching name and
  // password.
  SetText(context, items::wdmAuthenticationUserName, name);
  SetText(context, items::wdmAuthenticationPassword, password);
  PushJobControlString(context, kJobItemAuthUserName | kJobItemAuthPassword);
  return kAccepted;
}

// Stores two values that belong together as both or neither, in the context and in the printer
// data. The old values are read first because writing a field takes the item as the context holds
// it, so the new values must be set before they can be stored.
bool StoreAuthenticationPair(HANDLE printer, DriverContext* context, uint32_t first, uint32_t second) {
  if (context == nullptr) return false;
  const int32_t old_first = Value(context, items::tdmPrnFuncAuthenticationMode);
  const int32_t old_second = Value(context, items::tdmPrnFuncAuthenticationSecureMode);
  Set(context, items::tdmPrnFuncAuthenticationMode, static_cast<int32_t>(first));
  Set(context, items::tdmPrnFuncAuthenticationSecureMode, static_cast<int32_t>(second));
  ItemDescriptor* first_item = FindItem(context, items::tdmPrnFuncAuthenticationMode);
  ItemDescriptor* second_item = FindItem(context, items::tdmPrnFuncAuthenticationSecureMode);
  if (first_item == nullptr || second_item == nullptr ||
      WriteFieldToPrinterData(printer, context, first_item) == 0) {
    // Nothing has reached the printer data yet, so putting the two items back is enough.
    Set(context, items::tdmPrnFuncAuthenticationMode, old_first);
    Set(context, items::tdmPrnFuncAuthenticationSecureMode, old_second);
    return false;
  }
  if (WriteFieldToPrinterData(printer, context, second_item) == 0) {
    // The first value is already stored at this point. The items must go back first, because the
    // write after them stores the first item again with its old value.
    Set(context, items::tdmPrnFuncAuthenticationMode, old_first);
    Set(context, items::tdmPrnFuncAuthenticationSecureMode, old_second);
    WriteFieldToPrinterData(printer, context, first_item);
    return false;
  }
  return true;
}

int32_t SetAuthenticationModeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::AuthenticationModeRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const int32_t offered = AskCapability(context, kCapAuthentication, nullptr);
  // The answer is also a level: any offer allows modes 0 and 1, while mode 2 needs an answer of at
  // least 2.
  if (offered == -1 || offered == 0) return kRefused;
  if (IsUserAdmin() == 0) return Refuse(context, kErrorNotAdministrator);
  const int32_t mode = asked->mode;
  if (mode < 0 || mode > 2 || (mode == 2 && offered < 2)) return kRefused;
  std::string_view key;
  if (mode == 2) {
    if (!ReadText(context, asked->network_key, &key)) return kRefused;
    // Printable ASCII only, from space to tilde. An empty key passes and is stored as such.
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= 32 && c <= 126; })) {
      return Refuse(context, kErrorBadCharacters);
    }
  }
  // One mode becomes two items: 0 gives (0, 0), 1 gives (1, 0) and 2 gives (1, 1). The key follows
  // only once the pair is stored, so a failed store leaves the old key in place.
  if (!StoreAuthenticationPair(context->printer, context, mode == 0 ? 0 : 1, mode == 2 ? 1 : 0)) return kRefused;
  if (mode == 2) {
    SetText(context, items::wdmAuthenticationNetworkKey, key);
    PushJobControlString(context, kJobItemNetworkKey);
  }
  return kAccepted;
}

// ---------------------------------------------------------------- status 67

int32_t SetChapterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::ChapterStatusRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  const int32_t chapter_switch = asked->chapter_switch;
  if (chapter_switch != 0 && chapter_switch != 1) return kRefused;

  // The list as the settings ini holds it now.
  ResetChapterState(context);
  RequestChapterSettings(context);
  const int32_t count = GetChapterCount(context);

  const int32_t operation = asked->operation;
  if (operation == 0) {
    // An empty list cannot be switched on: asking for 1 with no chapters stores 0 and is still
    // accepted. VerifyChapterStatus expects the same.
    Set(context, items::tdmFuncSelectChapter, chapter_switch == 1 && count == 0 ? 0 : chapter_switch);
    return kAccepted;
  }
  // Switched on for the checks that follow, since the rules are asked against the context as it
  // stands. The value the caller asked for is set after them.
  Set(context, items::tdmFuncSelectChapter, 1);
  if (operation < 1 || operation > 3) return kRefused;
  // Chapters are numbered from 1, so with an empty list any deletion is refused.
  if (operation == 2 && (asked->chapter_number < 1 || asked->chapter_number > count)) return kRefused;

  const int32_t kind = asked->kind;
  const int32_t start = asked->start_page;
  // Version 1 has no end page; without this test its zero would fail the range check for kind 3.
  const bool with_end = asked.version() >= 2;
  if (operation == 1) {
    if (start < 1 || start > kChapterPageMax) return kRefused;
    // Kind 0 uses tray and print, kind 3 tray and end page, kind 1 neither; fields a kind does not
    // use are not checked.
    if (kind != 0 && kind != 1 && kind != 3) return kRefused;
    if (kind == 3 && GetActiveApiVersion() < 15) return kRefused;
    if (kind == 0) {
      if (!Allows(context, items::wdmChapterTray, asked->tray)) return kRefused;
      if (asked->print < 0 || asked->print > 2) return kRefused;
      // Print value 2 depends on the duplex function, so with duplex off it is reported as a
      // conflict rather than as a bad value.
      if (asked->print == 2 && Value(context, items::tdmFuncSelectDuplex) == 0) {
        return Refuse(context, kErrorConflict);
      }
      // Written before the print check, because that rule is evaluated on the context and has to
      // see the asked tray.
      Set(context, items::wdmChapterTray, asked->tray);
      if (IsItemValueAllowedById(FindItem(context, items::wdmChapterPrint), items::wdmChapterPrint,
                                 static_cast<uint32_t>(asked->print), context) == 4) {
        return Refuse(context, kErrorConflict);
      }
    } else if (kind == 3) {
      if (!Allows(context, items::wdmChapterTray, asked->tray)) return kRefused;
      // The end page may equal the start page but not lie before it: 5 to 5 passes, 5 to 3 is
      // refused.
      if (with_end && (asked->end_page < 1 || asked->end_page > kChapterPageMax || asked->end_page < start)) {
        return kRefused;
      }
    }
  }

  Set(context, items::tdmFuncSelectChapter, chapter_switch);
  // Carries the input and brings back the outcome. Which member holds the outcome depends on the
  // operation: Val3 for adding, Val1 for deleting and Val0 for clearing.
  ChapterOpRecord op{};
  switch (operation) {
    case 1: {
      Set(context, items::wdmChapterKind, kind);
      // The page item is a text item, so the number is stored as digits; VerifyChapterStatus
      // compares it in that form.
      SetText(context, items::wdmChapterPage, std::to_string(start));
      if (kind == 0) {
        Set(context, items::wdmChapterTray, asked->tray);
        Set(context, items::wdmChapterPrint, asked->print);
      } else if (kind == 3) {
        Set(context, items::wdmChapterTray, asked->tray);
      }
      op.Val0 = start;
      op.Val2 = with_end ? asked->end_page : 0;
      // Two kinds of failure: a zero return is reported as an allocation error, while a non-zero
      // Val3 means the pages could not be added to the list as it is and is reported as a
      // conflict.
      if (ChapterSettingsOp(context, kChapterOpAddPages, &op) == 0) return Refuse(context, kErrorAllocation);
      if (op.Val3 != 0) return Refuse(context, kErrorConflict);
      break;
    }
    case 2:
      // The list counts from 0, so chapter 3 is entry 2.
      op.Val0 = asked->chapter_number - 1;
      if (ChapterSettingsOp(context, kChapterOpDeleteEntry, &op) == 0 || static_cast<int32_t>(op.Val1) != 0) {
        return Refuse(context, kErrorAllocation);
      }
      // The count was taken before the deletion, so 1 means the list is now empty. The switch is
      // then turned off even if the caller asked for 1.
      if (count == 1) Set(context, items::tdmFuncSelectChapter, 0);
      break;
    default:
      if (ChapterSettingsOp(context, kChapterOpClearList, &op) == 0 || static_cast<int32_t>(op.Val0) != 0) {
        return Refuse(context, kErrorAllocation);
      }
      // An emptied list overrides the asked switch, as an empty list is never left switched on.
      Set(context, items::tdmFuncSelectChapter, 0);
      break;
  }
  return kAccepted;
}

int32_t VerifyChapterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kRefused;
  // The bytes of the version the set resolved, and no more.
  const auto asked = set_ops::LoadSetRecord<tqdxdrv::ChapterStatusRecord>(status_id, record);

  // Counted after the set, so it already includes an added chapter or lacks a deleted one.
  const int32_t count = GetChapterCount(context);
  // Mirrors the setter: deleting the only chapter with a switch of 1 leaves a count of 0, and the
  // expected switch is then 0.
  const int32_t expected_switch = count == 0 ? 0 : asked.chapter_switch;
  if (Value(context, items::tdmFuncSelectChapter) != expected_switch) return kRefused;
  if (asked.operation == 3 && count != 0) return kRefused;
  if (asked.operation == 1) {
    if (count < 1 || Value(context, items::wdmChapterKind) != asked.kind) return kRefused;
    const std::u16string page = GetItemTextByNumber(context, items::wdmChapterPage);
    const std::string expected = std::to_string(asked.start_page);
    // The digits are plain ASCII, so widening each character is enough to compare with the UTF-16
    // item text. The match is exact: "12" does not equal "012".
    if (page != std::u16string(expected.begin(), expected.end())) return kRefused;
    if (asked.kind == 0 || asked.kind == 3) {
      // Only the low 16 bits are compared, so a tray kept as 65535 matches an asked -1.
      if (static_cast<int16_t>(Value(context, items::wdmChapterTray)) != static_cast<int16_t>(asked.tray)) {
        return kRefused;
      }
    }
    if (asked.kind == 0 && Value(context, items::wdmChapterPrint) != asked.print) return kRefused;
  }
  return kAccepted;
}

// ---------------------------------------------------------------- status 262

int32_t SetUserMacroStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr) return kRefused;
  RecordCopy<tqdxdrv::UserMacroRecord> asked;
  if (!asked.Load(status_id, record)) return kRefused;
  // The two capabilities decide which macro fields count; a field whose codes are not offered is
  // neither checked nor written.
  const bool print_codes = CapabilityOffers(context, kCapPrintMacroCodes);
  const bool balance_codes = CapabilityOffers(context, kCapBalanceMacroCodes);

  if (asked->use_user_macro != 0) {
    const int32_t macro = asked->user_print_macro;
    if (!Allows(context, items::tdmUserPrintMacro, macro)) return kRefused;
    // User macros map to quality sets by subtracting 32, so 160 is set 128. This one saves the
    // current settings into its set, while the others apply theirs: macro 40 applies set 8.
    if (macro == 160) {
      SaveQualitySetByIndex(context, 128);
    } else {
      // Below 32 the index for the quality set would be negative.
      if (IsItemUsableForApi(context, items::tdmUserPrintMacro) == 0 || macro < 32) return kRefused;
      // A print macro names a stored quality set: without one stored under
      // it there are no settings to apply, and the set is refused.
      if (ApplyQualitySetByIndex(context, macro - 32) == 0) return kRefused;
    }
    // Set only after the quality set was saved or applied, so the macro items do not name a set
    // that was refused.
    Set(context, items::tdmUseUserMacro, asked->use_user_macro);
    Set(context, items::tdmUserPrintMacro, macro);
    if (!print_codes && balance_codes) Set(context, items::tdmBalanceMacro, 32);
    return kAccepted;
  }

  // Both macros are checked before either is written, so one bad value leaves both as they were.
  if (print_codes && !Allows(context, items::tdmPrintMacro, asked->print_macro)) return kRefused;
  if (balance_codes && !Allows(context, items::tdmBalanceMacro, asked->balance_macro)) return kRefused;
  Set(context, items::tdmUseUserMacro, 0);
  if (print_codes) Set(context, items::tdmPrintMacro, asked->print_macro);
  if (!balance_codes) return kAccepted;

  // The flag is up only while the media type's actions run and must be lowered again before the
  // balance macro is set. The user macro is put to 32 first, so the actions start from that value.
  Set(context, items::wdmUIStart, 1);
  Set(context, items::tdmUserPrintMacro, 32);
  RunActionsOfEveryNode(context, items::tdmMediaType);
  Set(context, items::wdmUIStart, 0);
  Set(context, items::tdmBalanceMacro, asked->balance_macro);
  if (Value(context, items::tdmBalanceMacro) == 32) {
    // Read again because the actions have run since it was set to 32. A value still at 32 applies
    // quality set 0, and one below 32 applies nothing.
    const int32_t user_macro = Value(context, items::tdmUserPrintMacro);
    if (user_macro >= 32) ApplyQualitySetByIndex(context, user_macro - 32);
  }
  return kAccepted;
}
