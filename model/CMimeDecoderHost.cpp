// The decoder's face as a node of a host's tree (node members, context menu). The host
// integration builds these over the option supplier; until then each answers E_NOTIMPL.
#include "model/CMimeDecoder.h"

HRESULT CMimeDecoder::get_Item(VARIANT /*Index*/, VARIANT* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_Count(LONG* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_SmallImageList(IUnknown** /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_LargeImageList(IUnknown** /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_HasChildren(LONG* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_Image(VARIANT* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_CanSeeEnd(LONG* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_IsSameSiblingImage(LONG* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_Options(IDispatch** /*pVal*/) { return E_NOTIMPL; }

HRESULT CMimeDecoder::get_CurrentValues(VARIANT /*ID*/, VARIANT_BOOL /*bPut*/,
                                        IDispatch** /*pVal*/) {
  return E_NOTIMPL;
}

HRESULT CMimeDecoder::get_ChoiceValues(VARIANT /*ID*/, VARIANT_BOOL /*bPut*/,
                                       IDispatch** /*pVal*/) {
  return E_NOTIMPL;
}

HRESULT CMimeDecoder::get_ID(BSTR* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_Name(BSTR* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::get_CanUpdateName(VARIANT_BOOL* /*pVal*/) { return E_NOTIMPL; }
HRESULT CMimeDecoder::put_UpdateName(BSTR /*newVal*/) { return E_NOTIMPL; }

HRESULT CMimeDecoder::QueryContextMenu(HMENU /*hmenu*/, UINT /*indexMenu*/, UINT /*idCmdFirst*/,
                                       UINT /*idCmdLast*/, UINT /*uFlags*/) {
  return E_NOTIMPL;
}

HRESULT CMimeDecoder::InvokeCommand(CMINVOKECOMMANDINFO* /*pici*/) { return E_NOTIMPL; }

HRESULT CMimeDecoder::GetCommandString(UINT_PTR /*idCmd*/, UINT /*uType*/, UINT* /*reserved*/,
                                       LPSTR /*pszName*/, UINT /*cchMax*/) {
  return E_NOTIMPL;
}
