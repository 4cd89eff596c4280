// Late-bound reads by name and index, creation by ProgID, Add by name, the enumerator of a
// collection, and BSTR to ANSI text.
#include "model/CDispatchHelper.h"

#include <new>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/ComCore.h"
#include "platform/ComVariant.h"
#include "platform/Handle.h"

namespace {

// Larger stream contents than this are not read as one text.
constexpr ULONGLONG kMaxStreamText = 0x7FFFFFF0u;

HRESULT IdOfName(IDispatch* object, LPCOLESTR name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

// A property get of id with the given positional arguments; out takes the value on success.
HRESULT ReadProperty(IDispatch* object, DISPID id, VARIANT* args, UINT argCount,
                     CComVariant& out) {
  // The fields are the arguments, the DISPIDs of named arguments, then the two counts. Positional
  // arguments must stand last first, which matters once a caller passes more than one.
  DISPPARAMS params{args, nullptr, argCount, 0};
  // Invoke writes into a local, so a failing call cannot touch out, and whatever the local still
  // holds is cleared on return.
  CComVariant result;
  HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params,
                              &result, nullptr, nullptr);
  if (SUCCEEDED(hr)) out = std::move(result);
  return hr;
}

HRESULT ReadPropertyByName(IDispatch* object, LPCOLESTR name, CComVariant& out) {
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOfName(object, name, &id);
  if (FAILED(hr)) return hr;
  return ReadProperty(object, id, nullptr, 0, out);
}

// Has to run straight after the failing call, before another API call changes the last error. With
// no error recorded it gives E_FAIL, because HRESULT_FROM_WIN32(0) would be S_OK.
HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The size of a stream, keeping its position; 0 when it cannot be found.
ULONGLONG StreamSize(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{}, end{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &position))) return 0;
  HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return SUCCEEDED(hr) ? end.QuadPart : 0;
}

// The stream's whole content read from its start as NUL-terminated UTF-16 text.
HRESULT ReadStreamText(IStream* stream, std::u16string& out) {
  LARGE_INTEGER zero{};
  // Rewinding comes first: StreamSize puts the stream back where it found it, so the read below
  // then starts at byte 0.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONGLONG size = StreamSize(stream);
  // The limit also keeps the size within a ULONG for the Read below. A size that cannot be found
  // comes back as 0 and gives the empty text.
  if (size > kMaxStreamText) return E_OUTOFMEMORY;
  std::vector<char16_t> buffer;
  try {
    // At least size + 2 zeroed bytes, so a whole NUL unit follows the bytes read.
    buffer.assign(static_cast<size_t>(size / 2 + 2), u'\0');
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  ULONG read = 0;
  stream->Read(buffer.data(), static_cast<ULONG>(size), &read);
  // The copy stops at the first NUL unit. For 5 bytes the buffer has 5 / 2 + 2 = 4 units: the
  // third pairs the odd byte with a zero byte and the fourth ends the text.
  out = buffer.data();
  return S_OK;
}

}  // namespace

HRESULT GetPropertyByName(IDispatch* object, LPCOLESTR name, VARIANT* out) {
  if (!object || !out) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadPropertyByName(object, name, value);
  if (FAILED(hr)) return hr;
  // Detach hands the value to the caller, who then has to clear it. The read's own hr is returned
  // so that a success code other than S_OK gets through.
  HRESULT stored = value.Detach(out);
  return FAILED(stored) ? stored : hr;
}

HRESULT CDispatchHelper::GetValueAt(VARIANT* index, VARIANT* out) const {
  if (!m_pDispatch || !index || !out) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadProperty(m_pDispatch, DISPID_VALUE, index, 1, value);
  if (FAILED(hr)) return hr;
  HRESULT stored = value.Detach(out);
  return FAILED(stored) ? stored : hr;
}

HRESULT CDispatchHelper::GetItemDispatch(VARIANT* index, CComPtr<IDispatch>& out) const {
  if (!m_pDispatch || !index) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadProperty(m_pDispatch, DISPID_VALUE, index, 1, value);
  // out takes a reference of its own, since value releases its one on return. Another type still
  // returns success, so callers have to test out as well.
  if (SUCCEEDED(hr) && value.vt == VT_DISPATCH) out = value.pdispVal;
  return hr;
}

HRESULT CDispatchHelper::GetDispatchProperty(LPCOLESTR name, CComPtr<IDispatch>& out) const {
  if (!m_pDispatch) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadPropertyByName(m_pDispatch, name, value);
  if (FAILED(hr)) return hr;
  if (value.vt != VT_DISPATCH) value.ChangeType(VT_DISPATCH);
  if (value.vt == VT_DISPATCH) out = value.pdispVal;
  return hr;
}

HRESULT CDispatchHelper::GetStreamProperty(LPCOLESTR name, CComPtr<IStream>& out) const {
  if (!m_pDispatch) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadPropertyByName(m_pDispatch, name, value);
  if (FAILED(hr)) return hr;
  bool isObject = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
  // pdispVal and punkVal share the same storage in a VARIANT, so one null test serves both object
  // types.
  if (!isObject || !value.punkVal) return E_INVALIDARG;
  // QueryInterface overwrites the raw pointer without releasing it, so the old stream must go
  // first; it is gone even when the query then fails.
  out.Release();
  return value.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&out.p));
}

LONG CDispatchHelper::GetCount() const {
  if (!m_pDispatch) return 0;
  CComVariant value;
  if (ReadPropertyByName(m_pDispatch, u"Count", value) != S_OK) return 0;
  if (value.vt != VT_I4 && FAILED(value.ChangeType(VT_I4))) return 0;
  return value.lVal;
}

HRESULT CDispatchHelper::GetStringProperty(LPCOLESTR name, std::u16string& out) const {
  if (!m_pDispatch) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadPropertyByName(m_pDispatch, name, value);
  if (FAILED(hr)) return hr;
  if (value.vt == VT_BSTR) {
    out = BstrToU16(value.bstrVal);
    return S_OK;
  }
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    CComPtr<IStream> stream;
    hr = GetStreamProperty(name, stream);
    if (hr != S_OK) return hr;
    std::u16string text;
    hr = ReadStreamText(stream, text);
    if (SUCCEEDED(hr)) out = std::move(text);
    return hr;
  }
  // A value that has no text form is no failure of the read.
  if (SUCCEEDED(value.ChangeType(VT_BSTR))) out = BstrToU16(value.bstrVal);
  return S_OK;
}

HRESULT CDispatchHelper::GetStdStringProperty(LPCOLESTR name, std::string& out) const {
  std::u16string text;
  HRESULT hr = GetStringProperty(name, text);
  if (FAILED(hr)) return hr;
  // A value without a text form leaves text empty, so out ends up empty here, where
  // GetStringProperty would leave it as it was. The conversion takes a BSTR, hence the copy, which
  // is freed on return.
  CComBSTR bstr;
  try {
    bstr = text.c_str();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return BstrToString(bstr, out);
}

HRESULT BstrToString(BSTR text, std::string& out) {
  if (!text || !*text) {
    out.clear();
    return S_OK;
  }
  // The length leaves out the closing NUL, so neither conversion call writes one. Two Japanese
  // characters under code page 932 give length 2 and needed 4.
  int length = static_cast<int>(OleStrLen(text));
  // A first call sizes the buffer: one character may take several bytes.
  int needed = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return LastErrorResult();
  std::string buffer;
  try {
    buffer.resize(static_cast<size_t>(needed));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  int written =
      WideCharToMultiByte(CP_ACP, 0, text, length, buffer.data(), needed, nullptr, nullptr);
  if (written <= 0) return LastErrorResult();
  buffer.resize(static_cast<size_t>(written));
  size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
  out = std::move(buffer);
  return S_OK;
}

HRESULT CreateDispatchFromProgID(CComPtr<IDispatch>& target, const char* progId) {
  if (!progId) return E_INVALIDARG;
  // A length of -1 makes the conversion count the closing NUL, so needed is at least 1 on success
  // and wide[0] below exists even for an empty ProgID.
  int needed = MultiByteToWideChar(CP_ACP, 0, progId, -1, nullptr, 0);
  if (needed <= 0) return LastErrorResult();
  std::u16string wide;
  try {
    wide.resize(static_cast<size_t>(needed));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (MultiByteToWideChar(CP_ACP, 0, progId, -1, wide.data(), needed) <= 0)
    return LastErrorResult();

  CLSID clsid{};
  HRESULT hr = wide[0] == u'{' ? CLSIDFromString(wide.c_str(), &clsid)
                               : CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  // The object is created as IUnknown and asked for IDispatch only after OleRun has put it in the
  // running state. COM must already be initialised on the calling thread.
  CComPtr<IUnknown> unknown;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown,
                        reinterpret_cast<void**>(&unknown));
  if (FAILED(hr)) return hr;
  hr = OleRun(unknown);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> dispatch;
  hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  target = std::move(dispatch);
  return S_OK;
}

HRESULT AddToCollection(const CDispatchHelper& collection, const CDispatchHelper& item) {
  IDispatch* object = collection.m_pDispatch;
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOfName(object, u"Add", &id);
  if (FAILED(hr)) return hr;
  // The variant holds its own reference on the item during the call and drops it on return;
  // whatever Add returns is cleared with result.
  CComVariant argument(static_cast<IDispatch*>(item.m_pDispatch));
  DISPPARAMS params{&argument, nullptr, 1, 0};
  CComVariant result;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                        nullptr, nullptr);
}

HRESULT GetEnumVariant(const CDispatchHelper& collection, IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  if (!collection.m_pDispatch) return E_POINTER;
  CComVariant value;
  HRESULT hr = ReadProperty(collection.m_pDispatch, DISPID_NEWENUM, nullptr, 0, value);
  if (FAILED(hr)) return hr;
  if (value.vt != VT_UNKNOWN || !value.punkVal) return S_OK;
  // The query gives the caller a reference to release, while value drops the one that came from
  // the read.
  return value.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
}
