// The mail decoder: one message with its standard header fields, MIME version, Received lines
// and message tree, published through IMimeDecoder. Its members are split by concern over
// CMimeDecoder*.cpp: object and change notification, header properties, persistence, the
// plug-in, late-bound puts and the host-node face.
#pragma once

#include <memory>
#include <string>

#include "host/COptionSupplier.h"
#include "host/IAccessorOnOptionSupplierImpl.h"
#include "host/IPersistStorageOnNodeImpl.h"
#include "interface/Tessaravine.h"
#include "model/CHeaderValue.h"
#include "model/CMimeDecoderEvents.h"
#include "model/CWaitHandle.h"
#include "model/IBodyOwner.h"
#include "model/IPersistBaseImpl.h"
#include "model/ReceivedEntry.h"
#include "platform/CoClass.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/ConnectionPoint.h"
#include "platform/DispatchImpl.h"
#include "platform/SupportErrorInfo.h"

// The error text of a put whose text would start a new header line or end the header.
inline constexpr const char* kUnsafeHeaderTextError =
    "The text holds a line break that would start a new header line";
inline constexpr const char* kTypeMismatchError = "The value cannot be converted for this field";

// The plug-in's entry, called with the decoder after each load; its result is not used.
using SnapInOnLoadedFn = void (*)(IMimeDecoder* decoder);

class CMimeDecoder
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CMimeDecoder, &CLSID_MimeDecoder>,
      public IConnectionPointContainerImpl<CMimeDecoder>,
      public IPersistBaseImpl,
      public CProxy_IMimeDecoderEvents<CMimeDecoder>,
      public COptionSupplier,
      public IAccessorOnOptionSupplierImpl<
          CMimeDecoder, IDispatchImpl<IMimeDecoder, &IID_IMimeDecoder, &LIBID_TESSARAVINELib, 1, 0>,
          CMimeDecoder, COptionSupplier, COptionSupplierEvents>,
      public CProxy_IAccessorEvents<CMimeDecoder>,
      public IPersistStorageOnNodeImpl<CMimeDecoder>,
      public ISupportErrorInfoImpl<&IID_IMimeDecoder, &IID_IDispatch>,
      public IBodyOwner {
 public:
  using InterfaceMap = ComInterfaceMap<IMimeDecoder, ComInterfaceAs<IDispatch, IMimeDecoder>,
                                       IConnectionPointContainer, IPersistStream,
                                       IPersistStreamInit, IPersistStorage, IContextMenu,
                                       ISupportErrorInfo>;
  using ConnectionPointMap = ComConnectionPointMap<CProxy_IMimeDecoderEvents<CMimeDecoder>,
                                                   CProxy_IAccessorEvents<CMimeDecoder>>;

  CMimeDecoder();

  // The class's registry keys (ProgIDs "Tessaravine.Decoder" and ".1").
  static HRESULT UpdateRegistry(bool bRegister);

  // ---- IMimeDecoder: loading and saving (CMimeDecoderPersistence.cpp)
  HRESULT LoadFromFile(BSTR Path, VARIANT_BOOL* pbvarResult) override;
  HRESULT SaveToFile(BSTR Path, VARIANT_BOOL* pbvarResult) override;
  HRESULT Load(IDispatch* StreamObject, VARIANT_BOOL* pbvarRestult) override;
  HRESULT Save(IDispatch* StreamObject, VARIANT_BOOL* pbvarRestult) override;
  HRESULT get_MessageHeader(BSTR* pVal) override;

  // ---- IMimeDecoder: header fields (CMimeDecoderProperties.cpp)
  HRESULT get_ReturnPath(VARIANT* pVal) override;
  HRESULT put_ReturnPath(VARIANT newVal) override;
  HRESULT get_MajorMimeVersion(LONG* pVal) override;
  HRESULT put_MajorMimeVersion(LONG newVal) override;
  HRESULT get_MinorMimeVersion(LONG* pVal) override;
  HRESULT put_MinorMimeVersion(LONG newVal) override;
  HRESULT get_ReplyTo(VARIANT* pVal) override;
  HRESULT put_ReplyTo(VARIANT newVal) override;
  HRESULT get_From(VARIANT* pVal) override;
  HRESULT put_From(VARIANT newVal) override;
  HRESULT get_Sender(VARIANT* pVal) override;
  HRESULT put_Sender(VARIANT newVal) override;
  HRESULT get_ResentReplyTo(VARIANT* pVal) override;
  HRESULT put_ResentReplyTo(VARIANT newVal) override;
  HRESULT get_ResentFrom(VARIANT* pVal) override;
  HRESULT put_ResentFrom(VARIANT newVal) override;
  HRESULT get_ResentSender(VARIANT* pVal) override;
  HRESULT put_ResentSender(VARIANT newVal) override;
  HRESULT get_Date(VARIANT* pVal) override;
  HRESULT put_Date(VARIANT newVal) override;
  HRESULT get_ResentDate(VARIANT* pVal) override;
  HRESULT put_ResentDate(VARIANT newVal) override;
  HRESULT get_To(VARIANT* pVal) override;
  HRESULT put_To(VARIANT newVal) override;
  HRESULT get_CC(VARIANT* pVal) override;
  HRESULT put_CC(VARIANT newVal) override;
  HRESULT get_BCC(VARIANT* pVal) override;
  HRESULT put_BCC(VARIANT newVal) override;
  HRESULT get_Subject(VARIANT* pVal) override;
  HRESULT put_Subject(VARIANT newVal) override;
  HRESULT get_MessageID(VARIANT* pVal) override;
  HRESULT put_MessageID(VARIANT newVal) override;
  HRESULT get_ReturnReceiptTo(VARIANT* pVal) override;
  HRESULT put_ReturnReceiptTo(VARIANT newVal) override;
  HRESULT get_SubjectRaw(VARIANT* pVal) override;
  HRESULT put_SubjectRaw(VARIANT newVal) override;

  // ---- IMimeDecoder: body and Received views (CMimeDecoderProperties.cpp)
  HRESULT get_Body(VARIANT* pVal) override;
  HRESULT put_Body(VARIANT newVal) override;
  HRESULT get_Received(IDispatch** pVal) override;

  // ---- IMimeDecoder: options and diagnostics (CMimeDecoder.cpp)
  HRESULT get_InterpretEmbeddedMails(VARIANT_BOOL* pVal) override;
  HRESULT put_InterpretEmbeddedMails(VARIANT_BOOL newVal) override;
  HRESULT get_CollectRawStream(VARIANT_BOOL* pVal) override;
  HRESULT put_CollectRawStream(VARIANT_BOOL newVal) override;
  HRESULT put_Charset(VARIANT newVal) override;
  HRESULT DebugPrint(BSTR str) override;

  // ---- The host-node face: node members and context menu come from the accessor base; the
  // decoder is its own option supplier (CMimeDecoderHost.cpp).
  LONG GetChildCount() override { return 0; }
  void GetName(std::string& name) override;
  COptionSupplier* GetChild(LONG, IDispatch**) override { return nullptr; }
  HICON GetIcon(int size) override;
  const char* GetID() override { return "email"; }
  const OptionTableEntry* GetOptionTable() override;
  const CommandTableEntry* GetCommandTable() override;
  const ChoiceTableEntry* GetChoiceTable() override;
  bool GetOptionValue(LONG index, VARIANT* optionID, VARIANT* valueID, VARIANT* value) override;
  void SetOptionValue(VARIANT* isValueOfOption, VARIANT* id, VARIANT* value) override;

  // ---- IPersistStream / IPersistStreamInit (CMimeDecoderPersistence.cpp)
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT Load(IStream* pStm) override;
  HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
  HRESULT InitNew() override;

  // ---- Operations the rest of the model calls

  // The change notification every mutator calls after its change: marks this decoder and each
  // enclosing one modified, drops their verbatim input copies and writes each embedded message
  // back into its parent's part. Does nothing while the decoder's last load has failed.
  void SetModified() override;

  // ---- IBodyOwner: what the body views of this decoder's tree ask of it (CMimeDecoder.cpp)
  void OwnerAddRef() override;
  void OwnerRelease() override;
  std::string GetOwnerCharset() override { return m_strCharset; }
  bool GetInterpretEmbeddedMails() override { return m_bInterpretEmbeddedMails; }
  void SetInterpretEmbeddedMails(bool value) override { m_bInterpretEmbeddedMails = value; }
  LONG GetParentDepth() override;
  // A body view's lazy parse of a raw Content field, and the decoder of a message part.
  bool ParseFieldValue(const char* marker, CHeaderValue& target) override;
  HRESULT LoadEmbedded(IStream* exported, IStream* partContent, IDispatch** embeddedBody) override;
  IDispatch* OwnerDispatch() override { return static_cast<IMimeDecoder*>(this); }
  void WatchParentPartFlag(CHeaderValue* flag) override;

  // Installs the text (8-bit, thread's ANSI code page) as the thread's error information.
  static void SetErrorDescription(const char* text);

  // Late-bound puts by name (CMimeDecoderDispatch.cpp): an 8-bit text converted with the system
  // ANSI code page, a number, or a VARIANT as it is (objects are tried by reference first).
  static HRESULT PutPropertyByNameA(IDispatch* dispatch, const char* name, const char* text);
  static HRESULT PutPropertyByNameLong(IDispatch* dispatch, const char* name, LONG value);
  static HRESULT PutPropertyByName(IDispatch* dispatch, const char* name, const VARIANT& value);

  // Parses a stored field value again as the value of a field called name
  // (CMimeDecoderFieldParse.cpp). True when a parse succeeded and target holds the parsed
  // value; false leaves target as it was.
  bool ParseFieldValue(const char* name, CHeaderValue& target, BOOL noFallback,
                       const char* separator);

  // Binds an embedded decoder to the part of its parent message that holds it: changes are
  // written back into partStream and passed on to parent. The parent is held by a reference
  // (it holds no reference on its embedded decoders, so no cycle arises).
  void AttachToParentPart(CMimeDecoder* parent, IStream* partStream);
  CMimeDecoder* Parent() const { return m_pParent; }

  // ---- State (shared with the loader, the writer, the grammar sink and the views)

  // One header field with a property: its member, how a stored raw value is parsed again and
  // what its get and put convert (CMimeDecoderProperties.cpp).
  struct HeaderField;

  CComPtr<IStream> m_pInput;
  CComPtr<IStream> m_pRawInput;
  ReceivedEntryList m_Received;
  CHeaderValue m_ReturnPath;
  CHeaderValue m_Date;
  CHeaderValue m_ResentDate;
  CHeaderValue m_Sender;
  CHeaderValue m_From;
  CHeaderValue m_ReplyTo;
  CHeaderValue m_ResentSender;
  CHeaderValue m_ResentFrom;
  CHeaderValue m_ResentReplyTo;
  CHeaderValue m_To;
  CHeaderValue m_ResentTo;
  CHeaderValue m_Cc;
  CHeaderValue m_ResentCc;
  CHeaderValue m_Bcc;
  CHeaderValue m_ResentBcc;
  LONG m_lMajorVersion = 1;
  LONG m_lMinorVersion = 0;
  CHeaderValue m_MessageID;
  CHeaderValue m_Subject;
  CHeaderValue m_ReturnReceiptTo;
  bool m_bInterpretEmbeddedMails = true;
  bool m_bParseFailed = false;
  CWaitHandle m_Mutex;
  bool m_bDeferFields = true;
  bool m_bDeferContentFields = true;
  bool m_bCollectRawStream = false;
  bool m_bInternalParse = false;
  CHeaderValue* m_pInternalTarget = nullptr;
  CComPtr<IStream> m_pParentPartStream;
  CHeaderValue* m_pParentPartFlag = nullptr;
  std::weak_ptr<void> m_parentPartFlagWatch;
  std::string m_strCharset;
  CHeaderValue m_Body;
  HMODULE m_hPlugin = nullptr;
  SnapInOnLoadedFn m_pfnSnapInOnLoaded = nullptr;

 protected:
  ~CMimeDecoder();
  IUnknown* GetLifetimeObject() override { return static_cast<IMimeDecoder*>(this); }

 private:
  HRESULT GetHeaderField(const HeaderField& field, VARIANT* out);
  HRESULT PutHeaderField(const HeaderField& field, const VARIANT& value);
  HRESULT FinishPut(HRESULT setterResult);

  // The enclosing decoder, with the reference that keeps it alive; both null when top-level.
  CMimeDecoder* m_pParent = nullptr;
  CComPtr<IMimeDecoder> m_parentReference;
};
