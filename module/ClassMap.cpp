// The component's class map. A class joins the component with one row in its place below
// (and its header here); the rows keep their fixed order, because registration runs in it.
#include "module/ClassMap.h"

#include "model/CBlob.h"
#include "model/CCollection.h"
#include "model/CContentDisposition.h"
#include "model/CContentType.h"
#include "model/CFieldCollection.h"
#include "model/CMailAddress.h"
#include "model/CMimeBody.h"
#include "model/CMimeDecoder.h"
#include "model/CParameterMap.h"
#include "model/CReceived.h"
#include "model/CReceivedCollection.h"
#include "transport/CClientSocket.h"
#include "platform/CoClass.h"
#include "transport/CDialupCollection.h"
#include "transport/CDialupConnection.h"

namespace {

// Each row: TV_CLASS_ENTRY(class) with the class's UpdateRegistry (module/RegistryScript.h),
// its cached class factory and its instance creator. Commented rows are classes still to come.
CComModule::ClassEntry g_classMap[] = {
    TV_CLASS_ENTRY(CMimeDecoder),  //  1 Tessaravine.Decoder
    TV_CLASS_ENTRY(CMailAddress),  //  2 Tessaravine.MailAddress
    TV_CLASS_ENTRY(CCollection),  //  3 Tessaravine.Collection
    TV_CLASS_ENTRY(CClientSocket),  //  4 Tessaravine.ClientSocket
    TV_CLASS_ENTRY(CMimeBody),  //  5 Tessaravine.MimeBody
    TV_CLASS_ENTRY(CContentDisposition),  //  6 Tessaravine.ContentDisposition
    TV_CLASS_ENTRY(CParameterMap),  //  7 Tessaravine.ParameterMap
    TV_CLASS_ENTRY(CFieldCollection),  //  8 Tessaravine.FieldCollection
    TV_CLASS_ENTRY(CReceivedCollection),  //  9 Tessaravine.ReceivedCollection
    TV_CLASS_ENTRY(CReceived),  // 10 Tessaravine.Received
    TV_CLASS_ENTRY(CContentType),  // 11 Tessaravine.ContentType
    TV_CLASS_ENTRY(CBlob),  // 12 Tessaravine.Blob
    TV_CLASS_ENTRY(CDialupCollection),  // 13 Tessaravine.DialupCollection
    TV_CLASS_ENTRY(CDialupConnection),  // 14 Tessaravine.DialupConnection
};

}  // namespace

std::span<CComModule::ClassEntry> ComponentClassMap() { return g_classMap; }
