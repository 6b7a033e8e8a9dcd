// The registration function of each control class, called once by
// RegisterStandardControls.
#pragma once

namespace standin::ui {

void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterScrollBarClass();
void RegisterTrackBarClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterTabClass();
void RegisterTreeViewClass();
void RegisterListViewClass();

}  // namespace standin::ui
