// The counting allocator behind HeapMeter. Counting is off outside a meter so that the timed
// benchmarks, threads included, pay only one relaxed load per call. A block freed during a
// meter that was allocated before it lowers the count a little, so the peak errs low by what
// the code frees of older blocks, which for one load is next to nothing.
#include "bench/HeapMeter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> g_on{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void Count(void* block) {
  if (!block || !g_on.load(std::memory_order_relaxed)) return;
  long long live = g_live.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                                    std::memory_order_relaxed) +
                   static_cast<long long>(malloc_usable_size(block));
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void Uncount(void* block) {
  if (!block || !g_on.load(std::memory_order_relaxed)) return;
  g_live.fetch_sub(static_cast<long long>(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Count(block);
  return block;
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Count(block);
  return block;
}

void* realloc(void* block, size_t size) {
  size_t old = block ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (g_on.load(std::memory_order_relaxed) && (moved || size == 0)) {
    g_live.fetch_sub(static_cast<long long>(old), std::memory_order_relaxed);
    Count(moved);
  }
  return moved;
}

void free(void* block) {
  Uncount(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Count(block);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"

namespace bench {

HeapMeter::HeapMeter() {
  g_live.store(0, std::memory_order_relaxed);
  g_peak.store(0, std::memory_order_relaxed);
  g_on.store(true, std::memory_order_seq_cst);
}

HeapMeter::~HeapMeter() { g_on.store(false, std::memory_order_seq_cst); }

size_t HeapMeter::Peak() const {
  long long peak = g_peak.load(std::memory_order_relaxed);
  return peak > 0 ? static_cast<size_t>(peak) : 0;
}

}  // namespace bench
