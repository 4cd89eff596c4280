// Popup menus as an in-memory model: there is no window system, so a menu is a list of items
// (text, command id, state) that the code filling it and the host showing it read back.
#pragma once

#include "platform/Types.h"

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_DEFAULT = 0x1000;

// A new empty popup menu (DestroyMenu frees it).
TV_PLATFORM_API HMENU CreatePopupMenu();
// FALSE for a handle that is no live menu.
TV_PLATFORM_API BOOL DestroyMenu(HMENU menu);
// Inserts an item before position (MF_BYPOSITION; a position past the end, -1 included,
// appends) or before the item with that command id (MF_BYCOMMAND; appends when none has it).
// MF_SEPARATOR inserts a separator (id 0, no text); otherwise a text item with the id, its
// state taken from MF_GRAYED / MF_DISABLED. FALSE for a bad menu or a text item without text.
TV_PLATFORM_API BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// Sets MF_ENABLED, MF_GRAYED or MF_DISABLED on the item (by position or command id); the
// previous state (MF_GRAYED | MF_DISABLED bits) or -1 (as UINT) when there is no such item.
TV_PLATFORM_API UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Makes the item (by position when byPosition, else by id) the menu's one default item;
// item -1 removes the default. FALSE when there is no such item.
TV_PLATFORM_API BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's position (byPosition) or id; -1 (as UINT) when there is none.
TV_PLATFORM_API UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// -1 for a bad menu.
TV_PLATFORM_API int GetMenuItemCount(HMENU menu);
// The command id at the position; -1 (as UINT) past the end, 0 for a separator.
TV_PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
// The item's text into buffer (cut to size - 1 and NUL-terminated); its length (the full
// length when buffer is null); 0 for no such item.
TV_PLATFORM_API int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
// MF_SEPARATOR, MF_GRAYED, MF_DISABLED and MF_DEFAULT of the item; -1 (as UINT) for none.
TV_PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
