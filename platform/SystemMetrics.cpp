// The process-wide table of system metrics behind GetSystemMetrics.
#include "platform/SystemMetrics.h"

#include <atomic>

namespace {

struct Metric {
  int index;
  // Atomic, so reads and changes from several threads need no lock.
  std::atomic<int> value;
};

Metric g_metrics[] = {{SM_CXICON, 32}, {SM_CYICON, 32}, {SM_CXSMICON, 16}, {SM_CYSMICON, 16}};

Metric* Find(int index) {
  for (Metric& m : g_metrics)
    if (m.index == index) return &m;
  return nullptr;
}

}  // namespace

int GetSystemMetrics(int index) {
  Metric* m = Find(index);
  return m ? m->value.load() : 0;
}

int TvSetSystemMetric(int index, int value) {
  Metric* m = Find(index);
  // Stored values stay at 1 or more, so a result of 0 can only mean that nothing was set.
  if (!m || value < 1) return 0;
  return m->value.exchange(value);
}
