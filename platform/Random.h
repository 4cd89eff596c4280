// The C run time's pseudo-random generator as the platform's run time has it: a linear
// congruential generator whose state is per thread, each thread starting from seed 1.
#pragma once

#include "platform/Types.h"

constexpr int TV_RAND_MAX = 0x7FFF;

// Seeds the calling thread's generator.
TV_PLATFORM_API void TvSrand(unsigned int seed);
// The next value of the calling thread's generator, 0 to TV_RAND_MAX.
TV_PLATFORM_API int TvRand();
