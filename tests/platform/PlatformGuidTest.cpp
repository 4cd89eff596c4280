// GUID text forms.
#include <gtest/gtest.h>

#include "platform/Guid.h"
#include "platform/Unknown.h"

// Converts GUIDs to text and back in narrow and wide form, with braces optional when parsing
// narrow text and malformed text refused.
TEST(Guid, ParsesAndFormatsBracedForm) {
  GUID g;
  ASSERT_TRUE(ParseGuid("{00020400-0000-0000-c000-000000000046}", g));
  EXPECT_EQ(GuidToString(g), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_TRUE(ParseGuid("00020400-0000-0000-C000-000000000046", g));
  EXPECT_FALSE(ParseGuid("{00020400-0000-0000-C000-00000000004}", g));
  EXPECT_FALSE(ParseGuid("{0002040G-0000-0000-C000-000000000046}", g));
}

TEST(Guid, WideForms) {
  // The braced form has 38 characters plus the terminator; a buffer of 38 therefore gives 0 below.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 39), 39);
  CLSID c;
  EXPECT_EQ(CLSIDFromString(buf, &c), S_OK);
  EXPECT_EQ(c, IID_IUnknown);
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 38), 0);
  const OLECHAR bad[] = u"{nonsense}";
  EXPECT_EQ(CLSIDFromString(bad, &c), CO_E_CLASSSTRING);
}
