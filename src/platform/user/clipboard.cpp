// The clipboard: blocks of the kernel heap by format, with CF_TEXT and
// CF_UNICODETEXT made from each other on request. A text block need not be
// terminated; it is read within its block size.

#include <map>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace {

// Keeps one process-wide clipboard and serves it through the Windows clipboard calls. Each public
// function takes Lock first; emptying, setting and getting also need the clipboard opened by the
// calling thread, while the three queries at the end do not. Blocks handed to SetClipboardData
// belong to the board, which frees them on replacement, emptying or reset. When a text format is
// requested and only the other is stored, GetClipboardData converts it, stores the result and
// marks it in synthesized, so that a later set can discard the stale copy.
struct Clipboard {
  bool open = false;
  DWORD opener = 0;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> formats;
  std::map<UINT, bool> synthesized;
};

Clipboard& Board() {
  // Allocated once and not deleted, so no static destructor can remove the board while late calls
  // still use it.
  static Clipboard* board = new Clipboard();
  return *board;
}

void FreeAll(Clipboard& board) {
  for (auto& [format, block] : board.formats) {
    if (block != nullptr) GlobalFree(block);
  }
  board.formats.clear();
  board.synthesized.clear();
}

// Converts one text block into the other format.
HANDLE Convert(HANDLE source, UINT from) {
  const SIZE_T size = GlobalSize(source);
  if (size == 0) return nullptr;
  if (from == CF_TEXT) {
    const auto* text = static_cast<const char*>(source);
    size_t length = 0;
    while (length < size && text[length] != 0) ++length;
    // The length is passed explicitly, so the count excludes the terminator. Three ASCII bytes
    // give needed = 3 and a block of (3 + 1) * 2 = 8 bytes. Empty text skips the call, which
    // rejects a zero length.
    const int needed = length == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    auto* out = static_cast<char16_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (static_cast<size_t>(needed) + 1) * 2));
    if (out == nullptr) return nullptr;
    if (needed > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out, needed);
    out[needed] = 0;
    return out;
  }
  const auto* text = static_cast<const char16_t*>(source);
  // Whole UTF-16 units only: a 7-byte block is read as 3 units and the odd byte is ignored.
  const size_t units = size / 2;
  size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  const int needed =
      length == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  auto* out = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<size_t>(needed) + 1));
  if (out == nullptr) return nullptr;
  if (needed > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out, needed, nullptr, nullptr);
  out[needed] = 0;
  return out;
}

}  // namespace

namespace standin::ui::detail {

void ResetClipboard() {
  Lock lock;
  FreeAll(Board());
  Board() = Clipboard{};
}

}  // namespace standin::ui::detail

extern "C" {

BOOL OpenClipboard(HWND owner) {
  Lock lock;
  Clipboard& board = Board();
  // The thread that already has it open may open it again, which replaces the owner window.
  if (board.open && board.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  board.open = true;
  board.opener = GetCurrentThreadId();
  board.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Lock lock;
  Clipboard& board = Board();
  if (!board.open || board.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Only the open flag changes; contents and owner outlast the close.
  board.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  Lock lock;
  Clipboard& board = Board();
  if (!board.open || board.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  FreeAll(board);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Lock lock;
  Clipboard& board = Board();
  if (!board.open || board.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // A null handle is accepted and stored as an entry without a block.
  if (data != nullptr && GlobalSize(data) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto found = board.formats.find(format);
  // Setting the same handle again must not free it, or the map would keep a dangling block.
  if (found != board.formats.end() && found->second != nullptr && found->second != data) GlobalFree(found->second);
  board.formats[format] = data;
  // The format now holds caller data, so a later set of the other text format must not discard it.
  board.synthesized.erase(format);
  // A text set now replaces a text made from an earlier one.
  const UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
  if (other != 0 && board.synthesized[other]) {
    GlobalFree(board.formats[other]);
    board.formats.erase(other);
    board.synthesized.erase(other);
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Lock lock;
  Clipboard& board = Board();
  if (!board.open || board.opener != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto found = board.formats.find(format);
  // An entry stored as null is returned as null, without trying a conversion.
  if (found != board.formats.end()) return found->second;
  const UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
  if (other == 0) return nullptr;
  auto source = board.formats.find(other);
  if (source == board.formats.end() || source->second == nullptr) return nullptr;
  HANDLE made = Convert(source->second, other);
  if (made != nullptr) {
    // Storing the result makes repeated requests return the same handle, still owned by the board.
    board.formats[format] = made;
    board.synthesized[format] = true;
  }
  return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Lock lock;
  const Clipboard& board = Board();
  if (board.formats.count(format) != 0) return TRUE;
  // Answers from the other text format without converting anything.
  if (format == CF_TEXT) return board.formats.count(CF_UNICODETEXT) != 0;
  if (format == CF_UNICODETEXT) return board.formats.count(CF_TEXT) != 0;
  return FALSE;
}

int CountClipboardFormats() {
  Lock lock;
  // A converted text counts once it has been made: setting CF_TEXT gives 1, and reading
  // CF_UNICODETEXT raises it to 2.
  return static_cast<int>(Board().formats.size());
}

HWND GetClipboardOwner() {
  Lock lock;
  return Board().owner;
}

}  // extern "C"
