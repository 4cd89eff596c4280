// The mail-address object's properties. Address reads back the bracketed part of what was set;
// RouteAddress brackets the whole stored address for an SMTP envelope.
#include "model/CMailAddress.h"

#include "coders/EncodedWords.h"
#include "model/CMimeBodyWords.h"
#include "model/TextConvert.h"
#include "model/TextTrim.h"
#include "module/RegistryScript.h"
#include "platform/CodePage.h"

namespace {

constexpr const char* kAddressBlanks = "\t \n\r";

// A BSTR for the caller's out pointer; a text that cannot be allocated leaves a null BSTR.
HRESULT ReturnWide(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

HRESULT ReturnAnsi(const std::string& text, BSTR* out) {
  *out = AnsiToBstr(text, CP_ACP);
  return S_OK;
}

std::string CutAtNul(std::string text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace

HRESULT CMailAddress::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CMailAddress>(bRegister);
}

HRESULT CMailAddress::get_Address(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  std::string copy = m_strAddress;
  Trim(copy, kAddressBlanks);
  std::u16string wide;
  if (copy.find("=?") != std::string::npos)
    DecodeHeaderText(copy, &wide);
  else
    wide = AnsiToWide(copy, CP_THREAD_ACP);
  size_t open = wide.find(u'<');
  if (open != std::u16string::npos) {
    size_t close = wide.find(u'>', open + 1);
    wide =
        close != std::u16string::npos ? wide.substr(open, close - open + 1) : wide.substr(open + 1);
  }
  return ReturnWide(wide, pVal);
}

HRESULT CMailAddress::put_Address(BSTR newVal) {
  m_strAddress = CutAtNul(BstrToAnsi(newVal, CP_ACP));
  return S_OK;
}

HRESULT CMailAddress::get_NameRaw(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return ReturnAnsi(m_strNameRaw, pVal);
}

HRESULT CMailAddress::put_NameRaw(BSTR newVal) {
  m_strNameRaw = BstrToAnsi(newVal, CP_ACP);
  return S_OK;
}

HRESULT CMailAddress::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  // A long name put is stored as encoded words folded apart; the folds are no part of it.
  std::string copy = UnfoldEncodedWords(m_strNameRaw, true, true);
  std::u16string wide;
  DecodeHeaderText(copy, &wide);
  return ReturnWide(wide, pVal);
}

HRESULT CMailAddress::put_Name(BSTR newVal) {
  std::string encoded;
  EncodeHeaderText(newVal ? newVal : u"", m_strCharset.c_str(), encoded);
  m_strNameRaw = std::move(encoded);
  return S_OK;
}

HRESULT CMailAddress::get_RouteAddress(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  if (m_strAddress.empty()) return ReturnAnsi(std::string(), pVal);
  std::string route = m_strAddress;
  Trim(route, kAddressBlanks);
  if (route.empty() || route.front() != '<') route.insert(route.begin(), '<');
  if (route.back() != '>') route.push_back('>');
  return ReturnAnsi(route, pVal);
}

HRESULT CMailAddress::put_Charset(BSTR newVal) {
  m_strCharset = BstrToAnsi(newVal, CP_ACP);
  return S_OK;
}
