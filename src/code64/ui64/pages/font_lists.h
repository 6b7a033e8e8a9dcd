// The font-name lists of the feature pages: the TrueType families of the
// desktop, listed into a combo box (the stamp, header-and-footer and
// anti-copy font lists) or, paired with the device font printed in their
// place, into the TrueType substitution list.
#pragma once

#include "code64/common/core/driver_context.h"
#include "platform/gdi/gdi32.h"

// What the enumeration callback fills: the context, the target control and
// a text buffer for the entry it builds.
struct FontEnumRecord {
  DriverContext* context;
  DialogItem* control;
  WCHAR text[kScratchTextChars];
};

// The enumeration callback (lparam: a FontEnumRecord); always 1 (go on).
int CALLBACK EnumTrueTypeFontProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD font_type, LPARAM lparam);

void FillFontNameList(DriverContext* context, PageDescriptor* page, DialogItem* combo, ItemNumber name_item);
void TakeSelectedFontName(DriverContext* context, PageDescriptor* page, DialogItem* combo, ItemNumber name_item);
void SelectDefaultFontName(DriverContext* context, PageDescriptor* page, ItemNumber name_item, uint16_t combo_id);
