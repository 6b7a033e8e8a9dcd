// Rows of the page table of the property-sheet engine, as far as the
// settings core reaches them: each context owns a copy of the pages and of
// their dialog-item arrays.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct ItemNode;
struct ItemDescriptor;

struct DialogItem {
  int16_t symbol_id;  // of the control or of its bound item
  uint16_t control_id;
  uint16_t control_type;
  const ItemNode* node;
  ItemDescriptor* descriptor;
  uint32_t flags;
  HWND window;
};

struct PageDescriptor {
  uint16_t page_id;
  int16_t symbol_id;
  uint16_t flags;
  const char* name;
  DialogItem* items;
  int16_t item_count;
  HWND window;
};

struct PageTable {
  int16_t count;
  PageDescriptor* pages;
};

// The static page table that the model template holds. The property-sheet
// engine supplies its pages; until then the table is empty.
const PageTable* GetStaticPageTable();
