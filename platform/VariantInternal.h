// Private helpers shared by the VARIANT files: type validation, reading through one level of
// reference, and the invariant (US English) date texts used by the type changes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace tvplatform::variant {

__extension__ using Int128 = __int128;

// A VARTYPE a VARIANT may hold: the scalar and object types, each also by reference, and
// VT_VARIANT by reference. Arrays are not supported.
bool IsValidStoredType(VARTYPE vt);

// A non-owning by-value view of src's value: src itself, or what its reference points at (a
// VT_VARIANT reference is followed, and a reference inside it too). E_INVALIDARG for a null
// reference or a VARIANT reference to another VARIANT reference, DISP_E_BADVARTYPE for a type
// that cannot be viewed by value.
HRESULT ViewValue(const VARIANT* src, VARIANT& view);

// Deep copy of a by-value VARIANT (BSTR copied, objects AddRef'd) into out, which is
// overwritten without being cleared.
HRESULT CopyValue(const VARIANT& src, VARIANT& out);

// The integer types, BOOL (as -1 and 0), R4, R8, DATE and CY.
bool IsNumericType(VARTYPE vt);
// The exact value of an integer type, BOOL or EMPTY (0); false for any other type.
bool IntegerOf(const VARIANT& v, Int128& out);
// The value of a numeric type or EMPTY as a double; false for any other type.
bool RealOf(const VARIANT& v, double& out);

// "M/D/YYYY h:mm:ss AM", the date left out on 12/30/1899 and the time at midnight (day 0 at
// midnight gives the time). False outside the years 100 to 9999.
bool FormatDate(DATE date, std::u16string& out);
// The form above (two-digit years windowed to 1930..2029) or "YYYY-MM-DD[ HH:MM[:SS]]",
// surrounding white space allowed. False for anything else or an invalid date.
bool ParseDate(std::u16string_view text, DATE& out);

}  // namespace tvplatform::variant
