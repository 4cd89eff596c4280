// Peak heap of a stretch of code: the benchmark program replaces malloc and its relatives with
// thin wrappers over the C library's own, counting live bytes while a meter is on. Everything
// allocates through them, the component's containers and GMime's glib alike.
#pragma once

#include <cstddef>

namespace bench {

class HeapMeter {
 public:
  // Starts counting from zero; only one meter may run at a time.
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // The most bytes live at once since the start, above what was live before it.
  size_t Peak() const;
};

}  // namespace bench
