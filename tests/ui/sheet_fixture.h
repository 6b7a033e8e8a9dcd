// A full context of the model printer with property-sheet pages of the
// test's own, for the property-sheet engine's tests.
//
// Pages: the test describes its pages (TestPage) and UsePages puts them in
// place of the context's page table; the context frees them with itself.
// A page opens as a modeless dialog, either over a layout the test gives,
// run by one of the engine's dialog procedures, or as a bare page: a hidden
// dialog of standard controls made from the page's own records, run by no
// engine code, whose windows the fixture hands to the page and its control
// records as the page's initialisation would.
//
// Modules: the first row of each context's extension modules is replaced
// by recorders of what the engine tells and asks the modules (events,
// actions, dialog-item hook calls and refused changes, WM_APP+7); the hook
// answers as the test chooses, 0 (no answer) by default.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog_template.h"
#include "platform/user/property_sheets.h"
#include "platform/user/ui_script.h"
#include "platform/user/user.h"
#include "shipped_models.h"
#include "test_printer.h"

namespace tqdx::test {

// Control types of the dialog items the tests build.
inline constexpr uint16_t kTypeStatic = 1;
inline constexpr uint16_t kTypePicture = 2;
inline constexpr uint16_t kTypeValueIcon = 3;
inline constexpr uint16_t kTypeGroupBox = 4;
inline constexpr uint16_t kTypeButton = 21;
inline constexpr uint16_t kTypeCheckBox = 22;
inline constexpr uint16_t kTypeLinkCaption = 24;
inline constexpr uint16_t kTypeRadio = 41;
inline constexpr uint16_t kTypeSpin = 23;
inline constexpr uint16_t kTypeListBox = 42;
inline constexpr uint16_t kTypeCombo = 43;
inline constexpr uint16_t kTypeIconList = 47;
inline constexpr uint16_t kTypeChoiceCombo = 48;
inline constexpr uint16_t kTypeCheckList = 49;
inline constexpr uint16_t kTypePresetList = 50;
inline constexpr uint16_t kTypeEdit = 61;
inline constexpr uint16_t kTypePasswordEdit = 62;
inline constexpr uint16_t kTypeNumericEdit = 63;
inline constexpr uint16_t kTypeSpinBar = 81;
inline constexpr uint16_t kTypeScrollSlider = 82;
inline constexpr uint16_t kTypeImageSlider = 84;
inline constexpr uint16_t kTypeTrackbar = 85;
inline constexpr uint16_t kTypeTabs = 104;
inline constexpr uint16_t kTypeTree = 105;

// A dialog-item hook call: message and control id (0 without a control).
struct HookCall {
  UINT message;
  uint16_t control_id;
};

// What the extension modules were told and asked, in order, and what the
// test has them do.
struct ModuleLog {
  std::vector<std::string> sequence;  // "event 47", "action 250" ...
  std::vector<uint32_t> events;
  std::vector<uint16_t> actions;
  std::vector<HookCall> hook_calls;
  std::vector<WPARAM> refusals;  // wParam of each WM_APP+7
  std::map<UINT, LONG_PTR> hook_answers;  // by message; none: 0
  std::function<void(DriverContext*, uint16_t)> on_action;
  std::function<void(DriverContext*, uint32_t, void*)> on_event;

  int EventsOf(uint32_t code) const {
    int count = 0;
    for (uint32_t each : events) count += each == code ? 1 : 0;
    return count;
  }
  int HookCallsOf(UINT message) const {
    int count = 0;
    for (const HookCall& call : hook_calls) count += call.message == message ? 1 : 0;
    return count;
  }
};

// The one log of the process: module callbacks are plain functions.
inline ModuleLog& Heard() {
  static ModuleLog log;
  return log;
}

inline int32_t RecordEvent(DriverContext* context, uint32_t code, void* argument, void*) {
  Heard().sequence.push_back("event " + std::to_string(code));
  Heard().events.push_back(code);
  if (Heard().on_event) Heard().on_event(context, code, argument);
  return 0;
}

inline int32_t RecordAction(DriverContext* context, uint16_t action, void*) {
  Heard().sequence.push_back("action " + std::to_string(action));
  Heard().actions.push_back(action);
  if (Heard().on_action) Heard().on_action(context, action);
  return 0;
}

inline LONG_PTR RecordHookCall(DriverContext*, PageDescriptor*, DialogItem* control, UINT message, UINT_PTR wparam,
                               LONG_PTR, void*) {
  Heard().hook_calls.push_back(HookCall{message, control != nullptr ? control->control_id : uint16_t{0}});
  if (message == kMessageChangeRefused) Heard().refusals.push_back(wparam);
  const auto found = Heard().hook_answers.find(message);
  return found != Heard().hook_answers.end() ? found->second : 0;
}

// A page of the test: its id, controls, flags (a sub-dialog of no sheet
// unless the test says otherwise), own symbol and help id.
struct TestPage {
  uint16_t id;
  std::vector<DialogItem> controls;
  uint16_t flags = kPageSubDialog;
  int16_t symbol = 0;
  uint16_t help_id = 0;
};

// The symbol of an item (the dictionary's, the same in every context).
inline int16_t SymbolOf(ItemNumber item) {
  const ItemDescriptor* descriptor = FindItem(nullptr, item);
  EXPECT_NE(descriptor, nullptr) << "item " << item;
  return descriptor != nullptr ? static_cast<int16_t>(descriptor->symbol) : 0;
}

// A control of a test page, bound to the item through the item's symbol
// (no item: symbol 0).
inline DialogItem Control(uint16_t control_id, uint16_t type, ItemNumber item = 0, uint16_t action = 0,
                          uint32_t flags = 0) {
  DialogItem control{};
  control.control_id = control_id;
  control.control_type = type;
  control.symbol_id = item != 0 ? SymbolOf(item) : 0;
  control.action_number = action;
  control.flags = flags;
  return control;
}

// The UI value of an enumerated value name ("TDMMEDIATYPE_2").
inline ItemValue UiValue(const char* name) {
  const EnumNameRow* row = FindEnumNameByName(name);
  if (row == nullptr) ADD_FAILURE() << "no value named " << name;
  return row != nullptr ? row->ui_value : 0;
}

// The record of a list, combo or edit that draws a value the rules refuse
// with the picture `image_id` and refuses a choice of it with a message.
inline ExtraRecordKind4 RefusedPictureRecord(uint16_t image_id = 7005) {
  ExtraRecordKind4 record{};
  record.kind = kExtraRefusedPicture;
  record.refuse_with_message = 1;
  record.image_id = image_id;
  return record;
}

// The drawing calls the stand-in GDI records, which the painters' tests
// read: all of them, or those of one function, in order.
using standin::gdi::ClearDrawCalls;
using standin::gdi::DrawCall;
using standin::gdi::DrawCalls;

inline std::vector<DrawCall> CallsNamed(const char* name) {
  std::vector<DrawCall> found;
  for (const DrawCall& call : DrawCalls()) {
    if (call.call == name) found.push_back(call);
  }
  return found;
}

// A child window's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND parent, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A drawing surface whose pixels a test reads: a top-down 32-bit bitmap of
// the given size, filled with one colour, selected into a memory DC. A
// control painter draws into it when it is the DC of a WM_DRAWITEM or the
// context's current paint DC.
struct PaintSurface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  DWORD* bits = nullptr;
  int width = 0;
  int height = 0;

  PaintSurface(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* raw = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    bits = static_cast<DWORD*>(raw);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    // DIB pixels are 0x00RRGGBB.
    const DWORD pixel = (DWORD{GetRValue(fill)} << 16) | (DWORD{GetGValue(fill)} << 8) | GetBValue(fill);
    for (int i = 0; bits != nullptr && i < w * h; ++i) bits[i] = pixel;
  }
  ~PaintSurface() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  PaintSurface(const PaintSurface&) = delete;
  PaintSurface& operator=(const PaintSurface&) = delete;

  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// A stand-in for the property sheet around a page: a popup window of the
// given size that records the PSM_CHANGED messages it gets (the page window
// each names). The window goes with the helper.
class RecordingSheet {
 public:
  RecordingSheet(int width, int height) {
    WNDCLASSEXW sheet_class{};
    sheet_class.cbSize = sizeof sheet_class;
    sheet_class.lpfnWndProc = Procedure;
    sheet_class.lpszClassName = u"TestRecordingSheet";
    RegisterClassExW(&sheet_class);
    window_ = CreateWindowExW(0, u"TestRecordingSheet", u"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                              nullptr);
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~RecordingSheet() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  RecordingSheet(const RecordingSheet&) = delete;
  RecordingSheet& operator=(const RecordingSheet&) = delete;

  HWND window() const { return window_; }
  std::vector<WPARAM>& changed() { return changed_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* sheet = reinterpret_cast<RecordingSheet*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == PSM_CHANGED && sheet != nullptr) sheet->changed_.push_back(wparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  std::vector<WPARAM> changed_;
};

// The WM_DRAWITEM record of an entry of a control, drawn into `dc`.
inline DRAWITEMSTRUCT DrawItemOf(const DialogItem* control, UINT entry, UINT action, UINT state, HDC dc,
                                 RECT area, ULONG_PTR data) {
  DRAWITEMSTRUCT item{};
  item.CtlID = control->control_id;
  item.itemID = entry;
  item.itemAction = action;
  item.itemState = state;
  item.hwndItem = control->window;
  item.hDC = dc;
  item.rcItem = area;
  item.itemData = data;
  return item;
}

class SheetTest : public MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    standin::UseFakeClock(1000);
    Heard() = ModuleLog{};
    printer_ = InstallShippedModelPrinter(u"Sheet Printer", description_);
    ASSERT_NE(printer_, nullptr);
    context_ = Open(printer_);
    ASSERT_NE(context_, nullptr);
  }

  void TearDown() override {
    for (HWND window : windows_) {
      if (IsWindow(window)) DestroyWindow(window);
    }
    standin::ui::DispatchPending();
    standin::ui::ClearSteps();
    for (DriverContext* context : contexts_) DestroyDriverContext(context, kReleaseFree);
    for (HANDLE printer : printers_) ClosePrinter(printer);
    Heard() = ModuleLog{};
    MachineRootTest::TearDown();
  }

  // A full context of the printer whose first module row records what the
  // engine tells the modules; the context and the printer handle are
  // freed with the test.
  DriverContext* Open(HANDLE printer) {
    printers_.push_back(printer);
    DriverContext* context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (context == nullptr) return nullptr;
    contexts_.push_back(context);
    EXPECT_NE(context->description, nullptr);
    EXPECT_NE(context->state->extension_modules, nullptr);
    if (ExtensionModuleRow* rows = context->state->extension_modules; rows != nullptr) {
      rows[0].event = RecordEvent;
      rows[0].action = RecordAction;
      rows[0].item = RecordHookCall;
    }
    return context;
  }

  // Replaces the context's pages with the test's own: the table and its
  // controls on the process heap, which the context frees with itself.
  static void UsePages(DriverContext* context, const std::vector<TestPage>& wanted) {
    if (PageTable* old = context->pages; old != nullptr && old != GetModelTemplate()->pages) {
      for (int i = 0; old->pages != nullptr && i < old->count; ++i) HeapFree(GetProcessHeap(), 0, old->pages[i].items);
      HeapFree(GetProcessHeap(), 0, old->pages);
      HeapFree(GetProcessHeap(), 0, old);
    }
    auto* table = static_cast<PageTable*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PageTable)));
    table->count = static_cast<int16_t>(wanted.size());
    table->pages = static_cast<PageDescriptor*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PageDescriptor) * (wanted.size() + 1)));
    for (size_t p = 0; p < wanted.size(); ++p) {
      PageDescriptor& page = table->pages[p];
      page.page_id = wanted[p].id;
      page.flags = wanted[p].flags;
      page.symbol_id = wanted[p].symbol;
      page.help_id = wanted[p].help_id;
      page.name = "test page";
      page.item_count = static_cast<int16_t>(wanted[p].controls.size());
      page.items = static_cast<DialogItem*>(
          HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DialogItem) * (wanted[p].controls.size() + 1)));
      for (size_t i = 0; i < wanted[p].controls.size(); ++i) page.items[i] = wanted[p].controls[i];
    }
    context->pages = table;
  }
  void UsePages(const std::vector<TestPage>& wanted) { UsePages(context_, wanted); }

  // Binds the controls of the test pages to their items and rule nodes, as
  // a page's first initialisation does, without the engine's once-only
  // binding (so that a test may bind pages it put in place later).
  static void BindPages(DriverContext* context) {
    for (int p = 0; p < context->pages->count; ++p) {
      PageDescriptor& page = context->pages->pages[p];
      for (int i = 0; i < page.item_count; ++i) {
        DialogItem& control = page.items[i];
        control.descriptor = FindItemBySymbol(context, static_cast<uint16_t>(control.symbol_id));
        control.node = FindItemNode(context, control.symbol_id);
      }
    }
  }

  PageDescriptor* Page(uint16_t page_id) { return FindDialogPage(context_, page_id); }
  static DialogItem* ControlOf(PageDescriptor* page, uint16_t control_id) {
    return page != nullptr ? FindDialogItem(nullptr, page, control_id) : nullptr;
  }

  // The page the context takes choices on.
  void MakeCurrent(const PageDescriptor* page) { context_->state->engine.current_page_id = page->page_id; }

  // A page of the given controls in place of the context's pages, opened
  // bare, bound and made the page the context takes choices on. The engine
  // binds a context's items once; pages put in place later are bound here.
  PageDescriptor* OpenCurrentPage(uint16_t page_id, std::vector<DialogItem> controls) {
    UsePages({{page_id, std::move(controls)}});
    PageDescriptor* page = Page(page_id);
    OpenPage(page);
    if (!BindDialogItems(context_)) BindPages(context_);
    MakeCurrent(page);
    return page;
  }

  // Opens a page of the context as a modeless dialog over `layout` run by
  // `procedure`, as the page the context takes choices on, and lets what
  // the opening posted run. PropertyPageProc gets the page description a
  // sheet hands it, every other procedure the context.
  HWND OpenPage(uint16_t page_id, const std::vector<BYTE>& layout, DLGPROC procedure = DescriptionDialogProc,
                HWND parent = nullptr) {
    layouts_.push_back(layout);
    context_->state->engine.current_page_id = page_id;
    PROPSHEETPAGEW description{};
    description.dwSize = sizeof description;
    description.pszTemplate = MAKEINTRESOURCEW(page_id);
    description.lParam = reinterpret_cast<LPARAM>(context_);
    page_descriptions_.push_back(description);
    const LPARAM init = procedure == PropertyPageProc ? reinterpret_cast<LPARAM>(&page_descriptions_.back())
                                                      : reinterpret_cast<LPARAM>(context_);
    HWND window = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(layouts_.back().data()),
                                             parent, procedure, init);
    if (window != nullptr) windows_.push_back(window);
    standin::ui::DispatchPending();
    return window;
  }

  // Opens a bare page (its parent window given or none): a hidden dialog
  // whose controls are standard controls of their types, one below the
  // other in the page's order; the page and every control record get
  // their windows.
  HWND OpenPage(const PageDescriptor* page, HWND parent = nullptr) {
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    standin::ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION, 0, 0, kPageWidth, kPageHeight, u"Page");
    for (int i = 0; i < page->item_count; ++i) {
      const auto [window_class, style] = ClassOf(page->items[i].control_type);
      builder.Control(window_class, u"", page->items[i].control_id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                      kMargin, static_cast<short>(kMargin + i * kRowPitch), kControlWidth, kControlHeight);
    }
    HWND window = OpenPage(page->page_id, builder.Extended(), BarePageProc, parent);
    EXPECT_NE(window, nullptr) << "page " << page->page_id;
    return window;
  }

  // Takes the WM_PAINT messages posted to the page (a bare page is hidden,
  // so its update region brings none) and says whether there was one.
  static bool TakePostedPaint(HWND page) {
    bool any = false;
    MSG msg{};
    while (PeekMessageW(&msg, page, WM_PAINT, WM_PAINT, PM_REMOVE)) any = true;
    return any;
  }

  // Item values (stored and UI values) and changed marks.
  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }
  void SetMapped(ItemNumber item, ItemValue ui_value) { SetItemValueMapped(context_, item, ui_value); }
  ItemValue Get(ItemNumber item) { return GetItemValue(context_, item); }
  ItemValue GetMapped(ItemNumber item) { return GetItemValueMapped(context_, item); }
  bool IsChanged(ItemNumber item) {
    const ItemDescriptor* descriptor = FindItem(context_, item);
    return descriptor != nullptr && (descriptor->state & kStateChangedMask) != 0;
  }
  void ForgetChanges() {
    for (int i = 0; i < context_->items->count; ++i) context_->items->rows[i].state &= ~kStateChangedMask;
    context_->state->modified = 0;
  }

  // The duplex unit installed and plain paper (A4): every duplex type is
  // offered; duplex printing on refuses the label, envelope and
  // transparency media.
  void DuplexPossible(bool on) {
    Set(items::tdmInOptionSupportDuplex, 1);
    Set(items::dmPaperSize, 9);
    Set(items::tdmDuplexType, on ? 1 : 0);
  }

  // The entries of a list or combo box: their item data in order.
  static std::vector<LRESULT> ComboData(HWND combo) {
    std::vector<LRESULT> data;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) data.push_back(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    return data;
  }
  static std::vector<LRESULT> ListData(HWND list) {
    std::vector<LRESULT> data;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) data.push_back(SendMessageW(list, LB_GETITEMDATA, i, 0));
    return data;
  }
  static LRESULT ComboSelection(HWND combo) { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }
  static LRESULT ListSelection(HWND list) { return SendMessageW(list, LB_GETCURSEL, 0, 0); }
  static LRESULT ComboSelectionData(HWND combo) {
    const LRESULT at = ComboSelection(combo);
    return at < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, at, 0);
  }

  // How many message boxes have been shown.
  static size_t Boxes() { return standin::ui::MessageBoxes().size(); }

  // The description file of the shipped model the sheet's printer is of; a
  // test of another model sets it before SetUp.
  std::string description_ = "TQDX4500.TDD";
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;

 private:
  // A bare page's size and its controls' places, in dialog units.
  static constexpr short kPageWidth = 266;
  static constexpr short kPageHeight = 370;
  static constexpr short kMargin = 7;
  static constexpr short kControlWidth = 80;
  static constexpr short kControlHeight = 15;
  static constexpr short kRowPitch = 25;

  static std::pair<const char16_t*, DWORD> ClassOf(uint16_t type) {
    switch (type) {
      case kTypeListBox:
      case kTypeIconList:
      case kTypeCheckList:
      case kTypePresetList: return {u"LISTBOX", LBS_NOTIFY | WS_VSCROLL};
      case kTypeCombo:
      case kTypeChoiceCombo: return {u"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL};
      case kTypeTabs: return {WC_TABCONTROLW, 0};
      case kTypeEdit:
      case kTypePasswordEdit:
      case kTypeNumericEdit: return {u"EDIT", WS_BORDER | ES_AUTOHSCROLL};
      case kTypeSpin:
      case kTypeSpinBar: return {u"SCROLLBAR", SBS_VERT};
      case kTypeScrollSlider:
      case kTypeImageSlider: return {u"SCROLLBAR", SBS_HORZ};
      case kTypeTrackbar: return {TRACKBAR_CLASSW, 0};
      case kTypeTree: return {WC_TREEVIEWW, 0};
      case kTypeCheckBox: return {u"BUTTON", BS_3STATE};
      case kTypeRadio: return {u"BUTTON", BS_AUTORADIOBUTTON};
      case kTypeButton:
      case kTypeLinkCaption: return {u"BUTTON", BS_OWNERDRAW};
      default: return {u"STATIC", SS_LEFT};
    }
  }

  // A bare page's procedure: it only hands the windows to the records of
  // the context's current page (the one being opened).
  static INT_PTR CALLBACK BarePageProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* context = reinterpret_cast<DriverContext*>(lparam);
    PageDescriptor* page = FindDialogPage(context, context->state->engine.current_page_id);
    if (page == nullptr) return FALSE;
    page->window = dialog;
    for (int i = 0; i < page->item_count; ++i) {
      DialogItem& control = page->items[i];
      control.window = GetDlgItem(dialog, control.control_id);
      EXPECT_NE(control.window, nullptr) << "control " << control.control_id;
    }
    return FALSE;
  }

  std::vector<DriverContext*> contexts_;
  std::vector<HANDLE> printers_;
  std::vector<HWND> windows_;
  std::vector<std::vector<BYTE>> layouts_;
  std::deque<PROPSHEETPAGEW> page_descriptions_;  // stable addresses for PropertyPageProc
};

}  // namespace tqdx::test
