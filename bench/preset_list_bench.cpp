// Painting the sixteen entries of a preset list (each entry applies its
// preset to a scratch copy of the settings, runs the list's rules and draws
// the preset's name) on top of a refresh of the page that holds the list,
// against the baseline of that refresh alone, measured first in the same
// run: the counter "x_refresh" is how many refreshes the refresh with the
// painting costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/owner_drawn_lists.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/dialog_template.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kPresetPage = 1001;
constexpr uint16_t kPresetList = 2001;
// It drives the saving, the filling of the list and the painting alike, so the three loops stay in
// step.
constexpr int kPresets = kPresetMaxCount;
constexpr RECT kCell{0, 0, 80, 64};

// FALSE for every message leaves each one to the dialog manager's default handling, so
// notifications from the controls set off no work here.
INT_PTR CALLBACK QuietPage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Decimal digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
std::u16string Number(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// The model printer's context with sixteen presets, its preset page open
// as a plain dialog whose controls the page's records hold, and the preset
// list holding one entry per preset.
struct PresetPage {
  DriverContext* context = nullptr;
  PageDescriptor* page = nullptr;
  DialogItem* list = nullptr;
  HDC dc = nullptr;
};

// The static is built on the first call and then shared by both benchmarks, so whichever runs
// first pays for the setup, before its clock starts. A failed step that is checked aborts the
// process, since no figure could be trusted after it. The context, window and bitmap stay in use
// until the process ends.
PresetPage& Bench() {
  static PresetPage bench = [] {
    PresetPage made;
    InitDriverLocks();
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-preset-list-bench-", u"Bench Printer");
    if (printer == nullptr) std::abort();
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) std::abort();
    DriverContext* context = made.context;

    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolder(root, MAX_PATH, context) <= 0) std::abort();
    // The result is ignored, so a folder that already exists does not stop the setup.
    CreateDirectoryW(root, nullptr);
    // SavePresetByIndex is handed only the context and the index, so the path entry, copies and
    // name are put in place before it. For n = 2 these are bench2.qst under the root, 3 copies and
    // "Preset 2"; differing values keep the presets distinct.
    for (int n = 0; n < kPresets; ++n) {
      WCHAR key[kPresetKeyChars] = {};
      FormatPresetKey(key, n, kPresetKindPath);
      const std::u16string path = std::u16string(root) + u"\\bench" + Number(n) + u".qst";
      WriteIniString(GetPrinterSectionName(context), key, path.c_str(), GetSettingsIniPath(context));
      SetItemValue(context, items::dmCopies, static_cast<ItemValue>(n + 1));
      const std::u16string name = u"Preset " + Number(n);
      SetItemText(context, FindItem(context, items::wdmPresetName), name.c_str());
      if (SavePresetByIndex(context, n) == 0) std::abort();
    }
    WriteIniString(GetPrinterSectionName(context), u"Count", Number(kPresets).c_str(), GetSettingsIniPath(context));

    BindDialogItems(context);
    made.page = FindDialogPage(context, kPresetPage);
    if (made.page == nullptr) std::abort();
    standin::ui::DialogTemplateBuilder layout(WS_POPUP, 0, 0, 300, 400, u"Presets");
    for (int i = 0; i < made.page->item_count; ++i) {
      const DialogItem& item = made.page->items[i];
      // The numeric control types decide the window class: 42, 47 and 50 become list boxes, 43 and
      // 48 combo boxes, and anything else a static.
      const bool list = item.control_type == 42 || item.control_type == 47 || item.control_type == 50;
      const bool combo = item.control_type == 43 || item.control_type == 48;
      const char16_t* window_class = list ? u"LISTBOX" : combo ? u"COMBOBOX" : u"STATIC";
      // The list gets no owner-draw style, so it asks for no entry painting of its own;
      // PaintPresetList supplies those requests.
      const DWORD style = list ? LBS_NOTIFY : combo ? CBS_DROPDOWNLIST : 0;
      // Controls stack 12 units apart and start again at the top after 30: i = 29 lies at y = 352,
      // inside the height of 400, and i = 31 at y = 16, over i = 1. Overlap is harmless to lookup,
      // which goes by control id.
      layout.Control(window_class, u"", item.control_id, WS_CHILD | WS_VISIBLE | style, 4,
                     static_cast<short>(4 + (i % 30) * 12), 80, 10);
    }
    const std::vector<BYTE> bytes = layout.Extended();
    HWND window = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr,
                                             QuietPage, 0);
    if (window == nullptr) std::abort();
    made.page->window = window;
    // The window handles exist only now, so they are stored in the records before the list is
    // looked up and its handle checked.
    for (int i = 0; i < made.page->item_count; ++i) {
      made.page->items[i].window = GetDlgItem(window, made.page->items[i].control_id);
    }
    context->state->engine.current_page_id = kPresetPage;
    made.list = FindDialogItem(context, made.page, kPresetList);
    if (made.list == nullptr || made.list->window == nullptr) std::abort();
    for (int n = 0; n < kPresets; ++n) {
      WCHAR key[kPresetKeyChars] = {};
      FormatPresetKey(key, n, kPresetKindPath);
      // The item data is attached at the index the list box returns. Without a sort style that
      // index follows insertion, which PaintPresetList relies on when it pairs itemID n with
      // kPresetNumberBase + n.
      const LRESULT at = SendMessageW(made.list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key));
      SendMessageW(made.list->window, LB_SETITEMDATA, at, kPresetNumberBase + n);
    }
    // Entry 0 is also the one PaintPresetList marks ODS_SELECTED.
    SendMessageW(made.list->window, LB_SETCURSEL, 0, 0);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kCell.right;
    // A negative height makes the bitmap top-down, with row 0 first in memory.
    info.bmiHeader.biHeight = -kCell.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    made.dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds a 1 x 1 monochrome bitmap; without this selection the drawing would
    // have no 80 x 64 surface to land on.
    SelectObject(made.dc, surface);
    return made;
  }();
  return bench;
}

// Seconds of one refresh, from the baseline's run.
double g_refresh_seconds = 0;

void Refresh(PresetPage& bench) {
  RefreshPageControls(bench.context, bench.page, 1);
  // Draining the queue inside the timed loop charges a refresh for the messages it posted, and
  // keeps them from piling up into later iterations.
  standin::ui::DispatchPending();
}

// Calls the drawing routine directly with a hand-built WM_DRAWITEM request per entry. All entries
// share one cell at the origin, so each paints over the one before.
void PaintPresetList(PresetPage& bench) {
  for (int n = 0; n < kPresets; ++n) {
    DRAWITEMSTRUCT item{};
    item.CtlID = kPresetList;
    item.itemID = static_cast<UINT>(n);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = n == 0 ? ODS_SELECTED : 0;
    item.hwndItem = bench.list->window;
    item.hDC = bench.dc;
    item.rcItem = kCell;
    item.itemData = static_cast<ULONG_PTR>(kPresetNumberBase + n);
    benchmark::DoNotOptimize(DrawPresetEntry(bench.context, bench.page, bench.list, WM_DRAWITEM, kPresetList,
                                             reinterpret_cast<LPARAM>(&item)));
  }
}

void BM_PageRefresh(benchmark::State& state) {
  PresetPage& bench = Bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Refresh(bench);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // The library may call this function several times with growing iteration counts; each call
  // overwrites the average, so the last one stands.
  if (state.iterations() > 0) g_refresh_seconds = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_PageRefreshWithSixteenPresetsPainted(benchmark::State& state) {
  PresetPage& bench = Bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Refresh(bench);
    PaintPresetList(bench);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // When the baseline was filtered out, its time is still 0 and the counter is left out instead of
  // dividing by zero.
  if (state.iterations() > 0 && g_refresh_seconds > 0) {
    // With a baseline of 200 us, an iteration of 300 us reads 1.5, of which 0.5 is the painting.
    state.counters["x_refresh"] = elapsed.count() / static_cast<double>(state.iterations()) / g_refresh_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_PageRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRefreshWithSixteenPresetsPainted)->Unit(benchmark::kMicrosecond);

}  // namespace
