// IContextMenu over a node's menu callbacks: T supplies OnMenuBegin, OnMenuEnd, GetMenuItem,
// GetMenuHelpText, GetMenuVerb and InvokeMenuCommand. Texts are ANSI; a command id handed
// out is an offset from the host's idCmdFirst that counts only items with text.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "interface/Tessaravine.h"
#include "platform/Menu.h"

template <class T>
class IContextMenuImpl : public IContextMenu {
 public:
  // Inserts the node's items from indexMenu on. Ids stay within idCmdFirst..idCmdLast: the
  // walk stops at the first item with text that would need an id past the range, or at an
  // item the menu does not take, and the result counts the ids used.
  HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                           UINT uFlags) override {
    T* self = static_cast<T*>(this);
    self->OnMenuBegin(hmenu);
    char text[kMenuTextSize] = {};
    BOOL enabled = TRUE, isDefault = FALSE;
    UINT position = indexMenu;
    ULONGLONG nextId = idCmdFirst;
    for (int item = 0; self->GetMenuItem(item, uFlags, text, kMenuTextSize, &enabled, &isDefault);
         ++item, ++position) {
      if (text[0] == '\0') {
        if (!InsertMenuA(hmenu, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) break;
        continue;
      }
      if (nextId > idCmdLast) break;
      if (!InsertMenuA(hmenu, position, MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(nextId),
                       text))
        break;
      if (!enabled) EnableMenuItem(hmenu, position, MF_BYPOSITION | MF_GRAYED);
      if (isDefault) SetMenuDefaultItem(hmenu, position, TRUE);
      std::memset(text, 0, sizeof text);
      ++nextId;
      enabled = TRUE;
      isDefault = FALSE;
    }
    self->OnMenuEnd(hmenu);
    return static_cast<HRESULT>(nextId - idCmdFirst);
  }

  // A verb given as a string is not served; an offset runs its command, whatever it does.
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* pici) override {
    if (!pici) return E_INVALIDARG;
    ULONG_PTR verb = reinterpret_cast<ULONG_PTR>(pici->lpVerb);
    if (verb >> 16) return E_INVALIDARG;
    static_cast<T*>(this)->InvokeMenuCommand(static_cast<int>(verb & 0xFFFF), pici->hwnd);
    return S_OK;
  }

  // The verb (GCS_VERBA) or help text (GCS_HELPTEXTA) of a command offset, cut to cchMax - 1
  // characters and a NUL. The work buffer is sized from cchMax without overflow and capped,
  // as no text is longer than the string table's.
  HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* /*reserved*/, LPSTR pszName,
                           UINT cchMax) override {
    if (cchMax == 0 || !pszName) return E_FAIL;
    if (uType != GCS_VERBA && uType != GCS_HELPTEXTA) return E_FAIL;
    size_t room = std::min<size_t>(cchMax, kCommandTextCap);
    std::vector<char> buffer;
    try {
      buffer.assign(room + 1, '\0');
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    T* self = static_cast<T*>(this);
    int command = static_cast<int>(idCmd);
    BOOL found = uType == GCS_HELPTEXTA
                     ? self->GetMenuHelpText(command, buffer.data(), static_cast<int>(room))
                     : self->GetMenuVerb(command, buffer.data(), static_cast<int>(room));
    if (!found) return E_FAIL;
    size_t length = std::min(std::strlen(buffer.data()), static_cast<size_t>(cchMax) - 1);
    std::memcpy(pszName, buffer.data(), length);
    pszName[length] = '\0';
    return S_OK;
  }

 protected:
  static constexpr int kMenuTextSize = 256;
  static constexpr size_t kCommandTextCap = 4096;
  ~IContextMenuImpl() = default;
};
