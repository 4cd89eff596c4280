// The component's calls into the option framework, the outside classes through which a host
// describes options and passes values: creation by ProgID and members by name only.
#pragma once

#include "platform/ComPtr.h"
#include "platform/Dispatch.h"

inline constexpr const char* kOptionCollectionProgId = "Halvernstrood.OptionCollection";
inline constexpr const char* kOptionDefProgId = "Halvernstrood.OptionDef";
inline constexpr const char* kOptionValueCollectionProgId = "Halvernstrood.OptionValueCollection";
inline constexpr const char* kOptionValueProgId = "Halvernstrood.OptionValue";

namespace optionframework {

// A new framework object by ProgID (or "{clsid}"), as IDispatch; the creation's HRESULT.
HRESULT Create(const char* progId, CComPtr<IDispatch>& out);
// A property put by name: objects, arrays and references are tried by reference first. A name
// the object does not know gives the lookup's failure.
HRESULT Put(IDispatch* object, const OLECHAR* name, const VARIANT& value);
// A property get by name into out (cleared first).
HRESULT Get(IDispatch* object, const OLECHAR* name, VARIANT* out);
// The collection's method Add with the item as its one argument (VT_DISPATCH).
HRESULT Add(IDispatch* collection, IDispatch* item);
// Item index of a collection through its default member (property get, one VT_I4).
HRESULT ItemAt(IDispatch* collection, LONG index, VARIANT* out);

}  // namespace optionframework
