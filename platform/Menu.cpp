// The popup-menu model: live menus in a table (a stale handle is refused), each a vector of
// items.
#include "platform/Menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Menus live in one process-wide map keyed by the address of the Menu object, and that address is
// the handle callers hold. The functions below take the single mutex, look the handle up with
// Find, and turn a position or command id into an index with PositionOf before they touch an item.
// A pointer from Find is good only while the lock is held, because DestroyMenu may free the menu
// afterwards.
struct MenuItem {
  std::string text;
  UINT id = 0;
  UINT state = 0;  // MF_GRAYED | MF_DISABLED
  bool separator = false;
};

struct Menu {
  std::vector<MenuItem> items;
  // An index into items, not a command id, so an insert at or before it has to move it along; -1
  // means no default.
  int defaultPosition = -1;
};

constexpr UINT kNone = static_cast<UINT>(-1);

std::mutex& MenuMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HMENU, std::unique_ptr<Menu>>& LiveMenus() {
  static std::map<HMENU, std::unique_ptr<Menu>> menus;
  return menus;
}

// The menu under the lock the caller holds; null for a bad handle.
Menu* Find(HMENU handle) {
  auto it = LiveMenus().find(handle);
  return it == LiveMenus().end() ? nullptr : it->second.get();
}

// The position of an item by position or by command id; -1 when none.
int PositionOf(const Menu& menu, UINT item, bool byPosition) {
  // A position past the end, (UINT)-1 included, gives -1, which InsertMenuA turns into an append
  // and the other callers report as no such item.
  if (byPosition) return item < menu.items.size() ? static_cast<int>(item) : -1;
  // Separators keep id 0, so without the skip a search for command 0 would hit one. With duplicate
  // ids the first item wins.
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (!menu.items[i].separator && menu.items[i].id == item) return static_cast<int>(i);
  return -1;
}

}  // namespace

HMENU CreatePopupMenu() {
  auto menu = std::unique_ptr<Menu>(new (std::nothrow) Menu);
  if (!menu) return nullptr;
  // Taken before the move below, which leaves menu empty.
  HMENU handle = menu.get();
  std::lock_guard<std::mutex> guard(MenuMutex());
  LiveMenus()[handle] = std::move(menu);
  return handle;
}

BOOL DestroyMenu(HMENU menu) {
  // Declared before the guard, so it is destroyed after it: the menu's memory is freed once the
  // lock is released.
  std::unique_ptr<Menu> gone;
  std::lock_guard<std::mutex> guard(MenuMutex());
  auto it = LiveMenus().find(menu);
  if (it == LiveMenus().end()) return FALSE;
  gone = std::move(it->second);
  LiveMenus().erase(it);
  return TRUE;
}

BOOL InsertMenuA(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  bool separator = (flags & MF_SEPARATOR) != 0;
  if (!separator && !text) return FALSE;
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu) return FALSE;
  MenuItem item;
  item.separator = separator;
  if (!separator) {
    item.text = text;
    item.id = static_cast<UINT>(id);
    item.state = flags & (MF_GRAYED | MF_DISABLED);
  }
  int at = PositionOf(*menu, position, (flags & MF_BYPOSITION) != 0);
  if (at < 0) at = static_cast<int>(menu->items.size());
  menu->items.insert(menu->items.begin() + at, std::move(item));
  // The default stays with its item: with the default at 2, an insert at 1 moves it to 3, while an
  // insert at 3 leaves it. A default of -1 is below any index and never moves.
  if (menu->defaultPosition >= at) ++menu->defaultPosition;
  return TRUE;
}

UINT EnableMenuItem(HMENU handle, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu) return kNone;
  int at = PositionOf(*menu, item, (flags & MF_BYPOSITION) != 0);
  if (at < 0) return kNone;
  UINT previous = menu->items[at].state;
  // Replaces both bits, so MF_ENABLED, being 0, clears them.
  menu->items[at].state = flags & (MF_GRAYED | MF_DISABLED);
  return previous;
}

BOOL SetMenuDefaultItem(HMENU handle, UINT item, UINT byPosition) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu) return FALSE;
  // Must come before PositionOf, which would find no item for this value and make the call fail.
  if (item == kNone) {
    menu->defaultPosition = -1;
    return TRUE;
  }
  int at = PositionOf(*menu, item, byPosition != 0);
  if (at < 0) return FALSE;
  menu->defaultPosition = at;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU handle, UINT byPosition, UINT /*flags*/) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu || menu->defaultPosition < 0) return kNone;
  if (byPosition) return static_cast<UINT>(menu->defaultPosition);
  // The index is in range because items are never removed singly and inserts keep it in step.
  return menu->items[menu->defaultPosition].id;
}

int GetMenuItemCount(HMENU handle) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return kNone;
  return menu->items[position].id;
}

int GetMenuStringA(HMENU handle, UINT item, LPSTR buffer, int size, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu) return 0;
  int at = PositionOf(*menu, item, (flags & MF_BYPOSITION) != 0);
  if (at < 0) return 0;
  const std::string& text = menu->items[at].text;
  if (!buffer) return static_cast<int>(text.size());
  if (size < 1) return 0;
  // The check above keeps size - 1 from wrapping round. A text of 5 characters with size 4 copies
  // 3, writes the NUL at index 3 and returns 3.
  size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  std::lock_guard<std::mutex> guard(MenuMutex());
  Menu* menu = Find(handle);
  if (!menu) return kNone;
  int at = PositionOf(*menu, item, (flags & MF_BYPOSITION) != 0);
  if (at < 0) return kNone;
  const MenuItem& entry = menu->items[at];
  UINT state = entry.state;
  // Separator and default are not held in state; they are added here, so EnableMenuItem never has
  // to preserve them.
  if (entry.separator) state |= MF_SEPARATOR;
  if (at == menu->defaultPosition) state |= MF_DEFAULT;
  return state;
}
