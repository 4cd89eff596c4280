// The stream layout of one VARIANT: writer and a reader that checks every count against the
// data it reads and creates objects only of classes its caller allows.
#include "host/VariantStream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/ComCore.h"
#include "platform/ComPtr.h"
#include "platform/ComVariant.h"

namespace {

constexpr HRESULT kEndOfData = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
constexpr HRESULT kBadData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr ULONG kReadChunk = 64u << 10;

// The byte width of a type stored as its value; 0 for the others.
ULONG FixedWidth(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

bool IsObject(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }
// Types the writer stores as text that the reader takes back.
bool IsTextForm(VARTYPE vt) { return vt == VT_BSTR || vt == VT_EMPTY || vt == VT_NULL; }

HRESULT WriteAll(IStream* stream, const void* data, ULONG size) {
  if (size == 0) return S_OK;
  ULONG written = 0;
  HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadAll(IStream* stream, void* data, ULONG size) {
  if (size == 0) return S_OK;
  ULONG read = 0;
  HRESULT hr = stream->Read(data, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : kEndOfData;
}

void PutLE(BYTE* out, ULONGLONG value, ULONG width) {
  for (ULONG i = 0; i < width; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

ULONGLONG GetLE(const BYTE* in, ULONG width) {
  ULONGLONG value = 0;
  for (ULONG i = 0; i < width; ++i) value |= static_cast<ULONGLONG>(in[i]) << (8 * i);
  return value;
}

void GuidBytes(REFGUID guid, BYTE out[16]) {
  PutLE(out, guid.Data1, 4);
  PutLE(out + 4, guid.Data2, 2);
  PutLE(out + 6, guid.Data3, 2);
  std::memcpy(out + 8, guid.Data4, 8);
}

GUID GuidFrom(const BYTE in[16]) {
  GUID guid;
  guid.Data1 = static_cast<uint32_t>(GetLE(in, 4));
  guid.Data2 = static_cast<uint16_t>(GetLE(in + 4, 2));
  guid.Data3 = static_cast<uint16_t>(GetLE(in + 6, 2));
  std::memcpy(guid.Data4, in + 8, 8);
  return guid;
}

// The raw value bits of a fixed-width type (the union's first bytes hold it).
ULONGLONG FixedBits(const VARIANT& v, ULONG width) {
  ULONGLONG bits = 0;
  std::memcpy(&bits, &v.llVal, width);
  return bits;
}

HRESULT WriteText(IStream* stream, BSTR text) {
  ULONG bytes = text ? SysStringByteLen(text) + sizeof(OLECHAR) : 0;
  BYTE count[4];
  PutLE(count, bytes, 4);
  HRESULT hr = WriteAll(stream, count, 4);
  if (FAILED(hr) || !bytes) return hr;
  std::vector<BYTE> data(bytes, 0);
  const OLECHAR* chars = text;
  for (ULONG i = 0; i + 1 < bytes / 2; ++i) PutLE(&data[2 * i], chars[i], 2);
  return WriteAll(stream, data.data(), bytes);
}

HRESULT WriteObject(IStream* stream, IUnknown* object) {
  BYTE clsid[16];
  if (!object) {
    GuidBytes(GUID_NULL, clsid);
    return WriteAll(stream, clsid, 16);
  }
  CComPtr<IPersistStream> persist;
  CComPtr<IPersistStreamInit> persistInit;
  object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
  if (!persist)
    object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persistInit));
  if (!persist && !persistInit) return E_NOINTERFACE;
  CLSID id = GUID_NULL;
  HRESULT hr = persist ? persist->GetClassID(&id) : persistInit->GetClassID(&id);
  if (FAILED(hr)) return hr;
  GuidBytes(id, clsid);
  hr = WriteAll(stream, clsid, 16);
  if (FAILED(hr)) return hr;
  return persist ? persist->Save(stream, TRUE) : persistInit->Save(stream, TRUE);
}

// The text of a counted string, read in chunks so a count the data does not back costs no
// more memory than the data.
HRESULT ReadText(IStream* stream, BSTR* out) {
  *out = nullptr;
  BYTE countBytes[4];
  HRESULT hr = ReadAll(stream, countBytes, 4);
  if (FAILED(hr)) return hr;
  ULONG bytes = static_cast<ULONG>(GetLE(countBytes, 4));
  if (bytes == 0) return S_OK;
  if (bytes < 2 || bytes % 2 != 0 || bytes > kVariantStreamMaxTextBytes) return kBadData;
  std::vector<BYTE> data;
  while (data.size() < bytes) {
    ULONG step = std::min<ULONG>(kReadChunk, bytes - static_cast<ULONG>(data.size()));
    size_t at = data.size();
    data.resize(at + step);
    hr = ReadAll(stream, data.data() + at, step);
    if (FAILED(hr)) return hr;
  }
  if (data[bytes - 2] != 0 || data[bytes - 1] != 0) return kBadData;
  ULONG chars = bytes / 2 - 1;
  std::u16string text(chars, u'\0');
  for (ULONG i = 0; i < chars; ++i) text[i] = static_cast<char16_t>(GetLE(&data[2 * i], 2));
  *out = SysAllocStringLen(text.data(), chars);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReadObject(IStream* stream, VARTYPE vt, const VariantStreamClassFilter& allowClass,
                   VARIANT* out) {
  BYTE clsidBytes[16];
  HRESULT hr = ReadAll(stream, clsidBytes, 16);
  if (FAILED(hr)) return hr;
  CLSID clsid = GuidFrom(clsidBytes);
  if (clsid == GUID_NULL) {
    out->vt = vt;
    out->punkVal = nullptr;
    return S_OK;
  }
  if (!allowClass || !allowClass(clsid)) return E_ACCESSDENIED;
  CComPtr<IUnknown> object;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                        reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  CComPtr<IPersistStream> persist;
  CComPtr<IPersistStreamInit> persistInit;
  object->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
  if (!persist)
    object->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persistInit));
  if (!persist && !persistInit) return E_NOINTERFACE;
  hr = persist ? persist->Load(stream) : persistInit->Load(stream);
  if (FAILED(hr)) return hr;
  void* face = nullptr;
  hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &face);
  if (FAILED(hr)) return hr;
  out->vt = vt;
  out->punkVal = static_cast<IUnknown*>(face);
  return S_OK;
}

}  // namespace

HRESULT WriteVariantToStream(IStream* stream, const VARIANT& value) {
  if (!stream) return E_POINTER;
  CComVariant v;
  HRESULT hr = VariantCopyInd(&v, &value);
  if (FAILED(hr)) return hr;
  ULONG width = FixedWidth(v.vt);
  CComVariant text;
  if (!width && !IsObject(v.vt)) {
    hr = VariantChangeType(&text, &v, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
  }
  CComPtr<IUnknown> object;
  if (IsObject(v.vt) && v.punkVal) {
    // Checked before anything is written, so an object that cannot persist leaves no type.
    CComPtr<IUnknown> probe;
    if (FAILED(v.punkVal->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&probe))) &&
        FAILED(v.punkVal->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&probe))))
      return E_NOINTERFACE;
  }
  BYTE vt[2];
  PutLE(vt, v.vt, 2);
  hr = WriteAll(stream, vt, 2);
  if (FAILED(hr)) return hr;
  if (width) {
    BYTE bits[8];
    PutLE(bits, FixedBits(v, width), width);
    return WriteAll(stream, bits, width);
  }
  if (IsObject(v.vt)) return WriteObject(stream, v.punkVal);
  return WriteText(stream, text.bstrVal);
}

HRESULT ReadVariantFromStream(IStream* stream, VARIANT* out,
                              const VariantStreamClassFilter& allowClass) {
  if (!stream || !out) return E_POINTER;
  HRESULT hr = VariantClear(out);
  if (FAILED(hr)) return hr;
  BYTE vtBytes[2];
  hr = ReadAll(stream, vtBytes, 2);
  if (FAILED(hr)) return hr;
  VARTYPE vt = static_cast<VARTYPE>(GetLE(vtBytes, 2));
  if (ULONG width = FixedWidth(vt)) {
    BYTE bits[8] = {};
    hr = ReadAll(stream, bits, width);
    if (FAILED(hr)) return hr;
    ULONGLONG value = GetLE(bits, width);
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    std::memcpy(&v.llVal, &value, width);
    *out = v;
    return S_OK;
  }
  if (IsObject(vt)) return ReadObject(stream, vt, allowClass, out);
  if (!IsTextForm(vt)) return DISP_E_BADVARTYPE;
  BSTR text = nullptr;
  hr = ReadText(stream, &text);
  if (FAILED(hr)) return hr;
  if (vt == VT_BSTR) {
    out->vt = VT_BSTR;
    out->bstrVal = text;
  } else {
    SysFreeString(text);
    out->vt = vt;
  }
  return S_OK;
}
