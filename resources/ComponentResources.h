// The component's own resources (string table and icon groups), embedded by the build from
// the data files of this folder, and the module handle under which the component finds them.
#pragma once

#include "platform/Resource.h"

// The table the build generates from strings.txt and icons.txt.
const TvModuleResources& ComponentResourceTable();

// The module that holds the component's code, with the table registered as its resources on
// first use (the string and icon calls take this handle).
HINSTANCE ComponentResourceInstance();
