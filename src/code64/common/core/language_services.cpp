#include "code64/common/core/language_services.h"

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/registry_values.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kFallbackCode[] = u"us";

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// The first row with the value; null when none. Values outside 16 bits name
// no row.
const LanguageRow* RowOfValue(int32_t language) {
  for (const LanguageRow* row = GetLanguageTable(); row != nullptr && row->language != kLanguageTableEnd; ++row) {
    if (row->language == language) return row;
  }
  return nullptr;
}

// The first row whose code equals the two letters without regard to case.
const LanguageRow* RowOfCode(const WCHAR* code) {
  if (code == nullptr || code[0] == 0 || code[1] == 0) return nullptr;
  for (const LanguageRow* row = GetLanguageTable(); row != nullptr && row->language != kLanguageTableEnd; ++row) {
    if (row->code != nullptr && Lower(row->code[0]) == Lower(code[0]) && Lower(row->code[1]) == Lower(code[1])) {
      return row;
    }
  }
  return nullptr;
}

const WCHAR* CodeOf(const LanguageRow* row) { return row != nullptr && row->code != nullptr ? row->code : kFallbackCode; }

// The two letters before the extension of a file name; empty letters (no
// row) for a name without "." or with fewer than two characters in front.
const LanguageRow* RowOfFileName(const WCHAR* file_name) {
  WCHAR code[3] = {};
  if (file_name == nullptr || !LanguageCodeBeforeExtension(file_name, code)) return nullptr;
  return RowOfCode(code);
}

const LanguageRow* DriverHelpFileRow(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return nullptr;
  auto* info = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(context->printer, 3));
  if (info == nullptr) return nullptr;
  const LanguageRow* row = RowOfFileName(info->pHelpFile);
  HeapFree(GetProcessHeap(), 0, info);
  return row;
}

const LanguageRow* HelpFileNameRow(DriverContext* context) {
  if (context == nullptr || context->printer == nullptr) return nullptr;
  WCHAR name[MAX_PATH + 1] = {};
  if (!ReadPrinterHelpFileNameValue(name, MAX_PATH * sizeof(WCHAR), context->printer)) return nullptr;
  return RowOfFileName(name);
}

int32_t ValueOf(const LanguageRow* row) { return row != nullptr ? row->language : kLanguageUs; }

}  // namespace

const WCHAR* GetLanguageCode(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return kFallbackCode;
  return CodeOf(RowOfValue(static_cast<int16_t>(GetItemValue(context, items::tdmLanguageID))));
}

const WCHAR* GetLanguageCodeByValue(int32_t language) { return CodeOf(RowOfValue(language)); }

int32_t GetLanguageByCode(const WCHAR* code) { return ValueOf(RowOfCode(code)); }

const WCHAR* NormalizeLanguageCode(const WCHAR* code) { return CodeOf(RowOfCode(code)); }

int32_t GetLanguageFromDriverHelpFile(DriverContext* context) { return ValueOf(DriverHelpFileRow(context)); }
const WCHAR* GetLanguageCodeFromDriverHelpFile(DriverContext* context) { return CodeOf(DriverHelpFileRow(context)); }
int32_t GetLanguageFromHelpFileName(DriverContext* context) { return ValueOf(HelpFileNameRow(context)); }
const WCHAR* GetLanguageCodeFromHelpFileName(DriverContext* context) { return CodeOf(HelpFileNameRow(context)); }

int32_t GetUserLocaleLanguage() {
  const LCID locale = GetUserDefaultLCID();
  const uint16_t primary = static_cast<uint16_t>(locale & 0x3FF);
  const uint16_t sub = static_cast<uint16_t>((locale >> 10) & 0x3F);
  for (const LanguageRow* row = GetLanguageTable(); row != nullptr && row->language != kLanguageTableEnd; ++row) {
    if (row->primary_id == primary && (sub == 0 || (row->sub_language != 0 && row->sub_language == sub))) {
      return row->language;
    }
  }
  return kNoLanguage;
}

uint8_t GetLanguageLangIds(int32_t language, uint16_t* sub_language) {
  const LanguageRow* row = RowOfValue(language & 0xFF);
  if (sub_language != nullptr) *sub_language = row != nullptr ? row->sub_language : 0;
  return row != nullptr ? static_cast<uint8_t>(row->primary_id) : 0;
}

uint8_t GetLanguagePrimaryLangId(int32_t language) { return GetLanguageLangIds(language, nullptr); }

int32_t IsKnownLanguage(int32_t language) { return RowOfValue(language) != nullptr ? 1 : 0; }
