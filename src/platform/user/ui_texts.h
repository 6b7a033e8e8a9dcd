// The window system's own texts (the buttons of message boxes and property
// sheets, the file dialogs' labels, captions and warnings) in the
// user-interface language of the calling thread: German for a German
// thread, English otherwise.
#pragma once

#include <string>

namespace standin::ui::detail {

enum class UiText {
  kOk,
  kCancel,
  kApply,
  kHelp,
  kYes,
  kNo,
  kAbort,
  kRetry,
  kIgnore,
  kTryAgain,
  kContinue,
  kFileName,      // the file name edit's label
  kFolders,       // the folder list's label
  kFileTypes,     // the file type list's label
  kDrives,        // the drive list's label
  kOpen,          // the open dialog's caption
  kSaveAs,        // the save dialog's caption
  kFileNotFound,  // after the path: the file does not exist
  kPathNotFound,  // after the path: its folder does not exist
  kReplaceFile,   // after the path: it exists; replace it?
  kCount
};

const char16_t* PlatformText(UiText text);

}  // namespace standin::ui::detail
