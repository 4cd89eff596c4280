// Per-thread ring of 1024 result strings.
#include "model/ResultStringRing.h"

#include <array>

namespace {

// Hands out slots in circular order per thread; index 1023 wraps to 0, and a returned slot keeps
// its old text.
constexpr size_t kRingSlots = 1024;

struct Ring {
  std::array<std::string, kRingSlots> slots;
  size_t next = 0;
};

}  // namespace

std::string& NextResultString() {
  thread_local Ring ring;
  std::string& slot = ring.slots[ring.next];
  ring.next = (ring.next + 1) % kRingSlots;
  return slot;
}
