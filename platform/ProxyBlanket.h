// Call security of an interface proxy. Every object here is in process and reached without a
// proxy, so there is no call security to set; callers that set it anyway keep working.
#pragma once

#include "platform/Unknown.h"

constexpr DWORD RPC_C_AUTHN_NONE = 0;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
constexpr DWORD EOAC_NONE = 0;

// S_OK for any object, E_INVALIDARG for null; nothing changes.
TV_PLATFORM_API HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnSvc, DWORD authzSvc,
                                          OLECHAR* serverPrincName, DWORD authnLevel,
                                          DWORD impLevel, void* authInfo, DWORD capabilities);
