// CoSetProxyBlanket: in process there is no proxy whose security could be set.
#include "platform/ProxyBlanket.h"

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD) {
  return proxy ? S_OK : E_INVALIDARG;
}
