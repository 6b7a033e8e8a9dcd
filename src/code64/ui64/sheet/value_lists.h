// Value lists of list and combo controls (types 42, 43, 48): entries from
// the rule node's allowed values, selection kept in step with the item,
// and a choice turned into a change through the change path.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR FillValueList(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR FillValueCombo(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR SelectComboCurrentValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowChangedComboValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowListSelection(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR OnComboCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                        LPARAM lparam);
LONG_PTR OnListCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, WPARAM wparam,
                       LPARAM lparam);
