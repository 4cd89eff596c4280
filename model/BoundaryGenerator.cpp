// Per-thread boundary generator (splitmix64 over a seed mixed from time, thread and counter).
#include "model/BoundaryGenerator.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/Thread.h"
#include "platform/TimeZone.h"

namespace {

// Makes quoted boundary texts from two numbers drawn from a generator that each thread creates on
// its first call. Seed chains Mix over clock, tick count, thread id and a shared counter; Next
// advances the state by a constant and mixes it.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Seed() {
  static std::atomic<uint64_t> counter{0};
  SYSTEMTIME now{};
  GetSystemTime(&now);
  int64_t seconds = 0;
  SystemTimeToUnixSeconds(now, &seconds);
  uint64_t seed = static_cast<uint64_t>(seconds) * 1000u + now.wMilliseconds;
  seed = Mix(seed ^ (GetTickCount64() << 20));
  seed = Mix(seed ^ (static_cast<uint64_t>(GetCurrentThreadId()) << 32));
  return Mix(seed ^ counter.fetch_add(1, std::memory_order_relaxed));
}

class Generator {
 public:
  Generator() : m_state(Seed()) {}
  LONG Next() {
    m_state += 0x9E3779B97F4A7C15ull;
    // The mask keeps 31 bits, so %d prints no minus sign.
    return static_cast<LONG>(Mix(m_state) & 0x7FFFFFFF);
  }

 private:
  uint64_t m_state;
};

}  // namespace

std::string MakeQuotedBoundary() {
  thread_local Generator generator;
  LONG first = generator.Next();
  LONG second = generator.Next();
  char text[80];
  // At most 48 characters and the terminator: 26 before the digits, twice 10 digits, the dot and
  // the quote.
  std::snprintf(text, sizeof text, "\"----_=_NeXtPaRt_BoUnDaRy_%d.%d\"",
                static_cast<int>(second), static_cast<int>(first));
  return text;
}
