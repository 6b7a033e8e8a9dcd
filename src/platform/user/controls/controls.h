// The standard and common controls of the window system (Button, Static,
// Edit, ListBox, ComboBox with its dropped list, ScrollBar, track bar, tab,
// tree view, list view), written only against the window system's public
// calls, as window classes.
#pragma once

namespace standin::ui {

// Registers every control class as a system class (found from any
// instance, kept across platform resets). The window system calls it once,
// before the first class lookup or window creation of the process.
void RegisterStandardControls();

}  // namespace standin::ui
