// The dispatch of the extension modules: actions, dialog messages and events
// go to a context's rows in table order. The common table and the loading
// and freeing of a context's rows are the services' (extension_module_table).
#include "code64/common/core/extension_modules.h"

#include <atomic>

namespace {

// The sheet engine's built-in control hook, first link of the dialog-message
// chain; registered by the interface DLL.
std::atomic<BuiltInDialogHook> g_built_in_dialog_hook{nullptr};

// The context's rows, or null (and a count of 0) without a list.
ExtensionModuleRow* Rows(DriverContext* context, int32_t* count) {
  *count = 0;
  if (context == nullptr || context->state == nullptr || context->state->extension_modules == nullptr) return nullptr;
  *count = context->state->extension_module_count;
  return context->state->extension_modules;
}

}  // namespace

int32_t NoModuleAction(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) { return 0; }

LONG_PTR NoModuleItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*dialog_item*/,
                          UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}

int32_t NoModuleEvent(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                      void* /*private_data*/) {
  return 0;
}

int32_t DispatchModuleAction(DriverContext* context, uint16_t action) {
  int32_t count = 0;
  ExtensionModuleRow* rows = Rows(context, &count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].action == nullptr) continue;
    if (rows[i].action(context, action, rows[i].private_data) != 0) break;
  }
  return count;
}

void SetBuiltInDialogHook(BuiltInDialogHook hook) { g_built_in_dialog_hook.store(hook); }

LONG_PTR PreTranslateDialogMessage(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item,
                                   UINT message, UINT_PTR wparam, LONG_PTR lparam) {
  LONG_PTR answer = 0;
  if (const BuiltInDialogHook hook = g_built_in_dialog_hook.load(); hook != nullptr) {
    answer = hook(context, page, dialog_item, message, wparam, lparam);
    if (answer != 0) return answer;
  }
  int32_t count = 0;
  ExtensionModuleRow* rows = Rows(context, &count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].item == nullptr) continue;
    answer = rows[i].item(context, page, dialog_item, message, wparam, lparam, rows[i].private_data);
    if (answer != 0) return answer;
  }
  return 0;
}

int32_t BroadcastEvent(DriverContext* context, uint32_t event_code, void* argument) {
  int32_t count = 0;
  ExtensionModuleRow* rows = Rows(context, &count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].event == nullptr) continue;
    if (rows[i].event(context, event_code, argument, rows[i].private_data) != 0) break;
  }
  return count;
}

