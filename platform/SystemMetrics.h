// System metrics: the icon sizes a host draws its tree with. There is no display here, so
// the values are the usual ones (32 and 16 pixels), and a host or test may set others.
#pragma once

#include "platform/Types.h"

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

// The metric's value; 0 for an index the platform does not know.
TV_PLATFORM_API int GetSystemMetrics(int index);
// Sets a known metric for the whole process and returns its previous value (0 and nothing
// set for an unknown index or a value below 1).
TV_PLATFORM_API int TvSetSystemMetric(int index, int value);
