// The control change path: write the item, evaluate its alerts, run the
// answer's actions or the item's Transact list and the control's built-in
// action, open the dialog the rules name, and follow the preset number.
#pragma once

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/rules/rule_evaluation.h"

// ApplyControlChange(..., 1).
int ChangeControlValue(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value);
// 1 when the change was refused and taken back.
int ApplyControlChange(DriverContext* context, PageDescriptor* page, DialogItem* control, ItemValue value, int set);
int RunControlAlert(DriverContext* context, PageDescriptor* page, const ItemNode* node);
int ApplyControlRules(DriverContext* context, PageDescriptor* page, const ItemNode* node, uint16_t action);
void RunRuleAction(DriverContext* context, uint16_t number);
int ShowAlertBox(DriverContext* context, const AlertEntry* alert, HWND window);
void ResetPendingAlert(DriverContext* context, UINT message, WPARAM wparam, LPARAM lparam, int force);

// A numeric edit got the focus (EN_SETFOCUS): its value then is what a
// refused change restores.
void NoteNumericEditFocus(DriverContext* context, PageDescriptor* page, DialogItem* control);
// WM_APP+1 of a page: shows the alert a numeric edit's change posted and
// decides the change by the answer, as ApplyControlChange decides it for
// other controls (a refusal restores the edit's value from when it got the
// focus, runs the answer's actions, sends event 42 and WM_APP+7). Only the
// alert the context is waiting for on that page and control is shown. 1
// when the change was taken back.
int AnswerNumericEditAlert(DriverContext* context, PageDescriptor* page, uint16_t control_id, LPARAM alert_entry);

// Registers RunRuleAction as the rule engine's built-in function runner
// (done once when the interface DLL loads).
void RegisterRuleActionRunner();
