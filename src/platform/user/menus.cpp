// Menus: item lists behind handles, menu templates from resources, and
// popup tracking whose choice comes from the script.

#include <memory>
#include <unordered_map>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace {

// Keeps menus as heap objects whose addresses serve as their HMENU handles, with one table that
// owns each live menu and decides whether a handle is valid. The exported calls take Lock, turn
// the handle into a Menu through FindMenu, and read or edit its item list. LoadMenuW builds a
// whole tree through the same create and append calls. TrackPopupMenu draws nothing: it runs a
// modal loop, takes the command left in the loop's frame, and checks it against the menu before
// reporting it.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  HMENU popup = nullptr;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

// Keyed by the address of the owned Menu, so the key, the handle and the object share one value;
// erasing an entry frees the menu and makes its handle stale.
struct MenuTable {
  std::unordered_map<const void*, std::unique_ptr<Menu>> live;
};

// The table is allocated once and never deleted, so it stays usable while other static objects are
// being destroyed. Callers hold Lock while they use it.
MenuTable& Menus() {
  static MenuTable* table = new MenuTable();
  return *table;
}

// Looks the handle up as a plain address and casts it only after a match, so a stale or foreign
// handle is never dereferenced. The returned pointer is good only while the caller keeps Lock.
Menu* FindMenu(HMENU menu) {
  if (menu == nullptr || Menus().live.count(static_cast<const void*>(menu)) == 0) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<Menu*>(menu);
}

HMENU NewMenu(bool popup) {
  auto menu = std::make_unique<Menu>();
  menu->popup = popup;
  HMENU handle = reinterpret_cast<HMENU>(menu.get());
  Menus().live.emplace(menu.get(), std::move(menu));
  return handle;
}

// The item of a menu by command (searching popups too) or by position.
MenuItem* FindItem(Menu* menu, UINT item, UINT flags, int depth = 0) {
  // A null menu is accepted so that callers can pass the result of FindMenu straight in. The depth
  // bound ends the search even if popups are nested in a loop.
  if (menu == nullptr || depth > 32) return nullptr;
  // A position refers to this menu alone; only a search by command goes down into popups.
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (MenuItem& each : menu->items) {
    if (!(each.flags & MF_POPUP) && each.id == item) return &each;
    if (each.flags & MF_POPUP) {
      if (MenuItem* inner = FindItem(FindMenu(each.popup), item, flags, depth + 1)) return inner;
    }
  }
  return nullptr;
}

// Reads the items of one level of a classic menu template.
bool ReadMenuLevel(const BYTE* data, size_t size, size_t* at, HMENU menu, int depth) {
  if (depth > 16) return false;
  for (;;) {
    if (*at + 2 > size) return false;
    // Words are assembled from bytes, low byte first, so the data needs no alignment. Bytes 90 00
    // give 0x0090, which is MF_POPUP with MF_END: a popup that is the last item of its level.
    const WORD flags = static_cast<WORD>(data[*at] | (data[*at + 1] << 8));
    *at += 2;
    WORD id = 0;
    // Popup entries carry no id word; their text comes straight after the flags.
    if (!(flags & MF_POPUP)) {
      if (*at + 2 > size) return false;
      id = static_cast<WORD>(data[*at] | (data[*at + 1] << 8));
      *at += 2;
    }
    std::u16string text;
    for (;;) {
      if (*at + 2 > size) return false;
      const auto c = static_cast<char16_t>(data[*at] | (data[*at + 1] << 8));
      *at += 2;
      if (c == 0) break;
      text.push_back(c);
    }
    // MF_END only marks the end of a level in the template, so it is not stored with the item.
    const UINT item_flags = flags & ~(MF_END | MF_POPUP);
    if (flags & MF_POPUP) {
      HMENU popup;
      {
        Lock lock;
        popup = NewMenu(true);
      }
      if (!ReadMenuLevel(data, size, at, popup, depth + 1)) return false;
      AppendMenuW(menu, item_flags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    } else if (id == 0 && text.empty() && !(flags & MF_END)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, item_flags, id, text.c_str());
    }
    // Tested after the append, because the entry that carries MF_END is itself an item.
    if (flags & MF_END) return true;
  }
}

}  // namespace

namespace standin::ui::detail {

// Frees every menu at once, so all handles given out earlier stop being valid.
void ResetMenus() {
  Lock lock;
  Menus().live.clear();
}

}  // namespace standin::ui::detail

extern "C" {

HMENU CreatePopupMenu() {
  Lock lock;
  return NewMenu(true);
}

HMENU CreateMenu() {
  Lock lock;
  return NewMenu(false);
}

// Destroys the menu and, recursively, the popups attached to it. The recursion runs with Lock
// held, so Lock has to be re-entrant.
BOOL DestroyMenu(HMENU menu) {
  Lock lock;
  Menu* found = FindMenu(menu);
  if (found == nullptr) return FALSE;
  // The popup handles are copied out first because the erase below frees the item list. Erasing
  // before recursing also means that a popup leading back here finds no live menu and stops.
  std::vector<HMENU> popups;
  for (const MenuItem& each : found->items) {
    if (each.flags & MF_POPUP) popups.push_back(each.popup);
  }
  Menus().live.erase(static_cast<const void*>(menu));
  for (HMENU popup : popups) DestroyMenu(popup);
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  Lock lock;
  Menu* found = FindMenu(menu);
  if (found == nullptr) return FALSE;
  if ((flags & MF_POPUP) && FindMenu(reinterpret_cast<HMENU>(id_or_popup)) == nullptr) return FALSE;
  MenuItem item;
  // MF_BYPOSITION says how to read the position argument and is no property of the item.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  } else {
    item.id = id_or_popup;
  }
  if (!(flags & MF_SEPARATOR) && text != nullptr) item.text = text;
  // Appending is the default; it also applies when no item has the command given as position.
  size_t at = found->items.size();
  if (position != 0xFFFFFFFF) {
    if (flags & MF_BYPOSITION) {
      // A position past the end is clamped: 9 in a menu of three items becomes 3, which appends.
      at = std::min<size_t>(position, found->items.size());
    } else {
      for (size_t index = 0; index < found->items.size(); ++index) {
        if (found->items[index].id == position) {
          at = index;
          break;
        }
      }
    }
  }
  found->items.insert(found->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  return InsertMenuW(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, id_or_popup, text);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU popup = nullptr;
  {
    Lock lock;
    Menu* found = FindMenu(menu);
    if (found == nullptr) return FALSE;
    size_t index = found->items.size();
    if (flags & MF_BYPOSITION) {
      index = position;
    } else {
      for (size_t each = 0; each < found->items.size(); ++each) {
        if (found->items[each].id == position && !(found->items[each].flags & MF_POPUP)) index = each;
      }
    }
    // Covers both a position out of range and a command that was not found, since index starts at
    // the item count.
    if (index >= found->items.size()) return FALSE;
    if (found->items[index].flags & MF_POPUP) popup = found->items[index].popup;
    found->items.erase(found->items.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (popup != nullptr) DestroyMenu(popup);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock;
  Menu* found = FindMenu(menu);
  return found != nullptr ? static_cast<int>(found->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock;
  Menu* found = FindMenu(menu);
  if (found == nullptr || position < 0 || static_cast<size_t>(position) >= found->items.size()) return 0xFFFFFFFF;
  const MenuItem& item = found->items[static_cast<size_t>(position)];
  // A popup has no command id, so it gives the same value as a bad position.
  return (item.flags & MF_POPUP) ? 0xFFFFFFFF : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock;
  Menu* found = FindMenu(menu);
  if (found == nullptr || position < 0 || static_cast<size_t>(position) >= found->items.size()) return nullptr;
  const MenuItem& item = found->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? item.popup : nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int capacity, UINT flags) {
  Lock lock;
  MenuItem* found = FindItem(FindMenu(menu), item, flags);
  if (found == nullptr) return 0;
  // Without a usable buffer the call reports the full text length, excluding the terminator.
  if (buffer == nullptr || capacity <= 0) return static_cast<int>(found->text.size());
  // One place is kept for the terminator: with capacity 5, "Options" is copied as "Opti" and the
  // result is 4.
  const size_t count = std::min(found->text.size(), static_cast<size_t>(capacity - 1));
  found->text.copy(buffer, count);
  buffer[count] = 0;
  return static_cast<int>(count);
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Lock lock;
  MenuItem* found = FindItem(FindMenu(menu), item, enable);
  if (found == nullptr) return -1;
  // The result is the previous state, so 0 means the item was enabled, while -1 above means there
  // was no such item.
  const UINT old = found->flags & (MF_GRAYED | MF_DISABLED);
  found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Lock lock;
  MenuItem* found = FindItem(FindMenu(menu), item, check);
  if (found == nullptr) return 0xFFFFFFFF;
  const DWORD old = found->flags & MF_CHECKED;
  found->flags = (found->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_MENU);
  if (resource == nullptr) return nullptr;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
  const size_t size = SizeofResource(instance, resource);
  // The classic layout: version 0, header size, then the items.
  if (data == nullptr || size < 4 || data[0] != 0 || data[1] != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The header size counts from byte 4, so a size of 0 puts the first item at offset 4.
  size_t at = 4 + static_cast<size_t>(data[2] | (data[3] << 8));
  HMENU menu = CreateMenu();
  if (at >= size || !ReadMenuLevel(data, size, &at, menu, 0)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int /*x*/, int /*y*/, int /*reserved*/, HWND owner,
                    const RECT* /*rect*/) {
  {
    // Lock covers only the check, as the messages and the modal loop below run window procedures.
    Lock lock;
    if (FindMenu(menu) == nullptr) return FALSE;
  }
  if (owner == nullptr || GetOwn(owner) == nullptr) return FALSE;
  if (!(flags & TPM_NONOTIFY)) {
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  }
  ModalFrame frame;
  frame.kind = ModalFrame::Kind::kMenu;
  frame.window = owner;
  RunModalLoop(frame, nullptr);
  // A cancelled menu leaves 0 and a failed run leaves -1; both become 0, meaning no choice.
  auto command = static_cast<UINT>(frame.result > 0 ? frame.result : 0);
  if (command != 0) {
    Lock lock;
    // The handle is looked up again because code run by the loop may have changed or destroyed the
    // menu. A command that is missing, grayed or disabled counts as no choice.
    MenuItem* item = FindItem(FindMenu(menu), command, MF_BYCOMMAND);
    if (item == nullptr || (item->flags & (MF_GRAYED | MF_DISABLED))) command = 0;
  }
  // With TPM_RETURNCMD the caller gets the command itself and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command != 0 && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  return command != 0 ? TRUE : FALSE;
}

}  // extern "C"
