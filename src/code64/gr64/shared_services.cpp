#include "code64/gr64/shared_services.h"

namespace {

void FreeBlock(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

// Completed by the plug-in list reader; until then no plug-in is listed.
PluginList* ReadPluginList(const char* /*category*/, const char* /*directory*/) { return nullptr; }

void FreePluginList(PluginList* list) {
  if (list == nullptr) return;
  if (list->entries != nullptr) {
    for (uint32_t i = 0; i < list->count; ++i) {
      PluginEntry* entry = list->entries[i];
      if (entry == nullptr) continue;
      FreeBlock(entry->id);
      FreeBlock(entry->name);
      FreeBlock(entry->install_path);
      FreeBlock(entry);
    }
    FreeBlock(list->entries);
  }
  FreeBlock(list);
}

void FreeNameList(NameList* list) {
  if (list == nullptr) return;
  if (list->names != nullptr) {
    // The array ends with a null entry; the count stored says more.
    for (char** name = list->names; *name != nullptr; ++name) FreeBlock(*name);
    FreeBlock(list->names);
  }
  FreeBlock(list);
}
