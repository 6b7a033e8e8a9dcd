// Scripts of the host's sheet command: what a user does on an open property
// sheet, one step a line, run through the window system's scripted input.
//
//   click ID            clicks the control ID of the window in front
//   type TEXT           types the text into the focus window
//   select ID INDEX     chooses entry INDEX (from 0) of a list, combo box or
//                       tab control (the sheet's tabs are control 12320)
//   select ID "TEXT"    chooses the entry that reads TEXT, as "texts" shows
//                       it, wherever the list has it when the step runs
//   scroll ID LINES     clicks an arrow of scroll bar ID LINES times (up to
//                       100): negative the up or left arrow, positive the
//                       down or right one
//   key NAME            presses a key: Enter, Tab, Escape, Space, Backspace,
//                       Delete, Insert, Home, End, PageUp, PageDown, Up,
//                       Down, Left, Right, F1-F12, A-Z, 0-9, with "Ctrl+",
//                       "Shift+", "Alt+" in front as needed
//   paste TEXT          puts the text on the clipboard and pastes it
//   answer BUTTON       answers the message box now in front: OK, Cancel,
//                       Yes, No, Abort, Retry, Ignore, TryAgain, Continue
//   file NAME           answers the file dialog now in front with a name
//   wait MS             lets up to 60000 milliseconds pass (timers run)
//   ok, cancel          clicks OK or Cancel of the window in front
//   controls            prints the controls a user can use now in the
//                       window in front (on a sheet, its current page), one
//                       line each: "control ID KIND", KIND one of push,
//                       check, radio, edit, combo, list, listview, tree,
//                       tab, trackbar, scrollbar, other; lists, combo
//                       boxes, list views, trees and tabs add their entry
//                       count
//   text ID             prints the text of control ID of the window in front
//                       (on a sheet, of its current page), line by line
//   texts               prints what a user reads in the window in front:
//                       its caption, then each visible control (statics
//                       and greyed ones too) as "control ID KIND [greyed]
//                       [ticked] TEXT" with the entries of its list below it, one
//                       "entry TEXT" line each (on a sheet, its tabs and
//                       then its current page); texts in double quotes
//   dismiss             closes the dialog, message box or inner sheet in
//                       front as Cancel (a box without Cancel: No, else OK);
//                       with the host's sheet itself in front it does nothing
//   help                presses the Help button of the window in front
//   help ID             asks for the help of control ID of the window in
//                       front (on a sheet, of its current page), as the
//                       caption's "?" button and a click on the control do
//   snapshot NAME       writes a picture of the window in front as NAME.png
//                       into the sheet command's snapshot folder (NAME: no
//                       path separator, colon or "..", not "final") and
//                       prints "snapshot NAME.png: WIDTH x HEIGHT"
//   where ID            prints where control ID of the window in front (on
//                       a sheet, of its current page) lies in a snapshot:
//                       "control ID at X Y size WIDTH x HEIGHT", its client
//                       area from the window's top-left corner
//
// Words are separated by blanks; a text with blanks is written in double
// quotes, where \" \\ \n \r \t and \b stand for the quote, the backslash,
// a line feed, Enter, Tab and Backspace. A "#" outside quotes starts a
// comment. IDs are decimal (or 0x hexadecimal) from 1 to 65535. Texts are
// UTF-8. A script is read whole before anything runs: the first line that
// cannot be read refuses it, with its number and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqdx::host {

// Limits of a script: its size, its steps, one line, one text.
inline constexpr size_t kMaxScriptBytes = 1u << 20;
inline constexpr size_t kMaxScriptSteps = 10000;
inline constexpr size_t kMaxScriptLineBytes = 4096;
inline constexpr uint32_t kMaxScriptWaitMs = 60000;
inline constexpr int kMaxScriptIndex = 32767;
inline constexpr int kMaxScriptScrollLines = 100;

struct SheetStep {
  enum class Kind {
    kClick, kRightDoubleClick, kType, kSelect, kKey, kPaste, kAnswer, kFile, kWait, kOk, kCancel, kControls, kText, kTexts,
    kLabels, kDismiss, kHelp, kSnapshot, kWhere, kScroll
  };
  Kind kind = Kind::kClick;
  int line = 0;              // where it stands in the script (from 1)
  int id = 0;                // click, rdoubleclick, select, scroll, text, where, help: the control (help: 0
                             // for the Help button); answer: the button's id
  int index = 0;             // select: the entry's index, or -1 for the entry that reads `text`
  int lines = 0;             // scroll: arrow clicks, negative up or left
  unsigned virtual_key = 0;  // key
  unsigned modifiers = 0;    // key, rdoubleclick: standin::ui::kCtrl | kShift | kAlt
  uint32_t milliseconds = 0; // wait
  std::u16string text;       // type, paste, file, select by text; answer: the button's name
  std::string name;          // snapshot: the picture's name (UTF-8, without ".png")
};

struct SheetScriptError {
  int line = 0;
  std::string reason;
};

// Reads a script. On a refusal answers false with the line (from 1; for a
// script that is too large as a whole, the line where the limit was passed)
// and the reason, and leaves `steps` empty.
bool ParseSheetScript(std::string_view text, std::vector<SheetStep>* steps, SheetScriptError* error);

// The step as a line of the script would give it ("select 1001 2").
std::string DescribeSheetStep(const SheetStep& step);

// Whether any step of the script takes a snapshot.
bool HasSnapshotSteps(const std::vector<SheetStep>& steps);

// Queues the steps on this thread's scripted input. Before each step the
// line it came from becomes CurrentSheetStepLine(), so a failure of the run
// can name it. A step that finds the wrong window in front (an answer with
// no message box) ends the run as the window system ends one that runs out
// and leaves its reason in SheetScriptFailure(). With a snapshot folder the
// snapshot steps write their pictures into it, and the window in front is
// kept as it is before the first step, before each step that may close the
// sheet (OK, Cancel, Enter, Escape, a message box's answer) and after the
// last: the final picture is the last of these (the window when the script
// ended, or just before the step that closed the sheet).
void QueueSheetSteps(const std::vector<SheetStep>& steps, const std::string& snapshot_folder = {});
// Writes the final picture into the snapshot folder (final.png) and prints
// its size; false with the reason when there is none or it cannot be
// written.
bool WriteFinalSnapshot(std::string* error);
int CurrentSheetStepLine();
// Empty while no step found the wrong window in front.
std::string SheetScriptFailure();

}  // namespace tqdx::host
