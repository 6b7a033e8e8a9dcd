// The user-interface languages: the language value of item tdmLanguageID,
// its two-letter code (the letters of the language resource DLL's and the
// help file's names) and its Windows language ids, all read from the
// language table. Value 1 ("us") is the fallback wherever a value or code
// is not in the table.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The answer of GetUserLocaleLanguage when no row matches the locale.
inline constexpr int32_t kNoLanguage = 0xFFFF;

// The code of the language in item tdmLanguageID; "us" when the value is not
// in the table or the context has no DEVMODE.
const WCHAR* GetLanguageCode(DriverContext* context);
// The code of a language value; "us" when none.
const WCHAR* GetLanguageCodeByValue(int32_t language);
// The value of the first row whose code equals the code without regard to
// case; 1 for a null code, one shorter than two letters, or one not in the
// table.
int32_t GetLanguageByCode(const WCHAR* code);
// The code as the table writes it (compared without regard to case); "us"
// for a null code or one that is not in the table.
const WCHAR* NormalizeLanguageCode(const WCHAR* code);

// The language of the two letters before the extension of the installed
// driver's help file / of the printer-data value "HelpFileName": value and
// table code; 1 / "us" when there is no such file name or its letters name
// no language.
int32_t GetLanguageFromDriverHelpFile(DriverContext* context);
const WCHAR* GetLanguageCodeFromDriverHelpFile(DriverContext* context);
int32_t GetLanguageFromHelpFileName(DriverContext* context);
const WCHAR* GetLanguageCodeFromHelpFileName(DriverContext* context);

// The language of the user's default locale: the first row with the locale's
// primary id whose sub-language is the locale's when the locale names one
// (so only rows that name a sub-language match such a locale); kNoLanguage
// when none matches.
int32_t GetUserLocaleLanguage();

// The Windows primary language id of the row whose value is the low byte of
// `language`, as one byte; `sub_language` (when given) receives the row's
// sub-language, 0 when the row names none. 0 (and sub-language 0) when no
// row has the value.
uint8_t GetLanguageLangIds(int32_t language, uint16_t* sub_language);
uint8_t GetLanguagePrimaryLangId(int32_t language);

// 1 when a row of the table has the value, else 0.
int32_t IsKnownLanguage(int32_t language);
