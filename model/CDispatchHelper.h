// Late binding by member name on any automation object, for the places where the component
// reads objects it only knows through IDispatch (address and collection objects a caller
// passes in, its own views, the decoder as the SMTP client sees it, the option framework):
// typed property reads by name or by index, creation by ProgID, adding to a collection by
// name, and the text conversion those reads end in.
#pragma once

#include <string>

#include "platform/ComPtr.h"
#include "platform/Dispatch.h"
#include "platform/Stream.h"

// Every name lookup below is GetIDsOfNames with IID_NULL, one name and LOCALE_USER_DEFAULT;
// every read is Invoke with that DISPID, IID_NULL, LOCALE_USER_DEFAULT and
// DISPATCH_PROPERTYGET, without named arguments. A method whose holder has no object returns
// E_POINTER (GetCount: 0) and leaves its out argument as it was.
class CDispatchHelper {
 public:
  CDispatchHelper() = default;
  // Holds dispatch (a reference is added when it is not null).
  explicit CDispatchHelper(IDispatch* dispatch) : m_pDispatch(dispatch) {}

  // The default member (DISPID_VALUE) read with *index as its one argument. On success out's
  // old value is cleared and replaced; on failure out is unchanged. Invoke's HRESULT.
  HRESULT GetValueAt(VARIANT* index, VARIANT* out) const;
  // The same read; out takes the result only when it is an object (VT_DISPATCH), and is
  // otherwise unchanged. Invoke's HRESULT.
  HRESULT GetItemDispatch(VARIANT* index, CComPtr<IDispatch>& out) const;
  // The property by name; a value that is not an object is changed to VT_DISPATCH when it can
  // be, and out takes the object when there is one. The HRESULT of the lookup or the read (a
  // failed change is not reported and leaves out unchanged).
  HRESULT GetDispatchProperty(LPCOLESTR name, CComPtr<IDispatch>& out) const;
  // The property by name as a stream: for an object value, out is released and set by
  // QueryInterface for IStream, whose HRESULT is returned; E_INVALIDARG (out unchanged) for any
  // other value, a null object included; the lookup's or read's failure.
  HRESULT GetStreamProperty(LPCOLESTR name, CComPtr<IStream>& out) const;
  // The property "Count" as a number: 0 when it cannot be read or is no number.
  LONG GetCount() const;
  // The property by name as text: a text as it is; an object as the UTF-16 text its stream
  // holds (read from the start, up to the first NUL); any other value changed to text (S_OK
  // with out unchanged when it cannot be). The lookup's or read's failure with out unchanged.
  HRESULT GetStringProperty(LPCOLESTR name, std::u16string& out) const;
  // GetStringProperty, then the text in the system ANSI code page (BstrToString).
  HRESULT GetStdStringProperty(LPCOLESTR name, std::string& out) const;

  CComPtr<IDispatch> m_pDispatch;
};

// The property `name` of object read into out (the lookup's or read's HRESULT; out is cleared
// and replaced only on success). E_POINTER for a null object or out.
HRESULT GetPropertyByName(IDispatch* object, LPCOLESTR name, VARIANT* out);

// The text of a BSTR up to its first NUL in the system ANSI code page. A null or empty BSTR
// gives the empty text. The buffer is sized by the conversion itself, so characters of any
// width fit. E_OUTOFMEMORY, or the conversion's failure, with out unchanged.
HRESULT BstrToString(BSTR text, std::string& out);

// Creates an object by ProgID, or by CLSID when the text begins with "{" (both in the system
// ANSI code page), for any server context, runs it and asks it for IDispatch. On success the
// target takes the object (its previous one is released). E_INVALIDARG for a null ProgID;
// otherwise the failing step's HRESULT with the target unchanged.
HRESULT CreateDispatchFromProgID(CComPtr<IDispatch>& target, const char* progId);

// Calls the collection's method "Add" with the item's object as its one argument
// (VT_DISPATCH). Invoke's HRESULT.
HRESULT AddToCollection(const CDispatchHelper& collection, const CDispatchHelper& item);

// The collection's enumerator: DISPID_NEWENUM read as a property; a VT_UNKNOWN result is
// asked for IEnumVARIANT into *out (that HRESULT is returned). A read that gives anything
// else returns S_OK and leaves *out as the caller set it (start it null); a failed read
// returns its HRESULT. E_POINTER for a null out.
HRESULT GetEnumVariant(const CDispatchHelper& collection, IEnumVARIANT** out);
