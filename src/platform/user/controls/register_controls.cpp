// Registration of the control classes. The classes themselves live beside
// this file, one per control.
#include "platform/user/controls/controls.h"

#include "platform/user/controls/control_classes.h"

namespace standin::ui {

void RegisterStandardControls() {
  RegisterStaticClass();
  RegisterButtonClass();
  RegisterEditClass();
  RegisterScrollBarClass();
  RegisterTrackBarClass();
  RegisterListBoxClass();
  RegisterComboBoxClass();
  RegisterTabClass();
  RegisterTreeViewClass();
  RegisterListViewClass();
}

}  // namespace standin::ui
