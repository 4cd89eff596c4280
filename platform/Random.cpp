// Per-thread state of the run time's generator: seed = seed * 214013 + 2531011 (mod 2^32),
// each value being bits 16 to 30 of the new seed.
#include "platform/Random.h"

#include <cstdint>

namespace {

thread_local uint32_t t_seed = 1;

}  // namespace

void TvSrand(unsigned int seed) { t_seed = seed; }

int TvRand() {
  t_seed = t_seed * 214013u + 2531011u;
  return static_cast<int>((t_seed >> 16) & 0x7FFF);
}
