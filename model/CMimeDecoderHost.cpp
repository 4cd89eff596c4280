// The decoder as its own option supplier: a mail node named after its decoded Subject, with
// the envelope icon, no children, the one option "Subject" and the one command "Rename".
#include "host/HostResourceIds.h"
#include "model/CMimeDecoder.h"
#include "model/TextConvert.h"
#include "platform/CodePage.h"
#include "platform/Resource.h"
#include "resources/ComponentResources.h"

namespace {

constexpr const OLECHAR* kSubjectOption = u"Subject";

const OptionTableEntry kOptionTable[] = {
    {kSubjectOption, kIdsSubjectOptionName, kIdsSubjectOptionDescription, 0, true, nullptr, 0,
     true},
    {nullptr, -1, -1, 0, false, nullptr, 0, false},
};

const CommandTableEntry kCommandTable[] = {
    {"Rename", kIdsRenameMenuText, kIdsRenameHelpText, true},
    {nullptr, -1, -1, false},
};

const ChoiceTableEntry kChoiceTable[] = {
    {nullptr, -1, -1, -1},
};

bool IsSubjectOption(const VARIANT* v) {
  return v && v->vt == VT_BSTR && v->bstrVal &&
         std::u16string_view(v->bstrVal, SysStringLen(v->bstrVal)) == kSubjectOption;
}

}  // namespace

void CMimeDecoder::GetName(std::string& name) {
  name = LoadText(kIdsNoName);
  CComVariant subject;
  if (FAILED(get_Subject(&subject)) || subject.vt != VT_BSTR || SysStringLen(subject.bstrVal) == 0)
    return;
  name = BstrToAnsi(subject.bstrVal, CP_THREAD_ACP);
}

HICON CMimeDecoder::GetIcon(int size) {
  return static_cast<HICON>(LoadImageA(ComponentResourceInstance(), MAKEINTRESOURCEA(kIdiMailNode),
                                       IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

const OptionTableEntry* CMimeDecoder::GetOptionTable() { return kOptionTable; }
const CommandTableEntry* CMimeDecoder::GetCommandTable() { return kCommandTable; }
const ChoiceTableEntry* CMimeDecoder::GetChoiceTable() { return kChoiceTable; }

// The one value of "Subject" is the decoded Subject (an empty text when there is none).
bool CMimeDecoder::GetOptionValue(LONG index, VARIANT* optionID, VARIANT* valueID, VARIANT* value) {
  if (index != 0 || !IsSubjectOption(optionID) || !valueID || !value) return false;
  if (FAILED(VariantCopy(valueID, optionID))) return false;
  CComVariant subject;
  if (FAILED(get_Subject(&subject)) || subject.vt != VT_BSTR) subject = CComVariant(u"");
  return SUCCEEDED(subject.Detach(value));
}

// A value for "Subject" goes through the Subject put, with its encoding and event.
void CMimeDecoder::SetOptionValue(VARIANT* /*isValueOfOption*/, VARIANT* id, VARIANT* value) {
  if (!IsSubjectOption(id) || !value) return;
  put_Subject(*value);
}
