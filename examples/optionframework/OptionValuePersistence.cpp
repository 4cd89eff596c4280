// The stand-in value's stream form: ID and IsValueOfOption (a text, a 32-bit number or
// nothing), then the bytes of the XValue stream. Reads are checked against what was written.
#include <vector>

#include "examples/optionframework/FrameworkClasses.h"
#include "platform/Storage.h"

namespace {

constexpr ULONG kMaxBytes = 64u << 20;
constexpr ULONG kNoStream = 0xFFFFFFFFu;

HRESULT WriteAll(IStream* stream, const void* data, ULONG size) {
  ULONG written = 0;
  HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadAll(IStream* stream, void* data, ULONG size) {
  ULONG read = 0;
  HRESULT hr = stream->Read(data, size, &read);
  if (FAILED(hr)) return hr;
  return read == size ? S_OK : HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
}

HRESULT WriteScalar(IStream* stream, const VARIANT& value) {
  VARTYPE vt = (value.vt == VT_BSTR || value.vt == VT_I4) ? value.vt : VARTYPE(VT_EMPTY);
  HRESULT hr = WriteAll(stream, &vt, sizeof vt);
  if (FAILED(hr) || vt == VT_EMPTY) return hr;
  if (vt == VT_I4) return WriteAll(stream, &value.lVal, sizeof value.lVal);
  ULONG units = SysStringLen(value.bstrVal);
  hr = WriteAll(stream, &units, sizeof units);
  return FAILED(hr) ? hr : WriteAll(stream, value.bstrVal, units * sizeof(OLECHAR));
}

HRESULT ReadScalar(IStream* stream, CComVariant& out) {
  out.Clear();
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = ReadAll(stream, &vt, sizeof vt);
  if (FAILED(hr) || vt == VT_EMPTY) return hr;
  if (vt == VT_I4) {
    LONG number = 0;
    hr = ReadAll(stream, &number, sizeof number);
    if (SUCCEEDED(hr)) out = CComVariant(number);
    return hr;
  }
  if (vt != VT_BSTR) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  ULONG units = 0;
  hr = ReadAll(stream, &units, sizeof units);
  if (FAILED(hr)) return hr;
  if (units > kMaxBytes / sizeof(OLECHAR)) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  std::vector<OLECHAR> text(units);
  hr = ReadAll(stream, text.data(), units * sizeof(OLECHAR));
  if (FAILED(hr)) return hr;
  BSTR copy = SysAllocStringLen(text.data(), units);
  if (!copy) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = copy;
  return S_OK;
}

// The value's whole stream, from its start; its position is left where it was.
HRESULT StreamBytes(const VARIANT& value, std::vector<BYTE>& bytes, bool& present) {
  present = false;
  if (value.vt != VT_UNKNOWN || !value.punkVal) return S_OK;
  CComPtr<IStream> stream;
  if (FAILED(value.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
    return S_OK;
  present = true;
  ULARGE_INTEGER here{};
  LARGE_INTEGER zero{};
  HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &here);
  if (FAILED(hr)) return hr;
  ULARGE_INTEGER end{};
  hr = stream->Seek(zero, STREAM_SEEK_END, &end);
  if (FAILED(hr)) return hr;
  if (end.QuadPart > kMaxBytes) return STG_E_MEDIUMFULL;
  bytes.resize(static_cast<size_t>(end.QuadPart));
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  hr = ReadAll(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  return hr;
}

// A new stream in memory holding the bytes, positioned at its start.
HRESULT MemoryStream(const std::vector<BYTE>& bytes, CComPtr<IStream>& out) {
  CComPtr<IStorage> storage;
  HRESULT hr = StgCreateMemoryStorage(&storage);
  if (FAILED(hr)) return hr;
  hr = storage->CreateStream(u"XValue", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                             &out);
  if (FAILED(hr)) return hr;
  hr = WriteAll(out, bytes.data(), static_cast<ULONG>(bytes.size()));
  if (FAILED(hr)) return hr;
  LARGE_INTEGER zero{};
  return out->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

HRESULT COptionValue::Save(IStream* pStm, BOOL) {
  if (!pStm) return E_POINTER;
  std::vector<BYTE> bytes;
  bool present = false;
  HRESULT hr = StreamBytes(m_value, bytes, present);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteScalar(pStm, m_id)) || FAILED(hr = WriteScalar(pStm, m_owner))) return hr;
  ULONG size = present ? static_cast<ULONG>(bytes.size()) : kNoStream;
  hr = WriteAll(pStm, &size, sizeof size);
  if (FAILED(hr) || !present) return hr;
  return WriteAll(pStm, bytes.data(), size);
}

HRESULT COptionValue::Load(IStream* pStm) {
  if (!pStm) return E_POINTER;
  CComVariant id, owner, value;
  HRESULT hr;
  if (FAILED(hr = ReadScalar(pStm, id)) || FAILED(hr = ReadScalar(pStm, owner))) return hr;
  ULONG size = 0;
  if (FAILED(hr = ReadAll(pStm, &size, sizeof size))) return hr;
  if (size != kNoStream) {
    if (size > kMaxBytes) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    std::vector<BYTE> bytes(size);
    if (FAILED(hr = ReadAll(pStm, bytes.data(), size))) return hr;
    CComPtr<IStream> stream;
    if (FAILED(hr = MemoryStream(bytes, stream))) return hr;
    value.vt = VT_UNKNOWN;
    value.punkVal = stream.Detach();
  }
  if (FAILED(hr = m_id.Copy(&id)) || FAILED(hr = m_owner.Copy(&owner))) return hr;
  return m_value.Copy(&value);
}
