// The control-type table and the dispatch layer through which the sheet
// engine reaches a control's behaviour, the binding of dialog items to
// their items and rule nodes, and the lookups over a page's controls.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

using ControlActivateFn = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                       WPARAM wparam, LPARAM lparam);
using ControlFillFn = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* control);
using ControlCommandFn = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* control,
                                      WPARAM wparam, LPARAM lparam);
using ControlMessageFn = LONG_PTR (*)(DriverContext* context, PageDescriptor* page, DialogItem* control,
                                      UINT message, WPARAM wparam, LPARAM lparam);

struct ControlType {
  int16_t type;
  ControlActivateFn on_activate;
  ControlFillFn on_fill;
  ControlFillFn on_show_value;
  ControlCommandFn on_command;
  ControlMessageFn on_message;
  WNDPROC window_procedure;
};

// The control-type table (34 rows) and a row by type, or null.
const ControlType* GetControlTypeTable(int* count = nullptr);
const ControlType* FindControlType(int16_t type);

// Binds every dialog item of the context's pages once per context: the
// item flags (InitItemFlags), then bound item, rule node (a spin takes the
// node of the edit it steps) and second id. False when the binding had
// already run.
bool BindDialogItems(DriverContext* context);

LONG_PTR InitControlByType(DriverContext* context, PageDescriptor* page, DialogItem* control);
void ShowControlValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR DispatchControlCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                                LPARAM lparam);
LONG_PTR DispatchControlMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                WPARAM wparam, LPARAM lparam);
LONG_PTR DispatchPageCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                             LPARAM lparam);
LONG_PTR DispatchPageMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             WPARAM wparam, LPARAM lparam);

// The control's extra record when its kind matches, else null.
const void* GetControlExtraByKind(const DialogItem* control, uint16_t kind);
const ListCellSizeRow* FindListCellSize(uint16_t control_id);
LONG_PTR SelectComboItemByData(DriverContext* context, PageDescriptor* page, uint16_t control_id, LPARAM value);
// The last shown control of the page whose window holds the screen point
// (left and top inclusive), or null.
DialogItem* HitTestDialogItem(PageDescriptor* page, int x, int y);
LONG_PTR CycleControlValue(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           WPARAM wparam, LPARAM lparam);

// Whether the rules offer the value of one of the node's value records:
// not 0, and, when the value has conditions of its own, not excluded.
// `value`, when given, receives the record's value.
bool IsRecordValueOffered(DriverContext* context, const ItemNode* node, const void* record, int32_t* value);
