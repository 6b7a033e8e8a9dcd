// Keys and pastes into the three edit kinds of the property sheet (a text
// edit, a password edit and numeric edits, one of them of an item that
// takes signed values) on a page run by the sheet engine's own dialog
// procedure: nothing crashes or overflows, the text edit never holds more
// bytes than its item stores, the numeric edits hold only what a number
// can be written with, and the items keep values they can store: the text
// terminated within its field, the copies within their range once the
// edit has been left.
//
// Input: byte 0 picks the ANSI code page (bit 0: 932, else 1252) and the
// language (bit 1: one that writes a decimal comma). Then operations, each
// a byte whose low bits pick the edit and whose high bits the operation:
// a typed character (two bytes, UTF-16), a key (one byte, an index into the
// editing keys), a paste (a length byte and that many UTF-16 characters) or
// a selection (two bytes). The edit takes the focus first, as it would
// under a user's keys.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/user/dialog_template.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kPageId = 1002;
constexpr uint16_t kText = 3001;
constexpr uint16_t kPassword = 3002;
constexpr uint16_t kCopies = 3003;
constexpr uint16_t kPosition = 3004;
constexpr uint16_t kControlIds[] = {kText, kPassword, kCopies, kPosition};
constexpr size_t kOperationLimit = 256;
// tdmOwnerName: 17 bytes, 16 of text.
constexpr int kOwnerNameBytes = 16;

DialogItem Item(DriverContext* context, uint16_t control_id, uint16_t type, ItemNumber item) {
  DialogItem control{};
  control.control_id = control_id;
  control.control_type = type;
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) std::abort();
  control.symbol_id = static_cast<int16_t>(descriptor->symbol);
  return control;
}

// The context's pages become one page of the four edits.
void UseEditPage(DriverContext* context) {
  const DialogItem controls[] = {
      Item(context, kText, 61, items::tdmOwnerName), Item(context, kPassword, 62, items::tdmOwnerName),
      Item(context, kCopies, 63, items::dmCopies), Item(context, kPosition, 63, items::tdmAjstPosVer)};
  auto* table = static_cast<PageTable*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PageTable)));
  auto* page = static_cast<PageDescriptor*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PageDescriptor)));
  auto* items = static_cast<DialogItem*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof controls));
  if (table == nullptr || page == nullptr || items == nullptr) std::abort();
  std::copy(std::begin(controls), std::end(controls), items);
  page->page_id = kPageId;
  page->flags = kPageSubDialog;
  page->name = "edit page";
  page->items = items;
  page->item_count = static_cast<int16_t>(std::size(controls));
  table->count = 1;
  table->pages = page;
  context->pages = table;
  for (DialogItem& control : std::span(items, std::size(controls))) {
    control.descriptor = FindItemBySymbol(context, static_cast<uint16_t>(control.symbol_id));
    control.node = FindItemNode(context, control.symbol_id);
  }
}

DriverContext* FuzzContext() {
  static DriverContext* context = [] {
    InitDriverLocks();
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-edit-input-fuzz-", u"Fuzz Printer");
    if (printer == nullptr) std::abort();
    DriverContext* created = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (created == nullptr) std::abort();
    UseEditPage(created);
    return created;
  }();
  return context;
}

std::vector<BYTE> Layout() {
  standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, u"Edits");
  short y = 8;
  for (uint16_t id : kControlIds) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL |
                        (id == kPassword ? ES_PASSWORD : 0);
    builder.Control(0x81, u"", id, style, 8, y, 120, 12);
    y = static_cast<short>(y + 20);
  }
  return builder.Extended();
}

std::u16string TextOf(HWND window) {
  std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(window, text.data(), static_cast<int>(text.size())))));
  return text;
}

int AnsiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

void Paste(HWND edit, const std::u16string& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  auto* block = static_cast<char16_t*>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t)));
  if (block != nullptr) {
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    SetClipboardData(CF_UNICODETEXT, block);
  }
  CloseClipboard();
  SendMessageW(edit, WM_PASTE, 0, 0);
}

// The characters a numeric edit may show: digits, the separator and, for
// the signed item, a minus.
bool IsNumberText(const std::u16string& text, bool comma, bool is_signed) {
  return std::all_of(text.begin(), text.end(), [&](char16_t c) {
    return (c >= u'0' && c <= u'9') || c == (comma ? u',' : u'.') || (is_signed && c == u'-');
  });
}

constexpr UINT kKeys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, VK_BACK, VK_SPACE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DriverContext* context = FuzzContext();
  const bool japanese = (data[0] & 1) != 0;
  const bool comma = (data[0] & 2) != 0;
  standin::SetAnsiCodePage(japanese ? 932 : 1252);
  SetItemValue(context, items::tdmLanguageID, comma ? 4 : 1);
  SetItemText(context, FindItem(context, items::tdmOwnerName), u"");
  SetItemValue(context, items::dmCopies, 1);
  SetItemValue(context, items::tdmAjstPosVer, 0);
  standin::ui::ClearSteps();
  standin::ui::ClearFailure();

  context->state->engine.current_page_id = kPageId;
  const std::vector<BYTE> layout = Layout();
  HWND page = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(layout.data()), nullptr,
                                         DescriptionDialogProc, reinterpret_cast<LPARAM>(context));
  if (page == nullptr) std::abort();
  standin::ui::DispatchPending();

  size_t at = 1;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  for (size_t done = 0; at < size && done < kOperationLimit; ++done) {
    const uint8_t operation = next();
    HWND edit = GetDlgItem(page, kControlIds[operation % std::size(kControlIds)]);
    // Keys and pastes reach the edit that has the focus, as a user's do;
    // moving the focus commits the edit it leaves.
    if (GetFocus() != edit) SetFocus(edit);
    standin::ui::DispatchPending();
    switch ((operation >> 2) % 4) {
      case 0: {
        const auto character = static_cast<char16_t>(next() | (next() << 8));
        SendMessageW(edit, WM_CHAR, character, 0);
        break;
      }
      case 1:
        SendMessageW(edit, WM_KEYDOWN, kKeys[next() % std::size(kKeys)], 1);
        break;
      case 2: {
        const size_t length = next() % 64;
        std::u16string text;
        for (size_t i = 0; i < length && at < size; ++i) text += static_cast<char16_t>(next() | (next() << 8));
        Paste(edit, text);
        break;
      }
      default: {
        const uint8_t from = next();
        SendMessageW(edit, EM_SETSEL, from, next());
        break;
      }
    }
    standin::ui::DispatchPending();
  }
  // Leaving the edits for others of the page commits what they hold.
  SetFocus(GetDlgItem(page, kText));
  SetFocus(GetDlgItem(page, kPassword));
  standin::ui::DispatchPending();

  const std::u16string text = TextOf(GetDlgItem(page, kText));
  if (AnsiBytes(text) > kOwnerNameBytes) std::abort();
  WCHAR stored[64] = {};
  if (!GetItemText(context, FindItem(context, items::tdmOwnerName), stored)) std::abort();
  if (AnsiBytes(stored) > kOwnerNameBytes) std::abort();
  if (!IsNumberText(TextOf(GetDlgItem(page, kCopies)), comma, false)) std::abort();
  if (!IsNumberText(TextOf(GetDlgItem(page, kPosition)), comma, true)) std::abort();
  const auto copies = static_cast<int32_t>(GetItemValue(context, items::dmCopies));
  if (copies < 1 || copies > 999) std::abort();

  DestroyWindow(page);
  standin::ui::DispatchPending();
  standin::ui::ClearSteps();
  standin::SetAnsiCodePage(1252);
  return 0;
}
