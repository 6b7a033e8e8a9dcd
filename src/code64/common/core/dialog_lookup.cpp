// Lookups in a context's page table: pages by id, window and name, the
// dialog items of one page or of all pages, and a control's own symbol.
#include <cstring>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

namespace {

template <typename Match>
PageDescriptor* FindPage(const PageTable* table, Match match) {
  if (table == nullptr || table->pages == nullptr) return nullptr;
  for (int i = 0; i < table->count; ++i)
    if (match(table->pages[i])) return &table->pages[i];
  return nullptr;
}

template <typename Match>
DialogItem* FindItemOnPage(PageDescriptor& page, Match match) {
  if (page.items == nullptr) return nullptr;
  for (int i = 0; i < page.item_count; ++i)
    if (match(page.items[i])) return &page.items[i];
  return nullptr;
}

// The given page's items, or with no page every page of the context in
// table order; the first match wins.
template <typename Match>
DialogItem* FindDialogItemWhere(DriverContext* context, PageDescriptor* page, Match match) {
  if (page != nullptr) return FindItemOnPage(*page, match);
  if (context == nullptr || context->pages == nullptr || context->pages->pages == nullptr) return nullptr;
  PageTable& table = *context->pages;
  for (int i = 0; i < table.count; ++i)
    if (DialogItem* found = FindItemOnPage(table.pages[i], match)) return found;
  return nullptr;
}

}  // namespace

PageDescriptor* FindDialogPage(DriverContext* context, uint16_t page_id) {
  if (context == nullptr) return nullptr;
  return FindPage(context->pages, [&](const PageDescriptor& page) { return page.page_id == page_id; });
}

// Pages that are not open have no window, so a null window finds none.
PageDescriptor* FindDialogPageByWindow(DriverContext* context, HWND window) {
  if (context == nullptr || window == nullptr) return nullptr;
  return FindPage(context->pages, [&](const PageDescriptor& page) { return page.window == window; });
}

PageDescriptor* FindDialogPageByName(DriverContext* context, const char* name) {
  if (name == nullptr) return nullptr;
  // No context: the model template's pages, which are the static page table.
  const PageTable* table = context != nullptr ? context->pages : GetStaticPageTable();
  return FindPage(table, [&](const PageDescriptor& page) {
    return page.name != nullptr && std::strcmp(page.name, name) == 0;
  });
}

DialogItem* GetDialogItemAt(PageDescriptor* page, int index) {
  if (page == nullptr || page->items == nullptr || index < 0 || index >= page->item_count) return nullptr;
  return &page->items[index];
}

DialogItem* FindDialogItem(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  return FindDialogItemWhere(context, page, [&](const DialogItem& item) { return item.control_id == control_id; });
}

// Controls that are not open have no window, so a null window finds none.
DialogItem* FindDialogItemByWindow(DriverContext* context, PageDescriptor* page, HWND window) {
  if (window == nullptr) return nullptr;
  return FindDialogItemWhere(context, page, [&](const DialogItem& item) { return item.window == window; });
}

DialogItem* FindDialogItemBySymbol(DriverContext* context, PageDescriptor* page, int16_t symbol_id) {
  return FindDialogItemWhere(context, page, [&](const DialogItem& item) { return item.symbol_id == symbol_id; });
}

DialogItem* FindDialogItemByName(DriverContext* context, PageDescriptor* page, const char* name) {
  const SymbolRow* symbol = FindSymbolByName(name);
  return symbol != nullptr ? FindDialogItemBySymbol(context, page, symbol->id) : nullptr;
}

namespace {

// A control of a page: the context's page table first, then the model
// template's (a context need not carry pages; the template's are the same
// controls).
const DialogItem* FindPageControl(DriverContext* context, uint16_t page_id, uint16_t control_id) {
  const PageTable* tables[] = {context != nullptr ? context->pages : nullptr, GetStaticPageTable()};
  const auto on_page = [&](const PageDescriptor& page) { return page.page_id == page_id; };
  const auto the_control = [&](const DialogItem& item) { return item.control_id == control_id; };
  for (const PageTable* table : tables) {
    PageDescriptor* page = FindPage(table, on_page);
    const DialogItem* item = page != nullptr ? FindItemOnPage(*page, the_control) : nullptr;
    if (item != nullptr) return item;
  }
  return nullptr;
}

}  // namespace

int16_t GetControlOwnSymbol(DriverContext* context, uint16_t page_id, uint16_t control_id) {
  for (const ControlName& name : GetControlNames()) {
    if (name.page_id == page_id && name.control_id == control_id) return name.symbol_id;
  }
  const DialogItem* item = FindPageControl(context, page_id, control_id);
  return item != nullptr ? item->symbol_id : 0;
}

uint16_t ResolveControlSymbol(DriverContext* context, uint16_t symbol_id) {
  if (symbol_id == 0) return 0;
  for (const ControlName& name : GetControlNames()) {
    if (static_cast<uint16_t>(name.symbol_id) != symbol_id) continue;
    const DialogItem* item = FindPageControl(context, name.page_id, name.control_id);
    if (item != nullptr && item->symbol_id != 0) return static_cast<uint16_t>(item->symbol_id);
  }
  return symbol_id;
}
