// Controls that organise other controls: the read-only tree of every page
// and control value (type 105) and the tab control that shows one group of
// the page's controls at a time (type 104).
#pragma once

#include "code64/common/core/driver_context.h"

// Rebuilds the tree: one root item per page of the context, one child per
// control with its symbol name and, for a control that holds a number, its
// current value. Returns 0.
LONG_PTR FillItemTree(DriverContext* context, PageDescriptor* page, DialogItem* control);
// The tree's message handler: handles nothing.
LONG_PTR OnItemTreeMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           WPARAM wparam, LPARAM lparam);

// Inserts one tab per group of the control's tab record and shows group 0.
// Returns 0.
LONG_PTR FillTabControl(DriverContext* context, PageDescriptor* page, DialogItem* control);
// TCN_SELCHANGE from this tab control shows the group of the current tab.
// Returns 0.
LONG_PTR OnTabNotify(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, WPARAM wparam,
                     LPARAM lparam);
// Hides the controls of every other group, then shows the controls of the
// group of `tab`.
void ShowTabGroup(PageDescriptor* page, DialogItem* control, int tab);
