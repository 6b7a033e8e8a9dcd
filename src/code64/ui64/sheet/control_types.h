// The control-type table and the dispatch layer through which the sheet
// engine reaches a control's behaviour, the binding of dialog items to
// their items and rule nodes, and the lookups over a page's controls.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The control types the engine treats by name (a dialog item's
// control_type); the others only have their row in the table.
inline constexpr uint16_t kControlTypeStatic = 1;
inline constexpr uint16_t kControlTypePicture = 2;
inline constexpr uint16_t kControlTypeValuePicture = 3;
inline constexpr uint16_t kControlTypeGroupBox = 4;
inline constexpr uint16_t kControlTypeButton = 21;
inline constexpr uint16_t kControlTypeCheckBox = 22;
inline constexpr uint16_t kControlTypeSpin = 23;
inline constexpr uint16_t kControlTypeRadio = 41;
inline constexpr uint16_t kControlTypeValueCombo = 43;
inline constexpr uint16_t kControlTypeIconList = 47;
inline constexpr uint16_t kControlTypeCheckList = 49;
inline constexpr uint16_t kControlTypePresetList = 50;
inline constexpr uint16_t kControlTypeTextEdit = 61;
inline constexpr uint16_t kControlTypePasswordEdit = 62;
inline constexpr uint16_t kControlTypeNumericEdit = 63;
inline constexpr uint16_t kControlTypeImageSlider = 84;
inline constexpr uint16_t kControlTypeTabs = 104;

// Types 42 to 49: the list and combo-box types and the static variants
// numbered among them.
constexpr bool IsListControlType(uint16_t type) { return type >= 42 && type <= 49; }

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
