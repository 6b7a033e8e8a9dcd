// The font-name lists: every TrueType family of the desktop (vertical "@"
// faces left out), listed in a combo box whose entries carry their own
// position, bound to an index item and paired with an item that holds the
// face name; or, for the TrueType substitution list, each face followed by
// the device font that prints in its place.
#include "code64/ui64/pages/font_lists.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

constexpr uint16_t kSubstitutionList = 2385;  // the TrueType list of the substitution page
constexpr size_t kFaceColumnChars = 31;       // a face is padded to this width
constexpr char16_t kPairSeparator[] = u" > ";

// The longest face a font list or name item holds (LOGFONT's face field).
constexpr int kFaceChars = LF_FACESIZE;

// The text of a combo-box entry; empty for an entry that does not exist or
// is longer than any face.
std::u16string EntryText(HWND combo, LRESULT entry) {
  if (combo == nullptr || entry < 0) return {};
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0);
  if (length <= 0 || length >= kScratchTextChars) return {};
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  const LRESULT copied =
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(text.data()));
  if (copied <= 0 || copied > length) return {};
  return std::u16string(text.data(), static_cast<size_t>(copied));
}

// The first entry whose text is the name exactly (case counts), or -1.
LRESULT FindExactEntry(HWND combo, const std::u16string& name) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (EntryText(combo, i) == name) return i;
  }
  return -1;
}

// Makes the entry the combo's choice: its position into the index item
// bound to the combo, its text into the name item.
void TakeEntry(DriverContext* context, DialogItem* combo, ItemNumber name_item, LRESULT entry) {
  SetDialogItemValue(context, combo, static_cast<ItemValue>(entry));
  SetItemTextByNumber(context, name_item, EntryText(combo->window, entry).c_str());
}

// The entry showing `name`, else entry 0 (-1 when the list is empty).
LRESULT EntryOrFirst(HWND combo, const std::u16string& name) {
  const LRESULT found = FindExactEntry(combo, name);
  if (found >= 0) return found;
  return SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0 ? 0 : -1;
}

std::u16string DefaultFontName(DriverContext* context) {
  WCHAR name[kFaceChars + 1] = {};
  GetDefaultFontName(context, name, kFaceChars + 1);
  return name;
}

// An 8-bit face-name item as text, at most a face long.
std::u16string FaceOfItem(DriverContext* context, ItemNumber item) {
  std::u16string face = GetItemTextByNumber(context, item);
  if (face.size() > static_cast<size_t>(kFaceChars)) face.resize(kFaceChars);
  return face;
}

// Lists the desktop's TrueType families into the control.
void ListTrueTypeFonts(DriverContext* context, DialogItem* control) {
  auto record = std::make_unique<FontEnumRecord>();
  record->context = context;
  record->control = control;
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  EnumFontFamiliesW(dc, nullptr, EnumTrueTypeFontProc, reinterpret_cast<LPARAM>(record.get()));
  if (dc != nullptr) ReleaseDC(desktop, dc);
}

}  // namespace

int CALLBACK EnumTrueTypeFontProc(const LOGFONTW* font, const TEXTMETRICW* /*metrics*/, DWORD font_type,
                                  LPARAM lparam) {
  auto* record = reinterpret_cast<FontEnumRecord*>(lparam);
  if (font == nullptr || record == nullptr || (font_type & TRUETYPE_FONTTYPE) == 0) return 1;
  if (font->lfFaceName[0] == u'@') return 1;
  DialogItem* control = record->control;
  if (control == nullptr || control->window == nullptr) return 1;
  size_t length = 0;
  while (length < LF_FACESIZE && font->lfFaceName[length] != 0) ++length;
  const std::u16string face(font->lfFaceName, length);

  if (control->control_id == kSubstitutionList) {
    std::u16string entry = face;
    if (entry.size() < kFaceColumnChars) entry.append(kFaceColumnChars - entry.size(), u' ');
    entry += kPairSeparator;
    entry += FindFontSubstitute(record->context, face.c_str());
    const size_t kept = std::min(entry.size(), static_cast<size_t>(kScratchTextChars - 1));
    std::copy_n(entry.begin(), kept, record->text);
    record->text[kept] = 0;
    SendMessageW(control->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(record->text));
    return 1;
  }
  const LRESULT entry = SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
  if (entry >= 0) SendMessageW(control->window, CB_SETITEMDATA, static_cast<WPARAM>(entry), entry);
  return 1;
}

void FillFontNameList(DriverContext* context, PageDescriptor* /*page*/, DialogItem* combo, ItemNumber name_item) {
  if (context == nullptr || context->state == nullptr || combo == nullptr || combo->window == nullptr) return;
  HWND box = combo->window;
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  ListTrueTypeFonts(context, combo);

  // The wanted face passes through the context's text buffer.
  WCHAR* wanted = context->state->scratch;
  const std::u16string face = FaceOfItem(context, name_item);
  std::copy(face.begin(), face.end(), wanted);
  wanted[face.size()] = 0;
  const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(i), i);

  const LRESULT found = FindExactEntry(box, wanted);
  if (found >= 0) {
    SetDialogItemValue(context, combo, static_cast<ItemValue>(found));
    return;
  }
  // A face that is not installed gives way to the default face, or to the
  // first face listed.
  const LRESULT entry = EntryOrFirst(box, DefaultFontName(context));
  if (entry >= 0) TakeEntry(context, combo, name_item, entry);
}

void TakeSelectedFontName(DriverContext* context, PageDescriptor* /*page*/, DialogItem* combo, ItemNumber name_item) {
  if (context == nullptr || combo == nullptr || combo->window == nullptr) return;
  const LRESULT selected = SendMessageW(combo->window, CB_GETCURSEL, 0, 0);
  if (selected < 0) return;
  TakeEntry(context, combo, name_item, selected);
}

void SelectDefaultFontName(DriverContext* context, PageDescriptor* page, ItemNumber name_item, uint16_t combo_id) {
  if (context == nullptr || page == nullptr) return;
  DialogItem* combo = FindDialogItem(context, page, combo_id);
  if (combo == nullptr || combo->window == nullptr) return;
  // A locked default keeps the administrator's face on the header/footer
  // and anti-copy pages; a locked header/footer keeps its face there.
  std::u16string face;
  if (IsLockDefaultEnabled(context) != 0) {
    if (page->page_id == kPageMargin) {
      face = FaceOfItem(context, items::tdmHFFontName);
    } else if (page->page_id == kPageCopyPattern) {
      face = FaceOfItem(context, items::tdmCopyProtectFontName);
    } else {
      face = DefaultFontName(context);
    }
  } else if (page->page_id == kPageMargin && IsHeaderFooterLocked(context) != 0) {
    face = FaceOfItem(context, items::tdmHFFontName);
  } else {
    face = DefaultFontName(context);
  }
  const LRESULT entry = EntryOrFirst(combo->window, face);
  if (entry < 0) return;
  SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  TakeEntry(context, combo, name_item, entry);
}
