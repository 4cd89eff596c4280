// A long display name put on an address object reads back as it was put, although the
// encoder stores it as several encoded words folded apart.
#include <gtest/gtest.h>

#include <string>

#include "model/CMailAddress.h"
#include "platform/ComBstr.h"

TV_DEFINE_COMPONENT_MODULE()

namespace {

TEST(ModelTreeAddressName, LongNameReadsBackAsPut) {
  const std::u16string names[] = {
      u"Ann",
      u"A display name long enough for the encoder to fold it: J\u00FCrgen M\u00FCller of K\u00F6ln, once more",
  };
  for (const std::u16string& name : names) {
    CComObject<CMailAddress>* address = nullptr;
    ASSERT_EQ(CComObject<CMailAddress>::CreateInstance(&address), S_OK);
    address->AddRef();
    ASSERT_EQ(address->put_Name(CComBSTR(name.c_str())), S_OK);
    BSTR got = nullptr;
    ASSERT_EQ(address->get_NameRaw(&got), S_OK);
    EXPECT_EQ(std::u16string(got).find(u"\r\n") != std::u16string::npos, name.size() > 70);
    SysFreeString(got);
    ASSERT_EQ(address->get_Name(&got), S_OK);
    EXPECT_EQ(std::u16string(got), name);
    SysFreeString(got);
    address->Release();
  }
}

}  // namespace
