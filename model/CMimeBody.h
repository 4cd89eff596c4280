// CMimeBody: the automation view of one MIME entity of a decoder's tree (a BodyNode). It walks
// and changes the parts, publishes the Content header fields as properties, moves the content
// in and out through the coders and writes the entity (IPersistStream::Save).
// Its members are split by concern: CMimeBodyTree.cpp, CMimeBodyHeaders.cpp,
// CMimeBodyContent.cpp, CMimeBodyWriter.cpp.
#pragma once

#include <memory>
#include <string>

#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/IBodyOwner.h"
#include "module/RegistryScript.h"
#include "platform/CoClass.h"
#include "platform/DispatchImpl.h"
#include "platform/Stream.h"
#include "platform/SupportErrorInfo.h"

class CISSHelper;
class CMIMECode;

class CMimeBody : public CComObjectRootEx<CComSingleThreadModel>,
                  public CComCoClass<CMimeBody, &CLSID_MimeBody>,
                  public IPersistStream,
                  public IPersistStreamInit,
                  public IDispatchImpl<IMimeBody, &IID_IMimeBody, &LIBID_TESSARAVINELib, 1, 0>,
                  // The file and stream methods leave the cause of a FALSE outcome on the thread.
                  public ISupportErrorInfoImpl<&IID_IMimeBody, &IID_IDispatch> {
 public:
  using InterfaceMap =
      ComInterfaceMap<ComInterfaceAs<IMimeBody>, ComInterfaceAs<IDispatch, IMimeBody>,
                      ComInterfaceAs<IPersistStream>, ComInterfaceAs<IPersistStreamInit>,
                      ComInterfaceAs<ISupportErrorInfo>>;
  static HRESULT UpdateRegistry(bool bRegister) { return ClassRegistryScript<CMimeBody>(bRegister); }

  CMimeBody() = default;
  ~CMimeBody();

  // Binds the view (see the tree file). The view holds a reference on its owner and its
  // parent view for as long as it lives.
  void Attach(CHeaderValue* node, IDispatch* parent, IBodyOwner* owner, bool noEmbedded,
              bool headerOnly);

  // IPersist / IPersistStream / IPersistStreamInit
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT InitNew() override { return E_NOTIMPL; }

  // IMimeBody
  HRESULT get_Item(LONG Index, VARIANT* pVal) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT AddNew(IDispatch** pVal) override;
  HRESULT Remove(LONG Index) override;
  HRESULT Clear() override;
  HRESULT get_MajorContentType(VARIANT* pVal) override;
  HRESULT put_MajorContentType(VARIANT newVal) override;
  HRESULT get_MinorContentType(VARIANT* pVal) override;
  HRESULT put_MinorContentType(VARIANT newVal) override;
  HRESULT get_ExtField(BSTR strName, VARIANT* pVal) override;
  HRESULT put_ExtField(BSTR strName, VARIANT value) override;
  HRESULT get_Encoding(VARIANT* pVal) override;
  HRESULT put_Encoding(VARIANT newVal) override;
  HRESULT get_Description(VARIANT* pVal) override;
  HRESULT put_Description(VARIANT newVal) override;
  HRESULT get_ContentID(VARIANT* pVal) override;
  HRESULT put_ContentID(VARIANT newVal) override;
  HRESULT ExportAsFile(BSTR Path, VARIANT_BOOL* pbvarResult) override;
  HRESULT ImportFromFile(BSTR Path, VARIANT_BOOL StreamByReference,
                         VARIANT_BOOL* pbvarResult) override;
  HRESULT Export(IUnknown* pStream, VARIANT_BOOL* pbvarResult) override;
  HRESULT Import(IUnknown* pStream, VARIANT_BOOL StreamByReference,
                 VARIANT_BOOL* pbvarResult) override;
  HRESULT get_FileName(BSTR* pVal) override;
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT get_Value(BSTR* pVal) override;
  HRESULT put_Value(BSTR newVal) override;
  HRESULT get_EmbeddedMessage(IDispatch** pVal) override;
  HRESULT get_ContentDisposition(IDispatch** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Fields(IDispatch** pVal) override;
  HRESULT get_Charset(VARIANT* pVal) override;
  HRESULT put_Charset(VARIANT newVal) override;
  HRESULT get_ContentType(IDispatch** pVal) override;

  // Internal operations shared by the writers and the header views.
  bool IsMessage();
  // A Content-Type that names no type: missing, or made by a view that was only read (its
  // type children unset); the part then has its default type.
  static bool TypeUnset(const CHeaderValue* value);
  // A text/* part (also one that reads as text/plain for want of a Content-Type).
  bool IsText();
  bool IsPlainUnencoded();
  // The Content-Type / Content-Disposition value, a raw one parsed in place when it parses;
  // null when missing (and not created) or when the view has no live node.
  CHeaderValue* GetContentTypeField(bool create);
  CHeaderValue* GetContentDispositionField(bool create);
  // The charset coder chosen by the "charset" parameter of a text part, or null.
  std::unique_ptr<CMIMECode> GetCharsetCoder();
  bool IsWideCharset();
  IBodyOwner* Owner() const { return m_pOwner; }
  // The writer leaves out the line end an encoder closes stored content with (see
  // m_bNoClosingLineEnd).
  void WriteWithoutClosingLineEnd() { m_bNoClosingLineEnd = true; }

  // The node when the view has one that is still in the tree; null otherwise.
  CHeaderValue* LiveNode() const;
  // A view bound to a node that has since left the tree or been reset.
  bool NodeLost() const { return m_pNode && m_watch.expired(); }

 private:
  HRESULT MakePartView(CHeaderValue* part, bool noEmbedded, REFIID riid, void** ppv);
  void ParseRawField(const char* marker, CHeaderValue& value);
  // The embedded decoder's root view, built on the first call; null when there is none.
  IDispatch* Embedded();
  void BuildEmbedded();
  void WatchStoredFlag();
  void Modified();
  // Stores new content from a stream (by reference or copied) with the recorded form.
  void StoreContent(IStream* source, bool byReference, bool wide);
  HRESULT ReadParameter(const char* name, UINT codePage, BSTR* out);
  bool CharsetHolds(const std::u16string& text);
  CHeaderValue* PrepareTypeParameters();
  HRESULT SaveEntity(IStream* out, BOOL fClearDirty, HRESULT* status);
  HRESULT WriteField(IStream* out, CHeaderValue& entry, bool& multipart, LONG& code,
                     std::string& boundary, HRESULT* status);
  HRESULT WriteContentType(IStream* out, CHeaderValue& value, bool& multipart,
                           std::string& boundary, HRESULT* status);
  HRESULT WriteContent(IStream* out, CHeaderValue& content, LONG flag, LONG code, HRESULT* status);
  void EncodeWithoutClosingLineEnd(CMIMECode& transfer, LONG code, CISSHelper& source,
                                   IStream* out, HRESULT* status);
  HRESULT WriteParts(IStream* out, CHeaderValue& content, const std::string& boundary,
                     BOOL fClearDirty, HRESULT* status);

  CHeaderValue* m_pNode = nullptr;
  std::weak_ptr<void> m_watch;
  IDispatch* m_Parent = nullptr;
  IBodyOwner* m_pOwner = nullptr;
  IDispatch* m_pEmbedded = nullptr;
  bool m_bEmbeddedPending = false;
  bool m_bHeaderOnly = false;
  // Set while the content is written where its last line end, if any, must be its own: a
  // delimiter line follows it (a part of a multipart), or it ends an embedded message's text.
  bool m_bNoClosingLineEnd = false;
};

// Views the component makes itself (part views, the writers' views, the decoder's Body) hold a
// reference on their owner decoder, which holds the module lock for them.
using CMimeBodyObject = CComObjectNoLock<CMimeBody>;
