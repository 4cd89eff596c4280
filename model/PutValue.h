// The value a property put works with. Script hosts pass their variables by reference
// (VT_BYREF|VT_VARIANT, or VT_BYREF of a type): every put takes the value the reference points to.
#pragma once

#include "platform/ComVariant.h"

// The value given with one level of reference removed, copied into out; the failure of the
// copy (a reference to nothing, or to another reference) otherwise.
inline HRESULT TakePutValue(const VARIANT& given, CComVariant& out) {
  out.Clear();
  return VariantCopyInd(&out, &given);
}
