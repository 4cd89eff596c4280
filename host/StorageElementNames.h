// Names of the elements a node's option values are stored under: value elements named by
// their ID in ten decimal digits, and the checks a name from outside passes before it names
// an element.
#pragma once

#include <string>

#include "platform/Storage.h"

// The ten-digit form of an ID ("0000000000" for 0).
std::u16string FormatElementName(ULONG id);

// The number the name's leading digits give (0 when there are none), held at the largest
// ID when it would not fit.
ULONG ElementNameId(const OLECHAR* name);

// Whether the text may name an element: 1 to 31 units, no \ / : ! and no control unit (a
// leading one marks names the storage keeps for itself).
bool IsStorageElementName(const OLECHAR* name, size_t length);

// The name for a new element of the storage: one past the last element's ID, or, when that
// ID is taken or would pass the largest, the smallest ID no element has. An existing element
// is never named again. False when the storage cannot be walked or every ID is taken.
bool NextElementName(IStorage* storage, std::u16string& name);
